#pragma once
// The receiver clock dialog without its window: clock source (internal, external,
// automatic), the external reference frequency and internal clock steering.
#include "link/Rxdecrecs.h"
#include "receiver/Setsess.h"

struct ClockSettingsRec {
  int mode = 0;             // 0 internal, 1 external, 2 automatic switch
  double frequency = 0.0;   // MHz: 0, 5, 10 or 20
  bool steering = false;
};

class C_ClockSession : public C_SettingsSession {
 public:
  ClockSettingsRec current{}, sent{};
  GisReplyRec gis{};
  ExtReplyRec ext{};
  UtsReplyRec uts{};
  bool extSupported = true;

  static inline const char* kConflictCaption = "WARNING: Possible Clock Configuration Conflict";
  static inline const char* kInternalNoSteer =
      "You have selected the use of the internal receiver clock but the steering\nof the "
      "internal clock has not been enabled.  Dunhaven recommends that\nthe clock steering be "
      "enabled whenever the receiver's internal clock\nis used.\n\nContinue with clock "
      "settings anyway?\n";
  static inline const char* kExternalSteer =
      "You have selected the use of an external clock but have also enabled\nthe internal "
      "clock steering.  Dunhaven recommends that clock steering\nbe disabled whenever an "
      "external clock is used.\n\nContinue with clock settings anyway?\n";

  void Start() {
    extSupported = true;
    C_SettingsSession::Start();
  }
  // Change handlers of the mode and frequency lists (item indexes).
  void SetModeItem(int item);
  void SetFrequencyItem(int item);
  // The controls' view of the settings: the frequency item and the mode after the display
  // rules (an unknown frequency shows "Off" and the internal clock).
  int FrequencyItem();
  static bool CompareClock(const ClockSettingsRec& a, const ClockSettingsRec& b);

 protected:
  std::vector<Request> Requests() override;
  void CopyReply(RcvrMsgId msgId) override;
  void Unpack() override;
  bool Compare() override { return CompareClock(current, sent); }
  void TakeSent() override { sent = current; }
  bool CheckBeforeSend() override;
  int StepCount() override { return 2; }
  void SendStep(int step, C_RcvrMsgSender& sender) override;
  void ReadTick() override;
};
