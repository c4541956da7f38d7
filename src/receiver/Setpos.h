#pragma once
// The receiver's fixed (reference) position without its window: decimal, degrees/minutes/
// seconds and ECEF forms kept consistent on WGS-84, one POS sentence, and a read-back that
// agrees when X, Y and Z are each within 0.02 m.
#include <string>

#include "link/Rxdecrecs.h"
#include "receiver/Setsess.h"

struct PositionSettingsRec {
  double x = 0, y = 0, z = 0;
  double latitude = 0, longitude = 0, height = 0;  // degrees (east, 0 to 360), metres
  void FromGeodetic();  // X, Y, Z from latitude, longitude, height
  void FromEcef();      // latitude, longitude, height from X, Y, Z
};

// What the edits show for a position.
struct PositionTexts {
  std::string latDec, eLonDec, wLonDec, height;
  std::string latDeg, latMin, latSec, eLonDeg, eLonMin, eLonSec, wLonDeg, wLonMin, wLonSec;
  std::string x, y, z;
};
PositionTexts FormatPosition(const PositionSettingsRec& p);

// The field checks. Each returns nullptr and stores the value (the other forms derived), or
// the message; for the three-field forms failedField says which field gets the focus
// (0 degrees, 1 minutes, 2 seconds; for ECEF 0 X, 1 Y, 2 Z).
enum class PosAxis { North, East, West };
const char* CheckDecimalDegrees(PosAxis axis, const std::string& text, PositionSettingsRec& p);
const char* CheckDms(PosAxis axis, const std::string& deg, const std::string& min,
                     const std::string& sec, PositionSettingsRec& p, int& failedField);
const char* CheckHeight(const std::string& text, PositionSettingsRec& p);
const char* CheckEcef(const std::string& x, const std::string& y, const std::string& z,
                      PositionSettingsRec& p, int& failedField);

class C_PositionSession : public C_SettingsSession {
 public:
  static inline const char* kReadText = "Attempting to obtain current receiver position settings.\r\n";
  static inline const char* kSendText = "Sending position settings to the receiver...\r\n";

  PositionSettingsRec current{}, sent{};
  RtlReplyRec rtl{};

  static bool ComparePosition(const PositionSettingsRec& a, const PositionSettingsRec& b);

 protected:
  std::vector<Request> Requests() override { return {{kMsgRtl}}; }
  void CopyReply(RcvrMsgId msgId) override;
  void Unpack() override;
  bool Compare() override { return ComparePosition(current, sent); }
  void TakeSent() override { sent = current; }
  int StepCount() override { return 1; }
  void SendStep(int, C_RcvrMsgSender& sender) override {
    sender.SendPos(current.latitude, current.longitude, current.height);
  }
  const char* ReadingText() override { return kReadText; }
  const char* SendingText() override { return kSendText; }
};
