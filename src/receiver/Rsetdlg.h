#pragma once
// The receiver resets without the window: read GIS, LPC and MDM, send one INI sentence with
// the port speeds to restore, then wait up to 8 s for ACK, NAK or a dropped carrier. Any
// reset that may have happened ends the program.
#include <cstdint>

#include "common/Utility.h"
#include "link/Rxdecrecs.h"
#include "receiver/Setsess.h"

struct ResetSelectionRec {
  int speedCode[4] = {0, 0, 0, 0};
  int resetReceiver = 0;
  int memoryReset = 0;  // 0 none, 1 internal, 2 external, 3 both
  bool sendModemInit = false;
  bool modemOn = false;
  char modemPort = '0';
};

class C_ResetSession : public C_SettingsSession {
 public:
  static inline const char* kNothingText =
      "You have not selected anything to send to\nthe receiver.  Aborting send operation.";
  static inline const char* kNothingCaption = "ERROR: Option Selection";
  static inline const char* kAwaitText = "Awaiting Receiver Acknowledge";
  static inline const char* kNoResponseText =
      "The receiver did not acknowledge the reset opereration.\n\nNevertheless, the operation "
      "could have reset receiver's internal\nparameters and thus require that this program "
      "terminate.\nPlease wait 5 minutes before restarting this program as the\nreceiver might "
      "be resetting.  Failure to comply with this\nrequest could result in erronous receiver "
      "behavior.";
  static inline const char* kNoResponseCaption = "WARNING: No Response - Must Restart Anyway";
  static inline const char* kNakText =
      "The receiver indicated an error in the reset command.\nPlease check your receiver manual "
      "on rules governing\npermissible reset operations.\n\nHINT: Check limitations on "
      "installed modems.";
  static inline const char* kNakCaption = "Reset Command Error";
  static inline const char* kDroppedText =
      "This operation has reset receiver's internal parameters and/or\nexternal memory and the "
      "receiver has dropped the link so this\nprogram will need to terminate.  Please wait 5 "
      "minutes before\nrestarting this program as the receiver is resetting.  Failure\nto "
      "comply with this request could result in erronous receiver\nbehavior.";
  static inline const char* kAckedText =
      "This operation has reset receiver's internal parameters and/or\nexternal memory and will "
      "require that this program terminate.\nPlease wait 5 minutes before restarting this "
      "program as the\nreceiver is resetting.  Failure to comply with this request\ncould "
      "result in erronous receiver behavior.";
  static inline const char* kMustRestartCaption = "WARNING: Must Restart";

  ResetSelectionRec current, sent;
  GisReplyRec gis{};
  LpcReplyRec lpc{};
  MdmReplyRec mdm{};

  void Start();
  void Tick();
  // The modem initialisation box is usable only with a memory reset and the modem on.
  bool ModemInitEnabled() const { return current.memoryReset != 0 && current.modemOn; }
  bool MustTerminate() const { return mustTerminate_; }
  bool ResetSent() const { return resetSent_; }
  bool LinkDropped() const { return linkDropped_; }

 protected:
  std::vector<Request> Requests() override;
  void CopyReply(RcvrMsgId msgId) override;
  void Unpack() override;
  bool Compare() override { return true; }
  void TakeSent() override;
  bool CheckBeforeSend() override;
  int StepCount() override { return 1; }
  void SendStep(int, C_RcvrMsgSender&) override {}
  bool AnyFailed() override;

 private:
  void SendTick();
  void Terminate(const char* text, const char* caption);
  int Carrier();

  bool mustTerminate_ = false;
  bool resetSent_ = false;
  bool linkDropped_ = false;
  bool guard_ = false;
  int step_ = 2;
  int carrier_ = 0;
  std::int64_t ackStamp_ = 0, nakStamp_ = 0;
  IntervalTimerRec ackTimer_;
};
