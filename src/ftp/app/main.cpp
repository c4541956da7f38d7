// Yarnholt: the FTP tool, interactive or unattended from its command line. A job's exit
// status is 0 only when the file arrived or the directory was made.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cstdio>

#include "common/ui/Winutil.h"
#include "common/ui/Aboutwin.h"
#include "common/ui/Promtwin.h"
#include "common/ui/Qvz_form.h"
#include "common/ui/Selctdir.h"
#include "ftp/ui/Clhlpwin.h"
#include "ftp/ui/Cnfigwin.h"
#include "ftp/ui/Ftpcnctw.h"
#include "ftp/ui/Mainfrm.h"
#include "platform/Files.h"
#include "platform/Numbers.h"

namespace {
int g_sigPipe[2] = {-1, -1};
void OnTerm(int) {
  const char c = 1;
  (void)!::write(g_sigPipe[1], &c, 1);
}
}  // namespace

int main(int argc, char** argv) {
  // The settings hold the sites' passwords (their encoding is reversible) and a connected
  // copy holds one in plain text: no core dump, no other process of this user reading our
  // memory.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const struct rlimit noCore {0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  QApplication app(argc, argv);
  plat::ForceCNumericLocale();
  winutil::KeepPlacesOverShowings();
  QApplication::setApplicationName("Yarnholt");
  QApplication::setQuitOnLastWindowClosed(false);
  TPromptForm::SetAlwaysCallBack(true);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const QString programName = QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName();
  const QString programFile = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
  const QString iniPath = QString::fromStdString(
      (plat::SideFileDir(programName.toStdString()) / (programName.toStdString() + ".INI")).string());
  int status = 1;
  try {
    auto* main = new TMainfrm(args, programName, iniPath);
    auto* help = new TCmdLineHelpWin(programFile, main);
    auto* config = new TGenConfigForm(main);
    auto* connect = new TFtpConnectForm(main);
    PromptForm = new TPromptForm(main);
    SelectDir = new TSelectDir(main);
    TAboutBox::Texts t;
    t.productLine = "FTP Application Program";
    t.fileLine = "(Yarnholt.exe)";
    t.version = "Windows 95/98/NT/2000 Version 2.0.00 (Jan. 15, 2003)";
    t.bringUpTimer = false;
    AboutBox = new TAboutBox(main, t);
    MakerForm = new TMakerForm(main);
    main->SetForms(connect, config, help, AboutBox);
    // SIGTERM and SIGINT close the window in order (a master tells its clients).
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_sigPipe) == 0) {
      auto* n = new QSocketNotifier(g_sigPipe[0], QSocketNotifier::Read, main);
      QObject::connect(n, &QSocketNotifier::activated, main, [main] {
        char c;
        (void)!::read(g_sigPipe[0], &c, 1);
        main->close();
      });
      struct sigaction sa {};
      sa.sa_handler = OnTerm;
      ::sigaction(SIGTERM, &sa, nullptr);
      ::sigaction(SIGINT, &sa, nullptr);
    }
    main->show();
    app.exec();
    status = main->ExitStatus();
    delete main;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Yarnholt: %s\n", e.what());
  }
  return status;
}
