#include "receiver/Rtcmpage.h"

#include <cmath>
#include <cstdio>

#include "common/Gnsstime.h"
#include "common/Strfmt.h"

namespace rtcmpage {

void SplitSecondsOfDay(double t, long& hours, long& minutes, double& seconds) {
  double s = std::trunc(100.0 * t + 0.5) * 0.01;
  hours = static_cast<long>(std::trunc(s / 3600.0));
  s -= 3600.0 * static_cast<double>(hours);
  minutes = static_cast<long>(std::trunc(s / 60.0));
  seconds = s - 60.0 * static_cast<double>(minutes);
}

std::string TimeOfMessageText(double secondsOfDay) {
  long h = 0, m = 0;
  double s = 0;
  SplitSecondsOfDay(secondsOfDay, h, m, s);
  return txt::Fmt("%2.2ld:%2.2ld:%05.2lf ", h, m, s);
}

std::string TimeWithAgeText(double secondsOfDay, double ageSeconds) {
  long h = 0, m = 0;
  double s = 0;
  SplitSecondsOfDay(ageSeconds, h, m, s);
  return TimeOfMessageText(secondsOfDay) + txt::Fmt(" (age: %2.2ld:%2.2ld:%05.2lf)", h, m, s);
}

std::string FormatByMagnitude(double v) {
  const double a = std::fabs(v);
  if (a < 1.0) return txt::Fmt("%.3lf", v);
  if (a < 10.0) return txt::Fmt("%.2lf", v);
  if (a < 100.0) return txt::Fmt("%.1lf", v);
  return txt::Fmt("%.0lf", v);
}

HeaderText FormatHeader(const RtcmMsgHeaderRec& h) {
  return {TimeOfMessageText(h.timeOfDay), txt::Fmt("%d", h.stationId), txt::Fmt("%.1lf", h.zCount),
          txt::Fmt("%d", h.sequence), txt::Fmt("%d", h.health)};
}

std::vector<CorrectionColumn> FormatCorrections(const RtcmCorrectionRec& r, int columns) {
  std::vector<CorrectionColumn> out(static_cast<std::size_t>(columns));
  for (int i = 0; i < columns && i < r.count && i < 24; ++i) {
    CorrectionColumn& c = out[static_cast<std::size_t>(i)];
    c.prn = txt::Fmt("%d", r.prn[i]);
    c.prc = FormatByMagnitude(r.prc[i]);
    c.rrc = FormatByMagnitude(r.rrc[i]);
    c.prcNegative = r.prc[i] < 0;
    c.rrcNegative = r.rrc[i] < 0;
    c.iode = txt::Fmt("%d", r.iod[i]);
    c.udre = txt::Fmt("%d", r.udre[i]);
  }
  return out;
}

PositionText FormatPosition(double latitude, double longitude, double height, double x, double y,
                            double z) {
  PositionText t;
  t.nLatDec = txt::Fmt("%14.10lf", latitude);
  t.eLonDec = txt::Fmt("%14.10lf", longitude);
  t.wLonDec = txt::Fmt("%14.10lf", 360.0 - longitude);
  t.height = txt::Fmt("%.3lf", height);

  // The sign goes on the first part that is not zero.
  const int sign = latitude < 0 ? -1 : 1;
  int d = 0, m = 0;
  double s = 0;
  DegreesToDms(std::fabs(latitude) + 1e-10, d, m, s);
  if (sign < 0) {
    d = -d;
    if (d == 0) m = -m;
    if (d == 0 && m == 0) s = -s;
  }
  t.nLatDeg = txt::Fmt("%d", d);
  t.nLatMin = txt::Fmt("%d", m);
  t.nLatSec = txt::Fmt("%.6lf", s);

  DegreesToDms(longitude + 1e-10, d, m, s);
  t.eLonDeg = txt::Fmt("%d", d);
  t.eLonMin = txt::Fmt("%d", m);
  t.eLonSec = txt::Fmt("%.6lf", s);

  double w = 360.0 - longitude - 1.5e-10;
  if (w < 0) w = 0;
  DegreesToDms(w, d, m, s);
  t.wLonDeg = txt::Fmt("%d", d);
  t.wLonMin = txt::Fmt("%d", m);
  t.wLonSec = txt::Fmt("%.6lf", s);

  t.x = txt::Fmt("%.4lf", x);
  t.y = txt::Fmt("%.4lf", y);
  t.z = txt::Fmt("%.4lf", z);
  return t;
}

void EcefToGeodetic(double x, double y, double z, double& latitude, double& longitude,
                    double& height) {
  latitude = longitude = height = 0;
  GeodeticEcefConvert(0, kWgs84SemiMajorAxis, kWgs84Flattening, latitude, longitude, height, x, y,
                      z);
}

PositionText FormatStation(const RtcmStationRec& r) {
  double lat = 0, lon = 0, h = 0;
  EcefToGeodetic(r.x, r.y, r.z, lat, lon, h);
  return FormatPosition(lat, lon, h, r.x, r.y, r.z);
}

void StationDeltaBaseline(const RtcmStationRec& type3, const RtcmStationDeltaRec& r,
                          double& north, double& east, double& up) {
  double lat1 = 0, lon1 = 0, h1 = 0, lat2 = 0, lon2 = 0, h2 = 0;
  EcefToGeodetic(type3.x + r.dx, type3.y + r.dy, type3.z + r.dz, lat1, lon1, h1);
  EcefToGeodetic(type3.x, type3.y, type3.z, lat2, lon2, h2);
  double az = 0, el = 0, slant = 0, fwd = 0, back = 0, dist = 0;
  north = east = up = 0;
  ComputeBaseline(lat1, lon1, h1, lat2, lon2, h2, az, el, slant, east, north, up, fwd, back, dist);
}

DeltaText FormatStationDelta(const RtcmStationDeltaRec& r, const RtcmStationRec* type3) {
  DeltaText t;
  t.dx = txt::Fmt("%.4lf", r.dx);
  t.dy = txt::Fmt("%.4lf", r.dy);
  t.dz = txt::Fmt("%.4lf", r.dz);
  if (!type3 || std::fabs(type3->header.zCount - r.header.zCount) > 60.0) {
    PositionText& p = t.corrected;
    p.nLatDec = p.eLonDec = p.wLonDec = p.height = kUnknown;
    p.x = p.y = p.z = kUnknown;
    t.north = t.east = t.height = kUnknown;
    return t;
  }
  t.known = true;
  const double x = type3->x + r.dx, y = type3->y + r.dy, z = type3->z + r.dz;
  double lat = 0, lon = 0, h = 0;
  EcefToGeodetic(x, y, z, lat, lon, h);
  t.corrected = FormatPosition(lat, lon, h, x, y, z);
  double n = 0, e = 0, u = 0;
  StationDeltaBaseline(*type3, r, n, e, u);
  t.north = txt::Fmt("%.4lf", n);
  t.east = txt::Fmt("%.4lf", e);
  t.height = txt::Fmt("%.4lf", u);
  return t;
}

const GridRow& GridTitles(int type) {
  static const GridRow k18 = {"SV", "Freq", "Wlen", "Code", "Qual", "Loss", "Carrier"};
  static const GridRow k19 = {"SV", "Freq", "Smooth", "Code", "Qual", "MP", "Range"};
  static const GridRow k20 = {"SV", "Freq", "Wlen", "Code", "Qual", "Loss", "Corrected Carrier"};
  static const GridRow k21 = {"SV", "Freq", "Smooth", "Code", "Qual", "MP", "Corrected Range"};
  return type == 19 ? k19 : type == 20 ? k20 : type == 21 ? k21 : k18;
}

const std::array<const char*, 7>& GridHints(int type) {
  static const std::array<const char*, 7> k18 = {
      "Satellite Pseudo-Random Noise number", "Frequency (L1, L2)",
      "Wavelength (F = Full, H = Half)",      "Code (CA or P)",
      "RTCM Data Quality Code",               "Continuity Indicator",
      "(cycles) Carrier Phase"};
  static const std::array<const char*, 7> k19 = {
      "Satellite Pseudo-Random Noise number", "Frequency (L1, L2)",
      "(coded) smoothing interval",           "Code (CA or P)",
      "RTCM Data Quality Code",               "RTCM Multipath Error Code",
      "(meters) Pseudo-range"};
  static const std::array<const char*, 7> k20 = {
      k18[0], k18[1], k18[2], k18[3], k18[4], k18[5], "(cycles) Corrected Carrier Phase"};
  static const std::array<const char*, 7> k21 = {
      k19[0], k19[1], k19[2], k19[3], k19[4], k19[5], "(meters) Corrected Pseudo-range"};
  return type == 19 ? k19 : type == 20 ? k20 : type == 21 ? k21 : k18;
}

namespace {

template <class Entry, class Fill>
std::vector<GridRow> RowsByPrn(const Entry* entries, int count, Fill fill) {
  std::vector<GridRow> rows;
  if (count < 1) return rows;
  if (count > 48) count = 48;
  // PRNs outside 1..32 are never listed, as the receiver never sends them.
  for (int prn = 1; prn <= 32; ++prn)
    for (int k = 0; k < count; ++k)
      if (entries[k].prn == prn) rows.push_back(fill(entries[k]));
  return rows;
}

}  // namespace

std::vector<GridRow> PhaseRows(const RtcmPhaseRec& r) {
  return RowsByPrn(r.entry, r.count, [](const RtcmPhaseEntry& e) {
    return GridRow{txt::Fmt("%d", e.prn),        e.frequency == 0 ? "L1" : "L2",
                   e.halfWavelength == 1 ? "H" : "F", e.pCode == 1 ? "P" : "CA",
                   txt::Fmt("%d", e.quality),    txt::Fmt("%d", e.continuity),
                   txt::Fmt("%15.3lf", e.carrierPhase)};
  });
}

std::vector<GridRow> PseudorangeRows(const RtcmPseudorangesRec& r) {
  return RowsByPrn(r.entry, r.count, [](const RtcmPseudorangeEntry& e) {
    return GridRow{txt::Fmt("%d", e.prn),     e.frequency == 0 ? "L1" : "L2",
                   txt::Fmt("%d", e.smoothing), e.pCode == 1 ? "P" : "CA",
                   txt::Fmt("%d", e.quality), txt::Fmt("%d", e.multipath),
                   txt::Fmt("%15.3lf", e.pseudorange)};
  });
}

}  // namespace rtcmpage
