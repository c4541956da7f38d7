#include "batch/ui/Mainform.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QWindowStateChangeEvent>
#include <cmath>
#include <cstdio>

#include "batch/Batchset.h"
#include "batch/Drelkcmd.h"
#include "common/Utility.h"
#include "common/ui/Winutil.h"
#include "common/ui/Aboutwin.h"
#include "common/ui/Alertind.h"
#include "common/ui/Alrt_win.h"
#include "common/ui/Clhlpwin.h"
#include "common/ui/Rxtblcfw.h"
#include "common/ui/Snsrposw.h"
#include "common/ui/Diag_win.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Tmsg_win.h"
#include "platform/Files.h"

namespace drelk {

TMainfrm* Mainfrm = nullptr;

namespace {

std::string Stamp() { return "[" + DrelkLogStamp() + "] "; }

}  // namespace

QPoint TBackgroundMdiArea::CentreOffset(const QSize& picture, const QSize& client) {
  if (picture.width() >= client.width() && picture.height() >= client.height())
    return {(picture.width() - client.width()) / 2, (picture.height() - client.height()) / 2};
  return {-1, -1};
}

void TBackgroundMdiArea::SetPicture(const QPixmap& picture) {
  picture_ = picture;
  viewport()->update();
}

void TBackgroundMdiArea::paintEvent(QPaintEvent* e) {
  if (picture_.isNull()) return QMdiArea::paintEvent(e);
  QPainter p(viewport());
  const QSize client = viewport()->size();
  const QPoint off = CentreOffset(picture_.size(), client);
  if (off.x() >= 0)
    p.drawPixmap(QPoint(0, 0), picture_, QRect(off, client));
  else
    p.drawTiledPixmap(viewport()->rect(), picture_);
}

TMainfrm::TMainfrm(const std::vector<std::string>& args, const std::filesystem::path& sideDir,
                   const std::string& exeName, QWidget* parent)
    : QMainWindow(parent), sideDir_(sideDir), exeName_(exeName), args_(args) {
  Mainfrm = this;
  host::Install(this);
  setObjectName("Mainfrm");
  setWindowTitle("Drelk (DRELK)");
  setMinimumSize(640, 480);
  resize(800, 560);
  MdiArea = new TBackgroundMdiArea(this);
  setCentralWidget(MdiArea);
  BuildMenus();
  for (int i = 0; i < 3; ++i) {
    StatusPanels[static_cast<std::size_t>(i)] = new QLabel(this);
    StatusPanels[static_cast<std::size_t>(i)]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  }
  StatusPanels[0]->setText("Not Active");
  StatusPanels[0]->setMinimumWidth(140);
  StatusPanels[1]->setMinimumWidth(160);
  StatusPanels[2]->setMinimumWidth(50);
  statusBar()->addWidget(StatusPanels[0]);
  statusBar()->addWidget(StatusPanels[1]);
  statusBar()->addWidget(StatusPanels[2], 1);
  BuildIndicator();

  auto timer = [&](int ms, void (TMainfrm::*slot)()) {
    auto* t = new QTimer(this);
    t->setInterval(ms);
    connect(t, &QTimer::timeout, this, slot);
    return t;
  };
  DutyCycleTimer = timer(200, &TMainfrm::OnDutyCycleTimerTick);
  DiagMsgQTimer = timer(300, &TMainfrm::OnDiagMsgQTimerTick);
  SearchNoActionTimer = timer(1000, &TMainfrm::OnSearchNoActionTimerTick);
  UfileProcessingTimer = timer(100, &TMainfrm::OnUfileProcessingTimerTick);

  ResetBatchSettings();
  UseBatchSettingsForDiagnostics();

  for (const QString& m : dlg::MissingFontMessages())
    dlg::Message(nullptr, m, dlg::kMissingFontCaption, dlg::Icon::Warning);

  exeDir_ = plat::ProgramDir();
  const std::string stem = QFileInfo(QString::fromStdString(exeName_)).completeBaseName().toStdString();
  iniPath_ = sideDir_ / (stem + ".INI");
  bmpPath_ = sideDir_ / (stem + ".BMP");
  rxhPath_ = sideDir_ / (stem + ".RXH");
  LoadSettingsAtStart();

  const DrelkCommandLine cl = ParseDrelkCommandLine(args_);
  if (!cl.ok) {
    cmdLineOk_ = false;
    saveSettings = false;
    SetTaskAlert(1, 3, 30000, true, "Error in command-line parameters");
    QTimer::singleShot(0, this, [this] { close(); });
  } else {
    startDelayMs_ = cl.startDelayMs;
  }
  LoadBackground();
  CreateSideWindows();
}

void TMainfrm::LoadBackground() {
  if (!GetShowBmp() || !CheckFileExists(bmpPath_.string())) return;
  QPixmap pm;
  if (pm.load(QString::fromStdString(bmpPath_.string())) && !pm.isNull()) MdiArea->SetPicture(pm);
}

void TMainfrm::CreateSideWindows() {
  TAboutBox::Texts t;
  t.productLine = "Drelk (Unpack and Convert Manager)";
  t.fileLine = "(" + QString::fromStdString(exeName_) + ")";
  t.version = "Version 1.0.00";
  AboutDlg = new TAboutBox(this, t);
  const QString exe = QString::fromStdString(exeName_);
  HelpWin = new TCmdLineHelpWin(
      [](const QString& program) {
        return TCmdLineHelpWin::LinesOfText(QString::fromStdString(DrelkUsageText(program.toStdString())));
      },
      "ZeP -- Command-Line Parameters", exe, this);
  HelpWin->SetOnClosed([this] {
    EnableMainMenus();
    if (processingActive_) ConfigMenu->menuAction()->setEnabled(false);
  });
  // The sensor position window disables the site table window while it is open, so
  // neither is a child of the other or of this window.
  clipboard_ = std::make_unique<QtSpcClipboard>();
  specialPaste_ = std::make_unique<cSpecialPaste>(*clipboard_);
  SensorPosDlg = new TSensorPosWin(specialPaste_.get(), TSensorPosWin::Variant::Batch);
  RinexTableWin = new TRinexTblCfgWin(SensorPosDlg, TRinexTblCfgWin::Variant::Batch);
  RinexTableWin->SetProcessingActiveQuery([this] { return processingActive_; });
}

TMainfrm::~TMainfrm() {
  alerts_->StopSound();
  delete RinexTableWin;
  delete SensorPosDlg;
  host::Install(nullptr);
  if (Mainfrm == this) Mainfrm = nullptr;
}

void TMainfrm::SetCycleParts(IConversion* conversion, IPostRunner* runner, ICyclePostCmds* postCmds) {
  conversion_ = conversion;
  cycle_ = std::make_unique<C_UFileCycle>(*this, *conversion, *runner, *postCmds,
                                          CycleConfig{exeDir_.string(), rxhPath_.string()});
}

void TMainfrm::LoadSettingsAtStart() {
  int err = 0;
  const QString stem = QFileInfo(QString::fromStdString(exeName_)).completeBaseName();
  const bool loaded = LoadBatchSettings(iniPath_, err);
  // The log opens only once the settings have named its directory: the damaged lines are
  // written to it then.
  damagedLines_ = ConfigDamagedLines();
  if (!loaded) {
    if (err == -1) {
      dlg::Message(nullptr,
                   QString("A default set of parameters will be used and written the file %1.INI.").arg(stem),
                   "ERROR: Could not open configuration (.INI) file.", dlg::Icon::Error);
      ReleaseBatchSettings();
      RewriteBatchSettings(iniPath_);
    } else if (dlg::AskYesNo(nullptr,
                             QString("The configuration file (%1.INI) contains erroneous data.\n\nWould "
                                     "you like to overwrite the configuration file using\nvalid "
                                     "parameters?\n\n")
                                 .arg(stem),
                             "ERROR in reading configuration file.", dlg::Icon::Error)) {
      RewriteBatchSettings(iniPath_);
    } else {
      saveSettings = false;
    }
  }
  SetAutoDecompress(1);
  if (GetJustInstalled()) {
    const std::string dir = exeDir_.string();
    if (!dir.empty()) {
      SetOutputPath(dir + "/Data");
      SetScratchDir(dir + "/Scratch");
      SetWarningSoundFile(dir + "/Warning/Gong.wav");
      SetAlertSoundFile(dir + "/Warning/jfdanger.wav");
    }
    SetJustInstalled(0);
  }
}

void TMainfrm::BuildMenus() {
  QMenuBar* mb = menuBar();
  mb->setObjectName("MainMenu");
  FileMenu = mb->addMenu("&File");
  StartMenuItem = FileMenu->addAction(QIcon::fromTheme("media-playback-start"), "&Start Processing Files",
                                      QKeySequence("Ctrl+S"), this, &TMainfrm::OnStartMenuItemClick);
  StopMenuItem = FileMenu->addAction(QIcon::fromTheme("media-playback-stop"), "S&top Processing Files",
                                     QKeySequence("Ctrl+T"), this, &TMainfrm::OnStopMenuItemClick);
  StopMenuItem->setEnabled(false);
  FileMenu->addAction(QIcon::fromTheme("application-exit"), "E&xit", this, &TMainfrm::OnExitMenuItemClick);
  ViewMenu = mb->addMenu("&View");
  ViewMenu->addAction("&Diagnostic Messages", this, &TMainfrm::OnDiagnosticMsgsMenuItemClick);
  ConfigMenu = mb->addMenu("&Configuration");
  ConfigMenu->addAction("&Directories", this, &TMainfrm::OnDirectoriesMenuItemClick);
  ConfigMenu->addAction("&Post-Convert Commands", this, &TMainfrm::OnPostCvrtCmdsMenuItemClick);
  ConfigMenu->addAction("&RINEX Site/Header Table", this, &TMainfrm::OnRinexSiteMenuItemClick);
  ConfigMenu->addAction("&Miscellaneous", this, &TMainfrm::OnMiscellaneousMenuItemClick);
  HelpMenu = mb->addMenu("&Help");
  HelpMenu->addAction(QIcon::fromTheme("help-about"), "&About", this, &TMainfrm::OnHelpAboutMenuItemClick);
  HelpMenu->addAction("&Command-Line Options", this, &TMainfrm::OnCmdLineMenuItemClick);
}

void TMainfrm::BuildIndicator() {
  alerts_ = new TAlertIndicator(this, this,
                                {.rules = alerts::kDrelk.rules,
                                 .rim = QColor(0, 60, 40), .fill = QColor(60, 170, 110),
                                 .playWarning = GetPlayWarningSnd, .warningFile = GetWarningSoundFile,
                                 .playAlert = GetPlayAlertSound, .alertFile = GetAlertSoundFile});
  statusBar()->addPermanentWidget(alerts_->LogoPanel);
}

// ---- First show, close ----

void TMainfrm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (!shownOnce_) {
    shownOnce_ = true;
    OnFormShow();
  }
}

void TMainfrm::OnFormShow() {
  if (!cmdLineOk_) return;
  SetTaskAlert(kAllSlots, 0, 0, false, "");
  SetTaskAlert(kAllSlots, 1, 0, false, "");
  DutyCycleTimer->start();
  if (CheckDirectoryExists(GetOutputPath())) {
    if (OpenLogFile())
      for (const auto& [n, text] : damagedLines_)
        DiagText(100, kDiagLogOnly,
                 "[" + DrelkLogStamp() + "] Settings file " + iniPath_.string() + ", line " + std::to_string(n) +
                     " is damaged and was skipped: " + text + "\n");
    damagedLines_.clear();
  } else
    dlg::Message(this,
                 "The Output directory does not exist. To correct\nthis problem, select "
                 "\"Configuration | Miscellaneous.\"\n",
                 "ERROR in Output Path.", dlg::Icon::Warning);
  winutil::RestorePlacement(this, GetMainWinPlacement());
  RinexTableWin->SetHeaderFilePath(rxhPath_);
  if (GetDiagWinPlacement().flag) OnDiagnosticMsgsMenuItemClick();
  if (startDelayMs_ > 0) QTimer::singleShot(static_cast<int>(startDelayMs_), this, &TMainfrm::OnStartMenuItemClick);
}

void TMainfrm::closeEvent(QCloseEvent* e) {
  DutyCycleTimer->stop();
  closing = true;
  if (diagWin_) diagWin_->SaveWindowPlacement();
  SetMainWinPlacement(winutil::PlacementOf(this));
  if (saveSettings) SaveBatchSettings(iniPath_);
  ReleaseBatchSettings();
  for (QTimer* t : {alerts_->VisualAlertTimer, DiagMsgQTimer, SearchNoActionTimer, UfileProcessingTimer}) t->stop();
  OnDiagMsgQTimerTick();
  CloseLogFile(false);
  e->accept();
  QApplication::quit();
}

void TMainfrm::changeEvent(QEvent* e) {
  if (e->type() == QEvent::WindowStateChange) {
    if (isMinimized())
      OnAppMinimize();
    else if (minimised)
      OnAppRestore();
  }
  QMainWindow::changeEvent(e);
}

void TMainfrm::OnAppMinimize() { minimised = true; }
void TMainfrm::OnAppRestore() { minimised = false; }

// ---- Log and diagnostics ----

bool TMainfrm::OpenLogFile() {
  DiagLog().Close();
  if (!GetDiagLogFile()) return false;
  std::string why;
  if (!DiagLog().Open(GetOutputPath(), "Drelk", 0, &why)) {
    const QString name = QString::fromStdString(DiagLogFile::DailyName(GetOutputPath(), "Drelk").string());
    std::fprintf(stderr, "Drelk: Cannot open log file: %s\n", name.toLocal8Bit().constData());
    dlg::Message(this, "Cannot open log file:\n\n  " + name, "ERROR: Cannot Create The Log File",
                 dlg::Icon::Error);
    return false;
  }
  return true;
}

void TMainfrm::CloseLogFile(bool announce) {
  if (announce && DiagLog().IsOpen())
    DiagText(100, kDiagLogOnly,
             "CLOSING CURRENT LOG FILE.\n    Openning a new log file in the following directory:\n       " +
                 GetOutputPath() + "\n\n");
  DiagLog().Close();
}

void TMainfrm::QueueDiagMessage(int logLevel, int displayLevel, bool timeStamp, const std::string& text) {
  diagQueue_.Push(logLevel, displayLevel, timeStamp, text);
  // A line made on the GUI thread is in the log before the next step starts: a kill must
  // not take it with a timer's wait.
  if (QThread::currentThread() == thread()) {
    diagQueue_.Drain();
    return;
  }
  QMetaObject::invokeMethod(DiagMsgQTimer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

void TMainfrm::OnDiagMsgQTimerTick() {
  diagQueue_.Drain();
  DiagMsgQTimer->stop();
}

void TMainfrm::Log(const std::string& text) {
  diagQueue_.Drain();  // the conversion window's lines came first
  DiagText(100, 100, Stamp() + text);
}

// ---- Task alerts and the indicator ----

void TMainfrm::ShowAlert(int slot, int level, int durationMs, const std::string& text) {
  SetTaskAlert(slot == host::kAllAlertSlots ? kAllSlots : slot, level, durationMs, false, text);
}

void TMainfrm::SetTaskAlert(int slot, int level, int durationMs, bool log, const std::string& text) {
  alerts_->ShowAlert(slot, level, durationMs, text);
  if (slot != kAllSlots && log && !text.empty()) {
    diagQueue_.Drain();
    DiagText(100, 100, Stamp() + text + (text.back() == '\n' ? "" : "\n"));
    // An unattended run says why on standard error too.
    std::fprintf(stderr, "Drelk: %s%s", text.c_str(), text.back() == '\n' ? "" : "\n");
  }
}

void TMainfrm::CloseAlertWin(TAlertWin* window) { alerts_->CloseAlertWindow(window); }
void TMainfrm::OnVisualAlertTimerTick() { alerts_->OnVisualAlertTimerTick(); }
void TMainfrm::PlaySoundFile(const std::string& path) { alerts_->PlaySoundFile(path); }
int TMainfrm::HighestLevel() const { return alerts_->IndicatorLevel(); }
int TMainfrm::SlotLevel(int slot) const { return alerts_->SlotLevel(slot); }
TAlertWin* TMainfrm::SlotWindow(int slot) const { return alerts_->SlotWindow(slot); }

// ---- Menus ----

void TMainfrm::DisableMainMenus() {
  for (QMenu* m : {FileMenu, ViewMenu, ConfigMenu, HelpMenu}) m->menuAction()->setEnabled(false);
}
void TMainfrm::EnableMainMenus() {
  for (QMenu* m : {FileMenu, ViewMenu, ConfigMenu, HelpMenu}) m->menuAction()->setEnabled(true);
}

void TMainfrm::OnStartMenuItemClick() {
  if (!cycle_) return;
  processingActive_ = true;
  StatusPanels[0]->setText("Active");
  StatusPanels[1]->clear();
  StartMenuItem->setEnabled(false);
  StopMenuItem->setEnabled(true);
  cycle_->Start();
  SyncCycleTimers();
}

void TMainfrm::OnStopMenuItemClick() {
  processingActive_ = false;
  StatusPanels[0]->setText("NOT Active");
  StatusPanels[1]->clear();
  StatusPanels[2]->clear();
  StartMenuItem->setEnabled(true);
  ConfigMenu->menuAction()->setEnabled(true);
  StopMenuItem->setEnabled(false);
  if (cycle_) cycle_->Stop();
  SyncCycleTimers();
}

void TMainfrm::OnExitMenuItemClick() { close(); }

void TMainfrm::OnDiagnosticMsgsMenuItemClick() {
  if (!diagWin_) {
    diagWin_ = new TDiagMessageWin();
    QMdiSubWindow* sub = MdiArea->addSubWindow(diagWin_);
    WindowPlacementRec p = GetDiagWinPlacement();
    if (p.IsSet()) sub->setGeometry(p.left, p.top, p.width, p.height);
    p.flag = 1;
    SetDiagWinPlacement(p);
    sub->show();
  }
  if (!isMinimized()) {
    diagWin_->raise();
    diagWin_->setFocus();
  }
}

void TMainfrm::OnDirectoriesMenuItemClick() {
  if (directoriesWin_) directoriesWin_->exec();
}
void TMainfrm::OnPostCvrtCmdsMenuItemClick() {
  if (openPostCmds_) openPostCmds_();
}
void TMainfrm::OnRinexSiteMenuItemClick() {
  RinexTableWin->SetOpener(this);
  RinexTableWin->show();
}
void TMainfrm::OnMiscellaneousMenuItemClick() {
  if (!optionsWin_) return;
  DisableMainMenus();
  optionsWin_->show();
}
void TMainfrm::OnHelpAboutMenuItemClick() {
  DisableMainMenus();
  AboutDlg->show();
}
void TMainfrm::OnCmdLineMenuItemClick() {
  DisableMainMenus();
  HelpWin->show();
}

// ---- Timers ----

void TMainfrm::RequestCloseDiagWin(QWidget* window) {
  if (window && window == diagWin_) closeDiagRequest_ = window;
}

void TMainfrm::OnDutyCycleTimerTick() {
  if (dutyBusy_) return;
  dutyBusy_ = true;
  if (closeDiagRequest_ && diagWin_) {
    closeDiagRequest_ = nullptr;
    diagWin_->close();
  }
  dutyBusy_ = false;
}

void TMainfrm::DiagWindowClosed(QWidget* window) {
  if (window != diagWin_) return;
  diagWin_ = nullptr;
  if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) sub->deleteLater();
  else window->deleteLater();
}

WindowPlacementRec TMainfrm::GetDiagWinPlacement() const { return drelk::GetDiagWinPlacement(); }
void TMainfrm::SetDiagWinPlacement(const WindowPlacementRec& p) { drelk::SetDiagWinPlacement(p); }

void TMainfrm::GetAutoRinex(bool& toRinex, bool& naming10_3, long& durationS) const {
  std::int32_t c = 0, n = 0;
  drelk::GetAutoRinex(&c, &n, &durationS);
  toRinex = c != 0;
  naming10_3 = n != 0;
}
void TMainfrm::SetAutoRinex(bool toRinex, bool naming10_3, long durationS) {
  drelk::SetAutoRinex(toRinex, naming10_3, durationS);
}

void TMainfrm::SyncCycleTimers() {
  if (!cycle_) return;
  auto sync = [](QTimer* t, bool on) {
    if (on && !t->isActive()) t->start();
    if (!on && t->isActive()) t->stop();
  };
  sync(SearchNoActionTimer, cycle_->SearchNoActionTimerEnabled());
  sync(UfileProcessingTimer, cycle_->UfileProcessingTimerEnabled());
}

void TMainfrm::OnSearchNoActionTimerTick() {
  if (!cycle_) return;
  cycle_->OnSearchNoActionTimerTick();
  SyncCycleTimers();
}

void TMainfrm::OnUfileProcessingTimerTick() {
  if (!cycle_) return;
  // Steps that wait for nothing follow each other at once, so that the time per U-file is
  // the children's own; a step that waits (a conversion or a command runs, a file settles)
  // leaves the rest to the next tick.
  for (int step = 0; step < 50; ++step) {
    const int before = cycle_->GetState();
    cycle_->OnUfileProcessingTimerTick();
    const int now = cycle_->GetState();
    if (now == before || now == C_UFileCycle::kConversion || now == C_UFileCycle::kPostWait ||
        now == C_UFileCycle::kEndOfCycle || now == C_UFileCycle::kIdle || !cycle_->UfileProcessingTimerEnabled())
      break;
  }
  SyncCycleTimers();
}

void TMainfrm::ConversionEnded() {
  // The cycle takes the outcome at once rather than at its next tick.
  QTimer::singleShot(0, this, [this] {
    if (UfileProcessingTimer->isActive()) OnUfileProcessingTimerTick();
  });
}

// ---- ICycleHost ----

QString TMainfrm::StatusText(int panel) const {
  if (panel < 1 || panel > 3) return {};
  return StatusPanels[static_cast<std::size_t>(panel - 1)]->text();
}

void TMainfrm::SetStatusPanel(int panel, const std::string& text) {
  if (panel < 1 || panel > 3) return;
  StatusPanels[static_cast<std::size_t>(panel - 1)]->setText(QString::fromStdString(text));
}

std::string TMainfrm::StatusPanel(int panel) const { return StatusText(panel).toStdString(); }

void TMainfrm::SetIdlePriority(bool idle) { SetIdleScheduling(idle); }

}  // namespace drelk
