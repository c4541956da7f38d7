#pragma once
// A main window's placement over several starts of its program, for the programs' own
// window tests. The plain offscreen platform gives a window no frame, so a mix-up of the
// frame's corner and the client area's would pass there: each round trip runs once in the
// test process and once more in a child of the test binary on the offscreen platform with
// window frames (RunFramed).
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

#include "support/Patience.h"

namespace placementtest {

namespace fs = std::filesystem;

inline bool Framed() { return std::getenv("SUITE_FRAMED_CHILD") != nullptr; }

inline std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One program as a user starts and ends it: start makes and shows its main window on the
// INI that the last start left; exit closes it as the operator does (settings written).
struct Program {
  std::function<QWidget*()> start;
  std::function<void()> exit;
  fs::path ini;
};

// Lets a show's queued work (most windows apply their placement after the show) run.
inline void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// The first start takes the INI's MAINWIN (frame corner 40,30, client 700 x 480); the
// operator moves and resizes the window; three more starts each find it where it was left,
// and each exit writes the same numbers back.
inline void ThreeStarts(const Program& p) {
  QWidget* w = p.start();
  Settle();
  EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(40, 30));
  EXPECT_EQ(w->geometry().size(), QSize(700, 480));
  // The framed run must have a frame, or it proves nothing more than the plain one.
  if (Framed()) {
    EXPECT_NE(w->frameGeometry().topLeft(), w->geometry().topLeft());
  }
  w->move(120, 90);
  w->resize(660, 500);
  Settle();
  p.exit();
  for (int start = 2; start <= 4; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    const std::string ini = ReadText(p.ini);
    EXPECT_NE(ini.find("MAINWIN=0,120,90,660,500"), std::string::npos) << ini;
    w = p.start();
    Settle();
    EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(120, 90));
    EXPECT_EQ(w->geometry().size(), QSize(660, 500));
    p.exit();
  }
  EXPECT_NE(ReadText(p.ini).find("MAINWIN=0,120,90,660,500"), std::string::npos);
}

// A window left maximised (its INI says 1,120,90,660,500) opens maximised and keeps its
// normal place and size in the INI for the day it is restored, start after start.
inline void MaximisedTwice(const Program& p) {
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    QWidget* w = p.start();
    Settle();
    EXPECT_TRUE(w->isMaximized());
    p.exit();
    const std::string ini = ReadText(p.ini);
    EXPECT_NE(ini.find("MAINWIN=1,120,90,660,500"), std::string::npos) << ini;
  }
}

// A stored placement whose title bar would be above or beside the screen: the window
// opens with its title bar on the screen, enough of it to take hold of.
inline void TitleBarOnScreen(const Program& p) {
  QWidget* w = p.start();
  Settle();
  const QRect screen = w->screen()->availableGeometry(), frame = w->frameGeometry();
  EXPECT_GE(frame.top(), screen.top());
  EXPECT_LE(frame.top(), screen.bottom() - 20);
  EXPECT_GE(frame.right(), screen.left() + 20);
  EXPECT_LE(frame.left(), screen.right() - 20);
  EXPECT_EQ(w->geometry().size(), QSize(700, 480));
  p.exit();
}

// Runs the current test again in a child of this test binary whose windows have frames
// (2 pixels each side, on a 1280 x 1024 screen); fails when the child's test does.
inline void RunFramed() {
  if (Framed()) return;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
  const fs::path config = fs::temp_directory_path() / ("framed_" + std::to_string(::getpid()) + ".json");
  std::ofstream(config) << R"({"windowFrameMargins": true, "screens": [{"name": "Framed", "x": 0, "y": 0,)"
                           R"( "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", QString::fromStdString("offscreen:configfile=" + config.string()));
  env.insert("SUITE_FRAMED_CHILD", "1");
  env.remove("GTEST_OUTPUT");
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QString::fromStdString(fs::read_symlink("/proc/self/exe").string()),
              {QString::fromStdString("--gtest_filter=" + filter)});
  const bool ended = child.waitForFinished(testsupport::WideMs(60000));
  if (!ended) child.kill(), child.waitForFinished();
  fs::remove(config);
  const std::string out = child.readAll().toStdString();
  EXPECT_TRUE(ended) << out;
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out;
  EXPECT_EQ(child.exitCode(), 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
}

}  // namespace placementtest
