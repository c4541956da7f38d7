// The Yarnholt program as scripts and Drelk run it, against a real FTP server.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include "HostileServer.h"
#include "ProgramHarness.h"
#include "platform/Shmem.h"

using namespace ftptest;

namespace {

// The program is built only with the windows (SUITE_GUI).
class YarnholtProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(SUITE_BIN_DIR) / "Yarnholt")) GTEST_SKIP() << "built without the programs";
  }
};

std::string Pw() { return EncodeSitePassword(FtpServer::kPassword); }

std::string UniqueChannel() { return "YP" + std::to_string(::getpid() % 100000) + std::to_string(rand() % 100); }

struct Cleanup {
  explicit Cleanup(std::string n) : name(std::move(n)) {}
  ~Cleanup() {
    ::shm_unlink(plat::PerUserObjectName(name).c_str());
    plat::NamedSemaphore::Unlink(plat::PerUserObjectName("SS_" + name));
    plat::NamedSemaphore::Unlink(plat::PerUserObjectName("CS_" + name));
  }
  std::string name;
};

TEST_F(YarnholtProgram, MakesTheTargetLevelByLevelThenUploadsIntoIt) {
  FtpServer server;
  ASSERT_TRUE(server.Start());
  fs::create_directories(server.Root() / "web");
  Program p;
  p.WriteIni(SiteIni("QVZs FTP Site", server.Port(), Pw(), "/"));
  const std::string iniBefore = ReadFile(p.Ini());
  EXPECT_EQ(p.Run({"-h", "QVZs FTP Site", "-c", "/web/plots/2003", "-m"}), 0) << p.Err();
  EXPECT_TRUE(fs::is_directory(server.Root() / "web" / "plots" / "2003"));

  std::string data;
  for (int i = 0; i < 100000; ++i) data += static_cast<char>(i * 31 % 251);
  WriteFile(p.Dir() / "TestFile.BIN", data);
  EXPECT_EQ(p.Run({"-h", "QVZs FTP Site", "-u", (p.Dir() / "TestFile.BIN").string(), "-t", "/web/plots/2003"}), 0)
      << p.Err();
  EXPECT_EQ(ReadFile(server.Root() / "web" / "plots" / "2003" / "TestFile.BIN"), data);
  // A second upload of the same name replaces the file on the server.
  WriteFile(p.Dir() / "TestFile.BIN", "new contents");
  EXPECT_EQ(p.Run({"-h", "QVZs FTP Site", "-u", (p.Dir() / "TestFile.BIN").string(), "-t", "/web/plots/2003"}), 0);
  EXPECT_EQ(ReadFile(server.Root() / "web" / "plots" / "2003" / "TestFile.BIN"), "new contents");

  const std::string logs = p.AllLogs();
  EXPECT_NE(logs.find("Auto make directory complete!"), std::string::npos);
  EXPECT_NE(logs.find("Auto-Upload Success."), std::string::npos);
  // No secret anywhere the program writes.
  EXPECT_EQ(logs.find(FtpServer::kPassword), std::string::npos);
  EXPECT_EQ(logs.find("ftp://"), std::string::npos);
  EXPECT_EQ(p.Err().find(FtpServer::kPassword), std::string::npos);
  // A job never rewrites the settings file.
  EXPECT_EQ(ReadFile(p.Ini()), iniBefore);
}

TEST_F(YarnholtProgram, AsciiSiteConvertsLineEnds) {
  HostileServer server({});
  ASSERT_TRUE(server.Start());
  Program p;
  p.WriteIni(SiteIni("text", server.Port(), Pw(), "/", true));
  // This server keeps the wire form: one CR LF per line end.
  WriteFile(p.Dir() / "obs.txt", "A\nB\n");
  EXPECT_EQ(p.Run({"-h", "text", "-u", (p.Dir() / "obs.txt").string()}), 0) << p.Err();
  EXPECT_EQ(ReadFile(server.Root() / "obs.txt"), "A\r\nB\r\n");
}

TEST_F(YarnholtProgram, FailedJobsEndWithANonZeroStatus) {
  FtpServer server;
  ASSERT_TRUE(server.Start());
  Program p;
  p.WriteIni(SiteIni("ok", server.Port(), Pw()) + SiteIni("down", FreePort(), Pw()) +
             SiteIni("badpw", server.Port(), EncodeSitePassword("nope")));
  WriteFile(p.Dir() / "f.bin", "x");
  const std::string f = (p.Dir() / "f.bin").string();
  // The target directory does not exist; outside the login directory; server down; bad login.
  EXPECT_EQ(p.Run({"-h", "ok", "-u", f, "-t", "/missing/dir"}), 1);
  EXPECT_NE(p.AllLogs().find("Auto Upload Terminated due to FTP server path error."), std::string::npos);
  EXPECT_EQ(p.Run({"-h", "ok", "-c", "relative/dir"}), 1);
  EXPECT_FALSE(fs::exists(server.Root() / "relative"));
  EXPECT_EQ(p.Run({"-h", "down", "-u", f}), 1);
  EXPECT_NE(p.Err().find("An error occured attempting to connect to host"), std::string::npos) << p.Err();
  EXPECT_EQ(p.Run({"-h", "badpw", "-u", f}), 1);
  EXPECT_EQ(p.Err().find("nope"), std::string::npos);
  // A command-line error: the alert on standard error, then the program closes itself.
  EXPECT_EQ(p.Run({"-q"}), 1);
  EXPECT_NE(p.Err().find("-Q can only be used with -C or -U parameters."), std::string::npos);
  EXPECT_TRUE(fs::is_empty(server.Root()));
  EXPECT_EQ(p.AllLogs().find(FtpServer::kPassword), std::string::npos);
}

TEST_F(YarnholtProgram, AHungServerEndsTheJobAfterItsTimeout) {
  SilentServer silent;
  Program p;
  p.WriteIni(SiteIni("hung", silent.Port(), Pw(), "/", false, 2000));
  WriteFile(p.Dir() / "f.bin", "x");
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(p.Run({"-h", "hung", "-u", (p.Dir() / "f.bin").string()}, 30), 1);
  // Ended by its time-out, not by the harness's limit.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
            testsupport::WideSeconds(15.0));
}

TEST_F(YarnholtProgram, MissingIniIsCreatedPrivateAndTheJobDoesNotRun) {
  Program p;
  WriteFile(p.Dir() / "f.bin", "x");
  EXPECT_EQ(p.Run({"-h", "x", "-u", (p.Dir() / "f.bin").string()}), 1);
  struct stat st {};
  ASSERT_EQ(::stat(p.Ini().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(p.Err().find("A default set of parameters will be used"), std::string::npos);
}

TEST_F(YarnholtProgram, FiveCopiesAtOnceShareOneMaster) {
  FtpServer server;
  ASSERT_TRUE(server.Start());
  fs::create_directories(server.Root() / "in");
  Cleanup ch(UniqueChannel());
  Program p;
  p.WriteIni(SiteIni("S", server.Port(), Pw()), -1, ch.name);
  std::vector<pid_t> pids;
  for (int i = 0; i < 5; ++i) {
    WriteFile(p.Dir() / ("f" + std::to_string(i) + ".bin"), std::string(20000 + i, static_cast<char>('a' + i)));
  }
  for (int i = 0; i < 5; ++i)
    pids.push_back(p.Start({"-q", "-h", "S", "-t", "/in", "-u", (p.Dir() / ("f" + std::to_string(i) + ".bin")).string()},
                           "c" + std::to_string(i)));
  // Every client ends with 0 once its file is there; the master stays until told to go
  // (or until it has been idle a while).
  std::vector<int> rc(5, -1);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::WideSeconds(60));
  int running = 5;
  while (running > 1 && std::chrono::steady_clock::now() < end) {
    for (int i = 0; i < 5; ++i) {
      int st = 0;
      if (rc[static_cast<std::size_t>(i)] == -1 && ::waitpid(pids[static_cast<std::size_t>(i)], &st, WNOHANG) > 0) {
        rc[static_cast<std::size_t>(i)] = WIFEXITED(st) ? WEXITSTATUS(st) : -2;
        --running;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (int i = 0; i < 5; ++i)
    if (rc[static_cast<std::size_t>(i)] == -1) {
      ::kill(pids[static_cast<std::size_t>(i)], SIGTERM);
      rc[static_cast<std::size_t>(i)] = Program::Wait(pids[static_cast<std::size_t>(i)], 20);
    }
  int zero = 0;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(rc[static_cast<std::size_t>(i)], 0) << p.Err("c" + std::to_string(i));
    zero += rc[static_cast<std::size_t>(i)] == 0;
  }
  EXPECT_EQ(zero, 5);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(ReadFile(server.Root() / "in" / ("f" + std::to_string(i) + ".bin")),
              std::string(20000 + i, static_cast<char>('a' + i)));
  const std::string logs = p.AllLogs();
  std::size_t masters = 0;
  for (std::size_t at = 0; (at = logs.find("Successful open of Real-Time Interface", at)) != std::string::npos; ++at) ++masters;
  EXPECT_EQ(masters, 1u) << logs;
  EXPECT_NE(logs.find("Received and Queued UPLOAD Request"), std::string::npos);
}

TEST_F(YarnholtProgram, AKilledMasterIsReplacedAndNoRequestIsLostSilently) {
  FtpServer server;
  ASSERT_TRUE(server.Start());
  Cleanup ch(UniqueChannel());
  Program p;
  p.WriteIni(SiteIni("S", server.Port(), Pw()), -1, ch.name);
  // The master's own job goes to a site that is down: it keeps retrying, busy.
  Program slow;
  slow.WriteIni(SiteIni("S", FreePort(), Pw()), 5, ch.name);
  WriteFile(slow.Dir() / "m.bin", "m");
  const pid_t master = slow.Start({"-q", "-h", "S", "-u", (slow.Dir() / "m.bin").string()}, "master");
  ASSERT_TRUE(slow.WaitLogged("Successful open of Real-Time Interface")) << slow.Err("master");
  std::vector<pid_t> clients;
  for (int i = 0; i < 3; ++i) {
    WriteFile(p.Dir() / ("k" + std::to_string(i)), "data" + std::to_string(i));
    clients.push_back(p.Start({"-q", "-h", "S", "-u", (p.Dir() / ("k" + std::to_string(i))).string()},
                              "k" + std::to_string(i)));
  }
  // Killed with all three requests in its queue.
  ASSERT_TRUE(slow.WaitLogged("Received and Queued UPLOAD Request", 3)) << slow.AllLogs();
  ::kill(master, SIGKILL);
  int st;
  ::waitpid(master, &st, 0);
  // The others end once their files are there; the copy that took over the master role
  // serves them, carries out its own request and ends once its queue is empty, as any
  // client. All three are waited for: a file is on the server from the upload's first byte,
  // and a copy stopped during its upload rightly removes its part.
  std::vector<int> rc(3, -1);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::WideSeconds(60));
  auto files = [&] {
    int n = 0;
    for (int i = 0; i < 3; ++i) n += fs::exists(server.Root() / ("k" + std::to_string(i)));
    return n;
  };
  int ended = 0;
  while (std::chrono::steady_clock::now() < end && (ended < 3 || files() < 3)) {
    for (int i = 0; i < 3; ++i) {
      int st = 0;
      if (rc[static_cast<std::size_t>(i)] == -1 && ::waitpid(clients[static_cast<std::size_t>(i)], &st, WNOHANG) > 0) {
        rc[static_cast<std::size_t>(i)] = WIFEXITED(st) ? WEXITSTATUS(st) : -2;
        ++ended;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(ended, 3);
  for (int i = 0; i < 3; ++i) {
    if (rc[static_cast<std::size_t>(i)] == -1) {
      ::kill(clients[static_cast<std::size_t>(i)], SIGTERM);
      rc[static_cast<std::size_t>(i)] = Program::Wait(clients[static_cast<std::size_t>(i)], 20);
    }
    const bool arrived = fs::exists(server.Root() / ("k" + std::to_string(i)));
    // A copy says 0 only when its file arrived.
    EXPECT_EQ(rc[static_cast<std::size_t>(i)], arrived ? 0 : 1) << p.Err("k" + std::to_string(i));
    EXPECT_TRUE(arrived) << p.Err("k" + std::to_string(i)) << "\nthe copies' logs:\n" << p.AllLogs();
  }
  const std::string logs = p.AllLogs();
  EXPECT_NE(logs.find("Successful open of Real-Time Interface"), std::string::npos) << logs;
}

TEST_F(YarnholtProgram, TheChannelLayoutSpeaksToAnIndependentPeer) {
  FtpServer server;
  ASSERT_TRUE(server.Start());
  Cleanup ch(UniqueChannel());
  Program p;
  p.WriteIni(SiteIni("S", server.Port(), Pw()), -1, ch.name);
  WriteFile(p.Dir() / "own.bin", "own");
  WriteFile(p.Dir() / "peer.bin", "written by the python peer");
  const pid_t master = p.Start({"-q", "-h", "S", "-u", (p.Dir() / "own.bin").string()}, "master");
  ASSERT_TRUE(p.WaitLogged("Successful open of Real-Time Interface")) << p.Err("master");
  // The peer reads the header and a client's frame, then writes a request of its own.
  WriteFile(p.Dir() / "client.bin", "from a client");
  const pid_t client = p.Start({"-q", "-h", "S", "-u", (p.Dir() / "client.bin").string()}, "client");
  const std::string cmd = "/usr/bin/python3 " FTP_TEST_DIR "/ipc_peer.py " + ch.name + " " +
                          (p.Dir() / "peer.bin").string() + " > " + (p.Dir() / "peer.out").string() + " 2>&1";
  const int rc = std::system(cmd.c_str());
  EXPECT_EQ(rc, 0) << ReadFile(p.Dir() / "peer.out");
  EXPECT_EQ(Program::Wait(client, 30), 0) << p.Err("client");
  WaitUntil([&] { return fs::exists(server.Root() / "peer.bin") &&
                         ReadFile(server.Root() / "peer.bin") == "written by the python peer"; }, 10);
  EXPECT_EQ(ReadFile(server.Root() / "peer.bin"), "written by the python peer");
  EXPECT_EQ(ReadFile(server.Root() / "client.bin"), "from a client");
  ::kill(master, SIGTERM);
  EXPECT_EQ(Program::Wait(master, 20), 0) << p.Err("master");
}

}  // namespace
