#pragma once
// A ZModem line held in memory, for the engine's tests and its fuzz harness: the caller
// feeds what the peer "sends" and reads what the engine wrote. By default it takes every
// write whole and never has bytes pending; Configure makes it take writes in part and
// drain at a set rate, so that the short-write and drain paths are reached too.
//
// ModelUart makes it a UART in front of a receiver: writes go into an output queue of a
// set size, the queue drains at the line rate as the clock moves on, and only what has
// drained reaches `out`. Hold stops the line for a while: CTS down at once, or a receiver
// that stops reading once its own buffer of `takes` bytes is full (those reach `out` when
// it reads again). What is queued waits, and drains at the line rate afterwards.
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
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    if (uartBytesPerMs_ > 0) {
      const int room = std::max(0, uartQueueSize_ - static_cast<int>(uartQueue_.size()));
      const int take = std::min(count, room);
      uartQueue_.insert(uartQueue_.end(), p, p + take);
      written += take;
      return take;
    }
    const int take = writeLimit > 0 ? std::min(count, writeLimit) : count;
    if (keep) out.insert(out.end(), p, p + take);
    if (drainPerMs >= 0) queued += take;
    written += take;
    return take;
  }
  bool IsTransmitPending() override { return OutputQueued() > 0; }
  long OutputQueued() override {
    Drain();
    return uartBytesPerMs_ > 0 ? static_cast<long>(uartQueue_.size()) : queued;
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

  // A UART of `queueSize` bytes at the link's baud rate (10 bits a character).
  void ModelUart(int queueSize) {
    Drain();
    uartQueueSize_ = queueSize;
    uartBytesPerMs_ = static_cast<double>(baud) / 10000.0;
    credit_ = 0;
  }
  // From now for ms milliseconds the line takes `takes` bytes more at most.
  void Hold(std::int64_t ms, long takes = 0) {
    Drain();
    holdFrom_ = plat::MonoMs();
    holdUntil_ = holdFrom_ + ms;
    holdTakes_ = takes;
  }
  bool Holding() const { return plat::MonoMs() < holdUntil_; }

  void Feed(const std::vector<std::uint8_t>& bytes) { in.insert(in.end(), bytes.begin(), bytes.end()); }
  std::vector<std::uint8_t> TakeOut() {
    Drain();
    std::vector<std::uint8_t> r;
    r.swap(out);
    return r;
  }

  std::deque<std::uint8_t> in;
  std::vector<std::uint8_t> out;  // what the engine wrote (a UART: what has left the line), when keep
  bool keep = true;
  long written = 0;
  long baud = 115200;

 private:
  // Bytes leave the queue at the line's rate as the clock moves on, except while held.
  void Drain() {
    const std::int64_t now = plat::MonoMs();
    if (uartBytesPerMs_ > 0) {
      for (std::int64_t t = lastMs; t < now; ++t) {
        const bool held = t >= holdFrom_ && t < holdUntil_;
        if (!held && !far_.empty()) {
          if (keep) out.insert(out.end(), far_.begin(), far_.end());
          far_.clear();
        }
        if (uartQueue_.empty()) break;
        credit_ += uartBytesPerMs_;
        while (credit_ >= 1.0 && !uartQueue_.empty()) {
          if (held && holdTakes_ <= 0) {
            credit_ = 0;
            break;
          }
          if (held) {
            --holdTakes_;
            far_.push_back(uartQueue_.front());
          } else if (keep) {
            out.push_back(uartQueue_.front());
          }
          uartQueue_.pop_front();
          credit_ -= 1.0;
        }
      }
      if (now >= holdUntil_ && !far_.empty()) {
        if (keep) out.insert(out.end(), far_.begin(), far_.end());
        far_.clear();
      }
      if (uartQueue_.empty()) credit_ = 0;
    }
    if (drainPerMs > 0) queued = std::max<long>(0, queued - (now - lastMs) * drainPerMs);
    if (drainPerMs < 0) queued = 0;
    lastMs = now;
  }
  int writeLimit = 0;   // 0: every byte at once
  int drainPerMs = -1;  // -1: never pending; 0: stalled
  long queued = 0;
  std::int64_t lastMs = 0;
  // The UART model.
  int uartQueueSize_ = 0;
  double uartBytesPerMs_ = 0;
  double credit_ = 0;
  std::deque<std::uint8_t> uartQueue_;
  std::vector<std::uint8_t> far_;  // taken by a receiver that does not read them yet
  std::int64_t holdFrom_ = 0, holdUntil_ = 0;
  long holdTakes_ = 0;
};

}  // namespace testsupport
