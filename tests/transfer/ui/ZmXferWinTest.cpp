// The ZModem transfer window under the offscreen platform: a download from sz on the far
// side of a pseudo-terminal through the window (handshake, worker thread, progress, verdict,
// close countdown), an operator cancel mid-transfer, and the start-up handshake's BUSY and
// silent-receiver paths with a host that plays the reply parser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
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

// Plays the receiver's replies: ACK after `busies` BUSY answers, or silence.
struct ScriptedHost : ZmXferHost {
  int busies = 0;
  bool silent = false;
  int commandsSeen = 0;
  std::int64_t ack = -1, fil = -1;
  int filBusy = 0;
  std::vector<std::string> diag;
  std::function<int()> commandsSent;  // start commands that reached the far end
  void PollReplies() override {
    int sent = commandsSent ? commandsSent() : 0;
    if (silent || sent <= commandsSeen) return;
    commandsSeen = sent;
    if (commandsSeen <= busies) {
      filBusy = 1;
      fil = plat::MonoMs() + commandsSeen;
    } else {
      ack = plat::MonoMs() + commandsSeen;
    }
  }
  std::int64_t AckStamp() override { return ack; }
  int FilBusy() override { return filBusy; }
  std::int64_t FilStamp() override { return fil; }
  int TurnTimeMs() override { return 100; }
  void Diag(int, int, bool, const std::string& t) override { diag.push_back(t); }
  int Count(const std::string& s) const {
    int n = 0;
    for (const auto& d : diag) n += d.find(s) != std::string::npos;
    return n;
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
  params.startupTimeout = 10;
  params.interFrameTimeout = 10;
  params.cmdTimeout = 2;
  ASSERT_TRUE(win.StartTransfer(1, "ZModem File Download", [&](int s) { states.push_back(s); },
                                line.port.get(), params, false, false,
                                (dir / "local.bin").string(), "USITE0626.349", 0x0000FF));
  win.SetBatchTotalBytes(300000);
  win.SetFileBytes(300000);
  win.SetFileCounter(1, 1);
  // The ZMM commands and the start command reach the receiver; it answers ACK and starts sz.
  for (int i = 0; i < 400 && !win.Session().WorkerRunning(); ++i) Pump(10);
  ASSERT_TRUE(win.Session().WorkerRunning());
  EXPECT_NE(far.seen.find("$PKLBS,ZMM,BLK,1024\r\n$PKLBS,ZMM,WIN,1024000\r\n"), std::string::npos);
  EXPECT_NE(far.seen.find("$PKLBS,FIL,DOWNLOAD,USITE0626.349,ZMODEM\r\n"), std::string::npos);
  far.Commands();
  fcntl(line.theirs.slave, F_SETFL, fcntl(line.theirs.slave, F_GETFL) & ~O_NONBLOCK);
  Peer sz;
  ASSERT_TRUE(sz.Start({"/usr/bin/sz", "-q", "USITE0626.349"}, line.theirs.slave, dir));
  std::vector<double> fractions;
  bool shot = false;
  for (int i = 0; i < 3000 && win.Session().TaskState() == kZmTaskRunning; ++i) {
    Pump(20);
    double f = win.Session().Display().fileFrac;
    if (fractions.empty() || f != fractions.back()) fractions.push_back(f);
    if (!shot && f > 0.3 && f < 0.9) {
      if (const char* shots = std::getenv("SUITE_SCREENSHOT_DIR")) win.grab().save(QString(shots) + "/transfer-window.png");
      shot = true;
    }
  }
  EXPECT_EQ(win.Session().TaskState(), kZmTaskCompleted) << win.Session().StatusText();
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
  for (int i = 0; i < 200 && win.isVisible(); ++i) Pump(10);
  EXPECT_FALSE(win.isVisible());
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states[0], kZmTaskRunning);
  EXPECT_EQ(states[states.size() - 2], kZmTaskCompleted);
  EXPECT_EQ(states.back(), kZmTaskClosed);
}

TEST(ZmXferWin, BusyThreeTimesThenAckAndASilentReceiver) {
  for (bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "busy");
    fs::path dir = ScratchDir(silent ? "xferwin-silent" : "xferwin-busy");
    Line line;
    ASSERT_TRUE(line.Open());
    FarEnd far{line.theirs.slave, {}};
    ScriptedHost host;
    host.busies = 3;
    host.silent = silent;
    host.commandsSent = [&] { return far.Commands(); };
    TZModemXferWin win;
    win.Session().SetHost(&host);
    std::vector<int> states;
    ASSERT_TRUE(win.StartTransfer(1, "ZModem File Download", [&](int s) { states.push_back(s); },
                                  line.port.get(), ZmTransferParams{}, false, false,
                                  (dir / "local.bin").string(), "USITE0626.349", 0));
    for (int i = 0; i < 600 && !win.Session().WorkerRunning() && win.Session().TaskState() == kZmTaskRunning; ++i)
      Pump(10);
    if (silent) {
      EXPECT_EQ(win.Session().TaskState(), kZmTaskFailed);
      EXPECT_EQ(host.Count(" Receiver BUSY response: ZMODEM Command terminated."), 1);
      EXPECT_EQ(far.Commands(), 1);
    } else {
      EXPECT_TRUE(win.Session().WorkerRunning());
      EXPECT_EQ(far.Commands(), 4);
      EXPECT_EQ(host.Count(" Receiver BUSY response: Re-sent ZMODEM Command."), 3);
      for (int k : {2, 3, 4})
        EXPECT_EQ(host.Count("BUSY response: ZModem Transfer start-up retry " + std::to_string(k) + "."), 1);
      EXPECT_EQ(host.Count("start-up retry 1."), 0);
      // The operator cancels: the cancel sequence goes out, "Canceled!" once the line is quiet.
      win.OnCancelBtnClick();
      EXPECT_FALSE(win.CancelBtn->isEnabled());
      for (int i = 0; i < 300 && win.Session().TaskState() == kZmTaskRunning; ++i) Pump(10);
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
  int TurnTimeMs() override { return 500; }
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

struct Rxsim {
  pid_t pid = -1;
  int in = -1;
  bool Start(const std::vector<std::string>& args) {
    int p[2];
    if (::pipe(p) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, p[0], 0);
    posix_spawn_file_actions_addclose(&fa, p[1]);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argv = {std::string(SUITE_BIN_DIR) + "/rxsim"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    int rc = posix_spawn(&pid, a[0], &fa, nullptr, a.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(p[0]);
    in = p[1];
    return rc == 0;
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
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

}  // namespace

TEST(ZmXferWin, DownloadsAMebibyteFromRxsimAfterThreeBusyAnswers) {
  fs::path dir = ScratchDir("xferwin-rxsim");
  fs::create_directories(dir / "files");
  auto data = RandomBytes(1 << 20, 41);
  WriteFile(dir / "files" / "USITE0626.349", data);
  Rxsim sim;
  ASSERT_TRUE(sim.Start({"--baud", "115200", "--files", (dir / "files").string(), "--transfer-busy", "3",
                         "--link", (dir / "COM1").string()}));
  for (int i = 0; i < 300 && !fs::exists(dir / "COM1"); ++i) Pump(10);
  ASSERT_TRUE(fs::exists(dir / "COM1"));
  RxsimLink link;
  std::string path = (dir / "COM1").string();
  link.port = std::make_unique<C_SerialPort>(0, [path](const std::string&) { return std::make_unique<C_CommPort>(path); });
  ASSERT_EQ(link.port->Open(115200, 0, 8, 0, 0, 0), 1);
  link.sender = std::make_unique<C_RcvrMsgSender>(link.port.get());
  link.parser = std::make_unique<C_RcvrInMsgParser>(link.port.get(), link.sender.get());
  InitRequestTable(link.table, &link);
  LinkHost host(&link);
  TZModemXferWin win;
  win.Session().SetHost(&host);
  ZmTransferParams params;
  params.startupTimeout = 10;
  params.interFrameTimeout = 10;
  params.cmdTimeout = 2;
  ASSERT_TRUE(win.StartTransfer(1, "ZModem File Download", nullptr, link.port.get(), params, false,
                                false, (dir / "USITE0626.349").string(), "USITE0626.349", 0));
  win.SetBatchTotalBytes(1 << 20);
  win.SetFileBytes(1 << 20);
  for (int i = 0; i < 6000 && win.Session().TaskState() == kZmTaskRunning; ++i) Pump(10);
  EXPECT_EQ(win.Session().TaskState(), kZmTaskCompleted) << win.Session().StatusText() << host.All();
  EXPECT_TRUE(ReadFile(dir / "USITE0626.349") == data);
  EXPECT_EQ(host.Count(" Receiver BUSY response: Re-sent ZMODEM Command."), 3);
  EXPECT_EQ(win.Session().Display().fileBytes, "1048576 / 1048576") << win.Session().Display().filePct << " " << win.Session().Display().status << " " << win.Session().Display().dataCount;
  win.CloseNow();
}
