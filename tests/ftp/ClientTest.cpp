// The FTP client against a real server: what arrives on the server is read from its
// directory, never through the client itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <thread>

#include "FtpTestServer.h"
#include "HostileServer.h"
#include "ftp/Ftpclient.h"

using namespace ftptest;

namespace {

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    LoginTo(c, server.Port(), FtpServer::kUser, FtpServer::kPassword, 5000);
  }
  FtpServer server;
  TempDir local;
  C_FtpClient c;
};

TEST_F(ClientTest, DirectoriesListingAndFileOperations) {
  ASSERT_TRUE(c.Connect()) << c.LastError();
  EXPECT_EQ(c.CurrentDir(), "/");
  EXPECT_EQ(c.LoginDir(), "/");
  ASSERT_TRUE(c.MakeDir("My Files")) << c.LastError();
  EXPECT_TRUE(fs::is_directory(server.Root() / "My Files"));
  ASSERT_TRUE(c.ChangeDir("My Files"));
  EXPECT_EQ(c.CurrentDir(), "/My Files");

  std::string data(300000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7919) >> 3);
  WriteFile(local.path() / "b.bin", data);
  std::int64_t began = -2, ended = 0;
  c.OnWorkBegin = [&](FtpWorkMode m, std::int64_t total) { if (m == FtpWorkMode::Write) began = total; };
  c.OnWorkEnd = [&](FtpWorkMode) { ++ended; };
  ASSERT_TRUE(c.Put((local.path() / "b.bin").string(), "b.bin")) << c.LastError();
  EXPECT_EQ(began, 300000);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(ReadFile(server.Root() / "My Files" / "b.bin"), data);

  std::vector<std::string> lines;
  ASSERT_TRUE(c.List(lines));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("300000"), std::string::npos);
  EXPECT_NE(lines[0].find("b.bin"), std::string::npos);

  ASSERT_TRUE(c.Get("b.bin", (local.path() / "copy.bin").string())) << c.LastError();
  EXPECT_EQ(ReadFile(local.path() / "copy.bin"), data);
  // Never over an existing file, and nothing left behind when it is refused.
  WriteFile(local.path() / "keep.bin", "mine");
  EXPECT_FALSE(c.Get("b.bin", (local.path() / "keep.bin").string()));
  EXPECT_EQ(ReadFile(local.path() / "keep.bin"), "mine");
  // A name too long for the file system is reported as such.
  EXPECT_FALSE(c.Get("b.bin", (local.path() / std::string(300, 'n')).string()));
  EXPECT_EQ(c.LastError().find("already exists"), std::string::npos) << c.LastError();
  EXPECT_NE(c.LastError().find("too long"), std::string::npos) << c.LastError();
  // A missing remote file leaves no partial local file.
  EXPECT_FALSE(c.Get("none.bin", (local.path() / "none.bin").string()));
  EXPECT_NE(c.LastError().find("550"), std::string::npos) << c.LastError();
  std::size_t n = 0;
  for (auto& e : fs::directory_iterator(local.path())) (void)e, ++n;
  EXPECT_EQ(n, 3u);  // b.bin, copy.bin, keep.bin

  ASSERT_TRUE(c.Delete("b.bin"));
  EXPECT_FALSE(fs::exists(server.Root() / "My Files" / "b.bin"));
  ASSERT_TRUE(c.ChangeDir(".."));
  EXPECT_EQ(c.CurrentDir(), "/");
  ASSERT_TRUE(c.RemoveDir("My Files"));
  EXPECT_FALSE(fs::exists(server.Root() / "My Files"));
  EXPECT_FALSE(c.ChangeDir("nowhere"));
  EXPECT_EQ(c.CurrentDir(), "/");
  c.Disconnect();
  EXPECT_FALSE(c.Connected());
}

TEST_F(ClientTest, EveryCommandWorksAfterTheLinkStoodIdleLongerThanTheTimeOut) {
  c.TimeoutMs = 1000;
  fs::create_directories(server.Root() / "in" / "old");
  WriteFile(server.Root() / "in" / "x.dat", "x");
  ASSERT_TRUE(c.Connect());
  ASSERT_TRUE(c.ChangeDir("in"));
  // libcurl's reply clock runs on real time from the last command it sent.
  auto idle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1300)); };
  const std::vector<std::pair<const char*, std::function<bool()>>> steps = {
      {"DELE", [&] { return c.Delete("x.dat"); }},
      {"RMD", [&] { return c.RemoveDir("old"); }},
      {"MKD", [&] { return c.MakeDir("new"); }},
      {"CWD to where it stands", [&] { return c.ChangeDir("/in"); }},
  };
  for (const auto& [what, step] : steps) {
    idle();
    EXPECT_TRUE(step()) << what << ": " << c.LastError();
  }
  EXPECT_FALSE(fs::exists(server.Root() / "in" / "x.dat"));
  EXPECT_FALSE(fs::exists(server.Root() / "in" / "old"));
  EXPECT_TRUE(fs::is_directory(server.Root() / "in" / "new"));
  EXPECT_EQ(c.CurrentDir(), "/in");
}

TEST_F(ClientTest, AsciiModeSendsNetworkLineEnds) {
  // The hostile server stores an upload as the wire carried it: its copy shows the wire
  // form. Every line end goes as one CR LF (also the ones at the held-back end of a long
  // file), a CR LF of the file as it stands, a lone CR as it is.
  HostileServer wire({});
  ASSERT_TRUE(wire.Start());
  C_FtpClient h;
  LoginTo(h, wire.Port(), "u", "p", 5000);
  ASSERT_TRUE(h.Connect()) << h.LastError();
  std::string text, sent;
  for (int i = 0; i < 2000; ++i) {
    const std::string line = "line " + std::to_string(i);
    const char* end = i % 3 == 0 ? "\r\n" : i % 7 == 0 ? "\r" : "\n";
    text += line + end;
    sent += line + (std::string(end) == "\n" ? "\r\n" : end);
  }
  WriteFile(local.path() / "long.txt", text);
  WriteFile(local.path() / "lf.txt", "line one\nline two\n");
  h.AsciiMode = false;
  ASSERT_TRUE(h.Put((local.path() / "lf.txt").string(), "bin.txt")) << h.LastError();
  h.AsciiMode = true;
  ASSERT_TRUE(h.Put((local.path() / "lf.txt").string(), "asc.txt")) << h.LastError();
  ASSERT_TRUE(h.Put((local.path() / "long.txt").string(), "long.txt")) << h.LastError();
  EXPECT_EQ(ReadFile(wire.Root() / "bin.txt"), "line one\nline two\n");
  EXPECT_EQ(ReadFile(wire.Root() / "asc.txt"), "line one\r\nline two\r\n");
  EXPECT_TRUE(ReadFile(wire.Root() / "long.txt") == sent);
  ASSERT_TRUE(c.Connect());
  // The server sends its text with CR LF; a text download gives host line ends back.
  WriteFile(server.Root() / "host.txt", "a\nb\nc");
  ASSERT_TRUE(c.Get("host.txt", (local.path() / "host-copy.txt").string()));
  EXPECT_EQ(ReadFile(local.path() / "host-copy.txt"), "a\nb\nc");
  c.AsciiMode = false;
  WriteFile(server.Root() / "raw.txt", "a\r\nb\n");
  ASSERT_TRUE(c.Get("raw.txt", (local.path() / "raw-copy.txt").string()));
  EXPECT_EQ(ReadFile(local.path() / "raw-copy.txt"), "a\r\nb\n");
}

TEST_F(ClientTest, SecondUploadOfOneNameReplacesTheFile) {
  ASSERT_TRUE(c.Connect());
  WriteFile(local.path() / "f.dat", "first version, longer");
  ASSERT_TRUE(c.Put((local.path() / "f.dat").string(), "f.dat"));
  WriteFile(local.path() / "f.dat", "second");
  ASSERT_TRUE(c.Put((local.path() / "f.dat").string(), "f.dat"));
  EXPECT_EQ(ReadFile(server.Root() / "f.dat"), "second");
}

TEST_F(ClientTest, RefusesCommandInjectionAndBadNames) {
  ASSERT_TRUE(c.Connect());
  EXPECT_FALSE(c.MakeDir("x\r\nDELE important"));
  EXPECT_FALSE(c.ChangeDir("a\nb"));
  EXPECT_FALSE(c.Delete("a\rb"));
  WriteFile(local.path() / "f", "x");
  EXPECT_FALSE(c.Put((local.path() / "f").string(), "../f"));
  EXPECT_FALSE(c.Put((local.path() / "f").string(), "a\nb"));
  EXPECT_FALSE(c.Put(local.path().string(), "dir"));  // not a regular file
  EXPECT_TRUE(fs::is_empty(server.Root()));
}

TEST_F(ClientTest, WrongPasswordFailsWithoutShowingIt) {
  c.Password = "Wrong-Secret-77";
  EXPECT_FALSE(c.Connect());
  EXPECT_FALSE(c.LastError().empty());
  EXPECT_EQ(c.LastError().find("Wrong-Secret-77"), std::string::npos);
  EXPECT_FALSE(c.Connected());
}

TEST_F(ClientTest, AbortStopsATransferAndTheNextOperationStillWorks) {
  ASSERT_TRUE(c.Connect());
  ASSERT_TRUE(c.MakeDir("d"));
  ASSERT_TRUE(c.ChangeDir("d"));
  WriteFile(local.path() / "big", std::string(40 << 20, 'x'));
  int works = 0;
  c.OnWork = [&](FtpWorkMode, std::int64_t) {
    if (++works == 1) c.Abort();
  };
  EXPECT_FALSE(c.Put((local.path() / "big").string(), "big"));
  EXPECT_TRUE(c.WasAborted());
  c.OnWork = nullptr;
  // The client comes back to its directory even when the link had to be re-opened.
  WriteFile(local.path() / "small", "s");
  ASSERT_TRUE(c.Put((local.path() / "small").string(), "small")) << c.LastError();
  EXPECT_EQ(ReadFile(server.Root() / "d" / "small"), "s");
}

TEST(ClientTimeout, SilentServerEndsAfterTheTimeout) {
  SilentServer s;
  C_FtpClient c;
  LoginTo(c, s.Port(), "u", "p", 2000);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(c.Connect());
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(secs, 1.5);
  EXPECT_LT(secs, testsupport::WideSeconds(6.0));
}

TEST(ClientRefused, NobodyListening) {
  C_FtpClient c;
  c.Host = "127.0.0.1";
  c.Port = FreePort();
  EXPECT_FALSE(c.Connect());
  EXPECT_NE(c.LastError().find("onnect"), std::string::npos) << c.LastError();
  c.Host = "evil.example/x@y";
  EXPECT_FALSE(c.Connect());
}

}  // namespace
