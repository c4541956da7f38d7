#pragma once
// The dialer's status window: opens the PC port with a phone entry's line parameters,
// runs the call on a worker thread, shows how it goes, and hands a connected line to the
// main window's packet polling (or hangs up and reopens the port as configured).
#include <memory>
#include <thread>

#include "common/ui/Menudlg.h"
#include "link/Dialer.h"
#include "link/Serport.h"

class QLabel;
class QPushButton;
class QTimer;

// Takes the main menus and the link while it shows; however it ends, it hands a connected
// line to the packet polling or hangs up and reopens the port, and gives the menus back.
class TDialerWin : public TMenuHoldDialog {
  Q_OBJECT
 public:
  explicit TDialerWin(QWidget* parent = nullptr);
  ~TDialerWin() override;

  // Opens the link for phone entry phoneNumber with modem entry modemNumber of the main
  // window's lists and shows the window, which starts the call. False when it could not.
  bool OpenLinkForEntry(int phoneNumber, int modemNumber);
  void PostStatus(bool log, const std::string& text) { queue_.Post(log, text); }
  bool TakeStatus(std::string& text);

  void OnFormShow();
  // False when the close is refused (the call still runs).
  bool OnFormClose();
  void OnCancelBtnClick(bool byOperator = true);
  void OnWaitForTerminateTimerTick();
  void OnPushCancelButtonTimerTick();

  bool ThreadFinished() const { return !call_ || call_->Finished(); }
  bool Connected() const { return connected_; }

  QLabel* RemoteIDPanel;
  QLabel* PhoneNumPanel;
  QLabel* StatusInfoPanel;
  QPushButton* CancelBtn;
  QTimer* WaitForTerminateTimer;
  QTimer* PushCancelButtonTimer;

 protected:
  void OnOpening() override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void reject() override { OnCancelBtnClick(); }

 private:
  void SetStatus(const QString& text, bool red);
  // Applies a connection the thread handed over and not yet applied.
  void ApplyHandover();
  void JoinThread();
  // The end of the window: the link and the menus back.
  void EndCall();

  ModemEntryRec modem_;
  PhoneEntryRec phone_;
  C_DialStatusQueue queue_;
  std::unique_ptr<C_DialerCall> call_;
  std::thread thread_;
  // The call's thread uses the link: a port that closes under it stops the call first.
  C_LinkUserHook linkUser_{[this] {
    if (call_) call_->Terminate();
    JoinThread();
  }};
  bool connected_ = false;
  std::string lastLogged_;  // the call's last logged status: why it failed
  bool mayClose_ = false;
  bool closeHandled_ = false;
  int cancelTicks_ = 0;
};

// Ends a modem link from anywhere: hangs a connected modem up, closes the port, and
// clears the main window's link state.
void CloseCommLink();
