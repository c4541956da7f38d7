#pragma once
// The receiver's serial ports and the modem on one of them: SPD for a port other than the
// link's own is kept (the receiver's own port switches its line, in the core), GIS reports
// the four speeds, MDM sets and reports the modem, MDM,INI initialises it and answers later
// with "OK", "ERROR" or not at all. A bad checksum or a value out of range is NAKed.
#include <cstdint>
#include <functional>
#include <string>

#include "sim/rxsim/Rxsim.h"

namespace rxsim {

struct CommPortStore {
  bool modemOn = false;
  char modemPort = 'B';
  int modemSpeed = 5;
  int modemTypeIndex = 0;  // 0..4 as in the MDM sentence
  std::string modemState = "OFF";
  std::string modemInit = "ATZ", modemConfig = "AT&F", dataEscape = "+++", commandEscape = "ATO";
  std::string hang = "ATH0", endOfLine = "CRLF";
  // The answer to MDM,INI some time after its acknowledge: 1 "OK", 2 "ERROR", 0 none.
  int iniAnswer = 1;
  int iniDelayMs = 1500;
};

class CommPortModule : public Module {
 public:
  CommPortStore store;
  // Applied after each accepted MDM sentence: a receiver that changes what it was given.
  std::function<void(CommPortStore&)> afterApply;

  bool OnSentence(Receiver& rx, const Sentence& s, std::int64_t nowMs) override;
  void OnTick(Receiver& rx, std::int64_t nowMs) override;
  bool OnOption(const std::string& name, const std::function<std::string()>& next) override;
  bool OnCommand(Receiver& rx, const std::string& word, std::istream& in) override;

 private:
  bool ApplyMdm(const Sentence& s);
  std::int64_t iniDueMs_ = -1;
};

}  // namespace rxsim
