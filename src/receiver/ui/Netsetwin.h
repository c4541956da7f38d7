#pragma once
// The receiver network settings dialog and the receiver resets dialog: the settings dialog
// pattern's frame (Send, Cancel, the 200 ms timer, boxes and the timed message) around the
// ACK-driven sessions; either can end the program.
#include "common/ui/Menudlg.h"

#include "receiver/Netset.h"
#include "receiver/Rsetdlg.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// What both dialogs share of the window side.
class TAckDialogBase : public TMenuHoldDialog, public NetworkView {
  Q_OBJECT
 public:
  TAckDialogBase(const char* caption, QWidget* parent);
  ~TAckDialogBase() override;
  // Escape ends the dialog as its close box does: refused while reading or sending.
  void reject() override { close(); }
  QPushButton *SendBtn, *CancelBtn;
  QLabel* Image1;
  QTimer* MsgSendTimer;

  void ShowTimedMessage(const std::string& text) override;
  void ShowTitledMessage(const std::string& text, const std::string& caption) override;
  void CloseTimedMessage() override;
  void ErrorBox(const std::string& text, const std::string& caption) override;
  void WarningBox(const std::string& text, const std::string& caption) override;
  void InfoBox(const std::string& text, const std::string& caption) override;
  void SetBusyCursor(bool on) override;
  void Beep() override;
  // Closed from the dialog's timer or a button, never from inside the link's poll.
  void CloseWindow() override;
  void FocusWindow() override { activateWindow(); }

 protected:
  // Ends the program once the dialog has gone when the session asks for it.
  void EndProgramIfAsked(bool mustTerminate);
  // Each show starts the dialog's session; the first also places it by the main window.
  // However the dialog then ends the session lets go of the link, status polling and the
  // menus once, and the program ends when the session asked for that.
  virtual void OnShowWin() = 0;
  virtual C_SettingsSession& AckSession() = 0;
  virtual bool MustTerminate() const = 0;
  void closeEvent(QCloseEvent* e) override;
  void PlaceOnFirstShow();
  void OnOpening() override;
  bool busyCursor_ = false;
  bool placed_ = false;
};

class TSetWebServWin : public TAckDialogBase {
  Q_OBJECT
 public:
  explicit TSetWebServWin(QWidget* parent = nullptr);
  ~TSetWebServWin() override;

  void OnShowWin() override;
  void OnSendBtnClick();
  void OnCancelBtnClick() { close(); }
  void OnStopNetFeaturesBitBtnClick();
  void OnSecondaryDNSCheckBoxClick();
  void OnStaticIPCheckBoxClick();
  // Leaving an edit (skipped when the focus goes to Cancel).
  bool OnEditExit(QLineEdit* edit);
  void OnMsgSendTimerTick();
  void UpdateNetworkControls();
  C_NetworkSession& Session() { return s_; }

  QPushButton* StopNetFeaturesBitBtn;
  QGroupBox *StaticIPGroupBox, *StaticCnfigGroupBox, *DynamicCnfigGroupBox;
  QCheckBox *StaticIPCheckBox, *SecondaryDNSCheckBox, *RestartCheckBox;
  QLineEdit *IPAddrEdit, *GatewayEdit, *SubNetEdit, *BroadcastNetEdit, *PriDNSEdit,
      *SecondaryDNSEdit, *HostNameEdit, *SMTPGatewayEdit, *SMTPServerEdit;

  void ShowSettings() override;
  void SetControlsEnabled(bool on) override;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  C_SettingsSession& AckSession() override { return s_; }
  bool MustTerminate() const override { return s_.MustTerminate(); }

 private:
  C_NetworkSession s_;
  std::vector<QWidget*> labels_;
  bool checking_ = false;
};

class TRcvrResetsWin : public TAckDialogBase {
  Q_OBJECT
 public:
  explicit TRcvrResetsWin(QWidget* parent = nullptr);
  ~TRcvrResetsWin() override;

  void OnShowWin() override;
  void OnSendBtnClick();
  void OnCancelBtnClick() { close(); }
  void OnResetMemComboBoxChange();
  void OnSendMdmInitCheckBoxClick();
  void OnMsgSendTimerTick();
  void UpdateResetControls();
  C_ResetSession& Session() { return s_; }

  QGroupBox *SystemGroupBox, *RSTGroupBox;
  QComboBox* ResetMemComboBox;
  QLabel* ResetMemLabel;
  QCheckBox *SendMdmInitCheckBox, *ResetRcvrCheckBox;

  void ShowSettings() override;
  void SetControlsEnabled(bool on) override;

 protected:
  C_SettingsSession& AckSession() override { return s_; }
  bool MustTerminate() const override { return s_.MustTerminate(); }

 private:
  C_ResetSession s_;
};
