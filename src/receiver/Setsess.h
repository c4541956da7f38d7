#pragma once
// The life every receiver settings dialog shares, without the window: read the receiver's
// values through the request manager, let the operator edit them, send one settings
// sentence per 200 ms tick, read them back and compare with what was sent. A dialog derives
// a session with its own replies, steps and unpack/compare, and a window implements
// SettingsView for the boxes, the timed message and its controls.
#include <array>
#include <string>
#include <vector>

#include "link/Msg_send.h"
#include "link/Rxmsgid.h"

class C_LinkControl;
class C_RcvrInMsgParser;
struct RcvrRequestTable;

enum class ReplyState { Pending = -1, Failed = 0, Received = 1 };

// What the session asks of its window. Defaults do nothing (a Qt-free test view records).
class SettingsView {
 public:
  virtual ~SettingsView() = default;
  virtual void ShowTimedMessage(const std::string& /*text*/) {}  // "Please Wait", until closed
  virtual void CloseTimedMessage() {}
  virtual void ErrorBox(const std::string& /*text*/, const std::string& /*caption*/) {}
  virtual void WarningBox(const std::string& /*text*/, const std::string& /*caption*/) {}
  // Yes/No question, exclamation icon; true for Yes.
  virtual bool AskYesNo(const std::string& /*text*/, const std::string& /*caption*/) {
    return false;
  }
  virtual void SetControlsEnabled(bool /*on*/) {}
  virtual void ShowSettings() {}
  virtual void SetBusyCursor(bool /*on*/) {}
  virtual void Beep() {}
  virtual void CloseWindow() {}  // the session has ended (a failed read)
  virtual void FocusWindow() {}
};

class C_SettingsSession {
 public:
  enum Phase { kHidden, kReading, kEditing, kSending };

  struct Request {
    RcvrMsgId id;
    int report = 1;
    RcvrQueryParam param = {};
  };

  static constexpr int kTickMs = 200;
  static inline const char* kReadingText = "Attempting to obtain current receiver settings.\r\n";
  static inline const char* kVerifyText = "Attempting to verify current receiver settings.\r\n";
  static inline const char* kSendingText = "Sending settings to the receiver...\r\n";
  static inline const char* kFailedText = "Failed to obtain the data from the receiver.";
  static inline const char* kFailedCaption = "ERROR: Time-out or Erroneous Receiver Data.";
  static inline const char* kMismatchText =
      "Data send to the receiver does not match the\nthe values just received.\n";
  static inline const char* kMismatchCaption = "WARNING: Comparision of Parameters Sent.";
  static inline const char* kEntryCaption = "ERROR: Data Entry Error";

  C_SettingsSession() = default;
  virtual ~C_SettingsSession();
  C_SettingsSession(const C_SettingsSession&) = delete;
  C_SettingsSession& operator=(const C_SettingsSession&) = delete;

  void SetView(SettingsView* view) { view_ = view ? view : &nullView_; }

  // The dialog is shown: status polling stops and the read starts.
  void Start();
  // (Re)starts reading the receiver's values.
  void RequestSettings();
  // Send pressed: cross checks, then one sentence per tick. False when nothing starts.
  bool Send();
  // Every 200 ms while reading or sending.
  void Tick();
  // The window asks to close; false (with a beep) while reading or sending unless the main
  // window is closing. When true the session has let go of the link.
  bool RequestClose(bool mainClosing);
  // The check of RequestClose alone: the window may end now.
  virtual bool MayClose(bool mainClosing);
  // The giving back of RequestClose alone (requests, status polling, the menus), for a
  // window that has ended whichever way; once per showing.
  virtual void Release();
  // Opened by another settings dialog that holds the menus and status polling while it is
  // open: this dialog's close leaves both to it. The close clears the mark.
  void SetHeldByOwner(bool on) { heldByOwner_ = on; }
  bool HeldByOwner() const { return heldByOwner_; }

  // The reply callback registered with the request manager.
  void OnRcvrReply(RcvrMsgId msgId, int ok);

  Phase phase() const { return phase_; }
  bool ControlsEnabled() const { return controlsEnabled_; }
  bool VerifyPending() const { return verifyPending_; }
  ReplyState State(RcvrMsgId id) const;
  bool Updating() const { return updating_; }
  void SetUpdating(bool on) { updating_ = on; }
  SettingsView& View() { return *view_; }

  // The link of the main window (null while it is closed).
  static C_LinkControl* Link();
  static C_RcvrMsgSender* Sender();
  static C_RcvrInMsgParser* Parser();
  static RcvrRequestTable* Table();

 protected:
  // The replies to read, in order.
  virtual std::vector<Request> Requests() = 0;
  // Copies the parser's record of msgId into the dialog's reply copy.
  virtual void CopyReply(RcvrMsgId msgId) = 0;
  // Reply copies into the current settings.
  virtual void Unpack() = 0;
  // Current against sent settings.
  virtual bool Compare() = 0;
  // Current settings into the sent copy.
  virtual void TakeSent() = 0;
  // Cross-field checks before a send; false stops it.
  virtual bool CheckBeforeSend() { return true; }
  // Sentences in the send list; SendStep sends step (0 .. StepCount()-1).
  virtual int StepCount() = 0;
  virtual void SendStep(int step, C_RcvrMsgSender& sender) = 0;
  // Each show, before the read: a dialog clears what it keeps from its last showing.
  virtual void OnStart() {}
  virtual const char* ReadingText() { return kReadingText; }
  virtual const char* SendingText() { return kSendingText; }
  virtual const char* VerifyText() { return kVerifyText; }
  // A reading tick; the default waits for every requested reply, then fails or finishes.
  virtual void ReadTick();
  // A needed reply is still Pending / has Failed (default: any requested one).
  virtual bool AnyPending();
  virtual bool AnyFailed();

  // The end of a read: controls back, then a failed read closes, else unpack, show and
  // compare when verifying.
  void FinishRead(bool failed);
  void SetState(RcvrMsgId id, ReplyState s);
  void ResetStates();
  void JumpToStep(int step) { step_ = step; }
  void SetPhase(Phase p) { phase_ = p; }
  void DisableControls();
  void EnableControls();

 private:
  void SendTick();

  SettingsView nullView_;
  SettingsView* view_ = &nullView_;
  Phase phase_ = kHidden;
  bool controlsEnabled_ = true;
  bool updating_ = false;
  bool verifyPending_ = false;
  bool heldByOwner_ = false;
  bool readGuard_ = false;
  bool sendGuard_ = false;
  int step_ = 0;
  std::vector<Request> asked_;
  std::array<ReplyState, kRcvrMsgCount> states_{};
};
