// Payload throughput of the ZModem transfer window's download (handshake, worker thread,
// display timers and all) from sz over a line throttled to 115200 bit/s (11,520 bytes/s),
// and of sz to rz through the same kind of relay, one after the other in one run.
//   bench_zmxferwin [--size BYTES]     (QT_QPA_PLATFORM=offscreen is set when unset)
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "link/Serport.h"
#include "platform/Clock.h"
#include "transfer/ZmTestSupport.h"
#include "transfer/ui/Zmdmxfrw.h"

using namespace zmtest;
namespace fs = std::filesystem;

namespace {

constexpr long kLineBytesPerSecond = 11520;

struct Result {
  const char* name;
  bool ok = false;
  double seconds = 0;    // from the start command (or the sender's start) to the complete file
  double dataRate = 0;   // payload bytes per second from the first to the last payload byte
  // Where the whole run goes (window download only): start command to the worker thread,
  // worker to the first 2 KiB from sz, the data phase, last byte from sz to the verdict.
  double handshake = 0, startup = 0, data = 0, close = 0;
};

Relay::Options Line() {
  Relay::Options o;
  o.bytesPerSecond = kLineBytesPerSecond;
  return o;
}

// Answers the start command with ACK as soon as it reached the far end.
struct AckingHost : ZmXferHost {
  int fd = -1;
  std::string seen;
  std::int64_t ack = -1;
  void PollReplies() override {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) seen.append(buf, static_cast<std::size_t>(n));
    if (ack < 0 && seen.find("$PKLBS,FIL,DOWNLOAD") != std::string::npos) ack = plat::MonoMs();
  }
  std::int64_t AckStamp() override { return ack; }
  int TurnTimeMs() override { return 20; }
};

void WindowDownload(std::size_t size, Result* r) {
  fs::path dir = ScratchDir("bench-xferwin");
  auto data = RandomBytes(size, 5);
  WriteFile(dir / "USITE0626.349", data);
  Pty ours, theirs;
  if (!ours.Open() || !theirs.Open()) return;
  Relay relay(ours.master, theirs.master, Line());
  fcntl(theirs.slave, F_SETFL, fcntl(theirs.slave, F_GETFL) | O_NONBLOCK);
  std::string path = ours.slavePath;
  C_SerialPort port(0, [path](const std::string&) { return std::make_unique<C_CommPort>(path); });
  if (port.Open(115200, 0, 8, 0, 0, 0) != 1) return;
  AckingHost host;
  host.fd = theirs.slave;
  TZModemXferWin win;
  win.Session().SetHost(&host);
  ZmTransferParams params;
  params.startupTimeout = 30;
  params.interFrameTimeout = 30;
  params.cmdTimeout = 10;
  const std::int64_t t0 = plat::MonoMs();
  if (!win.StartTransfer(1, "ZModem File Download", [](int) {}, &port, params, false, false,
                         (dir / "local.bin").string(), "USITE0626.349", 0))
    return;
  win.SetBatchTotalBytes(static_cast<double>(size));
  win.SetFileBytes(static_cast<double>(size));
  win.SetFileCounter(1, 1);
  while (!win.Session().WorkerRunning() && win.Session().TaskState() == kZmTaskRunning) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const std::int64_t tWorker = plat::MonoMs();
  fcntl(theirs.slave, F_SETFL, fcntl(theirs.slave, F_GETFL) & ~O_NONBLOCK);
  Peer sz;
  sz.Start({"/usr/bin/sz", "-q", "USITE0626.349"}, theirs.slave, dir);
  std::int64_t first = -1, last = -1;
  long seen = 0;
  while (win.Session().TaskState() == kZmTaskRunning && plat::MonoMs() - t0 < 900000) {
    QApplication::processEvents();
    if (first < 0 && relay.delivered[1] > 2048) first = plat::MonoMs();
    if (relay.delivered[1] != seen) {
      seen = relay.delivered[1];
      last = plat::MonoMs();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::int64_t t1 = plat::MonoMs();
  r->seconds = (t1 - t0) / 1000.0;
  if (first > 0) r->dataRate = size / ((t1 - first) / 1000.0);
  if (first > 0 && last > first) {
    r->handshake = (tWorker - t0) / 1000.0;
    r->startup = (first - tWorker) / 1000.0;
    r->data = (last - first) / 1000.0;
    r->close = (t1 - last) / 1000.0;
  }
  sz.Wait(5000);
  r->ok = win.Session().TaskState() == kZmTaskCompleted && ReadFile(dir / "local.bin") == data;
}

void SzToRz(std::size_t size, Result* r) {
  fs::path dir = ScratchDir("bench-xferwin-lrzsz");
  fs::create_directories(dir / "rz");
  auto data = RandomBytes(size, 6);
  WriteFile(dir / "remote.bin", data);
  // lrzsz on sockets with a UART's buffers: on a pseudo-terminal sz flushes its closing
  // "OO" with its terminal reset before the line has read it, and rz waits 30 s for it
  // (that, not its speed, made sz to rz look slow in this benchmark).
  SocketEnd a, b;
  if (!a.Open() || !b.Open()) return;
  Relay relay(a.relay, b.relay, Line());
  Peer rz, sz;
  rz.Start({"/usr/bin/rz", "-q"}, b.peer, dir / "rz");
  // The sender starts once rz listens.
  for (std::int64_t until = plat::MonoMs() + 10000; relay.delivered[1] == 0 && plat::MonoMs() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::int64_t t0 = plat::MonoMs();
  sz.Start({"/usr/bin/sz", "-q", "remote.bin"}, a.peer, dir);
  std::int64_t first = -1;
  std::thread watch([&] {
    while (first < 0 && plat::MonoMs() - t0 < 900000) {
      if (relay.delivered[0] > 2048) first = plat::MonoMs();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  int rc = rz.Wait(900000);
  const std::int64_t t1 = plat::MonoMs();
  if (first < 0) first = t1;
  watch.join();
  r->seconds = (t1 - t0) / 1000.0;
  if (t1 > first) r->dataRate = size / ((t1 - first) / 1000.0);
  sz.Wait(5000);
  r->ok = rc == 0 && ReadFile(dir / "rz" / "remote.bin") == data;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  std::size_t size = 1 << 20;
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "--size") && i + 1 < argc) size = std::strtoul(argv[++i], nullptr, 10);
  Result res[2] = {{"window download from sz"}, {"sz to rz"}};
  std::printf("%zu bytes of random data, line %ld bytes/s (115200 bit/s), one after the other\n", size,
              kLineBytesPerSecond);
  WindowDownload(size, &res[0]);
  SzToRz(size, &res[1]);
  int bad = 0;
  for (const auto& r : res) {
    const double whole = r.seconds > 0 ? size / r.seconds : 0;
    std::printf("%-24s %s whole run %7.2f s %8.1f B/s %6.2f %%   data phase %8.1f B/s %6.2f %%\n", r.name,
                r.ok ? "ok    " : "FAILED", r.seconds, whole, 100.0 * whole / kLineBytesPerSecond, r.dataRate,
                100.0 * r.dataRate / kLineBytesPerSecond);
    bad += !r.ok;
  }
  const Result& w = res[0];
  std::printf("window download: handshake %.2f s, sz start to first 2 KiB %.2f s, data %.2f s, "
              "last byte to verdict %.2f s (line time of the file %.2f s)\n",
              w.handshake, w.startup, w.data, w.close, static_cast<double>(size) / kLineBytesPerSecond);
  return bad ? 1 : 0;
}
