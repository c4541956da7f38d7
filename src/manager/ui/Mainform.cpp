// Tolvamir's main window, window life: construction, side files, settings and side lists,
// first show, the close sequence and its timer, minimise and restore, the daily log and
// the background picture of the client area.
#include "manager/ui/Mainform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSoundEffect>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "common/Diagnost.h"
#include "common/Spcpaste.h"
#include "common/Utility.h"
#include "common/ui/Alertind.h"
#include "common/ui/Alrt_win.h"
#include "common/ui/Diag_win.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Rxtblcfw.h"
#include "common/ui/Snsrposw.h"
#include "common/ui/Winutil.h"
#include "link/Linkctl.h"
#include "manager/Mgrutil.h"
#include "manager/Settings.h"
#include "manager/Xfersvc.h"
#include "manager/ui/Linkwins.h"
#include "manager/ui/MainformParts.h"
#include "manager/ui/Mainlink.h"
#include "platform/Files.h"

TMainfrm* Mainfrm = nullptr;

namespace fs = std::filesystem;

namespace {

const char kMenuPath[] = "\"Configuration | Miscellaneous.\"\n";

}  // namespace

// ======================================================================================
// Construction

TMainfrm::TMainfrm(const std::vector<std::string>& args, const fs::path& sideDirOverride,
                   QWidget* parent)
    : QMainWindow(parent) {
  Mainfrm = this;
  host::Install(this);
  unattended_ = args.size() > 1;
  BuildControls();

  // Members that live as long as the window; the lists are the link folder's managers.
  phoneList_ = MakePhoneListFile();
  modemList_ = MakeModemListFile();
  clipboard_ = std::make_unique<QtSpcClipboard>();
  specialPaste_ = std::make_unique<cSpecialPaste>(*clipboard_);

  ResetSettings();
  job_.Clear();
  UseCommPortFactory({});

  SetReceiverMenus(3);
  CheckFonts();
  UpdatePortStatusPanel();

  FormSideFileNames(args.empty() ? fs::path() : fs::path(args[0]));
  if (!sideDirOverride.empty()) {
    side_.sideDir = sideDirOverride;
    FormSideFileNames(side_.programPath);
  }
  RemoveStaleTemporaries();
  LoadSettingsFile();
  if (GetJustInstalled()) {
    SetDefaultPaths();
    SetJustInstalled(0);
  }
  SetDiagVerboseFlags([] { return GetLogVerboseDiags() != 0; },
                      [] { return GetDispVerboseDiag() != 0; });
  LoadPhoneList();
  LoadModemList();

  if (!ParseCommandLine(args)) {
    job_.jobGiven = false;
    saveSettings_ = false;
    cmdLineError_ = true;
    closeWaitsForSlot_ = kCmdLineAlertSlot;
    QTimer::singleShot(0, this, [this] { close(); });
  }
  if (!settingsLoaded_) job_.jobGiven = false;
  InstallBackgroundPicture();
}

TMainfrm::~TMainfrm() {
  StopSound();
  linkCtl_.reset();
  alerts_->DeleteWindows();
  if (DiagMessageWin == diagWin_) DiagMessageWin = nullptr;
  specialPaste_.reset();
  modemList_.reset();
  phoneList_.reset();
  host::Install(nullptr);
  if (Mainfrm == this) Mainfrm = nullptr;
}

void TMainfrm::RemoveStaleTemporaries() {
  // A run killed while it rewrote a side file leaves ".<name>.tmpXXXXXX" beside it; those
  // of our own names that are more than a minute old are left-overs, not a write under way.
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (const fs::path& f : {side_.iniPath, side_.phoneListPath, side_.modemListPath, side_.rxhPath}) {
    const std::string prefix = "." + f.filename().string() + ".tmp";
    for (const auto& e : fs::directory_iterator(side_.sideDir, ec)) {
      const std::string name = e.path().filename().string();
      if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
      if (!e.is_regular_file(ec)) continue;
      const auto t = e.last_write_time(ec);
      if (!ec && now - t > std::chrono::minutes(1)) fs::remove(e.path(), ec);
    }
  }
}

void TMainfrm::UseSideLists(std::unique_ptr<C_SideListFile> phone,
                            std::unique_ptr<C_SideListFile> modem) {
  if (phone) phoneList_ = std::move(phone);
  if (modem) modemList_ = std::move(modem);
}

void TMainfrm::BuildControls() {
  setObjectName("Mainfrm");
  setWindowTitle("Tolvamir");
  resize(640, 480);
  setMinimumSize(640, 480);
  QFont f(winutil::ProportionalFontFamily(), 9);
  f.setBold(true);
  setFont(f);

  MdiClient = new QMdiArea(this);
  MdiClient->setObjectName("MdiClient");
  MdiClient->viewport()->installEventFilter(this);
  MdiClient->viewport()->setMouseTracking(true);
  setCentralWidget(MdiClient);

  BuildMenus();

  // The top status bar holds the tool bars, the line LEDs and the indicator.
  auto* holder = new QToolBar("TopStatusBar", this);
  holder->setMovable(false);
  holder->setFloatable(false);
  addToolBar(Qt::TopToolBarArea, holder);
  TopStatusBar = new QFrame;
  TopStatusBar->setObjectName("TopStatusBar");
  TopStatusBar->setFrameStyle(QFrame::Panel | QFrame::Raised);
  TopStatusBar->setFixedHeight(62);
  holder->addWidget(TopStatusBar);
  // Two rows of tool bars, so that all of them fit the window's minimum width; the line
  // LEDs and the indicator keep the right end (OnMainWinResize).
  auto* rows = new QVBoxLayout(TopStatusBar);
  rows->setContentsMargins(2, 1, 170, 1);
  rows->setSpacing(0);
  auto* row1 = new QHBoxLayout;
  auto* row2 = new QHBoxLayout;
  for (QHBoxLayout* r : {row1, row2}) {
    r->setSpacing(2);
    rows->addLayout(r);
  }
  BuildToolBars(row1, row2);
  BuildLineLeds();
  BuildIndicator();

  // Bottom status bar: port, line, receiver.
  auto* sb = statusBar();
  sb->setObjectName("StatusBar");
  sb->setSizeGripEnabled(false);
  const int widths[3] = {200, 90, 50};
  const char* texts[3] = {"Disconnected", "Off Line", ""};
  for (int i = 0; i < 3; ++i) {
    StatusPanel[i] = new QLabel(texts[i]);
    StatusPanel[i]->setAlignment(Qt::AlignCenter);
    StatusPanel[i]->setFixedWidth(widths[i] + (i == 2 ? 60 : 0));
    StatusPanel[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    sb->addWidget(StatusPanel[i]);
  }

  TestButton = new QPushButton("Procomm Test", this);
  TestButton->setVisible(false);
  TestButton->setEnabled(false);
  connect(TestButton, &QPushButton::clicked, this, &TMainfrm::OnTestButtonClick);

  auto timer = [&](int ms, void (TMainfrm::*slot)()) {
    auto* t = new QTimer(this);
    t->setInterval(ms);
    connect(t, &QTimer::timeout, this, slot);
    return t;
  };
  PacketTimer = timer(200, &TMainfrm::OnPacketTimerTick);
  DutyCycleTimer = timer(200, &TMainfrm::OnDutyCycleTimerTick);
  CloseFormTimer = timer(100, &TMainfrm::OnCloseFormTimerTick);
}

void TMainfrm::CheckFonts() {
  for (const QString& m : dlg::MissingFontMessages())
    dlg::Message(this, m, dlg::kMissingFontCaption, dlg::Icon::Error);
}

void TMainfrm::FormSideFileNames(const fs::path& program) {
  std::error_code ec;
  side_.programPath = program.empty() ? fs::path("Tolvamir") : fs::absolute(program, ec);
  side_.programDir = side_.programPath.parent_path();
  side_.programName = side_.programPath.stem().string();
  if (side_.programName.empty()) side_.programName = "Tolvamir";
  if (side_.sideDir.empty()) {
    side_.sideDir = ::access(side_.programDir.c_str(), W_OK) == 0 ? side_.programDir : plat::SideFileDir(side_.programName);
  }
  // An existing side file is found whatever the case of its name.
  auto side = [&](const char* ext) {
    const std::string name = side_.programName + ext;
    if (auto found = plat::FindNoCase(side_.sideDir, name)) return *found;
    return side_.sideDir / name;
  };
  side_.iniPath = side(".INI");
  side_.bmpPath = side(".BMP");
  side_.phoneListPath = side(".PNM");
  side_.modemListPath = side(".MDM");
  side_.rxhPath = side(".RXH");
}

void TMainfrm::LoadSettingsFile() {
  int lineNo = 0;
  if (LoadSettings(side_.iniPath, lineNo)) return;
  settingsLoaded_ = false;
  if (lineNo < 0) {
    dlg::Message(this,
                 QString("A default set of parameters will be used and written the file %1.INI.")
                     .arg(QString::fromStdString(side_.programName)),
                 "ERROR: Could not open configuration (.INI) file.", dlg::Icon::Error);
    // A file that exists but cannot be read is the operator's: it is not replaced.
    if (plat::PathExists(side_.iniPath)) {
      saveSettings_ = false;
      return;
    }
    ResetSettings();
    WriteFreshSettings(side_.iniPath);
    return;
  }
  const bool yes = dlg::AskYesNo(
      this,
      QString("The configuration file (%1.INI) contains erroneous data.\n\nWould you like to "
              "overwrite the configuration file using\nvalid parameters?\n\n")
          .arg(QString::fromStdString(side_.programName)),
      "ERROR in reading configuration file.", dlg::Icon::Error);
  if (yes) {
    WriteFreshSettings(side_.iniPath);
  } else {
    saveSettings_ = false;
    FreeSettingsLayout();
  }
}

void TMainfrm::SetDefaultPaths() {
  const std::string d = side_.programDir.string();
  SetOutputPath((side_.programDir / "Data").string());
  SetFirmwarePath(d);
  SetScriptUpldPath(d);
  SetWarningSoundFile((side_.programDir / "Warning" / "Gong.wav").string());
  SetAlertSoundFile((side_.programDir / "Warning" / "jfdanger.wav").string());
}

bool TMainfrm::LoadList(C_SideListFile& list, const fs::path& path, const char* what,
                        const char* noMemoryText) {
  list.Clear();
  std::error_code ec;
  if (!fs::exists(path, ec)) return true;  // no file: an empty list, saved at exit
  const QString caption = QString("ERROR reading %1 list file").arg(what);
  const QString name = QString::fromStdString(path.string());
  std::ifstream in(path);
  if (!plat::IsRegularFile(path) || !in) {
    // An existing file that cannot be read is a failed load, so that the exit does not
    // take the empty list for the operator's and delete the file.
    dlg::Message(this, QString("Cannot open for read file\n%1").arg(name), caption, dlg::Icon::Error);
    return false;
  }
  int line = 0;
  const auto r = list.ReadFrom(in, line);
  if (r == C_SideListFile::ReadOk && in.bad()) {
    dlg::Message(this, QString("Cannot open for read file\n%1").arg(name), caption, dlg::Icon::Error);
    list.Clear();
    return false;
  }
  if (r == C_SideListFile::ReadOk) return true;
  const QString text = r == C_SideListFile::ReadNoMemory
                           ? QString(noMemoryText).arg(name)
                           : QString("Illegal format detected at line %1 of file\n%2").arg(line).arg(name);
  dlg::Message(this, text, caption, dlg::Icon::Error);
  list.Clear();
  return false;
}

void TMainfrm::LoadPhoneList() {
  phoneListSaveAllowed_ = LoadList(*phoneList_, side_.phoneListPath, "phone",
                                  "Cannot allocate enough memory to support phone list from file\n%1");
}

void TMainfrm::LoadModemList() {
  modemListSaveAllowed_ = LoadList(*modemList_, side_.modemListPath, "modem",
                                  "Cannot allocate enough memory to support modem list from file\n%1");
}

void TMainfrm::SaveList(C_SideListFile& list, bool allowed, const fs::path& path, const char* caption) {
  if (!allowed) return;
  std::error_code ec;
  if (list.Count() == 0) {
    fs::remove(path, ec);
    return;
  }
  std::ostringstream out;
  std::string error;
  if (!list.WriteTo(out) || !plat::AtomicReplaceFile(path, out.str(), &error))
    dlg::Message(this, QString("Cannot open for write file\n%1").arg(QString::fromStdString(path.string())),
                 caption, dlg::Icon::Error);
}

void TMainfrm::SavePhoneList() {
  SaveList(*phoneList_, phoneListSaveAllowed_, side_.phoneListPath, "ERROR writing phone list file");
}

void TMainfrm::SaveModemList() {
  SaveList(*modemList_, modemListSaveAllowed_, side_.modemListPath, "ERROR writing modem list file");
}

// ======================================================================================
// First show and close

void TMainfrm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (!firstShown_) {
    firstShown_ = true;
    // Before the window manager maps the window; the rest of the first show after it.
    PlaceMainWindow();
    QTimer::singleShot(0, this, &TMainfrm::OnMainWinShow);
  }
}

void TMainfrm::PlaceMainWindow() {
  if (placed_) return;
  placed_ = true;
  winutil::RestorePlacement(this, GetMainWinPlacement());
}

void TMainfrm::ApplyPlacement(QWidget* w, const WindowPlacementRec& p) {
  winutil::ApplyPlacement(w, p);
}

void TMainfrm::OnMainWinShow() {
  firstShown_ = true;
  if (startedUp_) return;  // the first show only
  startedUp_ = true;
  PlaceMainWindow();
  // A wrong command line ends the program: nothing is opened, and its alert stays up.
  if (cmdLineError_) return;

  ConnectMenuItem->setEnabled(true);
  ConnectMenuItem->setVisible(true);
  ToolDialButton->setEnabled(true);
  HangMdmMenuItem->setVisible(true);
  HangMdmMenuItem->setEnabled(false);
  ToolDisconnectButton->setEnabled(false);
  for (QAction* a : {ModemMenuItem, PhoneListMenuItem, MdmConfigToolButton, PhoneListToolButton}) {
    a->setVisible(true);
    a->setEnabled(true);
  }

  if (GetTermWinSettings().placement.flag && !job_.jobGiven) OpenForm("TTerminalWin", false, false);
  if (GetDiagWinPlacement().flag) OpenDiagWindow();
  if (GetShowStwinOnStrt() && !job_.jobGiven) {
    for (const mainform::StatusWindowRec& s : mainform::kStatusWindows)
      if (s.get().flag) OpenStatusWindow(s.form);
  }

  if (!CheckDirectoryExists(GetOutputPath())) {
    dlg::Message(this,
                 QString("The Output directory does not exist. To correct\nthis problem, select ") + kMenuPath,
                 "ERROR in Output Path.", dlg::Icon::Warning);
  } else {
    OpenDailyLog();
  }
  if (GetPlayWarningSnd() && !mainform::FileExists(GetWarningSoundFile()))
    dlg::Message(this,
                 QString("The WARNING sound file does not exist. To correct\nthis problem, select ") + kMenuPath,
                 "WARNING: missing sound file.", dlg::Icon::Warning);
  if (GetPlayAlertSound() && !mainform::FileExists(GetAlertSoundFile()))
    dlg::Message(this,
                 QString("The ALERT sound file does not exist. To correct\nthis problem, select ") + kMenuPath,
                 "WARNING: missing sound file.", dlg::Icon::Warning);

  ShowAlert(host::kAllAlertSlots, host::AlertIdle, -1, std::string());
  UpdateLineStatus(true);
  DutyCycleTimer->start();
  PollRcvrMenuItem->setEnabled(true);
  ToolPollBaudButton->setEnabled(true);

  // The window is mapped and painted before the port opens: detection blocks for seconds.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  if (link_.openCommPort && link_.openCommPort(GetAutoDtctRcvr() && !job_.jobGiven))
    ShowAlert(host::kAllAlertSlots, host::AlertNormal, -1, std::string());

  if (auto* rinex = qobject_cast<TRinexTblCfgWin*>(Form("TRinexTblCfgWin"))) {
    rinex->SetActivityCallback([this] { ResetIdleTimer(); });
    rinex->SetHeaderFilePath(side_.rxhPath);
  }
  PostCmdsEditMenuItem->setEnabled(true);
  PostDownloadToolButton->setEnabled(true);

  if (job_.jobGiven) {
    saveSettings_ = false;
    RunCommandLineJob();
  }
}

void TMainfrm::closeEvent(QCloseEvent* e) {
  if (OnMainClose()) {
    e->accept();
    emit MainWindowClosed();
  } else {
    e->ignore();
  }
}

bool TMainfrm::OnMainClose() {
  if (!closeAllowed_) {
    CloseFormTimer->start();
    return false;
  }
  const bool modemAsk = linkState_.modemConnected && !job_.jobGiven;
  if ((receiverFileDownloadActive_ || firmwareUploadActive_ || modemAsk) && !noQuestion_ &&
      !firmwareUploadEnded_) {
    // The caption names the last of firmware upload, download and modem link that holds.
    QString caption;
    if (modemAsk) caption = "Currently Connected Remotely";
    else if (receiverFileDownloadActive_) caption = "Currently Logging Data";
    else caption = "Currently Uploading Firmware To Receiver";
    // The question is about the transfer under way when its window shows: it stays over that
    // window, and the window manager raises no other window of the program above it.
    QWidget* about = this;
    if (QWidget* xfer = Form("TZModemXferWin"); xfer && xfer->isVisible()) about = xfer;
    if (!dlg::AskYesNoAbout(about, "Are you sure you would like to exit?", caption, dlg::Icon::Warning)) {
      closing_ = false;
      return false;
    }
  }
  if (job_.jobGiven && !jobFailed_) {
    // A job closed before its steps were done did not do what it was asked.
    if (job_.dial) MarkCommandLineJobFailed("The program was closed before the call was connected.");
    else if (job_.scriptUpload || job_.FileWorkLeft()) MarkCommandLineJobFailed("The program was closed before its job was done.");
  }
  if (link_.sendNmeaOff) link_.sendNmeaOff();
  if (linkState_.modemConnected) CloseStatusWindows();
  closing_ = true;
  // A call under way ends as its Cancel ends it (the modem hung up) while its link is open.
  if (QWidget* d = Form("TDialerWin"); d && d->isVisible()) d->close();
  StopPacketTimer();
  DutyCycleTimer->stop();
  if (link_.closeCommLink) link_.closeCommLink();
  SyncLinkState();

  SavePhoneList();
  SaveModemList();

  // Window positions.
  if (QWidget* w = Form("TTerminalWin")) QMetaObject::invokeMethod(w, "SaveWindowPlacement", Qt::DirectConnection);
  for (const mainform::StatusWindowRec& s : mainform::kStatusWindows) {
    QWidget* w = Form(s.form);
    if (!w) continue;
    // The visibility window is stored as open: it reopens at the next start.
    if (std::string(s.form) == "TVisibilityForm")
      QMetaObject::invokeMethod(w, "SaveWindowPlacement", Qt::DirectConnection, Q_ARG(int, 1));
    else
      QMetaObject::invokeMethod(w, "SaveWindowPlacement", Qt::DirectConnection);
  }
  if (diagWin_) diagWin_->SaveWindowPlacement();
  SetMainWinPlacement(winutil::PlacementOf(this));

  if (saveSettings_) SaveSettings(side_.iniPath);
  FreeSettingsLayout();

  TransferServices().CloseVisibleWindows();
  for (const char* form : {"TRcvrFilesWin", "TRcvrResetsWin", "TSessProgWin", "TFirmwareUpldWin",
                           "TRcvrCommSetWin", "TSetPositionWin", "TSetProjectWin", "TSetRecParamWin",
                           "TRTCMCfgWin", "TRcvrSetSatsWin", "TCommsConfigWin", "TModemConfigWin",
                           "TPhoneListForm", "TAboutBox", "TCmdLineHelpWin"})
    if (QWidget* w = Form(form); w && w->isVisible()) w->close();
  // Every other window of the program (terminal, options, site table, translation table ...)
  // is a window of its own: it closes with the main window instead of keeping the process.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != this && w->isVisible()) w->close();
  RemoveBackgroundPicture();
  CloseDailyLog(false);
  return true;
}

void TMainfrm::OnCloseFormTimerTick() {
  ++closeTicks_;
  if (closeTicks_ < 5) return;
  if (linkCtl_->InBlockingWait()) return;  // a baud poll holds the link
  // The upload's mark outlives no window: a close that waited for it goes on once the
  // upload window has gone, however it went.
  if (firmwareUploadActive_ && !TransferServices().FirmwareUploadShown()) firmwareUploadActive_ = false;
  if (TransferServices().ConversionBusy() || firmwareUploadActive_) return;
  // A command-line error or a failed job stays on screen until its alert is acknowledged or
  // expires.
  if (closeWaitsForSlot_ >= 0 && AlertWindow(closeWaitsForSlot_)) return;
  closeAllowed_ = true;
  CloseFormTimer->stop();
  closing_ = true;
  if (!close()) {
    closing_ = false;
    closeAllowed_ = false;
  }
}

void TMainfrm::OnMainWinResize() {
  const int w = TopStatusBar->width();
  LogoPanel->move(w - (LogoPanel->width() + 12), (TopStatusBar->height() - LogoPanel->height()) / 2);
  DSRCTSPanel->move(LogoPanel->x() - 8 - DSRCTSPanel->width(),
                    (TopStatusBar->height() - DSRCTSPanel->height()) / 2);
}

void TMainfrm::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  QTimer::singleShot(0, this, &TMainfrm::OnMainWinResize);
}

void TMainfrm::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() != QEvent::WindowStateChange) return;
  if (isMinimized() && !minimised_) OnAppMinimize();
  else if (!isMinimized() && minimised_) OnAppRestore();
}

void TMainfrm::OnAppMinimize() { minimised_ = true; }

void TMainfrm::OnAppRestore() {
  minimised_ = false;
  TransferServices().CompleteDeferredCloses();
}

void TMainfrm::OnFormMouseMove(const QPoint& p) {
  if (p == lastMouse_) return;
  lastMouse_ = p;
  ResetIdleTimer();
}

bool TMainfrm::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
    // A status window's frame that holds the keyboard itself (nothing inside took the focus)
    // hands Esc to its window, which asks for its close.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(o); sub && sub->widget() && statusFrames_.count(sub)) {
      QApplication::sendEvent(sub->widget(), e);
      return true;
    }
  }
  if (o == MdiClient->viewport()) {
    if (e->type() == QEvent::Paint && !background_.isNull()) {
      QPainter p(MdiClient->viewport());
      PaintBackground(p, MdiClient->viewport()->size());
      return true;
    }
    if (e->type() == QEvent::MouseMove)
      OnFormMouseMove(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
  }
  return QMainWindow::eventFilter(o, e);
}

WindowPlacementRec TMainfrm::GetDiagWinPlacement() const { return ::GetDiagWinPlacement(); }
void TMainfrm::SetDiagWinPlacement(const WindowPlacementRec& p) { ::SetDiagWinPlacement(p); }

void TMainfrm::GetAutoRinex(bool& toRinex, bool& naming10_3, long& durationS) const {
  std::int32_t c = 0, n = 0;
  ::GetAutoRinex(&c, &n, &durationS);
  toRinex = c != 0;
  naming10_3 = n != 0;
}

void TMainfrm::SetAutoRinex(bool toRinex, bool naming10_3, long durationS) {
  ::SetAutoRinex(toRinex ? 1 : 0, naming10_3 ? 1 : 0, durationS);
}

// ======================================================================================
// Daily log

bool TMainfrm::OpenDailyLog() {
  CloseDailyLog(false);
  if (!GetDiagLogFile()) return true;
  std::string error;
  if (!DiagLog().Open(GetOutputPath(), "", 0, &error)) {
    const fs::path name = DiagLogFile::DailyName(GetOutputPath(), "", 0);
    dlg::Message(this, QString("Cannot open log file:\n\n  %1").arg(QString::fromStdString(name.string())),
                 "ERROR: Cannot Create The Log File", dlg::Icon::Error);
    return false;
  }
  return true;
}

void TMainfrm::CloseDailyLog(bool announce) {
  if (!DiagLog().IsOpen()) return;
  if (announce)
    DiagPrintf(100, kDiagLogOnly, true,
               "CLOSING CURRENT LOG FILE.\n    Openning a new log file in the following directory:\n       %s\n\n",
               GetOutputPath().c_str());
  DiagLog().Close();
}

// ======================================================================================
// Background picture

void TMainfrm::InstallBackgroundPicture() {
  if (!GetShowBmp() || backgroundInstalled_) return;
  if (!plat::IsRegularFile(side_.bmpPath)) return;
  QPixmap pm(QString::fromStdString(side_.bmpPath.string()));
  if (pm.isNull() || pm.width() == 0 || pm.height() == 0) return;
  background_ = pm;
  backgroundInstalled_ = true;
  MdiClient->viewport()->update();
}

void TMainfrm::RemoveBackgroundPicture() {
  backgroundInstalled_ = false;
  background_ = QPixmap();
  MdiClient->viewport()->update();
}

std::vector<TMainfrm::Blit> TMainfrm::BackgroundBlits(QSize bmp, QSize client) {
  std::vector<Blit> out;
  const int bw = bmp.width(), bh = bmp.height(), W = client.width(), H = client.height();
  if (bw <= 0 || bh <= 0 || W <= 0 || H <= 0) return out;
  if (bw >= W && bh >= H) {
    out.push_back({QRect((bw - W) / 2, (bh - H) / 2, W, H), QRect(0, 0, W, H)});
    return out;
  }
  // Tiles from the origin: across only when narrower, down only when lower.
  const int nx = bw < W ? (W + bw - 1) / bw : 1;
  const int ny = bh < H ? (H + bh - 1) / bh : 1;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i)
      out.push_back({QRect(0, 0, bw, bh), QRect(i * bw, j * bh, bw, bh)});
  return out;
}

void TMainfrm::PaintBackground(QPainter& p, QSize client) {
  for (const Blit& b : BackgroundBlits(background_.size(), client)) p.drawPixmap(b.dest, background_, b.source);
}
