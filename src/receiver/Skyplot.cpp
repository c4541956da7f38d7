#include "receiver/Skyplot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/Diagnost.h"
#include "common/Gnsstime.h"

namespace skyplot {
namespace {

constexpr double kA = 6378137.0;
constexpr double kF = 0.00335281066474;
constexpr double kWeek = 604800.0;

bool NearZero(double v) { return std::fabs(v) <= 1e-9; }

bool ParserHasAlmanac(const Inputs& in, int prn) { return in.alm[prn].prn == prn; }

std::string LoadingText(int prn) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "Loading Almanac (%ld)", static_cast<long>(prn));
  return buf;
}

}  // namespace

double ChartRadius(double el) { return 90.0 - el; }

void CursorAzEl(double dx, double dy, double& az, double& el) {
  az = std::fabs(dy) < 0.0001 ? 0.0 : std::atan2(dx, dy) * 57.29577951308232;
  az = std::fmod(az, 360.0);
  if (az < 0) az += 360.0;
  el = std::max(0.0, 90.0 - 90.0 * std::sqrt(dx * dx + dy * dy));
}

GpsTime AddSeconds(GpsTime t, double s) {
  GpsTime r;
  AddSecondsToGpsTime(t.week, t.seconds, s, r.week, r.seconds);
  return r;
}

double Diff(GpsTime later, GpsTime earlier) {
  return (later.week - earlier.week) * kWeek + (later.seconds - earlier.seconds);
}

C_SkyPlot::C_SkyPlot() {
  storedStamp_.fill(-1);
  location_ = {"", 0, true};
  loading_ = {"Loading Almanacs...     ", 0, true};
}

void C_SkyPlot::Show(std::int64_t, const Queries& q, bool linkObjects) {
  predictor_.reset();
  tracked_.fill(false);
  for (auto& s : slots_) s = SlotState{};
  allLoaded_ = false;
  loading_ = {"Loading Almanacs ...     ", 1, true};
  lastAlmPrn_ = 0;
  positionAwaited_ = true;
  storedStamp_.fill(-1);
  StartInterval(500, posTimer_);
  StartInterval(500, chsTimer_);
  StartInterval(1, almTimer_);
  if (linkObjects) {
    lastAlmPrn_ = 1;
    if (q.dal) q.dal(1);
    loading_ = {LoadingText(1), 2, true};
    StartInterval(1010, almTimer_);
    if (q.pos) q.pos();
    StartInterval(2500, posTimer_);
    if (q.chs) q.chs();
    StartInterval(2500, chsTimer_);
  }
  StartInterval(100, refreshTimer_);
  location_ = {"Awaiting Visibility Data from Receiver", 1, true};
}

void C_SkyPlot::QueryAlmanac(int prn, std::int64_t, const Queries& q, int timerMs, bool ready,
                             int& newTimerMs) {
  lastAlmPrn_ = prn;
  if (q.dal) q.dal(prn);
  loading_ = {LoadingText(prn), 2, true};
  const int next = timerMs > 300 ? timerMs + 20 : 300;
  StartInterval(std::max(1010, next), almTimer_);
  if (ready) newTimerMs = 300;
}

bool C_SkyPlot::Tick(std::int64_t nowMs, GpsTime now, const Inputs& in, const Queries& q,
                     int& timerMs) {
  bool ready = true;
  const int timerAtEntry = timerMs;

  // Position.
  const double posAge = in.posStamp < 0 ? 1e30 : (nowMs - in.posStamp) / 1000.0;
  if (in.posStamp < 0) ready = false;
  if (in.posStamp < 0 || posAge > 30.0) {
    if (IntervalExpired(posTimer_)) {
      if (q.pos) q.pos();
      StartInterval(2500, posTimer_);
    }
  } else if (NearZero(in.pos.latitude) && NearZero(in.pos.longitude) &&
             NearZero(in.pos.value9[0])) {
    ready = false;
    if (IntervalExpired(posTimer_)) {
      positionAwaited_ = true;
      if (q.pos) q.pos();
      StartInterval(2500, posTimer_);
      location_ = {"Awaiting Valid Receiver Position", 1, true};
    }
  }

  // Channels.
  const double chsAge = in.chsStamp < 0 ? 1e30 : (nowMs - in.chsStamp) / 1000.0;
  if (in.chsStamp < 0) ready = false;
  if ((in.chsStamp < 0 || chsAge > 24.0) && IntervalExpired(chsTimer_)) {
    if (q.chs) q.chs();
    StartInterval(2500, chsTimer_);
  }

  // Almanacs.
  bool anyAlmanac = false;
  for (int p = 1; p <= kAlmanacs; ++p) anyAlmanac = anyAlmanac || ParserHasAlmanac(in, p);
  if (!anyAlmanac) {
    if (IntervalExpired(almTimer_)) {
      const int prn = lastAlmPrn_ >= kAlmanacs ? 1 : lastAlmPrn_ + 1;
      QueryAlmanac(prn, nowMs, q, timerAtEntry, ready, timerMs);
    }
    ready = false;
  }
  if (IntervalExpired(almTimer_)) {
    for (int k = 1; k <= kAlmanacs; ++k) {
      const int prn = (lastAlmPrn_ + k - 1) % kAlmanacs + 1;
      const double age =
          storedStamp_[prn] < 0 ? 86400.0 : (nowMs - storedStamp_[prn]) / 1000.0;
      const double limit = ParserHasAlmanac(in, prn) ? 720.0 : 180.0;
      if (age > limit) {
        QueryAlmanac(prn, nowMs, q, timerAtEntry, ready, timerMs);
        break;
      }
    }
  }
  if (!ready) return false;

  location_.colour = 0;
  double lat = in.pos.latitude, lon = in.pos.longitude, h = in.pos.value9[0];
  double x = 0, y = 0, z = 0;
  GeodeticEcefConvert(1, kA, kF, lat, lon, h, x, y, z);

  // Tracked satellites: only a tracked L1 C/A signal counts.
  bool changed = false;
  std::array<bool, kSlots + 1> tracked{};
  const int channels = std::min<int>(in.chs.satCount, 12);
  for (int c = 0; c < channels; ++c) {
    const int prn = in.chs.prn[c];
    if (prn < 1 || prn > 66) {
      if (prn != 0)
        DiagPrintf(100, 100, true, "Visibility: channel %d PRN %d out of range, skipped\n", c + 1,
                   prn);
      continue;
    }
    if (in.chs.signalCount >= 1 && in.chs.sigValueA[c][0] == 2) tracked[prn] = true;
  }
  if (tracked != tracked_) {
    tracked_ = tracked;
    changed = true;
  }

  GpsTime start = AddSeconds(now, -3600.0), end = AddSeconds(now, 3600.0);
  auto setStation = [&] {
    predictor_->SetStation(" ", in.pos.latitude, in.pos.longitude, in.pos.value9[0]);
    stationX_ = x;
    stationY_ = y;
    stationZ_ = z;
  };
  if (!predictor_) {
    predictor_ = std::make_unique<C_SVPredictions>();
    predictor_->locationSink = [this](const std::string& t) { location_.text = t; };
    setStation();
    start_ = start;
    end_ = end;
    step_ = 900;
    positionAwaited_ = true;
    PresentState(now);
    AllTracks();
    changed = true;
  } else {
    const double moved = std::sqrt((x - stationX_) * (x - stationX_) +
                                   (y - stationY_) * (y - stationY_) +
                                   (z - stationZ_) * (z - stationZ_));
    if (moved >= 200.0 || positionAwaited_) {
      setStation();
      positionAwaited_ = false;
      changed = true;
    }
  }

  if (!changed) {
    for (int p = 1; p <= kAlmanacs; ++p)
      if (in.almStamp[p] != storedStamp_[p]) changed = true;
    if (!changed) {
      allLoaded_ = true;
      for (int p = 1; p <= kAlmanacs; ++p)
        if (storedStamp_[p] == -1) allLoaded_ = false;
      if (allLoaded_) {
        loading_.visible = false;
        timerMs = 5000;
      }
    }
  }

  auto storeAlmanacs = [&] {
    for (int p = 1; p <= kAlmanacs; ++p) {
      storedStamp_[p] = in.almStamp[p];
      if (ParserHasAlmanac(in, p)) predictor_->StoreAlmanac(p, in.alm[p]);
    }
  };
  if (changed) {
    storeAlmanacs();
    SetTimeWindow(start, end, 900, now);
    StartInterval(100, refreshTimer_);
    return true;
  }
  bool redrawn = false;
  if (IntervalExpired(refreshTimer_)) {
    StartInterval(15000, refreshTimer_);
    const double length = Diff(end_, start_);
    const double ahead = Diff(end_, now);
    if (length > 0.1 && ahead > 0.1 && ahead / length < 0.4) {
      const double l = std::round(length);
      const double half = std::trunc(l / 2);
      SetTimeWindow(AddSeconds(now, -half), AddSeconds(now, half), step_, now);
    } else {
      PresentState(now);
    }
    redrawn = true;
  }
  storeAlmanacs();
  return redrawn;
}

void C_SkyPlot::SetTimeWindow(GpsTime start, GpsTime end, double stepS, GpsTime now) {
  start_ = start;
  end_ = end;
  step_ = stepS;
  ++fullRedraws_;
  for (auto& s : slots_) s.track.clear();
  PresentState(now);
  AllTracks();
}

void C_SkyPlot::PresentState(GpsTime now) {
  if (!predictor_) return;
  for (int i = 1; i < kSlots; ++i) {
    SlotState& s = slots_[i];
    double az = 0, el = -80;
    const bool ok = predictor_->PredictAzEl(i, now.week, now.seconds, az, el);
    const bool wasVisible = s.visible;
    s.visible = ok && el > 0;
    s.tracked = s.visible && tracked_[i];
    s.azimuth = az;
    s.elevation = el;
    if (!s.visible) {
      s.track.clear();
      s.hasEndMark = false;
    } else if (!wasVisible && s.track.empty() && fullRedraws_ > 0) {
      // A satellite that has just risen gets its own track without a full redraw.
      OneTrack(i);
    }
  }
}

void C_SkyPlot::OneTrack(int i) {
  SlotState& s = slots_[i];
  s.track.clear();
  s.hasEndMark = false;
  if (!s.visible) return;
  for (GpsTime t = start_; Diff(end_, t) > 0.1; t = AddSeconds(t, step_)) {
    double a = 0, e = 0;
    if (!predictor_->PredictAzEl(i, t.week, t.seconds, a, e)) break;
    if (e >= 0) {
      s.track.push_back({a, e});
      s.hasEndMark = true;
      s.endMark = {a, e};
    }
  }
}

void C_SkyPlot::AllTracks() {
  if (!predictor_ || Diff(end_, start_) < -0.1) return;
  for (int i = 1; i < kSlots; ++i) OneTrack(i);
}

}  // namespace skyplot
