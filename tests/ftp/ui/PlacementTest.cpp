// Yarnholt's main window comes back where the operator left it, start after start, and a
// placement that would hide its title bar opens it on the screen.
#include <gtest/gtest.h>

#include <QScreen>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTest>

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

// The operator makes the normal window as large as the screen and drags the splitter between
// the directory panels: the exit stores the split dragged to (a window that large was taken
// for a maximised one, whose drags are not the normal window's).
TEST(FtpPlacement, SplitDraggedInANormalWindowAsLargeAsTheScreenIsStored) {
  Yarnholt y("0,40,30,700,480,240,200");
  placementtest::Program p = y.AsProgram();
  QWidget* w = p.start();
  placementtest::Settle();
  const QRect area = w->screen()->availableGeometry();
  w->setGeometry(area);
  placementtest::Settle();
  ASSERT_FALSE(w->windowState() & Qt::WindowMaximized);
  QSplitter* dirs = y.main->DirSplitter;
  const int before = dirs->sizes().value(0);
  QSplitterHandle* handle = dirs->handle(1);
  const QPoint grip(handle->width() / 2, handle->height() / 2);
  QTest::mousePress(handle, Qt::LeftButton, {}, grip);
  QTest::mouseMove(handle, grip + QPoint(60, 0));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(60, 0));
  placementtest::Settle();
  const int dragged = dirs->sizes().value(0);
  ASSERT_GT(dragged, before + 30) << "the drag did not move the splitter";
  p.exit();
  const std::string ini = placementtest::ReadText(y.dir / "Yarnholt.INI");
  const auto at = ini.find("MAINWIN=");
  ASSERT_NE(at, std::string::npos) << ini;
  const std::string line = ini.substr(at, ini.find('\n', at) - at);
  EXPECT_NE(line.find("," + std::to_string(dragged) + ","), std::string::npos) << line << "; dragged to " << dragged;
}

}  // namespace
