// Tolvamir, the receiver manager.
#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <string>
#include <vector>

#include "common/ui/Winutil.h"
#include "manager/ui/Forms.h"
#include "manager/ui/Mainform.h"
#include "platform/Numbers.h"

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
