#pragma once
// The receiver communication port settings without their window: the port speeds, the
// receiver's modem and the checks of the modem strings that go into the MDM sentence.
#include <array>
#include <string>
#include <string_view>

#include "link/Rxdecrecs.h"
#include "receiver/Setsess.h"

struct CommSettingsRec {
  std::array<int, 4> portSpeed{};  // speed codes of ports A..D (0..9)
  char modemPort = 'A';
  int modemSpeed = 0;
  std::string modemStatus;
  int modemType = 0;  // 0 disabled, 1..4 the known modems, 5 user defined
  std::string init, config, dataEscape, commandEscape, hang;
  std::string endOfLine = "CRLF";
  bool initialiseModem = false;
};

enum class ModemString { Init, Config, DataEscape, CommandEscape, Hang };

inline constexpr const char* kCommEntryErrorCaption = "ERROR: Data Entry Error";

// True when text may stand as one field of the MDM sentence. Besides the space and the
// comma the receiver's own field rule refuses, '$' and '*' (they start a sentence and its
// checksum) and control characters (a CR or LF would end the sentence early) are refused:
// the receiver would otherwise act on a sentence the operator never wrote.
bool HasNoSpaceOrComma(std::string_view text);
// nullptr when text is accepted (an empty text is), else the field's entry error.
const char* CheckModemString(ModemString which, std::string_view text);

// The NAM field of the MDM sentence for modem types 1..5, "Unknown" otherwise.
const char* ModemName(int modemType);
// "CR" and "LF" stand; anything else becomes "CRLF".
std::string NormaliseEndOfLine(std::string_view eol);
// The read-back compare: speeds and type always, port and modem speed for a modem, the
// strings only for the user-defined modem.
bool CompareCommSettings(const CommSettingsRec& a, const CommSettingsRec& b);

// What the communication port session needs of its window besides the pattern's boxes.
class CommSettingsView {
 public:
  virtual ~CommSettingsView() = default;
  // System-modal information box.
  virtual void InfoBox(const std::string& /*text*/, const std::string& /*caption*/) {}
};

class C_CommSession : public C_SettingsSession {
 public:
  static inline const char* kReadText =
      "Attempting to obtain current receiver communication settings.\r\n";
  static inline const char* kSpeedCaption = "Communication Parameter Change";
  static inline const char* kModemLinkQuestion =
      "The settings for the receiver communication port may cause\nyou to lose the modem "
      "connection and/or cause this program\nto be unable to communicate with the "
      "receiver.\n\nAre you sure you want to continue? Note: you might be able\nto issue a "
      "\"Poll Receiver Baud\" operation later to recover.";
  static inline const char* kAdjustQuestion =
      "The BAUD you have selected for the receiver is different\nthan that of your computer.  "
      "Do you want this program to\nadjust your computer's BAUD to that set for the "
      "receiver?\n\nIf you answer \"No\", you can later issue a \"Poll Receiver Baud\"\nfrom "
      "the main menu of the program.";
  static inline const char* kInitNoAnswer =
      "Apparently no response from the receiver regarding\nthe status of the modem "
      "initialization.\n";
  static inline const char* kInitNoAnswerCaption = "WARNING: Modem Initialization Response.";
  static inline const char* kInitOk =
      "Receiver reports that the modem has been successfully\ninitialized.";
  static inline const char* kInitOkCaption = "Modem Initialization Response.";
  static inline const char* kInitFailed =
      "Receiver reports a modem initialization FAILURE status.\n";
  static inline const char* kInitFailedCaption = "ERROR: Modem Initialization Response.";
  // How long the receiver gets to answer the modem initialisation.
  static constexpr int kInitWaitMs = 8000;
  // The PC port settles this long after it was reopened at the new speed.
  static constexpr int kReopenSettleMs = 300;

  CommSettingsRec current{}, sent{};
  GisReplyRec gis{};
  MdmReplyRec mdm{};
  int initResult = 0;  // 0 no response, 1 success, 2 failure
  bool initPending = false;
  bool adjustPcSpeed = false;
  // The receiver type the settings were unpacked for (5: ports C and D do not exist).
  int rcvrType = 0;

  void SetCommView(CommSettingsView* v) { commView_ = v ? v : &nullCommView_; }
  bool PortsCAndD() const { return rcvrType != 5; }
  // The show rules: for a receiver without ports C and D a modem there moves to port A;
  // an unknown end of line becomes "CRLF".
  void NormaliseForShow();
  // The receiver port the PC talks through, 0 while unknown.
  static char PcPortLetter();

 protected:
  // Every show clears the modem initialisation result and the speed adjustment.
  void OnStart() override;
  std::vector<Request> Requests() override;
  void CopyReply(RcvrMsgId msgId) override;
  void Unpack() override;
  bool Compare() override { return CompareCommSettings(current, sent); }
  void TakeSent() override { sent = current; }
  bool CheckBeforeSend() override;
  int StepCount() override { return 9; }
  void SendStep(int step, C_RcvrMsgSender& sender) override;
  const char* ReadingText() override { return kReadText; }
  void ReadTick() override;
  bool AnyPending() override;

 private:
  void SendModem(C_RcvrMsgSender& sender);
  void ReportInitResult();

  CommSettingsView nullCommView_;
  CommSettingsView* commView_ = &nullCommView_;
  int initElapsedMs_ = 0;
  bool mdmAgain_ = false;  // an initialisation answer came instead of the MDM reply
};
