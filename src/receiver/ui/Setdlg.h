#pragma once
// The window side of every receiver settings dialog: Send and Cancel, the 200 ms session
// timer, the message boxes, the timed message, field checks when the focus leaves an edit
// (not when it goes to Cancel) and Enter as Tab. The dialog's own session does the rest.
// However the dialog ends (Send's read-back failing, Cancel, Escape, its close box, the
// program's close) the session lets go of the link, status polling and the menus once.
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

#include "common/ui/Menudlg.h"
#include "receiver/Setsess.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QHBoxLayout;
class QVBoxLayout;

class TSettingsDlg : public TMenuHoldDialog, public SettingsView {
  Q_OBJECT
 public:
  TSettingsDlg(const char* caption, C_SettingsSession& session, QWidget* parent = nullptr);
  ~TSettingsDlg() override;

  C_SettingsSession& Session() { return session_; }
  virtual void OnSendBtnClick();
  void OnCancelBtnClick() { close(); }
  // Escape ends the dialog as its close box does: refused while reading or sending.
  void reject() override { close(); }
  // Runs the check of an edit as if the focus had left it for another control.
  bool ExitEdit(QLineEdit* edit);

  QPushButton* SendBtn;
  QPushButton* CancelBtn;
  QLabel* Image1;
  QTimer* SessionTimer;  // 200 ms while reading or sending

  // SettingsView
  void ShowTimedMessage(const std::string& text) override;
  void CloseTimedMessage() override;
  void ErrorBox(const std::string& text, const std::string& caption) override;
  void WarningBox(const std::string& text, const std::string& caption) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  void SetBusyCursor(bool on) override;
  // Send, Cancel and every input control of the body; dialogs with dependent controls
  // override it.
  void SetControlsEnabled(bool on) override;
  void Beep() override;
  void CloseWindow() override { close(); }
  void FocusWindow() override { activateWindow(); }

 protected:
  // The dialog's fields go into this layout above the buttons.
  QVBoxLayout* Body() { return body_; }
  // An edit with its check, run when the focus leaves it for any control but Cancel: on
  // failure the check shows its message through EntryError and the edit keeps the focus.
  void AddCheckedEdit(QLineEdit* edit, std::function<bool()> check);
  void EntryError(const QString& text);
  // A failed check puts the focus here instead of on the edit that was left.
  void FocusAfterFailure(QWidget* w) { refocus_ = w; }
  // Opened by owner, which stays disabled until this dialog ends; owner holds the menus and
  // status polling meanwhile.
  void ShowForOwner(QWidget* owner);
  void OnOpening() override;
  void closeEvent(QCloseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  C_SettingsSession& session_;
  QVBoxLayout* body_;
  std::vector<std::pair<QLineEdit*, std::function<bool()>>> checks_;
  bool checking_ = false;  // a check's message box is up
  QWidget* refocus_ = nullptr;
  QPointer<QWidget> owner_;
  bool placed_ = false;
  bool busyCursor_ = false;
  int lastX_ = -1, lastY_ = -1;
};
