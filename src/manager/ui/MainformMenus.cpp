// Tolvamir's main window, menus and tool buttons: the menu bar, the tool bars (each button
// triggers its menu item), the handlers, and the windows they open by class name.
//
// To wire a window in: make and register it in Forms.cpp under its class name. The menu
// items below that name it (FormItem entries) then open it, and so do their tool buttons;
// an item with more to do gets a handler of its own and its line in BuildMenus.
#include <QAction>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QToolBar>

#include "common/ui/Diag_win.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Rxtblcfw.h"
#include "common/ui/Tmsg_win.h"
#include "common/ui/Winutil.h"
#include "link/Linkctl.h"
#include "manager/Settings.h"
#include "manager/Xfersvc.h"
#include "manager/ui/Mainform.h"
#include "manager/ui/Mainlink.h"
#include "manager/ui/MainformParts.h"

const mainform::StatusWindowRec mainform::kStatusWindows[6] = {
    {"TRcvrTrackingStatWin", "ChanSumMenuItem", "&Channel Summary", GetChanSumWinPlacement, SetChanSumWinPlacement},
    {"TEcefPosWin", "EcefPosMenuItem", "&ECEF Position", GetEcefWinPlacement, SetEcefWinPlacement},
    {"TGeodPosWin", "GeodPosMenuItem", "&Geodetic Position", GetGeoPosWinPlacement, SetGeoPosWinPlacement},
    {"TRcvrInfoWin", "RcvrInfoMenuItem", "&Receiver Information", GetRcvrInfoWinPlacement, SetRcvrInfoWinPlacement},
    {"TRTCMStatWin", "RtcmStatMenuItem", "R&TCM Status", GetRtcmStatWinPlacement, SetRtcmStatWinPlacement},
    {"TVisibilityForm", "SatVisMenuItem", "&Visibility Plot", GetSvVisWinPlacement, SetSvVisWinPlacement},
};

namespace {

// A menu item that opens a window registered under its class name: with the menus
// disabled first (dialogs), and brought to the front.
struct FormItem {
  const char* objectName;
  const char* caption;
  const char* form;
  bool disableMenus;
  bool front;
};

// File menu.
const FormItem kDialItem{"ConnectMenuItem", "&Dial", "TPhoneListForm", true, false};
const FormItem kTermWinItem{"TermWinMenuItem", "&Terminal  Window", "TTerminalWin", false, true};
// Receiver menu.
const FormItem kResetItem{"ResetRcvrMenuItem", "&Reset Receiver", "TRcvrResetsWin", true, false};
// Receiver, Settings sub-menu (RT&CM Setup follows them; it has a handler of its own).
const FormItem kSettingItems[] = {
    {"ClockMenuItem", "Cl&ock Parameters", "TRcvrClockWin", true, true},
    {"WebServMenuItem", "&Network Settings (iHLTV)", "TSetWebServWin", true, true},
    {"RcvrPortMenuItem", "Port &Settings", "TRcvrCommSetWin", true, true},
    {"PositionMenuItem", "&Position (Fixed)", "TSetPositionWin", true, true},
    {"SessionsMenuItem", "Pro&gram Sessions", "TSessProgWin", true, false},
    {"ProjectMenuItem", "Project &Information", "TSetProjectWin", true, true},
    {"RecordingMenuItem", "&Recording Controls", "TSetRecParamWin", true, true},
    {"SatTrackMenuItem", "Satellite &Tracking", "TRcvrSetSatsWin", true, true},
};
// Configuration menu.
const FormItem kPortItem{"PortMenuItem", "&Port Settings", "TCommsConfigWin", true, false};
const FormItem kModemItem{"ModemMenuItem", "&Modem Settings", "TModemConfigWin", true, false};
const FormItem kPhoneListItem{"PhoneListMenuItem", "P&hone List", "TPhoneListForm", true, false};

const char kRcvrTypeUnknown[] =
    "Receiver type not known... Try \"Polling\"\n receiver baud before issuing this menu command.";

}  // namespace

// ======================================================================================
// Building

void TMainfrm::BuildMenus() {
  QMenuBar* mb = menuBar();
  mb->setObjectName("MainMenu");
  auto item = [&](QMenu* m, const char* name, const char* caption, void (TMainfrm::*slot)()) {
    QAction* a = m->addAction(caption);
    a->setObjectName(name);
    if (slot) connect(a, &QAction::triggered, this, slot);
    return a;
  };
  auto formItem = [&](QMenu* m, const FormItem& f) {
    QAction* a = m->addAction(f.caption);
    a->setObjectName(f.objectName);
    connect(a, &QAction::triggered, this,
            [this, f] { OpenMenuForm(f.form, f.disableMenus, f.front, f.caption); });
    return a;
  };

  FileMenu = mb->addMenu("&File");
  ConnectMenuItem = formItem(FileMenu, kDialItem);
  HangMdmMenuItem = item(FileMenu, "HangMdmMenuItem", "D&isconnect Modem", &TMainfrm::OnHangMdmMenuItemClick);
  PollRcvrMenuItem = item(FileMenu, "PollRcvrMenuItem", "&Poll Receiver Baud",
                          &TMainfrm::OnPollRcvrMenuItemClick);
  TermWinMenuItem = formItem(FileMenu, kTermWinItem);
  FileMenu->addSeparator();
  ExitMenuItem = item(FileMenu, "ExitMenuItem", "E&xit", &TMainfrm::OnExitMenuItemClick);

  ViewMenu = mb->addMenu("&View");
  DiagnoticMsgsMenuItem = item(ViewMenu, "DiagnoticMsgsMenuItem", "&Diagnotic Messges",
                               &TMainfrm::OnDiagnoticMsgsMenuItemClick);
  // View's "Receiver Status" and Receiver's "View Receiver Status" hold the same items, each
  // in a menu of its own so that each keeps its caption; the tool buttons follow View's.
  auto statusItems = [&](QMenu* status, const char* prefix) {
    for (const mainform::StatusWindowRec& s : mainform::kStatusWindows) {
      QAction* a = status->addAction(s.caption);
      a->setObjectName(QString(prefix) + s.menuObject);
      const std::string form = s.form;
      const char* caption = s.caption;
      connect(a, &QAction::triggered, this, [this, form, caption] {
        if (!OpenStatusWindow(form)) ShowNotAvailable(caption);
      });
      if (form == "TRTCMStatWin" || form == "TVisibilityForm") receiverTypeItems.push_back(a);
    }
  };
  statusItems(ViewMenu->addMenu("Receiver &Status"), "");

  ReceiverMenu = mb->addMenu("&Receiver");
  statusItems(ReceiverMenu->addMenu("View Receiver Status"), "Rcvr");
  RcvrFilesMenuItem = item(ReceiverMenu, "RcvrFilesMenuItem", "&Files", &TMainfrm::OnRcvrFilesMenuItemClick);
  ResetRcvrMenuItem = formItem(ReceiverMenu, kResetItem);
  FirmwareUpldMenuItem = item(ReceiverMenu, "FirmwareUpldMenuItem", "&Upload Firmware",
                              &TMainfrm::OnFirmwareUpldMenuItemClick);
  QMenu* settings = ReceiverMenu->addMenu("&Settings");
  for (const FormItem& f : kSettingItems) receiverTypeItems.push_back(formItem(settings, f));
  RTCMSetupMenuItem = item(settings, "RTCMSetupMenuItem", "RT&CM Setup", &TMainfrm::OnRTCMSetupMenuItemClick);
  receiverTypeItems.push_back(RTCMSetupMenuItem);
  receiverTypeItems.push_back(ResetRcvrMenuItem);
  receiverTypeItems.push_back(FirmwareUpldMenuItem);

  ConfigMenu = mb->addMenu("&Configuration");
  PortMenuItem = formItem(ConfigMenu, kPortItem);
  ModemMenuItem = formItem(ConfigMenu, kModemItem);
  PhoneListMenuItem = formItem(ConfigMenu, kPhoneListItem);
  RINEXSiteMenuItem = item(ConfigMenu, "RINEXSiteMenuItem", "&RINEX Site/Header Tables",
                           &TMainfrm::OnRINEXSiteMenuItemClick);
  PostCmdsEditMenuItem = item(ConfigMenu, "PostCmdsEditMenuItem", "&Edit Post-Download Commands",
                              &TMainfrm::OnPostCmdsEditMenuItemClick);
  Miscellaneous1 = item(ConfigMenu, "Miscellaneous1", "M&iscellaneous", &TMainfrm::OnMiscellaneous1Click);

  HelpMenu = mb->addMenu("&Help");
  HelpAboutMenuItem = item(HelpMenu, "HelpAboutMenuItem", "&About", &TMainfrm::OnHelpAboutMenuItemClick);
  CmdLineMenuItem = item(HelpMenu, "CmdLineMenuItem", "&Command-Line Options", &TMainfrm::OnCmdLineMenuItemClick);
}

QAction* TMainfrm::MenuItem(const char* objectName) const {
  return menuBar()->findChild<QAction*>(objectName);
}

void TMainfrm::BuildToolBars(QHBoxLayout* row1, QHBoxLayout* row2) {
  QHBoxLayout* row = row1;
  auto makeBar = [&](const char* name) {
    auto* tb = new QToolBar(name, TopStatusBar);
    tb->setObjectName(name);
    tb->setIconSize(QSize(20, 20));
    tb->setToolButtonStyle(Qt::ToolButtonIconOnly);
    row->addWidget(tb);
    return tb;
  };
  // Each button does exactly what its menu item does: it triggers the item.
  auto tool = [&](QToolBar* tb, const char* name, const char* hint, const char* icon, QAction* menu) {
    auto* a = tb->addAction(mainform::ToolIcon(icon), hint);
    a->setObjectName(name);
    a->setToolTip(hint);
    connect(a, &QAction::triggered, menu, &QAction::trigger);
    return a;
  };
  FileToolBar1 = makeBar("FileToolBar1");
  ToolDialButton = tool(FileToolBar1, "ToolDialButton", "Dial a remote site", "dial", ConnectMenuItem);
  ToolDisconnectButton = tool(FileToolBar1, "ToolDisconnectButton", "Disconnect from receiver", "hangup", HangMdmMenuItem);
  File2ToolBar = makeBar("File2ToolBar");
  ToolPollBaudButton = tool(File2ToolBar, "ToolPollBaudButton", "Poll Receiver BAUD (i.e., find its communication speed)", "pollbaud", PollRcvrMenuItem);
  ToolTermWinButton = tool(File2ToolBar, "ToolTermWinButton", "Show the Terminal Window", "terminal", TermWinMenuItem);
  ReceiverInfoToolBar = makeBar("ReceiverInfoToolBar");
  ToolDiagWinButton = tool(ReceiverInfoToolBar, "ToolDiagWinButton", "View Diagnostic Message Window", "diag", DiagnoticMsgsMenuItem);
  ToolChanSumButton = tool(ReceiverInfoToolBar, "ToolChanSumButton", "View Channel Summary Window", "chansum", MenuItem("ChanSumMenuItem"));
  ToolECEFPosButton = tool(ReceiverInfoToolBar, "ToolECEFPosButton", "View ECEF (i.e., X, Y, Z) Position Window", "ecef", MenuItem("EcefPosMenuItem"));
  ToolGeodPosButton = tool(ReceiverInfoToolBar, "ToolGeodPosButton", "View Geodetic (i.e., Lat., Lon., Ht.) Position Window", "geod", MenuItem("GeodPosMenuItem"));
  ToolRxrInfoButton = tool(ReceiverInfoToolBar, "ToolRxrInfoButton", "View Receiver Information Window", "rcvrinfo", MenuItem("RcvrInfoMenuItem"));
  ToolRTCMStatButton = tool(ReceiverInfoToolBar, "ToolRTCMStatButton", "View RTCM Status", "rtcmstat", MenuItem("RtcmStatMenuItem"));
  ToolSatVisButton = tool(ReceiverInfoToolBar, "ToolSatVisButton", "View Satellite Visibility Window", "satvis", MenuItem("SatVisMenuItem"));
  row1->addStretch(1);
  row = row2;
  ReceiverSettingsToolBar = makeBar("ReceiverSettingsToolBar");
  RcvrFilesToolButton = tool(ReceiverSettingsToolBar, "RcvrFilesToolButton", "Receiver Files", "rcvrfiles", RcvrFilesMenuItem);
  RcvrWebToolButton = tool(ReceiverSettingsToolBar, "RcvrWebToolButton", "Receiver Network Configuration (iHLTV receiver ONLY!!!)", "web", MenuItem("WebServMenuItem"));
  RcvrClockSetToolButton = tool(ReceiverSettingsToolBar, "RcvrClockSetToolButton", "Receiver Clock Settings", "clock", MenuItem("ClockMenuItem"));
  RcvrPortSetToolButton = tool(ReceiverSettingsToolBar, "RcvrPortSetToolButton", "Receiver Port Settings", "rcvrport", MenuItem("RcvrPortMenuItem"));
  RcvrPosSetToolButton = tool(ReceiverSettingsToolBar, "RcvrPosSetToolButton", "Receiver Position Settings", "position", MenuItem("PositionMenuItem"));
  RcvrSessSetToolButton = tool(ReceiverSettingsToolBar, "RcvrSessSetToolButton", "Programmed Receiver Sessions", "sessions", MenuItem("SessionsMenuItem"));
  RcvrPrjSetToolButton = tool(ReceiverSettingsToolBar, "RcvrPrjSetToolButton", "Receiver Project Information Settings", "project", MenuItem("ProjectMenuItem"));
  RcvrRecSetToolButton = tool(ReceiverSettingsToolBar, "RcvrRecSetToolButton", "Receiver Recording Controls", "recording", MenuItem("RecordingMenuItem"));
  RcvrRTCMSetToolButton = tool(ReceiverSettingsToolBar, "RcvrRTCMSetToolButton", "Receiver RTCM Settings", "rtcmset", RTCMSetupMenuItem);
  RcvrTrackSetToolButton = tool(ReceiverSettingsToolBar, "RcvrTrackSetToolButton", "Receive Satellite Tracking Controls", "tracking", MenuItem("SatTrackMenuItem"));
  LocalConfigToolBar = makeBar("LocalConfigToolBar");
  LclPortToolButton = tool(LocalConfigToolBar, "LclPortToolButton", "Configure Local Computer Communications", "lclport", PortMenuItem);
  MdmConfigToolButton = tool(LocalConfigToolBar, "MdmConfigToolButton", "Configure Local Computer Modems", "modem", ModemMenuItem);
  PhoneListToolButton = tool(LocalConfigToolBar, "PhoneListToolButton", "Edit Local Phone List", "phonelist", PhoneListMenuItem);
  RINEXToolButton = tool(LocalConfigToolBar, "RINEXToolButton", "Edit RINEX Site/Header Tables", "rinex", RINEXSiteMenuItem);
  PostDownloadToolButton = tool(LocalConfigToolBar, "PostDownloadToolButton", "Edit Post-Download Commands", "postdownload", PostCmdsEditMenuItem);
  row2->addStretch(1);
}

// ======================================================================================
// Menu state

void TMainfrm::DisableMenus() {
  for (QMenu* m : {FileMenu, ViewMenu, ReceiverMenu, ConfigMenu, HelpMenu}) m->menuAction()->setEnabled(false);
}

void TMainfrm::EnableMenus() {
  for (QMenu* m : {FileMenu, ViewMenu, ReceiverMenu, ConfigMenu, HelpMenu}) m->menuAction()->setEnabled(true);
}

void TMainfrm::RequestWindowClose(QWidget* window) {
  if (!window) return;
  if (window == diagWin_) {
    diagCloseRequested_ = true;
    return;
  }
  // A status window asks with its MDI frame or with itself; the mark is the window's.
  for (const mainform::StatusWindowRec& s : mainform::kStatusWindows)
    if (QWidget* w = Form(s.form); w && (w == window || w->parentWidget() == window)) deferredClose_[w] = true;
}

void TMainfrm::CloseStatusWindows() {
  for (const mainform::StatusWindowRec& s : mainform::kStatusWindows)
    if (QWidget* w = Form(s.form)) w->close();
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

// ---- Menu handlers with more to do than open a window ----

void TMainfrm::OnExitMenuItemClick() { close(); }

void TMainfrm::OnHangMdmMenuItemClick() {
  if (link_.closeCommLink) link_.closeCommLink();
  if (link_.openCommPort) link_.openCommPort(GetAutoDtctRcvr() != 0);
}

void TMainfrm::OnPollRcvrMenuItemClick() {
  // A link that closed because its device went away opens again from here.
  if (!linkState_.portOpen && !linkCtl_->IsPortOpen()) {
    if (!link_.openCommPort || !link_.openCommPort(false)) return;
  }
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

// ======================================================================================
// Windows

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
  if (front && !minimised_) winutil::BringToFront(w);
  return true;
}

bool TMainfrm::OpenMenuForm(const std::string& className, bool disableMenus, bool front,
                            const char* caption) {
  if (OpenForm(className, disableMenus, front)) return true;
  ShowNotAvailable(caption);
  return false;
}

void TMainfrm::ShowNotAvailable(const char* caption) {
  QString name = QString(caption).remove('&').trimmed();
  name.replace("  ", " ");
  notAvailableShown_ = name;
  if (!TimedMsgWin) return;
  TimedMsgWin->ShowTimedMessage(
      QString("\r\n    %1: this window is not part of this version of Tolvamir yet.    \r\n").arg(name),
      "Not Available", 4000);
}

bool TMainfrm::OpenStatusWindow(const std::string& className) {
  QWidget* w = Form(className);
  if (!w && statusFactory_) {
    w = statusFactory_(className);
    if (w) {
      QMdiSubWindow* sub = MdiClient->addSubWindow(w, Qt::Tool);
      sub->setAttribute(Qt::WA_DeleteOnClose, false);
      sub->resize(w->size() + QSize(8, 30));
      sub->installEventFilter(this);
      statusFrames_.insert(sub);
      RegisterForm(className, w);
    }
  }
  if (!w) return false;
  for (const mainform::StatusWindowRec& sp : mainform::kStatusWindows) {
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

void TMainfrm::StatusWindowClosed(const std::string& className, QWidget* window) {
  if (!window || Form(className) != window) return;
  RegisterForm(className, nullptr);
  QWidget* frame = window->parentWidget() ? window->parentWidget() : window;
  deferredClose_.erase(frame);
  deferredClose_.erase(window);
  statusFrames_.erase(frame);
  frame->deleteLater();
}

void TMainfrm::DestroyVisibilityWindow(QWidget* window) {
  if (!window || Form("TVisibilityForm") != window) return;
  RegisterForm("TVisibilityForm", nullptr);
  QWidget* frame = window->parentWidget() ? window->parentWidget() : window;
  deferredClose_.erase(frame);
  deferredClose_.erase(window);
  statusFrames_.erase(frame);
  frame->deleteLater();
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
  if (!minimised_) {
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

// ======================================================================================
// Menu handlers that open one window

void TMainfrm::OnDiagnoticMsgsMenuItemClick() { OpenDiagWindow(); }

void TMainfrm::OnMiscellaneous1Click() {
  DisableMenus();
  if (!OpenMenuForm("TMiscOptionsEdit", false, true, "M&iscellaneous")) EnableMenus();
}

void TMainfrm::OnHelpAboutMenuItemClick() {
  DisableMenus();
  if (!OpenMenuForm("TAboutBox", false, true, "&About")) EnableMenus();
}

void TMainfrm::OnCmdLineMenuItemClick() {
  DisableMenus();
  if (!OpenMenuForm("TCmdLineHelpWin", false, true, "&Command-Line Options")) EnableMenus();
}

void TMainfrm::OnRINEXSiteMenuItemClick() {
  if (auto* w = qobject_cast<TRinexTblCfgWin*>(Form("TRinexTblCfgWin"))) {
    w->SetOpener(this);
    w->show();
  } else {
    ShowNotAvailable("RINEX Site/Header Tables");
  }
}

void TMainfrm::OnRcvrFilesMenuItemClick() {
  DisableMenus();
  if (!TransferServices().OpenReceiverFiles()) {
    EnableMenus();
    ShowNotAvailable("Receiver Files");
  }
}

void TMainfrm::OnFirmwareUpldMenuItemClick() {
  CloseStatusWindows();
  if (linkState_.rcvrType == 3) {
    DisableMenus();
    if (!TransferServices().OpenFirmwareUpload()) {
      EnableMenus();
      ShowNotAvailable("Upload Firmware");
    }
  } else {
    dlg::Message(this, kRcvrTypeUnknown, "Upload Error Condition", dlg::Icon::Error);
  }
}

void TMainfrm::OnRTCMSetupMenuItemClick() {
  // The receiver's baud is polled first, as Poll Receiver Baud does, unless the type is
  // unknown while the parser already knows the receiver's port.
  C_RcvrInMsgParser* parser = linkCtl_->LinkParser();
  const bool portKnown = parser && parser->HasPortLetter() && parser->GetPortBaud() > 0 &&
                         parser->GetPortLetter() >= 'A' && parser->GetPortLetter() <= 'D';
  if (!(linkState_.rcvrType == 0 && portKnown)) OnPollRcvrMenuItemClick();
  if (linkState_.rcvrType == 3) {
    OpenMenuForm("TRTCMCfgWin", true, true, "RT&CM Setup");
  } else {
    dlg::Message(this, kRcvrTypeUnknown, "Upload Error Condition", dlg::Icon::Error);
  }
}

void TMainfrm::OnPostCmdsEditMenuItemClick() {
  if (!TransferServices().OpenPostDownloadCommands()) ShowNotAvailable("Edit Post-Download Commands");
}

void TMainfrm::OnTestButtonClick() {
  CloseStatusWindows();
  DisableMenus();
  if (!TransferServices().OpenZModemTest()) {
    EnableMenus();
    ShowNotAvailable("ZModem Test");
  }
}
