// The peer's cancel ends a transfer as cancelled in every state of the send and receive
// machines, at once, whatever the engine was waiting for; and what a lying ZEOF claims is
// not reported as sent. In-process on a manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/Clock.h"
#include "sim/zmpeer/Zmpeer.h"
#include "transfer/ZmTestSupport.h"

using namespace zmtest;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes Hex(C_ZModem& helper, int type, std::uint32_t pos) {
  helper.ClearOutput();
  helper.SetHeaderPos(pos);
  helper.SendHexHeader(type);
  return Bytes(helper.OutputBytes(), helper.OutputBytes() + helper.OutputCount());
}

// A receiver's cancel: a run of CAN, then backspaces to clear them from a terminal.
Bytes CancelSeq(int cans = 6) {
  Bytes b(static_cast<std::size_t>(cans), 0x18);
  b.insert(b.end(), 10, 0x08);
  return b;
}

// Where a binary header of `type` starts in what the peer wrote, or npos.
std::size_t BinHeaderAt(const Bytes& b, int type) {
  for (std::size_t i = 0; i + 3 < b.size(); ++i)
    if (b[i] == '*' && b[i + 1] == 0x18 && (b[i + 2] == 'A' || b[i + 2] == 'C') && b[i + 3] == type) return i;
  return std::string::npos;
}

std::vector<std::string> Log(C_ZModem& zm) {
  std::vector<std::string> out;
  const char* lines[10];
  int n = 0;
  if (zm.TakeUserLog(lines, &n))
    for (int i = n - 1; i >= 0; --i) out.push_back(lines[i]);
  return out;
}

class ZmodemCancel : public ::testing::Test {
 protected:
  void SetUp() override { plat::testclock::Enable(); }
  void TearDown() override { plat::testclock::Disable(); }
};

// Polls until a final bit, 5 ms of line time per poll, at most maxMs; returns the status.
int PollUntilFinal(C_ZModem& zm, int maxMs) {
  int st = zm.GetStatus();
  for (int t = 0; t <= maxMs && !(st & kZmFinalBits); t += 5) {
    st = zm.Poll();
    if (!(st & kZmFinalBits)) plat::testclock::Advance(5);
  }
  return st;
}

// A line whose output can be held by the receiver's flow control.
struct HoldLink : MemLink {
  bool held = false;
  bool IsTransmitPending() override { return held; }
  long OutputQueued() override { return held ? 100 : 0; }
};

}  // namespace

// Upload: the receiver gives up wherever the sender stands.
TEST_F(ZmodemCancel, UploadSeesTheReceiversCancelInEveryState) {
  struct Row {
    const char* name;
    std::size_t fileSize;
    int window;
    // Brings the engine to the state; returns the send status it must have reached.
    std::function<int(C_ZModem&, HoldLink&, C_ZModem&)> reach;
    int cans = 6;
    bool split = false;  // the run arrives over two reads
  };
  auto zrinit = [](C_ZModem& zm, HoldLink& l, C_ZModem& h) {
    zm.Poll();  // ZRQINIT
    l.Feed(Hex(h, ZRINIT, 0x22000000));
    zm.Poll();  // ZFILE
  };
  auto data = [zrinit](C_ZModem& zm, HoldLink& l, C_ZModem& h) {
    zrinit(zm, l, h);
    l.Feed(Hex(h, ZRPOS, 0));
    zm.Poll();
    zm.Poll();
  };
  const std::vector<Row> rows = {
      {"waiting for ZRINIT", 5000, 1000, [](C_ZModem& zm, HoldLink&, C_ZModem&) {
         zm.Poll();
         return static_cast<int>(C_ZModem::TXT_WAIT_RINIT);
       }},
      {"waiting for ZRPOS", 5000, 1000, [zrinit](C_ZModem& zm, HoldLink& l, C_ZModem& h) {
         zrinit(zm, l, h);
         return static_cast<int>(C_ZModem::TXT_WAIT_ZRPOS);
       }, 10},
      {"sending data", 200000, 1000, [data](C_ZModem& zm, HoldLink& l, C_ZModem& h) {
         data(zm, l, h);
         zm.Poll();
         return static_cast<int>(C_ZModem::TXT_SEND_IN_PROGRESS);
       }},
      {"sending data, the run over two reads", 200000, 1000, [data](C_ZModem& zm, HoldLink& l, C_ZModem& h) {
         data(zm, l, h);
         return static_cast<int>(C_ZModem::TXT_SEND_IN_PROGRESS);
       }, 6, true},
      {"waiting for ZACK", 200000, 5, [data](C_ZModem& zm, HoldLink& l, C_ZModem& h) {
         data(zm, l, h);
         for (int i = 0; i < 8; ++i) zm.Poll();
         return static_cast<int>(C_ZModem::TXT_WAIT_ZACK);
       }},
      {"after ZEOF", 1000, 1000, [data](C_ZModem& zm, HoldLink& l, C_ZModem& h) {
         data(zm, l, h);
         return static_cast<int>(C_ZModem::TXT_CK_MORE_FILES);
       }},
      {"in the ZFIN exchange", 1000, 1000, [data](C_ZModem& zm, HoldLink& l, C_ZModem& h) {
         data(zm, l, h);
         l.Feed(Hex(h, ZRINIT, 0x22000000));
         zm.Poll();
         zm.Poll();
         return static_cast<int>(C_ZModem::TXT_WAIT_ZFIN);
       }},
      {"the line held while the receiver gives up", 200000, 1000, [data](C_ZModem& zm, HoldLink& l, C_ZModem& h) {
         data(zm, l, h);
         l.held = true;  // held for good: only the cancel ends the wait
         return static_cast<int>(C_ZModem::TXT_SEND_IN_PROGRESS);
       }},
      {"the frame time-out running out as the cancel comes", 5000, 1000,
       [zrinit](C_ZModem& zm, HoldLink& l, C_ZModem& h) {
         zrinit(zm, l, h);
         plat::testclock::Advance(31000);
         return static_cast<int>(C_ZModem::TXT_WAIT_ZRPOS);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::path dir = ScratchDir("cancel-up");
    WriteFile(dir / "FW.BIN", RandomBytes(row.fileSize, 5));
    HoldLink link;
    MemLink helperLink;
    C_ZModem helper(true, &helperLink, 0);
    C_ZModem zm(true, &link, 9);
    zm.SetTimeouts(30, 30, 10);
    ASSERT_EQ(zm.StartSend("FW.BIN", (dir / "FW.BIN").c_str(), false), 1);
    zm.SetWindow(row.window);
    zm.SetSubpacketLength(1024);
    const int state = row.reach(zm, link, helper);
    ASSERT_EQ(zm.GetStatus() & kZmFinalBits, 0);
    ASSERT_EQ(zm.TxtStatusValue(), state);
    Log(zm);
    Bytes cancel = CancelSeq(row.cans);
    const std::int64_t t0 = plat::MonoMs();
    if (row.split) {
      link.Feed(Bytes(cancel.begin(), cancel.begin() + 3));
      zm.Poll();
      cancel.erase(cancel.begin(), cancel.begin() + 3);
    }
    link.Feed(cancel);
    const int st = PollUntilFinal(zm, 60000);
    EXPECT_EQ(st & kZmFinalBits, kZmCancelled);
    EXPECT_LT(plat::MonoMs() - t0, 1000);
    const auto log = Log(zm);
    EXPECT_NE(std::find(log.begin(), log.end(), "Received Xfer Cancel"), log.end());
  }
}

// Download: the sender gives up wherever the receiver stands.
TEST_F(ZmodemCancel, DownloadSeesTheSendersCancelInEveryState) {
  struct Row {
    const char* name;
    // Given each chunk the sender writes (and the round), changes it and returns true
    // once the cancel has been put on the line; the sender says nothing more after that.
    std::function<bool(Bytes&)> cut;
    int advanceMs = 0;  // line silence just before the cancel
  };
  auto atHeader = [](int type, long into) {
    return [type, into](Bytes& b) {
      const std::size_t at = BinHeaderAt(b, type);
      if (at == std::string::npos) return false;
      b.resize(std::min(b.size(), at + static_cast<std::size_t>(into)));
      const Bytes c = CancelSeq();
      b.insert(b.end(), c.begin(), c.end());
      return true;
    };
  };
  bool eofPassed = false;
  const std::vector<Row> rows = {
      {"waiting for ZRQINIT", [](Bytes& b) {
         b = CancelSeq();
         return true;
       }},
      {"waiting for ZFILE", [](Bytes& b) {
         if (BinHeaderAt(b, ZFILE) == std::string::npos) return false;
         b = CancelSeq(10);
         return true;
       }},
      {"inside the ZFILE information", atHeader(ZFILE, 18)},
      {"inside a data sub-packet", atHeader(ZDATA, 400)},
      {"after a damaged sub-packet in the same read", [](Bytes& b) {
         const std::size_t at = BinHeaderAt(b, ZDATA);
         if (at == std::string::npos || b.size() < at + 600) return false;
         b[at + 300] ^= 0x01;
         const Bytes c = CancelSeq();
         b.insert(b.end(), c.begin(), c.end());
         return true;
       }},
      {"waiting for ZFIN", [&eofPassed](Bytes& b) {
         if (eofPassed && !b.empty()) {
           b = CancelSeq();
           return true;
         }
         if (BinHeaderAt(b, ZEOF) != std::string::npos) eofPassed = true;
         return false;
       }},
      {"the frame time-out running out as the cancel comes", [](Bytes& b) {
         if (BinHeaderAt(b, ZFILE) == std::string::npos) return false;
         b = CancelSeq();
         return true;
       }, 31000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    eofPassed = false;
    fs::path dir = ScratchDir("cancel-down");
    MemLink link;
    C_ZModem zm(true, &link, 9);
    zm.SetTimeouts(60, 30, 10);
    ASSERT_EQ(zm.StartReceive("U", (dir / "local.bin").c_str(), false, 0, 0, false), 1);
    zmpeer::Script s;
    s.sender = true;
    s.file = RandomBytes(30000, 6);
    zmpeer::Peer peer(s);
    bool cancelled = false;
    std::int64_t t0 = 0;
    int st = 0;
    for (int t = 0; t < 120000 && !(st & kZmFinalBits); t += 5) {
      Bytes chunk = peer.TakeOutput();
      if (!cancelled && row.cut(chunk)) {
        cancelled = true;
        plat::testclock::Advance(row.advanceMs);
        t0 = plat::MonoMs();
      }
      if (!cancelled || t0 == plat::MonoMs()) link.Feed(chunk);
      st = zm.Poll();
      if (!cancelled) {
        Bytes out = link.TakeOut();
        peer.Receive(out.data(), out.size(), plat::MonoMs());
      }
      plat::testclock::Advance(5);
    }
    ASSERT_TRUE(cancelled) << st;
    EXPECT_EQ(st & kZmFinalBits, kZmCancelled);
    EXPECT_LT(plat::MonoMs() - t0, 1000);
  }
}

// A ZEOF past everything that arrived: with bytes beyond the announced length the log
// gives the bytes that came, not the claim; with none, every announced byte is there and
// the ZEOF completes the file.
TEST_F(ZmodemCancel, ZeofClaimingMoreThanArrivedIsJudgedByWhatArrived) {
  struct Case {
    std::size_t sent;
    int finalBits;
    const char* logged;
  } cases[] = {
      {20000, kZmError, "File longer than announced: 20000 bytes sent, 10000 kept"},
      {10000, kZmComplete, "File Transfer Complete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    fs::path dir = ScratchDir("zeof-claim");
    MemLink link, helperLink;
    C_ZModem helper(true, &helperLink, 0);
    C_ZModem zm(true, &link, 9);
    zm.SetTimeouts(60, 30, 10);
    ASSERT_EQ(zm.StartReceive("U", (dir / "local.bin").c_str(), false, 0, 0, false), 1);
    zmpeer::Script s;
    s.sender = true;
    s.fault = zmpeer::Fault::ZeofBeyondAnnounced;
    s.file = RandomBytes(c.sent, 7);
    s.announced = 10000;
    zmpeer::Peer peer(s);
    std::vector<std::string> log;
    int st = 0;
    for (int t = 0; t < 120000 && !(st & kZmFinalBits); t += 5) {
      Bytes chunk = peer.TakeOutput();
      if (const std::size_t at = BinHeaderAt(chunk, ZEOF); at != std::string::npos) {
        chunk.resize(at);
        const Bytes eof = Hex(helper, ZEOF, 30000);
        chunk.insert(chunk.end(), eof.begin(), eof.end());
      }
      link.Feed(chunk);
      st = zm.Poll();
      for (auto& l : Log(zm)) log.push_back(l);
      Bytes out = link.TakeOut();
      peer.Receive(out.data(), out.size(), plat::MonoMs());
      plat::testclock::Advance(5);
    }
    EXPECT_EQ(st & kZmFinalBits, c.finalBits);
    std::string all;
    for (const auto& l : log) all += l + "\n";
    EXPECT_NE(all.find(c.logged), std::string::npos) << all;
    EXPECT_EQ(all.find("30000"), std::string::npos) << all;
    if (c.finalBits == kZmComplete) {
      EXPECT_EQ(all.find("Beyond Announced Length"), std::string::npos) << all;
      EXPECT_EQ(all.find("longer than announced"), std::string::npos) << all;
      EXPECT_TRUE(ReadFile(dir / "local.bin") == s.file);
    }
  }
}
