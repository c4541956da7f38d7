#pragma once
// The receiver's settings store: every value the settings dialogs read and write. Settings
// sentences are applied when their checksum is right and their values in range (else NAK);
// queries are answered with what the store holds.
#include <string>

#include "sim/rxsim/Rxsim.h"

namespace rxsim {

struct SettingsStore {
  // Clock.
  double extFrequency = 0;  // MHz
  char extSource = 'A';
  char extMode = 'I';  // 'I' internal, 'L' locked to the external reference
  char steering = 'N';
  // Recording.
  double recordInterval = 20.0;
  double outputInterval = 1.0;  // of the PC's port (DOI, RWO)
  int elevationMask = 10;
  int minSats = 3;
  int dataMode = 0;
  char smoothing = 'N';
  char record = 'Y';
  char ringFile = 'N';
  char unhealthy = 'N';
  char save = 'Y';
  char sessionMode = 'N';
  bool answerRwo = true;
};

class SettingsModule : public Module {
 public:
  SettingsStore store;
  // Applied after each accepted sentence: a receiver that changes what it was given.
  std::function<void(SettingsStore&)> afterApply;

  bool OnSentence(Receiver& rx, const Sentence& s, std::int64_t nowMs) override;
  bool OnCommand(Receiver& rx, const std::string& word, std::istream& in) override;

 private:
  bool Apply(const Sentence& s);
  bool Answer(Receiver& rx, const Sentence& s, std::int64_t nowMs);
};

}  // namespace rxsim
