// The RINEX 2 writer: line rules, observation header and epochs, navigation and met files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "converter/Rnxwrite.h"
#include "converter/Textfmt.h"

namespace {

std::string Contents(std::FILE* f) {
  std::fflush(f);
  long end = std::ftell(f);
  std::string s(static_cast<size_t>(end), '\0');
  std::rewind(f);
  size_t n = std::fread(s.data(), 1, s.size(), f);
  s.resize(n);
  std::fseek(f, 0, SEEK_END);
  return s;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t e = text.find("\r\n", pos);
    if (e == std::string::npos) {
      out.push_back(text.substr(pos));
      break;
    }
    out.push_back(text.substr(pos, e - pos));
    pos = e + 2;
  }
  return out;
}

std::vector<std::string> BodyAfterHeader(const std::string& text) {
  auto lines = Lines(text);
  size_t i = 0;
  while (i < lines.size() && lines[i].find("END OF HEADER") == std::string::npos) ++i;
  return std::vector<std::string>(lines.begin() + static_cast<long>(i) + 1, lines.end());
}

struct TmpFile {
  std::FILE* f = std::tmpfile();
  ~TmpFile() {
    if (f) std::fclose(f);
  }
};

BChannelRec Channel(int prn, double range = 0.070, double phase = 1000.0, std::uint8_t flags = 0,
                    std::uint8_t snr = 45) {
  BChannelRec c;
  c.prn = static_cast<std::uint8_t>(prn);
  for (auto& b : c.block) {
    b.rawRange = range;
    b.phase = phase;
    b.flags = flags;
    b.snr = snr;
    b.doppler = 12345;
  }
  return c;
}

BEpochHeaderRec Epoch(double tow, int channels, const char* site = "SITE") {
  BEpochHeaderRec e;
  std::memcpy(e.site, site, 4);
  e.timeOfWeek = tow;
  e.channelCount = static_cast<std::int8_t>(channels);
  return e;
}

RinexObsHeaderRec BasicHeader(char system = 'G') {
  RinexObsHeaderRec h;
  h.satelliteSystem = system;
  std::snprintf(h.markerName, sizeof h.markerName, "SITE");
  h.firstWeek = 1200;
  h.firstSeconds = 0;
  SelectObservationTypes(h, 3, false);
  return h;
}

}  // namespace

TEST(RinexLineRules, DExponentForm) {
  struct Case {
    const char* fmt;
    double value;
    const char* expected;
  } cases[] = {
      {"%19.11le", 1.234e-8, "  .123400000000D-07"},
      {"%19.11le", 0.0, "  .000000000000D+00"},
      {"%19.11le", -1.5, " -.150000000000D+01"},
      {"   %19.11le", 5153.6, "     .515360000000D+04"},
      {" %18.11le", -2.5e-5, " -.250000000000D-04"},
      {"%12.3le", 1.1176e-8, "   .1118D-07"},
  };
  for (const Case& c : cases) {
    std::string s;
    AppendDExponent(s, c.fmt, c.value);
    EXPECT_EQ(s, c.expected) << c.fmt << " " << c.value;
  }
}

TEST(RinexLineRules, HeaderLinesArePaddedCutAndCleaned) {
  EXPECT_EQ(HeaderLine("abc"), std::string("abc") + std::string(77, ' ') + "\r\n");
  EXPECT_EQ(HeaderLine(std::string(90, 'x')).size(), 82u);
  EXPECT_EQ(HeaderLine("a\tb\x01" "c").substr(0, 5), "a b c");
  EXPECT_EQ(DataLine("  12.5   "), "  12.5\r\n");
}

TEST(RinexObsWriter, HeaderLinesHaveLabelsAndExactLength) {
  TmpFile t;
  RinexObsHeaderRec h = BasicHeader('M');
  h.markerNumberPresent = 1;
  std::snprintf(h.markerNumber, sizeof h.markerNumber, "NUM\nBER");  // a control character
  h.commentCount = 2;
  std::snprintf(h.comments[0], sizeof h.comments[0], "first");
  std::snprintf(h.comments[1], sizeof h.comments[1], "second");
  h.intervalPresent = 1;
  h.interval = 30;
  h.lastPresent = 1;
  h.lastWeek = 1200;
  h.lastSeconds = 3600;
  h.satCountsPresent = 1;
  h.gpsCounts[5][kObsL1] = 10;
  h.glonassCounts[6][kObsC1] = 7;
  h.gpsCounts[0][kObsL1] = 99;  // row 0 is never listed
  int slot = RinexObsOpen(t.f, "Brenquad", 1200, 0, 3, 1, false, false, true);
  ASSERT_GE(slot, 0);
  ASSERT_EQ(RinexObsWriteHeader(slot, h), 1);
  RinexObsClose(slot);
  const auto lines = Lines(Contents(t.f));
  const char* labels[] = {"RINEX VERSION / TYPE", "PGM / RUN BY / DATE", "COMMENT", "COMMENT",
                          "MARKER NAME", "MARKER NUMBER", "OBSERVER / AGENCY",
                          "REC # / TYPE / VERS", "ANT # / TYPE", "APPROX POSITION XYZ",
                          "ANTENNA: DELTA H/E/N", "WAVELENGTH FACT L1/2", "# / TYPES OF OBSERV",
                          "INTERVAL", "LEAP SECONDS", "TIME OF FIRST OBS", "TIME OF LAST OBS",
                          "# OF SATELLITES", "PRN / # OF OBS", "PRN / # OF OBS"};
  ASSERT_EQ(lines.size(), std::size(labels) + 1);
  EXPECT_EQ(lines.back(), std::string(60, ' ') + "END OF HEADER       ");
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(lines[i].size(), 80u) << i;
    // labels stand left-justified in columns 61-80
    EXPECT_EQ(lines[i].substr(60), (labels[i] + std::string(20, ' ')).substr(0, 20)) << i;
  }
  EXPECT_EQ(lines[0].substr(0, 41), "     2              OBSERVATION DATA    M");
  EXPECT_EQ(lines[1].substr(0, 20), "Brenquad            ");
  EXPECT_EQ(lines[5].substr(0, 10), "NUM BER   ");
  EXPECT_EQ(lines[12].substr(0, 48), "     7    L1    L2    C1    P1    P2    D1    D2");
  EXPECT_EQ(lines[15].substr(0, 60), "  2003     1     5     0     0    0.000000      GPS         ");
  EXPECT_EQ(lines[17].substr(0, 6), "     2");
  EXPECT_EQ(lines[18].substr(0, 6), "   G05");
  EXPECT_EQ(lines[19].substr(0, 6), "   R06");
  EXPECT_EQ(lines[19].substr(6, 18), "     0     0     7");
}

TEST(RinexObsWriter, SatelliteListsWrapAfterTwelve) {
  for (int n : {12, 13}) {
    TmpFile t;
    int slot = RinexObsOpen(t.f, "Brenquad", 1200, 0, 3, 1, false, false, true);
    RinexObsHeaderRec h = BasicHeader();
    SelectObservationTypes(h, 4, true);  // C1 only: one observation line per satellite
    RinexObsWriteHeader(slot, h);
    std::vector<BChannelRec> ch;
    for (int i = 0; i < n; ++i) ch.push_back(Channel(i + 1));
    BEpochHeaderRec e = Epoch(0, n);
    e.clockTerm = 0.000123456 * kSpeedOfLight;
    RinexObsWriteEpoch(slot, e, ch.data());
    RinexObsClose(slot);
    auto body = BodyAfterHeader(Contents(t.f));
    EXPECT_EQ(body[0].size(), 80u);
    EXPECT_EQ(body[0].substr(0, 32), " 03  1  5  0  0  0.0000000  0" + std::string(n < 10 ? "  " : " ") +
                                         std::to_string(n));
    EXPECT_EQ(body[0].substr(68), " 0.000123456");
    if (n == 12) {
      EXPECT_EQ(body[0].substr(32, 36), "  1  2  3  4  5  6  7  8  9 10 11 12");
      EXPECT_EQ(body.size(), 1u + 12u);  // no continuation line
    } else {
      EXPECT_EQ(body[1], std::string(32, ' ') + " 13");
    }
  }
}

TEST(RinexObsWriter, ObservationLinesHoldFiveValuesAndFlags) {
  TmpFile t;
  int slot = RinexObsOpen(t.f, "Brenquad", 1200, 0, 3, 1, false, false, false);
  RinexObsHeaderRec h = BasicHeader();
  RinexObsWriteHeader(slot, h);
  BChannelRec ch[2] = {Channel(1, 0.070, 1000.0, 0x20 | 0x80, 59), Channel(38, 0.080, 2000.0, 0x08, 60)};
  RinexObsWriteEpoch(slot, Epoch(0, 2), ch);
  RinexObsClose(slot);
  auto body = BodyAfterHeader(Contents(t.f));
  ASSERT_GE(body.size(), 5u);
  EXPECT_EQ(body[0].substr(32, 6), "  1R06");
  // satellite 1: L1 with loss of lock, L2 with AS and loss of lock, codes, Doppler.
  const std::string c1 = "    20985472.0";  // 0.070 s x c, to 0.1 m
  EXPECT_EQ(body[1],
            "      1000.00011      1000.00051  20985472.060    20985472.0605   20985472.0605");
  EXPECT_EQ(body[2], "        -1.235          -1.235");
  // satellite 38: codes flagged invalid are 0.000; strength 60 gives digit 2.
  EXPECT_EQ(body[3].substr(0, 16), "      2000.000 2");
  EXPECT_EQ(body[3].substr(32, 16), "         0.000  ");
}

TEST(RinexObsWriter, SignalStrengthFamilies) {
  struct Case {
    int q, family, digit;
  } cases[] = {{24, 2, 4}, {37, 2, 7}, {59, 1, 1}, {60, 1, 2}, {210, 1, 9}, {0, 1, 1},
               {3, 2, 1},  {56, 3, 9}, {52, 3, 8}, {29, 3, 1}, {200, 4, 9}, {45, 3, 6}};
  for (const Case& c : cases) EXPECT_EQ(SignalStrengthDigit(c.q, c.family), c.digit) << c.q;
}

TEST(RinexObsWriter, SiteEventsAndWeekRoll) {
  TmpFile t;
  int slot = RinexObsOpen(t.f, "Brenquad", 1200, 604700, 4, 1, false, true, true);
  RinexObsHeaderRec h = BasicHeader();
  SelectObservationTypes(h, 4, true);
  RinexObsWriteHeader(slot, h);
  BChannelRec ch[1] = {Channel(3)};
  RinexObsWriteEpoch(slot, Epoch(604700, 1, "SITE"), ch);
  RinexObsWriteEpoch(slot, Epoch(100, 1, "????"), ch);   // next week, antenna moving
  RinexObsWriteEpoch(slot, Epoch(130, 1, "NEWS"), ch);   // a new site
  RinexObsWriteEpoch(slot, Epoch(604790, 1, "NEWS"), ch);  // back across the week start
  RinexObsClose(slot);
  auto body = BodyAfterHeader(Contents(t.f));
  ASSERT_EQ(body.size(), 14u);
  EXPECT_EQ(body[0], " 03  1 11 23 58 20.0000000  0  1  3" + std::string(33, ' ') + " 0.000000000");
  EXPECT_EQ(body[2], " 03  1 12  0  1 40.0000000  2");
  EXPECT_EQ(body[3], "                            4  1");
  EXPECT_EQ(body[4].substr(0, 46), "               ***  ANTENNA IS NOW MOVING  ***");
  EXPECT_EQ(body[4].substr(60), "COMMENT             ");
  EXPECT_EQ(body[5].substr(0, 29), " 03  1 12  0  1 40.0000000  0");
  EXPECT_EQ(body[7], " 03  1 12  0  2 10.0000000  3  2");
  EXPECT_EQ(body[8], "NEWS                                                        MARKER NAME         ");
  EXPECT_EQ(body[9].substr(0, 51), "          -->  THIS IS THE START OF A NEW SITE  <--");
  EXPECT_EQ(body[12].substr(0, 29), " 03  1 11 23 59 50.0000000  0");
}

namespace {

// Eight epochs one second apart with quality 24; from the seventh on, every code is 1 ms
// shorter (a receiver clock jump seen by the codes only).
std::string ClockJumpRun(bool clockAdjust) {
  TmpFile t;
  int slot = RinexObsOpen(t.f, "Brenquad", 1200, 0, 1, 1, false, false, clockAdjust);
  RinexObsHeaderRec h = BasicHeader();
  SelectObservationTypes(h, 1, true);  // L1 C1
  RinexObsWriteHeader(slot, h);
  for (int i = 0; i < 9; ++i) {
    BChannelRec ch[2] = {Channel(1, 0.070), Channel(32, 0.075)};
    for (auto& c : ch) {
      c.block[0].quality = 24;
      c.block[0].phase = 1000.0 + i;
      if (i >= 7) c.block[0].rawRange -= 0.001;
    }
    RinexObsWriteEpoch(slot, Epoch(i, 2), ch);
  }
  RinexObsClose(slot);
  return Contents(t.f);
}

}  // namespace

TEST(RinexObsWriter, CodeClockJumpGoesIntoThePhasesWithClockAdjustment) {
  auto body = BodyAfterHeader(ClockJumpRun(true));
  ASSERT_EQ(body.size(), 27u);
  // epoch 7 (lines 21..23): time tag and codes as measured, both L1 lowered by 1575420 cycles
  EXPECT_EQ(body[21].substr(0, 26), " 03  1  5  0  0  7.0000000");
  EXPECT_EQ(body[22], "  -1574413.000 1  20685679.602");
  EXPECT_EQ(body[23], "  -1574413.000 1  22184641.892");
  EXPECT_EQ(body[19], "      1006.000 1  20985472.060");
}

TEST(RinexObsWriter, CodeClockJumpGoesIntoTimeTagsWithoutClockAdjustment) {
  auto body = BodyAfterHeader(ClockJumpRun(false));
  ASSERT_EQ(body.size(), 27u);
  EXPECT_EQ(body[21].substr(0, 26), " 03  1  5  0  0  7.0010000");
  EXPECT_EQ(body[21].substr(68), " 0.001000000");
  EXPECT_EQ(body[22], "      1007.000 1  20985472.060");
}

TEST(RinexObsWriter, BadSlotsAreRefused) {
  BChannelRec ch[1];
  EXPECT_EQ(RinexObsWriteEpoch(12, Epoch(0, 0), ch), 0);
  EXPECT_EQ(RinexTakeModuleError(), kRnxBadSlot);
  EXPECT_EQ(RinexObsOpen(nullptr, "x", 0, 0, 3, 1, false, false, false), -1);
  EXPECT_EQ(RinexTakeModuleError(), kRnxNoFile);
  std::vector<TmpFile> files(13);
  std::vector<int> slots;
  for (auto& f : files) slots.push_back(RinexObsOpen(f.f, "x", 0, 0, 3, 1, false, false, false));
  EXPECT_EQ(slots[12], -1);
  EXPECT_EQ(RinexTakeModuleError(), kRnxNoFreeSlot);
  for (int s : slots)
    if (s >= 0) RinexObsClose(s);
}

TEST(RinexNavWriter, GpsRecordLayout) {
  TmpFile t;
  RinexNavHeaderRec h;
  h.ionPresent = 1;
  h.alpha[0] = 1.1176e-8;
  h.utcPresent = 1;
  h.a0 = -9.3132e-10;
  h.t = 405504;
  h.w = 1200;
  h.leapSeconds = 13;
  int slot = RinexNavOpen("Brenquad", 1, t.f, h);
  GpsEphemeris e;
  e.week = 1200;
  e.toc = e.toe = 7200;
  e.transmissionTime = 604000;  // sent late in week 1200 for week 1201
  e.sqrtA = 5153.6;
  e.af0 = 1.5e-5f;
  EXPECT_EQ(RinexNavWriteRecord(slot, 7, e), 1);
  EXPECT_EQ(RinexNavWriteRecord(slot, 40, e), 1);  // not a GPS satellite: skipped
  RinexNavClose(slot);
  auto lines = Lines(Contents(t.f));
  ASSERT_EQ(lines.size(), 7u + 8u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(lines[i].size(), 80u);
  EXPECT_EQ(lines[2].substr(0, 14), "     .1118D-07");
  EXPECT_EQ(lines[4], "    -.931320000000D-09  .000000000000D+00   405504     1200 DELTA-UTC: A0,A1,T,W");
  const auto body = BodyAfterHeader(Contents(t.f));
  ASSERT_EQ(body.size(), 8u);
  EXPECT_EQ(body[0].substr(0, 22), " 7 03  1 12  2  0  0.0");  // the following week
  EXPECT_EQ(body[0].substr(22, 19), "  .149999996211D-04");
  for (int i = 1; i < 8; ++i) {
    EXPECT_EQ(body[i].substr(0, 3), "   ") << i;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(body[i][3 + 19 * k + 15], 'D') << i << k;
  }
  EXPECT_EQ(body[2].substr(60, 19), "  .515360000000D+04");
  EXPECT_EQ(body[3].substr(0, 22), "     .720000000000D+04");
  // The week that goes with toe is toe's, like the clock time's.
  EXPECT_EQ(body[5], "     .000000000000D+00  .000000000000D+00  .120100000000D+04  .000000000000D+00");
  EXPECT_EQ(body[7], "     .604000000000D+06  .000000000000D+00  .000000000000D+00  .000000000000D+00");
}

TEST(RinexNavWriter, GlonassEpochAndHeaderRewrite) {
  TmpFile t;
  RinexNavHeaderRec h;
  int slot = RinexGlonassNavOpen("Brenquad", t.f, h);
  const std::string first = Contents(t.f);
  GlonassEphemeris g;
  g.week = 1200;
  g.recordTime = 600;  // first day of the week
  g.tb = 1800;         // 00:30 Moscow time
  g.pos[0] = 1000.0;
  RinexGlonassNavWriteRecord(slot, 33 + 4, g);
  EXPECT_EQ(RinexGlonassNavWriteRecord(slot, 5, g), 1);  // GPS: skipped
  h.corrYear = 2003;
  h.corrMonth = 1;
  h.corrDay = 5;
  h.correction = 1e-8;
  RinexGlonassNavRewriteHeader(slot, h);
  RinexGlonassNavClose(slot);
  const std::string text = Contents(t.f);
  auto lines = Lines(text);
  ASSERT_EQ(lines.size(), 5u + 4u);
  EXPECT_EQ(lines[0].substr(0, 9), "     2.01");
  EXPECT_EQ(lines[2], "  2003     1     5     .100000000000D-07                    CORR TO SYSTEM TIME ");
  EXPECT_EQ(text.size(), first.size() + (text.size() - first.size()));
  EXPECT_EQ(lines[5].substr(0, 22), " 5 03  1  4 21 30  0.0");
  EXPECT_EQ(lines[6].substr(0, 23), "     .100000000000D+01 ");
}

TEST(RinexMetWriter, HeaderAndRecords) {
  TmpFile t;
  RinexMetHeaderRec h;
  std::snprintf(h.markerName, sizeof h.markerName, "SITE");
  h.pressure.present = 1;
  std::snprintf(h.pressure.model, sizeof h.pressure.model, "Paro");
  h.pressure.accuracy = 0.1;
  h.pressure.pos[0] = 6378137.0 + 10.0;
  h.temperature.present = 1;
  h.temperature.usePressurePosition = 1;
  int slot = RinexMetOpen("Brenquad", t.f, h);
  RinexMetWriteRecord(slot, 1200, 59.6, 1013.25, 21.5, 0);
  RinexMetWriteRecord(slot, 1200, 604800.5, 1000, 20, 0);
  RinexMetClose(slot);
  auto lines = Lines(Contents(t.f));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[3].substr(0, 18), "     2    PR    TD");
  EXPECT_EQ(lines[4].substr(40, 20), "          0.1    PR ");
  EXPECT_EQ(lines[5].substr(60), "SENSOR MOD/TYPE/ACC ");
  // the temperature sensor stands at the pressure sensor: one position line only
  EXPECT_EQ(lines[6].substr(0, 56), "  6378147.0000        0.0000        0.0000       10.0000");
  EXPECT_EQ(lines[6].substr(57, 2), "PR");
  EXPECT_EQ(lines[7].substr(60), "END OF HEADER       ");
  // 59.6 s carries into the minute; 604800.5 s is the next week's first second
  EXPECT_EQ(lines[8], "  3  1  5  0  1  0 1013.2   21.5");
  EXPECT_EQ(lines[9], "  3  1 12  0  0  1 1000.0   20.0");
}

// The observation writer's number formatting must give printf's bytes: halves that are
// exact in binary (ties go to even), values that round to a negative zero, large and
// non-finite values, and a sweep of the ranges phases, codes and Dopplers take.
TEST(RinexNumbers, FixedFormattingMatchesPrintf) {
  std::vector<double> values = {0.0, -0.0, 0.0625, 0.1875, -0.0625, 2.0005, 0.0005, -0.0004,
                                -0.0005, 999.9995, 1e-300, 123456789.0125, -99999999.9995,
                                4.5e14, 9.99e14, 1e15, -3.2e17, 1e300, -1e300, HUGE_VAL,
                                -HUGE_VAL, std::nan(""), -std::nan("")};
  std::uint64_t x = 88172645463325252ull;
  for (int i = 0; i < 200000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    const double unit = static_cast<double>(x >> 11) / 9007199254740992.0;
    const double scale[] = {1e-3, 1.0, 1e4, 2.6e7, 1.4e8, 1e12};
    values.push_back((unit - 0.5) * scale[i % 6]);
    // A whole number of half thousandths: the exact ties printf rounds to even.
    values.push_back(static_cast<double>(static_cast<std::int64_t>(x % 2000000)) / 2048.0);
  }
  for (const double v : values) {
    for (const auto& [width, precision] : {std::pair{14, 3}, std::pair{12, 9}, std::pair{11, 7}}) {
      char want[600];
      std::snprintf(want, sizeof want, "%*.*f", width, precision, v);
      std::string got = "x";
      AppendFixed(got, v, width, precision);
      ASSERT_EQ(got, std::string("x") + want) << "value " << v << " as %" << width << "." << precision << "f";
    }
  }
}
