// The windows of the five programs' menus under a real window manager (Xvfb and openbox),
// opened and edited, while the operator minimises the window itself and then the whole
// program and brings them back: what the operator did in the window is still there (OK then
// stores it, as the settings file written at exit shows), the window stands where it stood,
// and the main menus stay held until the window ends (a window that started over on that
// showing dropped the edit, came back elsewhere and gave the menus back).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Process.h"
#include "support/MenuDrop.h"
#include "support/Patience.h"
#include "support/StartOnDisplay.h"
#include "support/TextFile.h"
#include "support/Xdisplay.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadText;
using testsupport::ReplaceAll;
using testsupport::XDisplay;

struct EditedWindow {
  const char* title;
  std::vector<std::string> open;  // from the main window
  std::vector<std::string> edit;  // in the window
  std::string end;                // the step that ends it (its OK, or a key)
  // What the settings or data file written at exit holds once OK has stored the edit; empty
  // when the window stores nothing.
  const char* stored = "";
  const char* file = "";  // that file, when it is not the program's INI
  bool holdsMenus = true;
};

struct Program {
  const char* program;
  const char* title;
  const char* ini;  // {DIR} is its directory
  std::vector<std::string> exit;
  std::string menuKey;       // a menu's key, for the check that the menus drop again
  const char* startWindow;   // a window the program opens over its own at its start
  std::vector<EditedWindow> windows;
};

// A step "@TITLE" turns the steps after it to the program's window TITLE (a window that the
// one under test opens), "@" back to the window under test; "close" is the frame's close.
const Program kPrograms[] = {
    {"Tolvamir", "Tolvamir",
     "[COMMS]\nPORT=0,115200,N,8,O\nUSE_RTSCTS_HS=No\nUSE_DTRDSR_HS=No\n\n[WINDOWS]\nMAINWIN=0,40,30,700,480\n\n"
     "[MISC]\nJUST_INSTALLED=No\nOUTPUT_PATH={DIR}/Data\nAUTO_DTCT_RCVR=No\n",
     {"alt+f", "x"},
     "alt+f",
     nullptr,
     // The upload block size, on the Protocol page.
     {{"Miscellaneous Configuration Options", {"alt+c", "i"}, {"alt+p", "click 425 90", "ctrl+a", "type 777"},
       "click 215 298", "ZMODEM_PARMS=777,"},
      // A new command, entered in the editor that New opens, not yet stored.
      {"Post-Download Commands Window", {"alt+c", "e"},
       {"click 326 -26", "@Post-Download Command-Line Editor", "click 100 36", "type /bin/true", "click 53 494", "@"},
       "click 50 -26", "/bin/true"},
      {"About", {"alt+h", "a"}, {}, "Escape"},
      {"Command-Line Parameters", {"alt+h", "c"}, {}, "Escape"},
      {"PC Communication Port Configuration", {"alt+c", "p"}, {}, "Escape"},
      {"Modem Configuraton", {"alt+c", "m"}, {}, "Escape"},
      {"Telephone Directory", {"alt+c", "h"}, {}, "Escape"},
      {"RINEX Configuration Window", {"alt+c", "r"}, {}, "Escape"}}},
    {"Skeldorn", "Kelbrun Rk40 Image File Unpack Program",
     "[WINDOWS]\nMAINWIN=0,40,30,700,480\n\n[MISC]\nOUTPUT_PATH={DIR}/Data\n",
     {"close"},
     "alt+f",
     nullptr,
     {{"File Output Path", {"alt+f", "o"}, {}, "Escape"},
      {"rk40 File Conversion", {"alt+f", "c"}, {}, "Escape"},
      {"About", {"alt+h", "a"}, {}, "Escape"},
      {"Command-Line Parameters", {"alt+h", "c"}, {}, "Escape"}}},
    {"Brenquad", "Brenquad", "[WINDOWS]\nMAINWIN=0,40,30,700,480\n\n[RINEXDAT]\nSITE_NAME=ABCD\n",
     {"close"},
     "alt+c",
     "RINEX Conversion File Selection Window",
     {{"RINEX Conversion File Selection Window", {"alt+c", "o"}, {}, "Escape", "" },
      {"RINEX Meteorological File Selection", {"alt+c", "m"}, {}, "Escape", "" },
      // Brenquad's about window takes nothing of the main window.
      {"About", {"alt+h", "a"}, {}, "close", "", "", false},
      {"Command-Line Parameters", {"alt+h", "c"}, {}, "Escape"}}},
    {"Drelk", "Drelk (DRELK)",
     "[MISC]\nJUST_INSTALLED=No\nOUTPUT_PATH={DIR}/Data\nSCRATCH_DIR={DIR}\n\n[WINDOWS]\nMAINWIN=0,40,30,700,480\n\n"
     "[DIR]\nNUM_DIR=1\nUFILEDIRS={DIR}/Data\nRINEXDIRS={DIR}\nBESDIRS={DIR}\nPROCUFILESDIRS={DIR}\n",
     {"alt+f", "x"},
     "alt+f",
     nullptr,
     // Its Delete button takes the one entry out.
     {{"Directories", {"alt+c", "d"}, {"click 320 -24"}, "click -195 -24", "NUM_DIR=0\n"},
      {"About", {"alt+h", "a"}, {}, "Escape"},
      {"Command-Line Parameters", {"alt+h", "c"}, {}, "Escape"}}},
    {"Yarnholt", " The Quillfen, Inc. -- FTP Program",
     "[WINDOWS]\nMAINWIN=0,40,30,700,480,421,472\n[MISC]\nLOG_FILE=No\nLOGFILE_PATH={DIR}/Data\nAUTO_CNT_ATTEMPTS=5,360\n"
     "[FTPSITES]\nHOSTNAME=Site A\nHOSTADDR=old.host\n",
     {"alt+f", "e"},
     "alt+f",
     nullptr,
     {{"FTP Site Selection/Connection", {"alt+c", "f"}, {"click 336 121", "ctrl+a", "type edited.host"},
       "click -137 -24", "HOSTADDR=edited.host\n"},
      {"FTP Configuration", {"alt+c", "o"}, {"click 325 86", "ctrl+a", "type 7"}, "click -138 -24",
       "AUTO_CNT_ATTEMPTS=7,360\n"},
      {"About", {"alt+h", "a"}, {}, "Escape"},
      {"Command-Line Parameters", {"alt+h", "c"}, {}, "Escape"}}},
};

void PrintTo(const Program& t, std::ostream* os) { *os << t.program; }

class DialogRestore : public ::testing::TestWithParam<Program> {
 protected:
  void TearDown() override {
    if (p.Running()) p.Kill(500);
    if (pty >= 0) ::close(pty);
  }
  // Steps in w, or in the window an "@TITLE" step turned to.
  void Steps(XDisplay::Window w, const std::vector<std::string>& steps) {
    XDisplay::Window at = w;
    for (const std::string& k : steps) {
      if (k.rfind('@', 0) == 0) {
        at = k.size() == 1 ? w : x.WaitForWindow(p.Pid(), k.substr(1), 10000);
        ASSERT_NE(at, 0u) << k.substr(1) << " did not open; windows:" << x.TopLevelWindows();
        ASSERT_TRUE(x.WaitUntil([&] { return x.Mapped(at); }, 5000));
        ASSERT_TRUE(x.Activate(at));
      } else if (k == "close") {
        ASSERT_TRUE(x.Close(at));
      } else {
        ASSERT_TRUE(x.Press(at, k)) << k;
      }
    }
  }
  XDisplay x;
  plat::ChildProcess p;
  int pty = -1;
};

TEST_P(DialogRestore, WhatWasDoneInAWindowStaysWhenItOrTheProgramIsMinimisedAndRestored) {
  const Program& t = GetParam();
  ASSERT_TRUE(x.Ready()) << x.Error();
  const fs::path bin = SUITE_BIN_DIR;
  ASSERT_TRUE(fs::exists(bin / t.program)) << t.program << " is not built";
  const fs::path dir = bin.parent_path() / "test-scratch" / ("restore-" + std::to_string(::getpid()) + "-" + t.program);
  fs::remove_all(dir);
  fs::create_directories(dir / "Data");
  fs::create_directories(dir / "ports");
  ::setenv("DRELK_LOCK_DIR", (dir / "drelk-lock").c_str(), 1);
  // Tolvamir opens COM1 at start: a pseudo-terminal of this test, never a real port.
  pty = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(pty, 0);
  ASSERT_EQ(::grantpt(pty), 0);
  ASSERT_EQ(::unlockpt(pty), 0);
  fs::create_symlink(::ptsname(pty), dir / "ports" / "COM1");
  std::error_code ec;
  fs::create_hard_link(bin / t.program, dir / t.program, ec);
  if (ec) fs::copy_file(bin / t.program, dir / t.program);
  const fs::path ini = dir / (std::string(t.program) + ".INI");
  std::ofstream(ini) << ReplaceAll(t.ini, "{DIR}", dir.string());
  // An empty site table: the RINEX table window opens on its default record without asking.
  std::ofstream(dir / (std::string(t.program) + ".RXH")).flush();
  std::string err;
  const XDisplay::Window main = testsupport::StartOnDisplay(x, p, dir, t.program, t.title, &err);
  ASSERT_TRUE(err.empty()) << err;
  ASSERT_NE(main, 0u) << ReadText(dir / "stderr.txt") << x.WhyNoWindow(p.Pid());
  if (t.startWindow) {
    ASSERT_TRUE(testsupport::EndStartWindow(x, p.Pid(), t.startWindow)) << t.startWindow << " did not end";
  }
  for (const EditedWindow& d : t.windows) {
    SCOPED_TRACE(d.title);
    ASSERT_TRUE(x.Activate(main));
    for (const std::string& k : d.open) ASSERT_TRUE(x.Press(main, k));
    const XDisplay::Window w = x.WaitForWindow(p.Pid(), d.title, 10000);
    ASSERT_NE(w, 0u) << x.TopLevelWindows();
    ASSERT_TRUE(x.Activate(w));
    Steps(w, d.edit);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(x.WaitUntil([&] { return x.FrameKnown(w); }, 3000));
    const XDisplay::Rect placed = x.Frame(w);
    // The window itself, then the program; each brought back as a click on its task button.
    for (const XDisplay::Window minimised : {w, main}) {
      SCOPED_TRACE(minimised == w ? "the window minimised" : "the program minimised");
      testsupport::MinimiseAndRestore(x, minimised, w, main, placed);
      if (HasFatalFailure()) return;
      if (d.holdsMenus) testsupport::ExpectMenusHeld(x, p.Pid(), main);
    }
    ASSERT_TRUE(x.Activate(w));
    Steps(w, {d.end});
    if (!x.WaitUntil([&] { return !x.Mapped(w); }, 5000)) {
      ADD_FAILURE() << d.end << " did not end the window; in front: \"" << x.Title(x.Active()) << "\"; windows:"
                    << x.TopLevelWindows();
      ASSERT_TRUE(x.Key("Escape"));
      ASSERT_TRUE(x.WaitUntil([&] { return !x.Mapped(w); }, 5000));
    }
    // Given back once, at the end.
    if (d.holdsMenus) testsupport::ExpectMenusDrop(x, p.Pid(), main, t.menuKey);
    if (HasFatalFailure()) return;
  }
  ASSERT_TRUE(x.Activate(main));
  Steps(main, t.exit);
  ASSERT_TRUE(p.WaitMs(testsupport::WideMs(10000))) << "the program did not end as the operator ends it";
  for (const EditedWindow& d : t.windows) {
    if (!*d.stored) continue;
    const fs::path file = *d.file ? dir / d.file : ini;
    const std::string written = ReadText(file);
    EXPECT_NE(written.find(d.stored), std::string::npos) << d.title << ": no " << d.stored << "in\n" << written;
  }
  if (!std::getenv("KEEP_SCRATCH")) fs::remove_all(dir, ec);
}

INSTANTIATE_TEST_SUITE_P(Programs, DialogRestore, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& i) { return std::string(i.param.program); });

}  // namespace
