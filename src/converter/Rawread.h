#pragma once
// The converter's readers of the unpacker's raw files: B-file (epochs, with a scratch
// index of one record per epoch and statistics), E-file (ephemerides in time order),
// ion file, and the converter's own met-file reader.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "converter/Rawrecs.h"

inline constexpr int kStatSatellites = 57;  // satellite numbers 0..56
inline constexpr int kIndexRecordSize = 24;

enum BFileError { kBfOk = 0, kBfNoHeader = 1, kBfNotBFile = 2, kBfBadVersion = 3, kBfReadFailure = 4 };

struct BFileReaderRec {
  BFileHeaderRec header;
  int error = 0;
  std::FILE* bFile = nullptr;
  std::FILE* indexFile = nullptr;
  bool indexWanted = false;
  bool statsWanted = false;
  bool indexBuilt = false;
  int firstWeek = 0;
  double firstTime = -1.0;
  int currentWeek = 0;
  int lastWeek = 0;
  double lastTime = -1.0;
  std::int64_t lastEpochIndex = -1;
  bool scanning = false;
  std::int32_t codeCounts[3][kStatSatellites] = {};
  std::int32_t phaseCounts[3][kStatSatellites] = {};
  std::int32_t dopplerCounts[3][kStatSatellites] = {};
  double meanPosition[3] = {};
  float interval = 0.0f;
  // Epochs the scan refused (bad time, channel count, PRN, values that fit no field, out of
  // time order among the epochs around them) and what it found first, by their place in the
  // file; the index holds only the good ones.
  std::int64_t skippedEpochs = 0;
  std::string skipReport;  // the first few reasons, one line each
  std::int64_t unreadableBytes = 0;  // after an epoch whose length cannot be known
  // A last epoch that the end of the file cut off: where it begins and the bytes of it
  // the file holds (0: the file ends after a whole epoch).
  std::int64_t cutOffset = -1;
  std::int64_t cutBytes = 0;
  // Position tracking, so that reading in file order needs no seek.
  std::int64_t bPos = -1;
  std::int64_t nextIndexRecord = -1;
};

bool BFileCheckHeader(BFileReaderRec& r, std::FILE* bFile);
bool BFileScan(BFileReaderRec& r, std::FILE* bFile, bool indexWanted, std::FILE* indexFile,
               bool statsWanted);
// channels must hold kMaxEpochChannels records. With an index, *week (when given) gets the
// week the scan dated the epoch in.
bool BFileReadEpoch(BFileReaderRec& r, std::int64_t index, BEpochHeaderRec& epoch,
                    BChannelRec* channels, int* week = nullptr);
int BFileTakeError(BFileReaderRec& r);
// Why an epoch cannot be converted, or empty when it can. rawChannels is the count the
// epoch header claims.
std::string BEpochProblem(const BFileHeaderRec& h, const BEpochHeaderRec& e,
                          const BChannelRec* channels, int rawChannels);
void BFileGetTimes(const BFileReaderRec& r, int& firstWeek, double& firstTime, int& lastWeek,
                   double& lastTime);
std::int64_t BFileLastEpochIndex(const BFileReaderRec& r);

// Decoders of the packed little-endian records (exposed for tests and fixtures).
bool DecodeBFileHeader(const std::uint8_t* p, BFileHeaderRec& h);
void DecodeEpochHeader(const std::uint8_t* p, BEpochHeaderRec& e);
void DecodeChannel(const std::uint8_t* p, int blocks, BChannelRec& c);

struct NavIndexEntry {
  std::int32_t prn = 0;
  std::int64_t position = 0;
  std::int16_t week = 0;
  double time = 0;
  // A GPS record sent late in a week for an ephemeris of the next one: its week may be
  // that of the sending or that of the ephemeris (ResolveWeeks decides).
  bool weekOpen = false;
};

class C_KlbNavReader {
 public:
  bool BuildIndex(std::FILE* eFile);
  bool NextEphemeris(EFileEphemerisRec& out);
  // Dates each record whose week may be the one after its sending by the observations'
  // time: the week that puts the sending nearer (week, time) is taken, the index sorted
  // again, and the record delivered with that week.
  void ResolveWeeks(int week, double time);
  // Whether an ephemeris (a GPS one, when there are any) is of a week the observations
  // span, or lies within half a week of them: the E-file then belongs to their time.
  bool HoldsTimeOf(int firstWeek, double firstTime, int lastWeek, double lastTime) const;
  std::uint32_t EntryCount() const { return static_cast<std::uint32_t>(index_.size()); }
  int FirstWeek() const { return firstWeek_; }
  double FirstTime() const { return firstTime_; }
  int LastWeek() const { return lastWeek_; }
  double LastTime() const { return lastTime_; }
  const std::vector<NavIndexEntry>& Index() const { return index_; }
  // Records refused for a satellite number, week, time or value out of range.
  std::uint32_t RefusedCount() const { return refused_; }
  const std::string& RefusedReport() const { return refusedReport_; }
  // Bytes after the last whole record (a cut file); 0 for a whole one.
  std::int64_t CutBytes() const { return cutBytes_; }

 private:
  bool ReadRecordAt(std::int64_t pos, EFileEphemerisRec& out);
  void SortAndSpan();
  std::FILE* file_ = nullptr;
  std::vector<NavIndexEntry> index_;
  std::uint32_t next_ = 0;
  std::uint32_t refused_ = 0;
  std::int64_t cutBytes_ = 0;
  std::string refusedReport_;
  int firstWeek_ = 0, lastWeek_ = 0;
  double firstTime_ = 0, lastTime_ = 0;
};

struct IonFileRec {
  bool valid = false;
  float alpha[4] = {}, beta[4] = {};
  double a1 = 0, a0 = 0;
  std::int32_t t = 0;
  std::int16_t w = 0;
  std::int16_t leapSeconds = 0;
};

bool ReadIonFile(IonFileRec& ion, std::FILE* f);
// Why the record cannot hold broadcast ionosphere and UTC parameters, or empty.
std::string IonFileProblem(const IonFileRec& ion);

namespace brenquad {

// The converter's met reader: "$GPXDR,P" / "$PKLBR,XDR,P" / "XDR,P" transducer lines
// dated by the "$GPGXP," time lines or "C " lines before them.
class C_KlbMetReader {
 public:
  void Open(std::FILE* f, int startWeek, double startSeconds, double utcToGps);
  bool ReadRecord(int& error, long& lineNo, char* sensorId, int sensorIdSize, int& week,
                  double& seconds, double& pressure, double& temperature, double& humidity);
  static std::string ErrorText(int code);

 private:
  std::FILE* file_ = nullptr;
  long lines_ = 0;
  long errorLine_ = 0;
  int week_ = 0;
  double seconds_ = 0;
  double offset_ = 0;
  double lastTimeOfDay_ = 0;
};

}  // namespace brenquad
