#pragma once
// RINEX header values and conversion options per survey site: one default record and
// one record per 4-character site name, kept sorted, read from and written to the
// site table (.RXH) and the single-job header/option file (.RxH). Both files use one
// format: a record is one "KEY<blanks>value" line per key (the value at column 29)
// closed by a line of 50 '-'; the first record of a file is the default record.
#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "common/Strprmmg.h"

// The converter block at the end of a record. Its keys after BRENQUAD_PRESNT are
// written only when Present is Yes.
struct ConverterParamsRec {
  std::int32_t Present = 0;  // BRENQUAD_PRESNT
  std::int32_t Mode = 0;     // BRENQUAD_MODE: 0 observation and navigation, 1 met
  char BFName[260] = {};     // BRENQUAD_BFNAME
  char EFName[260] = {};     // BRENQUAD_EFNAME
  char SFName[260] = {};     // BRENQUAD_SFNAME
  char IonFName[260] = {};   // BRENQUAD_IONFNAME
  char IMetFName[260] = {};  // BRENQUAD_IMETFNAME
  char ObsFName[260] = {};   // BRENQUAD_OBSFNAME
  char NavFName[260] = {};   // BRENQUAD_NAVFNAME
  char GNavFName[260] = {};  // BRENQUAD_GNAVFNAME
  char OMetFName[260] = {};  // BRENQUAD_OMETFNAME
};

// One site's parameters, in file order. Strings are NUL-terminated char arrays of
// the key's limit plus one; Yes/No fields are ints (1 Yes, 0 No). A default-built
// record holds the built-in defaults.
struct RinexHeaderRec {
  char SiteName[5] = "????";                // SITE_NAME, the index key
  std::int32_t SFileOverride = 0;           // SFILE_OVERRRIDE
  char SiteNumber[61] = "UNKNOWN";          // SITE_NUMBER
  char CreateAgency[21] = "Quillfen";       // CREATE_AGENCY
  char Observer[21] = "QVZ";                // OBSERVER
  char ObserverAgency[41] = "QVZ";          // OBSERVER_AGENCY
  char Comment1[61] = "Comment 1";          // COMMENT1
  char Comment2[61] = "Comment 2";          // COMMENT2
  char Comment3[61] = "Comment 3";          // COMMENT3
  char RcvrType[21] = "Unknown";            // RCVR_TYPE
  char RcvrSerNum[21] = "Unknown";          // RCVR_SERNUM
  char RcvrVer[21] = "Unknown";             // RCVR_VER
  char AntType[21] = "Unknown";             // ANT_TYPE
  char AntSerNum[21] = "Unknown";           // ANT_SERNUM
  std::int32_t ApproxPosBFile = 1;          // APPROX_POS_BFILE
  double ApproxPosX = 6378137.0;            // APPROX_POS_X (ECEF metres)
  double ApproxPosY = 0.0;                  // APPROX_POS_Y
  double ApproxPosZ = 0.0;                  // APPROX_POS_Z
  double AntOffsetN = 0.0;                  // ANT_OFFSET_N
  double AntOffsetE = 0.0;                  // ANT_OFFSET_E
  double AntOffsetS = 0.0;                  // ANT_OFFSET_S (slant height)
  double AntOffsetR = 0.0;                  // ANT_OFFSET_R (antenna radius)
  double AntOffsetV = 0.0;                  // ANT_OFFSET_V (additional vertical)
  std::int32_t WriteEpInt = 1;              // WRITE_EPINT
  std::int32_t WriteSats = 1;               // WRITE_SATS
  std::int32_t MsObsHandling = 1;           // MS_OBS_HANDLING (clock adjustment)
  std::int32_t SmoothCode = 1;              // SMOOTH_CODE
  std::int32_t WriteSiteChngs = 0;          // WRITE_SITE_CHNGS
  std::int32_t AllowDoplr = 1;              // ALLOW_DOPLR
  char MetCmt1[61] = "Comment 1";           // METCMT1
  char MetCmt2[61] = "Comment 2";           // METCMT2
  char MetCmt3[61] = "Comment 3";           // METCMT3
  char MetPressMod[21] = "Paroscientific";  // MET_PRESS_MOD
  char MetPressTyp[21] = "Digiquartz";      // MET_PRESS_TYP
  double MetPressAcc = 0.1;                 // MET_PRESS_ACC (mbar)
  std::int32_t MetUseObsPos = 1;            // MET_USE_OBS_POS
  double MetPressPosX = 6378137.0;          // MET_PRESS_POS_X
  double MetPressPosY = 0.0;                // MET_PRESS_POS_Y
  double MetPressPosZ = 0.0;                // MET_PRESS_POS_Z
  char MetTempMod[21] = "Paroscientific";   // MET_TEMP_MOD
  char MetTempTyp[21] = "Plat Resist Probe";  // MET_TEMP_TYP
  double MetTempAcc = 0.5;                  // MET_TEMP_ACC (degrees C)
  std::int32_t MetTempPosAtPres = 1;        // MET_TEMP_POS_AT_PRES
  double MetTempPosX = 6378137.0;           // MET_TEMP_POS_X
  double MetTempPosY = 0.0;                 // MET_TEMP_POS_Y
  double MetTempPosZ = 0.0;                 // MET_TEMP_POS_Z
  char MetHumidMod[21] = "Paroscientific";  // MET_HUMID_MOD
  char MetHumidTyp[21] = "Capacitance Probe";  // MET_HUMID_TYP
  double MetHumidAcc = 2.0;                 // MET_HUMID_ACC (percent)
  std::int32_t MetHumidPosAtPres = 1;       // MET_HUMID_POS_AT_PRES
  double MetHumidPosX = 6378137.0;          // MET_HUMID_POS_X
  double MetHumidPosY = 0.0;                // MET_HUMID_POS_Y
  double MetHumidPosZ = 0.0;                // MET_HUMID_POS_Z
  double MetUtc2Gps = 0.0;                  // MET_UTC_2_GPS (seconds)
  ConverterParamsRec Converter;             // BRENQUAD_*
};

enum RinexHeaderError : int {
  RinexHdrNoError = 0,
  RinexHdrNoSpace = 1,
  RinexHdrSiteExists = 2,
  RinexHdrUpdateNotFound = 3,
  RinexHdrDeleteNotFound = 4,
  RinexHdrSiteNotFound = 5,
  RinexHdrEndOfFind = 6,
  RinexHdrFindNextWithoutFirst = 7,
  RinexHdrListChanged = 8,
  RinexHdrNoFile = 9,
  RinexHdrEndOfFile = 10,
  RinexHdrUnknownParameter = 11,
  RinexHdrRangeError = 12,
  // A value that would not read back as one line (quote, control character, number
  // outside its limits): nothing is written.
  RinexHdrUnwritableValue = 13,
  // The file ends inside a record, before its line of dashes.
  RinexHdrUnterminatedRecord = 14,
  // The file could not be written; the old file is kept.
  RinexHdrWriteFailed = 15,
};

class C_RINEXHeaderMgr;

// Iteration state held by the caller between FindFirst and FindNext.
struct HeaderFindRec {
  const C_RINEXHeaderMgr* Mgr = nullptr;
  int Count = 0;
  int Capacity = 0;
  std::uint32_t ChangeCount = 0;
  int Next = 0;
};

class C_RINEXHeaderMgr {
 public:
  C_RINEXHeaderMgr();
  ~C_RINEXHeaderMgr();
  C_RINEXHeaderMgr(const C_RINEXHeaderMgr&) = delete;
  C_RINEXHeaderMgr& operator=(const C_RINEXHeaderMgr&) = delete;

  int TakeLastError();
  static const char* ErrorText(int code);
  // The text of the last error, which is cleared.
  std::string LastErrorText();

  void SetDefault(const RinexHeaderRec& rec);
  void GetDefault(RinexHeaderRec& out) const;

  bool Add(const RinexHeaderRec& rec);
  // Replaces the record of siteName with rec, which may carry another name (not that
  // of another site: error 2).
  bool Update(const char* siteName, const RinexHeaderRec& rec);
  bool Delete(const char* siteName);
  bool Find(const char* siteName, RinexHeaderRec& out);

  bool FindFirst(HeaderFindRec& iter, RinexHeaderRec& out);
  bool FindNext(HeaderFindRec& iter, RinexHeaderRec& out);

  // The file text of the default record and every site record; false with error 13
  // (out then unusable) when a value cannot be written.
  bool WriteAll(std::string& out);
  // Appends one record (its lines and the dash line) to out; on failure out is left
  // as it was.
  bool WriteRecord(std::string& out, const RinexHeaderRec& rec);
  // WriteAll, then an atomic replace of path: false with error 13 or 15 (errorText
  // gets the reason) and the old file untouched.
  bool WriteFile(const std::filesystem::path& path, std::string* errorText = nullptr);

  // Reads a site table or job file: the first record replaces the default record,
  // the others are added as sites. lines gets the number of lines read, which is the
  // line of the failure when false is returned.
  bool ReadAll(std::istream& in, int& lines);
  bool ReadRecord(std::istream& in, RinexHeaderRec& out);
  // ReadAll on a file; error 9 with lines -1 when it cannot be opened.
  bool ReadFile(const std::filesystem::path& path, int& lines);

  // The converter keeps SFILE_OVERRRIDE as read; the other programs read it as No.
  void SetKeepSFileOverride(bool keep) { keepSFileOverride_ = keep; }

  int Count() const { return static_cast<int>(sites_.size()); }
  int Capacity() const { return capacity_; }

 private:
  int IndexOf(const char* siteName) const;
  void Sort();
  bool Grow();
  void BuildParamTable();

  std::vector<RinexHeaderRec> sites_;
  int capacity_ = 0;
  RinexHeaderRec default_;
  int lastError_ = 0;
  std::uint32_t changeCount_ = 0;
  std::unique_ptr<C_StrParamMgmt> params_;
  RinexHeaderRec working_;
  int linesRead_ = 0;
  bool recordStarted_ = false;  // the last ReadRecord saw a key line
  bool keepSFileOverride_ = false;
};

// Sort comparison of two records: their site names in byte order.
int CompareHeaderRecs(const RinexHeaderRec& a, const RinexHeaderRec& b);
