// Tolvamir's receiver windows under a real window manager (Xvfb and openbox), against the
// simulated receiver: each dialog of Receiver > Settings, the reset window and the receiver
// files window, once it has read the receiver, is minimised (itself, then the whole
// program) and brought back: it stands where it stood, it has not read the receiver again,
// what the operator typed is sent, and the main menus stay held until it ends, after which
// they drop again. (A showing
// that ran the opening again read anew, over what the operator had typed, and the second
// hold gave the menus back.)
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "manager/ui/ProgramDir.h"
#include "platform/Process.h"
#include "support/MenuDrop.h"
#include "support/Patience.h"
#include "support/TestName.h"
#include "support/TextFile.h"
#include "support/Xdisplay.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadText;
using testsupport::XDisplay;

struct Row {
  const char* title;
  std::vector<std::string> keys;  // from the main window
  // Its Cancel, from the client area's bottom right.
  int cancelX = -40, cancelY = -20;
  bool reads = true;  // it reads the receiver under "Please Wait" as it opens
  bool polls = false;  // it asks the receiver again and again while it shows
  // What the operator types once it has read (steps as XDisplay::Press takes them), the
  // button that then sends it, and what the receiver is sent for it.
  std::vector<std::string> edit = {};
  int sendX = 0, sendY = 0;
  const char* sent = nullptr;
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.title; }

class ShownAgain : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.Ready()) << x.Error();
    const fs::path bin = SUITE_BIN_DIR;
    for (const char* p : {"Tolvamir", "rxsim"}) ASSERT_TRUE(fs::exists(bin / p)) << p << " is not built";
    dir = testsupport::ProgramScratch("shown");
    testsupport::MakeProgramDir(dir, {"rx"});
    std::ofstream(dir / "Tolvamir.INI") << testsupport::LineIni(dir, testsupport::WideMs(400))
                                        << "AUTO_RINEX=No,No,900\n";
    plat::SpawnRequest r;
    r.argv = {(bin / "rxsim").string(), "--baud", "115200", "--networking", "on", "--files", (dir / "rx").string(),
              "--link", (dir / "ports" / "COM1").string(), "--log", (dir / "rx.log").string()};
    r.endWithParent = true;
    std::string err;
    ASSERT_TRUE(rx.Start(r, &err)) << err;
    ASSERT_TRUE(x.WaitUntil([&] { return fs::exists(fs::symlink_status(dir / "ports" / "COM1")); }, 5000));
    testsupport::OnDisplay on(x);
    plat::SpawnRequest t;
    t.argv = {(dir / "Tolvamir").string()};
    t.workingDir = dir;
    t.stderrPath = dir / "stderr.txt";
    t.endWithParent = true;
    ASSERT_TRUE(tolvamir.Start(t, &err)) << err;
    main = x.WaitForWindow(tolvamir.Pid(), "Tolvamir", 20000);
    ASSERT_NE(main, 0u) << ReadText(dir / "stderr.txt") << x.WhyNoWindow(tolvamir.Pid());
  }
  void TearDown() override {
    if (tolvamir.Running()) tolvamir.Kill(500);
    if (rx.Running()) rx.Kill(500);
    std::error_code ec;
    if (!std::getenv("KEEP_SCRATCH")) fs::remove_all(dir, ec);
  }

  // What the receiver was sent, as its log holds it.
  std::size_t LogSize() {
    std::error_code ec;
    const auto n = fs::file_size(dir / "rx.log", ec);
    return ec ? 0 : static_cast<std::size_t>(n);
  }
  bool Reading() { return x.Find(tolvamir.Pid(), "Please Wait") != 0; }

  void Run(const std::vector<Row>& rows) {
    const pid_t pid = tolvamir.Pid();
    for (const Row& r : rows) {
      SCOPED_TRACE(r.title);
      ASSERT_TRUE(x.Activate(main));
      for (const std::string& k : r.keys) ASSERT_TRUE(x.Key(k));
      const XDisplay::Window w = x.WaitForWindow(pid, r.title, 10000);
      ASSERT_NE(w, 0u) << "the window did not open; windows:" << x.TopLevelWindows();
      if (r.reads) {
        // A short look, not stretched: the read may be over already.
        for (int i = 0; i < 10 && !Reading(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(x.WaitUntil([&] { return !Reading(); }, 20000)) << "the read did not end";
        ASSERT_EQ(x.Find(pid, "ERROR: Time-out or Erroneous Receiver Data."), 0u) << "the read failed";
      }
      if (const char* shots = std::getenv("SUITE_SCREENSHOT_DIR"))
        x.Screenshot((fs::path(shots) / ("tolvamir-shown-" + std::string(r.title) + ".png")).string());
      ASSERT_TRUE(x.Activate(w));
      for (const std::string& k : r.edit) ASSERT_TRUE(x.Press(w, k));
      ASSERT_TRUE(x.WaitUntil([&] { return x.FrameKnown(w); }, 3000));
      const XDisplay::Rect placed = x.Frame(w);
      for (const XDisplay::Window minimised : {w, main}) {
        SCOPED_TRACE(minimised == w ? "the window minimised" : "the program minimised");
        const std::size_t mark = LogSize();
        testsupport::MinimiseAndRestore(x, minimised, w, main, placed);
        if (HasFatalFailure()) return;
        // No new read: a window opened again would ask the receiver under "Please Wait".
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(Reading()) << "the window read the receiver again";
        ASSERT_TRUE(x.WaitUntil([&] { return !Reading(); }, 20000));
        if (!r.polls) {
          EXPECT_EQ(ReadText(dir / "rx.log").substr(std::min(mark, LogSize())).find("PKLB"), std::string::npos)
              << "the receiver was asked again";
        }
        testsupport::ExpectMenusHeld(x, pid, main);
      }
      ASSERT_TRUE(x.Activate(w));
      if (r.sent) {
        const std::size_t mark = LogSize();
        ASSERT_TRUE(x.Click(w, r.sendX, r.sendY));
        EXPECT_TRUE(x.WaitUntil(
            [&] { return ReadText(dir / "rx.log").substr(std::min(mark, LogSize())).find(r.sent) != std::string::npos; },
            20000))
            << "the receiver was not sent " << r.sent;
        // It reads back what it sent and stays for more; a Cancel during the read-back is
        // refused, rightly: the operator clicks it again.
        bool ended = false;
        for (int click = 0; click < 10 && !ended; ++click) {
          ASSERT_TRUE(x.WaitUntil([&] { return !Reading(); }, 20000)) << "the read-back did not end";
          ASSERT_TRUE(x.Activate(w) && x.Click(w, r.cancelX, r.cancelY));
          ended = x.WaitUntil([&] { return !x.Mapped(w); }, 1000);
        }
        ASSERT_TRUE(ended) << "Cancel did not end the window after the send";
      } else {
        ASSERT_TRUE(x.Click(w, r.cancelX, r.cancelY));
        ASSERT_TRUE(x.WaitUntil([&] { return !x.Mapped(w); }, 5000)) << "Cancel did not end the window";
      }
      testsupport::ExpectMenusDrop(x, pid, main, "alt+f");
      if (HasFailure()) return;
    }
  }

  XDisplay x;
  fs::path dir;
  plat::ChildProcess rx, tolvamir;
  XDisplay::Window main = 0;
};

// A test each, so that they run side by side.
const Row kRows[] = {
    {"Receiver Clock Controls", {"alt+r", "s", "o"}},
    {"Receiver Network Settings", {"alt+r", "s", "n"}},
    {"Receiver Communication Port Settings", {"alt+r", "s", "s"}},
    {"Receiver Fixed Position Settings", {"alt+r", "s", "p"}},
    // The operator's name typed over, then sent.
    {"Receiver Project Settings", {"alt+r", "s", "i"}, -40, -20, true, false,
     {"click 170 135", "ctrl+a", "type QQZ"}, -138, -26, "QQZ"},
    {"Recording Controls", {"alt+r", "s", "r"}},
    {"Receiver Satellite Tracking Selection Window", {"alt+r", "s", "t"}},
    {"RTCM Configuration", {"alt+r", "s", "c"}},
    {"Session Programming Window", {"alt+r", "s", "g"}},
    {"Receiver Reset Window", {"alt+r", "r"}},
    {"Receiver Files", {"alt+r", "f"}, 546, 399, true, true}};

class ShownAgainRow : public ShownAgain, public ::testing::WithParamInterface<Row> {};

TEST_P(ShownAgainRow, MinimisedAndRestored) { Run({GetParam()}); }

INSTANTIATE_TEST_SUITE_P(Receiver, ShownAgainRow, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& i) { return testsupport::TestName(i.param.title); });

}  // namespace
