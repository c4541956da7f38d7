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

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// The MAINWIN line's first five numbers (Yarnholt appends its panel sizes).
std::string MainWin(const std::string& ini) {
  const std::size_t at = ini.find("\nMAINWIN=");
  if (at == std::string::npos) return {};
  std::string v = ini.substr(at + 9, ini.find('\n', at + 1) - at - 9);
  std::size_t commas = 0, end = 0;
  for (; end < v.size() && !(v[end] == ',' && ++commas == 5); ++end) {
  }
  return v.substr(0, end);
}

struct ProgramRow {
  const char* program;
  const char* title;  // its main window's caption
  const char* ini;    // {DIR} is its directory, {MAINWIN} the placement
  const char* tail = "";  // further MAINWIN values the program requires
};

const ProgramRow kPrograms[] = {
    {"Tolvamir", "Tolvamir", "[WINDOWS]\nMAINWIN={MAINWIN}\n\n[MISC]\nJUST_INSTALLED=No\nOUTPUT_PATH={DIR}/Data\n"},
    {"Drelk", "Drelk (DRELK)",
     "[MISC]\nJUST_INSTALLED=No\nOUTPUT_PATH={DIR}/Data\nSCRATCH_DIR={DIR}\n\n[WINDOWS]\nMAINWIN={MAINWIN}\n"},
    {"Yarnholt", " The Quillfen, Inc. -- FTP Program",
     "[WINDOWS]\nMAINWIN={MAINWIN}\n[MISC]\nLOG_FILE=Yes\nLOGFILE_PATH={DIR}/Data\n", ",421,472"},
    {"Skeldorn", "Kelbrun Rk40 Image File Unpack Program", "[WINDOWS]\nMAINWIN={MAINWIN}\n\n[MISC]\nOUTPUT_PATH={DIR}/Data\n"},
    {"Brenquad", "Brenquad", "[WINDOWS]\nMAINWIN={MAINWIN}\n\n[RINEXDAT]\nSITE_NAME=ABCD\n"},
};

void PrintTo(const ProgramRow& r, std::ostream* os) { *os << r.program; }

class WindowManagerPlacement : public ::testing::TestWithParam<ProgramRow> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.Ready()) << x.Error();
    const ProgramRow& row = GetParam();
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
    std::ofstream(dir / (std::string(GetParam().program) + ".INI"))
        << Replace(Replace(GetParam().ini, "{DIR}", dir.string()), "{MAINWIN}", mainWin + GetParam().tail);
  }
  std::string Ini() const { return ReadText(dir / (std::string(GetParam().program) + ".INI")); }

  // One start: the frame's place and the client's size once the program has placed its
  // window; then the operator closes it by its frame and the program ends.
  struct Seen {
    XDisplay::Rect frame, client;
  };
  Seen StartAndClose(const XDisplay::Rect& expectFrame, const XDisplay::Rect& expectClient) {
    Seen seen;
    testsupport::OnDisplay on(x);
    plat::SpawnRequest r;
    r.argv = {(dir / GetParam().program).string()};
    r.workingDir = dir;
    r.stderrPath = dir / "stderr.txt";
    r.endWithParent = true;
    plat::ChildProcess p;
    std::string err;
    EXPECT_TRUE(p.Start(r, &err)) << err;
    const XDisplay::Window w = x.WaitForWindow(p.Pid(), GetParam().title, 20000);
    if (!w) {
      // What the program said, and what the manager shows instead, tell why.
      std::string shown;
      for (const XDisplay::Window o : x.Stacking()) shown += " \"" + x.Title(o) + "\"";
      ADD_FAILURE() << "no main window; the windows shown:" << shown << "; its standard error: "
                    << ReadText(dir / "stderr.txt") << x.WhyNoWindow(p.Pid());
    }
    if (w) {
      // The program places its window after showing it; the manager frames it meanwhile.
      x.WaitUntil(
          [&] {
            seen = {x.Frame(w), x.Client(w)};
            return x.FrameKnown(w) && seen.frame.x == expectFrame.x && seen.frame.y == expectFrame.y &&
                   seen.client.width == expectClient.width && seen.client.height == expectClient.height;
          },
          5000);
      // A close pressed while the program is still starting up may be lost; the operator
      // presses it again.
      for (int press = 0; press < 3 && p.Running(); ++press) {
        if (x.Mapped(w)) x.Activate(w);
        x.Key("alt+F4");
        p.WaitMs(testsupport::WideMs(3000));
      }
    }
    if (!p.WaitMs(testsupport::WideMs(20000))) {
      ADD_FAILURE() << GetParam().program << " did not end after its close";
      p.Kill(500);
    }
    return seen;
  }

  XDisplay x;
  fs::path dir;
  int pty = -1;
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
      EXPECT_EQ(MainWin(Ini()), stored) << Ini();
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
  EXPECT_EQ(MainWin(Ini()), "0,200,0,920,700") << Ini();
}

INSTANTIATE_TEST_SUITE_P(Programs, WindowManagerPlacement, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<ProgramRow>& i) { return std::string(i.param.program); });

}  // namespace
