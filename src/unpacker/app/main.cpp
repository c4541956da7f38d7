// Skeldorn: unpacks a receiver memory image (U-file) into the raw data files. The exit
// status of a command-line job matches its Z-file's first line: 0 "No Translation Errors",
// 3 "Translation WARNING" (converted, but records were lost: damaged, undated, or a cut
// last sector), 1 "Translation ERROR" or no report at all, 2 a wrong command line.
#include <QApplication>
#include <QFileInfo>
#include <string>
#include <vector>

#include "common/ui/Winutil.h"
#include "common/ui/Alrt_win.h"
#include "common/ui/Selctdir.h"
#include "common/ui/Tmsg_win.h"
#include "common/ui/Txtdlgwn.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "unpacker/ui/Imgcvtwn.h"
#include "unpacker/ui/Iofilwin.h"
#include "unpacker/ui/Mainform.h"
#include "unpacker/ui/Outpthwn.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  plat::ForceCNumericLocale();
  winutil::KeepPlacesOverShowings();
  QApplication::setApplicationName("Skeldorn");
  QApplication::setQuitOnLastWindowClosed(false);
  TAlertWin::SetVariant(TAlertWin::Variant::Skeldorn);
  TTimedMsgWin::SetVariant(TTimedMsgWin::Variant::Skeldorn);
  TSelectDir::SetRefreshButton(false);
  TPromptDialog::SetEnterMovesFocus(false);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const QString exeName = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
  const QString sideDir = QString::fromStdString(plat::SideFileDir("Skeldorn").string());
  auto* mainWin = new TMainfrm(args, sideDir, exeName);
  auto* io = new TIOFilesForm(mainWin);
  auto* conv = new TImageConvertForm(mainWin);
  SelectDir = new TSelectDir(mainWin);
  TimedMsgWin = new TTimedMsgWin(mainWin);
  PromptDialog = new TPromptDialog(mainWin);
  auto* out = new TOutPathForm(mainWin);
  mainWin->SetForms(io, conv, out);
  mainWin->show();
  const int rc = app.exec();
  const int status = mainWin->ExitStatus();
  delete mainWin;
  return rc != 0 && status == 0 ? rc : status;
}
