#include "sim/rxsim/Rxsim.h"

#include <cstdio>
#include <cstdlib>

#include "platform/Clock.h"

namespace rxsim {
namespace {

constexpr long kBauds[10] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> f;
  std::string cur;
  for (char c : s) {
    if (c == ',') {
      f.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  f.push_back(cur);
  return f;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The code a sentence names: its second field, with the sub-code for RTC and EPC.
std::string CodeOf(const std::vector<std::string>& f) {
  if (f.size() < 2) return {};
  std::string code = f[1];
  if ((code == "RTC" || code == "EPC") && f.size() > 2) code += "," + f[2];
  return code;
}

}  // namespace

long BaudOfCode(int code) { return (code >= 0 && code < 10) ? kBauds[code] : 0; }

int CodeOfBaud(long baud) {
  for (int i = 0; i < 10; ++i)
    if (kBauds[i] == baud) return i;
  return -1;
}

std::string StarChecksum(const std::string& s) {
  unsigned x = 0;
  for (std::size_t i = 1; i < s.size(); ++i) x ^= static_cast<unsigned char>(s[i]);
  char buf[8];
  std::snprintf(buf, sizeof buf, "*%02X", x & 0xFF);
  return buf;
}

std::string GisSentence(const Config& c, long totalMemory, long freeMemory) {
  int speed[4] = {c.portSpeeds[0], c.portSpeeds[1], c.portSpeeds[2], c.portSpeeds[3]};
  if (c.portLetter >= 'A' && c.portLetter <= 'D' && CodeOfBaud(c.baud) >= 0)
    speed[c.portLetter - 'A'] = CodeOfBaud(c.baud);
  char buf[400];
  std::snprintf(buf, sizeof buf,
                "$PKLBR,GIS,120000.00,18.0,4807.03800,N,01131.00000,E,"
                "1.500,1.500,1.500,1.500,1.500,1.500,1.500,1.500,1,2.000,3.000,4,5,6,"
                "7.000,8.000,%ld,%ld,1,1.000,2.000,3.000,1,1.000,2,1.000,%d,%d,%d,%d,1,A,1,AB,"
                "%.5s,1.00,%.19s,%.12s,1,1,SITE",
                totalMemory, freeMemory, speed[0], speed[1], speed[2], speed[3],
                c.firmware.c_str(), c.options.c_str(), c.serial.c_str());
  return buf;
}

Receiver::Receiver(Config config) : config_(std::move(config)) {
  // Replies of an idle receiver for the queries the status and settings windows use.
  replies_["GIS"] = GisSentence(config_);
  replies_["FRM"] = "$PKLBR,FRM,N";
  replies_["SAV"] = "$PKLBR,SAV,Y";
  replies_["UTS"] = "$PKLBR,UTS,N";
  replies_["LPC"] = "$PKLBR,LPC,OFF,0,0,0,0,0,A,0,0,0,0,0,0,B";
  replies_["RTL"] = "$PKLBR,RTL,4807.03800,N,01131.00000,E,545.400,0,N,0,A,0,30.0,5";
  replies_["POS"] =
      "$PKLBR,POS,1,8,120000.00,4807.03800,N,01131.00000,E,545.400,1.0,1.0,1.0,1.0,0.1,0.1,0.1,"
      "0.1,SITE";
  replies_["CHS"] = "$PKLBR,CHS,3,1,5,120,45,0,45.0,0,12,200,30,0,40.0,0,29,60,10,0,38.0,0";
  replies_["RTC,BPR"] = "$PKLBR,RTC,BPR,0,A,5,100,0,0,0,26,base station text at ridge";
  generators_["FIF"] = [](const std::string& query) {
    // Two files on every page; the page asked for comes back as the first value.
    std::string page = "0";
    auto comma = query.rfind(',');
    if (comma != std::string::npos && comma + 1 < query.size()) page = query.substr(comma + 1);
    return "$PKLBR,FIF," + page +
           ",2,2,0,USITE0626.349,20451092200,20451120000,1024,0,1,USITE1626.350,"
           "20461000000,20461235959,2048,1";
  };
}

int Receiver::QueryCount(const std::string& code) const {
  auto it = queryCounts_.find(code);
  return it == queryCounts_.end() ? 0 : it->second;
}

int Receiver::SettingCount(const std::string& code) const {
  auto it = settingCounts_.find(code);
  return it == settingCounts_.end() ? 0 : it->second;
}

void Receiver::DropNext(const std::string& code, int count) { faults_[code].drop += count; }
void Receiver::CorruptNext(const std::string& code, int count) { faults_[code].corrupt += count; }
void Receiver::DelayNext(const std::string& code, int count, int delayMs) {
  faults_[code].delayCount += count;
  faults_[code].delayMs = delayMs;
}

void Receiver::Inject(const std::string& bytes, std::int64_t nowMs) {
  queue_.push_back({nowMs, bytes});
}

void Receiver::SetReply(const std::string& code, const std::string& sentence) {
  replies_[code] = sentence;
  overridden_.insert(code);
}

void Receiver::SetReplyGenerator(const std::string& code,
                                 std::function<std::string(const std::string&)> gen) {
  generators_[code] = std::move(gen);
  overridden_.insert(code);
}

bool Receiver::TakeFault(const std::string& code, int Fault::*field) {
  for (const std::string& key : {code, std::string("*")}) {
    auto it = faults_.find(key);
    if (it != faults_.end() && it->second.*field > 0) {
      --(it->second.*field);
      return true;
    }
  }
  return false;
}

Module& Receiver::AddModule(std::unique_ptr<Module> m) {
  modules_.push_back(std::move(m));
  return *modules_.back();
}

void Receiver::Receive(const void* bytes, std::size_t n, long pcBaud, std::int64_t nowMs) {
  const char* p = static_cast<const char*>(bytes);
  for (auto& m : modules_)
    if (m->OnRawInput(*this, p, n, nowMs)) {
      lastInputMs_ = nowMs;
      return;
    }
  // Bytes sent at another speed reach the receiver as framing errors.
  if (pcBaud != 0 && pcBaud != config_.baud && n > 0) lineGarbled_ = true;
  for (std::size_t i = 0; i < n; ++i) {
    char c = p[i];
    if (c == '\n') {
      std::string line = partial_;
      partial_.clear();
      bool garbled = lineGarbled_;
      lineGarbled_ = pcBaud != 0 && pcBaud != config_.baud && i + 1 < n;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!garbled && !line.empty()) HandleLine(line, nowMs);
    } else if (partial_.size() < 4096) {
      partial_ += c;
    }
  }
  lastInputMs_ = nowMs;
}

void Receiver::Reply(const std::string& code, std::string sentence, std::int64_t nowMs,
                     bool withChecksum) {
  if (silent_ || TakeFault(code, &Fault::drop)) return;
  if (withChecksum) {
    std::string sum = StarChecksum(sentence);
    if (TakeFault(code, &Fault::corrupt)) sum[2] = sum[2] == '0' ? '1' : '0';
    sentence += sum;
  }
  int delay = config_.replyDelayMs;
  auto it = faults_.find(code);
  if (it != faults_.end() && it->second.delayCount > 0) {
    --it->second.delayCount;
    delay += it->second.delayMs;
  }
  std::int64_t due = nowMs + delay;
  if (!queue_.empty() && queue_.back().due > due) due = queue_.back().due;
  queue_.push_back({due, sentence + "\r\n"});
}

std::string Receiver::ZdaSentence() const {
  plat::CalendarTime t = plat::UtcTimeOf(plat::WallNow() + config_.clockOffsetSeconds);
  char buf[80];
  std::snprintf(buf, sizeof buf, "$GPZDA,%02d%02d%02d.00,%02d,%02d,%04d,00,00", t.hour, t.minute,
                t.second, t.day, t.month, t.year);
  return buf;
}

void Receiver::HandleLine(const std::string& line, std::int64_t nowMs) {
  lines_.push_back(line);
  std::string body = line;
  bool hasSum = false, sumOk = true;
  if (body.size() >= 3 && body[body.size() - 3] == '*') {
    hasSum = true;
    int hi = Hex(body[body.size() - 2]), lo = Hex(body[body.size() - 1]);
    std::string head = body.substr(0, body.size() - 3);
    std::string want = StarChecksum(head);
    sumOk = hi >= 0 && lo >= 0 && want == "*" + body.substr(body.size() - 2);
    body = head;
  }
  std::vector<std::string> f = Split(body);
  const std::string code = CodeOf(f);
  if (!modules_.empty() && (f[0] == "$PKLBQ" || f[0] == "$PKLBS")) {
    Sentence s{line, f, code, f[0] == "$PKLBQ", hasSum, sumOk};
    for (auto& m : modules_)
      if (m->OnSentence(*this, s, nowMs)) {
        ++(s.query ? queryCounts_ : settingCounts_)[code];
        return;
      }
  }
  if (f[0] == "$PKLBQ") {
    ++queryCounts_[code];
    if (hasSum && !sumOk) {
      Reply("NAK", "$PKLBR,NAK", nowMs, false);
      return;
    }
    if (code == "RID") {
      Reply(code, "$PKLBR,RID," + config_.modelField + "," + config_.firmware + "," +
                      config_.serial + "," + config_.options + ",1",
            nowMs);
    } else if (code == "PRT") {
      char buf[40];
      std::snprintf(buf, sizeof buf, "$PKLBR,PRT,%c,%d", config_.portLetter,
                    CodeOfBaud(config_.baud));
      Reply(code, buf, nowMs);
    } else if (code == "ZDA") {
      Reply(code, ZdaSentence(), nowMs);
    } else if (code == "EPC,NET") {
      Reply(code,
            "ETHERNET=\r\nIPADDR=192.168.1.20\r\nNETWORK=192.168.1.0\r\n"
            "BROADCAST=192.168.1.255\r\nGATEWAY=192.168.1.1\r\nHOSTNAME=rx1\r\n"
            "SMTP=mail.example\r\nDNS1=192.168.1.1\r\nDNS2=192.168.1.2",
            nowMs, false);
    } else if (code == "GIS" && !Overridden(code)) {
      Reply(code, GisSentence(config_), nowMs);  // the port speeds as they are now
    } else if (auto g = generators_.find(code); g != generators_.end()) {
      std::string s = g->second(line);
      if (!s.empty()) Reply(code, s, nowMs);
    } else if (auto r = replies_.find(code); r != replies_.end()) {
      Reply(code, r->second, nowMs);
    } else {
      Reply("NAK", "$PKLBR,NAK", nowMs, false);
    }
    return;
  }
  if (f[0] == "$PKLBS") {
    ++settingCounts_[code];
    if (hasSum && !sumOk) {
      Reply("NAK", "$PKLBR,NAK", nowMs, false);
      return;
    }
    if (code == "SPD" && f.size() >= 4) {
      long newBaud = BaudOfCode(std::atoi(f[3].c_str()));
      if (newBaud == 0 || (!f[2].empty() && f[2][0] != config_.portLetter)) {
        Reply("NAK", "$PKLBR,NAK", nowMs, false);
        return;
      }
      Reply("ACK", "$PKLBR,ACK", nowMs, false);
      pendingBaud_ = newBaud;
      pendingBaudAt_ = queue_.empty() ? nowMs : queue_.back().due;
      return;
    }
    if (code == "NME" && f.size() >= 5 && f[2] == "MSG") {
      gpmsgOn_ = f[4] == "ON";
      nextGpmsg_ = nowMs + config_.gpmsgIntervalMs;
    }
    Reply("ACK", "$PKLBR,ACK", nowMs, false);
  }
}

void Receiver::TakeOutput(std::int64_t nowMs, long pcBaud, std::string& out) {
  for (auto& m : modules_) m->OnTick(*this, nowMs);
  if (gpmsgOn_ && !silent_ && nowMs >= nextGpmsg_) {
    nextGpmsg_ = nowMs + config_.gpmsgIntervalMs;
    std::string s = "$GPMSG,1,0,0,0";
    if (auto g = generators_.find("GPMSG"); g != generators_.end()) s = g->second("");
    if (!s.empty()) queue_.push_back({nowMs, s + StarChecksum(s) + "\r\n"});
  }
  while (!queue_.empty() && queue_.front().due <= nowMs) {
    std::string bytes = queue_.front().bytes;
    queue_.pop_front();
    if (pcBaud != 0 && pcBaud != config_.baud)
      for (char& c : bytes) c = static_cast<char>(0x80 | (static_cast<unsigned char>(c) & 0x7F));
    out += bytes;
  }
  if (pendingBaud_ && nowMs >= pendingBaudAt_ && queue_.empty()) {
    config_.baud = pendingBaud_;
    pendingBaud_ = 0;
  }
}

}  // namespace rxsim
