// The ZModem settings dialog's checks: each edit's range and message, the "%d" reading and
// the time-out order rule.
#include <gtest/gtest.h>

#include "transfer/Zmdmcfg.h"

using namespace zmcfg;

TEST(ZmCfgCheck, RangesReadingAndMessages) {
  struct Case {
    Field f;
    const char* text;
    bool ok;
    std::int32_t value;
  } cases[] = {
      {kDnBlkSize, "127", false, 0},  {kDnBlkSize, "128", true, 128},  {kDnBlkSize, "2048", true, 2048},
      {kDnBlkSize, "2049", false, 0}, {kUpBlkSize, "0128", true, 128}, {kUpBlkSize, " 512x", true, 512},
      {kUpBlkSize, "abc", false, 0},  {kUpBlkSize, "", false, 0},      {kDnWinSize, "4", false, 0},
      {kDnWinSize, "5", true, 5},     {kUpWinSize, "99999999", true, 99999999},
      {kUpWinSize, "4294967301", false, 0},  // would wrap to 5 in 32 bits
      {kStartTimeout, "5", true, 5},  {kStartTimeout, "-60", false, 0}, {kFrameTimeout, "4", false, 0},
      {kCmdTimeout, "7", true, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.f) + " '" + c.text + "'");
    ZmodemParmsRec z, before;
    CheckResult r = CheckField(c.f, c.text, z);
    EXPECT_EQ(r.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(r.value, c.value);
      EXPECT_EQ(r.text, std::to_string(c.value));
      EXPECT_TRUE(r.message.empty());
    } else {
      EXPECT_EQ(z, before);  // a refused entry leaves the working copy alone
    }
  }
  // Each edit stores into its own value and names itself in its message.
  const std::pair<Field, const char*> messages[] = {
      {kDnBlkSize, "Illegal value for download transfer block size."},
      {kDnWinSize, "Illegal value for download window size."},
      {kUpBlkSize, "Illegal value for upload transfer block size."},
      {kUpWinSize, "Illegal value for upload window size."},
      {kStartTimeout, "Illegal value for protocol start-up timeout."},
      {kFrameTimeout, "Illegal value for protocol inter-frame timeout."},
      {kCmdTimeout, "Illegal value for protocol command response timeout."}};
  for (const auto& [f, m] : messages) {
    ZmodemParmsRec scratch;
    EXPECT_EQ(CheckField(f, "1", scratch).message, m);
  }
  ZmodemParmsRec z;
  for (int f = 0; f < kFieldCount; ++f) CheckField(static_cast<Field>(f), std::to_string(200 + f), z);
  EXPECT_EQ(z, (ZmodemParmsRec{202, 203, 200, 201, 204, 205, 206, 0}));
}

TEST(ZmCfgCheck, InterFrameBelowCommandTimeoutIsRefusedButKept) {
  ZmodemParmsRec z;
  ASSERT_TRUE(CheckField(kCmdTimeout, "20", z).ok);
  ASSERT_TRUE(CheckField(kFrameTimeout, "10", z).ok);
  EXPECT_EQ(TimeoutOrderMessage(z),
            "The Inter-frame timeout parameter must be greater than\n or equal to command response timeout paramter.");
  EXPECT_EQ(z.interFrameTimeout, 10);
  EXPECT_EQ(z.commandTimeout, 20);
  ASSERT_TRUE(CheckField(kFrameTimeout, "20", z).ok);
  EXPECT_EQ(TimeoutOrderMessage(z), "");
}
