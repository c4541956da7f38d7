// The engine against the scripted hostile peer, in-process on a manual clock: each fault a
// bad line or a careless peer produces ends with the identical file or a clear failure,
// never a complete transfer of a short or long file.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "platform/Clock.h"
#include "sim/zmpeer/Zmpeer.h"
#include "transfer/ZmTestSupport.h"

using namespace zmtest;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

class ZmodemHostile : public ::testing::Test {
 protected:
  void SetUp() override { plat::testclock::Enable(); }
  void TearDown() override { plat::testclock::Disable(); }

  struct Run {
    int status = 0;
    std::vector<std::string> log;  // the user log, oldest first
    ZmProgressRec progress{};
    bool Saw(const std::string& s) const {
      for (const auto& l : log)
        if (l.find(s) != std::string::npos) return true;
      return false;
    }
  };

  // Polls the engine against the peer, 5 ms of line time per round, for at most maxMs.
  static Run Exchange(C_ZModem& zm, MemLink& link, zmpeer::Peer& peer, int maxMs = 200000,
                      const std::function<void()>& eachRound = {}) {
    Run r;
    for (int t = 0; t < maxMs; t += 5) {
      if (eachRound) eachRound();
      link.Feed(peer.TakeOutput());
      r.status = zm.Poll();
      if (!(r.status & kZmFinalBits)) zm.GetProgress(&r.progress);
      const char* lines[10];
      int n = 0;
      if (zm.TakeUserLog(lines, &n))
        for (int i = n - 1; i >= 0; --i) r.log.push_back(lines[i]);
      static const bool trace = std::getenv("ZMTEST_TRACE") != nullptr;
      if (trace && zm.TakeDebugLog(lines, &n))
        for (int i = n - 1; i >= 0; --i) std::fprintf(stderr, "[D] %s\n", lines[i]);
      Bytes out = link.TakeOut();
      peer.Receive(out.data(), out.size(), plat::MonoMs());
      if (r.status & kZmFinalBits) {
        link.Feed(peer.TakeOutput());
        break;
      }
      plat::testclock::Advance(5);
      peer.Tick(plat::MonoMs());
    }
    return r;
  }

  static Run Download(const std::string& tag, zmpeer::Script s, Bytes* local, bool growth = false) {
    fs::path dir = ScratchDir(tag);
    MemLink link;
    C_ZModem zm(true, &link, 9);
    zm.SetTimeouts(60, 30, 10);
    EXPECT_EQ(zm.StartReceive("U", (dir / "local.bin").c_str(), false, 0, 0, growth), 1);
    s.sender = true;
    zmpeer::Peer peer(s);
    Run r = Exchange(zm, link, peer);
    *local = ReadFile(dir / "local.bin");
    return r;
  }
};

}  // namespace

TEST_F(ZmodemHostile, DamagedZfileLengthIsAskedForAgain) {
  zmpeer::Script s;
  s.fault = zmpeer::Fault::ZfileLengthDamaged;
  s.file = RandomBytes(20000, 1);
  Bytes local;
  Run r = Download("h-zfile", s, &local);
  EXPECT_EQ(r.status & kZmFinalBits, kZmComplete);
  EXPECT_TRUE(local == s.file) << local.size();
  EXPECT_TRUE(r.Saw("Bad CRC Received"));
  EXPECT_FALSE(r.Saw("Cannot determine target file length."));
}

TEST_F(ZmodemHostile, ZeofWhileBytesAreMissingAsksForThem) {
  zmpeer::Script s;
  s.fault = zmpeer::Fault::DataLostBeforeZeof;
  s.file = RandomBytes(20000, 2);
  s.cutAt = 10000;
  Bytes local;
  Run r = Download("h-lost", s, &local);
  EXPECT_EQ(r.status & kZmFinalBits, kZmComplete);
  EXPECT_TRUE(local == s.file) << local.size();
  // Asked again at once, not after a stall or a time-out.
  EXPECT_LT(r.progress.elapsedSec, 2) << [&] { std::string a; for (auto& l : r.log) a += l + "\n"; return a; }();
}

TEST_F(ZmodemHostile, ZeofBelowTheAnnouncedLengthFails) {
  zmpeer::Script s;
  s.fault = zmpeer::Fault::ZeofBelowAnnounced;
  s.file = RandomBytes(20000, 3);
  s.cutAt = 10000;
  Bytes local;
  Run r = Download("h-short", s, &local);
  EXPECT_EQ(r.status & kZmFinalBits, kZmError);
  EXPECT_TRUE(r.Saw("End of File Before Announced Length - Aborting"));
}

TEST_F(ZmodemHostile, ZeofBeyondTheAnnouncedLength) {
  zmpeer::Script s;
  s.fault = zmpeer::Fault::ZeofBeyondAnnounced;
  s.file = RandomBytes(20000, 4);
  s.announced = 10000;
  {
    // Without growth the announced bytes are kept, but the file is not what was sent.
    Bytes local;
    Run r = Download("h-beyond", s, &local);
    EXPECT_EQ(r.status & kZmFinalBits, kZmError);
    EXPECT_TRUE(local == Bytes(s.file.begin(), s.file.begin() + 10000)) << local.size();
    EXPECT_TRUE(r.Saw("File longer than announced: 20000 bytes sent, 10000 kept"));
  }
  {
    // Announced as empty: nothing kept, and no "No Errors" for it.
    zmpeer::Script z = s;
    z.announced = 0;
    Bytes local;
    Run r = Download("h-zero", z, &local);
    EXPECT_EQ(r.status & kZmFinalBits, kZmError);
    EXPECT_TRUE(local.empty()) << local.size();
    EXPECT_TRUE(r.Saw("File longer than announced: 20000 bytes sent, 0 kept"));
  }
  {
    Bytes local;
    Run r = Download("h-growth", s, &local, true);
    EXPECT_EQ(r.status & kZmFinalBits, kZmComplete);
    EXPECT_TRUE(local == s.file) << local.size();
    EXPECT_EQ(r.progress.growth, 1);
  }
}

TEST_F(ZmodemHostile, LostZdataHeaderAfterZackIsAskedForAgain) {
  zmpeer::Script s;
  s.fault = zmpeer::Fault::ZdataLostAfterZack;
  s.file = RandomBytes(20000, 5);
  s.subpacket = 512;
  Bytes local;
  Run r = Download("h-zack", s, &local);
  EXPECT_EQ(r.status & kZmFinalBits, kZmComplete);
  EXPECT_TRUE(local == s.file) << local.size();
  EXPECT_TRUE(r.Saw("Data Stalled: Asking Again"));
}

TEST_F(ZmodemHostile, Uploads) {
  struct Case {
    const char* name;
    zmpeer::Fault fault;
    int finalBits;
    long cutAt = 0;
    const char* logged = nullptr;
  } cases[] = {
      {"zrinit repeated", zmpeer::Fault::ZfileLostZrinitRepeated, kZmComplete},
      {"skip", zmpeer::Fault::SkipFile, kZmError},
      {"fin before data", zmpeer::Fault::FinBeforeData, kZmError},
      {"znak on zfile", zmpeer::Fault::ZnakOnZfile, kZmComplete, 0, "File Information Refused: Sending Again"},
      {"zrpos past the end", zmpeer::Fault::ZrposBeyondEnd, kZmError, 30001, "Position Beyond End of File - Aborting"},
      {"cancel in a hex header", zmpeer::Fault::CancelInHexHeader, kZmCancelled, 10000, "Received Xfer Cancel"},
      {"cancel after a damaged line end", zmpeer::Fault::CancelAfterDamagedLineEnd, kZmCancelled, 10000, "Received Xfer Cancel"},
      {"silent after a repeat", zmpeer::Fault::SilentAfterRepeat, kZmTimedOut, 10000, "Send Timeout"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = ScratchDir("h-up");
    Bytes data = RandomBytes(30000, 6);
    WriteFile(dir / "FW.BIN", data);
    MemLink link;
    C_ZModem zm(true, &link, 9);
    zm.SetTimeouts(60, 30, 10);
    ASSERT_EQ(zm.StartSend("FW.BIN", (dir / "FW.BIN").c_str(), false), 1);
    zmpeer::Script s;
    s.sender = false;
    s.fault = c.fault;
    s.cutAt = c.cutAt;
    zmpeer::Peer peer(s);
    Run r = Exchange(zm, link, peer);
    EXPECT_EQ(r.status & kZmFinalBits, c.finalBits);
    if (c.finalBits == kZmComplete) {
      EXPECT_TRUE(peer.Received() == data) << peer.Received().size();
      EXPECT_GE(peer.HeadersSeen(ZFILE), 2);
    }
    if (c.logged) {
      EXPECT_TRUE(r.Saw(c.logged)) << c.logged;
    }
    EXPECT_GE(r.progress.filePos, 0);
    EXPECT_LE(r.progress.filePos, 30000);
    if (c.finalBits == kZmTimedOut) {
      // Within the time-outs of a silent receiver, not after the file was "sent".
      EXPECT_LT(r.progress.elapsedSec, 40);
    }
  }
}

// What the sender does after the file cannot undo a whole, checked file; a ZFILE that
// cannot be taken is refused to the sender's face, with the reason.
TEST_F(ZmodemHostile, DownloadVerdictsFollowWhatArrived) {
  struct Case {
    const char* name;
    zmpeer::Fault fault;
    int finalBits;
    const char* logged;
    bool cancelSent;
  } cases[] = {
      {"no zfin", zmpeer::Fault::NoZfin, kZmComplete, "Session End Not Received: File Complete", false},
      {"stray frame", zmpeer::Fault::StrayFrameAfterFile, kZmComplete, "Session End Not Received: File Complete", false},
      {"no length", zmpeer::Fault::ZfileNoLength, kZmError, "Cannot determine target file length.", true},
      {"2^31 bytes", zmpeer::Fault::ZfileHugeLength, kZmError, "Target file too large (2 GiB or more).", true},
      {"300-character name", zmpeer::Fault::ZfileLongName, kZmComplete, "File Transfer Complete", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = ScratchDir("h-verdict");
    MemLink link;
    C_ZModem zm(true, &link, 9);
    zm.SetTimeouts(20, 20, 5);
    ASSERT_EQ(zm.StartReceive("U", (dir / "local.bin").c_str(), false, 0, 0, false), 1);
    zmpeer::Script s;
    s.file = RandomBytes(20000, 8);
    s.fault = c.fault;
    zmpeer::Peer peer(s);
    Run r = Exchange(zm, link, peer);
    EXPECT_EQ(r.status & kZmFinalBits, c.finalBits);
    EXPECT_TRUE(r.Saw(c.logged)) << c.logged;
    EXPECT_EQ(peer.SawCancel(), c.cancelSent);
    if (c.finalBits == kZmComplete) {
      EXPECT_TRUE(ReadFile(dir / "local.bin") == s.file);
    }
    EXPECT_FALSE(c.fault == zmpeer::Fault::ZfileLongName && r.Saw("Cannot determine"));
  }
}

// The stall that recovers a lost ZDATA header fires inside the shortest time-outs the
// settings allow.
TEST_F(ZmodemHostile, LostZdataHeaderIsRecoveredWithinShortTimeouts) {
  for (int startup : {5, 10, 14}) {
    SCOPED_TRACE(startup);
    fs::path dir = ScratchDir("h-zack-to");
    MemLink link;
    C_ZModem zm(true, &link, 9);
    zm.SetTimeouts(startup, startup, 5);
    ASSERT_EQ(zm.StartReceive("U", (dir / "local.bin").c_str(), false, 0, 0, false), 1);
    zmpeer::Script s;
    s.fault = zmpeer::Fault::ZdataLostAfterZack;
    s.file = RandomBytes(20000, 9);
    s.subpacket = 512;
    zmpeer::Peer peer(s);
    Run r = Exchange(zm, link, peer);
    EXPECT_EQ(r.status & kZmFinalBits, kZmComplete);
    EXPECT_TRUE(ReadFile(dir / "local.bin") == s.file);
  }
}

TEST_F(ZmodemHostile, EightKibSubpacketsAreTaken) {
  zmpeer::Script s;
  s.file = RandomBytes(50000, 10);
  s.subpacket = 8192;
  Bytes local;
  Run r = Download("h-8k", s, &local);
  EXPECT_EQ(r.status & kZmFinalBits, kZmComplete);
  EXPECT_TRUE(local == s.file) << local.size();
  EXPECT_FALSE(r.Saw("Sub-packet Too Long"));
}

TEST_F(ZmodemHostile, TimeoutInThePollIsLoggedWithItsState) {
  fs::path dir = ScratchDir("h-to");
  MemLink link;
  C_ZModem zm(true, &link, 9);
  zm.SetTimeouts(60, 30, 10);
  ASSERT_EQ(zm.StartReceive("U", (dir / "u").c_str(), false, 0, 0, false), 1);
  zmpeer::Script s;
  s.file = RandomBytes(100000, 7);
  zmpeer::Peer peer(s);
  // The cable is pulled once 30,000 bytes have come: nothing more arrives.
  std::size_t fed = 0;
  for (int i = 0; i < 50; ++i) {
    Bytes in = peer.TakeOutput();
    if (fed + in.size() > 30000) in.resize(fed < 30000 ? 30000 - fed : 0);
    fed += in.size();
    link.Feed(in);
    zm.Poll();
    Bytes out = link.TakeOut();
    peer.Receive(out.data(), out.size(), plat::MonoMs());
    plat::testclock::Advance(5);
  }
  Run r;
  for (int i = 0; i < 200 && !(r.status & kZmFinalBits); ++i) {
    plat::testclock::Advance(1000);
    r.status = zm.Poll();
    const char* lines[10];
    int n = 0;
    if (zm.TakeUserLog(lines, &n))
      for (int k = n - 1; k >= 0; --k) r.log.push_back(lines[k]);
  }
  EXPECT_EQ(r.status & kZmFinalBits, kZmTimedOut);
  std::string all;
  for (const auto& l : r.log) all += l + "\n";
  EXPECT_TRUE(r.Saw("Timeout Waiting for Frame (RCV_WAIT_ZDATA)")) << all;
}

// A line that stops taking bytes for a while, as a UART in front of the receiver sees it:
// CTS down, or a receiver that stops reading once its buffer is full. What was queued
// during the hold drains at the line rate after it. The upload waits as long as the data
// time-out for the line to move again, and fails only when it moves nothing for that long.
TEST_F(ZmodemHostile, UploadWaitsForALineThatStopsTakingBytes) {
  struct Case {
    const char* name;
    std::int64_t holdMs;
    long receiverTakes;  // bytes the line still takes during the hold
    int window;          // sub-packets between acknowledgements
    long baud;
    std::size_t holdAt;  // file bytes the receiver has when the hold begins
    int finalBits;
  } cases[] = {
      {"CTS held 5 s", 5000, 0, 1000, 115200, 20000, kZmComplete},
      {"CTS held 9 s", 9000, 0, 1000, 115200, 20000, kZmComplete},
      {"receiver stops reading for 5 s", 5000, 1024, 1000, 115200, 20000, kZmComplete},
      {"CTS held 8 s at 9600 bit/s, ZACK every 5 sub-packets", 8000, 0, 5, 9600, 17000, kZmComplete},
      {"CTS held past the data time-out", 12500, 0, 1000, 115200, 20000, kZmTimedOut},
  };
  const Bytes data = RandomBytes(60000, 9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = ScratchDir("held-line");
    WriteFile(dir / "FW.BIN", data);
    MemLink link;
    link.baud = c.baud;
    link.ModelUart(4096);
    C_ZModem zm(true, &link, 9);
    zm.SetTimeouts(10, 10, 5);  // a data time-out of 10 s
    ASSERT_EQ(zm.StartSend("FW.BIN", (dir / "FW.BIN").c_str(), false), 1);
    zm.SetWindow(c.window);
    zmpeer::Script s;
    s.sender = false;
    zmpeer::Peer peer(s);
    bool held = false;
    std::int64_t heldAt = 0;
    Run r = Exchange(zm, link, peer, 200000, [&] {
      if (!held && peer.Received().size() >= c.holdAt) {
        held = true;
        heldAt = plat::MonoMs();
        link.Hold(c.holdMs, c.receiverTakes);
      }
    });
    ASSERT_TRUE(held);
    EXPECT_EQ(r.status & kZmFinalBits, c.finalBits);
    if (c.finalBits == kZmComplete) {
      EXPECT_TRUE(peer.Received() == data) << peer.Received().size();
      EXPECT_FALSE(r.Saw("Timeout"));
    } else {
      EXPECT_TRUE(r.Saw("Send Data Timeout"));
      // Given up the data time-out after the line stopped, not at once and not later.
      EXPECT_GE(plat::MonoMs() - heldAt, 10000);
      EXPECT_LT(plat::MonoMs() - heldAt, 12500);
    }
  }
}

// The waits for a line that stands still end at once on the owner's stop request and on a
// lost device, however long the data time-out: a held upload, and a download whose device
// goes away. A download whose written bytes never leave says so as a receive.
TEST_F(ZmodemHostile, WaitsForAStillLineEndOnTheStopRequestAndALostDevice) {
  struct WatchedLink : MemLink {
    std::function<void()> onLook;
    bool gone = false;
    long OutputQueued() override {
      if (onLook) onLook();
      return MemLink::OutputQueued();
    }
    bool DeviceGone() override { return gone; }
  };
  enum Event { kStop, kGone, kStall };
  struct Case {
    const char* name;
    bool upload;
    Event event;
    int finalBits;       // 0: the poll returns with the transfer still open
    const char* logged;  // in the user log, or null
  } cases[] = {
      {"held upload, stop request", true, kStop, 0, nullptr},
      {"held upload, device lost", true, kGone, kZmError, "Comm port device lost"},
      {"download, device lost", false, kGone, kZmError, "Comm port device lost"},
      {"download, written bytes never leave", false, kStall, kZmTimedOut, "Timeout in Receive"},
  };
  const Bytes data = RandomBytes(60000, 21);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = ScratchDir("still-line");
    WriteFile(dir / "FW.BIN", data);
    WatchedLink link;
    if (c.upload) link.ModelUart(4096);
    std::atomic<bool> stop{false};
    C_ZModem zm(true, &link, 9);
    zm.SetStopRequest(&stop);
    zm.SetTimeouts(30, 30, 10);  // a data time-out far beyond the bounds below
    const int started = c.upload ? zm.StartSend("FW.BIN", (dir / "FW.BIN").c_str(), false)
                                 : zm.StartReceive("U", (dir / "local.bin").c_str(), false, 0, 0, false);
    ASSERT_EQ(started, 1);
    zmpeer::Script s;
    s.sender = !c.upload;
    s.file = data;
    zmpeer::Peer peer(s);
    std::int64_t heldAt = -1, eventAt = -1;
    // The event comes 300 ms into the hold, while the engine waits for the line.
    link.onLook = [&] {
      if (heldAt < 0 || eventAt >= 0 || plat::MonoMs() - heldAt < 300) return;
      eventAt = plat::MonoMs();
      if (c.event == kStop) stop = true;
      if (c.event == kGone) link.gone = true;
    };
    Run r;
    bool returned = false;
    for (int t = 0; t < 200000 && !returned; t += 5) {
      ZmProgressRec p;
      zm.GetProgress(&p);
      const bool far = c.upload ? peer.Received().size() >= 20000 : p.filePos >= 20000;
      if (heldAt < 0 && far) {
        heldAt = plat::MonoMs();
        if (c.upload) link.Hold(60000, 0);
        if (!c.upload && c.event == kGone) {
          eventAt = heldAt;
          link.gone = true;
        }
        if (c.event == kStall) {
          eventAt = heldAt;
          link.Configure(0x00);  // takes every write, sends nothing
        }
      }
      link.Feed(peer.TakeOutput());
      r.status = zm.Poll();
      const char* lines[10];
      int n = 0;
      if (zm.TakeUserLog(lines, &n))
        for (int i = n - 1; i >= 0; --i) r.log.push_back(lines[i]);
      if (eventAt >= 0 && (c.event == kStop || (r.status & kZmFinalBits))) returned = true;
      Bytes out = link.TakeOut();
      peer.Receive(out.data(), out.size(), plat::MonoMs());
      plat::testclock::Advance(5);
      peer.Tick(plat::MonoMs());
    }
    ASSERT_TRUE(returned);
    EXPECT_EQ(r.status & kZmFinalBits, c.finalBits);
    const std::int64_t took = plat::MonoMs() - eventAt;
    if (c.event == kStall) {
      EXPECT_GE(took, 30000);  // the line's own time-out, as before
    } else {
      EXPECT_LT(took, 250) << "the poll went on waiting for the line";
    }
    if (c.logged) {
      EXPECT_TRUE(r.Saw(c.logged));
    }
    EXPECT_FALSE(r.Saw("Send Data Timeout"));
  }
}
