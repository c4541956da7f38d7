// Slow lines and picky servers: a transfer that lasts many times the site's time-out
// arrives while its bytes keep moving, one that stops moving fails at the time-out, and a
// refused NOOP still shows an idle link alive.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "HostileServer.h"
#include "ProgramHarness.h"
#include "ftp/Ftpclient.h"

using namespace ftptest;

namespace {

constexpr int kTimeoutMs = 2000;  // the shortest a site can have

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string Pattern(std::size_t n, unsigned seed = 0) {
  std::string d(n, '\0');
  for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<char>((i * 2654435761u + seed) >> 13);
  return d;
}

void Login(C_FtpClient& c, int port, const char* password = FtpServer::kPassword) {
  c.Host = "127.0.0.1";
  c.Port = port;
  c.User = FtpServer::kUser;
  c.Password = password;
  c.TimeoutMs = kTimeoutMs;
}

TEST(SlowLine, AClientTransferOfSeveralTimeOutsArrivesWhole) {
  // 1 MB at 200 kB/s: about 2.5 time-outs on the wire, more than the kernels' buffers
  // hold, so the end of the upload waits on the server, not on the socket.
  ThrottledServer server({"--read-limit", "200000", "--write-limit", "200000"});
  ASSERT_TRUE(server.Start());
  TempDir local;
  const std::string data = Pattern(1000000);
  WriteFile(local.path() / "slow.bin", data);
  C_FtpClient c;
  Login(c, server.Port());
  ASSERT_TRUE(c.Connect()) << c.LastError();
  for (bool upload : {true, false}) {
    SCOPED_TRACE(upload ? "upload" : "download");
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = upload ? c.Put((local.path() / "slow.bin").string(), "slow.bin")
                           : c.Get("slow.bin", (local.path() / "back.bin").string());
    const double secs = Since(t0);
    EXPECT_TRUE(ok) << c.LastError() << " after " << secs << " s";
    EXPECT_GT(secs, 2.0 * kTimeoutMs / 1000);  // the line was as slow as meant
    const std::string got = ReadFile(upload ? server.Root() / "slow.bin" : local.path() / "back.bin");
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
  }
}

class SlowLineProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(SUITE_BIN_DIR) / "Yarnholt")) GTEST_SKIP() << "built without the programs";
  }
};

TEST_F(SlowLineProgram, AnUploadJobOfSeveralTimeOutsArrivesWholeOnAServerThatRefusesNoop) {
  ThrottledServer server({"--read-limit", "200000", "--refuse-noop"});
  ASSERT_TRUE(server.Start());
  Program p;
  p.WriteIni(SiteIni("slow", server.Port(), EncodeSitePassword(FtpServer::kPassword), "/", false, kTimeoutMs));
  const std::string data = Pattern(1000000, 7);
  WriteFile(p.Dir() / "rinex.26o", data);
  EXPECT_EQ(p.Run({"-h", "slow", "-u", (p.Dir() / "rinex.26o").string()}, 120), 0) << p.Err() << p.AllLogs();
  EXPECT_TRUE(ReadFile(server.Root() / "rinex.26o") == data);
  EXPECT_EQ(Count(p.AllLogs(), "Auto-Upload Success."), 1) << p.AllLogs();
  EXPECT_EQ(Count(server.Commands(), "DELE"), 0) << server.Commands();
}

TEST_F(SlowLineProgram, AServerThatStopsTakingBytesFailsAtTheTimeOutAndKeepsItsOtherFiles) {
  // A file the kernels' buffers take whole (the end of the upload then waits on the
  // server) and one that stops libcurl's own sending. The server's buffer is fixed: one the
  // kernel grows under load to hundreds of kB hides how much its program read, and its stall
  // is then found only within the longer bound the README gives.
  for (std::size_t size : {std::size_t{600000}, std::size_t{8000000}}) {
    SCOPED_TRACE(size);
    HostileServer server({"--stall-after", "200000", "--rcvbuf", "65536"});
    ASSERT_TRUE(server.Start());
    WriteFile(server.Root() / "earlier.26o", "held before");
    Program p;
    p.WriteIni(SiteIni("stall", server.Port(), EncodeSitePassword("x"), "/", false, kTimeoutMs));
    WriteFile(p.Dir() / "big.bin", Pattern(size));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(p.Run({"-h", "stall", "-u", (p.Dir() / "big.bin").string()}, 60), 1) << p.Err();
    const double secs = Since(t0);
    ASSERT_TRUE(server.WaitLogged("STALLED after", 1));
    // Not before the time-out, and soon after it.
    EXPECT_GE(secs, kTimeoutMs / 1000.0);
    EXPECT_LT(secs, testsupport::WideSeconds(20.0));
    EXPECT_EQ(ReadFile(server.Root() / "earlier.26o"), "held before");
    EXPECT_EQ(Count(p.AllLogs(), "Auto-Upload Failed."), 1) << p.AllLogs();
  }
}

TEST(PickyServer, ARefusedNoopStillShowsAnIdleLinkAlive) {
  ThrottledServer server({"--refuse-noop"});
  ASSERT_TRUE(server.Start());
  fs::create_directories(server.Root() / "in" / "old");
  WriteFile(server.Root() / "in" / "x.dat", "x");
  TempDir local;
  WriteFile(local.path() / "up.dat", "up");
  C_FtpClient c;
  Login(c, server.Port());
  ASSERT_TRUE(c.Connect()) << c.LastError();
  ASSERT_TRUE(c.ChangeDir("in"));
  std::vector<std::string> lines;
  const std::vector<std::pair<const char*, std::function<bool()>>> steps = {
      {"LIST", [&] { return c.List(lines); }},
      {"RETR", [&] { return c.Get("x.dat", (local.path() / "x.dat").string()); }},
      {"STOR", [&] { return c.Put((local.path() / "up.dat").string(), "up.dat"); }},
      {"MKD", [&] { return c.MakeDir("new"); }},
      {"RMD", [&] { return c.RemoveDir("old"); }},
  };
  for (const auto& [what, step] : steps) {
    // Longer than the pause after which the link is probed before the next call.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    EXPECT_TRUE(step()) << what << ": " << c.LastError();
  }
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(ReadFile(local.path() / "x.dat"), "x");
  EXPECT_EQ(ReadFile(server.Root() / "in" / "up.dat"), "up");
  EXPECT_TRUE(fs::is_directory(server.Root() / "in" / "new"));
  EXPECT_FALSE(fs::exists(server.Root() / "in" / "old"));
  const std::string cmds = server.Commands();
  EXPECT_GE(Count(cmds, "NOOP"), static_cast<int>(steps.size())) << cmds;  // probed, and refused each time
  EXPECT_EQ(Count(cmds, "USER "), 1) << cmds;  // the link was kept: no new login
}

}  // namespace
