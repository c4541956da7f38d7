// ZModem over a 115200 bit/s line (11,520 bytes/s) through the test relay, side by side in
// one run: our upload to rz, our download from sz, and sz to rz, each cell on relays of the
// same speed, noise and seed (the same bytes damaged at the same stream offsets). Every
// program sits on a socket with a UART's small buffers: on a pseudo-terminal sz's closing
// "OO" is flushed by its own terminal reset before the line has taken it (its drain does
// not wait there), and rz then waits 30 s for it.
//   bench_zmodem [--size BYTES] [--error-rate P] [--seeds N] [--block N] [--jobs N]
//   bench_zmodem --grid [--block N] [--jobs N]
// --grid runs 256 KiB and 1 MiB at 1e-4 and 256 KiB at 1e-3, three seeds each. The noise
// flips one bit of a byte with probability P (no byte is dropped). --block is our upload
// sub-packet length (default 512); downloads take what sz sends. --jobs transfers run at
// once, each on its own relay (default 6). Exit 0 only when every file arrived identical.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "transfer/ZmTestSupport.h"

using namespace zmtest;
namespace fs = std::filesystem;

namespace {

constexpr long kLineBytesPerSecond = 11520;
constexpr int kTimeoutMs = 1200000;

struct Cell {
  std::size_t size;
  double errorRate;
  unsigned seed;
};

struct Result {
  bool ok = false;
  double seconds = 0;  // sender started to receiver done
  int corrections = 0;
  std::string why;  // for a failed transfer: statuses and the engine's last words
};

// The engine's last user-log lines, oldest first.
std::string LastWords(C_ZModem& zm, std::vector<std::string>& ring) {
  const char* lines[C_ZModemTxtStat::kLineCount];
  int n = 0;
  if (zm.TakeUserLog(lines, &n))
    for (int i = n - 1; i >= 0; --i) {
      if (!ring.empty() && ring.back() == lines[i]) continue;
      ring.push_back(lines[i]);
      if (ring.size() > 4) ring.erase(ring.begin());
    }
  std::string all;
  for (const auto& l : ring) all += " | " + l;
  return all;
}

Relay::Options Line(const Cell& c) {
  Relay::Options o;
  o.bytesPerSecond = kLineBytesPerSecond;
  o.errorRate = c.errorRate;
  o.flipShare = 1.0;
  o.seed = c.seed;
  return o;
}

std::string Tag(const Cell& c, const char* what) {
  char b[96];
  std::snprintf(b, sizeof b, "b-%s-%zu-%g-%u", what, c.size, c.errorRate, c.seed);
  return b;
}

// The receiver is listening once its ZRINIT has crossed the relay: starting the sender
// only then keeps a start-up race (a first frame lost before the peer set its line up)
// out of both sides' figures.
bool WaitForReceiver(Relay& relay, int dir) {
  std::int64_t until = plat::MonoMs() + 10000;
  while (relay.delivered[dir] == 0 && plat::MonoMs() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return relay.delivered[dir] > 0;
}

void OurUpload(const Cell& c, int block, Result* r) {
  fs::path dir = ScratchDir(Tag(c, "up"));
  fs::create_directories(dir / "rz");
  auto data = RandomBytes(c.size, c.seed);
  WriteFile(dir / "FW.BIN", data);
  SocketEnd ours, theirs;
  if (!ours.Open() || !theirs.Open()) return;
  Relay relay(ours.relay, theirs.relay, Line(c));
  FdLink link(ours.peer);
  C_ZModem zm(true, &link, 9);
  zm.SetTimeouts(30, 30, 10);
  Peer rz;
  rz.Start({"/usr/bin/rz", "-q"}, theirs.peer, dir / "rz");
  WaitForReceiver(relay, 1);
  std::int64_t t0 = plat::MonoMs();
  zm.StartSend("FW.BIN", (dir / "FW.BIN").c_str(), false);
  zm.SetSubpacketLength(block);
  zm.SetWindow(2000);
  int st = kZmRunning;
  std::int64_t until = t0 + kTimeoutMs;
  ZmProgressRec p{};
  std::vector<std::string> ring;
  while (plat::MonoMs() < until) {
    std::uint64_t before = link.written;
    st = zm.Poll();
    LastWords(zm, ring);
    if (st & kZmFinalBits) break;
    zm.GetProgress(&p);
    if (link.written == before && link.BytesAvailable() == 0) link.WaitReadable(1);
  }
  r->seconds = (plat::MonoMs() - t0) / 1000.0;
  int rc = rz.Wait(20000);
  r->corrections = p.corrections;
  bool same = ReadFile(dir / "rz" / "fw.bin") == data;
  r->ok = (st & kZmFinalBits) == kZmComplete && rc == 0 && same;
  r->why = "status " + std::to_string(st) + " rz " + std::to_string(rc) + (same ? " same" : " differs") +
           LastWords(zm, ring);
  if (r->ok) fs::remove_all(dir);
}

void OurDownload(const Cell& c, int, Result* r) {
  fs::path dir = ScratchDir(Tag(c, "down"));
  auto data = RandomBytes(c.size, c.seed);
  WriteFile(dir / "remote.bin", data);
  SocketEnd ours, theirs;
  if (!ours.Open() || !theirs.Open()) return;
  Relay relay(ours.relay, theirs.relay, Line(c));
  FdLink link(ours.peer);
  C_ZModem zm(true, &link, 9);
  zm.SetTimeouts(30, 30, 10);
  zm.StartReceive("REMOTE.BIN", (dir / "local.bin").c_str(), false, 0, 0, false);
  // Our receiver speaks first only when asked; sz starts the session.
  std::int64_t t0 = plat::MonoMs();
  Peer sz;
  sz.Start({"/usr/bin/sz", "-q", "remote.bin"}, theirs.peer, dir);
  std::vector<std::string> ring;
  int st = kZmRunning;
  std::int64_t until = t0 + kTimeoutMs;
  while (plat::MonoMs() < until) {
    std::uint64_t before = link.written;
    st = zm.Poll();
    LastWords(zm, ring);
    if (st & kZmFinalBits) break;
    if (link.written == before && link.BytesAvailable() == 0) link.WaitReadable(1);
  }
  r->seconds = (plat::MonoMs() - t0) / 1000.0;
  int rc = sz.Wait(20000);
  bool same = ReadFile(dir / "local.bin") == data;
  r->ok = (st & kZmFinalBits) == kZmComplete && rc == 0 && same;
  r->why = "status " + std::to_string(st) + " sz " + std::to_string(rc) + (same ? " same" : " differs") +
           LastWords(zm, ring);
  if (r->ok) fs::remove_all(dir);
}

void SzToRz(const Cell& c, int, Result* r) {
  fs::path dir = ScratchDir(Tag(c, "lrzsz"));
  fs::create_directories(dir / "rz");
  auto data = RandomBytes(c.size, c.seed);
  WriteFile(dir / "remote.bin", data);
  SocketEnd a, b;
  if (!a.Open() || !b.Open()) return;
  Relay relay(a.relay, b.relay, Line(c));
  Peer rz, sz;
  rz.Start({"/usr/bin/rz", "-q"}, b.peer, dir / "rz");
  WaitForReceiver(relay, 1);
  std::int64_t t0 = plat::MonoMs();
  sz.Start({"/usr/bin/sz", "-q", "remote.bin"}, a.peer, dir);
  int rc = rz.Wait(kTimeoutMs);
  r->seconds = (plat::MonoMs() - t0) / 1000.0;
  int src = sz.Wait(20000);
  bool same = ReadFile(dir / "rz" / "remote.bin") == data;
  r->ok = rc == 0 && src == 0 && same;
  r->why = "rz " + std::to_string(rc) + " sz " + std::to_string(src) + (same ? " same" : " differs");
  if (r->ok) fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Cell> cells;
  std::size_t size = 1 << 20;
  double p = 0;
  int seeds = 1;
  int block = 512;
  int jobs = 6;
  bool grid = false;
  for (int i = 1; i < argc; ++i) {
    auto val = [&] { return i + 1 < argc ? argv[++i] : "0"; };
    if (!std::strcmp(argv[i], "--size")) size = std::strtoul(val(), nullptr, 10);
    else if (!std::strcmp(argv[i], "--error-rate")) p = std::atof(val());
    else if (!std::strcmp(argv[i], "--seeds")) seeds = std::atoi(val());
    else if (!std::strcmp(argv[i], "--block")) block = std::atoi(val());
    else if (!std::strcmp(argv[i], "--jobs")) jobs = std::max(1, std::atoi(val()));
    else if (!std::strcmp(argv[i], "--grid")) grid = true;
    else {
      std::fprintf(stderr, "usage: bench_zmodem [--grid] [--size N] [--error-rate P] [--seeds N] [--block N] [--jobs N]\n");
      return 2;
    }
  }
  if (grid) {
    for (unsigned s = 1; s <= 3; ++s) cells.push_back({256 * 1024, 1e-4, s});
    for (unsigned s = 1; s <= 3; ++s) cells.push_back({1024 * 1024, 1e-4, s});
    for (unsigned s = 1; s <= 3; ++s) cells.push_back({256 * 1024, 1e-3, s});
  } else {
    for (int s = 1; s <= seeds; ++s) cells.push_back({size, p, static_cast<unsigned>(s)});
  }

  // Three transfers per cell; the long ones first so that the pool ends together.
  std::vector<Result> res(cells.size() * 3);
  std::vector<int> order;
  for (std::size_t i = 0; i < res.size(); ++i) order.push_back(static_cast<int>(i));
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    auto w = [&](int k) { return cells[k / 3].size * (1 + cells[k / 3].errorRate * 1000); };
    return w(a) > w(b);
  });
  void (*runs[3])(const Cell&, int, Result*) = {OurUpload, SzToRz, OurDownload};
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (int j = 0; j < jobs; ++j)
    pool.emplace_back([&] {
      for (std::size_t k; (k = next++) < order.size();) {
        int t = order[k];
        runs[t % 3](cells[t / 3], block, &res[t]);
      }
    });
  for (auto& th : pool) th.join();

  std::printf("line %ld bytes/s (115200 bit/s), one bit flipped per damaged byte, our upload block %d, %d transfers at once\n",
              kLineBytesPerSecond, block, jobs);
  std::printf("%9s %7s %4s | %9s %9s %6s | %9s %6s | %s\n", "bytes", "p", "seed", "up ours", "sz->rz",
              "ratio", "down ours", "ratio", "files");
  int bad = 0;
  double worstUp = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Result& up = res[i * 3];
    const Result& ref = res[i * 3 + 1];
    const Result& down = res[i * 3 + 2];
    double ru = ref.seconds > 0 ? up.seconds / ref.seconds : 0;
    double rd = ref.seconds > 0 ? down.seconds / ref.seconds : 0;
    if (up.ok && ref.ok) worstUp = std::max(worstUp, ru);
    bool ok = up.ok && ref.ok && down.ok;
    if (!ok) ++bad;
    std::printf("%9zu %7.0e %4u | %8.2fs %8.2fs %6.2f | %8.2fs %6.2f | %s%s%s%s\n", cells[i].size,
                cells[i].errorRate, cells[i].seed, up.seconds, ref.seconds, ru, down.seconds, rd,
                ok ? "identical" : "", up.ok ? "" : "UPLOAD FAILED ", ref.ok ? "" : "SZ->RZ FAILED ",
                down.ok ? "" : "DOWNLOAD FAILED");
  }
  const char* names[3] = {"upload", "sz->rz", "download"};
  for (std::size_t i = 0; i < res.size(); ++i)
    if (!res[i].ok)
      std::printf("%s %zu %g seed %u: %s\n", names[i % 3], cells[i / 3].size, cells[i / 3].errorRate,
                  cells[i / 3].seed, res[i].why.c_str());
  std::printf("worst upload ratio %.2f; %d cell(s) with a failed or differing file\n", worstUp, bad);
  return bad ? 1 : 0;
}
