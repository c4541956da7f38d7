#include "receiver/Setpos.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/Gnsstime.h"
#include "common/Strfmt.h"
#include "link/Rxmsgmgr.h"

namespace {

bool ScanDouble(const std::string& t, double& v) {
  char extra = 0;
  return std::sscanf(t.c_str(), "%lf %c", &v, &extra) == 1 && std::isfinite(v);
}

bool ScanInt(const std::string& t, int& v) {
  char extra = 0;
  return std::sscanf(t.c_str(), "%d %c", &v, &extra) == 1;
}

double East(double lon) {
  lon = std::fmod(lon, 360.0);
  return lon < 0 ? lon + 360.0 : lon;
}

// Seconds that would print as 60 show as 59.9999999.
std::string Seconds(double s) {
  std::string t = txt::Fmt("%.7f", s);
  if (std::fabs(std::atof(t.c_str()) - 60.0) < 1e-9) t = "59.9999999";
  return t;
}

void Dms(double v, std::string& d, std::string& m, std::string& s) {
  int deg = 0, min = 0;
  double sec = 0;
  DegreesToDms(v, deg, min, sec);
  d = std::to_string(deg);
  m = std::to_string(min);
  s = Seconds(sec);
}

const char* Name(PosAxis a) {
  return a == PosAxis::North ? "North Latitude" : a == PosAxis::East ? "East Longitude" : "West Longitude";
}

}  // namespace

void PositionSettingsRec::FromGeodetic() {
  GeodeticEcefConvert(1, kWgs84SemiMajorAxis, kWgs84Flattening, latitude, longitude, height, x, y,
                      z);
}

void PositionSettingsRec::FromEcef() {
  GeodeticEcefConvert(0, kWgs84SemiMajorAxis, kWgs84Flattening, latitude, longitude, height, x, y,
                      z);
}

PositionTexts FormatPosition(const PositionSettingsRec& p) {
  PositionTexts t;
  t.latDec = txt::Fmt("%14.10f", p.latitude);
  t.eLonDec = txt::Fmt("%14.10f", p.longitude);
  t.wLonDec = txt::Fmt("%14.10f", 360.0 - p.longitude);
  t.height = txt::Fmt("%.3f", p.height);
  // The sign rides on the first field that is not zero.
  Dms(std::fabs(p.latitude) + 1e-10, t.latDeg, t.latMin, t.latSec);
  if (p.latitude < 0) {
    std::string& f = t.latDeg != "0" ? t.latDeg : t.latMin != "0" ? t.latMin : t.latSec;
    f = "-" + f;
  }
  Dms(p.longitude + 1e-10, t.eLonDeg, t.eLonMin, t.eLonSec);
  double w = 360.0 - p.longitude - 1.5e-10;
  if (w < 0) w = 0;
  Dms(w, t.wLonDeg, t.wLonMin, t.wLonSec);
  t.x = txt::Fmt("%.4f", p.x);
  t.y = txt::Fmt("%.4f", p.y);
  t.z = txt::Fmt("%.4f", p.z);
  return t;
}

const char* CheckDecimalDegrees(PosAxis axis, const std::string& text, PositionSettingsRec& p) {
  double v = 0;
  const double lim = axis == PosAxis::North ? 90.0 : 360.0;
  if (!ScanDouble(text, v) || !(std::fabs(v) <= lim)) {
    return axis == PosAxis::North  ? "Illegal value for decimal degrees of North Latitude."
           : axis == PosAxis::East ? "Illegal value for decimal degrees of East Longitude."
                                   : "Illegal value for decimal degrees of West Longitude.";
  }
  if (axis == PosAxis::North) p.latitude = v;
  else p.longitude = East(axis == PosAxis::East ? v : 360.0 - v);
  p.FromGeodetic();
  return nullptr;
}

const char* CheckDms(PosAxis axis, const std::string& deg, const std::string& min,
                     const std::string& sec, PositionSettingsRec& p, int& failedField) {
  static thread_local std::string msg;
  auto fail = [&](int field, const char* what) {
    failedField = field;
    msg = std::string("Illegal value for ") + what + " of " + Name(axis) + ".";
    return msg.c_str();
  };
  const bool north = axis == PosAxis::North;
  int d = 0, m = 0;
  double s = 0;
  if (!ScanInt(deg, d) || std::abs(d) > (north ? 90 : 360)) return fail(0, "degrees");
  if (!ScanInt(min, m) || (north ? std::abs(m) >= 60 : (m < 0 || m > 59))) return fail(1, "minutes");
  if (!ScanDouble(sec, s) || (north ? !(std::fabs(s) < 60) : !(s >= 0 && s < 60)))
    return fail(2, "seconds");
  double v = 0;
  if (north) {
    const bool negative = d < 0 || m < 0 || s < 0;
    v = (negative ? -1 : 1) * DmsToDegrees(std::abs(d), std::abs(m), std::fabs(s));
  } else {
    v = DmsToDegrees(d, m, s);
  }
  if (std::fabs(v) > (north ? 90.0 : 360.0)) {
    failedField = 0;
    msg = std::string("Combined value of degrees, minutes and\nseconds of ") + Name(axis) +
          " too large.";
    return msg.c_str();
  }
  if (north) p.latitude = v;
  else p.longitude = East(axis == PosAxis::East ? v : 360.0 - v);
  p.FromGeodetic();
  return nullptr;
}

const char* CheckHeight(const std::string& text, PositionSettingsRec& p) {
  double v = 0;
  if (!ScanDouble(text, v)) return "Illegal value for Ellipsoidal Height.";
  p.height = v;
  p.FromGeodetic();
  return nullptr;
}

const char* CheckEcef(const std::string& x, const std::string& y, const std::string& z,
                      PositionSettingsRec& p, int& failedField) {
  double v[3];
  const std::string* t[3] = {&x, &y, &z};
  static const char* kMsg[3] = {"Illegal value for ECEF X position.",
                                "Illegal value for ECEF Y position.",
                                "Illegal value for ECEF Z position."};
  for (int i = 0; i < 3; ++i)
    if (!ScanDouble(*t[i], v[i])) {
      failedField = i;
      return kMsg[i];
    }
  p.x = v[0];
  p.y = v[1];
  p.z = v[2];
  p.FromEcef();
  return nullptr;
}

void C_PositionSession::CopyReply(RcvrMsgId msgId) {
  if (RcvrRequestTable* t = Table(); t && msgId == kMsgRtl) CopyRcvrReply(*t, msgId, rtl);
}

void C_PositionSession::Unpack() {
  current.latitude = rtl.latitude;
  current.longitude = rtl.longitude < 0 ? rtl.longitude + 360.0 : rtl.longitude;
  current.height = rtl.value6;
  current.FromGeodetic();
}

bool C_PositionSession::ComparePosition(const PositionSettingsRec& a, const PositionSettingsRec& b) {
  // A hair over 0.02 m for the binary representation of the distances involved.
  auto near = [](double u, double v) { return std::fabs(u - v) <= 0.02 + 1e-9; };
  return near(a.x, b.x) && near(a.y, b.y) && near(a.z, b.z);
}
