// The Yarnholt program against the hostile server of tests/sim: stalls, slow replies, a
// server that dies mid-upload, a full disk. What the program says must be what happened.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "HostileServer.h"
#include "ProgramHarness.h"
#include "ftp/Ftpclient.h"
#include "ftp/Ftpipc.h"
#include "ftp/Ftpmaster.h"
#include "platform/Shmem.h"

using namespace ftptest;

namespace {

class YarnholtHostile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(SUITE_BIN_DIR) / "Yarnholt")) GTEST_SKIP() << "built without the programs";
  }
};

std::string Pw() { return EncodeSitePassword("hostile-pw"); }

std::string Data(std::size_t n, int seed) {
  std::string d(n, '\0');
  for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<char>((i * 2654435761u + static_cast<unsigned>(seed)) >> 13);
  return d;
}

struct Channel {
  Channel() : name("YH" + std::to_string(::getpid() % 100000) + std::to_string(rand() % 100)) {}
  ~Channel() {
    for (int k = 0; k < 8; ++k) {
      ::shm_unlink(C_FTP_IPC::ObjectName(name, k).c_str());
      plat::NamedSemaphore::Unlink(C_FTP_IPC::ObjectName("SS_" + name, k));
      plat::NamedSemaphore::Unlink(C_FTP_IPC::ObjectName("CS_" + name, k));
    }
  }
  std::string name;
};


// A master of site S (time-out 30 s) whose own job makes dir; -1 when its channel did not
// open. In a session of its own, since some tests stop it.
pid_t StartMaster(Program& p, const HostileServer& server, const Channel& ch, const std::string& dir) {
  p.WriteIni(SiteIni("S", server.Port(), Pw(), "/", false, 30000), -1, ch.name);
  const pid_t master = p.Start({"-q", "-h", "S", "-c", dir}, "master", true);
  if (!p.WaitLogged("Successful open of Real-Time Interface")) {
    ADD_FAILURE() << p.Err("master");
    return -1;
  }
  return master;
}

// Three clients of site S, each uploading a file of its own: NAME0 .. NAME2 of size+i
// bytes (pattern seed+i), tagged with the file's name.
std::vector<pid_t> StartClients(Program& p, const std::string& name, std::size_t size, int seed) {
  std::vector<pid_t> clients;
  for (int i = 0; i < 3; ++i) {
    const std::string f = name + std::to_string(i);
    WriteFile(p.Dir() / f, Data(size + static_cast<std::size_t>(i), seed + i));
    clients.push_back(p.Start({"-q", "-h", "S", "-u", (p.Dir() / f).string()}, f));
  }
  return clients;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool Running(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

// Holds the semaphore of a name, and each one made under the name later, until released.
class LockHolder {
 public:
  explicit LockHolder(std::string name) : name_(std::move(name)) {
    auto first = std::make_unique<plat::NamedSemaphore>();
    if (first->Open(name_) && first->Wait(5000)) held_.push_back(std::move(first));
    thread_ = std::thread([this] {
      while (!stop_) {
        auto s = std::make_unique<plat::NamedSemaphore>();
        // The one already held does not give way again; a free one is a new one.
        if (s->Open(name_) && s->Wait(0)) {
          std::lock_guard<std::mutex> l(mu_);
          held_.push_back(std::move(s));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~LockHolder() { Release(); }
  bool HoldsOne() {
    std::lock_guard<std::mutex> l(mu_);
    return !held_.empty();
  }
  void Release() {
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
    }
    for (auto& s : held_) s->Post();
    held_.clear();
  }

 private:
  std::string name_;
  std::mutex mu_;
  std::vector<std::unique_ptr<plat::NamedSemaphore>> held_;  // under mu_ while the thread runs
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(YarnholtHostile, SigtermDuringAStalledUploadEndsPromptlyAsAFailure) {
  HostileServer server({"--stall-after", "100000"});
  ASSERT_TRUE(server.Start());
  Program p;
  p.WriteIni(SiteIni("S", server.Port(), Pw(), "/", false, 30000));
  WriteFile(p.Dir() / "big.bin", Data(2 << 20, 1));
  const pid_t pid = p.Start({"-h", "S", "-u", (p.Dir() / "big.bin").string()});
  ASSERT_TRUE(server.WaitLogged("STALLED", 20)) << p.Err();
  // While a password is in memory the program leaves no core dump behind.
  const std::string limits = ReadFile("/proc/" + std::to_string(pid) + "/limits");
  EXPECT_NE(limits.find("Max core file size        0"), std::string::npos) << limits;
  // Time for the client to fill the socket buffers and wait for the server's answer (a
  // wait on purpose: the client may close its data socket with bytes still queued, so no
  // state outside shows it).
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto t0 = std::chrono::steady_clock::now();
  ::kill(pid, SIGTERM);
  EXPECT_EQ(Program::Wait(pid, 15), 1) << p.Err();
  EXPECT_LT(Seconds(t0), testsupport::WideSeconds(5.0));
  const std::string logs = p.AllLogs();
  EXPECT_EQ(logs.find("Auto-Upload Success."), std::string::npos) << logs;
  EXPECT_NE(logs.find("User Aborted Auto-Upload."), std::string::npos) << logs;
  // The part the server took under the final name would pass for the file: it is gone.
  EXPECT_EQ(server.CountCommand("DELE big.bin"), 1) << server.Commands();
  EXPECT_FALSE(fs::exists(server.Root() / "big.bin"));
  EXPECT_NE(logs.find("The partial file big.bin was removed from the server."), std::string::npos) << logs;
}

TEST_F(YarnholtHostile, ARefusedUploadLeavesTheServersEarlierFileAsItWas) {
  for (const char* reply : {"550 Overwrite not allowed", "552 Exceeded storage allocation"}) {
    SCOPED_TRACE(reply);
    HostileServer server({"--stor-refuse", reply});
    ASSERT_TRUE(server.Start());
    WriteFile(server.Root() / "obs.bin", "the complete earlier copy");
    Program p;
    p.WriteIni(SiteIni("S", server.Port(), Pw(), "/"), 5);
    WriteFile(p.Dir() / "obs.bin", Data(100000, 6));
    EXPECT_EQ(p.Run({"-h", "S", "-u", (p.Dir() / "obs.bin").string()}, 30), 1) << p.Err();
    EXPECT_EQ(server.CountCommand("STOR obs.bin"), 1) << server.Commands();  // a refusal is not retried
    EXPECT_EQ(server.Commands().find("DELE"), std::string::npos) << server.Commands();
    EXPECT_EQ(ReadFile(server.Root() / "obs.bin"), "the complete earlier copy");
    const std::string logs = p.AllLogs();
    EXPECT_NE(logs.find("The server did not take the upload of obs.bin on"), std::string::npos) << logs;
    EXPECT_EQ(logs.find("partial file"), std::string::npos) << logs;
    EXPECT_EQ(logs.find("Auto-Upload Success."), std::string::npos) << logs;
  }
}

TEST_F(YarnholtHostile, ABarePwdReplyStillKeepsTheTargetInsideTheLoginDirectory) {
  HostileServer server({"--pwd-bare"}, "/home/u");
  ASSERT_TRUE(server.Start());
  fs::create_directories(server.Root() / "etc");
  fs::create_directories(server.Root() / "home/u/in");
  Program p;
  p.WriteIni(SiteIni("S", server.Port(), Pw(), "/"));
  WriteFile(p.Dir() / "f.bin", "f");
  EXPECT_EQ(p.Run({"-h", "S", "-u", (p.Dir() / "f.bin").string(), "-t", "/etc"}, 30, "out"), 1) << p.Err("out");
  EXPECT_NE(p.Err("out").find("leaves the login directory /home/u"), std::string::npos) << p.Err("out");
  EXPECT_EQ(server.Commands().find("STOR"), std::string::npos) << server.Commands();
  EXPECT_FALSE(fs::exists(server.Root() / "etc" / "f.bin"));
  // The login directory was read from the bare reply: a target inside it is reached.
  EXPECT_EQ(p.Run({"-h", "S", "-u", (p.Dir() / "f.bin").string(), "-t", "/home/u/in"}, 30, "in"), 0) << p.Err("in");
  EXPECT_EQ(ReadFile(server.Root() / "home/u/in/f.bin"), "f");
}

TEST_F(YarnholtHostile, ACommandLineJobNarrowsASettingsFileThatHoldsAPassword) {
  HostileServer server({});
  ASSERT_TRUE(server.Start());
  Program p;
  p.WriteIni(SiteIni("S", server.Port(), Pw(), "/"));
  ASSERT_EQ(::chmod(p.Ini().c_str(), 0644), 0);
  EXPECT_EQ(p.Run({"-h", "S", "-c", "/made"}, 30), 0) << p.Err();
  struct stat st {};
  ASSERT_EQ(::stat(p.Ini().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(fs::is_directory(server.Root() / "made"));
}

TEST_F(YarnholtHostile, SigtermToABusyMasterFailsItsJobAndTheQueuedClient) {
  HostileServer server({"--stall-after", "100000"});
  ASSERT_TRUE(server.Start());
  Channel ch;
  Program p;
  p.WriteIni(SiteIni("S", server.Port(), Pw(), "/", false, 30000), -1, ch.name);
  WriteFile(p.Dir() / "m.bin", Data(2 << 20, 2));
  WriteFile(p.Dir() / "c.bin", Data(1000, 3));
  const pid_t master = p.Start({"-q", "-h", "S", "-u", (p.Dir() / "m.bin").string()}, "master");
  ASSERT_TRUE(server.WaitLogged("STALLED", 20)) << p.Err("master");
  const pid_t client = p.Start({"-q", "-h", "S", "-u", (p.Dir() / "c.bin").string()}, "client");
  ASSERT_TRUE(p.WaitLogged("Received and Queued UPLOAD Request")) << p.Err("master");
  const auto t0 = std::chrono::steady_clock::now();
  ::kill(master, SIGTERM);
  EXPECT_EQ(Program::Wait(master, 15), 1) << p.Err("master");
  EXPECT_LT(Seconds(t0), testsupport::WideSeconds(5.0));
  EXPECT_EQ(Program::Wait(client, 15), 1) << p.Err("client") << p.AllLogs() << server.Commands();
  EXPECT_FALSE(fs::exists(server.Root() / "c.bin"));
  EXPECT_NE(p.Err("client").find("could not carry out the request"), std::string::npos) << p.Err("client");
}

TEST_F(YarnholtHostile, TheNextMasterOfAQueueRemovesThePartialFileOfAMasterKilledMidUpload) {
  HostileServer server({"--stall-after", "100000"});
  ASSERT_TRUE(server.Start());
  Channel ch;
  Program p;
  p.WriteIni(SiteIni("S", server.Port(), Pw(), "/", false, 30000), -1, ch.name);
  WriteFile(p.Dir() / "m.bin", Data(2 << 20, 2));
  const pid_t first = p.Start({"-q", "-h", "S", "-u", (p.Dir() / "m.bin").string()}, "first", true);
  ASSERT_TRUE(server.WaitLogged("STALLED", 20)) << p.Err("first");
  const fs::path records = p.Dir() / "Yarnholt.STOR";
  auto recordCount = [&] {
    std::error_code ec;
    int n = 0;
    for (auto it = fs::directory_iterator(records, ec); !ec && it != fs::directory_iterator(); ++it) ++n;
    return n;
  };
  EXPECT_EQ(recordCount(), 1);
  ::kill(first, SIGKILL);
  EXPECT_EQ(Program::Wait(first, 15), -2);
  ASSERT_EQ(fs::file_size(server.Root() / "m.bin"), 100000u);

  const pid_t next = p.Start({"-q", "-h", "S", "-c", "/d"}, "next", true);
  ASSERT_TRUE(p.WaitLogged("Auto make directory complete!")) << p.Err("next") << p.AllLogs();
  const std::string logs = p.AllLogs();
  EXPECT_NE(logs.find("An earlier upload of m.bin into / on this server was cut off: its partial file was removed "
                      "from the server."),
            std::string::npos)
      << logs;
  EXPECT_FALSE(fs::exists(server.Root() / "m.bin"));
  EXPECT_EQ(server.CountCommand("DELE m.bin"), 1) << server.Commands();
  EXPECT_EQ(recordCount(), 0);
  ::kill(next, SIGTERM);
  Program::Wait(next, 15);
}

TEST_F(YarnholtHostile, ThreeClientsBehindASlowCwdStoreEachFileExactlyOnce) {
  // Each CWD takes longer than a client waits for an acknowledgement.
  // (Every call of the client first re-enters its directory, so each upload meets one.)
  HostileServer server({"--cwd-delay", "6"});
  ASSERT_TRUE(server.Start());
  Channel ch;
  Program p;
  const pid_t master = StartMaster(p, server, ch, "/");
  ASSERT_GT(master, 0);
  const std::vector<pid_t> clients = StartClients(p, "k", 50000, 10);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Program::Wait(clients[static_cast<std::size_t>(i)], 90), 0) << p.Err("k" + std::to_string(i));
  // The master is still there, serving, until it is told to go.
  EXPECT_TRUE(Running(master));
  ::kill(master, SIGTERM);
  EXPECT_EQ(Program::Wait(master, 15), 0) << p.Err("master");
  for (int i = 0; i < 3; ++i) {
    const std::string k = "k" + std::to_string(i);
    EXPECT_EQ(server.CountCommand("STOR " + k), 1) << server.Commands();
    EXPECT_EQ(ReadFile(server.Root() / k), Data(50000 + static_cast<std::size_t>(i), 10 + i));
  }
  const std::string logs = p.AllLogs();
  std::size_t queued = 0;
  for (std::size_t at = 0; (at = logs.find("Received and Queued UPLOAD Request", at)) != std::string::npos; ++at)
    ++queued;
  EXPECT_EQ(queued, 3u) << logs;
}

TEST_F(YarnholtHostile, ClientsOfAMasterStoppedAfterItAcknowledgedSayTheirRequestsMayStillBeCarriedOut) {
  // The master's own job walks through slow CWDs, so the three requests wait in its queue,
  // acknowledged, when it is stopped (SIGSTOP). Each client must end by itself with the
  // status that says "acknowledged, result unknown", never "not acknowledged": the master,
  // continued, still stores every file, once.
  HostileServer server({"--cwd-delay", "2"});
  ASSERT_TRUE(server.Start());
  Channel ch;
  Program p;
  const pid_t master = StartMaster(p, server, ch, "/a/b/c/d/e/f");
  ASSERT_GT(master, 0);
  const std::vector<pid_t> clients = StartClients(p, "q", 30000, 20);
  // Queued means acknowledged: the answer is in the master's ring before the next frame is read.
  ASSERT_TRUE(p.WaitLogged("Received and Queued UPLOAD Request", 3)) << p.AllLogs();
  ASSERT_EQ(server.CountCommand("STOR q0") + server.CountCommand("STOR q1") + server.CountCommand("STOR q2"), 0);
  ::kill(master, SIGSTOP);
  for (int i = 0; i < 3; ++i) {
    const std::string tag = "q" + std::to_string(i);
    EXPECT_EQ(Program::Wait(clients[static_cast<std::size_t>(i)], 90), C_FtpRtInterface::kExitAcknowledged)
        << p.Err(tag);
    EXPECT_NE(p.Err(tag).find("the master acknowledged the request"), std::string::npos) << p.Err(tag);
    EXPECT_EQ(p.Err(tag).find("did not acknowledge"), std::string::npos) << p.Err(tag);
  }
  ::kill(master, SIGCONT);
  const bool stored = WaitUntil(
      [&] {
        int n = 0;
        for (int i = 0; i < 3; ++i) n += server.CountCommand("STOR q" + std::to_string(i));
        return n == 3 && Count(p.AllLogs(), " completed.\n") >= 3;
      },
      120);
  EXPECT_TRUE(stored) << server.Commands() << p.AllLogs();
  // Its own job may have outlived the stop or not; what matters here is the clients'.
  ::kill(master, SIGTERM);
  EXPECT_GE(Program::Wait(master, 30), 0) << p.Err("master");
  for (int i = 0; i < 3; ++i) {
    const std::string q = "q" + std::to_string(i);
    EXPECT_EQ(server.CountCommand("STOR " + q), 1) << server.Commands();
    EXPECT_EQ(ReadFile(server.Root() / q), Data(30000 + static_cast<std::size_t>(i), 20 + i));
  }
}

TEST_F(YarnholtHostile, ClientsThatGiveUpOnAStoppedMasterBeforeItAcknowledgedAreNeverCarriedOut) {
  // The master stops (SIGSTOP) right after its open, before it has read any request; each
  // client gives up at its limit with status 1. Continued, the master drops the three
  // requests and says so: status 1 means "not carried out", so a script that sends again
  // does not store a file twice.
  HostileServer server({"--cwd-delay", "2"});
  ASSERT_TRUE(server.Start());
  Channel ch;
  Program p;
  const pid_t master = StartMaster(p, server, ch, "/a/b");
  ASSERT_GT(master, 0);
  ::kill(master, SIGSTOP);
  const std::vector<pid_t> clients = StartClients(p, "g", 20000, 40);
  for (int i = 0; i < 3; ++i) {
    const std::string tag = "g" + std::to_string(i);
    EXPECT_EQ(Program::Wait(clients[static_cast<std::size_t>(i)], 90), 1) << p.Err(tag);
    EXPECT_NE(p.Err(tag).find("will not be carried out"), std::string::npos) << p.Err(tag);
    EXPECT_EQ(p.Err(tag).find("may still carry it out"), std::string::npos) << p.Err(tag);
  }
  ::kill(master, SIGCONT);
  EXPECT_TRUE(p.WaitLogged("Dropped the UPLOAD request", 3, 30)) << p.AllLogs();
  // Its own job runs on; nothing of the clients' is queued or stored.
  EXPECT_TRUE(p.WaitLogged("Auto make directory complete!", 1, 60)) << p.AllLogs();
  ::kill(master, SIGTERM);
  EXPECT_GE(Program::Wait(master, 30), 0) << p.Err("master");
  const std::string logs = p.AllLogs();
  EXPECT_EQ(Count(logs, "Received and Queued UPLOAD Request"), 0) << logs;
  EXPECT_EQ(Count(logs, "Requests were lost"), 0) << logs;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(server.CountCommand("STOR g" + std::to_string(i)), 0) << server.Commands();
}

TEST_F(YarnholtHostile, PathsLeavingTheLoginDirectoryAreRefusedWithNoCommandSent) {
  HostileServer server({}, "/home/u");
  ASSERT_TRUE(server.Start());
  fs::create_directories(server.Root() / "etc");
  fs::create_directories(server.Root() / "x");
  Program p;
  p.WriteIni(SiteIni("S", server.Port(), Pw(), "/"));
  WriteFile(p.Dir() / "f.bin", "f");
  EXPECT_EQ(p.Run({"-h", "S", "-u", (p.Dir() / "f.bin").string(), "-t", "/home/u/../../etc"}, 30, "t"), 1) << p.Err("t");
  EXPECT_NE(p.Err("t").find("leaves the login directory /home/u"), std::string::npos) << p.Err("t");
  EXPECT_EQ(p.Run({"-h", "S", "-c", "/x/../y"}, 30, "c"), 1) << p.Err("c");
  const std::string cmds = server.Commands();
  for (const char* c : {"CWD", "MKD", "STOR", "DELE", "RMD"})
    EXPECT_EQ(cmds.find(std::string("\n") + c), std::string::npos) << c << "\n" << cmds;
  EXPECT_NE(cmds.find("PASS ****"), std::string::npos);  // it did log in
  EXPECT_FALSE(fs::exists(server.Root() / "etc" / "f.bin"));
  EXPECT_FALSE(fs::exists(server.Root() / "y"));
}

TEST_F(YarnholtHostile, AServerKilledMidUploadAndBackGetsTheWholeFile) {
  HostileServer server({"--die-after", "1000000"});
  ASSERT_TRUE(server.Start());
  Program p;
  p.WriteIni(SiteIni("S", server.Port(), Pw(), "/", false, 10000), 5);
  const std::string data = Data(3 << 20, 4);
  WriteFile(p.Dir() / "obs.bin", data);
  const pid_t pid = p.Start({"-h", "S", "-u", (p.Dir() / "obs.bin").string()});
  ASSERT_TRUE(server.WaitEnded(20));
  // Back only once the program has seen the cut and set its retry.
  ASSERT_TRUE(p.WaitLogged("Connection Error in Automatic mode will cause another")) << p.AllLogs();
  ASSERT_TRUE(server.Start({}));
  // The retry comes after the configured delay (30 s at the least).
  EXPECT_EQ(Program::Wait(pid, 60), 0) << p.Err();
  EXPECT_EQ(ReadFile(server.Root() / "obs.bin"), data);
  const std::string logs = p.AllLogs();
  EXPECT_NE(logs.find("Connection Error in Automatic mode will cause another"), std::string::npos) << logs;
  EXPECT_NE(logs.find("Auto-Upload Success."), std::string::npos) << logs;
}

TEST_F(YarnholtHostile, ADiskFullServerKeepsNoPartialFile) {
  HostileServer server({"--disk-full-after", "50000"});
  ASSERT_TRUE(server.Start());
  Program p;
  p.WriteIni(SiteIni("S", server.Port(), Pw(), "/"), 5);
  WriteFile(p.Dir() / "obs.bin", Data(500000, 5));
  EXPECT_EQ(p.Run({"-h", "S", "-u", (p.Dir() / "obs.bin").string()}, 30), 1) << p.Err();
  // A refusal is not retried.
  EXPECT_EQ(p.AllLogs().find("Connection Error in Automatic mode will cause another"), std::string::npos);
  EXPECT_EQ(server.CountCommand("STOR obs.bin"), 1);
  EXPECT_EQ(server.CountCommand("DELE obs.bin"), 1);
  EXPECT_FALSE(fs::exists(server.Root() / "obs.bin"));
  EXPECT_NE(p.AllLogs().find("The partial file obs.bin was removed from the server."), std::string::npos);
}

TEST_F(YarnholtHostile, AServerThatEndsTheDataConnectionEarlyNeverGivesASuccess) {
  // The server closes the data connection before the whole file (within it, or inside its
  // last few kB) and answers 226 all the same, and without SIZE nothing checks the file
  // after: the upload fails and its partial file goes. One that only shuts its own sending
  // side at the start reads on: its upload arrives whole.
  struct Row {
    const char* name;
    std::vector<std::string> options;
    bool ascii;
    int status;
  };
  const std::vector<Row> rows = {
      {"closed after 100 kB, binary", {"--data-close-after", "100000", "--no-size"}, false, 1},
      {"closed after 100 kB, ASCII", {"--data-close-after", "100000"}, true, 1},
      {"closed inside the last kB, ASCII", {"--data-close-after", "299000"}, true, 1},
      // The rest of the file and its end reach the server's kernel, which acknowledges them
      // all, before its program closes the connection with them unread (a reset).
      {"closed inside the last kB with the rest acknowledged, ASCII",
       {"--data-close-after", "299000", "--data-close-delay", "1"}, true, 1},
      {"closed inside the last kB with the rest acknowledged, binary",
       {"--data-close-after", "299000", "--data-close-delay", "1", "--no-size"}, false, 1},
      {"sending side shut, binary", {"--data-shut-write"}, false, 0},
      {"sending side shut, binary, no SIZE", {"--data-shut-write", "--no-size"}, false, 0},
      {"sending side shut, ASCII", {"--data-shut-write", "--no-size"}, true, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    HostileServer server(r.options);
    ASSERT_TRUE(server.Start());
    Program p;
    p.WriteIni(SiteIni("S", server.Port(), Pw(), "/", r.ascii, 5000));
    // Text without CR, so that the server's copy is the file with CR LF line ends.
    std::string data = Data(300000, 9);
    for (char& c : data)
      if (c == '\r') c = '\n';
    WriteFile(p.Dir() / "obs.26o", data);
    EXPECT_EQ(p.Run({"-h", "S", "-u", (p.Dir() / "obs.26o").string()}, 30), r.status) << p.Err() << p.AllLogs();
    if (r.status == 0) {
      std::string wire = data;
      if (r.ascii) {
        wire.clear();
        for (char c : data) wire += c == '\n' ? std::string("\r\n") : std::string(1, c);
      }
      EXPECT_TRUE(ReadFile(server.Root() / "obs.26o") == wire) << fs::file_size(server.Root() / "obs.26o");
    } else {
      EXPECT_EQ(Count(p.AllLogs(), "Auto-Upload Success."), 0) << p.AllLogs();
      EXPECT_FALSE(fs::exists(server.Root() / "obs.26o")) << server.Commands();
    }
  }
}

TEST(HostileClient, UploadProgressDoesNotRunAheadOfWhatTheServerHolds) {
  // The server stops reading after 1 MB: what it holds then is that megabyte; what its
  // kernel took on into its receive buffer beyond it is not the server's.
  constexpr std::int64_t kHeld = 1 << 20;
  // A receive buffer of a fixed size: an autotuned one grows with the machine's load, and
  // busy runs saw the estimate up to 1 MB ahead.
  HostileServer server({"--stall-after", std::to_string(kHeld), "--rcvbuf", "131072"});
  ASSERT_TRUE(server.Start());
  TempDir dir;
  WriteFile(dir.path() / "big.bin", Data(32 << 20, 3));
  C_FtpClient c;
  c.Host = "127.0.0.1";
  c.Port = server.Port();
  c.User = "u";
  c.Password = "p";
  c.TimeoutMs = 60000;
  ASSERT_TRUE(c.Connect()) << c.LastError();
  std::atomic<std::int64_t> most{0};
  std::atomic<int> events{0};
  c.OnWork = [&](FtpWorkMode, std::int64_t n) {
    if (n > most) most = n;
    ++events;
  };
  std::thread put([&] { c.Put((dir.path() / "big.bin").string(), "big.bin"); });
  ASSERT_TRUE(server.WaitLogged("STALLED", testsupport::WideSeconds(20)));
  // The buffers between the two fill while the server stands still; progress events go
  // on meanwhile (libcurl calls back at least once a second), and each is checked.
  const int seen = events;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::WideSeconds(10));
  while (events < seen + 5 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  c.Abort();
  put.join();
  EXPECT_GE(events, seen + 5);
  EXPECT_GT(most, 0);
  // What the kernels tell is coarse: within the server's buffer and a bit. Counting what
  // our kernel took ran hundreds of KiB ahead here and megabytes on a real network.
  EXPECT_LE(most, kHeld + 256 * 1024) << "progress ran " << (most - kHeld) << " bytes ahead";
}

TEST_F(YarnholtHostile, AStorTheServerTookWholeAndThenFailedLeavesWhatTheServerHeldBefore) {
  // The server writes uploads to a temporary file and fails after the whole file: the
  // name it held before holds what it held; without an earlier file, nothing is there.
  for (bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "an earlier file" : "no earlier file");
    HostileServer server({"--stor-fail-whole", "451 Local error in processing"});
    ASSERT_TRUE(server.Start());
    if (earlier) WriteFile(server.Root() / "obs.bin", "yesterday's observations");
    Program p;
    p.WriteIni(SiteIni("S", server.Port(), Pw(), "/"), 5);
    WriteFile(p.Dir() / "obs.bin", Data(300000, 7));
    EXPECT_EQ(p.Run({"-h", "S", "-u", (p.Dir() / "obs.bin").string()}, 30), 1) << p.Err();
    EXPECT_EQ(server.CountCommand("STOR obs.bin"), 1);
    EXPECT_EQ(server.CountCommand("DELE obs.bin"), 0) << p.AllLogs();
    if (earlier) {
      EXPECT_EQ(ReadFile(server.Root() / "obs.bin"), "yesterday's observations");
      EXPECT_NE(p.AllLogs().find("still holds the file obs.bin as it was before the upload"), std::string::npos)
          << p.AllLogs();
    } else {
      EXPECT_FALSE(fs::exists(server.Root() / "obs.bin"));
    }
  }
}

TEST_F(YarnholtHostile, ARingLockHeldByAnotherProcessEndsTheClientWithinItsLimitWithATrueAnswer) {
  // This test process is the other process of the same user that holds the lock. The
  // master, which cannot tell a live holder from a dead one, makes the lock anew after a
  // while; the holder takes each new one too, as a process that keeps the lock would.
  // The client ring's lock: the request cannot be handed over, nothing is stored. The
  // master ring's lock: the master takes the request on and stores the file, but the
  // client cannot read its answers: it ends saying so, and runs nothing itself.
  for (const char* ring : {"CS_", "SS_"}) {
    SCOPED_TRACE(ring);
    const bool clientRing = std::string(ring) == "CS_";
    HostileServer server({});
    ASSERT_TRUE(server.Start());
    Channel ch;
    Program p;
    p.WriteIni(SiteIni("S", server.Port(), Pw(), "/"), -1, ch.name);
    const pid_t master = p.Start({"-q", "-h", "S", "-c", "/"}, "master");
    ASSERT_TRUE(p.WaitLogged("Successful open of Real-Time Interface")) << p.Err("master");
    LockHolder held(C_FTP_IPC::ObjectName(ring + ch.name, 0));
    ASSERT_TRUE(held.HoldsOne()) << "the ring lock was not taken";
    WriteFile(p.Dir() / "c.bin", "the client's file");
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = p.Run({"-q", "-h", "S", "-u", (p.Dir() / "c.bin").string()}, 240, "client");
    const double took = Seconds(t0);
    const std::string err = p.Err("client");
    EXPECT_LT(took, testsupport::WideSeconds(60.0)) << err;
    if (clientRing) {
      EXPECT_EQ(rc, 1) << err;
      EXPECT_NE(err.find("its lock is held by another process"), std::string::npos) << err;
      EXPECT_FALSE(fs::exists(server.Root() / "c.bin"));
    } else {
      // Done only when the master's answer got through; otherwise the client says it may
      // have been carried out, never that it was not handed over.
      if (rc == 0)
        EXPECT_EQ(err.find("may have been"), std::string::npos) << err;
      else
        EXPECT_NE(err.find("the request may have been carried out"), std::string::npos) << err;
      EXPECT_EQ(err.find("not handed over"), std::string::npos) << err;
      ASSERT_TRUE(server.WaitLogged("STOR c.bin", 60)) << p.Err("master");
      // Stopped while its upload still runs, the master rightly ends with a failure.
      ASSERT_TRUE(p.WaitLogged(" completed.\n", 1, 60)) << p.AllLogs();
    }
    held.Release();
    ::kill(master, SIGTERM);
    EXPECT_EQ(Program::Wait(master, 30), 0) << p.Err("master");
    if (!clientRing) {
      EXPECT_EQ(ReadFile(server.Root() / "c.bin"), "the client's file");
      EXPECT_EQ(server.CountCommand("STOR c.bin"), 1) << p.AllLogs();
    }
  }
}

TEST_F(YarnholtHostile, AQueuedClientStoppedBySigtermWithdrawsItsRequest) {
  // The master's own upload stalls, so the client's request stays in its queue for as
  // long as the test needs (a merely slow server would race a client slow to start).
  HostileServer server({"--stall-after", "100000"});
  ASSERT_TRUE(server.Start());
  Channel ch;
  Program p;
  p.WriteIni(SiteIni("S", server.Port(), Pw(), "/", false, 30000), -1, ch.name);
  WriteFile(p.Dir() / "m.bin", Data(2 << 20, 6));
  WriteFile(p.Dir() / "c.bin", "the client's");
  const pid_t master = p.Start({"-q", "-h", "S", "-u", (p.Dir() / "m.bin").string()}, "master");
  ASSERT_TRUE(server.WaitLogged("STALLED", 20)) << p.Err("master");
  const pid_t client = p.Start({"-q", "-h", "S", "-u", (p.Dir() / "c.bin").string()}, "client");
  ASSERT_TRUE(p.WaitLogged("Received and Queued UPLOAD Request")) << p.Err("master");
  ::kill(client, SIGTERM);
  EXPECT_EQ(Program::Wait(client, 15), 1) << p.Err("client");
  EXPECT_NE(p.Err("client").find("the request was withdrawn and will not be carried out"), std::string::npos)
      << p.Err("client");
  ASSERT_TRUE(p.WaitLogged("withdrawn")) << p.AllLogs();
  // The master's own job is cut by its SIGTERM; the client's request was not left behind
  // to be carried out or failed.
  ::kill(master, SIGTERM);
  EXPECT_EQ(Program::Wait(master, 15), 1) << p.Err("master");
  EXPECT_EQ(server.CountCommand("STOR c.bin"), 0) << server.Commands();
  EXPECT_FALSE(fs::exists(server.Root() / "c.bin"));
}

}  // namespace
