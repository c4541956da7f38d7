#include "manager/Mgrutil.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Mgrutil, ParseYearDayTime) {
  struct Case {
    const char* text;
    bool ok;
    int week;
    double sow;
  } cases[] = {
      {"2001/45/23:59", true, 1101, 345540},
      {"2001/45/23", true, 1101, 342000},
      {"2001/45", true, 1101, 259200},
      {"2001/1/0:0", true, 1095, 86400},
      {"2001/45/24", false, 0, 0},
      {"2001/45/23:60", false, 0, 0},
      {"2001/0", false, 0, 0},
      {"2001/367", false, 0, 0},
      {"1899/10", false, 0, 0},
      {"2001", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    int week = -1;
    double sow = -1;
    EXPECT_EQ(ParseYearDayTime(c.text, week, sow), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(week, c.week) << c.text;
      EXPECT_NEAR(sow, c.sow, 1e-6) << c.text;
    }
  }
}

TEST(Mgrutil, FormatMinimalDecimals) {
  EXPECT_EQ(FormatMinimalDecimals(2.5, 6), "2.5");
  EXPECT_EQ(FormatMinimalDecimals(1.0 / 3.0, 6), "0.333333");
  EXPECT_EQ(FormatMinimalDecimals(7, 6), "7");
  EXPECT_EQ(FormatMinimalDecimals(-0.125, 6), "-0.125");
  EXPECT_EQ(FormatMinimalDecimals(1.23456, 2), "1.23");
}

TEST(Mgrutil, TablesAndChecks) {
  EXPECT_EQ(GetRcvrModelName(1), "N-LIV7");
  EXPECT_EQ(GetRcvrModelName(12), "5FN-XXXI");
  EXPECT_EQ(GetRcvrModelName(14), "JF-LIV");
  EXPECT_EQ(GetRcvrModelName(0), "UNKNOWN");
  EXPECT_EQ(GetRcvrModelName(15), "UNKNOWN");

  EXPECT_EQ(GetBaudRateCount(), 10);
  EXPECT_EQ(GetBaudRate(9), 115200);
  EXPECT_EQ(GetBaudRate(10), 300);
  EXPECT_EQ(GetBaudRate(-1), 300);
  EXPECT_EQ(GetBaudRateIndex(38400), 7);
  EXPECT_EQ(GetBaudRateIndex(14400), 0);

  std::string ok = "site-1/a.b(c)#&+?_";
  EXPECT_TRUE(CheckFieldChars(ok));
  EXPECT_EQ(ok, "SITE-1/A.B(C)#&+?_");
  std::string empty;
  EXPECT_TRUE(CheckFieldChars(empty));
  for (std::string bad : {"A B", "A,B", "A*B", "A$"}) EXPECT_FALSE(CheckFieldChars(bad)) << bad;

  unsigned char bytes[] = {1, 2, 3, 4, 5};
  ReverseBytes(bytes, 5);
  EXPECT_EQ(bytes[0], 5);
  EXPECT_EQ(bytes[4], 1);
  EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
}

TEST(Mgrutil, RoundRecordingInterval) {
  struct Case {
    double in, out;
  } cases[] = {{0.66, 0.6}, {0.74, 0.6}, {0.7, 0.6}, {0.76, 0.8}, {0.64, 0.6},
               {0.05, 0.1}, {0.04, 0.0}, {0.95, 1.0}, {1.5, 2.0},  {1.49, 1.0},
               {30.2, 30.0}};
  for (const Case& c : cases) EXPECT_NEAR(RoundRecordingInterval(c.in), c.out, 1e-12) << c.in;
  // Everything that lands on 0.6 or 0.7 is the value 0.6 itself, not six tenths times 0.1.
  for (double in : {0.6, 0.64, 0.66, 0.7, 0.74}) EXPECT_EQ(RoundRecordingInterval(in), 0.6) << in;
}

TEST(Mgrutil, DiskSpace) {
  double total = 0, free = 0;
  int totalUnit = -1, freeUnit = -1;
  ASSERT_TRUE(GetDiskSpace("/", total, totalUnit, free, freeUnit));
  EXPECT_GE(total, 1.0);
  EXPECT_GE(totalUnit, freeUnit);
  EXPECT_FALSE(GetDiskSpace("/no/such/place", total, totalUnit, free, freeUnit));
}
