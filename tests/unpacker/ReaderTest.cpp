// The U-file reader and its decoders on hand-made records: bit fields, week windows,
// scores, record framing across sectors, positions, events, epochs and bad counts.
#include <gtest/gtest.h>

#include <cstring>

#include "unpacker/Klburead.h"

using namespace unpk;

namespace {

// Builds sectors around a record stream: each sector a stamp and 508 stream bytes.
std::vector<std::uint8_t> Sectors(const std::vector<std::uint8_t>& stream, int week = 2450 % 512, double t = 1000) {
  std::vector<std::uint8_t> f;
  for (std::size_t off = 0; off < stream.size() || off == 0; off += 508) {
    const std::uint32_t st = (static_cast<std::uint32_t>(week & 511) << 23) | static_cast<std::uint32_t>(t / 0.05);
    f.push_back(static_cast<std::uint8_t>(st >> 24));
    f.push_back(static_cast<std::uint8_t>(st >> 16));
    f.push_back(static_cast<std::uint8_t>(st >> 8));
    f.push_back(static_cast<std::uint8_t>(st));
    for (std::size_t i = 0; i < 508; ++i) f.push_back(off + i < stream.size() ? stream[off + i] : 0);
    if (off + 508 >= stream.size()) break;
  }
  return f;
}

struct Bits {
  std::vector<std::uint8_t> b;
  int n = 0;
  void Put(std::uint64_t v, int w) {
    for (int i = w - 1; i >= 0; --i) {
      if (n % 8 == 0) b.push_back(0);
      if ((v >> i) & 1) b.back() |= static_cast<std::uint8_t>(0x80 >> (n % 8));
      ++n;
    }
  }
};

void Be16(std::vector<std::uint8_t>& v, unsigned x) {
  v.push_back(static_cast<std::uint8_t>(x >> 8));
  v.push_back(static_cast<std::uint8_t>(x));
}

unsigned Sum(const std::uint8_t* p, std::size_t words) {
  unsigned s = 0;
  for (std::size_t i = 0; i < words; ++i) s += (p[2 * i] << 8) | p[2 * i + 1];
  return s & 0xFFFF;
}

std::vector<std::uint8_t> Event(const std::string& text) {
  std::vector<std::uint8_t> p(text.begin(), text.end());
  if (p.size() % 2) p.push_back(0);
  std::vector<std::uint8_t> r = {'D', 'R', 'C', ' ', static_cast<std::uint8_t>(p.size() / 2)};
  r.insert(r.end(), p.begin(), p.end());
  Be16(r, Sum(p.data(), p.size() / 2));
  return r;
}

std::vector<std::uint8_t> Wh(int week11, double time, unsigned n = 15) {
  Bits b;
  b.Put(0x7, 32);
  for (char c : std::string("SITE")) b.Put(static_cast<unsigned char>(c), 8);
  b.Put(static_cast<std::uint64_t>(123456789) & 0x7FFFFFFF, 31);
  b.Put(0, 31);
  b.Put(static_cast<std::uint64_t>(-5) & 0x7FFFFFFF, 31);
  b.Put(static_cast<unsigned>(week11), 11);
  b.Put(static_cast<std::uint64_t>(time * 1000), 30);
  b.Put(100, 17);
  b.Put(1, 1);
  b.Put(33, 9);
  while (b.n < static_cast<int>(n) * 16) b.Put(0, 1);
  std::vector<std::uint8_t> r = {'W', 'H'};
  Be16(r, 22);
  Be16(r, n);
  Be16(r, Sum(b.b.data(), b.b.size() / 2));
  r.insert(r.end(), b.b.begin(), b.b.end());
  return r;
}

struct MemFile {
  std::vector<std::uint8_t> bytes;
  std::FILE* f;
  explicit MemFile(std::vector<std::uint8_t> b) : bytes(std::move(b)) {
    f = fmemopen(bytes.data(), bytes.size(), "rb");
  }
  ~MemFile() { std::fclose(f); }
};

}  // namespace

TEST(Reader, BitFieldsCountFromTheTopBitAndSignExtend) {
  const std::uint8_t b[] = {0b10110000, 0xFF, 0x01, 0x80, 0x00, 0x00};
  EXPECT_EQ(GetBits(b, 1, 1), 1u);
  EXPECT_EQ(GetBits(b, 1, 4), 0b1011u);
  EXPECT_EQ(GetBits(b, 9, 16), 0xFFu);
  EXPECT_EQ(GetBitField(b, 9, 8, false), -1);
  EXPECT_EQ(GetBitField(b, 9, 8, true), 255);
  EXPECT_EQ(GetBits(b, 17, 48), 0x01800000u);
  EXPECT_EQ(GetBitField(b, 2, 3, false), 3);  // 011
}

TEST(Reader, ExpandWeekStaysInsideItsWindow) {
  struct Case { int week, pcWeek, expected; };
  for (const Case c : {Case{1016, 2390, 2040}, Case{402, 2450, 2450}, Case{2000, 2450, 2000}, Case{100, 2450, 2148},
                       Case{1500, 2450, 2524}}) {
    EXPECT_EQ(C_RkFileReader::ExpandWeek(c.week, c.pcWeek - 468, c.pcWeek + 520), c.expected) << c.week;
  }
}

TEST(Reader, WeekJumpsMakeAFileDisorderedButNeverSorted) {
  std::vector<std::uint8_t> f;
  for (int i = 0; i < 400; ++i) {
    std::vector<std::uint8_t> s = Sectors({}, (i % 40 < 20) ? 10 : 20, 1000 + i);
    f.insert(f.end(), s.begin(), s.end());
  }
  MemFile m(f);
  C_RkFileReader r(m.f, 2450);
  bool dis = false;
  ASSERT_TRUE(r.PreScan(dis));
  long n, len, idx;
  int score;
  r.GetScanInfo(n, len, score, idx);
  EXPECT_TRUE(dis);
  EXPECT_EQ(n, 400);
  EXPECT_EQ(score, 9);  // 19 jumps in 400 sectors would round to 10
  r.SortSectors();
  const std::vector<long> order = r.SectorOrder();
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)] / 512 % 40 < 20, true);
}

TEST(Reader, RecordAcrossASectorBoundaryAndEventWeeks) {
  // A position record of 506 bytes puts the event's tag in the last bytes of sector 0.
  std::vector<std::uint8_t> stream = Wh(2450 & 0x7FF, 604700.0, 249);
  ASSERT_EQ(stream.size(), 506u);
  const auto ev = Event("604900\r\nEVENT ONE");
  stream.insert(stream.end(), ev.begin(), ev.end());
  MemFile m(Sectors(stream));
  C_RkFileReader r(m.f, 2450);
  RkRecord rec;
  int kind;
  ASSERT_TRUE(r.ReadNextRecord(kind, rec));
  EXPECT_EQ(kind, kPosition);
  EXPECT_EQ(rec.position.week, 2450);
  EXPECT_DOUBLE_EQ(rec.position.time, 604700.0);
  EXPECT_DOUBLE_EQ(rec.position.x, 1234567.89);
  EXPECT_DOUBLE_EQ(rec.position.z, -0.05);
  EXPECT_EQ(rec.position.differential, 1);
  EXPECT_DOUBLE_EQ(rec.position.pdop, 33);
  ASSERT_TRUE(r.ReadNextRecord(kind, rec)) << r.TakeError();
  EXPECT_EQ(kind, kEvent);
  EXPECT_EQ(rec.event.week, 2451);
  EXPECT_DOUBLE_EQ(rec.event.time, 100.0);
  EXPECT_STREQ(rec.event.text, "EVENT ONE");
  EXPECT_FALSE(r.ReadNextRecord(kind, rec));
  EXPECT_EQ(r.TakeError(), kErrEof);
}

TEST(Reader, BadLengthsAreSkippedAndReadingGoesOn) {
  std::vector<std::uint8_t> stream = Wh(2450, 100.0, 14);  // too short for its fields
  const auto big = std::vector<std::uint8_t>{'W', 'H', 0, 22, 0x7F, 0xFF};
  stream.insert(stream.end(), big.begin(), big.end());
  const auto ev = Event("5.5\r\nOK");
  stream.insert(stream.end(), ev.begin(), ev.end());
  MemFile m(Sectors(stream));
  C_RkFileReader r(m.f, 2450);
  RkRecord rec;
  int kind;
  EXPECT_FALSE(r.ReadNextRecord(kind, rec));
  EXPECT_EQ(r.TakeError(), kErrBadLength);
  EXPECT_EQ(rec.damage.offset, 4);
  EXPECT_EQ(rec.damage.length, 6);
  // The rest of the short record is skipped: the same damage, now as long as the record.
  EXPECT_FALSE(r.ReadNextRecord(kind, rec));
  EXPECT_EQ(r.TakeError(), kErrSkipped);
  EXPECT_TRUE(rec.damage.extends);
  EXPECT_EQ(rec.damage.kind, kPosition);
  EXPECT_EQ(rec.damage.offset, 4);
  EXPECT_EQ(rec.damage.length, static_cast<long>(Wh(2450, 100.0, 14).size()));
  EXPECT_EQ(rec.damage.nextKind, kPosition);
  EXPECT_FALSE(r.ReadNextRecord(kind, rec));
  EXPECT_EQ(r.TakeError(), kErrBadLength);
  ASSERT_TRUE(r.ReadNextRecord(kind, rec));
  EXPECT_EQ(kind, kEvent);
  // No time-tagged record came before it, so its week is unknown.
  EXPECT_FALSE(rec.timeKnown);
}

TEST(Reader, Version9RefusesBlockNumbersOutsideTheRecordAndKeepsFlaggedRangesAtZero) {
  auto epoch = [](int b, int slot, int flags) {
    Bits x;
    x.Put('B', 8); x.Put('R', 8); x.Put(9, 16);
    x.Put(static_cast<unsigned>(b), 4);
    x.Put(3, 6);
    // base entry, then the two others of the same channel, in the given slot layout
    for (int k = 0; k < 3; ++k) {
      x.Put(4, 5);
      x.Put(static_cast<unsigned>(k == 0 ? 1 : slot + k - 1), 6);
      x.Put(static_cast<unsigned>(k == 1 ? flags : 0), 8);
      if (k == 0) {
        const double rr = 0.07;
        std::uint64_t bits;
        std::memcpy(&bits, &rr, 8);
        x.Put(bits, 64);
        x.Put(100, 25); x.Put(40, 8); x.Put(1, 1); x.Put(5, 28); x.Put(1000, 11);
      } else if (k == 1) {
        x.Put(7, 21); x.Put(41, 8); x.Put(3, 14);
      } else {
        x.Put(9, 21); x.Put(42, 8); x.Put(0, 1); x.Put(6, 28); x.Put(2, 11);
      }
      x.Put(5, 7); x.Put(0, 14); x.Put(1, 8);
    }
    x.Put(1234567, 30); x.Put(2450 & 0x7FF, 11);
    for (int i = 0; i < 4; ++i) x.Put('S', 8);
    for (int i = 0; i < 3; ++i) x.Put(600000000, 31);
    for (int i = 0; i < 3; ++i) x.Put(0, 21);
    x.Put(10, 22); x.Put(150, 9);
    const int words = (318 + 393 + 15) / 16;
    while (x.n < (words - 1) * 16) x.Put(0, 1);
    std::vector<std::uint8_t> r = x.b;
    Be16(r, Sum(r.data() + 4, static_cast<std::size_t>(words - 3)));
    return r;
  };
  std::vector<std::uint8_t> stream = epoch(1, 2, 0x08);    // b = 1: slots 2, 3 are blocks 1, 2
  const auto bad = epoch(1, 4, 0);                           // slot 4 with b = 1 is block 3
  stream.insert(stream.end(), bad.begin(), bad.end());
  MemFile m(Sectors(stream));
  C_RkFileReader r(m.f, 2450);
  RkRecord rec;
  int kind;
  ASSERT_TRUE(r.ReadNextRecord(kind, rec)) << r.TakeError();
  EXPECT_EQ(kind, kEpochV9);
  ASSERT_EQ(rec.numChannels, 1);
  const BChannelRec& c = rec.channels[0];
  EXPECT_EQ(c.prn, 5);
  EXPECT_DOUBLE_EQ(c.block[0].rawRange, 0.07);
  EXPECT_DOUBLE_EQ(c.block[0].phase, -5.5);  // sign bit, not two's complement
  EXPECT_EQ(c.block[0].doppler, 1000);
  EXPECT_EQ(c.block[1].rawRange, 0.0);        // flag 0x08
  EXPECT_EQ(c.block[1].phase, 0.0);
  EXPECT_EQ(c.block[1].flags, 0x08);
  EXPECT_EQ(c.block[1].snr, 41);
  EXPECT_DOUBLE_EQ(c.block[2].rawRange, 0.07 + 9e-12);
  EXPECT_EQ(rec.epoch.pdop, 15000);
  EXPECT_DOUBLE_EQ(rec.epoch.time, 1234.567);
  EXPECT_FALSE(r.ReadNextRecord(kind, rec));
  EXPECT_EQ(r.TakeError(), kErrBadLength);
}

// What follows the last whole record: padding is nothing, but any other byte is what the
// end left of a record, named by the tags it can begin.
TEST(Reader, BytesAfterTheLastRecordThatAreNotPaddingAreACutRemnant) {
  const auto ev = Event("5.5\r\nOK");
  struct Case {
    std::vector<std::uint8_t> tail;
    bool atSectorEnd;  // the tail ends the sector (else zeros follow it)
    bool cut;
    long present;
    const char* kinds;
  };
  const Case cases[] = {
      {{}, false, false, 0, ""},
      {{'B', 'R', 0}, true, true, 3, "BR07 or BR09"},
      {{'W'}, true, true, 1, "WH or WRDT"},
      {{0x01, 0x02}, true, true, 2, ""},
      // Zeros after it are the file's bytes, and B 0 0 0 begins no tag.
      {{'B'}, false, true, 0, ""},
      // Garbage before a whole record (an empty event) is not the end's.
      {{0x01, 0x02, 'D', 'R', 'C', ' ', 0, 0, 0}, true, false, 0, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> stream = ev;
    if (c.atSectorEnd) stream.resize(508 - c.tail.size(), 0);
    stream.insert(stream.end(), c.tail.begin(), c.tail.end());
    const std::vector<std::uint8_t> file = Sectors(stream);
    MemFile m(file);
    C_RkFileReader r(m.f, 2450);
    RkRecord rec;
    int kind;
    int e = 0;
    do {
      while (r.ReadNextRecord(kind, rec)) {
      }
      e = r.TakeError();
    } while (C_RkFileReader::ReadingGoesOn(e));
    EXPECT_EQ(e, kErrEof);
    const C_RkFileReader::CutRecordInfo& cut = r.CutRecord();
    SCOPED_TRACE(c.tail.size());
    EXPECT_EQ(cut.cut, c.cut);
    if (!c.cut) continue;
    EXPECT_TRUE(cut.remnant);
    EXPECT_EQ(cut.offset, 4 + static_cast<long long>(c.atSectorEnd ? 508 - c.tail.size() : ev.size()));
    // To the end of the file: the zeros after a remnant inside the sector are counted too.
    EXPECT_EQ(cut.present, c.atSectorEnd ? c.present : 508 - static_cast<long>(ev.size()));
    EXPECT_EQ(C_RkFileReader::RemnantKinds(cut), c.kinds);
  }
}
