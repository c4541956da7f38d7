#pragma once
// The settings link for the communication port dialog: the receiver's ports and modem, a
// host that reopens the PC port as the main window does, and another receiver model on
// request.
#include <string>

#include "SettingsFixture.h"
#include "sim/rxsim/RxsimCommPort.h"

struct ReopenHost : SettingsTestHost {
  int reopened = 0;
  bool ReopenCommPort() override {
    ++reopened;
    return link && link->OpenCommPort(false);
  }
};

struct CommLink {
  explicit CommLink(const std::string& model = "RK") {
    if (model != "RK") {
      sim.rx->config().modelField = model;
      sim.link->OpenCommPort(false);  // identified again as that model
    }
    auto m = std::make_unique<rxsim::CommPortModule>();
    comm = m.get();
    sim.rx->AddModule(std::move(m));
    host.link = sim.link.get();
    rcvrhost::Install(&host);
  }
  ~CommLink() { rcvrhost::Install(&sim.host); }
  SettingsLink sim;
  ReopenHost host;
  rxsim::CommPortModule* comm = nullptr;
};
