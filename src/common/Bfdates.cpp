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

int BFileFirstEpoch(const std::vector<std::pair<int, double>>& first) {
  // How many of them, from the one at `from` on, are dated in their own weeks when it is
  // the first (those before it left out).
  const auto dated = [&](std::size_t from) {
    C_BFileEpochDater dater(first[from].first);
    long n = 0;
    for (std::size_t i = from; i < first.size(); ++i) {
      const auto& [week, timeOfWeek] = first[i];
      if (dater.WeekOf(timeOfWeek) != week) continue;
      dater.Take(week, timeOfWeek);
      ++n;
    }
    return n;
  };
  if (first.empty()) return 0;
  // Time goes forward: only an epoch later than one after it is out of place at the start.
  const std::int64_t start = BEpochKey(first[0].first, first[0].second);
  std::size_t best = 0;
  long most = dated(0);
  for (std::size_t i = 1; i < first.size(); ++i) {
    if (BEpochKey(first[i].first, first[i].second) >= start) continue;
    const long n = dated(i);
    if (n > most) {
      best = i;
      most = n;
    }
  }
  return static_cast<int>(best);
}

std::vector<bool> BFileEpochsApart(const std::vector<std::pair<int, double>>& epochs) {
  const std::size_t n = epochs.size();
  std::vector<bool> apart(n, false);
  if (n == 0) return apart;
  std::vector<std::int64_t> key(n);
  for (std::size_t i = 0; i < n; ++i) key[i] = BEpochKey(epochs[i].first, epochs[i].second);
  // The longest run in strict time order; of equally long ones, that of the earliest
  // epochs in the file (the first epochs date the B-file). From each epoch, the longest
  // run that starts there:
  std::vector<std::size_t> from(n);
  std::vector<std::int64_t> tails;  // negated keys, read backwards
  for (std::size_t i = n; i-- > 0;) {
    const auto at = std::lower_bound(tails.begin(), tails.end(), -key[i]);
    from[i] = static_cast<std::size_t>(at - tails.begin()) + 1;
    if (at == tails.end())
      tails.push_back(-key[i]);
    else
      *at = -key[i];
  }
  std::vector<bool> inRun(n, false);
  std::size_t need = tails.size();
  bool any = false;
  std::int64_t last = 0;
  for (std::size_t i = 0; i < n && need > 0; ++i) {
    if (from[i] == need && (!any || key[i] > last)) {
      inRun[i] = true;
      any = true;
      last = key[i];
      --need;
    }
  }
  constexpr std::int64_t kHalfWeekKey = 302400LL * 1000000LL;
  std::size_t firstInRun = 0;
  while (!inRun[firstInRun]) ++firstInRun;
  std::size_t near = firstInRun;
  for (std::size_t i = 0; i < n; ++i) {
    if (inRun[i]) {
      near = i;
      continue;
    }
    const std::int64_t d = key[i] - key[near];
    apart[i] = d > kHalfWeekKey || d < -kHalfWeekKey;
  }
  return apart;
}
