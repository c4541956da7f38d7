#include "sim/zmrelay/Relay.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace zmrelay {

Relay::Relay(int fdA, int fdB, Options o) : a_(fdA), b_(fdB), o_(o) {
  thread_ = std::thread([this] { Run(); });
}

Relay::~Relay() { Stop(); }

void Relay::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void Relay::Run() {
  using Clock = std::chrono::steady_clock;
  struct Dir {
    int from, to;
    std::vector<std::uint8_t> q;
    std::vector<Clock::time_point> due;  // when each queued byte has left the line
    std::size_t head = 0;
    Clock::time_point lineFree{};        // when the line has sent the last queued byte
    std::atomic<long>* count;
    std::mt19937 rng;
  } dirs[2] = {{a_, b_, {}, {}, 0, {}, &delivered[0], std::mt19937(o_.seed)},
               {b_, a_, {}, {}, 0, {}, &delivered[1], std::mt19937(o_.seed * 7919u + 1u)}};
  double rate = o_.errorRate > 0 ? o_.errorRate : o_.noiseOneIn > 0 ? 1.0 / o_.noiseOneIn : 0;
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  const bool paced = o_.bytesPerSecond > 0;
  const auto byteTime = paced ? std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(1.0 / o_.bytesPerSecond))
                              : Clock::duration::zero();
  // A paced line holds what a USB serial adapter's transmit FIFO would (256 bytes, 22 ms at
  // 115200 bit/s); the descriptors' own queues stay the driver's.
  const std::size_t kHold = paced ? 256 : 65536;
  while (!stop_) {
    bool idle = true;
    for (auto& d : dirs) {
      if (cut_) {
        // A cut cable: what is sent is lost.
        std::uint8_t tmp[4096];
        while (::read(d.from, tmp, sizeof tmp) > 0) {
        }
        d.q.clear();
        d.due.clear();
        d.head = 0;
        continue;
      }
      auto now = Clock::now();
      if (d.q.size() - d.head < kHold) {
        std::uint8_t tmp[4096];
        std::size_t room = kHold - (d.q.size() - d.head);
        ssize_t n = ::read(d.from, tmp, std::min(room, sizeof tmp));
        if (n > 0) {
          idle = false;
          // An idle line cannot save up time.
          if (d.lineFree < now) d.lineFree = now;
          for (ssize_t i = 0; i < n; ++i) {
            std::uint8_t c = tmp[i];
            if (rate > 0 && uni(d.rng) < rate) {
              if (uni(d.rng) >= o_.flipShare) {
                ++dropped;
                continue;
              }
              c ^= static_cast<std::uint8_t>(1u << (d.rng() % 8));
              ++flipped;
            }
            d.lineFree += byteTime;
            d.q.push_back(c);
            d.due.push_back(d.lineFree);
          }
        }
      }
      std::size_t pending = d.q.size() - d.head;
      if (pending == 0) continue;
      std::size_t allow = pending;
      if (paced) {
        // The bytes whose time on the line is over.
        auto first = d.due.begin() + static_cast<std::ptrdiff_t>(d.head);
        allow = static_cast<std::size_t>(std::upper_bound(first, d.due.end(), now) - first);
      }
      if (allow == 0) continue;
      ssize_t w = ::write(d.to, d.q.data() + d.head, allow);
      if (w > 0) {
        idle = false;
        d.head += static_cast<std::size_t>(w);
        *d.count += static_cast<long>(w);
        if (d.head == d.q.size()) {
          d.q.clear();
          d.due.clear();
          d.head = 0;
        }
      }
    }
    if (paced) {
      // A paced line: wake within half a millisecond to deliver, and at once when a side
      // writes while its FIFO has room, as a UART takes a byte the moment it is written.
      // (A pseudo-terminal still loses what a program writes and then flushes before the
      // relay has read it: sz's closing "OO". The benchmarks put lrzsz on sockets.)
      pollfd pf[2];
      nfds_t n = 0;
      for (auto& d : dirs)
        if (d.q.size() - d.head < kHold) pf[n++] = {d.from, POLLIN, 0};
      timespec ts{0, 500000};
      bool hungUp = false;
      if (::ppoll(pf, n, &ts, nullptr) > 0)
        for (nfds_t i = 0; i < n; ++i)
          if ((pf[i].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(pf[i].revents & POLLIN)) hungUp = true;
      // A side that has gone away reports itself at once: do not spin on it.
      if (hungUp) std::this_thread::sleep_for(std::chrono::microseconds(500));
    } else if (idle) {
      pollfd pf[2] = {{a_, POLLIN, 0}, {b_, POLLIN, 0}};
      ::poll(pf, 2, 1);
    }
  }
}

}  // namespace zmrelay
