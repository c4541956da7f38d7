#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/Klbmetrd.h"

namespace fs = std::filesystem;

namespace {

const fs::path kMet = fs::path(SUITE_FIXTURES) / "met";

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenFixture(const char* name) {
  File f(std::fopen((kMet / name).c_str(), "rb"));
  EXPECT_TRUE(f) << name;
  return f;
}

struct Sample {
  int status;
  long line;
  std::string id;
  int week;
  double seconds, pressure, temperature, humidity;
};

std::vector<Sample> ReadAllSamples(C_KlbMetReader& r) {
  std::vector<Sample> v;
  int status = -1, week = -1;
  long line = -1;
  double s = -1, p = -1, t = -1, h = -1;
  char id[8];
  while (r.ReadRecord(status, line, id, sizeof id, week, s, p, t, h))
    v.push_back({status, line, id, week, s, p, t, h});
  return v;
}

}  // namespace

TEST(SiteInfo, ReadsTheSiteBlock) {
  File f = OpenFixture("site.S");
  SiteInfoRec rec;
  SiteInfoData out;
  ASSERT_TRUE(rec.ReadFromFile(f.get(), &out));
  EXPECT_EQ(rec.Valid, 1);
  EXPECT_STREQ(out.SiteName, "ABCD");
  EXPECT_EQ(out.Words, 123456);
  EXPECT_EQ(out.GpsWeek, 1100);
  EXPECT_EQ(out.Time, 345600);
  EXPECT_EQ(out.Session, '0');
  EXPECT_STREQ(out.RcvrCode, "R12");
  EXPECT_STREQ(out.AntCode, "A34");
  EXPECT_STREQ(out.Date, "1103");
  EXPECT_STREQ(out.Operator, "JAN");
  EXPECT_STREQ(out.Code, "KB0012345678A");
  EXPECT_STREQ(out.Type, " GEODETIC");  // read from column 64, as the block is read
  EXPECT_DOUBLE_EQ(out.HeightBefore, 1.5432);
  EXPECT_DOUBLE_EQ(out.DryBefore, 21);
  EXPECT_DOUBLE_EQ(out.HumidityBefore, 45);
  EXPECT_DOUBLE_EQ(out.PressureBefore, 1013.2);
  EXPECT_DOUBLE_EQ(out.HeightAfter, 1.544);
  EXPECT_DOUBLE_EQ(out.PressureAfter, 1012.8);
  EXPECT_STREQ(out.RcvrType, "Rk-40");
  EXPECT_STREQ(out.NavVersion, "3.21");
  EXPECT_STREQ(out.ChannelVersion, "C115");
  EXPECT_STREQ(out.Options, "OPT1");
  EXPECT_STREQ(rec.Data.RcvrType, "Rk-40");

  for (const char* bad : {"no_header.S", "short.S"}) {
    File g = OpenFixture(bad);
    SiteInfoRec r;
    EXPECT_FALSE(r.ReadFromFile(g.get())) << bad;
    EXPECT_EQ(r.Valid, 0) << bad;
  }
}

// A U-file of 10,000,000 bytes or more made an 8-digit WORDS field: the fields after TIME
// are found behind it wherever it ends, and the usual 7-digit line reads as before.
TEST(SiteInfo, FieldsAfterAWideWordsCount) {
  for (const char* words : {"9999999", "55000000"}) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fprintf(f,
                 "************ SITE INFORMATION *********************************\r\n"
                 "NAME  WORDS   WEEK   TIME    SES RCR ANT MMDD OPR CODE             TYPE\r\n"
                 "ABCD %7s 1100   345600    0  R12 A34 1103 JAN KB0012345678A  GEODETIC\r\n\r\n"
                 "          HI   T-DRY T-WET  HUMIDITY  PRESSURE\r\n"
                 "BEFORE  1.5432   21    18     45     1013.2\r\n"
                 "AFTER   1.5440   19    17     50     1012.8\r\n\r\n"
                 "RECEIVER Type:    Rk-40 Nav: 3.21  Channel: C115  Options: OPT1\r\n"
                 "***************************************************************\r\n",
                 words);
    std::rewind(f);
    SiteInfoRec rec;
    SiteInfoData out;
    ASSERT_TRUE(rec.ReadFromFile(f, &out)) << words;
    std::fclose(f);
    EXPECT_EQ(out.Words, std::atol(words));
    EXPECT_EQ(out.Time, 345600);
    EXPECT_EQ(out.Session, '0') << words;
    EXPECT_STREQ(out.RcvrCode, "R12") << words;
    EXPECT_STREQ(out.AntCode, "A34") << words;
    EXPECT_STREQ(out.Operator, "JAN") << words;
    EXPECT_STREQ(out.Code, "KB0012345678A") << words;
  }
}

TEST(MetReader, FullSentencesOneRecordPerTimeLine) {
  File f = OpenFixture("full.met");
  C_KlbMetReader r;
  r.Open(f.get(), 100, 0.0, 0.0);
  EXPECT_EQ(r.GetFormat(), C_KlbMetReader::FullSentences);
  const auto v = ReadAllSamples(r);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].status, C_KlbMetReader::StatusNoTime);  // line 1 came before any time
  EXPECT_EQ(v[0].line, 3);
  EXPECT_EQ(v[0].week, 1100);
  EXPECT_DOUBLE_EQ(v[0].seconds, 345600.0);
  EXPECT_DOUBLE_EQ(v[0].pressure, 1013.2);
  EXPECT_EQ(v[0].id, "PS1");
  EXPECT_DOUBLE_EQ(v[0].temperature, 21.5);
  EXPECT_DOUBLE_EQ(v[0].humidity, 45.0);
  // The second sentence after one time line waits for a time line (status 1), the
  // semicolon time line is refused (2), the bad number (3) is the last problem.
  EXPECT_EQ(v[1].status, C_KlbMetReader::StatusBadSentence);
  EXPECT_EQ(v[1].line, 8);
  EXPECT_DOUBLE_EQ(v[1].seconds, 345630.0);
  EXPECT_EQ(v[1].id, "PS2");
  EXPECT_DOUBLE_EQ(v[1].temperature, 22.0);

  // Opened again, the same two records; at the end the line number is the last line's.
  std::rewind(f.get());
  C_KlbMetReader again;
  again.Open(f.get(), 100, 0.0, 0.0);
  int status, week = 0;
  long line;
  double s, p, t, h;
  char id[8];
  ASSERT_EQ(again.ReadRecord(status, line, id, sizeof id, week, s, p, t, h), 1);
  ASSERT_EQ(again.ReadRecord(status, line, id, sizeof id, week, s, p, t, h), 1);
  EXPECT_EQ(again.ReadRecord(status, line, id, sizeof id, week, s, p, t, h), 0);
  EXPECT_EQ(line, 9);
}

TEST(MetReader, GxpTimesRollOverMidnightAndWeek) {
  File f = OpenFixture("gxp.met");
  C_KlbMetReader r;
  r.Open(f.get(), 1500, 6 * 86400.0, 0.0);
  EXPECT_EQ(r.GetFormat(), C_KlbMetReader::FullSentences);
  auto v = ReadAllSamples(r);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].week, 1500);
  EXPECT_DOUBLE_EQ(v[0].seconds, 604799.0);
  EXPECT_EQ(v[1].week, 1501);  // five seconds past midnight: next day, next week
  EXPECT_DOUBLE_EQ(v[1].seconds, 5.0);
  EXPECT_EQ(v[2].status, C_KlbMetReader::StatusBadTime);  // 25 h refused
  EXPECT_EQ(v[2].week, 1501);
  EXPECT_DOUBLE_EQ(v[2].seconds, 43200.0);

  // The offset is added to the output and rolls the week on its own.
  r.Open(f.get(), 1500, 6 * 86400.0, 18.0);
  v = ReadAllSamples(r);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].week, 1501);
  EXPECT_DOUBLE_EQ(v[0].seconds, 17.0);
}

TEST(MetReader, DFileFormatAndStartTime) {
  File d = OpenFixture("bare.D");
  C_KlbMetReader r;
  r.Open(d.get(), 100, 0.0, 0.0);
  EXPECT_EQ(r.GetFormat(), C_KlbMetReader::BareXdrLines);
  const auto v = ReadAllSamples(r);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_DOUBLE_EQ(v[3].pressure, 1003.0);
  EXPECT_EQ(v[3].week, 1200);

  // One full sentence among bare lines: the start is the first record's time, so the
  // leading time of day is placed on that record's day, not on the last record's.
  File s = OpenFixture("start_time.D");
  C_KlbMetReader st;
  st.Open(s.get(), 1200, 2 * 86400.0, 18.0);
  EXPECT_EQ(st.GetFormat(), C_KlbMetReader::BareXdrLines);
  const auto w = ReadAllSamples(st);
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[0].week, 1200);
  EXPECT_DOUBLE_EQ(w[0].seconds, 2 * 86400.0 + 10.0);  // offset 0 in this format
  EXPECT_DOUBLE_EQ(w[3].seconds, 432000.0);

  File n = OpenFixture("no_met.D");
  C_KlbMetReader none;
  none.Open(n.get(), 100, 0.0, 0.0);
  EXPECT_EQ(none.GetFormat(), C_KlbMetReader::NoMetData);
}

TEST(MetReader, ParseXdrSentenceFields) {
  char id[4];
  double t = 0, p = 0, h = 0;
  ASSERT_TRUE(C_KlbMetReader::ParseXdrSentence("P,1.0132,B,PRESSURE1,C,21.5,C,TS1,H,45.0,P,HS1",
                                               id, sizeof id, t, p, h));
  EXPECT_STREQ(id, "PRE");  // at most size - 1 characters
  EXPECT_DOUBLE_EQ(p, 1013.2);
  for (const char* bad : {"Q,1.0,B,PS1,C,1,C,T,H,1", "P,1.0,B,PS1,C,1,C,T,H", "P,,B,PS1,C,1,C,T,H,1",
                          "P,1.0,B,PS1,C,x,C,T,H,1", "P,1.0,B,PS1,C,1,C,T,H,\r"})
    EXPECT_FALSE(C_KlbMetReader::ParseXdrSentence(bad, id, sizeof id, t, p, h)) << bad;
}
