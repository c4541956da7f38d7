// One cycle over a tree of generated U-files with the real Skeldorn and Brenquad: every
// U-file filed, its raw and RINEX files in their translated directories, the RINEX read
// by rnx2rtkp, the post-convert command run with the final paths, the scratch empty.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>

#include "batch/CycleFakes.h"
#include "batch/Drelkpost.h"
#include "platform/Clock.h"
#include "support/Spawn.h"
#include "ufilegen/Ufilegen.h"

using namespace batchtest;

namespace {

const std::string kBin = SUITE_BIN_DIR;

std::vector<std::vector<std::string>> ReadStubLog(const fs::path& p) {
  std::vector<std::vector<std::string>> runs;
  std::ifstream in(p);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::string cur;
    for (char c : line) {
      if (c == '\x1f') {
        f.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    f.push_back(cur);
    runs.push_back(f);
  }
  return runs;
}

TEST(DrelkEndToEnd, TreeOfUFilesWithTheRealPrograms) {
  ASSERT_TRUE(fs::exists(kBin + "/Skeldorn") && fs::exists(kBin + "/Brenquad")) << "build the programs";
  // A short root: the post-convert command's expansion stays within its 255 characters.
  char tmpl[] = "/tmp/dre2eXXXXXX";
  const fs::path d = ::mkdtemp(tmpl);
  struct U {
    const char* rel;
    const char* site;
    char session;
    double start;
  } us[] = {{"UKLB1A26.349", "KLB1", 'A', 302400},
            {"UKLB2B26.350", "KLB2", 'B', 388800},
            {"deeper/UXYZ0A26.351", "XYZ0", 'A', 475200}};
  for (const U& u : us) {
    ufg::Options o;
    o.site = u.site;
    o.session = u.session;
    o.startTime = u.start;
    o.model = ufg::SatModel::Standard;
    o.interval = 30;
    o.duration = 1800;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(ufg::Generate(o, bytes));
    WriteBytes(d / "in" / u.rel, std::string(bytes.begin(), bytes.end()));
  }
  const std::string originals[] = {ReadBytes(d / "in" / us[0].rel), ReadBytes(d / "in" / us[1].rel),
                                   ReadBytes(d / "in" / us[2].rel)};
  ResetBatchSettings();
  SetScratchDir((d / "scratch").string());
  SetSearchDelay(1);
  SetAutoRinex(1, 0, 900);
  BatchSettingsRec& s = BatchSettings();
  s.numDir = 1;
  s.dirs[0] = {(d / "in").string(), (d / "rnx/$YYYYS$/$DDDS$").string(), (d / "bes/$SSSS$").string(),
               (d / "done/$SSSS$").string()};
  SetEnablePostCnvtCmd(1);
  SetNumPostDldCmd(1);
  SetPostCommand(0, PostCommandRec{"\"" + kBin + "/stubchild\" $FPUF$ $FPBF$ $FPRXOF$ $SSSS$", "", 1, 1, 0});
  const fs::path stubLog = d / "stub.log";
  ::setenv("STUBCHILD_LOG", stubLog.c_str(), 1);

  FakeHost host;
  C_PostCnvtMgr mgr;
  ConfigurePostCnvtMgr(
      mgr, true, false, [&](const std::string& t) { host.SetTaskAlert(9, 2, 15000, true, t); },
      [&](bool, const std::string& t) { host.Log(t); }, {}, kBin);
  C_CyclePostCmds post(mgr);
  C_DrelkConversion conv(kBin, &mgr, [&](const std::string& t, bool) { host.Log(t); });
  C_DrelkRunner runner(mgr, [&](const std::string& t) { host.SetTaskAlert(9, 3, 30000, true, t); });
  C_UFileCycle cycle(host, conv, runner, post, CycleConfig{kBin, (d / "DRELK.RXH").string()});
  host.cycle = &cycle;
  ASSERT_TRUE(RunCyclesHeadless(cycle, conv, runner, 1, 120000));
  std::string alerts;
  for (const auto& a : host.alerts) alerts += a.text + "\n";
  EXPECT_TRUE(host.alerts.empty()) << alerts;

  const auto runs = ReadStubLog(stubLog);
  ASSERT_EQ(runs.size(), 3u);
  int i = 0;
  for (const U& u : us) {
    SCOPED_TRACE(u.rel);
    const std::string name = fs::path(u.rel).filename().string();
    const fs::path filed = d / "done" / u.site / name;
    EXPECT_EQ(ReadBytes(filed), originals[i]);
    EXPECT_FALSE(fs::exists(d / "in" / u.rel));
    for (char c : {'B', 'E', 'S'}) EXPECT_GT(fs::file_size(d / "bes" / u.site / (c + name.substr(1))), 0u);
    // The post-convert command saw the final places.
    const auto& r = runs[static_cast<std::size_t>(i)];
    ASSERT_GE(r.size(), 6u);
    EXPECT_EQ(r[2], filed.string());
    EXPECT_EQ(r[3], (d / "bes" / u.site / ("B" + name.substr(1))).string());
    EXPECT_EQ(r[5], u.site);
    const fs::path obs = r[4];
    EXPECT_EQ(obs.parent_path().parent_path().parent_path(), d / "rnx");
    ASSERT_TRUE(fs::exists(obs)) << obs;
    fs::path nav = obs;
    nav.replace_extension(obs.extension().string().substr(0, 3) + "N");
    ASSERT_TRUE(fs::exists(nav)) << nav;
    const fs::path conf = d / "spp.conf";
    std::ofstream(conf) << "pos1-posmode =single\npos1-navsys =1\npos1-sateph =brdc\nout-solformat =xyz\n";
    const fs::path pos = d / (name + ".pos");
    ASSERT_EQ(testsupport::SpawnAndWait({"rnx2rtkp", "-k", conf.string(), "-o", pos.string(), obs.string(), nav.string()},
                                        {}, true, true),
              0);
    std::ifstream in(pos);
    std::string line;
    int fixes = 0;
    while (std::getline(in, line))
      if (!line.empty() && line[0] != '%') ++fixes;
    EXPECT_GT(fixes, 10);
    ++i;
  }
  EXPECT_TRUE(ListRegularFiles((d / "scratch" / "BES").string()).empty());
  EXPECT_TRUE(ListRegularFiles((d / "scratch" / "RNX").string()).empty());
  ::unsetenv("STUBCHILD_LOG");
  fs::remove_all(d);
}

// The real programs under the cycle, with the test clock for the settle period and the
// search delay (the children run in real time).
struct RealRig {
  fs::path d;
  FakeHost host;
  C_PostCnvtMgr mgr;
  std::unique_ptr<C_CyclePostCmds> post;
  std::unique_ptr<C_DrelkConversion> conv;
  std::unique_ptr<C_DrelkRunner> runner;
  std::unique_ptr<C_UFileCycle> cycle;
  explicit RealRig(const fs::path& root) : d(root) {
    plat::testclock::Enable();
    ResetBatchSettings();
    SetScratchDir((d / "scratch").string());
    SetSearchDelay(1);
    SetAutoRinex(1, 0, 900);
    ConfigurePostCnvtMgr(
        mgr, true, false, [this](const std::string& t) { host.SetTaskAlert(9, 2, 15000, true, t); },
        [this](bool, const std::string& t) { host.Log(t); }, {}, kBin);
    post = std::make_unique<C_CyclePostCmds>(mgr);
    conv = std::make_unique<C_DrelkConversion>(kBin, &mgr, [this](const std::string& t, bool) { host.Log(t); });
    runner = std::make_unique<C_DrelkRunner>(mgr, [this](const std::string& t) { host.SetTaskAlert(9, 3, 30000, true, t); });
    cycle = std::make_unique<C_UFileCycle>(host, *conv, *runner, *post, CycleConfig{kBin, (d / "DRELK.RXH").string()});
    host.cycle = cycle.get();
  }
  ~RealRig() {
    cycle.reset();
    plat::testclock::Disable();
  }
  void Entry(const std::string& in, const std::string& rnx, const std::string& bes, const std::string& proc) {
    BatchSettingsRec& s = BatchSettings();
    s.dirs[static_cast<std::size_t>(s.numDir++)] = {in, rnx, bes, proc};
  }
  bool Cycles(int n, const std::function<void()>& eachTick = {}) {
    return RunCyclesHeadless(*cycle, *conv, *runner, n, 120000, eachTick);
  }
  std::string Log() const {
    std::string all;
    for (const auto& l : host.logs) all += l;
    return all;
  }
  int Count(const std::string& part) const {
    const std::string all = Log();
    int n = 0;
    for (std::size_t p = all.find(part); p != std::string::npos; p = all.find(part, p + 1)) ++n;
    return n;
  }
};

std::string Generate(const char* site, char session, double duration, double interval, std::size_t* epochs = nullptr) {
  ufg::Options o;
  o.site = site;
  o.session = session;
  o.duration = duration;
  o.interval = interval;
  std::vector<std::uint8_t> bytes;
  ufg::Truth truth;
  EXPECT_TRUE(ufg::Generate(o, bytes, &truth));
  if (epochs) *epochs = truth.epochs.size();
  return std::string(bytes.begin(), bytes.end());
}

fs::path ShortRoot() {
  char tmpl[] = "/tmp/dre2eXXXXXX";
  return ::mkdtemp(tmpl);
}

TEST(DrelkEndToEnd, SlowlyWrittenUFileIsFiledWholeWithEveryEpoch) {
  const fs::path d = ShortRoot();
  RealRig rig(d);
  rig.Entry((d / "in").string(), (d / "rnx").string(), (d / "bes").string(), (d / "done").string());
  std::size_t epochs = 0;
  const std::string whole = Generate("KLB1", 'A', 1800, 1, &epochs);
  ASSERT_GT(whole.size(), 100000u);
  fs::create_directories(d / "in");
  const fs::path u = d / "in" / "UKLB1A26.349";
  // 8 KiB every 0.5 s, as cp, scp or curl write.
  std::size_t written = 0;
  std::int64_t next = plat::MonoMs();
  auto writer = [&] {
    while (written < whole.size() && plat::MonoMs() >= next) {
      const std::size_t n = std::min<std::size_t>(8192, whole.size() - written);
      std::ofstream(u, std::ios::binary | std::ios::app).write(whole.data() + written, static_cast<long>(n));
      written += n;
      next += 500;
    }
  };
  writer();
  const std::int64_t writeTime = static_cast<std::int64_t>(whole.size() / 8192 + 1) * 500;
  ASSERT_TRUE(rig.Cycles(static_cast<int>(writeTime / 60000) + 3, writer)) << rig.Log();
  ASSERT_EQ(written, whole.size());
  EXPECT_TRUE(ReadBytes(d / "done" / "UKLB1A26.349") == whole) << rig.Log();
  EXPECT_EQ(rig.Count("**** BEGIN CONVERSION OF UKLB1A26.349 ****"), 1) << rig.Log();
  EXPECT_GE(rig.Count("UKLB1A26.349: still being written"), 1);
  EXPECT_EQ(CountRinexEpochs(d / "rnx" / "KLB1349A.26O"), static_cast<long>(epochs));
  EXPECT_EQ(rig.Count("RINEX observation file KLB1349A.26O: " + std::to_string(epochs) + " epochs."), 1) << rig.Log();
  fs::remove_all(d);
}

// A writer that stops for 30 s on a sector boundary (a download broken off at a block) has
// its part converted, but a cut record is a lost record: the part is never filed, and the
// file is filed whole, with every epoch, once the writer has finished.
TEST(DrelkEndToEnd, WriterPausingOnASectorBoundaryNeverHasItsPartFiled) {
  const fs::path d = ShortRoot();
  RealRig rig(d);
  rig.Entry((d / "in").string(), (d / "rnx").string(), (d / "bes").string(), (d / "done").string());
  std::size_t epochs = 0;
  const std::string whole = Generate("KLB1", 'A', 1800, 1, &epochs);
  fs::create_directories(d / "in");
  const fs::path u = d / "in" / "UKLB1A26.349";
  const std::size_t pause = whole.size() * 2 / 5 / 512 * 512;
  std::size_t written = 0;
  std::int64_t next = plat::MonoMs();
  bool partFiled = false;
  auto writer = [&] {
    while (written < whole.size() && plat::MonoMs() >= next) {
      // The part lands at once, as the first cycle begins; then 8 KiB every 0.5 s.
      const std::size_t n = written == 0 ? pause : std::min<std::size_t>(8192, whole.size() - written);
      std::ofstream(u, std::ios::binary | std::ios::app).write(whole.data() + written, static_cast<long>(n));
      written += n;
      next += written == pause ? 30000 : 500;
    }
    std::error_code ec;
    if (fs::exists(d / "done" / "UKLB1A26.349", ec) && ReadBytes(d / "done" / "UKLB1A26.349") != whole) partFiled = true;
  };
  writer();
  ASSERT_TRUE(rig.Cycles(3, writer)) << rig.Log();
  ASSERT_EQ(written, whole.size());
  EXPECT_FALSE(partFiled) << rig.Log();
  EXPECT_GE(rig.Count("**** BEGIN CONVERSION OF UKLB1A26.349 ****"), 2) << rig.Log();
  EXPECT_GE(rig.Count("U-File ends inside a record:"), 1) << rig.Log();
  EXPECT_TRUE(ReadBytes(d / "done" / "UKLB1A26.349") == whole) << rig.Log();
  EXPECT_EQ(CountRinexEpochs(d / "rnx" / "KLB1349A.26O"), static_cast<long>(epochs));
  fs::remove_all(d);
}

TEST(DrelkEndToEnd, InboxBelowAnOutputTreeAndALowerCaseName) {
  const fs::path d = ShortRoot();
  RealRig rig(d);
  // The output texts' literal part (d) is a parent of the inbox.
  rig.Entry((d / "in").string(), (d / "$SSSS$/rnx").string(), (d / "$SSSS$/bes").string(), (d / "$SSSS$/done").string());
  WriteBytes(d / "in" / "sub" / "UKLB1A26.349", Generate("KLB1", 'A', 600, 30));
  const std::string lower = Generate("KLB2", 'B', 600, 30);
  WriteBytes(d / "in" / "uklb2b26.350", lower);
  ASSERT_TRUE(rig.Cycles(1)) << rig.Log();
  EXPECT_TRUE(fs::exists(d / "KLB1" / "done" / "UKLB1A26.349")) << rig.Log();
  EXPECT_TRUE(fs::exists(d / "KLB1" / "rnx" / "KLB1349A.26O"));
  EXPECT_TRUE(ReadBytes(d / "klb2" / "done" / "uklb2b26.350") == lower) << rig.Log();
  EXPECT_GT(fs::file_size(d / "klb2" / "bes" / "Bklb2B26.350"), 0u);
  EXPECT_GT(CountRinexEpochs(d / "klb2" / "rnx" / "klb2350B.26O"), 10);
  EXPECT_TRUE(rig.host.alerts.empty()) << rig.host.alerts[0].text;
  fs::remove_all(d);
}

TEST(DrelkEndToEnd, BadUFilesAreConvertedOnceUntilTheyChange) {
  const fs::path d = ShortRoot();
  RealRig rig(d);
  rig.Entry((d / "in").string(), (d / "rnx").string(), (d / "bes").string(), (d / "done").string());
  WriteBytes(d / "in" / "UGARBA26.349", std::string(5000, 'x'));
  WriteBytes(d / "in" / "UZEROA26.349", "");
  WriteBytes(d / "in" / "UTEXTA26.349", "this is a text file\nnamed like a U-file\n");
  WriteBytes(d / "in" / "UKLB1A26.349", Generate("KLB1", 'A', 300, 30));
  ASSERT_TRUE(rig.Cycles(3)) << rig.Log();
  for (const char* bad : {"UGARBA26.349", "UZEROA26.349", "UTEXTA26.349"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(rig.Count(std::string("**** BEGIN CONVERSION OF ") + bad), 1);
    EXPECT_EQ(rig.Count(std::string(bad) + " FAILED: Skeldorn"), 1) << rig.Log();
    EXPECT_TRUE(fs::exists(d / "in" / bad));
  }
  EXPECT_EQ(rig.Count("waits for the operator"), 3);
  EXPECT_TRUE(fs::exists(d / "done" / "UKLB1A26.349"));
  EXPECT_TRUE(ListRegularFiles((d / "bes").string()).size() >= 3u);
  // Changed, it is tried again, once.
  WriteBytes(d / "in" / "UGARBA26.349", std::string(6000, 'y'));
  ASSERT_TRUE(rig.Cycles(2)) << rig.Log();
  EXPECT_EQ(rig.Count("**** BEGIN CONVERSION OF UGARBA26.349"), 2);
  EXPECT_EQ(rig.Count("**** BEGIN CONVERSION OF UZEROA26.349"), 1);
  fs::remove_all(d);
}

// Data with a flaw the children skip is filed, with each warning in the log and the
// indicator at warning level.
void ExpectFiledWithWarnings(const std::string& name, const std::string& bytes, const std::string& warning) {
  const fs::path d = ShortRoot();
  RealRig rig(d);
  rig.Entry((d / "in").string(), (d / "rnx").string(), (d / "bes").string(), (d / "done").string());
  WriteBytes(d / "in" / name, bytes);
  ASSERT_TRUE(rig.Cycles(1)) << rig.Log();
  EXPECT_TRUE(fs::exists(d / "done" / name)) << rig.Log();
  EXPECT_TRUE(rig.host.HasAlert(11, "U-File " + name + " was converted with warnings")) << rig.Log();
  EXPECT_EQ(rig.Count(name + " FAILED"), 0);
  EXPECT_GE(rig.Count("    WARNING: "), 1) << rig.Log();
  EXPECT_GE(rig.Count(warning), 1) << rig.Log();
  const std::string rnx = name.substr(1, 4) + name.substr(9, 3) + name.substr(5, 1) + "." + name.substr(6, 2) + "O";
  EXPECT_GT(CountRinexEpochs(d / "rnx" / rnx), 10);
  for (const AlertRec& a : rig.host.alerts) {
    if (a.slot == 11) {
      EXPECT_EQ(a.level, 2) << a.text;
    }
  }
  fs::remove_all(d);
}

// Epochs recorded twice: the converter skips the repeats (its warning status).
TEST(DrelkEndToEnd, UFileWithRepeatedEpochsIsFiledWithItsWarnings) {
  const std::string once = Generate("TWCE", 'A', 600, 30);
  ExpectFiledWithWarnings("UTWCEA26.349", once + once, "Brenquad:");
}

// One damaged record: the unpacker skips it (its warning status).
TEST(DrelkEndToEnd, UFileWithADamagedRecordIsFiledWithItsWarnings) {
  ufg::Options o;
  o.site = "DMGD";
  o.session = 'A';
  o.duration = 600;
  o.interval = 30;
  o.corruptRecord = 40;
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(ufg::Generate(o, bytes));
  ExpectFiledWithWarnings("UDMGDA26.349", std::string(bytes.begin(), bytes.end()), "damaged record");
}

// A processed directory that cannot be made for one cycle: the U-file is not held against
// it, the fault is logged once, and the next cycle files it.
TEST(DrelkEndToEnd, BlockedProcessedDirectoryIsTriedAgainAtTheNextCycle) {
  const fs::path d = ShortRoot();
  RealRig rig(d);
  rig.Entry((d / "in").string(), (d / "rnx").string(), (d / "bes").string(), (d / "done" / "sub").string());
  WriteBytes(d / "in" / "UKLB1A26.349", Generate("KLB1", 'A', 300, 30));
  WriteBytes(d / "done", "a file where the directory should be");
  ASSERT_TRUE(rig.Cycles(2)) << rig.Log();
  EXPECT_TRUE(fs::exists(d / "in" / "UKLB1A26.349"));
  EXPECT_EQ(rig.Count("**** BEGIN CONVERSION OF UKLB1A26.349"), 2) << rig.Log();
  EXPECT_EQ(rig.Count("tried again at the next cycle"), 1) << rig.Log();
  EXPECT_EQ(rig.Count("FAILED"), 0) << rig.Log();
  fs::remove(d / "done");
  ASSERT_TRUE(rig.Cycles(1)) << rig.Log();
  EXPECT_TRUE(fs::exists(d / "done" / "sub" / "UKLB1A26.349")) << rig.Log();
  EXPECT_GT(CountRinexEpochs(d / "rnx" / "KLB1349A.26O"), 5);
  fs::remove_all(d);
}

// An inbox folder named like an output leaf, beside an output pattern whose mnemonic could
// not have made the inbox's name: it is searched.
TEST(DrelkEndToEnd, InboxFolderNamedLikeAnOutputLeafIsSearched) {
  const fs::path d = ShortRoot();
  RealRig rig(d);
  rig.Entry((d / "in").string(), (d / "$SSSS$" / "rnx").string(), (d / "$SSSS$" / "raw").string(),
            (d / "$SSSS$" / "done").string());
  WriteBytes(d / "in" / "raw" / "UKLB1A26.349", Generate("KLB1", 'A', 300, 30));
  ASSERT_TRUE(rig.Cycles(1)) << rig.Log();
  EXPECT_TRUE(fs::exists(d / "KLB1" / "done" / "UKLB1A26.349")) << rig.Log();
  EXPECT_GT(fs::file_size(d / "KLB1" / "raw" / "BKLB1A26.349"), 0u);
  EXPECT_EQ(rig.Count("leaves out"), 0) << rig.Log();
  fs::remove_all(d);
}

// Killed (SIGKILL) after a U-file was filed and before its post-convert command ran; the
// restarted cycle runs the command once, with the filed paths.
TEST(DrelkEndToEnd, CommandsDueAtASigkillRunOnceAfterTheRestart) {
  const fs::path d = ShortRoot();
  WriteBytes(d / "in" / "UKLB1A26.349", Generate("KLB1", 'A', 300, 30));
  const fs::path stubLog = d / "stub.log";
  auto setUp = [&](RealRig& rig) {
    rig.Entry((d / "in").string(), (d / "rnx").string(), (d / "bes").string(), (d / "done").string());
    SetEnablePostCnvtCmd(1);
    SetNumPostDldCmd(2);
    SetPostCommand(0, PostCommandRec{"\"" + kBin + "/stubchild\" first $FPUF$", "", 1, 1, 0});
    SetPostCommand(1, PostCommandRec{"\"" + kBin + "/stubchild\" second $FPRXOF$", "", 1, 1, 0});
  };
  ::setenv("STUBCHILD_LOG", stubLog.c_str(), 1);
  const pid_t pid = ::fork();
  if (pid == 0) {
    RealRig rig(d);
    setUp(rig);
    SetMoveStepHook([](const char* step, const std::string& target) {
      if (std::string(step) == "renamed" && fs::path(target).filename() == "UKLB1A26.349") ::raise(SIGKILL);
    });
    rig.Cycles(1);
    ::_exit(3);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_TRUE(fs::exists(d / "done" / "UKLB1A26.349"));
  EXPECT_FALSE(fs::exists(stubLog));
  {
    RealRig rig(d);
    setUp(rig);
    ASSERT_TRUE(rig.Cycles(2)) << rig.Log();
    EXPECT_EQ(rig.Count("DRELK ended before the post-convert commands of " + (d / "done" / "UKLB1A26.349").string()), 1)
        << rig.Log();
  }
  const auto runs = ReadStubLog(stubLog);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0][2], "first");
  EXPECT_EQ(runs[0][3], (d / "done" / "UKLB1A26.349").string());
  EXPECT_EQ(runs[1][2], "second");
  EXPECT_EQ(runs[1][3], (d / "rnx" / "KLB1349A.26O").string());
  EXPECT_FALSE(fs::exists(d / "scratch" / "Postcmds.due"));
  ::unsetenv("STUBCHILD_LOG");
  fs::remove_all(d);
}

// Killed by its own second command: after the restart neither the first nor the second
// command runs again (a command is started at most once); the third runs, once.
TEST(DrelkEndToEnd, CommandsStartedBeforeAKillAreNotStartedAgain) {
  const fs::path d = ShortRoot();
  WriteBytes(d / "in" / "UKLB1A26.349", Generate("KLB1", 'A', 300, 30));
  const fs::path stubLog = d / "stub.log";
  auto setUp = [&](RealRig& rig) {
    rig.Entry((d / "in").string(), (d / "rnx").string(), (d / "bes").string(), (d / "done").string());
    SetEnablePostCnvtCmd(1);
    SetNumPostDldCmd(3);
    SetPostCommand(0, PostCommandRec{"\"" + kBin + "/stubchild\" first $UF$", "", 1, 1, 0});
    SetPostCommand(1, PostCommandRec{"/bin/sh -c \"kill -9 $$PPID\"", "", 1, 1, 0});
    SetPostCommand(2, PostCommandRec{"\"" + kBin + "/stubchild\" third $UF$", "", 1, 1, 0});
  };
  ::setenv("STUBCHILD_LOG", stubLog.c_str(), 1);
  const pid_t pid = ::fork();
  if (pid == 0) {
    RealRig rig(d);
    setUp(rig);
    rig.Cycles(1);
    ::_exit(3);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_EQ(ReadStubLog(stubLog).size(), 1u);
  {
    RealRig rig(d);
    setUp(rig);
    ASSERT_TRUE(rig.Cycles(1)) << rig.Log();
    EXPECT_EQ(rig.Count("The commands from number 3 on are started now."), 1) << rig.Log();
  }
  const auto runs = ReadStubLog(stubLog);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0][2], "first");
  EXPECT_EQ(runs[1][2], "third");
  EXPECT_EQ(runs[1][3], "UKLB1A26.349");
  ::unsetenv("STUBCHILD_LOG");
  fs::remove_all(d);
}

}  // namespace
