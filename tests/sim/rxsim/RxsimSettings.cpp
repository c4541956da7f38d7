#include "sim/rxsim/RxsimSettings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/rxsim/Fields.h"
#include "sim/rxsim/Rxsimreplies.h"

namespace rxsim {
namespace {

using fields::Int;
using fields::Real;
using fields::Text;

bool YesNo(const std::string& t, char& out) {
  if (t != "Y" && t != "N") return false;
  out = t[0];
  return true;
}

}  // namespace

bool SettingsModule::Apply(const Sentence& s) {
  const auto& f = s.fields;
  auto at = [&](std::size_t i) -> std::string { return i < f.size() ? f[i] : std::string(); };
  SettingsStore n = store;
  bool ok = false;
  const std::string& c = s.code;
  if (c == "EXT") {
    int freq = 0;
    ok = Int(at(2), 0, 20, freq) && (freq == 0 || freq == 5 || freq == 10 || freq == 20) &&
         (at(3) == "A" || at(3) == "N");
    if (ok) {
      n.extFrequency = freq;
      n.extSource = at(3)[0];
      n.extMode = freq == 0 ? 'I' : 'L';
    }
  } else if (c == "UTS") {
    ok = YesNo(at(2), n.steering);
  } else if (c == "RCI") {
    ok = Real(at(2), 0.05, 999.0, n.recordInterval);
  } else if (c == "DOI") {
    ok = Real(at(2), 0.05, 999.0, n.outputInterval);
  } else if (c == "ELM") {
    ok = Int(at(2), 0, 89, n.elevationMask);
  } else if (c == "MSV") {
    ok = Int(at(2), 1, 9, n.minSats);
  } else if (c == "RNG") {
    ok = Int(at(2), 0, 7, n.dataMode) &&
         (n.dataMode == 0 || n.dataMode == 2 || n.dataMode == 4 || n.dataMode == 7);
    if (ok && n.dataMode == 7) ok = YesNo(at(3), n.smoothing);
    if (ok && n.dataMode != 7) n.smoothing = 'N';
  } else if (c == "REC") {
    ok = YesNo(at(2), n.record);
  } else if (c == "FRM") {
    ok = YesNo(at(2), n.ringFile);
  } else if (c == "UNH") {
    ok = YesNo(at(2), n.unhealthy);
  } else if (c == "SAV") {
    ok = YesNo(at(2), n.save);
  } else if (c == "INF") {
    std::string code;
    ok = Text(at(2), 1, 1, code) && Text(at(3), 3, 3, n.rcvrSerial) &&
         Text(at(4), 3, 3, n.antSerial) && Text(at(5), 4, 4, n.monthDay) &&
         Text(at(6), 3, 3, n.operatorId) && Text(at(7), 0, 13, n.userCode) &&
         Real(at(8), 0, 200, n.antHeight);
    if (ok) n.sessionCode = code[0];
  } else if (c == "ANT") {
    // The azimuth comes as whole degrees (3 digits) and decimal minutes.
    const std::string az = at(5);
    double deg = 0, min = 0;
    ok = Real(at(2), 0, 64, n.slant) && Real(at(3), 0, 9.9999, n.radius) &&
         Real(at(4), 0, 99.9999, n.vertOffset) && az.size() >= 4 &&
         Real(az.substr(0, 3), 0, 359, deg) && Real(az.substr(3), 0, 59.99999, min) &&
         Real(at(6), 0, 999.999, n.distance);
    if (ok) n.azimuth = deg + min / 60.0;
  } else if (c == "SIT") {
    ok = Text(at(2), 4, 4, n.site);
  } else if (c == "SVS") {
    ok = at(2).size() == 32 && at(2).find_first_not_of("YN") == std::string::npos;
    if (ok)
      for (int k = 0; k < 32; ++k) n.svModes[k] = at(2)[k] == 'Y' ? 'N' : 'F';
  } else {
    return false;
  }
  if (ok) {
    store = n;
    if (afterApply) afterApply(store);
  }
  return ok;
}

bool SettingsModule::Answer(Receiver& rx, const Sentence& s, std::int64_t nowMs) {
  const std::string& c = s.code;
  if (rx.Overridden(c)) return false;
  const SettingsStore& st = store;
  if (c == "EXT") {
    ExtReplyRec r{st.extFrequency, st.extSource, st.extMode};
    rx.Reply(c, EncodeExt(r), nowMs);
  } else if (c == "UTS") {
    rx.Reply(c, EncodeUts(UtsReplyRec{st.steering}), nowMs);
  } else if (c == "SAV") {
    rx.Reply(c, EncodeSav(SavReplyRec{st.save}), nowMs);
  } else if (c == "FRM") {
    rx.Reply(c, EncodeFrm(FrmReplyRec{st.ringFile}), nowMs);
  } else if (c == "RNG") {
    RngReplyRec r{st.dataMode, st.dataMode == 7 ? st.smoothing : '\0'};
    rx.Reply(c, EncodeRng(r), nowMs);
  } else if (c == "INF") {
    InfReplyRec r{};
    r.recordInterval = st.recordInterval;
    r.minSats = st.minSats;
    r.elevationMask = st.elevationMask;
    r.value5 = st.dataMode;
    r.flag6 = st.record;
    std::snprintf(r.text9, sizeof r.text9, "%s", st.site.c_str());
    r.char10 = st.sessionCode;
    std::snprintf(r.text11, sizeof r.text11, "%s", st.rcvrSerial.c_str());
    std::snprintf(r.text12, sizeof r.text12, "%s", st.antSerial.c_str());
    std::snprintf(r.text13, sizeof r.text13, "%s", st.monthDay.c_str());
    std::snprintf(r.text14, sizeof r.text14, "%s", st.operatorId.c_str());
    std::snprintf(r.text15, sizeof r.text15, "%s", st.userCode.c_str());
    // Values of a real receiver's width: the framer wants INF replies of 104 bytes or more.
    for (int k = 0; k < 10; ++k) r.value16[k] = 100.125 + k;
    rx.Reply(c, EncodeInf(r), nowMs);
  } else if (c == "ANT") {
    rx.Reply(c, EncodeAnt(AntReplyRec{st.slant, st.radius, st.vertOffset, st.azimuth, st.distance}),
             nowMs);
  } else if (c == "RTL") {
    rx.Reply(c, EncodeRtl(fixed), nowMs);
  } else if (c == "SVM") {
    SvmReplyRec r{};
    r.lastIndex = 32;
    for (int k = 0; k < 32; ++k) r.mode[k] = st.svModes[k];
    rx.Reply(c, EncodeSvm(r), nowMs);
  } else if (c == "PPR") {
    PprReplyRec r{};
    r.char8 = 'N';
    r.char9 = st.unhealthy;
    r.char10 = 'N';
    rx.Reply(c, EncodePpr(r), nowMs);
  } else if (c == "SSN") {
    // The receiver always reports its plan; an idle one holds one disabled session.
    SsnReplyRec r{};
    r.mode = st.sessionMode;
    r.sessionCount = 1;
    r.parsedCount = 1;
    r.index[0] = 1;
    r.name[0][0] = 'A';
    r.enabled[0] = 'N';
    r.startSeconds[0] = 0;
    r.endSeconds[0] = 86400;
    r.interval[0] = 20;
    r.elevationMask[0] = 10;
    r.minSats[0] = 3;
    r.rangeMode[0] = 0;
    rx.Reply(c, EncodeSsn(r), nowMs);
  } else if (c == "RWO") {
    if (!st.answerRwo) return true;
    RwoReplyRec r{};
    r.portLetter = rx.config().portLetter;
    r.speedCode = CodeOfBaud(rx.Baud());
    r.interval = st.outputInterval;
    for (char& side : r.side) side = 'A';
    rx.Reply(c, EncodeRwo(r), nowMs);
  } else {
    return false;
  }
  return true;
}

// "$PKLBS,POS,DDMM.MMMMM,N,DDDMM.MMMMM,E,+HHHHH.HHH": the fixed position, answered from then
// on by RTL.
bool SettingsModule::ApplyPos(Receiver& rx, const Sentence& s) {
  const auto& f = s.fields;
  if (f.size() < 7) return false;
  double lat = 0, lon = 0, h = 0;
  if (!Real(f[2], 0, 9000, lat) || !Real(f[4], 0, 18000, lon) || !Real(f[6], -99999, 99999, h) ||
      (f[3] != "N" && f[3] != "S") || (f[5] != "E" && f[5] != "W") || f[6].empty() ||
      (f[6][0] != '+' && f[6][0] != '-'))
    return false;
  auto deg = [](double ddmm) { return std::floor(ddmm / 100) + std::fmod(ddmm, 100) / 60.0; };
  RtlReplyRec r{};
  r.latitude = deg(lat) * (f[3] == "S" ? -1 : 1);
  r.longitude = deg(lon) * (f[5] == "W" ? -1 : 1);
  r.value6 = h;
  r.char8 = 'N';
  r.char10 = 'A';
  r.value12 = 30.0;
  r.value13 = 5;
  if (afterPos) afterPos(r);
  rx.SetReply("RTL", EncodeRtl(r));
  fixed = r;
  return true;
}

bool SettingsModule::OnSentence(Receiver& rx, const Sentence& s, std::int64_t nowMs) {
  if (!s.query && s.code == "POS") {
    if ((s.hasChecksum && !s.checksumOk) || !ApplyPos(rx, s)) rx.Nak(nowMs);
    else rx.Ack(nowMs);
    return true;
  }
  if (s.query) {
    if (s.hasChecksum && !s.checksumOk) return false;
    return Answer(rx, s, nowMs);
  }
  static const char* kMine[] = {"EXT", "UTS", "RCI", "DOI", "ELM", "MSV",
                                "RNG", "REC", "FRM", "UNH", "SAV", "INF", "ANT",
                                "SIT", "SVS"};
  bool mine = false;
  for (const char* k : kMine) mine = mine || s.code == k;
  if (!mine) return false;
  if ((s.hasChecksum && !s.checksumOk) || !Apply(s)) rx.Nak(nowMs);
  else rx.Ack(nowMs);
  return true;
}

// "setting session Y": session programming on or off; "setting rwo off": the port output
// query goes unanswered.
bool SettingsModule::OnCommand(Receiver&, const std::string& word, std::istream& in) {
  if (word != "setting") return false;
  std::string what, value;
  in >> what >> value;
  if (what == "session" && !value.empty()) store.sessionMode = value[0];
  else if (what == "rwo") store.answerRwo = value != "off";
  return true;
}

}  // namespace rxsim
