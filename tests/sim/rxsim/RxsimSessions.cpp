#include "sim/rxsim/RxsimSessions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "link/Rxdecrecs.h"
#include "sim/rxsim/Rxsimreplies.h"

namespace rxsim {
namespace {

std::string NameOf(int i) {
  if (i < 24) return std::string(1, static_cast<char>('A' + i));
  int k = i - 24;
  return {static_cast<char>('A' + k % 24), static_cast<char>('A' + k / 24)};
}

int IndexOf(const std::string& name, int count) {
  for (int i = 0; i < count; ++i)
    if (NameOf(i) == name) return i;
  return -1;
}

bool Hhmmss(const std::string& t, int& out) {
  if (t.size() != 6) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  int h = std::atoi(t.substr(0, 2).c_str()), m = std::atoi(t.substr(2, 2).c_str()),
      s = std::atoi(t.substr(4, 2).c_str());
  if (h > 23 || m > 59 || s > 59) return false;
  out = h * 3600 + m * 60 + s;
  return true;
}

bool Number(const std::string& t, long lo, long hi, long& out) {
  char* end = nullptr;
  long v = std::strtol(t.c_str(), &end, 10);
  if (t.empty() || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

bool IpText(const std::string& t) {
  unsigned a, b, c, d;
  char tail;
  return std::sscanf(t.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4 && a < 256 &&
         b < 256 && c < 256 && d < 256;
}

}  // namespace

SessionsModule::SessionsModule() {
  for (auto& s : sessions) s = SimSession{};
}

char SessionsModule::Scripted(const std::string& key) const {
  if (auto a = answer.find(key); a != answer.end()) return a->second;
  if (auto b = answer.find(key.substr(0, key.find(','))); b != answer.end()) return b->second;
  return 'A';
}

void SessionsModule::Settle(Receiver& rx, const std::string& key, bool valid, std::int64_t nowMs) {
  const char how = Scripted(key);
  if (how == 'N' || !valid) rx.Nak(nowMs);
  else if (how != 'S') rx.Ack(nowMs);
  if (!dropCarrierAfter.empty() && dropCarrierAfter == key && dropCarrier) dropCarrier();
}

void SessionsModule::AnswerSsn(Receiver& rx, const Sentence& s, std::int64_t nowMs) {
  const std::string p = s.fields.size() > 2 ? s.fields[2] : "";
  int first = -1, n = 1;
  if (!p.empty() && p[0] >= '0' && p[0] <= '9') {
    first = std::atoi(p.c_str()) - 1;
    n = 12;
  } else if (p.size() == 1 && p[0] >= 'A' && p[0] <= 'Z') {
    first = p[0] - 'A';
  }
  if (first < 0 || first >= sessionCount) {
    rx.Nak(nowMs);
    return;
  }
  if (silentBlocks.count(first)) return;
  SsnReplyRec r{};
  r.mode = mode;
  r.referenceDay = refDay;
  r.offsetSeconds = offset;
  r.sessionCount = sessionCount;
  for (int i = first; i < first + n && i < sessionCount; ++i) {
    const SimSession& x = sessions[static_cast<std::size_t>(i)];
    const int k = r.parsedCount++;
    r.index[k] = i;
    std::snprintf(r.name[k], sizeof r.name[k], "%s", NameOf(i).c_str());
    r.enabled[k] = x.enabled;
    r.startSeconds[k] = x.start;
    r.endSeconds[k] = x.end;
    r.interval[k] = x.interval;
    r.elevationMask[k] = x.mask;
    r.minSats[k] = x.minSats;
    r.rangeMode[k] = x.mode;
    r.rangeFlag[k] = x.smoothing;
  }
  rx.Reply("SSN", EncodeSsn(r), nowMs);
}

bool SessionsModule::OnSentence(Receiver& rx, const Sentence& s, std::int64_t nowMs) {
  const auto& f = s.fields;
  auto at = [&](std::size_t i) -> std::string { return i < f.size() ? f[i] : std::string(); };
  if (s.query) {
    if (rx.Overridden(s.code)) return false;
    if (s.code == "SSN") {
      AnswerSsn(rx, s, nowMs);
    } else if (s.code == "EPC,NET" && at(3) == "CURRENT") {
      EpcNetReplyRec r{};
      std::snprintf(r.ipAddress, sizeof r.ipAddress, "%s", net.ip.c_str());
      std::snprintf(r.gateway, sizeof r.gateway, "%s", net.gateway.c_str());
      std::snprintf(r.network, sizeof r.network, "%s", net.network.c_str());
      std::snprintf(r.broadcast, sizeof r.broadcast, "%s", net.broadcast.c_str());
      std::snprintf(r.dns1, sizeof r.dns1, "%s", net.dns1.c_str());
      std::snprintf(r.dns2, sizeof r.dns2, "%s", net.dns2.c_str());
      std::snprintf(r.hostName, sizeof r.hostName, "%s", net.hostName.c_str());
      std::snprintf(r.smtp, sizeof r.smtp, "%s", net.smtp.c_str());
      rx.Reply("EPC,NET", EncodeEpcNet(r), nowMs, false);
    } else if (s.code == "LPC") {
      LpcReplyRec r{};
      r.on = lpcOn ? 1 : 0;
      r.port8 = 'A';
      r.port15 = 'B';
      rx.Reply("LPC", EncodeLpc(r), nowMs);
    } else if (s.code == "MDM") {
      MdmReplyRec r{};
      r.portLetter = modemPort;
      r.speedCode = 5;
      std::snprintf(r.state, sizeof r.state, "%s", modemState.c_str());
      rx.Reply("MDM", EncodeMdm(r), nowMs);
    } else {
      return false;
    }
    return true;
  }
  if (s.hasChecksum && !s.checksumOk) return false;
  if (s.code == "SES") {
    const std::string sub = at(2);
    bool ok = false;
    if (Scripted("SES," + sub) == 'N') {
      // refused as scripted: nothing changes
    } else if (sub == "DEL") {
      for (auto& x : sessions) x = SimSession{};
      ok = true;
    } else if (sub == "SET") {
      SimSession x;
      long v = 0;
      const int i = IndexOf(at(3), sessionCount);
      ok = i >= 0 && (at(4) == "Y" || at(4) == "N") && Hhmmss(at(5), x.start) &&
           Hhmmss(at(6), x.end);
      char* end = nullptr;
      x.interval = std::strtod(at(7).c_str(), &end);
      ok = ok && !at(7).empty() && *end == 0 && x.interval >= 0.1;
      ok = ok && Number(at(8), 0, 89, v) && (x.mask = static_cast<int>(v), true);
      ok = ok && Number(at(9), 0, 11, v) && (x.minSats = static_cast<int>(v), true);
      ok = ok && Number(at(10), 0, 7, v) && (x.mode = static_cast<int>(v), true);
      if (ok && x.mode == 7) ok = at(11) == "Y" || at(11) == "N";
      if (ok) {
        x.enabled = at(4)[0];
        x.smoothing = x.mode == 7 ? at(11)[0] : 'N';
        sessions[static_cast<std::size_t>(i)] = x;
      }
    } else if (sub == "PAR") {
      long day = 0, mmss = 0;
      ok = (at(3) == "Y" || at(3) == "N" || at(3) == "S") && Number(at(4), 1, 366, day) &&
           at(5).size() == 4 && Number(at(5), 0, 5959, mmss);
      if (ok) {
        mode = at(3)[0];
        refDay = static_cast<int>(day);
        offset = static_cast<int>(mmss / 100 * 60 + mmss % 100);
      }
    }
    Settle(rx, "SES," + sub, ok, nowMs);
    return true;
  }
  if (s.code == "INI") {
    ini.push_back(s.line);
    Settle(rx, "INI", f.size() == 8, nowMs);
    return true;
  }
  if (s.code == "LPC") {
    const bool ok = (at(2) == "ON" || at(2) == "OFF") && Scripted("LPC") != 'N';
    if (ok) lpcOn = at(2) == "ON";
    Settle(rx, "LPC", ok, nowMs);
    return true;
  }
  if (s.code == "EPC,NET") {
    const std::string sub = at(3);
    bool ok = false;
    if (Scripted("EPC,NET," + sub) == 'N') {
      // refused as scripted: nothing changes
    } else if (sub == "IP") {
      ok = f.size() == 8 && IpText(at(4)) && IpText(at(5));
      if (ok) net.ip = at(4), net.gateway = at(5), net.network = at(6), net.broadcast = at(7);
    } else if (sub == "DNS") {
      ok = f.size() == 6 && IpText(at(4)) && IpText(at(5));
      if (ok) net.dns1 = at(4), net.dns2 = at(5);
    } else if (sub == "HOSTNAME") {
      ok = f.size() <= 5;
      if (ok) net.hostName = at(4);
    } else if (sub == "SMTP") {
      ok = f.size() <= 5;
      if (ok) net.smtp = at(4);
    } else if (sub == "SAVE") {
      ok = net.saved = true;
    } else if (sub == "RESTART") {
      ok = true;
      ++net.restarts;
    } else {
      return false;
    }
    Settle(rx, "EPC,NET," + sub, ok, nowMs);
    return true;
  }
  return false;
}

// "sessions count 96", "sessions answer INI N", "sessions drop INI" (the program closes the
// line after that setting's answer).
bool SessionsModule::OnCommand(Receiver&, const std::string& word, std::istream& in) {
  if (word != "sessions") return false;
  std::string what, a, b;
  in >> what >> a >> b;
  if (what == "count") sessionCount = std::atoi(a.c_str()) >= 96 ? 96 : 24;
  else if (what == "answer" && !b.empty()) answer[a] = b[0];
  else if (what == "drop") dropCarrierAfter = a;
  else if (what == "lpc") lpcOn = a == "on";
  return true;
}

}  // namespace rxsim
