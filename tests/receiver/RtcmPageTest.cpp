// The RTCM message page texts: formats by magnitude, the grids ordered by PRN, the type 3
// position against GeographicLib's CartConvert, and the type 22 corrected position.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "receiver/Rtcmpage.h"

using namespace rtcmpage;

namespace {

TEST(RtcmPage, CorrectionsLoseDecimalsAsTheyGrow) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{-0.25, "-0.250"}, {0.0, "0.000"},  {0.9994, "0.999"}, {1.0, "1.00"},
               {-9.876, "-9.88"}, {12.345, "12.3"}, {-99.94, "-99.9"}, {150.4, "150"},
               {-1234.6, "-1235"}};
  for (const Case& c : cases) EXPECT_EQ(FormatByMagnitude(c.v), c.text) << c.v;
}

TEST(RtcmPage, CorrectionColumnsFillUpToTheCountAndFlagNegatives) {
  RtcmCorrectionRec r{};
  r.count = 5;
  for (int i = 0; i < 5; ++i) {
    r.prn[i] = 3 + i;
    r.udre[i] = i % 4;
    r.iod[i] = 100 + i;
    r.prc[i] = i == 0 ? -0.25 : 12.345;
    r.rrc[i] = i == 1 ? -0.004 : 0.012;
  }
  std::vector<CorrectionColumn> cols = FormatCorrections(r, 12);
  ASSERT_EQ(cols.size(), 12u);
  EXPECT_EQ(cols[0].prn, "3");
  EXPECT_EQ(cols[0].prc, "-0.250");
  EXPECT_TRUE(cols[0].prcNegative);
  EXPECT_FALSE(cols[0].rrcNegative);
  EXPECT_EQ(cols[1].rrc, "-0.004");
  EXPECT_TRUE(cols[1].rrcNegative);
  EXPECT_EQ(cols[4].iode, "104");
  EXPECT_EQ(cols[4].udre, "0");
  for (int i = 5; i < 12; ++i) {
    EXPECT_TRUE(cols[i].prn.empty() && cols[i].prc.empty() && cols[i].udre.empty()) << i;
    EXPECT_FALSE(cols[i].prcNegative);
  }
  // Type 9 has three columns whatever its count.
  r.count = 5;
  EXPECT_EQ(FormatCorrections(r, 3).size(), 3u);
  EXPECT_EQ(FormatCorrections(r, 3)[2].prn, "5");
}

TEST(RtcmPage, TimeOfMessageAndAge) {
  EXPECT_EQ(TimeOfMessageText(36000.0), "10:00:00.00 ");
  EXPECT_EQ(TimeOfMessageText(3723.456), "01:02:03.46 ");
  // 59.996 s rounds to the next minute, not to 60.00 seconds.
  EXPECT_EQ(TimeOfMessageText(59.996), "00:01:00.00 ");
  EXPECT_EQ(TimeWithAgeText(36000.0, 2.5), "10:00:00.00  (age: 00:00:02.50)");
}

TEST(RtcmPage, LatitudeSignSitsOnTheFirstPartThatIsNotZero) {
  struct Case {
    double lat;
    const char *deg, *min, *sec;
  } cases[] = {{-0.5, "0", "-30", "0.000000"},
               {-0.000001, "0", "0", "-0.003600"},
               {-33.5, "-33", "30", "0.000000"},
               {12.25, "12", "15", "0.000000"}};
  for (const Case& c : cases) {
    PositionText t = FormatPosition(c.lat, 10.0, 0.0, 0, 0, 0);
    EXPECT_EQ(t.nLatDeg, c.deg) << c.lat;
    EXPECT_EQ(t.nLatMin, c.min) << c.lat;
    EXPECT_EQ(t.nLatSec, c.sec) << c.lat;
  }
  PositionText t = FormatPosition(1.0, 350.25, 12.3456, 1, 2, 3);
  EXPECT_EQ(t.eLonDec, "350.2500000000");
  EXPECT_EQ(t.wLonDec, "  9.7500000000");
  // The west value is biased a hair low, so a whole minute shows as the second before it.
  EXPECT_EQ(t.wLonDeg, "9");
  EXPECT_EQ(t.wLonMin, "44");
  EXPECT_EQ(t.wLonSec, "59.999999");
  EXPECT_EQ(t.eLonDeg, "350");
  EXPECT_EQ(t.height, "12.346");
  EXPECT_EQ(t.x, "1.0000");
}

// GeographicLib's converter, geocentric to geodetic.
bool CartConvert(double x, double y, double z, double& lat, double& lon, double& h) {
  char cmd[256];
  std::snprintf(cmd, sizeof cmd, "echo %.4f %.4f %.4f | /usr/bin/CartConvert -r -p 9", x, y, z);
  FILE* p = popen(cmd, "r");
  if (!p) return false;
  const int n = std::fscanf(p, "%lf %lf %lf", &lat, &lon, &h);
  return pclose(p) == 0 && n == 3;
}

TEST(RtcmPage, StationPositionMatchesGeographicLib) {
  const double stations[][3] = {{4157222.5431, 671161.6619, 4774706.2351},    // mid-latitude
                                {5048231.3640, 2648040.2610, -3169452.1380},  // south, east
                                {-2694045.2560, -4293642.1220, 3857878.9390}, // north, west
                                {1112.34, -2222.56, -6356752.314}};           // near a pole
  for (const auto& s : stations) {
    double lat = 0, lon = 0, h = 0;
    ASSERT_TRUE(CartConvert(s[0], s[1], s[2], lat, lon, h)) << "CartConvert (geographiclib-tools)";
    if (lon < 0) lon += 360.0;
    RtcmStationRec r{};
    r.x = s[0];
    r.y = s[1];
    r.z = s[2];
    PositionText t = FormatStation(r);
    EXPECT_NEAR(std::stod(t.nLatDec), lat, 2e-9) << s[0];
    EXPECT_NEAR(std::stod(t.eLonDec), lon, 2e-9) << s[0];
    EXPECT_NEAR(std::stod(t.height), h, 0.0011) << s[0];
    EXPECT_EQ(t.x, [&] { char b[32]; std::snprintf(b, sizeof b, "%.4f", s[0]); return std::string(b); }());
  }
}

TEST(RtcmPage, Type22DeltasAreTheStationSeenFromTheCorrectedPosition) {
  // On the equator at longitude 0, X is up, Y east and Z north.
  RtcmStationRec s3{};
  s3.x = 6378137.0;
  s3.header.zCount = 100.0;
  RtcmStationDeltaRec d{};
  d.header.zCount = 130.0;
  d.dx = 1.0;
  d.dy = 2.0;
  d.dz = 3.0;
  double n = 0, e = 0, u = 0;
  StationDeltaBaseline(s3, d, n, e, u);
  EXPECT_NEAR(n, -3.0, 1e-3);
  EXPECT_NEAR(e, -2.0, 1e-3);
  EXPECT_NEAR(u, -1.0, 1e-3);

  DeltaText t = FormatStationDelta(d, &s3);
  ASSERT_TRUE(t.known);
  EXPECT_EQ(t.dx, "1.0000");
  EXPECT_EQ(t.corrected.x, "6378138.0000");
  EXPECT_EQ(t.corrected.z, "3.0000");
  EXPECT_EQ(t.north, "-3.0000");
  EXPECT_EQ(t.east, "-2.0000");
  EXPECT_EQ(t.height, "-1.0000");
  EXPECT_EQ(t.corrected.height, "1.000");
}

TEST(RtcmPage, Type22WithoutAMatchingType3IsUnknown) {
  RtcmStationRec s3{};
  s3.x = 6378137.0;
  s3.header.zCount = 10.0;
  RtcmStationDeltaRec d{};
  d.dx = -0.5;
  d.header.zCount = 70.5;  // 60.5 away
  const RtcmStationRec* none = nullptr;
  const RtcmStationRec* far = &s3;
  for (const RtcmStationRec* type3 : {none, far}) {
    DeltaText t = FormatStationDelta(d, type3);
    EXPECT_FALSE(t.known);
    EXPECT_EQ(t.dx, "-0.5000");
    EXPECT_EQ(t.corrected.nLatDec, "Unknown");
    EXPECT_EQ(t.corrected.x, "Unknown");
    EXPECT_EQ(t.north, "Unknown");
    EXPECT_TRUE(t.corrected.nLatDeg.empty() && t.corrected.wLonSec.empty());
  }
  d.header.zCount = 70.0;  // exactly 60 away still belongs
  EXPECT_TRUE(FormatStationDelta(d, &s3).known);
}

TEST(RtcmPage, GridRowsAreOrderedByPrnKeepingRecordOrderWithinOne) {
  RtcmPhaseRec r{};
  auto add = [&](int prn, int freq, int half, double phase) {
    RtcmPhaseEntry& e = r.entry[r.count++];
    e.prn = prn;
    e.frequency = freq;
    e.halfWavelength = half;
    e.carrierPhase = phase;
    e.quality = 5;
    e.continuity = 9;
    e.pCode = freq;
  };
  add(7, 1, 0, 123.4567);
  add(3, 0, 1, -1.0);
  add(7, 0, 0, 5.0);
  std::vector<GridRow> rows = PhaseRows(r);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (GridRow{"3", "L1", "H", "CA", "5", "9", "         -1.000"}));
  EXPECT_EQ(rows[1], (GridRow{"7", "L2", "F", "P", "5", "9", "        123.457"}));
  EXPECT_EQ(rows[2][1], "L1");
  r.count = 0;
  EXPECT_TRUE(PhaseRows(r).empty());

  RtcmPseudorangesRec p{};
  p.count = 2;
  p.entry[0] = {1, 2, 0, 1, 30, 4, 3, 21000000.125};
  p.entry[1] = {0, 1, 0, 0, 2, 6, 1, 20000000.5};
  std::vector<GridRow> pr = PseudorangeRows(p);
  ASSERT_EQ(pr.size(), 2u);
  EXPECT_EQ(pr[0], (GridRow{"2", "L1", "1", "CA", "6", "1", "   20000000.500"}));
  EXPECT_EQ(pr[1], (GridRow{"30", "L2", "2", "P", "4", "3", "   21000000.125"}));
  EXPECT_EQ(GridTitles(21)[6], "Corrected Range");
  EXPECT_STREQ(GridHints(20)[6], "(cycles) Corrected Carrier Phase");
}

}  // namespace
