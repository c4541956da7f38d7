// One copy's side of the request interface, driven without a window: the master's queue,
// a take-over from a dead master, a withdrawn request and the client's time limits.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "support/Patience.h"
#include "FtpTestServer.h"
#include "ftp/Ftpmaster.h"
#include "platform/Clock.h"
#include "platform/Shmem.h"

using namespace ftptest;

namespace {

struct Names {
  Names() : name("YM" + std::to_string(::getpid() % 100000) + "x" + std::to_string(rand() % 1000)) {}
  ~Names() {
    for (int k = 0; k < C_FTP_IPC::kNameTries; ++k) {
      ::shm_unlink(C_FTP_IPC::ObjectName(name, k).c_str());
      plat::NamedSemaphore::Unlink(C_FTP_IPC::ObjectName("SS_" + name, k));
      plat::NamedSemaphore::Unlink(C_FTP_IPC::ObjectName("CS_" + name, k));
    }
  }
  std::string name;
};

class Host : public FtpRtHost {
 public:
  std::string log, status;
  int tookOver = 0, logClosed = 0, logOpened = 0;
  void Log(const std::string& t) override { log += t; }
  void Alert(int, int, int, const std::string& t) override { log += t; }
  void CloseLog() override { ++logClosed; }
  void OpenLog() override { ++logOpened; }
  void Status(const std::string& t) override { status += t; }
  void TookOver() override { ++tookOver; }
};

C_FtpClientLink::Answer AnswerTo(C_FtpClientLink& c, std::int32_t seq) {
  C_FtpClientLink::Answer a;
  c.RtClientReadAnswers(seq, a);
  return a;
}

class RtInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::testclock::Enable();
    for (const char* n : {"a.bin", "b.bin", "c.bin"}) WriteFile(dir.path() / n, n);
  }
  void TearDown() override { plat::testclock::Disable(); }
  std::string File(const char* n) const { return (dir.path() / n).string(); }
  C_FtpRtInterface::Request Own() const {
    C_FtpRtInterface::Request r;
    r.site = "A";
    r.path = "/in";
    r.file = File("c.bin");
    return r;
  }
  static FtpSettingsRec Sites() {
    FtpSettingsRec st;
    for (const char* n : {"A", "B"}) {
      st.sites[static_cast<std::size_t>(st.siteCount)] = DefaultSiteRec();
      st.sites[static_cast<std::size_t>(st.siteCount++)].name = n;
    }
    return st;
  }

  TempDir dir;
  Names ch;
  Host host;
};

TEST_F(RtInterface, TheMasterServesSiteBySiteInOrderOfArrivalAndAnswersEachClient) {
  C_FtpRtInterface rt(host);
  ASSERT_TRUE(rt.Open(ch.name, Own()));
  ASSERT_TRUE(rt.IsMaster());
  EXPECT_NE(host.log.find("Successful open of Real-Time Interface " + ch.name), std::string::npos);
  C_FtpClientLink c;
  ASSERT_EQ(c.RtClientOpen(ch.name, 1), 0);
  std::map<std::string, std::int32_t> seqOf;
  seqOf["A/a1"] = c.RtClientSendUpload("A", "/a1", File("a.bin"));
  seqOf["B/b"] = c.RtClientSendMkdir("B", "/b");
  seqOf["A/a2"] = c.RtClientSendUpload("A", "/a2", File("b.bin"));
  ASSERT_NE(c.RtClientSendUpload("Z", "/z", File("a.bin")), 0);
  EXPECT_EQ(rt.OnTimerTick(), C_FtpRtInterface::kIdle);
  EXPECT_EQ(rt.Queued(), 4);

  std::vector<std::string> served;
  FtpJobSpec spec;
  const FtpSettingsRec st = Sites();
  while (rt.NextJob(st, spec)) {
    const std::string key = spec.site.name + spec.path;
    served.push_back(key);
    EXPECT_EQ(spec.kind, key == "B/b" ? FtpJobSpec::kMakeDir : FtpJobSpec::kUpload);
    EXPECT_TRUE(rt.RequestActive());
    const bool ok = key != "B/b";
    rt.JobEnded(ok);
    EXPECT_FALSE(rt.RequestActive());
    const auto a = AnswerTo(c, seqOf[key]);
    EXPECT_TRUE(a.done) << key;
    EXPECT_EQ(a.ok, ok) << key;
  }
  EXPECT_EQ(served, (std::vector<std::string>{"A/a1", "A/a2", "B/b"}));
  // The request for a site that is not configured was answered failed on the way.
  EXPECT_NE(host.log.find("FTP Host Site that is not configured"), std::string::npos) << host.log;
  EXPECT_EQ(rt.Queued(), 0);
  EXPECT_FALSE(rt.EndsNow());  // a master started as one stays
  c.RtClientClose();
  rt.Close();
}

TEST_F(RtInterface, AMasterClosingWithRequestsQueuedFailsThemToTheirClients) {
  // The client reads its answer while the master beats on before it goes.
  plat::testclock::Disable();
  C_FtpRtInterface rt(host);
  ASSERT_TRUE(rt.Open(ch.name, Own()));
  C_FtpClientLink c;
  ASSERT_EQ(c.RtClientOpen(ch.name, 1), 0);
  const std::int32_t seq = c.RtClientSendUpload("A", "/in", File("a.bin"));
  rt.OnTimerTick();
  ASSERT_EQ(rt.Queued(), 1);
  bool undone = false;
  std::thread closer([&] { undone = rt.Close(); });
  C_FtpClientLink::Answer a;
  for (int i = 0; i < testsupport::WideTries(300) && !a.done; ++i) {
    c.RtClientReadAnswers(seq, a);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  closer.join();
  EXPECT_TRUE(undone);
  EXPECT_FALSE(rt.Opened());
  EXPECT_EQ(rt.Role(), C_FtpRtInterface::kClosed);
  EXPECT_TRUE(a.done);
  EXPECT_FALSE(a.ok);
  EXPECT_NE(host.log.find("Closed Real-Time Interface " + ch.name), std::string::npos);
}

TEST_F(RtInterface, AClientTakesOverFromADeadMasterServesTheQueueAndThenEnds) {
  C_FtpMasterLink dead;
  ASSERT_EQ(dead.RtServerOpen(ch.name), 0);
  C_FtpRtInterface rt(host);
  ASSERT_TRUE(rt.Open(ch.name, Own()));
  ASSERT_TRUE(rt.IsClient());
  EXPECT_EQ(host.logClosed, 1);
  EXPECT_NE(host.status.find("Client real-time interface established."), std::string::npos);
  EXPECT_EQ(rt.OnTimerTick(), C_FtpRtInterface::kIdle);  // handed over, not yet answered

  // The master dies: its signature stays, nothing beats any more, its lock is gone.
  std::uint8_t keep[2][ftpipc::kHeaderSize];
  std::memcpy(keep[0], dead.Ipc().View(0), ftpipc::kHeaderSize);
  std::memcpy(keep[1], dead.Ipc().View(1), ftpipc::kHeaderSize);
  dead.Ipc().Close();
  {
    plat::SharedMemory raw;
    ASSERT_TRUE(raw.Open(C_FTP_IPC::ObjectName(ch.name, 0), 2 * 16384));
    std::memcpy(raw.Data(), keep[0], ftpipc::kHeaderSize);
    std::memcpy(raw.Data() + 16384, keep[1], ftpipc::kHeaderSize);
  }
  for (int i = 0; i < 40 && !rt.IsMaster(); ++i) {
    plat::testclock::Advance(500);
    EXPECT_EQ(rt.OnTimerTick(), C_FtpRtInterface::kIdle);
  }
  ASSERT_TRUE(rt.IsMaster()) << host.log;
  EXPECT_TRUE(rt.TookOver());
  EXPECT_EQ(host.tookOver, 1);
  EXPECT_EQ(host.logOpened, 1);
  EXPECT_NE(host.log.find("Successful open of Real-Time Interface " + ch.name), std::string::npos) << host.log;
  // Its own request is its job; with nothing queued it then ends.
  EXPECT_TRUE(rt.EndsNow());

  // A later client's request keeps it until that is done too.
  C_FtpClientLink c;
  ASSERT_EQ(c.RtClientOpen(ch.name, 1), 0);
  const std::int32_t seq = c.RtClientSendUpload("B", "/b", File("a.bin"));
  rt.OnTimerTick();
  EXPECT_FALSE(rt.EndsNow());
  FtpJobSpec spec;
  ASSERT_TRUE(rt.NextJob(Sites(), spec));
  EXPECT_EQ(spec.site.name, "B");
  rt.JobEnded(true);
  EXPECT_TRUE(AnswerTo(c, seq).ok);
  EXPECT_TRUE(rt.EndsNow());
  c.RtClientClose();
  rt.Close();
}

TEST_F(RtInterface, AClientWhoseRequestIsNeverAcknowledgedFailsAtItsLimitWithTheReason) {
  // A live master that beats but never reads its clients.
  C_FtpMasterLink deaf;
  ASSERT_EQ(deaf.RtServerOpen(ch.name), 0);
  C_FtpRtInterface rt(host);
  ASSERT_TRUE(rt.Open(ch.name, Own()));
  ASSERT_TRUE(rt.IsClient());
  const std::int64_t t0 = plat::MonoMs();
  C_FtpRtInterface::Tick t = C_FtpRtInterface::kIdle;
  for (int i = 0; i < 200 && t == C_FtpRtInterface::kIdle; ++i) {
    deaf.RtServerHeartbeat();
    t = rt.OnTimerTick();
    plat::testclock::Advance(500);
  }
  ASSERT_EQ(t, C_FtpRtInterface::kClientEnded);
  EXPECT_GE(plat::MonoMs() - t0, C_FtpClientRole::kHandOverMs);
  const C_FtpRtInterface::End end = rt.ClientEnd();
  EXPECT_FALSE(end.ok);
  EXPECT_NE(end.text.find("did not acknowledge the request within 30 seconds"), std::string::npos) << end.text;
  EXPECT_FALSE(rt.IsMaster());
  rt.Close();
  deaf.RtServerClose();
}

// The master runs on a thread of its own here, as it would in its own process, so that it
// answers while the stopped client waits.
class LiveMaster {
 public:
  explicit LiveMaster(const std::string& channel) : rt_(host_) {
    ok_ = rt_.Open(channel, {});
    thread_ = std::thread([this] {
      while (!stop_) {
        {
          std::lock_guard<std::mutex> l(m_);
          rt_.OnTimerTick();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  ~LiveMaster() {
    stop_ = true;
    thread_.join();
    rt_.Close();
  }
  bool Ok() const { return ok_; }
  template <class F>
  auto With(F f) {
    std::lock_guard<std::mutex> l(m_);
    return f(rt_);
  }
  // client: ticked meanwhile, as its own timer would.
  bool WaitQueued(int n, C_FtpRtInterface* client = nullptr) {
    for (int i = 0; i < testsupport::WideTries(500); ++i) {
      if (client) client->OnTimerTick();
      if (With([](C_FtpRtInterface& rt) { return rt.Queued(); }) == n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  Host host_;
  C_FtpRtInterface rt_;
  bool ok_ = false;
  std::mutex m_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(RtInterface, AStoppedClientWithdrawsItsQueuedRequest) {
  plat::testclock::Disable();
  LiveMaster master(ch.name);
  ASSERT_TRUE(master.Ok());
  const FtpSettingsRec st = Sites();
  {
    C_FtpRtInterface rt(host);
    ASSERT_TRUE(rt.Open(ch.name, Own()));
    ASSERT_TRUE(rt.IsClient());
    ASSERT_TRUE(master.WaitQueued(1, &rt));
    std::string what;
    ASSERT_TRUE(rt.StopClient(testsupport::WideMs(3000), what));
    EXPECT_EQ(what, "the request was withdrawn and will not be carried out");
    EXPECT_EQ(rt.ClientOutcome(), C_FtpClientRole::kWithdrawn);
    EXPECT_TRUE(master.WaitQueued(0));
    EXPECT_FALSE(master.With([&](C_FtpRtInterface& m) {
      FtpJobSpec spec;
      return m.NextJob(st, spec);
    }));
    // Stopped once is enough.
    EXPECT_FALSE(rt.StopClient(1000, what));
    rt.Close();
  }
}

TEST_F(RtInterface, AClientStoppedAfterTheMasterStartedItsRequestIsToldItGoesOn) {
  plat::testclock::Disable();
  // A master of its own: it knows every request by its sender and number, and both
  // clients of these tests are one process.
  LiveMaster master(ch.name);
  ASSERT_TRUE(master.Ok());
  const FtpSettingsRec st = Sites();
  {
    C_FtpRtInterface rt(host);
    ASSERT_TRUE(rt.Open(ch.name, Own()));
    ASSERT_TRUE(master.WaitQueued(1, &rt));
    ASSERT_TRUE(master.With([&](C_FtpRtInterface& m) {
      FtpJobSpec spec;
      return m.NextJob(st, spec);
    }));
    std::string what;
    ASSERT_TRUE(rt.StopClient(testsupport::WideMs(3000), what));
    EXPECT_EQ(what, "the master had already started the request, which it carries on");
    master.With([](C_FtpRtInterface& m) {
      m.JobEnded(true);
      return 0;
    });
    rt.Close();
  }
}

}  // namespace
