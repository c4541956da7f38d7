#include "sim/rxsim/RxsimRtcm.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sim/rxsim/Rxsimreplies.h"

namespace rxsim {

namespace {

// WGS-84, written here on its own so that the suite's conversion is checked, not copied.
void StationEcef(const SceneStation& st, double& x, double& y, double& z) {
  const double a = 6378137.0, f = 1.0 / 298.257223563, e2 = f * (2 - f);
  const double lat = st.latitude * M_PI / 180.0, lon = st.longitude * M_PI / 180.0;
  const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
  x = (n + st.height) * std::cos(lat) * std::cos(lon);
  y = (n + st.height) * std::cos(lat) * std::sin(lon);
  z = (n * (1 - e2) + st.height) * std::sin(lat);
}

RtcmMsgHeaderRec Head(int type, const RtcmSettings& set, double tod, int sequence) {
  RtcmMsgHeaderRec h{};
  h.type = type;
  h.stationId = set.stationId;
  h.zCount = std::round(std::fmod(tod, 3600.0) / 0.6 * 10) / 10;  // 0.6 s units in the hour
  h.sequence = sequence % 8;
  h.health = set.health;
  h.length = 2 + type % 7;
  h.timeOfDay = std::round(tod * 100) / 100;
  return h;
}

// Values at the wire's precision, so a record read back equals the one sent.
const double kPrc[] = {-0.25, 12.34, 150.4, 3.21, -45.6, 0.5, -7.77, 99.99};
const double kRrc[] = {-0.004, 0.012, 0.105, -0.2, 1.5, -2.25};

void Corrections(RtcmCorrectionRec& r, const std::vector<SkyPosition>& sky, int max, double scale) {
  r.count = static_cast<int>(std::min<std::size_t>(sky.size(), static_cast<std::size_t>(max)));
  for (int k = 0; k < r.count; ++k) {
    r.prn[k] = sky[static_cast<std::size_t>(k)].prn;
    r.udre[k] = k % 4;
    r.prc[k] = kPrc[k % 8] * scale;
    r.rrc[k] = kRrc[k % 6] * scale;
    r.iod[k] = (r.prn[k] * 7) % 256;
  }
}

}  // namespace

RtcmEcho SceneRtcmEcho(const SceneStation& st, const RtcmSettings& set, int week, double seconds,
                       int almWeek, int almToa, int sequence) {
  RtcmEcho e;
  const double tod = std::fmod(seconds, 86400.0);
  std::vector<SkyPosition> sky = SceneSky(st, week, seconds, almWeek ? almWeek : week, almToa);
  if (sky.size() > 12) sky.resize(12);
  // Phases and ranges of the first five: two of those messages fit one period's line time.
  std::vector<SkyPosition> few(sky.begin(), sky.begin() + static_cast<long>(std::min<std::size_t>(sky.size(), 5)));
  e.t1.header = Head(1, set, tod, sequence);
  Corrections(e.t1, sky, 24, 1.0);
  e.t2.header = Head(2, set, tod, sequence);
  Corrections(e.t2, sky, 24, 2.0);
  e.t9.header = Head(9, set, tod, sequence);
  Corrections(e.t9, sky, 3, 1.0);
  e.t3.header = Head(3, set, tod, sequence);
  StationEcef(st, e.t3.x, e.t3.y, e.t3.z);
  e.t3.x = std::round(e.t3.x * 100) / 100;
  e.t3.y = std::round(e.t3.y * 100) / 100;
  e.t3.z = std::round(e.t3.z * 100) / 100;
  e.t6 = Head(6, set, tod, sequence);
  e.t15 = Head(15, set, tod, sequence);
  e.t16.header = Head(16, set, tod, sequence);
  std::snprintf(e.t16.text, sizeof e.t16.text, "%s", set.text.empty() ? " " : set.text.c_str());
  // Phases and ranges listed per frequency with the PRNs in descending order, so that a
  // window shows them re-ordered.
  for (int type : {18, 20}) {
    RtcmPhaseRec& r = type == 18 ? e.t18 : e.t20;
    r.header = Head(type, set, tod, sequence);
    for (int freq = 0; freq < 2; ++freq)
      for (auto it = few.rbegin(); it != few.rend(); ++it) {
        RtcmPhaseEntry& x = r.entry[r.count++];
        x.frequency = freq;
        x.time = std::floor(tod);
        x.halfWavelength = freq;
        x.pCode = freq;
        x.prn = it->prn;
        x.quality = it->prn % 8;
        x.continuity = (it->prn + freq) % 32;
        x.carrierPhase = (type == 18 ? 100000.0 : -2500.0) + it->prn * 1000.1234 + freq * 0.5;
      }
  }
  for (int type : {19, 21}) {
    RtcmPseudorangesRec& r = type == 19 ? e.t19 : e.t21;
    r.header = Head(type, set, tod, sequence);
    for (int freq = 0; freq < 2; ++freq)
      for (auto it = few.rbegin(); it != few.rend(); ++it) {
        RtcmPseudorangeEntry& x = r.entry[r.count++];
        x.frequency = freq;
        x.smoothing = 1;
        x.time = std::floor(tod);
        x.pCode = freq;
        x.prn = it->prn;
        x.quality = (it->prn + 1) % 8;
        x.multipath = (it->prn * 3) % 16;
        x.pseudorange = (type == 19 ? 20000000.0 : 1.5) + it->prn * 1234.567 + freq * 2.25;
      }
  }
  e.t22.header = Head(22, set, tod, sequence);
  e.t22.dx = 0.012;
  e.t22.dy = -0.034;
  e.t22.dz = 0.056;
  return e;
}

std::string RtcmEcho::Sentence(int type) const {
  switch (type) {
    case 1: return EncodeGpmsgCorrection(t1);
    case 2: return EncodeGpmsgCorrection(t2);
    case 9: return EncodeGpmsgCorrection(t9);
    case 3: return EncodeGpmsgStation(t3);
    case 6: return EncodeGpmsgHeader(t6);
    case 15: return EncodeGpmsgHeader(t15);
    case 16: return EncodeGpmsgText(t16);
    case 18: return EncodeGpmsgPhase(t18);
    case 20: return EncodeGpmsgPhase(t20);
    case 19: return EncodeGpmsgPseudoranges(t19);
    case 21: return EncodeGpmsgPseudoranges(t21);
    case 22: return EncodeGpmsgStationDelta(t22);
    default: return std::string();
  }
}

const RtcmMsgHeaderRec& RtcmEcho::Header(int type) const {
  switch (type) {
    case 2: return t2.header;
    case 9: return t9.header;
    case 3: return t3.header;
    case 6: return t6;
    case 15: return t15;
    case 16: return t16.header;
    case 18: return t18.header;
    case 20: return t20.header;
    case 19: return t19.header;
    case 21: return t21.header;
    case 22: return t22.header;
    default: return t1.header;
  }
}

const SceneModule* RtcmModule::Scene(const Receiver& rx) const {
  for (const auto& m : rx.Modules())
    if (auto* s = dynamic_cast<const SceneModule*>(m.get())) return s;
  return nullptr;
}

bool RtcmModule::Apply(const Sentence& s) {
  const auto& f = s.fields;
  if (f.size() < 3) return false;
  const std::string& sub = f[2];
  auto arg = [&](std::size_t k) { return f.size() > k ? f[k] : std::string(); };
  auto num = [&](std::size_t k, int lo, int hi, int& out) {
    const std::string a = arg(k);
    char* end = nullptr;
    long v = std::strtol(a.c_str(), &end, 10);
    if (a.empty() || *end || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
  };
  auto yn = [&](std::size_t k, char& out) {
    if (arg(k) != "Y" && arg(k) != "N") return false;
    out = arg(k)[0];
    return true;
  };
  auto port = [&](std::size_t k) {
    const std::string a = arg(k);
    if (a.size() != 1 || a[0] < 'A' || a[0] > 'D') return false;
    settings.port = a[0];
    return true;
  };
  RtcmSettings& st = settings;
  if (sub == "OFF") return st.mode = 0, true;
  if (sub == "BAS") return port(3) && ((st.mode = 1), true);
  if (sub == "REM") return port(3) && ((st.mode = 2), true);
  if (sub == "EOT") {
    const std::string a = arg(3);
    st.eotCode = a == "CRLF" ? 0 : a == "NONE" ? 1 : a == "CR" ? 2 : -1;
    if (st.eotCode < 0) return st.eotCode = 0, false;
    return true;
  }
  if (sub == "TYP") {
    int type = 0, rate = 0;
    if (!num(3, 1, 22, type) || !num(4, 0, 99, rate)) return false;
    st.rate[static_cast<std::size_t>(type)] = rate;
    if (type == 18 || type == 20) st.rate[static_cast<std::size_t>(type + 1)] = rate;
    return true;
  }
  if (sub == "MSG") {
    std::string text;
    for (std::size_t k = 3; k < f.size(); ++k) text += (k > 3 ? "," : "") + f[k];
    if (text.size() > 90) return false;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    st.text = text;
    return true;
  }
  if (sub == "STH") return num(3, 0, 7, st.health);
  if (sub == "SPD") return num(3, 0, 9, st.speedCode);
  if (sub == "STI") return num(3, 0, 1023, st.stationId);
  if (sub == "MAX") return num(3, 1, 1199, st.maxAge);
  if (sub == "QAF") return num(3, 0, 999, st.quality);
  if (sub == "AUT") return yn(3, st.autoDiff);
  if (sub == "SEQ") return yn(3, st.sequence);
  if (sub == "INI") return ++st.resets, true;
  return false;
}

bool RtcmModule::OnSentence(Receiver& rx, const Sentence& s, std::int64_t nowMs) {
  if (rx.Overridden(s.code)) return false;
  if (!s.query) {
    if (s.code.rfind("RTC,", 0) != 0) return false;
    if ((s.hasChecksum && !s.checksumOk) || !Apply(s)) rx.Nak(nowMs);
    else rx.Ack(nowMs);
    return true;
  }
  const RtcmSettings& st = settings;
  if (s.code == "RTL") {
    const SceneModule* scene = Scene(rx);
    const SceneStation station = scene ? scene->station : SceneStation{};
    RtlReplyRec r{};
    r.latitude = station.latitude;
    r.longitude = station.longitude;
    r.value6 = station.height;
    r.value7 = st.mode;
    r.char8 = st.autoDiff;
    r.value9 = st.stationId;
    r.char10 = st.port;
    r.value12 = st.maxAge;
    r.value13 = st.speedCode;
    rx.Reply(s.code, EncodeRtl(r), nowMs);
    return true;
  }
  if (s.code == "DFO") {
    DfoReplyRec r{};
    r.b0 = static_cast<std::uint8_t>(st.mode == 2 ? 1 : 0);
    r.b1 = static_cast<std::uint8_t>(st.mode == 2 ? 2 : 0);
    r.stationId = static_cast<short>(st.stationId);
    r.health = static_cast<std::uint8_t>(st.health);
    r.value6 = 3;
    r.value7 = 987;
    rx.Reply(s.code, EncodeDfo(r), nowMs);
    return true;
  }
  if (s.code == "RTC,BPR") {
    RtcBprReplyRec r{};
    r.portLetter = st.port;
    r.speedCode = static_cast<std::uint8_t>(st.speedCode);
    r.stationId = static_cast<short>(st.stationId);
    r.health = static_cast<std::uint8_t>(st.health);
    r.b9 = static_cast<std::uint8_t>(st.eotCode);
    r.textLength = static_cast<short>(st.text.size());
    // The receiver sends its text field blank-padded to full width.
    std::snprintf(r.text, sizeof r.text, "%-90s", st.text.c_str());
    rx.Reply(s.code, EncodeRtcBpr(r), nowMs);
    return true;
  }
  if (s.code == "RTC,MSI") {
    static const short kListed[] = {1, 2, 3, 6, 9, 15, 16, 18, 20, 22};
    RtcMsiReplyRec r{};
    for (short t : kListed) {
      r.type[r.count] = t;
      r.value[r.count] = st.rate[static_cast<std::size_t>(t)];
      ++r.count;
    }
    rx.Reply(s.code, EncodeRtcMsi(r, r.count), nowMs);
    return true;
  }
  if (s.code == "RTC,RPS") {
    RtcRpsReplyRec r{};
    r.portLetter = st.port;
    r.stationId = static_cast<short>(st.stationId);
    r.flag6 = st.autoDiff;
    r.value7 = static_cast<short>(st.quality);
    r.value8 = st.maxAge;
    r.flag9 = st.sequence;
    rx.Reply(s.code, EncodeRtcRps(r), nowMs);
    return true;
  }
  return false;
}

void RtcmModule::OnTick(Receiver& rx, std::int64_t nowMs) {
  if (!quietened_) {
    // The core's placeholder echo gives way to the messages below.
    quietened_ = true;
    if (rx.Overridden("GPMSG")) return;
    rx.SetReplyGenerator("GPMSG", [](const std::string&) { return std::string(); });
  }
  if (!rx.GpmsgOn() || settings.mode == 0) {
    nextEcho_ = -1;
    return;
  }
  if (nextEcho_ < 0) nextEcho_ = nowMs + rx.config().gpmsgIntervalMs;
  if (nowMs < nextEcho_) return;
  nextEcho_ = nowMs + rx.config().gpmsgIntervalMs;
  const SceneModule* scene = Scene(rx);
  const SceneStation station = scene ? scene->station : SceneStation{};
  int week = 2450;
  double sec = 0;
  if (scene) scene->Now(week, sec);
  static const int kOrder[12] = {1, 2, 3, 6, 9, 15, 16, 18, 19, 20, 21, 22};
  const RtcmEcho now = SceneRtcmEcho(station, settings, week, sec, scene ? scene->almWeek : 0,
                                     scene ? scene->almToa : 319488, periods);
  for (int k = 0; k < 2; ++k) {
    const int type = kOrder[(2 * periods + k) % 12];
    switch (type) {
      case 1: lastEcho.t1 = now.t1; break;
      case 2: lastEcho.t2 = now.t2; break;
      case 9: lastEcho.t9 = now.t9; break;
      case 3: lastEcho.t3 = now.t3; break;
      case 6: lastEcho.t6 = now.t6; break;
      case 15: lastEcho.t15 = now.t15; break;
      case 16: lastEcho.t16 = now.t16; break;
      case 18: lastEcho.t18 = now.t18; break;
      case 20: lastEcho.t20 = now.t20; break;
      case 19: lastEcho.t19 = now.t19; break;
      case 21: lastEcho.t21 = now.t21; break;
      default: lastEcho.t22 = now.t22; break;
    }
    const std::string s = now.Sentence(type);
    rx.Inject(s + StarChecksum(s) + "\r\n", nowMs);
  }
  ++periods;
}

bool RtcmModule::OnOption(const std::string& opt, const std::function<std::string()>& next) {
  if (opt != "--rtcm-mode") return false;
  const std::string v = next();
  settings.mode = v == "base" ? 1 : v == "remote" ? 2 : 0;
  return true;
}

std::unique_ptr<Module> MakeRtcmModule() { return std::make_unique<RtcmModule>(); }

}  // namespace rxsim
