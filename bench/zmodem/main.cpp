// Payload throughput of 1 MiB of random data over a 115200 bit/s line (11,520 bytes/s):
// our download from sz, our upload to rz, and sz to rz, side by side in one run.
//   bench_zmodem [--size BYTES] [--parallel]
// One transfer after the other by default: run in parallel on a small machine, lrzsz's
// own pair sometimes stalls for one of its 30 s time-outs, which says nothing of its speed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/Clock.h"
#include "transfer/ZmTestSupport.h"

using namespace zmtest;
namespace fs = std::filesystem;

namespace {

constexpr long kLineBytesPerSecond = 11520;

struct Result {
  const char* name;
  bool ok = false;
  double seconds = 0;      // sender started to file complete, handshakes included
  double dataSeconds = 0;  // from the first 16 KiB on the line to the end
  double dataShare = 0;    // the part of the line bytes sent in that time
};


// Times the data phase on the relay: from the moment 16 KiB have gone from the sender
// towards the receiver until the run ends, and the share of the line bytes sent in it.
class DataPhase {
 public:
  DataPhase(Relay& relay, int direction, Result* r) : relay_(relay), dir_(direction), r_(r) {
    thread_ = std::thread([this] {
      while (!stop_) {
        long n = relay_.delivered[dir_];
        if (n >= 16384) {
          t1_ = plat::MonoMs();
          n1_ = n;
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  void End() {
    stop_ = true;
    thread_.join();
    long n2 = relay_.delivered[dir_];
    if (t1_ > 0 && n2 > 0) {
      r_->dataSeconds = (plat::MonoMs() - t1_) / 1000.0;
      r_->dataShare = static_cast<double>(n2 - n1_) / static_cast<double>(n2);
    }
  }

 private:
  Relay& relay_;
  int dir_;
  Result* r_;
  std::atomic<bool> stop_{false};
  std::int64_t t1_ = 0;
  long n1_ = 0;
  std::thread thread_;
};

Relay::Options Line() {
  Relay::Options o;
  o.bytesPerSecond = kLineBytesPerSecond;
  return o;
}

void OurDownload(std::size_t size, Result* r) {
  fs::path dir = ScratchDir("bench-rx");
  auto data = RandomBytes(size, 1);
  WriteFile(dir / "remote.bin", data);
  Pty ours, theirs;
  if (!ours.Open() || !theirs.Open()) return;
  Relay relay(ours.master, theirs.master, Line());
  FdLink link(ours.slave);
  C_ZModem zm(true, &link, 9);
  zm.SetTimeouts(30, 30, 10);
  std::int64_t t0 = plat::MonoMs();
  zm.StartReceive("REMOTE.BIN", (dir / "local.bin").c_str(), false, 0, 0, false);
  DataPhase phase(relay, 1, r);
  Peer sz;
  sz.Start({"/usr/bin/sz", "-q", "remote.bin"}, theirs.slave, dir);
  int st = RunEngine(zm, link, 600000);
  r->seconds = (plat::MonoMs() - t0) / 1000.0;
  phase.End();
  sz.Wait(5000);
  r->ok = (st & kZmFinalBits) == kZmComplete && ReadFile(dir / "local.bin") == data;
}

void OurUpload(std::size_t size, Result* r) {
  fs::path dir = ScratchDir("bench-tx");
  fs::create_directories(dir / "rz");
  auto data = RandomBytes(size, 2);
  WriteFile(dir / "FW.BIN", data);
  Pty ours, theirs;
  if (!ours.Open() || !theirs.Open()) return;
  Relay relay(ours.master, theirs.master, Line());
  FdLink link(ours.slave);
  C_ZModem zm(true, &link, 9);
  zm.SetTimeouts(30, 30, 10);
  Peer rz;
  rz.Start({"/usr/bin/rz", "-q"}, theirs.slave, dir / "rz");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::int64_t t0 = plat::MonoMs();
  zm.StartSend("FW.BIN", (dir / "FW.BIN").c_str(), false);
  DataPhase phase(relay, 0, r);
  int st = RunEngine(zm, link, 600000);
  r->seconds = (plat::MonoMs() - t0) / 1000.0;
  phase.End();
  rz.Wait(5000);
  r->ok = (st & kZmFinalBits) == kZmComplete && ReadFile(dir / "rz" / "fw.bin") == data;
}

void SzToRz(std::size_t size, Result* r) {
  fs::path dir = ScratchDir("bench-lrzsz");
  fs::create_directories(dir / "rz");
  auto data = RandomBytes(size, 3);
  WriteFile(dir / "remote.bin", data);
  Pty a, b;
  if (!a.Open() || !b.Open()) return;
  Relay relay(a.master, b.master, Line());
  // The receiver listens first, as in the engine's runs; the clock starts with the sender.
  Peer rz, sz;
  rz.Start({"/usr/bin/rz", "-q"}, b.slave, dir / "rz");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::int64_t t0 = plat::MonoMs();
  DataPhase phase(relay, 0, r);
  sz.Start({"/usr/bin/sz", "-q", "remote.bin"}, a.slave, dir);
  int rc = rz.Wait(600000);
  r->seconds = (plat::MonoMs() - t0) / 1000.0;
  phase.End();
  sz.Wait(5000);
  r->ok = rc == 0 && ReadFile(dir / "rz" / "remote.bin") == data;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t size = 1 << 20;
  bool oneAtATime = true;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--size") && i + 1 < argc) size = std::strtoul(argv[++i], nullptr, 10);
    else if (!std::strcmp(argv[i], "--parallel")) oneAtATime = false;
  }
  Result res[3] = {{"engine download from sz"}, {"engine upload to rz"}, {"sz to rz"}};
  void (*runs[3])(std::size_t, Result*) = {OurDownload, OurUpload, SzToRz};
  std::printf("%zu bytes of random data, line %ld bytes/s (115200 bit/s)%s\n", size,
              kLineBytesPerSecond, oneAtATime ? ", one transfer after the other" : ", three relays at once");
  if (oneAtATime) {
    for (int i = 0; i < 3; ++i) runs[i](size, &res[i]);
  } else {
    std::thread t[3];
    for (int i = 0; i < 3; ++i) t[i] = std::thread(runs[i], size, &res[i]);
    for (auto& th : t) th.join();
  }
  int bad = 0;
  for (const auto& r : res) {
    double rate = r.seconds > 0 ? size / r.seconds : 0;
    double dataRate = r.dataSeconds > 0 ? size * r.dataShare / r.dataSeconds : 0;
    std::printf("%-24s %s whole run %7.2f s %8.1f B/s %6.2f %%   data phase %7.2f s %8.1f B/s %6.2f %%\n",
                r.name, r.ok ? "ok    " : "FAILED", r.seconds, rate,
                100.0 * rate / kLineBytesPerSecond, r.dataSeconds, dataRate,
                100.0 * dataRate / kLineBytesPerSecond);
    if (!r.ok) ++bad;
  }
  return bad ? 1 : 0;
}
