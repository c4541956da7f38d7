#include "unpacker/Klburead.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <cerrno>
#include <unistd.h>
#include <sys/types.h>

#include "common/Utility.h"
#include "platform/Numbers.h"

static_assert(std::endian::native == std::endian::little, "the raw files are little-endian");
static_assert(sizeof(off_t) == 8, "U-files can pass 4 GiB");

namespace unpk {

namespace {

constexpr int kSector = 512;
constexpr int kEmptyPos = 1512;

struct TagEntry {
  std::uint8_t bytes[4];
  int compared;
  int kind;
};
constexpr TagEntry kTags[10] = {
    {{'Y', 'R', 'E', 'C'}, 4, kSiteInfo},  {{'B', 'H', 'D', 'R'}, 4, kBHeader},
    {{'B', 'R', 0x00, 0x07}, 4, kEpochV7}, {{'B', 'R', 0x00, 0x09}, 4, kEpochV9},
    {{'W', 'H', 0, 0}, 2, kPosition},      {{'W', 'R', 'D', 'T'}, 4, kPositionUpdate},
    {{'E', 'R', 'E', 'C'}, 4, kEphemeris}, {{'A', 'R', 'E', 'C'}, 4, kAlmanac},
    {{'M', 'R', 'E', 'C'}, 4, kPhotoMark}, {{'D', 'R', 'C', ' '}, 4, kEvent},
};

// The first bytes that a tag can start with.
struct LeadTable {
  bool lead[256] = {};
  constexpr LeadTable() {
    for (const TagEntry& e : kTags) lead[e.bytes[0]] = true;
  }
};
constexpr LeadTable kLead;

int MatchTag(const std::uint8_t* t) {
  // Every tag starts with one of these letters; most stream bytes fail this first test.
  switch (t[0]) {
    case 'Y': case 'B': case 'W': case 'E': case 'A': case 'M': case 'D': break;
    default: return -1;
  }
  for (const TagEntry& e : kTags)
    if (std::memcmp(t, e.bytes, static_cast<std::size_t>(e.compared)) == 0) return e.kind;
  return -1;
}

std::uint32_t SumWords(const std::uint8_t* p, int words) {
  std::uint32_t s = 0;
  for (int i = 0; i < words; ++i) s += (std::uint32_t(p[2 * i]) << 8) | p[2 * i + 1];
  return s & 0xFFFF;
}

std::uint16_t WordAt(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

void Reverse(std::uint8_t* p, int n) { std::reverse(p, p + n); }

// Bytes a record needs from its tag on, from the first bytes of it (avail of them
// given); 0 when they do not tell.
int FrameLength(int kind, const std::uint8_t* b, int avail) {
  switch (kind) {
    case kSiteInfo: return 106;
    case kBHeader: return 96;
    case kEphemeris: return 136;
    case kAlmanac: return 78;
    case kPhotoMark: return 32;
    case kEvent: return avail >= 5 ? 5 + 2 * b[4] + 2 : 0;
    case kPosition:
    case kPositionUpdate: return avail >= 6 ? 6 + 2 * WordAt(b + 4) + 2 : 0;
    case kEpochV7: return avail >= 5 ? 2 * ((128 + 153 * (b[4] & 0x0F) + 15) / 16) : 0;
    case kEpochV9: {
      if (avail < 6) return 0;
      const int m = ((b[4] & 0x0F) << 2) | (b[5] >> 6);
      return 2 * ((318 + 393 * (m / 3) + 15) / 16);
    }
    default: return 0;
  }
}

// Whether a record of that length, held whole at b, passes its checksum.
bool FrameChecksumHolds(int kind, const std::uint8_t* b, int length) {
  switch (kind) {
    case kEvent: return SumWords(b + 5, b[4]) == WordAt(b + length - 2);
    case kPosition:
    case kPositionUpdate: return SumWords(b + 8, (length - 8) / 2) == WordAt(b + 6);
    case kEpochV7:
    case kEpochV9: return SumWords(b + 4, length / 2 - 3) == WordAt(b + length - 2);
    default: return SumWords(b + 4, (length - 6) / 2) == WordAt(b + length - 2);
  }
}

// The PC's local clock taken as GPS time, uncorrected.
int PcGpsWeek() {
  int week = 0;
  long sow = 0;
  GetGpsTimeNow(0.0, week, sow);
  return week;
}

// GetBits for record buffers that have 8 readable bytes after every bit they hold (the
// epoch frames, read into the reader's padded record buffer): one load per field.
inline std::uint32_t FastBits(const std::uint8_t* buf, int first, int last) {
  std::uint64_t v;
  std::memcpy(&v, buf + ((first - 1) >> 3), 8);
  v = __builtin_bswap64(v);
  const int width = last - first + 1;
  return static_cast<std::uint32_t>((v << ((first - 1) & 7)) >> (64 - width));
}

inline std::int32_t FastBitField(const std::uint8_t* buf, int first, int width, bool isUnsigned) {
  std::uint32_t v = FastBits(buf, first, first + width - 1);
  if (!isUnsigned && width < 32 && (v >> (width - 1)) & 1u) v |= ~((std::uint32_t(1) << width) - 1);
  return static_cast<std::int32_t>(v);
}

}  // namespace

std::uint32_t GetBits(const std::uint8_t* buf, int first, int last) {
  if (first < 1 || last < first) return 0;
  if (last - first > 31) last = first + 31;
  const int b0 = (first - 1) >> 3, b1 = (last - 1) >> 3;
  std::uint64_t v = 0;
  for (int b = b0; b <= b1; ++b) v = (v << 8) | buf[b];
  v >>= 7 - ((last - 1) & 7);
  const int width = last - first + 1;
  return width >= 32 ? static_cast<std::uint32_t>(v)
                     : static_cast<std::uint32_t>(v & ((std::uint64_t(1) << width) - 1));
}

std::int32_t GetBitField(const std::uint8_t* buf, int first, int width, bool isUnsigned) {
  if (width <= 0) return 0;
  std::uint32_t v = GetBits(buf, first, first + width - 1);
  if (!isUnsigned && width < 32 && (v >> (width - 1)) & 1u) v |= ~((std::uint32_t(1) << width) - 1);
  return static_cast<std::int32_t>(v);
}

C_RkFileReader::C_RkFileReader(std::FILE* file) : file_(file) { Init(PcGpsWeek()); }
C_RkFileReader::C_RkFileReader(std::FILE* file, int gpsWeekNow) : file_(file) { Init(gpsWeekNow); }

void C_RkFileReader::Init(int gpsWeekNow) {
  weekNow_ = gpsWeekNow;
  lowWeek_ = gpsWeekNow - 468;
  highWeek_ = gpsWeekNow + 520;
  cur_ = &bufs_[0];
  ahead_ = &bufs_[1];
  cur_->pos = ahead_->pos = kEmptyPos;
}

int C_RkFileReader::ExpandWeek(int week, int lowest, int highest) {
  (void)highest;
  // Raise by whole 1024-week eras until the week lies in the window.
  if (week < 0) return week;
  while (week < lowest) week += 1024;
  return week;
}

const char* C_RkFileReader::GetErrorText(int code) {
  switch (code) {
    case 0: return "No Errors.";
    case 1: return "End-Of-File Read.";
    case 2: return "Cannot allocate memory needed to manage U-File.";
    case 3: return "Sector read Error -- cannot continue.";
    case 4: return "Record Checksum Error.";
    case 5: case 6: case 7: return "Unrecognized compression record format.";
    case 8: return "Unrecognized compression record version number.";
    case 9: return "Unsupported value in compression record.";
    case 10: return "Record length or count out of range.";
    case 11: return "Damaged data between records skipped.";
    default: return "Undefined Error Code.";
  }
}

int C_RkFileReader::TakeError() {
  int e = error_;
  error_ = 0;
  return e;
}

bool C_RkFileReader::PreScan(bool& disordered) {
  disordered = false;
  if (fseeko(file_, 0, SEEK_END) != 0) { Fail(kErrSectorRead); return false; }
  off_t len = ftello(file_);
  if (len < 0) len = 0;
  fileLength_ = static_cast<long>(len);
  sectorCount_ = static_cast<long>((len + kSector - 1) / kSector);
  // The table numbers sectors in 32 bits: 2 TiB, far beyond any receiver's memory.
  if (sectorCount_ > static_cast<long>(UINT32_MAX)) { Fail(kErrAlloc); return false; }
  try {
    table_.assign(static_cast<std::size_t>(sectorCount_), SectorEntry{0, 0, 0.0});
  } catch (const std::bad_alloc&) {
    Fail(kErrAlloc);
    return false;
  }
  long backward = 0, jumps = 0;
  fseeko(file_, 0, SEEK_SET);
  filePos_ = 0;
  regionStart_ = regionEnd_ = 0;
  // Read sequentially in large chunks; only the stamp of each sector is decoded.
  constexpr int kChunkSectors = 64;
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kChunkSectors) * kSector);
  bool stop = false;
  for (long base = 0; base < sectorCount_ && !stop; base += kChunkSectors) {
    const std::int64_t off = static_cast<std::int64_t>(base) * kSector;
    std::size_t got;
    if (InHole(off, static_cast<std::int64_t>(chunk.size()))) {
      // A hole of a sparse file reads as zeros; nothing need be copied for it.
      std::memset(chunk.data(), 0, chunk.size());
      got = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size()), len - off));
      fseeko(file_, static_cast<off_t>(off + static_cast<std::int64_t>(got)), SEEK_SET);
    } else {
      if (filePos_ < 0) fseeko(file_, static_cast<off_t>(off), SEEK_SET);  // after a region lookup
      filePos_ = off;
      got = std::fread(chunk.data(), 1, chunk.size(), file_);
    }
    for (long j = 0; j < kChunkSectors && base + j < sectorCount_; ++j) {
      const long i = base + j;
      SectorEntry& e = table_[static_cast<std::size_t>(i)];
      e.sector = static_cast<std::uint32_t>(i);
      if (static_cast<long>(got) < j * kSector + 10) { stop = true; break; }
      const std::uint8_t* s = chunk.data() + j * kSector;
      e.week = static_cast<std::int32_t>(GetBits(s, 1, 9));
      e.time = GetBits(s, 10, 32) * 0.05;
      if (i > 0) {
        const SectorEntry& p = table_[static_cast<std::size_t>(i - 1)];
        const double k = e.week + e.time / 86400.0, kp = p.week + p.time / 86400.0;
        if (k < kp && kp - k > 182.5) { disordered = true; ++backward; }
        if (std::abs(p.week - e.week) > 2) ++jumps;
      }
    }
  }
  for (long i = 0; i < sectorCount_; ++i) table_[static_cast<std::size_t>(i)].sector = static_cast<std::uint32_t>(i);
  if (sectorCount_ > 0 && (jumps > 9 || static_cast<double>(jumps) / sectorCount_ > 0.03)) disordered = true;
  if (disordered) {
    const double n = static_cast<double>(sectorCount_);
    int score = static_cast<int>(5.0 - 5.0 * backward / n + 0.5) +
                static_cast<int>(5.0 - 5.0 * jumps / n + 0.5);
    if (score <= 0) score = 1;
    // A few faults in a long file round to full marks; a disordered file never scores
    // as sorted.
    if (score > 9) score = 9;
    orderScore_ = score;
  } else {
    orderScore_ = 10;
  }
  firstLoad_ = true;
  endOfSectors_ = false;
  sectorIndex_ = 0;
  filePos_ = -1;
  scanned_ = true;
  return true;
}

void C_RkFileReader::SortSectors() {
  auto key = [](const SectorEntry& e) { return e.week + e.time / 86400.0; };
  auto cmp = [&](const SectorEntry& a, const SectorEntry& b) -> int {
    if (std::abs(key(a) - key(b)) > 182.5) return 0;
    if (a.week != b.week) return a.week < b.week ? -1 : 1;
    const double d = std::round((a.time - b.time) * 1000.0);
    if (std::abs(d) > 0.5) return d < 0 ? -1 : 1;
    if (a.sector != b.sector) return a.sector < b.sector ? -1 : 1;
    return 0;
  };
  // Bottom-up merge sort: its indices stay inside the table whatever the (not always
  // consistent) comparison answers.
  const std::size_t n = table_.size();
  std::vector<SectorEntry> tmp;
  try {
    tmp.resize(n);
  } catch (const std::bad_alloc&) {
    return;
  }
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      std::size_t i = lo, j = mid, o = lo;
      while (i < mid && j < hi) tmp[o++] = (cmp(table_[j], table_[i]) < 0) ? table_[j++] : table_[i++];
      while (i < mid) tmp[o++] = table_[i++];
      while (j < hi) tmp[o++] = table_[j++];
    }
    table_.swap(tmp);
  }
}

std::vector<long> C_RkFileReader::SectorOrder() const {
  std::vector<long> v;
  v.reserve(table_.size());
  for (const SectorEntry& e : table_) v.push_back(static_cast<long>(e.Offset()));
  return v;
}

void C_RkFileReader::GetScanInfo(long& sectors, long& lengthBytes, int& orderScore,
                                 long& sectorIndex) const {
  sectors = sectorCount_;
  lengthBytes = fileLength_;
  orderScore = orderScore_;
  sectorIndex = sectorIndex_;
}

void C_RkFileReader::GetRecordCounts(long& timeTagged, long& ephemerides, long& events,
                                     long& almanacs, long& photoMarks) const {
  timeTagged = timeTagged_;
  ephemerides = ephemerides_;
  events = events_;
  almanacs = almanacs_;
  photoMarks = photoMarks_;
}

void C_RkFileReader::GetTimeSpan(std::int32_t& startWeek, double& startTime,
                                 std::int32_t& currentWeek, double& currentTime) const {
  startWeek = startWeek_;
  startTime = startTime_;
  currentWeek = curWeek_;
  currentTime = curTime_;
}

bool C_RkFileReader::LoadLookAhead() {
  const SectorEntry& e = table_[static_cast<std::size_t>(sectorIndex_)];
  std::memset(ahead_->data, 0, sizeof ahead_->data);
  const std::int64_t off = e.Offset();
  if (InHole(off, kSector)) {
    const int got = static_cast<int>(std::min<std::int64_t>(kSector, fileLength_ - off));
    if (got <= 0) { Fail(kErrSectorRead); return false; }
    filePos_ = -1;
    ahead_->valid = got;
    ahead_->offset = off;
    ahead_->week = e.week;
    ahead_->time = e.time;
    ahead_->pos = 4;
    return true;
  }
  if (filePos_ != off) {
    if (fseeko(file_, static_cast<off_t>(off), SEEK_SET) != 0) { Fail(kErrSectorRead); return false; }
  }
  const std::size_t got = std::fread(ahead_->data, 1, kSector, file_);
  if (got == 0) {
    filePos_ = -1;
    Fail(kErrSectorRead);
    return false;
  }
  filePos_ = off + static_cast<std::int64_t>(got);
  ahead_->valid = static_cast<int>(got);
  ahead_->offset = off;
  ahead_->week = e.week;
  ahead_->time = e.time;
  ahead_->pos = 4;
  return true;
}

bool C_RkFileReader::InHole(std::int64_t off, std::int64_t count) {
  const int fd = fileno(file_);
  if (fd < 0) return false;
  if (off < regionStart_ || off >= regionEnd_) {
    // Find the region (data or hole) that holds off, once per region.
    const off_t data = ::lseek(fd, static_cast<off_t>(off), SEEK_DATA);
    if (data < 0) {
      if (errno != ENXIO) return false;  // no hole support: treat all as data
      regionStart_ = off;
      regionEnd_ = fileLength_;
      regionHole_ = true;
    } else if (data > off) {
      regionStart_ = off;
      regionEnd_ = data;
      regionHole_ = true;
    } else {
      const off_t hole = ::lseek(fd, static_cast<off_t>(off), SEEK_HOLE);
      regionStart_ = off;
      regionEnd_ = hole > off ? static_cast<std::int64_t>(hole) : fileLength_;
      regionHole_ = false;
    }
    filePos_ = -1;  // the descriptor moved under the stream
  }
  return regionHole_ && off + count <= regionEnd_;
}

bool C_RkFileReader::AdvanceSector() {
  for (;;) {
    std::swap(cur_, ahead_);  // the buffers themselves stay put
    ahead_->pos = kEmptyPos;
    ahead_->valid = 0;
    if (endOfSectors_) {
      Fail(kErrEof);
      return false;
    }
    if (!firstLoad_) ++sectorIndex_;
    if (sectorIndex_ >= sectorCount_) {
      endOfSectors_ = true;
      return true;
    }
    if (!LoadLookAhead()) return false;
    if (firstLoad_) {
      firstLoad_ = false;
      continue;
    }
    return true;
  }
}

int C_RkFileReader::PeekBytes(std::uint8_t* dst, int count) const {
  int n = 0;
  for (int p = cur_->pos; p < kSector && n < count; ++p) dst[n++] = cur_->data[p];
  for (int p = ahead_->pos; p < kSector && n < count; ++p) dst[n++] = ahead_->data[p];
  const int got = n;
  while (n < count) dst[n++] = 0;
  return got;
}

bool C_RkFileReader::ReadBytes(std::uint8_t* dst, int count) {
  while (count > 0) {
    while (cur_->pos >= kSector) {
      if (!AdvanceSector()) {
        if (error_ == kErrNone) Fail(kErrEof);
        recShort_ = count;
        return false;
      }
    }
    const int chunk = std::min(count, kSector - cur_->pos);
    if (inRecord_) {
      recRead_ += chunk;
      recPresent_ += std::clamp(cur_->valid - cur_->pos, 0, chunk);
    }
    std::memcpy(dst, cur_->data + cur_->pos, static_cast<std::size_t>(chunk));
    cur_->pos += chunk;
    dst += chunk;
    count -= chunk;
  }
  return true;
}

bool C_RkFileReader::Exhausted() const { return endOfSectors_ && cur_->pos >= cur_->valid; }

bool C_RkFileReader::ChecksumFails(std::uint32_t sum, std::uint32_t expected) {
  if (sum == expected) return false;
  // Only a record that ran past the file's last byte was cut; one the file holds whole
  // is damaged, also when it ends the file on a sector boundary.
  Fail(Exhausted() && recPresent_ < recRead_ ? kErrEof : kErrChecksum);
  return true;
}

void C_RkFileReader::NoteSkipped(int pos) {
  skippedData_ = true;
  skippedPos_ = pos;
  skippedValid_ = cur_->valid;
  skippedSector_ = sectorIndex_ - 1;  // the current sector is the one before the look-ahead
  skippedOffset_ = cur_->offset + pos;
  int n = 0;
  for (int p = pos; p < cur_->valid && n < 4; ++p) skippedHead_[n++] = cur_->data[p];
  if (cur_->valid == kSector)
    for (int p = ahead_->pos; p < ahead_->valid && n < 4; ++p) skippedHead_[n++] = ahead_->data[p];
  skippedHeadLength_ = n;
}

void C_RkFileReader::NoteAnySkipped(int pos) {
  skippedAny_ = true;
  anyPos_ = pos;
  anySector_ = sectorIndex_ - 1;
  anyOffset_ = cur_->offset + pos;
  anyNonZero_ = false;
}

void C_RkFileReader::TakeRemnant() {
  if (!skippedData_) return;
  skippedData_ = false;
  // The stream bytes from the remnant's first one to the end of the file.
  long present = std::max(skippedValid_ - skippedPos_, 0);
  for (long i = skippedSector_ + 1; i < sectorCount_; ++i) {
    const std::int64_t off = table_[static_cast<std::size_t>(i)].Offset();
    present += static_cast<long>(std::clamp<std::int64_t>(std::min<std::int64_t>(kSector, fileLength_ - off) - 4, 0, kSector));
  }
  CutRecordInfo c;
  c.cut = true;
  c.remnant = true;
  c.offset = skippedOffset_;
  c.present = present;
  std::memcpy(c.head, skippedHead_, sizeof c.head);
  c.headLength = skippedHeadLength_;
  cutRecord_ = c;
}

std::string C_RkFileReader::DamagedTagKinds(const std::uint8_t* head, int length) {
  std::string s;
  int found = 0;
  for (const TagEntry& e : kTags) {
    if (length < e.compared) continue;
    int bits = 0;
    for (int i = 0; i < e.compared; ++i) bits += std::popcount(static_cast<unsigned>(head[i] ^ e.bytes[i]));
    if (bits != 1) continue;
    if (found++ > 0) s += " or ";
    s += TagName(e.kind);
  }
  return s;
}

bool C_RkFileReader::PlausibleHeader(int kind) const {
  std::uint8_t h[10];
  PeekBytes(h, 10);
  switch (kind) {
    case kPosition: return WordAt(h + 2) == 22;
    case kEpochV7: return GetBits(h, 33, 34) == 0 && GetBits(h, 36, 36) == 0;
    case kEpochV9: return GetBits(h, 33, 36) != 0;
    default: return true;
  }
}

void C_RkFileReader::CountSwallowed(const std::uint8_t* bytes, int length, int from) {
  for (int p = from; p + 4 <= length;) {
    int k = MatchTag(bytes + p);
    if (k == kPosition && WordAt(bytes + p + 2) != 22) k = -1;
    if (k < 0) {
      ++p;
      continue;
    }
    const int need = FrameLength(k, bytes + p, length - p);
    if (need > 0 && p + need <= length) {
      // Held whole: a record only when its checksum says so, and read past.
      if (!FrameChecksumHolds(k, bytes + p, need)) {
        ++p;
        continue;
      }
      ++swallowed_[k];
      p += need;
      continue;
    }
    // It runs on past the bytes taken: its rest is skipped after them.
    ++swallowed_[k];
    return;
  }
  // A tag begun in the last bytes taken and ended in the stream after them.
  std::uint8_t w[8] = {};
  const int tail = std::min(3, length - from);
  if (tail <= 0) return;
  std::memcpy(w, bytes + length - tail, static_cast<std::size_t>(tail));
  PeekBytes(w + tail, 4);
  for (int i = 0; i < tail; ++i) {
    int k = MatchTag(w + i);
    if (k == kPosition && WordAt(w + i + 2) != 22) k = -1;
    if (k >= 0) {
      ++swallowed_[k];
      return;
    }
  }
}

bool C_RkFileReader::LengthRanOver(const std::uint8_t* head, int headLength,
                                   const std::uint8_t* body, int bodyLength, int from) {
  if (error_ != kErrEof) return false;
  std::uint8_t bytes[16 + kRecordBufferSize + 8];
  headLength = std::clamp(headLength, 0, 16);
  bodyLength = std::clamp(bodyLength, 0, kRecordBufferSize + 8);
  if (headLength > 0) std::memcpy(bytes, head, static_cast<std::size_t>(headLength));
  if (bodyLength > 0) std::memcpy(bytes + headLength, body, static_cast<std::size_t>(bodyLength));
  const int length = headLength + bodyLength;
  int found[10] = {};
  int total = 0;
  for (int p = from; p + 4 <= length;) {
    int k = MatchTag(bytes + p);
    if (k == kPosition && WordAt(bytes + p + 2) != 22) k = -1;
    const int need = k >= 0 ? FrameLength(k, bytes + p, length - p) : 0;
    if (need > 0 && p + need <= length && FrameChecksumHolds(k, bytes + p, need)) {
      ++found[k];
      ++total;
      p += need;
    } else {
      ++p;
    }
  }
  // Whole records of their own are no part of a record that was only cut short.
  if (total == 0) return false;
  Fail(kErrChecksum);
  std::memcpy(swallowed_, found, sizeof found);
  return false;
}

long C_RkFileReader::StreamDistance(long sector, int pos) const {
  return (sectorIndex_ - 1 - sector) * (kSector - 4) + (cur_->pos - pos);
}

std::string C_RkFileReader::RemnantKinds(const CutRecordInfo& cut) {
  std::vector<const char*> names;
  for (const TagEntry& e : kTags) {
    const int n = std::min(cut.headLength, e.compared);
    if (n > 0 && std::memcmp(cut.head, e.bytes, static_cast<std::size_t>(n)) == 0) names.push_back(TagName(e.kind));
  }
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) s += i + 1 == names.size() ? " or " : ", ";
    s += names[i];
  }
  return s;
}

bool C_RkFileReader::FindNextRecord(int& kind) {
  for (;;) {
    while (cur_->pos >= kSector) {
      if (!AdvanceSector()) {
        // Data after the last record that no tag began: what a cut left of the next one.
        if (error_ == kErrEof) TakeRemnant();
        return false;
      }
    }
    {
      // Skip what cannot begin a tag: zero runs eight bytes at a time, then any byte
      // that is no tag's first letter.
      const std::uint8_t* d = cur_->data;
      int p = cur_->pos;
      for (std::uint64_t w; p + 8 <= kSector; p += 8) {
        std::memcpy(&w, d + p, 8);
        if (w != 0) break;
      }
      const int from = p;
      while (p + 4 <= kSector && !kLead.lead[d[p]]) ++p;
      if (p > cur_->pos && !skippedAny_) NoteAnySkipped(cur_->pos);
      for (int q = from; q < p; ++q)
        if (d[q] != 0) {
          anyNonZero_ = true;
          if (!skippedData_) NoteSkipped(q);
          break;
        }
      cur_->pos = p;
      if (p >= kSector) continue;
    }
    int k;
    if (cur_->pos + 4 <= kSector) {
      k = MatchTag(cur_->data + cur_->pos);
    } else {
      std::uint8_t t[4];
      PeekBytes(t, 4);
      k = MatchTag(t);
    }
    if (k >= 0 && (skippedAny_ || regionOpen_) && !PlausibleHeader(k)) k = -1;
    if (k >= 0) {
      if (skippedAny_) skipPending_ = true;
      skippedData_ = false;
      kind = k;
      return true;
    }
    if (!skippedAny_) NoteAnySkipped(cur_->pos);
    if (cur_->data[cur_->pos] != 0) {
      anyNonZero_ = true;
      if (!skippedData_) NoteSkipped(cur_->pos);
    }
    ++cur_->pos;
  }
}

bool C_RkFileReader::ReadNextRecord(int& kind, RkRecord& out) {
  if (!scanned_) {
    bool dis = false;
    if (!PreScan(dis)) return false;
  }
  error_ = kErrNone;
  out.timeKnown = true;
  std::memset(swallowed_, 0, sizeof swallowed_);
  if (!FindNextRecord(kind)) {
    // Zeros to the end are the last sector's padding; a whole sector of them is one the
    // receiver would not have written, so records stood there.
    if (error_ == kErrEof && skippedAny_ && !anyNonZero_ && !regionOpen_ &&
        anySector_ < sectorCount_ - 1) {
      RkDamage& d = out.damage;
      d = RkDamage{};
      d.nextKind = -1;
      d.offset = anyOffset_;
      const std::int64_t lastEnd = table_.back().Offset() + kSector;
      const long lastValid =
          static_cast<long>(std::min<std::int64_t>(kSector, kSector - (lastEnd - fileLength_)));
      d.length = (sectorCount_ - 1 - anySector_) * (kSector - 4) + (lastValid - anyPos_);
      d.zeros = true;
      skippedAny_ = false;
      Fail(kErrSkipped);
    }
    return false;
  }
  if (skipPending_) {
    // The skipped bytes are reported first; the record after them is read next time.
    skipPending_ = false;
    RkDamage& d = out.damage;
    d = RkDamage{};
    d.nextKind = kind;
    if (regionOpen_) {
      d.extends = true;
      d.kind = regionKind_;
      d.offset = regionOffset_;
      d.length = StreamDistance(regionSector_, regionPos_);
    } else {
      d.offset = anyOffset_;
      d.length = StreamDistance(anySector_, anyPos_);
      d.zeros = !anyNonZero_;
      if (anyNonZero_ && skippedOffset_ == anyOffset_) {
        std::memcpy(d.head, skippedHead_, sizeof d.head);
        d.headLength = skippedHeadLength_;
      }
    }
    skippedAny_ = false;
    Fail(kErrSkipped);
    return false;
  }
  const std::int64_t tagOffset = cur_->offset + cur_->pos;
  const long tagSector = sectorIndex_ - 1;
  const int tagPos = cur_->pos;
  // Data left from the tag on, counted only near the end (a header peek past it reads zeros).
  long left = 0x7FFFFFFF;
  if (endOfSectors_) left = std::max(cur_->valid - cur_->pos, 0);
  else if (sectorIndex_ + 1 >= sectorCount_) left = std::max(cur_->valid - cur_->pos, 0) + std::max(ahead_->valid - 4, 0);
  inRecord_ = true;
  recRead_ = recPresent_ = recShort_ = 0;
  bool ok = false;
  switch (kind) {
    case kSiteInfo: ok = ReadSiteInfo(out); break;
    case kBHeader: ok = ReadFixed(96, 45, out); break;
    case kEpochV7: ok = DecodeEpochV7(out); break;
    case kEpochV9: ok = DecodeEpochV9(out); break;
    case kPosition: ok = ReadPosition(out); break;
    case kPositionUpdate: ok = ReadPositionUpdate(out); break;
    case kEphemeris: ok = ReadFixed(136, 65, out); break;
    case kAlmanac: ok = ReadFixed(78, 36, out); break;
    case kPhotoMark: ok = ReadFixed(32, 13, out); break;
    case kEvent: ok = ReadEvent(out); break;
    default: break;
  }
  inRecord_ = false;
  if (!ok) {
    // A header that the end cut off reads as zeros past it: whatever it fails on, the
    // record is cut, not damaged.
    const bool headerCut = left < 10 && (error_ == kErrPosFormat || error_ == kErrUpdFormat ||
                                         error_ == kErrEpochFormat || error_ == kErrVersion ||
                                         error_ == kErrUnsupported || error_ == kErrBadLength);
    if (headerCut) {
      Fail(kErrEof);
      recRead_ = 10;
      recPresent_ = left;
    }
    if (error_ == kErrEof && recPresent_ < recRead_ + recShort_)
      cutRecord_ = CutRecordInfo{true, kind, tagOffset, recRead_ + recShort_, recPresent_};
    if (error_ == kErrChecksum || error_ == kErrBadLength) {
      // A position record or update that was lost breaks the chain the updates build on.
      if (kind == kPosition || kind == kPositionUpdate) baseKnown_ = false;
      regionOpen_ = true;
      regionKind_ = kind;
      regionSector_ = tagSector;
      regionPos_ = tagPos;
      regionOffset_ = tagOffset;
      RkDamage& d = out.damage;
      d = RkDamage{};
      d.offset = tagOffset;
      d.kind = kind;
      d.length = recRead_;
      std::memcpy(d.swallowed, swallowed_, sizeof d.swallowed);
    }
    return false;
  }
  regionOpen_ = false;
  out.offset = tagOffset;
  if (startWeek_ < 0 && curWeek_ != 0) {
    startWeek_ = curWeek_;
    startTime_ = curTime_;
  }
  return true;
}

const char* C_RkFileReader::TagName(int kind) {
  static const char* const kNames[] = {"YREC", "BHDR", "BR07", "BR09", "WH", "WRDT", "EREC", "AREC", "MREC", "DRC"};
  return kind >= 0 && kind < 10 ? kNames[kind] : "unknown";
}

bool C_RkFileReader::ReadSiteInfo(RkRecord& out) {
  std::uint8_t t[106];
  if (!ReadBytes(t, 106)) return false;
  if (ChecksumFails(SumWords(t + 4, 50), WordAt(t + 104))) return Swallowed(t, 106, 1);
  std::memcpy(out.buf, t + 4, 102);
  Reverse(out.buf + 0, 4);
  Reverse(out.buf + 54, 2);
  Reverse(out.buf + 56, 4);
  Reverse(out.buf + 60, 4);
  Reverse(out.buf + 64, 4);
  Reverse(out.buf + 74, 2);
  Reverse(out.buf + 76, 2);
  return true;
}

bool C_RkFileReader::ReadFixed(int total, int payloadWords, RkRecord& out) {
  std::uint8_t t[136];
  if (!ReadBytes(t, total)) return false;
  if (ChecksumFails(SumWords(t + 4, payloadWords), WordAt(t + 4 + 2 * payloadWords))) return Swallowed(t, total, 1);
  const int payload = 2 * payloadWords;
  std::memcpy(out.buf, t + 4, static_cast<std::size_t>(payload));
  if (t[0] == 'M') {
    int n = 0;
    while (n < payload && n < 26 && out.buf[n] != '\r' && out.buf[n] != '\n' && out.buf[n] != 0) ++n;
    out.buf[n] = 0;
    ++photoMarks_;
  } else if (t[0] == 'E') {
    ++ephemerides_;
  } else if (t[0] == 'A') {
    ++almanacs_;
  } else if (t[0] == 'B' && out.buf[47] > 3) {
    // More observation blocks than a channel record has room for.
    Fail(kErrBadLength);
    return false;
  }
  return true;
}

// A record whose 6-byte header holds its format word and its payload word count n,
// followed by a checksum word and n payload words (into out.buf). A bad length consumes
// the header so that reading goes on after it.
bool C_RkFileReader::ReadCountedRecord(std::uint32_t format, int formatError, int minWords,
                                       RkRecord& out, int& n) {
  std::uint8_t h[6];
  PeekBytes(h, 6);
  if (GetBits(h, 17, 32) != format) { Fail(formatError); return false; }
  n = static_cast<int>(GetBits(h, 33, 48));
  if (2 * n + 2 > kRecordBufferSize || n < minWords) {
    ReadBytes(h, 6);
    Fail(kErrBadLength);
    return false;
  }
  if (!ReadBytes(h, 6)) return false;
  if (!ReadBytes(out.buf, 2 * n + 2))
    return LengthRanOver(h, 6, out.buf, static_cast<int>(2 * n + 2 - recShort_), 1);
  if (ChecksumFails(SumWords(out.buf + 2, n), WordAt(out.buf))) return Swallowed(out.buf, 2 * n + 2, 0);
  return true;
}

bool C_RkFileReader::ReadPosition(RkRecord& out) {
  int n = 0;
  // The fields reach bit 241 of checksum + payload: 15 payload words at least.
  if (!ReadCountedRecord(22, kErrPosFormat, 15, out, n)) return false;
  const std::uint8_t* b = out.buf;
  PositionRec p;
  p.satMask = GetBits(b, 17, 48);
  for (int i = 0; i < 4; ++i) p.site[i] = static_cast<char>(b[6 + i]);
  p.x = GetBitField(b, 81, 31, false) * 0.01;
  p.y = GetBitField(b, 112, 31, false) * 0.01;
  p.z = GetBitField(b, 143, 31, false) * 0.01;
  p.week = ExpandWeek(static_cast<int>(GetBits(b, 174, 184)), lowWeek_, highWeek_);
  p.time = GetBits(b, 185, 214) / 1000.0;
  p.interval = GetBits(b, 215, 231) * 0.01;
  p.differential = static_cast<std::int32_t>(GetBits(b, 232, 232));
  p.pdop = GetBits(b, 233, 241);
  curWeek_ = p.week;
  curTime_ = p.time;
  ++timeTagged_;
  basePos_ = p;
  baseKnown_ = true;
  out.position = p;
  return true;
}

bool C_RkFileReader::ReadPositionUpdate(RkRecord& out) {
  int n = 0;
  if (!ReadCountedRecord(0x4454, kErrUpdFormat, 0, out, n)) return false;
  const std::uint8_t* b = out.buf;
  const int lastBit = 16 + 16 * n;
  int c = 0;
  while (c < 5 && 17 + c <= lastBit && GetBits(b, 17 + c, 17 + c) == 1) ++c;
  if (c >= 5) { Fail(kErrChecksum); return false; }
  static constexpr int kSpare[5] = {0, 6, 13, 4, 2};
  static constexpr int kNeed[5] = {96, 80, 64, 32, 16};
  if (16 + kNeed[c] > lastBit) { Fail(kErrBadLength); return false; }
  int p = 17 + c + 1 + kSpare[c];
  if (!baseKnown_) {
    // Deltas and an interval step from a position that was never read: the record
    // is consumed, but neither its position nor its time can be known.
    out.position = basePos_;
    out.timeKnown = false;
    return true;
  }
  if (c == 4) {
    basePos_.pdop = GetBits(b, p, p + 8);
  } else {
    static constexpr int kWidth[4] = {32, 24, 16, 8};
    const int wx = (c == 0) ? 31 : kWidth[c], w = kWidth[c];
    const double dx = GetBitField(b, p, wx, false) * 0.01;
    const double dy = GetBitField(b, p + wx, w, false) * 0.01;
    const double dz = GetBitField(b, p + wx + w, w, false) * 0.01;
    basePos_.x += dx;
    basePos_.y += dy;
    basePos_.z += dz;
    basePos_.time += basePos_.interval;
    if (basePos_.time >= 604800.0) {
      basePos_.time -= 604800.0;
      basePos_.week += 1;
    }
    curWeek_ = ExpandWeek(basePos_.week, lowWeek_, highWeek_);
    curTime_ = basePos_.time;
  }
  ++timeTagged_;
  out.position = basePos_;
  return true;
}

bool C_RkFileReader::ReadEvent(RkRecord& out) {
  std::uint8_t h[5];
  if (!ReadBytes(h, 5)) return false;
  const int len = h[4];
  std::uint8_t* b = out.buf;
  if (!ReadBytes(b, 2 * len + 2))
    return LengthRanOver(h, 5, b, static_cast<int>(2 * len + 2 - recShort_), 1);
  if (ChecksumFails(SumWords(b, len), WordAt(b + 2 * len))) return Swallowed(b, 2 * len + 2, 0);
  const int payload = 2 * len;
  char timeText[17] = {};
  int i = 0, n = 0;
  while (i < payload && n < 16 && b[i] != '\r' && b[i] != '\n' && b[i] != 0) timeText[n++] = static_cast<char>(b[i++]);
  i += 2;
  EventRec ev;
  n = 0;
  while (i < payload && n < 199 && b[i] != '\r' && b[i] != '\n' && b[i] != 0) ev.text[n++] = static_cast<char>(b[i++]);
  ev.text[n] = 0;
  std::size_t used = 0;
  double t = plat::ParseLeadingDouble(timeText, &used);
  if (used == 0 || !std::isfinite(t) || t < 0) t = 0;
  if (curWeek_ == 0) {
    // No time-tagged record yet: the week of the event is unknown.
    out.event = ev;
    out.timeKnown = false;
    ++events_;
    return true;
  }
  std::int32_t week = curWeek_;
  if (t >= 604800.0) {
    t = std::fmod(t, 604800.0);
    const double d = curTime_ - t;
    if (d > 302400.0) ++week;
    else if (d < -302400.0) --week;
  }
  if (lastEventWeek_ > 0 && t > 600000.0 && lastEventWeek_ != week && t - lastEventTime_ < 3600.0)
    week = lastEventWeek_;
  lastEventWeek_ = week;
  lastEventTime_ = t;
  ev.kind = 'C';
  ev.week = week;
  ev.time = t;
  out.event = ev;
  ++events_;
  return true;
}

bool C_RkFileReader::ReadEpochFrame(int version, int lengthBits, RkRecord& out) {
  (void)version;
  const int words = (lengthBits + 15) / 16;
  if (!ReadBytes(out.buf, 2 * words))
    return LengthRanOver(nullptr, 0, out.buf, static_cast<int>(2 * words - recShort_), 1);
  std::memset(out.buf + 2 * words, 0, 8);
  if (ChecksumFails(SumWords(out.buf + 4, words - 3), WordAt(out.buf + 2 * (words - 1))))
    return Swallowed(out.buf, 2 * words, 1);
  return true;
}

bool C_RkFileReader::DecodeEpochV7(RkRecord& out) {
  out.epoch = BEpochHeaderRec{};
  out.numChannels = 0;
  std::uint8_t h[10];
  PeekBytes(h, 10);
  if (GetBits(h, 17, 32) != 7) { Fail(kErrEpochFormat); return false; }
  if (GetBits(h, 33, 34) != 0) { Fail(kErrVersion); return false; }
  if (GetBits(h, 36, 36) != 0) { Fail(kErrUnsupported); return false; }
  const int n = static_cast<int>(GetBits(h, 37, 40));
  if (!ReadEpochFrame(7, 128 + 153 * n, out)) return false;
  const std::uint8_t* b = out.buf;
  const bool corrA = FastBits(b, 35, 35) != 0;
  const bool seenTimeTagged = timeTagged_ > 0;
  constexpr double kF1 = 1575420000.0, kF2 = 1227600000.0;
  for (int i = 0; i < n; ++i) {
    const int s = 41 + 153 * i;
    BChannelRec& c = out.channels[i];
    c = BChannelRec{};
    const int prn = static_cast<int>(FastBits(b, s, s + 5)) + 1;
    c.prn = static_cast<std::uint8_t>(prn);
    c.channel = static_cast<std::uint8_t>(i);
    BObsBlockRec& b0 = c.block[0];
    BObsBlockRec& b1 = c.block[1];
    BObsBlockRec& b2 = c.block[2];
    b0.quality = b1.quality = b2.quality = 22;
    const std::uint32_t f1 = FastBits(b, s + 6, s + 8);
    if (f1 & 1) b0.flags |= 0x18;
    if (f1 & 2) b1.flags |= 0x18;
    if (f1 & 4) { b0.flags |= 0x04; b1.flags |= 0x04; }
    const std::uint8_t lock1 = static_cast<std::uint8_t>(FastBits(b, s + 9, s + 13));
    const bool l1Change = seenTimeTagged && lock1 != lockL1_[prn];
    if (l1Change) { b0.flags |= 0xC0; b1.flags |= 0xC0; }
    lockL1_[prn] = lock1;
    lockP1_[prn] = lock1;
    const double R = FastBits(b, s + 14, s + 39);
    const double f = FastBits(b, s + 40, s + 47);
    const double g = FastBitField(b, s + 48, 16, false);
    const double s1 = FastBits(b, s + 64, s + 72);
    const double p = FastBitField(b, s + 73, 22, false);
    const std::uint32_t f2 = FastBits(b, s + 95, s + 97);
    const std::uint8_t lock2 = static_cast<std::uint8_t>(FastBits(b, s + 98, s + 102));
    const double hh = FastBitField(b, s + 103, 19, false);
    const double s2 = FastBits(b, s + 122, s + 130);
    const double p2 = FastBitField(b, s + 131, 22, false);
    const double Rf = R + 80000000.0;
    b0.rawRange = (Rf + f / 256.0) / kF1;
    b1.rawRange = (Rf + g / 256.0) / kF1;
    b0.snr = b1.snr = static_cast<std::uint8_t>(static_cast<int>(s1 * 0.1 + 25 + 0.5));
    b0.phase = b1.phase = R + p / 1024.0;
    b0.correctionCount = b1.correctionCount = corrA ? 100 : 0;
    std::int32_t* off = phaseOffset_[0];
    if (l1Change) {
      off[prn] += prn * 1200;
      if (off[prn] > 160000) off[prn] -= 320000;
      phaseOffset_[1][prn] += prn * 920;
      if (phaseOffset_[1][prn] > 130000) phaseOffset_[1][prn] -= 260000;
    }
    b0.phase -= off[prn];
    b1.phase -= phaseOffset_[1][prn];
    if (f2 & 1) b2.flags |= 0x18;
    if (f2 & 2) b2.flags |= 0x04;
    if (f2 & 4) { b1.flags = 0x20; b2.flags = 0x20; }
    const bool l2Change = seenTimeTagged && lock2 != lockL2_[prn];
    if (l2Change) b2.flags |= 0xC0;
    lockL2_[prn] = lock2;
    b2.rawRange = (Rf * kF2 / kF1 + hh / 256.0) / kF2;
    b2.snr = static_cast<std::uint8_t>(static_cast<int>(s2 * 0.1 + 25 + 0.5));
    b2.phase = Rf * kF2 / kF1 - 60000000.0 + p2 / 1024.0;
    b2.correctionCount = corrA ? 100 : 0;
    if (l2Change) {
      phaseOffset_[2][prn] += prn * 1650;
      if (phaseOffset_[2][prn] > 180000) phaseOffset_[2][prn] -= 360000;
    }
    b2.phase -= phaseOffset_[2][prn];
  }
  const int t = 41 + 153 * n;
  BEpochHeaderRec& e = out.epoch;
  e.time = FastBits(b, t, t + 29) / 1000.0;
  curWeek_ = ExpandWeek(static_cast<int>(FastBits(b, t + 30, t + 39)), lowWeek_, highWeek_);
  for (int i = 0; i < 4; ++i) e.site[i] = static_cast<char>(FastBits(b, t + 40 + 8 * i, t + 47 + 8 * i));
  e.numChannels = static_cast<std::int8_t>(n);
  out.numChannels = n;
  ++timeTagged_;
  curTime_ = e.time;
  return true;
}

bool C_RkFileReader::DecodeEpochV9(RkRecord& out) {
  out.epoch = BEpochHeaderRec{};
  out.numChannels = 0;
  std::uint8_t h[10];
  PeekBytes(h, 10);
  if (GetBits(h, 17, 32) != 9) { Fail(kErrEpochFormat); return false; }
  const int chans = static_cast<int>(GetBits(h, 33, 36));
  const int m = static_cast<int>(GetBits(h, 37, 42));
  const int L = 318 + 393 * (m / 3);
  if (!ReadEpochFrame(9, L, out)) return false;
  const std::uint8_t* b = out.buf;
  if (chans == 0) { Fail(kErrBadLength); return false; }
  // Walk the entries first: each must lie, with the trailer after the last, before the
  // checksum word, and name block 0, 1 or 2.
  constexpr int kTrailer = 260;
  const int lastData = L - 16;
  static constexpr int kEntryBits[3] = {185, 91, 117};
  int p = 43, opened = 0;
  for (int j = 0; j < m; ++j) {
    if (p + 18 + kTrailer > lastData) { Fail(kErrBadLength); return false; }
    const int t = static_cast<int>(FastBits(b, p + 5, p + 10));
    if (t < 1) { Fail(kErrBadLength); return false; }
    const int k = (t - 1) / chans;
    if (k > 2) { Fail(kErrBadLength); return false; }
    if (p + kEntryBits[k] - 1 + kTrailer > lastData) { Fail(kErrBadLength); return false; }
    if (k == 0) ++opened;
    p += kEntryBits[k];
  }
  (void)opened;
  p = 43;
  int nch = 0;
  for (int j = 0; j < m; ++j) {
    const int prn = static_cast<int>(FastBits(b, p, p + 4)) + 1;
    const int t = static_cast<int>(FastBits(b, p + 5, p + 10));
    const std::uint8_t F = static_cast<std::uint8_t>(FastBits(b, p + 11, p + 18));
    const int k = (t - 1) / chans;
    const int ch = (t - 1) % chans + 1;
    BChannelRec* c = nullptr;
    if (k != 0) {
      for (int i = 0; i < nch; ++i)
        if (out.channels[i].prn == prn && out.channels[i].channel == ch) { c = &out.channels[i]; break; }
    }
    if (!c) {
      if (nch >= kMaxChannels) { Fail(kErrBadLength); return false; }
      c = &out.channels[nch++];
      *c = BChannelRec{};
    }
    c->prn = static_cast<std::uint8_t>(prn);
    c->channel = static_cast<std::uint8_t>(ch);
    BObsBlockRec& blk = c->block[k];
    BObsBlockRec& b0 = c->block[0];
    blk.flags = F;
    blk.quality = static_cast<std::uint8_t>(22 + (F & 3));
    const bool valid = (F & 0x08) == 0;
    int q = p + 19;
    auto phase40 = [&](int at) {
      const bool neg = FastBits(b, at, at) != 0;
      const double v = FastBits(b, at + 1, at + 28) + FastBits(b, at + 29, at + 39) * 0.0005;
      return neg ? -v : v;
    };
    if (k == 0) {
      const std::uint64_t hi = FastBits(b, q, q + 31), lo = FastBits(b, q + 32, q + 63);
      blk.rawRange = std::bit_cast<double>((hi << 32) | lo);
      q += 64;
      blk.doppler = FastBitField(b, q, 25, false) * 10;
      q += 25;
      blk.snr = static_cast<std::uint8_t>(FastBits(b, q, q + 7));
      q += 8;
      blk.phase = phase40(q);
      q += 40;
    } else {
      const double diff = FastBitField(b, q, 21, false);
      if (valid) blk.rawRange = b0.rawRange + diff * 1e-12;
      q += 21;
      blk.snr = static_cast<std::uint8_t>(FastBits(b, q, q + 7));
      q += 8;
      if (k == 1) {
        const double pd = FastBitField(b, q, 14, false);
        if (valid) blk.phase = b0.phase + pd * 0.001;
        q += 14;
      } else {
        blk.phase = phase40(q);
        q += 40;
      }
    }
    blk.phaseQuality = static_cast<std::uint8_t>(FastBits(b, q, q + 6));
    q += 7;
    blk.rangeCorrection = static_cast<float>(FastBitField(b, q, 14, false) * 0.01);
    q += 14;
    blk.correctionCount = static_cast<std::int16_t>(FastBits(b, q, q + 7));
    if (valid) {
      c->block[1].doppler = b0.doppler;
      c->block[2].doppler = static_cast<std::int32_t>(b0.doppler * 0.7792207792207793);
    }
    p += kEntryBits[k];
  }
  BEpochHeaderRec& e = out.epoch;
  e.time = FastBits(b, p, p + 29) / 1000.0;
  curWeek_ = ExpandWeek(static_cast<int>(FastBits(b, p + 30, p + 40)), lowWeek_, highWeek_);
  for (int i = 0; i < 4; ++i) e.site[i] = static_cast<char>(FastBits(b, p + 41 + 8 * i, p + 48 + 8 * i));
  for (int i = 0; i < 3; ++i) e.pos[i] = FastBitField(b, p + 73 + 31 * i, 31, false) * 0.01;
  for (int i = 0; i < 3; ++i) e.vel[i] = static_cast<float>(FastBitField(b, p + 166 + 21 * i, 21, false) * 0.01);
  e.clock = FastBitField(b, p + 229, 22, false) * 0.299792458;
  e.clockDrift = 0.0;
  e.pdop = static_cast<std::uint16_t>(FastBits(b, p + 251, p + 259) * 100);
  e.numChannels = static_cast<std::int8_t>(nch);
  out.numChannels = nch;
  ++timeTagged_;
  curTime_ = e.time;
  return true;
}

}  // namespace unpk
