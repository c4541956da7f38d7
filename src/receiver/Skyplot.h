#pragma once
// The satellite visibility window without the window: what it asks the receiver for and
// when, which satellites it shows where, and the tracks of the two-hour window around now.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Utility.h"
#include "link/Rxdecrecs.h"
#include "receiver/Svvisprd.h"

namespace skyplot {

inline constexpr int kSlots = 66;
inline constexpr int kAlmanacs = 32;

// Sky to chart: the chart's angle is the azimuth (clockwise from north at the top), its
// radius the zenith distance.
double ChartRadius(double elevationDeg);
// Cursor read-out from the offsets of the pointer to the horizon circle's centre, as
// fractions of its radii (dy positive up).
void CursorAzEl(double dx, double dy, double& azimuthDeg, double& elevationDeg);

struct GpsTime {
  int week = 0;
  double seconds = 0;
};
GpsTime AddSeconds(GpsTime t, double s);
double Diff(GpsTime later, GpsTime earlier);  // seconds, whole weeks included

// The parser's records as one tick reads them (stamps -1 when never decoded).
struct Inputs {
  std::int64_t posStamp = -1;
  PosReplyRec pos{};
  std::int64_t chsStamp = -1;
  ChsReplyRec chs{};
  std::array<std::int64_t, kAlmanacs + 1> almStamp{};  // index = PRN
  std::array<DalReplyRec, kAlmanacs + 1> alm{};
};

// The queries the window sends itself (not through the request manager).
struct Queries {
  std::function<void()> pos, chs;
  std::function<void(int prn)> dal;
};

struct TrackPoint {
  double azimuth, elevation;
};
struct SlotState {
  bool visible = false, tracked = false;
  double azimuth = 0, elevation = 0;
  std::vector<TrackPoint> track;
  bool hasEndMark = false;
  TrackPoint endMark{0, 0};
};

// Labels the window shows; colours: 0 normal, 1 red on white, 2 black on yellow.
struct LabelText {
  std::string text;
  int colour = 0;
  bool visible = true;
};

class C_SkyPlot {
 public:
  C_SkyPlot();

  // Show: the first DAL, POS and CHS queries go out at once.
  void Show(std::int64_t nowMs, const Queries& q, bool linkObjects);
  // One update tick. timerMs is the update timer's interval, which the tick may change.
  // Returns true when the plot was redrawn (tracks or present marks changed).
  bool Tick(std::int64_t nowMs, GpsTime now, const Inputs& in, const Queries& q, int& timerMs);

  bool PlotReady() const { return predictor_ != nullptr; }
  const SlotState& Slot(int prn) const { return slots_[prn]; }
  const LabelText& Location() const { return location_; }
  const LabelText& Loading() const { return loading_; }
  GpsTime WindowStart() const { return start_; }
  GpsTime WindowEnd() const { return end_; }
  int FullRedraws() const { return fullRedraws_; }
  const C_SVPredictions* Predictor() const { return predictor_.get(); }

  // A full redraw of the window [start, end] at the given step.
  void SetTimeWindow(GpsTime start, GpsTime end, double stepS, GpsTime now);

 private:
  void PresentState(GpsTime now);
  void AllTracks();
  void OneTrack(int prn);
  void QueryAlmanac(int prn, std::int64_t nowMs, const Queries& q, int timerMs, bool ready,
                    int& newTimerMs);

  std::unique_ptr<C_SVPredictions> predictor_;
  std::array<SlotState, kSlots> slots_{};
  std::array<bool, kSlots + 1> tracked_{};
  std::array<std::int64_t, kAlmanacs + 1> storedStamp_{};
  double stationX_ = 0, stationY_ = 0, stationZ_ = 0;
  bool positionAwaited_ = true;
  bool allLoaded_ = false;
  int lastAlmPrn_ = 0;
  IntervalTimerRec posTimer_, chsTimer_, almTimer_, refreshTimer_;
  GpsTime start_, end_;
  double step_ = 900;
  LabelText location_, loading_;
  int fullRedraws_ = 0;
};

}  // namespace skyplot
