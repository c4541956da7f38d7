#pragma once
// The link windows' host for tests: a real link control on the in-process simulated
// receiver (manual clock), the two lists, and a command-line job that records its steps.
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>

#include "link/Linkctl.h"
#include "link/SimPort.h"
#include "link/ui/Linkhost.h"
#include "sim/rxsim/Bytelog.h"

struct TestLinkHost : linkwin::Host {
  explicit TestLinkHost(CommPortFactory factory) : link(nullptr, std::move(factory)) {
    linkwin::Install(this);
  }
  ~TestLinkHost() override { linkwin::Install(nullptr); }

  C_LinkControl* Link() override { return &link; }
  bool OpenCommPort(bool autoDetect) override {
    ++opens;
    return link.OpenCommPort(autoDetect);
  }
  bool PollReceiverBaud(bool ask, long& baud, char& letter) override {
    ++polls;
    return link.PollReceiverBaud(ask, baud, letter);
  }
  C_ModemListMgr* ModemList() override { return modems; }
  C_PhoneNumMgr* PhoneList() override { return phones; }
  bool JobRunning() override { return job; }
  void ClearJobScriptStep() override { scriptStepCleared = true; }
  void ClearJobDialStep() override { dialStepCleared = true; }
  void ClearJobSteps() override { stepsCleared = true; }
  bool RunCommandLineJob() override { return ++jobRuns, true; }
  void ReleaseTerminalWindow(QWidget* w) override { released = w; }
  void CloseMainWindow(bool) override { ++mainCloses; }

  C_LinkControl link;
  C_ModemListMgr* modems = nullptr;
  C_PhoneNumMgr* phones = nullptr;
  bool job = false, scriptStepCleared = false, dialStepCleared = false, stepsCleared = false;
  int opens = 0, polls = 0, jobRuns = 0, mainCloses = 0;
  QWidget* released = nullptr;
};

// Where the screenshot tests save their pictures: $SUITE_SHOTS, or nowhere.
inline std::string ShotPath(const char* name) {
  const char* d = std::getenv("SUITE_SHOTS");
  return d && *d ? std::string(d) + "/" + name : std::string();
}
