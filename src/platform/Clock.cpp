#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace plat {
namespace {
std::atomic<bool> g_manual{false};
std::atomic<std::int64_t> g_manualMs{0};
std::atomic<bool> g_manualWall{false};
std::atomic<std::int64_t> g_wall{0};

CalendarTime FromTm(const std::tm& tm) {
  CalendarTime c;
  c.year = tm.tm_year + 1900;
  c.month = tm.tm_mon + 1;
  c.day = tm.tm_mday;
  c.hour = tm.tm_hour;
  c.minute = tm.tm_min;
  c.second = tm.tm_sec;
  c.yday = tm.tm_yday + 1;
  return c;
}
}  // namespace

std::int64_t MonoMs() {
  if (g_manual.load()) return g_manualMs.load();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SleepMs(std::int64_t ms) {
  if (ms <= 0) return;
  if (g_manual.load()) {
    g_manualMs.fetch_add(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::time_t WallNow() {
  if (g_manualWall.load()) return static_cast<std::time_t>(g_wall.load());
  return std::time(nullptr);
}

CalendarTime LocalTimeOf(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return FromTm(tm);
}

CalendarTime UtcTimeOf(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  return FromTm(tm);
}

namespace testclock {
void Enable(std::int64_t startMs) {
  g_manualMs.store(startMs);
  g_manual.store(true);
}
void Disable() { g_manual.store(false); }
bool Enabled() { return g_manual.load(); }
void Advance(std::int64_t ms) { g_manualMs.fetch_add(ms); }
void Set(std::int64_t ms) { g_manualMs.store(ms); }
void SetWall(std::time_t t) {
  g_wall.store(static_cast<std::int64_t>(t));
  g_manualWall.store(true);
}
void ClearWall() { g_manualWall.store(false); }
}  // namespace testclock

}  // namespace plat
