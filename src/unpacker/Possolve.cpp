#include "unpacker/Possolve.h"

#include <cmath>
#include <cstring>


namespace unpk {

namespace {
constexpr double kC = 299792458.0;
constexpr double kGM = 3.986005e14;
constexpr double kEarthRate = 7.292115e-5;
constexpr double kPi = 3.141592653589793;
constexpr double kF1 = 1575420000.0;
constexpr double kDegPerRad = 57.29577951308232;

double WrapHalfWeek(double t) {
  if (t > 302400.0) t -= 604800.0;
  else if (t < -302400.0) t += 604800.0;
  return t;
}

double Norm(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Solves N x = b for a 4x4 symmetric positive matrix by Cholesky; the inverse diagonal
// gives the dilutions. A pivot that collapses is held at 1e-9. Only the lower triangle
// of n is read (and filled).
struct Normal4 {
  double n[4][4] = {};
  double b[4] = {};
  double l[4][4];  // its lower triangle, filled by Factor before any read
  void Factor() {
    for (int j = 0; j < 4; ++j) {
      double d = n[j][j];
      for (int k = 0; k < j; ++k) d -= l[j][k] * l[j][k];
      if (!(d > 1e-10)) d = 1e-9;
      l[j][j] = std::sqrt(d);
      for (int i = j + 1; i < 4; ++i) {
        double s = n[i][j];
        for (int k = 0; k < j; ++k) s -= l[i][k] * l[j][k];
        l[i][j] = s / l[j][j];
      }
    }
  }
  void Solve(const double rhs[4], double x[4]) const {
    double y[4];
    for (int i = 0; i < 4; ++i) {
      double s = rhs[i];
      for (int k = 0; k < i; ++k) s -= l[i][k] * y[k];
      y[i] = s / l[i][i];
    }
    for (int i = 3; i >= 0; --i) {
      double s = y[i];
      for (int k = i + 1; k < 4; ++k) s -= l[k][i] * x[k];
      x[i] = s / l[i][i];
    }
  }
  // Solve for each unit vector, less the steps whose results are known: the forward
  // pass keeps the vector's leading zeros (exactly +0), and of the backward pass only
  // x[j..3] reach x[j]. The sums run in Solve's order, so the values are the same bits.
  void InverseDiagonal(double d[4]) const {
    for (int j = 0; j < 4; ++j) {
      double y[4] = {0, 0, 0, 0}, x[4];
      y[j] = 1.0 / l[j][j];
      for (int i = j + 1; i < 4; ++i) {
        double s = 0.0;
        for (int k = j; k < i; ++k) s -= l[i][k] * y[k];
        y[i] = s / l[i][i];
      }
      for (int i = 3; i >= j; --i) {
        double s = y[i];
        for (int k = i + 1; k < 4; ++k) s -= l[k][i] * x[k];
        x[i] = s / l[i][i];
      }
      d[j] = x[j];
    }
  }
};

// The estimate turned east by the Earth's rotation during a signal flight of the given
// pseudorange. Adding the angle to the geodetic longitude at fixed latitude and height is
// a turn about the polar axis, so it is done as one directly.
void RotateForFlight(const double est[3], double c, double s, double out[3]) {
  out[0] = c * est[0] - s * est[1];
  out[1] = s * est[0] + c * est[1];
  out[2] = est[2];
}
}  // namespace

EphemerisFields EphemerisFields::FromBytes(const std::uint8_t* b) {
  EphemerisFields f;
  f.usable = GetLE16(b + 0);
  f.toc = static_cast<std::int32_t>(GetLE32(b + 14));
  f.af2 = GetF32(b + 18);
  f.af1 = GetF32(b + 22);
  f.af0 = GetF32(b + 26);
  f.deltaN = GetF32(b + 34);
  f.m0 = GetF64(b + 38);
  f.e = GetF64(b + 46);
  f.sqrtA = GetF64(b + 54);
  f.toe = static_cast<std::int32_t>(GetLE32(b + 62));
  f.cic = GetF32(b + 66);
  f.crc = GetF32(b + 70);
  f.cis = GetF32(b + 74);
  f.crs = GetF32(b + 78);
  f.cuc = GetF32(b + 82);
  f.cus = GetF32(b + 86);
  f.omega0 = GetF64(b + 90);
  f.omega = GetF64(b + 98);
  f.i0 = GetF64(b + 106);
  f.omegaDot = GetF32(b + 114);
  f.idot = GetF32(b + 118);
  f.health = GetLE16(b + 124);
  return f;
}

void EphemerisTable::Clear() { std::memset(bytes, 0, sizeof bytes); }

void C_PositionSolver::Reset() {
  std::memset(satPos_, 0, sizeof satPos_);
  std::memset(satVel_, 0, sizeof satVel_);
  std::memset(cacheElev_, 0, sizeof cacheElev_);
  std::memset(cacheHalfAz_, 0, sizeof cacheHalfAz_);
  fixCount_ = 0;
  for (int i = 0; i < 4; ++i) est_[i] = prev_[i] = 0;
  prevTime_ = 0;
  havePrevTime_ = false;
  gdop_ = pdop_ = 0;
  firstEpochV7_ = firstEpochV9_ = true;
}

void EphemerisSet::Build(const EphemerisTable& table) {
  static const double kSqrtGM = std::sqrt(kGM);
  for (int prn = 0; prn <= kMaxEphPrn; ++prn) {
    Sat& s = sat[prn];
    s.f = EphemerisFields::FromBytes(table.bytes[prn]);
    s.A = s.f.sqrtA * s.f.sqrtA;
    s.orbit = (s.A > 0) && std::isfinite(s.A);
    s.n = s.orbit ? kSqrtGM / (s.A * std::sqrt(s.A)) + s.f.deltaN * kPi : 0.0;
  }
}

bool C_PositionSolver::ComputeSatPosition(int prn, double t, double pos[3], double vel[3]) const {
  if (prn < 0 || prn > kMaxEphPrn) return false;
  EphemerisSet::Sat s;
  static const double kSqrtGM = std::sqrt(kGM);
  s.f = EphemerisFields::FromBytes(eph_.bytes[prn]);
  s.A = s.f.sqrtA * s.f.sqrtA;
  s.orbit = (s.A > 0) && std::isfinite(s.A);
  s.n = s.orbit ? kSqrtGM / (s.A * std::sqrt(s.A)) + s.f.deltaN * kPi : 0.0;
  return ComputeSatPosition(s, t, pos, vel);
}

bool C_PositionSolver::ComputeSatPosition(const EphemerisSet::Sat& s, double t, double pos[3], double vel[3]) {
  const EphemerisFields& f = s.f;
  const double A = s.A;
  if (!s.orbit) {
    pos[0] = pos[1] = pos[2] = 0;
    if (vel) vel[0] = vel[1] = vel[2] = 0;
    return false;
  }
  const double n = s.n;
  const double tk = WrapHalfWeek(t - f.toe);
  const double M = f.m0 * kPi + n * tk;
  double E = M;
  // Once a step leaves E as it was, every later one would too.
  for (int i = 0; i < 7; ++i) {
    const double next = M + f.e * std::sin(E);
    if (next == E) break;
    E = next;
  }
  const double sinE = std::sin(E), cosE = std::cos(E);
  const double root = std::sqrt(std::fabs(1.0 - f.e * f.e));
  const double v = std::atan2(root * sinE, cosE - f.e);
  const double phi = v + f.omega * kPi;
  const double s2 = std::sin(2 * phi), c2 = std::cos(2 * phi);
  const double u = phi + f.cus * s2 + f.cuc * c2;
  const double r = A * (1.0 - f.e * cosE) + f.crs * s2 + f.crc * c2;
  const double inc = f.i0 * kPi + f.cis * s2 + f.cic * c2 + f.idot * kPi * tk;
  const double su = std::sin(u), cu = std::cos(u);
  const double xp = r * cu, yp = r * su;
  const double omegaDot = f.omegaDot * kPi - kEarthRate;
  const double Om = f.omega0 * kPi + omegaDot * tk - kEarthRate * f.toe;
  const double cO = std::cos(Om), sO = std::sin(Om), ci = std::cos(inc), si = std::sin(inc);
  pos[0] = xp * cO - yp * ci * sO;
  pos[1] = xp * sO + yp * ci * cO;
  pos[2] = yp * si;
  if (vel) {
    const double den = 1.0 - f.e * cosE;
    const double Edot = n / den;
    const double vdot = root * Edot / den;
    const double udot = vdot * (1 + 2 * (f.cus * c2 - f.cuc * s2));
    const double rdot = A * f.e * sinE * Edot + 2 * vdot * (f.crs * c2 - f.crc * s2);
    const double idot = f.idot * kPi + 2 * vdot * (f.cis * c2 - f.cic * s2);
    const double xpd = rdot * cu - r * udot * su;
    const double ypd = rdot * su + r * udot * cu;
    vel[0] = xpd * cO - ypd * ci * sO + yp * si * sO * idot - pos[1] * omegaDot;
    vel[1] = xpd * sO + ypd * ci * cO - yp * si * idot * cO + pos[0] * omegaDot;
    vel[2] = ypd * si + yp * ci * idot;
  }
  return true;
}

double C_PositionSolver::ElevationAngle(const double r[3], const double p[3]) {
  const double d[3] = {p[0] - r[0], p[1] - r[1], p[2] - r[2]};
  const double m = Norm(r), u = Norm(d), v = Norm(p);
  const double s = (m + u + v) / 2;
  if (!(s > 0)) return 0;
  double q = (s - m) * (s - u) * (s - v) / s;
  if (q < 0) q = 0;
  return 2 * std::atan2(std::sqrt(q), s - v) - kPi / 2;
}

// From the east and north components of the line of sight in the receiver's geocentric
// horizon (the frame of the spherical elevation): east = k x r, north = r x east. Both
// are taken unnormalised by the same factor |r| rho, so atan2 sees their true ratio on
// either side of the equator (a north vector scaled by 1/z would turn south below it).
double C_PositionSolver::AzimuthAngle(const double r[3], const double p[3]) {
  const double x = r[0], y = r[1], z = r[2];
  const double rho2 = x * x + y * y;
  if (!(rho2 > 0)) return 0;  // on the axis no direction is east
  const double d[3] = {p[0] - x, p[1] - y, p[2] - z};
  const double east = (x * d[1] - y * d[0]) * std::sqrt(rho2 + z * z);
  const double north = rho2 * d[2] - z * (x * d[0] + y * d[1]);
  if (east == 0 && north == 0) return 0;
  double a = std::atan2(east, north) * kDegPerRad;
  if (a < 0) a += 360.0;
  return a;
}

namespace {

// The channel record keeps whole degrees of elevation and two-degree steps of azimuth,
// so the angles themselves are not needed: only which step they fall in, told by
// comparing a sine or a tangent with the step's. Where a value lies so near a step's
// edge that rounding could matter, the angle is computed after all.
struct StepTables {
  double sinDeg[91];  // sin of 0..90 degrees
  double tanDeg[46];  // tan of 0..45 degrees
  StepTables() {
    for (int k = 0; k <= 90; ++k) sinDeg[k] = std::sin(k * kPi / 180.0);
    for (int k = 0; k <= 45; ++k) tanDeg[k] = std::tan(k * kPi / 180.0);
    tanDeg[45] = 1.0;
  }
};
const StepTables kSteps;
constexpr double kEdge = 1e-8;  // far wider than the rounding of either road

// Whole degrees of the elevation, 0 below one degree; -1 when near an edge.
int ElevationStep(const double r[3], const double p[3]) {
  const double d[3] = {p[0] - r[0], p[1] - r[1], p[2] - r[2]};
  const double m = Norm(r), u = Norm(d);
  if (!(m > 0 && u > 0)) return -1;
  const double se = (d[0] * r[0] + d[1] * r[1] + d[2] * r[2]) / (m * u);
  if (!std::isfinite(se)) return -1;
  if (se < kSteps.sinDeg[1] - kEdge) return 0;
  int lo = 1, hi = 90;  // the last k with sin(k) <= se
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (kSteps.sinDeg[mid] <= se) lo = mid;
    else hi = mid - 1;
  }
  if (std::fabs(se - kSteps.sinDeg[lo]) < kEdge || (lo < 90 && std::fabs(kSteps.sinDeg[lo + 1] - se) < kEdge)) return -1;
  return lo;
}

// Whole degrees (0..45) of atan(t), 0 <= t <= 1; -1 when near an edge.
int TanStep(double t) {
  int lo = 0, hi = 44;  // the last k with tan(k) <= t
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (kSteps.tanDeg[mid] <= t) lo = mid;
    else hi = mid - 1;
  }
  if (std::fabs(t - kSteps.tanDeg[lo]) < kEdge || std::fabs(kSteps.tanDeg[lo + 1] - t) < kEdge) return -1;
  return lo;
}

// Whole degrees of the azimuth (clockwise from north) of the direction (east, north);
// -1 when near an edge.
int AzimuthStep(double east, double north) {
  // The quarter it lies in, and its two legs within it (from the quarter's start).
  int base;
  double a, b;
  if (east > 0 && north > 0) base = 0, a = east, b = north;
  else if (east > 0 && north < 0) base = 90, a = -north, b = east;
  else if (east < 0 && north < 0) base = 180, a = -east, b = -north;
  else if (east < 0 && north > 0) base = 270, a = north, b = -east;
  else return -1;
  if (!(std::isfinite(a) && std::isfinite(b))) return -1;
  if (a <= b) {
    const int k = TanStep(a / b);
    return k < 0 ? -1 : base + k;
  }
  const int k = TanStep(b / a);  // the angle is 90 less that of the tangent b / a
  return k < 0 ? -1 : base + 89 - k;
}

}  // namespace

void C_PositionSolver::AngleBytesV7(const double rx[3], const double sat[3], BChannelRec& c) {
  const int el = ElevationStep(rx, sat);
  int az = -1;
  const double x = rx[0], y = rx[1], z = rx[2];
  const double rho2 = x * x + y * y;
  if (rho2 > 0) {
    // East and north as AzimuthAngle forms them.
    const double d[3] = {sat[0] - x, sat[1] - y, sat[2] - z};
    az = AzimuthStep((x * d[1] - y * d[0]) * std::sqrt(rho2 + z * z), rho2 * d[2] - z * (x * d[0] + y * d[1]));
  }
  if (el >= 0 && az >= 0) {
    c.elevation = static_cast<std::uint8_t>(el);
    c.azimuth = static_cast<std::uint8_t>(az / 2);
    return;
  }
  AngleBytesV7Exact(rx, sat, c);
}

void C_PositionSolver::AngleBytesV7Exact(const double rx[3], const double sat[3], BChannelRec& c) {
  const double elev = ElevationAngle(rx, sat) * kDegPerRad, azim = AzimuthAngle(rx, sat);
  int el = (std::isfinite(elev) && elev > -1 && elev < 91) ? static_cast<int>(elev) : 0;
  if (el >= 91 || el < 0) el = 0;
  int az = (std::isfinite(azim) && azim > -1 && azim < 361) ? static_cast<int>(azim) : 0;
  if (az >= 361 || az < 0) az = 0;
  c.elevation = static_cast<std::uint8_t>(el);
  c.azimuth = static_cast<std::uint8_t>(az / 2);
}

void C_PositionSolver::PrepareV9(const EphemerisSet& set, const BEpochHeaderRec& e, const BChannelRec* ch,
                                 int count, EpochGeometry& geo) {
  geo.v9Recompute = false;
  const double mag = Norm(e.pos);
  geo.v9Skip = mag < 5000000.0 || mag > 20000000.0 || e.pos[1] == 0 || e.pos[2] == 0;
  if (geo.v9Skip) return;
  for (int i = 0; i < count; ++i) geo.v9Recompute |= ch[i].block[0].quality >= 23;
  if (!geo.v9Recompute) return;
  const double t = std::round(e.time * 100.0) / 100.0;
  for (int j = 0; j < count; ++j) {
    EpochGeometry::Channel& g = geo.ch[j];
    g.hasPos = false;
    const int prn = ch[j].prn;
    if (prn < 1 || prn > kMaxEphPrn) continue;
    const EphemerisSet::Sat& s = set.sat[prn];
    if (!(std::fabs(s.f.sqrtA - 5100.0) <= 200.0)) continue;
    ComputeSatPosition(s, t - ch[j].block[0].rawRange, g.pos, nullptr);
    g.elev = static_cast<float>(ElevationAngle(e.pos, g.pos) * kDegPerRad);
    g.halfAz = static_cast<float>(AzimuthAngle(e.pos, g.pos) * 0.5);
    g.hasPos = true;
  }
}

void C_PositionSolver::UpdateAnglesV9(BEpochHeaderRec& e, BChannelRec* ch, int count) {
  EphemerisSet set;
  set.Build(eph_);
  EpochGeometry geo;
  PrepareV9(set, e, ch, count, geo);
  UpdateAnglesV9(e, ch, count, geo);
}

void C_PositionSolver::UpdateAnglesV9(BEpochHeaderRec& e, BChannelRec* ch, int count, const EpochGeometry& geo) {
  (void)e;
  firstEpochV9_ = false;
  if (geo.v9Skip) return;
  auto toByte = [](float v, int limit) {
    if (!(v >= 0.0f && v < static_cast<float>(limit))) return std::uint8_t{0};
    return static_cast<std::uint8_t>(static_cast<int>(v));
  };
  int i = 0;
  for (; i < count && ch[i].block[0].quality < 23; ++i) {
    const int prn = ch[i].prn;
    if (prn >= 1 && prn <= 37) {
      ch[i].elevation = toByte(cacheElev_[prn], 91);
      ch[i].azimuth = toByte(cacheHalfAz_[prn], 181);
    }
  }
  if (i == count) return;
  for (int j = 0; j < count; ++j) {
    const EpochGeometry::Channel& g = geo.ch[j];
    if (!g.hasPos) continue;
    const int prn = ch[j].prn;
    cacheElev_[prn] = g.elev;
    cacheHalfAz_[prn] = g.halfAz;
    ch[j].elevation = toByte(cacheElev_[prn], 91);
    ch[j].azimuth = toByte(cacheHalfAz_[prn], 181);
  }
}

void C_PositionSolver::PrepareV7(const EphemerisSet& set, const BEpochHeaderRec& e, const BChannelRec* ch,
                                 int count, EpochGeometry& geo) {
  const double t = std::round(e.time * 100.0) / 100.0;
  for (int i = 0; i < count && i < kMaxChannels; ++i) {
    EpochGeometry::Channel& g = geo.ch[i];
    g = EpochGeometry::Channel{};
    const BObsBlockRec& b0 = ch[i].block[0];
    const double code = b0.rawRange * kC;
    const int prn = ch[i].prn;
    if (code > 26000000.0 || code < 18000000.0 || prn > kMaxEphPrn) continue;
    const EphemerisSet::Sat& s = set.sat[prn];
    if (s.f.usable == 0 || s.f.health != 0) continue;
    g.eligible = true;
    double T = t - b0.rawRange;
    const double dt = WrapHalfWeek(T - s.f.toc);
    g.satClock = s.f.af0 + s.f.af1 * dt + s.f.af2 * dt * dt;
    T -= g.satClock;
    g.transmit = T;
    g.hasPos = ComputeSatPosition(s, T, g.pos, g.vel);
    // The flight time kept apart from the time of week: formed as a difference of two
    // times near 3e5 s it would lose centimetres to rounding.
    g.pseudorange = kC * ((e.time - t) + b0.rawRange + g.satClock);
    g.rate = b0.doppler * 1e-4 * kC / kF1;
    const double a = g.pseudorange * kEarthRate / kC;
    g.turnCos = std::cos(a);
    g.turnSin = std::sin(a);
  }
}

void C_PositionSolver::SolveEpochV7(BEpochHeaderRec& e, BChannelRec* ch, int count) {
  EphemerisSet set;
  set.Build(eph_);
  EpochGeometry geo;
  PrepareV7(set, e, ch, count, geo);
  SolveEpochV7(e, ch, count, geo);
}

void AngleJob::Apply(BChannelRec* channels) const {
  for (int i = 0; i < count; ++i) C_PositionSolver::AngleBytesV7(rx, sats[i].pos, channels[sats[i].channel]);
}

void C_PositionSolver::Angles(BChannelRec* ch, int channel, int prn, AngleJob* deferred) {
  if (!deferred) {
    AngleBytesV7(est_, satPos_[prn], ch[channel]);
    return;
  }
  std::memcpy(deferred->rx, est_, sizeof deferred->rx);
  AngleJob::Sat& s = deferred->sats[deferred->count++];
  s.channel = channel;
  std::memcpy(s.pos, satPos_[prn], sizeof s.pos);
}

void C_PositionSolver::SolveEpochV7(BEpochHeaderRec& e, BChannelRec* ch, int count, const EpochGeometry& geo,
                                    AngleJob* deferred) {
  if (deferred) deferred->count = 0;
  if (firstEpochV7_) {
    for (int i = 0; i < 4; ++i) prev_[i] = 0;
    havePrevTime_ = false;
    firstEpochV7_ = false;
  }
  // Only the PRNs of this epoch's fix are read, and each is written below first.
  fixCount_ = 0;
  bool fromDoppler = true;
  for (int i = 0; i < count && i < kMaxChannels; ++i) {
    BObsBlockRec& b0 = ch[i].block[0];
    const std::uint8_t f0 = b0.flags & ~0x03;
    const EpochGeometry::Channel& g = geo.ch[i];
    const int prn = ch[i].prn;
    if (!g.eligible) {
      b0.quality = 22;
      b0.flags = f0;
      continue;
    }
    if (b0.quality != 24) {
      b0.quality = 23;
      b0.flags = f0 | 1;
    }
    FixSat& s = fix_[fixCount_++];
    s = FixSat{};
    s.channel = i;
    s.prn = prn;
    s.transmit = g.transmit;
    s.pseudorange = g.pseudorange;
    s.rate = g.rate;
    s.turnCos = g.turnCos;
    s.turnSin = g.turnSin;
    s.hasPos = g.hasPos;
    // Two channels of one PRN share its slot; the later one's position stands.
    std::memcpy(satPos_[prn], g.pos, sizeof g.pos);
    std::memcpy(satVel_[prn], g.vel, sizeof g.vel);
    if (b0.doppler == 0) fromDoppler = false;
  }
  const bool estZero = est_[0] == 0 && est_[1] == 0 && est_[2] == 0;
  if (fixCount_ < 4) {
    e.pdop = 40000;
    for (int k = 0; k < 3; ++k) {
      e.pos[k] = est_[k];
      prev_[k] = est_[k];
      e.vel[k] = 0;
    }
    e.clockDrift = 0;
    for (int j = 0; j < fixCount_; ++j) {
      BChannelRec& c = ch[fix_[j].channel];
      const std::uint8_t f0 = c.block[0].flags & ~0x03;
      if (fix_[j].hasPos) {
        c.block[0].quality = 23;
        c.block[0].flags = f0 | 1;
        if (!estZero) Angles(ch, fix_[j].channel, fix_[j].prn, deferred);
      } else {
        c.block[0].quality = 22;
        c.block[0].flags = f0;
      }
    }
    return;
  }
  double next[4] = {est_[0], est_[1], est_[2], est_[3]};
  double rows[kMaxChannels][4];
  for (int iter = 0; iter < 10; ++iter) {
    const bool zero = est_[0] == 0 && est_[1] == 0 && est_[2] == 0;
    Normal4 nm;
    for (int j = 0; j < fixCount_; ++j) {
      FixSat& s = fix_[j];
      double r[3] = {est_[0], est_[1], est_[2]};
      if (!zero) RotateForFlight(est_, s.turnCos, s.turnSin, r);
      const double* sp = satPos_[s.prn];
      const double d[3] = {r[0] - sp[0], r[1] - sp[1], r[2] - sp[2]};
      s.range = Norm(d);
      if (!(s.range > 0)) s.range = 1.0;
      s.residual = s.pseudorange - s.range - est_[3];
      double* row = rows[j];
      row[0] = d[0] / s.range;
      row[1] = d[1] / s.range;
      row[2] = d[2] / s.range;
      row[3] = 1.0;
      for (int a = 0; a < 4; ++a) {
        nm.b[a] += row[a] * s.residual;
        for (int c = 0; c <= a; ++c) nm.n[a][c] += row[a] * row[c];
      }
    }
    nm.Factor();
    double diag[4];
    nm.InverseDiagonal(diag);
    gdop_ = std::sqrt(std::fabs(diag[0] + diag[1] + diag[2] + diag[3]));
    pdop_ = std::sqrt(std::fabs(diag[0] + diag[1] + diag[2]));
    if (!(pdop_ <= 200.0)) return;
    double corr[4];
    nm.Solve(nm.b, corr);
    for (int k = 0; k < 4; ++k) next[k] = est_[k] + corr[k];
    if (iter >= 1) {
      double rel = 0;
      for (int k = 0; k < 4; ++k)
        if (est_[k] != 0) rel += (corr[k] / est_[k]) * (corr[k] / est_[k]);
      if (std::fabs(next[3]) <= 1e-12 || rel <= 1e-12) break;
    }
    for (int k = 0; k < 4; ++k) est_[k] = next[k];
  }
  for (int k = 0; k < 4; ++k) est_[k] = next[k];
  for (int k = 0; k < 3; ++k) e.pos[k] = est_[k];
  e.clock = est_[3];
  if (fromDoppler) {
    Normal4 nm;
    for (int j = 0; j < fixCount_; ++j) {
      const FixSat& s = fix_[j];
      const double* row = rows[j];
      const double* sv = satVel_[s.prn];
      const double y = s.rate + row[0] * sv[0] + row[1] * sv[1] + row[2] * sv[2];
      for (int a = 0; a < 4; ++a) {
        nm.b[a] += row[a] * y;
        for (int c = 0; c <= a; ++c) nm.n[a][c] += row[a] * row[c];
      }
    }
    nm.Factor();
    double v[4];
    nm.Solve(nm.b, v);
    for (int k = 0; k < 3; ++k) e.vel[k] = static_cast<float>(v[k]);
    e.clockDrift = v[3];
  } else if (havePrevTime_ && e.time != prevTime_) {
    const double dt = e.time - prevTime_;
    for (int k = 0; k < 3; ++k) e.vel[k] = static_cast<float>((est_[k] - prev_[k]) / dt);
    e.clockDrift = (est_[3] - prev_[3]) / dt;
  }
  for (int k = 0; k < 4; ++k) prev_[k] = est_[k];
  prevTime_ = e.time;
  havePrevTime_ = true;
  const double pd = pdop_ * 100.0;
  e.pdop = static_cast<std::uint16_t>(!(pd >= 0) ? 0 : (pd >= 65535.0 ? 65535 : pd));
  for (int j = 0; j < fixCount_; ++j) {
    if (!fix_[j].hasPos) continue;
    BChannelRec& c = ch[fix_[j].channel];
    Angles(ch, fix_[j].channel, fix_[j].prn, deferred);
    c.block[0].quality = 24;
    c.block[0].flags = static_cast<std::uint8_t>((c.block[0].flags & ~0x03) | 2);
  }
}

}  // namespace unpk
