// The spawn unit, the post-command runner and the conversion launcher with stub child
// programs (tests/sim/stubchild) that record their argv and working directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Process.h"
#include "support/Patience.h"
#include "transfer/Cnvrtlch.h"
#include "transfer/Pstcdmgr.h"

namespace fs = std::filesystem;

namespace {

const fs::path kStub = fs::path(SUITE_BIN_DIR) / "stubchild";

struct ChildRun {
  std::string name, cwd;
  std::vector<std::string> args;
};

class StubFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("stubrun_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "out");
    for (const char* n : {"Skeldorn", "Brenquad", "cmd1", "cmd2", "cmd3"})
      fs::create_symlink(kStub, dir / "bin" / n);
    log = dir / "runs.log";
    ::setenv("STUBCHILD_LOG", log.c_str(), 1);
    for (const char* v : {"STUB_SKELDORN_EXIT", "STUB_SKELDORN_OUTPUTS", "STUB_SKELDORN_MET",
                          "STUB_BRENQUAD_EXIT", "STUB_BRENQUAD_OUTPUTS", "STUB_CMD1_SLEEP_MS",
                          "STUB_CMD2_SLEEP_MS", "STUB_CMD2_EXIT", "STUB_CMD1_PIDFILE", "STUB_SKELDORN_SLEEP_MS",
                          "STUB_SKELDORN_PIDFILE", "STUB_SKELDORN_REPORT", "STUB_SKELDORN_STDERR",
                          "STUB_BRENQUAD_STDERR", "STUB_SKELDORN_PART"})
      ::unsetenv(v);
  }
  void TearDown() override {
    ::unsetenv("STUBCHILD_LOG");
    fs::remove_all(dir);
  }
  std::vector<ChildRun> Runs() const {
    std::vector<ChildRun> runs;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> parts;
      std::string cur;
      for (char c : line) {
        if (c == '\x1f') {
          parts.push_back(cur);
          cur.clear();
        } else {
          cur += c;
        }
      }
      parts.push_back(cur);
      ChildRun r;
      r.name = parts[0];
      r.cwd = parts[1];
      r.args.assign(parts.begin() + 2, parts.end());
      runs.push_back(r);
    }
    return runs;
  }
  fs::path dir, log;
};

bool ProcessGone(pid_t pid) {
  // Neither running nor a zombie: the process entry is gone.
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

bool WaitUntil(const std::function<bool()>& f, int ms = 5000) {
  for (int i = 0; i < testsupport::WideMs(ms) / 10; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return f();
}

}  // namespace

TEST_F(StubFixture, SpawnPassesWordsWithoutAShellAndReportsFailures) {
  plat::ChildProcess p;
  plat::SpawnRequest req;
  req.argv = {(dir / "bin" / "cmd1").string(), "a b", "c;d", "$(x)", "\"q\""};
  req.workingDir = dir / "out";
  ASSERT_TRUE(p.Start(req));
  ASSERT_TRUE(p.WaitMs(5000));
  EXPECT_TRUE(p.Succeeded());
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].cwd, (dir / "out").string());
  EXPECT_EQ(runs[0].args, (std::vector<std::string>{"a b", "c;d", "$(x)", "\"q\""}));

  ::setenv("STUB_CMD2_EXIT", "7", 1);
  req.argv = {"cmd2"};
  req.programDir = dir / "bin";  // a bare word is found beside the program
  ASSERT_TRUE(p.Start(req));
  p.WaitMs(5000);
  EXPECT_EQ(p.ExitCode(), 7);
  EXPECT_FALSE(p.Succeeded());
  ::unsetenv("STUB_CMD2_EXIT");

  std::string err;
  req.argv = {(dir / "bin" / "missing").string()};
  EXPECT_FALSE(p.Start(req, &err));
  EXPECT_FALSE(err.empty());
  req.argv = {(dir / "bin" / "cmd1").string()};
  req.workingDir = dir / "nowhere";
  EXPECT_FALSE(p.Start(req, &err));
}

TEST_F(StubFixture, KillAndReleaseLeaveNoZombie) {
  ::setenv("STUB_CMD1_SLEEP_MS", "600", 1);
  plat::SpawnRequest req;
  req.argv = {(dir / "bin" / "cmd1").string()};
  plat::ChildProcess a;
  ASSERT_TRUE(a.Start(req));
  const pid_t pa = a.Pid();
  a.Kill(200);
  EXPECT_EQ(a.state(), plat::ChildProcess::State::Signalled);
  EXPECT_TRUE(ProcessGone(pa));

  plat::ChildProcess b;
  ASSERT_TRUE(b.Start(req));
  const pid_t pb = b.Pid();
  b.Release();
  EXPECT_FALSE(ProcessGone(pb));  // it runs on
  EXPECT_TRUE(WaitUntil([&] { return ProcessGone(pb); }));
  EXPECT_TRUE(WaitUntil([] { return plat::ReleasedChildrenPending() == 0; }));
}

namespace {
struct FakeSettings {
  std::vector<PostCommandRec> cmds;
  std::vector<std::string> diag, alerts, timed;
  PostCmdHooks Hooks() {
    PostCmdHooks h;
    h.commandCount = [this] { return static_cast<int>(cmds.size()); };
    h.command = [this](int i) { return cmds[static_cast<std::size_t>(i)]; };
    h.diag = [this](bool, const std::string& t) { diag.push_back(t); };
    h.alert = [this](const std::string& t) { alerts.push_back(t); };
    h.timedMessage = [this](const std::string& t, const std::string&, int) { timed.push_back(t); };
    return h;
  }
};
PostCommandRec C(const std::string& line, int enabled = 1, int wait = 1) {
  PostCommandRec r;
  r.commandLine = line;
  r.enabled = enabled;
  r.wait = wait;
  return r;
}
int RunToEnd(C_PostCmdRunner& r, int maxTicks = 2000) {
  int ticks = 0;
  while (!r.Tick() && ticks < testsupport::WideTries(maxTicks)) {
    ++ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return ticks;
}
}  // namespace

TEST_F(StubFixture, RunnerHonoursWaitAndExpandsPerFile) {
  FakeSettings s;
  const std::string b = (dir / "bin").string() + "/";
  ::setenv("STUB_CMD1_SLEEP_MS", "300", 1);
  s.cmds = {C(b + "cmd1 $UF$ \"$SSSS$ x\"", 1, 1), C(b + "cmd2 after", 1, 0), C(b + "cmd3 off", 0, 1)};
  C_PostCmdMgr mgr(PostCmdConfig::Tolvamir(), s.Hooks());
  mgr.SetUFileName("UPQRSA19.034");
  mgr.SetSiteName("PQ;S");
  C_PostCmdRunner runner(mgr);
  ASSERT_EQ(runner.Start(), C_PostCmdRunner::StartResult::Running);
  RunToEnd(runner);
  runner.Closed();
  EXPECT_TRUE(WaitUntil([&] { return Runs().size() >= 2; }));  // cmd2 was let run on
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 2u);  // the disabled command is skipped
  EXPECT_EQ(runs[0].name, "cmd1");
  EXPECT_EQ(runs[0].args, (std::vector<std::string>{"UPQRSA19.034", "PQ;S x"}));
  EXPECT_EQ(runs[1].name, "cmd2");
  // cmd2 was started only after cmd1 (which sleeps) had ended: its log line comes second
  // and cmd1's run took its 300 ms inside the set.
  int disabledLines = 0;
  for (const auto& d : s.diag) disabledLines += d.rfind("Ecountered a disabled Post-Download Command:", 0) == 0;
  EXPECT_EQ(disabledLines, 1);
  EXPECT_FALSE(mgr.InProgress());
}

TEST_F(StubFixture, RunnerRefusesWarningsAndStopsAtALaunchFailure) {
  FakeSettings s;
  const std::string b = (dir / "bin").string() + "/";
  s.cmds = {C(b + "cmd1 $BAD$"), C(b + "cmd2 $BAD$", 0)};
  C_PostCmdMgr mgr(PostCmdConfig::Tolvamir(), s.Hooks());
  C_PostCmdRunner runner(mgr);
  EXPECT_EQ(runner.Start(), C_PostCmdRunner::StartResult::Refused);
  EXPECT_TRUE(runner.abnormalEnd);
  ASSERT_EQ(s.alerts.size(), 1u);
  EXPECT_NE(s.alerts[0].find("Warnings exist in the Post-Download Commands."), std::string::npos);
  ASSERT_GE(s.diag.size(), 2u);
  EXPECT_EQ(s.diag[0], "POST-DOWNLOAD COMMAND WARNINGS (2)\n  " + b + "cmd1 $BAD$\n");
  EXPECT_EQ(s.diag[1], "  " + std::string(b.size() + 5, ' ') + "^Badly formed or unrecognized command-line mnemonic.\n");
  EXPECT_TRUE(runner.Tick());
  runner.Closed();
  EXPECT_TRUE(Runs().empty());

  s.cmds = {C(b + "nothere x"), C(b + "cmd1 never")};
  s.diag.clear();
  ASSERT_EQ(runner.Start(), C_PostCmdRunner::StartResult::Running);
  RunToEnd(runner);
  runner.Closed();
  EXPECT_TRUE(Runs().empty());
  ASSERT_EQ(s.timed.size(), 1u);
  EXPECT_NE(s.timed[0].find(b + "nothere x"), std::string::npos);
  EXPECT_NE(s.timed[0].find("No such file or directory"), std::string::npos);
}

// What a command-line job counts as a post-download run that did not do its work: refused,
// a command that could not start, a waited-for command that failed, a close mid-run, a
// cancel; and the reason each way of ending gives.
TEST_F(StubFixture, RunnerCountsTheCommandsThatDidNotDoTheirWork) {
  const std::string b = (dir / "bin").string() + "/";
  enum How { ToTheEnd, CloseMidRun, CloseTwice, CancelMidRun, CloseAfterTheEnd };
  struct Case {
    const char* what;
    std::vector<PostCommandRec> cmds;
    const char* cmd2Exit;
    How how;
    int failures;
    const char* logged;  // a diagnostic line that must be there, if any
    const char* reason;  // in the reason the run gives for its end
  } cases[] = {
      {"every command ends well", {C(b + "cmd1"), C(b + "cmd2")}, "0", ToTheEnd, 0, nullptr, "CMDS completed."},
      {"a waited-for command exits 3", {C(b + "cmd1"), C(b + "cmd2 x")}, "3", ToTheEnd, 1,
       "POST-DOWNLOAD COMMAND ENDED WITH EXIT STATUS 3:\n    ", "completed, but 1 waited-for command ended with a failure"},
      {"a command not waited for is not followed", {C(b + "cmd1"), C(b + "cmd2", 1, 0)}, "3", ToTheEnd, 0, nullptr,
       "CMDS completed."},
      {"a command that cannot start", {C(b + "nothere"), C(b + "cmd1")}, "0", ToTheEnd, 1,
       "ERROR ATTEMPTING TO LAUNCH POST-DOWNLOAD COMMAND:\n", "a command could not be started"},
      {"refused for warnings", {C(b + "cmd1 $BAD$")}, "0", ToTheEnd, 1, "POST-DOWNLOAD COMMAND WARNINGS (",
       "not started: an enabled command has translation warnings"},
      {"closed by Escape or its close box mid-run", {C(b + "cmd1"), C(b + "cmd2")}, "0", CloseMidRun, 1, nullptr,
       "closed the summary window during the run"},
      {"closed twice mid-run", {C(b + "cmd1"), C(b + "cmd2")}, "0", CloseTwice, 1, nullptr,
       "closed the summary window during the run"},
      {"cancelled mid-run", {C(b + "cmd1"), C(b + "cmd2")}, "0", CancelMidRun, 0, nullptr,
       "terminated by the operator (Cancel)"},
      {"closed once the run had ended", {C(b + "cmd1")}, "0", CloseAfterTheEnd, 0, nullptr, "CMDS completed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSettings s;
    s.cmds = c.cmds;
    ::setenv("STUB_CMD2_EXIT", c.cmd2Exit, 1);
    C_PostCmdMgr mgr(PostCmdConfig::Tolvamir(), s.Hooks());
    C_PostCmdRunner runner(mgr);
    runner.Start();
    if (c.how == CloseMidRun || c.how == CloseTwice || c.how == CancelMidRun) {
      runner.Tick();
      if (c.how == CancelMidRun) {
        runner.Cancel();
      } else {
        EXPECT_FALSE(runner.CloseRequest());
        if (c.how == CloseTwice) {
          EXPECT_FALSE(runner.CloseRequest());
        }
      }
    }
    if (c.how != CancelMidRun) {
      if (c.how == CloseAfterTheEnd) {
        // Every command done, the closing tick still to come: the close leaves nothing undone.
        for (int i = 0; i < testsupport::WideTries(2000) && runner.state() != C_PostCmdRunner::End; ++i) {
          runner.Tick();
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(runner.CloseRequest());
      }
      RunToEnd(runner);
    }
    EXPECT_TRUE(runner.CloseRequest());
    const std::string reason = runner.EndReason("CMDS");
    EXPECT_EQ(reason.rfind("CMDS ", 0), 0u) << reason;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_EQ(runner.EndedWell(), c.failures == 0 && c.how != CancelMidRun) << reason;
    runner.Closed();
    EXPECT_EQ(runner.failures, c.failures);
    if (c.logged) {
      bool found = false;
      for (const auto& d : s.diag) found = found || d.rfind(c.logged, 0) == 0;
      EXPECT_TRUE(found) << "no diagnostic line beginning " << c.logged;
    }
  }
  ::unsetenv("STUB_CMD2_EXIT");
  EXPECT_TRUE(WaitUntil([] { return plat::ReleasedChildrenPending() == 0; }));
}

TEST_F(StubFixture, RunnerCancelLetsTheChildRunOnAndReapsIt) {
  FakeSettings s;
  ::setenv("STUB_CMD1_SLEEP_MS", "500", 1);
  ::setenv("STUB_CMD1_PIDFILE", (dir / "pid").c_str(), 1);
  s.cmds = {C((dir / "bin" / "cmd1").string()), C((dir / "bin" / "cmd2").string())};
  C_PostCmdMgr mgr(PostCmdConfig::Tolvamir(), s.Hooks());
  C_PostCmdRunner runner(mgr);
  ASSERT_EQ(runner.Start(), C_PostCmdRunner::StartResult::Running);
  runner.Tick();  // launch cmd1
  runner.Tick();  // watching it
  ASSERT_TRUE(runner.LaunchRec().launched);
  const pid_t pid = runner.LaunchRec().process.Pid();
  runner.Cancel();
  runner.Closed();
  EXPECT_TRUE(runner.abnormalEnd && runner.cancelled);
  EXPECT_FALSE(ProcessGone(pid));
  EXPECT_TRUE(WaitUntil([&] { return ProcessGone(pid); }));
  ASSERT_EQ(Runs().size(), 1u);  // cmd2 never started
}

// ---- Launcher ----

namespace {
struct LaunchLog {
  std::vector<std::string> lines;
  ConvLauncherHooks Hooks(C_PostCmdMgr* mgr) {
    ConvLauncherHooks h;
    h.log = [this](const std::string& t, bool) { lines.push_back(t); };
    h.postMgr = mgr;
    return h;
  }
  bool Has(const std::string& s) const {
    for (const auto& l : lines)
      if (l.find(s) != std::string::npos) return true;
    return false;
  }
};

void RunLauncher(C_ConvLauncher& l) {
  for (int i = 0; i < testsupport::WideTries(3000) && !l.Tick(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}
}  // namespace

class LauncherFixture : public StubFixture {
 protected:
  ConvLauncherOptions Options(bool rinex) {
    ConvLauncherOptions o;
    o.toRinex = rinex;
    o.unpackerPath = dir / "bin" / "Skeldorn";
    o.converterPath = dir / "bin" / "Brenquad";
    o.outputPath = (dir / "out").string();
    return o;
  }
  ConversionJobRec Job(const std::string& name = "UPQRSA19.077") {
    ConversionJobRec j;
    j.uFileName = name;
    j.startWeek = 2045;
    j.startSeconds = 86400 + 13 * 3600 + 37 * 60;
    j.endWeek = 2045;
    j.endSeconds = j.startSeconds + 3600;
    return j;
  }
  fs::path Out(const std::string& n) const { return dir / "out" / n; }
};

TEST_F(LauncherFixture, ArgvOfEveryLaunchAndTheContextItFills) {
  ::setenv("STUB_SKELDORN_MET", "1", 1);
  C_PostCmdMgr mgr;
  LaunchLog log;
  C_ConvLauncher l;
  l.Start({Job()}, Options(true), log.Hooks(&mgr));
  RunLauncher(l);
  EXPECT_TRUE(l.completed);
  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 3u);
  const std::string out = (dir / "out").string();
  EXPECT_EQ(runs[0].name, "Skeldorn");
  EXPECT_EQ(runs[0].cwd, out);
  EXPECT_EQ(runs[0].args, (std::vector<std::string>{"-CM", out + "/UPQRSA19.077", "-N", "PQRSA19.077", "-P", out}));
  EXPECT_EQ(runs[1].name, "Brenquad");
  EXPECT_EQ(runs[1].args, (std::vector<std::string>{"-P", out + "/PQRSA077.RxH"}));
  EXPECT_EQ(runs[2].args, runs[1].args);
  EXPECT_TRUE(log.Has("U-File: No Translation Errors\n"));
  EXPECT_TRUE(log.Has("RINEX MET Conversion: OK.\n"));
  EXPECT_TRUE(log.Has("RINEX Conversion: OK.\n"));
  EXPECT_TRUE(fs::exists(Out("PQRS077A.19O")) && fs::exists(Out("PQRS077A.19N")) && fs::exists(Out("PQRS077A.19M")));
  EXPECT_FALSE(fs::exists(Out("PQRSA077.RxH")));  // removed after each step
  EXPECT_FALSE(fs::exists(Out("ZPQRSA19.077")));
  EXPECT_EQ(mgr.Context().uFileName, "UPQRSA19.077");
  EXPECT_EQ(mgr.Context().rinexObsName, "PQRS077A.19O");
  EXPECT_EQ(mgr.Context().rawFilesMade, 1);
  const ConvFileOutcome* o = l.Outcome("upqrsa19.077");
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(o->rawMade && o->obsMade && o->navMade && o->metMade);
  EXPECT_EQ(l.Outcome("UPQRSB19.077"), nullptr);
}

TEST_F(LauncherFixture, TenThreeNamingTakesTheStartTime) {
  ConvLauncherOptions o = Options(true);
  o.naming10_3 = true;
  C_PostCmdMgr mgr;
  LaunchLog log;
  C_ConvLauncher l;
  l.Start({Job()}, o, log.Hooks(&mgr));
  RunLauncher(l);
  EXPECT_EQ(mgr.Context().rinexSessionCode, "N30");
  EXPECT_TRUE(fs::exists(Out("PQRS077N30.19O")));
  o.durationS = 3600;
  l.Start({Job()}, o, log.Hooks(&mgr));
  RunLauncher(l);
  EXPECT_EQ(mgr.Context().rinexSessionCode, "N00");
}

TEST_F(LauncherFixture, FailuresAreNotHiddenByOldOutputs) {
  struct Case {
    const char* var;
    const char* value;
    const char* expect;
    bool rawMade;  // the outcome the post-download commands are given
    std::vector<const char*> kept;  // earlier outputs no program of this run wrote over
  } cases[] = {
      {"STUB_BRENQUAD_EXIT", "1", "RINEX Conversion: ERRORS.\n", true, {}},
      {"STUB_BRENQUAD_OUTPUTS", "none", "RINEX Conversion: ERRORS.\n", true, {"PQRS077A.19O", "PQRS077A.19N"}},
      {"STUB_BRENQUAD_OUTPUTS", "empty", "RINEX Conversion: ERRORS.\n", true, {}},
      {"STUB_SKELDORN_EXIT", "1", "U-File: Translation ERRORS!\n", false, {}},
      {"STUB_SKELDORN_OUTPUTS", "none", "U-File: Translation ERRORS!\n", false,
       {"PQRS077A.19O", "PQRS077A.19N", "BPQRSA19.077"}},
  };
  for (const Case& c : cases) {
    ::setenv(c.var, c.value, 1);
    // Outputs of an earlier run lie where this run writes.
    for (const char* n : {"PQRS077A.19O", "PQRS077A.19N", "ZPQRSA19.077", "BPQRSA19.077"})
      std::ofstream(Out(n)) << "old output\n";
    LaunchLog log;
    C_ConvLauncher l;
    l.Start({Job()}, Options(true), log.Hooks(nullptr));
    RunLauncher(l);
    EXPECT_TRUE(log.Has(c.expect)) << c.var << "=" << c.value;
    EXPECT_FALSE(log.Has("RINEX Conversion: OK.")) << c.var << "=" << c.value;
    // The batch goes on to its end, and says that a step of it failed.
    EXPECT_TRUE(l.completed && l.stepFailed) << c.var << "=" << c.value;
    // The old RINEX files may still lie there: they are not this run's.
    const ConvFileOutcome* o = l.Outcome(Job().uFileName);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->rawMade, c.rawMade) << c.var << "=" << c.value;
    EXPECT_FALSE(o->obsMade || o->navMade || o->metMade) << c.var << "=" << c.value;
    // A failed run leaves the good set that stood.
    for (const char* n : c.kept) {
      std::ifstream in(Out(n));
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(text, "old output\n") << c.var << "=" << c.value << ": " << n;
    }
    ::unsetenv(c.var);
  }
}

// Tolvamir judges each step as Drelk does: a warning status with every output there is a
// warning, and the unpacker's warning does not keep the converter from running.
TEST_F(LauncherFixture, TolvamirTakesAWarningStatusWithEveryOutputAsAWarning) {
  struct Case {
    const char* report;
    int skeldornExit;
    const char* skeldornOutputs;
    int brenquadExit;
    const char* brenquadSaid;
    bool rinexOk;
    const char* logged;  // a line of the log
  } cases[] = {
      {"U-File: Translation WARNING\n  WARNING:  1 damaged record skipped\n", 3, "full", 0, "", true,
       "    WARNING: 1 damaged record skipped\n"},
      {"U-File: No Translation Errors\n", 0, "full", 3, "Brenquad: B-File Records Skipped: 2 epochs are repeated\n", true,
       "    WARNING: Brenquad: B-File Records Skipped: 2 epochs are repeated\n"},
      {"U-File: No Translation Errors\n", 0, "full", 3, "", true, "    WARNING: Brenquad: input records were skipped"},
      // A warning status without the observations is no data set.
      {"U-File: Translation WARNING\n  WARNING:  1 damaged record skipped\n", 3, "none", 0, "", false,
       "U-File: Translation ERRORS!\n"},
      {"U-File: Translation ERROR\n  ERROR:  not a U-File\n", 3, "full", 0, "", false, "U-File: Translation ERRORS!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.report) + " / " + std::to_string(c.skeldornExit) + " " + c.skeldornOutputs + " / " +
                 std::to_string(c.brenquadExit));
    ::setenv("STUB_SKELDORN_REPORT", c.report, 1);
    ::setenv("STUB_SKELDORN_EXIT", std::to_string(c.skeldornExit).c_str(), 1);
    ::setenv("STUB_SKELDORN_OUTPUTS", c.skeldornOutputs, 1);
    ::setenv("STUB_BRENQUAD_EXIT", std::to_string(c.brenquadExit).c_str(), 1);
    ::setenv("STUB_BRENQUAD_STDERR", c.brenquadSaid, 1);
    std::error_code ec;
    fs::remove(this->log, ec);
    fs::remove_all(dir / "out", ec);
    fs::create_directories(dir / "out");
    LaunchLog log;
    C_ConvLauncher l;
    l.Start({Job()}, Options(true), log.Hooks(nullptr));
    RunLauncher(l);
    EXPECT_TRUE(l.completed);
    EXPECT_EQ(l.stepFailed, !c.rinexOk);  // a warning is no failure
    EXPECT_TRUE(log.Has(c.logged));
    EXPECT_EQ(log.Has("RINEX Conversion: OK.\n"), c.rinexOk);
    EXPECT_EQ(fs::exists(Out("PQRS077A.19O")), c.rinexOk);
    EXPECT_EQ(Runs().size(), c.rinexOk ? 2u : 1u);
  }
  for (const char* k : {"STUB_SKELDORN_REPORT", "STUB_SKELDORN_EXIT", "STUB_SKELDORN_OUTPUTS", "STUB_BRENQUAD_EXIT",
                        "STUB_BRENQUAD_STDERR"})
    ::unsetenv(k);
}

TEST_F(LauncherFixture, LaunchFailureAndRefusedNamesAndDrelkStopsAtTheFirstError) {
  ConvLauncherOptions o = Options(true);
  o.unpackerPath = dir / "bin" / "NoSuchProgram";
  LaunchLog log;
  C_ConvLauncher l;
  l.Start({Job(), Job("../UPQRSA19.077"), Job("UPQR/A19.077")}, o, log.Hooks(nullptr));
  EXPECT_EQ(l.JobCount(), 1);
  RunLauncher(l);
  EXPECT_TRUE(log.Has(" ERROR ATTEMPTING TO LAUNCH COMMAND"));
  EXPECT_TRUE(log.Has("U-File: Translation ERRORS!\n"));
  EXPECT_TRUE(log.Has("RINEX Conversion: ERRORS.\n"));  // no B-file: the converter fails
  EXPECT_TRUE(l.completed);

  // Drelk: scratch directories, -XP, and a failed unpacker ends the file at once.
  fs::create_directories(dir / "raw");
  fs::create_directories(dir / "rnx");
  fs::create_directories(dir / "uf");
  ConvLauncherOptions d = Options(true);
  d.variant = LauncherVariant::Drelk;
  d.uFileDir = (dir / "uf").string();
  d.rawDir = (dir / "raw").string();
  d.rinexDir = (dir / "rnx").string();
  fs::remove(log.lines.empty() ? fs::path() : fs::path());
  std::error_code ec;
  fs::remove(this->log, ec);
  C_PostCmdMgr mgr(PostCmdConfig::DrelkFile());
  l.Start({Job()}, d, log.Hooks(&mgr));
  RunLauncher(l);
  EXPECT_TRUE(l.success);
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].args[5], (dir / "raw").string());
  EXPECT_EQ(runs[1].args[0], "-XP");
  EXPECT_EQ(runs[1].cwd, (dir / "rnx").string());
  EXPECT_EQ(mgr.Context().rawOutPath, (dir / "raw").string() + "/");

  ::setenv("STUB_SKELDORN_EXIT", "2", 1);
  fs::remove(this->log, ec);
  l.Start({Job()}, d, log.Hooks(&mgr));
  RunLauncher(l);
  EXPECT_FALSE(l.success);
  EXPECT_TRUE(l.error);
  EXPECT_EQ(Runs().size(), 1u);
}

// Drelk judges a file by what its children wrote and said: a warning status with every
// output there is a success that keeps its warnings; a cut end holds the file back; a
// failure says what happened and whose fault it was (the U-file's or the machine's).
TEST_F(LauncherFixture, DrelkJudgesAFileByItsOutputsAndWhatItsChildrenSaid) {
  for (const char* dirName : {"raw", "rnx", "uf"}) fs::create_directories(dir / dirName);
  ConvLauncherOptions d = Options(true);
  d.variant = LauncherVariant::Drelk;
  d.uFileDir = (dir / "uf").string();
  d.rawDir = (dir / "raw").string();
  d.rinexDir = (dir / "rnx").string();
  d.childErrorDir = dir.string();
  struct Case {
    const char* report;
    const char* said;
    int exit;
    const char* convExit;
    const char* convOutputs;
    const char* convSaid;
    bool ok;
    ConvFault fault;
    const char* reasonOrWarning;  // in the reason when it failed, in a warning when not
  } cases[] = {
      {"U-File: No Translation Errors\n", "", 0, "0", "full", "", true, ConvFault::None, ""},
      {"U-File: Translation WARNING\n  WARNING:  1 damaged record skipped\n", "Skeldorn: Warning: 1 damaged record\n", 3,
       "0", "full", "", true, ConvFault::None, "1 damaged record skipped"},
      {"U-File: No Translation Errors\n", "", 0, "3", "full", "Brenquad: B-File Records Skipped\n2 epochs are repeated\n",
       true, ConvFault::None, "Brenquad: B-File Records Skipped 2 epochs are repeated"},
      {"U-File: Translation WARNING\n  WARNING:  U-File ends inside a sector: the last holds 100 of 512 bytes\n", "", 3,
       "0", "full", "", false, ConvFault::CutEnd, "ends inside a sector"},
      {"U-File: Translation WARNING\n  WARNING:  1 damaged record skipped\n",
       "Skeldorn: Warning: The U-File ends inside a record: 20 bytes of 64 are there.\n", 3, "0", "full", "", false,
       ConvFault::CutEnd, "incomplete"},
      {"U-File: Translation ERROR\n", "Not a U-File: no sector holds a time\n", 1, "0", "full", "", false,
       ConvFault::UFile, "exit status 1: Not a U-File: no sector holds a time"},
      {"U-File: Translation ERROR\n  ERROR:  cannot write\n",
       "Skeldorn: ALERT: A default set of parameters will be used and written the file Skeldorn.INI.\n"
       "Skeldorn: ALERT: Cannot write output file: /x/BPQRSA19.077 (No space left on device)\n",
       1, "0", "full", "", false, ConvFault::Machine, "(No space left on device)"},
      {"U-File: No Translation Errors\n", "", 0, "3", "none", "", false, ConvFault::UFile,
       "Brenquad did not write its observation and navigation files"},
      {"U-File: No Translation Errors\n", "", 0, "1", "full", "Brenquad: Write failed\n", false, ConvFault::UFile,
       "Brenquad wrote the observation and navigation files but failed; exit status 1: Brenquad: Write failed"},
      {"U-File: No Translation Errors\n", "", 0, "9", "full", "", false, ConvFault::Machine, "exit status 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.report) + " / " + c.said + " / Brenquad " + c.convExit + " " + c.convOutputs);
    ::setenv("STUB_SKELDORN_REPORT", c.report, 1);
    ::setenv("STUB_SKELDORN_STDERR", c.said, 1);
    ::setenv("STUB_SKELDORN_EXIT", std::to_string(c.exit).c_str(), 1);
    ::setenv("STUB_BRENQUAD_EXIT", c.convExit, 1);
    ::setenv("STUB_BRENQUAD_OUTPUTS", c.convOutputs, 1);
    ::setenv("STUB_BRENQUAD_STDERR", c.convSaid, 1);
    C_PostCmdMgr mgr(PostCmdConfig::DrelkFile());
    LaunchLog log;
    C_ConvLauncher l;
    l.Start({Job()}, d, log.Hooks(&mgr));
    RunLauncher(l);
    EXPECT_EQ(l.success, c.ok);
    EXPECT_EQ(l.error, !c.ok);
    EXPECT_EQ(l.fault, c.fault);
    if (c.ok) {
      std::string all;
      for (const std::string& w : l.warnings) all += w + "\n";
      EXPECT_NE(all.find(c.reasonOrWarning), std::string::npos) << all;
      if (*c.reasonOrWarning) {
        EXPECT_TRUE(log.Has("WARNING: "));
      }
      EXPECT_TRUE(l.failureReason.empty()) << l.failureReason;
    } else {
      EXPECT_NE(l.failureReason.find(c.reasonOrWarning), std::string::npos) << l.failureReason;
      EXPECT_TRUE(log.Has(l.failureReason));
      // The unpacker's note about its own settings file is not a reason.
      EXPECT_EQ(l.failureReason.find("default set of parameters"), std::string::npos) << l.failureReason;
      EXPECT_EQ(l.failureReason.find("no observation and navigation files"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(dir / "Skeldorn.err"));
    EXPECT_FALSE(fs::exists(dir / "Brenquad.err"));
  }
  for (const char* k : {"STUB_BRENQUAD_EXIT", "STUB_BRENQUAD_OUTPUTS", "STUB_BRENQUAD_STDERR"}) ::unsetenv(k);

  // A converter that cannot be started is the machine's fault.
  ::setenv("STUB_SKELDORN_REPORT", "U-File: No Translation Errors\n", 1);
  ::setenv("STUB_SKELDORN_STDERR", "", 1);
  ::setenv("STUB_SKELDORN_EXIT", "0", 1);
  d.converterPath = dir / "bin" / "NoSuchBrenquad";
  C_PostCmdMgr mgr(PostCmdConfig::DrelkFile());
  LaunchLog log;
  C_ConvLauncher l;
  l.Start({Job()}, d, log.Hooks(&mgr));
  RunLauncher(l);
  EXPECT_TRUE(l.error);
  EXPECT_EQ(l.fault, ConvFault::Machine);
  EXPECT_NE(l.failureReason.find("could not be started"), std::string::npos) << l.failureReason;
}

// A U-file named in lower case: the unpacker writes its outputs with the session letter in
// upper case, and the launcher finds them under those names; the context keeps the
// U-file's own name.
TEST_F(LauncherFixture, LowerCaseUFileNamesFollowTheUnpackersNames) {
  for (const char* dirName : {"raw", "rnx", "uf"}) fs::create_directories(dir / dirName);
  ConvLauncherOptions d = Options(true);
  d.variant = LauncherVariant::Drelk;
  d.uFileDir = (dir / "uf").string();
  d.rawDir = (dir / "raw").string();
  d.rinexDir = (dir / "rnx").string();
  C_PostCmdMgr mgr(PostCmdConfig::DrelkFile());
  LaunchLog log;
  C_ConvLauncher l;
  l.Start({Job("upqrsa19.077")}, d, log.Hooks(&mgr));
  RunLauncher(l);
  EXPECT_TRUE(l.success);
  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].args[1], (dir / "uf" / "upqrsa19.077").string());
  EXPECT_EQ(runs[0].args[3], "pqrsA19.077");
  EXPECT_TRUE(fs::exists(dir / "rnx" / "pqrs077A.19O"));
  EXPECT_EQ(mgr.Context().uFileName, "upqrsa19.077");
  EXPECT_EQ(mgr.Context().bFileName, "BpqrsA19.077");
}

TEST_F(LauncherFixture, CancelReapsTheChild) {
  ::setenv("STUB_SKELDORN_SLEEP_MS", "400", 1);
  LaunchLog log;
  C_ConvLauncher l;
  l.Start({Job()}, Options(false), log.Hooks(nullptr));
  l.Tick();
  const pid_t pid = l.Child().Pid();
  ASSERT_GT(pid, 0);
  l.Cancel();
  EXPECT_TRUE(l.cancelled);
  EXPECT_FALSE(l.completed);
  EXPECT_FALSE(l.busy);
  EXPECT_TRUE(WaitUntil([&] { return ProcessGone(pid); }));
}

// A conversion cut short, whose unpacker is still writing when the program ends: the child
// is ended with it, and the hidden part file it held open goes; another hidden file in the
// same directory, not the child's, stays.
TEST_F(LauncherFixture, ChildCutShortIsEndedWithItsOwnerAndItsPartFileGoes) {
  ::setenv("STUB_SKELDORN_SLEEP_MS", "60000", 1);
  ::setenv("STUB_SKELDORN_PART", "1", 1);
  const fs::path part = Out(".BPQRSA19.077.stub01.part");
  const fs::path other = Out(".BPQRSA19.077.other1.part");
  std::ofstream(other) << "not the child's\n";
  pid_t pid = -1;
  {
    LaunchLog log;
    C_ConvLauncher l;
    l.Start({Job()}, Options(true), log.Hooks(nullptr));
    l.Tick();
    pid = l.Child().Pid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(part); }));
    l.Cancel();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(ProcessGone(pid));  // a Cancel lets it run on
    EXPECT_TRUE(fs::exists(part));
  }
  EXPECT_TRUE(ProcessGone(pid));
  EXPECT_FALSE(fs::exists(part));
  EXPECT_TRUE(fs::exists(other));
  ::unsetenv("STUB_SKELDORN_SLEEP_MS");
  ::unsetenv("STUB_SKELDORN_PART");
}
