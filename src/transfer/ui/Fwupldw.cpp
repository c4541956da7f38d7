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

#include "common/ui/Dialogs.h"
#include "common/ui/Hostsvc.h"
#include "common/ui/Selctdir.h"
#include "common/ui/Tmsg_win.h"
#include "link/Msg_send.h"
#include "link/Msgparser.h"
#include "link/Rxmsgmgr.h"
#include "link/Serport.h"
#include "manager/Settings.h"
#include "transfer/ui/Zmdmcfgw.h"
#include "transfer/ui/Zmdmxfrw.h"

TFirmwareUpldWin* FirmwareUpldWin = nullptr;

namespace {
FwUpldHost g_standIn;
FwUpldHost* g_host = nullptr;

constexpr unsigned kBlack = 0x000000, kOlive = 0x808000, kRed = 0xFF0000;
constexpr std::int64_t kBurnMs = 90000, kStageMs = 90000, kOverallMs = 20000;
constexpr const char* kResidual = "Residual File Data";
constexpr const char* kNetWarn = "iHLTV Firmware Load Warning";

std::string Printf(const char* f, double v) {
  char b[160];
  std::snprintf(b, sizeof b, f, v);
  return b;
}
}  // namespace

TZModemXferWin* FwUpldHost::XferWin() { return ZModemXferWin; }
FwUpldHost& TheFwUpldHost() { return g_host ? *g_host : g_standIn; }
void InstallFwUpldHost(FwUpldHost* host) { g_host = host; }

TFirmwareUpldWin::TFirmwareUpldWin(QWidget* parent) : QDialog(parent) {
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
  if (RcvrRequestTable* t = Host().Requests()) CancelOwnerRequests(*t, this);
  if (FirmwareUpldWin == this) FirmwareUpldWin = nullptr;
}

bool TFirmwareUpldWin::TimerOn() const { return StateTimer->isActive(); }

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

void TFirmwareUpldWin::SetButtons(bool on) {
  for (QPushButton* b : {BrowseButton, UploadBtn, ConfigProtocolBtn, CancelBtn}) b->setEnabled(on);
}

void TFirmwareUpldWin::ButtonsForCancelOnly() {
  BrowseButton->setEnabled(false);
  UploadBtn->setEnabled(false);
  ConfigProtocolBtn->setEnabled(false);
  CancelBtn->setEnabled(true);
}

void TFirmwareUpldWin::HideTimedMessage() {
  if (TimedMsgWin && TimedMsgWin->isVisible()) TimedMsgWin->close();
}

void TFirmwareUpldWin::Alert(int slot, int ms, const std::string& text) {
  host::Current().ShowAlert(slot, host::AlertAlert, ms, text);
}

void TFirmwareUpldWin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  OnFormShow();
}

void TFirmwareUpldWin::OnFormShow() {
  closed_ = false;
  Host().SetExitWithoutQuestion(false);
  imagePath_.clear();
  image_ = {};
  RcvrVersEdit->setText("Unknown");
  FileVersEdit->clear();
  FreeMemEdit->clear();
  gis_ = {};
  rid_ = {};
  lpc_ = {};
  inf_ = {};
  gisStamp_ = ridStamp_ = infStamp_ = -1;
  lpcFlag_ = prtFlag_ = -1;
  waitNet_ = true;
  controlsEnabled_ = true;
  setEnabled(true);
  StateTimer->stop();
  state_ = 12;
  std::string code;
  if (C_RcvrInMsgParser* p = Host().Parser()) code = p->Rid().modelCode;
  names_ = fwupld::NamesFor(code);
  if (!placed_) {
    placed_ = true;
    if (QWidget* m = host::Current().MainWindow()) move(m->geometry().left(), m->geometry().top() + 40);
  }
  SetStatus("", kBlack);
  firmDir_ = GetFirmwarePath();
  FirmDirectEdit->setText(QString::fromStdString(firmDir_));
  state_ = 0;
  StateTimer->start();
}

// Escape and close both end here; the close handler runs once.
void TFirmwareUpldWin::done(int r) {
  OnFormClose();
  QDialog::done(r);
}

void TFirmwareUpldWin::closeEvent(QCloseEvent* e) {
  OnFormClose();
  QDialog::closeEvent(e);
}

void TFirmwareUpldWin::OnFormClose() {
  if (closed_) return;
  closed_ = true;
  StateTimer->stop();
  state_ = 12;
  HideTimedMessage();
  host::Current().EnableMenus();
  QApplication::restoreOverrideCursor();
  Host().SetFirmwareUploadActive(false);
  for (int i = 0; i < 100 && Host().PacketTimerBusy(); ++i) SleepMs(50);
  if (RcvrRequestTable* t = Host().Requests()) CancelOwnerRequests(*t, this);
  RestartPolling();
}

void TFirmwareUpldWin::mouseMoveEvent(QMouseEvent* e) {
  host::Current().ResetIdleTimer();
  QDialog::mouseMoveEvent(e);
}

void TFirmwareUpldWin::OnCancelBtnClick() {
  StateTimer->stop();
  state_ = 12;
  host::Current().ResetIdleTimer();
  close();
}

void TFirmwareUpldWin::OnStateTimeTick() {
  if (inTick_) return;
  inTick_ = true;
  if (!StepStateMachine()) StateTimer->stop();
  inTick_ = false;
}

bool TFirmwareUpldWin::StepStateMachine() {
  switch (state_) {
    case 0:
      if (!StepState0()) return state_ = 12, false;
      return true;
    case 1:
      if (!StepState1()) return state_ = 12, false;
      return true;
    case 2:
      QApplication::restoreOverrideCursor();
      EnableControls(true);
      ButtonsForCancelOnly();
      HideTimedMessage();
      RcvrVersEdit->setText(QString::fromLatin1(gis_.text42));
      FreeMemEdit->setText(QString::number(gis_.value25));
      state_ = 4;
      return true;
    case 3:
      dlg::Message(this, "Failed to obtain receiver memory information. Cannot Continue.\n",
                   "Receiver Information Failure", dlg::Icon::Error);
      StateTimer->stop();
      close();
      return false;
    case 4:
      StepState4();
      return true;
    case 5:
    case 12:
      return true;
    case 6:
      if (!StepState6()) return state_ = 12, false;
      return true;
    case 7:
      host::Current().ResetIdleTimer();
      Host().StopPacketTimer();
      return true;
    case 8:
      StepState8();
      return true;
    case 9:
      netStage_ = 0;
      SetButtons(false);
      SetStatus("Now Replacing Receiver Firmware", kOlive);
      SaveStamps();
      if (C_RcvrMsgSender* s = Host().Sender()) s->SendFsh(image_.crc);
      StartInterval(kBurnMs, burnInterval_);
      burnResult_ = 0;
      state_ = 10;
      return true;
    case 10:
      StepState10();
      return true;
    case 11:
      StepState11();
      return true;
    case 13:
      StepState13();
      return true;
    case 14:
      StateTimer->stop();
      Host().SetFirmwareUploadActive(false);
      close();
      return true;
    default:
      Alert(12, 5000,
            "FATAL Program Logic Error: The firmware upload\nwindow has entered an undefined state.  The\n"
            "Window will be closed.\n");
      state_ = 12;
      return false;
  }
}

bool TFirmwareUpldWin::StepState0() {
  EnableControls(false);
  RcvrVersEdit->setText("Unknown");
  FileVersEdit->clear();
  FreeMemEdit->clear();
  RcvrRequestTable* table = Host().Requests();
  if (!Host().Parser() || !table) {
    dlg::Message(this, "The communication port is not active.\n\nCannot Proceed...\n\n",
                 "Receiver Files Load Error", dlg::Icon::Error);
    EnableControls(true);
    ButtonsForCancelOnly();
    return false;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  SetButtons(false);
  if (TimedMsgWin) TimedMsgWin->ShowTimedMessage("Attempting to obtain receiver free memory.\r\n", "Please Wait", 0);
  SetStatus("Getting Receiver's Free Memory", kBlack);
  StartInterval(Host().TurnTimeMs() + 8000, replyInterval_);
  gisStamp_ = ridStamp_ = infStamp_ = -1;
  lpcFlag_ = prtFlag_ = -1;
  auto refreshType = [this] {
    if (C_RcvrInMsgParser* p = Host().Parser()) {
      const int type = static_cast<int>(p->GetRcvrId(0));
      if (RcvrRequestTable* t = Host().Requests(); t && t->host) t->host->SetMainRcvrType(type);
    }
  };
  RequestRcvrData(*table, this, kMsgRid, [this, refreshType](RcvrMsgId, int ok) {
    RcvrRequestTable* t = Host().Requests();
    if (!ok || !t) {
      RestartPolling();
      state_ = 3;
      return;
    }
    ridStamp_ = CopyRcvrReply(*t, kMsgRid, rid_);
    refreshType();
    if (!fwupld::IsNetworkedIdentity(rid_.modelCode)) {
      CancelRequest(*t, this, kMsgLpc);
      waitNet_ = false;
    }
  }, 1, 4);
  RequestRcvrData(*table, this, kMsgPrt, [this, refreshType](RcvrMsgId, int ok) {
    prtFlag_ = ok ? 1 : 0;
    if (ok) refreshType();
  }, 0, 4);
  RequestRcvrData(*table, this, kMsgLpc, [this, refreshType](RcvrMsgId, int ok) {
    RcvrRequestTable* t = Host().Requests();
    if (ok && t && CopyRcvrReply(*t, kMsgLpc, lpc_) >= 0) {
      lpcFlag_ = 1;
      refreshType();
    } else {
      lpcFlag_ = 0;
    }
  }, 0, 4);
  RequestRcvrData(*table, this, kMsgGis, [this, refreshType](RcvrMsgId, int ok) {
    RcvrRequestTable* t = Host().Requests();
    if (!ok || !t) {
      RestartPolling();
      state_ = 3;
      return;
    }
    gisStamp_ = CopyRcvrReply(*t, kMsgGis, gis_);
    refreshType();
  }, 1, 4);
  // The recording interval for the epoch question at Start Upload; without the reply the
  // question is not asked.
  RequestRcvrData(*table, this, kMsgInf, [this, refreshType](RcvrMsgId, int ok) {
    RcvrRequestTable* t = Host().Requests();
    if (!ok || !t) return;
    infStamp_ = CopyRcvrReply(*t, kMsgInf, inf_);
    refreshType();
  }, 0, 4);
  state_ = 1;
  return true;
}

bool TFirmwareUpldWin::StepState1() {
  if (IntervalExpired(replyInterval_)) {
    QApplication::restoreOverrideCursor();
    EnableControls(true);
    HideTimedMessage();
    Alert(3, 5000, "Timeout while attempting to obtain the receiver's\nfree memory information.  Cannot Proceed...\n");
    SetStatus("Failed to Get Receiver's Free Memory", kRed);
    ButtonsForCancelOnly();
    return false;
  }
  if (waitNet_ && lpcFlag_ == -1) return true;
  if (prtFlag_ != -1 && Networked()) {
    const int port = Host().Parser() ? Host().Parser()->GetPortLetter() : -1;
    bool refused = true;
    if (prtFlag_ == 1 && (port == 'A' || port == 'B')) {
      Alert(15, 15000,
            "Receiver Networking is enabled and you are attempting to load\nfirmware on receiver Port A or B.  "
            "You must either suspend\nnetworking or load firmware on another receiver port.\n\nCannot Proceed...\n");
      SetStatus("Invalid Receiver Port for Firmware Load", kRed);
    } else if (Host().ModemLink()) {
      Alert(15, 15000,
            "When loading an iHLTV receivers (or receivers an enabled extra\nPC card) firmware loads via modem are "
            "not permitted.  You must\nsuspend that card (normally used for networking).\n\nCannot Proceed...\n");
      SetStatus("Receiver/Modem Firmware Load Not Allowed", kRed);
    } else {
      refused = false;
    }
    if (refused) {
      QApplication::restoreOverrideCursor();
      HideTimedMessage();
      EnableControls(true);
      ButtonsForCancelOnly();
      return false;
    }
  }
  if (prtFlag_ != -1 && gisStamp_ != -1 && ridStamp_ != -1) state_ = 2;
  return true;
}

void TFirmwareUpldWin::StepState4() {
  ButtonsForCancelOnly();
  SetStatus("Validating Firmware Files", kOlive);
  FileVersEdit->clear();
  repaint();
  fwupld::Validation v = fwupld::ValidateDirectory(firmDir_, names_, gis_.value25);
  imagePath_ = v.imagePath;
  bool ok = v.outcome == fwupld::Validation::kReady;
  if (v.outcome == fwupld::Validation::kFailed) {
    dlg::Message(this, QString::fromStdString(v.boxText), QString::fromStdString(v.boxTitle), dlg::Icon::Error);
    SetStatus("FAILED Firmware File Validation", kRed);
  } else if (v.outcome == fwupld::Validation::kAskMemory) {
    ok = dlg::AskYesNo(this,
                       "The receiver memory may be too full to load firmware file.  If you\n are uploading in a "
                       "recovery mode, then this message may not be\n applicable.  Otherwise, you can proceed but "
                       "it is recommended\n that you stop and delete some receiver files before loading\n "
                       "firmware.\n\nDo you want to continue anyway?",
                       "Receiver Memory Near Full");
    if (!ok) SetStatus("FAILED: Not enough receiver memory.", kRed);
  }
  if (!ok) {
    image_ = {};
    RestartPolling();
    state_ = 12;
    BrowseButton->setEnabled(true);
    repaint();
    return;
  }
  image_ = v.image;
  FileVersEdit->setText(QString::fromStdString(image_.version));
  SetButtons(true);
  RestartPolling();
  SetStatus("Firmware Files Validated and Ready", kBlack);
  repaint();
  state_ = 5;
}

void TFirmwareUpldWin::OnBowseButtonClick() {
  StateTimer->stop();
  state_ = 12;
  setEnabled(false);
  if (!SelectDir) SelectDir = new TSelectDir;
  SelectDir->ShowSelectDirectory(
      this, "Select Firware File Path",
      [this](bool chosen, const QString& path) { OnDirectoryChosen(chosen, path.toStdString()); },
      [this] { setEnabled(false); }, QString::fromStdString(firmDir_));
}

void TFirmwareUpldWin::OnDirectoryChosen(bool chosen, const std::string& path) {
  if (chosen && !path.empty()) {
    firmDir_ = path;
    SetFirmwarePath(path);
    FirmDirectEdit->setText(QString::fromStdString(path));
    state_ = 4;
    StateTimer->start();
  } else {
    RestartPolling();
    state_ = 12;
  }
  setEnabled(true);
}

void TFirmwareUpldWin::OnUploadBtnClick() {
  if (infStamp_ >= 0 && inf_.recordInterval < 1.0 &&
      !dlg::AskYesNo(this,
                     "The receiver epoch interval is less than 1.0 second.  Recording data\n at this rate while "
                     "uploading firmware may affect the upload \n performance.  It is strongly recommended that "
                     "you change the\n current recording interval to something larger than 1.0 second.\n\nDo you "
                     "want to continue with upload anyway?",
                     "Upload Performance May Be Hindered", dlg::Icon::Warning))
    return;
  state_ = 6;
  inTick_ = false;
  StateTimer->start();
}

void TFirmwareUpldWin::OnConfigProtocolBtnClick() {
  if (!ZMdmCnfgWin) ZMdmCnfgWin = new TZMdmCnfgWin;
  ZMdmCnfgWin->Open(this, TZMdmCnfgWin::kUploadOnly);
}

bool TFirmwareUpldWin::StepState6() {
  const ZmTransferParams params = fwupld::UploadParams(GetZmodemParms());
  Host().StopPacketTimer();
  uploadCompleted_ = cleanupAsked_ = false;
  DrainLink(0);
  setEnabled(false);
  TZModemXferWin* xfer = Host().XferWin();
  // The verdict can arrive while the transfer starts; it must find the upload running.
  state_ = 7;
  verdictTaken_ = false;
  const bool started =
      xfer && xfer->StartTransfer(0, "ZModem Firmware Upload", [this](int s) { OnUploadState(s); },
                                  Host().Port(), params, false, false, imagePath_, names_.remoteImage, 0xFF0000);
  if (!started) {
    state_ = 6;
    Alert(6, 5000, "ZModem transfer cannot open transfer file:\n\n    " + imagePath_ + "\n");
    SetStatus("Could not start firmware uplaod.", kRed);
    RestartPolling();
    setEnabled(true);
    return false;
  }
  xfer->SetBatchTotalBytes(static_cast<double>(image_.size));
  xfer->SetFileBytes(static_cast<double>(image_.size));
  xfer->SetFileCounter(1, 1);
  SetStatus("Uploading Firmware.", kBlack);
  Host().SetFirmwareUploadActive(!verdictTaken_);
  return true;
}

void TFirmwareUpldWin::OnUploadState(int taskState) {
  // One verdict per upload: the window's close after a failure changes nothing.
  if (taskState == kZmTaskRunning || verdictTaken_) return;
  const fwupld::UploadVerdict v = fwupld::VerdictFor(taskState, uploadCompleted_);
  if (v.ignore) return;
  verdictTaken_ = true;
  if (TZModemXferWin* xfer = Host().XferWin(); xfer && taskState != kZmTaskClosed) xfer->CloseAfter(v.closeMessage, 3000);
  SetStatus(v.status, v.uploaded ? kBlack : kRed);
  if (v.uploaded) {
    uploadCompleted_ = true;
    RestartPolling();
    state_ = 8;
  } else {
    setEnabled(true);
    RestartPolling();
    state_ = 13;
  }
}

void TFirmwareUpldWin::Question(const char* text, const char* title, bool* yes) {
  *yes = dlg::AskYesNo(this, text, title);
}

void TFirmwareUpldWin::DeleteUploaded() {
  if (C_RcvrMsgSender* s = Host().Sender()) s->SendFilDeleteAll();
}

void TFirmwareUpldWin::StepState8() {
  RestartPolling();
  Host().SetFirmwareUploadActive(false);
  SetStatus("Completed Firmware Upload.", kBlack);
  bool yes = false;
  Question("Firmware upload has completed.  Do you wish to ask the receiver\n to replace its firmware with the "
           "uploaded file.  Please note\n that this may result in the loss or corruption of data files\n "
           "currently stored in the receiver's file memory.\n\nDo you want to continue?",
           "Confirm Firmware Replacement", &yes);
  if (yes) {
    state_ = 9;
    return;
  }
  Question("Because you have decided not to replace the receiver's firmare, it\n is suggested that you remove the "
           "file from the receiver's memory.\n Would you like to delete the uploaded file from the receiver's\n "
           "memory (this will not change the firmware already used by the\n receiver)?",
           kResidual, &yes);
  if (yes) {
    DeleteUploaded();
  } else {
    dlg::Message(this,
                 "You have decided not to remove nor burn the uploaded\n firmare file.  It is strongly recommended "
                 "that you\n remove that file from the receiver's memory. You\n can select the \"External\" "
                 "receiver memory reset\n option of this program to erase all files.\n",
                 kResidual, dlg::Icon::Warning);
  }
  ButtonsForCancelOnly();
  state_ = 14;
}

bool TFirmwareUpldWin::NewAck() {
  C_RcvrInMsgParser* p = Host().Parser();
  return p && p->GetAckStamp() != ackSeen_ && p->GetAckStamp() != -1;
}
bool TFirmwareUpldWin::NewNak() {
  C_RcvrInMsgParser* p = Host().Parser();
  return p && p->GetNakStamp() != nakSeen_ && p->GetNakStamp() != -1;
}
void TFirmwareUpldWin::SaveStamps() {
  C_RcvrInMsgParser* p = Host().Parser();
  ackSeen_ = p ? p->GetAckStamp() : -1;
  nakSeen_ = p ? p->GetNakStamp() : -1;
}

void TFirmwareUpldWin::DrainLink(int maxMs) {
  C_SerialPort* port = Host().Port();
  if (!port) return;
  IntervalTimerRec t;
  StartInterval(maxMs, t);
  do {
    if (port->BytesAvailable() <= 0) break;
    long n = 0;
    port->DrainInput(&n);
    if (maxMs > 0) SleepMs(200);
  } while (maxMs > 0 && !IntervalExpired(t));
}

void TFirmwareUpldWin::EndProgram() {
  StateTimer->stop();
  Host().SetFirmwareUploadEnded();
  Host().SetExitWithoutQuestion(true);
  Host().CloseMainWindow();
}

void TFirmwareUpldWin::StepState10() {
  // The replies are read by the packet timer, which runs again since the upload ended.
  if (Networked() && netStage_ == 1) {
    if (IntervalExpired(stageInterval_)) {
      if (C_SerialPort* port = Host().Port()) {
        int parity = 0, dataBits = 8, stopBits = 0;
        Host().LineFormat(parity, dataBits, stopBits);
        port->SetLineParams(9600, parity, dataBits, stopBits);
      }
      SleepMs(200);
      StartInterval(1, stepInterval_);
      finalStep_ = 0;
      tries_ = 0;
      StartInterval(kOverallMs, overallInterval_);
      netStage_ = 2;
      state_ = 11;
    } else {
      SetStatus(Printf("  Final iHLTV firmware load stage (Wait ... %.0lf)", IntervalRemainingMs(stageInterval_) / 1000.0),
                kOlive);
    }
    return;
  }
  if (NewAck()) {
    if (!Networked()) {
      dlg::Message(this,
                   "Firmware upload/burn appears successful.  This program will\n now terminate.  It is suggested "
                   "that when you reconnect to\n this receiver that you reset its \"Internal & External\"\n memory.\n",
                   "New Firmware Loaded", dlg::Icon::Information);
      EndProgram();
      return;
    }
    if (netStage_ == 0) {
      burnResult_ = 1;
      SaveStamps();
      netStage_ = 1;
      StartInterval(kStageMs, stageInterval_);
    }
    return;
  }
  if (NewNak()) {
    if (Networked() && netStage_ == 0) {
      burnResult_ = 2;
      netStage_ = 1;
      StartInterval(kStageMs, stageInterval_);
      return;
    }
    bool yes = false;
    Question("The receiver reports a failed firmware load. You can try again\n later but, if you do not, it is "
             "suggest that you remove the\n firmware file from the receiver memory.  Would you like to\n delete the "
             "uploaded file from the receiver's memory (this\n will not change the firmware already used by the "
             "receiver)?",
             kResidual, &yes);
    if (yes) {
      DeleteUploaded();
    } else {
      dlg::Message(this,
                   "You have decided not to remove the uploaded firware\n file.  It is strongly recommended that you "
                   "remove\n file from the receiver's memory. You can select\n the \"External\" receiver memory reset "
                   "option of this\n program to erase all files.\n",
                   kResidual, dlg::Icon::Warning);
    }
    ButtonsForCancelOnly();
    state_ = 14;
    return;
  }
  if (!IntervalExpired(burnInterval_)) {
    SetStatus(Printf("  Now Replacing Receiver Firmware (Wait ... %.0lf)", IntervalRemainingMs(burnInterval_) / 1000.0),
              kOlive);
    return;
  }
  if (Networked() && netStage_ == 0) {
    netStage_ = 1;
    StartInterval(kStageMs, stageInterval_);
    return;
  }
  dlg::Message(this,
               "The receiver did not report success nor failure on firmware\n load. You can try again later but, if "
               "you do not, it is\n suggest that you remove the firmware file from the receiver\n memory.  Select the "
               "\"External\" receiver memory reset\n option of this program to erase all files.\n",
               "Firmware Load Timeout", dlg::Icon::Error);
  StateTimer->stop();
  close();
}

namespace {
constexpr const char* kNetIncompleteAcked =
    "iHLTV Firmware burn process incomplete. The receiver accepted\n the firmware and the performed the burn "
    "command, but is\n not responding to iHLTV specific commands. It is suggest that\n when you reconnect to this "
    "receiver that you%s\n  1) Reset its \"Internal & External\" memory (which will again\n     require you to "
    "disconnect and reconnect); and then\n  2) RESTART the network using the \"Receiver Network\n     "
    "Configuration\" Window.\n";
std::string Acked(const char* colon) {
  std::string s = kNetIncompleteAcked;
  s.replace(s.find("%s"), 2, colon);
  return s;
}
}  // namespace

void TFirmwareUpldWin::FinalStageFailure() {
  static const char* const kFailure[3] = {
      "iHLTV Firmware burn process incomplete. The receiver never\n acknowledged the firware burn and is not "
      "responding\n correctly.  It is suggested that your perform a full\n \"Internal & External\" firmware reset "
      "and try loading the\n firmware again.\n",
      nullptr,
      "iHLTV Firmware burn process incomplete. The receiver responded\n negatively to the burn command.  "
      "Nevertheless, the receiver\n has been restarted.  It is recommended that you try again\n and, if you get "
      "repeated failures, you contant Morvex.\n"};
  const std::string text = burnResult_ == 1 ? Acked(":") : kFailure[burnResult_ == 2 ? 2 : 0];
  dlg::Message(this, QString::fromStdString(text), kNetWarn, dlg::Icon::Warning);
  EndProgram();
}

void TFirmwareUpldWin::FinalStageDone() {
  if (burnResult_ == 1) {
    dlg::Message(this,
                 "The iHLTV firmware load/burn appears successful.  Its secondary\n processing computer has been "
                 "re-enabled and a command to reset\n its \"Internal & External\" memory has been issued and\n "
                 "acknowleged.  This program will now terminate. Please allow\n 5 minutes before attempting to "
                 "reconnect with the receiver.\n",
                 "iHLTV Firmware Load Successful", dlg::Icon::Information);
  } else if (burnResult_ == 2) {
    dlg::Message(this,
                 "iHLTV Firmware burn process may be incomplete. The receiver\n responded negatively to the burn "
                 "command but is behaving as if\n it accepted the command.  It is recommended that you try\n loading "
                 "the firmware again.\n",
                 kNetWarn, dlg::Icon::Warning);
  } else {
    dlg::Message(this,
                 "iHLTV Firmware burn process may be incomplete. The receiver\n did not acknowledged the firware burn "
                 "but is behaving as if\n it did.  It is suggested that you try loading the firmware\n again.\n",
                 kNetWarn, dlg::Icon::Warning);
  }
  EndProgram();
}

void TFirmwareUpldWin::StepState11() {
  if (IntervalExpired(overallInterval_)) {
    dlg::Message(this, QString::fromStdString(Acked("")), kNetWarn, dlg::Icon::Warning);
    EndProgram();
    return;
  }
  C_RcvrMsgSender* sender = Host().Sender();
  switch (finalStep_) {
    case 0:
    case 2:
      SaveStamps();
      DrainLink(1000);
      if (sender) {
        if (finalStep_ == 0) sender->SendLpc(1);
        else sender->SendIni(9, 9, 5, 5, 3, '0');
      }
      SleepMs(finalStep_ == 0 ? 100 : 200);
      StartInterval(Host().TurnTimeMs() + 1000, stepInterval_);
      ++finalStep_;
      return;
    case 1:
    case 3:
      if (NewAck()) {
        ++finalStep_;
        tries_ = 0;
      } else if (NewNak() || IntervalExpired(stepInterval_)) {
        if (++tries_ > 4) FinalStageFailure();
        else --finalStep_;
      }
      return;
    default:
      FinalStageDone();
      return;
  }
}

void TFirmwareUpldWin::StepState13() {
  if (cleanupAsked_) {
    RestartPolling();
    state_ = 12;
    return;
  }
  cleanupAsked_ = true;
  bool yes = false;
  Question("You have partially uploaded a firmware file.  It is suggest that\n you remove the firmware file from the "
           "receiver memory.  Would\n you like to delete the uploaded file from the receiver's memory\n (this will not "
           "change the firmware already used by the receiver)?",
           kResidual, &yes);
  if (yes) {
    C_SerialPort* port = Host().Port();
    if (Host().ModemLink() && port) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      int status = 0;
      for (int t = 0; t < 4500; t += 100) {
        status = port->GetModemStatusRaw();
        SleepMs(100);
      }
      QApplication::restoreOverrideCursor();
      if (!(status & kLinkCarrier))
        dlg::Message(this,
                     "The RS-232 line status indicates that the modem\n connection may have been lost.  Therefore, "
                     "the\n command to delete the partially uploaded firmware\n file may not work.  It is "
                     "recommended that you\n terminate this program, re-connect, and issue\n the command to delete "
                     "non-UFiles (via the Receiver\n Files Window).\n",
                     " Possible Loss of Modem Connection", dlg::Icon::Warning);
    }
    DeleteUploaded();
  } else {
    dlg::Message(this,
                 "You have decided not to remove the uploaded firware\n file.  It is strongly recommended that you "
                 "remove\n the file from the receiver's memory. You can select\n the \"External\" receiver memory "
                 "reset option of this\n program to erase all files.\n",
                 kResidual, dlg::Icon::Warning);
  }
  Host().SetFirmwareUploadActive(false);
  ButtonsForCancelOnly();
  state_ = 14;
}
