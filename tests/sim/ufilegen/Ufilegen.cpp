#include "ufilegen/Ufilegen.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ufg {

namespace {

constexpr double kC = 299792458.0;
constexpr double kPi = 3.141592653589793;
constexpr double kGM = 3.986005e14;
constexpr double kF1 = 1575420000.0, kF2 = 1227600000.0;
constexpr double kRelF = -4.442807633e-10;

double EarthRate(SatModel m) { return m == SatModel::Standard ? 7.2921151467e-5 : 7.292115e-5; }

// ---- byte and bit writers ----
void Be16(std::vector<std::uint8_t>& v, unsigned x) {
  v.push_back(static_cast<std::uint8_t>(x >> 8));
  v.push_back(static_cast<std::uint8_t>(x));
}
void Le(std::uint8_t* p, std::uint64_t x, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(x >> (8 * i));
}
void LeF(std::uint8_t* p, float f) { Le(p, std::bit_cast<std::uint32_t>(f), 4); }
void LeD(std::uint8_t* p, double d) { Le(p, std::bit_cast<std::uint64_t>(d), 8); }
void BeN(std::uint8_t* p, std::uint64_t x, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(x >> (8 * (n - 1 - i)));
}

struct Bits {
  std::vector<std::uint8_t> b;
  long n = 0;  // bits written
  void Put(std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
      if (n % 8 == 0) b.push_back(0);
      if ((value >> i) & 1) b.back() |= static_cast<std::uint8_t>(0x80 >> (n % 8));
      ++n;
    }
  }
  void PutS(long long value, int width) { Put(static_cast<std::uint64_t>(value) & ((width == 64) ? ~0ull : ((1ull << width) - 1)), width); }
  void PadTo(long bits) { while (n < bits) Put(0, 1); }
};

unsigned Sum16(const std::uint8_t* p, std::size_t words) {
  unsigned s = 0;
  for (std::size_t i = 0; i < words; ++i) s += (p[2 * i] << 8) | p[2 * i + 1];
  return s & 0xFFFF;
}

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Len(const double a[3]) { return std::sqrt(Dot(a, a)); }

void RotZ(const double in[3], double angle, double out[3]) {
  const double c = std::cos(angle), s = std::sin(angle);
  out[0] = c * in[0] - s * in[1];
  out[1] = s * in[0] + c * in[1];
  out[2] = in[2];
}

// Geocentric elevation and azimuth of p seen from r, through an east-north-up frame.
void LookAngles(const double r[3], const double p[3], double& el, double& az) {
  const double lat = std::atan2(r[2], std::hypot(r[0], r[1]));
  const double lon = std::atan2(r[1], r[0]);
  const double d[3] = {p[0] - r[0], p[1] - r[1], p[2] - r[2]};
  const double e = -std::sin(lon) * d[0] + std::cos(lon) * d[1];
  const double n = -std::sin(lat) * std::cos(lon) * d[0] - std::sin(lat) * std::sin(lon) * d[1] + std::cos(lat) * d[2];
  const double u = std::cos(lat) * std::cos(lon) * d[0] + std::cos(lat) * std::sin(lon) * d[1] + std::sin(lat) * d[2];
  el = std::atan2(u, std::hypot(e, n)) * 180.0 / kPi;
  az = std::atan2(e, n) * 180.0 / kPi;
  if (az < 0) az += 360.0;
}

}  // namespace

void GeodeticToEcef(double lat, double lon, double h, double xyz[3]) {
  const double a = 6378137.0, f = 0.00335281066474, e2 = f * (2 - f);
  const double la = lat * kPi / 180, lo = lon * kPi / 180;
  const double N = a / std::sqrt(1 - e2 * std::sin(la) * std::sin(la));
  xyz[0] = (N + h) * std::cos(la) * std::cos(lo);
  xyz[1] = (N + h) * std::cos(la) * std::sin(lo);
  xyz[2] = (N * (1 - e2) + h) * std::sin(la);
}

std::vector<Ephemeris> BuiltInConstellation(double toe) {
  std::vector<Ephemeris> v;
  for (int plane = 0; plane < 6; ++plane) {
    for (int slot = 0; slot < 4; ++slot) {
      Ephemeris e;
      e.prn = plane * 4 + slot + 1;
      e.toe = e.toc = std::floor(toe / 16.0) * 16.0;
      e.sqrtA = 5153.6 + 0.7 * slot - 0.3 * plane;
      e.e = 0.004 + 0.002 * ((e.prn * 7) % 5);
      e.i0 = 0.3056 + 0.001 * (plane - 2.5);
      e.omega0 = -1.0 + plane / 3.0;
      e.omega = 0.15 * ((e.prn * 3) % 7) - 0.4;
      // Even spacing in argument of latitude (mean anomaly plus perigee).
      e.m0 = -1.0 + slot * 0.5 + plane * (1.0 / 12.0) - e.omega;
      e.deltaN = 1.4e-9;
      e.idot = -1.2e-10;
      e.omegaDot = -2.6e-9;
      e.cuc = 1.5e-6;
      e.cus = 7.0e-6;
      e.crc = 230.0;
      e.crs = 40.0;
      e.cic = 6.0e-8;
      e.cis = -3.0e-8;
      e.af0 = (e.prn - 12) * 2.1e-5;
      e.af1 = (e.prn % 3 - 1) * 1.1e-11;
      e.af2 = 0;
      v.push_back(e);
    }
  }
  return v;
}

void PackEphemeris(const Ephemeris& e, std::uint8_t o[128]) {
  std::memset(o, 0, 128);
  const int toe = static_cast<std::int32_t>(e.toe);
  // Ten minutes before toe: for a toe in the first ten minutes of a week that is late in
  // the week before, and the record carries the week it was sent in, as the navigation
  // message's week number does.
  const bool weekBefore = e.transmitTime < 0 && toe < 600;
  const double tx = e.transmitTime >= 0 ? e.transmitTime : (weekBefore ? toe - 600 + 604800 : toe - 600);
  const int iode = e.iode >= 0 ? e.iode : (toe / 720) % 256;
  Le(o + 0, static_cast<std::uint16_t>(weekBefore ? e.week - 1 : e.week), 2);  // non-zero: usable
  Le(o + 2, static_cast<std::uint32_t>(static_cast<std::int32_t>(tx)), 4);
  LeF(o + 6, static_cast<float>(e.tgd));
  Le(o + 10, static_cast<std::uint32_t>(iode), 4);   // IODC
  Le(o + 14, static_cast<std::uint32_t>(static_cast<std::int32_t>(e.toc)), 4);
  LeF(o + 18, static_cast<float>(e.af2));
  LeF(o + 22, static_cast<float>(e.af1));
  LeF(o + 26, static_cast<float>(e.af0));
  Le(o + 30, static_cast<std::uint32_t>(iode), 4);
  LeF(o + 34, static_cast<float>(e.deltaN));
  LeD(o + 38, e.m0);
  LeD(o + 46, e.e);
  LeD(o + 54, e.sqrtA);
  Le(o + 62, static_cast<std::uint32_t>(static_cast<std::int32_t>(e.toe)), 4);
  LeF(o + 66, static_cast<float>(e.cic));
  LeF(o + 70, static_cast<float>(e.crc));
  LeF(o + 74, static_cast<float>(e.cis));
  LeF(o + 78, static_cast<float>(e.crs));
  LeF(o + 82, static_cast<float>(e.cuc));
  LeF(o + 86, static_cast<float>(e.cus));
  LeD(o + 90, e.omega0);
  LeD(o + 98, e.omega);
  LeD(o + 106, e.i0);
  LeF(o + 114, static_cast<float>(e.omegaDot));
  LeF(o + 118, static_cast<float>(e.idot));
  Le(o + 122, static_cast<std::uint16_t>(e.accuracy), 2);
  Le(o + 124, static_cast<std::uint16_t>(e.health), 2);
}

Ephemeris Stored(const Ephemeris& e) {
  Ephemeris s = e;
  auto f = [](double v) { return static_cast<double>(static_cast<float>(v)); };
  s.toe = static_cast<std::int32_t>(e.toe);
  s.toc = static_cast<std::int32_t>(e.toc);
  s.af0 = f(e.af0); s.af1 = f(e.af1); s.af2 = f(e.af2); s.deltaN = f(e.deltaN);
  s.cic = f(e.cic); s.crc = f(e.crc); s.cis = f(e.cis); s.crs = f(e.crs);
  s.cuc = f(e.cuc); s.cus = f(e.cus); s.omegaDot = f(e.omegaDot); s.idot = f(e.idot);
  return s;
}

void SatPosition(const Ephemeris& e, double t, SatModel model, double pos[3], double* clock) {
  const double we = EarthRate(model);
  const double A = e.sqrtA * e.sqrtA;
  const double n = std::sqrt(kGM / (A * A * A)) + e.deltaN * kPi;
  double tk = t - e.toe;
  if (tk > 302400) tk -= 604800;
  if (tk < -302400) tk += 604800;
  const double M = e.m0 * kPi + n * tk;
  double E = M;
  if (model == SatModel::Simplified) {
    for (int i = 0; i < 7; ++i) E = M + e.e * std::sin(E);
  } else {
    for (int i = 0; i < 30; ++i) {
      const double En = E - (E - e.e * std::sin(E) - M) / (1 - e.e * std::cos(E));
      if (std::fabs(En - E) < 1e-15) { E = En; break; }
      E = En;
    }
  }
  const double nu = std::atan2(std::sqrt(1 - e.e * e.e) * std::sin(E), std::cos(E) - e.e);
  const double phi = nu + e.omega * kPi;
  const double du = e.cus * std::sin(2 * phi) + e.cuc * std::cos(2 * phi);
  const double dr = e.crs * std::sin(2 * phi) + e.crc * std::cos(2 * phi);
  const double di = e.cis * std::sin(2 * phi) + e.cic * std::cos(2 * phi);
  const double u = phi + du, r = A * (1 - e.e * std::cos(E)) + dr;
  const double inc = e.i0 * kPi + di + e.idot * kPi * tk;
  const double Om = e.omega0 * kPi + (e.omegaDot * kPi - we) * tk - we * e.toe;
  const double xo = r * std::cos(u), yo = r * std::sin(u);
  pos[0] = xo * std::cos(Om) - yo * std::cos(inc) * std::sin(Om);
  pos[1] = xo * std::sin(Om) + yo * std::cos(inc) * std::cos(Om);
  pos[2] = yo * std::sin(inc);
  if (clock) {
    double dt = t - e.toc;
    if (dt > 302400) dt -= 604800;
    if (dt < -302400) dt += 604800;
    *clock = e.af0 + e.af1 * dt + e.af2 * dt * dt;
    if (model == SatModel::Standard) *clock += kRelF * e.e * e.sqrtA * std::sin(E);
  }
}

namespace {

struct Obs {
  int prn;
  double rawRange;   // s, as the receiver measures it
  double rate;       // m/s of the pseudorange
  double el, az;
};

// Pseudorange model of one satellite at receive time tr: the receiver's code range in
// seconds, with the satellite clock and the Earth's rotation during the flight.
double RawRange(const Ephemeris& e, const double rx[3], double tr, SatModel model, double bias,
                double* el, double* az) {
  const double we = EarthRate(model);
  double P = 0.075 * kC, sat[3] = {0, 0, 0};
  double T = tr;
  for (int it = 0; it < 12; ++it) {
    T = tr - (P - bias) / kC;  // GPS time of transmission (geometric flight)
    if (model == SatModel::Simplified) T = tr - P / kC;
    SatPosition(e, T, model, sat, nullptr);
    double rr[3];
    // The simplified model turns the station by the pseudorange's flight time (as the
    // unpacker's fix does); the standard one by the geometric flight time.
    const double flight = (model == SatModel::Simplified) ? P / kC : (P - bias) / kC;
    RotZ(rx, we * flight, rr);
    const double d[3] = {rr[0] - sat[0], rr[1] - sat[1], rr[2] - sat[2]};
    const double Pn = Len(d) + bias;
    if (std::fabs(Pn - P) < 1e-7) { P = Pn; break; }
    P = Pn;
  }
  if (model == SatModel::Simplified) T = tr - P / kC;
  else T = tr - (P - bias) / kC;
  // Satellite time of transmission: T = Tsv - clock(Tsv).
  double Tsv = T, clk = 0;
  for (int it = 0; it < 6; ++it) {
    double p[3];
    SatPosition(e, Tsv, model, p, &clk);
    Tsv = T + clk;
  }
  if (el && az) LookAngles(rx, sat, *el, *az);
  // The receiver's reading minus the satellite's, formed from the small terms (a
  // difference of two times of week would round away centimetres).
  return P / kC - clk;
}

struct Stream {
  std::vector<std::uint8_t> bytes;
  std::vector<long> offsets;
  std::vector<char> kinds;
  std::vector<std::pair<long, std::pair<int, double>>> stamps;  // offset -> (week, time)
  int corrupt = -1;
  void Add(const std::vector<std::uint8_t>& rec) {
    const int index = static_cast<int>(offsets.size());
    offsets.push_back(static_cast<long>(bytes.size()));
    kinds.push_back(static_cast<char>(rec[0]));
    const std::size_t at = bytes.size();
    bytes.insert(bytes.end(), rec.begin(), rec.end());
    if (index == corrupt) bytes[at + rec.size() - 3] ^= 0x5A;
  }
};

std::vector<std::uint8_t> Tagged(const char* tag, int tagLen, const std::vector<std::uint8_t>& payload,
                                 bool checksumFirst) {
  std::vector<std::uint8_t> r(tag, tag + tagLen);
  const unsigned sum = Sum16(payload.data(), payload.size() / 2);
  if (checksumFirst) Be16(r, sum);
  r.insert(r.end(), payload.begin(), payload.end());
  if (!checksumFirst) Be16(r, sum);
  return r;
}

std::vector<std::uint8_t> SiteRecord(const Options& o) {
  std::vector<std::uint8_t> p(100, 0);
  auto put = [&](int off, const std::string& s, int n) {
    for (int i = 0; i < n; ++i) p[off + i] = i < static_cast<int>(s.size()) ? static_cast<std::uint8_t>(s[i]) : ' ';
  };
  BeN(&p[0], 0x12345678, 4);
  put(4, o.site, 4);
  p[20] = static_cast<std::uint8_t>(o.session);
  put(21, "R01", 3);
  put(24, "A02", 3);
  put(27, "1215", 4);
  put(31, "OPX", 3);
  put(34, "CODE-TEST-001", 13);
  BeN(&p[54], static_cast<std::uint16_t>(o.week), 2);
  BeN(&p[56], static_cast<std::uint32_t>(static_cast<long>(o.startTime)), 4);
  BeN(&p[60], std::bit_cast<std::uint32_t>(1.5432f), 4);
  BeN(&p[64], std::bit_cast<std::uint32_t>(1.5436f), 4);
  p[68] = 21; p[69] = 23;
  p[70] = 15; p[71] = 16;
  p[72] = 55; p[73] = 52;
  BeN(&p[74], 10132, 2);
  BeN(&p[76], static_cast<std::uint16_t>(static_cast<std::int16_t>(10128)), 2);
  put(78, "N456", 4);
  put(82, "C123", 4);
  put(86, "OPTSXYZ12", 9);
  put(95, "Rk-40", 5);
  return Tagged("YREC", 4, p, false);
}

std::vector<std::uint8_t> HeaderRecord(int blocks = 3) {
  std::vector<std::uint8_t> p(90, 0);
  std::memcpy(&p[0], "VERSION:", 8);
  p[10] = 3;
  std::memcpy(&p[11], "Rk-40X", 6);
  std::memcpy(&p[21], "C123", 4);
  std::memcpy(&p[31], "N456", 4);
  p[41] = 3;
  p[47] = static_cast<std::uint8_t>(blocks);
  return Tagged("BHDR", 4, p, false);
}

std::vector<std::uint8_t> EphRecord(const Ephemeris& e) {
  std::vector<std::uint8_t> p(130, 0);
  PackEphemeris(e, p.data());
  p[128] = static_cast<std::uint8_t>(e.prn);
  return Tagged("EREC", 4, p, false);
}

std::vector<std::uint8_t> AlmRecord(const Ephemeris& e) {
  std::vector<std::uint8_t> p(72, 0);
  p[0] = static_cast<std::uint8_t>(e.prn);
  LeD(&p[2], e.e);
  LeD(&p[10], e.sqrtA);
  LeD(&p[18], e.omega0);
  LeD(&p[26], e.omega);
  LeD(&p[34], e.m0);
  LeD(&p[42], e.i0);
  Le(&p[50], static_cast<std::uint32_t>(e.toe), 4);
  p[70] = static_cast<std::uint8_t>(e.prn);
  return Tagged("AREC", 4, p, false);
}

std::vector<std::uint8_t> MarkRecord(int n) {
  std::vector<std::uint8_t> p(26, 0);
  char t[27];
  std::snprintf(t, sizeof t, "PHOTO MARK %03d\r\n", n);
  std::memcpy(p.data(), t, std::strlen(t));
  return Tagged("MREC", 4, p, false);
}

std::vector<std::uint8_t> EventRecord(double time, int n) {
  char t[64];
  std::snprintf(t, sizeof t, "%.3f\r\nEVENT %d PIN A", time, n);
  std::vector<std::uint8_t> p(t, t + std::strlen(t));
  if (p.size() % 2) p.push_back(0);
  std::vector<std::uint8_t> r = {'D', 'R', 'C', ' ', static_cast<std::uint8_t>(p.size() / 2)};
  r.insert(r.end(), p.begin(), p.end());
  Be16(r, Sum16(p.data(), p.size() / 2));
  return r;
}

// WH: tag, type 22, N, checksum, N payload words (fields from bit 17 of checksum+payload).
std::vector<std::uint8_t> PositionRecord(const Options& o, const double xyz[3], int week, double time,
                                         double interval, std::uint32_t mask) {
  Bits b;
  b.Put(mask, 32);
  for (int i = 0; i < 4; ++i) b.Put(static_cast<std::uint8_t>(o.site[i]), 8);
  for (int i = 0; i < 3; ++i) b.PutS(std::llround(xyz[i] * 100), 31);
  b.Put(week & 0x7FF, 11);
  b.Put(static_cast<std::uint64_t>(std::llround(time * 1000)), 30);
  b.Put(static_cast<std::uint64_t>(std::llround(interval * 100)), 17);
  b.Put(0, 1);
  b.Put(17, 9);
  b.PadTo(240);
  std::vector<std::uint8_t> r = {'W', 'H'};
  Be16(r, 22);
  Be16(r, static_cast<unsigned>(b.b.size() / 2));
  Be16(r, Sum16(b.b.data(), b.b.size() / 2));
  r.insert(r.end(), b.b.begin(), b.b.end());
  return r;
}

std::vector<std::uint8_t> UpdateRecord(int cls, long dx, long dy, long dz, int pdop) {
  Bits b;
  for (int i = 0; i < cls; ++i) b.Put(1, 1);
  b.Put(0, 1);
  static const int kSpare[5] = {0, 6, 13, 4, 2};
  b.Put(0, kSpare[cls]);
  if (cls == 4) {
    b.Put(static_cast<unsigned>(pdop), 9);
  } else {
    static const int kW[4] = {32, 24, 16, 8};
    b.PutS(dx, cls == 0 ? 31 : kW[cls]);
    b.PutS(dy, kW[cls]);
    b.PutS(dz, kW[cls]);
  }
  b.PadTo(((b.n + 15) / 16) * 16);
  std::vector<std::uint8_t> r = {'W', 'R', 'D', 'T'};
  Be16(r, static_cast<unsigned>(b.b.size() / 2));
  Be16(r, Sum16(b.b.data(), b.b.size() / 2));
  r.insert(r.end(), b.b.begin(), b.b.end());
  return r;
}

void FinishEpoch(Bits& b, long lengthBits, std::vector<std::uint8_t>& out) {
  const long words = (lengthBits + 15) / 16;
  b.PadTo((words - 1) * 16);
  std::vector<std::uint8_t> r = b.b;
  r.resize(static_cast<std::size_t>((words - 1) * 2), 0);
  Be16(r, Sum16(r.data() + 4, static_cast<std::size_t>(words - 3)));
  out = r;
}

std::vector<std::uint8_t> EpochV7(const Options& o, const std::vector<Obs>& obs, int week, double time,
                                  const std::vector<int>& lock) {
  const int n = static_cast<int>(obs.size());
  Bits b;
  b.Put('B', 8); b.Put('R', 8); b.Put(7, 16);
  b.Put(0, 2); b.Put(0, 1); b.Put(0, 1); b.Put(static_cast<unsigned>(n), 4);
  for (int i = 0; i < n; ++i) {
    const Obs& s = obs[i];
    const double cyc = s.rawRange * kF1;
    double whole = std::floor(cyc);
    long frac = std::lround((cyc - whole) * 256);
    if (frac == 256) { whole += 1; frac = 0; }
    const long R = static_cast<long>(whole) - 80000000L;
    const double Rf = R + 80000000.0;
    b.Put(static_cast<unsigned>(s.prn - 1), 6);
    b.Put(0, 3);
    b.Put(static_cast<unsigned>(lock[i]) & 31, 5);
    b.Put(static_cast<unsigned>(R), 26);
    b.Put(static_cast<unsigned>(frac), 8);
    b.PutS(std::lround((cyc - Rf) * 256) + 3, 16);               // P1 a hair off C/A
    b.Put(400, 9);                                                 // L1 level
    b.PutS(std::lround((cyc - 80000000.0 - R) * 1024), 22);       // L1 phase
    b.Put(0, 3);
    b.Put(static_cast<unsigned>(lock[i]) & 31, 5);
    const double cyc2 = s.rawRange * kF2;
    b.PutS(std::lround((cyc2 - Rf * kF2 / kF1) * 256), 19);
    b.Put(350, 9);
    b.PutS(std::lround((cyc2 - Rf * kF2 / kF1) * 1024), 22);
  }
  b.Put(static_cast<std::uint64_t>(std::llround(time * 1000)), 30);
  b.Put(static_cast<unsigned>(week) & 0x3FF, 10);
  for (int i = 0; i < 4; ++i) b.Put(static_cast<std::uint8_t>(o.site[i]), 8);
  std::vector<std::uint8_t> r;
  FinishEpoch(b, 128 + 153L * n, r);
  return r;
}

void PutPhase40(Bits& b, double cycles) {
  const bool neg = cycles < 0;
  double a = std::fabs(cycles);
  double whole = std::floor(a);
  long frac = std::lround((a - whole) / 0.0005);
  if (frac >= 2000) { whole += 1; frac = 0; }
  b.Put(neg ? 1 : 0, 1);
  b.Put(static_cast<std::uint64_t>(whole), 28);
  b.Put(static_cast<std::uint64_t>(frac), 11);
}

std::vector<std::uint8_t> EpochV9(const Options& o, const std::vector<Obs>& obs, int week, double time,
                                  const double rx[3]) {
  const int nch = static_cast<int>(obs.size());
  const int m = 3 * nch;
  Bits b;
  b.Put('B', 8); b.Put('R', 8); b.Put(9, 16);
  b.Put(static_cast<unsigned>(nch), 4);
  b.Put(static_cast<unsigned>(m), 6);
  for (int i = 0; i < nch; ++i) {
    const Obs& s = obs[i];
    const int ch = i + 1;
    for (int k = 0; k < 3; ++k) {
      b.Put(static_cast<unsigned>(s.prn - 1), 5);
      b.Put(static_cast<unsigned>(k * nch + ch), 6);
      b.Put(0x01, 8);
      const double l1 = s.rawRange * kF1, l2 = s.rawRange * kF2;
      if (k == 0) {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(s.rawRange);
        b.Put(bits >> 32, 32);
        b.Put(bits & 0xFFFFFFFFu, 32);
        b.PutS(std::lround(s.rate / (kC / kF1) * 1000.0), 25);
        b.Put(48, 8);
        PutPhase40(b, l1);
      } else if (k == 1) {
        b.PutS(2, 21);
        b.Put(44, 8);
        b.PutS(5, 14);
      } else {
        b.PutS(-3, 21);
        b.Put(40, 8);
        PutPhase40(b, l2);
      }
      b.Put(7, 7);
      b.PutS(-12, 14);
      b.Put(k == 0 ? 100 : 0, 8);
    }
  }
  b.Put(static_cast<std::uint64_t>(std::llround(time * 1000)), 30);
  b.Put(static_cast<unsigned>(week) & 0x7FF, 11);
  for (int i = 0; i < 4; ++i) b.Put(static_cast<std::uint8_t>(o.site[i]), 8);
  for (int i = 0; i < 3; ++i) b.PutS(std::llround(rx[i] * 100), 31);
  for (int i = 0; i < 3; ++i) b.PutS(i - 1, 21);
  b.PutS(std::llround(o.clockBias / 0.299792458), 22);
  b.Put(180, 9);
  std::vector<std::uint8_t> r;
  FinishEpoch(b, 318 + 393L * (m / 3), r);
  return r;
}

}  // namespace

bool Generate(const Options& o, std::vector<std::uint8_t>& file, Truth* truth) {
  if (o.site.size() != 4 || o.interval <= 0 || o.duration < 0) return false;
  std::vector<Ephemeris> ephs = o.ephemerides.empty() ? BuiltInConstellation(o.startTime) : o.ephemerides;
  for (Ephemeris& e : ephs) {
    e = Stored(e);
    if (e.week == 0) e.week = o.week;
  }
  Stream s;
  s.corrupt = o.corruptRecord;
  int curWeek = o.week;
  double curTime = o.startTime;
  auto stamp = [&]() { s.stamps.push_back({static_cast<long>(s.bytes.size()), {curWeek, curTime}}); };
  stamp();
  if (o.headerRecord) s.Add(HeaderRecord());
  if (o.siteRecord) s.Add(SiteRecord(o));
  if (o.ephemerides_)
    for (const Ephemeris& e : ephs) s.Add(EphRecord(e));
  if (o.almanacs)
    for (const Ephemeris& e : ephs) s.Add(AlmRecord(e));
  const long epochs = static_cast<long>(std::floor(o.duration / o.interval + 1e-9)) + 1;
  std::vector<int> lockCount(64, 3);
  int positions = 0, events = 0, marks = 0;
  for (long k = 0; k < epochs; ++k) {
    int week = o.week;
    double t = o.startTime + k * o.interval;
    if (o.sessionGap > 0 && k >= epochs / 2) t += o.sessionGap;
    t = std::round(t * 100.0) / 100.0;
    while (t >= 604800.0) { t -= 604800.0; ++week; }
    if (o.weekGap > 0 && k >= epochs / 2) week += o.weekGap;
    curWeek = week;
    curTime = t;
    std::vector<Obs> obs;
    for (const Ephemeris& e : ephs) {
      if (e.health != 0) continue;
      Obs ob{};
      ob.prn = e.prn;
      ob.rawRange = RawRange(e, o.station, t, o.model, o.clockBias, &ob.el, &ob.az);
      if (ob.el < o.elevationMask) continue;
      const double a = RawRange(e, o.station, t - 0.05, o.model, o.clockBias, nullptr, nullptr);
      const double b = RawRange(e, o.station, t + 0.05, o.model, o.clockBias, nullptr, nullptr);
      ob.rate = (b - a) / 0.1 * kC;
      obs.push_back(ob);
    }
    const int maxCh = std::min(o.maxChannels, 15);
    if (static_cast<int>(obs.size()) > maxCh) obs.resize(static_cast<std::size_t>(maxCh));
    if (k == o.lateHeaderAfter) s.Add(HeaderRecord(o.lateHeaderBlocks));
    const int version = o.epochVersion == 79 ? ((k % 2) ? 7 : 9) : o.epochVersion;
    stamp();
    if (version == 7) {
      std::vector<int> lock;
      for (const Obs& ob : obs) {
        if (ob.prn == o.lockSlipPrn && k == o.lockSlipEpoch) ++lockCount[ob.prn];
        lock.push_back(lockCount[ob.prn]);
      }
      s.Add(EpochV7(o, obs, week, t, lock));
    } else {
      s.Add(EpochV9(o, obs, week, t, o.station));
    }
    if (truth) {
      EpochTruth et;
      et.week = week;
      et.time = t;
      et.version = version;
      for (const Obs& ob : obs) et.sats.push_back({ob.prn, ob.el, ob.az, ob.rawRange});
      truth->epochs.push_back(et);
    }
    if (o.positionEvery > 0 && k % o.positionEvery == 0) {
      std::uint32_t mask = 0;
      for (const Obs& ob : obs) mask |= 1u << (ob.prn - 1);
      const double posInterval = o.interval * o.positionEvery;
      if (positions == 0) {
        s.Add(PositionRecord(o, o.station, week, t, posInterval, mask));
      } else {
        // Each update steps the base position by one interval; every third one is
        // followed by a PDOP-only update of the same time.
        const int cls = positions % 4;
        s.Add(UpdateRecord(cls, positions % 2 ? 1 : -1, 0, 0, 0));
        if (positions % 3 == 0) s.Add(UpdateRecord(4, 0, 0, 0, 15 + positions % 7));
      }
      ++positions;
    }
    if (o.eventEvery > 0 && k % o.eventEvery == o.eventEvery / 2) s.Add(EventRecord(t + 0.25, ++events));
    if (o.markEvery > 0 && k % o.markEvery == o.markEvery - 1) s.Add(MarkRecord(++marks));
  }
  // Sectors: a 4-byte stamp (9-bit week, 23-bit time in 0.05 s) and 508 stream bytes.
  const long nsec = (static_cast<long>(s.bytes.size()) + 507) / 508;
  std::vector<std::vector<std::uint8_t>> sectors(static_cast<std::size_t>(nsec));
  std::size_t si = 0;
  for (long i = 0; i < nsec; ++i) {
    const long off = i * 508;
    while (si + 1 < s.stamps.size() && s.stamps[si + 1].first <= off) ++si;
    const int w = s.stamps[si].second.first;
    const double tm = s.stamps[si].second.second;
    std::vector<std::uint8_t>& sec = sectors[static_cast<std::size_t>(i)];
    sec.assign(512, 0);
    const std::uint32_t st = (static_cast<std::uint32_t>(w & 511) << 23) |
                             (static_cast<std::uint32_t>(std::llround(tm / 0.05)) & 0x7FFFFF);
    BeN(sec.data(), st, 4);
    const long n = std::min<long>(508, static_cast<long>(s.bytes.size()) - off);
    std::memcpy(sec.data() + 4, s.bytes.data() + off, static_cast<std::size_t>(n));
  }
  std::vector<long> order(static_cast<std::size_t>(nsec));
  for (long i = 0; i < nsec; ++i) order[static_cast<std::size_t>(i)] = i;
  if (o.interleaveBlocks > 0 && nsec >= 4) {
    // Second half's blocks first, each followed by the first half's block of the same
    // rank: B1 A1 B2 A2 ...
    const long half = nsec / 2;
    auto block = [&](long base, long len, int k, int n) {
      std::vector<long> v;
      for (long i = base + len * k / n; i < base + len * (k + 1) / n; ++i) v.push_back(i);
      return v;
    };
    order.clear();
    for (int k = 0; k < o.interleaveBlocks; ++k) {
      for (long i : block(half, nsec - half, k, o.interleaveBlocks)) order.push_back(i);
      for (long i : block(0, half, k, o.interleaveBlocks)) order.push_back(i);
    }
  }
  file.clear();
  file.reserve(static_cast<std::size_t>(nsec) * 512);
  for (long i : order) file.insert(file.end(), sectors[static_cast<std::size_t>(i)].begin(), sectors[static_cast<std::size_t>(i)].end());
  if (o.truncateTo > 0 && o.truncateTo < static_cast<long>(file.size())) file.resize(static_cast<std::size_t>(o.truncateTo));
  if (truth) {
    truth->recordOffsets = s.offsets;
    truth->recordKinds = s.kinds;
    truth->sectors = nsec;
  }
  return true;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // An empty vector may hold no buffer, and fwrite must not see a null pointer.
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return (std::fclose(f) == 0) && ok;
}

}  // namespace ufg
