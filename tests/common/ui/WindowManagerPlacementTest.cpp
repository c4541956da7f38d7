// Each program's main window under a real window manager (Xvfb and openbox): the program of
// the build is started and closed through its frame's close (Alt+F4, as openbox binds it)
// five times over, and its frame comes back exactly where the settings file says, which
// each exit writes back unchanged. The offscreen tests' frames are Qt's own simulation;
// here the window manager draws the frame, after the program has shown its window.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "support/Patience.h"
#include "support/StartOnDisplay.h"
#include "support/Xdisplay.h"
#include "support/TextFile.h"

namespace {

namespace fs = std::filesystem;
using testsupport::XDisplay;
using testsupport::ReadText;
using testsupport::ReplaceAll;

// The MAINWIN line's value (Yarnholt appends its panel sizes to the placement).
std::string MainWin(const std::string& ini) {
  const std::size_t at = ini.find("\nMAINWIN=");
  if (at == std::string::npos) return {};
  return ini.substr(at + 9, ini.find('\n', at + 1) - at - 9);
}

struct ProgramRow {
  const char* program;
  const char* title;  // its main window's caption
  const char* ini;    // {DIR} is its directory, {MAINWIN} the placement
  const char* tail = "";  // further MAINWIN values the program requires
  const char* startWindow = nullptr;  // a window the program opens at its start, over its own
};

const ProgramRow kPrograms[] = {
    {"Tolvamir", "Tolvamir", "[WINDOWS]\nMAINWIN={MAINWIN}\n\n[MISC]\nJUST_INSTALLED=No\nOUTPUT_PATH={DIR}/Data\n"},
    {"Drelk", "Drelk (DRELK)",
     "[MISC]\nJUST_INSTALLED=No\nOUTPUT_PATH={DIR}/Data\nSCRATCH_DIR={DIR}\n\n[WINDOWS]\nMAINWIN={MAINWIN}\n"},
    {"Yarnholt", " The Quillfen, Inc. -- FTP Program",
     "[WINDOWS]\nMAINWIN={MAINWIN}\n[MISC]\nLOG_FILE=Yes\nLOGFILE_PATH={DIR}/Data\n", ",421,472"},
    {"Skeldorn", "Kelbrun Rk40 Image File Unpack Program", "[WINDOWS]\nMAINWIN={MAINWIN}\n\n[MISC]\nOUTPUT_PATH={DIR}/Data\n"},
    {"Brenquad", "Brenquad", "[WINDOWS]\nMAINWIN={MAINWIN}\n\n[RINEXDAT]\nSITE_NAME=ABCD\n", "",
     "RINEX Conversion File Selection Window"},
};

void PrintTo(const ProgramRow& r, std::ostream* os) { *os << r.program; }

// A program of the build in a scratch directory of its own, on a display of the test's own.
class ProgramOnDisplay : public ::testing::Test {
 protected:
  const ProgramRow& Row() const { return *row_; }
  void SetUp() override {
    ASSERT_TRUE(x.Ready()) << x.Error();
    const ProgramRow& row = Row();
    const fs::path bin = SUITE_BIN_DIR;
    ASSERT_TRUE(fs::exists(bin / row.program)) << row.program << " is not built";
    // Beside the build's programs, so that a hard link works: the program's directory,
    // and so its settings file and ports/, are the scratch directory.
    dir = bin.parent_path() / "test-scratch" / ("wmplace-" + std::to_string(::getpid()) + "-" + row.program);
    fs::remove_all(dir);
    fs::create_directories(dir / "Data");
    fs::create_directories(dir / "ports");
    // Drelk runs once per user: a lock of this test's own, so that the Drelk of another test
    // running meanwhile does not turn this one away.
    ::setenv("DRELK_LOCK_DIR", (dir / "drelk-lock").c_str(), 1);
    std::error_code ec;
    fs::create_hard_link(bin / row.program, dir / row.program, ec);
    if (ec) fs::copy_file(bin / row.program, dir / row.program);
    // Tolvamir opens COM1 at start: a pseudo-terminal of this test, never a real port.
    pty = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(pty, 0);
    ASSERT_EQ(::grantpt(pty), 0);
    ASSERT_EQ(::unlockpt(pty), 0);
    fs::create_symlink(::ptsname(pty), dir / "ports" / "COM1");
  }
  void TearDown() override {
    if (pty >= 0) ::close(pty);
    std::error_code ec;
    if (!std::getenv("KEEP_SCRATCH")) fs::remove_all(dir, ec);
  }

  void WriteIni(const std::string& mainWin) {
    std::ofstream(dir / (std::string(Row().program) + ".INI"))
        << ReplaceAll(ReplaceAll(Row().ini, "{DIR}", dir.string()), "{MAINWIN}", mainWin + Row().tail);
  }
  std::string Ini() const { return ReadText(dir / (std::string(Row().program) + ".INI")); }
  // The MAINWIN value that the INI should hold for a stored placement.
  std::string Stored(const std::string& mainWin) const { return mainWin + Row().tail; }

  // A program started as the operator starts it, and its main window once shown.
  struct Run {
    plat::ChildProcess p;
    XDisplay::Window w = 0;
  };
  void Start(Run& run) {
    plat::SpawnRequest r;
    r.argv = {(dir / Row().program).string()};
    r.workingDir = dir;
    r.stderrPath = dir / "stderr.txt";
    r.endWithParent = true;
    std::string err;
    EXPECT_TRUE(run.p.Start(r, &err)) << err;
    run.w = x.WaitForWindow(run.p.Pid(), Row().title, 20000);
    if (!run.w) {
      // What the program said, and what the manager shows instead, tell why.
      std::string shown;
      for (const XDisplay::Window o : x.Stacking()) shown += " \"" + x.Title(o) + "\"";
      ADD_FAILURE() << "no main window; the windows shown:" << shown << "; its standard error: "
                    << ReadText(dir / "stderr.txt") << x.WhyNoWindow(run.p.Pid());
    }
  }
  // The operator closes the window by its frame and the program ends.
  void Close(Run& run) {
    // A close pressed while the program is still starting up may be lost; the operator
    // presses it again.
    for (int press = 0; run.w && press < 3 && run.p.Running(); ++press) {
      if (x.Mapped(run.w)) x.Activate(run.w);
      x.Key("alt+F4");
      run.p.WaitMs(testsupport::WideMs(3000));
    }
    if (!run.p.WaitMs(testsupport::WideMs(20000))) {
      ADD_FAILURE() << Row().program << " did not end after its close";
      run.p.Kill(500);
    }
  }
  // Waits until the window is normal with its frame at left,top and a client area of
  // width x height, or maximised; what the manager shows then.
  struct Seen {
    XDisplay::Rect frame, client;
    bool maximised = false;
  };
  Seen WaitNormalAt(const Run& run, int left, int top, int width, int height) {
    Seen seen;
    x.WaitUntil(
        [&] {
          seen = {x.Frame(run.w), x.Client(run.w), x.Maximized(run.w)};
          return x.FrameKnown(run.w) && !seen.maximised && seen.frame.x == left && seen.frame.y == top &&
                 seen.client.width == width && seen.client.height == height;
        },
        5000);
    return seen;
  }
  Seen WaitMaximised(const Run& run) {
    Seen seen;
    x.WaitUntil(
        [&] {
          seen = {x.Frame(run.w), x.Client(run.w), x.Maximized(run.w)};
          return x.FrameKnown(run.w) && seen.maximised && seen.frame.width == kScreenWidth;
        },
        5000);
    return seen;
  }
  // The operator double-clicks the window's title bar: openbox maximises or restores it.
  void DoubleClickTitle(const Run& run) {
    const XDisplay::Rect f = x.Frame(run.w), c = x.Client(run.w);
    x.DoubleClick(f.x + f.width / 3, (f.y + c.y) / 2);
  }
  // Double-clicks until the window is maximised (or normal): on a busy machine the two
  // clicks may come too far apart for a double click, and the operator clicks again.
  bool TitleToggles(const Run& run, bool toMaximised) {
    for (int press = 0; press < 3; ++press) {
      DoubleClickTitle(run);
      if (x.WaitUntil([&] { return x.Maximized(run.w) == toMaximised; }, 3000)) return true;
    }
    return false;
  }

  // One start: the frame's place and the client's size once the program has placed its
  // window; then the operator closes it by its frame and the program ends.
  Seen StartAndClose(const XDisplay::Rect& expectFrame, const XDisplay::Rect& expectClient) {
    testsupport::OnDisplay on(x);
    Run run;
    Start(run);
    Seen seen;
    if (run.w) seen = WaitNormalAt(run, expectFrame.x, expectFrame.y, expectClient.width, expectClient.height);
    Close(run);
    return seen;
  }

  static constexpr int kScreenWidth = 1280;
  const ProgramRow* row_ = nullptr;
  XDisplay x;
  fs::path dir;
  int pty = -1;
};

class WindowManagerPlacement : public ProgramOnDisplay, public ::testing::WithParamInterface<ProgramRow> {
 protected:
  void SetUp() override {
    row_ = &GetParam();
    ProgramOnDisplay::SetUp();
  }
};

// Five starts on a stored place: the frame (title bar included) is there every time and the
// settings file keeps the same numbers; a stored 0,0 is honoured too.
TEST_P(WindowManagerPlacement, MainWindowComesBackExactlyOverFiveStarts) {
  struct Case {
    int left, top;
  };
  for (const Case c : {Case{130, 70}, Case{0, 0}}) {
    const std::string stored = "0," + std::to_string(c.left) + "," + std::to_string(c.top) + ",920,700";
    SCOPED_TRACE(stored);
    WriteIni(stored);
    for (int start = 1; start <= 5; ++start) {
      SCOPED_TRACE("start " + std::to_string(start));
      const Seen s = StartAndClose({c.left, c.top, 0, 0}, {0, 0, 920, 700});
      EXPECT_EQ(s.frame.x, c.left);
      EXPECT_EQ(s.frame.y, c.top);
      EXPECT_EQ(s.client.width, 920);
      EXPECT_EQ(s.client.height, 700);
      // A real frame: the title bar lies above the client area.
      EXPECT_GT(s.client.y, s.frame.y);
      EXPECT_EQ(MainWin(Ini()), Stored(stored)) << Ini();
    }
  }
}

// A stored place whose title bar would be above the screen: the frame's top edge is on the
// screen, and the place written back is where the window was.
TEST_P(WindowManagerPlacement, TitleBarStaysOnTheScreen) {
  WriteIni("0,200,-60,920,700");
  const Seen s = StartAndClose({200, 0, 0, 0}, {0, 0, 920, 700});
  EXPECT_EQ(s.frame.x, 200);
  EXPECT_EQ(s.frame.y, 0);
  EXPECT_EQ(MainWin(Ini()), Stored("0,200,0,920,700")) << Ini();
}

// A window left maximised opens maximised at every start, and each exit writes back the
// normal place it had (and Yarnholt the split of its panes) unchanged.
TEST_P(WindowManagerPlacement, StoredMaximisedOpensMaximisedEveryStart) {
  const std::string stored = "1,130,70,920,700";
  WriteIni(stored);
  testsupport::OnDisplay on(x);
  for (int start = 1; start <= 5; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    Run run;
    Start(run);
    if (!run.w) break;
    const Seen s = WaitMaximised(run);
    EXPECT_TRUE(s.maximised);
    EXPECT_EQ(s.frame.width, kScreenWidth);
    Close(run);
    EXPECT_EQ(MainWin(Ini()), Stored(stored)) << Ini();
  }
}

// Restored by its title bar, a window that started maximised has its frame at the stored
// place with the stored size, and so it has after a maximise and restore of this session;
// left maximised again, the exit writes that normal place back. Cycle after cycle it stays.
// (A window the program opens over its own at the start is ended first, as the operator
// does to reach the title bar.)
TEST_P(WindowManagerPlacement, MaximiseAndRestoreKeepTheNormalPlace) {
  const std::string stored = "1,130,70,920,700";
  WriteIni(stored);
  testsupport::OnDisplay on(x);
  for (int cycle = 1; cycle <= 3; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    Run run;
    Start(run);
    if (!run.w) break;
    EXPECT_TRUE(WaitMaximised(run).maximised);
    if (const char* start = GetParam().startWindow) {
      ASSERT_TRUE(testsupport::EndStartWindow(x, run.p.Pid(), start)) << start << " did not end";
    }
    for (const char* restore : {"restored after the start", "restored after a maximise"}) {
      SCOPED_TRACE(restore);
      ASSERT_TRUE(TitleToggles(run, false)) << "a double click on the title bar did not restore it";
      const Seen s = WaitNormalAt(run, 130, 70, 920, 700);
      EXPECT_FALSE(s.maximised);
      EXPECT_EQ(s.frame.x, 130);
      EXPECT_EQ(s.frame.y, 70);
      EXPECT_EQ(s.client.width, 920);
      EXPECT_EQ(s.client.height, 700);
      ASSERT_TRUE(TitleToggles(run, true)) << "a double click on the title bar did not maximise it";
      EXPECT_TRUE(WaitMaximised(run).maximised);
    }
    Close(run);
    EXPECT_EQ(MainWin(Ini()), Stored(stored)) << Ini();
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, WindowManagerPlacement, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<ProgramRow>& i) { return std::string(i.param.program); });

// A dialog opened from its program's menus by keys, ended in turn by its frame's close,
// Alt+F4 and its OK (Enter on its default button) and opened again: its frame is where it
// was the first time, show after show.
struct DialogRow {
  const char* name;
  std::size_t program;  // in kPrograms
  const char* menu;     // the keys that drop the menu and choose the item
  const char* item;
  const char* title;
  bool okByEnter = true;  // Enter presses OK (an editing dialog's Enter may be an edit's)
};

const DialogRow kDialogs[] = {
    {"YarnholtSites", 2, "alt+c", "f", "FTP Site Selection/Connection", false},
    {"YarnholtOptions", 2, "alt+c", "o", "FTP Configuration", false},
    {"YarnholtAbout", 2, "alt+h", "a", "About"},
    {"TolvamirAbout", 0, "alt+h", "a", "About"},
    {"DrelkPostConvertCommands", 1, "alt+c", "p", "Post-Convert Commands Window", false},
    {"DrelkMiscellaneous", 1, "alt+c", "m", "Miscellaneous Configuration Options", false},
    {"DrelkAbout", 1, "alt+h", "a", "About"},
    {"SkeldornOutputPath", 3, "alt+f", "o", "File Output Path", false},
    {"SkeldornAbout", 3, "alt+h", "a", "About"},
    {"BrenquadAbout", 4, "alt+h", "a", "About"},
    {"TolvamirMiscellaneous", 0, "alt+c", "i", "Miscellaneous Configuration Options", false},
    {"TolvamirPostDownloadCommands", 0, "alt+c", "e", "Post-Download Commands Window", false},
    {"TolvamirPortSettings", 0, "alt+c", "p", "PC Communication Port Configuration", false},
    {"TolvamirTelephoneDirectory", 0, "alt+c", "h", "Telephone Directory", false},
    {"TolvamirCommandLine", 0, "alt+h", "c", "Command-Line Parameters"},
    {"DrelkDirectories", 1, "alt+c", "d", "Directories", false},
    {"SkeldornConvert", 3, "alt+f", "c", "rk40 File Conversion", false},
    {"BrenquadObsAndNav", 4, "alt+c", "o", "RINEX Conversion File Selection Window", false},
    {"BrenquadMet", 4, "alt+c", "m", "RINEX Meteorological File Selection", false},
    {"BrenquadCommandLine", 4, "alt+h", "c", "Command-Line Parameters"},
};

void PrintTo(const DialogRow& r, std::ostream* os) { *os << r.name; }

class DialogPlacement : public ProgramOnDisplay, public ::testing::WithParamInterface<DialogRow> {
 protected:
  void SetUp() override {
    row_ = &kPrograms[GetParam().program];
    ProgramOnDisplay::SetUp();
  }
};

// A re-shown window was asked for by its client area's corner and framed there: from its
// second showing on it sat a frame's margin (1,20) lower and to the right, or crept up by it.
TEST_P(DialogPlacement, ShownAgainWhereItWasShownFirst) {
  const DialogRow& d = GetParam();
  WriteIni("0,130,70,920,700");
  testsupport::OnDisplay on(x);
  Run run;
  Start(run);
  if (run.w) {
    WaitNormalAt(run, 130, 70, 920, 700);
    if (const char* start = Row().startWindow) {
      ASSERT_TRUE(testsupport::EndStartWindow(x, run.p.Pid(), start)) << start << " did not end";
    }
    XDisplay::Rect first;
    const char* ends[] = {"frame", "alt+F4", "Return"};
    for (int show = 1; show <= 5; ++show) {
      const std::string end = ends[(show - 1) % 3];
      SCOPED_TRACE("show " + std::to_string(show) + ", ended by " + end);
      x.Activate(run.w);
      x.Key(d.menu);
      x.Key(d.item);
      const XDisplay::Window dw = x.WaitForWindow(run.p.Pid(), d.title, 10000);
      if (!dw) {
        ADD_FAILURE() << "the dialog did not show; the windows:" << x.TopLevelWindows();
        break;
      }
      XDisplay::Rect f;
      x.WaitUntil(
          [&] {
            f = x.Frame(dw);
            return x.FrameKnown(dw) && x.Mapped(dw) && (show == 1 || (f.x == first.x && f.y == first.y));
          },
          3000);
      if (show == 1) {
        first = f;
      } else {
        EXPECT_EQ(f.x, first.x);
        EXPECT_EQ(f.y, first.y);
      }
      if (end == "frame" || (end == "Return" && !d.okByEnter)) {
        x.Close(dw);
      } else {
        x.Activate(dw);
        x.Key(end);
      }
      EXPECT_TRUE(x.WaitUntil([&] { return !x.Mapped(dw); }, 5000)) << "the dialog stayed";
    }
  }
  Close(run);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogPlacement, ::testing::ValuesIn(kDialogs),
                         [](const ::testing::TestParamInfo<DialogRow>& i) { return std::string(i.param.name); });

}  // namespace
