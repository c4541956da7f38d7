// Brenquad: Kelbrun raw data files to RINEX 2, interactively or unattended from its
// command line. The exit status is 0 after a good run, 1 when a job failed (no RINEX file
// was written or changed), and 3 when the files were written but input records were
// skipped (each reported on standard error).
#include <QApplication>

#include "common/ui/Winutil.h"
#include "converter/ui/Mainform.h"
#include "platform/Numbers.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  plat::ForceCNumericLocale();
  winutil::KeepPlacesOverShowings();
  QApplication::setApplicationName("Brenquad");
  int status = 1;
  try {
    TMainfrm w(argc, argv);
    w.show();
    app.exec();
    status = w.ExitStatus();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Brenquad: %s\n", e.what());
  }
  return status;
}
