// Whole conversions of generated U-files: every output, the fix accuracy, the angles,
// and the damaged-file roads (disorder, checksum error, truncation, full disk).
#include <gtest/gtest.h>

#include <cmath>

#include "common/Strfmt.h"
#include "unpacker/Harness.h"

using namespace unptest;

namespace {

constexpr int kWeek = 2450;

ufg::Options Base() {
  ufg::Options o;
  o.week = kWeek;
  o.startTime = 302400;
  o.duration = 60;
  return o;
}

std::vector<std::uint8_t> Make(const ufg::Options& o, ufg::Truth* t = nullptr) {
  std::vector<std::uint8_t> f;
  EXPECT_TRUE(ufg::Generate(o, f, t));
  return f;
}

double Dist(const double a[3], const double b[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

struct FixStats {
  double maxError = 0;
  int v7 = 0;
  int angleMismatch = 0, angleChecked = 0, exactAngles = 0;
};

FixStats CheckFix(const BFile& b, const ufg::Truth& t, const double station[3]) {
  FixStats s;
  EXPECT_EQ(b.epochs.size(), t.epochs.size());
  for (std::size_t i = 0; i < b.epochs.size() && i < t.epochs.size(); ++i) {
    const BEpoch& e = b.epochs[i];
    const ufg::EpochTruth& et = t.epochs[i];
    EXPECT_DOUBLE_EQ(e.header.time, et.time);
    if (et.version == 7) {
      ++s.v7;
      s.maxError = std::max(s.maxError, Dist(e.header.pos, station));
    }
    for (std::size_t c = 0; c < e.channels.size() && c < et.sats.size(); ++c) {
      EXPECT_EQ(e.channels[c].prn, et.sats[c].prn);
      const int el = static_cast<int>(et.sats[c].elevation);
      const int az = static_cast<int>(et.sats[c].azimuth) / 2;
      ++s.angleChecked;
      const int de = std::abs(e.channels[c].elevation - el), da = std::abs(e.channels[c].azimuth - az);
      if (de > 1 || (da > 1 && da < 179)) ++s.angleMismatch;
      if (de == 0 && da == 0) ++s.exactAngles;
    }
  }
  return s;
}

}  // namespace

TEST(EndToEnd, SimplifiedModelFixWithinOneCentimetreAndAnglesMatch) {
  ScratchDir d("simple");
  RecordingHost host;
  ufg::Options o = Base();
  ufg::Truth truth;
  const auto u = Make(o, &truth);
  const RunResult r = Convert(d, "UKLB1A26.349", u, kWeek, host);
  ASSERT_TRUE(r.started);
  EXPECT_TRUE(r.complete);
  EXPECT_TRUE(host.alerts.empty()) << host.alerts.front().text;
  EXPECT_EQ(r.zText.rfind("U-File: No Translation Errors\n", 0), 0u) << r.zText;
  const BFile b = ReadBFile(d / "out" / "BKLB1A26.349");
  ASSERT_TRUE(b.ok);
  const FixStats s = CheckFix(b, truth, o.station);
  EXPECT_GT(s.v7, 20);
  EXPECT_LT(s.maxError, 0.01);
  EXPECT_EQ(s.angleMismatch, 0);
  EXPECT_GT(s.exactAngles, s.angleChecked * 9 / 10);
}

TEST(EndToEnd, StandardModelFixWithinFifteenMetres) {
  ScratchDir d("standard");
  RecordingHost host;
  ufg::Options o = Base();
  o.model = ufg::SatModel::Standard;
  o.epochVersion = 7;
  ufg::Truth truth;
  const auto u = Make(o, &truth);
  const RunResult r = Convert(d, "UKLB1A26.349", u, kWeek, host);
  ASSERT_TRUE(r.complete);
  const BFile b = ReadBFile(d / "out" / "BKLB1A26.349");
  ASSERT_TRUE(b.ok);
  const FixStats s = CheckFix(b, truth, o.station);
  EXPECT_EQ(s.v7, static_cast<int>(truth.epochs.size()));
  EXPECT_LT(s.maxError, 15.0);
  EXPECT_GT(s.maxError, 0.01);  // the models do differ
  EXPECT_EQ(s.angleMismatch, 0);
}

namespace {
const char* kDataNames[] = {"BKLB1A26.349", "EKLB1A26.349", "SKLB1A26.349", "DKLB1A26.349",
                            "MKLB1A26.349", "ALM26.349", "CKLB1A26.349"};
}

TEST(EndToEnd, EveryRawFileIsWrittenAndTheReportNamesThem) {
  ScratchDir d("all");
  RecordingHost host;
  ufg::Options o = Base();
  const RunResult r = Convert(d, "UKLB1A26.349", Make(o), kWeek, host);
  ASSERT_TRUE(r.complete);
  for (const char* n : kDataNames) EXPECT_TRUE(fs::exists(d / "out" / n)) << n;
  EXPECT_EQ(fs::file_size(d / "out" / "ALM26.349"), 2240u);
  EXPECT_EQ(fs::file_size(d / "out" / "EKLB1A26.349"), 24u * 129u);
  EXPECT_NE(r.zText.find("  BFILENAME:            BKLB1A26.349\n"), std::string::npos) << r.zText;
  EXPECT_NE(r.zText.find("  FSTARTT:              2450 302400.00\n"), std::string::npos) << r.zText;
  EXPECT_NE(r.zText.find("  FENDT:                2450 302460.00\n"), std::string::npos) << r.zText;
  const std::string s = ReadText(d / "out" / "SKLB1A26.349");
  EXPECT_NE(s.find("KLB1   22528 2450   302400    A  R01 A02 1215 OPX CODE-TEST-001  GEODETIC\n"), std::string::npos);
  EXPECT_NE(s.find("RECEIVER Type:    Rk-40 Nav: N456  Channel: C123  Options: OPTSXYZ12\n"), std::string::npos) << s;
  const std::string c = ReadText(d / "out" / "CKLB1A26.349");
  EXPECT_NE(c.find("\r\nKLB1 12/"), std::string::npos) << c;
}

TEST(EndToEnd, DisorderedSectorsAreFoundAndSortedBackIntoTheRecordStream) {
  ufg::Options o = Base();
  o.weekGap = 3;
  ufg::Options shuffled = o;
  shuffled.interleaveBlocks = 6;
  ScratchDir ordered("ord"), sorted("sorted"), unsorted("unsorted");
  RecordingHost h1, h2, h3;
  const RunResult a = Convert(ordered, "UKLB1A26.349", Make(o), kWeek, h1);
  const auto shuffledFile = Make(shuffled);
  {
    std::FILE* f = fmemopen(const_cast<std::uint8_t*>(shuffledFile.data()), shuffledFile.size(), "rb");
    unpk::C_RkFileReader reader(f, kWeek);
    bool disordered = false;
    ASSERT_TRUE(reader.PreScan(disordered));
    long n, len, idx;
    int score;
    reader.GetScanInfo(n, len, score, idx);
    EXPECT_TRUE(disordered);
    EXPECT_LE(score, 9);  // never "Sorted"
    reader.SortSectors();
    const std::vector<long> order = reader.SectorOrder();
    EXPECT_EQ(static_cast<long>(order.size()), n);
    std::fclose(f);
  }
  const RunResult b = Convert(sorted, "UKLB1A26.349", shuffledFile, kWeek, h2, true);
  const RunResult c = Convert(unsorted, "UKLB1A26.349", shuffledFile, kWeek, h3, false);
  ASSERT_TRUE(a.complete && b.complete);
  // Nothing torn once sorted; the second session's epochs are left out as in file order.
  ASSERT_EQ(h2.alerts.size(), 1u);
  EXPECT_EQ(h2.alerts[0].text.rfind("The epoch of GPS week 2453", 0), 0u) << h2.alerts[0].text;
  for (const char* n : {"BKLB1A26.349", "EKLB1A26.349", "DKLB1A26.349", "MKLB1A26.349"})
    EXPECT_TRUE(ReadBytes(ordered / "out" / n) == ReadBytes(sorted / "out" / n)) << n;
  // In file order the records that straddle the block seams are torn.
  EXPECT_GT(h3.Count("Checksum error was on record type"), 0);
  EXPECT_NE(ReadBytes(ordered / "out" / "BKLB1A26.349"), ReadBytes(unsorted / "out" / "BKLB1A26.349"));
}

TEST(EndToEnd, ChecksumErrorMidFileIsReportedAndUnpackingGoesOn) {
  ufg::Options o = Base();
  ufg::Truth t;
  Make(o, &t);
  int target = -1, seen = 0;
  for (std::size_t i = 0; i < t.recordKinds.size(); ++i)
    if (t.recordKinds[i] == 'B' && ++seen == 30) target = static_cast<int>(i);
  ASSERT_GE(target, 0);
  o.corruptRecord = target;
  ScratchDir d("cksum");
  RecordingHost host;
  const RunResult r = Convert(d, "UKLB1A26.349", Make(o), kWeek, host);
  ASSERT_TRUE(r.complete);
  ASSERT_EQ(host.alerts.size(), 2u);
  EXPECT_EQ(host.alerts[0].slot, 6);
  EXPECT_EQ(host.alerts[0].text, "Checksum error was on record type 3\n");  // epoch 30 is version 9
  // Once the next record is read: where, how long, and between which records.
  const long at = t.recordOffsets[static_cast<std::size_t>(target)];
  const long length = t.recordOffsets[static_cast<std::size_t>(target) + 1] - at;
  // The first B record is the block header: the 30th is epoch 28.
  const std::string where = txt::Fmt("amaged data at byte %ld, %ld bytes: a BR09 record that failed its check, after the "
                                     "BR07 record of GPS week 2450 %.2f s, before the BR07 record of GPS week 2450 %.2f s",
                                     at / 508 * 512 + 4 + at % 508, length, t.epochs[27].time, t.epochs[29].time);
  EXPECT_EQ(host.alerts[1].text, "D" + where + ".\n");
  EXPECT_NE(r.zText.find("\n  WARNING:              d" + where + "\n"), std::string::npos) << r.zText;
  // The data is there but one record is not: the report says so, as the exit status does.
  EXPECT_EQ(r.zText.rfind("U-File: Translation WARNING\n", 0), 0u) << r.zText;
  EXPECT_NE(r.zText.find("\n  WARNING:              1 damaged record skipped\n"), std::string::npos) << r.zText;
  EXPECT_EQ(r.status, unpk::C_ConversionDriver::kJobWarnings);
  const BFile b = ReadBFile(d / "out" / "BKLB1A26.349");
  EXPECT_EQ(b.epochs.size() + 1, t.epochs.size());
}

TEST(EndToEnd, TruncatedFileEndsCleanlyWithItsReport) {
  ufg::Options o = Base();
  const auto whole = Make(o);
  for (long cut : {static_cast<long>(whole.size()) - 700, static_cast<long>(whole.size()) / 2 + 3}) {
    o.truncateTo = cut;
    ScratchDir d("trunc");
    RecordingHost host;
    const RunResult r = Convert(d, "UKLB1A26.349", Make(o), kWeek, host);
    EXPECT_TRUE(r.complete) << cut;
    EXPECT_EQ(host.Count("The Rk image reader"), 0) << cut;
    // What was read is written, but the file is not whole: a warning everywhere.
    EXPECT_EQ(r.zText.rfind("U-File: Translation WARNING\n", 0), 0u) << cut;
    const std::string line = "\n  WARNING:              U-File ends inside a sector: the last holds " +
                             std::to_string(cut % 512) + " of 512 bytes\n";
    EXPECT_NE(r.zText.find(line), std::string::npos) << r.zText;
    EXPECT_NE(r.zText.find("FENDT:"), std::string::npos);
    EXPECT_EQ(host.Count("The U-File ends inside a sector"), 1) << cut;
    EXPECT_EQ(r.status, unpk::C_ConversionDriver::kJobWarnings);
    EXPECT_TRUE(ReadBFile(d / "out" / "BKLB1A26.349").ok) << cut;
  }
  // Cut at a sector boundary the sectors are whole, but the record the end cut off is not.
  o.truncateTo = static_cast<long>(whole.size()) - 1024;
  ScratchDir d("trunc512");
  RecordingHost host;
  const RunResult r = Convert(d, "UKLB1A26.349", Make(o), kWeek, host);
  EXPECT_EQ(r.zText.rfind("U-File: Translation WARNING\n", 0), 0u) << r.zText;
  EXPECT_NE(r.zText.find("\n  WARNING:              U-File ends inside a record: "), std::string::npos) << r.zText;
  EXPECT_EQ(r.zText.find("ends inside a sector"), std::string::npos) << r.zText;
  EXPECT_EQ(host.Count("The U-File ends inside a record: the "), 1);
  EXPECT_EQ(r.status, unpk::C_ConversionDriver::kJobWarnings);
}

TEST(EndToEnd, EmptyAndShortUFilesFailWithTheirReason) {
  struct Case {
    std::size_t bytes;
    const char* reason;
  } cases[] = {
      {0, "The U-File is empty"},
      {7, "The U-File holds no epoch or position record: nothing in it can be dated"},
      {512, "The U-File holds no epoch or position record: nothing in it can be dated"},
  };
  const auto whole = Make(Base());
  for (const Case& c : cases) {
    ScratchDir d("short");
    RecordingHost host;
    const std::vector<std::uint8_t> u(whole.begin(), whole.begin() + static_cast<long>(c.bytes));
    const RunResult r = Convert(d, "UKLB1A26.349", u, kWeek, host);
    EXPECT_EQ(r.zText.rfind("U-File: Translation ERROR\n", 0), 0u) << c.bytes << r.zText;
    EXPECT_NE(r.zText.find(std::string("\n  ERROR:                ") + c.reason + "\n"), std::string::npos)
        << c.bytes << r.zText;
    EXPECT_EQ(host.Count(c.reason), 1) << c.bytes;  // an alert, so also on standard error
    EXPECT_EQ(r.status, unpk::C_ConversionDriver::kJobFailed);
  }
}

TEST(EndToEnd, LateBlockHeaderWithAnotherCountKeepsTheFileReadable) {
  ufg::Options o = Base();
  o.lateHeaderAfter = 10;
  o.lateHeaderBlocks = 2;
  ufg::Truth t;
  ScratchDir d("lateh");
  RecordingHost host;
  const RunResult r = Convert(d, "UKLB1A26.349", Make(o, &t), kWeek, host);
  ASSERT_TRUE(r.complete);
  const BFile b = ReadBFile(d / "out" / "BKLB1A26.349");
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.header[47], 3);  // the count the first epochs were written with
  ASSERT_EQ(b.epochs.size(), t.epochs.size());
  for (std::size_t i = 0; i < b.epochs.size(); ++i)
    EXPECT_DOUBLE_EQ(b.epochs[i].header.time, t.epochs[i].time) << i;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.header + 11)), "Rk-40X");  // the late header's texts
  EXPECT_EQ(r.status, unpk::C_ConversionDriver::kJobOk);
}

TEST(EndToEnd, NoTimeTaggedRecordCompletesButReportsAnError) {
  ufg::Options o = Base();
  o.duration = 0;  // one epoch, which is then damaged
  o.positionEvery = o.eventEvery = o.markEvery = 0;
  ufg::Truth t;
  Make(o, &t);
  ASSERT_EQ(t.recordKinds.back(), 'B');
  o.corruptRecord = static_cast<int>(t.recordKinds.size()) - 1;
  ScratchDir d("notime");
  RecordingHost host;
  const RunResult r = Convert(d, "UKLB1A26.349", Make(o), kWeek, host);
  EXPECT_TRUE(r.complete || !r.verdictOk);
  EXPECT_EQ(r.zText.rfind("U-File: Translation ERROR\n", 0), 0u) << r.zText;
  EXPECT_NE(r.zText.find("  FSTARTT:              -1 -1.00\n"), std::string::npos) << r.zText;
  EXPECT_NE(r.zText.find("\n  ERROR:                The U-File holds no epoch or position record"),
            std::string::npos) << r.zText;
  EXPECT_FALSE(fs::exists(d / "out" / "BKLB1A26.349"));  // empty, so deleted
}

TEST(EndToEnd, AlmanacFileOfAnEarlierUFileIsKeptWhenThisOneHasNone) {
  ScratchDir d("alm");
  fs::create_directories(d.path / "out");
  {
    std::FILE* f = std::fopen((d.path / "out" / "ALM26.349").c_str(), "wb");
    std::fputs("earlier almanacs", f);
    std::fclose(f);
  }
  ufg::Options o = Base();
  o.site = "OTHR";
  o.almanacs = false;
  RecordingHost host;
  const RunResult r = Convert(d, "UOTHRA26.349", Make(o), kWeek, host);
  ASSERT_TRUE(r.complete);
  EXPECT_EQ(ReadText(d / "out" / "ALM26.349"), "earlier almanacs");
}

// The B-file dates each epoch by its time of week from the first epoch's week: a second
// session one or three weeks on would read as the first week. Those epochs are left out
// and named; a session that runs on over the week's end keeps every epoch.
TEST(EndToEnd, EpochsTheBFileWouldDateInAnotherWeekAreLeftOutAndNamed) {
  struct Case {
    const char* name;
    int gap;
    double start;
    long kept;  // of 61 epochs
    const char* warning;
  };
  const std::vector<Case> cases = {
      {"second session a week on", 1, 302400, 30,
       "  WARNING:              31 epochs of GPS week 2451 302430.00 s to week 2451 302460.00 s "
       "left out: the B-File cannot tell their week from the first epoch's (the first at byte "},
      {"second session three weeks on", 3, 302400, 30,
       "  WARNING:              31 epochs of GPS week 2453 302430.00 s to week 2453 302460.00 s "
       "left out: the B-File cannot tell their week from the first epoch's (the first at byte "},
      {"one session over the week's end", 0, 604770, 61, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ufg::Options o = Base();
    o.weekGap = c.gap;
    o.startTime = c.start;
    ufg::Truth t;
    const auto u = Make(o, &t);
    ScratchDir d("weeks");
    RecordingHost host;
    const RunResult r = Convert(d, "UKLB1A26.349", u, kWeek, host);
    ASSERT_TRUE(r.complete);
    const BFile b = ReadBFile(d / "out" / "BKLB1A26.349");
    ASSERT_TRUE(b.ok);
    ASSERT_EQ(static_cast<long>(b.epochs.size()), c.kept);
    for (long i = 0; i < c.kept; ++i) EXPECT_EQ(b.epochs[i].header.time, t.epochs[i].time);
    if (c.warning) {
      EXPECT_EQ(r.status, 3);
      EXPECT_NE(r.zText.find(c.warning), std::string::npos) << r.zText;
      EXPECT_EQ(host.Count("The epoch of GPS week"), 1);
    } else {
      EXPECT_EQ(r.status, 0) << r.zText;
    }
  }
}
