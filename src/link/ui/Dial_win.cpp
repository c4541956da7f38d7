#include "link/ui/Dial_win.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "common/Diagnost.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Hostsvc.h"
#include "link/Linkctl.h"
#include "link/ui/Linkhost.h"
#include "manager/Settings.h"
#include "platform/Clock.h"

namespace {
QLabel* Panel(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setFrameShape(QFrame::Panel);
  l->setFrameShadow(QFrame::Sunken);
  l->setMinimumWidth(300);
  return l;
}
}  // namespace

void CloseCommLink() {
  linkwin::Host& h = linkwin::Current();
  C_LinkControl* l = h.Link();
  if (!l) return;
  C_ModemListMgr* m = h.ModemList();
  if (m) m->SetLink(l->LinkPort(), l->LinkSender());
  if (l->IsModemConnected() && m) m->HangUp();
  if (m) m->SetLink(nullptr, nullptr);
  l->CloseCommPort();
  l->ArmIdleHangup(0);
  h.LinkStateChanged();
}

TDialerWin::TDialerWin(QWidget* parent) : TMenuHoldDialog(parent) {
  setObjectName("DialerWin");
  setWindowTitle("Remote System Calling Status");
  RemoteIDPanel = Panel(this, "RemoteIDPanel");
  PhoneNumPanel = Panel(this, "PhoneNumPanel");
  StatusInfoPanel = Panel(this, "StatusInfoPanel");
  CancelBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setToolTip("Push to cancel operation");
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });
  auto* g = new QGridLayout;
  g->addWidget(new QLabel("Calling:", this), 0, 0);
  g->addWidget(RemoteIDPanel, 0, 1);
  g->addWidget(new QLabel("Number:", this), 1, 0);
  g->addWidget(PhoneNumPanel, 1, 1);
  g->addWidget(new QLabel("Status:", this), 2, 0);
  g->addWidget(StatusInfoPanel, 2, 1);
  auto* b = new QHBoxLayout;
  b->addStretch(1);
  b->addWidget(CancelBtn);
  b->addStretch(1);
  auto* v = new QVBoxLayout(this);
  v->addLayout(g);
  v->addLayout(b);
  WaitForTerminateTimer = new QTimer(this);
  WaitForTerminateTimer->setInterval(100);
  connect(WaitForTerminateTimer, &QTimer::timeout, this, [this] { OnWaitForTerminateTimerTick(); });
  PushCancelButtonTimer = new QTimer(this);
  PushCancelButtonTimer->setInterval(100);
  connect(PushCancelButtonTimer, &QTimer::timeout, this, [this] { OnPushCancelButtonTimerTick(); });
}

TDialerWin::~TDialerWin() {
  DropHold();  // its give-back uses this window's fields, gone before the base would run it
  if (call_) call_->Terminate();
  JoinThread();
  linkUser_.Detach();
}

void TDialerWin::JoinThread() {
  if (thread_.joinable()) thread_.join();
}

void TDialerWin::SetStatus(const QString& text, bool red) {
  StatusInfoPanel->setText(text);
  StatusInfoPanel->setStyleSheet(red ? "color: red;" : "color: black;");
}

bool TDialerWin::OpenLinkForEntry(int phoneNumber, int modemNumber) {
  linkwin::Host& h = linkwin::Current();
  C_LinkControl* link = h.Link();
  C_ModemListMgr* modems = h.ModemList();
  C_PhoneNumMgr* phones = h.PhoneList();
  if (!link || !modems || !phones || call_) return false;
  if (!modems->GetEntry(modemNumber, modem_) || !phones->GetEntry(phoneNumber, phone_)) return false;
  modems->SelectModem(modem_);
  if (link->IsModemConnected()) {
    modems->SetLink(link->LinkPort(), link->LinkSender());
    modems->HangUp();
  }
  if (link->IsPortOpen()) link->CloseCommPort();
  std::int32_t port = 0, b = 0, p = 0, d = 0, s = 0;
  GetCommPortParams(&port, &b, &p, &d, &s);
  if (!link->OpenLinkForDialer(port, phone_.baud, phone_.parity, phone_.dataBits, phone_.stopCode,
                               modem_.turnTimeMs)) {
    DiagPrintf(100, 100, true, " Cannot open comm port %d: %s\n\n", port + 1, link->LastOpenError().c_str());
    dlg::Message(this, "Unable to open specified comm port.", "ERROR: Comm Port Open Error", dlg::Icon::Error);
    h.LinkStateChanged();
    return false;
  }
  modems->SetLink(link->LinkPort(), link->LinkSender());
  host::Current().ShowAlert(host::kAllAlertSlots, host::AlertNormal, -1, std::string());
  DiagPrintf(1000, 1000, true, " Opened comm port %d @ %ld BAUD.\n\n", port + 1, static_cast<long>(phone_.baud));
  h.LinkStateChanged();
  show();
  return true;
}

void TDialerWin::OnOpening() {
  OnFormShow();
}

void TDialerWin::OnFormShow() {
  linkwin::Host& h = linkwin::Current();
  C_LinkControl* link = h.Link();
  C_ModemListMgr* modems = h.ModemList();
  std::string dummy;
  while (TakeStatus(dummy)) {}
  connected_ = mayClose_ = closeHandled_ = false;
  lastLogged_.clear();
  cancelTicks_ = 0;
  CancelBtn->setEnabled(true);
  if (!link || !modems) return;
  // No menu command may use the link while the call has it.
  host::Current().DisableMenus();
  HoldUntilEnd([this] { EndCall(); });
  link->StopPacketTimer();  // the link now belongs to the dialer
  link->SetModemConnected(false);
  SetStatus(QString(), false);
  RemoteIDPanel->setText(QString::fromStdString("  " + phone_.name));
  PhoneNumPanel->setText(QString::fromStdString("  " + phone_.dialString));
  call_ = std::make_unique<C_DialerCall>(*modems, link->LinkPort(), link->LinkSender(), modem_, phone_, queue_);
  thread_ = std::thread([c = call_.get()] { c->Execute(); });
  linkUser_.Attach(link->LinkPort());
  WaitForTerminateTimer->start();
}

bool TDialerWin::TakeStatus(std::string& text) {
  std::vector<std::string> logged;
  if (!queue_.Take(text, logged)) return false;
  for (const std::string& l : logged) DiagPrintf(100, 100, true, "%s\n", l.c_str());
  if (!logged.empty()) lastLogged_ = logged.back();
  return true;
}

void TDialerWin::ApplyHandover() {
  linkwin::Host& h = linkwin::Current();
  C_LinkControl* link = h.Link();
  C_DialStatusQueue::Handover ho;
  if (!link || !queue_.TakeHandover(ho) || !ho.connected) return;
  connected_ = true;
  link->ApplyDialHandover(ho.lines, ho.speed);
  h.LinkStateChanged();
}

void TDialerWin::OnWaitForTerminateTimerTick() {
  ApplyHandover();
  std::string text;
  if (TakeStatus(text) && StatusInfoPanel->text() != QString::fromStdString(text)) SetStatus(QString::fromStdString(text), false);
  if (ThreadFinished()) {
    mayClose_ = true;
    close();
  }
}

void TDialerWin::OnCancelBtnClick(bool byOperator) {
  CancelBtn->setEnabled(false);
  if (call_) call_->Cancel();
  if (byOperator) {
    SetStatus(" Terminating Call ... Please Wait ...", true);
    repaint();
  }
}

void TDialerWin::OnPushCancelButtonTimerTick() {
  if (++cancelTicks_ % 2 == 0 && call_) call_->Cancel();
}

void TDialerWin::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    OnCancelBtnClick();
    return;
  }
  TMenuHoldDialog::keyPressEvent(e);
}

void TDialerWin::closeEvent(QCloseEvent* e) {
  if (OnFormClose())
    e->accept();
  else
    e->ignore();
}

bool TDialerWin::OnFormClose() {
  if (!host::Current().Closing()) {
    if (!ThreadFinished()) {
      SetStatus(" Terminating Call ... Please Wait ...", true);
      if (call_) call_->Cancel();
      PushCancelButtonTimer->start();
      return false;
    }
    if (closeHandled_) return false;
    closeHandled_ = true;
  }
  return true;
}

void TDialerWin::EndCall() {
  linkwin::Host& h = linkwin::Current();
  // Ended before the call did (the program's exit): the call is stopped and waited for.
  if (call_ && !call_->Finished()) call_->Terminate();
  JoinThread();
  linkUser_.Detach();
  WaitForTerminateTimer->stop();
  PushCancelButtonTimer->stop();
  host::Current().EnableMenus();
  C_LinkControl* link = h.Link();
  C_ModemListMgr* modems = h.ModemList();
  // A hand-over that came with the thread's last breath.
  ApplyHandover();
  const bool closing = host::Current().Closing();
  if (link && !connected_) {
    // A call that did not connect leaves the modem on hook and reset, also when the program
    // ends; only then is there no port to open again.
    if (modems && link->LinkPort()) {
      modems->SetLink(link->LinkPort(), link->LinkSender());
      modems->SendHangUpString();
      modems->InitModem();
    }
    CloseCommLink();
    if (!closing) h.OpenCommPort(GetAutoDtctRcvr() != 0);
  }
  if (link && connected_ && link->IsModemConnected()) {
    if (C_RcvrInMsgParser* parser = link->LinkParser()) link->SetMainRcvrType(parser->GetRcvrId(1));
    if (modem_.idleMinutes > 0) link->ArmIdleHangup(modem_.idleMinutes);
    h.LinkStateChanged();
    if (h.JobRunning() && !closing) {
      h.ClearJobDialStep();
      QTimer::singleShot(0, [] { linkwin::Current().RunCommandLineJob(); });
    }
  } else if (h.JobRunning() && !closing) {
    std::string last;
    while (TakeStatus(last)) {}
    last = lastLogged_.empty() ? "no connection was made" : lastLogged_;
    while (!last.empty() && last.front() == ' ') last.erase(last.begin());
    h.FailJob("The call to " + phone_.name + " failed: " + last);
    h.CloseMainWindow(true);
  }
  call_.reset();
  std::string dummy;
  while (TakeStatus(dummy)) {}
}
