// folders: transfer link manager common platform
// Peer bytes into the ZModem engine's poll loop, in both directions: the first input byte
// picks a download (with or without resume and growth) or an upload and the time that
// passes between polls; the rest arrives in chunks (each chunk's first byte gives its
// length) between polls, so that headers and sub-packets split anywhere. Whatever the
// peer sends, the engine must stay inside its buffers and end or keep going cleanly.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "platform/Clock.h"
#include "transfer/Zmodem.h"

namespace {

class FeedLink : public ZmLink {
 public:
  int BytesAvailable() override { return static_cast<int>(in.size()); }
  unsigned char ReadByte() override {
    if (in.empty()) return 0;
    unsigned char b = in.front();
    in.pop_front();
    return b;
  }
  int Write(const void*, int count) override {
    written += count;
    return count;
  }
  bool IsTransmitPending() override { return false; }
  void FlushInput() override { in.clear(); }
  int GetCharTime() override { return 1; }
  long GetBaudRate() override { return baud; }
  std::deque<std::uint8_t> in;
  long written = 0;
  long baud = 115200;
};

std::string ScratchPath(const char* what) {
  return "/tmp/fuzz_zmodem." + std::to_string(::getpid()) + "." + what;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    plat::testclock::Enable();
    // An upload source with bytes that need escapes.
    std::FILE* f = std::fopen(ScratchPath("src").c_str(), "wb");
    if (f) {
      for (int i = 0; i < 5000; ++i) std::fputc((i * 37) & 0xFF, f);
      std::fclose(f);
    }
    return true;
  }();
  (void)once;
  if (size < 1) return 0;
  const std::uint8_t mode = data[0];
  const int stepMs = 1 + (mode >> 4) * 50;  // up to 751 ms between polls
  FeedLink link;
  link.baud = (mode & 8) ? 2400 : 115200;
  C_ZModem zm(true, &link, 9);
  zm.SetTimeouts(5, 5, 1);
  const std::string local = ScratchPath("dst");
  bool upload = mode & 1;
  int started;
  if (upload) {
    started = zm.StartSend("C:\\FW\\RKCODE.BIN", ScratchPath("src").c_str(), (mode & 2) != 0);
    zm.SetSubpacketLength(100 + (mode & 0x30) * 10);
    zm.SetWindow(5);
  } else {
    if (mode & 2) {
      std::FILE* f = std::fopen(local.c_str(), "wb");
      if (f) {
        std::fputs("partial content", f);
        std::fclose(f);
      }
    }
    started = zm.StartReceive("U", local.c_str(), (mode & 2) != 0, 15, 0x1234, (mode & 4) != 0);
  }
  if (!started) return 0;
  std::size_t i = 1;
  for (int polls = 0; polls < 4000; ++polls) {
    if (i < size) {
      std::size_t n = std::min<std::size_t>(1 + data[i] % 128, size - i - 1);
      link.in.insert(link.in.end(), data + i + 1, data + i + 1 + n);
      i += n + 1;
    }
    int st = zm.Poll();
    ZmProgressRec p;
    zm.GetProgress(&p);
    const char* lines[C_ZModemTxtStat::kLineCount];
    int count = 0;
    zm.TakeUserLog(lines, &count);
    zm.TakeDebugLog(lines, &count);
    if (st & kZmFinalBits) break;
    if (i >= size && link.in.empty()) plat::testclock::Advance(1000);  // let time-outs run
    plat::testclock::Advance(stepMs);
  }
  return 0;
}
