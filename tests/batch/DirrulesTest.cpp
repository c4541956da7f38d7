// The entry editor's directory checks and the options window's delay rules.
#include <gtest/gtest.h>

#include "batch/BatchTestSupport.h"
#include "batch/Batchset.h"
#include "batch/Dirrules.h"
#include "batch/Drelkpost.h"

using namespace drelk;
using namespace batchtest;

TEST(DirRules, CaretsRootAndTheProcessedInsideSearchRule) {
  const fs::path d = FreshDir("dirrules");
  ResetBatchSettings();
  C_PostCnvtMgr mgr;
  ConfigurePostCnvtMgr(mgr, false, true, {}, {}, {}, "/");
  FillSampleContext(mgr);
  const std::string base = d.string();

  DirectoryCheck ok = CheckDirectoryText(mgr, "  " + base + "/$SSSS$/$YYS$ ");
  EXPECT_EQ(ok.warnings, 0);
  EXPECT_EQ(ok.root, base + "/");
  EXPECT_EQ(ok.translation.rfind(base + "/TEST/", 0), 0u);

  DirectoryCheck bad = CheckDirectoryText(mgr, base + "/x/$FPUF$");  // a file mnemonic: not in the set
  EXPECT_GE(bad.warnings, 1);
  EXPECT_EQ(bad.carets, base + "/x/^^^$FPUF$");
  EXPECT_EQ(bad.reason, "Badly formed or unrecognized command-line mnemonic.");

  DirectoryCheck missing = CheckDirectoryText(mgr, base + "/absent/$SSSS$");
  EXPECT_EQ(missing.warnings, 1);
  EXPECT_EQ(missing.carets, "");  // a missing working directory has no position
  EXPECT_EQ(missing.reason, "Invalid working directory for the program.");

  EXPECT_EQ(CheckDirectoryText(mgr, "$SSSS$").root, "");

  EXPECT_TRUE(ProcessedInsideSearch("/data/UFILES", "/data/UFILES/DONE"));
  EXPECT_TRUE(ProcessedInsideSearch("/data/UFILES/", "/data/UFILES"));
  EXPECT_FALSE(ProcessedInsideSearch("/data/UFILES", "/data/UFILESDONE"));
  fs::remove_all(d);
}

TEST(DelayRules, ShowClampAndOkLimit) {
  EXPECT_EQ(ClampSearchDelay(0), 1);         // shows as 0 h 1 min
  EXPECT_EQ(ClampSearchDelay(20000) / 60, 168);
  EXPECT_EQ(ClampSearchDelay(20000) % 60, 0);
  EXPECT_EQ(ComposeDelay("168", "1"), -1);
  EXPECT_EQ(ComposeDelay("167", "99"), -1);
  EXPECT_EQ(ComposeDelay("168", "0"), 10080);
  EXPECT_EQ(ComposeDelay("0", "0"), 0);
  long v = 0;
  EXPECT_TRUE(ReadDelayField("12abc", v));
  EXPECT_EQ(v, 12);
  EXPECT_FALSE(ReadDelayField("abc", v));
  EXPECT_FALSE(ReadDelayField("-1", v));
}
