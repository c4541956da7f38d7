#include "receiver/ui/Netsetwin.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QShowEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "common/ui/Winutil.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Tmsg_win.h"
#include "link/Linkctl.h"
#include "receiver/Rcvrhost.h"

TAckDialogBase::TAckDialogBase(const char* caption, QWidget* parent) : TMenuHoldDialog(parent) {
  setWindowTitle(caption);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  SendBtn = new QPushButton(style()->standardIcon(QStyle::SP_ArrowForward), "Send", this);
  SendBtn->setToolTip("Push to send changes to receiver.");
  CancelBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
  CancelBtn->setToolTip("Push to cancel operation");
  Image1 = new QLabel(this);
  Image1->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(32, 32));
  MsgSendTimer = new QTimer(this);
  MsgSendTimer->setInterval(C_SettingsSession::kTickMs);
}

void TAckDialogBase::ShowTimedMessage(const std::string& text) {
  ShowTitledMessage(text, "Please Wait");
}
void TAckDialogBase::ShowTitledMessage(const std::string& text, const std::string& caption) {
  if (TimedMsgWin)
    TimedMsgWin->ShowTimedMessage(QString::fromStdString(text), QString::fromStdString(caption), -1);
}
void TAckDialogBase::CloseTimedMessage() {
  if (TimedMsgWin && TimedMsgWin->isVisible()) TimedMsgWin->close();
}
void TAckDialogBase::ErrorBox(const std::string& text, const std::string& caption) {
  dlg::Message(this, QString::fromStdString(text), QString::fromStdString(caption), dlg::Icon::Error);
}
void TAckDialogBase::WarningBox(const std::string& text, const std::string& caption) {
  dlg::Message(this, QString::fromStdString(text), QString::fromStdString(caption),
               dlg::Icon::Warning);
}
void TAckDialogBase::InfoBox(const std::string& text, const std::string& caption) {
  dlg::Message(this, QString::fromStdString(text), QString::fromStdString(caption),
               dlg::Icon::Information);
}
void TAckDialogBase::SetBusyCursor(bool on) {
  if (on == busyCursor_) return;
  busyCursor_ = on;
  if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}
void TAckDialogBase::Beep() { QApplication::beep(); }
void TAckDialogBase::CloseWindow() {
  QTimer::singleShot(0, this, [this] { close(); });
}
void TAckDialogBase::EndProgramIfAsked(bool mustTerminate) {
  if (!mustTerminate) return;
  // The main window's own exit path: INI written, port closed.
  QTimer::singleShot(0, [] { rcvrhost::Current().CloseMainWindow(); });
}

void TAckDialogBase::PlaceOnFirstShow() {
  if (placed_ || !parentWidget()) return;
  placed_ = true;
  winutil::MoveFrameTo(this, parentWidget()->frameGeometry().topLeft() + QPoint(40, 100));
}

// The session is a member of the derived dialog and gone by now (it cancelled its own
// requests); the program is ending.
TAckDialogBase::~TAckDialogBase() {
  DropHold();
  if (busyCursor_) QApplication::restoreOverrideCursor();
}

void TAckDialogBase::OnOpening() {
  OnShowWin();
  HoldUntilEnd([this] {
    MsgSendTimer->stop();
    AckSession().Release();
    SetBusyCursor(false);
    EndProgramIfAsked(MustTerminate());
  });
}

void TAckDialogBase::closeEvent(QCloseEvent* e) {
  if (!AckSession().MayClose(rcvrhost::Current().MainClosing())) {
    e->ignore();
    return;
  }
  e->accept();
}

// ---------------------------------------------------------------------------------------

TSetWebServWin::TSetWebServWin(QWidget* parent)
    : TAckDialogBase("Receiver Network Settings", parent) {
  setObjectName("SetWebServWin");
  s_.SetNetworkView(this);
  auto* top = new QVBoxLayout(this);
  StopNetFeaturesBitBtn = new QPushButton(style()->standardIcon(QStyle::SP_MediaStop),
                                          "Suspend Receiver Network Features", this);
  StopNetFeaturesBitBtn->setToolTip(
      "Receiver Networking features must be suspended before configuration changes.");
  top->addWidget(StopNetFeaturesBitBtn);

  StaticIPGroupBox = new QGroupBox(" Static/Dynamic IP Assignment ", this);
  auto* sl = new QVBoxLayout(StaticIPGroupBox);
  StaticIPCheckBox = new QCheckBox("Static IP Assignment", StaticIPGroupBox);
  StaticIPCheckBox->setToolTip("Checked for static IP assignments (unchecked for dynamic assignments)");
  StaticIPCheckBox->setChecked(true);
  StaticIPCheckBox->setEnabled(false);
  sl->addWidget(StaticIPCheckBox);
  top->addWidget(StaticIPGroupBox);

  StaticCnfigGroupBox = new QGroupBox(" Static IP Parameters ", this);
  auto* form = new QFormLayout(StaticCnfigGroupBox);
  auto edit = [&](const char* label, int len, const char* hint, bool upper) {
    auto* e = new QLineEdit(StaticCnfigGroupBox);
    e->setMaxLength(len);
    e->setToolTip(hint);
    e->installEventFilter(this);
    if (upper)
      connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
        if (t != t.toUpper()) {
          const int at = e->cursorPosition();
          e->setText(t.toUpper());
          e->setCursorPosition(at);
        }
      });
    if (label) {
      auto* l = new QLabel(label, StaticCnfigGroupBox);
      labels_.push_back(l);
      form->addRow(l, e);
    }
    return e;
  };
  IPAddrEdit = edit("IP Address:", 16, "Enter the receiver IP Address", true);
  GatewayEdit = edit("Gateway Address:", 16, "Enter the receiver Network Gateway Address", false);
  SubNetEdit = edit("Network (Subnet Mask):", 16, "Enter the receiver Network Subnet Mask", true);
  BroadcastNetEdit = edit("Broadcast Address:", 16, "Enter the receiver network Broadcast Address", true);
  PriDNSEdit = edit("Primary DNS:", 16, "Enter the Priimary Domain Name Server Address", true);
  SecondaryDNSCheckBox = new QCheckBox("Secondary DNS:", StaticCnfigGroupBox);
  SecondaryDNSCheckBox->setToolTip("Checked to set a secondary DNS");
  SecondaryDNSEdit = edit(nullptr, 16, "Enter the Secondary Domain Name Server Address", true);
  form->addRow(SecondaryDNSCheckBox, SecondaryDNSEdit);
  HostNameEdit = edit("Receiver Hostname:", 128, "Enter the Receiver Host Name", false);
  SMTPGatewayEdit = edit("SMTP Gateway:", 128, "Enter the receiver SMTP Gateway Address", false);
  RestartCheckBox = new QCheckBox(
      "Issue networking \"RESTART\" after sending the network configuration.", StaticCnfigGroupBox);
  RestartCheckBox->setToolTip("For changes to take effect, the \"Restart\" must be issued!");
  form->addRow(RestartCheckBox);
  top->addWidget(StaticCnfigGroupBox);

  DynamicCnfigGroupBox = new QGroupBox(" Dynamic IP Parameters ", this);
  auto* dl = new QFormLayout(DynamicCnfigGroupBox);
  SMTPServerEdit = new QLineEdit(DynamicCnfigGroupBox);
  SMTPServerEdit->setMaxLength(128);
  SMTPServerEdit->setToolTip("Enter the hostname or IP address of the SMTP server.");
  SMTPServerEdit->installEventFilter(this);
  auto* smtpServerLabel = new QLabel("SMTP Server Address:", DynamicCnfigGroupBox);
  dl->addRow(smtpServerLabel, SMTPServerEdit);
  DynamicCnfigGroupBox->hide();
  DynamicCnfigGroupBox->setEnabled(false);
  top->addWidget(DynamicCnfigGroupBox);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Image1);
  buttons->addStretch();
  buttons->addWidget(SendBtn);
  buttons->addWidget(CancelBtn);
  top->addLayout(buttons);
  top->setSizeConstraint(QLayout::SetFixedSize);

  connect(SendBtn, &QPushButton::clicked, this, [this] { OnSendBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });
  connect(StopNetFeaturesBitBtn, &QPushButton::clicked, this, [this] { OnStopNetFeaturesBitBtnClick(); });
  connect(SecondaryDNSCheckBox, &QCheckBox::clicked, this, [this] { OnSecondaryDNSCheckBoxClick(); });
  connect(StaticIPCheckBox, &QCheckBox::clicked, this, [this] { OnStaticIPCheckBoxClick(); });
  connect(RestartCheckBox, &QCheckBox::toggled, this, [this](bool on) { s_.restart = on; });
  connect(MsgSendTimer, &QTimer::timeout, this, [this] { OnMsgSendTimerTick(); });
  SetControlsEnabled(false);
}

TSetWebServWin::~TSetWebServWin() { s_.SetNetworkView(nullptr); }

void TSetWebServWin::OnShowWin() {
  PlaceOnFirstShow();
  RestartCheckBox->setChecked(false);
  s_.Start();
  MsgSendTimer->start();
}

void TSetWebServWin::OnMsgSendTimerTick() {
  s_.Tick();
  if (s_.phase() == C_SettingsSession::kHidden) MsgSendTimer->stop();
}

void TSetWebServWin::OnSendBtnClick() { s_.Send(); }

void TSetWebServWin::OnStopNetFeaturesBitBtnClick() { s_.Suspend(); }

void TSetWebServWin::OnSecondaryDNSCheckBoxClick() {
  if (s_.Updating()) return;
  s_.current.hasDns2 = SecondaryDNSCheckBox->isChecked() ? 1 : 0;
  ShowSettings();
}

void TSetWebServWin::OnStaticIPCheckBoxClick() {
  if (s_.Updating()) return;
  s_.current.staticIp = 1;
  ShowSettings();
}

void TSetWebServWin::ShowSettings() {
  const bool was = s_.Updating();
  s_.SetUpdating(true);
  const NetworkSettingsRec& c = s_.current;
  StaticIPCheckBox->setChecked(true);
  IPAddrEdit->setText(QString::fromStdString(c.ipAddress));
  GatewayEdit->setText(QString::fromStdString(c.gateway));
  SubNetEdit->setText(QString::fromStdString(c.network));
  BroadcastNetEdit->setText(QString::fromStdString(c.broadcast));
  PriDNSEdit->setText(QString::fromStdString(c.dns1));
  SecondaryDNSEdit->setText(QString::fromStdString(c.dns2));
  HostNameEdit->setText(QString::fromStdString(c.hostName));
  SMTPGatewayEdit->setText(QString::fromStdString(c.smtp));
  SMTPServerEdit->setText(QString::fromStdString(c.smtpServer));
  SecondaryDNSCheckBox->setChecked(c.hasDns2 != 0);
  StaticCnfigGroupBox->setVisible(true);
  DynamicCnfigGroupBox->hide();
  DynamicCnfigGroupBox->setEnabled(false);
  UpdateNetworkControls();
  s_.SetUpdating(was);
}

void TSetWebServWin::UpdateNetworkControls() {
  const bool running = s_.FeaturesRunning();
  const bool on = s_.ControlsEnabled();
  StopNetFeaturesBitBtn->setEnabled(on && running);
  StaticIPCheckBox->setEnabled(false);
  for (QWidget* w : labels_) w->setEnabled(on && !running);
  for (QWidget* w : std::initializer_list<QWidget*>{IPAddrEdit, GatewayEdit, SubNetEdit,
                                                    BroadcastNetEdit, PriDNSEdit, HostNameEdit,
                                                    SMTPGatewayEdit, SecondaryDNSCheckBox,
                                                    RestartCheckBox, SMTPServerEdit})
    w->setEnabled(on && !running);
  SecondaryDNSEdit->setEnabled(on && !running && s_.current.staticIp && s_.current.hasDns2);
}

void TSetWebServWin::SetControlsEnabled(bool on) {
  SendBtn->setEnabled(on);
  CancelBtn->setEnabled(on);
  UpdateNetworkControls();
}

bool TSetWebServWin::OnEditExit(QLineEdit* e) {
  const struct {
    QLineEdit* edit;
    C_NetworkSession::Field field;
  } map[] = {{IPAddrEdit, C_NetworkSession::kIp},         {GatewayEdit, C_NetworkSession::kGateway},
             {SubNetEdit, C_NetworkSession::kSubnet},     {BroadcastNetEdit, C_NetworkSession::kBroadcast},
             {PriDNSEdit, C_NetworkSession::kDns1},       {SecondaryDNSEdit, C_NetworkSession::kDns2},
             {HostNameEdit, C_NetworkSession::kHost},     {SMTPGatewayEdit, C_NetworkSession::kSmtp},
             {SMTPServerEdit, C_NetworkSession::kSmtpServer}};
  for (const auto& m : map) {
    if (m.edit != e) continue;
    if (auto err = s_.SetField(m.field, e->text().toStdString())) {
      ErrorBox(*err, C_NetworkSession::kEntryCaption);
      QTimer::singleShot(0, e, [e] { e->setFocus(); });
      return false;
    }
    ShowSettings();
    return true;
  }
  return true;
}

bool TSetWebServWin::eventFilter(QObject* o, QEvent* ev) {
  auto* e = qobject_cast<QLineEdit*>(o);
  if (e && ev->type() == QEvent::KeyPress) {
    auto* ke = static_cast<QKeyEvent*>(ev);
    if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {  // NextTabStopOnEnterKey
      focusNextChild();
      return true;
    }
  }
  if (e && ev->type() == QEvent::FocusOut && !checking_ && !s_.Updating() &&
      s_.phase() == C_SettingsSession::kEditing && QApplication::focusWidget() != CancelBtn) {
    checking_ = true;
    OnEditExit(e);
    checking_ = false;
  }
  return QDialog::eventFilter(o, ev);
}


// ---------------------------------------------------------------------------------------

TRcvrResetsWin::TRcvrResetsWin(QWidget* parent) : TAckDialogBase("Receiver Reset Window", parent) {
  setObjectName("RcvrResetsWin");
  s_.SetView(this);
  auto* top = new QVBoxLayout(this);
  RSTGroupBox = new QGroupBox(" Send $PKLBS,RST (reset) command ", this);
  auto* rl = new QVBoxLayout(RSTGroupBox);
  ResetRcvrCheckBox = new QCheckBox("Reset internal receiver parameters", RSTGroupBox);
  rl->addWidget(ResetRcvrCheckBox);
  top->addWidget(RSTGroupBox);
  SystemGroupBox = new QGroupBox(" Receiver System Resets ", this);
  auto* form = new QFormLayout(SystemGroupBox);
  ResetMemLabel = new QLabel("Reset Memory:", SystemGroupBox);
  ResetMemComboBox = new QComboBox(SystemGroupBox);
  ResetMemComboBox->addItems({"No Reset", "Internal ", "External ", "Int. & Ext."});
  form->addRow(ResetMemLabel, ResetMemComboBox);
  SendMdmInitCheckBox = new QCheckBox("Have receiver send modem initialization string", SystemGroupBox);
  SendMdmInitCheckBox->setToolTip("Select this to send the modem initialization string");
  form->addRow(SendMdmInitCheckBox);
  top->addWidget(SystemGroupBox);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Image1);
  buttons->addStretch();
  buttons->addWidget(SendBtn);
  buttons->addWidget(CancelBtn);
  top->addLayout(buttons);
  top->setSizeConstraint(QLayout::SetFixedSize);
  RSTGroupBox->hide();
  RSTGroupBox->setEnabled(false);

  connect(SendBtn, &QPushButton::clicked, this, [this] { OnSendBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });
  connect(ResetMemComboBox, &QComboBox::currentIndexChanged, this, [this] { OnResetMemComboBoxChange(); });
  connect(SendMdmInitCheckBox, &QCheckBox::clicked, this, [this] { OnSendMdmInitCheckBoxClick(); });
  connect(MsgSendTimer, &QTimer::timeout, this, [this] { OnMsgSendTimerTick(); });
  SetControlsEnabled(false);
}

TRcvrResetsWin::~TRcvrResetsWin() { s_.SetView(nullptr); }

void TRcvrResetsWin::OnShowWin() {
  PlaceOnFirstShow();
  RSTGroupBox->hide();
  RSTGroupBox->setEnabled(false);
  s_.Start();
  MsgSendTimer->start();
}

void TRcvrResetsWin::OnMsgSendTimerTick() {
  s_.Tick();
  if (s_.phase() == C_SettingsSession::kHidden) MsgSendTimer->stop();
}

void TRcvrResetsWin::OnSendBtnClick() { s_.Send(); }

void TRcvrResetsWin::OnResetMemComboBoxChange() {
  if (s_.Updating()) return;
  s_.current.memoryReset = ResetMemComboBox->currentIndex();
  UpdateResetControls();
}

void TRcvrResetsWin::OnSendMdmInitCheckBoxClick() {
  if (s_.Updating()) return;
  s_.current.sendModemInit = SendMdmInitCheckBox->isChecked();
  UpdateResetControls();
}

void TRcvrResetsWin::UpdateResetControls() {
  const bool on = s_.ControlsEnabled();
  ResetMemComboBox->setEnabled(on);
  ResetMemLabel->setEnabled(on);
  SendMdmInitCheckBox->setEnabled(on && s_.ModemInitEnabled());
}

void TRcvrResetsWin::ShowSettings() {
  const bool was = s_.Updating();
  s_.SetUpdating(true);
  ResetRcvrCheckBox->setChecked(s_.current.resetReceiver != 0);
  ResetMemComboBox->setCurrentIndex(s_.current.memoryReset);
  SendMdmInitCheckBox->setChecked(s_.current.sendModemInit);
  UpdateResetControls();
  s_.SetUpdating(was);
}

void TRcvrResetsWin::SetControlsEnabled(bool on) {
  SendBtn->setEnabled(on);
  CancelBtn->setEnabled(on);
  RSTGroupBox->hide();
  RSTGroupBox->setEnabled(false);
  UpdateResetControls();
}

