#include "common/Bfdates.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kWeekSeconds = 604800.0;
constexpr double kHalfWeek = 302400.0;
}  // namespace

bool BEpochTimeUsable(double timeOfWeek) {
  return std::isfinite(timeOfWeek) && timeOfWeek >= 0 && timeOfWeek < kWeekSeconds;
}

std::int64_t BEpochKey(int week, double timeOfWeek) {
  return static_cast<std::int64_t>(week) * 604800000000LL + std::llround(timeOfWeek * 1e6);
}

int C_BFileEpochDater::WeekOf(double timeOfWeek) const {
  if (taken_ == 0) return firstWeek_;
  const int n = static_cast<int>(std::min<std::int64_t>(taken_, kRecent));
  Dated sorted[kRecent];
  std::copy(recent_, recent_ + n, sorted);
  // The lower middle: of two, the earlier, so that a first epoch out of place is the one
  // that stands apart.
  Dated* mid = sorted + (n - 1) / 2;
  std::nth_element(sorted, mid, sorted + n, [](const Dated& a, const Dated& b) {
    return a.week != b.week ? a.week < b.week : a.timeOfWeek < b.timeOfWeek;
  });
  return mid->week + (timeOfWeek - mid->timeOfWeek < -kHalfWeek ? 1 : 0);
}

void C_BFileEpochDater::Take(int week, double timeOfWeek) {
  recent_[taken_ % kRecent] = {week, timeOfWeek};
  ++taken_;
}

int BFileFirstWeek(const std::vector<std::pair<int, double>>& first) {
  if (first.empty()) return -1;
  const auto dated = [&](int firstWeek) {
    C_BFileEpochDater dater(firstWeek);
    long n = 0;
    for (const auto& [week, timeOfWeek] : first) {
      if (dater.WeekOf(timeOfWeek) != week) continue;
      dater.Take(week, timeOfWeek);
      ++n;
    }
    return n;
  };
  // Time goes forward: only an epoch of a later week than some after it is out of place
  // at the start, and is passed over when an earlier week dates more of them.
  int best = first.front().first;
  long most = dated(best);
  for (const auto& e : first) {
    if (e.first >= first.front().first) continue;
    const long n = dated(e.first);
    if (n > most) {
      best = e.first;
      most = n;
    }
  }
  return best;
}
