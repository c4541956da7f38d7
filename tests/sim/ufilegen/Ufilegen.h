#pragma once
// Synthetic U-files: a GPS constellation from broadcast ephemerides, a static station,
// and every record kind of the receiver's memory image, encoded from the record layouts
// (independently of the unpacker's reader).
#include <cstdint>
#include <string>
#include <vector>

namespace ufg {

struct Ephemeris {
  int prn = 1;
  double toe = 0, toc = 0;                 // seconds of week
  double af0 = 0, af1 = 0, af2 = 0;        // s, s/s, s/s^2
  double sqrtA = 5153.7, e = 0.01;
  double i0 = 0.3, omega0 = 0, omega = 0, m0 = 0;      // semicircles
  double deltaN = 0, idot = 0, omegaDot = 0;           // semicircles/s
  double cuc = 0, cus = 0, crc = 0, crs = 0, cic = 0, cis = 0;  // rad, m
  int health = 0;
  // Navigation message bookkeeping the converter carries into RINEX. The week of toe (0:
  // the generator's); a negative transmission time means ten minutes before toe, which
  // for a toe in a week's first ten minutes is in the week before, the week the record
  // then carries.
  int week = 0;
  double transmitTime = -1;
  double tgd = 0;           // s; the range model has no group delay, so 0 keeps it consistent
  int iode = -1;            // -1: derived from toe (IODC takes the same value)
  int accuracy = 2;         // m
};

enum class SatModel {
  Standard,    // IS-GPS-200: relativistic clock term, Earth rate 7.2921151467e-5 rad/s
  Simplified,  // what the unpacker's fix assumes: no relativistic term, 7.292115e-5 rad/s
};

struct Options {
  std::vector<Ephemeris> ephemerides;  // empty: the built-in 24-satellite constellation
  double station[3] = {4331297.348, 567555.639, 4633133.728};  // ECEF, m
  int week = 2450;             // full GPS week of the start
  double startTime = 302400;   // seconds of week (a multiple of 0.01 s)
  double interval = 1.0;       // s between epochs
  double duration = 120.0;     // s
  SatModel model = SatModel::Simplified;
  int epochVersion = 79;       // 7, 9, or 79: both, alternating (9 first)
  double clockBias = 299.792458;  // receiver clock term, m (multiple of 0.299792458)
  double elevationMask = 10.0;    // degrees
  int maxChannels = 12;
  std::string site = "KLB1";
  char session = 'A';
  int positionEvery = 10;      // epochs between position records (0: none)
  int eventEvery = 30;         // epochs between events (0: none)
  int markEvery = 60;          // epochs between photo marks (0: none)
  bool siteRecord = true, headerRecord = true, almanacs = true, ephemerides_ = true;
  int lockSlipPrn = 0, lockSlipEpoch = -1;  // a version 7 lock-counter change
  // Damage: flip a byte of the record with this index in the stream (-1: none).
  int corruptRecord = -1;
  // Cut the file to this many bytes (0: whole).
  long truncateTo = 0;
  // Second half of the epochs recorded this many weeks later (a second session), and
  // the file's sectors interleaved in this many blocks per half (0: in order).
  int weekGap = 0;
  int interleaveBlocks = 0;
  // Second half of the epochs recorded this many seconds later (a second session of the
  // same or a later week, as the time falls).
  double sessionGap = 0;
  // A second block header after this many epochs (-1: none) with this block count.
  int lateHeaderAfter = -1;
  int lateHeaderBlocks = 2;
};

struct SatTruth {
  int prn = 0;
  double elevation = 0, azimuth = 0;  // degrees, geocentric vertical
  double rawRange = 0;                // s
};
struct EpochTruth {
  int week = 0;
  double time = 0;
  int version = 0;
  std::vector<SatTruth> sats;
};
struct Truth {
  std::vector<EpochTruth> epochs;
  std::vector<long> recordOffsets;   // stream offsets of every record
  std::vector<char> recordKinds;     // first tag byte of each
  long sectors = 0;
};

std::vector<Ephemeris> BuiltInConstellation(double toe);

// The 128 ephemeris bytes as the E-file and EREC payload hold them.
void PackEphemeris(const Ephemeris& e, std::uint8_t out[128]);
// The ephemeris as those bytes store it (floats rounded), so that the geometry matches.
Ephemeris Stored(const Ephemeris& e);

// Satellite position (ECEF at transmit time t, s of week) and clock correction (s).
void SatPosition(const Ephemeris& e, double t, SatModel model, double pos[3], double* clock);

bool Generate(const Options& o, std::vector<std::uint8_t>& file, Truth* truth = nullptr);
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Geodetic (degrees, m) to ECEF on WGS-84.
void GeodeticToEcef(double lat, double lon, double h, double xyz[3]);

}  // namespace ufg
