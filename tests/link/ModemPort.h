#pragma once
// The simulated modem in-process as a serial device, with the simulated receiver behind
// it; both run on the platform clock. DTR changes are not seen (as on a pseudo-terminal),
// so a hang-up must use the modem's hang-up command.
#include <atomic>
#include <memory>

#include "link/SimPort.h"
#include "sim/modemsim/Modemsim.h"

// With a carrier, the carrier-detect line follows the modem's connection (as &C1 asks)
// until the test drops it; without, the lines are the script's.
struct ModemCarrier {
  std::atomic<bool> up{false};
  std::atomic<bool> dropped{false};
};

class ModemCommPort : public ScriptPort {
 public:
  ModemCommPort(std::shared_ptr<State> s, modemsim::Modem* m, std::shared_ptr<ModemCarrier> c)
      : ScriptPort(s), s_(s), m_(m), c_(std::move(c)) {}
  unsigned Read(void* buffer, unsigned maxBytes, bool waitAll) override {
    m_->TakeOutput(plat::MonoMs(), s_->input);
    if (c_) c_->up = m_->Connected();
    return ScriptPort::Read(buffer, maxBytes, waitAll);
  }
  unsigned Write(const void* b, unsigned n) override {
    m_->Receive(b, n, plat::MonoMs());
    if (c_) c_->up = m_->Connected();
    return ScriptPort::Write(b, n);
  }
  bool GetModemStatus(unsigned* status) override {
    ScriptPort::GetModemStatus(status);
    if (c_) {
      *status &= ~kMsRlsdOn;
      if (c_->up && !c_->dropped) *status |= kMsRlsdOn;
    }
    return true;
  }

 private:
  std::shared_ptr<State> s_;
  modemsim::Modem* m_;
  std::shared_ptr<ModemCarrier> c_;
};

inline CommPortFactory ModemFactory(std::shared_ptr<ScriptPort::State> s, modemsim::Modem* m,
                                    std::shared_ptr<ModemCarrier> carrier = nullptr) {
  return [s, m, carrier](const std::string&) { return std::make_unique<ModemCommPort>(s, m, carrier); };
}
