#pragma once
// The satellite tracking selection without its window: which of the GPS satellites 1 to 32
// the receiver tracks.
#include "link/Rxdecrecs.h"
#include "receiver/Setsess.h"

struct SatSelectionRec {
  int tracked[32] = {};  // satellite i + 1, non-zero = tracked
};

class C_SatSelectSession : public C_SettingsSession {
 public:
  static inline const char* kReadText =
      "Attempting to obtain current receiver satellite tracking settings.\r\n";
  static inline const char* kSendText = "Sending changes to the receiver...\r\n";

  SatSelectionRec current{}, sent{};
  SvmReplyRec svm{};

  static bool CompareSats(const SatSelectionRec& a, const SatSelectionRec& b);

 protected:
  std::vector<Request> Requests() override { return {{kMsgSvm}}; }
  void CopyReply(RcvrMsgId msgId) override;
  void Unpack() override;
  bool Compare() override { return CompareSats(current, sent); }
  void TakeSent() override { sent = current; }
  int StepCount() override { return 1; }
  void SendStep(int, C_RcvrMsgSender& sender) override { sender.SendSvs(current.tracked); }
  const char* ReadingText() override { return kReadText; }
  const char* SendingText() override { return kSendText; }
  const char* VerifyText() override { return kReadText; }
};
