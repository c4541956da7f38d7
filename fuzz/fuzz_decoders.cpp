// folders: link manager common platform
// Random bytes into the reply framer (through an in-memory device) and into every reply
// decoder, both as the framer's fields and packets and as raw text and binary.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "link/Commport.h"
#include "link/Msgparser.h"
#include "link/Rxdecode.h"
#include "link/Rxmsgid.h"
#include "link/Serport.h"
#include "platform/Clock.h"

namespace {

class MemoryPort : public C_CommPort {
 public:
  explicit MemoryPort(std::shared_ptr<std::string> in) : in_(std::move(in)) {}
  bool IsValid() const override { return true; }
  unsigned Read(void* buffer, unsigned maxBytes, bool) override {
    unsigned n = static_cast<unsigned>(std::min<std::size_t>(maxBytes, in_->size()));
    std::memcpy(buffer, in_->data(), n);
    in_->erase(0, n);
    return n;
  }
  unsigned Write(const void*, unsigned n) override { return n; }
  bool SetBaudRate(int) override { return true; }
  bool SetLineFormat(int, int, int) override { return true; }
  bool SetHandshake(int, int, int, unsigned char, unsigned char) override { return true; }
  bool DropDtr() override { return true; }
  bool RestoreDcb() override { return true; }
  bool ClearError(unsigned* errors, CommStat* stat) override {
    if (errors) *errors = 0;
    if (stat) *stat = CommStat{};
    return true;
  }
  bool GetModemStatus(unsigned* status) override {
    *status = kMsCtsOn | kMsDsrOn;
    return true;
  }

 private:
  std::shared_ptr<std::string> in_;
};

struct State {
  C_AlmanacTable almanac;
  C_MeasEpoch epoch;
  C_RtcmMsgStore rtcm;
};

void DecodeText(State& s, const ReplyFields& f, bool star) {
  AntReplyRec ant;
  CsnReplyRec csn;
  ChsReplyRec chs;
  ExtReplyRec ext;
  FlsReplyRec fls;
  GisReplyRec gis;
  InfReplyRec inf;
  LpcReplyRec lpc;
  MdmReplyRec mdm;
  PosReplyRec pos;
  PprReplyRec ppr;
  RngReplyRec rng;
  RtlReplyRec rtl;
  RwoReplyRec rwo;
  DfoReplyRec dfo;
  RtcBprReplyRec bpr;
  RtcBmoReplyRec bmo;
  RtcMsiReplyRec msi;
  RtcRpsReplyRec rps;
  SviReplyRec svi;
  CfgReplyRec cfg;
  FifReplyRec fif;
  SavReplyRec sav;
  UtsReplyRec uts;
  FrmReplyRec frm;
  SsnReplyRec ssn;
  SvmReplyRec svm;
  int optionC = 0;
  DecodeAnt(f, ant);
  DecodeCsn(f, csn);
  DecodeChs(f, chs);
  DecodeExt(f, ext);
  DecodeFls(f, fls);
  DecodeGis(f, gis, optionC);
  DecodeInf(f, inf);
  DecodeLpc(f, lpc);
  DecodeMdm(f, mdm);
  DecodePos(f, pos);
  DecodePpr(f, ppr);
  DecodeRng(f, rng);
  DecodeRtl(f, rtl);
  DecodeRwo(f, rwo);
  DecodeDfo(f, dfo);
  DecodeRtcBpr(f, bpr);
  DecodeRtcBmo(f, bmo);
  DecodeRtcMsi(f, msi);
  DecodeRtcRps(f, rps);
  DecodeSvi(f, svi);
  DecodeCfg(f, cfg);
  DecodeFif(f, fif);
  DecodeSav(f, sav);
  DecodeUts(f, uts);
  DecodeFrm(f, frm);
  DecodeSsn(f, ssn);
  DecodeSvm(f, svm);
  s.almanac.DecodeDal(f, 1);
  s.rtcm.Decode(f, star, 1);
}

void DecodeBinary(State& s, const unsigned char* p, int len, int rcvrType) {
  NavPacketRec nav;
  MeasPacketRec meas;
  DalReplyRec dal;
  for (int id : {kMsgSnv, kMsgSng, kMsgIon, kMsgAlm}) DecodeNavPacket(id, p, len, nav);
  DecodeMeasPacket(p, len, false, rcvrType, meas);
  DecodeAlmPacket(p, len, dal);
  s.almanac.DecodeAlm(p, len, 1);
  s.epoch.AddPacket(p, len, false, rcvrType);
  s.epoch.AddPacket(p, len, true, rcvrType);
  s.epoch.ClosePbn(p, len, rcvrType, 1);
}

ReplyFields PlainSplit(const std::string& text) {
  ReplyFields f(1);
  for (char c : text) {
    if (c == ',')
      f.emplace_back();
    else
      f.back() += c;
  }
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool init = [] {
    plat::testclock::Enable();
    return true;
  }();
  (void)init;
  State s;
  const int rcvrType = size ? data[0] % 15 : 0;
  std::string text(reinterpret_cast<const char*>(data), size);

  // Raw: the whole input as fields and as a binary packet at each length.
  DecodeText(s, PlainSplit(text), size && data[size - 1] == '*');
  EpcNetReplyRec net;
  DecodeEpcNet(text.data(), static_cast<int>(text.size()), net);
  for (int id : {kMsgMpc, kMsgMca, kMsgPbn, kMsgSnv, kMsgSng, kMsgIon, kMsgAlm}) {
    const int need = kReplyHeaders[static_cast<std::size_t>(id)].binaryLength;
    std::vector<unsigned char> pkt(static_cast<std::size_t>(need), 0);
    std::memcpy(pkt.data(), data, std::min<std::size_t>(size, pkt.size()));
    DecodeBinary(s, pkt.data(), need, rcvrType);
  }
  DecodeBinary(s, data, static_cast<int>(size), rcvrType);

  // Framed: what the framer makes of the bytes, handed to the decoders as the parser would.
  auto in = std::make_shared<std::string>(text);
  C_SerialPort port(0, [in](const std::string&) { return std::make_unique<MemoryPort>(in); });
  if (port.Open(115200, 0, 8, 0, 1, 0) != 1) return 0;
  C_RcvrInMsgParser parser(&port, nullptr);
  for (int round = 0; round < 64 && (port.BytesAvailable() > 0 || !in->empty()); ++round) {
    int id = 0, ce = 0, pe = 0;
    if (!parser.GetPacket(1, &id, &ce, &pe)) continue;
    if (parser.PacketLength() <= 0) continue;
    const unsigned char* p = parser.Packet();
    const int len = parser.PacketLength();
    if (kReplyHeaders[static_cast<std::size_t>(id)].kind != kText &&
        len == kReplyHeaders[static_cast<std::size_t>(id)].binaryLength) {
      DecodeBinary(s, p, len, rcvrType);
    } else {
      DecodeText(s, parser.Fields(), len >= 3 && p[len - 3] == '*');
      DecodeEpcNet(reinterpret_cast<const char*>(p), len, net);
    }
  }
  return 0;
}
