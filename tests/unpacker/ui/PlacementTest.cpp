// Skeldorn's main window comes back where the operator left it, start after start.
#include <gtest/gtest.h>

#include "common/ui/Alrt_win.h"
#include "common/ui/Dialogs.h"
#include "common/ui/PlacementRoundTrip.h"
#include "unpacker/ui/Imgcvtwn.h"
#include "unpacker/ui/Iofilwin.h"
#include "unpacker/ui/Mainform.h"
#include "unpacker/ui/Outpthwn.h"

namespace {

namespace fs = std::filesystem;

struct Skeldorn {
  fs::path dir;
  TMainfrm* main = nullptr;
  dlg::ScriptedService script;
  explicit Skeldorn(const std::string& mainWin) {
    char t[] = "/tmp/skplaceXXXXXX";
    dir = ::mkdtemp(t);
    fs::create_directories(dir / "out");
    std::ofstream(dir / "Skeldorn.INI") << "[WINDOWS]\nMAINWIN=" << mainWin << "\n\n[MISC]\nOUTPUT_PATH="
                                        << (dir / "out").string() << "\n";
    TAlertWin::SetVariant(TAlertWin::Variant::Skeldorn);
  }
  ~Skeldorn() {
    delete main;
    FreeConfigLines();
    fs::remove_all(dir);
  }
  placementtest::Program AsProgram() {
    return {[this]() -> QWidget* {
              main = new TMainfrm({}, QString::fromStdString(dir.string()), "Skeldorn");
              main->SetForms(new TIOFilesForm(main), new TImageConvertForm(main), new TOutPathForm(main));
              main->show();
              return main;
            },
            [this] {
              main->close();
              delete main;
              main = nullptr;
              FreeConfigLines();
            },
            dir / "Skeldorn.INI"};
  }
};

TEST(UnpackerPlacement, MainWindowComesBackWhereItWasOverThreeStarts) {
  {
    Skeldorn s("0,40,30,700,480");
    placementtest::ThreeStarts(s.AsProgram());
    EXPECT_TRUE(s.script.asked().empty()) << s.script.asked()[0].text.toStdString();
  }
  {
    Skeldorn s("0,-900,-40,700,480");
    placementtest::TitleBarOnScreen(s.AsProgram());
  }
  {
    Skeldorn s("1,120,90,660,500");
    placementtest::MaximisedTwice(s.AsProgram());
  }
  placementtest::RunFramed();
}

}  // namespace
