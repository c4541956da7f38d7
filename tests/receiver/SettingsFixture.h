#pragma once
// A link to the simulated receiver's settings store, in-process on the manual clock, and a
// view that records what a settings session asks its window to show.
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "link/Linkctl.h"
#include "link/SimPort.h"
#include "manager/Settings.h"
#include "platform/Clock.h"
#include "receiver/Rcvrhost.h"
#include "receiver/Setsess.h"
#include "sim/rxsim/RxsimSettings.h"

struct SettingsTestHost : rcvrhost::Services {
  C_LinkControl* link = nullptr;
  bool polling = true;
  int menusEnabled = 0;
  bool closing = false;
  C_LinkControl* Link() override { return link; }
  bool StatusPollingEnabled() override { return polling; }
  void SetStatusPollingEnabled(bool on) override { polling = on; }
  void EnableMenus() override { ++menusEnabled; }
  bool MainClosing() override { return closing; }
};

struct RecordingView : SettingsView {
  std::vector<std::string> errors, warnings, questions, timed;
  bool answerYes = true;
  int shown = 0, closed = 0, beeps = 0;
  void ShowTimedMessage(const std::string& t) override { timed.push_back(t); }
  void ErrorBox(const std::string& t, const std::string&) override { errors.push_back(t); }
  void WarningBox(const std::string& t, const std::string&) override { warnings.push_back(t); }
  bool AskYesNo(const std::string& t, const std::string&) override {
    questions.push_back(t);
    return answerYes;
  }
  void ShowSettings() override { ++shown; }
  void Beep() override { ++beeps; }
  void CloseWindow() override { ++closed; }
};

class SettingsLink {
 public:
  explicit SettingsLink(const std::string& options = "ABCX") {
    setenv("TZ", "UTC", 1);
    tzset();
    plat::testclock::Enable();
    ResetSettings();
    SetCommPortParams(0, 9600, 0, 8, 0);
    SetUseRtsCtsHandshake(1);
    SetUseDtrDsrHandshake(0);
    rxsim::Config c;
    c.options = options;
    rx = std::make_unique<rxsim::Receiver>(c);
    auto m = std::make_unique<rxsim::SettingsModule>();
    settings = m.get();
    rx->AddModule(std::move(m));
    state = std::make_shared<ScriptPort::State>();
    link = std::make_unique<C_LinkControl>(&linkHost, SimFactory(state, rx.get()));
    ok = link->OpenCommPort(false);
    host.link = link.get();
    rcvrhost::Install(&host);
  }
  ~SettingsLink() {
    rcvrhost::Install(nullptr);
    link.reset();
    plat::testclock::Disable();
  }
  // Runs the packet timer every 100 ms and the session's timer every 200 ms.
  void Run(C_SettingsSession& s, int ms) {
    for (int t = 0; t < ms; t += 100) {
      plat::testclock::Advance(100);
      link->OnPacketTimerTick();
      if ((tick_ += 100) % 200 == 0) s.Tick();
    }
  }
  // Settings sentences that reached the receiver since mark.
  std::vector<std::string> SettingsSince(std::size_t mark) const {
    std::vector<std::string> out;
    for (std::size_t i = mark; i < rx->Lines().size(); ++i)
      if (rx->Lines()[i].rfind("$PKLBS", 0) == 0) out.push_back(rx->Lines()[i]);
    return out;
  }
  std::size_t Mark() const { return rx->Lines().size(); }

  bool ok = false;
  std::unique_ptr<rxsim::Receiver> rx;
  rxsim::SettingsModule* settings = nullptr;
  LinkControlHost linkHost;
  SettingsTestHost host;
  std::shared_ptr<ScriptPort::State> state;
  std::unique_ptr<C_LinkControl> link;

 private:
  int tick_ = 0;
};
