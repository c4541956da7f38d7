#pragma once
// Readers for the text that the raw data files carry: the "SITE INFORMATION" block of
// an S-file, and the met samples (pressure, temperature, humidity transducer
// sentences with their time lines) of a met log or a D-file. The caller opens and
// closes the files.
#include <cstdint>
#include <cstdio>

// The values of an S-file's site-information block. Character fields are
// NUL-terminated; only the characters the block holds are filled.
struct SiteInfoData {
  char SiteName[5] = {};
  std::int32_t Words = 0;
  std::int32_t GpsWeek = 0;
  std::int32_t Time = 0;
  char Session = 0;
  char RcvrCode[10] = {};   // RCR: receiver number
  char AntCode[10] = {};    // ANT: antenna number
  char Date[10] = {};       // MMDD
  char Operator[10] = {};   // OPR
  char Code[20] = {};
  char Type[20] = {};
  char RcvrType[10] = {};
  char NavVersion[10] = {};
  char ChannelVersion[10] = {};
  char Options[10] = {};
  // BEFORE and AFTER lines: antenna height (m), dry and wet temperature, humidity,
  // pressure.
  double HeightBefore = 0, DryBefore = 0, WetBefore = 0, HumidityBefore = 0, PressureBefore = 0;
  double HeightAfter = 0, DryAfter = 0, WetAfter = 0, HumidityAfter = 0, PressureAfter = 0;
};

struct SiteInfoRec {
  int Valid = 0;
  SiteInfoData Data;

  SiteInfoRec() = default;
  ~SiteInfoRec();

  // Reads the block from the file's current position. On success fills Data, copies
  // it to *out (when given) and sets Valid; false when the header text or a line is
  // missing (Valid then stays clear).
  bool ReadFromFile(std::FILE* file, SiteInfoData* out = nullptr);
};

// Met samples, one per call: the first good transducer sentence after a time line.
class C_KlbMetReader {
 public:
  enum Format : int { NoMetData = 0, FullSentences = 1, BareXdrLines = 2 };
  enum Status : int {
    StatusOk = 0,
    StatusNoTime = 1,       // a transducer sentence before any time line
    StatusBadTime = 2,      // a time line that did not parse or was out of range
    StatusBadSentence = 3,  // a transducer sentence that did not parse
  };

  C_KlbMetReader() = default;
  ~C_KlbMetReader();  // forgets the file; does not close it
  C_KlbMetReader(const C_KlbMetReader&) = delete;
  C_KlbMetReader& operator=(const C_KlbMetReader&) = delete;

  // Attaches an open file with a default GPS week, seconds of week and time offset
  // (added to "$GPGXP," times), pre-scans it to find its format, and rewinds it.
  void Open(std::FILE* file, int week, double seconds, double offset);
  int GetFormat() const { return format_; }

  // 1 with one sample, 0 at the end of the file. status: 0 or the last problem met
  // while reading this record; lineNo: the number of the last line read. week and
  // seconds are written only when a time line is read.
  int ReadRecord(int& status, long& lineNo, char* sensorId, int sensorIdSize, int& week,
                 double& seconds, double& pressure, double& temperature, double& humidity);

  // text starts at the "P" of the transducer data: P,<pressure bar>,,<sensor id>,,
  // <temperature>,,,,<humidity>. Pressure comes back in millibar.
  static bool ParseXdrSentence(const char* text, char* sensorId, int sensorIdSize,
                               double& temperature, double& pressure, double& humidity);

 private:
  bool ParseGxpTime(const char* text, int& week, double& seconds);
  bool ParseCTime(const char* text, int& week, double& seconds);

  int format_ = NoMetData;
  std::FILE* file_ = nullptr;
  long lines_ = 0;
  int week_ = 0;
  double seconds_ = 0.0;
  double offset_ = 0.0;
  double lastTimeOfDay_ = 0.0;
  long fullCount_ = 0;
  long bareCount_ = 0;
};
