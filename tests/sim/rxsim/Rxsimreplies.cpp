#include "sim/rxsim/Rxsimreplies.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sim/rxsim/Rxsim.h"

namespace rxsim {
namespace {

std::string Fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}
std::string Int(long long v) { return std::to_string(v); }
std::string Ch(char c) { return c ? std::string(1, c) : std::string(); }

// Comma-joined fields.
struct Line {
  std::string s;
  explicit Line(const std::string& head) : s(head) {}
  Line& operator<<(const std::string& f) {
    s += ',';
    s += f;
    return *this;
  }
};

void PutBig(std::string& out, std::uint64_t v, int width) {
  for (int i = width - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
std::uint64_t BitsOf(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, 8);
  return b;
}
std::uint32_t BitsOf(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// The word-sum check: 16-bit big-endian words from the end of the header text up to the
// check, an odd byte left over not counted.
std::string AddWordSum(std::string p, std::size_t headerTextLength, bool breakCheck) {
  unsigned sum = 0;
  for (std::size_t i = headerTextLength; i + 1 < p.size(); i += 2)
    sum += (static_cast<unsigned char>(p[i]) << 8) | static_cast<unsigned char>(p[i + 1]);
  if (breakCheck) sum ^= 0x0101;
  PutBig(p, sum & 0xFFFF, 2);
  return p;
}

std::string AddXor(std::string p, std::size_t headerTextLength, bool breakCheck) {
  unsigned char x = 0;
  for (std::size_t i = headerTextLength; i < p.size(); ++i) x ^= static_cast<unsigned char>(p[i]);
  if (breakCheck) x ^= 0x5A;
  p += static_cast<char>(x);
  return p;
}

}  // namespace

std::string Finish(const std::string& sentence, bool breakCheck) {
  std::string sum = StarChecksum(sentence);
  if (breakCheck) sum[2] = sum[2] == '0' ? '1' : '0';
  return sentence + sum + "\r\n";
}

std::string Num(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string Hhmmss(double t) {
  int h = static_cast<int>(t / 3600);
  int m = static_cast<int>((t - h * 3600) / 60);
  double s = t - h * 3600 - m * 60;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%02d%05.2f", h, m, s);
  return buf;
}

std::string Latitude(double deg) {
  double a = std::fabs(deg);
  int d = static_cast<int>(a);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d%09.6f,%c", d, (a - d) * 60.0, deg < 0 ? 'S' : 'N');
  return buf;
}

// East longitude in -180..360: a receiver that was sent a west position holds it negative, and
// "%03d" of a negative degree would print a field no decoder reads ("-71-30.000000").
std::string Longitude(double east) {
  bool west = east < 0.0 || east > 180.0;
  double a = east < 0.0 ? -east : west ? 360.0 - east : east;
  int d = static_cast<int>(a);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%03d%09.6f,%c", d, (a - d) * 60.0, west ? 'W' : 'E');
  return buf;
}

// ---------------------------------------------------------------------------------------
// Data and navigation

std::string EncodeDal(const DalReplyRec& r) {
  // The receiver drops the exponent's sign: 1.25E-4 goes out as "1.250000E04".
  char ecc[32];
  std::snprintf(ecc, sizeof ecc, "%.6E", static_cast<double>(r.e));
  std::string e = ecc;
  if (auto at = e.find('E'); at != std::string::npos && at + 1 < e.size() &&
                             (e[at + 1] == '-' || e[at + 1] == '+'))
    e.erase(at + 1, 1);
  Line l("$PKLBR,DAL");
  l << Int(r.prn) << Int(r.health) << e << Int(r.toa) << Num(r.i) << Num(r.omegaDot)
    << Num(r.sqrtA) << Num(r.omega0) << Num(r.omega) << Num(r.m0) << Num(r.af0) << Num(r.af1)
    << Int(r.week);
  return l.s;
}

std::string EncodeDalEmpty(int prn) {
  return "$PKLBR,DAL," + Int(prn) + ",,,,,,,,,,,,";
}

std::string EncodeAlm(const DalReplyRec& r, bool breakCheck) {
  std::string p = "$PKLBR,ALM,";
  PutBig(p, static_cast<std::uint16_t>(r.prn), 2);
  PutBig(p, static_cast<std::uint16_t>(r.health), 2);
  PutBig(p, BitsOf(r.e), 4);
  PutBig(p, static_cast<std::uint32_t>(r.toa), 4);
  PutBig(p, BitsOf(r.i), 4);
  PutBig(p, BitsOf(r.omegaDot), 4);
  PutBig(p, BitsOf(r.sqrtA), 8);
  PutBig(p, BitsOf(r.omega0), 8);
  PutBig(p, BitsOf(r.omega), 8);
  PutBig(p, BitsOf(r.m0), 8);
  PutBig(p, BitsOf(r.af0), 4);
  PutBig(p, BitsOf(r.af1), 4);
  PutBig(p, static_cast<std::uint16_t>(r.week), 2);
  PutBig(p, static_cast<std::uint16_t>(r.week2), 2);
  PutBig(p, static_cast<std::uint32_t>(r.toa2), 4);
  return AddWordSum(p, 10, breakCheck);
}

std::string EncodeMeas(bool mca, std::uint16_t seq, std::uint8_t remaining,
                       const std::uint8_t copied[4], const std::vector<MeasBlock>& blocks,
                       bool breakCheck) {
  std::string p = mca ? "$PKLBR,MCA," : "$PKLBR,MPC,";
  PutBig(p, seq, 2);
  p += static_cast<char>(remaining);
  for (int i = 0; i < 4; ++i) p += static_cast<char>(copied[i]);
  const std::size_t n = mca ? 1 : 3;
  for (std::size_t k = 0; k < n; ++k) {
    MeasBlock b = k < blocks.size() ? blocks[k] : MeasBlock{};
    for (int i = 0; i < 5; ++i) p += static_cast<char>(b.b[i]);
    PutBig(p, b.value8, 8);
    PutBig(p, BitsOf(b.value), 8);
    PutBig(p, b.value4, 4);
    std::uint32_t word = (static_cast<std::uint32_t>(b.count) << 24) |
                         (b.negative ? 0x800000u : 0u) | (b.magnitude & 0x7FFFFFu);
    PutBig(p, word, 4);
  }
  return AddXor(p, 11, breakCheck);
}

std::string EncodePbn(std::uint32_t timeTagMs, const std::uint8_t copied[4], const double pos[3],
                      const std::uint32_t value[3], const float floats[2], std::uint16_t value16,
                      bool breakCheck) {
  std::string p = "$PKLBR,PBN,";
  PutBig(p, timeTagMs, 4);
  for (int i = 0; i < 4; ++i) p += static_cast<char>(copied[i]);
  for (int i = 0; i < 3; ++i) PutBig(p, BitsOf(pos[i]), 8);
  for (int i = 0; i < 3; ++i) PutBig(p, value[i], 4);
  for (int i = 0; i < 2; ++i) PutBig(p, BitsOf(floats[i]), 4);
  PutBig(p, value16, 2);
  return AddWordSum(p, 11, breakCheck);
}

std::vector<int> NavFieldWidths(const std::string& code) {
  std::vector<int> w;
  auto add = [&](int width, int count) { w.insert(w.end(), static_cast<std::size_t>(count), width); };
  if (code == "SNV") {
    add(2, 1); add(4, 9); add(8, 3); add(4, 7); add(8, 3); add(4, 2); add(2, 3); add(1, 2);
  } else if (code == "SNG") {
    add(4, 1); add(2, 1); add(4, 3); add(8, 3); add(4, 6); add(8, 1); add(4, 1); add(2, 1);
  } else if (code == "ION") {
    add(4, 8); add(8, 2); add(4, 1); add(2, 6); add(4, 1); add(2, 1); add(4, 1);
  }
  return w;
}

std::string EncodeNav(const std::string& code, const std::vector<std::uint64_t>& fields,
                      bool breakCheck) {
  std::string p = "$PKLBR," + code + ",";
  std::vector<int> w = NavFieldWidths(code);
  for (std::size_t i = 0; i < w.size(); ++i) PutBig(p, i < fields.size() ? fields[i] : 0, w[i]);
  return AddWordSum(p, 11, breakCheck);
}

// ---------------------------------------------------------------------------------------
// Status and settings

std::string EncodeAnt(const AntReplyRec& r) {
  int deg = static_cast<int>(r.azimuth);
  char az[32];
  std::snprintf(az, sizeof az, "%03d%05.2f", deg, (r.azimuth - deg) * 60.0);
  Line l("$PKLBR,ANT");
  l << Fmt("%.4f", r.offset1) << Fmt("%.4f", r.offset2) << Fmt("%.4f", r.offset3) << az
    << Fmt("%.3f", r.offset4);
  return l.s;
}

std::string EncodeCsn(const CsnReplyRec& r) {
  Line l("$PKLBR,CSN");
  l << Hhmmss(r.timeOfDay) << Int(r.satCount) << Int(r.signalCount);
  for (int k = 0; k < r.satCount && k < 24; ++k) {
    l << Int(r.prn[k]);
    for (int s = 0; s < r.signalCount && s < 3; ++s) l << Fmt("%.1f", r.cn0[k][s]);
  }
  return l.s;
}

std::string EncodeChs(const ChsReplyRec& r) {
  Line l("$PKLBR,CHS");
  l << Int(r.satCount) << Int(r.signalCount);
  for (int k = 0; k < r.satCount && k < 24; ++k) {
    l << Int(r.prn[k]) << Int(r.satValueA[k]) << Int(r.satValueB[k]);
    for (int s = 0; s < r.signalCount && s < 3; ++s)
      l << Int(r.sigValueA[k][s]) << Fmt("%.1f", r.sigValueB[k][s]) << Int(r.sigValueC[k][s]);
  }
  // A CHS reply has at least 20 fields, however few channels it lists.
  int n = 4 + r.satCount * (3 + 3 * r.signalCount);
  for (; n < 20; ++n) l << "";
  return l.s;
}

std::string EncodeExt(const ExtReplyRec& r) {
  Line l("$PKLBR,EXT");
  l << Fmt("%.1f", r.frequency) << Ch(r.source) << Ch(r.mode);
  return l.s;
}

std::string EncodeFls(const FlsReplyRec& r) {
  Line l("$PKLBR,FLS");
  l << Int(r.value2) << Int(r.value3) << Int(r.fileCount);
  for (int k = 0; k < r.fileCount && k < 10; ++k) {
    int sow = static_cast<int>(r.secondsOfWeek[k]);
    char t[32];
    std::snprintf(t, sizeof t, "%04d%d%02d%02d", r.week[k], sow / 86400, sow % 86400 / 3600,
                  sow % 3600 / 60);
    l << r.site[k] << t << Int(r.sizeBytes[k] / 1024);
  }
  return l.s;
}

std::string EncodeGis(const GisReplyRec& r) {
  // The receiver writes its status values at fixed widths: a GIS reply is never short.
  auto D = [](double v) { return Fmt("%.6f", v); };
  Line l("$PKLBR,GIS");
  l << Hhmmss(r.timeOfDay) << Fmt("%.3f", r.rcvrTime) << Latitude(r.latitude)
    << Longitude(r.longitude);
  for (double v : {r.value8, r.value9, r.value10, r.value11, r.value12, r.value13, r.value14,
                   r.value15})
    l << D(v);
  l << Int(r.value16) << D(r.value17) << D(r.value18) << Int(r.value19) << Int(r.value20)
    << Int(r.value21) << D(r.value22) << D(r.value23) << Int(r.value24) << Int(r.value25)
    << Int(r.value26) << D(r.value27) << D(r.value28) << D(r.value29) << Int(r.value30)
    << D(r.value31) << Int(r.value32) << D(r.value33) << Int(r.value34) << Int(r.value35)
    << Int(r.value36) << Int(r.value37) << Int(r.value38) << Ch(r.char39) << Int(r.value40)
    << r.text41 << r.text42 << r.text43 << r.text44 << r.text45 << Int(r.value46)
    << Int(r.value47) << r.text48;
  return l.s;
}

std::string EncodeInf(const InfReplyRec& r) {
  Line l("$PKLBR,INF");
  l << Num(r.recordInterval) << Int(r.minSats) << Num(r.elevationMask) << Int(r.value5)
    << Ch(r.flag6) << Int(r.value7) << Int(r.value8) << r.text9 << Ch(r.char10) << r.text11
    << r.text12 << r.text13 << r.text14 << r.text15;
  for (double v : r.value16) l << Num(v);
  return l.s;
}

std::string EncodeLpc(const LpcReplyRec& r) {
  Line l("$PKLBR,LPC");
  l << (r.on ? "ON" : "OFF");
  for (int v : r.value3) l << Int(v);
  l << Ch(r.port8) << Int(r.flag9);
  for (int v : r.value10) l << Int(v);
  l << Ch(r.port15);
  return l.s;
}

std::string EncodeMdm(const MdmReplyRec& r) {
  if (r.isInitReply) return std::string("$PKLBR,MDM,INI,") + (r.initResult == 1 ? "OK" : "ERROR");
  if (r.portLetter == 0) return "$PKLBR,MDM";
  Line l("$PKLBR,MDM");
  l << Ch(r.portLetter) << Int(r.speedCode) << r.state << Int(r.value5) << r.text6 << r.text7
    << r.text8 << r.text9 << r.text10 << r.text11;
  return l.s;
}

std::string EncodePos(const PosReplyRec& r) {
  Line l("$PKLBR,POS");
  l << Int(r.mode) << Int(r.sats) << Hhmmss(r.timeOfDay) << Latitude(r.latitude)
    << Longitude(r.longitude);
  for (double v : r.value9) l << Num(v);
  for (double v : r.value14) l << Num(v);
  l << r.text18;
  return l.s;
}

std::string EncodePpr(const PprReplyRec& r) {
  Line l("$PKLBR,PPR");
  l << Int(r.value2) << Int(r.value3);
  for (double v : r.value4) l << Num(v);
  l << Ch(r.char8) << Ch(r.char9) << Ch(r.char10) << r.text11;
  return l.s;
}

std::string EncodeRng(const RngReplyRec& r) {
  Line l("$PKLBR,RNG");
  l << Int(r.mode);
  if (r.mode == 7) l << Ch(r.flag);
  return l.s;
}

std::string EncodeRtl(const RtlReplyRec& r) {
  Line l("$PKLBR,RTL");
  l << Latitude(r.latitude) << Longitude(r.longitude) << Num(r.value6) << Int(r.value7)
    << Ch(r.char8) << Int(r.value9) << Ch(r.char10) << Int(r.value11) << Num(r.value12)
    << Int(r.value13);
  return l.s;
}

std::string EncodeRwo(const RwoReplyRec& r) {
  static const char* kNames[7] = {"GGA", "GLL", "GSA", "GSV", "VTG", "ZDA", "MSG"};
  Line l("$PKLBR,RWO");
  l << Ch(r.portLetter) << Int(r.speedCode) << Num(r.interval) << Int(r.value5);
  for (int k = 0; k < 7; ++k) l << kNames[k] << Int(r.on[k]) << Ch(r.side[k]);
  l << "" << "" << "";  // a RWO reply has at least 30 fields
  return l.s;
}

namespace {
void DfoSats(Line& l, short count, const DfoSatRec* sat) {
  for (int k = 0; k < count && k < 24; ++k)
    l << Int(sat[k].id) << Num(sat[k].value1) << Num(sat[k].value2 / 100.0);
}
}  // namespace

std::string EncodeDfo(const DfoReplyRec& r) {
  Line l("$PKLBR,DFO");
  l << Int(r.b0) << Int(r.b1) << Int(r.stationId) << Int(r.health) << Int(r.value6)
    << Int(r.value7) << Int(r.satCount);
  DfoSats(l, r.satCount, r.sat);
  return l.s;
}

std::string EncodeRtcBpr(const RtcBprReplyRec& r) {
  Line l("$PKLBR,RTC,BPR");
  l << Int(r.b3) << Ch(r.portLetter) << Int(r.speedCode) << Int(r.stationId) << Int(r.health)
    << Int(r.b8) << Int(r.b9) << Int(r.textLength) << r.text;
  return l.s;
}

std::string EncodeRtcBmo(const RtcBmoReplyRec& r) {
  Line l("$PKLBR,RTC,BMO");
  l << Hhmmss(r.timeOfDay) << Int(r.b4) << Int(r.b5) << Int(r.value6) << Num(r.value7)
    << Int(r.satCount);
  DfoSats(l, r.satCount, r.sat);
  return l.s;
}

std::string EncodeRtcMsi(const RtcMsiReplyRec& r, int pairs) {
  Line l("$PKLBR,RTC,MSI");
  l << Int(r.count);
  for (int k = 0; k < pairs && k < 32; ++k) l << Int(r.type[k]) << Int(r.value[k]);
  return l.s;
}

std::string EncodeRtcRps(const RtcRpsReplyRec& r) {
  Line l("$PKLBR,RTC,RPS");
  l << Int(r.b3) << Ch(r.portLetter) << Int(r.stationId) << Ch(r.flag6) << Int(r.value7)
    << Num(r.value8) << Ch(r.flag9);
  return l.s;
}

std::string EncodeSvi(const SviReplyRec& r) {
  Line l("$PKLBR,SVI");
  l << Int(r.satCount) << Int(r.fieldsPerSat);
  for (int k = 0; k < r.satCount && k < 24; ++k) {
    l << Int(r.prn[k]) << Num(r.azimuth[k]) << Num(r.elevation[k]) << Num(r.value4[k])
      << Int(r.value5[k]) << Int(r.value6[k]) << Ch(r.char7[k]);
    for (int extra = 7; extra < r.fieldsPerSat; ++extra) l << "0";
  }
  return l.s;
}

std::string EncodeCfg(const CfgReplyRec& r) { return std::string("$PKLBR,CFG,") + r.text; }

std::string EncodeFif(const FifReplyRec& r) {
  Line l("$PKLBR,FIF");
  l << Int(r.value2) << Int(r.fileTotal) << Int(r.fileCount);
  auto when = [](int week, double secs, bool decimals) {
    int d = static_cast<int>(secs / 86400);
    double rest = secs - d * 86400.0;
    int h = static_cast<int>(rest / 3600), m = static_cast<int>((rest - h * 3600) / 60);
    double s = rest - h * 3600 - m * 60;
    char buf[40];
    if (decimals)
      std::snprintf(buf, sizeof buf, "%04d%d%02d%02d%05.2f", week, d + 1, h, m, s);
    else
      std::snprintf(buf, sizeof buf, "%04d%d%02d%02d%02d", week, d + 1, h, m, static_cast<int>(s));
    return std::string(buf);
  };
  for (int k = 0; k < r.fileCount && k < 100; ++k)
    l << Int(r.fileIndex[k]) << r.name[k] << when(r.startWeek[k], r.startSeconds[k], true)
      << when(r.endWeek[k], r.endSeconds[k], false) << Int(r.fileValue5[k]) << Int(r.fileValue6[k]);
  return l.s;
}

std::string EncodeSav(const SavReplyRec& r) { return "$PKLBR,SAV," + Ch(r.value); }
std::string EncodeUts(const UtsReplyRec& r) { return "$PKLBR,UTS," + Ch(r.value); }
std::string EncodeFrm(const FrmReplyRec& r) { return "$PKLBR,FRM," + Ch(r.value); }

std::string EncodeSsn(const SsnReplyRec& r) {
  Line l("$PKLBR,SSN");
  int off = r.offsetSeconds < 0 ? -r.offsetSeconds : r.offsetSeconds;
  char offText[32];
  std::snprintf(offText, sizeof offText, "%s%d:%02d", r.offsetSeconds < 0 ? "-" : "", off / 60,
                off % 60);
  l << Ch(r.mode) << Int(r.referenceDay) << offText << Int(r.sessionCount);
  auto clock = [](int s) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s / 3600, s % 3600 / 60, s % 60);
    return std::string(buf);
  };
  for (int k = 0; k < r.parsedCount && k < 100; ++k) {
    l << Int(r.index[k]) << r.name[k] << Ch(r.enabled[k]) << clock(r.startSeconds[k])
      << clock(r.endSeconds[k]) << Num(r.interval[k]) << Int(r.elevationMask[k])
      << Int(r.minSats[k]) << Int(r.rangeMode[k]);
    if (r.rangeMode[k] == 7) l << Ch(r.rangeFlag[k]);
  }
  return l.s;
}

std::string EncodeSvm(const SvmReplyRec& r) {
  Line l("$PKLBR,SVM");
  for (int k = 0; k < 32; ++k) l << Int(k + 1) << Ch(static_cast<char>(r.mode[k]));
  return l.s;
}

std::string EncodeEpcNet(const EpcNetReplyRec& r) {
  std::string s = "ETHERNET=\r\n";
  s += std::string("IPADDR=") + r.ipAddress + "\r\n";
  s += std::string("NETWORK=") + r.network + "\r\n";
  s += std::string("BROADCAST=") + r.broadcast + "\r\n";
  s += std::string("GATEWAY=") + r.gateway + "\r\n";
  s += std::string("HOSTNAME=") + r.hostName + "\r\n";
  s += std::string("SMTP=") + r.smtp + "\r\n";
  s += std::string("DNS1=") + r.dns1 + "\r\n";
  s += std::string("DNS2=") + r.dns2 + "\r\n";
  return s;
}

// ---------------------------------------------------------------------------------------
// RTCM echo

namespace {
Line GpmsgHead(const RtcmMsgHeaderRec& h) {
  Line l("$GPMSG");
  l << Int(h.type) << Int(h.stationId) << Fmt("%.1f", h.zCount) << Int(h.sequence)
    << Int(h.health) << Int(h.length) << Hhmmss(h.timeOfDay);
  return l;
}
std::string Two(int v) { return Fmt("%02.0f", v); }
}  // namespace

std::string EncodeGpmsgHeader(const RtcmMsgHeaderRec& h) { return GpmsgHead(h).s; }

std::string EncodeGpmsgCorrection(const RtcmCorrectionRec& r) {
  Line l = GpmsgHead(r.header);
  for (int k = 0; k < r.count && k < 24; ++k)
    l << Int(r.udre[k]) << Two(r.prn[k]) << Fmt("%+.2f", r.prc[k]) << Fmt("%+.3f", r.rrc[k])
      << Int(r.iod[k]);
  return l.s;
}

std::string EncodeGpmsgStation(const RtcmStationRec& r) {
  Line l = GpmsgHead(r.header);
  l << Fmt("%.2f", r.x) << Fmt("%.2f", r.y) << Fmt("%.2f", r.z);
  return l.s;
}

std::string EncodeGpmsgText(const RtcmTextRec& r) {
  Line l = GpmsgHead(r.header);
  l << r.text;
  return l.s;
}

std::string EncodeGpmsgPhase(const RtcmPhaseRec& r) {
  Line l = GpmsgHead(r.header);
  for (int k = 0; k < r.count && k < 48; ++k) {
    const RtcmPhaseEntry& e = r.entry[k];
    if (k == 0 || e.frequency != r.entry[k - 1].frequency || e.time != r.entry[k - 1].time)
      l << Two(e.frequency) << Num(e.time);
    l << Int(e.halfWavelength) << Int(e.pCode) << Two(e.prn) << Int(e.quality)
      << Int(e.continuity) << Fmt("%+.4f", e.carrierPhase);
  }
  return l.s;
}

std::string EncodeGpmsgPseudoranges(const RtcmPseudorangesRec& r) {
  Line l = GpmsgHead(r.header);
  for (int k = 0; k < r.count && k < 48; ++k) {
    const RtcmPseudorangeEntry& e = r.entry[k];
    const RtcmPseudorangeEntry* p = k ? &r.entry[k - 1] : nullptr;
    if (!p || e.frequency != p->frequency || e.smoothing != p->smoothing || e.time != p->time)
      l << Two(e.frequency) << Two(e.smoothing) << Num(e.time);
    l << Int(e.pCode) << Two(e.prn) << Int(e.quality) << Int(e.multipath)
      << Fmt("%+.3f", e.pseudorange);
  }
  return l.s;
}

std::string EncodeGpmsgStationDelta(const RtcmStationDeltaRec& r) {
  Line l = GpmsgHead(r.header);
  l << Fmt("%.3f", r.dx) << Fmt("%.3f", r.dy) << Fmt("%.3f", r.dz);
  if (r.hasSecond)
    l << Fmt("%.3f", r.antennaHeight) << Fmt("%.3f", r.dx2) << Fmt("%.3f", r.dy2)
      << Fmt("%.3f", r.dz2);
  return l.s;
}

}  // namespace rxsim
