#pragma once
// Reader of the receiver's memory image (U-file): 512-byte stamped sectors carrying one
// stream of tagged, checksummed records. Only the sector table and two sector buffers
// are held; the file is never loaded whole.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "unpacker/Rawrecs.h"

namespace unpk {

// Record kinds, in the order the tags are tried.
enum RkKind {
  kSiteInfo = 0, kBHeader = 1, kEpochV7 = 2, kEpochV9 = 3, kPosition = 4,
  kPositionUpdate = 5, kEphemeris = 6, kAlmanac = 7, kPhotoMark = 8, kEvent = 9
};

// Error codes; 10 is a record whose length or counts cannot be right (skipped like a
// checksum error), 11 bytes between two records that no tag began (a record whose tag
// was damaged, or the rest of one that failed), skipped as well.
enum RkError {
  kErrNone = 0, kErrEof = 1, kErrAlloc = 2, kErrSectorRead = 3, kErrChecksum = 4,
  kErrEpochFormat = 5, kErrPosFormat = 6, kErrUpdFormat = 7, kErrVersion = 8,
  kErrUnsupported = 9, kErrBadLength = 10, kErrSkipped = 11
};

// A stretch of the stream lost to damage, as the reader met it: a record that failed its
// checksum or its counts, or bytes it skipped to find the next tag.
struct RkDamage {
  std::int64_t offset = 0;  // file offset of its first byte (the tag of a failed record)
  long length = 0;          // stream bytes, the sector stamps within it not counted
  int kind = -1;            // the record that failed there; -1: bytes no tag began
  // Skipped bytes right after a failed record: the same damage, now this long from its tag.
  bool extends = false;
  int nextKind = -1;        // the record found after skipped bytes
  bool zeros = false;       // skipped bytes that were all zero: where records stood
  std::uint8_t head[4] = {};  // the first bytes of skipped ones
  int headLength = 0;
  // Whole records whose tags lay in the bytes a failed record's length took with it.
  int swallowed[10] = {};
};

inline constexpr int kRecordBufferSize = 2048;

// What ReadNextRecord hands out. buf holds the record bytes of the non-epoch kinds as
// the reader delivers them (site record with its numbers in host order, header,
// ephemeris, almanac, photo-mark text).
struct RkRecord {
  std::uint8_t buf[kRecordBufferSize + 8] = {};
  PositionRec position;
  EventRec event;
  BEpochHeaderRec epoch;
  BChannelRec channels[kMaxChannels];
  int numChannels = 0;
  // False for a record that was read whole but whose time cannot be known: a position
  // update whose base position record was lost, or an event before any time-tagged
  // record. Its week and time are not to be used.
  bool timeKnown = true;
  // What was lost, when ReadNextRecord failed with a checksum, length or skip error.
  RkDamage damage;
  // File offset of the record's tag (a record read whole).
  std::int64_t offset = 0;
};

// 1-based bit numbers from the most significant bit of buf[0]; at most 32 bits.
std::uint32_t GetBits(const std::uint8_t* buf, int first, int last);
std::int32_t GetBitField(const std::uint8_t* buf, int first, int width, bool isUnsigned);

class C_RkFileReader {
 public:
  // The week window comes from the PC clock's GPS week.
  explicit C_RkFileReader(std::FILE* file);
  // The same with the GPS week given (tests, fuzzing).
  C_RkFileReader(std::FILE* file, int gpsWeekNow);

  bool PreScan(bool& disordered);
  void SortSectors();
  void GetScanInfo(long& sectors, long& lengthBytes, int& orderScore, long& sectorIndex) const;
  void GetRecordCounts(long& timeTagged, long& ephemerides, long& events, long& almanacs,
                       long& photoMarks) const;
  std::int32_t GetCurrentWeek() const { return curWeek_; }
  void GetTimeSpan(std::int32_t& startWeek, double& startTime, std::int32_t& currentWeek,
                   double& currentTime) const;
  bool ReadNextRecord(int& kind, RkRecord& out);
  int TakeError();
  static const char* GetErrorText(int code);
  static int ExpandWeek(int week, int lowest, int highest);
  // Whether reading goes on after ReadNextRecord failed with this code: the record or
  // bytes were damaged and skipped, the rest of the file is still to be read.
  static bool ReadingGoesOn(int code) {
    return code == kErrChecksum || code == kErrBadLength || code == kErrSkipped;
  }
  // The tags within one bit of these first bytes of skipped data, as "EREC or AREC";
  // empty when none.
  static std::string DamagedTagKinds(const std::uint8_t* head, int length);
  int LowestWeek() const { return lowWeek_; }
  // The GPS week its window was made from (a second reader of the file takes the same).
  int GpsWeekNow() const { return weekNow_; }
  int HighestWeek() const { return highWeek_; }
  // File offsets of the sectors in reading order (after SortSectors, the sorted order).
  std::vector<long> SectorOrder() const;

  // The record that the end of the file cut off: its tag began before the last byte, and
  // the bytes it needs run past it. Set when reading ended on it (error 1). A remnant is
  // what follows the last whole record when it is not padding but too short to hold a
  // tag: the first bytes of a record whose kind they may not tell.
  struct CutRecordInfo {
    bool cut = false;
    int kind = -1;
    std::int64_t offset = 0;  // file offset of the tag (of a remnant's first byte)
    long length = 0;          // bytes the record needs (at least); 0 for a remnant
    long present = 0;         // of them, bytes the file holds
    bool remnant = false;
    std::uint8_t head[4] = {};  // a remnant's first bytes
    int headLength = 0;
  };
  const CutRecordInfo& CutRecord() const { return cutRecord_; }
  static const char* TagName(int kind);
  // The tags a remnant's bytes can begin, as "BR07 or BR09"; empty when none.
  static std::string RemnantKinds(const CutRecordInfo& cut);

 private:
  struct SectorEntry {   // 16 bytes per sector
    std::uint32_t sector;  // position in the file, in sectors (64-bit byte offsets)
    std::int32_t week;
    double time;
    std::int64_t Offset() const { return static_cast<std::int64_t>(sector) * 512; }
  };
  struct SectorBuf {
    std::int32_t week = 0;
    double time = 0;
    std::uint8_t data[512] = {};
    int pos = 1512;
    int valid = 0;  // bytes that came from the file
    std::int64_t offset = 0;  // where the sector lies in the file
  };

  void Init(int gpsWeekNow);
  bool AdvanceSector();
  bool LoadLookAhead();
  // Whether [off, off + count) lies in a hole of a sparse file (reads as zeros).
  bool InHole(std::int64_t off, std::int64_t count);
  int PeekBytes(std::uint8_t* dst, int count) const;
  bool ReadBytes(std::uint8_t* dst, int count);
  bool FindNextRecord(int& kind);
  // Whether a tag met after damaged data can begin a record: a tag inside damaged bytes
  // may be data, and a record header that cannot be read would end the conversion.
  bool PlausibleHeader(int kind) const;
  // The records whose tags lie in the bytes a failed record took (tag at bytes[0]).
  void CountSwallowed(const std::uint8_t* bytes, int length, int from);
  // For a record that failed its checksum: what it took with it; false (the failure).
  bool Swallowed(const std::uint8_t* bytes, int length, int from) {
    if (error_ == kErrChecksum) CountSwallowed(bytes, length, from);
    else
      LengthRanOver(nullptr, 0, bytes, length, from);
    return false;
  }
  // Stream bytes from (sector, pos) in reading order to the current position.
  long StreamDistance(long sector, int pos) const;
  // Bytes skipped while looking for a tag that are not padding: the first of them since
  // the last record found, and, at the end of the sectors, the remnant they leave.
  void NoteSkipped(int pos);
  // The first byte skipped since the last record, zero or not: zeros before a later
  // record stand where records stood; only those that end the stream are padding.
  void NoteAnySkipped(int pos);
  // A record that the end cut off whose bytes hold whole records of their own: its length
  // was damaged and ran over them. Turns the cut into that damage (false either way).
  bool LengthRanOver(const std::uint8_t* head, int headLength, const std::uint8_t* body,
                     int bodyLength, int from);
  void TakeRemnant();
  bool Exhausted() const;
  bool ChecksumFails(std::uint32_t sum, std::uint32_t expected);
  bool ReadSiteInfo(RkRecord& out);
  bool ReadFixed(int total, int payloadWords, RkRecord& out);
  bool ReadCountedRecord(std::uint32_t format, int formatError, int minWords, RkRecord& out,
                         int& n);
  bool ReadPosition(RkRecord& out);
  bool ReadPositionUpdate(RkRecord& out);
  bool ReadEvent(RkRecord& out);
  bool DecodeEpochV7(RkRecord& out);
  bool DecodeEpochV9(RkRecord& out);
  bool ReadEpochFrame(int version, int lengthBits, RkRecord& out);
  void Fail(int code) { error_ = code; }

  std::FILE* file_;
  std::vector<SectorEntry> table_;
  long sectorCount_ = 0;
  long fileLength_ = 0;
  int orderScore_ = 10;
  long sectorIndex_ = 0;
  std::int64_t filePos_ = -1;  // where the stream stands, to avoid needless seeks
  std::int64_t regionStart_ = 0, regionEnd_ = 0;  // the data or hole region last found
  bool regionHole_ = false;
  int error_ = 0;
  bool firstLoad_ = true;
  bool endOfSectors_ = false;
  // The record being read: bytes consumed, those of them the file held, bytes still wanted.
  bool inRecord_ = false;
  long recRead_ = 0, recPresent_ = 0, recShort_ = 0;
  CutRecordInfo cutRecord_;
  bool skippedData_ = false;
  int skippedPos_ = 0, skippedValid_ = 0;
  long skippedSector_ = 0;  // in reading order
  std::int64_t skippedOffset_ = 0;
  std::uint8_t skippedHead_[4] = {};
  int skippedHeadLength_ = 0;
  bool skippedAny_ = false;
  int anyPos_ = 0;
  long anySector_ = 0;
  std::int64_t anyOffset_ = 0;
  bool anyNonZero_ = false;  // the stretch held a byte other than zero
  // Skipped data that ended at a tag, to be reported before that record is read.
  bool skipPending_ = false;
  // The last record failed (checksum, counts) and nothing good came since: skipped
  // bytes after it are the rest of it.
  bool regionOpen_ = false;
  int regionKind_ = -1;
  long regionSector_ = 0;
  int regionPos_ = 0;
  std::int64_t regionOffset_ = 0;
  int swallowed_[10] = {};
  bool scanned_ = false;
  SectorBuf bufs_[2];
  SectorBuf* cur_ = nullptr;
  SectorBuf* ahead_ = nullptr;

  std::int32_t curWeek_ = 0;
  double curTime_ = 0;
  std::int32_t startWeek_ = -1;
  double startTime_ = -1.0;
  int lowWeek_ = 0, highWeek_ = 0, weekNow_ = 0;
  long timeTagged_ = 0, ephemerides_ = 0, events_ = 0, almanacs_ = 0, photoMarks_ = 0;
  PositionRec basePos_;
  bool baseKnown_ = false;  // basePos_ holds the last position record, none lost since
  std::int32_t lastEventWeek_ = -1;
  double lastEventTime_ = 0;

  // Per-satellite state of the version 7 epochs. The 6-bit PRN field reaches 64, so
  // the tables cover every PRN it can carry.
  static constexpr int kPrnSlots = 65;
  std::uint8_t lockL1_[kPrnSlots] = {}, lockP1_[kPrnSlots] = {}, lockL2_[kPrnSlots] = {};
  std::int32_t phaseOffset_[3][kPrnSlots] = {};
};

}  // namespace unpk
