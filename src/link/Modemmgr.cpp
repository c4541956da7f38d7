#include "link/Modemmgr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "common/Utility.h"
#include "link/Commport.h"
#include "link/Msg_send.h"
#include "link/Serport.h"
#include "platform/Clock.h"
#include "platform/Files.h"

namespace {

const char* const kKeys[C_ModemListMgr::kLinesPerEntry] = {
    nullptr,       "Init Str1: ", "Init Str2: ", "Dial Prfx: ", "Dial Sufx: ", "Hang Cmd:  ",
    "Conection: ", "Delay chr: ", "Cmd Resp:  ", "Err Resp:  ", "Fail Res1: ", "Fail Res2: ",
    "Fail Res3: ", "Fail Res4: ", "Frc Speed: ", "NewCnResp: ", "Old Res1:  ", "Old Res2:  ",
    "Old Res3:  ", "Old Res4:  ", "Old Res5:  ", "Old Res6:  ", "Old Res7:  "};
constexpr std::size_t kKeyLen = 11;
constexpr std::size_t kValueColumn = 16;  // 0-based: five blanks and the key

std::string TextValue(const std::string& line, std::size_t from, std::size_t maxChars) {
  std::string v = from < line.size() ? line.substr(from, maxChars) : std::string();
  TrimBlanks(v);
  return v;
}

}  // namespace

bool ModemStringCharsOk(const std::string& text) {
  for (unsigned char c : text)
    if (c == '$' || c == '*' || c < 0x20 || c == 0x7F) return false;
  return true;
}

void C_ModemListMgr::FillDefaultEntry(ModemEntryRec& e) {
  e = ModemEntryRec{};
  e.name = "DEFAULT HAYS COMPATIBLE";
  e.initStr1 = "AT ~&F1^M@@AT ~S111=20^M@@@";
  e.initStr2 = "AT &D2&K0 V1 X1 S0=0 E0 Q0^M@@";
  e.dialPrefix = "ATDT";
  e.dialSuffix = "^M";
  e.hangupCmd = "@@@+++@@@ATH0^M";
  e.cmdCompleteResp = "OK^M";
  e.cmdErrorResp = "ERROR^M";
  e.failResp = {"NO CARRIER^M", "NO DIALTONE^M", "BUSY^M", "NO ANSWER^M"};
  e.normalConnectResp = "CONNECT";
  e.speed = {300, 1200, 2400, 4800, 9600, 19200, 38400};
  e.speedResp = {"CONNECT^M",      "CONNECT 1200^M",  "CONNECT 2400^M", "CONNECT 4800^M",
                 "CONNECT 9600^M", "CONNECT 19200^M", "CONNECT 38400^M"};
}

bool C_ModemListMgr::FindByName(const std::string& name, ModemEntryRec& e) const {
  for (const auto& m : list_)
    if (m.name == name) {
      e = m;
      return true;
    }
  return false;
}

void C_ModemListMgr::SortByName() {
  // Entries change places; the numbers stay with the places.
  const int n = GetCount();
  for (int pass = 0; pass < n - 1; ++pass) {
    bool swapped = false;
    for (int i = 0; i + 1 < n; ++i) {
      auto& a = list_[static_cast<std::size_t>(i)];
      auto& b = list_[static_cast<std::size_t>(i + 1)];
      if (a.name.compare(b.name) > 0) {
        std::swap(a, b);
        std::swap(a.number, b.number);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

// ---- File ----

bool C_ModemListMgr::ReadFile(std::istream& in, int& line, int& error) {
  Clear();
  line = 0;
  error = 0;
  int lastNumber = 0;
  bool eolKnown = false;
  std::string l;
  for (;;) {
    ModemEntryRec e;
    FillDefaultEntry(e);
    error = -1;
    for (int k = 0; k < kLinesPerEntry; ++k) {
      ++line;
      if (!std::getline(in, l)) {
        if (k == 0) {
          line = 0;
          error = 0;
          return true;
        }
        return false;
      }
      if (!eolKnown) {
        lineEnd_ = !l.empty() && l.back() == '\r' ? "\r\n" : "\n";
        eolKnown = true;
      }
      if (!l.empty() && l.back() == '\r') l.pop_back();
      // Lengths count the line end as one character, as the file was read in text mode.
      const std::size_t len = l.size() + 1;
      if (len < 5 || len > 90) return false;
      if (k == 0) {
        int number = 0;
        if (std::sscanf(l.c_str(), "%d", &number) != 1 || number != lastNumber + 1 || len < 6) return false;
        lastNumber = number;
        e.name = TextValue(l, 5, kModemNameChars);
        continue;
      }
      if (l.size() < 5 + kKeyLen || l.compare(5, kKeyLen, kKeys[k]) != 0) return false;
      const char* v = l.c_str() + kValueColumn;
      switch (k) {
        case 1: e.initStr1 = TextValue(l, kValueColumn, kModemStringChars); break;
        case 2: e.initStr2 = TextValue(l, kValueColumn, kModemStringChars); break;
        case 3: e.dialPrefix = TextValue(l, kValueColumn, kModemStringChars); break;
        case 4: e.dialSuffix = TextValue(l, kValueColumn, kModemStringChars); break;
        case 5: e.hangupCmd = TextValue(l, kValueColumn, kModemStringChars); break;
        case 6: {
          long a = 0, b = 0, c = 0, d = 0, g = 0;
          int dtr = 0;
          char s1, s2, s3, s4, s5;
          if (std::sscanf(v, "%ld%c%ld%c%ld%c%ld%c%d%c%ld", &a, &s1, &b, &s2, &c, &s3, &d, &s4, &dtr, &s5, &g) != 11)
            return false;
          if (a < 0 || b < 0 || c < 0 || d < 0) return false;
          e.maxConnectWait = static_cast<std::int32_t>(a);
          e.maxRedials = static_cast<std::int32_t>(b);
          e.redialPause = static_cast<std::int32_t>(c);
          e.turnTimeMs = static_cast<std::int32_t>(d);
          e.hangupByDtr = dtr != 0 ? 1 : 0;
          e.idleMinutes = g < 1 ? -1 : static_cast<std::int32_t>(g);
          break;
        }
        case 7: {
          char dc = 0, sep = 0;
          long t = 0;
          if (std::sscanf(v, "%c%c%ld", &dc, &sep, &t) != 3 || t < 0) return false;
          e.delayChar = dc;
          e.delayMs = static_cast<std::int32_t>(t);
          break;
        }
        case 8: e.cmdCompleteResp = TextValue(l, kValueColumn, kModemRespChars); break;
        case 9: e.cmdErrorResp = TextValue(l, kValueColumn, kModemRespChars); break;
        case 10: case 11: case 12: case 13:
          e.failResp[static_cast<std::size_t>(k - 10)] = TextValue(l, kValueColumn, kModemRespChars);
          break;
        case 14: {
          long f1 = 0, f2 = 0;
          char sep = 0;
          if (std::sscanf(v, "%ld%c%ld", &f1, &sep, &f2) != 3) return false;
          e.forceLinkSpeed = f1 != 0 ? 1 : 0;
          e.forceRcvrSpeed = f2 != 0 ? 1 : 0;
          break;
        }
        case 15: e.normalConnectResp = TextValue(l, kValueColumn, kModemRespChars); break;
        default: {
          long sp = 0;
          if (std::sscanf(v, "%ld", &sp) != 1 || !IsValidBaudRate(sp)) return false;
          const char* comma = std::strchr(v, ',');
          if (!comma) return false;
          const std::size_t i = static_cast<std::size_t>(k - 16);
          e.speed[i] = static_cast<std::int32_t>(sp);
          e.speedResp[i] = TextValue(l, static_cast<std::size_t>(comma - l.c_str()) + 1, kModemRespChars);
          break;
        }
      }
    }
    e.number = -1;
    int err = 0;
    if (!StoreEntry(e, err)) {
      error = -2;
      return false;
    }
    error = 0;
  }
}

bool C_ModemListMgr::WriteFile(std::ostream& out) const {
  const std::string& eol = lineEnd_;
  char buf[160];
  for (const ModemEntryRec& e : list_) {
    std::snprintf(buf, sizeof buf, "%4.4d %s", static_cast<int>(e.number), e.name.c_str());
    out << buf << eol;
    auto text = [&](int k, const std::string& v) { out << "     " << kKeys[k] << v << eol; };
    text(1, e.initStr1);
    text(2, e.initStr2);
    text(3, e.dialPrefix);
    text(4, e.dialSuffix);
    text(5, e.hangupCmd);
    std::snprintf(buf, sizeof buf, "%ld,%ld,%ld,%ld,%d,%ld", static_cast<long>(e.maxConnectWait),
                  static_cast<long>(e.maxRedials), static_cast<long>(e.redialPause), static_cast<long>(e.turnTimeMs),
                  static_cast<int>(e.hangupByDtr), static_cast<long>(e.idleMinutes));
    text(6, buf);
    std::snprintf(buf, sizeof buf, "%c,%ld", e.delayChar, static_cast<long>(e.delayMs));
    text(7, buf);
    text(8, e.cmdCompleteResp);
    text(9, e.cmdErrorResp);
    for (int i = 0; i < 4; ++i) text(10 + i, e.failResp[static_cast<std::size_t>(i)]);
    std::snprintf(buf, sizeof buf, "%d,%d", static_cast<int>(e.forceLinkSpeed), static_cast<int>(e.forceRcvrSpeed));
    text(14, buf);
    text(15, e.normalConnectResp);
    for (int i = 0; i < 7; ++i) {
      std::snprintf(buf, sizeof buf, "%ld,%s", static_cast<long>(e.speed[static_cast<std::size_t>(i)]),
                    e.speedResp[static_cast<std::size_t>(i)].c_str());
      text(16 + i, buf);
    }
  }
  return static_cast<bool>(out);
}

bool C_ModemListMgr::WriteFile(const std::filesystem::path& path, std::string* error) const {
  std::ostringstream out;
  if (!WriteFile(out)) return false;
  return plat::AtomicReplaceFile(path, out.str(), error);
}

// ---- Current modem ----

int C_ModemListMgr::ExpandControlEscapes(const char* source, char* destination, int size) {
  return ::ExpandControlEscapes(source, destination, size);
}

void C_ModemListMgr::SelectModem(const ModemEntryRec& e) {
  current_ = e;
  matchers_.clear();
  auto add = [&](const std::string& text, int kind) {
    char buf[52];
    ExpandControlEscapes(text.c_str(), buf, 52);
    ModemRespMatchRec m;
    m.text = buf;
    m.kind = kind;
    m.position = m.text.empty() ? -1 : 0;
    matchers_.push_back(m);
  };
  add(e.cmdCompleteResp, kRespOk);
  add(e.cmdErrorResp, kRespError);
  for (int i = 0; i < 4; ++i) add(e.failResp[static_cast<std::size_t>(i)], kRespFail1 + i);
  if (e.forceLinkSpeed) {
    for (int i = 0; i < 7; ++i) add(e.speedResp[static_cast<std::size_t>(i)], kRespSpeed1 + i);
  } else {
    add(e.normalConnectResp, kRespConnect);
  }
}

void C_ModemListMgr::ResetMatchers() {
  for (auto& m : matchers_) m.position = m.text.empty() ? -1 : 0;
}

int C_ModemListMgr::MatchResponse() {
  if (!port_ || !port_->IsOpen()) return kRespNone;
  while (port_->BytesAvailable() > 0) {
    const char b = static_cast<char>(port_->ReadByte());
    for (auto& m : matchers_) {
      if (m.text.empty()) continue;
      if (m.position < 0) m.position = 0;
      if (b == m.text[static_cast<std::size_t>(m.position)]) {
        if (++m.position == static_cast<int>(m.text.size())) {
          m.position = 0;
          return m.kind;
        }
      } else {
        m.position = 0;  // the byte is not tried against the first character again
      }
    }
  }
  return kRespNone;
}

bool C_ModemListMgr::InitModem() {
  if (!port_ || !sender_ || !port_->IsOpen()) return false;
  long drained = 0;
  port_->DrainInput(&drained);
  for (std::string s : {current_.initStr1, current_.initStr2}) {
    TrimBlanks(s);
    if (!s.empty()) sender_->SendModemString(current_.delayChar, current_.delayMs, s);
  }
  ResetMatchers();
  const std::int64_t until = plat::MonoMs() + 600;
  while (plat::MonoMs() < until) {
    const int kind = MatchResponse();
    if (kind == kRespOk || kind == kRespError) {
      port_->DrainInput(&drained);
      return kind == kRespOk;
    }
    plat::SleepMs(10);
  }
  return false;
}

void C_ModemListMgr::SendHangUpString() {
  if (!port_ || !port_->IsOpen()) return;
  if (current_.hangupByDtr) port_->PulseDtrLow(500);
  if (current_.hangupCmd.empty() || !sender_) return;
  sender_->SendModemString(current_.delayChar, current_.delayMs, current_.hangupCmd);
  const std::int64_t limit = static_cast<std::int64_t>(port_->GetCharTime()) *
                             static_cast<std::int64_t>(current_.hangupCmd.size());
  for (std::int64_t waited = 0; waited < limit && port_->IsTransmitPending(); waited += 20) plat::SleepMs(20);
}

void C_ModemListMgr::HangUp() {
  if (sender_) sender_->QueryDrp();
  SendHangUpString();
}
