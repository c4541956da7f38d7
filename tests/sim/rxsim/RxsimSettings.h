#pragma once
// The receiver's settings store: every value the settings dialogs read and write. Settings
// sentences are applied when their checksum is right and their values in range (else NAK);
// queries are answered with what the store holds.
#include <string>

#include "link/Rxdecrecs.h"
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
  // Project: the INF text fields, the antenna measurements (ANT) and the site (SIT).
  std::string site = "SITE";
  char sessionCode = 'A';
  std::string rcvrSerial = "123", antSerial = "456", monthDay = "0615", operatorId = "OPR";
  std::string userCode = "COMMENT";
  double antHeight = 0;
  double slant = 1.5, radius = 0.1, vertOffset = 0.05, azimuth = 0, distance = 0;
  // Satellite tracking: 'N' tracked, 'F' excluded, 'D' excluded by the receiver.
  std::string svModes = std::string(32, 'N');
};

class SettingsModule : public Module {
 public:
  SettingsStore store;
  // Applied after each accepted sentence: a receiver that changes what it was given.
  std::function<void(SettingsStore&)> afterApply;
  // The fixed position last set by POS (RTL answers it); afterPos may change it first.
  // Answered here only when no sky scene answers RTL first.
  RtlReplyRec fixed{48.1173, 11.5166666667, 545.4, 0, 'N', 0, 'A', 0, 30.0, 5};
  std::function<void(RtlReplyRec&)> afterPos;

  bool OnSentence(Receiver& rx, const Sentence& s, std::int64_t nowMs) override;
  bool OnCommand(Receiver& rx, const std::string& word, std::istream& in) override;

 private:
  bool Apply(const Sentence& s);
  bool ApplyPos(Receiver& rx, const Sentence& s);
  bool Answer(Receiver& rx, const Sentence& s, std::int64_t nowMs);
};

}  // namespace rxsim
