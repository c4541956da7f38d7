// Brenquad's main window comes back where the operator left it, start after start.
#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

#include "common/ui/Dialogs.h"
#include "common/ui/PlacementRoundTrip.h"
#include "converter/ui/Mainform.h"

namespace {

namespace fs = std::filesystem;

struct Brenquad {
  fs::path dir;
  std::unique_ptr<TMainfrm> main;
  dlg::ScriptedService script;
  explicit Brenquad(const std::string& mainWin) {
    char t[] = "/tmp/brqplaceXXXXXX";
    dir = ::mkdtemp(t);
    std::ofstream(dir / "Brenquad.INI") << "[WINDOWS]\nMAINWIN=" << mainWin << "\n\n[RINEXDAT]\nSITE_NAME=ABCD\n";
  }
  ~Brenquad() {
    main.reset();
    fs::remove_all(dir);
  }
  placementtest::Program AsProgram() {
    return {[this]() -> QWidget* {
              static const char* argv[] = {"Brenquad"};
              main = std::make_unique<TMainfrm>(1, argv, dir / "Brenquad.INI");
              main->show();
              return main.get();
            },
            [this] {
              main->close();
              main.reset();
            },
            dir / "Brenquad.INI"};
  }
};

TEST(ConverterPlacement, MainWindowComesBackWhereItWasOverThreeStarts) {
  {
    Brenquad b("0,40,30,700,480");
    placementtest::ThreeStarts(b.AsProgram());
    // The rest of the settings file is kept.
    EXPECT_NE(placementtest::ReadText(b.dir / "Brenquad.INI").find("SITE_NAME=ABCD\n"), std::string::npos);
  }
  {
    Brenquad b("0,-900,-40,700,480");
    placementtest::TitleBarOnScreen(b.AsProgram());
  }
  {
    Brenquad b("1,120,90,660,500");
    placementtest::MaximisedTwice(b.AsProgram());
  }
  placementtest::RunFramed();
}

}  // namespace
