#include "ftp/ui/Mainfrm.h"

#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSoundEffect>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>

#include "common/Strfmt.h"
#include "common/Gnsstime.h"
#include "common/ui/Aboutwin.h"
#include "common/ui/Alrt_win.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Promtwin.h"
#include "common/ui/Winutil.h"
#include "ftp/Ftppath.h"
#include "ftp/ui/Clhlpwin.h"
#include "ftp/ui/Cnfigwin.h"
#include "ftp/ui/Ftpcnctw.h"
#include "platform/Clock.h"
#include "platform/Files.h"

TMainfrm* Mainfrm = nullptr;

namespace {
bool g_manualTimers = false;

using txt::Fmt;

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

const char kCaption[] = " The Quillfen, Inc. -- FTP Program";
}  // namespace

// ---------------------------------------------------------------- FormTimer

FormTimer::FormTimer(QObject* parent, int intervalMs) : timer_(new QTimer(parent)) {
  timer_->setInterval(intervalMs);
}
void FormTimer::Start() {
  on_ = true;
  if (!g_manualTimers) timer_->start();
}
void FormTimer::Stop() {
  on_ = false;
  timer_->stop();
}
void FormTimer::SetManual(bool on) { g_manualTimers = on; }
bool FormTimer::Manual() { return g_manualTimers; }

// ---------------------------------------------------------------- construction

TMainfrm::TMainfrm(std::vector<std::string> args, QString programName, QString iniPath,
                   QWidget* parent)
    : QMainWindow(parent), args_(std::move(args)), programName_(std::move(programName)),
      iniPath_(std::move(iniPath)),
      partials_(std::filesystem::path(iniPath_.toStdString()).replace_extension(".STOR")),
      worker_(std::make_unique<C_FtpWorker>()), job_(jobHost_, *worker_) {
  job_.SetPartials(&partials_);
  Mainfrm = this;
  host::Install(this);
  SetDiagSink(this);
  for (const std::string& a : args_)
    if (a != "-m" && a != "-M") unattended_ = true;
  BuildForm();

  ResetFtpSettings();
  site_ = DefaultSiteRec();

  for (const QString& m : dlg::MissingFontMessages()) Message(m, dlg::kMissingFontCaption, 1);
  ReadSettingsAtStart();
  ShowAlert(9, 0, 0, false, {});
  ShowAlert(9, 1, 0, false, {});
  ClearStatusPane();
  RmtFileListBox->clear();
  ShowDisconnected();
  SetButtonStates();
}

TMainfrm::~TMainfrm() {
  // The worker thread ends before anything it could still touch goes.
  worker_->Shutdown();
  if (Mainfrm == this) Mainfrm = nullptr;
  SetDiagSink(nullptr);
  host::Install(nullptr);
  DiagLog().Close();
}

void TMainfrm::SetForms(TFtpConnectForm* connect, TGenConfigForm* config, TCmdLineHelpWin* help,
                        TAboutBox* about) {
  connectForm_ = connect;
  configForm_ = config;
  helpWin_ = help;
  aboutBox_ = about;
}

void TMainfrm::Message(const QString& text, const QString& caption, int icon) {
  // In a job nobody answers a box: the text goes to an alert and to standard error.
  if (unattended_) {
    ShowAlert(7, 3, 10000, true, S(caption + "\n" + text));
    return;
  }
  dlg::Message(this, text, caption, icon == 2 ? dlg::Icon::Error : dlg::Icon::Warning);
}

void TMainfrm::ReadSettingsAtStart() {
  int line = 0;
  FtpSettingsRec& st = FtpSettings();
  const bool ok = ReadFtpSettings(S(iniPath_), line);
  if (ok) {
    if (st.siteCount > 0) site_ = st.sites[0];
    const int sel = FindFtpSite(st, st.selectedSite);
    if (sel >= 0) site_ = st.sites[static_cast<std::size_t>(sel)];
    return;
  }
  configOk_ = false;
  if (line < 0) {
    Message(QString("A default set of parameters will be used and written the file %1.INI.").arg(programName_),
            "ERROR: Could not open configuration (.INI) file.", 2);
    std::string err;
    if (!WriteFreshFtpSettings(S(iniPath_), &err)) Log("Cannot write the settings file: " + err + "\n");
    return;
  }
  const QString text = QString("The configuration file (%1.INI) contains erroneous data.\n\nWould you like to "
                               "overwrite the configuration file using\nvalid parameters?\n\n")
                           .arg(programName_);
  if (unattended_) {
    // Nobody to ask: the file stays as it is, and the job does not run.
    Message(text, "ERROR in reading configuration file.", 2);
    saveSettings_ = false;
    return;
  }
  if (dlg::AskYesNo(this, text, "ERROR in reading configuration file.", dlg::Icon::Error)) {
    std::string err;
    if (!WriteFreshFtpSettings(S(iniPath_), &err)) Log("Cannot write the settings file: " + err + "\n");
  } else {
    saveSettings_ = false;
  }
}

void TMainfrm::BuildForm() {
  setObjectName("Mainfrm");
  setWindowTitle(kCaption);
  setMinimumSize(640, 480);
  resize(900, 680);
  setWindowIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
  const QFont fixed(winutil::FixedFontFamily(), 9);

  FileMenuItem = menuBar()->addMenu("&File");
  ExitMenuItem = FileMenuItem->addAction("&Exit");
  ConfigMenuItem = menuBar()->addMenu("&Configuration");
  FTPHostSitesMenuItem = ConfigMenuItem->addAction("&FTP Host Sites");
  OptionsMenuItem = ConfigMenuItem->addAction("&Options");
  HelpMenuItem = menuBar()->addMenu("&Help");
  AboutMenuItem = HelpMenuItem->addAction("&About");
  CmdLineOptMenuItem = HelpMenuItem->addAction("&Command-Line Options");
  connect(ExitMenuItem, &QAction::triggered, this, [this] { OnExitMenuItemClick(); });
  connect(FTPHostSitesMenuItem, &QAction::triggered, this, [this] { OnFTPHostSitesMenuItemClick(); });
  connect(OptionsMenuItem, &QAction::triggered, this, [this] { OnOptionsMenuItemClick(); });
  connect(AboutMenuItem, &QAction::triggered, this, [this] { OnAboutMenuItemClick(); });
  connect(CmdLineOptMenuItem, &QAction::triggered, this, [this] { OnCmdLineOptMenuItemClick(); });

  auto* central = new QWidget(this);
  auto* v = new QVBoxLayout(central);
  v->setContentsMargins(6, 6, 6, 2);
  auto* top = new QHBoxLayout;
  auto button = [&](const char* name, const QString& text, QStyle::StandardPixmap icon,
                    const QString& hint) {
    auto* b = new QPushButton(style()->standardIcon(icon), text, central);
    b->setObjectName(name);
    b->setToolTip(hint);
    return b;
  };
  CnctBitBtn = button("CnctBitBtn", "Connect", QStyle::SP_DriveNetIcon, "Connect to an FTP Host Site");
  DisCnctBitBtn = button("DisCnctBitBtn", "Disconnect", QStyle::SP_DialogCloseButton, "Disconnect from the FTP Host");
  AbortXFrBitBtn = button("AbortXFrBitBtn", "Stop Transfer", QStyle::SP_BrowserStop, "Stop the running transfer");
  top->addWidget(CnctBitBtn);
  top->addWidget(DisCnctBitBtn);
  top->addWidget(AbortXFrBitBtn);
  top->addStretch();
  LogoPanel = new QFrame(central);
  LogoPanel->setObjectName("LogoPanel");
  LogoPanel->setFixedSize(220, 34);
  LogoPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  LogoImage = new QLabel("Quillfen FTP", LogoPanel);
  LogoImage->setGeometry(2, 2, 216, 30);
  LogoImage->setAlignment(Qt::AlignCenter);
  LogoImage->setAutoFillBackground(true);
  GBarImage = new QLabel(LogoPanel);
  GBarImage->setGeometry(12, 26, 24, 5);
  GBarImage->setStyleSheet("background: #2a7a2a;");
  top->addWidget(LogoPanel);
  top->addSpacing(12);
  v->addLayout(top);

  MainSplitter = new QSplitter(Qt::Vertical, central);
  DirSplitter = new QSplitter(Qt::Horizontal, MainSplitter);
  // Local side.
  LocalDirPanel = new QGroupBox(" Local Directory ", DirSplitter);
  LocalDirPanel->setObjectName("LocalDirPanel");
  LocalDirPanel->setMinimumSize(200, 200);
  auto* lv = new QVBoxLayout(LocalDirPanel);
  CurrentPath = new QLineEdit(LocalDirPanel);
  CurrentPath->setObjectName("CurrentPath");
  CurrentPath->setReadOnly(true);
  LclSelectDirListBox = new QListWidget(LocalDirPanel);
  LclSelectDirListBox->setObjectName("LclSelectDirListBox");
  LclSelectDirListBox->setFont(fixed);
  LclFileListBox = new QListWidget(LocalDirPanel);
  LclFileListBox->setObjectName("LclFileListBox");
  LclFileListBox->setFont(fixed);
  LclDriveComboBox = new QComboBox(LocalDirPanel);
  LclDriveComboBox->setObjectName("LclDriveComboBox");
  LclDriveComboBox->addItem("/");
  LclDriveComboBox->addItem(Q(plat::HomeDir().string()));
  lv->addWidget(CurrentPath);
  lv->addWidget(LclSelectDirListBox, 1);
  lv->addWidget(LclFileListBox, 2);
  lv->addWidget(LclDriveComboBox);
  auto* lb = new QHBoxLayout;
  LclNewFolderBitBtn = button("LclNewFolderBitBtn", "", QStyle::SP_FileDialogNewFolder, "Create New Local Folder");
  RefreshDirBitBtn = button("RefreshDirBitBtn", "", QStyle::SP_BrowserReload, "Refresh the local lists");
  LclSendBtn = button("LclSendBtn", "Send", QStyle::SP_ArrowRight, "Send File to FTP Server");
  lb->addWidget(LclNewFolderBitBtn);
  lb->addWidget(RefreshDirBitBtn);
  lb->addStretch();
  lb->addWidget(LclSendBtn);
  lv->addLayout(lb);
  // Remote side.
  RemoteDirPanel = new QGroupBox(" Remote Directory ", DirSplitter);
  RemoteDirPanel->setObjectName("RemoteDirPanel");
  RemoteDirPanel->setMinimumSize(200, 200);
  auto* rv = new QVBoxLayout(RemoteDirPanel);
  RemotePath = new QLineEdit(RemoteDirPanel);
  RemotePath->setObjectName("RemotePath");
  RemotePath->setReadOnly(true);
  RmtFileListBox = new QListWidget(RemoteDirPanel);
  RmtFileListBox->setObjectName("RmtFileListBox");
  RmtFileListBox->setFont(fixed);
  rv->addWidget(RemotePath);
  rv->addWidget(RmtFileListBox, 1);
  auto* rb = new QHBoxLayout;
  RmtSendBtn = button("RmtSendBtn", "Get", QStyle::SP_ArrowLeft, "Download file from FTP");
  RmtNewFolderBitBtn = button("RmtNewFolderBitBtn", "", QStyle::SP_FileDialogNewFolder, "Create New Folder on FTP");
  RmtRefreshDirBitBtn = button("RmtRefreshDirBitBtn", "", QStyle::SP_BrowserReload, "Refresh directory of remote site");
  RmtChangeDirBitBtn = button("RmtChangeDirBitBtn", "", QStyle::SP_DirOpenIcon, "Change to FTP Directory");
  RmtUpOneDirBitBtn = button("RmtUpOneDirBitBtn", "", QStyle::SP_FileDialogToParent, "Move up one FTP Directory");
  RmtDeleteDirBitBtn = button("RmtDeleteDirBitBtn", "", QStyle::SP_DialogDiscardButton, "Delete FTP Directory");
  RmtFileDelBtn = button("RmtFileDelBtn", "", QStyle::SP_TrashIcon, "Delete file from FTP");
  rb->addWidget(RmtSendBtn);
  rb->addStretch();
  for (QPushButton* b : {RmtNewFolderBitBtn, RmtRefreshDirBitBtn, RmtChangeDirBitBtn,
                         RmtUpOneDirBitBtn, RmtDeleteDirBitBtn, RmtFileDelBtn})
    rb->addWidget(b);
  rv->addLayout(rb);
  DirSplitter->setStretchFactor(0, 1);
  DirSplitter->setStretchFactor(1, 1);
  DirSplitter->setChildrenCollapsible(false);
  DirSplitter->setMinimumHeight(240);

  FTPStatusMemo = new QPlainTextEdit(MainSplitter);
  FTPStatusMemo->setObjectName("FTPStatusMemo");
  FTPStatusMemo->setReadOnly(true);
  FTPStatusMemo->setFont(fixed);
  FTPStatusMemo->setMaximumBlockCount(200);
  FTPStatusMemo->setMinimumHeight(115);
  MainSplitter->setChildrenCollapsible(false);
  MainSplitter->setStretchFactor(0, 3);
  MainSplitter->setStretchFactor(1, 1);
  v->addWidget(MainSplitter, 1);
  setCentralWidget(central);

  StatusPanel0 = new QLabel(this);
  StatusPanel0->setObjectName("StatusPanel0");
  StatusPanel0->setFixedWidth(200);
  StatusPanel0->setAlignment(Qt::AlignCenter);
  StatusPanel1 = new QLabel(this);
  StatusPanel1->setObjectName("StatusPanel1");
  StatusPanel1->setMinimumWidth(400);
  statusBar()->addWidget(StatusPanel0);
  statusBar()->addWidget(StatusPanel1, 1);

  connect(CnctBitBtn, &QPushButton::clicked, this, [this] { OnConnectButtonClick(); });
  connect(DisCnctBitBtn, &QPushButton::clicked, this, [this] { OnDisconnectButtonClick(); });
  connect(AbortXFrBitBtn, &QPushButton::clicked, this, [this] { OnAbortXFrBitBtnClick(); });
  connect(LclNewFolderBitBtn, &QPushButton::clicked, this, [this] { OnLclNewFolderBitBtnClick(); });
  connect(RefreshDirBitBtn, &QPushButton::clicked, this, [this] { OnRefreshDirBitBtnClick(); });
  connect(LclSendBtn, &QPushButton::clicked, this, [this] { OnLclSendBtnClick(); });
  connect(LclFileListBox, &QListWidget::currentRowChanged, this, [this] { OnLclFileListBoxChange(); });
  connect(LclSelectDirListBox, &QListWidget::itemDoubleClicked, this, [this] { OnLclSelectDirListBoxDblClick(); });
  connect(LclDriveComboBox, &QComboBox::activated, this,
          [this](int i) { SetLocalDirectory(LclDriveComboBox->itemText(i)); });
  connect(RmtNewFolderBitBtn, &QPushButton::clicked, this, [this] { OnRmtNewFolderBitBtnClick(); });
  connect(RmtRefreshDirBitBtn, &QPushButton::clicked, this, [this] { OnRmtRefreshDirBitBtnClick(); });
  connect(RmtChangeDirBitBtn, &QPushButton::clicked, this, [this] { OnRmtChangeDirBitBtnClick(); });
  connect(RmtUpOneDirBitBtn, &QPushButton::clicked, this, [this] { OnRmtUpOneDirBitBtnClick(); });
  connect(RmtDeleteDirBitBtn, &QPushButton::clicked, this, [this] { OnRmtDeleteDirBitBtnClick(); });
  connect(RmtSendBtn, &QPushButton::clicked, this, [this] { OnRmtSendBtnClick(); });
  connect(RmtFileDelBtn, &QPushButton::clicked, this, [this] { RmtFileDelBtnClick(); });
  connect(RmtFileListBox, &QListWidget::itemClicked, this, [this] { OnRmtFileListBoxClick(); });
  connect(RmtFileListBox, &QListWidget::currentRowChanged, this, [this] { OnRmtFileListBoxClick(); });
  connect(RmtFileListBox, &QListWidget::itemDoubleClicked, this, [this] { OnRmtFileListBoxDblClick(); });

  AutoSequenceTimer = new FormTimer(this, 100);
  DoConnectTimer = new FormTimer(this, 200);
  FTPSpecStateTimer = new FormTimer(this, 100);
  WatchDogTimer = new FormTimer(this, 1000);
  RtInterfaceTimer = new FormTimer(this, 500);
  VisualAlertTimer = new FormTimer(this, 200);
  connect(AutoSequenceTimer->Q(), &QTimer::timeout, this, [this] { OnAutoSequenceTimerTick(); });
  connect(DoConnectTimer->Q(), &QTimer::timeout, this, [this] { OnDoConnectTimerTick(); });
  connect(FTPSpecStateTimer->Q(), &QTimer::timeout, this, [this] { OnFTPSpecStateTimerTick(); });
  connect(WatchDogTimer->Q(), &QTimer::timeout, this, [this] { OnWatchDogTimerTick(); });
  connect(RtInterfaceTimer->Q(), &QTimer::timeout, this, [this] { OnRtInterfaceTimerTick(); });
  connect(VisualAlertTimer->Q(), &QTimer::timeout, this, [this] { OnVisualAlertTimerTick(); });
}

// ---------------------------------------------------------------- alerts, log, status

void TMainfrm::Log(const std::string& text) { DiagPrintf(100, 100, true, "%s", text.c_str()); }

void TMainfrm::AddDiagText(const std::string& text) { AddStatusText(text); }

void TMainfrm::AddStatusText(const std::string& text) {
  for (const std::string& line : SplitDiagLines(text)) {
    FTPStatusMemo->appendPlainText(Q(line));
    ++statusLines_;
  }
}

void TMainfrm::ClearStatusPane() {
  FTPStatusMemo->clear();
  statusLines_ = 0;
}

QStringList TMainfrm::StatusLines() const {
  QStringList l = FTPStatusMemo->toPlainText().split('\n');
  if (l.size() == 1 && l[0].isEmpty()) l.clear();
  return l;
}

bool TMainfrm::OpenLogFile(bool showBox) {
  DiagLog().Close();
  const FtpSettingsRec& st = FtpSettings();
  if (!st.logFile) return true;
  std::string err;
  if (DiagLog().Open(st.logPath, "FTP", 0, &err)) return true;
  const std::string text =
      "Cannot open log file:\n\n  " + DiagLogFile::DailyName(st.logPath, "FTP").string();
  if (showBox)
    Message(Q(text), "ERROR: Cannot Create The Log File", 2);
  else
    ShowAlert(8, 3, 30000, false, text);
  return false;
}

void TMainfrm::CloseLogFile(bool announce) {
  if (!DiagLog().IsOpen()) return;
  if (announce)
    DiagLog().Write("CLOSING CURRENT LOG FILE.\n    Openning a new log file in the following directory:\n       " +
                    FtpSettings().logPath + "\n\n");
  DiagLog().Close();
}

void TMainfrm::ShowAlert(int slot, int level, int durationMs, const std::string& text) {
  ShowAlert(slot, level, durationMs, false, text);
}

void TMainfrm::ShowAlert(int slot, int level, int durationMs, bool log, const std::string& text) {
  if (slot == slots_.AllSlots()) {
    slots_.Show(slot, level, durationMs, text);
    SetIndicatorLevel(level);
    return;
  }
  if (slot < 0 || slot >= slots_.Count()) return;
  slots_.Show(slot, level, durationMs, text);
  if (level >= 2) {
    // Whoever runs the program unattended reads why on standard error.
    if (!text.empty()) std::fprintf(stderr, "%s: %s", S(programName_).c_str(), text.c_str());
    if (!text.empty() && text.back() != '\n') std::fputc('\n', stderr);
  }
  SetIndicatorLevel(slots_.Highest());
  if (log && !text.empty()) Log(text);
}

TAlertWin* TMainfrm::OpenAlertWindow(int slot, int level, int durationMs, const std::string& text) {
  auto* win = new TAlertWin(this);
  win->ShowAlert(slot, level, durationMs, Q(text));
  win->setWindowTitle(Q(alerts::Caption(alerts::kYarnholt, level, S(programName_))));
  win->show();
  return win;
}

bool TMainfrm::AlertWindowClosing(const TAlertWin* window) const { return window->IsClosing(); }

void TMainfrm::FreeAlertWindow(TAlertWin* window) {
  if (window->IsClosing()) return;
  window->CloseByOwner();
  window->deleteLater();
}

void TMainfrm::CloseAlertWindow(TAlertWin* window) { slots_.CloseWindow(window); }

void TMainfrm::SetIndicatorLevel(int level) {
  sound_.clear();
  indicatorLevel_ = level;
  const FtpSettingsRec& st = FtpSettings();
  if (level == 0) {
    LogoImage->raise();
    VisualAlertTimer->Stop();
    return;
  }
  VisualAlertTimer->Start();
  if (level == 2 && st.playWarning && CheckFileExists(st.warningFile)) sound_ = Q(st.warningFile);
  if (level == 3 && st.playAlert && CheckFileExists(st.alertFile)) sound_ = Q(st.alertFile);
}

void TMainfrm::OnVisualAlertTimerTick() {
  if (indicatorBusy_) return;
  indicatorBusy_ = true;
  const int level = indicatorLevel_;
  if (level != seenLevel_) {
    seenLevel_ = level;
    frame_ = blink_ = soundTicks_ = 0;
    if (level == 0) {
      GBarImage->hide();
      LogoImage->setStyleSheet("");
      LogoImage->raise();
      VisualAlertTimer->Stop();
      sound_.clear();
      indicatorBusy_ = false;
      return;
    }
    if (level == 1) {
      LogoImage->setStyleSheet("");
      GBarImage->move(12, 26);
      GBarImage->show();
      GBarImage->raise();
    } else {
      GBarImage->hide();
    }
  }
  if (level == 1) {
    if (++frame_ % 2 == 0) GBarImage->move(GBarImage->x() + 10, 26);
    if (frame_ >= 20) {
      frame_ = 0;
      GBarImage->move(12, 26);
    }
  } else if (level >= 2) {
    const QString colour = level == 2 ? "background: yellow;" : "background: red; color: white;";
    LogoImage->setStyleSheet(blink_ < 4 ? colour : QString());
    blink_ = (blink_ + 1) % 6;
  }
  if (soundTicks_ % 20 == 0) PlaySoundFile(sound_);
  ++soundTicks_;
  indicatorBusy_ = false;
}

void TMainfrm::PlaySoundFile(const QString& path) {
  if (path.isEmpty()) return;
  if (!player_) player_ = new QSoundEffect(this);
  player_->setSource(QUrl::fromLocalFile(path));
  player_->play();
}

void TMainfrm::BusyCursor() {
  if (!QApplication::overrideCursor()) QApplication::setOverrideCursor(Qt::WaitCursor);
}
void TMainfrm::NormalCursor() {
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}
void TMainfrm::ShowDisconnected() {
  StatusPanel0->setText("Disconnected");
  StatusPanel1->clear();
}
void TMainfrm::ShowConnecting() { StatusPanel0->setText("CONNECTING..."); }
void TMainfrm::ShowHost() { StatusPanel0->setText(Q(site_.hostAddr)); }
void TMainfrm::ShowResult(const QString& text) { StatusPanel1->setText(text); }

// ---------------------------------------------------------------- show, command line

void TMainfrm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (!shown_) {
    shown_ = true;
    // Before the window manager maps the window; the rest of the first show after it.
    PlaceMainWindow();
    QTimer::singleShot(0, this, [this] { OnFormShow(); });
  }
}

void TMainfrm::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // Made normal again, the panes take the split of the normal window, once the layout has
  // the normal size: the splitters scaled them to the maximised window and back.
  if (e->type() == QEvent::WindowStateChange && placed_ && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
    QTimer::singleShot(0, this, [this] {
      if (winutil::ShowsNormal(this)) ApplyNormalSplit();
    });
}

void TMainfrm::PlaceMainWindow() {
  if (placed_) return;
  placed_ = true;
  const FtpSettingsRec& st = FtpSettings();
  normalSplit_ = {st.localPanelWidth, st.dirPanelHeight};
  // The split is of the normal window: it is set at the normal size, then maximised.
  WindowPlacementRec normal = st.mainWin;
  normal.flag = 0;
  winutil::RestorePlacement(this, normal);
  for (QSplitter* s : {DirSplitter, MainSplitter})
    connect(s, &QSplitter::splitterMoved, this, [this] {
      // Only the operator drags a splitter, long after the manager has said how the window
      // stands: a normal window as large as the screen is still normal.
      if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        normalSplit_ = CurrentSplit();
    });
  if (!st.mainWin.IsSet()) return;
  ApplyNormalSplit();
  if (st.mainWin.flag) winutil::RestorePlacement(this, st.mainWin);
}

void TMainfrm::ApplyNormalSplit() {
  // The splitters take the window's size first, and their other panel the rest of it: a
  // splitter scales sizes that do not add up to its own, and the panels drifted start by
  // start.
  if (QLayout* l = centralWidget()->layout()) l->activate();
  const int across = DirSplitter->width() - DirSplitter->handleWidth();
  const int down = MainSplitter->height() - MainSplitter->handleWidth();
  DirSplitter->setSizes({normalSplit_.first, std::max(200, across - normalSplit_.first)});
  MainSplitter->setSizes({normalSplit_.second, std::max(115, down - normalSplit_.second)});
}

std::pair<int, int> TMainfrm::CurrentSplit() const {
  std::pair<int, int> split = normalSplit_;
  if (!DirSplitter->sizes().isEmpty()) split.first = std::max(100, DirSplitter->sizes()[0]);
  if (!MainSplitter->sizes().isEmpty()) split.second = std::max(100, MainSplitter->sizes()[0]);
  return split;
}

void TMainfrm::OnFormShow() {
  // Once: the first showing (a test may call it before the queued call arrives).
  if (formShown_) return;
  formShown_ = true;
  const FtpSettingsRec& st = FtpSettings();
  setWindowTitle(kCaption);
  PlaceMainWindow();
  if (CheckDirectoryExists(st.logPath))
    OpenLogFile(true);
  else
    Message("The output directory of the log file does not exist.\nTo correct this problem, select "
            "the Configuration\nmenu item.\n",
            "ERROR in Output Path.", 1);
  if (st.playWarning && !CheckFileExists(st.warningFile))
    Message("The WARNING sound file does not exist. To correct\nthis problem, select \"Configuration | "
            "Miscellaneous.\"\n",
            "WARNING: missing sound file.", 1);
  else if (!st.playWarning && st.playAlert && !CheckFileExists(st.alertFile))
    Message("The ALERT sound file does not exist. To correct\nthis problem, select \"Configuration | "
            "Miscellaneous.\"\n",
            "WARNING: missing sound file.", 1);
  ClearStatusPane();
  ShowDisconnected();
  SetButtonStates();
  QString local = Q(st.localPath);
  if (!CheckDirectoryExists(st.localPath)) local = Q(plat::HomeDir().string());
  SetLocalDirectory(local);

  if (!ParseCommandLine()) {
    saveSettings_ = false;
    configOk_ = false;
    cmd_.cmdMode = false;
    cmdLineError_ = true;
    QTimer::singleShot(FormTimer::Manual() ? 0 : 4000, this, [this] { close(); });
    return;
  }
  if (!configOk_) {
    if (cmd_.upload || cmd_.makeDir) jobResult_ = 1;
    cmd_.upload = cmd_.target = cmd_.makeDir = false;
    autoState_ = 0;
    // A job that cannot run ends; an interactive copy stays for the operator.
    if (unattended_ && jobResult_ == 1) {
      QTimer::singleShot(FormTimer::Manual() ? 0 : 4000, this, [this] { close(); });
      return;
    }
  }
  specState_ = specNext_ = 1;
  FTPSpecStateTimer->Start();
  if (cmd_.cmdMode && cmd_.iface) {
    if (!OpenRealTimeInterface()) {
      ShowAlert(4, 3, 10000, true,
                "Cannot open the real-time interface that exchanges data\nbetween FTP Program copies.\n");
      jobResult_ = 1;
      SetAutoState(6);
      return;
    }
    if (IsMaster()) {
      setWindowTitle(QString(kCaption) + " (Master Mode)");
    } else {
      setWindowTitle(QString(kCaption) + " (Client)");
      return;
    }
  }
  if (cmd_.minimise) showMinimized();
  if (cmd_.upload || cmd_.makeDir) {
    saveSettings_ = false;
    StartJob(CommandLineJob());
  }
}

bool TMainfrm::ParseCommandLine() {
  std::string error;
  FtpCmdLine c;
  const bool ok = ParseFtpCommandLine(args_, S(programName_), FtpSettings(), c, error);
  if (!ok) {
    cmd_ = FtpCmdLine{};
    ShowAlert(7, 3, 10000, true, error);
    return false;
  }
  cmd_ = c;
  const FtpSettingsRec& st = FtpSettings();
  if (cmd_.host && cmd_.siteIndex >= 0 && cmd_.siteIndex < st.siteCount)
    site_ = st.sites[static_cast<std::size_t>(cmd_.siteIndex)];
  if (cmd_.target) site_.remotePath = cmd_.targetPath;
  return true;
}

int TMainfrm::ExitStatus() const {
  if (cmdLineError_) return 1;
  // A master stopped with a job under way, or with requests still queued, did not do
  // all it was asked.
  if (workStopped_) return 1;
  if (jobResult_ >= 0) return jobResult_;
  // A job that never came to its end failed.
  return (cmd_.cmdMode || unattended_) && (cmd_.upload || cmd_.makeDir || cmd_.iface) ? 1 : 0;
}

// ---------------------------------------------------------------- FTP calls

FtpOpResult TMainfrm::RunOp(const FtpOpRequest& op) {
  FtpOpResult r;
  r.kind = op.kind;
  if (opRunning_ || job_.Running() || !worker_->Submit(op)) {
    r.error = "Another FTP operation is running.";
    return r;
  }
  opRunning_ = true;
  for (;;) {
    if (worker_->Poll(r)) break;
    if ((op.kind == FtpOpRequest::Put && uploading_) || (op.kind == FtpOpRequest::Get && downloading_))
      OnC_IdFTPWork(op.kind == FtpOpRequest::Put ? FtpWorkMode::Write : FtpWorkMode::Read, worker_->BytesDone());
    // The window stays served meanwhile (the Stop button, a SIGTERM, the channel).
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    worker_->WaitIdle(10);
  }
  opRunning_ = false;
  // A stop pressed during this call was for it alone, acted on or not.
  if (op.kind == FtpOpRequest::Put || op.kind == FtpOpRequest::Get) stopRequested_ = false;
  cwd_ = r.cwd;
  return r;
}

// ---------------------------------------------------------------- connect

void TMainfrm::StartConnect() {
  connectTicks_ = 0;
  DoConnectTimer->Start();
}

// The operator's connection (the site dialog's Connect): one attempt. Automatic jobs
// connect through the job sequence.
void TMainfrm::OnDoConnectTimerTick() {
  if (connectTicks_++ <= 3) return;
  DoConnectTimer->Stop();
  connectTicks_ = 0;
  OnC_IdFTPStatus(FtpStatus::Resolving, {});
  OnC_IdFTPStatus(FtpStatus::Connecting, site_.hostAddr);
  FtpOpRequest op = ConnectRequest(site_);
  const FtpOpResult r = RunOp(op);
  op.password.assign(op.password.size(), '\0');
  if (r.ok) {
    interactiveConnected_ = true;
    loginDir_ = r.loginDir;
    OnC_IdFTPConnected();
    return;
  }
  ShowAlert(5, 3, 10000, true,
            Fmt("An error occured attempting to connect to host:  %s\n        Error Reported is: %s\n",
                site_.hostAddr.c_str(), r.error.c_str()));
  connected_ = false;
  ShowDisconnected();
  SetButtonStates();
  NormalCursor();
  connecting_ = false;
  CnctBitBtn->setEnabled(!connected_);
}

void TMainfrm::OnC_IdFTPStatus(FtpStatus status, const std::string& text) {
  switch (status) {
    case FtpStatus::Resolving:
      Log("Attempting to resolve Host IP Address.\n");
      break;
    case FtpStatus::Connecting:
      ShowConnecting();
      BusyCursor();
      connecting_ = true;
      CnctBitBtn->setEnabled(false);
      Log(Fmt("Attempting connection to Host:\n     %s\n", site_.hostAddr.c_str()));
      break;
    case FtpStatus::Disconnecting:
      if (connected_) Log(" Disconnecting from FTP Host...\n");
      break;
    case FtpStatus::Disconnected:
      if (!closing_) {
        connected_ = true;  // the handling below runs also when not connected
        OnC_IdFTPDisconnected();
      }
      break;
    default:
      Log(Fmt("The FTP Manager reports the following message:\n    %s\n", text.c_str()));
  }
}

void TMainfrm::OnC_IdFTPConnected() {
  NormalCursor();
  connected_ = true;
  connecting_ = false;
  ShowHost();
  SetButtonStates();
  BusyCursor();
  StartRefresh(500);
}

void TMainfrm::OnC_IdFTPDisconnected() {
  if (closing_ || !connected_) return;
  NormalCursor();
  connected_ = connecting_ = uploading_ = downloading_ = false;
  ShowDisconnected();
  SetButtonStates();
  Log(" ... Disconnected from Host...\n");
  if (cmd_.cmdMode && !job_.Running() && !IsMaster() && !IsClient()) {
    StartWatchdog();
    close();
  }
}

// ---------------------------------------------------------------- what the job shows

void TMainfrm::JobHost::ShowConnecting() {
  w.ShowConnecting();
  w.connecting_ = true;
  w.CnctBitBtn->setEnabled(false);
}
void TMainfrm::JobHost::ShowConnected() {
  w.connected_ = true;
  w.connecting_ = false;
  w.ShowHost();
  w.SetButtonStates();
}
void TMainfrm::JobHost::ShowDisconnected() {
  const bool was = w.connected_;
  w.connected_ = w.connecting_ = w.uploading_ = false;
  w.ShowDisconnected();
  w.SetButtonStates();
  if (was) w.Log(" ... Disconnected from Host...\n");
}
void TMainfrm::JobHost::ShowResult(const std::string& text) { w.ShowResult(Q(text)); }
void TMainfrm::JobHost::ShowRemoteDir(const std::string& cwd) {
  w.cwd_ = cwd;
  w.RemotePath->setText(Q(cwd));
}
void TMainfrm::JobHost::ShowListing(const std::vector<std::string>& lines) {
  w.RmtFileListBox->clear();
  for (const std::string& l : lines) w.RmtFileListBox->addItem(Q(l));
}
void TMainfrm::JobHost::ShowTransfer(bool on, const std::string& name, std::int64_t total) {
  w.uploading_ = on;
  w.uploadCancelled_ = false;
  if (on) {
    w.uploadName_ = name;
    w.OnC_IdFTPWorkBegin(FtpWorkMode::Write, total);
  }
  w.SetButtonStates();
}

// ---------------------------------------------------------------- auto-sequence

void TMainfrm::SetAutoState(int state) {
  autoState_ = state;
  autoTicks_ = 0;
  if (!closed_) AutoSequenceTimer->Start();
}

FtpJobSpec TMainfrm::CommandLineJob() const {
  FtpJobSpec spec;
  spec.site = site_;
  spec.kind = cmd_.makeDir ? FtpJobSpec::kMakeDir : FtpJobSpec::kUpload;
  spec.path = cmd_.makeDir ? cmd_.dirPath : site_.remotePath;
  spec.file = cmd_.uploadFile;
  return spec;
}

void TMainfrm::StartJob(const FtpJobSpec& spec) {
  const FtpSettingsRec& st = FtpSettings();
  job_.Start(spec, st.connectAttempts, st.connectDelay);
  SetAutoState(kAutoJobRunning);
}

void TMainfrm::StepJob() {
  job_.Tick();
  if (job_.Uploading()) ShowProgress();
  if (!job_.Finished()) return;
  JobDone(job_.Succeeded());
  cmd_.makeDir = false;
  SetAutoState(5);
}

void TMainfrm::ShowProgress() {
  if (uploading_) OnC_IdFTPWork(FtpWorkMode::Write, worker_->BytesDone());
}

void TMainfrm::JobDone(bool ok) {
  if (rt_.RequestActive()) {
    rt_.JobEnded(ok);
  } else if (jobResult_ < 0 && (cmd_.upload || cmd_.makeDir || cmd_.cmdMode)) {
    jobResult_ = ok ? 0 : 1;
  }
}

void TMainfrm::OnAutoSequenceTimerTick() {
  switch (autoState_) {
    case 0:
      AutoSequenceTimer->Stop();
      break;
    case kAutoJobRunning:
      StepJob();
      return;
    case 3:
      if (++autoTicks_ < 5) return;
      cmd_.upload = cmd_.target = cmd_.makeDir = false;
      if (!IsMaster() || closeRequested_)
        autoState_ = 4;
      else if (!opRunning_ && !interactiveConnected_) {  // the operator's session comes first
        MasterNextJob();
        if (autoState_ == 3 && rt_.EndsNow()) autoState_ = 4;
      }
      break;
    case 4:
      if (++autoTicks_ < 3 || opRunning_) return;
      if (!IsMaster()) StartWatchdog();
      AutoSequenceTimer->Stop();
      if (interactiveConnected_) OnDisconnectButtonClick();
      autoState_ = 6;
      if (!closed_) AutoSequenceTimer->Start();
      break;
    case 5:
      if (++autoTicks_ < 3) return;
      autoState_ = 3;
      break;
    case 6:
      if (++autoTicks_ < 3) return;
      if (rt_.TookOver() && IsMaster() && !closeRequested_ && rt_.Queued() > 0) {
        autoState_ = 3;  // a request came in meanwhile
        break;
      }
      AutoSequenceTimer->Stop();
      close();
      break;
    default:
      AutoSequenceTimer->Stop();
  }
  autoTicks_ = 0;
}

void TMainfrm::MasterNextJob() {
  // An empty queue is looked at again every 5 ticks: the master stays and serves.
  FtpJobSpec spec;
  if (!rt_.NextJob(FtpSettings(), spec)) return;
  site_ = spec.site;
  cmd_.upload = cmd_.target = spec.kind == FtpJobSpec::kUpload;
  cmd_.makeDir = !cmd_.upload;
  if (cmd_.upload) {
    site_.remotePath = spec.path;
    cmd_.uploadFile = spec.file;
  } else {
    cmd_.dirPath = spec.path;
  }
  StartJob(spec);
}

// ---------------------------------------------------------------- refresh, walk

void TMainfrm::StartRefresh(int delayMs) {
  specState_ = 2;
  specNext_ = 3;
  StartInterval(delayMs, specInterval_);
}

void TMainfrm::OnFTPSpecStateTimerTick() {
  switch (specState_) {
    case 1:
      return;
    case 2:
      if (IntervalExpired(specInterval_)) specState_ = specNext_;
      return;
    case 3:
      specState_ = 1;
      if (!connected_ || !interactiveConnected_) return;
      BusyCursor();
      RemotePath->setText(Q(cwd_));
      WalkToTargetPath();
      LclSendBtn->setEnabled(connected_ && !uploading_ && LclFileListBox->currentRow() >= 0);
      NormalCursor();
      RmtRefreshDirBitBtn->setEnabled(connected_);
      RmtNewFolderBitBtn->setEnabled(connected_);
      return;
    default:
      FTPSpecStateTimer->Stop();
      ShowAlert(5, 3, 10000, true,
                "The FTP Manager has entered into an unkonwn state and\nthe program must now terminate.\n");
      SetAutoState(4);
  }
}

void TMainfrm::WalkToTargetPath() {
  const bool reached = sessionDir_.WalkToTarget(
      loginDir_, S(RemotePath->text()),
      [this](const std::string& name, std::string& cwd) { return ChangeDirOnServer(name, cwd); });
  if (reached) ListRemoteDir();
}

bool TMainfrm::ChangeRemoteDir(const std::string& name) {
  std::string cwd;
  const bool ok = ChangeDirOnServer(name, cwd);
  sessionDir_.Changed(ok, cwd);
  return ok;
}

bool TMainfrm::ChangeDirOnServer(const std::string& name, std::string& cwd) {
  FtpOpRequest op;
  op.kind = FtpOpRequest::ChangeDir;
  op.arg = name;
  const FtpOpResult r = C_FtpClient::IsSafeArgument(name) ? RunOp(op) : FtpOpResult{};
  const std::string msg = C_FtpClient::IsSafeArgument(name) ? r.error : "The name holds a control character.";
  cwd = cwd_;
  if (r.ok) {
    ShowResult(" ChangeDir Success");
    RemotePath->setText(Q(cwd_));
    return true;
  }
  ShowResult(" ChangeDir Failure");
  if (sessionDir_.Walking()) RemotePath->setText(Q(cwd_));
  ShowAlert(5, 3, 10000, true,
            Fmt("An error occured attempting to change to Host directory:  \"%s\"\n  The reported error is:  %s\n",
                name.c_str(), msg.c_str()));
  return false;
}

void TMainfrm::StoreCurrentSite() { StoreFtpSite(FtpSettings(), site_); }

void TMainfrm::SelectCurrentSite() { FtpSettings().selectedSite = site_.name; }

// ---------------------------------------------------------------- watchdog, close

void TMainfrm::StartWatchdog() {
  if (WatchDogTimer->Active()) return;
  watchdogTicks_ = 0;
  WatchDogTimer->Start();
}

void TMainfrm::OnWatchDogTimerTick() {
  if (IsMaster()) {
    WatchDogTimer->Stop();
    return;
  }
  ++watchdogTicks_;
  if (watchdogTicks_ == 60) {
    Log(" ... Forced exit from WatchDog Timer...\n");
    close();
  } else if (watchdogTicks_ >= 80) {
    std::fflush(nullptr);
    ::_exit(ExitStatus());
  }
}

void TMainfrm::closeEvent(QCloseEvent* e) {
  if (closed_) {
    e->accept();
    return;
  }
  if (!OnFormClose()) {
    e->ignore();
    return;
  }
  e->accept();
  QApplication::quit();
}

bool TMainfrm::OnFormClose() {
  if (job_.Running()) {
    // A job stops truthfully: the running call is aborted, the job fails, and the close
    // continues through the auto-sequence once the job has ended.
    closeRequested_ = true;
    workStopped_ = true;
    job_.Stop();
    return false;
  }
  if (opRunning_) {
    closeRequested_ = true;
    if (uploading_) uploadCancelled_ = true;
    if (downloading_) downloadCancelled_ = true;
    worker_->Abort();
    SetAutoState(4);
    return false;
  }
  if (std::string what; rt_.StopClient(3000, what)) {
    std::fprintf(stderr, "%s: stopped; %s.\n", S(programName_).c_str(), what.c_str());
    // Stopped is a failure, also when the request went through just before.
    jobResult_ = 1;
  }
  if (connecting_) connecting_ = false;
  if (interactiveConnected_) {
    closeRequested_ = true;
    SetAutoState(4);
    return false;
  }
  if (aboutBox_ && aboutBox_->isVisible()) aboutBox_->close();
  closing_ = true;
  DoConnectTimer->Stop();
  VisualAlertTimer->Stop();
  AutoSequenceTimer->Stop();
  FTPSpecStateTimer->Stop();
  CloseRealTimeInterface();
  worker_->Shutdown();
  FtpSettingsRec& st = FtpSettings();
  st.mainWin = winutil::PlacementOf(this);
  // A maximised window keeps the split of its normal one, as it keeps its normal place.
  const std::pair<int, int> split = winutil::ShowsNormal(this) ? CurrentSplit() : normalSplit_;
  st.localPanelWidth = split.first;
  st.dirPanelHeight = split.second;
  st.localPath = S(CurrentPath->text());
  if (saveSettings_) {
    std::string err;
    if (!WriteFtpSettings(S(iniPath_), &err))
      std::fprintf(stderr, "%s: cannot write the settings file: %s\n", S(programName_).c_str(), err.c_str());
  }
  FreeFtpSettingsLayout();
  CloseLogFile(false);
  ShowAlert(9, 0, 0, false, {});
  ShowAlert(9, 1, 0, false, {});
  VisualAlertTimer->Stop();
  WatchDogTimer->Stop();
  closed_ = true;
  return true;
}

// ---------------------------------------------------------------- request interface

bool TMainfrm::OpenRealTimeInterface() {
  C_FtpRtInterface::Request own;
  own.site = site_.name;
  if (cmd_.makeDir) {
    own.kind = FtpJobSpec::kMakeDir;
    own.path = cmd_.dirPath;
  } else {
    own.kind = FtpJobSpec::kUpload;
    own.path = site_.remotePath;
    own.file = cmd_.uploadFile;
  }
  RtInterfaceTimer->Stop();
  RtInterfaceTimer->SetInterval(500);
  if (!rt_.Open(FtpSettings().realtimeIf, own)) return false;
  RtInterfaceTimer->Start();
  return true;
}

void TMainfrm::CloseRealTimeInterface() {
  RtInterfaceTimer->Stop();
  RtInterfaceTimer->SetInterval(500);
  if (rt_.Close()) workStopped_ = true;
}

void TMainfrm::RtHost::CloseLog() { w.CloseLogFile(false); }
void TMainfrm::RtHost::OpenLog() { w.OpenLogFile(false); }
void TMainfrm::RtHost::Status(const std::string& text) { w.AddStatusText(text); }

void TMainfrm::TakeOverMaster() {
  setWindowTitle(QString(kCaption) + " (Master Mode)");
  saveSettings_ = false;
  StartJob(CommandLineJob());
}

void TMainfrm::OnRtInterfaceTimerTick() {
  switch (rt_.OnTimerTick()) {
    case C_FtpRtInterface::kIdle:
      return;
    case C_FtpRtInterface::kStopTimer:
      RtInterfaceTimer->Stop();
      return;
    case C_FtpRtInterface::kClientEnded:
      break;
  }
  const C_FtpRtInterface::End end = rt_.ClientEnd();
  if (!end.text.empty()) std::fprintf(stderr, "%s: %s\n", S(programName_).c_str(), end.text.c_str());
  jobResult_ = end.ok ? 0 : end.status;
  RtInterfaceTimer->Stop();
  close();
}

// ---------------------------------------------------------------- interactive operations

std::vector<QPushButton*> TMainfrm::RemoteButtons() const {
  return {RmtNewFolderBitBtn, RmtRefreshDirBitBtn, RmtChangeDirBitBtn, RmtUpOneDirBitBtn,
          RmtDeleteDirBitBtn, RmtSendBtn, RmtFileDelBtn};
}

void TMainfrm::SaveRemoteButtons() {
  savedButtons_.clear();
  for (QPushButton* b : RemoteButtons()) savedButtons_.push_back(b->isEnabled());
}

void TMainfrm::RestoreRemoteButtons() {
  const auto bs = RemoteButtons();
  for (std::size_t i = 0; i < bs.size() && i < savedButtons_.size(); ++i) bs[i]->setEnabled(savedButtons_[i]);
}

void TMainfrm::SetButtonStates() {
  if (!connected_) {
    CnctBitBtn->setEnabled(true);
    DisCnctBitBtn->setEnabled(false);
    AbortXFrBitBtn->setEnabled(false);
    LclSendBtn->setEnabled(false);
    RemotePath->setEnabled(false);
    RmtFileListBox->setEnabled(false);
    for (QPushButton* b : RemoteButtons()) b->setEnabled(false);
    ConfigMenuItem->setEnabled(true);
    return;
  }
  CnctBitBtn->setEnabled(false);
  DisCnctBitBtn->setEnabled(true);
  AbortXFrBitBtn->setEnabled(false);
  RemotePath->setEnabled(true);
  RmtFileListBox->setEnabled(true);
  ConfigMenuItem->setEnabled(false);
  if (uploading_ || downloading_) {
    CnctBitBtn->setEnabled(false);
    DisCnctBitBtn->setEnabled(false);
    AbortXFrBitBtn->setEnabled(true);
    LclSendBtn->setEnabled(false);
    RemotePath->setEnabled(false);
    RmtFileListBox->setEnabled(false);
    for (QPushButton* b : RemoteButtons()) b->setEnabled(false);
  }
}

void TMainfrm::DisableMenus() {
  FileMenuItem->setEnabled(false);
  ConfigMenuItem->setEnabled(false);
  HelpMenuItem->setEnabled(false);
}

void TMainfrm::EnableMenus() {
  FileMenuItem->setEnabled(true);
  ConfigMenuItem->setEnabled(true);
  HelpMenuItem->setEnabled(true);
  SetButtonStates();
}

void TMainfrm::ListRemoteDir() {
  for (QPushButton* b : RemoteButtons()) b->setEnabled(false);
  RemotePath->setEnabled(false);
  RmtFileListBox->setEnabled(false);
  RmtFileListBox->clear();
  Log("Obtaining Directory Listing...\n");
  pathStyle_ = RemotePath->text().startsWith('/');
  BusyCursor();
  FtpOpRequest op;
  op.kind = FtpOpRequest::List;
  const FtpOpResult r = RunOp(op);
  if (!r.ok) {
    NormalCursor();
    ShowAlert(5, 3, 10000, true,
              Fmt("An error occured attempting to obtain the Host directory listing.\n  The reported error is:  %s\n",
                  r.error.c_str()));
    ShowResult(" Directory List Failure");
    RemotePath->setEnabled(true);
    RmtFileListBox->setEnabled(true);
    return;
  }
  NormalCursor();
  for (const std::string& l : r.lines) RmtFileListBox->addItem(Q(l));
  RemotePath->setEnabled(true);
  RmtFileListBox->setEnabled(true);
  RmtRefreshDirBitBtn->setEnabled(true);
  RmtNewFolderBitBtn->setEnabled(true);
  RmtUpOneDirBitBtn->setEnabled(true);
  ShowResult(" Directory List Success");
  Log("Directory Listing Operation Completed!\n");
}

bool TMainfrm::SelectedEntry(FtpListEntry& e) const {
  const QListWidgetItem* it = RmtFileListBox->currentItem();
  return it && ParseListLine(S(it->text()), e);
}

void TMainfrm::OnRmtFileListBoxClick() {
  FtpListEntry e;
  const bool entry = SelectedEntry(e) && IsSafeListedName(e.name);
  RmtNewFolderBitBtn->setEnabled(true);
  RmtRefreshDirBitBtn->setEnabled(true);
  RmtChangeDirBitBtn->setEnabled(entry && e.kind == 1);
  RmtDeleteDirBitBtn->setEnabled(entry && e.kind == 1);
  RmtSendBtn->setEnabled(entry && e.kind == 2);
  RmtFileDelBtn->setEnabled(entry && e.kind == 2);
}

void TMainfrm::OnRmtChangeDirBitBtnClick() {
  FtpListEntry e;
  if (!SelectedEntry(e) || e.kind != 1 || !IsSafeListedName(e.name)) return;
  for (QPushButton* b : RemoteButtons()) b->setEnabled(false);
  BusyCursor();
  ChangeRemoteDir(e.name);
  site_.remotePath = S(RemotePath->text());
  ListRemoteDir();
  NormalCursor();
  RmtRefreshDirBitBtn->setEnabled(true);
  RmtNewFolderBitBtn->setEnabled(true);
}

void TMainfrm::OnRmtFileListBoxDblClick() {
  FtpListEntry e;
  if (SelectedEntry(e) && e.kind == 1) OnRmtChangeDirBitBtnClick();
}

void TMainfrm::OnRmtUpOneDirBitBtnClick() {
  for (QPushButton* b : RemoteButtons()) b->setEnabled(false);
  ChangeRemoteDir("..");
  site_.remotePath = S(RemotePath->text());
  ListRemoteDir();
  NormalCursor();
  RmtRefreshDirBitBtn->setEnabled(true);
  RmtNewFolderBitBtn->setEnabled(true);
}

void TMainfrm::OnRmtRefreshDirBitBtnClick() {
  BusyCursor();
  StartRefresh(10);
}

void TMainfrm::OnRmtDeleteDirBitBtnClick() {
  FtpListEntry e;
  if (!SelectedEntry(e) || e.kind != 1 || !IsSafeListedName(e.name)) return;
  SaveRemoteButtons();
  for (QPushButton* b : RemoteButtons()) b->setEnabled(false);
  BusyCursor();
  FtpOpRequest op;
  op.kind = FtpOpRequest::RemoveDir;
  op.arg = e.name;
  const FtpOpResult r = RunOp(op);
  if (!r.ok) {
    NormalCursor();
    ShowResult(" RemoveDir Failure");
    ShowAlert(5, 3, 10000, true,
              Fmt("An error occured attempting to remove the directory:\n      \"%s\"\n  The reported error is:  %s\n",
                  e.name.c_str(), r.error.c_str()));
    RestoreRemoteButtons();
  } else {
    ShowResult(" RemoveDir Success");
    Log(Fmt("FTP Command Complete: RemoveDir success (%s)\n", e.name.c_str()));
  }
  StartRefresh(500);
}

void TMainfrm::RmtFileDelBtnClick() {
  FtpListEntry e;
  if (!SelectedEntry(e) || e.kind != 2 || !IsSafeListedName(e.name)) return;
  SaveRemoteButtons();
  for (QPushButton* b : RemoteButtons()) b->setEnabled(false);
  BusyCursor();
  FtpOpRequest op;
  op.kind = FtpOpRequest::Delete;
  op.arg = e.name;
  const FtpOpResult r = RunOp(op);
  if (!r.ok) {
    NormalCursor();
    ShowResult("Delete Failure");
    ShowAlert(5, 3, 10000, true,
              Fmt("An error occured attempting to delete Host file: \"%s\"\n  The reported error is:  %s\n",
                  e.name.c_str(), r.error.c_str()));
    RestoreRemoteButtons();
  } else {
    ShowResult(" Delete Success");
    Log(Fmt("FTP Command Complete: Delete success (%s)\n", e.name.c_str()));
  }
  StartRefresh(500);
}

void TMainfrm::OnRmtNewFolderBitBtnClick() {
  if (!PromptForm) return;
  PromptForm->ShowPrompt(
      this,
      [this](TPromptForm& p) {
        if (p.Result() == TPromptForm::ResultOk) NewRemoteFolder(p.Text());
        setEnabled(true);
      },
      false, 50, "", RemotePath->text(), " This name will be created at the current FTP directory:",
      "Enter the name of the new FTP Server Folder.", "New FTP Server Folder");
}

void TMainfrm::NewRemoteFolder(const QString& text) {
  std::string name = S(text);
  TrimBlanks(name);
  if (name.empty()) return;
  if (!IsSafeListedName(name)) {
    ShowAlert(5, 3, 10000, true,
              Fmt("An error occured attempting to make a directory:  \"%s\"\n  The reported error is:  %s\n",
                  name.c_str(), "The name holds a separator or a control character."));
    return;
  }
  std::string base = S(RemotePath->text());
  if (base.size() == 1) base.clear();
  const std::string full = base + (pathStyle_ ? "/" : "\\") + name;
  Log(Fmt("Attempting to create directory on FTP Server:\n     %s\n", full.c_str()));
  ShowResult(" Attempting mkdir");
  FtpOpRequest op;
  op.kind = FtpOpRequest::MakeDir;
  op.arg = name;
  const FtpOpResult r = RunOp(op);
  if (!r.ok) {
    ShowAlert(5, 3, 10000, true,
              Fmt("An error occured attempting to make a directory:  \"%s\"\n  The reported error is:  %s\n",
                  name.c_str(), r.error.c_str()));
    return;
  }
  ShowResult(" Successfull mkdir");
  Log(Fmt("Directory on Remote Host Created:\n     %s\n", full.c_str()));
  BusyCursor();
  StartRefresh(100);
}

void TMainfrm::OnLclNewFolderBitBtnClick() {
  if (!PromptForm) return;
  PromptForm->ShowPrompt(
      this,
      [this](TPromptForm& p) {
        if (p.Result() == TPromptForm::ResultOk) NewLocalFolder(p.Text());
        setEnabled(true);
      },
      false, 20, "", "", "", "Enter the name of the folder on the local system:",
      "Create A New Folder on Local System");
}

void TMainfrm::NewLocalFolder(const QString& text) {
  std::string name = S(text);
  TrimBlanks(name);
  if (name.empty()) return;
  std::error_code ec;
  if (!IsSafeListedName(name) || !std::filesystem::create_directory(std::filesystem::path(S(LocalDir())) / name, ec))
    dlg::Message(this, "Cannot create the entered folder.\n", "Folder Creation Error", dlg::Icon::Error);
  FillLocalLists();
}

QString TMainfrm::LocalDir() const { return CurrentPath->text(); }

void TMainfrm::SetLocalDirectory(const QString& dir) {
  CurrentPath->setText(QDir::cleanPath(dir));
  FillLocalLists();
}

void TMainfrm::FillLocalLists() {
  const QDir d(LocalDir());
  LclSelectDirListBox->clear();
  LclFileListBox->clear();
  if (d.absolutePath() != "/") LclSelectDirListBox->addItem("..");
  for (const QString& s : d.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
    LclSelectDirListBox->addItem(s);
  for (const QString& s : d.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) LclFileListBox->addItem(s);
  LclSendBtn->setEnabled(false);
}

void TMainfrm::OnLclSelectDirListBoxDblClick() {
  const QListWidgetItem* it = LclSelectDirListBox->currentItem();
  if (!it) return;
  SetLocalDirectory(QDir(LocalDir()).absoluteFilePath(it->text()));
}

void TMainfrm::OnLclFileListBoxChange() {
  LclSendBtn->setEnabled(LclFileListBox->currentRow() >= 0 && connected_ && !uploading_ && !downloading_);
}

void TMainfrm::OnRefreshDirBitBtnClick() { FillLocalLists(); }

void TMainfrm::UploadFile() {
  // The command-line job uploads through its sequence; this is the operator's Send.
  const QListWidgetItem* sel = LclFileListBox->currentItem();
  if (!sel || job_.Running()) return;
  const std::string local = (std::filesystem::path(S(LocalDir())) / S(sel->text())).string();
  const std::string remote = S(sel->text());
  uploading_ = true;
  stopRequested_ = false;
  uploadCancelled_ = false;
  Log(Fmt("File Upload Start, Please Wait (%s)...\n", remote.c_str()));
  uploadName_ = remote;
  SetButtonStates();
  std::error_code ec;
  OnC_IdFTPWorkBegin(FtpWorkMode::Write, static_cast<std::int64_t>(std::filesystem::file_size(local, ec)));
  FtpOpRequest op;
  op.kind = FtpOpRequest::Put;
  op.local = local;
  op.arg = remote;
  op.ascii = site_.asciiMode != 0;
  const FtpOpResult r = RunOp(op);
  if (r.ok) {
    OnC_IdFTPWorkEnd(FtpWorkMode::Write);
    return;
  }
  if (uploadCancelled_ || r.aborted) {
    uploadCancelled_ = true;
    OnC_IdFTPWorkEnd(FtpWorkMode::Write);
  } else {
    ShowAlert(5, 3, 10000, true,
              Fmt("An error occured attempting to upload file:\n      \"%s\"\n  The reported error is:  %s\n",
                  local.c_str(), r.error.c_str()));
    // The progress text would stand as if the transfer were still under way.
    ShowResult(" Upload Failure");
    uploading_ = false;
    SetButtonStates();
  }
  if (!r.accepted) {
    Log(Fmt("The server did not take the upload of %s on; nothing of it reached the server, and what the "
            "server holds was left as it was.\n",
            remote.c_str()));
    if (!closeRequested_) StartRefresh(500);
    return;
  }
  // What reached the server under the final name is not the file: removed where the
  // server still answers, also when the program is closing (the close waits for it).
  FtpOpRequest del;
  del.kind = FtpOpRequest::RemovePartial;
  del.arg = remote;
  del.sizeBefore = r.sizeBefore;
  del.ascii = op.ascii;
  const FtpOpResult d = RunOp(del);
  if (d.ok)
    Log(PartialRemovalText(remote, d.removal));
  else
    Log(Fmt("The partial file %s could not be removed from the server:  %s\n", remote.c_str(), d.error.c_str()));
  StartRefresh(500);
}

void TMainfrm::OnRmtSendBtnClick() {
  FtpListEntry e;
  if (!SelectedEntry(e) || e.kind != 2) return;
  if (!IsSafeListedName(e.name)) {
    ShowAlert(5, 3, 10000, true,
              Fmt("An error occured attempting to download file:\n      \"%s\"\n  The reported error is:  %s\n",
                  e.name.c_str(), "The name cannot be a local file name."));
    return;
  }
  SaveRemoteButtons();
  for (QPushButton* b : RemoteButtons()) b->setEnabled(false);
  const std::string local = (std::filesystem::path(S(LocalDir())) / e.name).string();
  downloading_ = true;
  stopRequested_ = false;
  downloadCancelled_ = false;
  downloadName_ = e.name;
  Log(Fmt("File Download Start, Please Wait (%s)...\n", e.name.c_str()));
  SetButtonStates();
  downloadSize_ = e.size;
  OnC_IdFTPWorkBegin(FtpWorkMode::Read, downloadSize_);
  FtpOpRequest op;
  op.kind = FtpOpRequest::Get;
  op.arg = e.name;
  op.local = local;
  op.ascii = site_.asciiMode != 0;
  const FtpOpResult r = RunOp(op);
  if (r.ok || downloadCancelled_ || r.aborted) {
    if (!r.ok) downloadCancelled_ = true;
    OnC_IdFTPWorkEnd(FtpWorkMode::Read);
    return;
  }
  ShowAlert(5, 3, 10000, true,
            Fmt("An error occured attempting to download file:\n      \"%s\"\n  The reported error is:  %s\n",
                e.name.c_str(), r.error.c_str()));
  ShowResult(" Download Failure");
  downloading_ = false;
  RestoreRemoteButtons();
  SetButtonStates();
}

void TMainfrm::OnC_IdFTPWorkBegin(FtpWorkMode mode, std::int64_t total) {
  if (mode == FtpWorkMode::Write) {
    uploadTotal_ = total;
    if (uploading_)
      ShowResult(QString("Uploading %1: 0 bytes of %2").arg(Q(uploadName_)).arg(static_cast<qulonglong>(total)));
  } else if (downloading_) {
    ShowResult(QString(" Downloading %1: 0 bytes of %2").arg(Q(downloadName_)).arg(static_cast<qulonglong>(downloadSize_)));
  }
}

void TMainfrm::OnC_IdFTPWork(FtpWorkMode mode, std::int64_t count) {
  if (mode == FtpWorkMode::Read && downloading_)
    ShowResult(QString(" Downloading %1: %2 bytes of %3")
                   .arg(Q(downloadName_)).arg(static_cast<qulonglong>(count)).arg(static_cast<qulonglong>(downloadSize_)));
  else if (mode == FtpWorkMode::Write && uploading_)
    ShowResult(QString(" Uploading %1: %2 bytes of %3")
                   .arg(Q(uploadName_)).arg(static_cast<qulonglong>(count)).arg(static_cast<qulonglong>(uploadTotal_)));
  if (stopRequested_) {
    stopRequested_ = false;
    if (uploading_) uploadCancelled_ = true;
    if (downloading_) downloadCancelled_ = true;
    worker_->Abort();
  }
}

void TMainfrm::OnC_IdFTPWorkEnd(FtpWorkMode mode) {
  if (mode == FtpWorkMode::Read) {
    if (!downloading_) return;
    if (downloadCancelled_) {
      ShowResult(" Download Canceled");
      Log("FTP Command Terminated: Canceled by Operator.\n");
    } else {
      ShowResult(" Download success");
      Log("FTP Command Complete: Download success.\n");
    }
    downloading_ = false;
    SetButtonStates();
    RestoreRemoteButtons();
    FillLocalLists();
    return;
  }
  if (!uploading_) return;
  ShowResult(uploadCancelled_ ? " Upload Canceled" : " Upload success");
  Log(uploadCancelled_ ? "FTP Command Terminated: Canceled by Operator.\n" : "FTP Command Complete: Upload success.\n");
  uploading_ = false;
  SetButtonStates();
  BusyCursor();
  StartRefresh(500);
}

void TMainfrm::OnAbortXFrBitBtnClick() {
  // Only a running transfer can be stopped; a click that comes after its end stops nothing.
  if (!uploading_ && !downloading_) {
    SetButtonStates();
    return;
  }
  stopRequested_ = true;
  if (uploading_) {
    if (job_.Running()) {
      stopRequested_ = false;
      job_.Stop();
      return;
    }
    uploadCancelled_ = true;
    worker_->Abort();
    Log("User Aborted File Upload.\n");
  } else if (downloading_) {
    Log("User Aborted File Download.\n");
    downloadCancelled_ = true;
    worker_->Abort();
    FillLocalLists();
  }
  SetButtonStates();
}

void TMainfrm::OnConnectButtonClick() {
  if (!connectForm_) return;
  connectForm_->SetConnectMode(true);
  connectForm_->show();
}

void TMainfrm::OnDisconnectButtonClick() {
  if (job_.Running()) {
    // The automatic job's connection: the job stops (and fails) and disconnects itself.
    Log("Disconnecting from Host...\n");
    job_.Stop();
    return;
  }
  ShowDisconnected();
  SetButtonStates();
  Log("Disconnecting from Host...\n");
  FtpOpRequest op;
  op.kind = FtpOpRequest::Disconnect;
  RunOp(op);
  interactiveConnected_ = false;
  OnC_IdFTPStatus(FtpStatus::Disconnected, {});
}

void TMainfrm::OnExitMenuItemClick() { close(); }

void TMainfrm::OnFTPHostSitesMenuItemClick() {
  if (!connectForm_) return;
  connectForm_->SetConnectMode(false);
  connectForm_->show();
}

void TMainfrm::OnOptionsMenuItemClick() {
  if (configForm_) configForm_->show();
}

void TMainfrm::OnAboutMenuItemClick() {
  if (aboutBox_) aboutBox_->show();
}

void TMainfrm::OnCmdLineOptMenuItemClick() {
  if (helpWin_) helpWin_->show();
}
