#include "receiver/Posstat.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/Gnsstime.h"
#include "common/Strfmt.h"

namespace posstat {
namespace {

constexpr double kA = 6378137.0;
constexpr double kF = 0.00335281066474;

bool Zero(double v) { return std::fabs(v) <= 1e-8; }

const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string TimeLine(const char* prefix, int week, double seconds) {
  int year = 0, month = 1, day = 1, hour = 0, minute = 0;
  double sec = 0;
  GpsTimeToCalendar(week, seconds, year, month, day, hour, minute, sec);
  char buf[200];
  std::snprintf(buf, sizeof buf, "%s  %s %ld, %ld    %2.2ld:%2.2ld:%05.2lf    (Wk: %ld  Sec: %.2lf)",
                prefix, kMonths[(month >= 1 && month <= 12) ? month - 1 : 0],
                static_cast<long>(day), static_cast<long>(year), static_cast<long>(hour),
                static_cast<long>(minute), sec, static_cast<long>(week), seconds);
  return buf;
}

}  // namespace

DmsText FormatDms(double value) {
  const bool negative = value < 0;
  int d = 0, m = 0;
  double s = 0;
  DegreesToDms(std::fabs(value) + 1e-10, d, m, s);
  if (std::round(s * 1e5) >= 60e5) {
    s = 0;
    if (++m >= 60) {
      m = 0;
      ++d;
    }
  }
  char deg[16], min[16], sec[24];
  const bool signOnDeg = negative && d != 0;
  const bool signOnMin = negative && d == 0 && m != 0;
  const bool signOnSec = negative && d == 0 && m == 0 && std::round(s * 1e5) != 0;
  std::snprintf(deg, sizeof deg, "%3ld", static_cast<long>(signOnDeg ? -d : d));
  std::snprintf(min, sizeof min, "%2ld", static_cast<long>(signOnMin ? -m : m));
  std::snprintf(sec, sizeof sec, "%8.5lf", signOnSec ? -s : s);
  return {deg, min, sec};
}

EcefText FormatEcef(double x, double y, double z) {
  return {txt::Fmt("%14.3lf", x), txt::Fmt("%14.3lf", y), txt::Fmt("%14.3lf", z)};
}

GeodText FormatGeodetic(double latitude, double longitude, double height) {
  if (longitude < 0) longitude += 360.0;
  GeodText g;
  g.lat = txt::Fmt("%12.8lf", latitude);
  g.eastLon = txt::Fmt("%12.8lf", longitude);
  g.westLon = txt::Fmt("%12.8lf", 360.0 - longitude);
  g.height = txt::Fmt("%12.4lf", height);
  g.latDms = FormatDms(latitude);
  g.eastDms = FormatDms(longitude);
  g.westDms = FormatDms(360.0 - longitude);
  return g;
}

EpochText FormatEpoch(const PosReplyRec& p) {
  EpochText t;
  switch (p.mode) {
    case 0: t.caption = "Autonomous Point Position (WGS-84)"; break;
    case 1: t.caption = "RTCM Epoch Position (WGS-84)"; break;
    default: t.caption = "ALMANAC Epoch Position (WGS-84)"; break;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%2d", p.sats);
  t.sats = buf;
  std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(std::trunc(p.timeOfDay * 10.0)));
  t.count = buf;
  t.pdop = txt::Fmt("%.0lf", p.value14[0]);
  t.hdop = txt::Fmt("%.0lf", p.value14[1]);
  t.vdop = txt::Fmt("%.0lf", p.value14[2]);
  t.tdop = txt::Fmt("%.0lf", p.value14[3]);
  t.cog = txt::Fmt("%.2lf", p.value9[2]);
  t.sog = txt::Fmt("%.2lf", p.value9[3]);
  return t;
}

TimeText FormatEpochTime(int gpsWeek, double gpsSeconds, double timeOfDay, double d) {
  int week = 0;
  double sec = 0;
  ResolveTimeOfDay(gpsWeek, gpsSeconds, timeOfDay, week, sec);
  TimeText t;
  t.showGmt = std::fabs(d) > 1e-9;
  double s1 = sec + d + 0.00001;
  int w1 = week;
  if (s1 > 604800.0) {
    s1 -= 604800.0;
    ++w1;
  }
  t.gps = TimeLine(t.showGmt ? "Epoch GPS Time:" : "Cnt Clock:", w1, s1);
  if (t.showGmt) {
    double s2 = sec - d;
    int w2 = week;
    if (s2 < 0) {
      s2 += 604800.0;
      --w2;
    }
    s2 += 0.00001;
    if (s2 > 604800.0) {
      s2 -= 604800.0;
      ++w2;
    }
    t.gmt = TimeLine("Epoch GMT Time:", w2, s2);
  }
  return t;
}

RefEcef FormatReferenceEcef(const RtlReplyRec& r) {
  RefEcef out;
  double lon = r.longitude < 0 ? r.longitude + 360.0 : r.longitude;
  const int zeros = Zero(r.latitude) + Zero(lon) + Zero(r.value6);
  if (zeros == 3) {
    out.text = {kNone, kNone, kNone};
  } else if (zeros == 0) {
    double lat = r.latitude, h = r.value6;
    GeodeticEcefConvert(1, kA, kF, lat, lon, h, out.x, out.y, out.z);
    out.text = FormatEcef(out.x, out.y, out.z);
    out.copyable = true;
  } else {
    out.text = {kPartial, kPartial, kPartial};
  }
  return out;
}

RefGeod FormatReferenceGeodetic(const RtlReplyRec& r) {
  RefGeod out;
  double lon = r.longitude < 0 ? r.longitude + 360.0 : r.longitude;
  GeodText full = FormatGeodetic(r.latitude, lon, r.value6);
  GeodText& g = out.text;
  if (!Zero(r.latitude)) {
    g.lat = full.lat;
    g.latDms = full.latDms;
  } else {
    g.lat = kNone;
  }
  if (!Zero(lon)) {
    g.eastLon = full.eastLon;
    g.westLon = full.westLon;
    g.eastDms = full.eastDms;
    g.westDms = full.westDms;
  } else {
    g.eastLon = kNone;
    g.westLon = kNone;
  }
  g.height = Zero(r.value6) ? kNone : full.height;
  out.copyable = !Zero(r.latitude) && !Zero(lon) && !Zero(r.value6);
  return out;
}

std::string SiteName(const GisReplyRec& gis) {
  return std::string(gis.text48, strnlen(gis.text48, sizeof gis.text48));
}

}  // namespace posstat
