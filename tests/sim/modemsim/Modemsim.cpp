#include "sim/modemsim/Modemsim.h"

#include <algorithm>
#include <cctype>

namespace modemsim {

Modem::Modem(Config config, rxsim::Receiver* behind) : config_(std::move(config)), rx_(behind) {}

void Modem::Say(const std::string& text, std::int64_t atMs) { out_.push_back({atMs, "\r\n" + text + "\r\n"}); }

void Modem::HangUp() {
  if (connected_) ++hangups_;
  connected_ = false;
  commandMode_ = true;
  dialPending_ = false;
}

void Modem::DtrDropped(std::int64_t nowMs) {
  if (!connected_) return;
  HangUp();
  Say("NO CARRIER", nowMs + config_.responseDelayMs);
}

void Modem::Command(const std::string& raw, std::int64_t nowMs) {
  std::string line;
  for (char c : raw) line += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::size_t at = line.find("AT");
  if (at == std::string::npos) {
    if (!line.empty()) Say("ERROR", nowMs + config_.responseDelayMs);
    return;
  }
  commands_.push_back(raw.substr(at));
  std::string cmd = line.substr(at + 2);
  cmd.erase(std::remove(cmd.begin(), cmd.end(), ' '), cmd.end());
  const std::int64_t when = nowMs + config_.responseDelayMs;
  if (!cmd.empty() && cmd[0] == 'D') {
    ++dials_;
    dialPending_ = true;
    dialDueMs_ = nowMs + config_.dialDelayMs;
    const auto& r = config_.results;
    dialResult_ = r.empty() ? "NO CARRIER" : r[std::min(nextResult_, r.size() - 1)];
    ++nextResult_;
    return;
  }
  if (cmd.find("XERR") != std::string::npos) {
    Say("ERROR", when);
    return;
  }
  if (cmd.rfind("H", 0) == 0) HangUp();
  if (cmd.rfind("O", 0) == 0 && connected_) {
    commandMode_ = false;
    Say("CONNECT", when);
    return;
  }
  if (cmd.find("E0") != std::string::npos) echo_ = false;
  if (cmd.find("E1") != std::string::npos) echo_ = true;
  Say("OK", when);
}

// "+++" and a guard time of silence after it: back to command mode (the modem's own
// timer, whether or not anyone reads).
void Modem::CheckEscape(std::int64_t nowMs) {
  if (OnlineData() && plusCount_ == 3 && nowMs - plusEndMs_ >= config_.guardMs) {
    plusCount_ = 0;
    commandMode_ = true;
    Say("OK", plusEndMs_ + config_.guardMs);
  }
}

void Modem::Receive(const void* bytes, std::size_t n, std::int64_t nowMs) {
  const char* p = static_cast<const char*>(bytes);
  if (n == 0) return;
  log_.push_back({nowMs, true, std::string(p, n)});
  for (std::size_t i = 0; i < n; ++i) {
    const char c = p[i];
    CheckEscape(nowMs);
    if (OnlineData()) {
      // "+++" after a guard time of silence; the bytes still reach the far side.
      if (c == '+' && (plusCount_ > 0 || nowMs - lastDataMs_ >= config_.guardMs)) {
        ++plusCount_;
        plusEndMs_ = nowMs;
      } else {
        plusCount_ = 0;
        lastDataMs_ = nowMs;
      }
      if (rx_) rx_->Receive(&c, 1, 0, nowMs);
      continue;
    }
    if (dialPending_) {  // any byte aborts a dial in progress
      dialPending_ = false;
      Say("NO CARRIER", nowMs + config_.responseDelayMs);
      line_.clear();
      continue;
    }
    if (echo_) out_.push_back({nowMs, std::string(1, c)});
    if (c == '\r') {
      Command(line_, nowMs);
      line_.clear();
    } else if (c != '\n') {
      line_ += c;
      if (line_.size() > 200) line_.erase(0, line_.size() - 200);
    }
  }
}

void Modem::TakeOutput(std::int64_t nowMs, std::string& out) {
  if (dialPending_ && nowMs >= dialDueMs_) {
    dialPending_ = false;
    Say(dialResult_, dialDueMs_);
    if (dialResult_.rfind("CONNECT", 0) == 0) {
      connected_ = true;
      commandMode_ = false;
      lastDataMs_ = dialDueMs_;
      plusCount_ = 0;
    }
  }
  CheckEscape(nowMs);
  if (OnlineData() && rx_) {
    std::string data;
    rx_->TakeOutput(nowMs, 0, data);
    if (!data.empty()) out_.push_back({nowMs, data});
  }
  std::string mine;
  while (!out_.empty() && out_.front().first <= nowMs) {
    mine += out_.front().second;
    out_.pop_front();
  }
  if (!mine.empty()) {
    log_.push_back({nowMs, false, mine});
    out += mine;
  }
}

}  // namespace modemsim
