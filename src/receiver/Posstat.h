#pragma once
// The texts of the two position status windows, computed from the decoded replies.
#include <string>

#include "link/Rxdecrecs.h"

namespace posstat {

inline constexpr const char* kNone = "None       ";
inline constexpr const char* kPartial = "Partial  ";

// Degrees, minutes and seconds of an angle as the windows write them ("%3ld", "%2ld",
// "%8.5lf"): taken from the magnitude, seconds that would show as 60.00000 carried, and the
// sign on the first part that is not zero.
struct DmsText {
  std::string degrees, minutes, seconds;
};
DmsText FormatDms(double degrees);

struct EcefText {
  std::string x, y, z;
};
EcefText FormatEcef(double x, double y, double z);  // "%14.3lf"

struct GeodText {
  std::string lat, eastLon, westLon, height;  // "%12.8lf", height "%12.4lf"
  DmsText latDms, eastDms, westDms;
};
// longitude may be negative (west); it is taken as 0..360 east.
GeodText FormatGeodetic(double latitude, double longitude, double height);

// The other epoch values: satellites "%2d", counter, DOPs "%.0lf", COG and SOG "%.2lf".
struct EpochText {
  std::string caption, sats, count, pdop, hdop, vdop, tdop, cog, sog;
};
EpochText FormatEpoch(const PosReplyRec& pos);

// The time lines. gpsWeek/gpsSeconds: the PC clock in GPS time; rcvrOffset: the receiver's
// GPS-GMT offset (C_RcvrInMsgParser::GetRcvrTime). showGmt says whether the second line shows.
struct TimeText {
  std::string gps, gmt;
  bool showGmt = false;
};
TimeText FormatEpochTime(int gpsWeek, double gpsSeconds, double timeOfDay, double rcvrOffset);

// Reference position (RTL) in the ECEF window: all three zero -> "None", all three set ->
// the coordinates (usable for the copy), some -> "Partial".
struct RefEcef {
  EcefText text;
  bool copyable = false;
  double x = 0, y = 0, z = 0;
};
RefEcef FormatReferenceEcef(const RtlReplyRec& rtl);

// Reference position in the geodetic window: each value shown when it is not zero.
struct RefGeod {
  GeodText text;
  bool copyable = false;
};
RefGeod FormatReferenceGeodetic(const RtlReplyRec& rtl);

std::string SiteName(const GisReplyRec& gis);

}  // namespace posstat
