#pragma once
// Test devices for the buffered link: a scripted byte source that records what is
// written, and the simulated receiver in-process. Both run on the platform clock, so a
// test with the manual clock sees replies arrive as the link's own waits advance it.
#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "link/Commport.h"
#include "link/Serport.h"
#include "platform/Clock.h"
#include "sim/rxsim/Rxsim.h"

class ScriptPort : public C_CommPort {
 public:
  struct State {
    std::string input;    // bytes the device will deliver
    std::string written;  // bytes written to it
    long baud = 0;
    int stopBits = 0;
    unsigned lines = kMsCtsOn | kMsDsrOn;
    bool endless = false;  // an input line that never falls silent
    int dtrDrops = 0;
    int dtrRestores = 0;
  };
  explicit ScriptPort(std::shared_ptr<State> s) : s_(std::move(s)) {}
  bool IsValid() const override { return true; }
  unsigned Read(void* buffer, unsigned maxBytes, bool) override {
    auto* p = static_cast<unsigned char*>(buffer);
    if (s_->endless) {
      for (unsigned i = 0; i < maxBytes && i < 64; ++i) p[i] = 'x';
      return maxBytes < 64 ? maxBytes : 64;
    }
    unsigned n = static_cast<unsigned>(std::min<std::size_t>(maxBytes, s_->input.size()));
    std::copy(s_->input.begin(), s_->input.begin() + n, p);
    s_->input.erase(0, n);
    return n;
  }
  unsigned Write(const void* b, unsigned n) override {
    s_->written.append(static_cast<const char*>(b), n);
    return n;
  }
  bool SetBaudRate(int baud) override {
    s_->baud = baud;
    return true;
  }
  bool SetLineFormat(int, int, int stopBits) override {
    s_->stopBits = stopBits;
    if (stopBits == 1) {
      SetError(EINVAL, "1.5 stop bits are not supported on this system");
      return false;
    }
    return true;
  }
  bool SetHandshake(int, int, int, unsigned char, unsigned char) override { return true; }
  bool DropDtr() override { return ++s_->dtrDrops, true; }
  bool RestoreDcb() override { return ++s_->dtrRestores, true; }
  bool ClearError(unsigned* errors, CommStat* stat) override {
    if (errors) *errors = 0;
    if (stat) *stat = CommStat{};
    return true;
  }
  bool GetModemStatus(unsigned* status) override {
    *status = s_->lines;
    return true;
  }

 private:
  std::shared_ptr<State> s_;
};

class SimCommPort : public ScriptPort {
 public:
  SimCommPort(std::shared_ptr<State> s, rxsim::Receiver* rx) : ScriptPort(s), s_(s), rx_(rx) {}
  unsigned Read(void* buffer, unsigned maxBytes, bool waitAll) override {
    rx_->TakeOutput(plat::MonoMs(), s_->baud, s_->input);
    return ScriptPort::Read(buffer, maxBytes, waitAll);
  }
  unsigned Write(const void* b, unsigned n) override {
    rx_->Receive(b, n, s_->baud, plat::MonoMs());
    return ScriptPort::Write(b, n);
  }

 private:
  std::shared_ptr<State> s_;
  rxsim::Receiver* rx_;
};

inline CommPortFactory ScriptFactory(std::shared_ptr<ScriptPort::State> s) {
  return [s](const std::string&) { return std::make_unique<ScriptPort>(s); };
}

inline CommPortFactory SimFactory(std::shared_ptr<ScriptPort::State> s, rxsim::Receiver* rx) {
  return [s, rx](const std::string&) { return std::make_unique<SimCommPort>(s, rx); };
}
