#pragma once
// RINEX 2 writer: observation, GPS and GLONASS navigation and meteorological files,
// written through a table of 12 output slots into files the caller has opened.
//
// The writers leave write errors in the stream (ferror); the caller checks the stream
// when it finishes the file, so that a partial output is never kept as a good one.
#include <cstdint>
#include <cstdio>
#include <string>

#include "converter/Rawrecs.h"

inline constexpr int kRinexSlots = 12;
inline constexpr double kSpeedOfLight = 299792458.0;

// Module errors.
enum RinexWriterError { kRnxNoError = 0, kRnxBadSlot = 1, kRnxNoFile = 2, kRnxNoFreeSlot = 3 };

enum ObsTypeIndex { kObsL1, kObsL2, kObsC1, kObsP1, kObsP2, kObsD1, kObsD2, kObsT1, kObsT2,
                    kObsTypeCount };

struct RinexObsHeaderRec {
  char satelliteSystem = 'G';
  char markerName[61] = {};
  std::int16_t markerNumberPresent = 0;
  char markerNumber[61] = {};
  char runBy[21] = {};
  char observer[21] = {};
  char agency[41] = {};
  std::int16_t commentCount = 0;
  char comments[5][61] = {};
  char receiverType[21] = {};
  char receiverNumber[21] = {};
  char receiverVersion[21] = {};
  char antennaType[21] = {};
  char antennaNumber[21] = {};
  double approxPos[3] = {};
  double antNorth = 0, antEast = 0;
  double slantHeight = 0, antRadius = 0;
  double antHeight = 0;
  std::int16_t wavelengthL1 = 1, wavelengthL2 = 1;
  std::int16_t obsType[kObsTypeCount] = {};
  std::int16_t intervalPresent = 0;
  std::int32_t interval = 0;
  std::int32_t leapSeconds = 0;
  std::int32_t firstWeek = 0;
  double firstSeconds = 0;
  std::int16_t lastPresent = 0;
  std::int32_t lastWeek = 0;
  double lastSeconds = 0;
  std::int16_t satCountsPresent = 0;
  std::int32_t gpsCounts[33][kObsTypeCount] = {};
  std::int32_t glonassCounts[25][kObsTypeCount] = {};
};

struct RinexNavHeaderRec {
  char runBy[21] = {};
  std::int16_t commentCount = 0;
  char comments[5][61] = {};
  std::int16_t ionPresent = 0;
  double alpha[4] = {}, beta[4] = {};
  std::int16_t utcPresent = 0;
  double a0 = 0, a1 = 0;
  std::int32_t t = 0, w = 0;
  std::int32_t leapSeconds = 0;
  std::int32_t corrYear = 0, corrMonth = 0, corrDay = 0;
  double correction = 0;
};

struct RinexMetSensorRec {
  std::int16_t present = 0;
  char model[21] = {};
  char type[21] = {};
  double accuracy = 0;
  std::int32_t usePressurePosition = 0;  // temperature and humidity only
  double pos[3] = {};
};

struct RinexMetHeaderRec {
  char markerName[61] = {};
  std::int16_t markerNumberPresent = 0;
  char markerNumber[61] = {};
  char runBy[21] = {};
  std::int16_t commentCount = 0;
  char comments[3][61] = {};
  RinexMetSensorRec pressure, temperature, humidity;
};

// ---- shared line rules ----

// Appends value x 10 in fmt (an %e format) with the exponent letter made 'D' and the
// decimal point moved in front of the leading digit.
void AppendDExponent(std::string& line, const char* fmt, double value);
// The "PGM / RUN BY / DATE" line body with the PC's local date.
std::string ProgramRunByLine(const char* program, const char* runBy);
// Header line: padded or cut to exactly 80 characters; control characters become blanks.
std::string HeaderLine(const std::string& body);
// Data line: trailing blanks removed.
std::string DataLine(const std::string& body);

int RinexTakeModuleError();

// ---- observation files ----
int RinexObsOpen(std::FILE* file, const char* programName, int week, double seconds,
                 int obsConfig, int strengthFamily, bool smoothedCodes, bool siteEvents,
                 bool clockAdjustment);
int RinexObsWriteHeader(int slot, const RinexObsHeaderRec& header);
int RinexObsWriteEpoch(int slot, const BEpochHeaderRec& epoch, const BChannelRec* channels);
// Dates the next epoch in this week, in place of the week the writer would count from the
// times of week (which reads a step forward of more than half a week as one back).
int RinexObsDateNextEpoch(int slot, int week, double seconds);
// Epoch lines written so far, and the time tags of the first and last of them.
long RinexObsWrittenEpochs(int slot, int& firstWeek, double& firstSec, int& lastWeek,
                           double& lastSec);
// Rewrites the header in place with the times of the epochs actually written (a header
// written before the data can only know the times the input claims).
int RinexObsRewriteHeaderTimes(int slot);
int RinexObsClose(int slot);
void SelectObservationTypes(RinexObsHeaderRec& header, int obsConfig, bool noDoppler);

// Exposed for tests.
int SignalStrengthDigit(int snr, int family);
double ClockSeriesJump(const BEpochHeaderRec& prev, const BEpochHeaderRec& cur);
double CodeClockJump(const BEpochHeaderRec& prev, const BChannelRec* prevCh,
                     const BEpochHeaderRec& cur, const BChannelRec* curCh);
double PhaseClockJump(const BEpochHeaderRec& prev, const BChannelRec* prevCh,
                      const BEpochHeaderRec& cur, const BChannelRec* curCh);

// ---- navigation files ----
int RinexNavOpen(const char* programName, int angleFlag, std::FILE* file,
                 const RinexNavHeaderRec& header);
int RinexNavWriteRecord(int slot, int prn, const GpsEphemeris& eph);
int RinexNavClose(int slot);
int RinexGlonassNavOpen(const char* programName, std::FILE* file, const RinexNavHeaderRec& header);
int RinexGlonassNavRewriteHeader(int slot, const RinexNavHeaderRec& header);
int RinexGlonassNavWriteRecord(int slot, int prn, const GlonassEphemeris& eph);
int RinexGlonassNavClose(int slot);

// ---- meteorological files ----
int RinexMetOpen(const char* programName, std::FILE* file, const RinexMetHeaderRec& header);
int RinexMetWriteRecord(int slot, int week, double seconds, double pressure, double temperature,
                        double humidity);
int RinexMetClose(int slot);
