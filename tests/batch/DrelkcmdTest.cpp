// Drelk's command line, its single-instance lock and the idle scheduling.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "batch/BatchTestSupport.h"
#include "batch/Drelkcmd.h"
#include "batch/Drelkpost.h"

using namespace drelk;
using namespace batchtest;

TEST(DrelkCommandLine, Table) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    long ms;
  } cases[] = {
      {{}, true, 0},           {{"-d", "30000"}, true, 30000}, {{"-D", "5"}, true, 5},
      {{"-d30000"}, false, 0}, {{"-x"}, false, 0},             {{"-d", "0"}, false, 0},
      {{"d", "5"}, false, 0},  {{"-d"}, false, 0},             {{"-d", "abc"}, false, 0},
      {{"-d", "-5"}, false, 0}, {{"-"}, false, 0},
  };
  for (const Case& c : cases) {
    const DrelkCommandLine r = ParseDrelkCommandLine(c.args);
    EXPECT_EQ(r.ok, c.ok) << ::testing::PrintToString(c.args);
    if (c.ok) {
      EXPECT_EQ(r.startDelayMs, c.ms);
    }
  }
  EXPECT_NE(DrelkUsageText("Drelk").find("  Example 1:  Drelk -d 30000"), std::string::npos);
}

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstEnds) {
  const fs::path d = FreshDir("lock");
  const fs::path lock = d / "Drelk.lock";
  SingleInstanceLock first;
  ASSERT_EQ(first.Acquire(lock), SingleInstanceLock::Result::Acquired);
  // Another process sees the lock taken.
  const pid_t pid = ::fork();
  if (pid == 0) {
    SingleInstanceLock second;
    ::_exit(second.Acquire(lock) == SingleInstanceLock::Result::AlreadyRunning ? 0 : 1);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  first.Release();
  SingleInstanceLock third;
  EXPECT_EQ(third.Acquire(lock), SingleInstanceLock::Result::Acquired);
  EXPECT_EQ(SingleInstanceLock().Acquire(d / "no" / "such" / "dir.lock"), SingleInstanceLock::Result::Failed);
  fs::remove_all(d);
}

// A process that could not come back from the idle class (no CAP_SYS_NICE, no room in
// RLIMIT_NICE: an ordinary user) does not go there; one that goes there comes back.
TEST(IdleScheduling, GoesIdleAndBackInAChildOrStaysNormal) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const bool went = SetIdleScheduling(true);
    const int between = ::sched_getscheduler(0);
    const bool back = SetIdleScheduling(false);
    const int after = ::sched_getscheduler(0);
    if (after != SCHED_OTHER || !back) ::_exit(1);
    if (went != (between == SCHED_IDLE)) ::_exit(2);
    ::_exit(!went && ::geteuid() == 0 ? 3 : 0);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0) << "1: stuck or not back in the normal class; 2: the answer does not match the "
                                   "class; 3: root did not go idle";
}

// A Drelk ended by a signal cannot remove its private directory; the next one to start
// does, and leaves those of living processes and of other users alone.
TEST(DrelkPrivateDirectories, StartRemovesThoseNoLivingProcessOwns) {
  const fs::path base = FreshDir("runtime");
  const char* was = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = was ? was : "";
  ::setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const uid_t uid = ::getuid();
  auto dir = [&](uid_t u, pid_t p) { return base / ("drelk-" + std::to_string(u) + "." + std::to_string(p)); };
  WriteBytes(dir(uid, dead) / "Skeldorn.err", "left by a killed copy");
  fs::create_directories(dir(uid, ::getppid()));
  fs::create_directories(dir(uid + 1, dead));
  WriteBytes(base / ("drelk-" + std::to_string(uid) + ".x" + std::to_string(dead)), "not one of ours");
  const std::string own = PrivateErrorDir();
  EXPECT_EQ(own, dir(uid, ::getpid()).string());
  EXPECT_GE(RemoveStaleErrorDirs(), 1);
  EXPECT_FALSE(fs::exists(dir(uid, dead)));
  EXPECT_TRUE(fs::exists(dir(uid, ::getppid())));
  EXPECT_TRUE(fs::exists(dir(uid + 1, dead)));
  EXPECT_TRUE(fs::exists(base / ("drelk-" + std::to_string(uid) + ".x" + std::to_string(dead))));
  EXPECT_TRUE(fs::exists(own));
  if (was)
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
  fs::remove_all(base);
}
