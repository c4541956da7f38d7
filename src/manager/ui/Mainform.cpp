#include "manager/ui/Mainform.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSoundEffect>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <cmath>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "common/Diagnost.h"
#include "common/Utility.h"
#include "common/ui/Aboutwin.h"
#include "common/ui/Alrt_win.h"
#include "common/ui/Diag_win.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Rxtblcfw.h"
#include "common/ui/Snsrposw.h"
#include "common/Spcpaste.h"
#include "common/ui/Tmsg_win.h"
#include "common/ui/Winutil.h"
#include "manager/Mgrutil.h"
#include "manager/Settings.h"
#include "manager/Xfersvc.h"
#include "manager/ui/Linkwins.h"
#include "manager/ui/Mainlink.h"
#include "platform/Clock.h"
#include "platform/Files.h"

TMainfrm* Mainfrm = nullptr;

namespace fs = std::filesystem;

namespace {

const char kMenuPath[] = "\"Configuration | Miscellaneous.\"\n";

QPixmap Disc(QColor fill, int size, QColor rim = Qt::black) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(rim);
  p.setBrush(fill);
  p.drawEllipse(1, 1, size - 3, size - 3);
  return pm;
}

QPixmap LogoPixmap(int kind, int w, int h) {
  QPixmap pm(w, h);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF globe(w / 2.0 - 14, h / 2.0 - 14, 28, 28);
  p.setPen(QPen(QColor(0, 40, 120), 1.5));
  p.setBrush(QColor(60, 120, 220));
  p.drawEllipse(globe);
  p.drawLine(QPointF(globe.left(), globe.center().y()), QPointF(globe.right(), globe.center().y()));
  p.drawEllipse(globe.adjusted(8, 0, -8, 0));
  if (kind == 1) {  // warning: yellow triangle over the globe
    QPainterPath t;
    t.moveTo(w / 2.0, 2);
    t.lineTo(w - 4, h - 3);
    t.lineTo(4, h - 3);
    t.closeSubpath();
    p.setBrush(Qt::yellow);
    p.setPen(QPen(Qt::black, 1.5));
    p.drawPath(t);
    p.setFont(QFont("Arial", 14, QFont::Bold));
    p.drawText(QRectF(0, 8, w, h - 8), Qt::AlignCenter, "!");
  } else if (kind == 2) {  // alert: red disc with a bar
    p.setBrush(Qt::red);
    p.setPen(QPen(Qt::black, 1.5));
    p.drawEllipse(QRectF(3, 3, w - 6, h - 6));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(w / 2.0 - 10, h / 2.0 - 3, 20, 6));
  }
  return pm;
}

bool FileExists(const std::string& p) { return !p.empty() && CheckFileExists(p); }

}  // namespace

// ======================================================================================
// Construction

TMainfrm::TMainfrm(const std::vector<std::string>& args, const fs::path& sideDirOverride,
                   QWidget* parent)
    : QMainWindow(parent) {
  Mainfrm = this;
  host::Install(this);
  BuildControls();

  // Members that live as long as the window; the lists are the link folder's managers.
  phoneList = MakePhoneListFile();
  modemList = MakeModemListFile();
  clipboard = std::make_unique<QtSpcClipboard>();
  specialPaste = std::make_unique<cSpecialPaste>(*clipboard);

  ResetSettings();
  job.Clear();
  UseCommPortFactory({});

  SetReceiverMenus(3);
  CheckFonts();
  UpdatePortStatusPanel();

  FormSideFileNames(args.empty() ? fs::path() : fs::path(args[0]));
  if (!sideDirOverride.empty()) {
    sideDir = sideDirOverride;
    FormSideFileNames(programPath);
  }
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
    job.jobGiven = false;
    saveSettings = false;
    cmdLineError_ = true;
    QTimer::singleShot(0, this, [this] { close(); });
  }
  if (!settingsLoaded_) job.jobGiven = false;
  InstallBackgroundPicture();
}

TMainfrm::~TMainfrm() {
  linkCtl_.reset();
  for (auto& s : slots_) {
    delete s.window;
    s.window = nullptr;
  }
  if (DiagMessageWin == diagWin_) DiagMessageWin = nullptr;
  specialPaste.reset();
  modemList.reset();
  phoneList.reset();
  host::Install(nullptr);
  if (Mainfrm == this) Mainfrm = nullptr;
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
  TopStatusBar->setFixedHeight(56);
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
  QHBoxLayout* row = row1;
  auto makeBar = [&](const char* name) {
    auto* tb = new QToolBar(name, TopStatusBar);
    tb->setObjectName(name);
    tb->setIconSize(QSize(18, 18));
    tb->setToolButtonStyle(Qt::ToolButtonIconOnly);
    row->addWidget(tb);
    return tb;
  };
  auto tool = [&](QToolBar* tb, const char* name, const char* hint, QColor colour, QAction* menu) {
    auto* a = tb->addAction(QIcon(Disc(colour, 18, QColor(40, 40, 40))), hint);
    a->setObjectName(name);
    a->setToolTip(hint);
    if (menu) connect(a, &QAction::triggered, menu, &QAction::trigger);
    return a;
  };
  FileToolBar1 = makeBar("FileToolBar1");
  ToolDialButton = tool(FileToolBar1, "ToolDialButton", "Dial a remote site", QColor(80, 160, 80), ConnectMenuItem);
  ToolDisconnectButton = tool(FileToolBar1, "ToolDisconnectButton", "Disconnect from receiver", QColor(200, 80, 80), HangMdmMenuItem);
  File2ToolBar = makeBar("File2ToolBar");
  ToolPollBaudButton = tool(File2ToolBar, "ToolPollBaudButton", "Poll Receiver BAUD (i.e., find its communication speed)", QColor(230, 180, 60), PollRcvrMenuItem);
  ToolTermWinButton = tool(File2ToolBar, "ToolTermWinButton", "Show the Terminal Window", QColor(60, 60, 60), TermWinMenuItem);
  ReceiverInfoToolBar = makeBar("ReceiverInfoToolBar");
  ToolDiagWinButton = tool(ReceiverInfoToolBar, "ToolDiagWinButton", "View Diagnostic Message Window", QColor(240, 240, 240), DiagnoticMsgsMenuItem);
  ToolChanSumButton = tool(ReceiverInfoToolBar, "ToolChanSumButton", "View Channel Summary Window", QColor(90, 150, 230), nullptr);
  ToolECEFPosButton = tool(ReceiverInfoToolBar, "ToolECEFPosButton", "View ECEF (i.e., X, Y, Z) Position Window", QColor(90, 200, 200), nullptr);
  ToolGeodPosButton = tool(ReceiverInfoToolBar, "ToolGeodPosButton", "View Geodetic (i.e., Lat., Lon., Ht.) Position Window", QColor(90, 200, 120), nullptr);
  ToolRxrInfoButton = tool(ReceiverInfoToolBar, "ToolRxrInfoButton", "View Receiver Information Window", QColor(180, 120, 220), nullptr);
  ToolRTCMStatButton = tool(ReceiverInfoToolBar, "ToolRTCMStatButton", "View RTCM Status", QColor(220, 140, 90), nullptr);
  ToolSatVisButton = tool(ReceiverInfoToolBar, "ToolSatVisButton", "View Satellite Visibility Window", QColor(250, 220, 90), nullptr);
  row1->addStretch(1);
  row = row2;
  ReceiverSettingsToolBar = makeBar("ReceiverSettingsToolBar");
  RcvrFilesToolButton = tool(ReceiverSettingsToolBar, "RcvrFilesToolButton", "Receiver Files", QColor(120, 90, 60), RcvrFilesMenuItem);
  RcvrWebToolButton = tool(ReceiverSettingsToolBar, "RcvrWebToolButton", "Receiver Network Configuration (iHLTV receiver ONLY!!!)", QColor(60, 120, 160), nullptr);
  RcvrClockSetToolButton = tool(ReceiverSettingsToolBar, "RcvrClockSetToolButton", "Receiver Clock Settings", QColor(200, 200, 200), nullptr);
  RcvrPortSetToolButton = tool(ReceiverSettingsToolBar, "RcvrPortSetToolButton", "Receiver Port Settings", QColor(150, 150, 90), nullptr);
  RcvrPosSetToolButton = tool(ReceiverSettingsToolBar, "RcvrPosSetToolButton", "Receiver Position Settings", QColor(90, 200, 120), nullptr);
  RcvrSessSetToolButton = tool(ReceiverSettingsToolBar, "RcvrSessSetToolButton", "Programmed Receiver Sessions", QColor(160, 90, 160), nullptr);
  RcvrPrjSetToolButton = tool(ReceiverSettingsToolBar, "RcvrPrjSetToolButton", "Receiver Project Information Settings", QColor(90, 90, 200), nullptr);
  RcvrRecSetToolButton = tool(ReceiverSettingsToolBar, "RcvrRecSetToolButton", "Receiver Recording Controls", QColor(220, 60, 60), nullptr);
  RcvrRTCMSetToolButton = tool(ReceiverSettingsToolBar, "RcvrRTCMSetToolButton", "Receiver RTCM Settings", QColor(220, 140, 90), RTCMSetupMenuItem);
  RcvrTrackSetToolButton = tool(ReceiverSettingsToolBar, "RcvrTrackSetToolButton", "Receive Satellite Tracking Controls", QColor(250, 220, 90), nullptr);
  LocalConfigToolBar = makeBar("LocalConfigToolBar");
  LclPortToolButton = tool(LocalConfigToolBar, "LclPortToolButton", "Configure Local Computer Communications", QColor(130, 130, 130), PortMenuItem);
  MdmConfigToolButton = tool(LocalConfigToolBar, "MdmConfigToolButton", "Configure Local Computer Modems", QColor(100, 100, 160), ModemMenuItem);
  PhoneListToolButton = tool(LocalConfigToolBar, "PhoneListToolButton", "Edit Local Phone List", QColor(60, 160, 60), PhoneListMenuItem);
  RINEXToolButton = tool(LocalConfigToolBar, "RINEXToolButton", "Edit RINEX Site/Header Tables", QColor(200, 160, 60), RINEXSiteMenuItem);
  PostDownloadToolButton = tool(LocalConfigToolBar, "PostDownloadToolButton", "Edit Post-Download Commands", QColor(160, 60, 60), PostCmdsEditMenuItem);
  row2->addStretch(1);
  // Tool buttons whose menu items sit in sub-menus open the same windows directly.
  const std::pair<QAction*, const char*> statusButtons[] = {
      {ToolChanSumButton, "TRcvrTrackingStatWin"}, {ToolECEFPosButton, "TEcefPosWin"},
      {ToolGeodPosButton, "TGeodPosWin"},          {ToolRxrInfoButton, "TRcvrInfoWin"},
      {ToolRTCMStatButton, "TRTCMStatWin"},        {ToolSatVisButton, "TVisibilityForm"}};
  for (const auto& [button, form] : statusButtons) {
    const std::string f = form;
    connect(button, &QAction::triggered, this, [this, f] { OpenStatusWindow(f); });
  }
  const std::pair<QAction*, const char*> settingButtons[] = {
      {RcvrWebToolButton, "TSetWebServWin"},      {RcvrClockSetToolButton, "TRcvrClockWin"},
      {RcvrPortSetToolButton, "TRcvrCommSetWin"}, {RcvrPosSetToolButton, "TSetPositionWin"},
      {RcvrSessSetToolButton, "TSessProgWin"},    {RcvrPrjSetToolButton, "TSetProjectWin"},
      {RcvrRecSetToolButton, "TSetRecParamWin"},  {RcvrTrackSetToolButton, "TRcvrSetSatsWin"}};
  for (const auto& [button, form] : settingButtons) {
    const std::string f = form;
    const bool front = f != "TSessProgWin";
    connect(button, &QAction::triggered, this, [this, f, front] { OpenForm(f, true, front); });
  }

  DSRCTSPanel = new QFrame(TopStatusBar);
  DSRCTSPanel->setObjectName("DSRCTSPanel");
  DSRCTSPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  DSRCTSPanel->setToolTip("Both are green when connected and normal");
  DSRCTSPanel->resize(100, 40);
  auto led = [&](const char* name, QColor c, int x, int y) {
    auto* l = new QLabel(DSRCTSPanel);
    l->setObjectName(name);
    l->setPixmap(Disc(c, 14));
    l->setGeometry(x, y, 14, 14);
    return l;
  };
  (new QLabel("DSR:", DSRCTSPanel))->setGeometry(6, 4, 40, 16);
  (new QLabel("CTS:", DSRCTSPanel))->setGeometry(6, 21, 40, 16);
  DSROnLed = led("DSROnLed", Qt::green, 70, 5);
  DSROffLed = led("DSROffLed", QColor(90, 0, 0), 70, 5);
  CTSOnLed = led("CTSOnLed", Qt::green, 70, 22);
  CTSOffLed = led("CTSOffLed", QColor(90, 0, 0), 70, 22);
  DSROffLed->raise();
  CTSOffLed->raise();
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

  MainMediaPlayer = new QSoundEffect(this);

  auto timer = [&](int ms, void (TMainfrm::*slot)()) {
    auto* t = new QTimer(this);
    t->setInterval(ms);
    connect(t, &QTimer::timeout, this, slot);
    return t;
  };
  PacketTimer = timer(200, &TMainfrm::OnPacketTimerTick);
  VisualAlertTimer = timer(200, &TMainfrm::OnVisualAlertTimerTick);
  DutyCycleTimer = timer(200, &TMainfrm::OnDutyCycleTimerTick);
  CloseFormTimer = timer(100, &TMainfrm::OnCloseFormTimerTick);
}

void TMainfrm::BuildIndicator() {
  LogoPanel = new QFrame(TopStatusBar);
  LogoPanel->setObjectName("LogoPanel");
  LogoPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  LogoPanel->resize(46, 44);
  auto image = [&](const char* name, const QPixmap& pm, QRect r) {
    auto* l = new QLabel(LogoPanel);
    l->setObjectName(name);
    l->setPixmap(pm);
    l->setGeometry(r);
    return l;
  };
  const QRect full(3, 3, 40, 38);
  LogoMainImage = image("LogoMainImage", LogoPixmap(0, 40, 38), full);
  LogoWarnImage = image("LogoWarnImage", LogoPixmap(1, 40, 38), full);
  LogoAlertImage = image("LogoAlertImage", LogoPixmap(2, 40, 38), full);
  // Eight small globes along an arc: one turn of the "link open" animation.
  for (int i = 0; i < 8; ++i) {
    const double a = M_PI * (1.0 - i / 7.0);
    QPixmap pm = LogoPixmap(0, 40, 38);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 230, 80));
    p.setPen(Qt::black);
    p.drawEllipse(QPointF(20 + 16 * std::cos(a), 19 - 15 * std::sin(a) + 4), 4, 4);
    LogoGBallImage[i] = image(qPrintable(QString("LogoGBall%1Image").arg(i + 1)), pm, full);
    LogoGBallImage[i]->hide();
  }
  LogoWarnImage->hide();
  LogoAlertImage->hide();
  BringIndicatorToFront(LogoMainImage);
}

void TMainfrm::BuildMenus() {
  QMenuBar* mb = menuBar();
  mb->setObjectName("MainMenu");
  auto item = [&](QMenu* m, const char* name, const char* caption, void (TMainfrm::*slot)()) {
    QAction* a = m->addAction(caption);
    a->setObjectName(name);
    if (slot) connect(a, &QAction::triggered, this, slot);
    return a;
  };
  FileMenu = mb->addMenu("&File");
  ConnectMenuItem = item(FileMenu, "ConnectMenuItem", "&Dial", nullptr);
  connect(ConnectMenuItem, &QAction::triggered, this, [this] { OpenForm("TPhoneListForm", true, false); });
  HangMdmMenuItem = item(FileMenu, "HangMdmMenuItem", "D&isconnect Modem", nullptr);
  connect(HangMdmMenuItem, &QAction::triggered, this, [this] {
    if (link.closeCommLink) link.closeCommLink();
    if (link.openCommPort) link.openCommPort(GetAutoDtctRcvr() != 0);
  });
  PollRcvrMenuItem = item(FileMenu, "PollRcvrMenuItem", "&Poll Receiver Baud",
                          &TMainfrm::OnPollRcvrMenuItemClick);
  TermWinMenuItem = item(FileMenu, "TermWinMenuItem", "&Terminal  Window", nullptr);
  connect(TermWinMenuItem, &QAction::triggered, this, [this] { OpenForm("TTerminalWin", false, true); });
  FileMenu->addSeparator();
  ExitMenuItem = item(FileMenu, "ExitMenuItem", "E&xit", &TMainfrm::OnExitMenuItemClick);

  ViewMenu = mb->addMenu("&View");
  DiagnoticMsgsMenuItem = item(ViewMenu, "DiagnoticMsgsMenuItem", "&Diagnotic Messges", &TMainfrm::OnDiagnoticMsgsMenuItemClick);
  QMenu* status = ViewMenu->addMenu("Receiver &Status");
  struct StatusItem {
    const char* caption;
    const char* form;
  };
  const StatusItem statusItems[] = {{"&Channel Summary", "TRcvrTrackingStatWin"},
                                    {"&ECEF Position", "TEcefPosWin"},
                                    {"&Geodetic Position", "TGeodPosWin"},
                                    {"&Receiver Information", "TRcvrInfoWin"},
                                    {"R&TCM Status", "TRTCMStatWin"},
                                    {"&Visibility Plot", "TVisibilityForm"}};
  for (const auto& s : statusItems) {
    QAction* a = status->addAction(s.caption);
    const std::string form = s.form;
    connect(a, &QAction::triggered, this, [this, form] { OpenStatusWindow(form); });
    if (std::string(s.form) == "TRTCMStatWin" || std::string(s.form) == "TVisibilityForm")
      receiverTypeItems.push_back(a);
  }

  ReceiverMenu = mb->addMenu("&Receiver");
  ReceiverMenu->addMenu(status)->setText("View Receiver Status");
  RcvrFilesMenuItem = item(ReceiverMenu, "RcvrFilesMenuItem", "&Files", &TMainfrm::OnRcvrFilesMenuItemClick);
  ResetRcvrMenuItem = item(ReceiverMenu, "ResetRcvrMenuItem", "&Reset Receiver", nullptr);
  connect(ResetRcvrMenuItem, &QAction::triggered, this, [this] { OpenForm("TRcvrResetsWin", true, false); });
  FirmwareUpldMenuItem = item(ReceiverMenu, "FirmwareUpldMenuItem", "&Upload Firmware", &TMainfrm::OnFirmwareUpldMenuItemClick);
  QMenu* settings = ReceiverMenu->addMenu("&Settings");
  const StatusItem settingItems[] = {{"Cl&ock Parameters", "TRcvrClockWin"},
                                     {"&Network Settings (iHLTV)", "TSetWebServWin"},
                                     {"Port &Settings", "TRcvrCommSetWin"},
                                     {"&Position (Fixed)", "TSetPositionWin"},
                                     {"Pro&gram Sessions", "TSessProgWin"},
                                     {"Project &Information", "TSetProjectWin"},
                                     {"&Recording Controls", "TSetRecParamWin"},
                                     {"Satellite &Tracking", "TRcvrSetSatsWin"}};
  for (const auto& s : settingItems) {
    QAction* a = settings->addAction(s.caption);
    const std::string form = s.form;
    const bool front = form != "TSessProgWin";
    connect(a, &QAction::triggered, this, [this, form, front] { OpenForm(form, true, front); });
    receiverTypeItems.push_back(a);
  }
  RTCMSetupMenuItem = settings->addAction("RT&CM Setup");
  RTCMSetupMenuItem->setObjectName("RTCMSetupMenuItem");
  connect(RTCMSetupMenuItem, &QAction::triggered, this, &TMainfrm::OnRTCMSetupMenuItemClick);
  receiverTypeItems.push_back(RTCMSetupMenuItem);
  receiverTypeItems.push_back(ResetRcvrMenuItem);
  receiverTypeItems.push_back(FirmwareUpldMenuItem);

  ConfigMenu = mb->addMenu("&Configuration");
  PortMenuItem = item(ConfigMenu, "PortMenuItem", "&Port Settings", nullptr);
  connect(PortMenuItem, &QAction::triggered, this, [this] { OpenForm("TCommsConfigWin", true, false); });
  ModemMenuItem = item(ConfigMenu, "ModemMenuItem", "&Modem Settings", nullptr);
  connect(ModemMenuItem, &QAction::triggered, this, [this] { OpenForm("TModemConfigWin", true, false); });
  PhoneListMenuItem = item(ConfigMenu, "PhoneListMenuItem", "P&hone List", nullptr);
  connect(PhoneListMenuItem, &QAction::triggered, this, [this] { OpenForm("TPhoneListForm", true, false); });
  RINEXSiteMenuItem = item(ConfigMenu, "RINEXSiteMenuItem", "&RINEX Site/Header Tables", &TMainfrm::OnRINEXSiteMenuItemClick);
  PostCmdsEditMenuItem = item(ConfigMenu, "PostCmdsEditMenuItem", "&Edit Post-Download Commands", &TMainfrm::OnPostCmdsEditMenuItemClick);
  Miscellaneous1 = item(ConfigMenu, "Miscellaneous1", "M&iscellaneous", &TMainfrm::OnMiscellaneous1Click);

  HelpMenu = mb->addMenu("&Help");
  HelpAboutMenuItem = item(HelpMenu, "HelpAboutMenuItem", "&About", &TMainfrm::OnHelpAboutMenuItemClick);
  CmdLineMenuItem = item(HelpMenu, "CmdLineMenuItem", "&Command-Line Options", &TMainfrm::OnCmdLineMenuItemClick);
}

void TMainfrm::CheckFonts() {
  const QStringList families = QFontDatabase::families();
  auto has = [&](const char* name, const char* standIn) {
    for (const QString& f : families)
      if (f.compare(name, Qt::CaseInsensitive) == 0 || f.compare(standIn, Qt::CaseInsensitive) == 0)
        return true;
    return false;
  };
  if (!has("Courier New", "Liberation Mono"))
    dlg::Message(this,
                 "This program is designed to use the Courier New\nfont which is not installed on "
                 "your computer.\nFor proper window displays, please install that font!",
                 "WARNING: Missing Font", dlg::Icon::Error);
  if (!has("Arial", "Liberation Sans"))
    dlg::Message(this,
                 "This program is designed to use the Arial\nfont which is not installed on your "
                 "computer.\nFor proper window displays, please install that font!",
                 "WARNING: Missing Font", dlg::Icon::Error);
}

void TMainfrm::FormSideFileNames(const fs::path& program) {
  std::error_code ec;
  programPath = program.empty() ? fs::path("Tolvamir") : fs::absolute(program, ec);
  programDir = programPath.parent_path();
  programName = programPath.stem().string();
  if (programName.empty()) programName = "Tolvamir";
  if (sideDir.empty()) {
    sideDir = ::access(programDir.c_str(), W_OK) == 0 ? programDir : plat::SideFileDir(programName);
  }
  // An existing side file is found whatever the case of its name.
  auto side = [&](const char* ext) {
    const std::string name = programName + ext;
    if (auto found = plat::FindNoCase(sideDir, name)) return *found;
    return sideDir / name;
  };
  iniPath = side(".INI");
  bmpPath = side(".BMP");
  phoneListPath = side(".PNM");
  modemListPath = side(".MDM");
  rxhPath = side(".RXH");
}

void TMainfrm::LoadSettingsFile() {
  int lineNo = 0;
  if (LoadSettings(iniPath, lineNo)) return;
  settingsLoaded_ = false;
  if (lineNo < 0) {
    dlg::Message(this,
                 QString("A default set of parameters will be used and written the file %1.INI.")
                     .arg(QString::fromStdString(programName)),
                 "ERROR: Could not open configuration (.INI) file.", dlg::Icon::Error);
    // A file that exists but cannot be read is the operator's: it is not replaced.
    if (plat::PathExists(iniPath)) {
      saveSettings = false;
      return;
    }
    ResetSettings();
    WriteFreshSettings(iniPath);
    return;
  }
  const bool yes = dlg::AskYesNo(
      this,
      QString("The configuration file (%1.INI) contains erroneous data.\n\nWould you like to "
              "overwrite the configuration file using\nvalid parameters?\n\n")
          .arg(QString::fromStdString(programName)),
      "ERROR in reading configuration file.", dlg::Icon::Error);
  if (yes) {
    WriteFreshSettings(iniPath);
  } else {
    saveSettings = false;
    FreeSettingsLayout();
  }
}

void TMainfrm::SetDefaultPaths() {
  const std::string d = programDir.string();
  SetOutputPath((programDir / "Data").string());
  SetFirmwarePath(d);
  SetScriptUpldPath(d);
  SetWarningSoundFile((programDir / "Warning" / "Gong.wav").string());
  SetAlertSoundFile((programDir / "Warning" / "jfdanger.wav").string());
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
  phoneListSaveAllowed = LoadList(*phoneList, phoneListPath, "phone",
                                  "Cannot allocate enough memory to support phone list from file\n%1");
}

void TMainfrm::LoadModemList() {
  modemListSaveAllowed = LoadList(*modemList, modemListPath, "modem",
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
  SaveList(*phoneList, phoneListSaveAllowed, phoneListPath, "ERROR writing phone list file");
}

void TMainfrm::SaveModemList() {
  SaveList(*modemList, modemListSaveAllowed, modemListPath, "ERROR writing modem list file");
}

// ======================================================================================
// First show and close

void TMainfrm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (!firstShown_) {
    firstShown_ = true;
    QTimer::singleShot(0, this, &TMainfrm::OnMainWinShow);
  }
}

void TMainfrm::ApplyPlacement(QWidget* w, const WindowPlacementRec& p) {
  if (p.IsSet()) w->setGeometry(p.left, p.top, p.width, p.height);
}

void TMainfrm::OnMainWinShow() {
  firstShown_ = true;
  if (startedUp_) return;  // the first show only
  startedUp_ = true;
  const WindowPlacementRec mp = GetMainWinPlacement();
  ApplyPlacement(this, mp);
  if (mp.flag) showMaximized();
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

  if (GetTermWinSettings().placement.flag && !job.jobGiven) OpenForm("TTerminalWin", false, false);
  if (GetDiagWinPlacement().flag) OpenDiagWindow();
  if (GetShowStwinOnStrt() && !job.jobGiven) {
    const std::pair<const char*, WindowPlacementRec> reopen[] = {
        {"TRcvrInfoWin", GetRcvrInfoWinPlacement()}, {"TRcvrTrackingStatWin", GetChanSumWinPlacement()},
        {"TGeodPosWin", GetGeoPosWinPlacement()},     {"TEcefPosWin", GetEcefWinPlacement()},
        {"TVisibilityForm", GetSvVisWinPlacement()},  {"TRTCMStatWin", GetRtcmStatWinPlacement()}};
    for (const auto& [form, p] : reopen)
      if (p.flag) OpenStatusWindow(form);
  }

  if (!CheckDirectoryExists(GetOutputPath())) {
    dlg::Message(this,
                 QString("The Output directory does not exist. To correct\nthis problem, select ") + kMenuPath,
                 "ERROR in Output Path.", dlg::Icon::Warning);
  } else {
    OpenDailyLog();
  }
  if (GetPlayWarningSnd() && !FileExists(GetWarningSoundFile()))
    dlg::Message(this,
                 QString("The WARNING sound file does not exist. To correct\nthis problem, select ") + kMenuPath,
                 "WARNING: missing sound file.", dlg::Icon::Warning);
  if (GetPlayAlertSound() && !FileExists(GetAlertSoundFile()))
    dlg::Message(this,
                 QString("The ALERT sound file does not exist. To correct\nthis problem, select ") + kMenuPath,
                 "WARNING: missing sound file.", dlg::Icon::Warning);

  ShowAlert(host::kAllAlertSlots, host::AlertIdle, -1, std::string());
  UpdateLineStatus(true);
  DutyCycleTimer->start();
  PollRcvrMenuItem->setEnabled(true);
  ToolPollBaudButton->setEnabled(true);

  if (link.openCommPort && link.openCommPort(GetAutoDtctRcvr() && !job.jobGiven))
    ShowAlert(host::kAllAlertSlots, host::AlertNormal, -1, std::string());

  if (auto* rinex = qobject_cast<TRinexTblCfgWin*>(Form("TRinexTblCfgWin"))) {
    rinex->SetActivityCallback([this] { ResetIdleTimer(); });
    rinex->SetHeaderFilePath(rxhPath);
  }
  PostCmdsEditMenuItem->setEnabled(true);
  PostDownloadToolButton->setEnabled(true);

  if (job.jobGiven) {
    saveSettings = false;
    RunCommandLineJob();
  }
}

void TMainfrm::closeEvent(QCloseEvent* e) {
  if (OnMainClose()) {
    e->accept();
  } else {
    e->ignore();
  }
}

bool TMainfrm::OnMainClose() {
  if (!closeAllowed) {
    CloseFormTimer->start();
    return false;
  }
  const bool modemAsk = modemConnected && !job.jobGiven;
  if ((receiverFileDownloadActive || firmwareUploadActive || modemAsk) && !noQuestion &&
      !firmwareUploadEnded) {
    QString caption;
    if (firmwareUploadActive) caption = "Currently Uploading Firmware To Receiver";
    else if (receiverFileDownloadActive) caption = "Currently Logging Data";
    else caption = "Currently Connected Remotely";
    if (!dlg::AskYesNo(this, "Are you sure you would like to exit?", caption, dlg::Icon::Warning)) {
      closing = false;
      return false;
    }
  }
  if (link.sendNmeaOff) link.sendNmeaOff();
  if (modemConnected) CloseStatusWindows();
  closing = true;
  StopPacketTimer();
  DutyCycleTimer->stop();
  if (link.closeCommLink) link.closeCommLink();
  SyncLinkState();

  SavePhoneList();
  SaveModemList();

  // Window positions.
  for (const char* form : {"TTerminalWin", "TRcvrInfoWin", "TRcvrTrackingStatWin", "TGeodPosWin",
                           "TEcefPosWin", "TRTCMStatWin", "TVisibilityForm"})
    if (QWidget* w = Form(form)) QMetaObject::invokeMethod(w, "SaveWindowPlacement", Qt::DirectConnection);
  if (diagWin_) diagWin_->SaveWindowPlacement();
  WindowPlacementRec mp;
  mp.flag = isMaximized() ? 1 : 0;
  const QRect g = isMaximized() ? normalGeometry() : geometry();
  mp.left = g.x();
  mp.top = g.y();
  mp.width = g.width();
  mp.height = g.height();
  SetMainWinPlacement(mp);

  if (saveSettings) SaveSettings(iniPath);
  FreeSettingsLayout();

  TransferServices().CloseVisibleWindows();
  for (const char* form : {"TRcvrFilesWin", "TRcvrResetsWin", "TSessProgWin", "TFirmwareUpldWin",
                           "TRcvrCommSetWin", "TSetPositionWin", "TSetProjectWin", "TSetRecParamWin",
                           "TRTCMCfgWin", "TRcvrSetSatsWin", "TCommsConfigWin", "TModemConfigWin",
                           "TPhoneListForm", "TAboutBox", "TCmdLineHelpWin"})
    if (QWidget* w = Form(form); w && w->isVisible()) w->close();
  RemoveBackgroundPicture();
  CloseDailyLog(false);
  return true;
}

void TMainfrm::OnCloseFormTimerTick() {
  ++closeTicks_;
  if (closeTicks_ < 5) return;
  if (TransferServices().ConversionBusy() || firmwareUploadActive) return;
  // A command-line error stays on screen until its alert is acknowledged or expires.
  if (cmdLineError_ && slots_[kCmdLineAlertSlot].window) return;
  closeAllowed = true;
  CloseFormTimer->stop();
  closing = true;
  if (!close()) {
    closing = false;
    closeAllowed = false;
  }
}

void TMainfrm::OnExitMenuItemClick() { close(); }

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
  if (isMinimized() && !minimised) OnAppMinimize();
  else if (!isMinimized() && minimised) OnAppRestore();
}

void TMainfrm::OnAppMinimize() { minimised = true; }

void TMainfrm::OnAppRestore() {
  minimised = false;
  TransferServices().CompleteDeferredCloses();
}

// ======================================================================================
// Alerts and indicator

void TMainfrm::ShowAlert(int slot, int level, int durationMs, const std::string& text) {
  if (slot == host::kAllAlertSlots) {
    // Windows first: a closing window sets its slot back to Normal, and every slot is to
    // end at the given level.
    for (auto& s : slots_)
      if (s.window && !s.window->IsClosing()) CloseAlertWindow(s.window);
    for (auto& s : slots_) s.level = level;
    SetAlertIndicator(level);
    return;
  }
  if (slot < 0 || slot >= kAlertSlots) return;
  AlertSlot& s = slots_[slot];
  if (level == host::AlertIdle || level == host::AlertNormal) {
    if (s.window) {
      s.level = level;
      if (!s.window->IsClosing()) CloseAlertWindow(s.window);
    }
  } else if (level == host::AlertWarning || level == host::AlertAlert) {
    s.level = level;
    if (!s.window) {
      s.window = new TAlertWin(this);
      s.window->ShowAlert(slot, level, durationMs, QString::fromStdString(text));
      if (s.window) s.window->show();
    }
  }
  RecomputeIndicator();
}

void TMainfrm::RecomputeIndicator() {
  int top = host::AlertIdle;
  for (const auto& s : slots_) top = std::max(top, s.level);
  if (top != indicatorLevel_ || (top != host::AlertIdle && !VisualAlertTimer->isActive()))
    SetAlertIndicator(top);
}

void TMainfrm::CloseAlertWindow(TAlertWin* window) {
  if (!window) return;
  for (auto& s : slots_) {
    if (s.window != window) continue;
    // The window's close sets its slot back to Normal through ShowAlert; it is closing
    // by then, so that call does not close it again.
    window->CloseByOwner();
    s.window = nullptr;
    window->hide();
    window->deleteLater();
  }
  RecomputeIndicator();
}

void TMainfrm::SetAlertIndicator(int level) {
  soundName_.clear();
  indicatorLevel_ = level;
  if (level == host::AlertIdle) {
    BringIndicatorToFront(LogoMainImage);
    VisualAlertTimer->stop();
    return;
  }
  VisualAlertTimer->start();
  if (level == host::AlertWarning && GetPlayWarningSnd()) soundName_ = GetWarningSoundFile();
  if (level == host::AlertAlert && GetPlayAlertSound()) soundName_ = GetAlertSoundFile();
  if (!FileExists(soundName_)) soundName_.clear();
}

void TMainfrm::BringIndicatorToFront(QLabel* image) {
  image->show();
  image->raise();
  frontImage_ = image;
}

void TMainfrm::OnVisualAlertTimerTick() {
  if (visualTickActive_) return;
  visualTickActive_ = true;
  const int level = indicatorLevel_;
  if (level != lastTickLevel_) {
    lastTickLevel_ = level;
    animStep_ = animPhase_ = soundTick_ = 0;
    LogoMainImage->show();
    for (QLabel* g : LogoGBallImage) g->setVisible(level == host::AlertNormal);
    LogoWarnImage->setVisible(level == host::AlertWarning);
    LogoAlertImage->setVisible(level == host::AlertAlert);
  }
  if (level == host::AlertIdle) {
    BringIndicatorToFront(LogoMainImage);
    VisualAlertTimer->stop();
    soundName_.clear();
  } else if (level == host::AlertNormal) {
    ++animStep_;
    if (animStep_ % 2 == 0 && animStep_ <= 16) BringIndicatorToFront(LogoGBallImage[animStep_ / 2 - 1]);
    if (animStep_ >= 18) {
      BringIndicatorToFront(LogoMainImage);
      animStep_ = 0;
    }
    soundName_.clear();
  } else {
    QLabel* flash = level == host::AlertWarning ? LogoWarnImage : LogoAlertImage;
    if (animPhase_ == 0) {
      if (animStep_ >= 3) {
        BringIndicatorToFront(LogoMainImage);
        animPhase_ = 1;
        animStep_ = 0;
      } else {
        ++animStep_;
      }
    } else if (++animStep_ >= 2) {
      BringIndicatorToFront(flash);
      animPhase_ = 0;
      animStep_ = 0;
    }
  }
  if (soundTick_ % 20 == 0 && !soundName_.empty()) PlaySoundFile(soundName_);
  ++soundTick_;
  if (rcvrType == 0 && ++bevelTick_ % 3 == 0) {
    const bool lowered = (StatusPanel[2]->frameShadow() == QFrame::Sunken);
    StatusPanel[2]->setFrameShadow(lowered ? QFrame::Raised : QFrame::Sunken);
  }
  visualTickActive_ = false;
}

bool TMainfrm::StatusPanel2Lowered() const { return StatusPanel[2]->frameShadow() == QFrame::Sunken; }

void TMainfrm::PlaySoundFile(const std::string& path) {
  if (!FileExists(path)) return;
  lastSoundPlayed_ = path;
  // Without an audio device the effect stays silent; that is not an error.
  MainMediaPlayer->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
  MainMediaPlayer->play();
}

// ======================================================================================
// Menus, status panels, windows

void TMainfrm::DisableMenus() {
  for (QMenu* m : {FileMenu, ViewMenu, ReceiverMenu, ConfigMenu, HelpMenu}) m->menuAction()->setEnabled(false);
}

void TMainfrm::EnableMenus() {
  for (QMenu* m : {FileMenu, ViewMenu, ReceiverMenu, ConfigMenu, HelpMenu}) m->menuAction()->setEnabled(true);
}

void TMainfrm::ResetIdleTimer() { linkCtl_->ResetIdleTimer(); }

void TMainfrm::OnFormMouseMove(const QPoint& p) {
  if (p == lastMouse_) return;
  lastMouse_ = p;
  ResetIdleTimer();
}

bool TMainfrm::eventFilter(QObject* o, QEvent* e) {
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

void TMainfrm::RequestWindowClose(QWidget* window) {
  if (!window) return;
  if (window == diagWin_) {
    diagCloseRequested_ = true;
    return;
  }
  for (const char* form : {"TRcvrTrackingStatWin", "TGeodPosWin", "TEcefPosWin", "TRcvrInfoWin",
                           "TRTCMStatWin", "TVisibilityForm"})
    if (Form(form) == window) deferredClose_[window] = true;
}

void TMainfrm::CloseStatusWindows() {
  for (const char* form : {"TRcvrTrackingStatWin", "TGeodPosWin", "TEcefPosWin", "TRcvrInfoWin",
                           "TVisibilityForm", "TRTCMStatWin"})
    if (QWidget* w = Form(form)) w->close();
}

void TMainfrm::UpdatePortStatusPanel() {
  if (portOpen) {
    std::int32_t port, b, par, bits, stop;
    GetCommPortParams(&port, &b, &par, &bits, &stop);
    static const char* parities[] = {"N,", "O,", "E,", "M,"};
    QString t = QString("COM%1:%2:").arg(port + 1).arg(b);
    t += (par >= 0 && par <= 3) ? parities[par] : "N,";
    t += bits == 7 ? "7," : "8,";
    t += stop == 1 ? "1.5" : stop == 2 ? "2" : "1";
    StatusPanel[0]->setText(t);
  } else {
    StatusPanel[0]->setText("Disconnected");
  }
  UpdateLineStatus(false);
}

void TMainfrm::UpdateLineStatus(bool forceOffline) {
  const int watchMask = 1 | 2 | (modemConnected ? 8 : 0);
  int watched = modemStatusAtOpen & watchMask;
  if (!forceOffline && portOpen && link.readModemStatus) {
    const int bits = link.readModemStatus();
    watched = bits & watchMask;
    if ((bits ^ lastModemBits_) & 2) BringIndicatorToFront((bits & 2) ? DSROnLed : DSROffLed);
    if ((bits ^ lastModemBits_) & 1) BringIndicatorToFront((bits & 1) ? CTSOnLed : CTSOffLed);
    if ((bits ^ lastModemBits_) & 3) StatusPanel[1]->setText((bits & 3) == 0 ? "Off-line" : "ON-line");
    lastModemBits_ = bits;
  } else {
    StatusPanel[1]->setText("Off-line");
    DSROffLed->raise();
    CTSOffLed->raise();
    lastModemBits_ = 0;
    lineChangeTiming_ = false;
  }
  const int atOpen = modemStatusAtOpen & watchMask;
  if (watched == atOpen) {
    lineChangeTiming_ = false;
    if (lineAlertRaised_) {
      lineAlertRaised_ = false;
      ShowAlert(0, host::AlertNormal, 0, std::string());
    }
  } else {
    const std::int64_t now = plat::MonoMs();
    if (!lineChangeTiming_) {
      lineChangeTiming_ = true;
      lineChangeStart_ = now;
    }
    const std::int64_t threshold = (modemConnected && firmwareUploadActive) ? 35000 : 700;
    if (now - lineChangeStart_ > threshold && !lineAlertRaised_) {
      lineAlertRaised_ = true;
      if (modemConnected && ((watched ^ atOpen) & 8)) {
        ShowAlert(0, host::AlertWarning, 30000,
                  "RS-232 status line change indicates\r\nthat the modem link has dropped!\r\n");
        if (firmwareUploadActive) TransferServices().CloseTransferWindowNow();
      } else {
        ShowAlert(0, host::AlertWarning, 30000, "RS-232 status line change!\r\n");
      }
      lineChangeStart_ = now;
    }
  }
  if (rcvrType != 0) StatusPanel[2]->setFrameShadow(QFrame::Sunken);
  if (++lineCalls_ % 5 == 0) {
    const QString t = QString(modemConnected ? "Modem: " : "Direct: ") +
                      QString::fromStdString(GetRcvrModelName(rcvrType));
    if (StatusPanel[2]->text() != t) StatusPanel[2]->setText(t);
    if (modemConnected) modemIdentified = true;
  }
}

void TMainfrm::SetReceiverMenus(int type) {
  if (type == storedRcvrMenuType_) return;
  storedRcvrMenuType_ = type;
  ShowReceiverMenus();
}

void TMainfrm::ShowReceiverMenus() {
  for (QAction* a : receiverTypeItems) {
    a->setEnabled(true);
    a->setVisible(true);
  }
}

void TMainfrm::OnDutyCycleTimerTick() {
  if (dutyTickActive_) return;
  dutyTickActive_ = true;
  linkCtl_->OnDutyCycleTimerTick();
  dutyTickActive_ = false;
}

void TMainfrm::SetLinkMenus(bool modem) {
  if (HangMdmMenuItem->isEnabled() != modem) {
    HangMdmMenuItem->setEnabled(modem);
    ToolDisconnectButton->setEnabled(modem);
  }
  if (PollRcvrMenuItem->isEnabled() == modem) {
    PollRcvrMenuItem->setEnabled(!modem);
    ToolPollBaudButton->setEnabled(!modem);
  }
}

void TMainfrm::RunDeferredCloses() {
  // In their fixed order; the diagnostic window last.
  for (const char* form : {"TRcvrTrackingStatWin", "TGeodPosWin", "TEcefPosWin", "TRcvrInfoWin",
                           "TRTCMStatWin", "TVisibilityForm"}) {
    QWidget* w = Form(form);
    if (w && deferredClose_[w]) {
      deferredClose_[w] = false;
      w->close();
    }
  }
  if (diagCloseRequested_) {
    diagCloseRequested_ = false;
    if (diagWin_) {
      if (auto* sub = qobject_cast<QMdiSubWindow*>(diagWin_->parentWidget())) sub->close();
      else diagWin_->close();
    }
  }
}

void TMainfrm::StopPacketTimer() {
  linkCtl_->StopPacketTimer();
  PacketTimer->stop();
}

void TMainfrm::StartPacketTimer() { linkCtl_->StartPacketTimer(); }

void TMainfrm::OnPacketTimerTick() {
  if (PacketTimerBusy || !link.pollStep) return;
  PacketTimerBusy = true;
  link.pollStep();
  SyncLinkState();
  PacketTimerBusy = false;
}

// ---- Link ----

void TMainfrm::UseCommPortFactory(CommPortFactory factory) {
  if (linkCtl_ && linkCtl_->IsPortOpen()) return;
  linkCtl_.reset();
  if (!linkHost_) linkHost_ = std::make_unique<C_MainLinkHost>(*this);
  linkCtl_ = std::make_unique<C_LinkControl>(linkHost_.get(), std::move(factory));
  linkCtl_->SetModemList(ModemListManager(*this));
  link.openCommPort = [this](bool autoDetect) { return OpenCommPort(autoDetect); };
  link.closeCommLink = [this] {
    if (linkCtl_->IsModemConnected()) linkHost_->CloseModemLink();
    else CloseCommPort();
    SyncLinkState();
  };
  link.sendNmeaOff = [this] {
    if (C_RcvrMsgSender* sender = linkCtl_->LinkSender()) sender->SendNmeMsgOff();
  };
  link.pollStep = [this] { linkCtl_->OnPacketTimerTick(); };
  link.readModemStatus = [this] {
    C_SerialPort* port = linkCtl_->LinkPort();
    return port ? port->GetModemStatusRaw() : 0;
  };
  SyncLinkState();
}

void TMainfrm::SyncLinkState() {
  const C_LinkControl& l = *linkCtl_;
  portOpen = l.IsPortOpen();
  modemConnected = l.IsModemConnected();
  modemIdentified = l.IsModemIdentified();
  rcvrType = linkCtl_->MainRcvrType();
  if (C_SerialPort* port = linkCtl_->LinkPort()) {
    portIndex = port->GetPortIndex();
    baud = port->GetBaudRate();
    turnTimeMs = linkCtl_->TurnTimeMs();
    modemStatusAtOpen = l.CtsDsrBits();
  }
}

bool TMainfrm::OpenCommPort(bool autoDetect) {
  std::int32_t port = 0, b = 9600, par = 0, bits = 8, stop = 0;
  GetCommPortParams(&port, &b, &par, &bits, &stop);
  parity = par;
  dataBits = bits;
  stopBits = stop;
  useRtsCts = GetUseRtsCtsHandshake() != 0;
  useDtrDsr = GetUseDtrDsrHandshake() != 0;
  const bool opened = linkCtl_->OpenCommPort(autoDetect);
  SyncLinkState();
  UpdatePortStatusPanel();
  return opened;
}

void TMainfrm::CloseCommPort() {
  linkCtl_->CloseCommPort();
  SyncLinkState();
  UpdatePortStatusPanel();
}

bool TMainfrm::PollReceiverBaud(bool askToChange, long& b, char& portLetter) {
  const bool found = linkCtl_->PollReceiverBaud(askToChange, b, portLetter);
  SyncLinkState();
  return found;
}

bool TMainfrm::IdentifyModem() {
  const bool ok = linkCtl_->IdentifyModem();
  SyncLinkState();
  return ok;
}

void TMainfrm::OnPollRcvrMenuItemClick() {
  linkHost_->ShowTimedMessage(
      "\r\n    Attemting to determine receiver's communication speed.    \r\n",
      "Please Wait: Polling receiver BAUD");
  long b = 0;
  char letter = ' ';
  PollReceiverBaud(true, b, letter);
  if (C_RcvrInMsgParser* parser = linkCtl_->LinkParser()) linkCtl_->SetMainRcvrType(parser->GetRcvrId(1));
  linkHost_->CloseTimedMessage();
  SyncLinkState();
  UpdatePortStatusPanel();
}

// ---- Forms ----

void TMainfrm::RegisterForm(const std::string& className, QWidget* form) {
  if (form) forms_[className] = form;
  else forms_.erase(className);
}

QWidget* TMainfrm::Form(const std::string& className) const {
  auto it = forms_.find(className);
  return it == forms_.end() ? nullptr : it->second;
}

bool TMainfrm::OpenForm(const std::string& className, bool disableMenus, bool front) {
  QWidget* w = Form(className);
  if (!w) return false;
  if (disableMenus) DisableMenus();
  w->show();
  if (front && !minimised) winutil::BringToFront(w);
  return true;
}

namespace {
struct StatusPlacement {
  const char* form;
  WindowPlacementRec (*get)();
  void (*set)(const WindowPlacementRec&);
};
const StatusPlacement kStatusPlacements[] = {
    {"TRcvrInfoWin", GetRcvrInfoWinPlacement, SetRcvrInfoWinPlacement},
    {"TRcvrTrackingStatWin", GetChanSumWinPlacement, SetChanSumWinPlacement},
    {"TGeodPosWin", GetGeoPosWinPlacement, SetGeoPosWinPlacement},
    {"TEcefPosWin", GetEcefWinPlacement, SetEcefWinPlacement},
    {"TRTCMStatWin", GetRtcmStatWinPlacement, SetRtcmStatWinPlacement},
    {"TVisibilityForm", GetSvVisWinPlacement, SetSvVisWinPlacement},
};
}  // namespace

bool TMainfrm::OpenStatusWindow(const std::string& className) {
  QWidget* w = Form(className);
  if (!w) return false;
  for (const StatusPlacement& sp : kStatusPlacements) {
    if (className != sp.form) continue;
    WindowPlacementRec p = sp.get();
    QWidget* frame = w->parentWidget() ? w->parentWidget() : w;
    ApplyPlacement(frame, p);
    p.flag = 1;
    sp.set(p);
  }
  return OpenForm(className, false, true);
}

void TMainfrm::ReleaseTerminalWindow() {
  QWidget* w = Form("TTerminalWin");
  if (!w) return;
  RegisterForm("TTerminalWin", nullptr);
  if (w->isVisible()) w->close();
}

void TMainfrm::DestroyVisibilityWindow(QWidget* window) {
  if (!window || Form("TVisibilityForm") != window) return;
  RegisterForm("TVisibilityForm", nullptr);
  deferredClose_.erase(window);
  window->deleteLater();
}

void TMainfrm::OpenDiagWindow() {
  if (!diagWin_) {
    diagWin_ = new TDiagMessageWin;
    DiagMessageWin = diagWin_;
    QMdiSubWindow* sub = MdiClient->addSubWindow(diagWin_, Qt::Tool);
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->resize(542, 172);
    const WindowPlacementRec p = GetDiagWinPlacement();
    ApplyPlacement(sub, p);
  }
  WindowPlacementRec p = GetDiagWinPlacement();
  p.flag = 1;
  SetDiagWinPlacement(p);
  QWidget* frame = diagWin_->parentWidget() ? diagWin_->parentWidget() : diagWin_;
  frame->show();
  diagWin_->show();
  if (!minimised) {
    MdiClient->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(frame));
    frame->raise();
  }
}

void TMainfrm::DiagWindowClosed(QWidget* window) {
  if (window != diagWin_) return;
  diagWin_ = nullptr;
  QWidget* frame = window->parentWidget() ? window->parentWidget() : window;
  frame->deleteLater();  // after its close handler has returned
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

void TMainfrm::OnDiagnoticMsgsMenuItemClick() { OpenDiagWindow(); }

void TMainfrm::OnMiscellaneous1Click() {
  DisableMenus();
  if (!OpenForm("TMiscOptionsEdit", false, true)) EnableMenus();
}

void TMainfrm::OnHelpAboutMenuItemClick() {
  DisableMenus();
  if (!OpenForm("TAboutBox", false, true)) EnableMenus();
}

void TMainfrm::OnCmdLineMenuItemClick() {
  DisableMenus();
  if (!OpenForm("TCmdLineHelpWin", false, true)) EnableMenus();
}

void TMainfrm::OnRINEXSiteMenuItemClick() {
  if (auto* w = qobject_cast<TRinexTblCfgWin*>(Form("TRinexTblCfgWin"))) {
    w->SetOpener(this);
    w->show();
  }
}

void TMainfrm::OnRcvrFilesMenuItemClick() {
  DisableMenus();
  if (!TransferServices().OpenReceiverFiles()) EnableMenus();
}

static const char kRcvrTypeUnknown[] =
    "Receiver type not known... Try \"Polling\"\n receiver baud before issuing this menu command.";

void TMainfrm::OnFirmwareUpldMenuItemClick() {
  CloseStatusWindows();
  if (rcvrType == 3) {
    DisableMenus();
    if (!TransferServices().OpenFirmwareUpload()) EnableMenus();
  } else {
    dlg::Message(this, kRcvrTypeUnknown, "Upload Error Condition", dlg::Icon::Error);
  }
}

void TMainfrm::OnRTCMSetupMenuItemClick() {
  if (rcvrType == 3) {
    OpenForm("TRTCMCfgWin", true, true);
  } else {
    dlg::Message(this, kRcvrTypeUnknown, "Upload Error Condition", dlg::Icon::Error);
  }
}

void TMainfrm::OnPostCmdsEditMenuItemClick() { TransferServices().OpenPostDownloadCommands(); }

void TMainfrm::OnTestButtonClick() {
  CloseStatusWindows();
  DisableMenus();
  if (!TransferServices().OpenZModemTest()) EnableMenus();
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
// Command line

bool TMainfrm::ParseCommandLine(const std::vector<std::string>& args) {
  const int entries = link.phoneEntryCount ? link.phoneEntryCount() : phoneList->Count();
  std::string alert;
  if (ParseCmdLineWords(args, entries, job, alert)) return true;
  ShowAlert(kCmdLineAlertSlot, kCmdLineAlertLevel, kCmdLineAlertMs, alert);
  return false;
}

bool TMainfrm::RunCommandLineJob() {
  if (!job.jobGiven) return false;
  ResetIdleTimer();
  DisableMenus();
  if (job.dial) {
    if (!link.dialEntry || !link.dialEntry(job.dialEntry)) {
      ShowAlert(8, host::AlertAlert, 30000,
                "Modem Identification Error in locating the default modem.\n\nSee the Modem "
                "Configuration menu for the currently selected modem.");
      close();
      return false;
    }
    return true;
  }
  if (job.scriptUpload) {
    if (!link.startScriptUpload || !link.startScriptUpload(job.scriptPath)) {
      ShowAlert(12, host::AlertAlert, 30000,
                "Cannot create Terminal Window -- Needed for\n Script file upload process.\n");
      return false;
    }
    return true;
  }
  const bool work = job.deletionAge >= 0 || job.downloadAgeLess >= 0 || job.downloadAgeMore >= 0 ||
                    job.downloadWindow || job.deletionWindow;
  if (!work) {
    if (job.ringBufferDownload || job.ringBufferWindow) return true;
    close();
    return false;
  }
  if (!TransferServices().OpenReceiverFiles())
    DiagPrintf(100, 100, true, "The receiver files window is not available for the command-line job.\n");
  return true;
}

// ======================================================================================
// Background picture

void TMainfrm::InstallBackgroundPicture() {
  if (!GetShowBmp() || backgroundInstalled_) return;
  if (!plat::IsRegularFile(bmpPath)) return;
  QPixmap pm(QString::fromStdString(bmpPath.string()));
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
