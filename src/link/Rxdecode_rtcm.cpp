// RTCM message records from the receiver's $GPMSG echo of each message it handles.
#include <cstring>

#include "common/Utility.h"
#include "link/Rxdecode.h"
#include "link/Rxdecodeutil.h"

using namespace rxdec;

namespace {

bool IsDecodedType(int t) {
  switch (t) {
    case 1: case 2: case 3: case 6: case 9: case 15: case 16:
    case 18: case 19: case 20: case 21: case 22:
      return true;
    default:
      return false;
  }
}

// The group header of a phase or pseudorange entry is there only when the fields ahead
// have its shape.
bool GroupHeaderAhead(const ReplyFields& f, std::size_t at, bool pseudoranges) {
  if (f.size() < at + 8) return false;
  auto len = [&](std::size_t k) { return f[at + k - 1].size(); };
  bool shape = pseudoranges ? (len(1) == 2 && len(2) == 2 && len(4) == 1 && len(5) == 2)
                            : (len(1) == 2 && len(3) == 1 && len(4) == 1 && len(5) == 2);
  const std::string& eighth = f[at + 7];
  return shape && !eighth.empty() && (eighth[0] == '+' || eighth[0] == '-');
}

}  // namespace

int DecodeRtcmHeader(const ReplyFields& f, RtcmMsgHeaderRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 8) return 0;
  RtcmMsgHeaderRec h{};
  if (!ReadInt(f[1], h.type, 1, 22) || !IsDecodedType(h.type) ||
      !ReadInt(f[2], h.stationId, 0, 1023) || !ReadReal(f[3], h.zCount, 0.0, 9999.9) ||
      !ReadInt(f[4], h.sequence, 0, 9) || !ReadInt(f[5], h.health, 0, 7) ||
      !ReadInt(f[6], h.length, 0, 999) || !ReadHhmmss(f[7], h.timeOfDay))
    return 0;
  out = h;
  return 1;
}

int DecodeRtcmCorrection(const ReplyFields& f, RtcmCorrectionRec& out) {
  RtcmCorrectionRec r{};
  if (!DecodeRtcmHeader(f, r.header)) return 0;
  std::size_t b = 8;
  while (r.count < 24 && f.size() - b >= 5) {
    int k = r.count;
    if (!ReadInt(f[b], r.udre[k], 0, 9) || !ReadInt(f[b + 1], r.prn[k], 1, 32) ||
        !ReadReal(f[b + 2], r.prc[k], -9999.99, 9999.99) ||
        !ReadReal(f[b + 3], r.rrc[k], -9.999, 9.999) || !ReadInt(f[b + 4], r.iod[k], 0, 999))
      return 0;
    ++r.count;
    b += 5;
  }
  out = r;
  return 1;
}

int DecodeRtcmStation(const ReplyFields& f, RtcmStationRec& out) {
  RtcmStationRec r{};
  if (!DecodeRtcmHeader(f, r.header) || f.size() < 11) return 0;
  const double lim = 9999999.99;
  if (!ReadReal(f[8], r.x, -lim, lim) || !ReadReal(f[9], r.y, -lim, lim) ||
      !ReadReal(f[10], r.z, -lim, lim))
    return 0;
  out = r;
  return 1;
}

int DecodeRtcmText(const ReplyFields& f, bool hadStarCheck, RtcmTextRec& out) {
  RtcmTextRec r{};
  if (!DecodeRtcmHeader(f, r.header) || f.size() < 9) return 0;
  const std::string& t = f[8];
  if (hadStarCheck) {
    // A field this short still holds its star check: it carries no text.
    if (t.size() >= 4) {
      CopyText(r.text, 96, t);
      TrimTrailingBlanks(r.text);
    }
  } else {
    CopyText(r.text, 91, t);
  }
  if (r.text[0] == '\0') std::strcpy(r.text, " ");
  out = r;
  return 1;
}

int DecodeRtcmPhase(const ReplyFields& f, RtcmPhaseRec& out) {
  RtcmPhaseRec r{};
  if (!DecodeRtcmHeader(f, r.header)) return 0;
  std::size_t b = 8;
  int freq = 0;
  double time = 0;
  while (r.count < 48 && f.size() - b >= 5) {
    if (GroupHeaderAhead(f, b, false)) {
      if (!ReadInt(f[b], freq, 0, 1) || !ReadReal(f[b + 1], time, 0.0, 599999.0)) return 0;
      b += 2;
    }
    if (f.size() < b + 6) return 0;
    RtcmPhaseEntry& e = r.entry[r.count];
    e.frequency = freq;
    e.time = time;
    if (!ReadInt(f[b], e.halfWavelength, 0, 1) || !ReadInt(f[b + 1], e.pCode, 0, 1) ||
        !ReadInt(f[b + 2], e.prn, 1, 32) || !ReadInt(f[b + 3], e.quality, 0, 7) ||
        !ReadInt(f[b + 4], e.continuity, 0, 31) || !ReadReal(f[b + 5], e.carrierPhase))
      return 0;
    b += 6;
    ++r.count;
  }
  out = r;
  return 1;
}

int DecodeRtcmPseudoranges(const ReplyFields& f, RtcmPseudorangesRec& out) {
  RtcmPseudorangesRec r{};
  if (!DecodeRtcmHeader(f, r.header)) return 0;
  std::size_t b = 8;
  int freq = 0, smoothing = 0;
  double time = 0;
  while (r.count < 48 && f.size() - b >= 4) {
    if (GroupHeaderAhead(f, b, true)) {
      if (!ReadInt(f[b], freq, 0, 1) || !ReadInt(f[b + 1], smoothing, 0, 3) ||
          !ReadReal(f[b + 2], time, 0.0, 599999.0))
        return 0;
      b += 3;
    }
    if (f.size() < b + 5) return 0;
    RtcmPseudorangeEntry& e = r.entry[r.count];
    e.frequency = freq;
    e.smoothing = smoothing;
    e.time = time;
    if (!ReadInt(f[b], e.pCode, 0, 1) || !ReadInt(f[b + 1], e.prn, 1, 32) ||
        !ReadInt(f[b + 2], e.quality, 0, 7) || !ReadInt(f[b + 3], e.multipath, 0, 31) ||
        !ReadReal(f[b + 4], e.pseudorange))
      return 0;
    b += 5;
    ++r.count;
  }
  out = r;
  return 1;
}

int DecodeRtcmStationDelta(const ReplyFields& f, RtcmStationDeltaRec& out) {
  RtcmStationDeltaRec r{};
  if (!DecodeRtcmHeader(f, r.header) || f.size() < 11) return 0;
  if (!ReadReal(f[8], r.dx, -128.0, 127.0) || !ReadReal(f[9], r.dy, -128.0, 127.0) ||
      !ReadReal(f[10], r.dz, -128.0, 127.0))
    return 0;
  if (f.size() > 11) {
    if (f.size() < 15 || !ReadReal(f[11], r.antennaHeight) ||
        !ReadReal(f[12], r.dx2, -128.0, 127.0) || !ReadReal(f[13], r.dy2, -128.0, 127.0) ||
        !ReadReal(f[14], r.dz2, -128.0, 127.0))
      return 0;
    r.hasSecond = 1;
  }
  out = r;
  return 1;
}

int C_RtcmMsgStore::Decode(const ReplyFields& f, bool hadStarCheck, std::int64_t nowMs) {
  RtcmMsgHeaderRec h{};
  if (!DecodeRtcmHeader(f, h)) return 0;
  int ok = 0;
  switch (h.type) {
    case 1: ok = DecodeRtcmCorrection(f, msg1_); break;
    case 2: ok = DecodeRtcmCorrection(f, msg2_); break;
    case 9: ok = DecodeRtcmCorrection(f, msg9_); break;
    case 3: ok = DecodeRtcmStation(f, msg3_); break;
    case 6: msg6_ = h; ok = 1; break;
    case 15: msg15_ = h; ok = 1; break;
    case 16: ok = DecodeRtcmText(f, hadStarCheck, msg16_); break;
    case 18: ok = DecodeRtcmPhase(f, msg18_); break;
    case 20: ok = DecodeRtcmPhase(f, msg20_); break;
    case 19: ok = DecodeRtcmPseudoranges(f, msg19_); break;
    case 21: ok = DecodeRtcmPseudoranges(f, msg21_); break;
    case 22: ok = DecodeRtcmStationDelta(f, msg22_); break;
    default: ok = 0; break;
  }
  if (ok) stamps_[static_cast<std::size_t>(h.type)] = nowMs;
  return ok;
}
