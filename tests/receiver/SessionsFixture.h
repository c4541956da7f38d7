#pragma once
// The simulated receiver with its session, reset and network module ahead of the settings
// store, in-process on the manual clock, with the line's carrier under the test's hand.
#include "SettingsFixture.h"
#include "sim/rxsim/RxsimSessions.h"

struct AlertHost : LinkControlHost {
  std::vector<std::string> alerts;
  void ShowAlert(int, int, int, const std::string& t) override { alerts.push_back(t); }
};

struct EndingHost : SettingsTestHost {
  int statusClosed = 0, mainClosed = 0;
  void CloseStatusWindows() override { ++statusClosed; }
  void CloseMainWindow() override { ++mainClosed; }
};

class SessionsLink {
 public:
  explicit SessionsLink(char portLetter = 'A') {
    setenv("TZ", "UTC", 1);
    tzset();
    plat::testclock::Enable();
    ResetSettings();
    SetCommPortParams(0, 9600, 0, 8, 0);
    SetUseRtsCtsHandshake(1);
    SetUseDtrDsrHandshake(0);
    rxsim::Config c;
    c.portLetter = portLetter;
    rx = std::make_unique<rxsim::Receiver>(c);
    auto m = std::make_unique<rxsim::SessionsModule>();
    mod = m.get();
    rx->AddModule(std::move(m));
    rx->AddModule(std::make_unique<rxsim::SettingsModule>());
    state = std::make_shared<ScriptPort::State>();
    state->lines |= kMsRlsdOn;
    mod->dropCarrier = [s = state] { s->lines &= ~kMsRlsdOn; };
    link = std::make_unique<C_LinkControl>(&linkHost, SimFactory(state, rx.get()));
    ok = link->OpenCommPort(false);
    host.link = link.get();
    rcvrhost::Install(&host);
  }
  ~SessionsLink() {
    rcvrhost::Install(nullptr);
    link.reset();
    plat::testclock::Disable();
  }
  // The packet timer every 100 ms and the window's timer every tickMs, for ms.
  template <class Session>
  void Run(Session& s, int ms, int tickMs = 200) {
    for (int t = 0; t < ms; t += 100) {
      plat::testclock::Advance(100);
      link->OnPacketTimerTick();
      if ((tick_ += 100) % tickMs == 0) s.Tick();
    }
  }
  std::vector<std::string> SettingsSince(std::size_t mark) const {
    std::vector<std::string> out;
    for (std::size_t i = mark; i < rx->Lines().size(); ++i)
      if (rx->Lines()[i].rfind("$PKLBS", 0) == 0) out.push_back(rx->Lines()[i]);
    return out;
  }
  std::vector<std::string> QueriesSince(std::size_t mark, const std::string& prefix) const {
    std::vector<std::string> out;
    for (std::size_t i = mark; i < rx->Lines().size(); ++i)
      if (rx->Lines()[i].rfind(prefix, 0) == 0) out.push_back(rx->Lines()[i]);
    return out;
  }
  std::size_t Mark() const { return rx->Lines().size(); }

  bool ok = false;
  std::unique_ptr<rxsim::Receiver> rx;
  rxsim::SessionsModule* mod = nullptr;
  AlertHost linkHost;
  EndingHost host;
  std::shared_ptr<ScriptPort::State> state;
  std::unique_ptr<C_LinkControl> link;

 private:
  int tick_ = 0;
};
