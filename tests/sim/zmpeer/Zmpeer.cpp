#include "sim/zmpeer/Zmpeer.h"

#include <cstdio>
#include <map>

namespace zmpeer {

namespace {

constexpr std::uint8_t kZdle = 0x18;
enum {
  ZRQINIT = 0, ZRINIT = 1, ZACK = 3, ZFILE = 4, ZSKIP = 5, ZNAK = 6, ZABORT = 7, ZFIN = 8,
  ZRPOS = 9, ZDATA = 10, ZEOF = 11, ZCRC = 13, ZCAN = 16
};
constexpr std::uint8_t kCrcE = 'h', kCrcG = 'i', kCrcQ = 'j', kCrcW = 'k';

std::uint16_t Crc16(const std::uint8_t* p, std::size_t n) {
  std::uint16_t c = 0;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= static_cast<std::uint16_t>(p[i] << 8);
    for (int k = 0; k < 8; ++k)
      c = (c & 0x8000) ? static_cast<std::uint16_t>((c << 1) ^ 0x1021) : static_cast<std::uint16_t>(c << 1);
  }
  return c;
}

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool ParseFault(const std::string& name, Fault& f) {
  static const std::map<std::string, Fault> names = {
      {"none", Fault::None},
      {"zfile-length-damaged", Fault::ZfileLengthDamaged},
      {"data-lost-before-zeof", Fault::DataLostBeforeZeof},
      {"zeof-below-announced", Fault::ZeofBelowAnnounced},
      {"zeof-beyond-announced", Fault::ZeofBeyondAnnounced},
      {"zdata-lost-after-zack", Fault::ZdataLostAfterZack},
      {"zfile-lost-zrinit-repeated", Fault::ZfileLostZrinitRepeated},
      {"skip-file", Fault::SkipFile},
      {"fin-before-data", Fault::FinBeforeData},
      {"znak-on-zfile", Fault::ZnakOnZfile},
      {"zrpos-beyond-end", Fault::ZrposBeyondEnd},
      {"no-zfin", Fault::NoZfin},
      {"stray-frame-after-file", Fault::StrayFrameAfterFile},
      {"zfile-no-length", Fault::ZfileNoLength},
      {"zfile-huge-length", Fault::ZfileHugeLength},
      {"zfile-long-name", Fault::ZfileLongName},
      {"cancel-in-hex-header", Fault::CancelInHexHeader},
      {"cancel-after-damaged-line-end", Fault::CancelAfterDamagedLineEnd},
      {"silent-after-repeat", Fault::SilentAfterRepeat},
  };
  auto it = names.find(name);
  if (it == names.end()) return false;
  f = it->second;
  return true;
}

Peer::Peer(Script s) : s_(std::move(s)) {
  if (s_.announced < 0) s_.announced = static_cast<long>(s_.file.size());
  if (s_.sender)
    Hex(ZRQINIT, 0);
  else
    HexFlags(ZRINIT, 0, 0, 0, 0x23);
}

Bytes Peer::TakeOutput() {
  Bytes r;
  r.swap(out_);
  return r;
}

// ---------------------------------------------------------------- encoder

void Peer::Esc(std::uint8_t c) {
  switch (c) {
    case 0x18: case 0x10: case 0x11: case 0x13: case 0x90: case 0x91: case 0x93:
      out_.push_back(kZdle);
      out_.push_back(c ^ 0x40);
      break;
    default: out_.push_back(c);
  }
}

void Peer::HexFlags(int type, std::uint8_t p0, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3) {
  std::uint8_t body[7] = {static_cast<std::uint8_t>(type), p0, p1, p2, p3, 0, 0};
  std::uint16_t crc = Crc16(body, 5);
  body[5] = static_cast<std::uint8_t>(crc >> 8);
  body[6] = static_cast<std::uint8_t>(crc);
  const char* digits = "0123456789abcdef";
  for (std::uint8_t c : {std::uint8_t('*'), std::uint8_t('*'), kZdle, std::uint8_t('B')}) out_.push_back(c);
  for (std::uint8_t b : body) {
    out_.push_back(static_cast<std::uint8_t>(digits[b >> 4]));
    out_.push_back(static_cast<std::uint8_t>(digits[b & 15]));
  }
  out_.push_back('\r');
  out_.push_back(0x8A);
  if (type != ZFIN && type != ZACK) out_.push_back(0x11);
}

void Peer::Hex(int type, std::uint32_t pos) {
  HexFlags(type, static_cast<std::uint8_t>(pos), static_cast<std::uint8_t>(pos >> 8),
           static_cast<std::uint8_t>(pos >> 16), static_cast<std::uint8_t>(pos >> 24));
}

void Peer::BinFlags(int type, const std::uint8_t p[4], bool breakCrc) {
  std::uint8_t body[5] = {static_cast<std::uint8_t>(type), p[0], p[1], p[2], p[3]};
  std::uint32_t crc = Crc32(body, 5) ^ (breakCrc ? 0x10u : 0u);
  out_.push_back('*');
  out_.push_back(kZdle);
  out_.push_back('C');
  for (std::uint8_t b : body) Esc(b);
  for (int i = 0; i < 4; ++i) Esc(static_cast<std::uint8_t>(crc >> (8 * i)));
}

void Peer::Bin(int type, std::uint32_t pos) {
  std::uint8_t p[4] = {static_cast<std::uint8_t>(pos), static_cast<std::uint8_t>(pos >> 8),
                       static_cast<std::uint8_t>(pos >> 16), static_cast<std::uint8_t>(pos >> 24)};
  BinFlags(type, p);
}

void Peer::Sub(const std::uint8_t* data, std::size_t n, std::uint8_t end, bool breakCrc) {
  Bytes covered(data, data + n);
  covered.push_back(end);
  std::uint32_t crc = Crc32(covered.data(), covered.size()) ^ (breakCrc ? 0x100u : 0u);
  for (std::size_t i = 0; i < n; ++i) Esc(data[i]);
  out_.push_back(kZdle);
  out_.push_back(end);
  for (int i = 0; i < 4; ++i) Esc(static_cast<std::uint8_t>(crc >> (8 * i)));
}

void Peer::Cancel() {
  for (int i = 0; i < 10; ++i) out_.push_back(0x18);
  for (int i = 0; i < 10; ++i) out_.push_back(0x08);
  done_ = true;
}

void Peer::SendZfile(bool damaged) {
  std::string name = "u1234a26.123";
  if (s_.fault == Fault::ZfileLongName) name = std::string(300, 'n') + ".bin";
  std::string length = std::to_string(s_.announced);
  if (s_.fault == Fault::ZfileHugeLength) length = "2147483648";
  std::string text = name + '\0' + length + " 0 0 0 1 " + length;
  if (s_.fault == Fault::ZfileNoLength) text = name + '\0';
  std::uint8_t flags[4] = {0, 0, 0, 0};
  BinFlags(ZFILE, flags);
  Bytes b(text.begin(), text.end());
  if (damaged) {
    // One digit of the length changed on the line: the CRC no longer matches.
    std::size_t at = text.find('\0') + 1;
    b[at] = b[at] == '1' ? '9' : '1';
    notes_.push_back("damaged ZFILE length sent");
  }
  Sub(b.data(), b.size(), kCrcW, damaged);
  out_.push_back(0x11);
}

void Peer::SendDataFrom(std::uint32_t pos) {
  const std::uint32_t size = static_cast<std::uint32_t>(s_.file.size());
  std::uint32_t end = size;
  std::uint32_t eof = size;
  if (s_.fault == Fault::DataLostBeforeZeof && !lostOnce_) {
    end = static_cast<std::uint32_t>(s_.cutAt);
    lostOnce_ = true;
    notes_.push_back("data lost before ZEOF");
  } else if (s_.fault == Fault::ZeofBelowAnnounced) {
    end = eof = static_cast<std::uint32_t>(s_.cutAt);
  }
  if (pos > end) pos = end;
  if (s_.fault == Fault::ZdataLostAfterZack) {
    // One sub-packet per frame, each waiting for its ZACK.
    txPos_ = pos;
    if (pos >= size) {
      Bin(ZEOF, size);
      zeofSent_ = true;
      return;
    }
    std::uint32_t n = std::min<std::uint32_t>(static_cast<std::uint32_t>(s_.subpacket), size - pos);
    if (zackSeen_ && !lostOnce_) {
      lostOnce_ = true;  // this ZDATA header never arrives
      notes_.push_back("ZDATA header lost");
    } else {
      Bin(ZDATA, pos);
    }
    Sub(s_.file.data() + pos, n, kCrcW);
    out_.push_back(0x11);
    return;
  }
  Bin(ZDATA, pos);
  std::uint32_t at = pos;
  do {
    std::uint32_t n = std::min<std::uint32_t>(static_cast<std::uint32_t>(s_.subpacket), end - at);
    bool last = at + n >= end;
    Sub(s_.file.data() + at, n, last ? kCrcE : kCrcG);
    at += n;
  } while (at < end);
  Bin(ZEOF, eof);
  zeofSent_ = true;
}

// ---------------------------------------------------------------- decoder

void Peer::Receive(const std::uint8_t* p, std::size_t n, std::int64_t nowMs) {
  now_ = nowMs;
  for (std::size_t i = 0; i < n; ++i) {
    canRun_ = p[i] == kZdle ? canRun_ + 1 : (canRun_ >= 5 ? canRun_ : 0);
    if (silent_) continue;
    Feed(p[i]);
  }
}

void Peer::Tick(std::int64_t nowMs) {
  now_ = nowMs;
  if (repeatDue_ >= 0 && nowMs >= repeatDue_) {
    repeatDue_ = -1;
    notes_.push_back("ZRINIT repeated");
    HexFlags(ZRINIT, 0, 0, 0, 0x23);
  }
}

void Peer::Feed(std::uint8_t b) {
  // Flow control bytes on the line are never data (the sender escapes them).
  bool raw11 = (b == 0x11 || b == 0x13 || b == 0x91 || b == 0x93);
  switch (st_) {
    case Hunt:
      if (b == '*') st_ = Pad;
      return;
    case Pad:
      if (b == kZdle) st_ = Kind;
      else if (b != '*') st_ = Hunt;
      return;
    case Kind:
      kind_ = static_cast<char>(b);
      body_.clear();
      hex_.clear();
      zdle_ = false;
      st_ = kind_ == 'B' ? HexBody : (kind_ == 'A' || kind_ == 'C') ? BinBody : Hunt;
      return;
    case HexBody: {
      hex_.push_back(static_cast<char>(b));
      if (hex_.size() < 14) return;
      std::uint8_t v[7];
      for (int i = 0; i < 7; ++i) {
        int hi = HexDigit(hex_[2 * i]), lo = HexDigit(hex_[2 * i + 1]);
        if (hi < 0 || lo < 0) {
          st_ = Hunt;
          return;
        }
        v[i] = static_cast<std::uint8_t>(hi << 4 | lo);
      }
      st_ = Hunt;
      if (Crc16(v, 5) != (v[5] << 8 | v[6])) {
        notes_.push_back("bad hex header CRC");
        return;
      }
      Header h;
      h.type = v[0];
      for (int i = 0; i < 4; ++i) h.p[i] = v[1 + i];
      OnHeader(h);
      return;
    }
    case BinBody: {
      if (raw11) return;
      if (!zdle_ && b == kZdle) {
        zdle_ = true;
        return;
      }
      if (zdle_) {
        zdle_ = false;
        b = b == 'l' ? 0x7F : b == 'm' ? 0xFF : ((b & 0x60) == 0x40 ? b ^ 0x40 : b);
      }
      body_.push_back(b);
      std::size_t need = kind_ == 'C' ? 9 : 7;
      if (body_.size() < need) return;
      st_ = Hunt;
      crc32_ = kind_ == 'C';
      bool ok;
      if (crc32_) {
        std::uint32_t got = body_[5] | (std::uint32_t{body_[6]} << 8) |
                            (std::uint32_t{body_[7]} << 16) | (std::uint32_t{body_[8]} << 24);
        ok = Crc32(body_.data(), 5) == got;
      } else {
        ok = Crc16(body_.data(), 5) == (body_[5] << 8 | body_[6]);
      }
      if (!ok) {
        notes_.push_back("bad binary header CRC");
        return;
      }
      Header h;
      h.type = body_[0];
      for (int i = 0; i < 4; ++i) h.p[i] = body_[1 + i];
      if (!s_.sender && (h.type == ZFILE || h.type == ZDATA)) {
        inZfile_ = h.type == ZFILE;
        sub_.clear();
        subCrcLeft_ = -1;
        st_ = SubData;
      }
      OnHeader(h);
      return;
    }
    case SubData: {
      if (raw11) return;
      if (!zdle_ && b == kZdle) {
        zdle_ = true;
        return;
      }
      bool frameEnd = false;
      if (zdle_) {
        zdle_ = false;
        if (b >= kCrcE && b <= kCrcW && subCrcLeft_ < 0) {
          frameEnd = true;
        } else {
          b = b == 'l' ? 0x7F : b == 'm' ? 0xFF : ((b & 0x60) == 0x40 ? b ^ 0x40 : b);
        }
      }
      if (frameEnd) {
        subEnd_ = b;
        subCrcLeft_ = crc32_ ? 4 : 2;
        subCrc_.clear();
        return;
      }
      if (subCrcLeft_ < 0) {
        sub_.push_back(b);
        if (sub_.size() > 16384) st_ = Hunt;  // lost in noise
        return;
      }
      subCrc_.push_back(b);
      if (--subCrcLeft_ > 0) return;
      Bytes covered = sub_;
      covered.push_back(subEnd_);
      bool ok;
      if (crc32_) {
        std::uint32_t got = subCrc_[0] | (std::uint32_t{subCrc_[1]} << 8) |
                            (std::uint32_t{subCrc_[2]} << 16) | (std::uint32_t{subCrc_[3]} << 24);
        ok = Crc32(covered.data(), covered.size()) == got;
      } else {
        ok = Crc16(covered.data(), covered.size()) == (subCrc_[0] << 8 | subCrc_[1]);
      }
      Bytes data;
      data.swap(sub_);
      subCrcLeft_ = -1;
      std::uint8_t end = subEnd_;
      st_ = (ok && (end == kCrcG || end == kCrcQ) && !inZfile_) ? SubData : Hunt;
      OnSubpacket(data, end, ok);
      return;
    }
  }
}

void Peer::OnHeader(const Header& h) {
  if (h.type >= 0 && h.type < 21) ++seen_[h.type];
  if (s_.sender)
    SenderOnHeader(h);
  else
    ReceiverOnHeader(h);
}

void Peer::SenderOnHeader(const Header& h) {
  switch (h.type) {
    case ZRINIT:
      if (zeofSent_) {
        if (s_.fault == Fault::NoZfin) {
          silent_ = true;
          notes_.push_back("no ZFIN");
        } else if (s_.fault == Fault::StrayFrameAfterFile) {
          Hex(ZNAK, 0);
          silent_ = true;
          notes_.push_back("stray ZNAK");
        } else {
          Hex(ZFIN, 0);  // the engine took our end of file: end the session
        }
        return;
      }
      [[fallthrough]];
    case ZNAK:
      if (s_.fault == Fault::ZfileLengthDamaged && !zfileDamagedSent_) {
        zfileDamagedSent_ = true;
        SendZfile(true);
      } else {
        SendZfile(false);
      }
      return;
    case ZRPOS:
      zeofSent_ = false;
      SendDataFrom(h.Pos());
      return;
    case ZACK:
      if (s_.fault == Fault::ZdataLostAfterZack && h.Pos() == txPos_ + std::min<std::uint32_t>(
              static_cast<std::uint32_t>(s_.subpacket), static_cast<std::uint32_t>(s_.file.size()) - txPos_)) {
        zackSeen_ = true;
        SendDataFrom(h.Pos());
      }
      return;
    case ZFIN:
      out_.push_back('O');
      out_.push_back('O');
      done_ = true;
      return;
    case ZSKIP:
    case ZABORT:
    case ZCAN:
      done_ = true;
      return;
    default: return;
  }
}

void Peer::ReceiverOnHeader(const Header& h) {
  switch (h.type) {
    case ZRQINIT:
      HexFlags(ZRINIT, 0, 0, 0, 0x23);
      return;
    case ZDATA:
      if (h.Pos() != rxPos_) {
        st_ = Hunt;
        Hex(ZRPOS, rxPos_);
      }
      return;
    case ZEOF:
      if (h.Pos() == rxPos_) HexFlags(ZRINIT, 0, 0, 0, 0x23);
      return;
    case ZFIN:
      Hex(ZFIN, 0);
      done_ = true;
      return;
    default: return;
  }
}

void Peer::OnSubpacket(const Bytes& data, std::uint8_t end, bool crcOk) {
  if (inZfile_) {
    if (!crcOk) {
      Hex(ZNAK, 0);
      return;
    }
    if (s_.fault == Fault::ZfileLostZrinitRepeated && !zfileLost_) {
      zfileLost_ = true;
      notes_.push_back("ZFILE lost");
      repeatDue_ = now_ + s_.repeatAfterMs;
      return;
    }
    if (s_.fault == Fault::SkipFile) {
      Hex(ZSKIP, 0);
      return;
    }
    if (s_.fault == Fault::FinBeforeData) {
      Hex(ZFIN, 0);
      return;
    }
    if (s_.fault == Fault::ZnakOnZfile && !znakSent_) {
      znakSent_ = true;
      notes_.push_back("ZNAK on ZFILE");
      Hex(ZNAK, 0);
      return;
    }
    if (s_.fault == Fault::ZrposBeyondEnd) {
      notes_.push_back("ZRPOS beyond the end");
      Hex(ZRPOS, static_cast<std::uint32_t>(s_.cutAt));
      return;
    }
    rxPos_ = 0;
    received_.clear();
    Hex(ZRPOS, 0);
    return;
  }
  if (!crcOk) {
    Hex(ZRPOS, rxPos_);
    return;
  }
  received_.insert(received_.end(), data.begin(), data.end());
  rxPos_ += static_cast<std::uint32_t>(data.size());
  if (!faultDone_ && s_.cutAt > 0 && rxPos_ >= static_cast<std::uint32_t>(s_.cutAt)) {
    if (s_.fault == Fault::CancelInHexHeader) {
      faultDone_ = true;
      notes_.push_back("cancel inside a hex header");
      for (char c : std::string("**\x18" "B09000")) out_.push_back(static_cast<std::uint8_t>(c));
      Cancel();
      silent_ = true;
      return;
    }
    if (s_.fault == Fault::CancelAfterDamagedLineEnd) {
      faultDone_ = true;
      notes_.push_back("damaged line end, then cancel");
      Hex(ZRPOS, rxPos_);
      if (out_.size() >= 2 && out_.back() == 0x11) out_.pop_back();
      out_.back() = 0x0B;  // the LF damaged
      Cancel();
      silent_ = true;
      return;
    }
    if (s_.fault == Fault::SilentAfterRepeat) {
      faultDone_ = true;
      notes_.push_back("one repeat, then silence");
      st_ = Hunt;
      Hex(ZRPOS, rxPos_ - static_cast<std::uint32_t>(data.size()));
      received_.resize(received_.size() - data.size());
      rxPos_ -= static_cast<std::uint32_t>(data.size());
      silent_ = true;
      return;
    }
  }
  if (end == kCrcQ || end == kCrcW) Hex(ZACK, rxPos_);
}

}  // namespace zmpeer
