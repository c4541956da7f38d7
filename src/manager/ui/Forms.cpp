#include "manager/ui/Forms.h"

#include <QWidget>

#include "common/ui/Aboutwin.h"
#include "common/ui/Promtwin.h"
#include "common/ui/Qvz_form.h"
#include "common/ui/Rxtblcfw.h"
#include "common/ui/Selctdir.h"
#include "common/ui/Snsrposw.h"
#include "common/ui/Tmsg_win.h"
#include "common/ui/Txtdlgwn.h"
#include "manager/ui/Clhlpwin.h"
#include "manager/ui/Linkwins.h"
#include "manager/ui/Mainform.h"
#include "manager/ui/Misc_win.h"
#include "manager/ui/Rcvrwins.h"
#include "transfer/ui/Xferforms.h"

// The transfer window's link and main-window services (Xferhost.cpp).
void InstallMainXferHost();
void InstallMainFilesSide();

namespace {
// The site table and sensor position windows' form variables (their units keep none).
TRinexTblCfgWin* RinexTblCfgWin = nullptr;
TSensorPosWin* SensorPosWin = nullptr;
}  // namespace

namespace {
std::vector<QWidget*> g_forms;

template <class T>
T* Make(const char* className, T*& variable, T* form) {
  variable = form;
  g_forms.push_back(form);
  Mainfrm->RegisterForm(className, form);
  return form;
}
}  // namespace

void CreateTolvamirForms(const std::vector<std::string>& args, const std::filesystem::path& sideDir) {
  new TMainfrm(args, sideDir);
  // The forms are top-level windows of their own (not children of the main window), as
  // the program's other windows are; the main window's close closes those still open.
  Make("TCmdLineHelpWin", CmdLineHelpWin,
       new TCmdLineHelpWin(TolvamirUsageLines, kTolvamirHelpPrintTitle,
                           QString::fromStdString(Mainfrm->SideFiles().programPath.filename().string())));
  Make("TAboutBox", AboutBox, new TAboutBox);
  Make("TMiscOptionsEdit", MiscOptionsEdit, new TMiscOptionsEdit);
  Make("TPromptForm", PromptForm, new TPromptForm);
  // The site table window needs the sensor position window, which is made just before it.
  Make("TSensorPosWin", SensorPosWin, new TSensorPosWin(&Mainfrm->SpecialPaste()));
  Make("TRinexTblCfgWin", RinexTblCfgWin, new TRinexTblCfgWin(SensorPosWin));
  Make("TSelectDir", SelectDir, new TSelectDir);
  Make("TTimedMsgWin", TimedMsgWin, new TTimedMsgWin);
  Make("TPromptDialog", PromptDialog, new TPromptDialog);
  Make("TMakerForm", MakerForm, new TMakerForm);
  // The file transfer side's windows, and the services the menus open them through.
  for (const auto& [name, form] : CreateTransferForms()) Mainfrm->RegisterForm(name, form);
  InstallMainXferHost();
  InstallMainFilesSide();
  // The link side's windows (port, modem, phone list, dialer, terminal).
  InstallLinkWindows(*Mainfrm);
  InstallReceiverWindows(*Mainfrm);
}

void ShowTolvamirMainWindow() {
  if (Mainfrm) Mainfrm->show();
}

int TolvamirExitStatus() { return Mainfrm ? Mainfrm->ExitStatus() : 0; }

void DestroyTolvamirForms() {
  DestroyTransferForms();
  UninstallLinkWindows();
  UninstallReceiverWindows();
  for (auto it = g_forms.rbegin(); it != g_forms.rend(); ++it) delete *it;
  g_forms.clear();
  CmdLineHelpWin = nullptr;
  AboutBox = nullptr;
  MiscOptionsEdit = nullptr;
  PromptForm = nullptr;
  SensorPosWin = nullptr;
  RinexTblCfgWin = nullptr;
  SelectDir = nullptr;
  TimedMsgWin = nullptr;
  PromptDialog = nullptr;
  MakerForm = nullptr;
  delete Mainfrm;
}
