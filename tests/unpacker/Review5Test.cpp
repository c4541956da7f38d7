// Writer-level checks of the binary raw files and the site and report texts: record
// lengths by block count, the late header rewrite, week tracking, PRN filters, and the
// site record's field offsets.
#include <gtest/gtest.h>

#include <cstring>

#include "unpacker/Harness.h"
#include "unpacker/Klbwrite.h"

using namespace unpk;
using namespace unptest;

namespace {

BEpochHeaderRec Epoch(double tow, int channels) {
  BEpochHeaderRec e;
  std::memcpy(e.site, "KLB1", 4);
  e.time = tow;
  e.numChannels = static_cast<std::int8_t>(channels);
  return e;
}

}  // namespace

TEST(BinaryWriters, ChannelLengthFollowsBlockCountAndLateHeaderRewriteKeepsAppending) {
  for (int m : {1, 2, 3}) {
    ScratchDir d("bfile");
    std::FILE* f = std::fopen((d / "b").c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    BFileHeaderRec h;
    h.SetDefaults();
    h.bytes[47] = static_cast<std::uint8_t>(m);
    h.SetWeek(2450);
    C_BFileWriter w;
    ASSERT_TRUE(w.Begin(f, h));
    BChannelRec ch[2];
    ch[0].prn = 5;
    ch[1].prn = 9;
    ch[1].block[0].rawRange = 0.07;
    ASSERT_TRUE(w.WriteEpoch(Epoch(604790.0, 2), ch, 2));
    // A header arriving after the first epoch: bytes 0..89 change, the week stays.
    BFileHeaderRec late = h;
    late.SetText(11, "LATE", 10);
    ASSERT_TRUE(w.SetHeader(f, late));
    // Time of week wrapping past the week end: the next GPS week.
    ASSERT_TRUE(w.WriteEpoch(Epoch(10.0, 1), ch, 1));
    EXPECT_EQ(w.StartWeek(), 2450);
    EXPECT_EQ(w.CurrentWeek(), 2451);
    EXPECT_EQ(w.EpochIndex(), 1);
    std::fclose(f);

    const std::vector<std::uint8_t> b = ReadBytes(d / "b");
    const std::size_t ch0 = 4 + 31 * static_cast<std::size_t>(m);
    ASSERT_EQ(b.size(), 90 + (67 + 2 * ch0) + (67 + ch0)) << "m=" << m;
    EXPECT_EQ(std::memcmp(b.data(), "VERSION:\0\0", 10), 0);
    EXPECT_EQ(b[10], 3);
    EXPECT_EQ(std::memcmp(b.data() + 11, "LATE\0", 5), 0);
    EXPECT_EQ(GetLE16(b.data() + 41), 3);
    EXPECT_EQ(GetLE32(b.data() + 43), 2450u);
    EXPECT_EQ(b[47], m);
    EXPECT_EQ(std::memcmp(b.data() + 90, "KLB1", 4), 0);
    EXPECT_EQ(GetF64(b.data() + 94), 604790.0);
    EXPECT_EQ(b[90 + 66], 2);
    EXPECT_EQ(b[90 + 67], 5);
    EXPECT_EQ(b[90 + 67 + ch0], 9);
    EXPECT_EQ(GetF64(b.data() + 90 + 67 + ch0 + 4), 0.07);
    const std::size_t second = 90 + 67 + 2 * ch0;
    EXPECT_EQ(GetF64(b.data() + second + 4), 10.0);
    EXPECT_EQ(b[second + 66], 1);
  }
}

TEST(BinaryWriters, EphemerisAndAlmanacPrnFilters) {
  ScratchDir d("nav");
  std::FILE* e = std::fopen((d / "e").c_str(), "w+b");
  std::FILE* a = std::fopen((d / "a").c_str(), "w+b");
  ASSERT_TRUE(e && a);
  std::uint8_t eph[128];
  for (int i = 0; i < 128; ++i) eph[i] = static_cast<std::uint8_t>(i + 1);
  C_KlbNavReader nav;
  nav.Begin(e);
  bool written = true;
  EXPECT_FALSE(nav.WriteEphemeris(40, eph, &written));
  EXPECT_FALSE(written);
  EXPECT_TRUE(nav.WriteEphemeris(32, eph, &written));
  EXPECT_TRUE(written);

  std::uint8_t alm[70];
  std::memset(alm, 0xAB, sizeof alm);
  C_AlmanacWriter aw;
  aw.Clear();
  aw.Begin(a);
  EXPECT_TRUE(aw.StoreAlmanac(0, alm));
  EXPECT_TRUE(aw.StoreAlmanac(33, alm));
  EXPECT_TRUE(aw.StoreAlmanac(2, alm));
  EXPECT_TRUE(aw.StoreAlmanac(2, alm));
  std::fclose(e);
  std::fclose(a);

  const auto eb = ReadBytes(d / "e");
  ASSERT_EQ(eb.size(), 129u);
  EXPECT_EQ(eb[0], 32);
  EXPECT_EQ(std::memcmp(eb.data() + 1, eph, 128), 0);
  const auto ab = ReadBytes(d / "a");
  ASSERT_EQ(ab.size(), 2240u);
  for (std::size_t i = 0; i < ab.size(); ++i)
    ASSERT_EQ(ab[i], (i >= 70 && i < 140) ? 0xAB : 0) << i;
}

TEST(TextFiles, SiteRecordFieldsLandInTheirColumns) {
  std::uint8_t y[102] = {};
  std::memcpy(y + 4, "NBS5", 4);
  y[20] = 'B';
  std::memcpy(y + 21, "R01A02121 OPXCODE-TEST-001", 26);  // RCR ANT MMDD OPR CODE
  y[21 + 9] = '5';
  PutLE16(y + 54, 1200);
  PutLE32(y + 56, 345600);
  PutF32(y + 60, 1.5f);
  PutF32(y + 64, 1.25f);
  y[68] = static_cast<std::uint8_t>(-3);
  y[69] = 20;
  y[70] = 7;
  y[71] = 8;
  y[72] = 55;
  y[73] = 60;
  PutLE16(y + 74, 10132);
  PutLE16(y + 76, 10101);
  std::memcpy(y + 78, "N123C456OPTIONS12Rk-41", 22);
  SiteInfoRec s;
  s.SetDefaults();
  s.FillFromSiteRecord(y, 100001, true);

  ScratchDir d("site");
  std::FILE* f = std::fopen((d / "s").c_str(), "w+");
  ASSERT_TRUE(WriteSiteFile(f, s));
  std::fclose(f);
  EXPECT_EQ(ReadText(d / "s"),
            "************ SITE INFORMATION *********************************\n"
            "NAME  WORDS   WEEK   TIME    SES RCR ANT MMDD OPR CODE             TYPE\n"
            "NBS5  100000 1200   345600    B  R01 A02 1215 OPX CODE-TEST-001  VASKOR 2\n\n"
            "          HI   T-DRY T-WET  HUMIDITY  PRESSURE\n"
            "BEFORE  1.5000   -3     7     55     1013.2\n"
            "AFTER   1.2500   20     8     60     1010.1\n\n"
            "RECEIVER Type:    Rk-41 Nav: N123  Channel: C456  Options: OPTIONS12\n"
            "***************************************************************\n");

  // WORDS keeps its seven columns for a U-file of 10,000,000 bytes or more.
  s.FillFromSiteRecord(y, 55000001, true);
  f = std::fopen((d / "s").c_str(), "w+");
  ASSERT_TRUE(WriteSiteFile(f, s));
  std::fclose(f);
  EXPECT_NE(ReadText(d / "s").find("NBS5 9999999 1200   345600    B  R01 A02 1215 OPX"),
            std::string::npos);

  // A header record afterwards carries its own texts into the site record.
  BFileHeaderRec h;
  h.SetDefaults();
  h.SetText(11, "Rk-XL", 10);
  h.SetText(21, "CH77", 10);
  h.SetText(31, "NV88", 10);
  s.FillFromHeader(h);
  f = std::fopen((d / "d").c_str(), "w+");
  ASSERT_TRUE(BeginEventFile(f, s));
  std::fclose(f);
  EXPECT_EQ(ReadText(d / "d"), "%VER=1\n%RID=Rk-XL,NV88,CH77,OPTIONS12\n");
}

TEST(TextFiles, ReportLinesAfterTheVerdict) {
  TranslationReport r;
  r.outPath = "/data/out";
  r.uFileName = "UNBS5A99.010";
  r.bName = "BNBS5A99.010";
  r.site = "NBS5";
  r.session = "A";
  r.year = "2099";
  r.day = "010";
  r.startWeek = 1200;
  r.startTime = 0.5;
  ScratchDir d("z");
  std::FILE* f = std::fopen((d / "z").c_str(), "w+");
  ASSERT_TRUE(WriteTranslationReport(f, r));
  std::fclose(f);
  const std::string t = ReadText(d / "z");
  EXPECT_EQ(t.substr(0, t.find("  BFILENAME:")),
            "  OUTPATH:              /data/out\n"
            "  UFILENAME:            UNBS5A99.010\n");
  EXPECT_NE(t.find("\n  CFILENAME:            \n"), std::string::npos);
  EXPECT_NE(t.find("\n  FYEAR:                2099\n  FDAY:                 010\n"), std::string::npos);
  EXPECT_EQ(t.substr(t.find("  FSTARTT:")),
            "  FSTARTT:              1200 0.50\n"
            "  FENDT:                -1 -1.00\n");
}
