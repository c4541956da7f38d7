#include "sim/rxsim/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Clock.h"
#include "sim/rxsim/Rxsimreplies.h"

namespace rxsim {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kMu = 3.986005e14;
constexpr double kOmegaE = 7.2921151467e-5;
constexpr double kA = 6378137.0;
constexpr double kE2 = 0.00669437999014;

void StationEcef(const SceneStation& st, double& x, double& y, double& z) {
  const double phi = st.latitude * kPi / 180, lam = st.longitude * kPi / 180;
  const double n = kA / std::sqrt(1 - kE2 * std::sin(phi) * std::sin(phi));
  x = (n + st.height) * std::cos(phi) * std::cos(lam);
  y = (n + st.height) * std::cos(phi) * std::sin(lam);
  z = (n * (1 - kE2) + st.height) * std::sin(phi);
}

void SatEcef(const DalReplyRec& a, double tk, double& x, double& y, double& z) {
  const double sma = a.sqrtA * a.sqrtA;
  const double m = a.m0 * kPi + std::sqrt(kMu / (sma * sma * sma)) * tk;
  double e = m;
  for (int k = 0; k < 30; ++k) e = m + a.e * std::sin(e);
  const double v = std::atan2(std::sqrt(1 - a.e * a.e) * std::sin(e), std::cos(e) - a.e);
  const double u = v + a.omega * kPi;
  const double r = sma * (1 - a.e * std::cos(e));
  const double inc = a.i * kPi;
  const double om = a.omega0 * kPi + (a.omegaDot * kPi - kOmegaE) * tk - kOmegaE * a.toa;
  x = r * std::cos(u) * std::cos(om) - r * std::sin(u) * std::cos(inc) * std::sin(om);
  y = r * std::cos(u) * std::sin(om) + r * std::sin(u) * std::cos(inc) * std::cos(om);
  z = r * std::sin(u) * std::sin(inc);
}


}  // namespace

bool SceneHasSatellite(int prn) { return prn >= 1 && prn <= 31; }

DalReplyRec SceneAlmanac(int prn, int week, int toa) {
  DalReplyRec a{};
  if (!SceneHasSatellite(prn)) return a;
  const int plane = (prn - 1) % 6, slot = (prn - 1) / 6;
  a.prn = static_cast<short>(prn);
  a.health = 0;
  a.e = static_cast<float>(0.002 + 0.0015 * slot);
  a.toa = toa;
  a.i = static_cast<float>(55.0 / 180.0 + 0.002 * plane);
  a.omegaDot = static_cast<float>(-2.6e-9);
  a.sqrtA = 5153.6 + 0.1 * prn;
  a.omega0 = -1.0 + plane / 3.0 + 0.01;
  a.omega = 0.1 * slot - 0.3;
  double m0 = slot * 0.4 + plane * (1.0 / 6.0);
  m0 = std::fmod(m0 + 1.0, 2.0) - 1.0;
  a.m0 = m0;
  a.week = static_cast<short>(week);
  return a;
}

std::vector<SkyPosition> SceneSky(const SceneStation& st, int week, double seconds, int almWeek,
                                  int almToa) {
  double sx, sy, sz;
  StationEcef(st, sx, sy, sz);
  const double phi = st.latitude * kPi / 180, lam = st.longitude * kPi / 180;
  std::vector<SkyPosition> out;
  for (int prn = 1; prn <= 31; ++prn) {
    DalReplyRec a = SceneAlmanac(prn, almWeek, almToa);
    const double tk = (week - almWeek) * 604800.0 + seconds - almToa;
    double x, y, z;
    SatEcef(a, tk - 0.075, x, y, z);
    const double th = kOmegaE * 0.075;
    const double rx = x + th * y, ry = y - th * x;
    const double dx = rx - sx, dy = ry - sy, dz = z - sz;
    const double east = -std::sin(lam) * dx + std::cos(lam) * dy;
    const double north = -std::sin(phi) * std::cos(lam) * dx - std::sin(phi) * std::sin(lam) * dy +
                         std::cos(phi) * dz;
    const double up = std::cos(phi) * std::cos(lam) * dx + std::cos(phi) * std::sin(lam) * dy +
                      std::sin(phi) * dz;
    const double el = std::atan2(up, std::hypot(east, north)) * 180 / kPi;
    double az = std::atan2(east, north) * 180 / kPi;
    if (az < 0) az += 360;
    if (el > 0) out.push_back({prn, az, el});
  }
  std::sort(out.begin(), out.end(),
            [](const SkyPosition& a, const SkyPosition& b) { return a.elevation > b.elevation; });
  return out;
}

void SceneModule::Now(int& w, double& s) const {
  if (fixedTime) {
    w = week;
    s = seconds;
    return;
  }
  const double t = static_cast<double>(plat::WallNow()) - 315964800.0;  // GPS epoch in Unix time
  w = static_cast<int>(t / 604800.0);
  s = t - w * 604800.0;
}

bool SceneModule::OnOption(const std::string& opt, const std::function<std::string()>& next) {
  if (opt != "--station") return false;
  const std::string v = next();
  if (std::sscanf(v.c_str(), "%lf,%lf,%lf", &station.latitude, &station.longitude,
                  &station.height) != 3) {
    std::fprintf(stderr, "rxsim: --station wants LAT,LON,HEIGHT\n");
    std::exit(2);
  }
  return true;
}

bool SceneModule::OnSentence(Receiver& rx, const Sentence& s, std::int64_t nowMs) {
  if (!s.query || rx.Overridden(s.code)) return false;
  int w = 0;
  double sec = 0;
  Now(w, sec);
  if (almWeek == 0) almWeek = w;
  const double tod = std::fmod(sec, 86400.0);
  if (s.code == "POS") {
    PosReplyRec p{};
    p.mode = 0;
    p.sats = static_cast<int>(std::min<std::size_t>(SceneSky(station, w, sec, almWeek, almToa).size(), 12));
    p.timeOfDay = std::floor(tod);
    p.latitude = station.latitude;
    p.longitude = station.longitude;
    p.value9[0] = station.height;
    p.value9[2] = 0.0;
    p.value9[3] = 0.0;
    p.value14[0] = 2;
    p.value14[1] = 1;
    p.value14[2] = 2;
    p.value14[3] = 1;
    std::snprintf(p.text18, sizeof p.text18, "%s", "SITE");
    rx.Reply(s.code, EncodePos(p), nowMs);
    return true;
  }
  if (s.code == "RTL") {
    RtlReplyRec r{};
    r.latitude = station.latitude;
    r.longitude = station.longitude;
    r.value6 = station.height;
    r.char8 = 'N';
    r.char10 = 'A';
    r.value12 = 30.0;
    r.value13 = 5;
    rx.Reply(s.code, EncodeRtl(r), nowMs);
    return true;
  }
  if (s.code == "CHS" || s.code == "SVI") {
    std::vector<SkyPosition> sky = SceneSky(station, w, sec, almWeek, almToa);
    if (sky.size() > 12) sky.resize(12);
    if (s.code == "CHS") {
      ChsReplyRec c{};
      // Only channels that hold a satellite are listed.
      c.satCount = static_cast<short>(sky.size());
      c.signalCount = 3;
      for (int k = 0; k < c.satCount; ++k) {
        {
          c.prn[k] = static_cast<short>(sky[k].prn);
          c.satValueA[k] = static_cast<short>(std::lround(sky[k].azimuth) % 360);
          c.satValueB[k] = static_cast<short>(std::lround(sky[k].elevation));
          for (int g = 0; g < 3; ++g) {
            // Low satellites lose the P signals first.
            const bool locked = g == 0 || sky[k].elevation > 15.0;
            c.sigValueA[k][g] = static_cast<short>(locked ? 2 : 1);
            c.sigValueB[k][g] = static_cast<float>(std::round((35.0 + sky[k].elevation / 5.0 - 3 * g) * 10) / 10);
            c.sigValueC[k][g] = static_cast<short>(k % 3);
          }
        }
      }
      rx.Reply(s.code, EncodeChs(c), nowMs);
    } else {
      SviReplyRec v{};
      v.satCount = static_cast<int>(sky.size());
      v.fieldsPerSat = 7;
      for (int k = 0; k < v.satCount; ++k) {
        v.prn[k] = sky[k].prn;
        v.azimuth[k] = std::round(sky[k].azimuth);
        v.elevation[k] = std::round(sky[k].elevation);
        v.value4[k] = 0;
        v.value5[k] = 0;
        v.value6[k] = 2 + sky[k].prn % 3;
        v.char7[k] = 'A';
      }
      rx.Reply(s.code, EncodeSvi(v), nowMs);
    }
    return true;
  }
  if (s.code == "DAL") {
    const int prn = s.fields.size() > 2 ? std::atoi(s.fields[2].c_str()) : 0;
    if (SceneHasSatellite(prn))
      rx.Reply(s.code, EncodeDal(SceneAlmanac(prn, almWeek, almToa)), nowMs);
    else
      rx.Reply(s.code, EncodeDalEmpty(prn), nowMs);
    return true;
  }
  return false;
}

}  // namespace rxsim
