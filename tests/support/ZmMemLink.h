#pragma once
// A ZModem line held in memory, for the engine's tests and its fuzz harness: the caller
// feeds what the peer "sends" and reads what the engine wrote. By default it takes every
// write whole and never has bytes pending; Configure makes it take writes in part and
// drain at a set rate, so that the short-write and drain paths are reached too.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/Clock.h"
#include "transfer/Zmodem.h"

namespace testsupport {

class ZmMemLink : public ZmLink {
 public:
  int BytesAvailable() override { return static_cast<int>(in.size()); }
  unsigned char ReadByte() override {
    if (in.empty()) return 0;
    unsigned char b = in.front();
    in.pop_front();
    return b;
  }
  int Write(const void* bytes, int count) override {
    Drain();
    const int take = writeLimit > 0 ? std::min(count, writeLimit) : count;
    if (keep) {
      const auto* p = static_cast<const std::uint8_t*>(bytes);
      out.insert(out.end(), p, p + take);
    }
    if (drainPerMs >= 0) queued += take;
    written += take;
    return take;
  }
  bool IsTransmitPending() override {
    Drain();
    return queued > 0;
  }
  void FlushInput() override { in.clear(); }
  int GetCharTime() override { return 1; }
  long GetBaudRate() override { return baud; }

  // From a byte W: low nibble the most bytes one write takes, in 16s (0: all); high nibble
  // the bytes the line sends a millisecond (0: a line that never drains).
  void Configure(std::uint8_t w) {
    writeLimit = (w & 15) * 16;
    drainPerMs = w >> 4;
    Drain();
  }

  void Feed(const std::vector<std::uint8_t>& bytes) { in.insert(in.end(), bytes.begin(), bytes.end()); }
  std::vector<std::uint8_t> TakeOut() {
    std::vector<std::uint8_t> r;
    r.swap(out);
    return r;
  }

  std::deque<std::uint8_t> in;
  std::vector<std::uint8_t> out;  // what the engine wrote, when keep
  bool keep = true;
  long written = 0;
  long baud = 115200;

 private:
  // Bytes leave the queue at the line's rate as the clock moves on.
  void Drain() {
    const std::int64_t now = plat::MonoMs();
    if (drainPerMs > 0) queued = std::max<long>(0, queued - (now - lastMs) * drainPerMs);
    if (drainPerMs < 0) queued = 0;
    lastMs = now;
  }
  int writeLimit = 0;   // 0: every byte at once
  int drainPerMs = -1;  // -1: never pending; 0: stalled
  long queued = 0;
  std::int64_t lastMs = 0;
};

}  // namespace testsupport
