// Tolvamir as it is made, under a real window manager (Xvfb and openbox), driven from the
// keyboard and the pointer, with the line to the simulated receiver cut (its process group
// killed) while a window waits on the receiver: each receiver dialog while it reads and while
// it sends and verifies, each status window, the receiver files window and the firmware
// upload. Within 5 s the waiting window has ended (with its error box where it has one), the
// menus drop on a click and on a key, and Poll Receiver Baud on a new receiver brings the link
// back. One table: window x moment of the cut, in groups that run side by side.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "manager/ui/DialJobFiles.h"
#include "manager/ui/FirmwareImage.h"
#include "manager/ui/ProgramDir.h"
#include "platform/Process.h"
#include "support/MenuDrop.h"
#include "support/Patience.h"
#include "support/StartOnDisplay.h"
#include "support/TextFile.h"
#include "support/Xdisplay.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadText;
using testsupport::XDisplay;

// The simulated receiver in a process group of its own, its standard input a pipe for its
// commands ("silent on": it answers nothing more); Cut kills the group, as a pulled cable or
// a dead adapter ends the line.
class Receiver {
 public:
  ~Receiver() { Cut(); }
  bool Start(const std::vector<std::string>& words) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return false;
    std::vector<std::string> args = words;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      ::dup2(p[0], 0);
      if (const int null = ::open("/dev/null", O_WRONLY); null >= 0) ::dup2(null, 1);  // its pty's name
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(p[0]);
    if (pid_ < 0) {
      ::close(p[1]);
      return false;
    }
    ::setpgid(pid_, pid_);
    in_ = p[1];
    return true;
  }
  void Say(const std::string& line) {
    const std::string l = line + "\n";
    if (in_ >= 0) (void)!::write(in_, l.data(), l.size());
  }
  void Cut() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
};

// When the line is cut.
enum class Cut { Reading, Sending, Polling };

struct Row {
  const char* title;
  std::vector<std::string> keys;  // from the main window: the menu's key, then its items'
  Cut cut;
  const char* errorBox;  // the caption of the box the window ends with; null: none
  const char* query = nullptr;  // a status window: what it asks the receiver
  bool closesStatusWindows = false;  // its menu item closes the status windows
  const char* quiet = "silent on";  // what keeps the receiver from answering the read
  const char* question = nullptr;  // a question Send asks first, answered Yes
};

constexpr const char* kFailed = "ERROR: Time-out or Erroneous Receiver Data.";
// The telephone directory's Dial, the first of its buttons, from its client area's corner.
constexpr int kDialX = 60, kDialY = -54;

class LineCutTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.Ready()) << x.Error();
    const fs::path bin = SUITE_BIN_DIR;
    for (const char* p : {"Tolvamir", "rxsim"}) ASSERT_TRUE(fs::exists(bin / p)) << p << " is not built";
    dir = testsupport::ProgramScratch("cut");
    testsupport::MakeProgramDir(dir, {"rx", "fw"});
    WriteValidFirmwareImage(dir / "fw");
    // COM1 at 115200 baud. The line's turn-around time is long enough that an unanswered
    // request fails by its own retries only well after the row's limit: a window that ends
    // within it ended because the line went.
    std::ofstream(dir / "Tolvamir.INI") << testsupport::LineIni(dir, kTurnMs) << "AUTO_RINEX=No,No,900\n"
                                        << "FIRMWARE_PATH=" << (dir / "fw").string() << "\n";
    StartReceiver();
    if (HasFatalFailure()) return;
    std::string err;
    main = testsupport::StartOnDisplay(x, tolvamir, dir, "Tolvamir", "Tolvamir", &err);
    pid = tolvamir.Pid();
    ASSERT_NE(main, 0u) << err << ReadText(dir / "stderr.txt") << x.WhyNoWindow(pid);
    OpenEcefWindow();
  }
  void TearDown() override {
    if (tolvamir.Running()) tolvamir.Kill(500);
    rx.Cut();
    std::error_code ec;
    if (!std::getenv("KEEP_SCRATCH")) fs::remove_all(dir, ec);
  }

  // A new receiver on ports/COM1, logging what it is sent to its own log.
  void StartReceiver() {
    ++receivers;
    log = dir / ("rx" + std::to_string(receivers) + ".log");
    ASSERT_TRUE(rx.Start({std::string(SUITE_BIN_DIR) + "/rxsim", "--baud", "115200", "--files", (dir / "rx").string(),
                          "--link", (dir / "ports" / "COM1").string(), "--log", log.string()}));
    // The link a killed receiver left dangles until the new one has made it again.
    ASSERT_TRUE(x.WaitUntil([&] { return fs::exists(dir / "ports" / "COM1"); }, 5000));
  }
  // The ECEF position window (inside the main window), whose position queries show from
  // outside that the link works.
  void OpenEcefWindow() {
    const std::size_t mark = ReadText(log).size();
    ASSERT_TRUE(x.Activate(main));
    for (const char* k : {"alt+v", "s", "e"}) ASSERT_TRUE(x.Key(k));
    ASSERT_TRUE(AskedAfter(mark, "PKLBQ,POS")) << "the ECEF position window does not poll";
  }
  bool AskedAfter(std::size_t mark, const std::string& what) {
    return x.WaitUntil([&] { return ReadText(log).find(what, mark) != std::string::npos; }, 10000);
  }
  // The window's own frame; a status window lives inside the main window and has none.
  XDisplay::Window Open(const Row& r) {
    EXPECT_TRUE(x.Activate(main));
    for (const std::string& k : r.keys) EXPECT_TRUE(x.Key(k));
    if (r.cut == Cut::Polling) return main;
    return x.WaitForWindow(pid, r.title, 10000);
  }
  // A receiver dialog's first read has ended (its "Please Wait" notice gone) without failing.
  void ExpectReadDone() {
    for (int i = 0; i < 10 && !x.Find(pid, "Please Wait"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(x.WaitUntil([&] { return x.Find(pid, "Please Wait") == 0; }, 20000)) << "the read did not end";
    ASSERT_EQ(x.Find(pid, kFailed), 0u) << "the read failed";
  }

  void RunRow(const Row& r) {
    SCOPED_TRACE(std::string(r.title) + (r.cut == Cut::Reading ? ", cut while it reads"
                                         : r.cut == Cut::Sending ? ", cut while it sends and verifies"
                                                                 : ", cut under it"));
    if (r.cut == Cut::Reading) {
      rx.Say(r.quiet);  // the read stays under way until the cut
      // Replies already on their way (15 ms behind their queries) would answer the read.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    const std::size_t mark = ReadText(log).size();
    const XDisplay::Window w = Open(r);
    if (!w) {
      if (const char* shots = std::getenv("SUITE_SCREENSHOT_DIR")) x.Screenshot((fs::path(shots) / "tolvamir-line-cut-open.png").string());
    }
    ASSERT_NE(w, 0u) << "the window did not open; windows:" << x.TopLevelWindows();
    if (r.cut == Cut::Reading) {
      ASSERT_NE(x.WaitForWindow(pid, "Please Wait", 5000), 0u) << "no read under way; windows:" << x.TopLevelWindows();
    } else if (r.cut == Cut::Sending) {
      ExpectReadDone();
      rx.Say("silent on");  // the read-back stays under way until the cut
      // Send; clicked again when nothing started, as a user does. Some dialogs ask first.
      auto started = [&] { return x.Find(pid, "Please Wait") || (r.question && x.Find(pid, r.question)); };
      for (int i = 0; i < 2 && !started(); ++i) {
        ASSERT_TRUE(x.Activate(w));
        ASSERT_TRUE(x.Click(w, kSendX, kButtonY));
        x.WaitUntil(started, 3000);
      }
      if (const XDisplay::Window q = r.question ? x.Find(pid, r.question) : 0) {
        ASSERT_TRUE(x.Activate(q));
        ASSERT_TRUE(x.Key("alt+y"));
      }
      ASSERT_NE(x.WaitForWindow(pid, "Please Wait", 5000), 0u) << "Send started nothing; windows:" << x.TopLevelWindows();
    } else if (r.query) {
      ASSERT_TRUE(AskedAfter(mark, r.query)) << "the status window does not poll";
    }
    if (r.cut != Cut::Polling) {
      // A dialog that has sent closes its notice and opens it again to verify: the wait goes on
      // while the window manager takes the notice on anew.
      ASSERT_NE(x.WaitForWindow(pid, "Please Wait", 5000), 0u)
          << "the wait had ended before the cut; windows:" << x.TopLevelWindows()
          << "\nthe receiver was sent since the window opened:\n" << ReadText(log).substr(mark);
    }
    rx.Cut();
    const auto cutAt = std::chrono::steady_clock::now();
    const int limit = 5000;  // the display's waits stretch it by the test patience
    // The program sees the line gone and says so; the alert takes the focus as it comes.
    ASSERT_NE(x.WaitForWindow(pid, "ALERT Condition", limit), 0u) << "no alert; windows:" << x.TopLevelWindows();
    if (r.cut != Cut::Polling) {
      if (r.errorBox) {
        const XDisplay::Window box = x.WaitForWindow(pid, r.errorBox, limit);
        ASSERT_NE(box, 0u) << "no error box; windows:" << x.TopLevelWindows();
        ASSERT_TRUE(x.Activate(box));
        ASSERT_TRUE(x.Key("Return"));
      }
      ASSERT_TRUE(x.WaitUntil([&] { return !x.Mapped(w); }, limit)) << "the window did not end; windows:" << x.TopLevelWindows();
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - cutAt);
      EXPECT_LT(took.count(), testsupport::WideMs(limit));
      EXPECT_EQ(x.Find(pid, "Please Wait"), 0u) << "the notice stayed";
    }
    testsupport::ExpectMenusDrop(x, pid, main, "alt+f");
    if (HasFailure()) {
      if (const char* shots = std::getenv("SUITE_SCREENSHOT_DIR")) x.Screenshot((fs::path(shots) / "tolvamir-line-cut-menus.png").string());
      return;
    }

    // Poll Receiver Baud on a new receiver brings the link back: the status windows poll it.
    StartReceiver();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(x.Activate(main));
    for (const char* k : {"alt+f", "p"}) ASSERT_TRUE(x.Key(k));
    // The poll has ended (its notice shown and gone) and found the receiver: the status
    // windows ask it again after it.
    const char* notice = "Please Wait: Polling receiver BAUD";
    EXPECT_NE(x.WaitForWindow(pid, notice, 5000), 0u) << "no baud poll; windows:" << x.TopLevelWindows();
    EXPECT_TRUE(x.WaitUntil([&] { return x.Find(pid, notice) == 0; }, 20000)) << "the baud poll did not end";
    const std::size_t polled = ReadText(log).size();
    if (r.closesStatusWindows) OpenEcefWindow();
    EXPECT_TRUE(AskedAfter(polled, "PKLBQ,POS")) << "the link did not come back";
    // A status window whose request the cut took away asks again.
    if (r.query) {
      EXPECT_TRUE(AskedAfter(0, r.query)) << "the status window did not poll again";
    }
  }
  void Run(const std::vector<Row>& rows) {
    ASSERT_FALSE(HasFatalFailure());
    for (const Row& r : rows) {
      RunRow(r);
      if (HasFailure()) return;  // the program's state no longer tells what the next row shows
    }
  }

  // From the bottom right of a receiver dialog's client area: Send, left of Cancel.
  static constexpr int kSendX = -130, kButtonY = -20;
  static inline const int kTurnMs = testsupport::WideMs(1000);

  XDisplay x;
  fs::path dir, log;
  Receiver rx;
  int receivers = 0;
  plat::ChildProcess tolvamir;
  XDisplay::Window main = 0;
  pid_t pid = -1;
};

const Row kClock{"Receiver Clock Controls", {"alt+r", "s", "o"}, Cut::Reading, kFailed, nullptr, false, "silent on",
                 "WARNING: Possible Clock Configuration Conflict"};
const Row kNetwork{"Receiver Network Settings", {"alt+r", "s", "n"}, Cut::Reading, nullptr};
const Row kPort{"Receiver Communication Port Settings", {"alt+r", "s", "s"}, Cut::Reading, kFailed};
const Row kPosition{"Receiver Fixed Position Settings", {"alt+r", "s", "p"}, Cut::Reading, kFailed};
const Row kProject{"Receiver Project Settings", {"alt+r", "s", "i"}, Cut::Reading, kFailed};
const Row kRecording{"Recording Controls", {"alt+r", "s", "r"}, Cut::Reading, kFailed};
const Row kSatellites{"Receiver Satellite Tracking Selection Window", {"alt+r", "s", "t"}, Cut::Reading, kFailed};
// Its menu item polls the receiver's baud first: only the dialog's own read goes unanswered.
const Row kRtcm{"RTCM Configuration", {"alt+r", "s", "c"}, Cut::Reading, kFailed, nullptr, false, "drop RTL 1000"};
const Row kSessions{"Session Programming Window", {"alt+r", "s", "g"}, Cut::Reading, kFailed};
const Row kResets{"Receiver Reset Window", {"alt+r", "r"}, Cut::Reading, kFailed};

Row Sending(Row r) {
  r.cut = Cut::Sending;
  return r;
}

TEST_F(LineCutTable, SettingsDialogsReadingClockToProject) { Run({kClock, kNetwork, kPort, kPosition, kProject}); }

TEST_F(LineCutTable, SettingsDialogsReadingRecordingToResets) {
  Run({kRecording, kSatellites, kRtcm, kSessions, kResets});
}

TEST_F(LineCutTable, SettingsDialogsSendingClockToProject) {
  Run({Sending(kClock), Sending(kPort), Sending(kPosition), Sending(kProject)});
}

TEST_F(LineCutTable, SettingsDialogsSendingRecordingToRtcm) {
  Run({Sending(kRecording), Sending(kSatellites), Sending(kRtcm)});
}

TEST_F(LineCutTable, StatusWindows) {
  Run({{"Receiver Tracking Status", {"alt+v", "s", "c"}, Cut::Polling, nullptr, "PKLBQ,CHS"},
       {"Geodetic Position and Time", {"alt+v", "s", "g"}, Cut::Polling, nullptr, "PKLBQ,POS"},
       {"Receiver Information", {"alt+v", "s", "r"}, Cut::Polling, nullptr, "PKLBQ,GIS"},
       {"RTCM Status Window", {"alt+v", "s", "t"}, Cut::Polling, nullptr, "PKLBQ,RTL"},
       {"Satellite Visibility", {"alt+v", "s", "v"}, Cut::Polling, nullptr, nullptr}});
}

TEST_F(LineCutTable, ReceiverFilesAndFirmwareUpload) {
  Run({{"Receiver Files", {"alt+r", "f"}, Cut::Reading, nullptr},
       {"Frimware Upload", {"alt+r", "u"}, Cut::Reading, "Receiver Information Failure", nullptr, true}});
}

// Poll Receiver Baud while the RTCM status window waits for the receiver's RTCM mode (the
// receiver drops every answer to it): the poll takes the line, and the window, told that its
// read ended, reads the mode again once the poll is over.
TEST_F(LineCutTable, RtcmStatusWindowReadsTheModeAgainAfterABaudPoll) {
  ASSERT_FALSE(HasFatalFailure());
  // The ECEF window asks for RTL too: it is closed (Escape), so that every RTL query comes
  // from the RTCM status window.
  ASSERT_TRUE(x.Activate(main));
  ASSERT_TRUE(x.Key("Escape"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const std::size_t quiet = ReadText(log).size();
  ASSERT_FALSE(x.HappensWithin([&] { return ReadText(log).find("PKLBQ,POS", quiet) != std::string::npos; }, 3000))
      << "the ECEF window did not close";
  rx.Say("drop RTL 100000");
  const std::size_t mark = ReadText(log).size();
  ASSERT_TRUE(x.Activate(main));
  for (const char* k : {"alt+v", "s", "t"}) ASSERT_TRUE(x.Key(k));
  ASSERT_TRUE(AskedAfter(mark, "PKLBQ,RTL")) << "the RTCM status window does not read the mode";
  ASSERT_TRUE(x.Activate(main));
  for (const char* k : {"alt+f", "p"}) ASSERT_TRUE(x.Key(k));
  const char* notice = "Please Wait: Polling receiver BAUD";
  ASSERT_NE(x.WaitForWindow(pid, notice, 5000), 0u) << "no baud poll; windows:" << x.TopLevelWindows();
  ASSERT_TRUE(x.WaitUntil([&] { return x.Find(pid, notice) == 0; }, 20000)) << "the baud poll did not end";
  const std::size_t polled = ReadText(log).size();
  EXPECT_TRUE(AskedAfter(polled, "PKLBQ,RTL")) << "the RTCM status window waits for a read the poll took away";
}

// What the modem was sent after its dial command: its log has a line per write
// ("<ms> > <bytes>").
std::string SentAfterDial(const std::string& log) {
  std::string sent;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (const std::size_t at = line.find(" > "); at != std::string::npos) sent += line.substr(at + 3);
  const std::size_t dial = sent.find("ATD");
  return dial == std::string::npos ? std::string() : sent.substr(dial);
}

// The program ended during a call, by its frame or by a signal (a session's end, a service
// stopped): the call ends as the dialer's Cancel ends it, or as a connected call is hung up,
// with the modem's hang-up string and not by the line's drop alone.
struct EndOfCall {
  const char* way;
  bool connected;  // the remote answered; else the dialer still waits for it
  int signal;      // 0: the main window's close box
  // First a click on the main window beside the dialer: the dialer stays in front of it, and
  // the menus stay held (the menu key drops none).
  bool clickMainFirst = false;
};

bool Above(XDisplay& x, XDisplay::Window a, XDisplay::Window b) {
  const std::vector<XDisplay::Window> s = x.Stacking();
  const auto ia = std::find(s.begin(), s.end(), a), ib = std::find(s.begin(), s.end(), b);
  return ia != s.end() && ib != s.end() && ia > ib;
}

void EndTheProgramDuringACall(const std::vector<EndOfCall>& rows) {
  XDisplay x;
  ASSERT_TRUE(x.Ready()) << x.Error();
  const fs::path bin = SUITE_BIN_DIR;
  for (const EndOfCall& r : rows) {
    SCOPED_TRACE(r.way);
    const fs::path dir = bin.parent_path() / "test-scratch" / ("exitcall-" + std::string(r.connected ? "on-" : "") + (r.clickMainFirst ? "click-" : "") +
                                 std::to_string(::getpid()));
    std::error_code ec;
    fs::remove_all(dir, ec);
    testsupport::MakeProgramDir(dir);
    ASSERT_TRUE(WriteDialJobFiles(dir, 0));
    plat::ChildProcess modem, tolvamir;
    plat::SpawnRequest m;
    m.argv = {(bin / "modemsim").string(), "--link", (dir / "ports" / "COM1").string(),
              "--dial-delay", r.connected ? "500" : "600000", "--log", (dir / "modem.log").string()};
    m.endWithParent = true;
    std::string err;
    ASSERT_TRUE(modem.Start(m, &err)) << err;
    ASSERT_TRUE(x.WaitUntil([&] { return fs::exists(dir / "ports" / "COM1"); }, 5000));
    const XDisplay::Window main = testsupport::StartOnDisplay(x, tolvamir, dir, "Tolvamir", "Tolvamir", &err);
    ASSERT_NE(main, 0u) << err << ReadText(dir / "stderr.txt");
    ASSERT_TRUE(x.Activate(main));
    for (const char* k : {"alt+f", "d"}) ASSERT_TRUE(x.Key(k));
    const XDisplay::Window directory = x.WaitForWindow(tolvamir.Pid(), "Telephone Directory", 10000);
    ASSERT_NE(directory, 0u) << x.TopLevelWindows();
    if (const char* shots = std::getenv("SUITE_SCREENSHOT_DIR"))
      x.Screenshot((fs::path(shots) / "tolvamir-directory.png").string());
    ASSERT_TRUE(x.Activate(directory));
    ASSERT_TRUE(x.Click(directory, kDialX, kDialY));
    const char* status = "Remote System Calling Status";
    const XDisplay::Window dialer = x.WaitForWindow(tolvamir.Pid(), status, 10000);
    ASSERT_NE(dialer, 0u) << x.TopLevelWindows();
    ASSERT_TRUE(x.WaitUntil([&] { return !SentAfterDial(ReadText(dir / "modem.log")).empty(); }, 15000))
        << "the call did not go out: " << ReadText(dir / "modem.log");
    if (r.clickMainFirst) {
      // The main window's bottom corner farther from the dialer.
      const XDisplay::Rect m = x.Client(main), d = x.Frame(dialer);
      const bool left = d.x - m.x > m.x + m.width - (d.x + d.width);
      ASSERT_TRUE(x.Click(main, left ? 10 : -10, -8));
      ASSERT_TRUE(x.WaitUntil([&] { return x.Active() == main; }, 3000)) << "the click did not reach the main window";
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_TRUE(Above(x, dialer, main)) << "the dialer went behind the main window";
      ASSERT_TRUE(x.Key("alt+f"));
      EXPECT_FALSE(x.HappensWithin([&] { return testsupport::MenuHangsFrom(x, tolvamir.Pid(), main); },
                                   testsupport::kMenuDropsWithinMs))
          << "the menus came free during the call";
      ASSERT_TRUE(x.Key("Escape"));
      if (const char* shots = std::getenv("SUITE_SCREENSHOT_DIR"))
        x.Screenshot((fs::path(shots) / "tolvamir-dialer-in-front.png").string());
    }
    if (r.connected) {
      ASSERT_TRUE(x.WaitUntil([&] { return x.Find(tolvamir.Pid(), status) == 0; }, 20000))
          << "the call was not connected: " << ReadText(dir / "modem.log");
      // The receiver behind the modem is being talked to.
      ASSERT_TRUE(x.WaitUntil([&] { return SentAfterDial(ReadText(dir / "modem.log")).find("PKLBQ") != std::string::npos; },
                              15000))
          << ReadText(dir / "modem.log");
    }

    if (r.signal) ASSERT_EQ(::kill(tolvamir.Pid(), r.signal), 0);
    else ASSERT_TRUE(x.Close(main));
    ASSERT_TRUE(x.WaitUntil([&] { return tolvamir.WaitMs(0); }, 30000))
        << "Tolvamir did not end; windows:" << x.TopLevelWindows();
    EXPECT_EQ(tolvamir.state(), plat::ChildProcess::State::Exited) << "ended by signal " << tolvamir.TermSignal();
    auto hungUp = [&] {
      const std::string sent = SentAfterDial(ReadText(dir / "modem.log"));
      const std::size_t plus = sent.find("+++");
      return plus != std::string::npos && sent.find("ATH0", plus) != std::string::npos;
    };
    EXPECT_TRUE(x.WaitUntil(hungUp, 3000)) << ReadText(dir / "modem.log");
    modem.Kill(500);
    if (!std::getenv("KEEP_SCRATCH")) fs::remove_all(dir, ec);
  }
}

TEST(ExitDuringACall, WhileDialingTheModemIsHungUp) {
  EndTheProgramDuringACall({{"close box", false, 0}, {"SIGTERM", false, SIGTERM}, {"SIGHUP", false, SIGHUP}});
}

TEST(CallUnderWay, TheDialerStaysInFrontOfTheMainWindow) {
  EndTheProgramDuringACall({{"a click on the main window, then its close box", false, 0, true}});
}

TEST(ExitDuringACall, WhenConnectedTheModemIsHungUp) {
  EndTheProgramDuringACall({{"SIGTERM", true, SIGTERM}, {"SIGHUP", true, SIGHUP}});
}

}  // namespace
