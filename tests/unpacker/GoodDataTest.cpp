// Good data never pays for a bad neighbour: a failed run leaves the set that stood, a
// zeroed record is damage like any other, a length that runs past the end names what it
// took, and an epoch out of place in the U-file costs at most itself in the RINEX.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "common/Strfmt.h"
#include "platform/Clock.h"
#include "unpacker/Harness.h"

using namespace unptest;

namespace {

constexpr int kWeek = 2450;
const std::string kU = "UKLB1A26.349";

ufg::Options Base(int version, double duration = 120) {
  ufg::Options o;
  o.week = kWeek;
  o.duration = duration;
  o.epochVersion = version;
  return o;
}

std::vector<std::uint8_t> Make(const ufg::Options& o, ufg::Truth* t = nullptr) {
  std::vector<std::uint8_t> f;
  EXPECT_TRUE(ufg::Generate(o, f, t));
  return f;
}

using Snapshot = std::map<std::string, std::vector<std::uint8_t>>;
Snapshot Snap(const fs::path& dir) {
  Snapshot s;
  for (const auto& e : fs::directory_iterator(dir))
    s[e.path().filename().string()] = ReadBytes(e.path());
  return s;
}

std::string Line(const std::string& z, const std::string& start) {
  const std::size_t at = z.find(start);
  return at == std::string::npos ? std::string() : z.substr(at, z.find('\n', at) - at);
}

// The record kind whose tag begins at a stream offset of a generated file.
int KindOf(const ufg::Truth& t, std::size_t i, const std::vector<std::uint8_t>& u) {
  const long s = t.recordOffsets[i];
  const auto at = [&](long k) { return u[static_cast<std::size_t>(FileOffset(s + k))]; };
  switch (t.recordKinds[i]) {
    case 'Y':
      return unpk::kSiteInfo;
    case 'B':
      return at(1) == 'H' ? unpk::kBHeader : at(3) == 7 ? unpk::kEpochV7 : unpk::kEpochV9;
    case 'W':
      return at(1) == 'H' ? unpk::kPosition : unpk::kPositionUpdate;
    case 'E':
      return unpk::kEphemeris;
    case 'A':
      return unpk::kAlmanac;
    case 'M':
      return unpk::kPhotoMark;
    case 'D':
      return unpk::kEvent;
    default:
      return -1;
  }
}

}  // namespace

// A good set stands in the output directory; a second run of the same name fails: every
// file of the set, its report too, keeps its bytes.
TEST(GoodData, AFailedRunLeavesTheSetThatStoodByteForByte) {
  WallPinned wall;
  ufg::Truth t;
  const std::vector<std::uint8_t> good = Make(Base(79, 60), &t);
  std::size_t firstWh = 0;
  while (firstWh < t.recordOffsets.size() && KindOf(t, firstWh, good) != unpk::kPosition) ++firstWh;
  ASSERT_LT(firstWh, t.recordOffsets.size());
  std::vector<std::uint8_t> random(20000);
  std::mt19937 rng(75);
  for (auto& b : random) b = static_cast<std::uint8_t>(rng());
  std::vector<std::uint8_t> typeWord = good;
  typeWord[static_cast<std::size_t>(FileOffset(t.recordOffsets[firstWh] + 3))] ^= 0x04;
  const struct {
    const char* name;
    std::vector<std::uint8_t> u;
  } cases[] = {
      {"empty", {}},
      {"cut to 97 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 97)},
      {"20 KB of random bytes", random},
      {"the first position record's type word damaged", typeWord},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir d("keep");
    RecordingHost host;
    const RunResult first = Convert(d, kU, good, kWeek, host, false, nullptr, 0);
    ASSERT_EQ(first.status, unpk::C_ConversionDriver::kJobOk) << first.zText;
    const Snapshot before = Snap(d / "out");
    ASSERT_EQ(before.size(), 8u) << testing::PrintToString(first.names);
    RecordingHost host2;
    const RunResult bad = Convert(d, kU, c.u, kWeek, host2, false, nullptr, 0);
    EXPECT_TRUE(!bad.started || bad.status == unpk::C_ConversionDriver::kJobFailed) << bad.status;
    EXPECT_TRUE(Snap(d / "out") == before);
  }
}

// A good run whose set cannot all take its names (a directory stands where its M-file
// goes): it fails and places none of its files, whether a set stood there or not.
TEST(GoodData, ASetThatCannotBePlacedWholeIsPlacedNotAtAll) {
  WallPinned wall;
  ufg::Options withMarks = Base(7, 60);
  withMarks.markEvery = 5;
  for (const bool setStood : {true, false}) {
    SCOPED_TRACE(setStood ? "over a set without an M-file" : "into an empty directory");
    ScratchDir d("place");
    if (setStood) {
      RecordingHost host;
      const RunResult first = Convert(d, kU, Make(Base(9, 40)), kWeek, host, false, nullptr, 0);
      ASSERT_EQ(first.status, unpk::C_ConversionDriver::kJobOk) << first.zText;
    }
    fs::create_directories(d / "out" / ("M" + kU.substr(1)));
    const Snapshot before = Snap(d / "out");
    RecordingHost host;
    const RunResult r = Convert(d, kU, Make(withMarks), kWeek, host, false, nullptr, 0);
    EXPECT_EQ(r.status, unpk::C_ConversionDriver::kJobFailed) << r.zText;
    Snapshot after = Snap(d / "out");
    if (!setStood) {
      // The report of the failure is the one file this run leaves.
      EXPECT_EQ(r.zText.rfind("U-File: Translation ERROR\n", 0), 0u) << r.zText;
      after.erase(r.names[unpk::kOutZ]);
    }
    EXPECT_TRUE(after == before) << testing::PrintToString(r.names);
  }
}

// Each record kind of both versions, the record nearest the middle zeroed from its tag to
// the next: status 3, the stretch named at its byte as zeros.
TEST(GoodData, AZeroedRecordOfEveryKindIsDamageNamedAtItsByte) {
  WallPinned wall;
  for (int version : {7, 9}) {
    ufg::Truth t;
    const std::vector<std::uint8_t> clean = Make(Base(version), &t);
    const std::size_t n = t.recordOffsets.size();
    int pick[10];
    std::fill(std::begin(pick), std::end(pick), -1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const int k = KindOf(t, i, clean);
      ASSERT_GE(k, 0) << i;
      const auto dist = [&](int j) {
        return std::abs(static_cast<long>(j) - static_cast<long>(n / 2));
      };
      if (pick[k] < 0 || dist(static_cast<int>(i)) < dist(pick[k])) pick[k] = static_cast<int>(i);
    }
    for (int k = 0; k < 10; ++k) {
      if ((k == unpk::kEpochV7 && version == 9) || (k == unpk::kEpochV9 && version == 7)) continue;
      ASSERT_GE(pick[k], 0) << "no record of kind " << k;
      SCOPED_TRACE(testing::Message()
                   << "version " << version << " " << unpk::C_RkFileReader::TagName(k));
      const auto i = static_cast<std::size_t>(pick[k]);
      std::vector<std::uint8_t> u = clean;
      for (long s = t.recordOffsets[i]; s < t.recordOffsets[i + 1]; ++s)
        u[static_cast<std::size_t>(FileOffset(s))] = 0;
      ScratchDir d("zeroed");
      RecordingHost host;
      const RunResult r = Convert(d, kU, u, kWeek, host, false, nullptr, 0);
      EXPECT_EQ(r.status, unpk::C_ConversionDriver::kJobWarnings) << r.zText;
      const std::string line =
          Line(r.zText, txt::Fmt("damaged data at byte %ld, ", FileOffset(t.recordOffsets[i])));
      EXPECT_NE(line.find("zero bytes where records stood"), std::string::npos) << r.zText;
    }
    // Zeros from the last record that begins before the last sector to the file's end: a
    // whole sector of them is none the receiver wrote, unlike the last sector's padding.
    std::size_t last = n - 1;
    while (t.recordOffsets[last] >= (t.sectors - 1) * 508) --last;
    SCOPED_TRACE(testing::Message() << "version " << version << " zeros to the end");
    std::vector<std::uint8_t> u = clean;
    std::fill(u.begin() + FileOffset(t.recordOffsets[last]), u.end(), 0);
    ScratchDir d("zeroend");
    RecordingHost host;
    const RunResult r = Convert(d, kU, u, kWeek, host, false, nullptr, 0);
    EXPECT_EQ(r.status, unpk::C_ConversionDriver::kJobWarnings) << r.zText;
    const std::string line =
        Line(r.zText, txt::Fmt("damaged data at byte %ld, ", FileOffset(t.recordOffsets[last])));
    EXPECT_NE(line.find("zero bytes where records stood"), std::string::npos) << r.zText;
    EXPECT_NE(line.find("before the file's end"), std::string::npos) << r.zText;
  }
}

// A position update near the end whose length, damaged, reaches past the file: the
// record and the epochs it ran over are named as damage, not as a file cut short.
TEST(GoodData, ALengthRunningPastTheEndNamesTheEpochsItRanOver) {
  WallPinned wall;
  ufg::Truth t;
  const std::vector<std::uint8_t> clean = Make(Base(9, 72), &t);
  std::size_t upd = t.recordOffsets.size();
  for (std::size_t i = 0; i < t.recordOffsets.size(); ++i)
    if (KindOf(t, i, clean) == unpk::kPositionUpdate) upd = i;
  ASSERT_EQ(upd + 3, t.recordOffsets.size()) << "the last update is followed by two epochs";
  const unsigned words = 1000;
  ASSERT_GT(t.recordOffsets[upd] + 6 + 2 * words + 2, static_cast<long>(t.sectors) * 508);
  std::vector<std::uint8_t> u = clean;
  u[static_cast<std::size_t>(FileOffset(t.recordOffsets[upd] + 4))] = words >> 8;
  u[static_cast<std::size_t>(FileOffset(t.recordOffsets[upd] + 5))] = words & 0xFF;
  ScratchDir d("overend");
  RecordingHost host;
  const RunResult r = Convert(d, kU, u, kWeek, host, false, nullptr, 0);
  EXPECT_EQ(r.status, unpk::C_ConversionDriver::kJobWarnings) << r.zText;
  const std::string line =
      Line(r.zText, txt::Fmt("damaged data at byte %ld, ", FileOffset(t.recordOffsets[upd])));
  EXPECT_NE(
      line.find("WRDT record that failed its check, and the 2 BR09 records its length ran over"),
      std::string::npos)
      << r.zText;
  EXPECT_EQ(r.zText.find("ends inside a record"), std::string::npos) << r.zText;
}

// U-files whose epochs are out of place, unpacked from the command line (which does not
// sort) and converted to RINEX: only the strays are lost, every other epoch comes once,
// at its true time, and the report says what happened.
TEST(GoodData, EpochsOutOfPlaceInTheUFileCostOnlyThemselvesInTheRinex) {
  WallPinned wall;
  using Damage = std::function<std::string(std::vector<std::uint8_t>&, const ufg::Truth&)>;
  struct Case {
    const char* name;
    ufg::Options o;
    Damage damage;  // what it does to the file; the warning it must bring ("": none)
    long mayLose = -1;  // the most true epochs the RINEX may lack (-1: not counted)
  };
  ufg::Options weekEnd = Base(79, 8);
  weekEnd.startTime = 604796;
  ufg::Options sessions = Base(79, 38);
  sessions.startTime = 3600;
  sessions.sessionGap = 400000;
  const std::vector<Case> cases = {
      {"a late sector copied over sector 3", Base(7, 40),
       [](std::vector<std::uint8_t>& u, const ufg::Truth& t) {
         std::copy_n(u.begin() + (t.sectors - 3) * 512, 512, u.begin() + 3 * 512);
         return std::string("out of time order");
       }},
      {"sectors shuffled", Base(7, 60),
       [](std::vector<std::uint8_t>& u, const ufg::Truth&) {
         std::vector<std::vector<std::uint8_t>> sectors;
         for (std::size_t at = 512; at < u.size(); at += 512)
           sectors.emplace_back(u.begin() + static_cast<long>(at),
                                u.begin() + static_cast<long>(at) + 512);
         std::mt19937 rng(33);
         std::shuffle(sectors.begin(), sectors.end(), rng);
         for (std::size_t i = 0; i < sectors.size(); ++i)
           std::copy(sectors[i].begin(), sectors[i].end(),
                     u.begin() + static_cast<long>(512 * (i + 1)));
         return std::string("out of time order");
       }},
      // The B-file would date the week's epoch in the next week, among whose epochs it
      // now stands: it is left out and named.
      {"the week's first epoch moved after an epoch of the next week", weekEnd,
       [](std::vector<std::uint8_t>& u, const ufg::Truth& t) {
         std::vector<std::size_t> epochs;
         for (std::size_t i = 0; i + 1 < t.recordOffsets.size(); ++i) {
           const int k = KindOf(t, i, u);
           if (k == unpk::kEpochV7 || k == unpk::kEpochV9) epochs.push_back(i);
         }
         const long from = t.recordOffsets[epochs[0]], to = t.recordOffsets[epochs[0] + 1],
                    at = t.recordOffsets[epochs[7] + 1];
         MoveRecord(u, from, to, at);
         return txt::Fmt(
             "1 epoch of GPS week 2450 604796.00 s to week 2450 604796.00 s left out: "
             "the B-File cannot tell its week from the first epoch's (the first at "
             "byte %ld)",
             FileOffset(at - (to - from)));
       },
       1},
      // The other way round: dating the B-file by it would leave out the whole week
      // before it.
      {"an epoch of the next week moved before the week's first epoch", weekEnd,
       [](std::vector<std::uint8_t>& u, const ufg::Truth& t) {
         std::vector<std::size_t> epochs;
         for (std::size_t i = 0; i + 1 < t.recordOffsets.size(); ++i) {
           const int k = KindOf(t, i, u);
           if (k == unpk::kEpochV7 || k == unpk::kEpochV9) epochs.push_back(i);
         }
         const long first = t.recordOffsets[epochs[0]], from = t.recordOffsets[epochs[6]],
                    to = t.recordOffsets[epochs[6] + 1];
         MoveRecord(u, first, from, to);
         return txt::Fmt(
             "1 epoch of GPS week 2451 2.00 s to week 2451 2.00 s left out: the B-File "
             "cannot tell its week from the first epoch's (the first at byte %ld)",
             FileOffset(first));
       },
       1},
      // Of the same week, but half a week and more after the epochs behind it.
      {"an epoch of the later session moved before the first", sessions,
       [](std::vector<std::uint8_t>& u, const ufg::Truth& t) {
         std::vector<std::size_t> epochs;
         for (std::size_t i = 0; i + 1 < t.recordOffsets.size(); ++i) {
           const int k = KindOf(t, i, u);
           if (k == unpk::kEpochV7 || k == unpk::kEpochV9) epochs.push_back(i);
         }
         std::size_t later = 0;
         while (t.epochs[later].time < 300000) ++later;
         const long first = t.recordOffsets[epochs[0]], from = t.recordOffsets[epochs[later]],
                    to = t.recordOffsets[epochs[later] + 1];
         MoveRecord(u, first, from, to);
         return txt::Fmt(
             "1 epoch of GPS week 2450 %.2f s to week 2450 %.2f s left out: the B-File "
             "cannot tell its week from the first epoch's (the first at byte %ld)",
             t.epochs[later].time, t.epochs[later].time, FileOffset(first));
       },
       1},
      {"two sessions of one week 4.6 days apart", sessions,
       [](std::vector<std::uint8_t>&, const ufg::Truth&) { return std::string(); }},
      // More epochs of the later session than the B-file's dating looks back over: written,
      // they would date every epoch of the first session after them in the next week.
      {"sectors of the later session copied into the first", sessions,
       [](std::vector<std::uint8_t>& u, const ufg::Truth& t) {
         const std::size_t at = static_cast<std::size_t>(t.recordOffsets[t.recordOffsets.size() / 5]) / 512;
         std::copy_n(u.begin() + (t.sectors - 5) * 512, 4 * 512, u.begin() + static_cast<long>(at) * 512);
         return std::string("left out");
       },
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ufg::Truth t;
    std::vector<std::uint8_t> u = Make(c.o, &t);
    const std::string report = c.damage(u, t);
    ScratchDir d("stray");
    RecordingHost host;
    const RunResult r = Convert(d, kU, u, kWeek, host, false, nullptr, 0);
    ASSERT_TRUE(r.complete) << r.zText;
    const BFile b = ReadBFile(d / "out" / r.names[unpk::kOutB]);
    ASSERT_TRUE(b.ok);
    std::set<std::string> truth;
    for (const ufg::EpochTruth& e : t.epochs) truth.insert(EpochLine(e.week, e.time));
    // The most epochs of the B-file that stand in time order (a time half a week before
    // the one ahead of it is of the next week).
    std::vector<double> best;
    double weeks = 0, previous = -1;
    for (const BEpoch& e : b.epochs) {
      if (e.header.time < previous - 302400) weeks += 604800;
      previous = e.header.time;
      const double time = weeks + e.header.time;
      const auto at = std::lower_bound(best.begin(), best.end(), time);
      if (at == best.end())
        best.push_back(time);
      else
        *at = time;
    }
    const RinexRun x =
        ToRinex(d / "out" / r.names[unpk::kOutB], d / "out" / r.names[unpk::kOutE], d / "rnx");
    ASSERT_TRUE(x.ok) << x.errors;
    EXPECT_TRUE(std::is_sorted(x.epochLines.begin(), x.epochLines.end()));
    for (const std::string& l : x.epochLines) EXPECT_EQ(truth.count(l), 1u) << l;
    EXPECT_EQ(x.epochLines.size(), best.size()) << x.warnings;
    EXPECT_EQ(x.skipped, x.epochLines.size() < b.epochs.size());
    if (c.mayLose >= 0) {
      EXPECT_GE(static_cast<long>(x.epochLines.size()),
                static_cast<long>(t.epochs.size()) - c.mayLose)
          << r.zText;
    }
    if (report.empty()) {
      EXPECT_EQ(r.status, unpk::C_ConversionDriver::kJobOk) << r.zText;
      EXPECT_EQ(x.epochLines.size(), t.epochs.size()) << x.warnings;
    } else {
      EXPECT_EQ(r.status, unpk::C_ConversionDriver::kJobWarnings) << r.zText;
      EXPECT_NE(r.zText.find(report), std::string::npos) << r.zText;
    }
  }
}
