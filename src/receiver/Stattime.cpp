#include "receiver/Stattime.h"

#include <algorithm>

namespace stattime {

int FastPollIntervalMs(int turnTimeMs) {
  if (turnTimeMs > 200) return std::min(turnTimeMs + 800, 4000);
  return 1000;
}

int InfoPollIntervalMs(int turnTimeMs) {
  if (turnTimeMs > 200) return std::min(10 * turnTimeMs + 3000, 10000);
  return 5000;
}

double StalenessLimitS(int intervalMs, int turnTimeMs, long baud) {
  double t = (intervalMs + turnTimeMs) / 1000.0;
  if (baud <= 4800)
    t += 2.0;
  else if (baud <= 19200)
    t += 1.0;
  return t;
}

double AgeS(std::int64_t nowMs, std::int64_t stampMs) {
  if (stampMs < 0) return 1e30;
  return static_cast<double>(nowMs - stampMs) / 1000.0;
}

}  // namespace stattime
