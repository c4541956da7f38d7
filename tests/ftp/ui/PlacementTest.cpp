// Yarnholt's main window comes back where the operator left it, start after start, and a
// placement that would hide its title bar opens it on the screen.
#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

#include "common/ui/Dialogs.h"
#include "common/ui/PlacementRoundTrip.h"
#include "ftp/ui/Mainfrm.h"

namespace {

namespace fs = std::filesystem;

struct Yarnholt {
  fs::path dir;
  std::unique_ptr<TMainfrm> main;
  dlg::ScriptedService script;
  explicit Yarnholt(const std::string& mainWin) {
    char t[] = "/tmp/yhplaceXXXXXX";
    dir = ::mkdtemp(t);
    fs::create_directories(dir / "logs");
    std::ofstream(dir / "Yarnholt.INI") << "[WINDOWS]\nMAINWIN=" << mainWin << "\n[MISC]\nLOG_FILE=Yes\nLOGFILE_PATH="
                                        << (dir / "logs").string() << "\n";
    FormTimer::SetManual(true);
  }
  ~Yarnholt() {
    main.reset();
    FormTimer::SetManual(false);
    fs::remove_all(dir);
  }
  placementtest::Program AsProgram() {
    return {[this]() -> QWidget* {
              main = std::make_unique<TMainfrm>(std::vector<std::string>{}, "Yarnholt",
                                                QString::fromStdString((dir / "Yarnholt.INI").string()));
              main->show();
              return main.get();
            },
            [this] {
              main->close();
              main.reset();
            },
            dir / "Yarnholt.INI"};
  }
};

TEST(FtpPlacement, MainWindowComesBackWhereItWasOverThreeStarts) {
  {
    Yarnholt y("0,40,30,700,480,240,200");
    placementtest::ThreeStarts(y.AsProgram());
    // The panel sizes come back with the placement: one more start leaves the line as it was.
    const auto line = [&y] {
      const std::string ini = placementtest::ReadText(y.dir / "Yarnholt.INI");
      const auto at = ini.find("MAINWIN=");
      return at == std::string::npos ? std::string() : ini.substr(at, ini.find('\n', at) - at);
    };
    const std::string before = line();
    EXPECT_EQ(before.rfind("MAINWIN=0,120,90,660,500,", 0), 0u) << before;
    placementtest::Program p = y.AsProgram();
    p.start();
    placementtest::Settle();
    p.exit();
    EXPECT_EQ(line(), before);
  }
  for (const char* stored : {"0,-900,-40,700,480,240,200", "0,2000,1500,700,480,240,200"}) {
    SCOPED_TRACE(stored);
    Yarnholt y(stored);
    placementtest::TitleBarOnScreen(y.AsProgram());
  }
  {
    Yarnholt y("1,120,90,660,500,240,200");
    placementtest::MaximisedTwice(y.AsProgram());
  }
  placementtest::RunFramed();
}

}  // namespace
