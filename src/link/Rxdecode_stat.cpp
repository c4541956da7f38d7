// Status and settings reply decoders.
#include <cstring>

#include "common/Utility.h"
#include "link/Rxdecode.h"
#include "link/Rxdecodeutil.h"

using namespace rxdec;

namespace {

constexpr std::size_t kMaxSplitFields = 200;
constexpr std::size_t kMaxSplitChars = 127;

// "WWWWDHHMM": week, and day x 86400 + hours x 3600 + minutes x 60 (FLS).
bool ReadFlsTime(const std::string& s, int& week, double& secs) {
  if (!IsDigits(s, 0, 9)) return false;
  int day = Digits(s, 4, 1), h = Digits(s, 5, 2), m = Digits(s, 7, 2);
  if (day > 6 || h > 23 || m > 59) return false;
  week = Digits(s, 0, 4);
  secs = day * 86400.0 + h * 3600.0 + m * 60.0;
  return true;
}

// "WWWWDHHMMSS" or "WWWWDHHMMSS.ss" (decimal seconds only where allowed): week, and
// (day - 1) x 86400 + hours x 3600 + minutes x 60 + seconds (FIF).
bool ReadFifTime(const std::string& s, bool decimalSeconds, int& week, double& secs) {
  if (!IsDigits(s, 0, 11)) return false;
  int day = Digits(s, 4, 1), h = Digits(s, 5, 2), m = Digits(s, 7, 2);
  double sec = Digits(s, 9, 2);
  if (decimalSeconds && s.size() > 11 && s[11] == '.') {
    if (!IsDigits(s, 12, 2)) return false;
    sec += Digits(s, 12, 2) / 100.0;
  }
  if (day < 1 || day > 7 || h > 23 || m > 59 || sec >= 60.0) return false;
  week = Digits(s, 0, 4);
  secs = (day - 1) * 86400.0 + h * 3600.0 + m * 60.0 + sec;
  return true;
}

// Reads a leading unsigned number; pos moves past its digits.
bool ReadUnsignedAt(const std::string& s, std::size_t& pos, int& v) {
  std::size_t start = pos;
  v = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < 6)
    v = v * 10 + (s[pos++] - '0');
  return pos > start;
}

// Hours, minutes and seconds separated by single characters ("hh:mm:ss").
bool ReadClock(const std::string& s, int& h, int& m, int& sec) {
  std::size_t pos = 0;
  if (!ReadUnsignedAt(s, pos, h) || pos >= s.size()) return false;
  ++pos;
  if (!ReadUnsignedAt(s, pos, m) || pos >= s.size()) return false;
  ++pos;
  return ReadUnsignedAt(s, pos, sec);
}

// Minutes, a colon and seconds; the result is negative when either part is.
bool ReadMinSec(const std::string& s, int& out) {
  std::size_t colon = s.find(':');
  if (colon == std::string::npos) return false;
  int m = 0, sec = 0;
  if (!ReadInt(std::string_view(s).substr(0, colon), m, -100000, 100000) ||
      !ReadInt(std::string_view(s).substr(colon + 1), sec, -100000, 100000))
    return false;
  bool negative = m < 0 || sec < 0 || s.find('-') < colon;
  int mag = (m < 0 ? -m : m) * 60 + (sec < 0 ? -sec : sec);
  out = negative ? -mag : mag;
  return true;
}

// One satellite entry of DFO and RTC,BMO: id, value1, value2 (received x 100).
bool ReadDfoSats(const ReplyFields& f, std::size_t from, short count, DfoSatRec* sat) {
  if (f.size() < from + 3 * static_cast<std::size_t>(count)) return false;
  for (int k = 0; k < count; ++k) {
    std::size_t b = from + 3 * static_cast<std::size_t>(k);
    double v2 = 0;
    if (!ReadInt(f[b], sat[k].id, 0, 65) || !ReadReal(f[b + 1], sat[k].value1) ||
        !ReadReal(f[b + 2], v2))
      return false;
    sat[k].value2 = v2 * 100.0;
  }
  return true;
}

bool ReadYesNoAnyCase(const std::string& s, char& c) {
  return ReadChar(s, c) && OneOf(Upper(c), "YN");
}

}  // namespace

bool ReplyFieldsInBounds(const ReplyFields& f) {
  if (f.size() > kMaxSplitFields) return false;
  for (const std::string& s : f)
    if (s.size() > kMaxSplitChars) return false;
  return true;
}

int DecodeAnt(const ReplyFields& f, AntReplyRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 7) return 0;
  AntReplyRec r{};
  std::string az = f[5].substr(0, 9);
  int deg = 0;
  double min = 0;
  if (!ReadReal(f[2], r.offset1) || !ReadReal(f[3], r.offset2, 0.0, 1e300) ||
      !ReadReal(f[4], r.offset3) || az.size() < 4 || !ReadInt(az.substr(0, 3), deg) ||
      !ReadReal(az.substr(3), min) || !ReadReal(f[6], r.offset4, 0.0, 999.999))
    return 0;
  r.azimuth = deg + min / 60.0;
  if (!(r.azimuth >= 0.0 && r.azimuth <= 360.0)) return 0;
  out = r;
  return 1;
}

int DecodeCsn(const ReplyFields& f, CsnReplyRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 5) return 0;
  CsnReplyRec r{};
  if (!ReadHhmmss(f[2], r.timeOfDay) || !ReadInt(f[3], r.satCount, 0, 24) ||
      !ReadInt(f[4], r.signalCount, 1, 3))
    return 0;
  const std::size_t per = 1 + static_cast<std::size_t>(r.signalCount);
  if (f.size() < 5 + per * static_cast<std::size_t>(r.satCount)) return 0;
  for (int k = 0; k < r.satCount; ++k) {
    std::size_t b = 5 + per * static_cast<std::size_t>(k);
    if (!ReadInt(f[b], r.prn[k], 0, 100)) return 0;
    for (int s = 0; s < r.signalCount; ++s)
      if (!ReadReal(f[b + 1 + static_cast<std::size_t>(s)], r.cn0[k][s])) return 0;
  }
  out = r;
  return 1;
}

int DecodeChs(const ReplyFields& f, ChsReplyRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 20) return 0;
  ChsReplyRec r{};
  if (!ReadInt(f[2], r.satCount, 0, 24) || !ReadInt(f[3], r.signalCount, 1, 3)) return 0;
  const std::size_t per = 3 + 3 * static_cast<std::size_t>(r.signalCount);
  if (f.size() < 4 + per * static_cast<std::size_t>(r.satCount)) return 0;
  for (int k = 0; k < r.satCount; ++k) {
    std::size_t b = 4 + per * static_cast<std::size_t>(k);
    if (!ReadInt(f[b], r.prn[k], 1, 100) || !ReadInt(f[b + 1], r.satValueA[k]) ||
        !ReadInt(f[b + 2], r.satValueB[k]))
      return 0;
    for (int s = 0; s < r.signalCount; ++s) {
      std::size_t g = b + 3 + 3 * static_cast<std::size_t>(s);
      if (!ReadInt(f[g], r.sigValueA[k][s]) || !ReadReal(f[g + 1], r.sigValueB[k][s]) ||
          !ReadInt(f[g + 2], r.sigValueC[k][s]))
        return 0;
    }
  }
  out = r;
  return 1;
}

int DecodeExt(const ReplyFields& f, ExtReplyRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 5) return 0;
  ExtReplyRec r{};
  if (!ReadReal(f[2], r.frequency) || !ReadChar(f[3], r.source) || !ReadChar(f[4], r.mode))
    return 0;
  double whole = std::trunc(r.frequency);
  if (!(whole == 0 || whole == 5 || whole == 10 || whole == 20)) return 0;
  if (!OneOf(r.source, "AN") || !OneOf(r.mode, "LUI")) return 0;
  out = r;
  return 1;
}

int DecodeFls(const ReplyFields& f, FlsReplyRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 5) return 0;
  FlsReplyRec r{};
  if (!ReadInt(f[2], r.value2) || !ReadInt(f[3], r.value3) || !ReadInt(f[4], r.fileCount, 0, 10))
    return 0;
  if (f.size() < 5 + 3 * static_cast<std::size_t>(r.fileCount)) return 0;
  for (int k = 0; k < r.fileCount; ++k) {
    std::size_t b = 5 + 3 * static_cast<std::size_t>(k);
    CopyText(r.site[k], sizeof r.site[k], f[b]);
    long long kb = 0;
    if (!ReadFlsTime(f[b + 1], r.week[k], r.secondsOfWeek[k]) ||
        !ReadInt(f[b + 2], kb, 0, std::numeric_limits<int>::max() / 1024))
      return 0;
    r.sizeBytes[k] = static_cast<int>(kb * 1024);
  }
  out = r;
  return 1;
}

int DecodeGis(const ReplyFields& f, GisReplyRec& out, int& optionC) {
  if (!ReplyFieldsInBounds(f) || f.size() < 49) return 0;
  GisReplyRec r{};
  bool ok = (f[2].empty() || ReadHhmmss(f[2], r.timeOfDay)) &&
            (f[3].empty() || ReadReal(f[3], r.rcvrTime)) &&
            ReadDegMin(f[4], f[5], true, r.latitude) && ReadDegMin(f[6], f[7], false, r.longitude);
  double* d8[] = {&r.value8, &r.value9, &r.value10, &r.value11,
                  &r.value12, &r.value13, &r.value14, &r.value15};
  for (int k = 0; ok && k < 8; ++k) ok = ReadReal(f[8 + static_cast<std::size_t>(k)], *d8[k]);
  ok = ok && ReadInt(f[16], r.value16, 0, 3) && ReadReal(f[17], r.value17) &&
       ReadReal(f[18], r.value18) && ReadInt(f[19], r.value19) && ReadInt(f[20], r.value20) &&
       ReadInt(f[21], r.value21) && ReadReal(f[22], r.value22) && ReadReal(f[23], r.value23) &&
       ReadInt(f[24], r.value24) && ReadInt(f[25], r.value25) && ReadInt(f[26], r.value26) &&
       ReadReal(f[27], r.value27) && ReadReal(f[28], r.value28) && ReadReal(f[29], r.value29) &&
       ReadInt(f[30], r.value30) && ReadReal(f[31], r.value31) && ReadInt(f[32], r.value32, 0, 7) &&
       ReadReal(f[33], r.value33) && ReadInt(f[34], r.value34) && ReadInt(f[35], r.value35) &&
       ReadInt(f[36], r.value36) && ReadInt(f[37], r.value37) && ReadInt(f[38], r.value38, 0, 5) &&
       ReadChar(f[39], r.char39) && ReadInt(f[40], r.value40) &&
       ReadInt(f[46], r.value46, 0) && ReadInt(f[47], r.value47);
  if (!ok) return 0;
  CopyText(r.text41, sizeof r.text41, f[41]);
  CopyText(r.text42, sizeof r.text42, f[42]);
  CopyText(r.text43, sizeof r.text43, f[43]);
  CopyText(r.text44, sizeof r.text44, f[44]);
  CopyText(r.text45, sizeof r.text45, f[45]);
  CopyText(r.text48, sizeof r.text48, f[48]);
  optionC = std::strchr(r.text44, 'C') ? 1 : 0;
  out = r;
  return 1;
}

int DecodeInf(const ReplyFields& f, InfReplyRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 26) return 0;
  InfReplyRec r{};
  bool ok = ReadReal(f[2], r.recordInterval, 0.001, 1e300) && ReadInt(f[3], r.minSats, 0) &&
            ReadReal(f[4], r.elevationMask, 0.0, 90.0) && r.elevationMask < 90.0 &&
            ReadInt(f[5], r.value5, 0, 7) && ReadYesNoAnyCase(f[6], r.flag6) &&
            ReadInt(f[7], r.value7) && ReadInt(f[8], r.value8);
  for (int k = 0; ok && k < 10; ++k) ok = ReadReal(f[16 + static_cast<std::size_t>(k)], r.value16[k]);
  if (!ok) return 0;
  CopyText(r.text9, sizeof r.text9, f[9]);
  r.char10 = FirstChar(f[10]);
  CopyText(r.text11, sizeof r.text11, f[11]);
  CopyText(r.text12, sizeof r.text12, f[12]);
  CopyText(r.text13, sizeof r.text13, f[13]);
  CopyText(r.text14, sizeof r.text14, f[14]);
  CopyText(r.text15, sizeof r.text15, f[15]);
  out = r;
  return 1;
}

int DecodeLpc(const ReplyFields& f, LpcReplyRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 16) return 0;
  LpcReplyRec r{};
  r.on = EqualNoCase(std::string_view(f[2]).substr(0, 31), "ON") ? 1 : 0;
  int flag = 0;
  bool ok = true;
  for (int k = 0; ok && k < 5; ++k) ok = ReadInt(f[3 + static_cast<std::size_t>(k)], r.value3[k]);
  ok = ok && ReadChar(f[8], r.port8) && OneOf(r.port8, "ABCD") && ReadInt(f[9], flag);
  for (int k = 0; ok && k < 5; ++k) ok = ReadInt(f[10 + static_cast<std::size_t>(k)], r.value10[k]);
  ok = ok && ReadChar(f[15], r.port15) && OneOf(r.port15, "ABCD");
  if (!ok) return 0;
  r.flag9 = flag != 0 ? 1 : 0;
  out = r;
  return 1;
}

int DecodeMdm(const ReplyFields& f, MdmReplyRec& out) {
  if (!ReplyFieldsInBounds(f)) return 0;
  MdmReplyRec r{};
  if (f.size() == 2) {
    out = r;
    return 1;
  }
  if (f.size() < 4) return 0;
  if (EqualNoCase(f[2], "INI")) {
    r.isInitReply = 1;
    r.initResult = f[3] == "OK" ? 1 : 2;
    out = r;
    return 1;
  }
  if (f.size() < 9 || !ReadChar(f[2], r.portLetter) || !OneOf(r.portLetter, "ABCD") ||
      !ReadInt(f[3], r.speedCode, 0, 9) || !ReadInt(f[5], r.value5))
    return 0;
  CopyText(r.state, sizeof r.state, f[4]);
  CopyText(r.text6, sizeof r.text6, f[6]);
  CopyText(r.text7, sizeof r.text7, f[7]);
  CopyText(r.text8, sizeof r.text8, f[8]);
  CopyText(r.text9, sizeof r.text9, F(f, 9));
  CopyText(r.text10, sizeof r.text10, F(f, 10));
  CopyText(r.text11, sizeof r.text11, F(f, 11));
  r.initResult = 1;
  out = r;
  return 1;
}

int DecodePos(const ReplyFields& f, PosReplyRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 19 || f.size() > 20) return 0;
  PosReplyRec r{};
  bool ok = ReadInt(f[2], r.mode) && (f[3].empty() || ReadInt(f[3], r.sats)) &&
            ReadHhmmss(f[4], r.timeOfDay) &&
            (f[5].empty() || ReadDegMin(f[5], f[6], true, r.latitude)) &&
            (f[7].empty() || ReadDegMin(f[7], f[8], false, r.longitude));
  for (int k = 0; ok && k < 5; ++k) {
    const std::string& s = f[9 + static_cast<std::size_t>(k)];
    ok = s.empty() || ReadReal(s, r.value9[k]);
  }
  for (int k = 0; ok && k < 4; ++k) ok = ReadReal(f[14 + static_cast<std::size_t>(k)], r.value14[k]);
  if (!ok) return 0;
  CopyText(r.text18, sizeof r.text18, f[18]);
  out = r;
  return 1;
}

int DecodePpr(const ReplyFields& f, PprReplyRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 12) return 0;
  PprReplyRec r{};
  bool ok = ReadInt(f[2], r.value2) && ReadInt(f[3], r.value3);
  for (int k = 0; ok && k < 4; ++k) ok = ReadReal(f[4 + static_cast<std::size_t>(k)], r.value4[k]);
  ok = ok && ReadChar(f[8], r.char8) && ReadChar(f[9], r.char9) && ReadChar(f[10], r.char10);
  if (!ok) return 0;
  CopyText(r.text11, sizeof r.text11, f[11]);
  out = r;
  return 1;
}

int DecodeRng(const ReplyFields& f, RngReplyRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 3) return 0;
  RngReplyRec r{};
  if (!ReadInt(f[2], r.mode) || !(r.mode == 0 || r.mode == 2 || r.mode == 4 || r.mode == 7))
    return 0;
  if (r.mode == 7 && (!ReadChar(F(f, 3), r.flag) || !OneOf(r.flag, "YN"))) return 0;
  out = r;
  return 1;
}

int DecodeRtl(const ReplyFields& f, RtlReplyRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 14) return 0;
  RtlReplyRec r{};
  if (!ReadDegMin(f[2], f[3], true, r.latitude) || !ReadDegMin(f[4], f[5], false, r.longitude) ||
      !ReadReal(f[6], r.value6) || !ReadInt(f[7], r.value7, 0, 4) ||
      !ReadYesNoAnyCase(f[8], r.char8) || !ReadInt(f[9], r.value9) ||
      !ReadChar(f[10], r.char10) || !ReadInt(f[11], r.value11) || !ReadReal(f[12], r.value12) ||
      !ReadInt(f[13], r.value13))
    return 0;
  out = r;
  return 1;
}

int DecodeRwo(const ReplyFields& f, RwoReplyRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 30) return 0;
  RwoReplyRec r{};
  r.portLetter = FirstChar(f[2]);
  if (!OneOf(r.portLetter, "ABCD") || !ReadInt(f[3], r.speedCode, 0, 9) ||
      !ReadReal(f[4], r.interval, 0.001, 1e300) || !ReadInt(f[5], r.value5))
    return 0;
  for (int k = 0; k < 7; ++k) {
    std::size_t b = 6 + 3 * static_cast<std::size_t>(k);
    int on = 0;
    r.side[k] = FirstChar(f[b + 2]);
    if (!ReadInt(f[b + 1], on) || !OneOf(r.side[k], "AB")) return 0;
    r.on[k] = on != 0 ? 1 : 0;
  }
  out = r;
  return 1;
}

int DecodeDfo(const ReplyFields& f, DfoReplyRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 9) return 0;
  DfoReplyRec r{};
  if (!ReadInt(f[2], r.b0, 0, 2) || !ReadInt(f[3], r.b1, 0, 2) ||
      !ReadInt(f[4], r.stationId, 0, 1023) || !ReadInt(f[5], r.health, 0, 7) ||
      !ReadInt(f[6], r.value6, 0) || !ReadInt(f[7], r.value7, 0, 999) ||
      !ReadInt(f[8], r.satCount, 0, 24) || !ReadDfoSats(f, 9, r.satCount, r.sat))
    return 0;
  out = r;
  return 1;
}

int DecodeRtcBpr(const ReplyFields& f, RtcBprReplyRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 12) return 0;
  RtcBprReplyRec r{};
  if (!ReadInt(f[3], r.b3, 0, 1) || !ReadChar(f[4], r.portLetter)) return 0;
  r.portLetter = Upper(r.portLetter);
  if (!OneOf(r.portLetter, "ABCD") || !ReadInt(f[5], r.speedCode, 0, 9) ||
      !ReadInt(f[6], r.stationId, 0, 1023) || !ReadInt(f[7], r.health, 0, 7) ||
      !ReadInt(f[8], r.b8, 0, 1) || !ReadInt(f[9], r.b9, 0, 2) ||
      !ReadInt(f[10], r.textLength, 0, 90))
    return 0;
  CopyText(r.text, static_cast<std::size_t>(r.textLength) + 1, f[11]);
  TrimTrailingBlanks(r.text);
  out = r;
  return 1;
}

int DecodeRtcBmo(const ReplyFields& f, RtcBmoReplyRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 9) return 0;
  RtcBmoReplyRec r{};
  if (!ReadHhmmss(f[3], r.timeOfDay) || !ReadInt(f[4], r.b4, 0, 1) ||
      !ReadInt(f[5], r.b5, 0, 7) || !ReadInt(f[6], r.value6, 0, 7) ||
      !ReadReal(f[7], r.value7, 0.0, 3600.0) || !ReadInt(f[8], r.satCount, 0, 24) ||
      !ReadDfoSats(f, 9, r.satCount, r.sat))
    return 0;
  out = r;
  return 1;
}

int DecodeRtcMsi(const ReplyFields& f, RtcMsiReplyRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 4) return 0;
  RtcMsiReplyRec r{};
  if (!ReadInt(f[3], r.count, 0)) return 0;
  for (int k = 0; k < 32 && 4 + 2 * static_cast<std::size_t>(k) + 1 < f.size(); ++k) {
    std::size_t b = 4 + 2 * static_cast<std::size_t>(k);
    if (!ReadInt(f[b], r.type[k], 0, 31) || !ReadInt(f[b + 1], r.value[k], 0, 99)) return 0;
  }
  out = r;
  return 1;
}

int DecodeRtcRps(const ReplyFields& f, RtcRpsReplyRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 10) return 0;
  RtcRpsReplyRec r{};
  if (!ReadInt(f[3], r.b3, 0, 1) || !ReadChar(f[4], r.portLetter)) return 0;
  r.portLetter = Upper(r.portLetter);
  if (!OneOf(r.portLetter, "ABCD") || !ReadInt(f[5], r.stationId, 0, 1023) ||
      !ReadYesNoAnyCase(f[6], r.flag6) || !ReadInt(f[7], r.value7, 0, 999) ||
      !ReadReal(f[8], r.value8, 0.0, 999.0) || !ReadYesNoAnyCase(f[9], r.flag9))
    return 0;
  out = r;
  return 1;
}

int DecodeSvi(const ReplyFields& f, SviReplyRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 4) return 0;
  SviReplyRec r{};
  if (!ReadInt(f[2], r.satCount, 0, 24) || !ReadInt(f[3], r.fieldsPerSat, 1, 24)) return 0;
  for (int k = 0; k < r.satCount; ++k) {
    std::size_t b = 4 + static_cast<std::size_t>(k) * static_cast<std::size_t>(r.fieldsPerSat);
    if (f.size() < b + 7) return 0;
    if (!ReadInt(f[b], r.prn[k], 0, 100) || !ReadReal(f[b + 1], r.azimuth[k], 0.0, 360.0) ||
        !ReadReal(f[b + 2], r.elevation[k], 0.0, 90.0) ||
        !ReadReal(f[b + 3], r.value4[k], 0.0, 1e300) || !ReadInt(f[b + 4], r.value5[k], 0) ||
        !ReadInt(f[b + 5], r.value6[k], 0))
      return 0;
    r.char7[k] = FirstChar(f[b + 6]);
  }
  out = r;
  return 1;
}

int DecodeCfg(const ReplyFields& f, CfgReplyRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 3) return 0;
  CfgReplyRec r{};
  CopyText(r.text, sizeof r.text, f[2]);
  out = r;
  return 1;
}

int DecodeFif(const ReplyFields& f, FifReplyRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 5) return 0;
  FifReplyRec r{};
  if (!ReadInt(f[2], r.value2, 0) || !ReadInt(f[3], r.fileTotal, 0, 100) ||
      !ReadInt(f[4], r.fileCount, 0, r.fileTotal))
    return 0;
  if (f.size() < 5 + 6 * static_cast<std::size_t>(r.fileCount)) return 0;
  for (int k = 0; k < r.fileCount; ++k) {
    std::size_t b = 5 + 6 * static_cast<std::size_t>(k);
    if (!ReadInt(f[b], r.fileIndex[k], 0, 99) ||
        !ReadFifTime(f[b + 2], true, r.startWeek[k], r.startSeconds[k]) ||
        !ReadFifTime(f[b + 3], false, r.endWeek[k], r.endSeconds[k]) ||
        !ReadInt(f[b + 4], r.fileValue5[k], 0) || !ReadInt(f[b + 5], r.fileValue6[k], 0, 65536))
      return 0;
    CopyText(r.name[k], sizeof r.name[k], f[b + 1]);
    r.session[k] = std::strlen(r.name[k]) >= 6 ? r.name[k][5] : '\0';
  }
  out = r;
  return 1;
}

int DecodeSav(const ReplyFields& f, SavReplyRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 3 || (f[2] != "Y" && f[2] != "N")) return 0;
  out.value = f[2][0];
  return 1;
}

int DecodeUts(const ReplyFields& f, UtsReplyRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 3 || (f[2] != "Y" && f[2] != "N")) return 0;
  out.value = f[2][0];
  return 1;
}

int DecodeFrm(const ReplyFields& f, FrmReplyRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 3) return 0;
  char c = Upper(FirstChar(f[2]));
  if (!OneOf(c, "YN")) return 0;
  out.value = c;
  return 1;
}

int DecodeSsn(const ReplyFields& f, SsnReplyRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 15) return 0;
  SsnReplyRec r{};
  if (!ReadChar(f[2], r.mode) || !OneOf(r.mode, "YNS") || !ReadInt(f[3], r.referenceDay, 0, 366) ||
      !ReadMinSec(f[4], r.offsetSeconds) || !ReadInt(f[5], r.sessionCount, 0, 100))
    return 0;
  std::size_t b = 6;
  int k = 0;
  while (f.size() - b > 8) {
    if (k >= 100) return 0;
    if (!ReadInt(f[b], r.index[k], 0, r.sessionCount)) return 0;
    const std::string& name = f[b + 1];
    if (name.empty() || name.size() > 2) return 0;
    for (std::size_t c = 0; c < name.size(); ++c) {
      char u = Upper(name[c]);
      if (!((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))) return 0;
      r.name[k][c] = u;
    }
    int h = 0, m = 0, s = 0;
    if (!ReadChar(f[b + 2], r.enabled[k]) || !OneOf(r.enabled[k], "YNA")) return 0;
    if (!ReadClock(f[b + 3], h, m, s) || h > 23 || m > 60 || s > 59) return 0;
    r.startSeconds[k] = h * 3600 + m * 60 + s;
    if (!ReadClock(f[b + 4], h, m, s)) return 0;
    long long end = h * 3600LL + m * 60LL + s;
    if (end > 86400) return 0;
    r.endSeconds[k] = static_cast<int>(end);
    if (!ReadReal(f[b + 5], r.interval[k], 0.1, 999.5) ||
        !ReadInt(f[b + 6], r.elevationMask[k], 0, 89) || !ReadInt(f[b + 7], r.minSats[k], 0, 11) ||
        !ReadInt(f[b + 8], r.rangeMode[k]))
      return 0;
    int mode = r.rangeMode[k];
    if (!(mode == 0 || mode == 2 || mode == 4 || mode == 7)) return 0;
    b += 9;
    if (mode == 7) {
      if (b >= f.size() || !ReadChar(f[b], r.rangeFlag[k]) || !OneOf(r.rangeFlag[k], "YN"))
        return 0;
      ++b;
    } else {
      r.rangeFlag[k] = 'N';
    }
    ++k;
  }
  r.parsedCount = k;
  out = r;
  return 1;
}

int DecodeSvm(const ReplyFields& f, SvmReplyRec& out) {
  if (!ReplyFieldsInBounds(f) || f.size() < 66) return 0;
  SvmReplyRec r{};
  for (int k = 0; k < 32; ++k) {
    std::size_t b = 2 + 2 * static_cast<std::size_t>(k);
    int n = 0;
    char c = 0;
    if (!ReadInt(f[b], n) || n != k + 1 || !ReadChar(f[b + 1], c) || !OneOf(c, "NFD")) return 0;
    r.mode[k] = c;
    r.lastIndex = static_cast<short>(k);
  }
  out = r;
  return 1;
}

int DecodeEpcNet(const char* text, int length, EpcNetReplyRec& out) {
  EpcNetReplyRec r{};
  std::string_view block(text, length > 0 ? static_cast<std::size_t>(length) : 0);
  block = block.substr(0, block.find('\0'));
  auto take = [&](const char* key, char* dst, std::size_t size) {
    std::size_t at = block.find(key);
    if (at == std::string_view::npos) return false;
    std::size_t eq = block.find('=', at);
    std::string_view v = eq == std::string_view::npos ? std::string_view() : block.substr(eq + 1);
    v = v.substr(0, size - 1);
    v = v.substr(0, v.find('\r'));
    CopyText(dst, size, v);
    return true;
  };
  take("IPADDR", r.ipAddress, sizeof r.ipAddress);
  take("BROADCAST", r.broadcast, sizeof r.broadcast);
  take("NETWORK", r.network, sizeof r.network);
  take("GATEWAY", r.gateway, sizeof r.gateway);
  take("HOSTNAME", r.hostName, sizeof r.hostName);
  take("SMTP", r.smtp, sizeof r.smtp);
  take("DNS1", r.dns1, sizeof r.dns1);
  r.hasDns2 = take("DNS2", r.dns2, sizeof r.dns2) ? 1 : 0;
  if (r.hasDns2 && std::strcmp(r.dns1, r.dns2) == 0) r.hasDns2 = 0;
  out = r;
  return 1;
}
