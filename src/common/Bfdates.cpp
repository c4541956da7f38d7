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
  std::vector<std::pair<int, double>> sorted = first;
  const auto mid = sorted.begin() + static_cast<long>((sorted.size() - 1) / 2);
  std::nth_element(sorted.begin(), mid, sorted.end());
  for (const auto& e : first)
    if (e.first <= mid->first) return e.first;
  return mid->first;
}
