#pragma once
// Writers of the raw data files: B-file, E-file and almanac file (binary) and the S-,
// D-, C-, M- and Z-files (text). Every write is checked; a writer whose file refused a
// byte reports false, and the conversion then ends as failed.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "unpacker/Rawrecs.h"

namespace unpk {

// Blanks for control characters, so that receiver texts cannot break a text file.
char Printable(char c);
std::string PrintableText(const char* text, std::size_t maxChars);

class C_BFileWriter {
 public:
  bool SetHeader(std::FILE* file, const BFileHeaderRec& header);
  bool Begin(std::FILE* file, const BFileHeaderRec& header);
  bool WriteEpoch(const BEpochHeaderRec& epoch, const BChannelRec* channels, int count);
  std::int32_t StartWeek() const { return startWeek_; }
  std::int32_t CurrentWeek() const { return currentWeek_; }
  long EpochIndex() const { return epochIndex_; }

 private:
  std::FILE* file_ = nullptr;
  BFileHeaderRec header_;
  std::int32_t startWeek_ = 0, currentWeek_ = 0;
  double startTime_ = -1.0, lastTime_ = 0.0;
  long epochIndex_ = -1;
};

// The E-file writer (the name is the one the suite has always used for it).
class C_KlbNavReader {
 public:
  void Begin(std::FILE* file);
  // false when the PRN is above 32 (nothing written) or the write failed; *written
  // tells which.
  bool WriteEphemeris(int prn, const std::uint8_t* eph128, bool* written = nullptr);
 private:
  std::FILE* file_ = nullptr;
};

class C_AlmanacWriter {
 public:
  void Clear();
  void Begin(std::FILE* file) { file_ = file; }
  bool Bound() const { return file_ != nullptr; }
  // A PRN outside 1..32 changes nothing (true).
  bool StoreAlmanac(int prn, const std::uint8_t* alm70);
  const std::uint8_t* Table() const { return table_; }
 private:
  std::FILE* file_ = nullptr;
  std::uint8_t table_[32 * kAlmanacSize] = {};
};

// The S-file's site record as the unpacker fills it.
struct SiteInfoRec {
  char site[5] = {};
  long words = 0;
  long week = 0;
  long time = 0;
  char session = ' ';
  char rcr[4] = {}, ant[4] = {}, opr[4] = {}, mmdd[5] = {}, code[14] = {};
  char type[9] = "GEODETIC";
  double heightBefore = 0, heightAfter = 0;
  double dryBefore = 0, dryAfter = 0, wetBefore = 0, wetAfter = 0;
  double humidityBefore = 0, humidityAfter = 0;
  double pressureBefore = 0, pressureAfter = 0;
  char receiverType[6] = {}, navVersion[5] = {}, channelVersion[5] = {}, options[10] = {};

  void SetDefaults();
  // From the delivered YREC buffer (numbers already in host order).
  void FillFromSiteRecord(const std::uint8_t* buf, long fileLength, bool positionsSeen);
  void FillFromHeader(const BFileHeaderRec& header);
};

bool WriteSiteFile(std::FILE* file, const SiteInfoRec& site);
bool BeginEventFile(std::FILE* file, const SiteInfoRec& site);
bool WriteEvent(std::FILE* file, const EventRec& event);
// localTime24: the 24-character asctime text of the PC's local time.
bool BeginPositionFile(std::FILE* file, const std::string& programName, bool differential,
                       const std::string& localTime24);
bool WritePosition(std::FILE* file, const PositionRec& position);
bool WritePhotoMark(std::FILE* file, const char* text);

struct TranslationReport {
  std::string outPath, uFileName, bName, cName, eName, sName, dName, aName, mName;
  std::string site, session, year, day;
  std::int32_t startWeek = -1, endWeek = -1;
  double startTime = -1.0, endTime = -1.0;
  // Records left out because no time was known for them; each kind with any gets a line.
  long untimedPositions = 0, untimedEvents = 0;
  // Why the translation failed (an ERROR: line), or what it lost (WARNING: lines).
  std::string error;
  std::vector<std::string> warnings;
};
bool WriteTranslationReport(std::FILE* file, const TranslationReport& report);

// "Wed Jun 30 21:49:08 1993" of a local time.
std::string AscTime24(std::time_t t);

}  // namespace unpk
