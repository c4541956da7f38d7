#pragma once
// The simulated modem in-process as a serial device, with the simulated receiver behind
// it; both run on the platform clock. DTR changes are not seen (as on a pseudo-terminal),
// so a hang-up must use the modem's hang-up command.
#include <memory>

#include "link/SimPort.h"
#include "sim/modemsim/Modemsim.h"

class ModemCommPort : public ScriptPort {
 public:
  ModemCommPort(std::shared_ptr<State> s, modemsim::Modem* m) : ScriptPort(s), s_(s), m_(m) {}
  unsigned Read(void* buffer, unsigned maxBytes, bool waitAll) override {
    m_->TakeOutput(plat::MonoMs(), s_->input);
    return ScriptPort::Read(buffer, maxBytes, waitAll);
  }
  unsigned Write(const void* b, unsigned n) override {
    m_->Receive(b, n, plat::MonoMs());
    return ScriptPort::Write(b, n);
  }

 private:
  std::shared_ptr<State> s_;
  modemsim::Modem* m_;
};

inline CommPortFactory ModemFactory(std::shared_ptr<ScriptPort::State> s, modemsim::Modem* m) {
  return [s, m](const std::string&) { return std::make_unique<ModemCommPort>(s, m); };
}
