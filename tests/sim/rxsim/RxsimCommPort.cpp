#include "sim/rxsim/RxsimCommPort.h"

#include <cstdio>
#include <cstdlib>
#include <istream>

#include "link/Rxdecrecs.h"
#include "sim/rxsim/Fields.h"
#include "sim/rxsim/Rxsimreplies.h"

namespace rxsim {
namespace {

using fields::Int;
using fields::Text;

bool Letter(const std::string& t) { return t.size() == 1 && t[0] >= 'A' && t[0] <= 'D'; }

int IniAnswerOf(const std::string& v) { return v == "error" ? 2 : v == "none" ? 0 : 1; }

}  // namespace

// "$PKLBS,MDM,OFF,<port>,0", or "ON,<port>,<type>,<speed>,CFG,..,MOD,..,NAM,..,D2C,.." with
// optionally ",C2D,..,EOL,..,HUP,..". The name must be the one of the type.
bool CommPortModule::ApplyMdm(const Sentence& s) {
  const auto& f = s.fields;
  CommPortStore n = store;
  int value = 0;
  if (f.size() < 5 || !Letter(f[3])) return false;
  n.modemPort = f[3][0];
  if (f[2] == "OFF") {
    if (f.size() != 5 || !Int(f[4], 0, 9, value)) return false;
    n.modemOn = false;
    n.modemState = "OFF";
  } else if (f[2] == "ON") {
    static const char* kNames[] = {"US_ROBOTIC", "TELEBIT_WORLD", "TELEBIT_TRAIL",
                                   "TELEBIT_CELL", "USER_DEF"};
    if ((f.size() != 14 && f.size() != 20) || !Int(f[4], 0, 4, n.modemTypeIndex) ||
        !Int(f[5], 0, 9, n.modemSpeed) || f[6] != "CFG" || !Text(f[7], 0, 96, n.modemInit) ||
        f[8] != "MOD" || !Text(f[9], 0, 16, n.modemConfig) || f[10] != "NAM" ||
        f[11] != kNames[n.modemTypeIndex] || f[12] != "D2C" ||
        !Text(f[13], 0, 16, n.dataEscape))
      return false;
    if (f.size() == 20) {
      if (f[14] != "C2D" || !Text(f[15], 1, 16, n.commandEscape) || f[16] != "EOL" ||
          (f[17] != "CR" && f[17] != "LF" && f[17] != "CRLF") || f[18] != "HUP" ||
          !Text(f[19], 0, 16, n.hang))
        return false;
      n.endOfLine = f[17];
    } else {
      n.commandEscape.clear();  // end of line and hang-up stay as they were
    }
    n.modemOn = true;
    n.modemState = "IDLE";
  } else {
    return false;
  }
  store = n;
  if (afterApply) afterApply(store);
  return true;
}

bool CommPortModule::OnSentence(Receiver& rx, const Sentence& s, std::int64_t nowMs) {
  const auto& f = s.fields;
  if (s.query) {
    if (s.code != "MDM" || rx.Overridden(s.code)) return false;
    if (s.hasChecksum && !s.checksumOk) return false;
    const CommPortStore& st = store;
    MdmReplyRec r{};
    r.portLetter = st.modemPort;
    r.speedCode = st.modemSpeed;
    std::snprintf(r.state, sizeof r.state, "%s", st.modemState.c_str());
    r.value5 = st.modemTypeIndex;
    std::snprintf(r.text6, sizeof r.text6, "%s", st.modemInit.c_str());
    std::snprintf(r.text7, sizeof r.text7, "%s", st.modemConfig.c_str());
    std::snprintf(r.text8, sizeof r.text8, "%s", st.dataEscape.c_str());
    std::snprintf(r.text9, sizeof r.text9, "%s", st.commandEscape.c_str());
    std::snprintf(r.text10, sizeof r.text10, "%s", st.hang.c_str());
    std::snprintf(r.text11, sizeof r.text11, "%s", st.endOfLine.c_str());
    rx.Reply("MDM", EncodeMdm(r), nowMs);
    return true;
  }
  if (s.code == "SPD") {
    // The link's own port, and the bare forced form, are the core's: it switches its line
    // once the acknowledge is out.
    const bool own = f.size() >= 3 && f[2].size() == 1 && f[2][0] == rx.config().portLetter;
    if (own || !s.hasChecksum) return false;
    int code = 0;
    if (!s.checksumOk || f.size() != 4 || !Letter(f[2]) || !Int(f[3], 0, 9, code)) {
      rx.Nak(nowMs);
    } else {
      rx.config().portSpeeds[f[2][0] - 'A'] = code;
      rx.Ack(nowMs);
    }
    return true;
  }
  if (s.code == "MDM") {
    if (f.size() == 3 && f[2] == "INI") {
      // Bare: the receiver initialises its modem and reports the outcome later.
      rx.Ack(nowMs);
      if (store.iniAnswer != 0) iniDueMs_ = nowMs + store.iniDelayMs;
      return true;
    }
    if (!s.hasChecksum || !s.checksumOk || !ApplyMdm(s)) rx.Nak(nowMs);
    else rx.Ack(nowMs);
    return true;
  }
  return false;
}

void CommPortModule::OnTick(Receiver& rx, std::int64_t nowMs) {
  if (iniDueMs_ < 0 || nowMs < iniDueMs_) return;
  iniDueMs_ = -1;
  const bool ok = store.iniAnswer == 1;
  store.modemState = ok ? "READY" : "ERROR";
  // Its own fault code, so that a test can drop or delay the regular MDM reply alone.
  rx.Reply("MDM,INI", ok ? "$PKLBR,MDM,INI,OK" : "$PKLBR,MDM,INI,ERROR", nowMs);
}

// "--mdm-ini ok|error|none": the answer to a modem initialisation.
bool CommPortModule::OnOption(const std::string& name, const std::function<std::string()>& next) {
  if (name != "--mdm-ini") return false;
  store.iniAnswer = IniAnswerOf(next());
  return true;
}

// "modem ini ok|error|none", as the option.
bool CommPortModule::OnCommand(Receiver&, const std::string& word, std::istream& in) {
  if (word != "modem") return false;
  std::string what, value;
  in >> what >> value;
  if (what == "ini") store.iniAnswer = IniAnswerOf(value);
  return true;
}

}  // namespace rxsim
