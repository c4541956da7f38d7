#pragma once
// A serial line between two descriptors, pumped on a thread: optionally throttled to a byte
// rate (as a UART would send them) and noisy (bytes flipped or dropped at a given rate,
// each direction with its own seeded generator, so that a run's noise depends only on the
// bytes each side sends).
#include <atomic>
#include <cstdint>
#include <thread>

namespace zmrelay {

class Relay {
 public:
  struct Options {
    long bytesPerSecond = 0;   // 0: as fast as the descriptors go
    double errorRate = 0;      // per byte: half flipped (one bit), half dropped
    int noiseOneIn = 0;        // the same as errorRate = 1.0 / noiseOneIn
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
