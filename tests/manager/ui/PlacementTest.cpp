// Tolvamir's main window comes back where the operator left it, start after start.
#include <gtest/gtest.h>

#include <unistd.h>

#include "common/ui/Dialogs.h"
#include "common/ui/PlacementRoundTrip.h"
#include "manager/Settings.h"
#include "manager/ui/Forms.h"
#include "manager/ui/Mainform.h"
#include "platform/Clock.h"

namespace {

namespace fs = std::filesystem;

struct Tolvamir {
  fs::path dir;
  dlg::ScriptedService dialogs;
  explicit Tolvamir(const WindowPlacementRec& mainWin) {
    plat::testclock::Enable();
    char t[] = "/tmp/tvplaceXXXXXX";
    dir = ::mkdtemp(t);
    fs::create_directories(dir / "Data");
    ResetSettings();
    SetJustInstalled(0);
    SetOutputPath((dir / "Data").string());
    SetMainWinPlacement(mainWin);
    FreeSettingsLayout();
    EXPECT_TRUE(WriteFreshSettings(dir / "Tolvamir.INI"));
    FreeSettingsLayout();
  }
  ~Tolvamir() {
    if (Mainfrm) DestroyTolvamirForms();
    fs::remove_all(dir);
    plat::testclock::Disable();
  }
  placementtest::Program AsProgram() {
    return {[this]() -> QWidget* {
              ResetSettings();
              CreateTolvamirForms({(dir / "Tolvamir").string()}, dir);
              Mainfrm->LinkHooks().openCommPort = nullptr;
              ShowTolvamirMainWindow();
              return Mainfrm;
            },
            [] {
              // The close box; the close timer lets it through.
              Mainfrm->close();
              for (int i = 0; i < 6 && !Mainfrm->Closing(); ++i) Mainfrm->OnCloseFormTimerTick();
              EXPECT_TRUE(Mainfrm->Closing());
              DestroyTolvamirForms();
            },
            dir / "Tolvamir.INI"};
  }
};

TEST(ManagerPlacement, MainWindowComesBackWhereItWasOverThreeStarts) {
  {
    Tolvamir t({0, 40, 30, 700, 480});
    placementtest::ThreeStarts(t.AsProgram());
  }
  {
    Tolvamir t({0, -900, -40, 700, 480});
    placementtest::TitleBarOnScreen(t.AsProgram());
  }
  {
    Tolvamir t({1, 120, 90, 660, 500});
    placementtest::MaximisedTwice(t.AsProgram());
  }
  placementtest::RunFramed();
}

}  // namespace
