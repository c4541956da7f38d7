// Crash safety of filing: a child process running the cycle is killed (SIGKILL) at each
// step of a move (the outputs placed under their temporary names, the U-file moved, the
// outputs taking their names); a fresh run then finishes the work. Every U-file must exist
// exactly once and intact, and every output exactly once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "batch/CycleFakes.h"
#include "support/TestName.h"

using namespace batchtest;

namespace {

struct KillPoint {
  const char* target;  // file name the move is writing
  const char* step;    // "copied", "renamed", "before-delete"
  bool copying;        // the copying road (as across filesystems) or a plain rename
};

const KillPoint kPoints[] = {
    {"UKLB2A26.349", "copied", true},        {"UKLB2A26.349", "renamed", true},
    {"UKLB2A26.349", "before-delete", true}, {"UKLB2A26.349", "renamed", false},
    {"BKLB2A26.349", "copied", true},        {"BKLB2A26.349", "copied", false},
    {"SKLB2A26.349", "renamed", false},
    {"KLB2349A.26N", "before-delete", true},
};

const std::map<std::string, std::string> kUFiles = {
    {"UKLB1A26.349", std::string(3000, 'a')},
    {"UKLB2A26.349", std::string(5000, 'b') + "end"},
    {"UKLB3A26.349", std::string(100, 'c')},
};

void Prepare(CycleRig& rig, const fs::path& d) {
  rig.AddEntry((d / "in").string(), (d / "rnx").string(), (d / "bes/$SSSS$").string(), (d / "done").string());
}

// Runs one cycle in a child process; returns its wait status.
int RunChild(const fs::path& d, const KillPoint* kill) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    plat::testclock::Enable();
    CycleRig rig(d);
    Prepare(rig, d);
    ForceCopyingMoves(kill && kill->copying);
    if (kill) {
      const KillPoint k = *kill;
      SetMoveStepHook([k](const char* step, const std::string& target) {
        if (std::string(step) == k.step && fs::path(target).filename() == k.target) ::raise(SIGKILL);
      });
    }
    const bool ok = rig.RunOneCycle();
    ::_exit(ok ? 0 : 3);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

std::vector<fs::path> FindNamed(const fs::path& root, const std::string& name) {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().filename() == name) out.push_back(e.path());
  return out;
}

class CrashSafety : public ::testing::TestWithParam<KillPoint> {};

TEST_P(CrashSafety, FreshRunFinishesEveryFileExactlyOnce) {
  const KillPoint k = GetParam();
  const fs::path d = FreshDir(std::string("crash_") + k.target + "_" + k.step + (k.copying ? "_c" : "_r"));
  for (const auto& [name, body] : kUFiles) WriteBytes(d / "in" / name, body);

  const int killed = RunChild(d, &k);
  ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << "the kill point was never reached";
  const int fresh = RunChild(d, nullptr);
  ASSERT_TRUE(WIFEXITED(fresh) && WEXITSTATUS(fresh) == 0);

  for (const auto& [name, body] : kUFiles) {
    SCOPED_TRACE(name);
    const auto copies = FindNamed(d, name);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0], d / "done" / name);
    EXPECT_EQ(ReadBytes(copies[0]), body);
    const std::string site = name.substr(1, 4);
    for (char c : {'B', 'E', 'S'}) {
      const std::string out = std::string(1, c) + name.substr(1);
      const auto outs = FindNamed(d, out);
      ASSERT_EQ(outs.size(), 1u) << out;
      EXPECT_EQ(outs[0], d / "bes" / site / out);
      EXPECT_EQ(ReadBytes(outs[0]), std::string(1, c) + body);
    }
    for (char t : {'O', 'N'}) {
      const std::string rx = site + name.substr(9, 3) + name[5] + "." + name.substr(6, 2) + t;
      const auto outs = FindNamed(d, rx);
      ASSERT_EQ(outs.size(), 1u) << rx;
      EXPECT_EQ(ReadBytes(outs[0]), std::string(1, t) + body);
    }
  }
  // No partial, held or previous copy is left behind, and no record of the filing.
  for (const char* sub : {"done", "bes", "rnx", "in"})
    for (const auto& e : fs::recursive_directory_iterator(d / sub))
      EXPECT_EQ(e.path().filename().string().find(".drelk-"), std::string::npos) << e.path();
  EXPECT_FALSE(RecordsLeft(d / "scratch", "Filing."));
  fs::remove_all(d);
}

// Killed after a U-file was filed and before its post-convert commands ran: the fresh run
// runs them first, once, with the filed file's context, then goes on.
TEST(CrashSafetyPostCommands, CommandsDueAtTheKillRunOnceAfterARestart) {
  const fs::path d = FreshDir("crash_postcmds");
  for (const auto& [name, body] : kUFiles) WriteBytes(d / "in" / name, body);
  auto run = [&](bool kill) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      plat::testclock::Enable();
      CycleRig rig(d);
      rig.AddEntry((d / "in").string(), (d / "rnx").string(), (d / "bes").string(), (d / "done/$SSSS$").string());
      SetEnablePostCnvtCmd(1);
      SetNumPostDldCmd(1);
      if (kill)
        SetMoveStepHook([](const char* step, const std::string& target) {
          if (std::string(step) == "renamed" && fs::path(target).filename() == "UKLB2A26.349") ::raise(SIGKILL);
        });
      const bool ok = rig.RunOneCycle();
      {
        std::ofstream out(d / "runs2.txt");
        for (const auto& r : rig.runner.runs) out << r.outPath << "\n";
      }
      ::_exit(ok ? 0 : 3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  };
  const int killed = run(true);
  ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL);
  ASSERT_TRUE(fs::exists(d / "done" / "KLB2" / "UKLB2A26.349"));
  ASSERT_TRUE(RecordsLeft(d / "scratch", "Postcmds."));
  const int fresh = run(false);
  ASSERT_TRUE(WIFEXITED(fresh) && WEXITSTATUS(fresh) == 0);
  EXPECT_EQ(ReadBytes(d / "runs2.txt"), (d / "done" / "KLB2").string() + "\n" + (d / "done" / "KLB3").string() + "\n");
  EXPECT_FALSE(RecordsLeft(d / "scratch", "Postcmds."));
  fs::remove_all(d);
}

INSTANTIATE_TEST_SUITE_P(EachStep, CrashSafety, ::testing::ValuesIn(kPoints),
                         [](const ::testing::TestParamInfo<KillPoint>& i) {
                           return testsupport::TestName(std::string(i.param.target) + "_" + i.param.step +
                                                        (i.param.copying ? "_copying" : "_rename"));
                         });

}  // namespace
