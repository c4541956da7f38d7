#include "link/Msgparser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "common/Diagnost.h"
#include "common/Gnsstime.h"
#include "link/Msg_send.h"
#include "link/Serport.h"
#include "manager/Mgrutil.h"
#include "manager/Settings.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"

namespace {

// The maker's model designations, one per code, in the order of the receiver types.
// Code 8 is shared by types 8 to 10 and code 11 by types 13 and 14.
constexpr const char* kModelCodes[11] = {"NL", "N5", "RK", "TW", "T5", "Y7",
                                         "VL", "HL", "VK", "5F", "JL"};

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void CopyText(char* dst, std::size_t size, const std::string& src) {
  std::size_t n = std::min(size - 1, src.size());
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

bool AllDigits(const std::string& s, std::size_t from, std::size_t n) {
  if (s.size() < from + n) return false;
  for (std::size_t i = from; i < from + n; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// Digits from index from, then optionally a '.' and more digits, and nothing else.
bool DecimalAt(const std::string& s, std::size_t from, double& value) {
  std::size_t i = from;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  if (i == from) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  }
  if (i != s.size()) return false;
  auto v = plat::ParseDouble(std::string_view(s).substr(from));
  if (!v) return false;
  value = *v;
  return true;
}

}  // namespace

RcvrType RcvrTypeOfModelField(const std::string& field) {
  std::string code = field.substr(0, std::min<std::size_t>(field.size(), 47));
  if (code.size() < 2) return 0;
  auto at = [&](std::size_t i) { return i < code.size() ? code[i] : '\0'; };
  for (int k = 0; k < 11; ++k) {
    const char* c = kModelCodes[k];
    bool match = (k == 2) ? (std::toupper(static_cast<unsigned char>(code[0])) == c[0] &&
                             std::toupper(static_cast<unsigned char>(code[1])) == c[1])
                          : (code[0] == c[0] && code[1] == c[1]);
    if (!match) continue;
    if (k < 7) return k + 1;
    if (k == 7) {
      if (at(2) == '0' && at(3) == '0') return 9;
      if (at(2) == '0' && at(3) == '1') return 10;
      return 8;
    }
    if (k == 8) return 11;
    if (k == 9) return 12;
    return at(3) == '1' ? 14 : 13;
  }
  return 0;
}

const char* ModelCodeOfRcvrType(RcvrType type) {
  static const char* kFields[15] = {"",   "NL", "N5", "RK", "TW", "T5", "Y7", "VL",
                                    "HL1", "HL00", "HL01", "VK", "5F", "JL", "JL01"};
  return (type >= 1 && type <= 14) ? kFields[type] : "";
}

C_RcvrInMsgParser::C_RcvrInMsgParser(C_SerialPort* port, C_RcvrMsgSender* sender)
    : port_(port), sender_(sender) {
  stamps_.fill(-1);
  Register(kMsgRid, rid_);
  Register(kMsgAnt, ant_);
  Register(kMsgCsn, csn_);
  Register(kMsgChs, chs_);
  Register(kMsgExt, ext_);
  Register(kMsgGis, gis_);
  Register(kMsgInf, inf_);
  Register(kMsgLpc, lpc_);
  Register(kMsgMdm, mdm_);
  Register(kMsgPos, pos_);
  Register(kMsgPpr, ppr_);
  Register(kMsgRng, rng_);
  Register(kMsgRtl, rtl_);
  Register(kMsgDfo, dfo_);
  Register(kMsgRtcBpr, rtcBpr_);
  Register(kMsgRtcBmo, rtcBmo_);
  Register(kMsgRtcMsi, rtcMsi_);
  Register(kMsgRtcRps, rtcRps_);
  Register(kMsgSvi, svi_);
  Register(kMsgFif, fif_);
  Register(kMsgSav, sav_);
  Register(kMsgSsn, ssn_);
  Register(kMsgSvm, svm_);
  Register(kMsgUts, uts_);
  Register(kMsgFrm, frm_);
  Register(kMsgEpcNet, epcNet_);
}

const std::string& C_RcvrInMsgParser::Field(int i) const {
  static const std::string kEmpty;
  return (i >= 0 && i < FieldCount()) ? fields_[static_cast<std::size_t>(i)] : kEmpty;
}

void C_RcvrInMsgParser::GetHeaderText(RcvrMsgId id, char* dst) {
  if (!dst || id < 0 || id >= kRcvrMsgCount) return;
  std::strcpy(dst, kReplyHeaders[static_cast<std::size_t>(id)].headerText);
}

void C_RcvrInMsgParser::ResetPortInfo() {
  portLetter_ = ' ';
  portBaud_ = -1;
  if (sender_) sender_->SetPortLetter(' ');
}

void C_RcvrInMsgParser::Stamp(RcvrMsgId id) {
  stamps_[static_cast<std::size_t>(id)] = plat::MonoMs();
}

void C_RcvrInMsgParser::NoteBytes() {
  if (goodBytes_ > 1000000 || skippedBytes_ > 1000000) {
    goodBytes_ /= 2;
    skippedBytes_ /= 2;
  }
}

void C_RcvrInMsgParser::SkipToSync() {
  while (port_->BytesAvailable() > 0 && !IsSync(port_->PeekByte())) {
    port_->ReadByte();
    ++skippedSinceLast_;
    ++skippedBytes_;
  }
  NoteBytes();
}

// The first header that matches the bytes held. With fewer bytes than the longest header,
// only headers that fit are tried, and only when no earlier, longer header could still
// match once more bytes arrive: -2 asks for more bytes, -1 means no header can match.
int C_RcvrInMsgParser::MatchHeader(int held) {
  int n = std::min(held, kLongestHeader);
  unsigned char head[kLongestHeader];
  port_->CopyOut(n, head);
  bool couldGrow = false;
  for (int id = 0; id < kRcvrMsgCount; ++id) {
    const char* text = kReplyHeaders[static_cast<std::size_t>(id)].headerText;
    int len = static_cast<int>(std::strlen(text));
    if (len <= n) {
      if (std::memcmp(text, head, static_cast<std::size_t>(len)) == 0)
        return couldGrow ? -2 : id;
    } else if (std::memcmp(text, head, static_cast<std::size_t>(n)) == 0) {
      couldGrow = true;
    }
  }
  return couldGrow ? -2 : -1;
}

void C_RcvrInMsgParser::FindNextPacket(int timeoutMs) {
  currentId_ = -1;
  packetLength_ = -1;
  checkOk_ = 1;
  incomplete_ = 0;
  packetError_ = 0;
  packet_.fill(0);
  const std::int64_t start = plat::MonoMs();
  auto timedOut = [&] { return timeoutMs > 0 && plat::MonoMs() - start >= timeoutMs; };
  for (;;) {
    int held = port_->BytesAvailable();
    if (held == 0) {
      if (timedOut() || !port_->IsOpen()) return;
      port_->Pause(8LL * port_->GetCharTime());
      continue;
    }
    if (!IsSync(port_->PeekByte())) {
      SkipToSync();
      continue;
    }
    int id = MatchHeader(held);
    if (id == -2) {
      if (timedOut()) return;
      port_->Pause(8LL * port_->GetCharTime());
      continue;
    }
    if (id == -1) {
      port_->ReadByte();
      ++skippedSinceLast_;
      ++skippedBytes_;
      NoteBytes();
      if (timedOut()) return;
      continue;
    }
    currentId_ = id;
    if (skippedSinceLast_ >= 4 && GetDispVerboseDiag()) {
      DiagPrintf(1000, 1000, true, "Skipped %ld bytes between packets...\n\n", skippedSinceLast_);
    } else {
      skippedBytes_ -= skippedSinceLast_;
      goodBytes_ += skippedSinceLast_;
    }
    skippedSinceLast_ = 0;

    const ReplyHeaderRec& h = kReplyHeaders[static_cast<std::size_t>(id)];
    if (h.kind == kText) {
      ReadText(h);
    } else {
      ReadBinary(h);
      if (h.kind == kBinaryElseText && packetError_) ReadText(h);
    }
    if (!packetError_) {
      if (incomplete_) return;
      for (int i = 0; i < packetLength_; ++i) port_->ReadByte();
      goodBytes_ += packetLength_;
      NoteBytes();
      return;
    }
    port_->ReadByte();
    ++skippedBytes_;
    SkipToSync();
    return;
  }
}

void C_RcvrInMsgParser::ReadText(const ReplyHeaderRec& h) {
  const int waitLength = std::min(h.maxLength, h.minLength);
  const int lines = std::clamp(h.lineCount, 1, 100);
  const int timeLength = std::max(h.maxLength, waitLength) * (h.kind == kBinaryElseText ? 10 : 1);
  port_->WaitForBytes(waitLength);
  port_->WaitForBytes(waitLength);
  binaryMode_ = 0;
  const std::int64_t deadline = plat::MonoMs() + 1LL * port_->GetCharTime() * timeLength + 100;
  int counted = 0;
  for (int i = 0;; ++i) {
    if (i >= kPacketSize - 1) {
      packetError_ = 1;
      return;
    }
    while (i >= port_->BytesAvailable()) {
      if (plat::MonoMs() >= deadline || !port_->IsOpen()) {
        incomplete_ = 1;
        return;
      }
      port_->Pause(100);
    }
    unsigned char b = port_->PeekAt(i);
    packet_[static_cast<std::size_t>(i)] = b;
    if ((b < 0x20 || b > 0x7F) && b != '\r' && b != '\n') {
      packetError_ = 1;
      checkOk_ = 0;
      return;
    }
    if (b == '\n' && i > 0 && packet_[static_cast<std::size_t>(i - 1)] == '\r' &&
        i + 1 >= h.minLength) {
      ++counted;
      if (lines == 1 || counted == lines) {
        packetLength_ = i - 1;
        for (int k = packetLength_; k <= i; ++k) packet_[static_cast<std::size_t>(k)] = 0;
        RunCheck(h.textCheck, h);
        return;
      }
    }
  }
}

void C_RcvrInMsgParser::ReadBinary(const ReplyHeaderRec& h) {
  binaryMode_ = 1;
  const int n = h.binaryLength;
  port_->WaitForBytes(n);
  port_->WaitForBytes(n);
  const std::int64_t deadline = plat::MonoMs() + 1LL * port_->GetCharTime() * h.maxLength * 20;
  while (port_->BytesAvailable() < n) {
    if (plat::MonoMs() >= deadline || !port_->IsOpen()) {
      incomplete_ = 1;
      return;
    }
    port_->Pause(8LL * port_->GetCharTime());
  }
  port_->CopyOut(n, packet_.data());
  packetLength_ = n;
  RunCheck(h.binaryCheck, h);
}

void C_RcvrInMsgParser::RunCheck(int check, const ReplyHeaderRec& h) {
  const int len = packetLength_;
  const int hl = static_cast<int>(std::strlen(h.headerText));
  const unsigned char* p = packet_.data();
  bool ok = true;
  if (check == 1 && binaryMode_) {
    unsigned char x = 0;
    for (int i = hl; i < len - 1; ++i) x ^= p[i];
    ok = len > hl && x == p[len - 1];
  } else if (check == 1) {
    if (len >= 3 && p[len - 3] == '*') {
      unsigned char x = 0;
      for (int i = 1; i < len - 3; ++i) x ^= p[i];
      int hi = HexValue(p[len - 2]), lo = HexValue(p[len - 1]);
      ok = hi >= 0 && lo >= 0 && x == ((hi << 4) | lo);
    }
  } else if (check == 2) {
    unsigned sum = 0;
    int end = len - 2;
    for (int i = hl; i + 1 < end; i += 2) sum += (static_cast<unsigned>(p[i]) << 8) | p[i + 1];
    ok = len >= hl + 2 &&
         (sum & 0xFFFF) == ((static_cast<unsigned>(p[len - 2]) << 8) | p[len - 1]);
  }
  if (!ok) {
    packetError_ = 1;
    incomplete_ = 0;
    checkOk_ = 0;
  }
}

bool C_RcvrInMsgParser::SplitFields(const char* text, int length) {
  fields_.clear();
  bool overflow = false;
  std::string cur;
  int i = 0;
  for (; i < length && text[i] != '\0'; ++i) {
    char c = text[i];
    if (c == ',') {
      if (static_cast<int>(fields_.size()) >= kMaxFields - 1) {
        overflow = true;
        break;
      }
      fields_.push_back(cur);
      cur.clear();
    } else if (static_cast<int>(cur.size()) < kMaxFieldChars) {
      cur += c;
    } else {
      overflow = true;
    }
  }
  fields_.push_back(cur);
  std::string& last = fields_.back();
  lastStarCut_ = last.size() >= 4 && last[last.size() - 3] == '*';
  if (lastStarCut_) last.resize(last.size() - 3);
  return !overflow;
}

bool C_RcvrInMsgParser::ParseHhmmss(const std::string& f, double& seconds) {
  if (!AllDigits(f, 0, 6)) return false;
  int h = (f[0] - '0') * 10 + (f[1] - '0');
  int m = (f[2] - '0') * 10 + (f[3] - '0');
  double s = 0;
  if (!DecimalAt(f, 4, s)) return false;
  if (h > 23 || m > 59 || s >= 60.0) return false;
  seconds = h * 3600.0 + m * 60.0 + s;
  return true;
}

bool C_RcvrInMsgParser::ParseDegMin(const std::string& f, const std::string& hemisphere,
                                    bool latitude, double& value) {
  std::size_t degDigits = (f.size() > 4 && f[4] == '.') ? 2 : 3;
  if (!AllDigits(f, 0, degDigits)) return false;
  int deg = std::stoi(f.substr(0, degDigits));
  if (deg > (degDigits == 2 ? 89 : 180)) return false;
  double m = 0;
  if (!DecimalAt(f, degDigits, m) || m >= 60.0) return false;
  value = deg + m / 60.0;
  char hemi = hemisphere.empty() ? '\0'
                                 : static_cast<char>(std::toupper(static_cast<unsigned char>(hemisphere[0])));
  if (latitude && hemi == 'S') value = -value;
  if (!latitude && hemi == 'W') value = 360.0 - value;
  return true;
}

int C_RcvrInMsgParser::GetPacket(int timeoutMs, int* msgId, int* checksumError,
                                 int* packetError) {
  if (checksumError) *checksumError = 0;
  if (packetError) *packetError = 0;
  if (msgId) *msgId = kNoPacket;
  if (!port_) return 0;
  FindNextPacket(timeoutMs);
  if (currentId_ < 0 || incomplete_) return 0;
  const char* header = kReplyHeaders[static_cast<std::size_t>(currentId_)].headerText;
  if (!checkOk_) {
    DiagPrintf(1000, 1000, true, "Packet Checksum Error. Packet:\n          %s\n", header);
    if (checksumError) *checksumError = 1;
    return 0;
  }
  if (packetError_) {
    DiagPrintf(1000, 1000, true, "Packet Error. Packet:\n          %s:\n", header);
    if (packetError) *packetError = 1;
    return 0;
  }
  if (!Decode(currentId_)) {
    DiagPrintf(1000, 1000, true, "Packet Error. Packet:\n          %s\n", header);
    if (packetError) *packetError = 1;
    return 0;
  }
  if (msgId) *msgId = currentId_;
  return 1;
}

int C_RcvrInMsgParser::Decode(RcvrMsgId id) {
  if (!binaryMode_) {
    splitOverflow_ = !SplitFields(reinterpret_cast<const char*>(packet_.data()), packetLength_);
  }
  switch (id) {
    case kMsgRid:
    case kMsgRidX:
      return DecodeRid();
    case kMsgPrt:
      return DecodePrt();
    case kMsgAck:
    case kMsgNak:
    case kMsgHos:
      Stamp(id);
      return 1;
    case kMsgGpmsg:
      if (sender_ && !sender_->IsNmeMsgOn()) {
        // Output the operator did not ask for: switch it off again, at most once a second.
        std::int64_t now = plat::MonoMs();
        if (lastGpmsgOffTime_ < 0 || now - lastGpmsgOffTime_ > 1000) {
          sender_->SendNmeMsgOff();
          lastGpmsgOffTime_ = now;
        }
        return 1;
      }
      return splitOverflow_ ? 0 : rtcm_.Decode(fields_, lastStarCut_, plat::MonoMs());
    case kMsgZda:
      return DecodeZda();
    case kMsgFil:
      return DecodeFil();
    default:
      return DecodeOther(id);
  }
}

// The record of id is replaced and stamped only when the decoder took every field.
template <class Rec, class Fn>
int C_RcvrInMsgParser::Take(RcvrMsgId id, Rec& keep, Fn decode) {
  if (splitOverflow_) return 0;
  Rec rec{};
  if (!decode(rec)) return 0;
  keep = rec;
  Stamp(id);
  return 1;
}

int C_RcvrInMsgParser::DecodeOther(RcvrMsgId id) {
  const ReplyFields& f = fields_;
  const unsigned char* p = packet_.data();
  const int len = packetLength_;
  const std::int64_t now = plat::MonoMs();
  switch (id) {
    case kMsgMpc:
    case kMsgMca:
      return binaryMode_ ? epoch_.AddPacket(p, len, id == kMsgMca, rcvrType_) : 0;
    case kMsgPbn:
      if (!binaryMode_ || !epoch_.ClosePbn(p, len, rcvrType_, now)) return 0;
      Stamp(id);
      return 1;
    case kMsgSnv:
      return Take(id, snv_, [&](NavPacketRec& r) { return DecodeNavPacket(id, p, len, r); });
    case kMsgSng:
      return Take(id, sng_, [&](NavPacketRec& r) { return DecodeNavPacket(id, p, len, r); });
    case kMsgIon:
      return Take(id, ion_, [&](NavPacketRec& r) { return DecodeNavPacket(id, p, len, r); });
    case kMsgAlm:
      if (!almanac_.DecodeAlm(p, len, now)) return 0;
      Stamp(id);
      return 1;
    case kMsgDal:
      if (splitOverflow_ || !almanac_.DecodeDal(f, now)) return 0;
      Stamp(id);
      return 1;
    case kMsgAnt: return Take(id, ant_, [&](auto& r) { return DecodeAnt(f, r); });
    case kMsgCsn: return Take(id, csn_, [&](auto& r) { return DecodeCsn(f, r); });
    case kMsgChs: return Take(id, chs_, [&](auto& r) { return DecodeChs(f, r); });
    case kMsgExt: return Take(id, ext_, [&](auto& r) { return DecodeExt(f, r); });
    case kMsgFls: return Take(id, fls_, [&](auto& r) { return DecodeFls(f, r); });
    case kMsgGis: {
      int optionC = optionC_;
      int ok = Take(id, gis_, [&](auto& r) { return DecodeGis(f, r, optionC); });
      if (ok) {
        optionC_ = optionC;
        rcvrTime_ = gis_.rcvrTime;
      }
      return ok;
    }
    case kMsgInf: return Take(id, inf_, [&](auto& r) { return DecodeInf(f, r); });
    case kMsgLpc: return Take(id, lpc_, [&](auto& r) { return DecodeLpc(f, r); });
    case kMsgMdm: return Take(id, mdm_, [&](auto& r) { return DecodeMdm(f, r); });
    case kMsgPos: return Take(id, pos_, [&](auto& r) { return DecodePos(f, r); });
    case kMsgPpr: return Take(id, ppr_, [&](auto& r) { return DecodePpr(f, r); });
    case kMsgRng: return Take(id, rng_, [&](auto& r) { return DecodeRng(f, r); });
    case kMsgRtl: return Take(id, rtl_, [&](auto& r) { return DecodeRtl(f, r); });
    case kMsgRwo: return Take(id, rwo_, [&](auto& r) { return DecodeRwo(f, r); });
    case kMsgDfo: return Take(id, dfo_, [&](auto& r) { return DecodeDfo(f, r); });
    case kMsgRtcBpr: return Take(id, rtcBpr_, [&](auto& r) { return DecodeRtcBpr(f, r); });
    case kMsgRtcBmo: return Take(id, rtcBmo_, [&](auto& r) { return DecodeRtcBmo(f, r); });
    case kMsgRtcMsi: return Take(id, rtcMsi_, [&](auto& r) { return DecodeRtcMsi(f, r); });
    case kMsgRtcRps: return Take(id, rtcRps_, [&](auto& r) { return DecodeRtcRps(f, r); });
    case kMsgSvi: return Take(id, svi_, [&](auto& r) { return DecodeSvi(f, r); });
    case kMsgCfg: return Take(id, cfg_, [&](auto& r) { return DecodeCfg(f, r); });
    case kMsgFif: return Take(id, fif_, [&](auto& r) { return DecodeFif(f, r); });
    case kMsgSav: return Take(id, sav_, [&](auto& r) { return DecodeSav(f, r); });
    case kMsgSsn: return Take(id, ssn_, [&](auto& r) { return DecodeSsn(f, r); });
    case kMsgSvm: return Take(id, svm_, [&](auto& r) { return DecodeSvm(f, r); });
    case kMsgUts: return Take(id, uts_, [&](auto& r) { return DecodeUts(f, r); });
    case kMsgFrm: return Take(id, frm_, [&](auto& r) { return DecodeFrm(f, r); });
    case kMsgEpcNet: {
      EpcNetReplyRec rec{};
      if (!DecodeEpcNet(reinterpret_cast<const char*>(p), len, rec)) return 0;
      epcNet_ = rec;
      Stamp(id);
      return 1;
    }
    default:
      // Recognised, checked and consumed, not decoded.
      return 1;
  }
}

int C_RcvrInMsgParser::DecodeRid() {
  rcvrType_ = FieldCount() > 2 ? RcvrTypeOfModelField(Field(2)) : 0;
  if (FieldCount() >= 7) {
    rid_ = RidReplyRec{};
    CopyText(rid_.modelCode, sizeof rid_.modelCode, Field(2));
    CopyText(rid_.text3, sizeof rid_.text3, Field(3));
    CopyText(rid_.text4, sizeof rid_.text4, Field(4));
    CopyText(rid_.text6, sizeof rid_.text6, Field(6));
    CopyText(rid_.options, sizeof rid_.options, Field(5));
    ridSentence_.assign(reinterpret_cast<const char*>(packet_.data()),
                        static_cast<std::size_t>(std::min(packetLength_, 127)));
    optionC_ = std::strchr(rid_.options, 'C') ? 1 : 0;
    Stamp(kMsgRid);
  }
  return 1;
}

int C_RcvrInMsgParser::DecodePrt() {
  if (FieldCount() < 4 || splitOverflow_ || Field(2).empty() || Field(3).empty()) return 0;
  portLetter_ = Field(2)[0];
  unsigned char d = static_cast<unsigned char>(Field(3)[0]);
  portBaud_ = static_cast<int>(GetBaudRate(std::isdigit(d) ? d - '0' : -1));
  if (sender_) sender_->SetPortLetter(portLetter_);
  Stamp(kMsgPrt);
  return 1;
}

int C_RcvrInMsgParser::DecodeZda() {
  if (FieldCount() < 7) return 0;
  ZdaReplyRec z{};
  double tod = 0;
  auto day = plat::ParseInteger(Field(2));
  auto month = plat::ParseInteger(Field(3));
  auto year = plat::ParseInteger(Field(4));
  if (!ParseHhmmss(Field(1), tod) || !day || !month || !year || *month < 1 || *month > 12 ||
      *day < 1 || *day > 31)
    return 1;  // accepted, nothing updated
  if (!Field(5).empty()) {
    auto v5 = plat::ParseDouble(Field(5));
    if (!v5) return 1;
    z.value5 = *v5;
  }
  if (*year < 1980) {
    DiagPrintf(1000, 1000, true, "Receiver time ignored: date %02d/%02d/%04d is before 1980.\n",
               static_cast<int>(*day), static_cast<int>(*month), static_cast<int>(*year));
    return 1;
  }
  // A four-digit field: a larger year would overflow the day count of the date conversion.
  if (*year > 9999) {
    DiagPrintf(1000, 1000, true, "Receiver time ignored: year %lld is out of range.\n",
               static_cast<long long>(*year));
    return 1;
  }
  z.valid = 1;
  z.timeOfDay = tod;
  z.year = static_cast<int>(*year);
  z.month = static_cast<int>(*month);
  z.day = static_cast<int>(*day);
  int hour = static_cast<int>(tod / 3600);
  int minute = static_cast<int>((tod - hour * 3600) / 60);
  double sec = tod - hour * 3600 - minute * 60;
  CalendarToGpsTime(z.year, z.month, z.day, hour, minute, sec, z.gpsWeek, z.gpsSeconds);
  z.rcvrTime = rcvrTime_;
  zda_ = z;
  Stamp(kMsgZda);

  // Make the PC clock plus the offset read the receiver's GPS time.
  double offset = GetLocal2GpsSecs();
  int pcWeek = 0;
  long pcSeconds = 0;
  GetGpsTimeNow(offset, pcWeek, pcSeconds);
  double diff = 0;
  CompareGpsTimes(0.0, z.gpsWeek, std::floor(z.gpsSeconds + 0.5), static_cast<double>(pcWeek),
                  static_cast<double>(pcSeconds), diff);
  if (std::fabs(diff) > 86400.0) {
    DiagPrintf(1000, 1000, true,
               "Receiver time ignored: it differs from the PC clock by %.0lf seconds.\n", diff);
    return 1;
  }
  SetLocal2GpsSecs(offset - diff);
  return 1;
}

int C_RcvrInMsgParser::DecodeFil() {
  if (FieldCount() < 2) return 0;
  std::string f = Field(2);
  for (char& ch : f) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (f == "BUSY") {
    filBusy_ = 1;
    Stamp(kMsgFil);
  } else {
    filBusy_ = 0;
    stamps_[kMsgFil] = -1;
  }
  return 1;
}

RcvrType C_RcvrInMsgParser::GetRcvrId(int force) {
  if (rcvrType_ != 0 && !force) return rcvrType_;
  long drained = 0;
  if (port_) port_->DrainInput(&drained);
  skippedBytes_ += drained;
  NoteBytes();
  if (sender_) sender_->QueryRid();
  int ct = port_ ? port_->GetCharTime() : 1;
  int timeout = 28 * ct + turnTimeMs_;
  rcvrType_ = 0;
  for (int k = 0; k < 2 && rcvrType_ == 0; ++k) {
    int id = 0, ce = 0, pe = 0;
    GetPacket(timeout, &id, &ce, &pe);
  }
  SetLastRxrType(rcvrType_);
  if (rcvrType_ != 0 && onPresent_) onPresent_();
  return rcvrType_;
}
