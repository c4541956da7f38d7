#include "receiver/ui/Setdlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QShowEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "common/ui/Winutil.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Tmsg_win.h"
#include "link/Linkctl.h"
#include "receiver/Rcvrhost.h"

TSettingsDlg::TSettingsDlg(const char* caption, C_SettingsSession& session, QWidget* parent)
    : TMenuHoldDialog(parent), session_(session) {
  setWindowTitle(caption);
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint |
                 Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setMouseTracking(true);
  auto* outer = new QHBoxLayout(this);
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(48, 48));
  Image1->setAlignment(Qt::AlignTop);
  outer->addWidget(Image1);
  auto* col = new QVBoxLayout;
  outer->addLayout(col);
  body_ = new QVBoxLayout;
  col->addLayout(body_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  SendBtn = new QPushButton(style()->standardIcon(QStyle::SP_ArrowUp), "Send", this);
  SendBtn->setObjectName("SendBtn");
  SendBtn->setToolTip("Push to send changes to receiver.");
  CancelBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setToolTip("Push to cancel operation");
  buttons->addWidget(SendBtn);
  buttons->addWidget(CancelBtn);
  col->addLayout(buttons);
  SessionTimer = new QTimer(this);
  SessionTimer->setInterval(C_SettingsSession::kTickMs);
  connect(SessionTimer, &QTimer::timeout, this, [this] {
    session_.Tick();
    if (session_.phase() == C_SettingsSession::kEditing ||
        session_.phase() == C_SettingsSession::kHidden)
      SessionTimer->stop();
  });
  connect(SendBtn, &QPushButton::clicked, this, &TSettingsDlg::OnSendBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TSettingsDlg::OnCancelBtnClick);
}

// The session is a member of the derived dialog: it is gone by now and is not touched (it
// cancelled its own requests); the program is ending.
TSettingsDlg::~TSettingsDlg() {
  DropHold();
  if (busyCursor_) QApplication::restoreOverrideCursor();
}

void TSettingsDlg::OnSendBtnClick() {
  if (session_.Send()) SessionTimer->start();
}

void TSettingsDlg::AddCheckedEdit(QLineEdit* edit, std::function<bool()> check) {
  edit->installEventFilter(this);
  checks_.emplace_back(edit, std::move(check));
}

bool TSettingsDlg::ExitEdit(QLineEdit* edit) {
  for (auto& [e, check] : checks_)
    if (e == edit) return check();
  return true;
}

void TSettingsDlg::EntryError(const QString& text) {
  ErrorBox(text.toStdString(), C_SettingsSession::kEntryCaption);
}

bool TSettingsDlg::eventFilter(QObject* watched, QEvent* e) {
  auto* edit = qobject_cast<QLineEdit*>(watched);
  if (edit && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      focusNextChild();
      return true;
    }
  }
  if (edit && e->type() == QEvent::FocusOut && session_.ControlsEnabled() && isVisible() &&
      !checking_) {
    // Only a move to another control of the dialog checks: a message box or another window
    // taking the focus does not. Leaving for Cancel skips the check, so that a bad value
    // never stands in the way of leaving.
    const auto reason = static_cast<QFocusEvent*>(e)->reason();
    QWidget* next = QApplication::focusWidget();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
        next != CancelBtn) {
      checking_ = true;
      refocus_ = edit;
      const bool ok = ExitEdit(edit);
      checking_ = false;
      if (!ok && refocus_) QTimer::singleShot(0, refocus_, [w = refocus_] { w->setFocus(); });
    }
  }
  return QDialog::eventFilter(watched, e);
}

void TSettingsDlg::ShowForOwner(QWidget* owner) {
  session_.SetHeldByOwner(true);
  owner_ = owner;
  if (owner) owner->setEnabled(false);
  show();
  raise();
}

void TSettingsDlg::OnOpening() {
  if (!placed_) {
    placed_ = true;
    if (QWidget* p = parentWidget()) winutil::MoveFrameTo(this, QPoint(p->geometry().left(), p->geometry().top() + 60));
  }
  session_.SetView(this);
  session_.Start();
  SessionTimer->start();
  QPointer<QWidget> owner = owner_;
  owner_ = nullptr;
  HoldUntilEnd([this, owner] {
    SessionTimer->stop();
    session_.Release();
    if (owner) owner->setEnabled(true);
  });
}

void TSettingsDlg::closeEvent(QCloseEvent* e) {
  if (!session_.MayClose(rcvrhost::Current().MainClosing())) {
    e->ignore();
    return;
  }
  e->accept();
}

void TSettingsDlg::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (p.x() != lastX_ || p.y() != lastY_) {
    lastX_ = p.x();
    lastY_ = p.y();
    if (C_LinkControl* l = rcvrhost::Current().Link()) l->ResetIdleTimer();
  }
  QDialog::mouseMoveEvent(e);
}

void TSettingsDlg::ShowTimedMessage(const std::string& text) {
  if (TimedMsgWin) TimedMsgWin->ShowTimedMessage(QString::fromStdString(text), "Please Wait", -1);
}

void TSettingsDlg::CloseTimedMessage() {
  if (TimedMsgWin && TimedMsgWin->isVisible()) TimedMsgWin->close();
}

void TSettingsDlg::ErrorBox(const std::string& text, const std::string& caption) {
  dlg::Message(this, QString::fromStdString(text), QString::fromStdString(caption),
               dlg::Icon::Error);
}

void TSettingsDlg::WarningBox(const std::string& text, const std::string& caption) {
  dlg::Message(this, QString::fromStdString(text), QString::fromStdString(caption),
               dlg::Icon::Warning);
}

bool TSettingsDlg::AskYesNo(const std::string& text, const std::string& caption) {
  return dlg::AskYesNo(this, QString::fromStdString(text), QString::fromStdString(caption),
                       dlg::Icon::Warning);
}

void TSettingsDlg::SetControlsEnabled(bool on) {
  for (QWidget* w : findChildren<QWidget*>()) {
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
        qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSpinBox*>(w))
      w->setEnabled(on);
  }
}

void TSettingsDlg::SetBusyCursor(bool on) {
  if (on == busyCursor_) return;
  busyCursor_ = on;
  if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}

void TSettingsDlg::Beep() { QApplication::beep(); }
