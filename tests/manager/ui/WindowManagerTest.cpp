// Tolvamir as it is made, under a real window manager (Xvfb and openbox), driven from the
// keyboard as an operator drives it, against the simulated receiver on a ports/COM1 link of
// its own: the windows opened from the menus give the menus back however they end, and the
// exit question asked during a download comes above every window of the program.
#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Process.h"
#include "support/Patience.h"
#include "support/Spawn.h"
#include "support/Where.h"
#include "support/Xdisplay.h"

namespace {

namespace fs = std::filesystem;
using testsupport::XDisplay;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class TolvamirUnderWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.Ready()) << x.Error();
    const fs::path bin = SUITE_BIN_DIR;
    for (const char* p : {"Tolvamir", "rxsim", "ufilegen"}) ASSERT_TRUE(fs::exists(bin / p)) << p << " is not built";
    dir = bin.parent_path() / "test-scratch" /
          ("wm-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    for (const char* d : {"ports", "rx", "Data"}) fs::create_directories(dir / d);
    std::error_code ec;
    fs::create_hard_link(bin / "Tolvamir", dir / "Tolvamir", ec);
    if (ec) fs::copy_file(bin / "Tolvamir", dir / "Tolvamir");
    // COM1 at 115200 baud without the handshake lines a pseudo-terminal lacks; downloads
    // stay U-files (no conversion).
    // The receiver's answer to a download's start can be late on a busy machine: the wait for
    // it (300 ms and the line's turn-around time, here 115200 baud's) stretches with the patience.
    std::ofstream(dir / "Tolvamir.INI") << "[COMMS]\nPORT=0,115200,N,8,O\nUSE_RTSCTS_HS=No\nUSE_DTRDSR_HS=No\n"
                                        << "TURN_TIMES=3000,1050,1000,950,900,800,700,600,500,"
                                        << testsupport::WideMs(400) << "\n\n"
                                        << "[WINDOWS]\nMAINWIN=0,40,30,700,480\n\n[MISC]\nJUST_INSTALLED=No\n"
                                        << "OUTPUT_PATH=" << (dir / "Data").string()
                                        << "\nAUTO_DTCT_RCVR=No\nAUTO_DECOMPRESS=No\n";
  }
  void TearDown() override {
    if (tolvamir.Running()) tolvamir.Kill(500);
    if (rx.Running()) rx.Kill(500);
    std::error_code ec;
    if (!std::getenv("KEEP_SCRATCH")) fs::remove_all(dir, ec);
  }

  void StartReceiver(const std::vector<std::string>& extra = {}) {
    plat::SpawnRequest r;
    r.argv = {std::string(SUITE_BIN_DIR) + "/rxsim", "--baud", "115200", "--files", (dir / "rx").string(), "--link",
              (dir / "ports" / "COM1").string()};
    r.argv.insert(r.argv.end(), extra.begin(), extra.end());
    r.endWithParent = true;
    std::string err;
    ASSERT_TRUE(rx.Start(r, &err)) << err;
    for (int i = 0; i < testsupport::WideTries(500) && !fs::exists(fs::symlink_status(dir / "ports" / "COM1")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(fs::symlink_status(dir / "ports" / "COM1")));
  }
  // Tolvamir on the test's display; its main window once it shows.
  XDisplay::Window StartTolvamir(const std::vector<std::string>& words = {}) {
    testsupport::OnDisplay on(x);
    plat::SpawnRequest r;
    r.argv = {(dir / "Tolvamir").string()};
    r.argv.insert(r.argv.end(), words.begin(), words.end());
    r.workingDir = dir;
    r.stderrPath = dir / "stderr.txt";
    r.endWithParent = true;
    std::string err;
    EXPECT_TRUE(tolvamir.Start(r, &err)) << err;
    const XDisplay::Window w = x.WaitForWindow(tolvamir.Pid(), "Tolvamir", 20000);
    if (!w)
      ADD_FAILURE() << "no main window; its standard error: " << ReadText(dir / "stderr.txt")
                    << x.WhyNoWindow(tolvamir.Pid());
    return w;
  }
  XDisplay::Window Window(const std::string& title, int ms = 10000) {
    return x.WaitForWindow(tolvamir.Pid(), title, ms);
  }
  bool Gone(XDisplay::Window w) {
    return x.WaitUntil([&] { return !x.Mapped(w); }, 5000);
  }
  void Screenshot(const char* name) {
    if (const char* shots = std::getenv("SUITE_SCREENSHOT_DIR")) x.Screenshot((fs::path(shots) / name).string());
  }

  XDisplay x;
  fs::path dir;
  plat::ChildProcess rx, tolvamir;
};

// The About box, the Miscellaneous Configuration Options dialog and the Post-Download
// Commands window, each opened from its menu and ended by Escape and by its frame's close:
// afterwards the menu opens again and its item opens the window again.
TEST_F(TolvamirUnderWindowManager, MenusComeBackHoweverAMenuWindowEnds) {
  StartReceiver();
  const XDisplay::Window main = StartTolvamir();
  ASSERT_NE(main, 0u);
  struct Row {
    const char* title;
    const char* menu;  // the menu's key, then its item's
    const char* item;
  };
  const Row rows[] = {{"About", "alt+h", "a"},
                      {"Miscellaneous Configuration Options", "alt+c", "i"},
                      {"Post-Download Commands Window", "alt+c", "e"}};
  auto open = [&](const Row& r) -> XDisplay::Window {
    EXPECT_TRUE(x.Activate(main));
    // The menu opens on its key (a grey one does not) and takes the item's key.
    EXPECT_TRUE(x.Key(r.menu));
    EXPECT_TRUE(x.Key(r.item));
    return Window(r.title);
  };
  for (const Row& r : rows) {
    for (const char* end : {"Escape", "alt+F4"}) {
      SCOPED_TRACE(std::string(r.title) + " ended by " + end);
      XDisplay::Window w = open(r);
      ASSERT_NE(w, 0u) << "the window did not open";
      ASSERT_TRUE(x.Activate(w));
      ASSERT_TRUE(x.Key(end));
      ASSERT_TRUE(Gone(w)) << "the window did not close";
      // The main window's menus work again: the item that opened the window opens it again.
      w = open(r);
      ASSERT_NE(w, 0u) << "the window did not open a second time";
      ASSERT_TRUE(x.Activate(w));
      ASSERT_TRUE(x.Key("Escape"));
      ASSERT_TRUE(Gone(w));
    }
  }
}

// A download runs (the transfer window stays on top of the program's windows); the operator
// closes the main window by its frame: "Currently Logging Data" asks, on top of every window
// of the program, and stays there while the transfer goes on. Yes ends the program, and the
// job that did not finish ends with a failure status.
TEST_F(TolvamirUnderWindowManager, ExitQuestionDuringADownloadIsTheTopmostWindow) {
  ASSERT_EQ(testsupport::SpawnAndWait({std::string(SUITE_BIN_DIR) + "/ufilegen", "--model", "standard", "--week",
                                       "2397", "--start", "100000", "--duration", "3600", "--interval", "1", "--site",
                                       "PQRS", "--session", "A", (dir / "rx" / "UPQRSA26.100").string()},
                                      {}, true),
            0);
  // A slow line: the download of the 850 KB file takes minutes.
  StartReceiver({"--transfer-rate", "3000"});
  const XDisplay::Window main = StartTolvamir({"-g", "48"});
  ASSERT_NE(main, 0u);
  const XDisplay::Window transfer = Window("ZModem File Transfer", 30000);
  ASSERT_NE(transfer, 0u);
  // The transfer under way (its window has taken the focus once).
  x.WaitUntil([&] { return x.Active() == transfer; }, 5000);
  // By the frame's close button: a key would go to whichever window has the focus, and the
  // transfer window takes it back every 500 ms.
  ASSERT_TRUE(x.Close(main));
  // The question is asked again, as a new window, when the window it was shown over goes
  // meanwhile (an alert whose time ran out): it is known by its title.
  const std::string title = "Currently Logging Data";
  ASSERT_NE(Window(title), 0u);
  auto question = [&] { return x.Find(tolvamir.Pid(), title); };
  auto top = [&] {
    const std::vector<XDisplay::Window> s = x.Stacking();
    return s.empty() ? XDisplay::Window(0) : s.back();
  };
  auto names = [&] {
    std::string n;
    for (XDisplay::Window w : x.Stacking()) n += "\n  " + x.Title(w);
    return n;
  };
  auto onTop = [&] { return question() != 0 && top() == question(); };
  EXPECT_TRUE(x.WaitUntil(onTop, 5000)) << "bottom to top:" << names();
  // The transfer window's display updates (every 500 ms) leave the question on top.
  const XDisplay::Window first = question();
  bool below = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  x.WaitUntil(
      [&] {
        below = question() == first && !onTop();
        return below || std::chrono::steady_clock::now() > until;
      },
      3000);
  EXPECT_FALSE(below) << "bottom to top:" << names();
  EXPECT_TRUE(x.WaitUntil(onTop, 5000)) << "bottom to top:" << names();
  EXPECT_TRUE(x.Mapped(transfer));
  // The question is the main window's: no window of the download is raised for it, so the
  // transfer window stays above the receiver files window that started it.
  const XDisplay::Window files = x.Find(tolvamir.Pid(), "Receiver Files");
  ASSERT_NE(files, 0u);
  auto above = [&](XDisplay::Window a, XDisplay::Window b) {
    const std::vector<XDisplay::Window> s = x.Stacking();
    const auto ia = std::find(s.begin(), s.end(), a), ib = std::find(s.begin(), s.end(), b);
    return ia != s.end() && ib != s.end() && ia > ib;
  };
  EXPECT_TRUE(above(transfer, files)) << "bottom to top:" << names();
  Screenshot("tolvamir-exit-question.png");
  // Yes; pressed again while the question is still on the screen, as an operator would (a
  // question asked again as a new window meanwhile does not have the focus).
  bool ended = false;
  for (int press = 0; press < 3 && !ended; ++press) {
    const XDisplay::Window q = press == 0 ? Window(title) : question();
    if (q && x.Activate(q)) {
      ASSERT_TRUE(x.Key("alt+y"));
    }
    ended = x.WaitUntil([&] { return tolvamir.WaitMs(0); }, press < 2 ? 5000 : 20000);
  }
  ASSERT_TRUE(ended) << "Tolvamir did not end after Yes; its windows:" << x.TopLevelWindows()
                     << "\nwhere it waits:" << testsupport::WhereItWaits(tolvamir.Pid());
  EXPECT_EQ(tolvamir.state(), plat::ChildProcess::State::Exited)
      << "signal " << tolvamir.TermSignal() << "; its standard error: " << ReadText(dir / "stderr.txt");
  EXPECT_NE(tolvamir.ExitCode(), 0);
}

}  // namespace
