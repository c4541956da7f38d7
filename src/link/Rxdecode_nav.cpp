// Data and navigation reply decoders: almanacs (DAL, ALM), measurement epochs (MPC, MCA
// closed by PBN) and the ephemeris and ionosphere packets (SNV, SNG, ION).
#include <cstring>
#include <iterator>
#include <vector>

#include "common/Diagnost.h"
#include "link/Rxdecode.h"
#include "link/Rxdecodeutil.h"
#include "link/Rxmsgid.h"

using namespace rxdec;

namespace {

// Every binary packet's fields start after the 11 bytes of "$PKLBR,XXX," (ALM's header text
// is one shorter, but its packet carries the separator too: 11 + 68 + 2 = 81).
constexpr int kPayload = 11;

bool LengthIs(int id, int len) {
  return len == kReplyHeaders[static_cast<std::size_t>(id)].binaryLength;
}

// Field widths after the header, the check word not included.
struct WidthRun {
  int width;
  int count;
};

bool WidthsOf(int id, std::vector<int>& w) {
  static constexpr WidthRun kSnv[] = {{2, 1}, {4, 9}, {8, 3}, {4, 7}, {8, 3}, {4, 2}, {2, 3}, {1, 2}};
  static constexpr WidthRun kSng[] = {{4, 1}, {2, 1}, {4, 3}, {8, 3}, {4, 6}, {8, 1}, {4, 1}, {2, 1}};
  static constexpr WidthRun kIon[] = {{4, 8}, {8, 2}, {4, 1}, {2, 6}, {4, 1}, {2, 1}, {4, 1}};
  static constexpr WidthRun kAlm[] = {{2, 2}, {4, 4}, {8, 4}, {4, 2}, {2, 2}, {4, 1}};
  const WidthRun* runs = nullptr;
  std::size_t n = 0;
  switch (id) {
    case kMsgSnv: runs = kSnv; n = std::size(kSnv); break;
    case kMsgSng: runs = kSng; n = std::size(kSng); break;
    case kMsgIon: runs = kIon; n = std::size(kIon); break;
    case kMsgAlm: runs = kAlm; n = std::size(kAlm); break;
    default: return false;
  }
  w.clear();
  for (std::size_t i = 0; i < n; ++i)
    for (int k = 0; k < runs[i].count; ++k) w.push_back(runs[i].width);
  return true;
}

}  // namespace

int DecodeNavPacket(int id, const unsigned char* p, int len, NavPacketRec& out) {
  std::vector<int> widths;
  if (!p || !WidthsOf(id, widths) || !LengthIs(id, len)) return 0;
  int total = kPayload + 2;
  for (int w : widths) total += w;
  if (total != len || widths.size() > sizeof out.field / sizeof out.field[0] ||
      len > static_cast<int>(sizeof out.raw))
    return 0;
  NavPacketRec r{};
  r.length = len;
  std::memcpy(r.raw, p, static_cast<std::size_t>(len));
  int at = kPayload;
  for (int w : widths) {
    r.width[r.fieldCount] = static_cast<std::uint8_t>(w);
    r.field[r.fieldCount] = BigEndian(p + at, w);
    ++r.fieldCount;
    at += w;
  }
  out = r;
  return 1;
}

int DecodeAlmPacket(const unsigned char* p, int len, DalReplyRec& out) {
  if (!p || !LengthIs(kMsgAlm, len)) return 0;
  const unsigned char* q = p + kPayload;
  DalReplyRec r{};
  r.prn = static_cast<short>(BigEndian(q, 2));
  r.health = static_cast<short>(BigEndian(q + 2, 2));
  r.e = BigFloat(q + 4);
  r.toa = static_cast<int>(static_cast<std::uint32_t>(BigEndian(q + 8, 4)));
  r.i = BigFloat(q + 12);
  r.omegaDot = BigFloat(q + 16);
  r.sqrtA = BigDouble(q + 20);
  r.omega0 = BigDouble(q + 28);
  r.omega = BigDouble(q + 36);
  r.m0 = BigDouble(q + 44);
  r.af0 = BigFloat(q + 52);
  r.af1 = BigFloat(q + 56);
  r.week = static_cast<short>(BigEndian(q + 60, 2));
  r.week2 = static_cast<short>(BigEndian(q + 62, 2));
  r.toa2 = static_cast<int>(static_cast<std::uint32_t>(BigEndian(q + 64, 4)));
  out = r;
  return 1;
}

int C_AlmanacTable::DecodeAlm(const unsigned char* p, int len, std::int64_t nowMs) {
  DalReplyRec r{};
  NavPacketRec raw{};
  if (!DecodeAlmPacket(p, len, r) || !DecodeNavPacket(kMsgAlm, p, len, raw)) return 0;
  // A satellite number outside the table would index past it.
  if (r.prn < 1 || r.prn > 32) return 0;
  table_[static_cast<std::size_t>(r.prn)] = r;
  alm_ = r;
  almPacket_ = raw;
  almStamp_ = nowMs;
  return 1;
}

int C_AlmanacTable::DecodeDal(const ReplyFields& f, std::int64_t nowMs) {
  if (!ReplyFieldsInBounds(f) || f.size() < 15) return 0;
  // The receiver writes the eccentricity's exponent without its sign.
  std::string ecc = f[4];
  if (ecc.find('-') == std::string::npos) {
    std::size_t e = ecc.find('E');
    if (e != std::string::npos) ecc = ecc.substr(0, e + 1) + "-" + ecc.substr(e + 1);
  }
  DalReplyRec r{};
  bool prnReads = ReadInt(f[2], r.prn);
  bool all = prnReads && ReadInt(f[3], r.health) && ReadReal(ecc, r.e) &&
             ReadInt(f[5], r.toa) && ReadReal(f[6], r.i) && ReadReal(f[7], r.omegaDot) &&
             ReadReal(f[8], r.sqrtA) && ReadReal(f[9], r.omega0) && ReadReal(f[10], r.omega) &&
             ReadReal(f[11], r.m0) && ReadReal(f[12], r.af0) && ReadReal(f[13], r.af1) &&
             ReadInt(f[14], r.week);
  if (all) {
    if (r.prn < 1 || r.prn > 32) return 0;
    r.week2 = r.week;
    r.toa2 = r.toa;
    table_[static_cast<std::size_t>(r.prn)] = r;
    stamps_[static_cast<std::size_t>(r.prn)] = nowMs;
    return 1;
  }
  short h = 0;
  if (prnReads && !ReadInt(f[3], h)) {
    for (std::size_t k = 3; k <= 8; ++k)
      if (!f[k].empty()) return 0;
    if (r.prn < 0 || r.prn > 32) return 0;
    table_[static_cast<std::size_t>(r.prn)] = DalReplyRec{};
    stamps_[static_cast<std::size_t>(r.prn)] = nowMs;
    return 1;
  }
  return 0;
}

int DecodeMeasPacket(const unsigned char* p, int len, bool isMca, int rcvrType,
                     MeasPacketRec& out) {
  if (!p || !LengthIs(isMca ? kMsgMca : kMsgMpc, len)) return 0;
  MeasPacketRec r{};
  r.isMca = isMca ? 1 : 0;
  r.sequenceTag = static_cast<std::uint16_t>(BigEndian(p + 11, 2));
  r.remaining = p[13];
  std::memcpy(r.copied, p + 14, 4);
  r.satCount = isMca ? 1 : 3;
  for (int k = 0; k < r.satCount; ++k) {
    const unsigned char* b = p + 18 + 29 * k;
    MeasSatEntry& s = r.sat[k];
    s.b0 = b[0];
    s.b1 = b[1];
    s.b2 = (rcvrType == 2 || rcvrType == 4) ? b[2] : 0;
    s.b3 = b[3];
    s.b4 = b[4];
    s.value8 = BigEndian(b + 5, 8);
    s.value = BigDouble(b + 13);
    s.value4 = static_cast<std::uint32_t>(BigEndian(b + 21, 4));
    std::uint32_t word = static_cast<std::uint32_t>(BigEndian(b + 25, 4));
    std::uint32_t mag = word & 0x7FFFFFu;
    s.magnitude = static_cast<float>(mag * 0.01);
    if ((word & 0x800000u) && mag != 0) s.magnitude = -s.magnitude;
    s.count = static_cast<std::uint16_t>(word >> 24);
  }
  out = r;
  return 1;
}

int C_MeasEpoch::AddPacket(const unsigned char* p, int len, bool isMca, int rcvrType) {
  MeasPacketRec r{};
  if (!DecodeMeasPacket(p, len, isMca, rcvrType, r)) return 0;
  if (count_ > 0 && r.remaining >= packets_[static_cast<std::size_t>(count_ - 1)].remaining) {
    DiagPrintf(1000, 1000, true, isMca ? "MCA Packet out of order\n" : "MPC Packet out of order.\n");
    count_ = 0;
  }
  if (count_ >= kMaxPackets) {
    count_ = 0;
    return 0;
  }
  packets_[static_cast<std::size_t>(count_++)] = r;
  return 1;
}

int C_MeasEpoch::ClosePbn(const unsigned char* p, int len, int rcvrType, std::int64_t nowMs) {
  if (!p || !LengthIs(kMsgPbn, len)) return 0;
  if (count_ == 0) {
    DiagPrintf(1000, 1000, true,
               "Received an PBEN message without satellite\n  observation data.\n");
    return 0;
  }
  const std::uint32_t timeTag = static_cast<std::uint32_t>(BigEndian(p + 11, 4));
  for (int k = 0; k < count_; ++k) {
    const MeasPacketRec& m = packets_[static_cast<std::size_t>(k)];
    if (rcvrType == 6) {
      if (m.sequenceTag != packets_[0].sequenceTag) {
        DiagPrintf(1000, 1000, true,
                   "Inconsistent sequence numbers on obs data at current epoch.\n");
        return 0;
      }
      continue;
    }
    if (rcvrType == 4 && m.copied[3] > 12) break;
    if (rcvrType == 2 && m.copied[0] > 32) break;
    if (static_cast<std::uint32_t>(m.sequenceTag) * 50u != timeTag % 1800000u) {
      DiagPrintf(1000, 1000, true, "Inconsistent epoch time tags at current epoch\n");
      return 0;
    }
  }
  MeasEpochRec e{};
  std::memcpy(e.copied, p + 15, 4);
  e.timeTagSeconds = timeTag * 0.001;
  for (int k = 0; k < 3; ++k) e.pos[k] = BigDouble(p + 19 + 8 * k);
  for (int k = 0; k < 3; ++k) e.value[k] = static_cast<std::uint32_t>(BigEndian(p + 43 + 4 * k, 4));
  for (int k = 0; k < 2; ++k) e.floatValue[k] = BigFloat(p + 55 + 4 * k);
  e.value16 = static_cast<std::uint16_t>(BigEndian(p + 63, 2));
  e.packetCount = count_;
  for (int k = 0; k < count_; ++k) e.packets[k] = packets_[static_cast<std::size_t>(k)];
  epoch_ = e;
  stamp_ = nowMs;
  count_ = 0;
  return 1;
}
