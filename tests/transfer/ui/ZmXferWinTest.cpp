// The ZModem transfer window under the offscreen platform: a download from sz on the far
// side of a pseudo-terminal through the window (handshake, worker thread, progress, verdict,
// close countdown), an operator cancel mid-transfer, and the start-up handshake's BUSY and
// silent-receiver paths with a host that plays the reply parser; then against rxsim: a
// mebibyte after three BUSY answers, and a download cut at half and resumed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <thread>

#include "link/Msg_send.h"
#include "link/Msgparser.h"
#include "link/Rxmsgmgr.h"
#include "link/Serport.h"
#include "platform/Clock.h"
#include "transfer/ZmTestSupport.h"
#include "transfer/ui/Zmdmxfrw.h"

extern char** environ;

using namespace zmtest;
namespace fs = std::filesystem;

namespace {

void Pump(int ms) {
  std::int64_t until = plat::MonoMs() + ms;
  while (plat::MonoMs() < until) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Plays the receiver's replies: ACK after `busies` BUSY answers, a NAK, or silence.
struct ScriptedHost : ZmXferHost {
  int busies = 0;
  bool silent = false, nak = false;
  int commandsSeen = 0;
  std::int64_t ack = -1, fil = -1, nakStamp = -1;
  int filBusy = 0;
  std::vector<std::string> diag;
  std::function<int()> commandsSent;  // start commands that reached the far end
  void PollReplies() override {
    int sent = commandsSent ? commandsSent() : 0;
    if (silent || sent <= commandsSeen) return;
    commandsSeen = sent;
    if (nak) {
      nakStamp = plat::MonoMs() + commandsSeen;
    } else if (commandsSeen <= busies) {
      filBusy = 1;
      fil = plat::MonoMs() + commandsSeen;
    } else {
      ack = plat::MonoMs() + commandsSeen;
    }
  }
  std::int64_t AckStamp() override { return ack; }
  std::int64_t NakStamp() override { return nakStamp; }
  int FilBusy() override { return filBusy; }
  std::int64_t FilStamp() override { return fil; }
  // The wait for the answer stretches with the patience: on a busy machine the command
  // reaches the far end late.
  int TurnTimeMs() override { return testsupport::WideMs(100); }
  void Diag(int, int, bool, const std::string& t) override { diag.push_back(t); }
  int Count(const std::string& s) const {
    int n = 0;
    for (const auto& d : diag) n += d.find(s) != std::string::npos;
    return n;
  }
  // The engine's own account goes with a failed verdict: what it sent, saw and waited for.
  bool DebugLines() override { return true; }
  std::string All() const {
    std::string a;
    for (const auto& d : diag) a += d;
    return a;
  }
};

// Counts the start commands the far end of the line received.
struct FarEnd {
  int fd;
  std::string seen;
  int Commands() {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) seen.append(buf, static_cast<std::size_t>(n));
    int c = 0;
    for (std::size_t at = seen.find("$PKLBS,FIL,"); at != std::string::npos; at = seen.find("$PKLBS,FIL,", at + 1)) ++c;
    return c;
  }
};

// Our serial port on one pseudo-terminal, the receiver's end on another, a relay between.
struct Line {
  Pty ours, theirs;
  std::unique_ptr<Relay> relay;
  std::unique_ptr<C_SerialPort> port;
  bool Open() {
    if (!ours.Open() || !theirs.Open()) return false;
    relay = std::make_unique<Relay>(ours.master, theirs.master, Relay::Options{});
    fcntl(theirs.slave, F_SETFL, fcntl(theirs.slave, F_GETFL) | O_NONBLOCK);
    std::string path = ours.slavePath;
    port = std::make_unique<C_SerialPort>(0, [path](const std::string&) { return std::make_unique<C_CommPort>(path); });
    return port->Open(115200, 0, 8, 0, 0, 0) == 1;
  }
};

// The engine's start-up and inter-frame limits where a test is not about them: a quiet
// machine's figure, stretched with the patience (sz on a loaded machine answers late). The
// command time-out stays short: it only spaces the engine's repeated ZRINITs, and a longer
// one would make a repeat that is needed come later.
int Stretched(int seconds) { return static_cast<int>(testsupport::WideSeconds(seconds)); }

ZmTransferParams QuickParams() {
  ZmTransferParams p;
  p.startupTimeout = Stretched(10);
  p.interFrameTimeout = Stretched(10);
  p.cmdTimeout = 2;
  return p;
}

// Once the window's start command has reached the far end, sz there sends dir/name; then
// the transfer runs to its verdict.
bool SendFromSzWhenAsked(TZModemXferWin& win, Line& line, FarEnd& far, Peer& sz, const fs::path& dir,
                         const std::string& name) {
  for (int i = 0; i < testsupport::WideTries(400) && !win.Session().WorkerRunning(); ++i) Pump(10);
  if (!win.Session().WorkerRunning()) return false;
  far.Commands();
  fcntl(line.theirs.slave, F_SETFL, fcntl(line.theirs.slave, F_GETFL) & ~O_NONBLOCK);
  if (!sz.Start({"/usr/bin/sz", "-q", name}, line.theirs.slave, dir)) return false;
  for (int i = 0; i < testsupport::WideTries(3000) && win.Session().TaskState() == kZmTaskRunning; ++i) Pump(20);
  return true;
}

}  // namespace

TEST(ZmXferWin, DownloadThroughTheWindowEndsIdenticalAndClosesItself) {
  fs::path dir = ScratchDir("xferwin-rx");
  auto data = RandomBytes(300000, 31);
  WriteFile(dir / "USITE0626.349", data);
  Line line;
  ASSERT_TRUE(line.Open());
  FarEnd far{line.theirs.slave, {}};
  ScriptedHost host;
  host.commandsSent = [&] { return far.Commands(); };
  TZModemXferWin win;
  win.Session().SetHost(&host);
  std::vector<int> states;
  ZmTransferParams params;
  params.startupTimeout = Stretched(10);
  params.interFrameTimeout = Stretched(10);
  params.cmdTimeout = 2;
  ASSERT_TRUE(win.StartTransfer(1, "ZModem File Download", [&](int s) { states.push_back(s); },
                                line.port.get(), params, false, false,
                                (dir / "local.bin").string(), "USITE0626.349", 0x0000FF));
  win.SetBatchTotalBytes(300000);
  win.SetFileBytes(300000);
  win.SetFileCounter(1, 1);
  // The ZMM commands and the start command reach the receiver; it answers ACK and starts sz.
  for (int i = 0; i < testsupport::WideTries(400) && !win.Session().WorkerRunning(); ++i) Pump(10);
  ASSERT_TRUE(win.Session().WorkerRunning());
  EXPECT_NE(far.seen.find("$PKLBS,ZMM,BLK,1024\r\n$PKLBS,ZMM,WIN,1024000\r\n"), std::string::npos);
  EXPECT_NE(far.seen.find("$PKLBS,FIL,DOWNLOAD,USITE0626.349,ZMODEM\r\n"), std::string::npos);
  far.Commands();
  fcntl(line.theirs.slave, F_SETFL, fcntl(line.theirs.slave, F_GETFL) & ~O_NONBLOCK);
  Peer sz;
  ASSERT_TRUE(sz.Start({"/usr/bin/sz", "-q", "USITE0626.349"}, line.theirs.slave, dir));
  std::vector<double> fractions;
  bool shot = false;
  for (int i = 0; i < testsupport::WideTries(3000) && win.Session().TaskState() == kZmTaskRunning; ++i) {
    Pump(20);
    double f = win.Session().Display().fileFrac;
    if (fractions.empty() || f != fractions.back()) fractions.push_back(f);
    if (!shot && f > 0.3 && f < 0.9) {
      if (const char* shots = std::getenv("SUITE_SCREENSHOT_DIR")) win.grab().save(QString(shots) + "/transfer-window.png");
      shot = true;
    }
  }
  EXPECT_EQ(win.Session().TaskState(), kZmTaskCompleted) << win.Session().StatusText() << host.All() << "sz: " << sz.Stderr();
  EXPECT_TRUE(ReadFile(dir / "local.bin") == data);
  ASSERT_FALSE(fractions.empty());
  EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
  for (std::size_t i = 1; i < fractions.size(); ++i) EXPECT_GE(fractions[i], fractions[i - 1]);
  EXPECT_EQ(win.FilePcntLabel->text().toStdString(), "100.0%");
  EXPECT_EQ(host.Count("ZModem Transfer Completed for USITE0626.349: No Errors."), 1);
  sz.Wait(3000);
  // The owner ends the batch: the window counts down and closes itself.
  win.CloseAfter("Done", 600);
  EXPECT_EQ(win.Session().CloseCountdown(), 3);
  for (int i = 0; i < testsupport::WideTries(200) && win.isVisible(); ++i) Pump(10);
  EXPECT_FALSE(win.isVisible());
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states[0], kZmTaskRunning);
  EXPECT_EQ(states[states.size() - 2], kZmTaskCompleted);
  EXPECT_EQ(states.back(), kZmTaskClosed);
}

// The window's close box during the countdown that follows a whole file: the window closes
// at once, with the verdict it showed and without an operator cancel.
TEST(ZmXferWin, CloseBoxDuringTheCountdownAfterAWholeFileClosesWithoutACancel) {
  fs::path dir = ScratchDir("xferwin-countdown");
  auto data = RandomBytes(20000, 33);
  WriteFile(dir / "USITE0626.351", data);
  Line line;
  ASSERT_TRUE(line.Open());
  FarEnd far{line.theirs.slave, {}};
  ScriptedHost host;
  host.commandsSent = [&] { return far.Commands(); };
  TZModemXferWin win;
  win.Session().SetHost(&host);
  std::vector<int> states;
  ASSERT_TRUE(win.StartTransfer(1, "ZModem File Download", [&](int s) { states.push_back(s); }, line.port.get(),
                                QuickParams(), false, false, (dir / "local.bin").string(), "USITE0626.351", 0));
  Peer sz;
  ASSERT_TRUE(SendFromSzWhenAsked(win, line, far, sz, dir, "USITE0626.351"));
  ASSERT_EQ(win.Session().TaskState(), kZmTaskCompleted) << win.Session().StatusText() << host.All() << "sz: " << sz.Stderr();
  sz.Wait(3000);
  win.CloseAfter("Done All File Transfers", 3000);
  Pump(100);
  ASSERT_TRUE(win.isVisible());
  win.close();  // the close box
  Pump(50);
  EXPECT_FALSE(win.isVisible());
  EXPECT_EQ(host.Count("Canceld by operator"), 0);
  EXPECT_TRUE(ReadFile(dir / "local.bin") == data);
  ASSERT_GE(states.size(), 2u);
  EXPECT_EQ(states[states.size() - 2], kZmTaskCompleted);
  EXPECT_EQ(states.back(), kZmTaskClosed);
}

// The countdown after a whole file ends as the owner starts the next download in the same
// pass of the event loop (its timer fired first): the close it asked for belongs to the
// transfer that ended, and the next download runs on, not cancelled as by the operator.
TEST(ZmXferWin, CloseAskedByTheCountdownIsNotCarriedOutOnTheNextDownload) {
  fs::path dir = ScratchDir("xferwin-next");
  auto data = RandomBytes(20000, 34);
  WriteFile(dir / "USITE0626.352", data);
  Line line;
  ASSERT_TRUE(line.Open());
  FarEnd far{line.theirs.slave, {}};
  ScriptedHost host;
  host.commandsSent = [&] { return far.Commands(); };
  TZModemXferWin win;
  win.Session().SetHost(&host);
  std::vector<int> states;
  ASSERT_TRUE(win.StartTransfer(1, "ZModem File Download", [&](int s) { states.push_back(s); }, line.port.get(),
                                QuickParams(), false, false, (dir / "first.bin").string(), "USITE0626.352", 0));
  Peer sz;
  ASSERT_TRUE(SendFromSzWhenAsked(win, line, far, sz, dir, "USITE0626.352"));
  ASSERT_EQ(win.Session().TaskState(), kZmTaskCompleted) << win.Session().StatusText() << host.All() << "sz: " << sz.Stderr();
  sz.Wait(3000);
  win.CloseAfter("Done All File Transfers", 400);
  while (win.Session().CloseCountdown() >= 0) win.OnWaitCloseTimerTick();
  win.OnWaitCloseTimerTick();  // its last tick: the window is to close
  ASSERT_TRUE(win.StartTransfer(1, "ZModem File Download", [&](int s) { states.push_back(s); }, line.port.get(),
                                QuickParams(), false, false, (dir / "second.bin").string(), "USITE0626.352", 0));
  Pump(300);
  EXPECT_TRUE(win.isVisible());
  EXPECT_EQ(host.Count("Canceld by operator"), 0);
  EXPECT_EQ(win.Session().TaskState(), kZmTaskRunning) << win.Session().StatusText();
}

// A download whose file is not as long as the owner counted completes without "No Errors";
// and once the owner has closed the window while the program is minimised, the window that
// waits for the restore keeps the owner's verdict, whatever the owner says to the close.
TEST(ZmXferWin, CompletionAgainstTheOwnersCountAndACloseWaitingForTheRestore) {
  fs::path dir = ScratchDir("xferwin-owner");
  auto data = RandomBytes(20000, 32);
  WriteFile(dir / "USITE0626.350", data);
  Line line;
  ASSERT_TRUE(line.Open());
  FarEnd far{line.theirs.slave, {}};
  struct MinimisedHost : ScriptedHost {
    bool minimised = false;
    bool AppMinimised() override { return minimised; }
  } host;
  host.commandsSent = [&] { return far.Commands(); };
  TZModemXferWin win;
  win.Session().SetHost(&host);
  std::vector<int> states;
  ASSERT_TRUE(win.StartTransfer(1, "ZModem File Download",
                                [&](int s) {
                                  states.push_back(s);
                                  // The files window answers every close with its verdict.
                                  if (s == kZmTaskClosed) win.CloseAfter("Transfer Aborted", 3000);
                                },
                                line.port.get(), QuickParams(), false, false, (dir / "local.bin").string(),
                                "USITE0626.350", 0));
  win.SetFileBytes(50000);
  Peer sz;
  ASSERT_TRUE(SendFromSzWhenAsked(win, line, far, sz, dir, "USITE0626.350"));
  ASSERT_EQ(win.Session().TaskState(), kZmTaskCompleted) << win.Session().StatusText() << host.All() << "sz: " << sz.Stderr();
  EXPECT_TRUE(ReadFile(dir / "local.bin") == data);
  EXPECT_EQ(host.Count("No Errors"), 0);
  EXPECT_EQ(host.Count("ZModem Transfer Completed for USITE0626.350: 20000 bytes, 50000 expected."), 1);
  sz.Wait(3000);
  host.minimised = true;
  win.CloseAfter("Done All File Transfers", 400);
  for (int i = 0; i < testsupport::WideTries(200) && states.back() != kZmTaskClosed; ++i) Pump(10);
  ASSERT_EQ(states.back(), kZmTaskClosed);
  Pump(600);
  EXPECT_TRUE(win.isVisible());  // waits for the restore
  EXPECT_EQ(win.Session().StatusText(), "Done All File Transfers");
  EXPECT_EQ(win.StatusSLabel->text().toStdString(), "Done All File Transfers");
  host.minimised = false;
  win.CloseNow();
  EXPECT_FALSE(win.isVisible());
}

// The receiver answers BUSY three times and then ACK, or never answers, or refuses with a
// NAK: the log line says which, ends its line, and a download that never started leaves no
// empty file behind.
TEST(ZmXferWin, BusyThreeTimesThenAckASilentReceiverAndANak) {
  enum Kind { kBusy, kSilent, kNak };
  for (Kind kind : {kBusy, kSilent, kNak}) {
    const bool silent = kind != kBusy;
    SCOPED_TRACE(kind == kBusy ? "busy" : kind == kSilent ? "silent" : "nak");
    fs::path dir = ScratchDir(kind == kBusy ? "xferwin-busy" : kind == kSilent ? "xferwin-silent" : "xferwin-nak");
    Line line;
    ASSERT_TRUE(line.Open());
    FarEnd far{line.theirs.slave, {}};
    ScriptedHost host;
    host.busies = 3;
    host.silent = kind == kSilent;
    host.nak = kind == kNak;
    host.commandsSent = [&] { return far.Commands(); };
    TZModemXferWin win;
    win.Session().SetHost(&host);
    std::vector<int> states;
    ASSERT_TRUE(win.StartTransfer(1, "ZModem File Download", [&](int s) { states.push_back(s); },
                                  line.port.get(), ZmTransferParams{}, false, false,
                                  (dir / "local.bin").string(), "USITE0626.349", 0));
    for (int i = 0; i < testsupport::WideTries(600) && !win.Session().WorkerRunning() && win.Session().TaskState() == kZmTaskRunning; ++i)
      Pump(10);
    if (silent) {
      EXPECT_EQ(win.Session().TaskState(), kZmTaskFailed);
      const char* line = kind == kSilent ? " Receiver did not answer: ZMODEM Command terminated.\n"
                                         : " Receiver NAK response: ZMODEM Command refused.\n";
      EXPECT_EQ(std::count(host.diag.begin(), host.diag.end(), line), 1);
      EXPECT_EQ(host.Count("BUSY response: ZMODEM Command terminated"), 0);
      EXPECT_EQ(far.Commands(), 1);
      EXPECT_FALSE(fs::exists(dir / "local.bin"));
      // A start the receiver did not take has not begun.
      EXPECT_EQ(host.Count("ZModem Transfer Begin"), 0);
      EXPECT_EQ(host.Count("ZModem Target Disk File Name"), 0);
    } else {
      EXPECT_TRUE(win.Session().WorkerRunning());
      EXPECT_EQ(far.Commands(), 4);
      EXPECT_EQ(host.Count(" Receiver BUSY response: Re-sent ZMODEM Command."), 3);
      for (int k : {2, 3, 4})
        EXPECT_EQ(host.Count("BUSY response: ZModem Transfer start-up retry " + std::to_string(k) + "."), 1);
      EXPECT_EQ(host.Count("start-up retry 1."), 0);
      EXPECT_EQ(host.Count("ZModem Transfer Begin on file USITE0626.349!"), 1);
      EXPECT_EQ(host.Count("ZModem Target Disk File Name"), 1);
      // The operator cancels: the cancel sequence goes out, "Canceled!" once the line is quiet.
      win.OnCancelBtnClick();
      EXPECT_FALSE(win.CancelBtn->isEnabled());
      for (int i = 0; i < testsupport::WideTries(300) && win.Session().TaskState() == kZmTaskRunning; ++i) Pump(10);
      EXPECT_EQ(win.Session().TaskState(), kZmTaskCancelled);
      EXPECT_EQ(win.Session().StatusText(), "Canceled!");
      EXPECT_FALSE(win.Session().WorkerRunning());
    }
    win.CloseNow();
    EXPECT_FALSE(win.isVisible());
    EXPECT_EQ(states.back(), kZmTaskClosed);
  }
}

namespace {

// A download started on a line whose far end answers the start command and then says
// nothing, its worker polling the engine.
struct SilentDownload {
  Line line;
  FarEnd far{-1, {}};
  ScriptedHost host;
  TZModemXferWin win;
  std::vector<int> states;
  bool Start(const fs::path& local, const ZmTransferParams& params = {}) {
    if (!line.Open()) return false;
    far.fd = line.theirs.slave;
    host.commandsSent = [this] { return far.Commands(); };
    win.Session().SetHost(&host);
    if (!win.StartTransfer(1, "ZModem File Download", [this](int s) { states.push_back(s); }, line.port.get(),
                           params, false, false, local.string(), "USITE0626.349", 0))
      return false;
    for (int i = 0; i < testsupport::WideTries(600) && !win.Session().WorkerRunning(); ++i) Pump(10);
    return win.Session().WorkerRunning();
  }
};

}  // namespace

// The port is freed while the worker thread polls the engine on it (the link closed under a
// running transfer): the worker is stopped and joined first, the transfer ends as failed,
// and the download that received nothing leaves no file.
TEST(ZmXferWin, PortFreedUnderTheWorkerStopsItFirst) {
  fs::path dir = ScratchDir("xferwin-portfreed");
  SilentDownload d;
  ASSERT_TRUE(d.Start(dir / "local.bin"));
  TZModemXferWin& win = d.win;
  Pump(200);  // the worker polls the silent line
  d.line.port.reset();
  EXPECT_FALSE(win.Session().WorkerRunning());
  EXPECT_TRUE(win.Session().LinkLost());
  for (int i = 0; i < testsupport::WideTries(200) && win.Session().TaskState() == kZmTaskRunning; ++i) Pump(10);
  EXPECT_EQ(win.Session().TaskState(), kZmTaskFailed);
  EXPECT_EQ(win.Session().StatusText(), "TRANSFER ERROR: TERMINATED");
  EXPECT_EQ(d.host.Count("the comm link was closed under it"), 1);
  EXPECT_EQ(d.host.Count("ERROR"), 1);  // one line for one cut
  EXPECT_FALSE(fs::exists(dir / "local.bin"));
  // Cancel and close touch no port.
  win.OnCancelBtnClick();
  win.CloseNow();
  EXPECT_FALSE(win.isVisible());
  EXPECT_EQ(d.states, (std::vector<int>{kZmTaskRunning, kZmTaskFailed, kZmTaskClosed}));
}

// The engine has ended (its start-up time-out) and the window has not yet shown it when the
// link closes, as when the program is closed during a download: one transfer, one verdict.
TEST(ZmXferWin, LinkClosedAfterTheEngineEndedGivesOneVerdict) {
  SilentDownload d;
  ZmTransferParams params;
  // Long enough that the start sees the worker running before the engine gives up (on a
  // busy machine one turn of events can take longer than a second).
  params.startupTimeout = testsupport::Patience();
  ASSERT_TRUE(d.Start(ScratchDir("xferwin-endedthenfreed") / "local.bin", params));
  C_ZmXferSession& session = d.win.Session();
  // No event is handled meanwhile: the window's display tick does not run.
  for (int i = 0; i < testsupport::WideTries(300) + params.startupTimeout * 100 &&
                  session.StatusText().find("Timeout") == std::string::npos;
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_NE(session.StatusText().find("Timeout"), std::string::npos) << session.StatusText();
  d.line.port.reset();
  for (int i = 0; i < 20; ++i) Pump(10);
  EXPECT_EQ(d.host.Count("ZModem Transfer TIMED OUT on file USITE0626.349!"), 1);
  EXPECT_EQ(d.host.Count("the comm link was closed under it"), 0);
  EXPECT_EQ(d.host.Count("ERROR"), 0);
  EXPECT_EQ(session.TaskState(), kZmTaskFailed);
  d.win.CloseNow();
}

namespace {

// The program's link objects on rxsim: the request manager and reply parser answer the
// transfer window's handshake, as the main window's do.
struct RxsimLink : RcvrLinkHost {
  std::unique_ptr<C_SerialPort> port;
  std::unique_ptr<C_RcvrMsgSender> sender;
  std::unique_ptr<C_RcvrInMsgParser> parser;
  RcvrRequestTable table;
  C_SerialPort* LinkPort() override { return port.get(); }
  C_RcvrMsgSender* LinkSender() override { return sender.get(); }
  C_RcvrInMsgParser* LinkParser() override { return parser.get(); }
  int MainRcvrType() override { return 1; }
  void SetMainRcvrType(int) override {}
  int TurnTimeMs() override { return 100; }
  void ShowAlert(int, int, int, const std::string&) override {}
};

struct LinkHost : ZmXferHost {
  RxsimLink* l;
  std::vector<std::string> diag;
  explicit LinkHost(RxsimLink* link) : l(link) {}
  void PollReplies() override { PollRcvrReplies(l->table); }
  std::int64_t AckStamp() override { return l->parser->GetAckStamp(); }
  int FilBusy() override { return l->parser->GetFilBusy(); }
  std::int64_t FilStamp() override { return l->parser->GetFilStamp(); }
  // rxsim's answer can be late on a busy machine: the wait for it stretches with the patience.
  int TurnTimeMs() override { return testsupport::WideMs(500); }
  void Diag(int, int, bool, const std::string& t) override { diag.push_back(t); }
  int Count(const std::string& s) const {
    int n = 0;
    for (const auto& d : diag) n += d.find(s) != std::string::npos;
    return n;
  }
  std::string All() const {
    std::string a;
    for (const auto& d : diag) a += d;
    return a;
  }
};

// rxsim on a pipe pair. Its first output line, the device path, comes once the link is made.
struct Rxsim {
  pid_t pid = -1;
  int in = -1, out = -1;
  bool ownGroup = false;
  std::string device;
  // ownGroup: rxsim and the lrzsz it starts form a process group of their own, so that a
  // cut line (Kill) takes both.
  bool Start(const std::vector<std::string>& args, bool group = false) {
    int p[2], q[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return false;
    if (::pipe2(q, O_CLOEXEC) != 0) {
      ::close(p[0]);
      ::close(p[1]);
      return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, p[0], 0);
    posix_spawn_file_actions_adddup2(&fa, q[1], 1);
    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    if (group) {
      posix_spawnattr_setflags(&at, POSIX_SPAWN_SETPGROUP);
      posix_spawnattr_setpgroup(&at, 0);
    }
    std::vector<std::string> argv = {std::string(SUITE_BIN_DIR) + "/rxsim"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    int rc = posix_spawn(&pid, a[0], &fa, &at, a.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&at);
    ::close(p[0]);
    ::close(q[1]);
    in = p[1];
    out = q[0];
    fcntl(out, F_SETFL, fcntl(out, F_GETFL) | O_NONBLOCK);
    if (rc != 0) pid = -1;
    ownGroup = group;
    return rc == 0;
  }
  // Waits for the device line; the link exists from then on.
  bool WaitReady(int ms) {
    std::string got;
    for (std::int64_t until = plat::MonoMs() + testsupport::WideMs(ms); plat::MonoMs() < until;) {
      char c;
      ssize_t n = ::read(out, &c, 1);
      if (n == 1) {
        if (c == '\n') {
          device = got;
          return !device.empty();
        }
        got += c;
      } else if (n == 0) {
        return false;  // it ended
      } else {
        Pump(5);
      }
    }
    return false;
  }
  // A cut line: rxsim and its sz die at once.
  void Kill() {
    if (pid <= 0) return;
    ::kill(ownGroup ? -pid : pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
    if (in >= 0) ::close(in);  // no "quit" into a dead reader's pipe
    in = -1;
  }
  ~Rxsim() {
    if (in >= 0) {
      ssize_t n = ::write(in, "quit\n", 5);
      (void)n;
      ::close(in);
    }
    if (pid > 0) {
      for (int i = 0; i < 100 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      Kill();
    }
    if (out >= 0) ::close(out);
  }
};

// The link objects on rxsim's line (ports/COM1 stands for it here).
bool OpenLink(RxsimLink& link, const std::string& path, std::string* why) {
  link.sender.reset();
  link.parser.reset();
  link.port = std::make_unique<C_SerialPort>(0, [path](const std::string&) { return std::make_unique<C_CommPort>(path); });
  if (link.port->Open(115200, 0, 8, 0, 0, 0) != 1) {
    *why = link.port->LastErrorText();
    return false;
  }
  link.sender = std::make_unique<C_RcvrMsgSender>(link.port.get());
  link.parser = std::make_unique<C_RcvrInMsgParser>(link.port.get(), link.sender.get());
  InitRequestTable(link.table, &link);
  return true;
}

}  // namespace

// A killed rxsim leaves its link behind, and its pseudo-terminal number soon belongs to the
// next one started. The old link must not open that line, which would lock it away from the
// program it belongs to.
TEST(ZmXferWin, KilledReceiversLinkNeverOpensTheNextReceiversLine) {
  fs::path dir = ScratchDir("xferwin-stale");
  std::string old = (dir / "COM1").string(), fresh = (dir / "COM2").string(), why;
  {
    Rxsim gone;
    ASSERT_TRUE(gone.Start({"--link", old}, true));
    ASSERT_TRUE(gone.WaitReady(10000));
    gone.Kill();
  }
  Rxsim next;
  ASSERT_TRUE(next.Start({"--link", fresh}));
  ASSERT_TRUE(next.WaitReady(10000));
  RxsimLink stale, link;
  EXPECT_FALSE(OpenLink(stale, old, &why)) << next.device;
  EXPECT_TRUE(OpenLink(link, fresh, &why)) << why;
}

TEST(ZmXferWin, DownloadsAMebibyteFromRxsimAfterThreeBusyAnswers) {
  fs::path dir = ScratchDir("xferwin-rxsim");
  fs::create_directories(dir / "files");
  auto data = RandomBytes(1 << 20, 41);
  WriteFile(dir / "files" / "USITE0626.349", data);
  Rxsim sim;
  ASSERT_TRUE(sim.Start({"--baud", "115200", "--files", (dir / "files").string(), "--transfer-busy", "3",
                         "--link", (dir / "COM1").string()}));
  ASSERT_TRUE(sim.WaitReady(10000));
  RxsimLink link;
  std::string why;
  ASSERT_TRUE(OpenLink(link, (dir / "COM1").string(), &why)) << why;
  LinkHost host(&link);
  TZModemXferWin win;
  win.Session().SetHost(&host);
  ZmTransferParams params;
  params.startupTimeout = Stretched(10);
  params.interFrameTimeout = Stretched(10);
  params.cmdTimeout = 2;
  ASSERT_TRUE(win.StartTransfer(1, "ZModem File Download", nullptr, link.port.get(), params, false,
                                false, (dir / "USITE0626.349").string(), "USITE0626.349", 0));
  win.SetBatchTotalBytes(1 << 20);
  win.SetFileBytes(1 << 20);
  for (int i = 0; i < testsupport::WideTries(6000) && win.Session().TaskState() == kZmTaskRunning; ++i) Pump(10);
  EXPECT_EQ(win.Session().TaskState(), kZmTaskCompleted) << win.Session().StatusText() << host.All();
  EXPECT_TRUE(ReadFile(dir / "USITE0626.349") == data);
  EXPECT_EQ(host.Count(" Receiver BUSY response: Re-sent ZMODEM Command."), 3);
  EXPECT_EQ(win.Session().Display().fileBytes, "1048576 / 1048576") << win.Session().Display().filePct << " " << win.Session().Display().status << " " << win.Session().Display().dataCount;
  win.CloseNow();
}

namespace {

// Every byte the PC sent, read back from rxsim's --log file.
std::string LoggedBytes(const fs::path& log) {
  std::ifstream f(log);
  std::string line, all;
  while (std::getline(f, line)) {
    std::size_t i = line.find(' ');
    if (i == std::string::npos) continue;
    for (++i; i < line.size(); ++i) {
      if (line[i] != '\\' || i + 1 >= line.size()) {
        all += line[i];
        continue;
      }
      char e = line[++i];
      if (e == 'r') all += '\r';
      else if (e == 'n') all += '\n';
      else if (e == 'x' && i + 2 < line.size()) {
        all += static_cast<char>(std::strtol(line.substr(i + 1, 2).c_str(), nullptr, 16));
        i += 2;
      } else all += e;
    }
  }
  return all;
}

// The positions carried by the hex headers of one frame type (ZRPOS 9, ZCRC 13) in order.
std::vector<long> HexHeaderPositions(const std::string& bytes, int type) {
  char head[8];
  std::snprintf(head, sizeof head, "**\x18" "B%02x", type);
  std::vector<long> out;
  for (std::size_t at = bytes.find(head); at != std::string::npos && at + 14 <= bytes.size();
       at = bytes.find(head, at + 1)) {
    long pos = 0;
    for (int b = 0; b < 4; ++b)
      pos |= std::strtol(bytes.substr(at + 6 + 2 * b, 2).c_str(), nullptr, 16) << (8 * b);
    out.push_back(pos);
  }
  return out;
}

}  // namespace

// The line is cut (rxsim and its sz killed) about half-way through a download: the window
// ends with a failure and keeps the partial file. A second download of the same file from a
// restarted receiver asks the sender for the CRC of the local length and for the data from
// there, takes only the rest over the line, and ends with the receiver's file.
TEST(ZmXferWin, CutLineThenResumesFromTheLocalLength) {
  fs::path dir = ScratchDir("xferwin-resume");
  fs::create_directories(dir / "files");
  const std::size_t size = 1 << 20;
  auto data = RandomBytes(size, 43);
  WriteFile(dir / "files" / "USITE0626.349", data);
  const fs::path local = dir / "USITE0626.349";
  const std::string com1 = (dir / "COM1").string();
  ZmTransferParams params;
  params.startupTimeout = Stretched(10);
  params.interFrameTimeout = 4;
  params.cmdTimeout = 2;
  std::vector<int> states;
  TZModemXferWin win;
  auto start = [&](RxsimLink& link) {
    if (!win.StartTransfer(1, "ZModem File Download", [&](int s) { states.push_back(s); },
                           link.port.get(), params, false, false, local.string(),
                           "USITE0626.349", 0))
      return false;
    win.SetBatchTotalBytes(static_cast<double>(size));
    win.SetFileBytes(static_cast<double>(size));
    win.SetFileCounter(1, 1);
    return true;
  };
  std::uintmax_t cutAt = 0;
  {
    Rxsim sim;
    ASSERT_TRUE(sim.Start({"--baud", "115200", "--files", (dir / "files").string(), "--log",
                           (dir / "first.log").string(), "--link", com1},
                          true));
    ASSERT_TRUE(sim.WaitReady(10000));
    RxsimLink link;
    std::string why;
    ASSERT_TRUE(OpenLink(link, com1, &why)) << why;
    LinkHost host(&link);
    win.Session().SetHost(&host);
    ASSERT_TRUE(start(link));
    std::error_code ec;
    for (int i = 0; i < testsupport::WideTries(20000) && win.Session().TaskState() == kZmTaskRunning; ++i) {
      if (fs::file_size(local, ec) >= size / 2 && !ec) break;
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(win.Session().TaskState(), kZmTaskRunning) << host.All();
    ASSERT_GE(fs::file_size(local, ec), size / 2);
    sim.Kill();
    cutAt = fs::file_size(local, ec);
    for (int i = 0; i < testsupport::WideTries(1500) && win.Session().TaskState() == kZmTaskRunning; ++i) Pump(10);
    EXPECT_EQ(win.Session().TaskState(), kZmTaskFailed) << win.Session().StatusText();
    // A line left open by the sender's end times out; one whose device went away says so at
    // once. One verdict either way.
    const std::string verdict = win.Session().StatusText();
    EXPECT_TRUE(verdict == "TRANSFER TIMED OUT" || verdict == "TRANSFER ERROR: TERMINATED") << verdict;
    EXPECT_EQ(host.Count("ZModem Transfer TIMED OUT on file USITE0626.349!") +
                  host.Count("ZModem Transfer ERROR on file USITE0626.349: the comm link was closed under it."),
              1)
        << host.All();
    win.CloseAfter("Failed", 300);
    for (int i = 0; i < testsupport::WideTries(200) && win.isVisible(); ++i) Pump(10);
    EXPECT_FALSE(win.isVisible());
    EXPECT_EQ(states, (std::vector<int>{kZmTaskRunning, kZmTaskFailed, kZmTaskClosed}));
    win.Session().SetHost(nullptr);
  }
  // What the window kept is a true prefix of the receiver's file, cut short.
  auto partial = ReadFile(local);
  const long kept = static_cast<long>(partial.size());
  ASSERT_GE(partial.size(), cutAt);
  ASSERT_GT(kept, 0);
  ASSERT_LT(partial.size(), size);
  EXPECT_TRUE(std::equal(partial.begin(), partial.end(), data.begin()));
  auto firstAsks = HexHeaderPositions(LoggedBytes(dir / "first.log"), 9);
  ASSERT_FALSE(firstAsks.empty());
  EXPECT_EQ(firstAsks.front(), 0);

  Rxsim sim;
  ASSERT_TRUE(sim.Start({"--baud", "115200", "--files", (dir / "files").string(), "--log",
                         (dir / "second.log").string(), "--link", com1},
                        true));
  ASSERT_TRUE(sim.WaitReady(10000));
  RxsimLink link;
  std::string why;
  ASSERT_TRUE(OpenLink(link, com1, &why)) << why;
  LinkHost host(&link);
  win.Session().SetHost(&host);
  states.clear();
  ASSERT_TRUE(start(link));
  const char* shots = std::getenv("SUITE_SCREENSHOT_DIR");
  for (int i = 0; i < testsupport::WideTries(3000) && win.Session().TaskState() == kZmTaskRunning; ++i) {
    Pump(10);
    if (shots && win.Session().Display().fileFrac > 0.8) {
      win.grab().save(QString(shots) + "/transfer-window-resumed.png");
      shots = nullptr;
    }
  }
  EXPECT_EQ(win.Session().TaskState(), kZmTaskCompleted) << win.Session().StatusText() << host.All();
  EXPECT_EQ(states, (std::vector<int>{kZmTaskRunning, kZmTaskCompleted}));
  EXPECT_TRUE(ReadFile(local) == data);
  // On the wire: the CRC asked for the kept length, and the data asked for from there.
  const std::string sent = LoggedBytes(dir / "second.log");
  auto crcAsks = HexHeaderPositions(sent, 13);
  auto posAsks = HexHeaderPositions(sent, 9);
  ASSERT_FALSE(crcAsks.empty()) << sent.size();
  EXPECT_EQ(crcAsks.front(), kept);
  ASSERT_FALSE(posAsks.empty());
  EXPECT_EQ(posAsks.front(), kept);
  EXPECT_GE(*std::min_element(posAsks.begin(), posAsks.end()), kept);
  // Only the rest crossed the line (framing and escapes add a few per cent).
  const double raw = std::stod(win.Session().Display().rawCount);
  EXPECT_GT(raw, static_cast<double>(size - kept));
  EXPECT_LT(raw, (size - kept) * 1.1 + 4096);
  win.CloseNow();
}
