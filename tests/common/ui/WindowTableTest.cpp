// The windows that Drelk, Skeldorn, Brenquad and Yarnholt open from their menus, under a real
// window manager (Xvfb and openbox), each ended by Escape, by its frame's close button and by
// Alt+F4 and by the buttons a row names: afterwards the windows that opened it take keys
// again and the main window's menus drop again on a key and on a click. Each program
// is started once for all its rows. (The RINEX site table window asks about a missing table
// file first: its table gives it one.) (Tolvamir's table, with its receiver dialogs, is the
// manager's window test.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Process.h"
#include "support/MenuDrop.h"
#include "support/Patience.h"
#include "support/Xdisplay.h"
#include "support/StartOnDisplay.h"
#include "support/TextFile.h"

namespace {

namespace fs = std::filesystem;
using testsupport::XDisplay;
using testsupport::ReadText;
using testsupport::ReplaceAll;

// A button that ends a window, where a user clicks it: from the client area's top left,
// negative from its right or bottom.
struct EndButton {
  const char* name;
  int x, y;
};

// A key (xdotool's name), or "click X Y": a click at X, Y of the window's client area
// (negative from its right or bottom), for a button that has no key.
using Keys = std::vector<std::string>;

// A window opened on the way to a row's window.
struct Opener {
  const char* title;
  Keys keys;  // from the main window, or from the opener before it
  // It ends itself when it opens the next window (its OK hands the job on): nothing to
  // give back to it.
  bool handsOver = false;
};

// The keys that type a text (letters, digits and . / _ -) into the focused edit.
std::vector<std::string> Typed(const std::string& text) {
  std::vector<std::string> keys;
  for (char c : text) {
    switch (c) {
      case '.': keys.push_back("period"); break;
      case '/': keys.push_back("slash"); break;
      case '_': keys.push_back("underscore"); break;
      case '-': keys.push_back("minus"); break;
      default: keys.push_back(std::string(1, c));
    }
  }
  return keys;
}

Keys Joined(std::initializer_list<Keys> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct MenuWindow {
  const char* title;
  Keys keys;  // the menu's key, then its item's (or the last opener's keys)
  std::vector<EndButton> buttons = {};
  // Windows opened first, in order; the row's keys go to the last. After the row's window
  // ends each of them must take Escape again (it has its input back) before the menus drop.
  std::vector<Opener> openers = {};
  // However it ends, the files of the program's directory are the ones it had before (what
  // the window prepared and did not keep is gone).
  bool leavesNoFiles = false;
};

struct ProgramTable {
  const char* program;
  const char* title;  // its main window's caption
  const char* ini;    // {DIR} is its directory
  std::vector<MenuWindow> rows;
  std::vector<std::string> files = {};  // fixtures copied into its directory (their names kept)
  // The test's name when one program has several entries (each entry is one start).
  const char* label = nullptr;
  std::string Name() const { return label ? label : program; }
  // Side files written beside the program: name, text ({DIR} is its directory).
  std::vector<std::pair<const char*, const char*>> written = {};
};

// Brenquad's jobs: a B-file (its E- and S-file beside it) or a met file typed into the
// selection window, then its OK.
const Opener kBrenquadObsSelection{"RINEX Conversion File Selection Window", {"alt+c", "o"}, true};
const Opener kBrenquadMetSelection{"RINEX Meteorological File Selection", {"alt+c", "m"}, true};
const Keys kBrenquadObsJob =
    Joined({{"click 150 50", "ctrl+a"}, Typed("BTST1B26.349"), {"click -138 -23"}});
const Keys kBrenquadMetJob =
    Joined({{"click 150 50", "ctrl+a"}, Typed("full.met"), {"click -138 -23"}});

const ProgramTable kTables[] = {
    {"Drelk", "Drelk (DRELK)",
     "[MISC]\nJUST_INSTALLED=No\nOUTPUT_PATH={DIR}/Data\nSCRATCH_DIR={DIR}\n\n[WINDOWS]\nMAINWIN=0,40,30,700,480\n\n"
     "[DIR]\nNUM_DIR=1\nUFILEDIRS={DIR}/Data\nRINEXDIRS={DIR}\nBESDIRS={DIR}\nPROCUFILESDIRS={DIR}\n",
     {{"Directories", {"alt+c", "d"}, {{"Cancel", -71, -24}, {"OK", -195, -24}}},
      {"Edit of a new U-File Search Directory", {"click 70 -24"}, {{"Cancel", -231, -24}},
       {{"Directories", {"alt+c", "d"}}}},
      {"Edit of an U-File Search Directory", {"click 195 -24"}, {{"Cancel", -231, -24}, {"OK", -489, -24}},
       {{"Directories", {"alt+c", "d"}}}},
      {"Post-Convert Commands Window", {"alt+c", "p"}, {{"Cancel", 694, -27}, {"OK", 50, -27}}},
      {"Miscellaneous Configuration Options", {"alt+c", "m"}, {{"Cancel", -44, -24}, {"OK", -138, -24}}},
      {"About", {"alt+h", "a"}, {{"OK", 316, -28}}},
      {"Command-Line Parameters", {"alt+h", "c"}, {{"OK", 340, -27}}}}},
    // The command windows that the post-convert list opens once its commands are switched on
    // (a click on the switch, then New), a start of their own each: the list, shown again,
    // still comes back 20 px higher each time and would leave the screen.
    {"Drelk", "Drelk (DRELK)",
     "[MISC]\nJUST_INSTALLED=No\nOUTPUT_PATH={DIR}/Data\nSCRATCH_DIR={DIR}\n\n[WINDOWS]\nMAINWIN=0,40,30,700,480\n",
     {{"Post-Convert Command-Line Editor", {"click 15 43", "click 325 -27"}, {{"Cancel", 353, -27}},
       {{"Post-Convert Commands Window", {"alt+c", "p"}}}}},
     {},
     "DrelkPostConvertEditor"},
    {"Drelk", "Drelk (DRELK)",
     "[MISC]\nJUST_INSTALLED=No\nOUTPUT_PATH={DIR}/Data\nSCRATCH_DIR={DIR}\n\n[WINDOWS]\nMAINWIN=0,40,30,700,480\n",
     {{"View of a Translated Post-Convert Command", {"click 253 -27"}, {{"OK", 50, -24}},
       {{"Post-Convert Commands Window", {"alt+c", "p"}},
        {"Post-Convert Command-Line Editor", {"click 15 43", "click 325 -27"}}}}},
     {},
     "DrelkPostConvertView"},
    {"Skeldorn", "Kelbrun Rk40 Image File Unpack Program",
     "[WINDOWS]\nMAINWIN=0,40,30,700,480\n\n[MISC]\nOUTPUT_PATH={DIR}/Data\n",
     {{"File Output Path", {"alt+f", "o"}},
      {"Select Output File Path", {"alt+b"}, {{"Cancel", -50, -20}, {"OK", -140, -20}}, {{"File Output Path", {"alt+f", "o"}}}},
      {"About", {"alt+h", "a"}},
      {"Command-Line Parameters", {"alt+h", "c"}}}},
    // Drelk's RINEX site table window, on a table file of its own (empty: the default record
    // only, so it opens without asking about a missing file).
    {"Drelk", "Drelk (DRELK)",
     "[MISC]\nJUST_INSTALLED=No\nOUTPUT_PATH={DIR}/Data\nSCRATCH_DIR={DIR}\n\n[WINDOWS]\nMAINWIN=0,40,30,700,480\n",
     {{"RINEX Configuration Window", {"alt+c", "r"}, {{"Cancel", -45, -20}, {"OK", -122, -20}}}},
     {},
     "DrelkRinexTable",
     {{"Drelk.RXH", ""}}},
    // The selection windows' OK opens their job's files and hands over to a header editor.
    // A header editor's OK is left out: it starts the writing, and the progress window holds
    // the menus until the operator closes it.
    {"Brenquad", "Brenquad",
     "[WINDOWS]\nMAINWIN=0,40,30,700,480\n\n[RINEXDAT]\nSITE_NAME=ABCD\nMET_UTC_2_GPS=13\n",
     {{"RINEX Conversion File Selection Window", {"alt+c", "o"}, {{"Cancel", -52, -23}}},
      {"RINEX Meteorological File Selection", {"alt+c", "m"}, {{"Cancel", -52, -23}}},
      {"About", {"alt+h", "a"}, {{"OK", 127, -23}}},
      {"Command-Line Parameters", {"alt+h", "c"}, {{"OK", 340, -27}}},
      {"RINEX Header Data/Options", kBrenquadObsJob, {{"Cancel", -52, -22}}, {kBrenquadObsSelection}, true},
      {"RINEX Site Position", {"click -64 392"}, {{"Cancel", -52, -23}, {"OK", -138, -23}},
       {kBrenquadObsSelection, {"RINEX Header Data/Options", kBrenquadObsJob}}, true},
      {"RINEX Meteorological Header Data", kBrenquadMetJob, {{"Cancel", -52, -23}}, {kBrenquadMetSelection}, true},
      {"Pressure Sensor Position", {"click -104 -74"}, {{"Cancel", -52, -23}, {"OK", -138, -23}},
       {kBrenquadMetSelection, {"RINEX Meteorological Header Data", kBrenquadMetJob}}, true}},
     {"unpacker/expected/BTST1B26.349", "unpacker/expected/ETST1B26.349", "unpacker/expected/STST1B26.349",
      "met/full.met"}},
    {"Yarnholt", " The Quillfen, Inc. -- FTP Program",
     "[WINDOWS]\nMAINWIN=0,40,30,700,480,421,472\n[MISC]\nLOG_FILE=Yes\nLOGFILE_PATH={DIR}/Data\n",
     {{"FTP Site Selection/Connection", {"alt+c", "f"}, {{"Cancel", -51, -24}, {"OK", -137, -24}}},
      {"Rename of FTP Host Site Rename this FTP Site", {"click 331 51"}, {{"Cancel", 385, -53}, {"OK", 292, -53}},
       {{"FTP Site Selection/Connection", {"alt+c", "f"}}}},
      {"Adding a new FTP Host Site", {"click 519 51"}, {{"Cancel", 385, -53}, {"OK", 292, -53}},
       {{"FTP Site Selection/Connection", {"alt+c", "f"}}}},
      {"FTP Configuration", {"alt+c", "o"}, {{"Cancel", -52, -24}, {"OK", -138, -24}}},
      {"Select Diagnostic Log File Directory", {"alt+l", "click 230 132"}, {{"Cancel", -52, -27}, {"OK", -149, -27}},
       {{"FTP Configuration", {"alt+c", "o"}}}},
      {"About", {"alt+h", "a"}, {{"OK", 316, -28}}},
      {"Command-Line Parameters", {"alt+h", "c"}, {{"OK", -51, -23}}}}},
};

void PrintTo(const ProgramTable& t, std::ostream* os) { *os << t.Name(); }

std::string Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& n : names) all += n + "\n";
  return all;
}

// A program's directory as its table sets it up: the program, its INI, fixtures and side files.
void MakeProgramDir(const ProgramTable& t, fs::path& dir) {
  const fs::path bin = SUITE_BIN_DIR;
  ASSERT_TRUE(fs::exists(bin / t.program)) << t.program << " is not built";
  dir = bin.parent_path() / "test-scratch" / ("wmtable-" + std::to_string(::getpid()) + "-" + t.Name());
  fs::remove_all(dir);
  fs::create_directories(dir / "Data");
  ::setenv("DRELK_LOCK_DIR", (dir / "drelk-lock").c_str(), 1);
  std::error_code ec;
  fs::create_hard_link(bin / t.program, dir / t.program, ec);
  if (ec) fs::copy_file(bin / t.program, dir / t.program);
  std::ofstream(dir / (std::string(t.program) + ".INI")) << ReplaceAll(t.ini, "{DIR}", dir.string());
  for (const std::string& f : t.files) {
    const fs::path from = fs::path(SUITE_FIXTURES) / f;
    fs::copy_file(from, dir / from.filename(), ec);
    ASSERT_FALSE(ec) << from << ": " << ec.message();
  }
  for (const auto& [name, text] : t.written) std::ofstream(dir / name) << ReplaceAll(text, "{DIR}", dir.string());
}

class ProgramWindowTable : public ::testing::TestWithParam<ProgramTable> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.Ready()) << x.Error();
    MakeProgramDir(GetParam(), dir);
  }
  void TearDown() override {
    if (p.Running()) p.Kill(500);
    std::error_code ec;
    if (!std::getenv("KEEP_SCRATCH")) fs::remove_all(dir, ec);
  }

  XDisplay x;
  fs::path dir;
  plat::ChildProcess p;
};

TEST_P(ProgramWindowTable, EveryMenuWindowGivesTheMenusBackHoweverItEnds) {
  const ProgramTable& t = GetParam();
  std::string err;
  const XDisplay::Window main = testsupport::StartOnDisplay(x, p, dir, t.program, t.title, &err);
  ASSERT_TRUE(err.empty()) << err;
  ASSERT_NE(main, 0u) << "no main window; its standard error: " << ReadText(dir / "stderr.txt")
                      << x.WhyNoWindow(p.Pid());
  enum class How { Key, CloseBox, Click };
  struct End {
    std::string name;
    How how;
    std::string key;
    int x = 0, y = 0;
  };
  for (const MenuWindow& row : t.rows) {
    const std::string before = Listing(dir);
    std::vector<End> ends = {{"Escape", How::Key, "Escape"},
                             {"the frame's close button", How::CloseBox, ""},
                             {"Alt+F4", How::Key, "alt+F4"}};
    for (const EndButton& b : row.buttons) ends.push_back({std::string("its ") + b.name + " button", How::Click, "", b.x, b.y});
    for (const End& e : ends) {
      SCOPED_TRACE(std::string(row.title) + " ended by " + e.name);
      std::vector<XDisplay::Window> opened;
      XDisplay::Window from = main;
      for (const Opener& o : row.openers) {
        ASSERT_TRUE(x.Activate(from));
        for (const std::string& k : o.keys) ASSERT_TRUE(x.Press(from, k));
        from = x.WaitForWindow(p.Pid(), o.title, 10000);
        ASSERT_NE(from, 0u) << o.title << " did not open; windows:" << x.TopLevelWindows();
        if (!o.handsOver) opened.push_back(from);
      }
      ASSERT_TRUE(x.Activate(from));
      for (const std::string& k : row.keys) ASSERT_TRUE(x.Press(from, k));
      const XDisplay::Window w = x.WaitForWindow(p.Pid(), row.title, 10000);
      ASSERT_NE(w, 0u) << "the window did not open; windows:" << x.TopLevelWindows();
      switch (e.how) {
        case How::Key:
          ASSERT_TRUE(x.Activate(w));
          ASSERT_TRUE(x.Key(e.key));
          break;
        case How::CloseBox: ASSERT_TRUE(x.Close(w)); break;
        case How::Click:
          ASSERT_TRUE(x.Activate(w));
          ASSERT_TRUE(x.Click(w, e.x, e.y));
          break;
      }
      ASSERT_TRUE(x.WaitUntil([&] { return !x.Mapped(w); }, 5000)) << "the window did not end";
      for (auto o = opened.rbegin(); o != opened.rend(); ++o) {
        ASSERT_TRUE(x.Activate(*o));
        ASSERT_TRUE(x.Key("Escape"));
        ASSERT_TRUE(x.WaitUntil([&] { return !x.Mapped(*o); }, 5000))
            << x.Title(*o) << " took no Escape after the window it opened ended";
      }
      if (row.leavesNoFiles) {
        // The window's end tidies up once the window is off the screen, while a busy
        // machine may let the test look in between.
        x.WaitUntil([&] { return Listing(dir) == before; }, 3000);
        EXPECT_EQ(Listing(dir), before) << "files stayed behind";
      }
      testsupport::ExpectMenusDrop(x, p.Pid(), main, "alt+h");
      if (HasFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramWindowTable, ::testing::ValuesIn(kTables),
                         [](const ::testing::TestParamInfo<ProgramTable>& i) { return i.param.Name(); });

// Brenquad started as the operator starts it, its main window and the selection window it
// opens with (0 when either did not come).
struct BrenquadStart {
  XDisplay& x;
  plat::ChildProcess p;
  fs::path dir;
  XDisplay::Window main = 0, obs = 0;
  explicit BrenquadStart(XDisplay& on) : x(on) {
    const ProgramTable& t = *std::find_if(std::begin(kTables), std::end(kTables),
                                          [](const ProgramTable& e) { return e.Name() == "Brenquad"; });
    MakeProgramDir(t, dir);
    std::string err;
    main = testsupport::StartOnDisplay(x, p, dir, t.program, t.title, &err);
    if (main) obs = x.WaitForWindow(p.Pid(), "RINEX Conversion File Selection Window", 10000);
  }
  ~BrenquadStart() {
    p.Kill(500);
    std::error_code ec;
    if (!std::getenv("KEEP_SCRATCH")) fs::remove_all(dir, ec);
  }
};

// w has held the focus for ms on end, within limitMs.
bool HoldsFocus(XDisplay& x, XDisplay::Window w, int ms, int limitMs) {
  auto since = std::chrono::steady_clock::now();
  return x.WaitUntil(
      [&] {
        if (x.Active() != w) {
          since = std::chrono::steady_clock::now();
          return false;
        }
        return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(ms);
      },
      limitMs);
}

// Brenquad opens its selection window over the main window at its start: it has the
// operator's keys, so that a key pressed at once (Escape here) goes to it. (Opened before the
// main window was on the screen, it stood in front while the window manager gave the main
// window the keys.)
TEST(BrenquadUnderWindowManager, TheSelectionWindowItOpensWithTakesTheKeys) {
  XDisplay x;
  ASSERT_TRUE(x.Ready()) << x.Error();
  BrenquadStart s(x);
  ASSERT_NE(s.main, 0u) << ReadText(s.dir / "stderr.txt") << x.WhyNoWindow(s.p.Pid());
  ASSERT_NE(s.obs, 0u) << x.TopLevelWindows();
  ASSERT_TRUE(HoldsFocus(x, s.obs, 1000, 10000)) << "the focus stayed with " << x.Title(x.Active());
  ASSERT_TRUE(x.Key("Escape"));
  EXPECT_TRUE(x.WaitUntil([&] { return !x.Mapped(s.obs); }, 5000)) << "the selection window took no Escape";
  testsupport::ExpectMenusDrop(x, s.p.Pid(), s.main, "alt+h");
}

// Brenquad's met selection window and a click on the main window beside it: the window stays
// in front of the main window, and the menus stay held (the menu key drops none).
TEST(BrenquadUnderWindowManager, MetSelectionStaysInFrontOfTheMainWindow) {
  XDisplay x;
  ASSERT_TRUE(x.Ready()) << x.Error();
  BrenquadStart start(x);
  const XDisplay::Window main = start.main;
  plat::ChildProcess& p = start.p;
  ASSERT_NE(main, 0u) << ReadText(start.dir / "stderr.txt") << x.WhyNoWindow(p.Pid());
  // The observation file selection it opens with goes first.
  ASSERT_TRUE(testsupport::EndStartWindow(x, p.Pid(), "RINEX Conversion File Selection Window")) << x.TopLevelWindows();
  ASSERT_TRUE(x.Activate(main));
  for (const char* k : {"alt+c", "m"}) ASSERT_TRUE(x.Key(k));
  const XDisplay::Window w = x.WaitForWindow(p.Pid(), "RINEX Meteorological File Selection", 10000);
  ASSERT_NE(w, 0u) << x.TopLevelWindows();
  // The main window's bottom corner farther from the window.
  const XDisplay::Rect m = x.Client(main), f = x.Frame(w);
  const bool left = f.x - m.x > m.x + m.width - (f.x + f.width);
  ASSERT_TRUE(x.Click(main, left ? 10 : -10, -8));
  ASSERT_TRUE(x.WaitUntil([&] { return x.Active() == main; }, 3000)) << "the click did not reach the main window";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::vector<XDisplay::Window> s = x.Stacking();
  const auto iw = std::find(s.begin(), s.end(), w), im = std::find(s.begin(), s.end(), main);
  EXPECT_TRUE(iw != s.end() && im != s.end() && iw > im) << "the window went behind the main window";
  ASSERT_TRUE(x.Key("alt+h"));
  EXPECT_FALSE(x.HappensWithin([&] { return testsupport::MenuHangsFrom(x, p.Pid(), main); },
                               testsupport::kMenuDropsWithinMs))
      << "the menus came free while the window is open";
  ASSERT_TRUE(x.Key("Escape"));
  ASSERT_TRUE(x.Activate(w) && x.Key("Escape"));
  ASSERT_TRUE(x.WaitUntil([&] { return !x.Mapped(w); }, 5000)) << "the window did not end";
  testsupport::ExpectMenusDrop(x, p.Pid(), main, "alt+h");
}

// Skeldorn's File > Convert as an operator runs it: the input U-file picked in the file dialog,
// Convert, and the progress window ended by itself, by Escape, by its frame's close button and
// by Alt+F4: the menus are off while it shows and drop again after each (the progress
// window's Cancel stays disabled while it is open, so it is no way out).
TEST(SkeldornUnderWindowManager, ConvertProgressWindowGivesTheMenusBackHoweverItEnds) {
  XDisplay x;
  ASSERT_TRUE(x.Ready()) << x.Error();
  const fs::path bin = SUITE_BIN_DIR;
  const fs::path dir = bin.parent_path() / "test-scratch" / ("wmconvert-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "Data");
  fs::create_directories(dir / "In");
  std::error_code ec;
  fs::create_hard_link(bin / "Skeldorn", dir / "Skeldorn", ec);
  if (ec) fs::copy_file(bin / "Skeldorn", dir / "Skeldorn");
  const fs::path ufile = dir / "In" / "UTST1B26.349";
  fs::copy_file(fs::path(SUITE_FIXTURES) / "unpacker" / "UTST1B26.349", ufile);
  std::ofstream(dir / "Skeldorn.INI") << "[WINDOWS]\nMAINWIN=0,40,30,700,480\n\n[MISC]\nOUTPUT_PATH=" << (dir / "Data").string()
                                      << "\nLAST_WORK_DIR=" << (dir / "In").string() << "\n";
  plat::ChildProcess p;
  std::string err;
  const XDisplay::Window main = testsupport::StartOnDisplay(x, p, dir, "Skeldorn", "Kelbrun Rk40 Image File Unpack Program", &err);
  ASSERT_TRUE(err.empty()) << err;
  ASSERT_NE(main, 0u) << "no main window; its standard error: " << ReadText(dir / "stderr.txt") << x.WhyNoWindow(p.Pid());
  enum class How { Itself, Key, CloseBox };
  struct End {
    const char* name;
    How how;
    const char* key;
  };
  for (const End& e : {End{"itself", How::Itself, ""}, End{"Escape", How::Key, "Escape"},
                       End{"the frame's close button", How::CloseBox, ""}, End{"Alt+F4", How::Key, "alt+F4"}}) {
    SCOPED_TRACE(std::string("the progress window ended by ") + e.name);
    ASSERT_TRUE(x.Activate(main));
    for (const char* k : {"alt+f", "c"}) ASSERT_TRUE(x.Key(k));
    const XDisplay::Window io = x.WaitForWindow(p.Pid(), "rk40 File Conversion", 10000);
    ASSERT_NE(io, 0u) << "File > Convert opened nothing; windows:" << x.TopLevelWindows();
    ASSERT_TRUE(x.Activate(io));
    if (e.how == How::Itself && std::getenv("SUITE_SCREENSHOT_DIR"))
      x.Screenshot((fs::path(std::getenv("SUITE_SCREENSHOT_DIR")) / "skeldorn-convert-files.png").string());
    ASSERT_TRUE(x.Click(io, -63, 50));  // the input file's Browse...
    const XDisplay::Window pick = x.WaitForWindow(p.Pid(), "Select Input Image File", 10000);
    ASSERT_NE(pick, 0u) << "Browse... opened no file dialog; windows:" << x.TopLevelWindows();
    ASSERT_TRUE(x.Activate(pick));
    ASSERT_EQ(x.Xdotool({"type", "--delay", "10", ufile.string()}), 0);
    ASSERT_TRUE(x.Key("Return"));
    ASSERT_TRUE(x.WaitUntil([&] { return !x.Mapped(pick); }, 5000)) << "the file dialog took no file";
    // The pre-scan's "Please Wait" comes and goes; then Convert.
    ASSERT_TRUE(x.WaitUntil([&] { return x.Find(p.Pid(), "Please Wait") == 0; }, 10000));
    // Convert; from the second conversion on, the outputs of the first are there: overwrite
    // them. A click that came while the dialog was still busy with the input is clicked
    // again, as a user does when nothing happened.
    const char* progress = "Image Conversion Progress";
    const char* overwrite = "Existing Output File(s)";
    bool converting = false;
    for (int click = 0; click < 5 && !converting; ++click) {
      ASSERT_TRUE(x.Activate(io));
      ASSERT_TRUE(x.Click(io, -138, -26));
      converting = x.WaitUntil([&] { return x.Find(p.Pid(), progress) || x.Find(p.Pid(), overwrite); }, 3000);
    }
    ASSERT_TRUE(converting) << "Convert started nothing; windows:" << x.TopLevelWindows();
    if (const XDisplay::Window q = x.Find(p.Pid(), overwrite)) {
      ASSERT_TRUE(x.Activate(q));
      ASSERT_TRUE(x.Key("alt+y"));
    }
    const XDisplay::Window w = x.WaitForWindow(p.Pid(), progress, 10000);
    ASSERT_NE(w, 0u) << "Convert opened no progress window; windows:" << x.TopLevelWindows();
    if (e.how == How::Itself && std::getenv("SUITE_SCREENSHOT_DIR"))
      x.Screenshot((fs::path(std::getenv("SUITE_SCREENSHOT_DIR")) / "skeldorn-convert.png").string());
    if (e.how == How::Itself) {
      // While it shows, the menus are its: a click on the first menu's title drops nothing.
      ASSERT_TRUE(x.Click(main, 18, 10));
      EXPECT_FALSE(x.HappensWithin([&] { return testsupport::MenuHangsFrom(x, p.Pid(), main); },
                                     testsupport::kMenuDropsWithinMs))
          << "a menu dropped while the conversion window showed";
      ASSERT_TRUE(x.Key("Escape"));
    }
    switch (e.how) {
      case How::Itself: break;
      case How::Key:
        ASSERT_TRUE(x.Activate(w));
        ASSERT_TRUE(x.Key(e.key));
        break;
      case How::CloseBox: ASSERT_TRUE(x.Close(w)); break;
    }
    // By itself it ends about 5 s after the conversion began.
    ASSERT_TRUE(x.WaitUntil([&] { return !x.Mapped(w); }, e.how == How::Itself ? 20000 : 5000))
        << "the progress window did not end";
    testsupport::ExpectMenusDrop(x, p.Pid(), main, "alt+h");
    if (HasFailure()) break;
  }
  if (p.Running()) p.Kill(500);
  if (!std::getenv("KEEP_SCRATCH")) fs::remove_all(dir, ec);
}

}  // namespace

// After the start, the operator who clicks the main window gets it.
TEST(BrenquadUnderWindowManager, AClickOnTheMainWindowAfterTheStartKeepsIt) {
  XDisplay x;
  ASSERT_TRUE(x.Ready()) << x.Error();
  BrenquadStart s(x);
  ASSERT_NE(s.obs, 0u) << x.TopLevelWindows();
  ASSERT_TRUE(HoldsFocus(x, s.obs, 1000, 10000)) << "the focus stayed with " << x.Title(x.Active());
  // A point of the main window that the selection window does not cover.
  const XDisplay::Rect c = x.Client(s.main), f = x.Frame(s.obs);
  int px = -1, py = -1;
  for (int yy : {60, c.height - 20})
    for (int xx : {20, c.width - 20}) {
      const int sx = c.x + xx, sy = c.y + yy;
      if (px < 0 && (sx < f.x || sx >= f.x + f.width || sy < f.y || sy >= f.y + f.height)) {
        px = xx;
        py = yy;
      }
    }
  ASSERT_GE(px, 0) << "the selection window covers the main window";
  ASSERT_TRUE(x.Click(s.main, px, py));
  EXPECT_TRUE(HoldsFocus(x, s.main, 1500, 5000)) << "the focus went to " << x.Title(x.Active());
}

// The selection window ended at once: the keys go to the main window.
TEST(BrenquadUnderWindowManager, TheSelectionWindowEndedAtOnceLeavesTheMainWindowTheKeys) {
  XDisplay x;
  ASSERT_TRUE(x.Ready()) << x.Error();
  BrenquadStart s(x);
  ASSERT_NE(s.obs, 0u) << x.TopLevelWindows();
  for (int press = 0; press < 20 && x.Mapped(s.obs); ++press) {
    ASSERT_TRUE(x.Key("Escape"));
    x.WaitUntil([&] { return !x.Mapped(s.obs); }, 200);
  }
  ASSERT_FALSE(x.Mapped(s.obs));
  EXPECT_TRUE(HoldsFocus(x, s.main, 1000, 10000)) << "the focus stayed with " << x.Title(x.Active());
  ASSERT_TRUE(x.Key("alt+h"));
  EXPECT_TRUE(x.WaitUntil([&] { return testsupport::MenuHangsFrom(x, s.p.Pid(), s.main); }, 3000))
      << "no menu on alt+h";
}
