// CRC anchors, escapes, header and sub-packet bytes, and the decoder's edge cases, on an
// in-memory line with a scripted peer whose frames are built independently of the engine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Clock.h"
#include "transfer/ZmTestSupport.h"

using namespace zmtest;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

std::uint16_t Crc16Xmodem(const Bytes& v) {
  std::uint16_t c = 0;
  for (auto b : v) {
    c ^= static_cast<std::uint16_t>(b << 8);
    for (int k = 0; k < 8; ++k) c = (c & 0x8000) ? static_cast<std::uint16_t>((c << 1) ^ 0x1021) : static_cast<std::uint16_t>(c << 1);
  }
  return c;
}

void Esc(Bytes& out, std::uint8_t c) {
  switch (c) {
    case 0x18: case 0x10: case 0x11: case 0x13: case 0x90: case 0x91: case 0x93:
      out.push_back(0x18);
      out.push_back(c ^ 0x40);
      break;
    default: out.push_back(c);
  }
}

Bytes Le(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

Bytes HexHeader(int type, Bytes p, bool upper = false) {
  Bytes body = {static_cast<std::uint8_t>(type)};
  body.insert(body.end(), p.begin(), p.end());
  std::uint16_t crc = Crc16Xmodem(body);
  body.push_back(static_cast<std::uint8_t>(crc >> 8));
  body.push_back(static_cast<std::uint8_t>(crc));
  Bytes out = {'*', '*', 0x18, 'B'};
  char two[3];
  for (auto b : body) {
    std::snprintf(two, sizeof two, upper ? "%02X" : "%02x", b);
    out.push_back(two[0]);
    out.push_back(two[1]);
  }
  out.push_back('\r');
  out.push_back(0x8A);
  if (type != ZFIN && type != ZACK) out.push_back(0x11);
  return out;
}

Bytes BinHeader32(int type, Bytes p) {
  Bytes body = {static_cast<std::uint8_t>(type)};
  body.insert(body.end(), p.begin(), p.end());
  Bytes out = {'*', 0x18, 'C'};
  for (auto b : body) Esc(out, b);
  for (auto b : Le(Crc32Of(body.data(), body.size()))) Esc(out, b);
  return out;
}

Bytes BinHeader16(int type, Bytes p) {
  Bytes body = {static_cast<std::uint8_t>(type)};
  body.insert(body.end(), p.begin(), p.end());
  std::uint16_t crc = Crc16Xmodem(body);
  Bytes out = {'*', 0x18, 'A'};
  for (auto b : body) Esc(out, b);
  Esc(out, static_cast<std::uint8_t>(crc >> 8));
  Esc(out, static_cast<std::uint8_t>(crc));
  return out;
}

Bytes Sub32(const Bytes& data, std::uint8_t end, bool badCrc = false) {
  Bytes out;
  for (auto b : data) Esc(out, b);
  out.push_back(0x18);
  out.push_back(end);
  Bytes covered = data;
  covered.push_back(end);
  std::uint32_t crc = Crc32Of(covered.data(), covered.size()) ^ (badCrc ? 1u : 0u);
  for (auto b : Le(crc)) Esc(out, b);
  return out;
}

Bytes ZfileInfo(const std::string& name, long length) {
  std::string text = name + '\0' + std::to_string(length) + " 0 0 0 1 " + std::to_string(length);
  return Sub32(Bytes(text.begin(), text.end()), kZcrcW);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::vector<std::string> Lines(C_ZModem& zm, bool debug) {
  const char* l[10];
  int n = 0;
  if (debug) zm.TakeDebugLog(l, &n); else zm.TakeUserLog(l, &n);
  return std::vector<std::string>(l, l + n);
}

// A download on the memory line: the test plays the sender, the logs are collected.
struct RxBench {
  MemLink link;
  C_ZModem zm{true, &link, 9};
  fs::path dir;
  std::vector<std::string> user, debug;
  explicit RxBench(const std::string& tag, const Bytes* partial = nullptr, bool growth = false) {
    dir = ScratchDir(tag);
    std::uint32_t len = 0, crc = 0;
    if (partial) {
      WriteFile(dir / "local.bin", *partial);
      len = static_cast<std::uint32_t>(partial->size());
      crc = Crc32Of(partial->data(), partial->size());
    }
    zm.SetTimeouts(5, 5, 1);
    EXPECT_EQ(zm.StartReceive("U.BIN", (dir / "local.bin").c_str(), partial != nullptr, len, crc, growth), 1);
  }
  int Run(const Bytes& script, int polls = 200) {
    link.Feed(script);
    int st = 0;
    for (int i = 0; i < polls; ++i) {
      st = zm.Poll();
      for (auto& s : Lines(zm, false)) user.push_back(s);
      for (auto& s : Lines(zm, true)) debug.push_back(s);
      if (st & kZmFinalBits) break;
    }
    return st;
  }
  bool Saw(const std::string& text, bool inDebug = false) const {
    for (const auto& s : inDebug ? debug : user)
      if (s == text) return true;
    return false;
  }
  Bytes Local() const { return ReadFile(dir / "local.bin"); }
};

// How often a hex header of this type appears in what the engine sent.
int CountHex(const Bytes& out, int type) {
  std::string s = Str(out);
  char pat[8];
  std::snprintf(pat, sizeof pat, "B%02x", type);
  std::string needle = std::string("**\x18") + pat;
  int n = 0;
  for (std::size_t at = s.find(needle); at != std::string::npos; at = s.find(needle, at + 1)) ++n;
  return n;
}

const Bytes kRqinit = HexHeader(ZRQINIT, {0, 0, 0, 0});
const Bytes kFin = HexHeader(ZFIN, {0, 0, 0, 0});

}  // namespace

TEST(ZmodemCrc, AnchorsAndResidues) {
  CrcTableBlock t;
  BuildCrcTables(t);
  std::uint16_t c16 = 0;
  for (char c : std::string("abc")) c16 = UpdateCrc16(t, static_cast<std::uint8_t>(c), c16);
  c16 = UpdateCrc16(t, 0, UpdateCrc16(t, 0, c16));
  EXPECT_EQ(c16, 0x9DD6);
  // The message followed by its CRC, high byte first, runs out at 0.
  std::uint16_t r16 = 0;
  for (std::uint8_t b : Bytes{'a', 'b', 'c', 0x9D, 0xD6}) r16 = UpdateCrc16(t, b, r16);
  EXPECT_EQ(r16, 0);

  std::uint32_t c32 = 0xFFFFFFFFu;
  for (char c : std::string("abc")) c32 = UpdateCrc32(t, static_cast<std::uint8_t>(c), c32);
  EXPECT_EQ(~c32, 0x352441C2u);
  // Every table entry agrees with the bitwise definitions.
  for (int i = 0; i < 256; ++i) {
    Bytes one = {static_cast<std::uint8_t>(i)};
    EXPECT_EQ(UpdateCrc16(t, 0, UpdateCrc16(t, 0, UpdateCrc16(t, one[0], 0))), Crc16Xmodem(one));
    EXPECT_EQ(~UpdateCrc32(t, one[0], 0xFFFFFFFFu), Crc32Of(one.data(), 1));
  }
}

TEST(ZmodemFrames, EscapesOnOutput) {
  struct Case {
    Bytes in;
    Bytes out;
  } cases[] = {
      {{0x18}, {0x18, 0x58}}, {{0x10}, {0x18, 0x50}}, {{0x11}, {0x18, 0x51}},
      {{0x13}, {0x18, 0x53}}, {{0x90}, {0x18, 0xD0}}, {{0x91}, {0x18, 0xD1}},
      {{0x93}, {0x18, 0xD3}}, {{0x0D}, {0x0D}}, {{0x8D}, {0x8D}},
      {{'@', 0x0D}, {'@', 0x18, 0x4D}}, {{0xC0, 0x8D}, {0xC0, 0x18, 0xCD}},
      {{'A', 0x0D}, {'A', 0x0D}}, {{0x98, 0x7F, 0xFF, 0x00, 0x2A}, {0x98, 0x7F, 0xFF, 0x00, 0x2A}},
  };
  MemLink link;
  C_ZModem zm(true, &link, 0);
  for (const auto& c : cases) {
    zm.ClearOutput();
    for (auto b : c.in) zm.PutEscaped(b);
    EXPECT_EQ(Bytes(zm.OutputBytes(), zm.OutputBytes() + zm.OutputCount()), c.out)
        << "input starting " << int(c.in[0]);
  }
}

TEST(ZmodemFrames, HeaderBytesOnOutput) {
  MemLink link;
  C_ZModem zm(true, &link, 0);
  struct Case {
    int type;
    Bytes p;
  } hex[] = {{ZRINIT, {0, 0, 0, 0x22}}, {ZFIN, {0, 0, 0, 0}}, {ZACK, Le(4394)},
             {ZRPOS, Le(0x12345678)}};
  for (const auto& c : hex) {
    zm.ClearOutput();
    zm.SetHeaderBytes(c.p[0], c.p[1], c.p[2], c.p[3]);
    zm.SendHexHeader(c.type);
    EXPECT_EQ(Str(Bytes(zm.OutputBytes(), zm.OutputBytes() + zm.OutputCount())),
              Str(HexHeader(c.type, c.p)))
        << "hex type " << c.type;
  }
  // Binary headers: CRC-16 before the peer allowed CRC-32.
  zm.ClearOutput();
  zm.SetHeaderPos(0x112A);
  zm.SendBinHeader(ZDATA);
  EXPECT_EQ(Bytes(zm.OutputBytes(), zm.OutputBytes() + zm.OutputCount()),
            BinHeader16(ZDATA, Le(0x112A)));
}

TEST(ZmodemFrames, SendSideSpeaksCrc32AfterZrinitAndFramesItsData) {
  fs::path dir = ScratchDir("tx-bytes");
  Bytes data = {0x18, 0x11, '@', 0x0D, 0x2A, 0x91, 0xFF};
  WriteFile(dir / "FW.BIN", data);
  MemLink link;
  C_ZModem zm(false, &link, 0);
  ASSERT_EQ(zm.StartSend("C:\\Fw\\FW.BIN", (dir / "FW.BIN").c_str(), false), 1);
  zm.Poll();  // decodes nothing, but sends ZRQINIT at once
  EXPECT_EQ(Str(link.TakeOut()), Str(HexHeader(ZRQINIT, {0, 0, 0, 0})));
  link.Feed(HexHeader(ZRINIT, {0, 0, 0, 0x23}));
  zm.Poll();
  zm.Poll();
  // ZFILE: binary CRC-32 header with ZMDIFF, the name lower-cased with '/', the size twice.
  Bytes zfile = Cat({BinHeader32(ZFILE, {0, 0, 6, 0}), ZfileInfo("c:/fw/fw.bin", 7), {0x11}});
  EXPECT_EQ(Str(link.TakeOut()), Str(zfile));
  link.Feed(HexHeader(ZRPOS, Le(0)));
  zm.Poll();
  zm.Poll();
  Bytes expect = Cat({BinHeader32(ZDATA, Le(0)), Sub32(data, kZcrcE), BinHeader32(ZEOF, Le(7))});
  // '@' CR carries an escape the test encoder does not make.
  std::string want = Str(expect);
  std::size_t at = want.find(std::string("@\r"));
  ASSERT_NE(at, std::string::npos);
  want.replace(at, 2, std::string("@\x18M"));
  EXPECT_EQ(Str(link.TakeOut()), want);
}

TEST(ZmodemFrames, DecoderEdgeCases) {
  // ZRINIT decodes on the send side with its flags; XON between frames is noise.
  {
    fs::path dir = ScratchDir("dec-rinit");
    WriteFile(dir / "a", Bytes(10, 1));
    MemLink link;
    C_ZModem zm(true, &link, 9);
    zm.StartSend("A", (dir / "a").c_str(), false);
    zm.Poll();
    link.TakeOut();
    link.Feed(Cat({{0x11}, HexHeader(ZRINIT, {0, 0, 0, 0x22})}));
    zm.Poll();
    // CANFC32 in F0: the ZFILE that answers goes out as a CRC-32 binary header.
    EXPECT_EQ(zm.TxtStatusValue(), C_ZModem::TXT_WAIT_ZRPOS);
    EXPECT_EQ(Str(link.TakeOut()).substr(0, 4), std::string("*\x18" "C\x04"));
  }
  struct Case {
    const char* name;
    Bytes script;
    const char* userLine;   // expected in the user log ("" none)
    const char* debugLine;  // expected in the debug log ("" none)
    int finalBits;
  } cases[] = {
      {"upper-case hex", HexHeader(ZRQINIT, {0, 0, 0, 0xAB}, true), "Illegal Hex Character", "", 0},
      {"ZFERR refused", Cat({kRqinit, BinHeader32(ZFERR, {0, 0, 0, 0})}), "", "FrameType Error", 0},
      {"ZCHALLENGE accepted", Cat({kRqinit, BinHeader32(ZCHALLENGE, {0, 0, 0, 0})}), "",
       "Got Frame Type ZM_ZCHALLEGE", 0},
      {"five CAN", Bytes{0x18, 0x18, 0x18, 0x18, 0x18, 'x'}, "", "", 0},
      {"six CAN", Bytes{0x18, 0x18, 0x18, 0x18, 0x18, 0x18}, "Received Xfer Cancel", "", kZmCancelled},
      {"star then junk", Bytes{'*', 'Q'}, "Header Error", "", 0},
      {"no length", Cat({kRqinit, BinHeader32(ZFILE, {0, 0, 0, 0}), Sub32(Bytes{'a', 0}, kZcrcW)}),
       "Cannot determine target file length.", "", kZmError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RxBench rx(std::string("dec-") + c.name);
    int st = rx.Run(c.script, 20);
    if (*c.userLine) {
      EXPECT_TRUE(rx.Saw(c.userLine));
    }
    if (*c.debugLine) {
      EXPECT_TRUE(rx.Saw(c.debugLine, true));
    }
    EXPECT_EQ(st & kZmFinalBits, c.finalBits);
  }
}

// A whole download scripted on the memory line.
Bytes SenderScript(const Bytes& file, std::vector<std::pair<std::size_t, std::uint8_t>> cuts,
                   long announced = -1) {
  Bytes s = Cat({kRqinit, BinHeader32(ZFILE, {0, 0, 0, 0}),
                 ZfileInfo("u.bin", announced < 0 ? static_cast<long>(file.size()) : announced)});
  std::size_t from = 0;
  bool needHeader = true;
  for (auto [to, end] : cuts) {
    if (needHeader) s = Cat({s, BinHeader32(ZDATA, Le(static_cast<std::uint32_t>(from)))});
    s = Cat({s, Sub32(Bytes(file.begin() + from, file.begin() + to), end)});
    needHeader = end == kZcrcE || end == kZcrcW;
    from = to;
  }
  return Cat({s, BinHeader32(ZEOF, Le(static_cast<std::uint32_t>(file.size()))), kFin});
}

TEST(ZmodemFrames, DownloadSubpacketKindsAndAHeaderHolding2AThenAnEscape) {
  // The second ZDATA sits at 4394 = 2A 11 00 00: a '*' right before an escaped byte.
  Bytes file = RandomBytes(5000, 3);
  RxBench rx("rx-4394");
  int st = rx.Run(SenderScript(file, {{2048, kZcrcG}, {3000, kZcrcQ}, {4394, kZcrcW}, {5000, kZcrcE}}));
  EXPECT_EQ(st & kZmFinalBits, kZmComplete);
  EXPECT_TRUE(rx.Local() == file);
  EXPECT_EQ(CountHex(rx.link.out, ZACK), 2);  // for ZCRCQ and ZCRCW
  EXPECT_EQ(CountHex(rx.link.out, ZRPOS), 1);
}

TEST(ZmodemFrames, ZfinWithoutAFileIsNotADownload) {
  RxBench rx("rx-fin-only");
  int st = rx.Run(Cat({kRqinit, kFin}));
  EXPECT_EQ(st & kZmFinalBits, kZmError);
  EXPECT_EQ(CountHex(rx.link.out, ZFIN), 1);
  EXPECT_TRUE(rx.Local().empty());
}

TEST(ZmodemFrames, BytesBeyondTheAnnouncedLength) {
  Bytes file = RandomBytes(150, 4);
  {
    RxBench rx("rx-beyond");
    // The announced bytes are kept, but a file cut short of what was sent is no success.
    int st = rx.Run(SenderScript(file, {{150, kZcrcE}}, 100));
    EXPECT_EQ(st & kZmFinalBits, kZmError);
    EXPECT_TRUE(rx.Local() == Bytes(file.begin(), file.begin() + 100));
    EXPECT_EQ(CountHex(rx.link.out, ZRPOS), 1) << "the sub-packet must not be requested again";
  }
  {
    RxBench rx("rx-growth", nullptr, true);
    ZmProgressRec p;
    rx.link.Feed(SenderScript(file, {{150, kZcrcE}}, 100));
    int st = 0;
    for (int i = 0; i < 200 && !(st & kZmFinalBits); ++i) {
      st = rx.zm.Poll();
      if (!(st & kZmFinalBits)) rx.zm.GetProgress(&p);
    }
    EXPECT_EQ(st & kZmFinalBits, kZmComplete);
    EXPECT_TRUE(rx.Local() == file);
    EXPECT_EQ(p.growth, 1);
    EXPECT_EQ(p.fileLength, 150);
  }
}

TEST(ZmodemFrames, OversizeSubpacketIsRefusedAtOnce) {
  // A frame end lost on the line joins sub-packets: that is asked again; the same overlong
  // sub-packet three times at one place is a sender that cannot be served.
  Bytes file = RandomBytes(9000, 5);
  RxBench rx("rx-oversize");
  Bytes again = Cat({BinHeader32(ZDATA, Le(0)), Sub32(file, kZcrcE)});
  int st = rx.Run(SenderScript(file, {{9000, kZcrcE}}), 20);
  EXPECT_EQ(st & kZmFinalBits, 0);
  EXPECT_TRUE(rx.Saw("Sub-packet Too Long"));
  EXPECT_EQ(CountHex(rx.link.out, ZRPOS), 2);
  st = rx.Run(again, 20);
  EXPECT_EQ(st & kZmFinalBits, 0);
  st = rx.Run(again, 20);
  EXPECT_EQ(st & kZmFinalBits, kZmError);
  EXPECT_TRUE(rx.Saw("Sub-packet Too Long - Aborting"));
  std::string out = Str(rx.link.out);
  EXPECT_NE(out.find(std::string(10, '\x18') + std::string(10, '\b')), std::string::npos);
}

TEST(ZmodemFrames, ResumeReadsTheZcrcAnswerLittleEndian) {
  Bytes file = RandomBytes(3000, 6);
  for (bool match : {true, false}) {
    SCOPED_TRACE(match ? "match" : "no match");
    Bytes partial(file.begin(), file.begin() + 1000);
    if (!match) partial[10] ^= 0x40;
    RxBench rx(match ? "rx-res-m" : "rx-res-n", &partial);
    std::uint32_t crc = Crc32Of(file.data(), 1000);
    std::size_t from = match ? 1000 : 0;
    Bytes s = Cat({kRqinit, BinHeader32(ZFILE, {0, 0, 0, 0}), ZfileInfo("u.bin", 3000),
                   BinHeader32(ZCRC, Le(crc)), BinHeader32(ZDATA, Le(static_cast<std::uint32_t>(from))),
                   Sub32(Bytes(file.begin() + from, file.end()), kZcrcE),
                   BinHeader32(ZEOF, Le(3000)), kFin});
    int st = rx.Run(s);
    EXPECT_EQ(st & kZmFinalBits, kZmComplete);
    EXPECT_TRUE(rx.Saw(match ? "File CRC Checked -- Match" : "File CRC Checked -- No Match"));
    EXPECT_TRUE(rx.Local() == file);
    // The request carried the local length little-endian.
    EXPECT_NE(Str(rx.link.out).find(Str(HexHeader(ZCRC, Le(1000)))), std::string::npos);
  }
}

TEST(ZmodemFrames, OutOfSequenceSubpacketAsksOnceAndWaitsForTheRightPosition) {
  Bytes file = RandomBytes(3000, 8);
  RxBench rx("rx-seq");
  Bytes s = Cat({kRqinit, BinHeader32(ZFILE, {0, 0, 0, 0}), ZfileInfo("u.bin", 3000),
                 BinHeader32(ZDATA, Le(1000)),  // not where we are
                 Sub32(Bytes(file.begin() + 1000, file.begin() + 2000), kZcrcG),
                 Sub32(Bytes(file.begin() + 2000, file.end()), kZcrcE)});
  rx.Run(s, 30);
  EXPECT_EQ(CountHex(rx.link.out, ZRPOS), 2);  // the first at ZFILE, one more for the gap
  int st = rx.Run(Cat({BinHeader32(ZDATA, Le(0)), Sub32(file, kZcrcE),
                       BinHeader32(ZEOF, Le(3000)), kFin}));
  EXPECT_EQ(st & kZmFinalBits, kZmComplete);
  EXPECT_TRUE(rx.Local() == file);
}
