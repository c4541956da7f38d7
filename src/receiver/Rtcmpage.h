#pragma once
// The texts of the RTCM status window's message pages, computed from the parser's newest
// RTCM records, without the window.
#include <array>
#include <string>
#include <vector>

#include "link/Rxdecrecs.h"

namespace rtcmpage {

// The twelve pages in the order the window updates them.
inline constexpr std::array<int, 12> kPageTypes = {1, 2, 3, 6, 9, 15, 16, 18, 19, 20, 21, 22};
inline constexpr const char* kNoneReceived = "None Received";
inline constexpr const char* kUnknown = "Unknown";

// Hours and minutes truncated, seconds rounded to the hundredth first.
void SplitSecondsOfDay(double t, long& hours, long& minutes, double& seconds);
// "HH:MM:SS.SS " (the trailing blank belongs to the field).
std::string TimeOfMessageText(double secondsOfDay);
// The time of a message already shown followed by its age: "HH:MM:SS.SS  (age: HH:MM:SS.SS)".
std::string TimeWithAgeText(double secondsOfDay, double ageSeconds);

// A correction or its rate, with fewer decimals the larger it is.
std::string FormatByMagnitude(double v);

struct HeaderText {
  std::string time, stationId, zCount, sequence, health;
};
HeaderText FormatHeader(const RtcmMsgHeaderRec& h);

// One column of a type 1, 2 or 9 page; empty texts past the satellite count.
struct CorrectionColumn {
  std::string prn, prc, rrc, iode, udre;
  bool prcNegative = false, rrcNegative = false;
};
// columns: 12 for types 1 and 2, 3 for type 9.
std::vector<CorrectionColumn> FormatCorrections(const RtcmCorrectionRec& r, int columns);

// The position fields of the type 3 page and of the corrected position on the type 22 page.
struct PositionText {
  std::string nLatDec, eLonDec, wLonDec, height;
  std::string nLatDeg, nLatMin, nLatSec;
  std::string eLonDeg, eLonMin, eLonSec;
  std::string wLonDeg, wLonMin, wLonSec;
  std::string x, y, z;
};
// latitude degrees, longitude 0..360 east, ellipsoidal height; ECEF as shown.
PositionText FormatPosition(double latitude, double longitude, double height, double x, double y,
                            double z);
// X, Y, Z (WGS-84) to latitude, longitude 0..360 and height.
void EcefToGeodetic(double x, double y, double z, double& latitude, double& longitude,
                    double& height);
PositionText FormatStation(const RtcmStationRec& r);

// The type 22 page. type3 is null when no type 3 message is shown; a type 3 message whose
// z-count is more than 60 away does not belong to this correction either.
struct DeltaText {
  std::string dx, dy, dz;
  bool known = false;
  PositionText corrected;  // "Unknown" in the decimal, height and ECEF fields when not known
  std::string north, east, height;
};
DeltaText FormatStationDelta(const RtcmStationDeltaRec& r, const RtcmStationRec* type3);
// The corrected position's offsets as shown: the type 3 position as seen from the corrected
// one (type 3 minus corrected), in metres north, east and up.
void StationDeltaBaseline(const RtcmStationRec& type3, const RtcmStationDeltaRec& r,
                          double& north, double& east, double& up);

// Grid pages 18 to 21: 7 columns, title row apart.
using GridRow = std::array<std::string, 7>;
const GridRow& GridTitles(int type);
const std::array<const char*, 7>& GridHints(int type);
// Data rows ordered by PRN (record order within one PRN); empty when the count is below 1.
std::vector<GridRow> PhaseRows(const RtcmPhaseRec& r);
std::vector<GridRow> PseudorangeRows(const RtcmPseudorangesRec& r);

}  // namespace rtcmpage
