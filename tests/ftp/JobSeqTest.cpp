// The automatic job without the window and without a server: a scripted FTP side that
// keeps a small directory tree, and the clock advanced by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "FtpTestServer.h"
#include "ftp/Ftpjob.h"
#include "ftp/Ftppath.h"
#include "platform/Clock.h"

using namespace ftptest;

namespace {

// A server as the job sees it through FtpOps. Every call is recorded in trace.
class ScriptedOps : public FtpOps {
 public:
  std::string login = "/";
  std::set<std::string> dirs{"/"};
  std::vector<std::string> trace;
  std::vector<std::string> stored;  // full server paths of completed uploads
  int connectFailures = 0;          // the first n connects fail
  int putLinkCuts = 0;              // the first n uploads are cut (link lost)
  int putRefusals = 0;              // the first n uploads are refused after some data (disk full)
  int putRejections = 0;            // the first n STORs are refused before any data (550)
  int cwdLinkCuts = 0;
  bool stallPut = false;            // an upload that never ends by itself
  bool aborted = false;

  bool Submit(const FtpOpRequest& op) override {
    if (busy_) return false;
    busy_ = true;
    held_ = false;
    result_ = Execute(op);
    return true;
  }
  bool Busy() const override { return busy_; }
  bool Poll(FtpOpResult& out) override {
    if (!busy_) return false;
    if (held_ && !aborted) return false;
    if (held_) {
      result_ = FtpOpResult{};
      result_.kind = FtpOpRequest::Put;
      result_.aborted = true;
      result_.accepted = true;
      result_.error = "Operation aborted.";
      result_.cwd = cwd_;
    }
    out = result_;
    busy_ = false;
    return true;
  }
  void Abort() override { aborted = true; }
  std::int64_t BytesDone() const override { return 0; }
  std::int64_t BytesTotal() const override { return 0; }

 private:
  std::string Join(const std::string& name) const { return ServerPathJoin(cwd_, name); }
  FtpOpResult Execute(const FtpOpRequest& op) {
    FtpOpResult r;
    r.kind = op.kind;
    auto fail = [&](bool refused, const char* why) {
      r.ok = false;
      r.refused = refused;
      r.error = why;
    };
    r.ok = true;
    switch (op.kind) {
      case FtpOpRequest::Connect:
        trace.push_back("CONNECT");
        if (connectFailures > 0) {
          --connectFailures;
          fail(false, "Connection refused");
        } else {
          cwd_ = login;
        }
        break;
      case FtpOpRequest::ChangeDir:
        trace.push_back("CWD " + op.arg);
        if (cwdLinkCuts > 0) {
          --cwdLinkCuts;
          fail(false, "Connection reset");
        } else if (dirs.count(Join(op.arg))) {
          cwd_ = Join(op.arg);
        } else {
          fail(true, "550 No such directory");
        }
        break;
      case FtpOpRequest::List:
        trace.push_back("LIST");
        for (const std::string& d : dirs) {
          const auto slash = d.rfind('/');
          if (d != "/" && d.substr(0, slash == 0 ? 1 : slash) == cwd_)
            r.lines.push_back("drwxr-xr-x 2 u g 0 Jan 01 00:00 " + d.substr(slash + 1));
        }
        break;
      case FtpOpRequest::MakeDir:
        trace.push_back("MKD " + op.arg);
        dirs.insert(Join(op.arg));
        break;
      case FtpOpRequest::Put:
        trace.push_back("PUT " + op.arg);
        if (stallPut) {
          held_ = true;
        } else if (putRejections > 0) {
          --putRejections;
          fail(true, "550 Overwrite not allowed");
        } else if (putLinkCuts > 0) {
          --putLinkCuts;
          fail(false, "Connection reset by peer");
          r.accepted = true;
        } else if (putRefusals > 0) {
          --putRefusals;
          fail(true, "452 disk full");
          r.accepted = true;
        } else {
          stored.push_back(Join(op.arg));
        }
        break;
      case FtpOpRequest::Delete:
        trace.push_back("DELE " + op.arg);
        break;
      case FtpOpRequest::RemovePartial:
        // The client decides by the sizes whether a DELE goes; here the part is removed.
        trace.push_back("DELE " + op.arg);
        r.removal = "removed";
        break;
      case FtpOpRequest::Disconnect:
        trace.push_back("QUIT");
        break;
      default:
        trace.push_back("?");
    }
    r.cwd = cwd_;
    r.loginDir = login;
    return r;
  }
  bool busy_ = false, held_ = false;
  FtpOpResult result_;
  std::string cwd_ = "/";
};

class RecordingHost : public FtpJobHost {
 public:
  std::string log;
  std::vector<int> alertSlots;
  void Log(const std::string& t) override { log += t; }
  void Alert(int slot, int, int, const std::string& t) override {
    alertSlots.push_back(slot);
    log += t;
  }
  void ShowConnecting() override {}
  void ShowConnected() override {}
  void ShowDisconnected() override {}
  void ShowResult(const std::string&) override {}
  void ShowRemoteDir(const std::string&) override {}
  void ShowListing(const std::vector<std::string>&) override {}
  void ShowTransfer(bool, const std::string&, std::int64_t) override {}
};

class JobSeq : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::testclock::Enable();
    WriteFile(local.path() / "f.bin", "data");
  }
  void TearDown() override { plat::testclock::Disable(); }

  FtpJobSpec Upload(const std::string& target) {
    FtpJobSpec s;
    s.kind = FtpJobSpec::kUpload;
    s.site.hostAddr = "127.0.0.1";
    s.path = target;
    s.file = (local.path() / "f.bin").string();
    return s;
  }
  FtpJobSpec MakeDir(const std::string& path) {
    FtpJobSpec s = Upload("/");
    s.kind = FtpJobSpec::kMakeDir;
    s.path = path;
    s.file.clear();
    return s;
  }
  // Ticks of 100 ms until the job ends; the times of each connect are kept.
  void Run(int maxTicks = 20000) {
    std::size_t seen = 0;
    for (int i = 0; i < maxTicks && !seq.Finished(); ++i) {
      seq.Tick();
      for (; seen < ops.trace.size(); ++seen)
        if (ops.trace[seen] == "CONNECT") connectsAt.push_back(plat::MonoMs());
      plat::testclock::Advance(100);
    }
  }
  using Trace = std::vector<std::string>;

  TempDir local;
  ScriptedOps ops;
  RecordingHost host;
  C_FtpJobSeq seq{host, ops};
  std::vector<std::int64_t> connectsAt;
};

TEST_F(JobSeq, WalksToTheTargetOneLevelAtATimeThenUploads) {
  ops.login = "/home/u";
  ops.dirs = {"/", "/home", "/home/u", "/home/u/a", "/home/u/a/b"};
  seq.Start(Upload("/home/u/a/./b/"), -1, 30);
  Run();
  EXPECT_TRUE(seq.Succeeded()) << host.log;
  EXPECT_EQ(ops.trace, (Trace{"CONNECT", "CWD a", "CWD b", "PUT f.bin", "QUIT"}));
  EXPECT_EQ(ops.stored, (std::vector<std::string>{"/home/u/a/b/f.bin"}));
  EXPECT_NE(host.log.find("Auto-Upload Success."), std::string::npos);
}

TEST_F(JobSeq, ATargetOfOneCharacterUploadsWhereTheLoginEnds) {
  ops.login = "/home/u";
  ops.dirs = {"/", "/home", "/home/u"};
  seq.Start(Upload("/"), -1, 30);
  Run();
  EXPECT_TRUE(seq.Succeeded());
  EXPECT_EQ(ops.trace, (Trace{"CONNECT", "PUT f.bin", "QUIT"}));
}

TEST_F(JobSeq, PathsThatLeaveTheLoginDirectoryAreRefusedBeforeAnyCommand) {
  struct Case {
    bool upload;
    const char* path;
    const char* logged;
  };
  const Case cases[] = {
      {true, "/home/u/../../etc", "Auto Upload Terminated due to FTP server path error."},
      {true, "/home/u/../v/x", "Auto Upload Terminated due to FTP server path error."},
      {true, "/etc", "Auto Upload Terminated due to FTP server path error."},
      {true, "/home/u/a/../../..", "Auto Upload Terminated due to FTP server path error."},
      {true, "in/box", "Auto Upload Terminated due to FTP server path error."},
      {false, "/x/../y", "Auto-make directory on FTP server Failed."},
      {false, "/home/u/new/../../w", "Auto-make directory on FTP server Failed."},
      {false, "/../home/u", "Auto-make directory on FTP server Failed."},
      {false, "relative/dir", "Auto-make directory on FTP server Failed."},
  };
  for (const Case& c : cases) {
    ScriptedOps o;
    o.login = "/home/u";
    o.dirs = {"/", "/home", "/home/u", "/home/u/a", "/home/v", "/x", "/y"};
    RecordingHost h;
    C_FtpJobSeq s(h, o);
    s.Start(c.upload ? Upload(c.path) : MakeDir(c.path), 5, 30);
    for (int i = 0; i < 200 && !s.Finished(); ++i) {
      s.Tick();
      plat::testclock::Advance(100);
    }
    EXPECT_TRUE(s.Finished()) << c.path;
    EXPECT_FALSE(s.Succeeded()) << c.path;
    EXPECT_EQ(o.trace, (Trace{"CONNECT", "QUIT"})) << c.path;
    EXPECT_NE(h.log.find(c.logged), std::string::npos) << c.path << "\n" << h.log;
  }
}

TEST_F(JobSeq, ConnectRetriesComeAtTheConfiguredDelay) {
  ops.connectFailures = 2;
  seq.Start(Upload("/"), 5, 30);
  Run();
  EXPECT_TRUE(seq.Succeeded());
  ASSERT_EQ(connectsAt.size(), 3u);
  // Each retry: the delay after the failure (reported at the next tick), then the second
  // before an attempt.
  EXPECT_EQ(connectsAt[1] - connectsAt[0], 100 + 31000);
  EXPECT_EQ(connectsAt[2] - connectsAt[1], 100 + 31000);
  EXPECT_EQ(seq.Retries(), 2);
  EXPECT_EQ(std::count(host.alertSlots.begin(), host.alertSlots.end(), 6), 2);  // the retry warnings
}

TEST_F(JobSeq, AttemptsEndTheJob) {
  const struct {
    int attempts;
    std::size_t connects;
    bool makeDir;
    const char* logged;  // once, after the last attempt
  } cases[] = {{-1, 1, false, "Auto-Upload Failed.\n"},
               {2, 3, false, "Auto-Upload Failed.\n"},
               {1, 2, true, "Auto-make directory on FTP server Failed.\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    ScriptedOps o;
    o.connectFailures = 100;
    RecordingHost h;
    C_FtpJobSeq s(h, o);
    s.Start(c.makeDir ? MakeDir("/a") : Upload("/"), c.attempts, 30);
    for (int i = 0; i < 5000 && !s.Finished(); ++i) {
      s.Tick();
      plat::testclock::Advance(100);
    }
    EXPECT_TRUE(s.Finished());
    EXPECT_FALSE(s.Succeeded());
    EXPECT_EQ(static_cast<std::size_t>(std::count(o.trace.begin(), o.trace.end(), "CONNECT")), c.connects);
    std::size_t n = 0;
    for (std::size_t at = 0; (at = h.log.find(c.logged, at)) != std::string::npos; ++at) ++n;
    EXPECT_EQ(n, 1u) << h.log;
  }
}

TEST_F(JobSeq, ACutUploadIsRetriedAfterItsPartIsRemoved) {
  ops.dirs = {"/", "/in"};
  ops.putLinkCuts = 1;
  seq.Start(Upload("/in"), 5, 30);
  Run();
  EXPECT_TRUE(seq.Succeeded()) << host.log;
  EXPECT_EQ(ops.trace, (Trace{"CONNECT", "CWD in", "PUT f.bin", "DELE f.bin", "QUIT", "CONNECT", "CWD in",
                              "PUT f.bin", "QUIT"}));
  EXPECT_EQ(ops.stored.size(), 1u);
  EXPECT_NE(host.log.find("The partial file f.bin was removed from the server."), std::string::npos);
  ASSERT_EQ(connectsAt.size(), 2u);
  EXPECT_GE(connectsAt[1] - connectsAt[0], 31000);
  EXPECT_LT(connectsAt[1] - connectsAt[0], 33000);
}

TEST_F(JobSeq, ACutWalkIsRetriedLikeAConnection) {
  ops.dirs = {"/", "/in"};
  ops.cwdLinkCuts = 1;
  seq.Start(Upload("/in"), 1, 30);
  Run();
  EXPECT_TRUE(seq.Succeeded());
  EXPECT_EQ(ops.trace, (Trace{"CONNECT", "CWD in", "QUIT", "CONNECT", "CWD in", "PUT f.bin", "QUIT"}));
}

TEST_F(JobSeq, ARefusedUploadIsNotRetriedAndItsPartIsRemoved) {
  ops.putRefusals = 1;
  seq.Start(Upload("/"), 5, 30);
  Run();
  EXPECT_TRUE(seq.Finished());
  EXPECT_FALSE(seq.Succeeded());
  EXPECT_EQ(ops.trace, (Trace{"CONNECT", "PUT f.bin", "DELE f.bin", "QUIT"}));
  EXPECT_EQ(host.log.find("Auto-Upload Success."), std::string::npos);
}

TEST_F(JobSeq, AStoppedUploadFails) {
  ops.stallPut = true;
  seq.Start(Upload("/"), 5, 30);
  for (int i = 0; i < 100 && !seq.Uploading(); ++i) {
    seq.Tick();
    plat::testclock::Advance(100);
  }
  ASSERT_TRUE(seq.Uploading());
  seq.Stop();
  EXPECT_TRUE(ops.aborted);
  Run(100);
  EXPECT_TRUE(seq.Finished());
  EXPECT_FALSE(seq.Succeeded());
  EXPECT_TRUE(seq.Stopped());
  // The part the server took is removed before the job ends.
  EXPECT_EQ(ops.trace, (Trace{"CONNECT", "PUT f.bin", "DELE f.bin", "QUIT"}));
  EXPECT_NE(host.log.find("User Aborted Auto-Upload."), std::string::npos);
  EXPECT_EQ(host.log.find("Auto-Upload Success."), std::string::npos);
  EXPECT_NE(host.log.find("The partial file f.bin was removed from the server."), std::string::npos);
}

TEST_F(JobSeq, AnUploadRefusedBeforeAnyDataDeletesNothing) {
  ops.putRejections = 1;
  seq.Start(Upload("/"), 5, 30);
  Run();
  EXPECT_TRUE(seq.Finished());
  EXPECT_FALSE(seq.Succeeded());
  EXPECT_EQ(ops.trace, (Trace{"CONNECT", "PUT f.bin", "QUIT"}));
  EXPECT_NE(host.log.find("The server did not take the upload of f.bin on"), std::string::npos) << host.log;
  EXPECT_EQ(host.log.find("partial file"), std::string::npos) << host.log;
}

TEST_F(JobSeq, StoppedWhileWaitingForARetryEndsAtOnce) {
  ops.connectFailures = 100;
  seq.Start(Upload("/"), 5, 30);
  Run(50);
  ASSERT_EQ(seq.Retries(), 1);
  seq.Stop();
  seq.Tick();
  EXPECT_TRUE(seq.Finished());
  EXPECT_FALSE(seq.Succeeded());
  EXPECT_EQ(std::count(ops.trace.begin(), ops.trace.end(), "CONNECT"), 1);
}

TEST_F(JobSeq, MakesTheMissingLevelsBelowTheLoginDirectory) {
  ops.dirs = {"/", "/web"};
  seq.Start(MakeDir("/web/plots/2003"), -1, 30);
  Run();
  EXPECT_TRUE(seq.Succeeded()) << host.log;
  EXPECT_EQ(ops.trace, (Trace{"CONNECT", "LIST", "CWD web", "LIST", "MKD plots", "CWD plots", "LIST", "MKD 2003",
                              "CWD 2003", "QUIT"}));
  EXPECT_TRUE(ops.dirs.count("/web/plots/2003"));
  EXPECT_NE(host.log.find("Auto make directory complete!"), std::string::npos);
}

TEST(ServerPath, TheOperatorsWalkToARememberedDirectory) {
  using Steps = std::vector<std::string>;
  EXPECT_EQ(FtpWalkSteps("/home/u", "/home/u", "/home/u"), Steps{});
  EXPECT_EQ(FtpWalkSteps("/home/u", "/home/u/a", "/"), Steps{});
  EXPECT_EQ(FtpWalkSteps("/home/u", "/home/u", "/home/u/a/b"), (Steps{"a", "b"}));
  EXPECT_EQ(FtpWalkSteps("/home/u", "/home/u/x", "/home/u/a"), (Steps{"/home/u", "a"}));
  // Outside the login directory, or with the login directory unknown: straight there.
  EXPECT_EQ(FtpWalkSteps("/home/u", "/home/u", "/srv/data"), Steps{"/srv/data"});
  EXPECT_EQ(FtpWalkSteps("", "/", "/srv/data"), Steps{"/srv/data"});
}

TEST(ServerPath, ResolvedComponentByComponent) {
  struct Case {
    const char* base;
    const char* path;
    bool ok;
    const char* resolved;
    std::vector<std::string> levels;
  };
  const Case cases[] = {
      {"/", "/web/plots", true, "/web/plots", {"web", "plots"}},
      {"/home/u", "/home/u/a/../b/./c/", true, "/home/u/b/c", {"b", "c"}},
      {"/home/u", "/home/u", true, "/home/u", {}},
      {"/home/u", "\\home\\u\\x", true, "/home/u/x", {"x"}},
      {"/home/u", "/home/u/../../etc", false, "", {}},
      {"/home/u", "/home/user2", false, "", {}},
      {"/", "/..", false, "", {}},
      {"/", "web", false, "", {}},
      // The server did not name the login directory: nothing can be shown to stay in it.
      {"", "/", false, "", {}},
      {"", "/home/u/x", false, "", {}},
  };
  for (const Case& c : cases) {
    std::string resolved, why;
    std::vector<std::string> levels;
    EXPECT_EQ(ResolveServerPath(c.base, c.path, resolved, levels, why), c.ok) << c.path;
    EXPECT_EQ(resolved, c.resolved) << c.path;
    EXPECT_EQ(levels, c.levels) << c.path;
    EXPECT_EQ(why.empty(), c.ok) << c.path;
  }
}

}  // namespace
