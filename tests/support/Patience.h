#pragma once
// How long a test waits for a peer (a simulated receiver, sz/rz, an FTP server, a program of
// the suite) to do something before it calls the wait failed.
//
// A wait ends as soon as the peer has done it, so a quiet machine never waits out a limit; the
// limit only decides how long a real failure takes to show. The limits written in the tests are
// what a quiet machine needs; WideMs stretches them for an instrumented build on a machine whose
// load is far above its cores. SUITE_TEST_PATIENCE (a whole factor, 1 and up) overrides the
// stretch, e.g. 1 to see quickly whether a wait still has a margin on a quiet machine.
//
// Only a wait for something to happen goes through WideMs: a wait that checks that nothing
// happens for a while, or lets time pass on purpose, keeps its own length.
#include <cstdint>
#include <cstdlib>

namespace testsupport {

inline int Patience() {
  static const int factor = [] {
    const char* v = std::getenv("SUITE_TEST_PATIENCE");
    const long n = v ? std::strtol(v, nullptr, 10) : 0;
    return n >= 1 && n <= 1000 ? static_cast<int>(n) : 10;
  }();
  return factor;
}

inline int WideMs(std::int64_t ms) {
  const std::int64_t wide = ms * Patience();
  return wide > 3600000 ? 3600000 : static_cast<int>(wide);
}

// A count of polls a fixed time apart, stretched as WideMs stretches a time.
inline int WideTries(int tries) { return WideMs(tries); }

inline double WideSeconds(double seconds) { return seconds * Patience(); }

}  // namespace testsupport
