#pragma once
// Satellite positions from broadcast ephemerides, the single-point fix of version 7
// epochs and the satellite angles that the B-file's channel records carry.
#include <cstdint>

#include "unpacker/Rawrecs.h"

namespace unpk {

// The ephemeris fields the unpacker uses, decoded from the 128 stored bytes.
struct EphemerisFields {
  std::uint16_t usable = 0, health = 0;
  std::int32_t toc = 0, toe = 0;
  double af0 = 0, af1 = 0, af2 = 0, deltaN = 0, m0 = 0, e = 0, sqrtA = 0;
  double cic = 0, crc = 0, cis = 0, crs = 0, cuc = 0, cus = 0;
  double omega0 = 0, omega = 0, i0 = 0, omegaDot = 0, idot = 0;
  static EphemerisFields FromBytes(const std::uint8_t* b);
};

// The conversion's table of the last ephemeris of each PRN 0..32.
struct EphemerisTable {
  std::uint8_t bytes[kMaxEphPrn + 1][kEphemerisSize] = {};
  void Clear();
};

// A table state decoded once, with the orbit terms that stay fixed per ephemeris.
struct EphemerisSet {
  struct Sat {
    EphemerisFields f;
    double A = 0, n = 0;  // semi-major axis, corrected mean motion
    bool orbit = false;   // A is a usable, finite length
  };
  Sat sat[kMaxEphPrn + 1];
  void Build(const EphemerisTable& table);
};

// What an epoch's satellite geometry needs of the ephemerides alone: the transmit times,
// clock terms and satellite positions of its channels (version 7), or the angles of its
// channels (version 9). It does not depend on earlier epochs, so epochs can be prepared
// on any thread and in any order; the fix that uses it runs in epoch order.
struct EpochGeometry {
  struct Channel {
    bool eligible = false;  // version 7: code range and ephemeris fit for the fix
    bool hasPos = false;    // a satellite position was computed
    double transmit = 0, satClock = 0;
    // Version 7: the pseudorange, range rate and the Earth's turn during the flight
    // (cosine, sine), which the fix would otherwise form in its serial stage.
    double pseudorange = 0, rate = 0, turnCos = 1, turnSin = 0;
    double pos[3] = {0, 0, 0}, vel[3] = {0, 0, 0};
    float elev = 0, halfAz = 0;  // version 9 angles, when hasPos
  };
  bool v9Skip = false;       // version 9: the epoch's position is implausible
  bool v9Recompute = false;  // version 9: some channel asks for fresh angles
  Channel ch[kMaxChannels];
};

// The angle bytes a version 7 fix leaves to be filled later: all from one receiver
// position, each from its satellite's position. They change nothing else of the epoch,
// so they can be computed on another thread, as long as it is before the epoch is written.
struct AngleJob {
  int count = 0;
  double rx[3] = {0, 0, 0};
  struct Sat {
    int channel = 0;
    double pos[3] = {0, 0, 0};
  } sats[kMaxChannels];
  void Apply(BChannelRec* channels) const;
};

class C_PositionSolver {
 public:
  explicit C_PositionSolver(const EphemerisTable& table) : eph_(table) {}
  void Reset();
  // Position (and velocity) at transmit time t, seconds of week; false when the PRN has
  // no table entry.
  bool ComputeSatPosition(int prn, double t, double pos[3], double vel[3] = nullptr) const;
  static bool ComputeSatPosition(const EphemerisSet::Sat& s, double t, double pos[3], double vel[3]);
  static double ElevationAngle(const double receiver[3], const double satellite[3]);
  static double AzimuthAngle(const double receiver[3], const double satellite[3]);
  // The epoch-independent half of the two operations below.
  static void PrepareV7(const EphemerisSet& set, const BEpochHeaderRec& epoch, const BChannelRec* channels,
                        int count, EpochGeometry& geo);
  static void PrepareV9(const EphemerisSet& set, const BEpochHeaderRec& epoch, const BChannelRec* channels,
                        int count, EpochGeometry& geo);
  void UpdateAnglesV9(BEpochHeaderRec& epoch, BChannelRec* channels, int count, const EpochGeometry& geo);
  // With deferred, the angle bytes are left to deferred->Apply (its count is 0 when none).
  void SolveEpochV7(BEpochHeaderRec& epoch, BChannelRec* channels, int count, const EpochGeometry& geo,
                    AngleJob* deferred = nullptr);
  // Both halves at once, from the solver's own table.
  void UpdateAnglesV9(BEpochHeaderRec& epoch, BChannelRec* channels, int count);
  void SolveEpochV7(BEpochHeaderRec& epoch, BChannelRec* channels, int count);
  double Pdop() const { return pdop_; }
  double Gdop() const { return gdop_; }

 private:
  struct FixSat {
    int channel = 0, prn = 0;
    double transmit = 0, pseudorange = 0, range = 0, residual = 0, rate = 0;
    double turnCos = 1, turnSin = 0;
    bool hasPos = false;
  };
  static void AngleBytesV7(const double rx[3], const double sat[3], BChannelRec& c);
 public:
  // The elevation and azimuth bytes of a version 7 channel from the angles themselves
  // (the road taken near a step's edge; tests hold the quick road to it).
  static void AngleBytesV7Exact(const double rx[3], const double sat[3], BChannelRec& c);
 private:
  friend struct AngleJob;
  // The angle bytes of one channel from the current estimate, now or deferred.
  void Angles(BChannelRec* ch, int channel, int prn, AngleJob* deferred);

  const EphemerisTable& eph_;
  double satPos_[kMaxEphPrn + 1][3] = {};
  double satVel_[kMaxEphPrn + 1][3] = {};
  float cacheElev_[38] = {}, cacheHalfAz_[38] = {};
  FixSat fix_[kMaxChannels];
  int fixCount_ = 0;
  double est_[4] = {0, 0, 0, 0};
  double prev_[4] = {0, 0, 0, 0};
  double prevTime_ = 0;
  bool havePrevTime_ = false;
  double gdop_ = 0, pdop_ = 0;
  bool firstEpochV7_ = true, firstEpochV9_ = true;
};

}  // namespace unpk
