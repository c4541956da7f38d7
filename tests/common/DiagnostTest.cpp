#include "common/Diagnost.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <thread>

#include "platform/Clock.h"
#include "common/UtilityTestHelpers.h"

namespace fs = std::filesystem;

namespace {

using testutil::LocalWall;
using testutil::ReadFile;

struct RecordingSink : DiagSink {
  std::vector<std::string> texts;
  void AddDiagText(const std::string& text) override { texts.push_back(text); }
};

class DiagTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDiagSink(&sink_);
    SetDiagVerboseFlags([this] { return logVerbose_; }, [this] { return dispVerbose_; });
    plat::testclock::SetWall(LocalWall(2001, 1, 5, 14, 3, 4));
  }
  void TearDown() override {
    DiagLog().Close();
    SetDiagSink(nullptr);
    SetDiagVerboseFlags(nullptr, nullptr);
    plat::testclock::ClearWall();
  }
  testutil::TempDir tmp_{"diag"};
  fs::path dir_ = tmp_.path();
  RecordingSink sink_;
  bool logVerbose_ = false;
  bool dispVerbose_ = false;
};

}  // namespace

TEST_F(DiagTest, LevelFilters) {
  ASSERT_TRUE(DiagLog().Open(dir_, ""));
  struct Case {
    int level;
    bool verbose;
    bool passes;
  } cases[] = {{100, false, true},  {101, false, false}, {1000, false, false},
               {1000, true, true},  {1001, true, false}, {32767, true, false}};
  for (const Case& c : cases) {
    sink_.texts.clear();
    dispVerbose_ = logVerbose_ = c.verbose;
    const std::string before = ReadFile(DiagLog().Path());
    DiagPrintf(c.level, c.level, false, "level %d\n", c.level);
    EXPECT_EQ(sink_.texts.size(), c.passes ? 1u : 0u) << c.level;
    EXPECT_EQ(ReadFile(DiagLog().Path()).size() > before.size(), c.passes) << c.level;
  }
  // The two filters are independent: a log-only line.
  sink_.texts.clear();
  DiagPrintf(100, kDiagLogOnly, false, "only logged\n");
  EXPECT_TRUE(sink_.texts.empty());
  EXPECT_NE(ReadFile(DiagLog().Path()).find("only logged\n"), std::string::npos);
  DiagPrintf(100, 100, false, nullptr);
  EXPECT_TRUE(sink_.texts.empty());
}

TEST_F(DiagTest, DailyLogNameAndAppending) {
  const fs::path log = dir_ / "01005.LOG";
  { std::ofstream(log) << "earlier line\n"; }
  std::string err;
  ASSERT_TRUE(DiagLog().Open(dir_, "", 0, &err)) << err;
  EXPECT_EQ(DiagLog().Path(), log);
  DiagPrintf(100, 100, true, "PORT %s OPENED\n", "COM1");
  EXPECT_EQ(ReadFile(log), "earlier line\n[1/5/2001 2:03:04 PM] PORT COM1 OPENED\n");
  ASSERT_EQ(sink_.texts.size(), 1u);
  EXPECT_EQ(sink_.texts[0], "[1/5/2001 2:03:04 PM] PORT COM1 OPENED\n");

  // The open log is not switched at midnight; reopening takes the new day's file.
  plat::testclock::SetWall(LocalWall(2001, 1, 6, 0, 0, 0));
  DiagPrintf(100, 100, false, "after midnight\n");
  EXPECT_NE(ReadFile(log).find("after midnight"), std::string::npos);
  ASSERT_TRUE(DiagLog().Open(dir_, ""));
  EXPECT_EQ(DiagLog().Path(), dir_ / "01006.LOG");

  // Other programs' names, and the year turning over.
  plat::testclock::SetWall(LocalWall(1999, 12, 31, 23, 0, 0));
  EXPECT_EQ(DiagLogFile::DailyName(dir_, "Drelk"), dir_ / "Drelk99365.LOG");
  EXPECT_EQ(DiagLogFile::DailyName(dir_, "FTP", 3600), dir_ / "FTP00001.LOG");

  EXPECT_FALSE(DiagLog().Open(dir_ / "missing", "", 0, &err));
  EXPECT_FALSE(DiagLog().IsOpen());
  EXPECT_NE(err.find("99365.LOG"), std::string::npos);
}

TEST_F(DiagTest, LongTextIsCutToTheBuffer) {
  std::string big(5000, 'z');
  DiagPrintf(100, 100, false, "%s", big.c_str());
  ASSERT_EQ(sink_.texts.size(), 1u);
  EXPECT_EQ(sink_.texts[0].size(), kDiagBufferSize - 1);
}

TEST(DiagLines, SplitForTheWindow) {
  auto two = SplitDiagLines("first\r\nsecond");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], "first");
  EXPECT_EQ(two[1], "second");
  auto wide = SplitDiagLines(std::string(600, 'w') + "\n");
  ASSERT_EQ(wide.size(), 3u);
  EXPECT_EQ(wide[0].size(), 256u);
  EXPECT_EQ(wide[1].size(), 256u);
  EXPECT_EQ(wide[2].size(), 88u);
  auto blank = SplitDiagLines("a\n\nb\n");
  ASSERT_EQ(blank.size(), 3u);
  EXPECT_EQ(blank[1], "");
  EXPECT_EQ(DiagLinesThatFit(172 - 6, 10), 10);
}

TEST_F(DiagTest, WorkerLinesKeepTheirOrder) {
  DiagLineQueue queue;
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) queue.Push(100, 100, false, "zm " + std::to_string(i) + "\n");
  });
  worker.join();
  EXPECT_EQ(queue.Drain(), 50u);
  ASSERT_EQ(sink_.texts.size(), 50u);
  EXPECT_EQ(sink_.texts.front(), "zm 0\n");
  EXPECT_EQ(sink_.texts.back(), "zm 49\n");
  EXPECT_EQ(queue.Drain(), 0u);
}
