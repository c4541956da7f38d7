#include "receiver/Svvisprd.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/Gnsstime.h"

namespace {
constexpr double kGm = 3.986005e14;
constexpr double kOmegaEarth = 7.2921151467e-5;
constexpr double kOmegaTravel = 7.292115e-5;  // the travel-time step keeps the rounded rate
constexpr double kPi = 3.141592653589793;
constexpr double kInvC = 3.3356409519815204e-09;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = 0.0174532925199433;
}  // namespace

C_SVPredictions::C_SVPredictions() {
  std::memset(slots_.data(), 0, sizeof slots_);
  SetStation("STATION", 0.0, 0.0, 0.0);
  enabled_.fill(1);
}

C_SVPredictions::~C_SVPredictions() { std::memset(slots_.data(), 0, sizeof slots_); }

void C_SVPredictions::SetStation(const std::string& name, double latitudeDeg,
                                 double longitudeDeg, double heightM) {
  latitude_ = latitudeDeg;
  longitude_ = longitudeDeg;
  height_ = heightM;
  double lat = latitudeDeg, lon = longitudeDeg, h = heightM;
  GeodeticEcefConvert(1, 6378137.0, 0.00335281066474, lat, lon, h, stationX_, stationY_,
                      stationZ_);
  cosLat_ = std::cos(latitudeDeg * kDegToRad);
  sinLat_ = std::sin(latitudeDeg * kDegToRad);
  cosLon_ = std::cos(longitudeDeg * kDegToRad);
  sinLon_ = std::sin(longitudeDeg * kDegToRad);
  if (locationSink) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "%s %c%.9lf  %c%.9lf  %.3lf", name.c_str(),
                  latitudeDeg < 0 ? 'S' : 'N', std::fabs(latitudeDeg), 'E', longitudeDeg,
                  heightM);
    locationSink(buf);
  }
}

void C_SVPredictions::StoreAlmanac(int prn, const DalReplyRec& a) {
  if (prn < 1 || prn > 65) return;
  if (!(a.sqrtA >= 5000.0 && a.sqrtA <= 6000.0)) return;
  SvOrbitRec o{};
  o.week = a.week;
  o.time1 = a.toa;
  o.time2 = a.toa;
  o.toc = a.toa;
  o.af1 = a.af1;
  o.af0 = a.af0;
  o.m0 = a.m0 * kPi;
  o.e = a.e;
  o.sqrtA = a.sqrtA;
  o.toe = a.toa;
  o.omega0 = a.omega0 * kPi;
  o.omega = a.omega * kPi;
  o.i0 = static_cast<double>(a.i) * kPi;
  o.omegaDot = static_cast<float>(static_cast<double>(a.omegaDot) * kPi);
  o.health = a.health;
  slots_[prn] = o;
}

void C_SVPredictions::EnableSatellite(int index) {
  if (index >= 0 && index <= 65) enabled_[index] = 1;
}

bool C_SVPredictions::SlotUsable(int prn) const {
  if (prn < 0 || prn >= kSlots) return false;
  return slots_[prn].sqrtA >= 5000.0 && slots_[prn].sqrtA <= 6000.0;
}

bool C_SVPredictions::PredictAzEl(int prn, int week, double secondsOfWeek, double& azimuthDeg,
                                  double& elevationDeg) const {
  if (prn < 1 || prn > 65 || !enabled_[prn] || !SlotUsable(prn)) {
    azimuthDeg = 0.0;
    elevationDeg = -80.0;
    return false;
  }
  ComputeAzEl(slots_[prn], week, secondsOfWeek, azimuthDeg, elevationDeg);
  return true;
}

void C_SVPredictions::ComputeSatPosition(const SvOrbitRec& o, double tk, double& x, double& y,
                                         double& z) const {
  const double a = o.sqrtA * o.sqrtA;
  const double n = std::sqrt(kGm / a) / a + o.deltaN;
  const double m = o.m0 + n * tk;
  double ecc = m;
  for (int k = 0; k < 7; ++k) ecc = m + o.e * std::sin(ecc);
  const double nu = std::atan2(std::sqrt(1.0 - o.e * o.e) * std::sin(ecc), std::cos(ecc) - o.e);
  const double phi = nu + o.omega;
  const double s2 = std::sin(2 * phi), c2 = std::cos(2 * phi);
  const double du = o.cus * s2 + o.cuc * c2;
  const double dr = o.crc * c2 + o.crs * s2;
  const double di = o.cic * c2 + o.cis * s2;
  const double u = phi + du;
  const double r = a * (1.0 - o.e * std::cos(ecc)) + dr;
  const double inc = o.i0 + di + o.idot * tk;
  const double xp = r * std::cos(u), yp = r * std::sin(u);
  const double om = o.omega0 + (o.omegaDot - kOmegaEarth) * tk - kOmegaEarth * o.toe;
  x = xp * std::cos(om) - yp * std::cos(inc) * std::sin(om);
  y = xp * std::sin(om) + yp * std::cos(inc) * std::cos(om);
  z = yp * std::sin(inc);
}

void C_SVPredictions::ComputeAzEl(const SvOrbitRec& o, int week, double secondsOfWeek,
                                  double& azimuthDeg, double& elevationDeg) const {
  double tau = 0.075;
  double dx = 0, dy = 0, dz = 0, rho = 1;
  for (int pass = 0; pass < 4; ++pass) {
    int tw = 0;
    double ts = 0;
    AddSecondsToGpsTime(week, secondsOfWeek, -tau, tw, ts);
    double tk = 0;
    CompareGpsTimes(-1.0, static_cast<double>(o.week), static_cast<double>(o.toe),
                    static_cast<double>(tw), ts, tk);
    double x, y, z;
    ComputeSatPosition(o, tk, x, y, z);
    const double x1 = x + kOmegaTravel * tau * y;
    const double y1 = y - kOmegaTravel * tau * x;
    dx = x1 - stationX_;
    dy = y1 - stationY_;
    dz = z - stationZ_;
    rho = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double newTau = rho * kInvC;
    if (std::fabs(tau - newTau) < 1e-6) break;
    tau = newTau;
  }
  LocalAzEl(dx, dy, dz, sinLat_, cosLat_, sinLon_, cosLon_, azimuthDeg, elevationDeg);
}

void C_SVPredictions::LocalAzEl(double dx, double dy, double dz, double sinLat, double cosLat,
                                double sinLon, double cosLon, double& azimuthDeg,
                                double& elevationDeg) {
  const double rho = std::sqrt(dx * dx + dy * dy + dz * dz);
  double cosz = ((dx * cosLon + dy * sinLon) * cosLat + dz * sinLat) / rho;
  if (cosz > 1.0) cosz = 1.0;
  elevationDeg = 90.0 - std::acos(cosz) * kRadToDeg;
  const double e = -dx * sinLon + dy * cosLon;
  const double n = (-dx * cosLon - dy * sinLon) * sinLat + dz * cosLat;
  if (std::fabs(n) < 1e-9 && std::fabs(e) < 1e-9) {
    azimuthDeg = 90.0;
  } else {
    azimuthDeg = std::atan2(e, n) * kRadToDeg;
    if (azimuthDeg < 0) azimuthDeg += 360.0;
  }
}
