#pragma once
// What the receiver status windows share: their polling cadence and the age at which a
// decoded record counts as stale, both derived from the link's turn-around time.
#include <cstdint>

namespace stattime {

// Position and tracking windows: 1000 ms, or turn time + 800 ms above a 200 ms turn time,
// at most 4000 ms.
int FastPollIntervalMs(int turnTimeMs);
// Receiver information window: 5000 ms, or 10 x turn time + 3000 ms above 200 ms, at most
// 10000 ms.
int InfoPollIntervalMs(int turnTimeMs);
// Seconds after which a record is asked for again.
double StalenessLimitS(int intervalMs, int turnTimeMs, long baud);
// Age in seconds of a record stamped at stampMs (monotonic ms); huge when never received.
double AgeS(std::int64_t nowMs, std::int64_t stampMs);

}  // namespace stattime
