#pragma once
// One monotonic millisecond clock and one wall clock for the whole suite. Tests switch
// both to manual time so that time-outs, tick counts and ages run without sleeping.
#include <cstdint>
#include <ctime>

namespace plat {

// Milliseconds on the monotonic clock; never goes back.
std::int64_t MonoMs();

// Suspends the calling thread; under manual time it advances the clock instead.
void SleepMs(std::int64_t ms);

// Seconds since 1970 (UTC) on the wall clock.
std::time_t WallNow();

struct CalendarTime {
  int year = 0;    // full year, e.g. 2026
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int yday = 0;    // 1..366
};

CalendarTime LocalTimeOf(std::time_t t);
CalendarTime UtcTimeOf(std::time_t t);

namespace testclock {
// Manual monotonic time starting at startMs. SleepMs then advances it.
void Enable(std::int64_t startMs = 1000000);
void Disable();
bool Enabled();
void Advance(std::int64_t ms);
void Set(std::int64_t ms);
// Manual wall time (seconds since 1970); Clear returns to the system clock.
void SetWall(std::time_t t);
void ClearWall();
}  // namespace testclock

}  // namespace plat
