// What the engine puts on the line (escapes, hex and binary headers, the ZFILE information)
// and the byte decoder that turns the input into complete-header events.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "transfer/Zmodem.h"

namespace {
constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kXoff = 0x13;
constexpr std::uint8_t kDle = 0x10;
constexpr std::uint8_t kCr = 0x0D;

bool IsFrameEnd(std::uint8_t d) { return d >= kZcrcE && d <= kZcrcW; }

int HexValue(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

// ---------------------------------------------------------------- output

void C_ZModem::PutEscaped(std::uint8_t c) {
  if ((c & 0x60) == 0) {
    switch (c) {
      case kZdle: case kDle: case kXon: case kXoff: case 0x90: case 0x91: case 0x93:
        PutRaw(x.out, kZdle);
        PutRaw(x.out, c ^ 0x40);
        return;
      case kCr: case 0x8D:
        // Only "@ CR" needs protecting (it is the Telenet escape).
        if (x.out.count > 0 && (x.out.data[x.out.count - 1] & 0x7F) == '@') {
          PutRaw(x.out, kZdle);
          PutRaw(x.out, c ^ 0x40);
          return;
        }
        break;
      default: break;
    }
  }
  PutRaw(x.out, c);
}

void C_ZModem::PutHexByte(std::uint8_t c) {
  static const char digits[] = "0123456789abcdef";
  PutRaw(x.out, digits[c >> 4]);
  PutRaw(x.out, digits[c & 0x0F]);
}

void C_ZModem::SetHeaderPos(std::uint32_t pos) {
  for (int i = 0; i < 4; ++i) x.txHdr[i] = static_cast<std::uint8_t>(pos >> (8 * i));
}

void C_ZModem::SetHeaderBytes(std::uint8_t p0, std::uint8_t p1, std::uint8_t p2,
                              std::uint8_t p3) {
  x.txHdr[0] = p0;
  x.txHdr[1] = p1;
  x.txHdr[2] = p2;
  x.txHdr[3] = p3;
}

void C_ZModem::SendHexHeader(int type) {
  PutRaw(x.out, kZpad);
  PutRaw(x.out, kZpad);
  PutRaw(x.out, kZdle);
  PutRaw(x.out, 'B');
  std::uint16_t crc = UpdateCrc16(crc_, static_cast<std::uint8_t>(type), 0);
  PutHexByte(static_cast<std::uint8_t>(type));
  for (int i = 0; i < 4; ++i) {
    PutHexByte(x.txHdr[i]);
    crc = UpdateCrc16(crc_, x.txHdr[i], crc);
  }
  crc = UpdateCrc16(crc_, 0, UpdateCrc16(crc_, 0, crc));
  PutHexByte(static_cast<std::uint8_t>(crc >> 8));
  PutHexByte(static_cast<std::uint8_t>(crc));
  PutRaw(x.out, kCr);
  PutRaw(x.out, 0x8A);
  if (type != ZFIN && type != ZACK) PutRaw(x.out, kXon);
}

void C_ZModem::SendBinHeader(int type) {
  PutRaw(x.out, kZpad);
  PutRaw(x.out, kZdle);
  std::uint8_t t = static_cast<std::uint8_t>(type);
  if (x.useCrc32) {
    PutRaw(x.out, 'C');
    PutEscaped(t);
    std::uint32_t crc = UpdateCrc32(crc_, t, 0xFFFFFFFFu);
    for (int i = 0; i < 4; ++i) {
      PutEscaped(x.txHdr[i]);
      crc = UpdateCrc32(crc_, x.txHdr[i], crc);
    }
    crc = ~crc;
    for (int i = 0; i < 4; ++i) PutEscaped(static_cast<std::uint8_t>(crc >> (8 * i)));
  } else {
    PutRaw(x.out, 'A');
    PutEscaped(t);
    std::uint16_t crc = UpdateCrc16(crc_, t, 0);
    for (int i = 0; i < 4; ++i) {
      PutEscaped(x.txHdr[i]);
      crc = UpdateCrc16(crc_, x.txHdr[i], crc);
    }
    crc = UpdateCrc16(crc_, 0, UpdateCrc16(crc_, 0, crc));
    PutEscaped(static_cast<std::uint8_t>(crc >> 8));
    PutEscaped(static_cast<std::uint8_t>(crc));
  }
}

void C_ZModem::SendZfileInfo() {
  std::FILE* f = x.sendFile;
  long size = 0;
  if (f) {
    fseeko(f, 0, SEEK_END);
    size = static_cast<long>(ftello(f));
    fseeko(f, 0, SEEK_SET);
  }
  x.bytesLeft = static_cast<std::int32_t>(size);
  x.fileSize = static_cast<std::uint32_t>(size);
  progress_.fileLength = static_cast<std::int32_t>(size);

  const char* name = x.remoteNames[0];
  if (baseNameOnly_) {
    const char* slash = std::strrchr(name, '\\');
    if (slash) name = slash + 1;
  }
  char lowered[256];
  std::size_t n = 0;
  for (; name[n] && n < sizeof lowered - 1; ++n) {
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(name[n])));
    lowered[n] = c == '\\' ? '/' : c;
  }
  lowered[n] = 0;

  char text[600];
  int len = std::snprintf(text, sizeof text, "%s%c%lu 0 0 0 1 %lu", lowered, 0,
                          static_cast<unsigned long>(size), static_cast<unsigned long>(size));
  if (len < 0) len = 0;
  if (len > static_cast<int>(sizeof text) - 1) len = sizeof text - 1;

  PutSubpacket(reinterpret_cast<const std::uint8_t*>(text), len, kZcrcW);
  PutRaw(x.out, kXon);
}

void C_ZModem::PutSubpacket(const std::uint8_t* p, int n, std::uint8_t frameEnd) {
  std::uint32_t c32 = 0xFFFFFFFFu;
  std::uint16_t c16 = 0;
  for (int i = 0; i < n; ++i) {
    PutEscaped(p[i]);
    if (x.useCrc32)
      c32 = UpdateCrc32(crc_, p[i], c32);
    else
      c16 = UpdateCrc16(crc_, p[i], c16);
  }
  // The frame-end code goes out plain, but the CRC covers it.
  PutRaw(x.out, kZdle);
  PutRaw(x.out, frameEnd);
  if (x.useCrc32) {
    c32 = ~UpdateCrc32(crc_, frameEnd, c32);
    for (int i = 0; i < 4; ++i) PutEscaped(static_cast<std::uint8_t>(c32 >> (8 * i)));
  } else {
    c16 = UpdateCrc16(crc_, frameEnd, c16);
    c16 = UpdateCrc16(crc_, 0, UpdateCrc16(crc_, 0, c16));
    PutEscaped(static_cast<std::uint8_t>(c16 >> 8));
    PutEscaped(static_cast<std::uint8_t>(c16));
  }
}

// ---------------------------------------------------------------- input

int C_ZModem::CancelRunAhead() {
  if (x.in.index > 0 && x.in.index < x.in.count) {
    std::memmove(x.in.data, x.in.data + x.in.index, static_cast<std::size_t>(x.in.count - x.in.index));
    x.in.count -= x.in.index;
    x.in.index = 0;
  } else if (x.in.index >= x.in.count) {
    x.in.index = x.in.count = 0;
  }
  int n = port_->BytesAvailable();
  if (n > kBufSize - x.in.count) n = kBufSize - x.in.count;
  for (int i = 0; i < n; ++i) x.in.data[x.in.count++] = port_->ReadByte();
  // A run the decoder has begun counts on.
  int run = x.curByte == kZdle ? x.canRun + 1 : 0;
  for (int i = x.in.index; i < x.in.count; ++i) {
    if (x.in.data[i] != kZdle) {
      run = 0;
      continue;
    }
    if (++run >= 6) {
      const int start = i - 5;
      return start > x.in.index ? start : x.in.index;
    }
  }
  return -1;
}

void C_ZModem::PeerCancelled() {
  ResetReceive(4);
  x.lastFrameType = ZABORT;
  LogBoth("Received Xfer Cancel");
  SetStatus(kZmCancelled);
  x.in.index = x.in.count;
}

bool C_ZModem::CancelledWhileWaiting() {
  if (CancelRunAhead() < 0) return false;
  PeerCancelled();
  return true;
}

void C_ZModem::FillInput() {
  int n = port_->BytesAvailable();
  if (n > kBufSize) n = kBufSize;
  for (int i = 0; i < n; ++i) x.in.data[i] = port_->ReadByte();
  x.in.index = 0;
  x.in.count = n;
}

std::uint8_t C_ZModem::NextInputByte() {
  std::uint8_t b = x.in.data[x.in.index++];
  x.prevByte = x.curByte;
  x.curByte = b;
  return b;
}

void C_ZModem::UngetInputByte() {
  if (x.in.index > 0) --x.in.index;
  x.curByte = x.prevByte;
}

std::uint8_t C_ZModem::DecodeEscaped(std::uint8_t c) {
  if (IsFrameEnd(c)) return c;
  if (c == 'l') return 0x7F;
  if (c == 'm') return 0xFF;
  if (c == kXon || c == kXoff || c == 0x91 || c == 0x93 || c == kZdle) return c;
  if ((c & 0x60) == 0x40) return c ^ 0x40;
  return kZdle;
}

std::uint8_t C_ZModem::ReadEscaped(std::uint8_t b) {
  if (x.zdlePending) {
    x.zdlePending = 0;
    return DecodeEscaped(b);
  }
  if (b == kZdle) x.zdlePending = 1;
  return b;
}

void C_ZModem::TakeCrcStep(std::uint8_t d) {
  if (IsCrc32Kind())
    x.crc32 = UpdateCrc32(crc_, d, x.crc32);
  else
    x.crc16 = UpdateCrc16(crc_, d, x.crc16);
}

void C_ZModem::PublishHeader() {
  x.lastFrameType = x.frameType;
  x.lastValue = x.hdrValue;
  x.hdrDecoded = 1;
}

void C_ZModem::DiscardSubpacket() {
  // Bytes of a refused sub-packet no longer count against the file.
  x.remaining += x.takenRemaining;
  x.fileLength -= x.takenGrowth;
  if (x.takenGrowth) progress_.fileLength = x.fileLength;
  x.takenRemaining = x.takenGrowth = 0;
  x.takenBeyond = 0;
  x.rcvPos = x.confirmedPos;
  x.data.index = x.data.count = 0;
  // The rest of what was read goes, except a cancel that came after the damage.
  const int cancelAt = CancelRunAhead();
  if (cancelAt >= 0) {
    x.in.index = cancelAt;
    x.curByte = 0;
  } else {
    x.in.index = x.in.count;
  }
  x.subpacketComplete = 0;
  x.frameEndSeen = 0;
}

void C_ZModem::CrcZfileInfo() {
  for (int i = 0; i < x.info.count; ++i) TakeCrcStep(x.info.data[i]);
  if (IsCrc32Kind()) x.crc32 = ~x.crc32;
}

const char* C_ZModem::ParseZfileInfo() {
  const std::uint8_t* p = x.info.data;
  // The frame-end code is the last byte held; it is no part of the text.
  int n = x.info.count > 0 ? x.info.count - 1 : 0;

  // The name is informational (the caller chose the local file): a long one is cut, and
  // the length is read after its real end.
  int k = 0;
  char name[256];
  int kept = 0;
  for (; k < n; ++k) {
    std::uint8_t c = p[k];
    if (c == 0 || c == ' ' || c == '\r' || c == '\n') break;
    if (kept < 255) {
      char u = static_cast<char>(std::toupper(c));
      name[kept++] = u == '/' ? '\\' : u;
    }
  }
  name[kept] = 0;
  std::snprintf(x.fileName, sizeof x.fileName, "%s", name);

  // The length is the decimal number right after the name's terminator.
  int at = k + 1;
  bool found = false;
  long long length = 0;
  if (at < n) {
    int i = at;
    bool neg = false;
    while (i < n && (p[i] == ' ' || p[i] == '\t')) ++i;
    if (i < n && (p[i] == '-' || p[i] == '+')) neg = p[i++] == '-';
    int digits = 0;
    while (i < n && p[i] >= '0' && p[i] <= '9' && digits < 18) {
      length = length * 10 + (p[i] - '0');
      ++i;
      ++digits;
    }
    found = digits > 0;
    if (neg) length = -length;
  }
  if (!found || length < 0) return "Cannot determine target file length.";
  if (length > 0x7FFFFFFF) return "Target file too large (2 GiB or more).";
  x.fileLength = static_cast<std::int32_t>(length);
  // A repeated ZFILE (its ZRPOS lost on the line) must not count data taken already.
  x.remaining = x.fileLength > x.confirmedPos ? x.fileLength - x.confirmedPos : 0;
  progress_.fileLength = x.fileLength;
  return nullptr;
}

void C_ZModem::DecodeInput() {
  if (x.in.index >= x.in.count) FillInput();
  if (x.hdrDecoded) {
    debugLog_->Add(0, "INVALID STATE: Header WAS Decoded!");
    x.hdrDecoded = 0;
  }
  while (x.in.index < x.in.count && !x.hdrDecoded) {
    std::uint8_t b = NextInputByte();
    if (x.mode == 2) ++progress_.rawBytes;
    std::uint8_t d = ReadEscaped(b);

    if ((x.decState == ZM_GET_ZFILE_INFO || x.decState == ZM_GET_ZDATA_INFO) &&
        x.prevByte == kZdle && IsFrameEnd(d) && !x.zdlePending)
      x.frameEndSeen = 1;

    // A run of CAN cancels in every state: no frame holds two raw ZDLE in a row, and a
    // receiver that gives up may do so in the middle of a hex header of ours or its own.
    if (b == kZdle) {
      if (x.prevByte == kZdle && x.canRun >= 4) {
        ResetReceive(4);
        x.lastFrameType = ZABORT;
        LogBoth("Received Xfer Cancel");
        SetStatus(kZmCancelled);
        x.hdrDecoded = 1;
      } else if (x.prevByte == kZdle) {
        ++x.canRun;
        continue;
      } else {
        x.canRun = 0;
        if (x.hdrKind == 'B' && x.decState != INIT_STATE) {
          // No ZDLE belongs in a hex header: it starts something else.
          ResetReceive(3);
          x.zdlePending = 1;
        }
        // A header starts only between frames: "* ZDLE" inside a header or a data
        // sub-packet is data.
        if (x.prevByte == kZpad && (x.decState == INIT_STATE || x.decState == WAIT_HDR_TYPE)) {
          x.decState = WAIT_HDR_TYPE;
          debugLog_->Add(5, "Changing rcvstate to WAIT_HDR_TYPE");
        }
        continue;
      }
    }

    if (x.hdrKind == 'B' && x.decState != GET_HEXHDR_END && !x.hdrDecoded) {
      x.hex[x.hexCount++] = d;
      if (x.hexCount < 2) continue;
      x.hexCount = 0;
      int hi = HexValue(x.hex[0]);
      int lo = HexValue(x.hex[1]);
      if (hi < 0 || lo < 0) {
        LogBoth("Illegal Hex Character");
        ResetReceive(3);
        return;
      }
      d = static_cast<std::uint8_t>(hi << 4 | lo);
    }


    switch (x.decState) {
      case INIT_STATE:
        if (d == kZpad) {
          x.decState = WAIT_HDR_TYPE;
          debugLog_->Add(5, "Changing rcvstate to WAIT_HDR_TYPE");
          x.interFrameTimer.Start(std::int64_t{interFrameTo_} * 1000);
          x.startupPending = 0;
          x.headerSeen = 1;
        }
        break;

      case WAIT_HDR_TYPE: {
        x.hdrKind = d == 1 ? 'A' : d == 2 ? 'B' : d == 3 ? 'C' : d == 4 ? 'D' : 'E';
        x.crcLen = (x.hdrKind == 'A' || x.hdrKind == 'B') ? 2 : x.hdrKind == 'E' ? 0 : 4;
        if (x.hdrKind != 'E') {
          x.decState = DECODE_FRM_TYPE;
          debugLog_->Add(5, "Changing rcvstate to DECODE_FRM_TYPE");
        } else if (d == kZpad) {
          UngetInputByte();
          ResetReceive(5);
        } else {
          if (x.mode == 2 && (x.rcvStatus == RCV_WAIT_DATA || x.rcvStatus == RCV_WAIT_ZDATA) &&
              x.stateTimer.Expired()) {
            x.hdrDecoded = 1;
            LogBoth("Header Error (Trying Recovr)");
          } else {
            LogBoth("Header Error");
          }
          ResetReceive(6);
        }
        break;
      }

      case DECODE_FRM_TYPE:
        if (d <= ZEOF || (d >= ZCRC && d <= ZNONE)) {
          x.frameType = d;
          debugLog_->Add(9, "Got Frame Type %s", FrameName(d));
          x.decState = DECODED_HDR_INFO;
          debugLog_->Add(5, "Changing rcvstate to DECODED_HDR_INFO");
          TakeCrcStep(d);
        } else {
          ResetReceive(7);
          debugLog_->Add(0, "FrameType Error");
          debugLog_->Add(5, "FrameType Error:: Changing rcvstate to INIT_STATE");
        }
        break;

      case DECODED_HDR_INFO:
        x.hdrBytes[x.hdrCount++] = d;
        TakeCrcStep(d);
        if (x.hdrCount >= 4) {
          std::uint32_t le = x.hdrBytes[0] | (std::uint32_t{x.hdrBytes[1]} << 8) |
                             (std::uint32_t{x.hdrBytes[2]} << 16) |
                             (std::uint32_t{x.hdrBytes[3]} << 24);
          std::uint32_t be = (std::uint32_t{x.hdrBytes[0]} << 24) |
                             (std::uint32_t{x.hdrBytes[1]} << 16) |
                             (std::uint32_t{x.hdrBytes[2]} << 8) | x.hdrBytes[3];
          if (x.frameType == ZRPOS) {
            x.hdrValue = le;
            debugLog_->Add(5, "In ZRPOS: pZm->rcv.ulHdrData = %d<%04x>", static_cast<int>(le), le);
          } else if (x.frameType == ZDATA) {
            x.hdrValue = le;
            x.rcvPos = static_cast<std::int32_t>(le);
            debugLog_->Add(5, "In ZDATA: pZm->rcv.ulHdrData = %d<%04x>", static_cast<int>(le), le);
          } else if (x.frameType == ZCRC) {
            // A CRC travels little-endian like a position.
            x.hdrValue = le;
          } else {
            x.hdrValue = be;
          }
          if (IsCrc32Kind()) x.crc32 = ~x.crc32;
          x.hdrCount = 0;
          x.crcCount = 0;
          x.decState = DECODE_AND_VERIFY_CRC;
          debugLog_->Add(5, "Changing rcvstate to DECODE_AND_VERIFY_CRC -- 1");
        }
        break;

      case DECODE_AND_VERIFY_CRC:
        x.crcBytes[x.crcCount++] = d;
        TakeCrcStep(d);
        if (x.crcCount >= x.crcLen) {
          if (IsCrc32Kind()) x.crc32 = ~x.crc32;
          x.crcCount = 0;
          CheckCrc();
        }
        break;

      case GET_HEXHDR_END:
        if (x.prevByte == kCr && (d == 0x8A || d == 0x0A)) {
          PublishHeader();
          debugLog_->Add(5, "Got Complete Header as: %d, RcvPos as %d<%04x>", x.frameType,
                         static_cast<int>(x.hdrValue), x.hdrValue);
        } else if (d != kCr) {
          // The line ending was damaged, but the CRC passed: the header stands. Waiting for
          // the next CR LF instead would swallow the next header and repeat this one.
          if (b == kZpad) UngetInputByte();
          PublishHeader();
          debugLog_->Add(5, "Got Complete Header as: %d (line end damaged)", x.frameType);
        }
        break;

      case ZM_GET_ZFILE_INFO:
        PutRaw(x.info, d);
        if (x.frameEndSeen) {
          // The information is read only once its CRC has passed: a length damaged on the
          // line must never become the file's length.
          CrcZfileInfo();
          x.frameEndSeen = 0;
          x.infoComplete = 1;
          x.crcCount = 0;
          x.decState = DECODE_AND_VERIFY_CRC;
          debugLog_->Add(5, "Changing rcvstate to DECODE_AND_VERIFY_CRC -- 2");
        }
        break;

      case ZM_GET_ZDATA_INFO:
        if (x.frameEndSeen) {
          x.frameEndCode = d;
          TakeCrcStep(d);
          if (IsCrc32Kind()) x.crc32 = ~x.crc32;
          x.subpacketComplete = 1;
          x.crcCount = 0;
          x.decState = DECODE_AND_VERIFY_CRC;
          debugLog_->Add(5, "Changing rcvstate to DECODE_AND_VERIFY_CRC -- 3");
          x.interFrameTimer.Start(std::int64_t{interFrameTo_} * 1000);
        } else if (x.data.count >= DataBuffer::kSize - 1) {
          // Longer than any sub-packet this engine takes. A frame end lost on the line
          // joins two sub-packets: ask again. The same at the same place every time is a
          // sender that would be refused for ever.
          if (x.oversizeAt == x.confirmedPos && ++x.oversizeCount >= 3) {
            LogBoth("Sub-packet Too Long - Aborting");
            Cancel();
            SetStatus(kZmError);
            DiscardSubpacket();
            ResetReceive(8);
            return;
          }
          if (x.oversizeAt != x.confirmedPos) {
            x.oversizeAt = x.confirmedPos;
            x.oversizeCount = 1;
          }
          LogBoth("Sub-packet Too Long");
          ++progress_.corrections;
          DiscardSubpacket();
          x.rcvStatus = RCV_DATA_INIT;
          ResetReceive(22);
          x.hdrDecoded = 1;
          x.resyncPending = 1;
          return;
        } else if (x.remaining > 0) {
          TakeCrcStep(d);
          PutRaw(x.data, d);
          --x.remaining;
          ++x.takenRemaining;
          ++x.rcvPos;
          x.frameEndSeen = 0;
        } else if (x.allowGrowth) {
          TakeCrcStep(d);
          PutRaw(x.data, d);
          ++x.rcvPos;
          ++x.fileLength;
          ++x.takenGrowth;
          x.frameEndSeen = 0;
          progress_.fileLength = x.fileLength;
          progress_.growth = 1;
        } else {
          // Beyond the announced length: not written, but still covered by the CRC.
          TakeCrcStep(d);
          ++x.takenBeyond;
        }
        break;

      default:
        ResetReceive(9);
        break;
    }

    if ((x.decState == INIT_STATE || x.decState == WAIT_HDR_TYPE ||
         x.decState == DECODE_FRM_TYPE) &&
        x.interFrameTimer.Expired()) {
      if (CancelledWhileWaiting()) return;
      if (!DoneWithoutZfin("Timeout in Decoder")) {
        ResetAll();
        Cancel();
        x.timedOut = 1;
        SetStatus(kZmTimedOut);
        LogBoth("Timeout in Decoder");
      }
      x.hdrDecoded = 1;
    }
  }
}

void C_ZModem::CheckCrc() {
  x.status &= ~kZmRunning;
  progress_.status = x.status;
  bool good = IsCrc32Kind() ? x.crc32 == 0xFFFFFFFFu : x.crc16 == 0;
  if (good) {
    if (x.hdrKind == 'B') {
      x.decState = GET_HEXHDR_END;
      debugLog_->Add(5, "Changing rcvstate to GET_HEXHDR_END");
    } else {
      CompleteFrame();
    }
    return;
  }
  ++progress_.corrections;
  x.badCrc = 1;
  LogBoth("Bad CRC Received");
  if (x.frameType == ZFILE && x.infoComplete) {
    // The file information failed: forget it and ask the sender for it again.
    x.infoComplete = 0;
    x.info.count = 0;
    ResetReceive(23);
    if (x.mode == 2) {
      SetHeaderPos(0);
      SendHexHeader(ZNAK);
    }
  } else if (x.frameType == ZDATA && x.mode == 2) {
    DiscardSubpacket();
    x.rcvStatus = RCV_DATA_INIT;
    debugLog_->Add(5, "Sp_SZ->S_ZRcv.eRcvStatus = RCV_DATA_INIT [2]");
    ResetReceive(10);
    x.hdrDecoded = 1;
    x.resyncPending = 1;
  } else {
    ResetReceive(11);
  }
}

void C_ZModem::CompleteFrame() {
  if (x.frameType == ZFILE) {
    if (!x.infoComplete) {
      x.info.count = 0;
      x.frameEndSeen = 0;
      x.decState = ZM_GET_ZFILE_INFO;
      debugLog_->Add(5, "Sp_SZ->S_ZRcv.eState = ZM_GET_ZFILE_INFO");
    } else {
      x.infoComplete = 0;
      const char* refused = ParseZfileInfo();
      x.info.count = 0;
      if (refused) {
        // The sender is told, so that it does not wait for a ZRPOS that never comes;
        // nothing further is decoded and the transfer ends in error.
        LogBoth("%s", refused);
        Cancel();
        SetStatus(kZmError);
        x.fileRefused = 1;
        ResetReceive(24);
        x.in.index = x.in.count;
        return;
      }
      PublishHeader();
    }
  } else if (x.frameType == ZDATA) {
    if (!x.subpacketComplete) {
      x.takenRemaining = x.takenGrowth = x.takenBeyond = 0;
      x.frameEndSeen = 0;
      x.decState = ZM_GET_ZDATA_INFO;
      debugLog_->Add(5, "Sp_SZ->S_ZRcv.eState = ZM_GET_ZDATA_INFO");
    } else {
      TakeSubpacket();
    }
  } else {
    PublishHeader();
    debugLog_->Add(5, "Got Complete Header as: %d, RcvPos as %d<%04x>", x.frameType,
                   static_cast<int>(x.hdrValue), x.hdrValue);
  }
}
