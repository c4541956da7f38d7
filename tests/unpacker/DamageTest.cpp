// Damage in the middle of a U-file is never lost in silence: a damaged tag, a damaged
// length, one bit anywhere; each changes the outputs only together with status 3 and a
// report line that says where.
#include <gtest/gtest.h>

#include <random>

#include "common/Strfmt.h"
#include "platform/Clock.h"
#include "unpacker/Harness.h"

using namespace unptest;

namespace {

constexpr int kWeek = 2450;

std::uint8_t StreamByte(const std::vector<std::uint8_t>& file, long stream) {
  return file[static_cast<std::size_t>(FileOffset(stream))];
}

// The record kind (0..9) whose tag begins at this stream offset.
int KindAt(const std::vector<std::uint8_t>& file, long s) {
  switch (StreamByte(file, s)) {
    case 'Y': return unpk::kSiteInfo;
    case 'B':
      if (StreamByte(file, s + 1) == 'H') return unpk::kBHeader;
      return StreamByte(file, s + 3) == 7 ? unpk::kEpochV7 : unpk::kEpochV9;
    case 'W': return StreamByte(file, s + 1) == 'H' ? unpk::kPosition : unpk::kPositionUpdate;
    case 'E': return unpk::kEphemeris;
    case 'A': return unpk::kAlmanac;
    case 'M': return unpk::kPhotoMark;
    case 'D': return unpk::kEvent;
    default: return -1;
  }
}

ufg::Options Base(int version, double duration = 120) {
  ufg::Options o;
  o.week = kWeek;
  o.duration = duration;
  o.epochVersion = version;
  return o;
}

struct Outcome {
  int status = -1;
  std::string z;
  std::vector<std::vector<std::uint8_t>> data;  // every output but the report
};

// One in-process command-line job in a fresh directory (an almanac file of an earlier
// job would otherwise stay).
Outcome Job(const std::vector<std::uint8_t>& u, const std::string& tag) {
  ScratchDir d(tag);
  RecordingHost host;
  const RunResult r = Convert(d, "UKLB1A26.349", u, kWeek, host, false, nullptr, 0);
  Outcome o;
  o.status = r.status;
  o.z = r.zText;
  for (int k = 0; k < unpk::kOutCount; ++k) {
    if (k == unpk::kOutZ) continue;
    const fs::path p = d / "out" / r.names[static_cast<std::size_t>(k)];
    o.data.push_back(fs::exists(p) ? ReadBytes(p) : std::vector<std::uint8_t>{});
  }
  return o;
}

std::string Line(const std::string& z, const std::string& start) {
  const std::size_t at = z.find(start);
  return at == std::string::npos ? std::string() : z.substr(at, z.find('\n', at) - at);
}

}  // namespace

// Every record kind of both epoch versions, a record in the middle of the file, one bit of
// each of its tag bytes: the reader no longer finds the record, or takes it for another.
TEST(Damage, OneBitOfAnyTagByteMidFileIsStatusThreeWithItsOffsetNamed) {
  WallPinned wall;
  for (int version : {7, 9}) {
    ufg::Truth t;
    std::vector<std::uint8_t> clean;
    ASSERT_TRUE(ufg::Generate(Base(version), clean, &t));
    const Outcome good = Job(clean, "tagclean");
    EXPECT_EQ(good.status, unpk::C_ConversionDriver::kJobOk) << good.z;
    EXPECT_EQ(good.z.find("damaged"), std::string::npos) << good.z;
    // The record of each kind nearest the middle of the stream (the site record and the
    // block header come once).
    const std::size_t n = t.recordOffsets.size();
    int pick[10];
    std::fill(std::begin(pick), std::end(pick), -1);
    for (std::size_t i = 0; i < n; ++i) {
      const int k = KindAt(clean, t.recordOffsets[i]);
      ASSERT_GE(k, 0) << i;
      const auto dist = [&](int j) { return std::abs(static_cast<long>(j) - static_cast<long>(n / 2)); };
      if (pick[k] < 0 || dist(static_cast<int>(i)) < dist(pick[k])) pick[k] = static_cast<int>(i);
    }
    for (int k = 0; k < 10; ++k) {
      if ((k == unpk::kEpochV7 && version == 9) || (k == unpk::kEpochV9 && version == 7)) continue;
      ASSERT_GE(pick[k], 0) << "no record of kind " << k;
      const long s = t.recordOffsets[static_cast<std::size_t>(pick[k])];
      const int tagBytes = k == unpk::kPosition ? 2 : 4;
      for (int j = 0; j < tagBytes; ++j) {
        const int bit = (3 * j + k) % 8;
        SCOPED_TRACE(testing::Message() << "version " << version << " " << unpk::C_RkFileReader::TagName(k)
                                        << " record " << pick[k] << " tag byte " << j << " bit " << bit);
        std::vector<std::uint8_t> u = clean;
        u[static_cast<std::size_t>(FileOffset(s + j))] ^= static_cast<std::uint8_t>(1u << bit);
        const Outcome bad = Job(u, "tagflip");
        EXPECT_EQ(bad.status, unpk::C_ConversionDriver::kJobWarnings) << bad.z;
        EXPECT_EQ(bad.z.rfind("U-File: Translation WARNING\n", 0), 0u) << bad.z;
        const std::string line = Line(bad.z, txt::Fmt("damaged data at byte %ld, ", FileOffset(s)));
        EXPECT_FALSE(line.empty()) << bad.z;
        // Its tag still one bit from its own, it is named as what it was; a tag that became
        // another's failed that record's check.
        const std::string own = unpk::C_RkFileReader::TagName(k);
        EXPECT_TRUE(line.find(own + " by its first bytes") != std::string::npos ||
                    line.find("record that failed its check") != std::string::npos)
            << line;
        // Other kinds may come again with the same contents (an ephemeris, an almanac).
        if (k >= unpk::kEpochV7 && k != unpk::kEphemeris && k != unpk::kAlmanac) {
          EXPECT_TRUE(bad.data != good.data) << "the record was lost, the outputs must show it";
        }
      }
    }
  }
}

// A damaged length field takes the records after it: each of them is counted, by kind,
// and exactly those are missing from the outputs.
TEST(Damage, RecordsADamagedLengthRanOverAreCountedAsWhatTheyWere) {
  WallPinned wall;
  ufg::Truth t;
  std::vector<std::uint8_t> clean;
  ASSERT_TRUE(ufg::Generate(Base(79), clean, &t));
  struct Case {
    const char* name;
    int kind;
    long lengthAt;  // stream offset of the length from the tag
    int bytes;      // of the length field
    unsigned value;
    long taken;     // stream bytes the damaged length takes from the tag
  };
  const Case cases[] = {
      {"position update", unpk::kPositionUpdate, 4, 2, 900, 6 + 2 * 900 + 2},
      {"event", unpk::kEvent, 4, 1, 255, 5 + 2 * 255 + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t rec = 0;
    for (std::size_t i = t.recordOffsets.size() / 2; i < t.recordOffsets.size(); ++i)
      if (KindAt(clean, t.recordOffsets[i]) == c.kind) {
        rec = i;
        break;
      }
    ASSERT_GT(rec, 0u);
    const long tag = t.recordOffsets[rec];
    std::vector<std::uint8_t> u = clean;
    for (int b = 0; b < c.bytes; ++b)
      u[static_cast<std::size_t>(FileOffset(tag + c.lengthAt + b))] =
          static_cast<std::uint8_t>(c.value >> (8 * (c.bytes - 1 - b)));
    // The records whose tags begin in the bytes taken.
    int swallowed[10] = {};
    int total = 0, epochs = 0;
    for (std::size_t i = rec + 1; i < t.recordOffsets.size() && t.recordOffsets[i] < tag + c.taken; ++i) {
      const int k = KindAt(clean, t.recordOffsets[i]);
      ++swallowed[k];
      ++total;
      epochs += k == unpk::kEpochV7 || k == unpk::kEpochV9;
    }
    ASSERT_GE(total, 2);
    const Outcome bad = Job(u, "length");
    EXPECT_EQ(bad.status, unpk::C_ConversionDriver::kJobWarnings) << bad.z;
    EXPECT_NE(bad.z.find(txt::Fmt("  WARNING:              %d damaged records skipped\n", 1 + total)), std::string::npos)
        << bad.z;
    std::string took;
    for (int k = 0; k < 10; ++k)
      if (swallowed[k] > 0)
        took += (took.empty() ? "" : ", ") + txt::Fmt("%d %s", swallowed[k], unpk::C_RkFileReader::TagName(k));
    const std::string line = Line(bad.z, txt::Fmt("damaged data at byte %ld, ", FileOffset(tag)));
    EXPECT_NE(line.find(std::string(unpk::C_RkFileReader::TagName(c.kind)) + " record that failed its check, and the " +
                        took + " records its length ran over, after the "),
              std::string::npos)
        << bad.z;
    ScratchDir d("lengthb");
    RecordingHost host;
    const RunResult r = Convert(d, "UKLB1A26.349", u, kWeek, host, false, nullptr, 0);
    EXPECT_EQ(ReadBFile(d / "out" / r.names[unpk::kOutB]).epochs.size() + epochs, t.epochs.size());
  }
}

// One random bit of 200 copies of a file (fixed seed): whenever an output differs from the
// undamaged file's, the job says so by status 3.
TEST(Damage, EveryOutputChangeFromOneRandomBitIsReportedByStatusThree) {
  WallPinned wall;
  std::vector<std::uint8_t> clean;
  ASSERT_TRUE(ufg::Generate(Base(79, 60), clean));
  const Outcome good = Job(clean, "rndclean");
  ASSERT_EQ(good.status, unpk::C_ConversionDriver::kJobOk) << good.z;
  std::mt19937 rng(70);
  std::uniform_int_distribution<std::size_t> byte(0, clean.size() - 1);
  std::uniform_int_distribution<int> bit(0, 7);
  int changed = 0;
  for (int copy = 0; copy < 200; ++copy) {
    std::vector<std::uint8_t> u = clean;
    const std::size_t at = byte(rng);
    const int b = bit(rng);
    u[at] ^= static_cast<std::uint8_t>(1u << b);
    const Outcome o = Job(u, "rnd");
    if (o.data == good.data) continue;  // a stamp, padding, a repeated ephemeris
    ++changed;
    EXPECT_EQ(o.status, unpk::C_ConversionDriver::kJobWarnings)
        << "copy " << copy << ": bit " << b << " of byte " << at << "\n" << o.z;
  }
  // Most single bits land in records, and most records leave a trace in the outputs.
  EXPECT_GT(changed, 100);
}
