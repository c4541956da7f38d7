#pragma once
// A serial line between two descriptors, pumped on a thread: optionally throttled to a byte
// rate (as a UART would send them) and noisy (bytes flipped or dropped at a given rate,
// each direction with its own seeded generator, so that a run's noise depends only on the
// bytes each side sends). The pace follows a line clock of its own: each byte leaves one
// byte time after the one before it, so a pump thread that wakes late on a busy machine
// delivers what the line would have carried meanwhile instead of losing the time.
#include <atomic>
#include <cstdint>
#include <thread>

namespace zmrelay {

class Relay {
 public:
  struct Options {
    long bytesPerSecond = 0;   // 0: as fast as the descriptors go
    double errorRate = 0;      // per byte: flipped (one bit) or dropped
    int noiseOneIn = 0;        // the same as errorRate = 1.0 / noiseOneIn
    double flipShare = 0.5;    // of the damaged bytes, the part flipped; the rest is dropped
    unsigned seed = 1;
  };
  Relay(int fdA, int fdB, Options o);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;
  void Stop();
  // A cut cable: nothing passes until Reconnect.
  void Cut(bool cut) { cut_ = cut; }
  std::atomic<long> flipped{0};
  std::atomic<long> dropped{0};
  // Bytes delivered: [0] from A to B, [1] from B to A.
  std::atomic<long> delivered[2] = {0, 0};

 private:
  void Run();
  int a_, b_;
  Options o_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> cut_{false};
  std::thread thread_;
};

}  // namespace zmrelay
