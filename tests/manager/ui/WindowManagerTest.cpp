// Tolvamir as it is made, under a real window manager (Xvfb and openbox), driven from the
// keyboard and the pointer as an operator drives it, against the simulated receiver on a
// ports/COM1 link of its own: every window opened from the menus gives back what it took
// however it ends (one table: window x way of ending), and the exit question asked during a
// download comes above every window of the program.
#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <fstream>
#include <sstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Process.h"
#include "manager/ui/FirmwareImage.h"
#include "manager/ui/ProgramDir.h"
#include "support/MenuDrop.h"
#include "support/Patience.h"
#include "support/Spawn.h"
#include "support/Where.h"
#include "support/Xdisplay.h"
#include "support/TestName.h"
#include "support/TextFile.h"

namespace {

namespace fs = std::filesystem;
using testsupport::XDisplay;
using testsupport::ReadText;

class TolvamirUnderWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.Ready()) << x.Error();
    const fs::path bin = SUITE_BIN_DIR;
    for (const char* p : {"Tolvamir", "rxsim", "ufilegen"}) ASSERT_TRUE(fs::exists(bin / p)) << p << " is not built";
    dir = testsupport::ProgramScratch("wm");
    testsupport::MakeProgramDir(dir, {"rx"});
    // The receiver's answer to a download's start can be late on a busy machine: the wait for
    // it (300 ms and the line's turn-around time, here 115200 baud's) stretches with the patience.
    std::ofstream(dir / "Tolvamir.INI") << testsupport::LineIni(dir, testsupport::WideMs(400));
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
  // A window's picture, and where its client area is (to place a row's buttons by).
  void Picture(XDisplay::Window w, const std::string& title) {
    if (!std::getenv("SUITE_SCREENSHOT_DIR")) return;
    Screenshot(("tolvamir-" + title + ".png").c_str());
    const XDisplay::Rect c = x.Client(w);
    std::printf("%s: client area %d,%d %dx%d\n", title.c_str(), c.x, c.y, c.width, c.height);
  }

  XDisplay x;
  fs::path dir;
  plat::ChildProcess rx, tolvamir;
};

// How a cell of the table ends its window.
enum class End { Escape, CloseBox, AltF4, Click };

// A button that ends a window, and where it sits: from the window's client area's top left,
// negative from its right and bottom.
struct Button {
  const char* name;
  int x, y;
};
const std::vector<Button> kCancelBottomRight = {{"Cancel", -40, -20}};

// One way of ending a window: a key, the frame, or a click on one of its buttons.
struct Way {
  End end;
  Button button{"", 0, 0};
};

std::string Name(const Way& w) {
  switch (w.end) {
    case End::Escape: return "Escape";
    case End::CloseBox: return "the frame's close button";
    case End::AltF4: return "Alt+F4";
    case End::Click: return std::string("a click on ") + w.button.name;
  }
  return "?";
}

// One row: a window, the keys that open it from the main window (the menu's, then its
// items'), and whether it is a receiver dialog that reads the receiver while it opens and
// stops the status windows' polling while it shows. The buttons that end it, where they sit;
// whether Escape ends it (a window that is not a dialog may take no Escape).
struct WindowRow {
  const char* title;
  std::vector<std::string> keys;
  bool receiver = false;
  std::vector<Button> buttons = {};
  bool escape = true;
  // Its menu item closes the status windows first: the ECEF window is opened again after it.
  bool closesStatusWindows = false;
  // Only these ways (a row split into groups that run side by side); empty: every way it has.
  std::vector<Way> only = {};

  std::vector<Way> Ways() const {
    if (!only.empty()) return only;
    std::vector<Way> w;
    if (escape) w.push_back({End::Escape});
    w.push_back({End::CloseBox});
    w.push_back({End::AltF4});
    for (const Button& b : buttons) w.push_back({End::Click, b});
    return w;
  }
};

void PrintTo(const WindowRow& r, std::ostream* os) { *os << r.title; }

class WindowTable : public TolvamirUnderWindowManager {
 protected:
  // The simulated receiver (logging what it is sent), Tolvamir, and the ECEF position window,
  // whose queries show from outside whether status polling runs.
  void Start(std::vector<std::string> receiverWords = {"--networking", "on"}) {
    receiverWords.insert(receiverWords.end(), {"--log", (dir / "rx.log").string()});
    StartReceiver(receiverWords);
    main = StartTolvamir();
    ASSERT_NE(main, 0u);
    pid = tolvamir.Pid();
    ASSERT_TRUE(x.Activate(main));
    for (const char* k : {"alt+v", "s", "e"}) ASSERT_TRUE(x.Key(k));
    ASSERT_TRUE(PositionQueriesAfter(0)) << "the ECEF position window does not poll the receiver";
  }

  // The receiver's log after offset, without its time stamps.
  std::string Sent(std::size_t offset) {
    const std::string log = ReadText(dir / "rx.log");
    std::string bytes;
    std::istringstream in(log.size() > offset ? log.substr(offset) : std::string());
    for (std::string line; std::getline(in, line);)
      if (const auto sp = line.find(' '); sp != std::string::npos) bytes += line.substr(sp + 1);
    return bytes;
  }
  std::size_t LogSize() {
    std::error_code ec;
    const auto n = fs::file_size(dir / "rx.log", ec);
    return ec ? 0 : static_cast<std::size_t>(n);
  }
  // The status window asks for the receiver's position again (polling runs).
  bool PositionQueriesAfter(std::size_t offset) {
    return x.WaitUntil([&] { return Sent(offset).find("PKLBQ,POS") != std::string::npos; }, 5000);
  }

  XDisplay::Window Open(const WindowRow& r) {
    EXPECT_TRUE(x.Activate(main));
    for (const std::string& k : r.keys) EXPECT_TRUE(x.Key(k));
    const XDisplay::Window w = Window(r.title);
    if (w && r.receiver) {
      // The dialog reads the receiver under "Please Wait"; it is left only once it has read
      // (a close while it reads is refused, rightly).
      // It shows with the dialog; a short look, not stretched, as it may be gone already.
      for (int i = 0; i < 10 && !x.Find(pid, "Please Wait"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_TRUE(x.WaitUntil([&] { return x.Find(pid, "Please Wait") == 0; }, 20000)) << "the read did not end";
      EXPECT_EQ(x.Find(pid, "ERROR: Time-out or Erroneous Receiver Data."), 0u) << "the read failed";
    }
    if (w && shot.insert(r.title).second) Picture(w, r.title);
    return w;
  }

  // Status polling stands still while the window shows: no position query for longer than the
  // status window asks again for a position it holds (its poll interval and the age at which a
  // position is old, both of the line's turn-around time).
  void ExpectNoPollingWhileShown() {
    const int turn = testsupport::WideMs(400), interval = std::min(turn + 800, 4000);
    const std::size_t mark = LogSize();
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * interval + turn + 1000));
    EXPECT_EQ(Sent(mark).find("PKLBQ,POS"), std::string::npos) << "the status window polled while the window showed";
  }
  // After a window that took it: status polling runs again (the ECEF window opened again
  // where the window's menu item had closed it).
  void ExpectPollingBack(const WindowRow& r, std::size_t mark) {
    if (r.closesStatusWindows) {
      EXPECT_TRUE(x.Activate(main));
      for (const char* k : {"alt+v", "s", "e"}) EXPECT_TRUE(x.Key(k));
    }
    EXPECT_TRUE(PositionQueriesAfter(mark)) << "status polling did not come back";
  }

  // A window opened from another window (the opener, opened from the main window), ended
  // every way it has: after each, the opener takes input again (openerEnd ends it), the menus
  // drop, and status polling runs where the opener had taken it.
  // beforeOk: what the operator enters before OK (OK refuses an empty entry).
  void RunFromOpener(const WindowRow& opener, const std::function<bool(XDisplay::Window)>& open,
                     const WindowRow& child, const Way& openerEnd,
                     const std::function<bool(XDisplay::Window)>& beforeOk = {}) {
    for (const Way& way : child.Ways()) {
      SCOPED_TRACE(std::string(child.title) + " ended by " + Name(way));
      const XDisplay::Window o = Open(opener);
      ASSERT_NE(o, 0u) << opener.title << " did not open; windows:" << x.TopLevelWindows();
      ASSERT_TRUE(open(o));
      const XDisplay::Window w = Window(child.title, 5000);
      ASSERT_NE(w, 0u) << child.title << " did not open from " << opener.title << "; windows:" << x.TopLevelWindows();
      if (shot.insert(child.title).second) Picture(w, child.title);
      if (beforeOk && way.end == End::Click && std::string(way.button.name) == "OK") {
        // Typed only once the window is in front: a newly mapped window may not have the
        // focus yet, and what is typed would be lost.
        ASSERT_TRUE(x.Activate(w));
        ASSERT_TRUE(beforeOk(w));
      }
      ASSERT_TRUE(EndWindow(w, way)) << "in front: \"" << x.Title(x.Active()) << "\"; windows:" << x.TopLevelWindows();
      ASSERT_TRUE(Gone(w)) << "the window did not end; windows:" << x.TopLevelWindows();
      ASSERT_TRUE(EndWindow(o, openerEnd));
      ASSERT_TRUE(Gone(o)) << opener.title << " did not take " << Name(openerEnd) << " again";
      const std::size_t mark = LogSize();
      MenusDrop();
      if (opener.receiver) ExpectPollingBack(opener, mark);
      if (HasFailure()) return;
    }
  }

  bool EndWindow(XDisplay::Window w, const Way& way) {
    switch (way.end) {
      case End::Escape: return x.Activate(w) && x.Key("Escape");
      case End::CloseBox: return x.Close(w);
      case End::AltF4: return x.Activate(w) && x.Key("alt+F4");
      case End::Click: return x.Activate(w) && x.Click(w, way.button.x, way.button.y);
    }
    return false;
  }
  bool EndWindow(XDisplay::Window w, End e, int buttonX = -40, int buttonY = -20) {
    return EndWindow(w, Way{e, {"the button", buttonX, buttonY}});
  }
  // Ends w that way, and it is gone. A window that reads the receiver as it opens may still
  // read when Open saw no notice yet (the notice can come up after the window, and take the
  // focus and the key): a close while it reads is refused, and the operator tries again.
  bool Ended(XDisplay::Window w, const Way& way, bool reads) {
    for (int press = 0; reads && press < 2; ++press) {
      if (!EndWindow(w, way)) return false;
      if (x.WaitUntil([&] { return !x.Mapped(w); }, 2000)) return true;
    }
    return EndWindow(w, way) && Gone(w);
  }

  bool Above(XDisplay::Window a, XDisplay::Window b) {
    const std::vector<XDisplay::Window> s = x.Stacking();
    const auto ia = std::find(s.begin(), s.end(), a), ib = std::find(s.begin(), s.end(), b);
    return ia != s.end() && ib != s.end() && ia > ib;
  }
  // A point of w's client area that none of the open windows covers.
  bool ClickBeside(XDisplay::Window w, const std::vector<XDisplay::Window>& open) {
    const XDisplay::Rect m = x.Client(w);
    for (int fy : {-8, -40, 80, 20})
      for (int fx : {10, -10, 200, -200, 400}) {
        const int px = m.x + (fx < 0 ? m.width + fx : fx), py = m.y + (fy < 0 ? m.height + fy : fy);
        bool covered = false;
        for (XDisplay::Window o : open) {
          const XDisplay::Rect f = x.Frame(o);
          covered |= px >= f.x && px < f.x + f.width && py >= f.y && py < f.y + f.height;
        }
        if (!covered) return x.Click(w, px - m.x, py - m.y);
      }
    ADD_FAILURE() << "the open windows cover the window clicked";
    return false;
  }
  // A click on the window that opened w (held while w is open), beside w: w stays in front.
  void ExpectInFrontOfOpener(XDisplay::Window w, XDisplay::Window opener, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(ClickBeside(opener, {w}));
    EXPECT_FALSE(x.HappensWithin([&] { return !Above(w, opener); }, 1000))
        << "it went behind its opener; bottom to top:" << BottomToTop();
  }
  std::string BottomToTop() {
    std::string n;
    for (XDisplay::Window w : x.Stacking()) n += "\n  " + x.Title(w);
    return n;
  }

  bool MenuDropped(XDisplay::Window mainWindow) { return testsupport::MenuHangsFrom(x, pid, mainWindow); }
  // The File menu drops on its key and on a click on its title.
  void MenusDrop() { testsupport::ExpectMenusDrop(x, pid, main, "alt+f"); }

  // Every row ended every way it has: after each, the menus drop again and, after a
  // receiver dialog, the status window polls again.
  void Run(const std::vector<WindowRow>& rows) {
    Start();
    if (HasFatalFailure()) return;
    RunRows(rows);
  }
  void RunRows(const std::vector<WindowRow>& rows) {
    for (const WindowRow& r : rows) {
      for (const Way& way : r.Ways()) {
        const End e = way.end;
        SCOPED_TRACE(std::string(r.title) + " ended by " + Name(way));
        const XDisplay::Window w = Open(r);
        ASSERT_NE(w, 0u) << "the window did not open; windows:" << x.TopLevelWindows();
        if (e == End::Escape && std::string(r.title) == "Receiver Clock Controls") Screenshot("tolvamir-clock-dialog.png");
        ASSERT_TRUE(Ended(w, way, r.receiver)) << "the window did not end; windows:" << x.TopLevelWindows();
        const std::size_t mark = LogSize();
        MenusDrop();
        if (e == End::Escape && std::string(r.title) == "Receiver Clock Controls") {
          ASSERT_TRUE(x.Activate(main));
          ASSERT_TRUE(x.Key("alt+r"));
          x.WaitUntil([&] { return MenuDropped(main); }, 3000);
          Screenshot("tolvamir-menu-after-escape.png");
          ASSERT_TRUE(x.Key("Escape"));
        }
        if (r.receiver) ExpectPollingBack(r, mark);
        if (HasFailure()) return;  // one broken cell leaves the program in a state the next cells cannot judge
      }
    }
  }

  XDisplay::Window main = 0;
  pid_t pid = -1;
  std::set<std::string> shot;  // the windows pictured once (SUITE_SCREENSHOT_DIR)
};

// Receiver > Settings and Receiver > Reset Receiver: a test each, so that they run side by
// side (each cell waits for the status window to poll again).
const WindowRow kReceiverDialogs[] = {
    {"Receiver Clock Controls", {"alt+r", "s", "o"}, true, kCancelBottomRight},
    {"Receiver Network Settings", {"alt+r", "s", "n"}, true, kCancelBottomRight},
    {"Receiver Communication Port Settings", {"alt+r", "s", "s"}, true, kCancelBottomRight},
    {"Receiver Fixed Position Settings", {"alt+r", "s", "p"}, true, kCancelBottomRight},
    {"Receiver Project Settings", {"alt+r", "s", "i"}, true, kCancelBottomRight},
    {"Recording Controls", {"alt+r", "s", "r"}, true, kCancelBottomRight},
    {"Receiver Satellite Tracking Selection Window", {"alt+r", "s", "t"}, true, kCancelBottomRight},
    {"RTCM Configuration", {"alt+r", "s", "c"}, true, kCancelBottomRight},
    {"Session Programming Window", {"alt+r", "s", "g"}, true, kCancelBottomRight},
    {"Receiver Reset Window", {"alt+r", "r"}, true, kCancelBottomRight}};

class ReceiverDialogTable : public WindowTable, public ::testing::WithParamInterface<WindowRow> {};

TEST_P(ReceiverDialogTable, EndedEveryWay) { Run({GetParam()}); }

INSTANTIATE_TEST_SUITE_P(Receiver, ReceiverDialogTable, ::testing::ValuesIn(kReceiverDialogs),
                         [](const ::testing::TestParamInfo<WindowRow>& i) {
                           return testsupport::TestName(i.param.title);
                         });

// The post-download command editor, opened by the list window's New, ended every way: the
// list window works again after each (its New opens the editor again); the view of a
// command, opened by the editor's View, ended every way: the editor works again after each.
TEST_F(WindowTable, PostDownloadCommandEditorAndView) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  const WindowRow listRow{"Post-Download Commands Window", {"alt+c", "e"}};
  const XDisplay::Window list = Open(listRow);
  ASSERT_NE(list, 0u);
  const char* editorTitle = "Post-Download Command-Line Editor";
  auto openEditor = [&] {
    EXPECT_TRUE(x.Activate(list));
    EXPECT_TRUE(x.Click(list, 326, -26));  // New
    return Window(editorTitle, 5000);
  };
  for (End e : {End::Escape, End::CloseBox, End::AltF4, End::Click}) {
    SCOPED_TRACE(std::string("the editor ended by ") + Name(Way{e, {"Cancel", 0, 0}}));
    const XDisplay::Window ed = openEditor();
    ASSERT_NE(ed, 0u) << "the list window's New did not open the editor";
    ASSERT_TRUE(EndWindow(ed, e, 345, 494));
    ASSERT_TRUE(Gone(ed));
  }
  const XDisplay::Window ed = openEditor();
  ASSERT_NE(ed, 0u) << "the list window's New did not open the editor after its Cancel";
  ASSERT_TRUE(x.Click(ed, 100, 36));  // the command line
  ASSERT_EQ(x.Xdotool({"type", "--delay", "20", "echo x"}), 0);
  const char* viewTitle = "View of a Translated Post-Download Command";
  for (End e : {End::Escape, End::CloseBox, End::AltF4, End::Click}) {
    SCOPED_TRACE(std::string("the view ended by ") + Name(Way{e, {"OK", 0, 0}}));
    ASSERT_TRUE(x.Activate(ed));
    ASSERT_TRUE(x.Click(ed, 253, 494));  // View
    const XDisplay::Window v = Window(viewTitle, 5000);
    ASSERT_NE(v, 0u) << "the editor's View did not open the view";
    ASSERT_TRUE(EndWindow(v, e, 40, -24));
    ASSERT_TRUE(Gone(v));
  }
  ASSERT_TRUE(EndWindow(ed, End::Click, 345, 494));
  ASSERT_TRUE(Gone(ed)) << "the editor's Cancel did not work after the view";
  ASSERT_TRUE(EndWindow(list, End::Escape));
  ASSERT_TRUE(Gone(list));
  MenusDrop();
}

// The windows that the PC port and modem dialogs open: the advanced port settings (its
// Advanced button) and the modem's name (its New), ended every way; their opener takes Escape
// again after each.
TEST_F(WindowTable, PortAndModemDialogsSubWindows) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  RunFromOpener({"PC Communication Port Configuration", {"alt+c", "p"}},
                [&](XDisplay::Window o) { return x.Activate(o) && x.Click(o, 62, -24); },
                {"Advanced PC Communication Port Configuration", {}, false, {{"OK", -130, -20}, {"Cancel", -40, -20}}},
                {End::Escape});
  ASSERT_FALSE(HasFailure());
  RunFromOpener(
      {"Modem Configuraton", {"alt+c", "m"}}, [&](XDisplay::Window o) { return x.Activate(o) && x.Click(o, 312, 51); },
      {"Edit the name of the modem", {}, false, {{"OK", -130, -20}, {"Cancel", -40, -20}}}, {End::Escape},
      [&](XDisplay::Window) { return x.Xdotool({"type", "--delay", "20", "Bench modem"}) == 0; });
}

// A click on the main window with a dialog open, where the dialog does not cover it: the
// dialog stays in front of the main window and of the window that opened it, and the main
// window's menus stay held (its menu key drops none).
class OwnedDialogs : public WindowTable {
 protected:
  // A point of the main window's client area, below its menu and tool bars, that none of the
  // open windows covers.
  bool ClickMainBeside(const std::vector<XDisplay::Window>& open) { return ClickBeside(main, open); }
  // w (and its opener, when there is one) in front of the main window after the click.
  void ExpectInFront(XDisplay::Window w, XDisplay::Window opener = 0) {
    std::vector<XDisplay::Window> open{w};
    if (opener) open.push_back(opener);
    ASSERT_TRUE(ClickMainBeside(open));
    // The click gives the main window the focus; the window manager raises whatever it raises.
    ASSERT_TRUE(x.WaitUntil([&] { return x.Active() == main; }, 3000)) << "the click did not reach the main window";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Above(w, main)) << "the window went behind the main window; bottom to top:" << BottomToTop();
    if (opener) {
      EXPECT_TRUE(Above(w, opener)) << "the window went behind its opener; bottom to top:" << BottomToTop();
    }
    ASSERT_TRUE(x.Key("alt+f"));
    const bool dropped = x.HappensWithin([&] { return MenuDropped(main); }, testsupport::kMenuDropsWithinMs);
    EXPECT_FALSE(dropped) << "the menus came free while the window is open";
    ASSERT_TRUE(x.Key("Escape"));
    if (dropped) {
      ASSERT_TRUE(x.Key("Escape"));
    }
  }
};

TEST_F(OwnedDialogs, PortAndModemDialogsAndTheirSubWindowsStayInFront) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  struct Row {
    WindowRow opener;
    const char* child;  // opened by a click in the opener; nullptr: the opener itself
    int clickX, clickY;
  } rows[] = {{{"PC Communication Port Configuration", {"alt+c", "p"}}, nullptr, 0, 0},
              {{"PC Communication Port Configuration", {"alt+c", "p"}}, "Advanced PC Communication Port Configuration", 62, -24},
              {{"Modem Configuraton", {"alt+c", "m"}}, nullptr, 0, 0},
              {{"Modem Configuraton", {"alt+c", "m"}}, "Edit the name of the modem", 312, 51}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.child ? r.child : r.opener.title);
    const XDisplay::Window o = Open(r.opener);
    ASSERT_NE(o, 0u) << x.TopLevelWindows();
    XDisplay::Window w = o, opener = 0;
    if (r.child) {
      ASSERT_TRUE(x.Activate(o) && x.Click(o, r.clickX, r.clickY));
      w = Window(r.child, 5000);
      ASSERT_NE(w, 0u) << x.TopLevelWindows();
      opener = o;
    }
    ExpectInFront(w, opener);
    Screenshot((std::string("tolvamir-in-front-") + (r.child ? "child" : "opener") + ".png").c_str());
    if (r.child) {
      ASSERT_TRUE(EndWindow(w, End::Escape));
      ASSERT_TRUE(Gone(w));
    }
    ASSERT_TRUE(EndWindow(o, End::Escape));
    ASSERT_TRUE(Gone(o)) << x.TopLevelWindows();
    MenusDrop();
  }
}

// The post-download command editor, opened by the list window's New, and the view its View
// opens: a click on the window that opened each (held while it is open) leaves it in front.
TEST_F(OwnedDialogs, PostDownloadCommandEditorAndViewStayInFrontOfTheirOpeners) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  const XDisplay::Window list = Open({"Post-Download Commands Window", {"alt+c", "e"}});
  ASSERT_NE(list, 0u) << x.TopLevelWindows();
  ASSERT_TRUE(x.Activate(list) && x.Click(list, 326, -26));  // New
  const XDisplay::Window ed = Window("Post-Download Command-Line Editor", 5000);
  ASSERT_NE(ed, 0u) << x.TopLevelWindows();
  ExpectInFrontOfOpener(ed, list, "the editor");
  ASSERT_TRUE(x.Activate(ed) && x.Click(ed, 100, 36));  // the command line
  ASSERT_EQ(x.Xdotool({"type", "--delay", "20", "echo x"}), 0);
  ASSERT_TRUE(x.Click(ed, 253, 494));  // View
  const XDisplay::Window v = Window("View of a Translated Post-Download Command", 5000);
  ASSERT_NE(v, 0u) << x.TopLevelWindows();
  ExpectInFrontOfOpener(v, ed, "the view");
  ASSERT_TRUE(EndWindow(v, End::Escape));
  ASSERT_TRUE(Gone(v));
  ASSERT_TRUE(EndWindow(ed, End::Escape));
  ASSERT_TRUE(Gone(ed));
  ASSERT_TRUE(EndWindow(list, End::Escape));
  ASSERT_TRUE(Gone(list));
  MenusDrop();
}

// The command-line help over a minimise and restore of the program, and then a click on the
// main window.
TEST_F(OwnedDialogs, CommandLineHelpStaysInFrontOverARestore) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  const XDisplay::Window w = Open({"Command-Line Parameters", {"alt+h", "c"}});
  ASSERT_NE(w, 0u) << x.TopLevelWindows();
  ASSERT_TRUE(x.WaitUntil([&] { return x.FrameKnown(w); }, 3000));
  testsupport::MinimiseAndRestore(x, main, w, main, x.Frame(w));
  ASSERT_FALSE(HasFatalFailure());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(Above(w, main)) << "the help went behind the main window on the restore; bottom to top:" << BottomToTop();
  ExpectInFront(w);
  ASSERT_TRUE(EndWindow(w, End::Escape));
  ASSERT_TRUE(Gone(w));
  MenusDrop();
}

// The modem's name window, opened from the modem dialog and ended by Escape, five times:
// it opens at one place each time.
TEST_F(OwnedDialogs, ModemNameWindowOpensAtOnePlace) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  const XDisplay::Window o = Open({"Modem Configuraton", {"alt+c", "m"}});
  ASSERT_NE(o, 0u) << x.TopLevelWindows();
  std::vector<XDisplay::Rect> at;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE("showing " + std::to_string(i + 1));
    ASSERT_TRUE(x.Activate(o) && x.Click(o, 312, 51));
    const XDisplay::Window w = Window("Edit the name of the modem", 5000);
    ASSERT_NE(w, 0u) << x.TopLevelWindows();
    ASSERT_TRUE(x.WaitUntil([&] { return x.FrameKnown(w); }, 3000));
    // Where the window manager leaves it, once it has settled.
    XDisplay::Rect f = x.Frame(w);
    x.WaitUntil(
        [&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          const XDisplay::Rect g = x.Frame(w);
          const bool still = g == f;
          f = g;
          return still;
        },
        2000);
    at.push_back(f);
    EXPECT_EQ(f.x, at.front().x) << "was at " << at.front().x << "," << at.front().y << ", now " << f.x << "," << f.y;
    EXPECT_EQ(f.y, at.front().y) << "was at " << at.front().x << "," << at.front().y << ", now " << f.x << "," << f.y;
    ASSERT_TRUE(EndWindow(w, End::Escape));
    ASSERT_TRUE(Gone(w));
  }
  ASSERT_TRUE(EndWindow(o, End::Escape));
  ASSERT_TRUE(Gone(o));
  MenusDrop();
}

// The Help and Configuration menus' windows, and File > Dial's.
TEST_F(WindowTable, MenuWindows) {
  Run({{"About", {"alt+h", "a"}},
       {"Command-Line Parameters", {"alt+h", "c"}},
       {"Miscellaneous Configuration Options", {"alt+c", "i"}},
       {"Post-Download Commands Window", {"alt+c", "e"}},
       {"PC Communication Port Configuration", {"alt+c", "p"}},
       {"Modem Configuraton", {"alt+c", "m"}},
       {"Telephone Directory", {"alt+c", "h"}},
       // File > Dial opens the directory, from which the operator dials.
       {"Telephone Directory", {"alt+f", "d"}, false, {{"Cancel", 309, -24}}}});
}

// File > Terminal Window, which takes no Escape (it is not a dialog), and its translation
// table, opened by its Translation button: after the table ends, the terminal's Exit works.
TEST_F(WindowTable, TerminalAndItsTranslationTable) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  const Button exitBtn{"Exit", -152, -49};
  const WindowRow terminal{"Terminal Window", {"alt+f", "t"}, false, {exitBtn}, false};
  RunRows({terminal});
  ASSERT_FALSE(HasFailure());
  RunFromOpener(
      terminal, [&](XDisplay::Window t) { return x.Activate(t) && x.Click(t, -290, -49); },
      {"Terminal Window Translation Table", {}, false, {{"OK", -138, -24}, {"Cancel", -40, -20}}},
      {End::Click, exitBtn});
}

// The receiver files window lists a file of the receiver's.
class FilesWindowTable : public WindowTable {
 protected:
  void SetUp() override {
    WindowTable::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(testsupport::SpawnAndWait({std::string(SUITE_BIN_DIR) + "/ufilegen", "--model", "standard", "--week",
                                         "2397", "--start", "100000", "--duration", "60", "--interval", "1", "--site",
                                         "PQRS", "--session", "A", (dir / "rx" / "UPQRSA26.100").string()},
                                        {}, true),
              0);
    std::ofstream(dir / "Tolvamir.INI", std::ios::app) << "AUTO_RINEX=No,No,900\n";
    Start();
  }
  const WindowRow files{"Receiver Files", {"alt+r", "f"}, true, {{"Cancel", 546, 399}}};
};

// Receiver > Files, ended every way: status polling comes back after each.
TEST_F(FilesWindowTable, ReceiverFiles) {
  ASSERT_FALSE(HasFatalFailure());
  RunRows({files});
}

// While the receiver files window shows, the status window asks the receiver nothing.
TEST_F(FilesWindowTable, StatusPollingStandsStillWhileReceiverFilesShows) {
  ASSERT_FALSE(HasFatalFailure());
  const XDisplay::Window w = Open(files);
  ASSERT_NE(w, 0u);
  ExpectNoPollingWhileShown();
  ASSERT_TRUE(EndWindow(w, End::Escape));
  ASSERT_TRUE(Gone(w));
  EXPECT_TRUE(PositionQueriesAfter(LogSize())) << "status polling did not come back";
}

// The rename dialog that the files window opens for a file (its pop-up menu's Edit Output
// U-File Name) gives the files window back every way, which then ends on Escape. Its keys and
// frame in one group, its buttons in another.
class RenameWindowTable : public FilesWindowTable {
 protected:
  void Run(std::vector<Way> ways) {
    WindowRow rename{"Rename Output U-File", {}};
    rename.only = std::move(ways);
    RunFromOpener(
        files,
        [&](XDisplay::Window f) {
          // The file's row selected by a click, then its pop-up menu by the right button and
          // the item's key. On a busy machine the key can come before the menu takes keys:
          // the operator then does it again.
          for (int attempt = 0; attempt < 3; ++attempt) {
            if (!(x.Activate(f) && x.Click(f, 165, 113) && x.Xdotool({"click", "3"}) == 0)) return false;
            if (!x.WaitUntil([&] { return x.PopupMenu(pid) != 0; }, 3000)) continue;
            if (!x.Key("e")) return false;
            if (x.WaitUntil([&] { return x.Find(pid, rename.title) != 0; }, 1000)) return true;
            if (x.PopupMenu(pid)) x.Key("Escape");
            x.WaitUntil([&] { return x.PopupMenu(pid) == 0; }, 3000);
          }
          return false;
        },
        rename, {End::Escape});
  }
};

TEST_F(RenameWindowTable, RenameEndedByKeysAndFrame) {
  ASSERT_FALSE(HasFatalFailure());
  Run({{End::Escape}, {End::CloseBox}, {End::AltF4}});
}

TEST_F(RenameWindowTable, RenameEndedByItsButtons) {
  ASSERT_FALSE(HasFatalFailure());
  Run({{End::Click, {"OK", 50, -23}}, {End::Click, {"Cancel", -40, -20}}});
}

// A download with the conversion chosen: the unpacker (a stand-in that runs for a while) is
// still at work when the conversion window is ended.
class ConversionWindowTable : public FilesWindowTable {
 protected:
  void SetUp() override {
    WindowTable::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(testsupport::SpawnAndWait({std::string(SUITE_BIN_DIR) + "/ufilegen", "--model", "standard", "--week",
                                         "2397", "--start", "100000", "--duration", "60", "--interval", "1", "--site",
                                         "PQRS", "--session", "A", (dir / "rx" / "UPQRSA26.100").string()},
                                        {}, true),
              0);
    std::string ini = ReadText(dir / "Tolvamir.INI");
    const std::string off = "AUTO_DECOMPRESS=No";
    ini.replace(ini.find(off), off.size(), "AUTO_DECOMPRESS=Yes\nAUTO_RINEX=No,No,900");
    std::ofstream(dir / "Tolvamir.INI") << ini;
    std::error_code ec;
    fs::create_hard_link(fs::path(SUITE_BIN_DIR) / "stubchild", dir / "Skeldorn", ec);
    if (ec) fs::copy_file(fs::path(SUITE_BIN_DIR) / "stubchild", dir / "Skeldorn");
    // The program's children inherit these.
    ::setenv("STUB_SKELDORN_SLEEP_MS", "60000", 1);
    ::setenv("STUB_SKELDORN_PIDFILE", (dir / "skeldorn.pid").c_str(), 1);
    Start();
  }
  void TearDown() override {
    StopUnpacker();
    ::unsetenv("STUB_SKELDORN_SLEEP_MS");
    ::unsetenv("STUB_SKELDORN_PIDFILE");
    WindowTable::TearDown();
  }
  // Each download in turn, its conversion window ended one of these ways.
  void Run(const std::vector<End>& ends);
  // The stand-in runs on after the window ends (a child is never stopped by the program).
  void StopUnpacker() {
    std::ifstream in(dir / "skeldorn.pid");
    long p = 0;
    if (in >> p && p > 1) ::kill(static_cast<pid_t>(p), SIGKILL);
    std::error_code ec;
    fs::remove(dir / "skeldorn.pid", ec);
  }
};

// Receiver > Files, the file downloaded with its conversion: the conversion window, ended every
// way while the unpacker runs, gives the files window back, which then ends on Escape (pressed
// again while it still reloads the receiver's files).
void ConversionWindowTable::Run(const std::vector<End>& ends) {
  const char* title = "Downloaded Files Conversion Status";
  for (End e : ends) {
    SCOPED_TRACE(std::string(title) + " ended by " + Name(Way{e, {"Cancel", 0, 0}}));
    std::error_code ec;
    fs::remove(dir / "Data" / "UPQRSA26.100", ec);  // no question about an existing output file
    const XDisplay::Window f = Open(files);
    ASSERT_NE(f, 0u);
    // The file's row, then Download. On a busy machine the window may still be reading the
    // receiver's files: when the receiver is asked for no download, the user clicks both
    // again. The receiver's log tells, as a count of windows cannot: a "Please Wait" going as
    // the transfer window comes hides a download that started.
    const std::size_t asked = LogSize();
    auto downloadAsked = [&] { return Sent(asked).find("$PKLBS,FIL,DOWNLOAD,UPQRSA26.100") != std::string::npos; };
    bool started = false;
    for (int click = 0; click < 5 && !started; ++click) {
      ASSERT_TRUE(x.Activate(f) && x.Click(f, 165, 113))
          << "in front: \"" << x.Title(x.Active()) << "\"; windows:" << x.TopLevelWindows()
          << "\nwhat Tolvamir said:\n" << ReadText(dir / "stderr.txt");
      ASSERT_TRUE(x.Click(f, 90, 399));
      started = x.WaitUntil(downloadAsked, 5000);
    }
    ASSERT_TRUE(started) << "Download started nothing; windows:" << x.TopLevelWindows();
    const XDisplay::Window w = Window(title, 30000);
    ASSERT_NE(w, 0u) << "no conversion window; windows:" << x.TopLevelWindows();
    Picture(w, title);
    const XDisplay::Rect c = x.Client(w);
    ASSERT_TRUE(EndWindow(w, Way{e, {"Cancel", c.width / 2, -22}}));
    ASSERT_TRUE(Gone(w)) << "the window did not end; windows:" << x.TopLevelWindows();
    bool ended = false;
    for (int i = 0; i < 30 && !ended; ++i)
      ended = x.Activate(f) && x.Key("Escape") && x.WaitUntil([&] { return !x.Mapped(f); }, 1000);
    ASSERT_TRUE(ended) << "the files window did not take Escape again";
    StopUnpacker();
    const std::size_t mark = LogSize();
    MenusDrop();
    EXPECT_TRUE(PositionQueriesAfter(mark)) << "status polling did not come back";
    if (HasFailure()) return;
  }
}

// Two groups of two downloads each, run side by side.
TEST_F(ConversionWindowTable, ConversionEndedByKeys) {
  ASSERT_FALSE(HasFatalFailure());
  Run({End::Escape, End::AltF4});
}

TEST_F(ConversionWindowTable, ConversionEndedByFrameAndCancel) {
  ASSERT_FALSE(HasFatalFailure());
  Run({End::CloseBox, End::Click});
}

// The firmware upload window reads the receiver and validates an image of its own directory.
class FirmwareWindowTable : public WindowTable {
 protected:
  void SetUp() override {
    WindowTable::SetUp();
    if (HasFatalFailure()) return;
    fs::create_directories(dir / "fw");
    WriteValidFirmwareImage(dir / "fw");
    std::ofstream(dir / "Tolvamir.INI", std::ios::app) << "FIRMWARE_PATH=" << (dir / "fw").string() << "\n";
    upload.closesStatusWindows = true;
    Start({});  // a receiver without networking: the upload is allowed on its port
  }
  WindowRow upload{"Frimware Upload", {"alt+r", "u"}, true, {{"Cancel", -52, -23}}};
};

// Receiver > Upload Firmware, once it has read the receiver and validated the image. The
// menu item closes the status windows; after the upload window the ECEF window, opened again,
// polls.
TEST_F(FirmwareWindowTable, FirmwareUpload) {
  ASSERT_FALSE(HasFatalFailure());
  RunRows({upload});
}

// The ZModem settings that the upload window's Config Protocol opens: the upload window takes
// Escape again after each end of the settings dialog. Its keys and frame in one group, its
// buttons in another.
class ZModemSettingsTable : public FirmwareWindowTable {
 protected:
  static constexpr const char* kSettings = "ZModem Protocol Congifuration Window";
  // The upload window's Config Protocol.
  bool OpenSettings(XDisplay::Window u) {
    // The button is enabled once the image is validated, a moment after the read: the
    // operator clicks again.
    for (int i = 0; i < 20; ++i) {
      if (!x.Activate(u) || !x.Click(u, 150, -23)) return false;
      if (x.WaitUntil([&] { return x.Find(pid, kSettings) != 0; }, 500)) return true;
    }
    return false;
  }
  void Run(std::vector<Way> ways) {
    WindowRow settings{kSettings, {}};
    settings.only = std::move(ways);
    RunFromOpener(upload, [&](XDisplay::Window u) { return OpenSettings(u); }, settings, {End::Escape});
  }
};

// The settings opened twice stand at one place; a wrong entry's error box, ended by Return and
// by Escape, gives the keys back to the settings, which stay in front of the upload window
// that opened them (it is disabled meanwhile).
TEST_F(ZModemSettingsTable, OpensAtOnePlaceAndKeepsTheKeysOverItsErrorBoxes) {
  ASSERT_FALSE(HasFatalFailure());
  const XDisplay::Window u = Open(upload);
  ASSERT_NE(u, 0u) << x.TopLevelWindows();
  std::vector<XDisplay::Rect> at;
  XDisplay::Window w = 0;
  for (int i = 0; i < 2; ++i) {
    if (w) {
      ASSERT_TRUE(EndWindow(w, End::Escape));
      ASSERT_TRUE(Gone(w));
    }
    ASSERT_TRUE(OpenSettings(u));
    w = Window(kSettings, 5000);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(x.WaitUntil([&] { return x.FrameKnown(w); }, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    at.push_back(x.Frame(w));
  }
  EXPECT_EQ(at[1].x, at[0].x) << "first at " << at[0].x << "," << at[0].y << ", then " << at[1].x << "," << at[1].y;
  EXPECT_EQ(at[1].y, at[0].y) << "first at " << at[0].x << "," << at[0].y << ", then " << at[1].x << "," << at[1].y;
  for (const char* boxEnd : {"Return", "Escape"}) {
    SCOPED_TRACE(std::string("the error box ended by ") + boxEnd);
    ASSERT_TRUE(x.Activate(w));
    // The focused entry (the first of the upload's) made wrong, then left.
    for (const char* k : {"ctrl+a", "x", "Tab"}) ASSERT_TRUE(x.Key(k));
    const XDisplay::Window box = Window("ERROR: Data Entry Error", 5000);
    ASSERT_NE(box, 0u) << "no error box; windows:" << x.TopLevelWindows();
    ASSERT_TRUE(x.Activate(box) && x.Key(boxEnd));
    ASSERT_TRUE(Gone(box));
    EXPECT_TRUE(x.WaitUntil([&] { return x.Active() == w; }, 3000))
        << "in front: \"" << x.Title(x.Active()) << "\"; bottom to top:" << BottomToTop();
    EXPECT_TRUE(Above(w, u)) << "bottom to top:" << BottomToTop();
  }
  // The entry made right again (its value before), then Cancel.
  ASSERT_TRUE(x.Activate(w));
  ASSERT_TRUE(EndWindow(w, Way{End::Click, {"Cancel", -40, -20}}));
  ASSERT_TRUE(Gone(w)) << x.TopLevelWindows();
  ASSERT_TRUE(EndWindow(u, End::Escape));
  ASSERT_TRUE(Gone(u));
  MenusDrop();
}

TEST_F(ZModemSettingsTable, ZModemSettingsEndedByKeysAndFrame) {
  ASSERT_FALSE(HasFatalFailure());
  Run({{End::Escape}, {End::CloseBox}, {End::AltF4}});
}

TEST_F(ZModemSettingsTable, ZModemSettingsEndedByItsButtons) {
  ASSERT_FALSE(HasFatalFailure());
  Run({{End::Click, {"OK", -120, -20}}, {End::Click, {"Cancel", -40, -20}}});
}

// The entry window of the telephone directory, opened by its New, ended every way: the
// directory takes Escape again after each. An entry that New appended is dropped by every end
// but OK: after Escape and the directory's OK, the program's phone list stays empty (no phone
// file at exit).
TEST_F(WindowTable, PhoneEntryFromTheDirectory) {
  Start();
  ASSERT_FALSE(HasFatalFailure());
  const WindowRow directory{"Telephone Directory", {"alt+c", "h"}};
  auto clickNew = [&](XDisplay::Window d) { return x.Activate(d) && x.Click(d, 395, -54); };
  const char* entryTitle = "Edit of A New Telephone List Entry";
  RunFromOpener(directory, clickNew,
                {entryTitle, {}, false, {{"OK", -130, -20}, {"Cancel", -40, -20}}},
                {End::Escape});
  ASSERT_FALSE(HasFailure());
  const XDisplay::Window d = Open(directory);
  ASSERT_NE(d, 0u);
  ASSERT_TRUE(clickNew(d));
  const XDisplay::Window entry = Window(entryTitle, 5000);
  ASSERT_NE(entry, 0u);
  ASSERT_TRUE(EndWindow(entry, End::Escape));
  ASSERT_TRUE(Gone(entry));
  ASSERT_TRUE(EndWindow(d, Way{End::Click, {"OK", 51, -24}}));
  ASSERT_TRUE(Gone(d));
  ASSERT_TRUE(x.Activate(main));
  for (const char* k : {"alt+f", "x"}) ASSERT_TRUE(x.Key(k));
  ASSERT_TRUE(x.WaitUntil([&] { return tolvamir.WaitMs(0); }, 20000)) << "Tolvamir did not end on File > Exit";
  EXPECT_FALSE(fs::exists(dir / "Tolvamir.PNM")) << "the entry that New appended was kept: " << ReadText(dir / "Tolvamir.PNM");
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

// The RINEX site table window (Configuration > RINEX Site/Header Tables) and the windows it
// opens, the sensor position window (its Edit Position) and the site name prompt (its New Site),
// each ended every way it has: after each, the window that opened it takes Escape again and the
// menus drop. (An empty table file holds the default record only, so the window opens without
// asking about a missing file.)
class RinexTable : public WindowTable {
 protected:
  // Where a user clicks, from the client area's top left (negative from its right or bottom).
  struct Button {
    const char* name = nullptr;
    int x = 0, y = 0;
  };
  struct Ending {
    End how;
    std::string name;
    Button at;
  };
  static std::vector<Ending> Endings(Button ok, Button cancel) {
    return {{End::Escape, Name(Way{End::Escape}), {}},
            {End::CloseBox, Name(Way{End::CloseBox}), {}},
            {End::AltF4, Name(Way{End::AltF4}), {}},
            {End::Click, std::string("a click on ") + cancel.name, cancel},
            {End::Click, std::string("a click on ") + ok.name, ok}};
  }
  void StartWithTable() {
    std::ofstream(dir / "Tolvamir.RXH").flush();
    Start();
  }
  // The site table window, and in it the sensor position window opened from the
  // Observations page (the default record takes the B-file's position: that check box off
  // enables Edit Position).
  XDisplay::Window OpenSensorWindow(XDisplay::Window& table) {
    table = Open(tableRow);
    if (!table || !x.Activate(table) || !x.Key("alt+o")) return 0;
    for (const Button& b : {useBFile, editPosition})
      if (!x.Click(table, b.x, b.y)) return 0;
    return Window("Site Coordinates", 5000);
  }

  const WindowRow tableRow{"RINEX Configuration Window", {"alt+c", "r"}};
  const Button tableOk{"OK", -139, -22}, tableCancel{"Cancel", -52, -22};
  const Button useBFile{"Use B-File Averaged Position", 51, 114}, editPosition{"Edit Position", 179, 242};
  const Button newSite{"New Site", -248, -73};
  const Button sensorOk{"OK", -137, -23}, sensorCancel{"Cancel", -51, -23};
  const Button promptOk{"OK", -243, -53}, promptCancel{"Cancel", -150, -53};
};

TEST_F(RinexTable, SiteTableWindowGivesTheMenusBackHoweverItEnds) {
  StartWithTable();
  ASSERT_FALSE(HasFatalFailure());
  for (const Ending& e : Endings(tableOk, tableCancel)) {
    SCOPED_TRACE(std::string("the site table window ended by ") + e.name);
    const XDisplay::Window w = Open(tableRow);
    ASSERT_NE(w, 0u) << "the window did not open; windows:" << x.TopLevelWindows();
    if (e.how == End::Escape) Screenshot("tolvamir-rinex-table.png");
    ASSERT_TRUE(EndWindow(w, e.how, e.at.x, e.at.y));
    ASSERT_TRUE(Gone(w)) << "the window did not end; windows:" << x.TopLevelWindows();
    MenusDrop();
    if (HasFailure()) return;
  }
}

// The windows the site table window opens stay in front of it when it is clicked.
TEST_F(RinexTable, WindowsItOpensStayInFrontOfIt) {
  StartWithTable();
  ASSERT_FALSE(HasFatalFailure());
  {
    XDisplay::Window table = 0;
    const XDisplay::Window sensor = OpenSensorWindow(table);
    ASSERT_NE(sensor, 0u) << x.TopLevelWindows();
    ExpectInFrontOfOpener(sensor, table, "Site Coordinates");
    ASSERT_TRUE(EndWindow(sensor, End::Escape));
    ASSERT_TRUE(Gone(sensor));
    ASSERT_TRUE(EndWindow(table, End::Escape));
    ASSERT_TRUE(Gone(table));
  }
  const XDisplay::Window table = Open(tableRow);
  ASSERT_NE(table, 0u);
  ASSERT_TRUE(x.Activate(table) && x.Key("alt+s") && x.Click(table, newSite.x, newSite.y));
  const XDisplay::Window prompt = Window("Name New Site", 5000);
  ASSERT_NE(prompt, 0u) << x.TopLevelWindows();
  ExpectInFrontOfOpener(prompt, table, "Name New Site");
  ASSERT_TRUE(EndWindow(prompt, End::Escape));
  ASSERT_TRUE(Gone(prompt));
  ASSERT_TRUE(EndWindow(table, End::Escape));
  ASSERT_TRUE(Gone(table));
  MenusDrop();
}

// Also: a site table window ended by the window manager while its sensor position window is
// open takes that window with it, and opens again with its input.
TEST_F(RinexTable, WindowsItOpensGiveItItsInputBackHoweverTheyEnd) {
  StartWithTable();
  ASSERT_FALSE(HasFatalFailure());
  struct Child {
    const char* title;
    Button ok, cancel;
  };
  for (const Child& c : {Child{"Site Coordinates", sensorOk, sensorCancel}, Child{"Name New Site", promptOk, promptCancel}}) {
    const bool prompt = std::string(c.title) == "Name New Site";
    for (const Ending& e : Endings(c.ok, c.cancel)) {
      SCOPED_TRACE(std::string(c.title) + " ended by " + e.name);
      XDisplay::Window table = 0, w = 0;
      if (prompt) {
        table = Open(tableRow);
        ASSERT_NE(table, 0u);
        ASSERT_TRUE(x.Activate(table));
        ASSERT_TRUE(x.Key("alt+s"));
        ASSERT_TRUE(x.Click(table, newSite.x, newSite.y));
        w = Window(c.title, 5000);
      } else {
        w = OpenSensorWindow(table);
      }
      ASSERT_NE(w, 0u) << c.title << " did not open; windows:" << x.TopLevelWindows();
      if (e.how == End::Escape) Screenshot(prompt ? "tolvamir-rinex-new-site.png" : "tolvamir-rinex-sensor.png");
      // A new site's name is typed before its OK (the site it adds goes with the table's Escape).
      if (prompt && e.at.name && std::string(e.at.name) == "OK") {
        ASSERT_TRUE(x.Activate(w));
        ASSERT_TRUE(x.Key("ctrl+a"));
        ASSERT_EQ(x.Xdotool({"type", "--delay", "20", "wxyz"}), 0);
      }
      ASSERT_TRUE(EndWindow(w, e.how, e.at.x, e.at.y));
      ASSERT_TRUE(Gone(w)) << "the window did not end; windows:" << x.TopLevelWindows();
      ASSERT_TRUE(x.Activate(table)) << "the site table window did not get its input back";
      ASSERT_TRUE(x.Key("Escape"));
      ASSERT_TRUE(Gone(table)) << "the site table window took no Escape after " << c.title << " ended";
      MenusDrop();
      if (HasFailure()) return;
    }
  }

  SCOPED_TRACE("the site table window ended by the window manager under its sensor position window");
  XDisplay::Window table = 0;
  const XDisplay::Window sensor = OpenSensorWindow(table);
  ASSERT_NE(sensor, 0u);
  ASSERT_TRUE(x.Close(table));
  ASSERT_TRUE(Gone(table));
  EXPECT_TRUE(Gone(sensor)) << "the sensor position window outlived the site table window";
  MenusDrop();
  const XDisplay::Window again = Open(tableRow);
  ASSERT_NE(again, 0u);
  ASSERT_TRUE(x.Activate(again));
  ASSERT_TRUE(x.Key("Escape"));
  EXPECT_TRUE(Gone(again)) << "the site table window opened again without its input";
}

}  // namespace
