#include "common/Alerts.h"

namespace alerts {

std::string Caption(const Program& program, int level, const std::string& name) {
  const char* what = level == Warning ? "Warning Condition" : level == Alert ? "ALERT Condition" : nullptr;
  if (!what) return "Alert Condition";
  return program.captionJoin ? name + program.captionJoin + what : std::string(what);
}

bool C_IndicatorAnimation::Visible(int picture, int level) {
  if (picture == Main) return true;
  if (picture == Warn) return level == Warning;
  if (picture == AlertPicture) return level == Alert;
  return picture >= FirstBall && picture < FirstBall + BallCount && level == Normal;
}

C_IndicatorAnimation::Tick C_IndicatorAnimation::OnTick() {
  Tick t;
  if (level_ != lastTickLevel_) {
    lastTickLevel_ = level_;
    step_ = phase_ = soundTick_ = 0;
    t.levelChanged = true;
  }
  if (level_ == Idle) {
    t.front = Main;
    t.stop = true;
    return t;
  }
  if (level_ == Normal) {
    // One turn of the globe every 3.6 s: frame n at step 2n, the plain logo at step 18.
    ++step_;
    if (step_ % 2 == 0 && step_ <= 16) t.front = FirstBall + step_ / 2 - 1;
    if (step_ >= 18) {
      t.front = Main;
      step_ = 0;
    }
  } else {
    // The picture shows 4 ticks, the plain logo 2 (a 1.2 s cycle).
    if (phase_ == 0) {
      if (step_ >= 3) {
        t.front = Main;
        phase_ = 1;
        step_ = 0;
      } else {
        ++step_;
      }
    } else if (++step_ >= 2) {
      t.front = level_ == Warning ? Warn : AlertPicture;
      phase_ = 0;
      step_ = 0;
    }
  }
  t.soundDue = soundTick_ % 20 == 0;
  ++soundTick_;
  return t;
}

}  // namespace alerts
