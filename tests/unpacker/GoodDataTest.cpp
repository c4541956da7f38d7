// Good data never pays for a bad neighbour: a failed run leaves the set that stood, a
// zeroed record is damage like any other, a length that runs past the end names what it
// took, and an epoch out of place in the U-file costs at most itself in the RINEX.
#include <gtest/gtest.h>

#include <algorithm>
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

long FileOffset(long stream) { return stream / 508 * 512 + 4 + stream % 508; }

struct WallPinned {
  WallPinned() { plat::testclock::SetWall(1765929600); }
  ~WallPinned() { plat::testclock::ClearWall(); }
};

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
  struct Case {
    const char* name;
    ufg::Options o;
    int lateSectorOver = -1;   // a copy of a late sector written over this one
    unsigned shuffleSeed = 0;  // the sectors after the first in a random order (0: as they are)
    bool allOfTruth = false;   // no epoch is lost: the RINEX holds every true epoch
  };
  std::vector<Case> cases;
  {
    Case c{"a late sector copied over sector 3", Base(7, 40)};
    c.lateSectorOver = 3;
    cases.push_back(c);
  }
  {
    Case c{"sectors shuffled", Base(7, 60)};
    c.shuffleSeed = 33;
    cases.push_back(c);
  }
  {
    Case c{"two sessions of one week 4.6 days apart", Base(79, 38)};
    c.o.startTime = 3600;
    c.o.sessionGap = 400000;
    c.allOfTruth = true;
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ufg::Truth t;
    std::vector<std::uint8_t> u = Make(c.o, &t);
    if (c.lateSectorOver >= 0) {
      const std::size_t from = static_cast<std::size_t>(t.sectors - 3) * 512,
                        to = static_cast<std::size_t>(c.lateSectorOver) * 512;
      std::copy(u.begin() + static_cast<long>(from), u.begin() + static_cast<long>(from) + 512,
                u.begin() + static_cast<long>(to));
    }
    if (c.shuffleSeed != 0) {
      std::vector<std::vector<std::uint8_t>> sectors;
      for (std::size_t at = 512; at < u.size(); at += 512)
        sectors.emplace_back(u.begin() + static_cast<long>(at),
                             u.begin() + static_cast<long>(at) + 512);
      std::mt19937 rng(c.shuffleSeed);
      std::shuffle(sectors.begin(), sectors.end(), rng);
      for (std::size_t i = 0; i < sectors.size(); ++i)
        std::copy(sectors[i].begin(), sectors[i].end(),
                  u.begin() + static_cast<long>(512 * (i + 1)));
    }
    ScratchDir d("stray");
    RecordingHost host;
    const RunResult r = Convert(d, kU, u, kWeek, host, false, nullptr, 0);
    ASSERT_TRUE(r.complete) << r.zText;
    const BFile b = ReadBFile(d / "out" / r.names[unpk::kOutB]);
    ASSERT_TRUE(b.ok);
    std::set<std::string> truth;
    for (const ufg::EpochTruth& e : t.epochs) truth.insert(EpochLine(e.week, e.time));
    // The most epochs of the B-file that stand in time order (the week is the U-file's).
    std::vector<double> best;
    for (const BEpoch& e : b.epochs) {
      const auto at = std::lower_bound(best.begin(), best.end(), e.header.time);
      if (at == best.end())
        best.push_back(e.header.time);
      else
        *at = e.header.time;
    }
    const RinexRun x =
        ToRinex(d / "out" / r.names[unpk::kOutB], d / "out" / r.names[unpk::kOutE], d / "rnx");
    ASSERT_TRUE(x.ok) << x.errors;
    EXPECT_TRUE(std::is_sorted(x.epochLines.begin(), x.epochLines.end()));
    for (const std::string& l : x.epochLines) EXPECT_EQ(truth.count(l), 1u) << l;
    if (c.allOfTruth) {
      EXPECT_EQ(r.status, unpk::C_ConversionDriver::kJobOk) << r.zText;
      EXPECT_EQ(x.epochLines.size(), t.epochs.size()) << x.warnings;
      EXPECT_FALSE(x.skipped) << x.warnings;
    } else {
      EXPECT_EQ(r.status, unpk::C_ConversionDriver::kJobWarnings) << r.zText;
      EXPECT_NE(r.zText.find("out of time order"), std::string::npos) << r.zText;
      EXPECT_EQ(x.epochLines.size(), best.size()) << x.warnings;
      EXPECT_EQ(x.skipped, x.epochLines.size() < b.epochs.size());
    }
  }
}
