// The engine object (settings, file CRC, logs, status, time-outs) and the send side's
// window and sub-packet sizing, on the in-memory line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/Clock.h"
#include "transfer/ZmTestSupport.h"

using namespace zmtest;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A hex header as a peer sends it (the engine's own encoder is tested against an
// independent one in ZmodemFramesTest).
Bytes Hex(C_ZModem& helper, int type, std::uint32_t pos) {
  helper.ClearOutput();
  helper.SetHeaderPos(pos);
  helper.SendHexHeader(type);
  return Bytes(helper.OutputBytes(), helper.OutputBytes() + helper.OutputCount());
}

// Frame-end codes in what a sender wrote, in order: ZDLE followed by 'h'..'k' appears
// nowhere else, since escaped bytes become 0x50-0x58 or 0xD0-0xD3.
std::string FrameEnds(const Bytes& out) {
  std::string ends;
  for (std::size_t i = 0; i + 1 < out.size(); ++i)
    if (out[i] == 0x18 && out[i + 1] >= 'h' && out[i + 1] <= 'k') ends.push_back(static_cast<char>(out[i + 1]));
  return ends;
}

struct TxBench {
  MemLink link;
  MemLink helperLink;
  C_ZModem zm{true, &link, 9};
  C_ZModem helper{true, &helperLink, 0};
  TxBench(const std::string& tag, std::size_t size, long baud, int window = 1000, int subLen = 2048) {
    link.baud = baud;
    fs::path dir = ScratchDir(tag);
    WriteFile(dir / "FW.BIN", RandomBytes(size, 1));
    zm.SetTimeouts(5, 5, 1);
    EXPECT_EQ(zm.StartSend("FW.BIN", (dir / "FW.BIN").c_str(), false), 1);
    zm.SetWindow(window);
    zm.SetSubpacketLength(subLen);
    zm.Poll();  // ZRQINIT
    link.Feed(Hex(helper, ZRINIT, 0x22000000));  // F0 = 0x22 is the last byte
    zm.Poll();  // ZFILE
    link.TakeOut();
  }
  // A header followed by XON takes two polls: the XON is decoded in a pass of its own.
  void Send(int type, std::uint32_t pos) { link.Feed(Hex(helper, type, pos)); }
  Bytes Polls(int n) {
    for (int i = 0; i < n; ++i) zm.Poll();
    return link.TakeOut();
  }
};

}  // namespace

TEST(ZmodemEngine, SettingsAreLimitedAndResetByAStart) {
  fs::path dir = ScratchDir("settings");
  WriteFile(dir / "a", Bytes(10, 1));
  MemLink link;
  C_ZModem zm(true, &link, 0);
  zm.SetWindow(3);
  zm.SetSubpacketLength(50);
  EXPECT_EQ(zm.Window(), 5);
  EXPECT_EQ(zm.ConfiguredSubpacketLength(), 100);
  ASSERT_EQ(zm.StartSend("a", (dir / "a").c_str(), false), 1);
  EXPECT_EQ(zm.Window(), 1000);
  EXPECT_EQ(zm.ConfiguredSubpacketLength(), 2048);
  zm.SetSubpacketLength(5000);
  zm.SetWindow(40000);
  EXPECT_EQ(zm.ConfiguredSubpacketLength(), 2048);
  EXPECT_EQ(zm.Window(), 32000);
  // A start that cannot open its file.
  EXPECT_EQ(zm.StartReceive("x", (dir / "no" / "such").c_str(), false, 0, 0, false), 0);
  EXPECT_EQ(zm.GetStatus(), kZmIdle | kZmError);
}

TEST(ZmodemEngine, FileCrc32) {
  fs::path dir = ScratchDir("filecrc");
  Bytes ten = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  WriteFile(dir / "ten", ten);
  MemLink link;
  C_ZModem zm(true, &link, 0);
  std::FILE* f = std::fopen((dir / "ten").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 3, SEEK_SET);
  EXPECT_EQ(zm.FileCrc32(f, 11), 0x12345678u);
  EXPECT_EQ(std::ftell(f), 3);
  EXPECT_EQ(zm.FileCrc32(f, 0), 0u);
  EXPECT_EQ(zm.FileCrc32(f, 10), Crc32Of(ten.data(), 10));
  EXPECT_EQ(std::ftell(f), 3);
  std::fclose(f);
}

TEST(ZmodemEngine, LogRingKeepsTheTenNewestNewestFirst) {
  C_ZModemTxtStat log(5);
  for (int i = 0; i < 12; ++i) log.Add(5, "line %d", i);
  log.Add(6, "too detailed");
  const char* lines[10];
  int n = 0;
  ASSERT_NE(log.Take(lines, &n), 0);
  ASSERT_EQ(n, 10);
  EXPECT_STREQ(lines[0], "line 11");
  EXPECT_STREQ(lines[9], "line 2");
  EXPECT_EQ(log.Take(lines, &n), 0);
  EXPECT_EQ(n, 0);
}

TEST(ZmodemEngine, NoPort) {
  C_ZModem zm(true, static_cast<ZmLink*>(nullptr), 9);
  zm.Cancel();
  EXPECT_TRUE(zm.GetStatus() & kZmCancelled);
  EXPECT_TRUE(zm.Poll() & kZmError);
  const char* lines[10];
  int n = 0;
  zm.TakeUserLog(lines, &n);
  ASSERT_GE(n, 1);
  EXPECT_STREQ(lines[0], "Invalid Comm Port");
}

class ZmodemClocked : public ::testing::Test {
 protected:
  void SetUp() override { plat::testclock::Enable(); }
  void TearDown() override { plat::testclock::Disable(); }
};

TEST_F(ZmodemClocked, StartupTimeoutCancelsAndAnOperatorCancelReplacesIt) {
  fs::path dir = ScratchDir("startup-to");
  MemLink link;
  C_ZModem zm(true, &link, 9);
  zm.SetTimeouts(60, 60, 10);
  ASSERT_EQ(zm.StartReceive("U", (dir / "u").c_str(), false, 0, 0, false), 1);
  EXPECT_EQ(zm.Poll() & kZmFinalBits, 0);
  plat::testclock::Advance(59000);
  EXPECT_EQ(zm.Poll() & kZmFinalBits, 0);
  plat::testclock::Advance(1500);
  EXPECT_EQ(zm.Poll() & kZmFinalBits, kZmTimedOut);
  EXPECT_NE(Str(link.TakeOut()).find(std::string(10, '\x18') + std::string(10, '\b')), std::string::npos);
  zm.Cancel();
  EXPECT_EQ(zm.GetStatus() & kZmFinalBits, kZmCancelled);
}

// The transfer window's receive must not wait a command-response time-out for a ZRQINIT
// that its reply wait already read off the line; without that, the engine waits for it.
TEST_F(ZmodemClocked, PromptReceiveOpensWithZrinitWithoutTheSendersZrqinit) {
  fs::path dir = ScratchDir("prompt-zrinit");
  MemLink helperLink;
  C_ZModem helper(true, &helperLink, 0);
  const std::string zrinit = Str(Hex(helper, ZRINIT, 0)).substr(0, 6);  // "**" ZDLE 'B' "01"
  for (bool prompt : {true, false}) {
    SCOPED_TRACE(prompt ? "prompt" : "waiting");
    MemLink link;
    C_ZModem zm(true, &link, 9);
    zm.SetTimeouts(60, 60, 10);
    zm.SetPromptZrinit(prompt);
    ASSERT_EQ(zm.StartReceive("U", (dir / "u").c_str(), false, 0, 0, false), 1);
    zm.Poll();
    zm.Poll();
    const std::string early = Str(link.TakeOut());
    EXPECT_EQ(early.rfind(zrinit, 0) == 0, prompt) << early;
    plat::testclock::Advance(10500);
    zm.Poll();
    zm.Poll();
    if (!prompt) {
      EXPECT_EQ(Str(link.TakeOut()).rfind(zrinit, 0), 0u);
    }
  }
}

namespace {
// A data sub-packet in the CRC-16 form, escaped by the engine's encoder.
Bytes Sub16(C_ZModem& helper, const Bytes& data, std::uint8_t end) {
  CrcTableBlock t;
  BuildCrcTables(t);
  helper.ClearOutput();
  std::uint16_t c = 0;
  for (auto b : data) {
    helper.PutEscaped(b);
    c = UpdateCrc16(t, b, c);
  }
  c = UpdateCrc16(t, 0, UpdateCrc16(t, 0, UpdateCrc16(t, end, c)));
  Bytes out(helper.OutputBytes(), helper.OutputBytes() + helper.OutputCount());
  out.push_back(0x18);
  out.push_back(end);
  helper.ClearOutput();
  helper.PutEscaped(static_cast<std::uint8_t>(c >> 8));
  helper.PutEscaped(static_cast<std::uint8_t>(c));
  out.insert(out.end(), helper.OutputBytes(), helper.OutputBytes() + helper.OutputCount());
  return out;
}

Bytes Bin16(C_ZModem& helper, int type, std::uint32_t pos) {
  helper.ClearOutput();
  helper.SetHeaderPos(pos);
  helper.SendBinHeader(type);
  return Bytes(helper.OutputBytes(), helper.OutputBytes() + helper.OutputCount());
}

// A download of a 4000-byte file whose first 1000 bytes arrived in a sub-packet ending `end`.
struct StalledDownload {
  MemLink link, helperLink;
  C_ZModem helper{true, &helperLink, 0};
  C_ZModem zm{true, &link, 9};
  explicit StalledDownload(const std::string& tag, std::uint8_t end) {
    fs::path dir = ScratchDir(tag);
    zm.SetTimeouts(60, 60, 10);
    EXPECT_EQ(zm.StartReceive("U", (dir / "u").c_str(), false, 0, 0, false), 1);
    zm.Poll();
    Bytes script = Hex(helper, ZRQINIT, 0);
    for (const Bytes& part : {Bin16(helper, ZFILE, 0), Sub16(helper, Bytes{'u', 0, '4', '0', '0', '0'}, 'k'),
                              Bin16(helper, ZDATA, 0), Sub16(helper, Bytes(1000, 0x41), end)})
      script.insert(script.end(), part.begin(), part.end());
    link.Feed(script);
    for (int i = 0; i < 8; ++i) zm.Poll();
    link.TakeOut();
  }
  Bytes Zrpos(std::uint32_t pos) { return Hex(helper, ZRPOS, pos); }
};
}  // namespace

TEST_F(ZmodemClocked, EarlyZeofAsksAgainForTheMissingData) {
  StalledDownload rx("early-zeof", 'h');
  rx.link.Feed(Hex(rx.helper, ZEOF, 4000));
  rx.zm.Poll();
  rx.zm.Poll();
  EXPECT_EQ(Str(rx.link.TakeOut()), Str(rx.Zrpos(1000)));
  EXPECT_EQ(rx.zm.GetStatus() & kZmFinalBits, 0);
  // A ZEOF that still finds bytes missing while that ZRPOS is out is not answered twice.
  rx.link.Feed(Hex(rx.helper, ZEOF, 4000));
  rx.zm.Poll();
  rx.zm.Poll();
  EXPECT_TRUE(rx.link.TakeOut().empty());
}

TEST_F(ZmodemClocked, StallWatchAsksForTheRestFromWhatIsWritten) {
  StalledDownload rx("stall", 'i');
  EXPECT_EQ(rx.zm.RcvStatusValue(), C_ZModem::RCV_WAIT_ZEOF);
  // Half a sub-packet, then the line falls silent.
  Bytes half = Sub16(rx.helper, Bytes(500, 0x42), 'i');
  half.resize(300);
  rx.link.Feed(half);
  rx.zm.Poll();
  rx.zm.Poll();
  plat::testclock::Advance(14000);
  rx.zm.Poll();
  EXPECT_TRUE(rx.link.TakeOut().empty());
  plat::testclock::Advance(1500);
  rx.zm.Poll();
  rx.zm.Poll();
  Bytes expect = {0x11};
  Bytes zrpos = rx.Zrpos(1000);
  expect.insert(expect.end(), zrpos.begin(), zrpos.end());
  EXPECT_EQ(Str(rx.link.TakeOut()), Str(expect));
  // The sender resumes there and the download completes.
  Bytes rest;
  for (const Bytes& part : {Bin16(rx.helper, ZDATA, 1000), Sub16(rx.helper, Bytes(3000, 0x43), 'h'),
                            Bin16(rx.helper, ZEOF, 4000), Hex(rx.helper, ZFIN, 0)})
    rest.insert(rest.end(), part.begin(), part.end());
  rx.link.Feed(rest);
  int st = 0;
  for (int i = 0; i < 20 && !(st & kZmFinalBits); ++i) st = rx.zm.Poll();
  EXPECT_EQ(st & kZmFinalBits, kZmComplete);
}

TEST(ZmodemSend, SubpacketLengthFollowsTheBaudRate) {
  struct Case {
    long baud;
    int length;
  } cases[] = {{2400, 512}, {4800, 1024}, {9600, 2048}, {115200, 2048}};
  for (const auto& c : cases) {
    TxBench tx("baud" + std::to_string(c.baud), 10, c.baud);
    EXPECT_EQ(tx.zm.CurrentSubpacketLength(), c.length) << c.baud;
  }
}

TEST(ZmodemSend, WindowAsksForAnAcknowledgementEveryWindowFullSubpackets) {
  {
    // Exactly three full sub-packets: the third ends the frame, no acknowledgement wanted.
    TxBench tx("win-3x", 3 * 2048, 9600, 5);
    tx.Send(ZRPOS, 0);
    EXPECT_EQ(FrameEnds(tx.Polls(6)), "iih");
  }
  {
    TxBench tx("win-long", 40 * 2048, 9600, 5);
    tx.Send(ZRPOS, 0);
    EXPECT_EQ(FrameEnds(tx.Polls(10)), "iiiij") << "waits for ZACK after the 5th";
    tx.Send(ZACK, 5 * 2048);
    EXPECT_EQ(FrameEnds(tx.Polls(10)), "iiiij");
  }
}

TEST(ZmodemSend, RepeatedZrposShortensTheSubpackets) {
  TxBench tx("zrpos-shorten", 200000, 115200);
  for (int i = 0; i < 10; ++i) {
    tx.Send(ZRPOS, 0);
    tx.Polls(2);
  }
  tx.Polls(2);
  EXPECT_EQ(tx.zm.CurrentSubpacketLength(), 1843);
  for (int i = 0; i < 10; ++i) {
    tx.Send(ZRPOS, 0);
    tx.Polls(2);
  }
  tx.Polls(2);
  EXPECT_EQ(tx.zm.CurrentSubpacketLength(), 1659);
}

TEST_F(ZmodemClocked, OneZfinPerCommandResponseTimeWhileTheReceiversZfinIsAwaited) {
  TxBench tx("fin-lost", 100, 115200);
  tx.Send(ZRPOS, 0);
  tx.Polls(2);
  tx.Send(ZRINIT, 0x22000000);
  EXPECT_NE(Str(tx.Polls(2)).find("**\x18" "B08"), std::string::npos) << "our ZFIN";
  // ZRINITs answering repeated ZEOFs get no ZFIN each: the receiver, already closing,
  // would purge the "OO" behind them.
  tx.Send(ZRINIT, 0x22000000);
  tx.Send(ZRINIT, 0x22000000);
  EXPECT_TRUE(tx.Polls(4).empty());
  Bytes garbled = Hex(tx.helper, ZFIN, 0);
  garbled[6] = 'x';  // a flipped bit in the receiver's answer
  tx.link.Feed(garbled);
  EXPECT_TRUE(tx.Polls(2).empty());
  plat::testclock::Advance(1100);  // the command-response time-out
  EXPECT_NE(Str(tx.Polls(1)).find("**\x18" "B08"), std::string::npos) << "ZFIN again";
  tx.Send(ZFIN, 0);
  EXPECT_EQ(Str(tx.Polls(2)), "OO");
  EXPECT_EQ(tx.zm.GetStatus() & kZmFinalBits, kZmComplete);
}

TEST(ZmodemSend, OnlyTheAnswerToOurZfinCompletesAnUpload) {
  {
    TxBench tx("fin-early", 5000, 115200);
    tx.Send(ZFIN, 0);  // while we wait for ZRPOS
    tx.Polls(2);
    EXPECT_EQ(tx.zm.GetStatus() & kZmFinalBits, kZmError);
  }
  {
    TxBench tx("skip", 5000, 115200);
    tx.Send(ZSKIP, 0);
    EXPECT_NE(Str(tx.Polls(2)).find("**\x18" "B08"), std::string::npos) << "ZFIN follows a skip";
    tx.Send(ZFIN, 0);
    tx.Polls(2);
    EXPECT_EQ(tx.zm.GetStatus() & kZmFinalBits, kZmError);
  }
  {
    TxBench tx("normal", 100, 115200);
    tx.Send(ZRPOS, 0);
    tx.Polls(2);
    tx.Send(ZRINIT, 0x22000000);
    tx.Polls(2);
    tx.Send(ZFIN, 0);
    EXPECT_EQ(Str(tx.Polls(2)), "OO");
    EXPECT_EQ(tx.zm.GetStatus() & kZmFinalBits, kZmComplete);
  }
}

// After the receiver has asked for a repeat, every sub-packet asks for ZACK and no more
// than two sub-packets and 512 bytes run ahead of the last acknowledgement; repeats close
// together halve the sub-packets, a clean run doubles them again, never beyond the shortened length.
TEST(ZmodemSend, AfterARepeatLittleRunsAheadOfTheAcknowledgements) {
  TxBench tx("bounded", 200000, 115200, 1000, 512);
  tx.Send(ZRPOS, 0);
  EXPECT_EQ(FrameEnds(tx.Polls(5)), "iiii") << "a clean line streams";
  tx.Send(ZRPOS, 1024);
  EXPECT_EQ(FrameEnds(tx.Polls(8)), "jjj") << "stops with 1536 bytes unacknowledged";
  tx.Send(ZACK, 2048);
  EXPECT_EQ(FrameEnds(tx.Polls(8)), "jj");
  EXPECT_EQ(tx.zm.TxtStatusValue(), C_ZModem::TXT_WAIT_ZACK);

  tx.Send(ZRPOS, 2048);  // a second repeat 1024 bytes after the first
  tx.Polls(2);
  EXPECT_EQ(tx.zm.EffectiveSubpacketLength(), 256);
  EXPECT_EQ(tx.zm.CurrentSubpacketLength(), 512);
  ZmProgressRec p{};
  for (int i = 0; i < 40 && tx.zm.EffectiveSubpacketLength() < 512; ++i) {
    tx.zm.GetProgress(&p);
    tx.Send(ZACK, static_cast<std::uint32_t>(p.filePos));
    tx.Polls(3);
  }
  tx.zm.GetProgress(&p);
  EXPECT_EQ(tx.zm.EffectiveSubpacketLength(), 512);
  EXPECT_GE(p.filePos, 2048 + 16 * 256);
}

// A lost ZACK is probed for with a ZDATA at the last acknowledged position; the probes do
// not keep a receiver that has gone from timing out.
TEST_F(ZmodemClocked, LostAcknowledgementIsProbedAndSilenceStillTimesOut) {
  TxBench tx("probe", 200000, 115200, 1000, 512);
  tx.Send(ZRPOS, 0);
  tx.Polls(5);
  tx.Send(ZRPOS, 1024);
  tx.Polls(8);
  ASSERT_EQ(tx.zm.TxtStatusValue(), C_ZModem::TXT_WAIT_ZACK);
  const std::string zdata = "*\x18" "C\x0a";
  EXPECT_EQ(Str(tx.Polls(3)).find(zdata), std::string::npos);
  plat::testclock::Advance(1000);
  Bytes probe = tx.Polls(4);
  EXPECT_NE(Str(probe).find(zdata), std::string::npos);
  // From the last acknowledged position (1024) again, up to the same bound.
  EXPECT_EQ(FrameEnds(probe), "jjj");
  ZmProgressRec p{};
  tx.zm.GetProgress(&p);
  EXPECT_EQ(p.filePos, 2560);
  int waited = 0;
  while (!(tx.zm.GetStatus() & kZmFinalBits) && waited < 20000) {
    plat::testclock::Advance(500);
    waited += 500;
    tx.Polls(1);
  }
  EXPECT_EQ(tx.zm.GetStatus() & kZmFinalBits, kZmTimedOut);
  EXPECT_LE(waited, 5500);  // the inter-frame time-out of 5 s
}

// A port that takes only part of a write: the rest is offered again, and a port that takes
// nothing more for the data time-out times the transfer out.
TEST_F(ZmodemClocked, ShortWritesAreRetriedOrFail) {
  struct PieceLink : MemLink {
    int piece = 100;
    std::size_t stopAfter = SIZE_MAX;
    int Write(const void* bytes, int count) override {
      if (out.size() >= stopAfter) return 0;
      return MemLink::Write(bytes, std::min(count, piece));
    }
  };
  for (bool stuck : {false, true}) {
    SCOPED_TRACE(stuck ? "stuck" : "in pieces");
    fs::path dir = ScratchDir("short-write");
    Bytes data = RandomBytes(20000, 3);
    WriteFile(dir / "FW.BIN", data);
    PieceLink link;
    MemLink helperLink;
    C_ZModem helper(true, &helperLink, 0);
    C_ZModem zm(true, &link, 9);
    zm.SetTimeouts(5, 5, 1);
    ASSERT_EQ(zm.StartSend("FW.BIN", (dir / "FW.BIN").c_str(), false), 1);
    zm.Poll();
    link.Feed(Hex(helper, ZRINIT, 0x22000000));
    zm.Poll();
    link.Feed(Hex(helper, ZRPOS, 0));
    if (stuck) link.stopAfter = link.out.size() + 3000;
    int st = 0;
    for (int i = 0; i < 30 && !(st & kZmFinalBits); ++i) st = zm.Poll();
    if (stuck) {
      EXPECT_EQ(st & kZmFinalBits, kZmTimedOut);
    } else {
      EXPECT_EQ(st & kZmFinalBits, 0);
      // Every byte of the file went out, whole sub-packets behind their ZDATA header.
      EXPECT_GE(link.out.size(), data.size());
      EXPECT_NE(FrameEnds(link.out).find('h'), std::string::npos);
    }
  }
}

