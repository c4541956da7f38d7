// Tolvamir, the receiver manager.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <exception>
#include <string>
#include <vector>

#include "common/ui/Winutil.h"
#include "manager/ui/Forms.h"
#include "manager/ui/Mainform.h"
#include "platform/Numbers.h"

namespace {
int g_sigPipe[2] = {-1, -1};
void OnEndSignal(int) {
  const char c = 1;
  (void)!::write(g_sigPipe[1], &c, 1);
}

// SIGTERM, SIGHUP and SIGINT end the program as its close box does, without the question: a
// call is hung up by the modem's string, not by the line's drop alone. A second one ends it
// at once.
void CloseOnEndSignals(TMainfrm* main) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_sigPipe) != 0) return;
  auto* n = new QSocketNotifier(g_sigPipe[0], QSocketNotifier::Read, main);
  QObject::connect(n, &QSocketNotifier::activated, main, [main] {
    char c;
    (void)!::read(g_sigPipe[0], &c, 1);
    main->SetNoQuestion(true);
    // Out of whatever handler the signal interrupted, modal loops included.
    QTimer::singleShot(0, main, [main] { main->close(); });
  });
  struct sigaction sa {};
  sa.sa_handler = OnEndSignal;
  sa.sa_flags = SA_RESETHAND;
  for (int s : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(s, &sa, nullptr);
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Qt switches LC_NUMERIC to the user's locale; INI, header and sentence numbers need ".".
  plat::ForceCNumericLocale();
  winutil::KeepPlacesOverShowings();
  // No display name: Qt would append it to every caption, and the captions are the program's own.
  QApplication::setApplicationName("Tolvamir");
  try {
    std::vector<std::string> args;
    args.push_back(QCoreApplication::applicationFilePath().toStdString());
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    CreateTolvamirForms(args);
    // The program ends with its main window, not with the last of its windows.
    QApplication::setQuitOnLastWindowClosed(false);
    // exit, not quit: a quit request would wait for every other window to agree to close.
    if (Mainfrm)
      QObject::connect(Mainfrm, &TMainfrm::MainWindowClosed, &app, [] { QCoreApplication::exit(0); },
                       Qt::QueuedConnection);
    if (Mainfrm) CloseOnEndSignals(Mainfrm);
    ShowTolvamirMainWindow();
    app.exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "Tolvamir", QString::fromLocal8Bit(e.what()));
  } catch (...) {
    QMessageBox::critical(nullptr, "Tolvamir", QString());
  }
  // 0 unless the command line or its job failed, so that an unattended caller can trust it.
  const int status = TolvamirExitStatus();
  DestroyTolvamirForms();
  return status;
}
