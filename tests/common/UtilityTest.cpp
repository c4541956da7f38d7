#include "common/Utility.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/UtilityTestHelpers.h"
#include "platform/Clock.h"

namespace fs = std::filesystem;

namespace {

using testutil::LocalWall;

// The test's own directory, with paths as text as the routines take them.
class TempDir {
 public:
  std::string operator/(const std::string& n) const { return (dir_ / n).string(); }
  std::string str() const { return dir_.path().string(); }

 private:
  testutil::TempDir dir_{"util"};
};

void Touch(const std::string& p, const std::string& content = "x") { testutil::WriteFile(p, content); }

class ManualClock : public ::testing::Test {
 protected:
  void SetUp() override { plat::testclock::Enable(5000); }
  void TearDown() override {
    plat::testclock::Disable();
    plat::testclock::ClearWall();
  }
};

}  // namespace

TEST(UtilityText, TrimAndCopies) {
  std::string s = "  a b  ";
  TrimBlanks(s);
  EXPECT_EQ(s, "a b");
  std::string tab = "\t x \t";
  TrimBlanks(tab);
  EXPECT_EQ(tab, "\t x \t");  // tabs are not blanks
  char c[16] = "   left";
  TrimLeadingBlanks(c);
  EXPECT_STREQ(c, "left");
  char r[16] = "right   ";
  TrimTrailingBlanks(r);
  EXPECT_STREQ(r, "right");
  TrimBlanks(static_cast<char*>(nullptr));

  char dst[8] = "keep";
  CopyStringBounded(dst, "new", 2);
  EXPECT_STREQ(dst, "keep");  // size 2 leaves the destination untouched
  CopyStringBounded(dst, "abcdefghij", 5);
  EXPECT_STREQ(dst, "abcd");
  CopyStringBounded(dst, "", 8);
  EXPECT_STREQ(dst, "");

  char f[8];
  CopyField(f, "12.5,rest", 7);
  EXPECT_STREQ(f, "12.5");
  CopyField(f, "abcdefghijk", 7);
  EXPECT_STREQ(f, "abcdefg");
  CopyField(f, "line\r\n", 7);
  EXPECT_STREQ(f, "line");
  EXPECT_EQ(CopyField(std::string_view("a\nb"), 5), "a");

  std::string path = "C:\\Data\\x";
  BackslashesToSlashes(path);
  EXPECT_EQ(path, "C:/Data/x");
}

TEST(UtilityPaths, DirectoriesAndFiles) {
  TempDir tmp;
  Touch(tmp / "plain");
  EXPECT_TRUE(CheckDirectoryExists("/"));
  EXPECT_TRUE(CheckDirectoryExists(tmp.str()));
  EXPECT_TRUE(CheckDirectoryExists(tmp.str() + "/"));  // a trailing separator changes nothing
  EXPECT_FALSE(CheckDirectoryExists(tmp / "none"));
  EXPECT_FALSE(CheckDirectoryExists(tmp / "none/"));
  EXPECT_FALSE(CheckDirectoryExists(""));
  EXPECT_TRUE(CheckDirectoryExists(tmp / "plain"));  // as the directory search did
  EXPECT_TRUE(CheckFileExists(tmp / "plain"));
  EXPECT_FALSE(CheckFileExists(tmp.str()));
  EXPECT_FALSE(CheckFileExists(tmp / "none"));

  EXPECT_TRUE(IsPathInside("/data/in", "/data/in"));
  EXPECT_TRUE(IsPathInside("/data/in/", "/data/in/done"));
  EXPECT_FALSE(IsPathInside("/data/in", "/data/inbox"));
  EXPECT_FALSE(IsPathInside("/data/In", "/data/in/x"));
}

TEST(UtilityPaths, UFileNames) {
  TempDir tmp;
  char first, session;
  std::string site, yearText;
  int year = 0, doy = 0;
  ASSERT_TRUE(CheckUFileName("uSITEa01.045", tmp / "uSITEa01.045", first, site, session,
                             yearText, year, doy));
  EXPECT_EQ(first, 'U');
  EXPECT_EQ(site, "SITE");
  EXPECT_EQ(session, 'A');
  EXPECT_EQ(yearText, "01");
  EXPECT_EQ(year, 1);
  EXPECT_EQ(doy, 45);

  // A letter in the year text: the year comes from the file's creation date.
  const std::string lettered = tmp / "UABCD1X5.200";
  Touch(lettered);
  int y, mo, d, h, mi;
  double s;
  ASSERT_TRUE(GetFileCreationTime(lettered, y, mo, d, h, mi, s));
  ASSERT_TRUE(CheckUFileName("UABCD1X5.200", lettered, first, site, session, yearText, year, doy));
  EXPECT_EQ(yearText, "X5");
  EXPECT_EQ(year, y % 100);
  EXPECT_EQ(doy, 200);

  EXPECT_FALSE(GetFileCreationTime(tmp / "none", y, mo, d, h, mi, s));
  EXPECT_EQ(y, -1);
  EXPECT_EQ(s, -1.0);

  for (const char* bad : {"USITEA01.04", "USITEA01_045", "XSITEA01.045", "USITE-01.045",
                          "USITEA0X.045", "USITEA-1.045", "USITEA01.04X"})
    EXPECT_FALSE(CheckUFileName(bad, "", first, site, session, yearText, year, doy)) << bad;
}

TEST(UtilityFiles, FileInUse) {
  TempDir tmp;
  const std::string p = tmp / "U0001A01.001";
  Touch(p, "data");
  EXPECT_TRUE(CheckFileNotInUse(p, 20));
  EXPECT_FALSE(CheckFileNotInUse(tmp / "none", 20));

  // A writer that holds its lock.
  int fd = ::open(p.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_FALSE(CheckFileNotInUse(p, 20));
  ::flock(fd, LOCK_UN);

  // A writer without a lock that is still appending.
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    while (!stop) {
      if (::write(fd, "more", 4) < 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  EXPECT_FALSE(CheckFileNotInUse(p, 100));
  stop = true;
  writer.join();
  ::close(fd);
  EXPECT_TRUE(CheckFileNotInUse(p, 20));
}

TEST_F(ManualClock, IntervalsRunOnTheMonotonicClock) {
  IntervalTimerRec t;
  StartInterval(0, t);
  EXPECT_EQ(t.start, 5000);
  EXPECT_EQ(t.due, 5001);
  EXPECT_FALSE(IntervalExpired(t));  // length 0 waits 1 ms
  plat::testclock::Advance(1);
  EXPECT_TRUE(IntervalExpired(t));

  StartInterval(250, t);
  plat::testclock::Advance(100);
  EXPECT_FALSE(IntervalExpired(t));
  EXPECT_DOUBLE_EQ(IntervalElapsedMs(t), 100.0);
  EXPECT_DOUBLE_EQ(IntervalRemainingMs(t), 150.0);
  SleepMs(150);  // advances the manual clock
  EXPECT_TRUE(IntervalExpired(t));
  plat::testclock::Advance(10);
  EXPECT_DOUBLE_EQ(IntervalRemainingMs(t), -10.0);

  // A due time that wrapped below the start waits while the clock is past the start.
  IntervalTimerRec wrapped{9000, 100, 0};
  plat::testclock::Set(9500);
  EXPECT_FALSE(IntervalExpired(wrapped));
  plat::testclock::Set(200);
  EXPECT_TRUE(IntervalExpired(wrapped));
}

TEST_F(ManualClock, PcClockReadings) {
  struct Case {
    int y, mo, d, h, mi, s;
    double offset;
    int week;
    long sow;
  } cases[] = {
      {2001, 1, 5, 0, 0, 0, 0, 1095, 432000},     // an exact midnight stays on its day
      {2001, 1, 5, 12, 0, 0, 0, 1095, 475200},
      {2001, 2, 14, 23, 59, 0, 0, 1101, 345540},
      {2026, 12, 15, 0, 0, 0, -1, 2449, 172799},  // offset back across midnight
      {2026, 12, 12, 23, 59, 59, 1, 2449, 0},     // and forward into the next week
  };
  for (const Case& c : cases) {
    plat::testclock::SetWall(LocalWall(c.y, c.mo, c.d, c.h, c.mi, c.s));
    int week = 0;
    long sow = 0;
    GetGpsTimeNow(c.offset, week, sow);
    EXPECT_EQ(week, c.week) << c.y << "-" << c.mo << "-" << c.d;
    EXPECT_EQ(sow, c.sow) << c.y << "-" << c.mo << "-" << c.d;
  }
  plat::testclock::SetWall(LocalWall(2001, 1, 5, 23, 59, 30));
  int y, mo, d, h, mi, s;
  EXPECT_EQ(GetLocalTimeNow(45, y, mo, d, h, mi, s), 2001);
  EXPECT_EQ(mo, 1);
  EXPECT_EQ(d, 6);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(mi, 0);
  EXPECT_EQ(s, 15);
}
