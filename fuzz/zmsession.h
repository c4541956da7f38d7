#pragma once
// One fuzzed ZModem session, shared by the fuzz target and the seed generator so that a
// recorded seed replays as it was recorded. Input: a mode byte, then one step per poll:
// a byte L (L & 0x7F peer bytes follow; with L & 0x80 a byte W comes first and sets how the
// link takes writes from then on: low nibble the most bytes one write takes, in 16s, 0 for
// all; high nibble the bytes the line sends a millisecond, 0 for a line that never drains).
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "support/ZmMemLink.h"
#include "transfer/Zmodem.h"

namespace zmfuzz {

// The harness's line: the test line, keeping nothing of what the engine writes unless asked.
using FeedLink = testsupport::ZmMemLink;

inline std::string ScratchPath(const char* what) {
  return "/tmp/fuzz_zmodem." + std::to_string(::getpid()) + "." + what;
}

// The upload source: 5000 bytes with bytes that need escapes.
inline std::uint8_t SourceByte(int i) { return static_cast<std::uint8_t>((i * 37) & 0xFF); }
inline constexpr int kSourceSize = 5000;
// What a resumed download finds on disk.
inline constexpr const char* kPartial = "partial content";

class Session {
 public:
  // mode: bit 0 upload, bit 1 resume (download) or the sender's resume flag (upload),
  // bit 2 growth allowed, bit 3 a 2400-baud line, bits 4..7 the time between polls.
  explicit Session(std::uint8_t mode) : zm_(true, &link, 9), stepMs_(1 + (mode >> 4) * 50) {
    static bool once = [] {
      plat::testclock::Enable();
      std::FILE* f = std::fopen(ScratchPath("src").c_str(), "wb");
      if (f) {
        for (int i = 0; i < kSourceSize; ++i) std::fputc(SourceByte(i), f);
        std::fclose(f);
      }
      return true;
    }();
    (void)once;
    link.keep = false;
    link.baud = (mode & 8) ? 2400 : 115200;
    zm_.SetTimeouts(5, 5, 1);
    const std::string local = ScratchPath("dst");
    if (mode & 1) {
      started_ = zm_.StartSend("C:\\FW\\RKCODE.BIN", ScratchPath("src").c_str(), (mode & 2) != 0);
      zm_.SetSubpacketLength(100 + (mode & 0x30) * 10);
      zm_.SetWindow(5);
    } else {
      if (mode & 2) {
        std::FILE* f = std::fopen(local.c_str(), "wb");
        if (f) {
          std::fputs(kPartial, f);
          std::fclose(f);
        }
      }
      started_ = zm_.StartReceive("U", local.c_str(), (mode & 2) != 0, 15, 0x1234, (mode & 4) != 0);
    }
  }

  bool Started() const { return started_ != 0; }
  int Status() const { return status_; }

  // One poll with the peer's bytes for it; true once the session has ended. idle: the peer
  // has nothing more to say, so time-outs are let run.
  bool Poll(const std::uint8_t* peer, std::size_t n, bool idle) {
    link.in.insert(link.in.end(), peer, peer + n);
    const int st = status_ = zm_.Poll();
    ZmProgressRec p;
    zm_.GetProgress(&p);
    const char* lines[C_ZModemTxtStat::kLineCount];
    int count = 0;
    zm_.TakeUserLog(lines, &count);
    if (log)
      for (int k = 0; k < count; ++k) log->push_back(lines[k]);
    zm_.TakeDebugLog(lines, &count);
    if (st & kZmFinalBits) return true;
    if (idle && link.in.empty()) plat::testclock::Advance(1000);
    plat::testclock::Advance(stepMs_);
    return false;
  }

  FeedLink link;
  std::vector<std::string>* log = nullptr;  // the engine's user log lines, when set

 private:
  C_ZModem zm_;
  int stepMs_;
  int started_ = 0;
  int status_ = 0;
};

// The fuzz target's run of one input; the engine's last status (0: it did not start).
inline int Replay(const std::uint8_t* data, std::size_t size, std::vector<std::string>* log = nullptr) {
  if (size < 1) return 0;
  Session s(data[0]);
  s.log = log;
  if (!s.Started()) return 0;
  std::size_t i = 1;
  for (int polls = 0; polls < 4000; ++polls) {
    const std::uint8_t* chunk = nullptr;
    std::size_t n = 0;
    if (i < size) {
      const std::uint8_t l = data[i++];
      if ((l & 0x80) && i < size) s.link.Configure(data[i++]);
      n = std::min<std::size_t>(l & 0x7F, size - i);
      chunk = data + i;
      i += n;
    }
    if (s.Poll(chunk, n, i >= size)) break;
  }
  return s.Status();
}

}  // namespace zmfuzz
