// The engine against lrzsz (sz and rz) on the far end of a pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "platform/Clock.h"
#include "transfer/ZmTestSupport.h"

using namespace zmtest;
namespace fs = std::filesystem;

namespace {

constexpr int kRunMs = 20000;

struct Download {
  int status = 0;
  int peerExit = 0;
  std::vector<std::uint8_t> local;
  ZmProgressRec progress;
  std::string peerErr;
};

// Our receive of `remote` from sz; `partial`, when given, is what the local file holds
// first, and the download resumes from it as the transfer window would start it.
Download ReceiveFromSz(const std::string& tag, const std::vector<std::uint8_t>& remote,
                       const std::vector<std::uint8_t>* partial, bool growth = false,
                       const std::vector<std::string>& szOptions = {}) {
  Download r;
  fs::path dir = ScratchDir(tag);
  fs::path src = dir / "remote.bin";
  fs::path dst = dir / "local.bin";
  WriteFile(src, remote);
  bool resume = false;
  std::uint32_t len = 0, crc = 0;
  if (partial) {
    WriteFile(dst, *partial);
    resume = !partial->empty();
    len = static_cast<std::uint32_t>(partial->size());
    crc = Crc32Of(partial->data(), partial->size());
  }
  Pty pty;
  EXPECT_TRUE(pty.Open());
  FdLink link(pty.master);
  C_ZModem zm(true, &link, 9);
  zm.SetTimeouts(5, 5, 1);
  EXPECT_EQ(zm.StartReceive("REMOTE.BIN", dst.c_str(), resume, len, crc, growth), 1);
  Peer sz;
  std::vector<std::string> argv = {"/usr/bin/sz", "-q"};
  argv.insert(argv.end(), szOptions.begin(), szOptions.end());
  argv.push_back("remote.bin");
  EXPECT_TRUE(sz.Start(argv, pty.slave, dir));
  r.status = RunEngine(zm, link, kRunMs);
  zm.GetProgress(&r.progress);
  r.peerExit = sz.Wait(3000);
  r.peerErr = sz.Stderr();
  r.local = ReadFile(dst);
  return r;
}

}  // namespace

TEST(ZmodemPeer, ReceivesEverySizeFromSz) {
  std::vector<std::size_t> sizes = {0, 1, 4394, 1 << 20};
  for (std::size_t k = 1; k <= 8; ++k)
    for (long d : {-1L, 0L, 1L}) sizes.push_back(k * 1024 + d);
  unsigned seed = 1;
  for (std::size_t n : sizes) {
    SCOPED_TRACE("size " + std::to_string(n));
    auto data = RandomBytes(n, seed++);
    auto r = ReceiveFromSz("rx" + std::to_string(n), data, nullptr);
    EXPECT_EQ(r.status & kZmFinalBits, kZmComplete) << r.peerErr;
    EXPECT_EQ(r.peerExit, 0) << r.peerErr;
    EXPECT_TRUE(r.local == data) << "got " << r.local.size() << " bytes";
  }
}

TEST(ZmodemPeer, TakesTheEightKibSubpacketsOfSz8) {
  auto data = RandomBytes(300000, 77);
  auto r = ReceiveFromSz("rx-8k", data, nullptr, false, {"-8"});
  EXPECT_EQ(r.status & kZmFinalBits, kZmComplete) << r.peerErr;
  EXPECT_EQ(r.peerExit, 0) << r.peerErr;
  EXPECT_TRUE(r.local == data) << "got " << r.local.size() << " bytes";
}

TEST(ZmodemPeer, ResumesFromSzOnlyWhenTheLocalCrcMatches) {
  auto data = RandomBytes(300000, 77);
  struct Case {
    const char* name;
    std::size_t partialLen;
    bool corrupt;
    std::int32_t resumeAt;
  } cases[] = {
      {"match", 123457, false, 123457},
      {"mismatch", 123457, true, 0},
      {"complete", 300000, false, 300000},
      {"longer", 300001, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> partial(data.begin(), data.begin() + std::min(c.partialLen, data.size()));
    while (partial.size() < c.partialLen) partial.push_back(0x55);
    if (c.corrupt) partial[1000] ^= 0x01;
    auto r = ReceiveFromSz(std::string("resume-") + c.name, data, &partial);
    EXPECT_EQ(r.status & kZmFinalBits, kZmComplete) << r.peerErr;
    EXPECT_EQ(r.progress.resumeOffset, c.resumeAt);
    EXPECT_TRUE(r.local == data) << "got " << r.local.size() << " bytes";
  }
}

namespace {

struct Upload {
  int status = 0;
  int peerExit = 0;
  std::vector<std::uint8_t> remote;
  ZmProgressRec progress;
  std::string peerErr;
};

// Our send of `data` to rz; `held` is what rz's directory holds first under the name.
Upload SendToRz(const std::string& tag, const std::vector<std::uint8_t>& data,
                const std::vector<std::string>& rzArgs, const std::vector<std::uint8_t>* held,
                bool recovery, int subLen = 2048, int window = 1000) {
  Upload r;
  fs::path dir = ScratchDir(tag);
  fs::path rzDir = dir / "rz";
  fs::create_directories(rzDir);
  fs::path src = dir / "FIRMWARE.BIN";
  WriteFile(src, data);
  if (held) WriteFile(rzDir / "firmware.bin", *held);
  Pty pty;
  EXPECT_TRUE(pty.Open());
  FdLink link(pty.master);
  C_ZModem zm(true, &link, 9);
  zm.SetTimeouts(5, 5, 1);
  EXPECT_EQ(zm.StartSend("C:\\IMAGES\\FIRMWARE.BIN", src.c_str(), recovery), 1);
  zm.SetSubpacketLength(subLen);
  zm.SetWindow(window);
  Peer rz;
  std::vector<std::string> argv = {"/usr/bin/rz"};
  argv.insert(argv.end(), rzArgs.begin(), rzArgs.end());
  EXPECT_TRUE(rz.Start(argv, pty.slave, rzDir));
  r.status = RunEngine(zm, link, kRunMs);
  zm.GetProgress(&r.progress);
  r.peerExit = rz.Wait(3000);
  r.peerErr = rz.Stderr();
  r.remote = ReadFile(rzDir / "firmware.bin");
  return r;
}

}  // namespace

TEST(ZmodemPeer, SendsToRz) {
  struct Case {
    std::size_t size;
    int subLen;
    int window;
  } cases[] = {{0, 2048, 1000}, {1, 2048, 1000}, {4394, 2048, 1000}, {3 * 2048, 2048, 5},
               {1 << 20, 2048, 1000}, {200000, 1024, 5}};
  unsigned seed = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size) + " window " + std::to_string(c.window));
    auto data = RandomBytes(c.size, seed++);
    auto r = SendToRz("tx" + std::to_string(seed), data, {"-q"}, nullptr, false, c.subLen, c.window);
    EXPECT_EQ(r.status & kZmFinalBits, kZmComplete) << r.peerErr;
    EXPECT_EQ(r.peerExit, 0) << r.peerErr;
    EXPECT_TRUE(r.remote == data) << "rz got " << r.remote.size() << " bytes";
  }
}

TEST(ZmodemPeer, SendResumesIntoRzHoldingAPartialFile) {
  auto data = RandomBytes(250000, 9);
  std::vector<std::uint8_t> held(data.begin(), data.begin() + 100000);
  auto r = SendToRz("tx-resume", data, {"-q", "-r"}, &held, true);
  EXPECT_EQ(r.status & kZmFinalBits, kZmComplete) << r.peerErr;
  EXPECT_EQ(r.peerExit, 0) << r.peerErr;
  EXPECT_TRUE(r.remote == data) << "rz got " << r.remote.size() << " bytes";
}

TEST(ZmodemPeer, UploadSkippedByRzIsAFailure) {
  auto data = RandomBytes(5000, 10);
  auto other = RandomBytes(5000, 11);
  // Without -r, -y or -E rz refuses a file it already has.
  auto r = SendToRz("tx-skip", data, {"-q"}, &other, false);
  EXPECT_EQ(r.status & kZmFinalBits, kZmError) << r.peerErr;
  EXPECT_TRUE(r.remote == other);
}

namespace {

// Two pseudo-terminals joined by a relay: the engine on one, lrzsz on the other.
struct RelayedLine {
  Pty ours, theirs;
  std::unique_ptr<Relay> relay;
  bool Open(Relay::Options o) {
    if (!ours.Open() || !theirs.Open()) return false;
    relay = std::make_unique<Relay>(ours.master, theirs.master, o);
    return true;
  }
};

}  // namespace

namespace {

// One transfer through a noisy relay throttled to a fast line: our download from sz, our
// upload to rz, or lrzsz's own sz to rz. Every program gets the same 1 s protocol time-out.
struct NoisyRun {
  bool ok = false;
  double seconds = 0;
  long errors = 0;
  std::string why;
};

constexpr long kFastLine = 1000000;  // bytes per second

NoisyRun NoisyTransfer(const std::string& who, const std::vector<std::uint8_t>& data,
                       double errorRate, unsigned seed, int uploadBlock = 0) {
  NoisyRun r;
  fs::path dir = ScratchDir("noise-" + who + std::to_string(seed));
  fs::create_directories(dir / "rz");
  WriteFile(dir / "remote.bin", data);
  Relay::Options o;
  o.bytesPerSecond = kFastLine;
  o.errorRate = errorRate;
  o.seed = seed;
  SocketEnd far;
  if (!far.Open()) return r;
  std::int64_t t0 = plat::MonoMs();
  std::unique_ptr<Relay> relay;
  if (who == "lrzsz") {
    SocketEnd near;
    if (!near.Open()) return r;
    relay = std::make_unique<Relay>(near.relay, far.relay, o);
    Peer rz, sz;
    rz.Start({"/usr/bin/rz", "-q", "-t", "10"}, far.peer, dir / "rz");
    sz.Start({"/usr/bin/sz", "-q", "remote.bin"}, near.peer, dir);
    int rc = rz.Wait(kRunMs * 3);
    r.seconds = (plat::MonoMs() - t0) / 1000.0;
    sz.Wait(3000);
    r.ok = rc == 0 && ReadFile(dir / "rz" / "remote.bin") == data;
    r.why = rz.Stderr();
    relay->Stop();
  } else {
    // Our side on a small socket too: the engine waits for its send queue as it waits for
    // a UART's (a pseudo-terminal would report it empty at once).
    SocketEnd ours;
    if (!ours.Open()) return r;
    relay = std::make_unique<Relay>(ours.relay, far.relay, o);
    FdLink link(ours.peer);
    C_ZModem zm(true, &link, 9);
    zm.SetTimeouts(10, 10, 1);
    Peer peer;
    fs::path got;
    if (who == "rx") {
      zm.StartReceive("REMOTE.BIN", (dir / "local.bin").c_str(), false, 0, 0, false);
      peer.Start({"/usr/bin/sz", "-q", "remote.bin"}, far.peer, dir);
      got = dir / "local.bin";
    } else {
      peer.Start({"/usr/bin/rz", "-q", "-t", "30"}, far.peer, dir / "rz");
      zm.StartSend("REMOTE.BIN", (dir / "remote.bin").c_str(), false);
      if (uploadBlock > 0) zm.SetSubpacketLength(uploadBlock);
      got = dir / "rz" / "remote.bin";
    }
    int st = RunEngine(zm, link, kRunMs * 3);
    r.seconds = (plat::MonoMs() - t0) / 1000.0;
    peer.Wait(3000);
    r.ok = (st & kZmFinalBits) == kZmComplete && ReadFile(got) == data;
    r.why = "status " + std::to_string(st) + " " + peer.Stderr();
    relay->Stop();
  }
  r.errors = relay->flipped + relay->dropped;
  return r;
}

}  // namespace

TEST(ZmodemPeer, NoisyLineGivesIdenticalFilesBothWays) {
  auto data = RandomBytes(256 * 1024, 4242);
  for (double rate : {1e-4, 1e-3}) {
    for (unsigned seed : {1u}) {
      SCOPED_TRACE("error rate " + std::to_string(rate) + " seed " + std::to_string(seed));
      NoisyRun rx = NoisyTransfer("rx", data, rate, seed);
      EXPECT_TRUE(rx.ok) << rx.why;
      EXPECT_GT(rx.errors, 0);
      // On a line this bad an operator lowers the upload block size: from 2048 the engine
      // needs dozens of repeats to shorten its sub-packets, and rz gives up after 20 in a row.
      NoisyRun tx = NoisyTransfer("tx", data, rate, seed, rate >= 1e-3 ? 512 : 0);
      EXPECT_TRUE(tx.ok) << tx.why;
      std::printf("[ noise %g seed %u ] download %.2f s, upload %.2f s (%ld and %ld line errors)\n",
                  rate, seed, rx.seconds, tx.seconds, rx.errors, tx.errors);
    }
  }
}

TEST(ZmodemPeer, NoisyDownloadKeepsUpWithLrzsz) {
  // At 1e-3 our download from sz against sz to rz through the same relay, in the same run.
  auto data = RandomBytes(256 * 1024, 4343);
  double ours = 0, theirs = 0;
  for (unsigned seed : {11u, 12u}) {
    NoisyRun rx = NoisyTransfer("rx", data, 1e-3, seed);
    NoisyRun lz = NoisyTransfer("lrzsz", data, 1e-3, seed);
    ASSERT_TRUE(rx.ok) << rx.why;
    ASSERT_TRUE(lz.ok) << lz.why;
    ours += rx.seconds;
    theirs += lz.seconds;
  }
  std::printf("[ noise 1e-3, two runs ] engine from sz %.2f s, sz to rz %.2f s\n", ours, theirs);
  EXPECT_LE(ours, 1.2 * theirs);
}

TEST(ZmodemPeer, NoisyUploadKeepsUpWithLrzsz) {
  // At 1e-3 our upload to rz against sz to rz through the same relay, in the same run, with
  // the longest block the settings allow: it must shorten its sub-packets before rz gives
  // up, and follow what the line lets through.
  auto data = RandomBytes(128 * 1024, 4444);
  double ours = 0, theirs = 0;
  for (unsigned seed : {21u}) {
    NoisyRun tx = NoisyTransfer("tx", data, 1e-3, seed, 2048);
    NoisyRun lz = NoisyTransfer("lrzsz", data, 1e-3, seed);
    ASSERT_TRUE(tx.ok) << tx.why;
    ASSERT_TRUE(lz.ok) << lz.why;
    ours += tx.seconds;
    theirs += lz.seconds;
  }
  std::printf("[ noise 1e-3 ] engine to rz %.2f s, sz to rz %.2f s\n", ours, theirs);
  EXPECT_LE(ours, 1.2 * theirs);
}

namespace {
// Waits for the peer while discarding what it still sends, as the transfer window does
// after a cancel, so that a peer blocked in a write gets to read the cancel.
int WaitDraining(Peer& peer, int fd, int ms) {
  std::atomic<bool> done{false};
  std::thread drain([&] {
    std::vector<std::uint8_t> sink(1 << 16);
    while (!done) {
      while (::read(fd, sink.data(), sink.size()) > 0) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  int rc = peer.Wait(ms);
  done = true;
  drain.join();
  return rc;
}

// Polls until `bytes` line bytes have passed (or a final bit shows).
int RunUntilBytes(C_ZModem& zm, FdLink& link, std::int32_t bytes) {
  ZmProgressRec p;
  int st = 0;
  for (int i = 0; i < 2000000; ++i) {
    st = zm.Poll();
    zm.GetProgress(&p);
    if ((st & kZmFinalBits) || p.rawBytes >= bytes) break;
    if (link.BytesAvailable() == 0) link.WaitReadable(1);
  }
  return st;
}
// A 4 MiB transfer with lrzsz, polled until 200 kB have passed: a download from sz, or an
// upload to rz.
struct MidTransfer {
  fs::path dir;
  Pty pty;
  std::unique_ptr<FdLink> link;
  std::unique_ptr<C_ZModem> zm;
  Peer peer;
  MidTransfer(const std::string& tag, bool upload) {
    dir = ScratchDir(tag);
    fs::create_directories(dir / "rz");
    WriteFile(dir / "file.bin", RandomBytes(4 << 20, 6));
    EXPECT_TRUE(pty.Open());
    link = std::make_unique<FdLink>(pty.master);
    zm = std::make_unique<C_ZModem>(true, link.get(), 9);
    zm->SetTimeouts(5, 5, 1);
    if (upload) {
      EXPECT_EQ(zm->StartSend("FILE.BIN", (dir / "file.bin").c_str(), false), 1);
      EXPECT_TRUE(peer.Start({"/usr/bin/rz", "-q"}, pty.slave, dir / "rz"));
    } else {
      EXPECT_EQ(zm->StartReceive("FILE.BIN", (dir / "local.bin").c_str(), false, 0, 0, false), 1);
      EXPECT_TRUE(peer.Start({"/usr/bin/sz", "-q", "file.bin"}, pty.slave, dir));
    }
    EXPECT_EQ(RunUntilBytes(*zm, *link, 200000) & kZmFinalBits, 0);
  }
  std::vector<std::string> UserLog() {
    const char* lines[10];
    int n = 0;
    zm->TakeUserLog(lines, &n);
    return std::vector<std::string>(lines, lines + n);
  }
};

}  // namespace

namespace {
// lrzsz sends no cancel sequence when it is killed in mid-stream, so the far side stops
// the peer and cancels the way a receiver does: CANs, then backspaces.
void FarSideCancels(Peer& peer, Pty& pty, C_ZModem& zm, FdLink& link, int* status) {
  peer.Interrupt(SIGKILL);
  peer.Wait(2000);
  fcntl(pty.slave, F_SETFL, fcntl(pty.slave, F_GETFL) | O_NONBLOCK);
  std::vector<std::uint8_t> sink(1 << 16);
  while (::read(pty.slave, sink.data(), sink.size()) > 0) {
  }
  const std::uint8_t cancel[] = {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18,
                                 8, 8, 8, 8, 8, 8, 8, 8};
  ASSERT_EQ(::write(pty.slave, cancel, sizeof cancel), static_cast<ssize_t>(sizeof cancel));
  std::atomic<bool> done{false};
  std::thread drain([&] {
    while (!done) {
      while (::read(pty.slave, sink.data(), sink.size()) > 0) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  *status = RunEngine(zm, link, 3000);
  done = true;
  drain.join();
}
}  // namespace

TEST(ZmodemPeer, OurCancelStopsTheLrzszPeer) {
  for (bool upload : {false, true}) {
    SCOPED_TRACE(upload ? "rz" : "sz");
    MidTransfer t(upload ? "cancel-ours-tx" : "cancel-ours-rx", upload);
    t.zm->Cancel();
    EXPECT_EQ(t.zm->GetStatus() & kZmFinalBits, kZmCancelled);
    int rc = WaitDraining(t.peer, t.pty.master, 5000);
    EXPECT_NE(rc, 0) << "the peer must give up, not finish";
    EXPECT_NE(rc, -1) << "the peer must stop by itself";
  }
}

TEST(ZmodemPeer, FarSideCancelEndsOurTransfer) {
  for (bool upload : {false, true}) {
    SCOPED_TRACE(upload ? "rz" : "sz");
    MidTransfer t(upload ? "cancel-far-tx" : "cancel-far-rx", upload);
    int st = 0;
    FarSideCancels(t.peer, t.pty, *t.zm, *t.link, &st);
    EXPECT_EQ(st & kZmFinalBits, kZmCancelled);
    auto log = t.UserLog();
    ASSERT_GE(log.size(), 2u);
    if (upload) {
      EXPECT_EQ(log[0], "Send Session Abort");
      EXPECT_EQ(log[1], "Transmit Aborted");
    } else {
      EXPECT_EQ(log[0], "Receive Session Aborted");
      EXPECT_EQ(log[1], "Received Xfer Cancel");
    }
  }
}
