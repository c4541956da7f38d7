#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <regex>
#include <string>

#include "common/Gnsstime.h"
#include "common/Spcpaste.h"

namespace {

struct Geo {
  double lat, lon, h;
};

Geo ToGeo(double x, double y, double z) {
  Geo g{};
  GeodeticEcefConvert(0, kWgs84SemiMajorAxis, kWgs84Flattening, g.lat, g.lon, g.h, x, y, z);
  return g;
}

struct PasteCase {
  const char* name;
  std::string text;
  bool recognised;
  // Expected result: ECEF when ecef is set, else latitude, east longitude, height.
  bool ecef;
  double a, b, c;
};

class SpecialPasteTable : public testing::TestWithParam<PasteCase> {};

TEST_P(SpecialPasteTable, RecognisesThePosition) {
  const PasteCase& pc = GetParam();
  MemoryClipboard clip;
  clip.Set(pc.text);
  cSpecialPaste sp(clip);
  double x = 0, y = 0, z = 0;
  ASSERT_EQ(sp.GetECEFPosition(x, y, z), pc.recognised) << pc.text;
  if (!pc.recognised) return;
  if (pc.ecef) {
    EXPECT_DOUBLE_EQ(x, pc.a);
    EXPECT_DOUBLE_EQ(y, pc.b);
    EXPECT_DOUBLE_EQ(z, pc.c);
  } else {
    Geo g = ToGeo(x, y, z);
    EXPECT_NEAR(g.lat, pc.a, 1e-6);
    EXPECT_NEAR(g.lon, pc.b, 1e-6);
    EXPECT_NEAR(g.h, pc.c, 1e-4);
  }
}

const double kDmsLat = 45.0 + 30.0 / 60 + 15.5 / 3600;   // 45.504306
const double kDmsLon = 7.0 + 10.0 / 60 + 20.25 / 3600;   // 7.172292

INSTANTIATE_TEST_SUITE_P(
    Texts, SpecialPasteTable,
    testing::Values(
        PasteCase{"KeywordsBefore", "N 45.5 E 7.25 H 100.3", true, false, 45.5, 7.25, 100.3},
        PasteCase{"KeywordsAfter", "45.5 N 7.25 E 100.3 H", true, false, 45.5, 7.25, 100.3},
        PasteCase{"LowerCaseWords", "north 45.5 east 7.25 height 100.3", true, false, 45.5,
                  7.25, 100.3},
        PasteCase{"NehLabel", "NEH: 45.5 7.25 100.3", true, false, 45.5, 7.25, 100.3},
        PasteCase{"NoKeywords", "45.5 7.25 100.3", false, false, 0, 0, 0},
        PasteCase{"Ecef", "X 4000000.1 Y 1000000.2 Z 4800000.3", true, true, 4000000.1,
                  1000000.2, 4800000.3},
        PasteCase{"EcefGluedAndColons", "X:4000000.1, Y:1000000.2, Z:4800000.3", true, true,
                  4000000.1, 1000000.2, 4800000.3},
        PasteCase{"EcefNoKeywords", "4000000.1 1000000.2 4800000.3", false, false, 0, 0, 0},
        PasteCase{"DmsLabelsHeightRule", "ND 45 NM 30 NS 15.5 ED 7 EM 10 ES 20.25 100", true,
                  false, kDmsLat, kDmsLon, 100},
        PasteCase{"DmsExpansion", "N 45 30 15.5 E 7 10 20.25 H 100", true, false, kDmsLat,
                  kDmsLon, 100},
        PasteCase{"DmsWest", "N 45 30 15.5 W 7 10 20.25 H 100", true, false, kDmsLat,
                  360 - kDmsLon, 100},
        PasteCase{"DmsMinusZeroDegrees", "ND -0 NM 30 NS 0 ED 7 EM 10 ES 20.25 100", true,
                  false, -0.5, kDmsLon, 100},
        PasteCase{"WestLongitude", "N 45.5 W 120.25 H 10", true, false, 45.5, 239.75, 10},
        PasteCase{"NegativeWestIsEast", "N 45.5 W -120.25 H 10", true, false, 45.5, 120.25, 10},
        PasteCase{"SouthLabel", "S 33.5 E 151.2 H 50", true, false, -33.5, 151.2, 50},
        PasteCase{"SouthLabelSigned", "S -33.5 E 151.2 H 50", true, false, -33.5, 151.2, 50},
        PasteCase{"SouthDms", "S 33 30 0 E 151 12 0 H 50", true, false, -33.5, 151.2, 50},
        PasteCase{"Brackets", "[N 1 E 2 H 3] N 45.5 E 7.25 H 100.3", true, false, 45.5, 7.25,
                  100.3},
        PasteCase{"UnclosedBracket", "N 45.5 E 7.25 H 100.3 [X 4000000.1 Y 1 Z 2", true, false,
                  45.5, 7.25, 100.3},
        PasteCase{"DotDropped", "X 4000000.1 XDOT 0.5 Y 1000000.2 Z 4800000.3", true, true,
                  4000000.1, 1000000.2, 4800000.3},
        PasteCase{"CovDropped", "X 4000000.1 COV 0.5 Y 1000000.2 Z 4800000.3", true, true,
                  4000000.1, 1000000.2, 4800000.3},
        PasteCase{"LoneDotsIgnored", "N . 45.5 E -. 7.25 H 100.3", true, false, 45.5, 7.25,
                  100.3},
        PasteCase{"NoNumber", "NORTH EAST HEIGHT", false, false, 0, 0, 0},
        PasteCase{"Empty", "", false, false, 0, 0, 0}),
    [](const testing::TestParamInfo<PasteCase>& i) { return std::string(i.param.name); });

TEST(SpecialPaste, TextLengthLimitIs255Characters) {
  const std::string pos = "N 45.5 E 7.25 H 100.3";
  MemoryClipboard clip;
  clip.Set(pos + std::string(255 - pos.size(), ' '));
  cSpecialPaste sp(clip);
  double x, y, z;
  EXPECT_TRUE(sp.GetECEFPosition(x, y, z));
  EXPECT_EQ(sp.Status(), 1);

  clip.Set(pos + std::string(256 - pos.size(), ' '));
  EXPECT_FALSE(sp.ParseClipboard());
  EXPECT_EQ(sp.Status(), -1);
  EXPECT_FALSE(sp.GetECEFPosition(x, y, z));
}

TEST(SpecialPaste, NoTextOnTheClipboard) {
  MemoryClipboard clip;
  cSpecialPaste sp(clip);
  EXPECT_EQ(sp.Status(), -1);
  double x = 1, y = 2, z = 3;
  EXPECT_FALSE(sp.GetECEFPosition(x, y, z));
  EXPECT_EQ(x, 1);
}

TEST(SpecialPaste, ExtractsNumbersGluedToLettersAndSplitsAtSecondDotOrMinus) {
  MemoryClipboard clip;
  clip.Set("x1234.5 1.2.3 12-5");
  cSpecialPaste sp(clip);
  ASSERT_TRUE(sp.ParseClipboard());
  std::vector<std::string> texts;
  std::vector<int> positions;
  for (const auto& r : sp.Numbers()) {
    texts.push_back(r.text);
    positions.push_back(r.position);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"1234.5", "1.2", "3", "12", "5"}));
  EXPECT_EQ(positions, (std::vector<int>{2, 9, 13, 15, 18}));
  EXPECT_EQ(sp.Text(), "X1234.5 1.2.3 12-5");
}

TEST(SpecialPaste, ClaimsHoldTheWholeTagWord) {
  MemoryClipboard clip;
  clip.Set("N 45.5 E 7.25 H 100.3");
  cSpecialPaste sp(clip);
  EXPECT_EQ(sp.Claim(cSpecialPaste::kN), 0x1);
  EXPECT_EQ(sp.Claim(cSpecialPaste::kE), 0x2);
  EXPECT_EQ(sp.Claim(cSpecialPaste::kH), 0x8);
  EXPECT_EQ(sp.Claim(cSpecialPaste::kX), cSpecialPaste::kFree);
  EXPECT_DOUBLE_EQ(sp.Value(cSpecialPaste::kE), 7.25);
}

TEST(SpecialPaste, CopyTextFormat) {
  MemoryClipboard clip;
  cSpecialPaste sp(clip);
  ASSERT_TRUE(sp.CopyFullPosition(-33.5, 151.2, 50));
  const std::string t = *clip.Get();
  EXPECT_EQ(t.substr(0, t.find("\r\n") + 2),
            " N -33.5000000000 E 151.2000000000 H 50.0000000000\r\n");
  EXPECT_TRUE(std::regex_match(
      t.substr(t.find("\r\n") + 2),
      std::regex(R"( X -?\d+\.\d{4} Y -?\d+\.\d{4} Z -?\d+\.\d{4}\r\n)")))
      << t;
}

TEST(SpecialPaste, CopyThenPasteRoundTrip) {
  MemoryClipboard clip;
  cSpecialPaste sp(clip);
  struct { double p, q, r; } inputs[] = {
      {4000000.1, 1000000.2, 4800000.3},   // ECEF
      {-2000000.5, -5000000.25, -3000000}, // ECEF, all negative
      {45.5, 7.25, 100.3},                 // geodetic
      {-0.5, 359.9, -20},                  // geodetic just south of the equator
  };
  for (const auto& in : inputs) {
    double ex = in.p, ey = in.q, ez = in.r;
    if (std::sqrt(in.p * in.p + in.q * in.q + in.r * in.r) < 6300000.0) {
      double lat = in.p, lon = in.q, h = in.r;
      GeodeticEcefConvert(1, kWgs84SemiMajorAxis, kWgs84Flattening, lat, lon, h, ex, ey, ez);
    }
    ASSERT_TRUE(sp.CopyFullPosition(in.p, in.q, in.r));
    double x = 0, y = 0, z = 0;
    ASSERT_TRUE(sp.GetECEFPosition(x, y, z)) << *clip.Get();
    EXPECT_NEAR(x, ex, 0.00005);
    EXPECT_NEAR(y, ey, 0.00005);
    EXPECT_NEAR(z, ez, 0.00005);
  }
}

TEST(SpecialPaste, FailedClipboardWriteIsReported) {
  MemoryClipboard clip;
  clip.FailWrites(true);
  cSpecialPaste sp(clip);
  EXPECT_FALSE(sp.CopyFullPosition(4000000, 1000000, 4800000));
}

}  // namespace
