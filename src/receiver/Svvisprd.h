#pragma once
// Where each GPS satellite stands in one station's sky: the broadcast orbit equations run on
// the receiver's almanacs (correction terms zero), with the line of sight corrected for the
// signal's travel time and the Earth's rotation during it.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "link/Rxdecrecs.h"

// One satellite's orbit in broadcast-ephemeris form (angles in radians, times in seconds of
// the GPS week), laid out field by field as the ephemeris packet carries it.
#pragma pack(push, 1)
struct SvOrbitRec {
  std::int16_t week;
  std::int32_t time1;
  float reserved3;
  std::int32_t time2;
  std::int32_t toc;
  float af2, af1, af0;
  std::int32_t reserved9;
  float deltaN;
  double m0, e, sqrtA;
  std::int32_t toe;
  float cic, crc, cis, crs, cuc, cus;
  double omega0, omega, i0;
  float omegaDot, idot;
  std::int16_t reserved21;
  std::int16_t health;
  std::int16_t reserved23;
};
#pragma pack(pop)
static_assert(sizeof(SvOrbitRec) == 128, "orbit record layout");

class C_SVPredictions {
 public:
  static constexpr int kSlots = 66;

  C_SVPredictions();
  ~C_SVPredictions();

  void SetStation(const std::string& name, double latitudeDeg, double longitudeDeg,
                  double heightM);
  void StoreAlmanac(int prn, const DalReplyRec& almanac);
  void EnableSatellite(int index);
  // False (azimuth 0, elevation -80) for a number outside 1..65, a slot not enabled, or a
  // slot without a usable orbit.
  bool PredictAzEl(int prn, int week, double secondsOfWeek, double& azimuthDeg,
                   double& elevationDeg) const;

  // ECEF position of a slot's satellite tk seconds from its reference time.
  void ComputeSatPosition(const SvOrbitRec& orbit, double tk, double& x, double& y,
                          double& z) const;
  bool SlotUsable(int prn) const;
  const SvOrbitRec& Slot(int prn) const { return slots_[prn]; }
  void StationEcef(double& x, double& y, double& z) const {
    x = stationX_;
    y = stationY_;
    z = stationZ_;
  }

  // The visibility window's location label, written by SetStation when set.
  std::function<void(const std::string&)> locationSink;

  // Azimuth and elevation of a line of sight (dx, dy, dz) from a station with the given
  // latitude and longitude sines and cosines.
  static void LocalAzEl(double dx, double dy, double dz, double sinLat, double cosLat,
                        double sinLon, double cosLon, double& azimuthDeg, double& elevationDeg);

 private:
  void ComputeAzEl(const SvOrbitRec& orbit, int week, double secondsOfWeek, double& azimuthDeg,
                   double& elevationDeg) const;

  std::array<SvOrbitRec, kSlots> slots_{};
  std::array<std::int32_t, kSlots> enabled_{};
  double stationX_ = 0, stationY_ = 0, stationZ_ = 0;
  double latitude_ = 0, longitude_ = 0, height_ = 0;
  double cosLat_ = 1, cosLon_ = 1, sinLat_ = 0, sinLon_ = 0;
};
