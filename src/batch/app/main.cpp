// Drelk: watches directories for U-files, unpacks, converts and files each, unattended.
#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "common/ui/Winutil.h"
#include "batch/Drelkcmd.h"
#include "batch/Drelkpost.h"
#include "batch/ui/Cfgwins.h"
#include "batch/ui/Cnvrtwin.h"
#include "batch/ui/Mainform.h"
#include "batch/ui/Pstcdwin.h"
#include "common/ui/Alrt_win.h"
#include "transfer/ui/Pstcdwin.h"
#include "transfer/ui/Pstedwin.h"
#include "transfer/ui/Pstvewwn.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Tmsg_win.h"
#include "platform/Files.h"
#include "platform/Numbers.h"

int main(int argc, char** argv) {
  // First of all: one Drelk at a time, before any settings or log file is read or written.
  const std::filesystem::path sideDir = plat::SideFileDir("Drelk");
  drelk::SingleInstanceLock lock;
  std::string why;
  const auto got = lock.Acquire(drelk::SystemLockPath(&why), &why);

  QApplication app(argc, argv);
  plat::ForceCNumericLocale();
  winutil::KeepPlacesOverShowings();
  QApplication::setApplicationName("DRELK");
  if (got != drelk::SingleInstanceLock::Result::Acquired) {
    const bool second = got == drelk::SingleInstanceLock::Result::AlreadyRunning;
    const QString text =
        second ? "The operating system has detected another copy of\nDRELK is running on this system. Only "
                 "one copy is \npermitted to run at a time.  If problem persists\nplease reboot your system."
               : "An unknown error has occured.  Please restart \nDRELK.  If problem persists please reboot "
                 "your system.";
    const QString caption = second ? "Error: Multiple Program Copies" : "Error: Unknown Application Error";
    std::fprintf(stderr, "Drelk: %s\n%s%s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData(),
                 second ? "" : ("\n" + why).c_str());
    // Nobody can answer a box on the offscreen platform; the message went to stderr.
    if (QGuiApplication::platformName() != "offscreen") dlg::Message(nullptr, text, caption, dlg::Icon::Error);
    return 3;
  }

  drelk::RemoveStaleErrorDirs();
  TAlertWin::SetVariant(TAlertWin::Variant::Drelk, "Drelk");
  TTimedMsgWin::SetVariant(TTimedMsgWin::Variant::Drelk);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const std::string exeName = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toStdString();
  auto* mainWin = new drelk::TMainfrm(args, sideDir, exeName);
  TimedMsgWin = new TTimedMsgWin(mainWin);

  drelk::C_PostCnvtMgr fileMgr, dirMgr;
  auto alert = [mainWin](const std::string& t) { mainWin->SetTaskAlert(9, 2, 15000, true, t); };
  auto diag = [](bool stamp, const std::string& t) { DiagText(100, 100, (stamp ? "[" + drelk::DrelkLogStamp() + "] " : "") + t); };
  auto timed = [](const std::string& t, const std::string& c, int ms) {
    if (TimedMsgWin) TimedMsgWin->ShowTimedMessage(QString::fromStdString(t), QString::fromStdString(c), ms);
  };
  drelk::ConfigurePostCnvtMgr(fileMgr, true, false, alert, diag, timed, mainWin->ExeDir().string());
  drelk::ConfigurePostCnvtMgr(dirMgr, false, true, alert, diag, timed, mainWin->ExeDir().string());
  drelk::C_CyclePostCmds cyclePost(fileMgr);
  auto* conv = new drelk::TConvetFilesForm(mainWin, &fileMgr);
  auto* runner = new drelk::TPostCnvtCmdSumWin(mainWin, fileMgr);
  mainWin->SetCycleParts(conv, runner, &cyclePost);
  auto* editor = new drelk::TUFileSearchDirWin(mainWin, dirMgr);
  auto* dirs = new drelk::TDirectoryConfigfrm(mainWin, editor);
  auto* options = new drelk::TMiscOptionsEdit(mainWin);
  mainWin->SetConfigWindows(dirs, options);

  // The post-convert command windows: the shared list, editor and view windows in
  // Drelk's words, on the file instance and Drelk's settings.
  const PostCmdWindowSetup listSetup = drelk::PostCnvtCmdWindowSetup(mainWin);
  PostCmdSampleSetup sample;
  sample.outPath = [] {
    const auto& s = drelk::BatchSettings();
    return s.numDir > 0 ? s.dirs[0].procUFileDir : drelk::DefaultSampleDir("ProcedUFiles");
  };
  sample.rawFilesMade = [] { return drelk::GetAutoDecompress() != 0; };
  sample.rinexFilesMade = [] {
    std::int32_t c = 0;
    drelk::GetAutoRinex(&c, nullptr, nullptr);
    return c != 0 && drelk::GetAutoDecompress() != 0;
  };
  sample.naming10_3 = [] {
    std::int32_t n = 0;
    drelk::GetAutoRinex(nullptr, &n, nullptr);
    return n != 0;
  };
  sample.durationS = [] {
    long d = 900;
    drelk::GetAutoRinex(nullptr, nullptr, &d);
    return d;
  };
  sample.local2Gps = [] { return 0.0; };
  auto* cmdList = new drelk::TPostCnvtCmdWin(fileMgr, listSetup, mainWin);
  auto* cmdEditor = new TEditPostDnldCmdWin(fileMgr, sample, "Post-Convert", mainWin);
  auto* cmdView = new TPostDldCmdViewWin(cmdEditor, "Post-Convert");
  cmdList->SetEditor(cmdEditor);
  cmdEditor->SetListWindow(cmdList);
  cmdEditor->SetViewWindow(cmdView);
  cyclePost.fillSample = [&fileMgr, cmdEditor] {
    drelk::FillSampleContext(fileMgr);  // the three directories of the first entry
    cmdEditor->FillSampleContext();
    const auto& s = drelk::BatchSettings();
    if (s.numDir > 0) fileMgr.SetOutPath(s.dirs[0].procUFileDir);
  };
  mainWin->SetPostCmdWindow([mainWin, cmdList, &cyclePost] {
    cyclePost.FillSampleContext();
    cmdList->SetCallerWindow(mainWin);
    cmdList->show();
  });
  mainWin->show();
  const int rc = app.exec();
  const bool cmdWrong = mainWin->CommandLineWrong();
  delete mainWin;
  return cmdWrong ? 2 : rc;
}
