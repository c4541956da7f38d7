// One cycle over a tree of generated U-files with the real Skeldorn and Brenquad: every
// U-file filed, its raw and RINEX files in their translated directories, the RINEX read
// by rnx2rtkp, the post-convert command run with the final paths, the scratch empty.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>

#include "batch/CycleFakes.h"
#include "batch/RealRig.h"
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

// An upload command: the "server" is a directory that receives a copy of the RINEX
// observation file the command names.
void UploadCommand(const fs::path& server) {
  SetEnablePostCnvtCmd(1);
  SetNumPostDldCmd(1);
  SetPostCommand(0, PostCommandRec{"/bin/cp $FPRXOF$ \"" + server.string() + "\"", "", 1, 1, 0});
}

// An earlier run's met file stands under the name of this U-file's met file, which this
// U-file (no met data in its D-file) does not make: a command that names the met file by
// its full path gets a warning in the log and is not run with it.
TEST(DrelkEndToEnd, CommandNamingAMetFileThisFilingDidNotPlaceIsNotRun) {
  const fs::path d = ShortRoot();
  RealRig rig(d);
  rig.Entry((d / "in").string(), (d / "rnx").string(), (d / "bes").string(), (d / "done").string());
  WriteBytes(d / "rnx" / "KLB1349A.26M", "an earlier run's met file");
  WriteBytes(d / "in" / "UKLB1A26.349", Generate("KLB1", 'A', 300, 30));
  const fs::path stubLog = d / "stub.log";
  ::setenv("STUBCHILD_LOG", stubLog.c_str(), 1);
  SetEnablePostCnvtCmd(1);
  SetNumPostDldCmd(1);
  SetPostCommand(0, PostCommandRec{"\"" + kBin + "/stubchild\" $FPUF$ $FPRXMF$", "", 1, 1, 0});
  ASSERT_TRUE(rig.Cycles(1)) << rig.Log();
  ::unsetenv("STUBCHILD_LOG");
  EXPECT_TRUE(fs::exists(d / "done" / "UKLB1A26.349")) << rig.Log();
  EXPECT_TRUE(fs::exists(d / "rnx" / "KLB1349A.26O"));
  EXPECT_EQ(ReadBytes(d / "rnx" / "KLB1349A.26M"), "an earlier run's met file");
  const auto runs = ReadStubLog(stubLog);
  EXPECT_TRUE(runs.empty()) << runs[0][3];
  EXPECT_EQ(rig.Count("POST-CONVERT COMMAND WARNINGS ("), 1) << rig.Log();
  EXPECT_EQ(rig.Count("^Mnemonic does not agree with selected configuration."), 1) << rig.Log();
  fs::remove_all(d);
}

// A U-file that Skeldorn unpacks without errors but that holds no ephemeris has nothing to
// convert to RINEX: it is the operator's, refused once with the reason, and not converted
// again until it changes; no fault of the system is reported. A fault of the system after
// a whole unpack (the RINEX job file cannot be written: a directory of its name in the
// scratch directory) is the machine's and is tried again. Either way whatever the case of
// the U-file's name (Skeldorn names its outputs with the session in upper case).
TEST(DrelkEndToEnd, UFileWithoutEphemerisIsRefusedOnceForTheOperator) {
  const struct {
    const char* name;
    bool ephemerides;
  } rows[] = {{"UNOEPA26.349", false}, {"unoepa26.349", false}, {"unoepa26.349", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.name) +
                 (row.ephemerides ? ", the job file blocked" : ", no ephemeris"));
    const fs::path d = ShortRoot();
    RealRig rig(d);
    rig.Entry((d / "in").string(), (d / "rnx").string(), (d / "bes").string(),
              (d / "done").string());
    ufg::Options o;
    o.site = "NOEP";
    o.session = 'A';
    o.duration = 300;
    o.interval = 30;
    o.ephemerides_ = row.ephemerides;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(ufg::Generate(o, bytes));
    const std::string name = row.name;
    WriteBytes(d / "in" / name, std::string(bytes.begin(), bytes.end()));
    const fs::path blocked = d / "scratch" / "RNX" / (name.substr(1, 4) + "A349.RxH");
    if (row.ephemerides) fs::create_directories(blocked);
    ASSERT_TRUE(rig.Cycles(row.ephemerides ? 1 : 2)) << rig.Log();
    EXPECT_TRUE(fs::exists(d / "in" / name));
    EXPECT_FALSE(fs::exists(d / "done" / name));
    if (!row.ephemerides) {
      EXPECT_EQ(rig.Count("**** BEGIN CONVERSION OF " + name), 1) << rig.Log();
      EXPECT_EQ(rig.Count(name + " FAILED: Skeldorn found no ephemeris in it"), 1) << rig.Log();
      EXPECT_EQ(rig.Count("This is a fault of the system"), 0) << rig.Log();
      EXPECT_TRUE(rig.host.HasAlert(11, "Operator is expected to manually process this file."));
    } else {
      EXPECT_EQ(rig.Count("FAILED"), 0) << rig.Log();
      EXPECT_EQ(rig.Count("This is a fault of the system"), 1) << rig.Log();
      fs::remove_all(blocked);
      ASSERT_TRUE(rig.Cycles(1)) << rig.Log();
      EXPECT_TRUE(ReadBytes(d / "done" / name) == std::string(bytes.begin(), bytes.end()))
          << rig.Log();
    }
    fs::remove_all(d);
  }
}

// A processed directory that cannot be made for one cycle: the U-file is not held against
// it, the fault is logged once, no post-convert command runs until it is filed, and a
// later cycle files it and runs the command once.
TEST(DrelkEndToEnd, BlockedProcessedDirectoryIsTriedAgainAndRunsNoCommandUntilFiled) {
  const fs::path d = ShortRoot();
  RealRig rig(d);
  rig.Entry((d / "in").string(), (d / "rnx").string(), (d / "bes").string(), (d / "done" / "sub").string());
  WriteBytes(d / "in" / "UKLB1A26.349", Generate("KLB1", 'A', 300, 30));
  WriteBytes(d / "done", "a file where the directory should be");
  const fs::path stubLog = d / "stub.log";
  ::setenv("STUBCHILD_LOG", stubLog.c_str(), 1);
  SetEnablePostCnvtCmd(1);
  SetNumPostDldCmd(1);
  SetPostCommand(0, PostCommandRec{"\"" + kBin + "/stubchild\" $FPUF$ $FPRXOF$", "", 1, 1, 0});
  ASSERT_TRUE(rig.Cycles(2)) << rig.Log();
  EXPECT_TRUE(fs::exists(d / "in" / "UKLB1A26.349"));
  EXPECT_EQ(rig.Count("**** BEGIN CONVERSION OF UKLB1A26.349"), 2) << rig.Log();
  EXPECT_EQ(rig.Count("This is a fault of the system"), 1) << rig.Log();
  EXPECT_GE(rig.Count("No post-convert command is run for"), 2) << rig.Log();
  EXPECT_EQ(rig.Count("FAILED"), 0) << rig.Log();
  EXPECT_FALSE(fs::exists(stubLog));
  fs::remove(d / "done");
  ASSERT_TRUE(rig.Cycles(3)) << rig.Log();
  EXPECT_TRUE(fs::exists(d / "done" / "sub" / "UKLB1A26.349")) << rig.Log();
  EXPECT_GT(CountRinexEpochs(d / "rnx" / "KLB1349A.26O"), 5);
  const auto runs = ReadStubLog(stubLog);
  ASSERT_EQ(runs.size(), 1u) << rig.Log();
  EXPECT_EQ(runs[0][2], (d / "done" / "sub" / "UKLB1A26.349").string());
  EXPECT_EQ(runs[0][3], (d / "rnx" / "KLB1349A.26O").string());
  ::unsetenv("STUBCHILD_LOG");
  fs::remove_all(d);
}

// A shorter copy and one that differs within the common length, under the name of a filed
// U-file: neither is filed, and the upload command runs for neither, so the server keeps
// the filed set's RINEX.
TEST(DrelkEndToEnd, RefusedUFilesUnderAFiledNameRunNoPostConvertCommand) {
  const fs::path d = ShortRoot();
  RealRig rig(d);
  rig.Entry((d / "in").string(), (d / "rnx").string(), (d / "bes").string(), (d / "done").string());
  fs::create_directories(d / "server");
  UploadCommand(d / "server");
  const std::string whole = Generate("KLB1", 'A', 600, 30);
  WriteBytes(d / "in" / "UKLB1A26.349", whole);
  ASSERT_TRUE(rig.Cycles(1)) << rig.Log();
  const std::string served = ReadBytes(d / "server" / "KLB1349A.26O");
  ASSERT_FALSE(served.empty()) << rig.Log();
  ASSERT_EQ(served, ReadBytes(d / "rnx" / "KLB1349A.26O"));
  std::string differing = whole;
  differing[whole.size() / 2] ^= 0x55;
  for (const std::string& copy : {whole.substr(0, whole.size() * 9 / 10 / 512 * 512), differing}) {
    WriteBytes(d / "in" / "UKLB1A26.349", copy);
    // A part cut inside a record reaches the filing once its cut end has stood for the wait.
    fs::last_write_time(d / "in" / "UKLB1A26.349", fs::file_time_type::clock::now() - std::chrono::hours(2));
    ASSERT_TRUE(rig.Cycles(2)) << rig.Log();
    EXPECT_TRUE(ReadBytes(d / "done" / "UKLB1A26.349") == whole);
    EXPECT_EQ(ReadBytes(d / "server" / "KLB1349A.26O"), served);
    EXPECT_EQ(ReadBytes(d / "rnx" / "KLB1349A.26O"), served);
  }
  EXPECT_TRUE(rig.host.HasAlert(12, "larger than a file that is trying to replace it")) << rig.Log();
  EXPECT_TRUE(rig.host.HasAlert(12, "has the same name as a file that is trying to replace it"));
  EXPECT_TRUE(rig.host.HasAlert(12, "No post-convert command is run for it."));
  EXPECT_EQ(rig.Count("No post-convert command is run for " + (d / "in" / "UKLB1A26.349").string()), 2);
  EXPECT_EQ(rig.Count("LAUNCHED POST-CONVERT COMMAND"), 1) << rig.Log();
  fs::remove_all(d);
}

// A copy renamed over the U-file while it is converted, and another while it is filed: each
// time the new file is converted and filed as itself, and the outputs of the file it
// replaced never stand beside it.
TEST(DrelkEndToEnd, CopyRenamedOverTheUFileIsConvertedAndFiledAsItself) {
  for (const int whenState : {C_UFileCycle::kConversion, C_UFileCycle::kFiling}) {
    SCOPED_TRACE(whenState);
    const fs::path d = ShortRoot();
    RealRig rig(d);
    rig.Entry((d / "in").string(), (d / "rnx").string(), (d / "bes").string(), (d / "done").string());
    fs::create_directories(d / "server");
    UploadCommand(d / "server");
    std::size_t oldEpochs = 0, newEpochs = 0;
    WriteBytes(d / "in" / "UKLB1A26.349", Generate("KLB1", 'A', 600, 30, &oldEpochs));
    const std::string newer = Generate("KLB1", 'A', 900, 30, &newEpochs);
    WriteBytes(d / "newer.tmp", newer);
    bool swapped = false;
    ASSERT_TRUE(rig.Cycles(2, [&] {
      if (!swapped && rig.cycle->GetState() == whenState) {
        fs::rename(d / "newer.tmp", d / "in" / "UKLB1A26.349");
        swapped = true;
      }
    })) << rig.Log();
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(ReadBytes(d / "done" / "UKLB1A26.349") == newer) << rig.Log();
    EXPECT_EQ(CountRinexEpochs(d / "rnx" / "KLB1349A.26O"), static_cast<long>(newEpochs));
    EXPECT_EQ(CountRinexEpochs(d / "server" / "KLB1349A.26O"), static_cast<long>(newEpochs));
    EXPECT_EQ(rig.Count("LAUNCHED POST-CONVERT COMMAND"), 1) << rig.Log();
    EXPECT_FALSE(fs::exists(d / "in" / "UKLB1A26.349"));
    EXPECT_FALSE(fs::exists(C_UFileCycle::HoldPathOf((d / "in" / "UKLB1A26.349").string())));
    fs::remove_all(d);
  }
}

// A full scratch disk for one cycle (a small filesystem of its own, in a user and mount
// namespace of a child process): Skeldorn's "No space left on device" reaches the log,
// the fault is the machine's, and once there is room again a later cycle files the U-file.
TEST(DrelkEndToEnd, FullScratchDiskForOneCycleThenRoomIsFiledLater) {
  const fs::path d = ShortRoot();
  WriteBytes(d / "in" / "UKLB1A26.349", Generate("KLB1", 'A', 600, 30));
  fs::create_directories(d / "scratch");
  const pid_t pid = ::fork();
  if (pid == 0) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(77);
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    if (::mount("none", (d / "scratch").c_str(), "tmpfs", 0, "size=2m") != 0) ::_exit(77);
    fs::create_directories(d / "scratch" / "BES");
    fs::create_directories(d / "scratch" / "RNX");
    {
      std::ofstream fill(d / "scratch" / "filler", std::ios::binary);
      const std::string block(4096, 'f');
      while (fill.write(block.data(), block.size())) {
      }
    }
    int rc = 0;
    {
      RealRig rig(d);
      rig.Entry((d / "in").string(), (d / "rnx").string(), (d / "bes").string(), (d / "done").string());
      if (!rig.Cycles(1)) rc = 10;
      const bool filedEarly = fs::exists(d / "done" / "UKLB1A26.349");
      const int said = rig.Count("No space left on device");
      const int machine = rig.Count("This is a fault of the system");
      const int failed = rig.Count("FAILED");
      fs::remove(d / "scratch" / "filler");
      if (!rig.Cycles(3)) rc = 11;
      std::ofstream(d / "child.log") << rig.Log();
      if (!rc && filedEarly) rc = 12;
      if (!rc && said < 1) rc = 13;
      if (!rc && machine != 1) rc = 14;
      if (!rc && failed != 0) rc = 15;
      if (!rc && !fs::exists(d / "done" / "UKLB1A26.349")) rc = 16;
      if (!rc && CountRinexEpochs(d / "rnx" / "KLB1349A.26O") != 21) rc = 17;
    }
    ::_exit(rc);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) {
    fs::remove_all(d);
    GTEST_SKIP() << "no user and mount namespaces here";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadBytes(d / "child.log");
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
  EXPECT_FALSE(RecordsLeft(d / "scratch", "Postcmds."));
  ::unsetenv("STUBCHILD_LOG");
  fs::remove_all(d);
}

// The second command kills Drelk's whole process group while it runs (once): the command
// itself goes on (a group of its own) and, not known to have ended, is started again after
// the restart, and the log says so; the first is not run again, the third runs once.
TEST(DrelkEndToEnd, CommandInterruptedByAKillIsStartedAgainAfterTheRestart) {
  const fs::path d = ShortRoot();
  WriteBytes(d / "in" / "UKLB1A26.349", Generate("KLB1", 'A', 300, 30));
  const fs::path stubLog = d / "stub.log";
  const fs::path script = d / "killgroup.sh";
  WriteBytes(script,
             "#!/bin/sh\n[ -e \"$1.once\" ] || { touch \"$1.once\"; kill -KILL -$(ps -o pgid= -p $PPID | tr -d ' '); sleep 1; }\n"
             "echo \"second $2\" >> \"$1\"\n");
  fs::permissions(script, fs::perms::owner_all);
  auto setUp = [&](RealRig& rig) {
    rig.Entry((d / "in").string(), (d / "rnx").string(), (d / "bes").string(), (d / "done").string());
    SetEnablePostCnvtCmd(1);
    SetNumPostDldCmd(3);
    SetPostCommand(0, PostCommandRec{"\"" + kBin + "/stubchild\" first $UF$", "", 1, 1, 0});
    SetPostCommand(1, PostCommandRec{"\"" + script.string() + "\" \"" + (d / "second.log").string() + "\" $UF$", "", 1, 1, 0});
    SetPostCommand(2, PostCommandRec{"\"" + kBin + "/stubchild\" third $UF$", "", 1, 1, 0});
  };
  ::setenv("STUBCHILD_LOG", stubLog.c_str(), 1);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    RealRig rig(d);
    setUp(rig);
    rig.Cycles(1);
    ::_exit(3);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_EQ(ReadStubLog(stubLog).size(), 1u);
  // The interrupted command outlived the kill of Drelk's group.
  for (int i = 0; i < 200 && ReadBytes(d / "second.log").empty(); ++i) ::usleep(20000);
  EXPECT_EQ(ReadBytes(d / "second.log"), "second UKLB1A26.349\n");
  {
    RealRig rig(d);
    setUp(rig);
    ASSERT_TRUE(rig.Cycles(1)) << rig.Log();
    EXPECT_EQ(rig.Count("Interrupted when DRELK ended, started again now: number 2."), 1) << rig.Log();
    EXPECT_EQ(rig.Count("Not started before, started now: number 3."), 1) << rig.Log();
  }
  EXPECT_EQ(ReadBytes(d / "second.log"), "second UKLB1A26.349\nsecond UKLB1A26.349\n");
  const auto runs = ReadStubLog(stubLog);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0][2], "first");
  EXPECT_EQ(runs[1][2], "third");
  EXPECT_EQ(runs[1][3], "UKLB1A26.349");
  EXPECT_FALSE(RecordsLeft(d / "scratch", "Postcmds."));
  ::unsetenv("STUBCHILD_LOG");
  fs::remove_all(d);
}

// Drelk is killed (SIGKILL) while it files a U-file, after the U-file went to its hold name
// and before it was moved; a newer copy arrives under the name; Drelk starts again. The
// held copy is filed first, with its own outputs, and the newer one (which differs) is
// refused under the filed name and stays where it arrived: both copies are kept, where the
// log says, and no fault of the system is reported.
TEST(DrelkEndToEnd, KilledWhileFilingAndANewerCopyArrivesBothCopiesAreKept) {
  const fs::path d = ShortRoot();
  std::size_t olderEpochs = 0;
  const std::string older = Generate("KLB1", 'A', 600, 30, &olderEpochs);
  const std::string newer = Generate("KLB1", 'A', 900, 30);
  const fs::path u = d / "in" / "UKLB1A26.349";
  WriteBytes(u, older);
  auto entry = [&](RealRig& rig) {
    rig.Entry((d / "in").string(), (d / "rnx").string(), (d / "bes").string(), (d / "done").string());
  };
  const pid_t pid = ::fork();
  if (pid == 0) {
    RealRig rig(d);
    entry(rig);
    SetMoveStepHook([](const char* step, const std::string& target) {
      if (std::string(step) == "copied" && fs::path(target).filename() == "BKLB1A26.349") ::raise(SIGKILL);
    });
    rig.Cycles(1);
    ::_exit(3);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  const std::string hold = C_UFileCycle::HoldPathOf(u.string());
  ASSERT_EQ(ReadBytes(hold), older);
  ASSERT_FALSE(fs::exists(u));
  WriteBytes(d / "arriving.tmp", newer);
  fs::rename(d / "arriving.tmp", u);

  RealRig rig(d);
  entry(rig);
  ASSERT_TRUE(rig.Cycles(4)) << rig.Log();
  EXPECT_TRUE(ReadBytes(d / "done" / "UKLB1A26.349") == older) << rig.Log();
  EXPECT_EQ(CountRinexEpochs(d / "rnx" / "KLB1349A.26O"), static_cast<long>(olderEpochs));
  EXPECT_TRUE(ReadBytes(u) == newer);
  EXPECT_EQ(rig.Count("had not ended when DRELK ended; it was undone"), 1) << rig.Log();
  EXPECT_EQ(rig.Count("the newer copy waits as " + C_UFileCycle::NextPathOf(u.string(), 1)), 1) << rig.Log();
  EXPECT_EQ(rig.Count("U-File filed: " + (d / "done" / "UKLB1A26.349").string()), 1) << rig.Log();
  EXPECT_TRUE(rig.host.HasAlert(12, "has the same name as a file that is trying to replace it"));
  EXPECT_EQ(rig.Count("    U-File: " + u.string() + "\n"), 1) << rig.Log();
  EXPECT_EQ(rig.Count("This is a fault of the system"), 0) << rig.Log();
  for (const auto& e : fs::recursive_directory_iterator(d))
    EXPECT_EQ(e.path().filename().string().find(".drelk-"), std::string::npos) << e.path();
  EXPECT_FALSE(RecordsLeft(d / "scratch", "Filing."));
  fs::remove_all(d);
}

// Whatever stands in the way of the U-file's own filing (its processed directory cannot be
// made; the directory refuses the U-file's copy; the U-file is rewritten as it is moved), no
// output stands in the RINEX or raw directories at any tick until the U-file is filed, and
// then the whole set does, from the file as filed, with its post-convert command run once.
TEST(DrelkEndToEnd, OutputsStandOnlyBesideAFiledUFile) {
  enum class Block { DirectoryIsAFile, CopyRefused, RewrittenAsMoved };
  for (const Block block : {Block::DirectoryIsAFile, Block::CopyRefused, Block::RewrittenAsMoved}) {
    SCOPED_TRACE(static_cast<int>(block));
    const fs::path d = ShortRoot();
    RealRig rig(d);
    rig.Entry((d / "in").string(), (d / "rnx").string(), (d / "bes").string(), (d / "done").string());
    const fs::path stubLog = d / "stub.log";
    ::setenv("STUBCHILD_LOG", stubLog.c_str(), 1);
    SetEnablePostCnvtCmd(1);
    SetNumPostDldCmd(1);
    SetPostCommand(0, PostCommandRec{"\"" + kBin + "/stubchild\" $FPUF$", "", 1, 1, 0});
    std::size_t epochs = 0, newerEpochs = 0;
    WriteBytes(d / "in" / "UKLB1A26.349", Generate("KLB1", 'A', 300, 30, &epochs));
    const std::string newer = Generate("KLB1", 'A', 600, 30, &newerEpochs);
    const fs::path filed = d / "done" / "UKLB1A26.349";
    bool rewritten = false;
    if (block == Block::DirectoryIsAFile) WriteBytes(d / "done", "a file where the directory should be");
    if (block == Block::CopyRefused) {
      fs::create_directories(d / "done" / ".UKLB1A26.349.drelk-part" / "x");
      ForceCopyingMoves(true);
    }
    if (block == Block::RewrittenAsMoved)
      SetMoveStepHook([&](const char* step, const std::string& target) {
        if (!rewritten && std::string(step) == "copied" && fs::path(target).filename() == "UKLB1A26.349") {
          rewritten = true;
          // The same file, other bytes, as it is placed beside its target.
          std::ofstream(C_UFileCycle::HoldPathOf((d / "in" / "UKLB1A26.349").string()), std::ios::binary | std::ios::trunc)
              << newer;
        }
      });
    std::vector<std::string> early;
    auto watch = [&] {
      if (fs::exists(filed) && fs::is_regular_file(filed)) return;
      for (const char* out : {"rnx", "bes"})
        for (const std::string& f : ListRegularFiles((d / out).string())) early.push_back(f);
    };
    ASSERT_TRUE(rig.Cycles(1, watch)) << rig.Log();
    EXPECT_FALSE(fs::exists(filed) && fs::is_regular_file(filed)) << rig.Log();
    if (block == Block::RewrittenAsMoved) {
      EXPECT_TRUE(rewritten);
    }
    EXPECT_FALSE(fs::exists(stubLog));
    fs::remove_all(d / "done");
    ForceCopyingMoves(false);
    SetMoveStepHook(nullptr);
    ASSERT_TRUE(rig.Cycles(3, watch)) << rig.Log();
    EXPECT_TRUE(early.empty()) << early.front() << "\n" << rig.Log();
    ASSERT_TRUE(fs::exists(filed)) << rig.Log();
    const bool isNewer = block == Block::RewrittenAsMoved;
    EXPECT_EQ(CountRinexEpochs(d / "rnx" / "KLB1349A.26O"), static_cast<long>(isNewer ? newerEpochs : epochs));
    if (isNewer) {
      EXPECT_TRUE(ReadBytes(filed) == newer);
    }
    for (char c : {'B', 'E', 'S'}) EXPECT_GT(fs::file_size(d / "bes" / (c + std::string("KLB1A26.349"))), 0u);
    EXPECT_EQ(ReadStubLog(stubLog).size(), 1u) << rig.Log();
    EXPECT_FALSE(RecordsLeft(d / "scratch", "Filing."));
    ::unsetenv("STUBCHILD_LOG");
    fs::remove_all(d);
  }
}

}  // namespace
