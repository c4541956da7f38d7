// The link against the rxsim program on a pseudo-terminal, in real time: open, speed
// search, identification, a decoded reply, and a dropped reply that ends in the alert.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/Diagnost.h"
#include "link/Linkctl.h"
#include "manager/Settings.h"
#include "platform/Clock.h"
#include "support/Patience.h"
#include "support/TurnTimes.h"

extern char** environ;

namespace {

class RxsimProcess {
 public:
  explicit RxsimProcess(std::vector<std::string> args) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::string exe = std::string(SUITE_BIN_DIR) + "/rxsim";
    std::vector<char*> argv{exe.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    toSim_ = in[1];
    fromSim_ = out[0];
    path_ = ReadLine(5000);
  }
  ~RxsimProcess() {
    Command("quit");
    if (pid_ > 0) {
      int status = 0;
      for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(10000);
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, &status, 0);
      }
    }
    if (toSim_ >= 0) ::close(toSim_);
    if (fromSim_ >= 0) ::close(fromSim_);
  }
  const std::string& Path() const { return path_; }
  void Command(const std::string& c) {
    std::string line = c + "\n";
    if (toSim_ >= 0) (void)!::write(toSim_, line.data(), line.size());
  }
  std::string ReadLine(int timeoutMs) {
    std::string line;
    char c;
    while (true) {
      pollfd pf{fromSim_, POLLIN, 0};
      if (::poll(&pf, 1, timeoutMs) <= 0) break;
      if (::read(fromSim_, &c, 1) != 1) break;
      if (c == '\n') break;
      line += c;
    }
    return line;
  }

 private:
  pid_t pid_ = -1;
  int toSim_ = -1, fromSim_ = -1;
  std::string path_;
};

struct Host : LinkControlHost {
  std::vector<std::string> boxes, alerts;
  void MessageBox(const std::string& t, const std::string&, int) override { boxes.push_back(t); }
  void ShowAlert(int slot, int level, int, const std::string& text) override {
    if (slot == 2 && level == 2) alerts.push_back(text);
  }
};

struct DiagCapture : DiagSink {
  std::string text;
  void AddDiagText(const std::string& t) override { text += t; }
};

// Runs the packet timer in real time until done() or the time runs out.
template <class F>
bool TickUntil(C_LinkControl& link, int ms, F done) {
  for (int waited = 0; waited < testsupport::WideMs(ms); waited += 200) {
    link.OnPacketTimerTick();
    if (done()) return true;
    usleep(200000);
  }
  return done();
}

TEST(PtyEndToEnd, FindsSpeedIdentifiesAndServesRequests) {
  plat::testclock::Disable();
  ResetSettings();
  SetCommPortParams(0, 9600, 0, 8, 0);
  SetTurnTime(9600, 100);
  // Detection tries every speed.
  for (long rate : {300L, 600L, 1200L, 2400L, 4800L, 9600L, 19200L, 38400L, 57600L, 115200L})
    testsupport::StretchTurnTime(rate);
  DiagCapture diag;
  SetDiagSink(&diag);
  RxsimProcess sim({"--baud", "38400", "--drop", "PRT:1", "--delay", "5"});
  ASSERT_FALSE(sim.Path().empty());
  const std::string path = sim.Path();
  Host host;
  C_LinkControl link(&host, [path](const std::string&) { return std::make_unique<C_CommPort>(path); });

  ASSERT_TRUE(link.OpenCommPort(true));
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(link.MainRcvrType(), 3) << diag.text;
  EXPECT_EQ(link.LinkPort()->GetBaudRate(), 9600);
  sim.Command("stats");
  std::string stats = sim.ReadLine(2000);
  EXPECT_NE(stats.find("baud 9600"), std::string::npos) << stats;
  // The second of the two speed sentences may reach the receiver at its new speed.
  EXPECT_TRUE(stats.find("SPD 1") != std::string::npos || stats.find("SPD 2") != std::string::npos)
      << stats;

  int owner1 = 0, owner2 = 0;
  int ok1 = -1;
  RequestRcvrData(link.Requests(), &owner1, kMsgRid, [&](RcvrMsgId, int ok) { ok1 = ok; }, 1, 4);
  EXPECT_TRUE(TickUntil(link, 5000, [&] { return ok1 != -1; }));
  EXPECT_EQ(ok1, 1);
  RidReplyRec rid{};
  EXPECT_GT(CopyRcvrReply(link.Requests(), kMsgRid, rid), 0);
  EXPECT_STREQ(rid.modelCode, "RK");
  EXPECT_STREQ(rid.options, "ABC");

  int okGis = -1;
  RequestRcvrData(link.Requests(), &owner1, kMsgGis, [&](RcvrMsgId, int ok) { okGis = ok; }, 1, 4);
  EXPECT_TRUE(TickUntil(link, 5000, [&] { return okGis != -1; }));
  EXPECT_EQ(okGis, 1);
  GisReplyRec gis{};
  EXPECT_GT(CopyRcvrReply(link.Requests(), kMsgGis, gis), 0);
  EXPECT_EQ(gis.value24, 8388608);
  EXPECT_EQ(gis.value25, 4194304);
  EXPECT_STREQ(gis.text45, "00123");

  sim.Command("drop RID 10");
  sim.Command("stats");  // the answer shows that the simulator has taken the command
  EXPECT_FALSE(sim.ReadLine(2000).empty());
  int ok2 = -1;
  RequestRcvrData(link.Requests(), &owner2, kMsgRid, [&](RcvrMsgId, int ok) { ok2 = ok; }, 1, 2);
  EXPECT_TRUE(TickUntil(link, 15000, [&] { return ok2 != -1; }));
  EXPECT_EQ(ok2, 0);
  EXPECT_NE(diag.text.find("Packet re-request (1 "), std::string::npos);
  EXPECT_NE(diag.text.find("Packet re-request (2 "), std::string::npos);
  ASSERT_EQ(host.alerts.size(), 1u);
  EXPECT_EQ(host.alerts[0], "2 attempts to obtain receiver data ($PKLBR,RID,)\r\n");

  link.CloseCommPort();
  SetDiagSink(nullptr);
}

}  // namespace
