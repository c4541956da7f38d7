// Writes the fuzz targets' seed corpora from the suite's own frame builders: whole ZModem
// sessions (the scripted peer run against the engine, recorded step by step as the fuzz
// target replays them, plus CRC-16 and resume streams built here), whole receiver reply
// streams for the framer, generated U-files, and the RINEX converter's inputs as the test
// fixtures hold them. Run: seedgen <fuzz folder> from the source root; the output is the
// same on every run.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/rxsim/Rxsimreplies.h"
#include "transfer/Zmdm_crc.h"
#include "ufilegen/Ufilegen.h"
#include "sim/zmpeer/Zmpeer.h"
#include "zmsession.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

bool Write(const fs::path& path, const Bytes& b) {
  if (path.parent_path().filename() == "corpus_zmodem") {
    std::vector<std::string> log;
    const int st = zmfuzz::Replay(b.data(), b.size(), &log);
    std::printf("%-24s %5zu bytes, status %3d: %s\n", path.filename().c_str(), b.size(), st,
                log.empty() ? "" : log.back().c_str());
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  return std::fclose(f) == 0 && ok;
}

// ---------------------------------------------------------------- ZModem

// Steps as the fuzz target reads them: each poll gets a length byte and its bytes.
struct Steps {
  Bytes input;
  void Poll(const Bytes& b, int linkByte = -1) {
    for (std::size_t at = 0; at < b.size() || at == 0;) {
      const std::size_t n = std::min<std::size_t>(127, b.size() - at);
      const bool cfg = linkByte >= 0 && at == 0;
      input.push_back(static_cast<std::uint8_t>(n | (cfg ? 0x80 : 0)));
      if (cfg) input.push_back(static_cast<std::uint8_t>(linkByte));
      input.insert(input.end(), b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
      at += n;
      if (n == 0) break;
    }
  }
  void Quiet(int polls) {
    for (int i = 0; i < polls; ++i) input.push_back(0);
  }
};

// The scripted peer against the engine: what the peer said before each poll becomes that
// poll's step. Recording stops once the peer is done or has been silent a while; the
// replay's time-outs then run on their own.
Bytes RecordSession(std::uint8_t mode, const zmpeer::Script& script, int linkByte = -1) {
  zmfuzz::Session s(mode);
  s.link.keep = true;
  if (linkByte >= 0) s.link.Configure(static_cast<std::uint8_t>(linkByte));
  zmpeer::Peer peer(script);
  Steps st;
  st.input.push_back(mode);
  std::deque<std::uint8_t> q;
  int silent = 0;
  for (int polls = 0; polls < 4000 && s.Started(); ++polls) {
    const std::size_t n = std::min<std::size_t>(127, q.size());
    Bytes chunk(q.begin(), q.begin() + static_cast<long>(n));
    q.erase(q.begin(), q.begin() + static_cast<long>(n));
    st.input.push_back(static_cast<std::uint8_t>(n | (polls == 0 && linkByte >= 0 ? 0x80 : 0)));
    if (polls == 0 && linkByte >= 0) st.input.push_back(static_cast<std::uint8_t>(linkByte));
    st.input.insert(st.input.end(), chunk.begin(), chunk.end());
    if (s.Poll(chunk.data(), chunk.size(), false)) break;
    const std::int64_t now = plat::MonoMs();
    peer.Receive(s.link.out.data(), s.link.out.size(), now);
    s.link.out.clear();
    peer.Tick(now);
    const Bytes said = peer.TakeOutput();
    q.insert(q.end(), said.begin(), said.end());
    silent = q.empty() ? silent + 1 : 0;
    if (q.empty() && (peer.Done() || silent > 40)) break;
  }
  return st.input;
}

// Frames built here: CRC-16 binary headers and sub-packets, and a sender's ZCRC answer.
class Frames {
 public:
  Frames() { BuildCrcTables(t_); }

  Bytes Hex(int type, std::uint32_t p) const {
    const std::uint8_t body[5] = {static_cast<std::uint8_t>(type), B(p, 0), B(p, 1), B(p, 2), B(p, 3)};
    const std::uint16_t crc = Crc16(body, 5);
    Bytes out = {'*', '*', kZdle, 'B'};
    const char* d = "0123456789abcdef";
    auto put = [&](std::uint8_t b) {
      out.push_back(static_cast<std::uint8_t>(d[b >> 4]));
      out.push_back(static_cast<std::uint8_t>(d[b & 15]));
    };
    for (std::uint8_t b : body) put(b);
    put(static_cast<std::uint8_t>(crc >> 8));
    put(static_cast<std::uint8_t>(crc));
    out.push_back('\r');
    out.push_back(0x8A);
    if (type != ZFIN && type != ZACK) out.push_back(0x11);
    return out;
  }
  // crc32: 'C' headers, else 'A' (CRC-16).
  Bytes Bin(int type, std::uint32_t p, bool crc32) const {
    const std::uint8_t body[5] = {static_cast<std::uint8_t>(type), B(p, 0), B(p, 1), B(p, 2), B(p, 3)};
    Bytes out = {'*', kZdle, static_cast<std::uint8_t>(crc32 ? 'C' : 'A')};
    for (std::uint8_t b : body) Esc(out, b);
    Check(out, body, 5, crc32);
    return out;
  }
  Bytes Sub(const Bytes& data, std::uint8_t end, bool crc32) const {
    Bytes out;
    for (std::uint8_t b : data) Esc(out, b);
    out.push_back(kZdle);
    out.push_back(end);
    Bytes covered = data;
    covered.push_back(end);
    Check(out, covered.data(), covered.size(), crc32);
    if (end == kZcrcW) out.push_back(0x11);
    return out;
  }
  std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) const {
    std::uint32_t c = 0xFFFFFFFF;
    for (std::size_t i = 0; i < n; ++i) c = UpdateCrc32(t_, p[i], c);
    return ~c;
  }

 private:
  static std::uint8_t B(std::uint32_t v, int i) { return static_cast<std::uint8_t>(v >> (8 * i)); }
  std::uint16_t Crc16(const std::uint8_t* p, std::size_t n) const {
    std::uint16_t c = 0;
    for (std::size_t i = 0; i < n; ++i) c = UpdateCrc16(t_, p[i], c);
    c = UpdateCrc16(t_, 0, c);
    return UpdateCrc16(t_, 0, c);
  }
  void Check(Bytes& out, const std::uint8_t* p, std::size_t n, bool crc32) const {
    if (crc32) {
      const std::uint32_t c = Crc32(p, n);
      for (int i = 0; i < 4; ++i) Esc(out, B(c, i));
    } else {
      const std::uint16_t c = Crc16(p, n);
      Esc(out, static_cast<std::uint8_t>(c >> 8));
      Esc(out, static_cast<std::uint8_t>(c));
    }
  }
  static void Esc(Bytes& out, std::uint8_t b) {
    switch (b) {
      case 0x10: case 0x11: case 0x13: case 0x18: case 0x90: case 0x91: case 0x93:
        out.push_back(kZdle);
        out.push_back(b ^ 0x40);
        return;
      default: out.push_back(b);
    }
  }
  CrcTableBlock t_;
};

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes FileBytes(std::size_t n, int seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 131 + seed * 7 + (i >> 3)) & 0xFF);
  return b;
}

Bytes ZfileInfo(const std::string& name, std::size_t length) {
  return Text(name + std::string(1, '\0') + std::to_string(length) + " 0 0 0 1 " + std::to_string(length));
}

// A sender's whole session in CRC-16 frames, each data frame's sub-packets ending in every
// escape kind (ZCRCG, ZCRCQ, ZCRCE; ZCRCW in a frame of its own).
Bytes Crc16Download(const Frames& f, const Bytes& file) {
  Steps st;
  st.input.push_back(0x00);
  st.Poll(f.Hex(ZRQINIT, 0));
  st.Quiet(2);
  Bytes z = f.Bin(ZFILE, 0, false);
  Bytes info = f.Sub(ZfileInfo("u1234a26.123", file.size()), kZcrcW, false);
  z.insert(z.end(), info.begin(), info.end());
  st.Poll(z);
  st.Quiet(2);
  const std::size_t third = file.size() / 4;
  Bytes d = f.Bin(ZDATA, 0, false);
  const std::uint8_t ends[3] = {kZcrcG, kZcrcQ, kZcrcE};
  for (int k = 0; k < 3; ++k) {
    Bytes part(file.begin() + static_cast<long>(k * third), file.begin() + static_cast<long>((k + 1) * third));
    Bytes s = f.Sub(part, ends[k], false);
    d.insert(d.end(), s.begin(), s.end());
  }
  st.Poll(d);
  st.Quiet(2);
  Bytes d2 = f.Bin(ZDATA, static_cast<std::uint32_t>(3 * third), false);
  Bytes rest(file.begin() + static_cast<long>(3 * third), file.end());
  Bytes s = f.Sub(rest, kZcrcW, false);
  d2.insert(d2.end(), s.begin(), s.end());
  st.Poll(d2);
  st.Quiet(2);
  st.Poll(f.Hex(ZEOF, static_cast<std::uint32_t>(file.size())));
  st.Quiet(2);
  st.Poll(f.Hex(ZFIN, 0));
  st.Quiet(2);
  st.Poll(Text("OO"));
  return st.input;
}

// A resumed download: the engine holds kPartial and asks for the CRC of that much of the
// sender's file; the sender answers with ZCRC and sends the rest from there.
Bytes ResumeDownload(const Frames& f, bool matching) {
  Bytes file = FileBytes(600, 3);
  const std::string partial = zmfuzz::kPartial;
  Steps st;
  st.input.push_back(0x02);
  st.Poll(f.Hex(ZRQINIT, 0));
  st.Quiet(2);
  Bytes z = f.Bin(ZFILE, 0, true);
  Bytes info = f.Sub(ZfileInfo("u1234a26.123", file.size()), kZcrcW, true);
  z.insert(z.end(), info.begin(), info.end());
  st.Poll(z);
  st.Quiet(2);
  // The engine's own CRC of its partial file is the one it was started with.
  st.Poll(f.Hex(ZCRC, matching ? 0x1234u : f.Crc32(file.data(), partial.size())));
  st.Quiet(2);
  const std::uint32_t from = matching ? static_cast<std::uint32_t>(partial.size()) : 0;
  Bytes d = f.Bin(ZDATA, from, true);
  Bytes s = f.Sub(Bytes(file.begin() + from, file.end()), kZcrcE, true);
  d.insert(d.end(), s.begin(), s.end());
  st.Poll(d);
  st.Quiet(2);
  st.Poll(f.Bin(ZEOF, static_cast<std::uint32_t>(file.size()), true));
  st.Quiet(2);
  st.Poll(f.Hex(ZFIN, 0));
  st.Quiet(2);
  st.Poll(Text("OO"));
  return st.input;
}

// A receiver that speaks CRC-16 (no CANFC32 in ZRINIT): ZNAK on the first ZFILE, ZRPOS,
// a ZACK for every sub-packet of the window, a repeat from a ZRPOS, then the end.
Bytes Crc16Upload(const Frames& f, int linkByte) {
  Steps st;
  st.input.push_back(0x01);
  st.Poll({}, linkByte);
  Bytes zrinit = f.Hex(ZRINIT, 0x03000000);  // CANFDX | CANOVIO
  st.Poll(zrinit);
  st.Quiet(3);
  st.Poll(f.Hex(ZNAK, 0));
  st.Quiet(3);
  st.Poll(f.Hex(ZRPOS, 0));
  bool repeated = false;
  for (std::uint32_t at = 100; at <= zmfuzz::kSourceSize; at += 100) {
    st.Quiet(2);
    st.Poll(f.Hex(ZACK, at));
    if (at == 1000 && !repeated) {
      repeated = true;
      st.Quiet(2);
      st.Poll(f.Hex(ZRPOS, 800));
      at = 800;
    }
  }
  st.Quiet(5);
  st.Poll(zrinit);
  st.Quiet(3);
  st.Poll(f.Hex(ZFIN, 0));
  st.Quiet(3);
  return st.input;
}

// Line noise around the frames of a CRC-16 download.
Bytes NoisyDownload(const Frames& f) {
  Bytes clean = Crc16Download(f, FileBytes(300, 9));
  Steps st;
  st.input.push_back(clean[0]);
  Bytes noise = Text("\r\n+++ATH0\r\nNO CARRIER\r\n**\x18Q junk ");
  st.Poll(noise);
  st.input.insert(st.input.end(), clean.begin() + 1, clean.end());
  return st.input;
}

void ZmodemSeeds(const fs::path& dir) {
  using zmpeer::Fault;
  struct Case {
    const char* name;
    std::uint8_t mode;
    bool sender;
    Fault fault;
    long cutAt;
    int linkByte;
  };
  const Case cases[] = {
      {"dl_whole", 0x00, true, Fault::None, 0, -1},
      {"dl_growth_slow", 0x1C, true, Fault::None, 0, -1},
      {"dl_zfile_damaged_znak", 0x00, true, Fault::ZfileLengthDamaged, 0, -1},
      {"dl_data_lost_zrpos", 0x00, true, Fault::DataLostBeforeZeof, 700, -1},
      {"dl_zeof_below", 0x00, true, Fault::ZeofBelowAnnounced, 900, -1},
      {"dl_zeof_beyond", 0x04, true, Fault::ZeofBeyondAnnounced, 0, -1},
      {"dl_zcrcw_zack", 0x00, true, Fault::ZdataLostAfterZack, 0, -1},
      {"dl_no_zfin", 0x00, true, Fault::NoZfin, 0, -1},
      {"dl_stray_znak", 0x00, true, Fault::StrayFrameAfterFile, 0, -1},
      {"dl_zfile_no_length", 0x00, true, Fault::ZfileNoLength, 0, -1},
      {"dl_long_name", 0x00, true, Fault::ZfileLongName, 0, -1},
      {"ul_whole", 0x01, false, Fault::None, 0, -1},
      {"ul_short_writes", 0x01, false, Fault::None, 0, 0x42},
      {"ul_stalled_line", 0x01, false, Fault::None, 0, 0x01},
      {"ul_zfile_lost", 0x01, false, Fault::ZfileLostZrinitRepeated, 0, -1},
      {"ul_skip", 0x03, false, Fault::SkipFile, 0, -1},
      {"ul_fin_before_data", 0x01, false, Fault::FinBeforeData, 0, -1},
      {"ul_znak_on_zfile", 0x01, false, Fault::ZnakOnZfile, 0, -1},
      {"ul_zrpos_beyond", 0x01, false, Fault::ZrposBeyondEnd, 0, -1},
      {"ul_cancel_hex", 0x21, false, Fault::CancelInHexHeader, 2000, -1},
      {"ul_repeat_silent", 0x01, false, Fault::SilentAfterRepeat, 1500, -1},
  };
  for (const Case& c : cases) {
    zmpeer::Script s;
    s.sender = c.sender;
    s.fault = c.fault;
    s.cutAt = c.cutAt;
    s.subpacket = 256;
    if (c.sender) s.file = FileBytes(1500, static_cast<int>(c.mode));
    if (c.fault == Fault::ZeofBeyondAnnounced) s.announced = 1000;
    Write(dir / c.name, RecordSession(c.mode, s, c.linkByte));
  }
  Frames f;
  Write(dir / "dl_crc16_every_escape", Crc16Download(f, FileBytes(900, 1)));
  Write(dir / "dl_resume_zcrc", ResumeDownload(f, true));
  Write(dir / "dl_resume_zcrc_differs", ResumeDownload(f, false));
  Write(dir / "ul_crc16_zack_zrpos", Crc16Upload(f, -1));
  Write(dir / "ul_crc16_short_writes", Crc16Upload(f, 0x11));
  Write(dir / "dl_noise", NoisyDownload(f));
}

// ---------------------------------------------------------------- framer

// Chunks as the framer target reads them: a byte giving 1 + (b % 64), then the bytes.
Bytes FramerInput(const std::string& stream, std::size_t chunk) {
  Bytes out;
  for (std::size_t at = 0; at < stream.size(); at += chunk) {
    const std::size_t n = std::min(chunk, stream.size() - at);
    out.push_back(static_cast<std::uint8_t>(n - 1));
    out.insert(out.end(), stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n));
  }
  return out;
}

void FramerSeeds(const fs::path& dir) {
  using namespace rxsim;
  const std::string garbage = std::string("\x00\xff junk\r\n$PK", 12) + "LBR,,*\r\n~~";
  const std::string ack = Finish("$PKLBR,ACK"), nak = Finish("$PKLBR,NAK");

  std::string status;
  status += Finish(EncodeAnt(AntReplyRec{})) + Finish(EncodeCsn(CsnReplyRec{})) +
            Finish(EncodeChs(ChsReplyRec{})) + Finish(EncodeExt(ExtReplyRec{})) +
            Finish(EncodeFls(FlsReplyRec{})) + Finish(EncodeGis(GisReplyRec{})) +
            Finish(EncodeInf(InfReplyRec{})) + Finish(EncodeLpc(LpcReplyRec{})) +
            Finish(EncodeMdm(MdmReplyRec{})) + Finish(EncodePos(PosReplyRec{})) +
            Finish(EncodePpr(PprReplyRec{})) + Finish(EncodeRng(RngReplyRec{})) +
            Finish(EncodeRtl(RtlReplyRec{})) + Finish(EncodeRwo(RwoReplyRec{})) +
            Finish(EncodeDfo(DfoReplyRec{}));
  std::string settings = Finish(EncodeCfg(CfgReplyRec{})) + Finish(EncodeFif(FifReplyRec{})) +
                         Finish(EncodeSav(SavReplyRec{})) + Finish(EncodeUts(UtsReplyRec{})) +
                         Finish(EncodeFrm(FrmReplyRec{})) + Finish(EncodeSsn(SsnReplyRec{})) +
                         Finish(EncodeSvm(SvmReplyRec{})) + Finish(EncodeSvi(SviReplyRec{})) + ack + nak;
  std::string rtc = Finish(EncodeRtcBpr(RtcBprReplyRec{})) + Finish(EncodeRtcBmo(RtcBmoReplyRec{})) +
                    Finish(EncodeRtcMsi(RtcMsiReplyRec{}, 2)) + Finish(EncodeRtcRps(RtcRpsReplyRec{}));

  DalReplyRec dal{};
  dal.prn = 5;
  std::string nav = Finish(EncodeDal(dal)) + Finish(EncodeDalEmpty(7)) + EncodeAlm(dal) + EncodeAlm(dal, true);
  const std::uint8_t copied[4] = {1, 2, 3, 4};
  std::vector<MeasBlock> blocks(3);
  for (int i = 0; i < 3; ++i) {
    MeasBlock& b = blocks[static_cast<std::size_t>(i)];
    b = MeasBlock{};
    b.b[0] = static_cast<std::uint8_t>(3 + i);
    b.value = 2.1e7 + i * 1000.5;
    b.value8 = 0x4170000000000000ull + static_cast<std::uint64_t>(i);
    b.value4 = 1000u + static_cast<std::uint32_t>(i);
    b.count = static_cast<std::uint8_t>(i);
    b.magnitude = 1234u * static_cast<std::uint32_t>(i + 1);
    b.negative = i == 1;
  }
  const double pos[3] = {4331297.3, 567555.6, 4633133.7};
  const std::uint32_t value[3] = {1, 2, 3};
  const float floats[2] = {0.5f, -1.25f};
  std::string binary = EncodeMeas(false, 100, 1, copied, blocks) + EncodeMeas(true, 100, 0, copied, blocks) +
                       EncodePbn(123456, copied, pos, value, floats, 7);
  for (const char* code : {"SNV", "SNG", "ION"}) {
    std::vector<std::uint64_t> fields(NavFieldWidths(code).size(), 1);
    binary += EncodeNav(code, fields);
  }
  EpcNetReplyRec net{};
  std::strcpy(net.ipAddress, "192.0.2.10");
  std::strcpy(net.hostName, "rcvr1");
  std::string epcnet = EncodeEpcNet(net);

  RtcmCorrectionRec corr{};
  RtcmStationRec station{};
  RtcmMsgHeaderRec hdr{};
  RtcmTextRec text{};
  RtcmPhaseRec phase{};
  RtcmPseudorangesRec pr{};
  RtcmStationDeltaRec delta{};
  std::string gp = Finish(EncodeGpmsgHeader(hdr)) + Finish(EncodeGpmsgCorrection(corr)) +
                   Finish(EncodeGpmsgStation(station)) + Finish(EncodeGpmsgText(text)) +
                   Finish(EncodeGpmsgPhase(phase)) + Finish(EncodeGpmsgPseudoranges(pr)) +
                   Finish(EncodeGpmsgStationDelta(delta));

  const std::string broken = Finish(EncodePos(PosReplyRec{}), true) + EncodeMeas(false, 1, 0, copied, blocks, true) +
                             EncodePbn(1, copied, pos, value, floats, 7, true);

  Write(dir / "status_text", FramerInput(status, 64));
  Write(dir / "settings_text", FramerInput(settings, 37));
  Write(dir / "rtc_text", FramerInput(rtc, 64));
  Write(dir / "nav_almanac", FramerInput(nav, 23));
  Write(dir / "binary_meas_pbn_nav", FramerInput(binary, 64));
  Write(dir / "epc_net_block", FramerInput(epcnet, 50));
  Write(dir / "gpmsg_rtcm", FramerInput(gp, 64));
  Write(dir / "broken_checks", FramerInput(broken, 31));
  Write(dir / "mixed_with_garbage",
        FramerInput(garbage + Finish(EncodeGis(GisReplyRec{})) + garbage + binary.substr(0, 200) + ack + garbage +
                        gp.substr(0, 120) + epcnet + garbage + nak,
                    17));
}

// ---------------------------------------------------------------- U-files

void UfileSeeds(const fs::path& dir) {
  struct Case {
    const char* name;
    int version;
    double duration;
    int corrupt;
    long cut;
    int interleave;
    int lateHeader;
  };
  const Case cases[] = {
      {"v9_small", 9, 6, -1, 0, 0, -1},
      {"v7_small", 7, 6, -1, 0, 0, -1},
      {"v79_alternating", 79, 8, -1, 0, 0, -1},
      {"v79_damaged_record", 79, 8, 20, 0, 0, -1},
      {"v9_cut_end", 9, 8, -1, 0, 0, -1},
      {"v79_interleaved", 79, 8, -1, 0, 2, -1},
      {"v9_late_header", 9, 8, -1, 0, 0, 3},
  };
  for (const Case& c : cases) {
    ufg::Options o;
    o.epochVersion = c.version;
    o.duration = c.duration;
    o.corruptRecord = c.corrupt;
    o.interleaveBlocks = c.interleave;
    o.lateHeaderAfter = c.lateHeader;
    o.maxChannels = 6;
    o.positionEvery = 3;
    o.eventEvery = 4;
    o.markEvery = 5;
    o.lockSlipPrn = c.version == 7 ? 2 : 0;
    o.lockSlipEpoch = c.version == 7 ? 3 : -1;
    std::vector<std::uint8_t> file;
    if (!ufg::Generate(o, file)) continue;
    if (std::string(c.name) == "v9_cut_end") file.resize(file.size() - file.size() / 3);
    Write(dir / c.name, file);
  }
}

// ---------------------------------------------------------------- raw files

Bytes ReadWhole(const fs::path& p) {
  Bytes b;
  if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
    for (int c; (c = std::fgetc(f)) != EOF;) b.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
  }
  return b;
}

// Each file behind the mode byte that picks its reader and a flags byte.
void RawFileSeeds(const fs::path& dir, const fs::path& fixtures) {
  auto put = [&](const char* name, int mode, const Bytes& body) {
    Bytes b{static_cast<std::uint8_t>(mode), 0};
    b.insert(b.end(), body.begin(), body.end());
    Write(dir / name, b);
  };
  const fs::path raw = fixtures / "unpacker" / "expected";
  const Bytes bFile = ReadWhole(raw / "BTST1B26.349"), eFile = ReadWhole(raw / "ETST1B26.349");
  put("bfile", 0, bFile);
  put("efile", 1, eFile);
  put("sfile", 2, ReadWhole(raw / "STST1B26.349"));
  // Broadcast ionosphere and UTC parameters, little-endian, as the ion file holds them.
  Bytes ion(74, 0);
  const float alpha[4] = {1.1e-8f, 7.5e-9f, -6e-8f, 1.2e-7f},
              beta[4] = {9e4f, 4.9e4f, -1.3e5f, -2e5f};
  std::memcpy(ion.data(), alpha, sizeof alpha);
  std::memcpy(ion.data() + 16, beta, sizeof beta);
  const std::int32_t t = 405504;
  const std::int16_t w = 2450, leap = 18;
  std::memcpy(ion.data() + 48, &t, 4);
  std::memcpy(ion.data() + 52, &w, 2);
  std::memcpy(ion.data() + 54, &leap, 2);
  put("ion", 3, ion);
  put("met_full", 4, ReadWhole(fixtures / "met" / "full.met"));
  put("met_gxp", 4, ReadWhole(fixtures / "met" / "gxp.met"));
  put("met_bare", 4, ReadWhole(fixtures / "met" / "bare.D"));
  put("job", 5, ReadWhole(fixtures / "rxh" / "job.RxH"));
  put("site_table", 5, ReadWhole(fixtures / "rxh" / "site_table.RXH"));
  Bytes both = bFile;
  for (char c : std::string("EFIL")) both.push_back(static_cast<std::uint8_t>(c));
  both.insert(both.end(), eFile.begin(), eFile.end());
  put("b_and_e", 6, both);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: seedgen <fuzz folder>\n");
    return 2;
  }
  const fs::path root = argv[1];
  for (const char* d : {"corpus_zmodem", "corpus_framer", "corpus_ufile", "corpus_rawfiles"})
    fs::create_directories(root / d);
  ZmodemSeeds(root / "corpus_zmodem");
  FramerSeeds(root / "corpus_framer");
  UfileSeeds(root / "corpus_ufile");
  RawFileSeeds(root / "corpus_rawfiles", root / ".." / "tests" / "fixtures");
  return 0;
}
