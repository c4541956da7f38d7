#include "transfer/ui/Fwupldw.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/ui/Winutil.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Hostsvc.h"
#include "common/ui/Selctdir.h"
#include "common/ui/Tmsg_win.h"
#include "link/Msg_send.h"
#include "link/Msgparser.h"
#include "link/Rxmsgmgr.h"
#include "link/Serport.h"
#include "manager/Settings.h"
#include "transfer/ui/Rcvrfils.h"
#include "transfer/ui/Zmdmcfgw.h"
#include "transfer/ui/Zmdmxfrw.h"

TFirmwareUpldWin* FirmwareUpldWin = nullptr;

namespace {
FwUpldHost g_standIn;
FwUpldHost* g_host = nullptr;


dlg::Icon DialogIcon(FwUpldSeqHost::Icon i) {
  switch (i) {
    case FwUpldSeqHost::kError: return dlg::Icon::Error;
    case FwUpldSeqHost::kWarning: return dlg::Icon::Warning;
    case FwUpldSeqHost::kInformation: return dlg::Icon::Information;
    default: return dlg::Icon::Question;
  }
}
}  // namespace

TZModemXferWin* FwUpldHost::XferWin() { return ZModemXferWin; }
FwUpldHost& TheFwUpldHost() { return g_host ? *g_host : g_standIn; }
void InstallFwUpldHost(FwUpldHost* host) { g_host = host; }

TFirmwareUpldWin::TFirmwareUpldWin(QWidget* parent) : TMenuHoldDialog(parent) {
  setObjectName("FirmwareUpldWin");
  setWindowTitle("Frimware Upload");
  // The main window's menus are off while it shows: it must not fall behind it.
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setMouseTracking(true);
  FirmDirGroupBox = new QGroupBox(" Select Firmware Directory ", this);
  FirmDirectEdit = new QLineEdit(FirmDirGroupBox);
  FirmDirectEdit->setReadOnly(true);
  FirmDirectEdit->setMinimumWidth(320);
  BrowseButton = new QPushButton(QIcon::fromTheme("folder-open"), "Browse...", FirmDirGroupBox);
  auto* d = new QHBoxLayout(FirmDirGroupBox);
  d->addWidget(FirmDirectEdit);
  d->addWidget(BrowseButton);

  StatusGroupBox = new QGroupBox(" Current Status ", this);
  auto* g = new QGridLayout(StatusGroupBox);
  auto row = [&](int r, const char* text, QLabel*& label, QLineEdit*& edit) {
    label = new QLabel(text, StatusGroupBox);
    edit = new QLineEdit(StatusGroupBox);
    edit->setReadOnly(true);
    g->addWidget(label, r, 0);
    g->addWidget(edit, r, 1);
  };
  row(0, "Receiver Firmware Version:", RcvrVersLabel, RcvrVersEdit);
  row(1, "Firmware File Version:", FileVersLabel, FileVersEdit);
  row(2, "Free Receiver Memory:", FreeMemLabel, FreeMemEdit);
  row(3, "Status Information:", StatusLabel, StatusEdit);

  UploadBtn = new QPushButton(QIcon::fromTheme("go-up"), "Start Upload", this);
  ConfigProtocolBtn = new QPushButton(QIcon::fromTheme("preferences-system"), "Config Protocol", this);
  CancelBtn = new QPushButton(QIcon::fromTheme("dialog-cancel"), "Cancel", this);
  for (QPushButton* b : {BrowseButton, UploadBtn, ConfigProtocolBtn, CancelBtn}) b->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(UploadBtn);
  buttons->addWidget(ConfigProtocolBtn);
  buttons->addStretch();
  buttons->addWidget(CancelBtn);
  auto* v = new QVBoxLayout(this);
  v->addWidget(FirmDirGroupBox);
  v->addWidget(StatusGroupBox);
  v->addLayout(buttons);

  StateTimer = new QTimer(this);
  StateTimer->setInterval(200);
  connect(StateTimer, &QTimer::timeout, this, [this] { OnStateTimeTick(); });
  connect(BrowseButton, &QPushButton::clicked, this, [this] { OnBowseButtonClick(); });
  connect(UploadBtn, &QPushButton::clicked, this, [this] { OnUploadBtnClick(); });
  connect(ConfigProtocolBtn, &QPushButton::clicked, this, [this] { OnConfigProtocolBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });
}

TFirmwareUpldWin::~TFirmwareUpldWin() {
  DropHold();  // its give-back uses the sequence, gone before the base would run it
  if (RcvrRequestTable* t = Host().Requests()) CancelOwnerRequests(*t, this);
  if (FirmwareUpldWin == this) FirmwareUpldWin = nullptr;
}

bool TFirmwareUpldWin::TimerOn() const { return StateTimer->isActive(); }
void TFirmwareUpldWin::StopTimer() { StateTimer->stop(); }
void TFirmwareUpldWin::StartTimer() { StateTimer->start(); }

void TFirmwareUpldWin::SetStatus(const std::string& s, unsigned colour) {
  status_ = s;
  statusColour_ = colour;
  StatusEdit->setText(QString::fromStdString(s));
  StatusEdit->setStyleSheet(QString("color: #%1;").arg(colour, 6, 16, QChar('0')));
}

void TFirmwareUpldWin::EnableControls(bool on) {
  for (QWidget* w : {static_cast<QWidget*>(FirmDirGroupBox), static_cast<QWidget*>(StatusGroupBox)}) {
    w->setEnabled(on);
    for (QWidget* c : w->findChildren<QWidget*>()) c->setEnabled(on);
  }
  controlsEnabled_ = on;
}

void TFirmwareUpldWin::SetButtons(bool browse, bool upload, bool config, bool cancel) {
  BrowseButton->setEnabled(browse);
  UploadBtn->setEnabled(upload);
  ConfigProtocolBtn->setEnabled(config);
  CancelBtn->setEnabled(cancel);
}

void TFirmwareUpldWin::ShowReceiver(const std::string& version, const std::string& freeMemory) {
  RcvrVersEdit->setText(QString::fromLatin1(version.c_str()));
  FreeMemEdit->setText(QString::fromStdString(freeMemory));
}

void TFirmwareUpldWin::ShowFileVersion(const std::string& version) {
  FileVersEdit->setText(QString::fromStdString(version));
}

void TFirmwareUpldWin::HideTimedMessage() {
  if (TimedMsgWin && TimedMsgWin->isVisible()) TimedMsgWin->close();
}

void TFirmwareUpldWin::TimedMessage(const std::string& text, const std::string& title) {
  if (TimedMsgWin) TimedMsgWin->ShowTimedMessage(QString::fromStdString(text), QString::fromStdString(title), 0);
}

void TFirmwareUpldWin::BusyCursor(bool on) {
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void TFirmwareUpldWin::ResetIdleTimer() { host::Current().ResetIdleTimer(); }

void TFirmwareUpldWin::Alert(int slot, int ms, const std::string& text) {
  host::Current().ShowAlert(slot, host::AlertAlert, ms, text);
}

void TFirmwareUpldWin::Box(const std::string& text, const std::string& title, Icon icon) {
  dlg::Message(this, QString::fromStdString(text), QString::fromStdString(title), DialogIcon(icon));
}

bool TFirmwareUpldWin::AskYesNo(const std::string& text, const std::string& title, Icon icon) {
  return dlg::AskYesNo(this, QString::fromStdString(text), QString::fromStdString(title), DialogIcon(icon));
}

bool TFirmwareUpldWin::PortActive() { return Host().Parser() && Host().Requests(); }

void TFirmwareUpldWin::Request(int msgId, bool report) {
  if (RcvrRequestTable* t = Host().Requests())
    RequestRcvrData(*t, this, static_cast<RcvrMsgId>(msgId),
                    [this, t](RcvrMsgId id, int ok) {
                      seq_.OnRcvrReply(static_cast<int>(id), ok != 0, RequestEnd(*t) == RcvrRequestEnd::Withdrawn);
                    },
                    report ? 1 : 0, 4);
}

void TFirmwareUpldWin::CancelRequest(int msgId) {
  if (RcvrRequestTable* t = Host().Requests()) ::CancelRequest(*t, this, static_cast<RcvrMsgId>(msgId));
}

void TFirmwareUpldWin::CancelRequests() {
  if (RcvrRequestTable* t = Host().Requests()) CancelOwnerRequests(*t, this);
}

namespace {
template <class Rec>
std::int64_t CopyReply(FwUpldHost& h, RcvrMsgId id, Rec& r) {
  RcvrRequestTable* t = h.Requests();
  return t ? CopyRcvrReply(*t, id, r) : -1;
}
}  // namespace

std::int64_t TFirmwareUpldWin::CopyRid(RidReplyRec& r) { return CopyReply(Host(), kMsgRid, r); }
std::int64_t TFirmwareUpldWin::CopyGis(GisReplyRec& r) { return CopyReply(Host(), kMsgGis, r); }
std::int64_t TFirmwareUpldWin::CopyLpc(LpcReplyRec& r) { return CopyReply(Host(), kMsgLpc, r); }
std::int64_t TFirmwareUpldWin::CopyInf(InfReplyRec& r) { return CopyReply(Host(), kMsgInf, r); }

void TFirmwareUpldWin::RefreshReceiverType() {
  if (C_RcvrInMsgParser* p = Host().Parser()) {
    const int type = static_cast<int>(p->GetRcvrId(0));
    if (RcvrRequestTable* t = Host().Requests(); t && t->host) t->host->SetMainRcvrType(type);
  }
}

int TFirmwareUpldWin::PortLetter() { return Host().Parser() ? Host().Parser()->GetPortLetter() : -1; }
std::int64_t TFirmwareUpldWin::AckStamp() { return Host().Parser() ? Host().Parser()->GetAckStamp() : -1; }
std::int64_t TFirmwareUpldWin::NakStamp() { return Host().Parser() ? Host().Parser()->GetNakStamp() : -1; }

void TFirmwareUpldWin::SendFsh(std::uint32_t crc) {
  if (C_RcvrMsgSender* s = Host().Sender()) s->SendFsh(crc);
}
void TFirmwareUpldWin::SendFilDeleteAll() {
  if (C_RcvrMsgSender* s = Host().Sender()) s->SendFilDeleteAll();
}
void TFirmwareUpldWin::SendLpcOn() {
  if (C_RcvrMsgSender* s = Host().Sender()) s->SendLpc(1);
}
void TFirmwareUpldWin::SendIniReset() {
  if (C_RcvrMsgSender* s = Host().Sender()) s->SendIni(9, 9, 5, 5, 3, '0');
}

bool TFirmwareUpldWin::LinkOpen() { return Host().Port() != nullptr; }
int TFirmwareUpldWin::InputWaiting() { return Host().Port() ? Host().Port()->BytesAvailable() : 0; }
void TFirmwareUpldWin::DrainInput() {
  long n = 0;
  if (C_SerialPort* p = Host().Port()) p->DrainInput(&n);
}

void TFirmwareUpldWin::LineTo9600() {
  if (C_SerialPort* port = Host().Port()) {
    int parity = 0, dataBits = 8, stopBits = 0;
    Host().LineFormat(parity, dataBits, stopBits);
    port->SetLineParams(9600, parity, dataBits, stopBits);
  }
}

bool TFirmwareUpldWin::CarrierPresent() {
  C_SerialPort* port = Host().Port();
  return port && (port->GetModemStatusRaw() & kLinkCarrier);
}

void TFirmwareUpldWin::EndProgram() {
  StateTimer->stop();
  Host().SetFirmwareUploadEnded();
  Host().SetExitWithoutQuestion(true);
  Host().CloseMainWindow();
}

bool TFirmwareUpldWin::StartUpload(const ZmTransferParams& params, const std::string& localPath,
                                   const std::string& remoteName) {
  TZModemXferWin* xfer = Host().XferWin();
  return xfer && xfer->StartTransfer(0, "ZModem Firmware Upload", [this](int s) { OnUploadState(s); },
                                     Host().Port(), params, false, false, localPath, remoteName, 0xFF0000);
}

void TFirmwareUpldWin::SetUploadCounts(double bytes) {
  if (TZModemXferWin* xfer = Host().XferWin()) {
    xfer->SetBatchTotalBytes(bytes);
    xfer->SetFileBytes(bytes);
    xfer->SetFileCounter(1, 1);
  }
}

void TFirmwareUpldWin::CloseTransferAfter(const std::string& message, int ms) {
  if (TZModemXferWin* xfer = Host().XferWin()) xfer->CloseAfter(message, ms);
}

void TFirmwareUpldWin::OnOpening() {
  OnFormShow();
}

void TFirmwareUpldWin::OnFormShow() {
  if (!Holding()) {
    host::Current().DisableMenus();
    HoldUntilEnd([this] { OnFormClose(); });
  }
  Host().SetExitWithoutQuestion(false);
  RcvrVersEdit->setText("Unknown");
  FileVersEdit->clear();
  FreeMemEdit->clear();
  controlsEnabled_ = true;
  setEnabled(true);
  StateTimer->stop();
  std::string code;
  if (C_RcvrInMsgParser* p = Host().Parser()) code = p->Rid().modelCode;
  seq_.Reset(code);
  if (!placed_) {
    placed_ = true;
    if (QWidget* m = host::Current().MainWindow()) winutil::MoveFrameTo(this, QPoint(m->geometry().left(), m->geometry().top() + 40));
  }
  SetStatus("", C_FwUpldSeq::kBlack);
  seq_.SetFirmwareDir(GetFirmwarePath());
  FirmDirectEdit->setText(QString::fromStdString(seq_.FirmwareDir()));
  StateTimer->start();
}

void TFirmwareUpldWin::CloseWindow() {
  closingItself_ = true;
  close();
  closingItself_ = false;
}

void TFirmwareUpldWin::closeEvent(QCloseEvent* e) {
  // While it is disabled (an upload or burn runs, or a dialog it opened shows) the operator's
  // close box and Alt+F4 are refused, as a disabled window takes no input: its end would give
  // the link back to the packet polling under the transfer.
  if (!isEnabled() && !closingItself_ && !host::Current().Closing()) {
    QApplication::beep();
    e->ignore();
    return;
  }
  TMenuHoldDialog::closeEvent(e);
}

// The end of the window, however it ends (its give-back).
void TFirmwareUpldWin::OnFormClose() {
  seq_.Stop();
  HideTimedMessage();
  host::Current().EnableMenus();
  QApplication::restoreOverrideCursor();
  Host().SetFirmwareUploadActive(false);
  for (int i = 0; i < 100 && Host().PacketTimerBusy(); ++i) SleepMs(50);
  CancelRequests();
  StartPolling();
  SetStatusPollingAllowed(true);
}

void TFirmwareUpldWin::mouseMoveEvent(QMouseEvent* e) {
  host::Current().ResetIdleTimer();
  QDialog::mouseMoveEvent(e);
}

void TFirmwareUpldWin::OnCancelBtnClick() {
  seq_.Stop();
  host::Current().ResetIdleTimer();
  close();
}

void TFirmwareUpldWin::OnBowseButtonClick() {
  seq_.Stop();
  setEnabled(false);
  if (!SelectDir) SelectDir = new TSelectDir;
  SelectDir->ShowSelectDirectory(
      this, "Select Firware File Path",
      [this](bool chosen, const QString& path) { OnDirectoryChosen(chosen, path.toStdString()); },
      [this] { setEnabled(false); }, QString::fromStdString(seq_.FirmwareDir()));
}

void TFirmwareUpldWin::OnDirectoryChosen(bool chosen, const std::string& path) {
  if (chosen && !path.empty()) FirmDirectEdit->setText(QString::fromStdString(path));
  seq_.OnDirectoryChosen(chosen, path);
}

void TFirmwareUpldWin::OnUploadBtnClick() { seq_.BeginUpload(); }

void TFirmwareUpldWin::OnConfigProtocolBtnClick() {
  if (!ZMdmCnfgWin) ZMdmCnfgWin = new TZMdmCnfgWin;
  ZMdmCnfgWin->Open(this, TZMdmCnfgWin::kUploadOnly);
}
