// The recursive U-file search and the byte compare of a found U-file with a filed one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "batch/BatchTestSupport.h"
#include "batch/Dirpat.h"
#include "batch/Filesrch.h"
#include "batch/Qvzflcmp.h"

using namespace drelk;
using namespace batchtest;

namespace {

TEST(Search, BreadthFirstSortedAndSkipsHiddenAndExcluded) {
  const fs::path d = FreshDir("search");
  WriteBytes(d / "UKLB1A26.349", "a");
  WriteBytes(d / "ukLB2B26.350", "b");
  WriteBytes(d / "notes.txt", "c");
  WriteBytes(d / "UNOEXT", "d");
  WriteBytes(d / "lvl1" / "lvl2" / "UDEEP026.001", "e");
  WriteBytes(d / "lvl1" / "UMID0A26.100", "f");
  WriteBytes(d / "zz" / "UZZZ0A26.100", "g");
  WriteBytes(d / ".hidden" / "UHID0A26.100", "h");
  WriteBytes(d / "done" / "UDON0A26.100", "i");
  fs::create_directory_symlink(d / "lvl1", d / "link");

  cRecurseToFindFile s;
  s.SetSkip([&](const std::string& dir) { return dir == (d / "done").string() + "/"; });
  const int dirs = s.Search(d.string(), "U*.*");
  const std::vector<std::string> want = {
      (d / "UKLB1A26.349").string(), (d / "ukLB2B26.350").string(),
      (d / "lvl1" / "UMID0A26.100").string(), (d / "zz" / "UZZZ0A26.100").string(),
      (d / "lvl1" / "lvl2" / "UDEEP026.001").string()};
  EXPECT_EQ(s.Files(), want);
  EXPECT_EQ(dirs, 3);  // lvl1, zz, lvl1/lvl2

  cRecurseToFindFile none;
  EXPECT_EQ(none.Search((d / "absent").string(), "U*.*"), 0);
  EXPECT_EQ(none.FileCount(), 0u);
  fs::remove_all(d);
}

// A mnemonic with a fixed width stands for that many characters, any other for any run:
// a pattern leaves out only directories that it could have made.
TEST(Search, OutputPatternsLeaveOutOnlyWhatTheyCouldHaveMade) {
  struct Case {
    const char* pattern;
    const char* dir;
    bool left;
  } cases[] = {
      {"/d/$SSSS$/raw", "/d/KLB1/raw", true},    {"/d/$SSSS$/raw", "/d/in/raw", false},
      {"/d/$SSSS$/raw", "/d/KLB12/raw", false},  {"/d/$YYYYS$/$DDDS$", "/d/2026/349", true},
      {"/d/$YYYYS$/$DDDS$", "/d/26/349", false}, {"/d/$SSSS$_$YYS$", "/d/KLB1_26", true},
      {"/d/$SSSS$_$YYS$", "/d/KLB1_2026", false}, {"/d/$GPWS$/x", "/d/2450/x", true},
      {"/d/$GPWS$/x", "/d/7/x", true},           {"/d/w$$$SESC$", "/d/w$A", true},
      {"/d/w$$$SESC$", "/d/w$AB", false},
      // Digit mnemonics match digits only: an inbox folder "raw" beside "$YYS$/$DDDS$/raw".
      {"/in/$DDDS$/raw", "/in/rx1/raw", false}, {"/in/$DDDS$/raw", "/in/349/raw", true},
      {"/in/$YYS$/raw", "/in/rx/raw", false},
      {"/d/$DDDS$", "/d/abc", false},            {"/d/$HHS$$MNS$", "/d/1230", true},
      {"/d/$HCS$", "/d/B", true},                {"/d/$MMMS$", "/d/DEC", true},
  };
  for (const Case& c : cases) {
    C_SearchExclusions ex;
    ex.Add(c.pattern, "why");
    EXPECT_EQ(ex.Excludes(c.dir) != nullptr, c.left) << c.pattern << " " << c.dir;
  }
}

TEST(Search, PatternMatch) {
  EXPECT_TRUE(MatchesPattern("UKLB1A26.349", "U*.*"));
  EXPECT_TRUE(MatchesPattern("u.x", "U*.*"));
  EXPECT_FALSE(MatchesPattern("UKLB1A26", "U*.*"));
  EXPECT_FALSE(MatchesPattern("BKLB1A26.349", "U*.*"));
  EXPECT_TRUE(MatchesPattern("abc", "a?c"));
}

TEST(Compare, SizesAndDifferences) {
  const fs::path d = FreshDir("cmp");
  auto bytes = [](std::size_t n, char fill = 'x') { return std::string(n, fill); };
  struct Case {
    std::size_t src, old;
    long diffAt;  // -1: no difference
    int want;
  } cases[] = {
      {0, 0, -1, kCmpIdentical},          {1023, 1023, -1, kCmpIdentical},
      {1024, 1024, -1, kCmpIdentical},    {1025, 1025, -1, kCmpIdentical},
      {2048, 2048, -1, kCmpIdentical},    {0, 1, -1, kCmpSourceShorter},
      {1023, 1024, -1, kCmpSourceShorter}, {1024, 1025, -1, kCmpSourceShorter},
      {1024, 2048, -1, kCmpSourceShorter}, {1, 0, -1, kCmpSourceLonger},
      {1025, 1024, -1, kCmpSourceLonger}, {2048, 1024, -1, kCmpSourceLonger},
      {2048, 2048, 0, kCmpDiffer},        {2048, 2048, 1500, kCmpDiffer},
      {2048, 1025, 1024, kCmpDiffer},     {1023, 2048, 1022, kCmpDiffer},
  };
  for (const Case& c : cases) {
    std::string a = bytes(c.src), b = bytes(c.old);
    if (c.diffAt >= 0) a[static_cast<std::size_t>(c.diffAt)] = 'y';
    WriteBytes(d / "src", a);
    WriteBytes(d / "old", b);
    EXPECT_EQ(CompareFileContents((d / "src").string(), (d / "old").string()), c.want)
        << c.src << " vs " << c.old << " diff " << c.diffAt;
  }
  EXPECT_EQ(CompareFileContents((d / "none").string(), (d / "old").string()), kCmpSourceOpenFailed);
  EXPECT_EQ(CompareFileContents((d / "src").string(), (d / "none").string()), kCmpExistingOpenFailed);
  fs::remove_all(d);
}

}  // namespace
