// The converter's readers: B-file checks, scan, index and statistics; E-file index; met file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "converter/RawFixtures.h"
#include "converter/Rawread.h"

namespace fs = std::filesystem;
using namespace fixture;

namespace {

std::FILE* Memory(const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

Channel Ch(int prn, double range = 0.07) {
  Channel c;
  c.prn = static_cast<std::uint8_t>(prn);
  for (auto& b : c.block) {
    b.rawRange = range;
    b.phase = 100;
  }
  return c;
}

struct Scanned {
  BFileReaderRec r;
  std::FILE* b = nullptr;
  std::FILE* idx = std::tmpfile();
  bool ok = false;
  explicit Scanned(const std::vector<std::uint8_t>& bytes) : b(Memory(bytes)) {
    ok = BFileScan(r, b, true, idx, true);
  }
  ~Scanned() {
    std::fclose(b);
    std::fclose(idx);
  }
};

}  // namespace

TEST(BFileReader, HeaderChecks) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    int error;
  };
  Bytes good, v2, notB, shortFile;
  PutHeader(good);
  PutHeader(v2, "Rk-40", 1200, 3, 3, 2);
  PutHeader(notB, "Rk-40", 1200, 3, 3, 3, "HELLO");
  shortFile.Zeros(60);
  const Case cases[] = {{good.data(), 0}, {v2.data(), 3}, {notB.data(), 2}, {shortFile.data(), 1}};
  for (const Case& c : cases) {
    BFileReaderRec r;
    std::FILE* f = Memory(c.bytes);
    EXPECT_EQ(BFileCheckHeader(r, f), c.error == 0);
    EXPECT_EQ(BFileTakeError(r), c.error);
    EXPECT_EQ(BFileTakeError(r), 0);
    std::fclose(f);
  }
}

TEST(BFileReader, ScanIndexesEpochsAndCountsTheInterval) {
  Bytes b;
  PutHeader(b);
  for (double t : {0.0, 1.0, 2.0, 4.0}) {
    Epoch e;
    e.tow = 345600 + t;
    e.channels = {Ch(1), Ch(5)};
    e.channels[1].block[0].flags = 0x08;  // no code
    e.channels[1].block[2].flags = 0x04;  // no phase
    PutEpoch(b, e);
  }
  Scanned s(b.data());
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(BFileLastEpochIndex(s.r), 3);
  EXPECT_FLOAT_EQ(s.r.interval, 1.0f);
  EXPECT_EQ(s.r.codeCounts[0][1], 4);
  EXPECT_EQ(s.r.codeCounts[0][5], 0);
  EXPECT_EQ(s.r.phaseCounts[2][5], 0);
  EXPECT_EQ(s.r.phaseCounts[1][5], 4);
  int fw, lw;
  double ft, lt;
  BFileGetTimes(s.r, fw, ft, lw, lt);
  EXPECT_EQ(fw, 1200);
  EXPECT_DOUBLE_EQ(ft, 345600);
  EXPECT_DOUBLE_EQ(lt, 345604);
  // by index, out of order
  BEpochHeaderRec e;
  BChannelRec ch[kMaxEpochChannels];
  ASSERT_TRUE(BFileReadEpoch(s.r, 3, e, ch));
  EXPECT_DOUBLE_EQ(e.timeOfWeek, 345604);
  ASSERT_TRUE(BFileReadEpoch(s.r, 1, e, ch));
  EXPECT_DOUBLE_EQ(e.timeOfWeek, 345601);
  EXPECT_EQ(ch[1].prn, 5);
  EXPECT_FALSE(BFileReadEpoch(s.r, 4, e, ch));
}

TEST(BFileReader, OneEpochMeanPositionAndOddRecords) {
  Bytes b;
  PutHeader(b, "Rk-40", 1200, 1, 1);  // one block per channel: 35-byte channel records
  Epoch e;
  e.tow = 10;
  e.pos[0] = 100;
  e.pdop100 = 200;
  e.channels = {Ch(0), Ch(3)};  // satellite number 0: no satellite
  PutEpoch(b, e, 1);
  e.tow = 11;
  e.pos[0] = 900;
  e.pdop100 = 10000;  // out of range: not in the mean
  PutEpoch(b, e, 1);
  e.pdop100 = 0;
  PutEpoch(b, e, 1);
  b.data().resize(b.data().size() - 5);  // truncated last epoch ends the scan silently
  Scanned s(b.data());
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(BFileLastEpochIndex(s.r), 1);
  EXPECT_DOUBLE_EQ(s.r.meanPosition[0], 100);
  EXPECT_EQ(s.r.codeCounts[0][3], 2);
  EXPECT_EQ(s.r.codeCounts[1][3], 0);
  BEpochHeaderRec eh;
  BChannelRec ch[kMaxEpochChannels];
  ASSERT_TRUE(BFileReadEpoch(s.r, 1, eh, ch));
  EXPECT_EQ(ch[1].prn, 3);
  EXPECT_DOUBLE_EQ(ch[1].block[0].rawRange, 0.07);
  EXPECT_DOUBLE_EQ(ch[1].block[1].rawRange, 0.0);

  Bytes one;
  PutHeader(one);
  PutEpoch(one, e);
  Scanned s1(one.data());
  EXPECT_EQ(BFileLastEpochIndex(s1.r), 0);
  EXPECT_FLOAT_EQ(s1.r.interval, 0.0f);
}

// An epoch of more channels than a receiver has is refused, and the epochs after it are
// still read in step.
TEST(BFileReader, MoreThan24ChannelsStayInStep) {
  Bytes b;
  PutHeader(b);
  Epoch e;
  for (int i = 0; i < 26; ++i) e.channels.push_back(Ch(i + 1));
  PutEpoch(b, e);
  e.tow = 1;
  e.channels.resize(2);
  PutEpoch(b, e);
  Scanned s(b.data());
  ASSERT_EQ(BFileLastEpochIndex(s.r), 0);
  EXPECT_EQ(s.r.skippedEpochs, 1);
  EXPECT_NE(s.r.skipReport.find("epoch at byte 90: channel count 26 outside 0 to 24"),
            std::string::npos);
  BEpochHeaderRec eh;
  BChannelRec ch[kMaxEpochChannels];
  ASSERT_TRUE(BFileReadEpoch(s.r, 0, eh, ch));
  EXPECT_DOUBLE_EQ(eh.timeOfWeek, 1);
  EXPECT_EQ(eh.channelCount, 2);
}

TEST(EFileReader, IndexDropsDuplicatesAndBadOrbitsAndSortsByTime) {
  Bytes b;
  GpsEph g;
  g.prn = 9;
  g.tx = 7200;
  g.m0 = 0.5;
  PutGpsEph(b, g);
  PutGpsEph(b, g);  // duplicate
  g.prn = 4;
  g.tx = 3600;
  PutGpsEph(b, g);
  g.prn = 2;
  g.sqrtA = 3000;  // not a GPS orbit
  PutGpsEph(b, g);
  std::FILE* f = Memory(b.data());
  C_KlbNavReader r;
  ASSERT_TRUE(r.BuildIndex(f));
  ASSERT_EQ(r.EntryCount(), 2u);
  EFileEphemerisRec e;
  ASSERT_TRUE(r.NextEphemeris(e));
  EXPECT_EQ(e.prn, 4);
  GpsEphemeris d = DecodeGpsEphemeris(e);
  EXPECT_DOUBLE_EQ(d.m0, 0.5 * 3.141592653589793);  // semicircles to radians
  ASSERT_TRUE(r.NextEphemeris(e));
  EXPECT_EQ(e.prn, 9);
  EXPECT_FALSE(r.NextEphemeris(e));
  EXPECT_EQ(r.FirstWeek(), 1200);
  EXPECT_DOUBLE_EQ(r.FirstTime(), 3600);
  std::fclose(f);
}

TEST(EFileReader, CountsPastSixteenBits) {
  Bytes b;
  GpsEph g;
  for (int i = 0; i < 70000; ++i) {
    g.prn = 1 + i % 32;
    g.tx = i;
    PutGpsEph(b, g);
  }
  std::FILE* f = Memory(b.data());
  C_KlbNavReader r;
  ASSERT_TRUE(r.BuildIndex(f));
  EXPECT_EQ(r.EntryCount(), 70000u);
  std::fclose(f);
}

TEST(MetReader, TimesDaysAndErrors) {
  const char* text =
      "$GPGXP,235959\n"
      "$GPXDR,P,1.0132,B,PS1,C,21.5,C,TS1,H,45.0,P,HS1\n"
      "$GPGXP,000001\n"
      "XDR,P,1.0000,B,PS1,C,20.0,C,TS1,H,40.0,P,HS1\n"
      "C 86400.0,1200\n"
      "C 8.0,604061200\n"  // no GPS week: the line is ignored
      "$PKLBR,XDR,P,0.9000,B,PS1,C,19.0,C,TS1,H,30.0,P,HS1\n"
      "$PKLBR,XDR,P,0.9000,B,PS1,C,19.0,C,TS1,H,30.0,P,HS1\n";
  std::FILE* f = std::tmpfile();
  std::fputs(text, f);
  brenquad::C_KlbMetReader r;
  r.Open(f, 1200, 0.1, 13);
  int err = 0, week = 0;
  long line = 0;
  double s = 0, p = 0, t = 0, h = 0;
  char id[8];
  ASSERT_TRUE(r.ReadRecord(err, line, id, sizeof id, week, s, p, t, h));
  EXPECT_EQ(week, 1200);
  EXPECT_DOUBLE_EQ(s, 86399 + 13);
  EXPECT_NEAR(p, 1013.2, 1e-9);
  EXPECT_STREQ(id, "PS1");
  EXPECT_DOUBLE_EQ(t, 21.5);
  EXPECT_DOUBLE_EQ(h, 45.0);
  ASSERT_TRUE(r.ReadRecord(err, line, id, sizeof id, week, s, p, t, h));
  EXPECT_DOUBLE_EQ(s, 86400 + 1 + 13);  // the next day
  ASSERT_TRUE(r.ReadRecord(err, line, id, sizeof id, week, s, p, t, h));
  EXPECT_DOUBLE_EQ(s, 86400.0);  // a "C " line carries no offset
  EXPECT_EQ(week, 1200);
  EXPECT_FALSE(r.ReadRecord(err, line, id, sizeof id, week, s, p, t, h));
  EXPECT_EQ(err, 1);
  EXPECT_EQ(line, 8);
  EXPECT_EQ(brenquad::C_KlbMetReader::ErrorText(err),
            "File contains met data with no time preceeding it.");
  EXPECT_EQ(brenquad::C_KlbMetReader::ErrorText(9), "UNKNOWN ERROR CODE");
  std::fclose(f);
}
