// The processing cycle on real directory trees with stand-in children: filing, the
// compare outcomes, the faults it must not repeat, and files still being written.
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <fstream>
#include <fcntl.h>
#include <sys/file.h>

#include "batch/CycleFakes.h"

using namespace batchtest;

namespace {

struct CycleTest : ::testing::Test {
  fs::path d;
  std::unique_ptr<CycleRig> rig;
  void SetUp() override {
    plat::testclock::Enable();
    d = FreshDir("cycle");
    rig = std::make_unique<CycleRig>(d);
  }
  void TearDown() override {
    rig.reset();
    plat::testclock::ClearWall();
    plat::testclock::Disable();
    fs::remove_all(d);
  }
  std::string P(const char* rel) const { return (d / rel).string(); }
};

// How a failure is remembered depends on whose fault it was: a cut end waits (logged once
// as incomplete) and is converted again once it changes; a fault of the machine is tried
// again after 1, 2, 4 ... cycles and logged once; warnings of a good file raise a warning
// alert.
TEST_F(CycleTest, CutEndsWaitForAChangeAndMachineFaultsAreTriedAgainLater) {
  WriteBytes(d / "in" / "UCUT0A26.349", "first part");
  WriteBytes(d / "in" / "UMCH0A26.349", "whole");
  rig->AddEntry(P("in"), P("rnx"), P("bes"), P("done"));
  int machineFaults = 3;
  rig->conv.decide = [&](const std::string& u) {
    if (u.find("UCUT0") != std::string::npos) return ReadBytes(u) == "first part" ? FakeConversion::Mode::Fail : FakeConversion::Mode::Succeed;
    return machineFaults-- > 0 ? FakeConversion::Mode::Fail : FakeConversion::Mode::Succeed;
  };
  rig->conv.faultOf = [](const std::string& u) {
    return u.find("UCUT0") != std::string::npos ? ConvFault::CutEnd : ConvFault::Machine;
  };
  std::vector<int> triedAt;
  for (int cycle = 1; cycle <= 8; ++cycle) {
    const auto before = std::count(rig->conv.converted.begin(), rig->conv.converted.end(), P("in/UMCH0A26.349"));
    ASSERT_TRUE(rig->RunOneCycle());
    if (std::count(rig->conv.converted.begin(), rig->conv.converted.end(), P("in/UMCH0A26.349")) > before)
      triedAt.push_back(cycle);
  }
  EXPECT_EQ(triedAt, (std::vector<int>{1, 2, 4, 8}));
  EXPECT_EQ(std::count(rig->conv.converted.begin(), rig->conv.converted.end(), P("in/UCUT0A26.349")), 1);
  EXPECT_EQ(rig->host.LogsWith("UCUT0A26.349 is INCOMPLETE"), 1);
  EXPECT_EQ(rig->host.LogsWith("waits for the operator"), 0);
  EXPECT_EQ(rig->host.LogsWith("This is a fault of the system"), 1);
  EXPECT_TRUE(fs::exists(d / "done" / "UMCH0A26.349"));
  EXPECT_TRUE(fs::exists(d / "in" / "UCUT0A26.349"));
  EXPECT_FALSE(rig->conv.job.acceptCutEnd);
  // The rest arrives: it is converted again, and filed with the warnings it still has.
  rig->conv.warnings = {"Skeldorn: 1 damaged record skipped"};
  WriteBytes(d / "in" / "UCUT0A26.349", "first part and the rest");
  ASSERT_TRUE(rig->RunOneCycle());
  ASSERT_TRUE(rig->RunOneCycle());
  EXPECT_TRUE(fs::exists(d / "done" / "UCUT0A26.349"));
  EXPECT_TRUE(rig->host.HasAlert(11, "was converted with warnings:\n    Skeldorn: 1 damaged record skipped"));
}

// A cut end that stays as it is for CUT_END_WAIT minutes is the file's real end: the file is
// converted up to it and filed, with the warning.
TEST_F(CycleTest, CutEndUnchangedForTheWaitIsConvertedAndFiledWithAWarning) {
  WriteBytes(d / "in" / "UCUT0A26.349", "cut for good");
  rig->AddEntry(P("in"), P("rnx"), P("bes"), P("done"));
  SetCutEndWait(30);
  rig->conv.decide = [&](const std::string&) {
    return rig->conv.job.acceptCutEnd ? FakeConversion::Mode::Succeed : FakeConversion::Mode::Fail;
  };
  rig->conv.faultOf = [](const std::string&) { return ConvFault::CutEnd; };
  rig->conv.warnings = {"Skeldorn: the U-File ends inside a record (record 12 cut at byte 100)"};
  ASSERT_TRUE(rig->RunOneCycle());
  EXPECT_EQ(rig->host.LogsWith("UCUT0A26.349 is INCOMPLETE"), 1);
  for (int i = 0; i < 28; ++i) ASSERT_TRUE(rig->RunOneCycle());
  EXPECT_EQ(rig->conv.converted.size(), 1u);
  for (int i = 0; i < 3 && !fs::exists(d / "done" / "UCUT0A26.349"); ++i) ASSERT_TRUE(rig->RunOneCycle());
  EXPECT_TRUE(fs::exists(d / "done" / "UCUT0A26.349")) << rig->host.LogsWith("");
  EXPECT_EQ(rig->conv.converted.size(), 2u);
  EXPECT_TRUE(rig->conv.job.acceptCutEnd);
  EXPECT_EQ(rig->host.LogsWith("is filed with a WARNING"), 1);
  EXPECT_TRUE(rig->host.HasAlert(11, "was converted with warnings"));
  // A file last written longer ago than the wait is converted up to its cut end at once.
  WriteBytes(d / "in" / "UOLD0A26.349", "cut long ago");
  fs::last_write_time(d / "in" / "UOLD0A26.349", fs::file_time_type::clock::now() - std::chrono::minutes(31));
  ASSERT_TRUE(rig->RunOneCycle());
  EXPECT_TRUE(fs::exists(d / "done" / "UOLD0A26.349"));
  EXPECT_EQ(rig->conv.converted.size(), 3u);
}

TEST_F(CycleTest, FilesEveryUFileOfATreeWithItsOutputs) {
  WriteBytes(d / "in" / "UKLB1A26.349", "one");
  WriteBytes(d / "in" / "UKLB2B26.350", "two");
  WriteBytes(d / "in" / "sub" / "UABC0A26.001", "three");
  WriteBytes(d / "in" / "readme.txt", "not a U-file");
  rig->AddEntry(P("in"), P("rnx/$SSSS$"), P("bes/$SSSS$"), P("done/$SSSS$/$YYS$"));
  SetEnablePostCnvtCmd(1);
  ASSERT_TRUE(rig->RunOneCycle());

  for (auto [site, name, body] : {std::tuple{"KLB1", "UKLB1A26.349", "one"}, {"KLB2", "UKLB2B26.350", "two"},
                                  {"ABC0", "UABC0A26.001", "three"}}) {
    const std::string n = name;
    EXPECT_EQ(ReadBytes(d / "done" / site / "26" / n), body);
    EXPECT_EQ(ReadBytes(d / "bes" / site / ("B" + n.substr(1))), std::string("B") + body);
    EXPECT_EQ(ReadBytes(d / "bes" / site / ("S" + n.substr(1))), std::string("S") + body);
    EXPECT_TRUE(fs::exists(d / "rnx" / site / (n.substr(1, 4) + n.substr(9, 3) + n[5] + "." + n.substr(6, 2) + "O")));
  }
  EXPECT_FALSE(fs::exists(d / "in" / "UKLB1A26.349"));
  EXPECT_FALSE(fs::exists(d / "in" / "sub" / "UABC0A26.001"));
  EXPECT_TRUE(fs::exists(d / "in" / "readme.txt"));
  EXPECT_TRUE(ListRegularFiles(P("scratch/BES")).empty());
  EXPECT_TRUE(ListRegularFiles(P("scratch/RNX")).empty());
  // Sub-directory file last (breadth first), and each run saw the final places.
  ASSERT_EQ(rig->runner.runs.size(), 3u);
  EXPECT_EQ(rig->conv.converted.back(), P("in/sub/UABC0A26.001"));
  EXPECT_EQ(rig->runner.runs[0].outPath, P("done/KLB1/26"));
  EXPECT_EQ(rig->runner.runs[0].rawOutPath, P("bes/KLB1"));
  EXPECT_EQ(rig->runner.runs[2].rinexOutPath, P("rnx/ABC0"));
  EXPECT_TRUE(rig->host.alerts.empty()) << rig->host.alerts[0].text;
}

TEST_F(CycleTest, ProcessedDirectoryInsideSearchDirectoryNeverLosesTheFile) {
  WriteBytes(d / "in" / "UKLB1A26.349", "only copy");
  rig->AddEntry(P("in"), P("in/rnx"), P("in/bes"), P("in/done"));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(rig->RunOneCycle());
  EXPECT_EQ(ReadBytes(d / "in" / "done" / "UKLB1A26.349"), "only copy");
  EXPECT_EQ(rig->conv.converted.size(), 1u);  // never found again

  // Processed directory = search directory: the file is itself; it stays, with an alert.
  ResetBatchSettings();
  SetScratchDir(P("scratch"));
  SetSearchDelay(1);
  WriteBytes(d / "flat" / "UKLB2A26.349", "self");
  rig->AddEntry(P("flat"), P("flat"), P("flat"), P("flat"));
  ASSERT_TRUE(rig->RunOneCycle());
  EXPECT_EQ(ReadBytes(d / "flat" / "UKLB2A26.349"), "self");
  EXPECT_TRUE(rig->host.HasAlert(12, "is the processed U-File itself"));
}

TEST_F(CycleTest, CompareOutcomesKeepTheFiledCopyAndItsOutputs) {
  struct Case {
    const char* filed;
    const char* found;
    bool replaced;
    const char* alertPart;
  } cases[] = {
      {"same", "same", true, nullptr},
      {"short", "short+more", true, nullptr},
      {"longer file", "longer", false, "larger than a file"},
      {"abcdef", "abXdef", false, "has the same name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.found);
    fs::remove_all(d / "in");
    fs::remove_all(d / "done");
    fs::remove_all(d / "bes");
    rig = std::make_unique<CycleRig>(d);
    rig->AddEntry(P("in"), P("rnx"), P("bes"), P("done"));
    WriteBytes(d / "done" / "UKLB1A26.349", c.filed);
    WriteBytes(d / "bes" / "BKLB1A26.349", std::string("B") + c.filed);
    WriteBytes(d / "in" / "UKLB1A26.349", c.found);
    SetEnablePostCnvtCmd(1);
    ASSERT_TRUE(rig->RunOneCycle());
    const bool longer = std::string(c.found) != c.filed && c.replaced;
    EXPECT_EQ(rig->host.LogsWith("filed before is the start of " + P("in/UKLB1A26.349") +
                                 ": the earlier set is replaced by this one."),
              longer ? 1 : 0);
    if (c.replaced) {
      EXPECT_EQ(rig->runner.runs.size(), 1u);  // the commands ran for the new set
    }
    if (c.replaced) {
      EXPECT_EQ(ReadBytes(d / "done" / "UKLB1A26.349"), c.found);
      EXPECT_FALSE(fs::exists(d / "in" / "UKLB1A26.349"));
      EXPECT_EQ(ReadBytes(d / "bes" / "BKLB1A26.349"), std::string("B") + c.found);
    } else {
      EXPECT_EQ(ReadBytes(d / "done" / "UKLB1A26.349"), c.filed);
      EXPECT_EQ(ReadBytes(d / "in" / "UKLB1A26.349"), c.found);
      EXPECT_EQ(ReadBytes(d / "bes" / "BKLB1A26.349"), std::string("B") + c.filed);
      EXPECT_EQ(ReadBytes(d / "scratch" / "UNFILED" / "UKLB1A26.349" / "BES" / "BKLB1A26.349"),
                std::string("B") + c.found);
      EXPECT_TRUE(rig->host.HasAlert(12, c.alertPart));
      EXPECT_TRUE(rig->host.HasAlert(4, "UNFILED"));
    }
  }
}

TEST_F(CycleTest, FailedUFileIsConvertedOnceUntilItChanges) {
  WriteBytes(d / "in" / "UAAA1A26.349", "bad");
  WriteBytes(d / "in" / "UBBB1A26.349", "good");
  rig->conv.decide = [](const std::string& u) {
    return u.find("UAAA") != std::string::npos && ReadBytes(u) == "bad" ? FakeConversion::Mode::Fail
                                                                        : FakeConversion::Mode::Succeed;
  };
  rig->AddEntry(P("in"), P("rnx"), P("bes"), P("done"));
  for (int i = 0; i < 3; ++i) {
    plat::testclock::Advance(60000);
    ASSERT_TRUE(rig->RunOneCycle());
  }
  EXPECT_EQ(std::count(rig->conv.converted.begin(), rig->conv.converted.end(), P("in/UAAA1A26.349")), 1);
  EXPECT_EQ(ReadBytes(d / "in" / "UAAA1A26.349"), "bad");  // left for the operator
  EXPECT_EQ(ReadBytes(d / "done" / "UBBB1A26.349"), "good");
  // Why, once; nothing of the failed conversion reached an output directory.
  EXPECT_EQ(rig->host.LogsWith("UAAA1A26.349 FAILED: Skeldorn reported"), 1);
  EXPECT_EQ(rig->host.LogsWith("waits for the operator"), 1);
  const auto bes = ListRegularFiles(P("bes"));
  ASSERT_EQ(bes.size(), 3u);
  for (const auto& f : bes) EXPECT_NE(f.find("BBB1A26.349"), std::string::npos) << f;

  // Changed (the operator put a good copy there): converted again, and filed.
  WriteBytes(d / "in" / "UAAA1A26.349", "mended");
  plat::testclock::Advance(60000);
  ASSERT_TRUE(rig->RunOneCycle());
  EXPECT_EQ(ReadBytes(d / "done" / "UAAA1A26.349"), "mended");
  EXPECT_EQ(rig->cycle->FailedCount(), 0u);
}

TEST_F(CycleTest, SearchLeavesOutExactlyTheOutputDirectories) {
  // Output trees above and beside the inbox: only the directories they name are left out,
  // compared by whole components ("out" is not "outbox").
  WriteBytes(d / "in" / "sub" / "UKLB1A26.349", "below an output tree's root");
  WriteBytes(d / "in" / "outbox" / "UKLB2A26.349", "beside the processed directory");
  WriteBytes(d / "in" / "out" / "UKLB3A26.349", "filed before");
  WriteBytes(d / "in" / "KLB9" / "rnx" / "UKLB4A26.349", "where RINEX of KLB9 goes");
  rig->AddEntry(P("in"), P("in/$SSSS$/rnx"), P("$SSSS$/bes"), P("in/out"));
  ASSERT_TRUE(rig->RunOneCycle());
  EXPECT_TRUE(fs::exists(d / "in" / "out" / "UKLB1A26.349"));
  EXPECT_TRUE(fs::exists(d / "in" / "out" / "UKLB2A26.349"));
  EXPECT_EQ(ReadBytes(d / "in" / "out" / "UKLB3A26.349"), "filed before");
  EXPECT_TRUE(fs::exists(d / "in" / "KLB9" / "rnx" / "UKLB4A26.349"));
  EXPECT_EQ(rig->conv.converted.size(), 2u);
  EXPECT_EQ(rig->host.LogsWith("leaves out " + P("in/out") + " (processed U-File directory)"), 1);
  EXPECT_EQ(rig->host.LogsWith("leaves out " + P("in/KLB9/rnx") + " (RINEX output directory)"), 1);
  // The scratch directory, reached through a symbolic link, is left out as well.
  ResetBatchSettings();
  fs::create_directories(d / "in" / "scratch2");
  fs::create_symlink(d / "in" / "scratch2", d / "link");
  SetScratchDir(P("link"));
  SetSearchDelay(1);
  WriteBytes(d / "in" / "scratch2" / "UKLB5A26.349", "in the scratch");
  rig->AddEntry(P("in"), P("rnx"), P("bes"), P("done"));
  plat::testclock::Advance(60000);
  ASSERT_TRUE(rig->RunOneCycle());
  EXPECT_TRUE(fs::exists(d / "in" / "scratch2" / "UKLB5A26.349"));
}

TEST_F(CycleTest, OutputsReachTheirDirectoriesAsASetOrNotAtAll) {
  WriteBytes(d / "in" / "UKLB1A26.349", "data");
  rig->AddEntry(P("in"), P("rnx"), P("bes"), P("done"));
  // The RINEX observation file cannot be placed (its temporary name is taken by a
  // directory that cannot go), after the BES files could have been.
  fs::create_directories(d / "rnx" / ".KLB1349A.26O.drelk-part" / "x");
  ASSERT_TRUE(rig->RunOneCycle());
  EXPECT_TRUE(rig->host.HasAlert(4, "Error moving RINEX files to output directory"));
  EXPECT_FALSE(rig->host.HasAlert(4, "Error moving BES files"));
  EXPECT_FALSE(fs::exists(d / "bes" / "BKLB1A26.349"));
  EXPECT_TRUE(ListRegularFiles(P("bes")).empty());
  EXPECT_TRUE(ListRegularFiles(P("rnx")).empty());
  EXPECT_EQ(ReadBytes(d / "in" / "UKLB1A26.349"), "data");
  EXPECT_FALSE(fs::exists(d / "done" / "UKLB1A26.349"));
  EXPECT_EQ(rig->host.LogsWith("Nothing of this U-File was placed"), 1);
  // Placed, each output is logged with where it went.
  fs::remove_all(d / "rnx");
  WriteBytes(d / "in" / "UKLB1A26.349", "data, touched");
  plat::testclock::Advance(60000);
  ASSERT_TRUE(rig->RunOneCycle());
  EXPECT_TRUE(fs::exists(d / "done" / "UKLB1A26.349"));
  EXPECT_EQ(rig->host.LogsWith("    KLB1349A.26O -> " + P("rnx")), 1);
  EXPECT_EQ(rig->host.LogsWith("    BKLB1A26.349 -> " + P("bes")), 1);
}

TEST_F(CycleTest, ScratchDirectoryServesOneCycleAtATime) {
  WriteBytes(d / "in" / "UKLB1A26.349", "x");
  rig->AddEntry(P("in"), P("rnx"), P("bes"), P("done"));
  ASSERT_TRUE(rig->RunOneCycle());  // holds the scratch directory from now on
  CycleRig other(d);
  other.AddEntry(P("in"), P("rnx"), P("bes"), P("done"));
  WriteBytes(d / "in" / "UKLB2A26.349", "y");
  ASSERT_TRUE(other.RunOneCycle());
  EXPECT_TRUE(other.host.HasAlert(13, "is in use by another copy of DRELK"));
  EXPECT_TRUE(other.conv.converted.empty());
  rig->cycle->ReleaseScratch();
  plat::testclock::Advance(60000);
  ASSERT_TRUE(other.RunOneCycle());
  EXPECT_TRUE(fs::exists(d / "done" / "UKLB2A26.349"));
}

TEST_F(CycleTest, DirectoryWarningsAndDotDotStopFiling) {
  for (const char* proc : {"done/$NOPE$", "done/../elsewhere", "$SSSS$"}) {
    SCOPED_TRACE(proc);
    fs::remove_all(d / "in");
    rig = std::make_unique<CycleRig>(d);
    WriteBytes(d / "in" / "UKLB1A26.349", "x");
    rig->AddEntry(P("in"), P("rnx"), P("bes"), std::string(proc)[0] == '$' ? proc : P(proc));
    ASSERT_TRUE(rig->RunOneCycle());
    EXPECT_EQ(ReadBytes(d / "in" / "UKLB1A26.349"), "x");
    EXPECT_TRUE(rig->host.HasAlert(12, "not moved"));
    EXPECT_FALSE(fs::exists(d / "elsewhere"));
    EXPECT_FALSE(fs::exists(d / "bes" / "BKLB1A26.349"));
  }
}

TEST_F(CycleTest, FilesStillBeingWrittenOrOddlyNamedAreNotTaken) {
  WriteBytes(d / "in" / "ULOCKA26.349", "locked");
  WriteBytes(d / "in" / "UGROWA26.349", "grow");
  WriteBytes(d / "in" / "Ua.b!A26.349", "bad site");
  WriteBytes(d / "in" / "UKLB1A26.3X9", "bad day");
  WriteBytes(d / "in" / "uklb1a26.349", "lower case is fine");
  rig->AddEntry(P("in"), P("rnx"), P("bes"), P("done"));
  const int fd = ::open(P("in/ULOCKA26.349").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // A writer that appends a piece every 2 s for 30 s, as cp or scp would.
  const std::int64_t t0 = plat::MonoMs();
  std::string written = "grow";
  std::int64_t next = t0 + 2000;
  rig->eachTick = [&] {
    while (plat::MonoMs() >= next && next <= t0 + 30000) {
      std::ofstream(d / "in" / "UGROWA26.349", std::ios::app) << " more";
      written += " more";
      next += 2000;
    }
  };
  ASSERT_TRUE(rig->RunOneCycle());
  EXPECT_EQ(rig->conv.converted, std::vector<std::string>{P("in/uklb1a26.349")});
  EXPECT_TRUE(fs::exists(d / "done" / "uklb1a26.349"));
  EXPECT_EQ(rig->host.LogsWith("UGROWA26.349: still being written"), 1);
  EXPECT_EQ(rig->host.LogsWith("ULOCKA26.349: held by the program writing it"), 1);

  // Released and settled, both are taken by the next cycle, the grown one whole.
  ::close(fd);
  plat::testclock::Advance(61000);
  ASSERT_TRUE(rig->RunOneCycle());
  EXPECT_TRUE(fs::exists(d / "done" / "ULOCKA26.349"));
  EXPECT_EQ(ReadBytes(d / "done" / "UGROWA26.349"), written);
  EXPECT_EQ(written.size(), 4u + 15 * 5);
  EXPECT_TRUE(fs::exists(d / "in" / "Ua.b!A26.349"));
  EXPECT_TRUE(fs::exists(d / "in" / "UKLB1A26.3X9"));
  // Said once, not every cycle.
  EXPECT_EQ(rig->host.LogsWith("Ua.b!A26.349: not a U-File name"), 1);
}

// A U-file that has stood still since before Drelk looked (an inbox filled earlier) is taken
// at the first look; one just written waits out the settle period first.
TEST_F(CycleTest, FileStillWhenFirstSeenIsTakenAtOnceAFreshOneAfterSettling) {
  plat::testclock::SetWall(std::time(nullptr));  // the wall clock stands: "just written" stays so
  WriteBytes(d / "in" / "UOLD1A26.349", "written a minute ago");
  fs::last_write_time(d / "in" / "UOLD1A26.349", fs::file_time_type::clock::now() - std::chrono::minutes(1));
  WriteBytes(d / "in" / "UNEW1A26.349", "just written");
  rig->AddEntry(P("in"), P("rnx"), P("bes"), P("done"));
  const std::int64_t t0 = plat::MonoMs();
  std::map<std::string, std::int64_t> takenAt;
  rig->eachTick = [&] {
    for (const std::string& u : rig->conv.converted) takenAt.emplace(u, plat::MonoMs() - t0);
  };
  ASSERT_TRUE(rig->RunOneCycle());
  ASSERT_EQ(takenAt.size(), 2u);
  EXPECT_LT(takenAt[P("in/UOLD1A26.349")], 2000);
  EXPECT_GE(takenAt[P("in/UNEW1A26.349")], C_UFileCycle::kSettleMs);
  EXPECT_TRUE(fs::exists(d / "done" / "UOLD1A26.349"));
  EXPECT_TRUE(fs::exists(d / "done" / "UNEW1A26.349"));
}

TEST_F(CycleTest, UFileWrittenToDuringItsConversionIsNotFiled) {
  WriteBytes(d / "in" / "UKLB1A26.349", "first part");
  rig->AddEntry(P("in"), P("rnx"), P("bes"), P("done"));
  bool once = false;
  rig->conv.during = [&](const std::string& u) {
    if (!once) std::ofstream(u, std::ios::app) << ", second part";
    once = true;
  };
  ASSERT_TRUE(rig->RunOneCycle());
  EXPECT_FALSE(fs::exists(d / "done" / "UKLB1A26.349"));
  EXPECT_TRUE(ListRegularFiles(P("bes")).empty());
  EXPECT_TRUE(ListRegularFiles(P("scratch/BES")).empty());
  EXPECT_EQ(rig->host.LogsWith("changed while it was converted"), 1);
  EXPECT_EQ(rig->cycle->FailedCount(), 0u);  // not a failure: it waits for the next cycle
  plat::testclock::Advance(60000);
  ASSERT_TRUE(rig->RunOneCycle());
  EXPECT_EQ(ReadBytes(d / "done" / "UKLB1A26.349"), "first part, second part");
  EXPECT_EQ(ReadBytes(d / "bes" / "BKLB1A26.349"), "Bfirst part, second part");
}

TEST_F(CycleTest, CycleEndsEarlyAndStopsOnCancel) {
  // No entries: state 3 goes straight to 12.
  ASSERT_TRUE(rig->RunOneCycle(10));
  // A missing program ends the cycle with its alert.
  fs::remove(d / "bin" / "Brenquad");
  ASSERT_TRUE(rig->RunOneCycle());
  EXPECT_TRUE(rig->host.HasAlert(13, "Brenquad.exe is located"));
  WriteBytes(d / "bin" / "Brenquad", "");
  // The operator's Cancel stops processing and leaves the U-file.
  WriteBytes(d / "in" / "UKLB1A26.349", "x");
  rig->AddEntry(P("in"), P("rnx"), P("bes"), P("done"));
  rig->conv.mode = FakeConversion::Mode::Cancel;
  EXPECT_FALSE(rig->RunOneCycle());
  EXPECT_EQ(rig->host.stops, 1);
  EXPECT_TRUE(rig->host.HasAlert(11, "terminated by user action"));
  EXPECT_TRUE(fs::exists(d / "in" / "UKLB1A26.349"));
  // Post-convert option on with no commands: warning, and the cycle goes on.
  rig->conv.mode = FakeConversion::Mode::Succeed;
  SetEnablePostCnvtCmd(1);
  rig->post.total = 0;
  rig->cycle->Start();
  ASSERT_TRUE(rig->RunOneCycle());
  EXPECT_TRUE(rig->host.HasAlert(6, "no commands configured"));
  EXPECT_TRUE(fs::exists(d / "done" / "UKLB1A26.349"));
}

TEST_F(CycleTest, SearchDelayPacesTheCycles) {
  SetSearchDelay(5);
  rig->cycle->Start();
  ASSERT_TRUE(rig->RunOneCycle());
  // The cycle began at the first idle tick; idle ticks for 4 more minutes start nothing
  // and keep the process at the idle priority; at 5 minutes the next cycle begins.
  plat::testclock::Advance(1000);
  rig->cycle->OnSearchNoActionTimerTick();
  EXPECT_TRUE(rig->host.idle);
  // Idle ticks for 4 minutes start nothing; at 5 minutes the next cycle begins.
  for (int s = 0; s < 240; ++s) {
    plat::testclock::Advance(1000);
    rig->cycle->OnSearchNoActionTimerTick();
  }
  EXPECT_FALSE(rig->cycle->UfileProcessingTimerEnabled());
  EXPECT_EQ(rig->host.StatusPanel(2), "Sleeping");
  for (int s = 0; s < 61 && !rig->cycle->UfileProcessingTimerEnabled(); ++s) {
    plat::testclock::Advance(1000);
    rig->cycle->OnSearchNoActionTimerTick();
  }
  EXPECT_TRUE(rig->cycle->UfileProcessingTimerEnabled());
  rig->cycle->OnUfileProcessingTimerTick();
  EXPECT_FALSE(rig->host.idle);
}

// Names of Drelk's (hold, waiting, partial and previous copies) left in a tree.
std::vector<std::string> DrelkNamesIn(const fs::path& top) {
  std::vector<std::string> out;
  if (!fs::exists(top)) return out;
  for (const auto& e : fs::recursive_directory_iterator(top))
    if (e.path().filename().string().find(".drelk-") != std::string::npos) out.push_back(e.path().string());
  return out;
}

// A kill left a U-file at its hold name and a newer copy arrived under the name before the
// restart: the held copy takes the name first and is filed, or refused and kept under a
// name of its own; then the newer copy is taken. Neither copy is lost, no fault of the
// system is reported, and nothing stays under a name of Drelk's.
TEST_F(CycleTest, HeldCopyBesideANewerOneIsTakenFirstAndNeitherIsLost) {
  struct Case {
    const char* filed;  // a processed copy from before, or none
    const char* held;
    const char* newer;
    const char* doneAfter;
    const char* inboxAfter;  // the newer copy refused and left for the operator
    const char* asideAfter;  // the held copy refused and kept as <name>.unfiled
  } cases[] = {
      {nullptr, "first copy", "second copy", "first copy", "second copy", nullptr},
      {"abc", "abX", "abc and more", "abc and more", nullptr, "abX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    for (const char* sub : {"in", "done", "bes", "rnx", "scratch"}) fs::remove_all(d / sub);
    rig = std::make_unique<CycleRig>(d);
    rig->AddEntry(P("in"), P("rnx"), P("bes"), P("done"));
    const std::string u = P("in/UKLB1A26.349");
    if (c.filed) WriteBytes(d / "done" / "UKLB1A26.349", c.filed);
    WriteBytes(C_UFileCycle::HoldPathOf(u), c.held);
    WriteBytes(u, c.newer);
    for (int i = 0; i < 4; ++i) {
      plat::testclock::Advance(60000);
      ASSERT_TRUE(rig->RunOneCycle());
    }
    EXPECT_EQ(ReadBytes(d / "done" / "UKLB1A26.349"), c.doneAfter);
    EXPECT_EQ(ReadBytes(d / "bes" / "BKLB1A26.349"), std::string("B") + c.doneAfter);
    if (c.inboxAfter) {
      EXPECT_EQ(ReadBytes(u), c.inboxAfter);
    } else {
      EXPECT_FALSE(fs::exists(u));
    }
    if (c.asideAfter) {
      EXPECT_EQ(ReadBytes(u + ".unfiled"), c.asideAfter);
      EXPECT_EQ(rig->host.LogsWith("It is kept as " + u + ".unfiled"), 1);
    }
    EXPECT_EQ(rig->host.LogsWith("the newer copy waits as " + C_UFileCycle::NextPathOf(u, 1)), 1);
    EXPECT_EQ(rig->host.LogsWith("This is a fault of the system"), 0);
    EXPECT_TRUE(DrelkNamesIn(d / "in").empty()) << DrelkNamesIn(d / "in")[0];
  }
}

// The U-file's own move fails (its target refuses it), or the file is written to as it is
// moved: none of its outputs is placed, the U-file is back in its inbox, and a later
// cycle files the whole set.
TEST_F(CycleTest, OutputsArePlacedOnlyOnceTheirUFileIsFiled) {
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "written to as it is moved" : "move refused");
    for (const char* sub : {"in", "done", "bes", "rnx", "scratch"}) fs::remove_all(d / sub);
    rig = std::make_unique<CycleRig>(d);
    rig->AddEntry(P("in"), P("rnx"), P("bes"), P("done"));
    WriteBytes(d / "in" / "UKLB1A26.349", "data");
    // As the filed copy already there, which the set replaces.
    WriteBytes(d / "done" / "UKLB1A26.349", "dat");
    WriteBytes(d / "bes" / "BKLB1A26.349", "Bdat");
    bool once = false;
    if (changed) {
      // As the U-file is placed beside its target, a writer that kept it open adds to it.
      SetMoveStepHook([&](const char* step, const std::string& target) {
        if (!once && std::string(step) == "copied" && fs::path(target).filename() == "UKLB1A26.349") {
          once = true;
          std::ofstream(C_UFileCycle::HoldPathOf(P("in/UKLB1A26.349")), std::ios::app) << " and more";
        }
      });
    } else {
      fs::create_directories(d / "done" / ".UKLB1A26.349.drelk-part" / "x");
      ForceCopyingMoves(true);
    }
    ASSERT_TRUE(rig->RunOneCycle());
    SetMoveStepHook(nullptr);
    ForceCopyingMoves(false);
    EXPECT_EQ(ReadBytes(d / "in" / "UKLB1A26.349"), changed ? "data and more" : "data");
    EXPECT_EQ(ReadBytes(d / "done" / "UKLB1A26.349"), "dat");
    EXPECT_EQ(ListRegularFiles(P("bes")), std::vector<std::string>{P("bes/BKLB1A26.349")});
    EXPECT_EQ(ReadBytes(d / "bes" / "BKLB1A26.349"), "Bdat");
    EXPECT_TRUE(ListRegularFiles(P("rnx")).empty());
    EXPECT_FALSE(RecordsLeft(d / "scratch", "Filing."));
    fs::remove_all(d / "done" / ".UKLB1A26.349.drelk-part");
    for (int i = 0; i < 2; ++i) {
      plat::testclock::Advance(60000);
      ASSERT_TRUE(rig->RunOneCycle());
    }
    const std::string now = changed ? "data and more" : "data";
    EXPECT_EQ(ReadBytes(d / "done" / "UKLB1A26.349"), now);
    EXPECT_EQ(ReadBytes(d / "bes" / "BKLB1A26.349"), "B" + now);
    EXPECT_EQ(ListRegularFiles(P("rnx")).size(), 2u);
    EXPECT_TRUE(DrelkNamesIn(d / "done").empty() && DrelkNamesIn(d / "in").empty());
  }
}

// A fault of the machine that holds several U-files says for each of them why and when it
// is tried again, once, however many cycles it lasts.
TEST_F(CycleTest, MachineFaultSaysForEveryFileItHoldsWhyAndWhen) {
  WriteBytes(d / "in" / "UKLB1A26.349", "one");
  WriteBytes(d / "in" / "UKLB2A26.349", "two");
  WriteBytes(d / "done", "a file where the directory should be");
  rig->AddEntry(P("in"), P("rnx"), P("bes"), P("done/sub"));
  for (int i = 0; i < 4; ++i) {
    plat::testclock::Advance(60000);
    ASSERT_TRUE(rig->RunOneCycle());
  }
  for (const char* name : {"UKLB1A26.349", "UKLB2A26.349"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(rig->host.LogsWith("U-File " + (d / "in" / name).string() + " was not processed: it cannot be filed as"), 1);
    EXPECT_TRUE(fs::exists(d / "in" / name));
  }
  EXPECT_EQ(rig->host.LogsWith("This is a fault of the system, not of the U-File: it is tried again"), 2);
  EXPECT_TRUE(ListRegularFiles(P("bes")).empty());
}

}  // namespace
