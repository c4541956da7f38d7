#pragma once
// A simulated Hayes modem: AT commands answered OK or ERROR, ATD answered after a delay
// with the next scripted result (BUSY, NO CARRIER, CONNECT <speed> ...), then every byte
// passed through to the simulated receiver behind it until the "+++" escape (with its
// guard times) or a hang-up. Byte-in, byte-out with the time passed in; the modemsim
// program puts it on a pseudo-terminal.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sim/rxsim/Rxsim.h"

namespace modemsim {

struct Config {
  int dialDelayMs = 2000;      // from the dial command's CR to the result
  int guardMs = 1000;          // silence before and after "+++"
  int responseDelayMs = 20;    // from a command's CR to its answer
  std::vector<std::string> results{"CONNECT 9600"};  // one per ATD; the last repeats
};

struct Logged {
  std::int64_t ms;
  bool fromPc;  // false: the modem's own output
  std::string bytes;
};

class Modem {
 public:
  Modem(Config config, rxsim::Receiver* behind);

  void Receive(const void* bytes, std::size_t n, std::int64_t nowMs);
  void TakeOutput(std::int64_t nowMs, std::string& out);

  bool Connected() const { return connected_; }
  bool OnlineData() const { return connected_ && !commandMode_; }
  int Dials() const { return dials_; }
  int HangUps() const { return hangups_; }
  const std::vector<std::string>& Commands() const { return commands_; }
  const std::vector<Logged>& Log() const { return log_; }
  // Dropping DTR hangs a connected modem up (as &D2 asks).
  void DtrDropped(std::int64_t nowMs);

 private:
  void Command(const std::string& line, std::int64_t nowMs);
  void Say(const std::string& text, std::int64_t atMs);
  void HangUp();
  void CheckEscape(std::int64_t nowMs);

  Config config_;
  rxsim::Receiver* rx_;
  std::string line_;
  bool echo_ = true;
  bool connected_ = false;
  bool commandMode_ = true;
  std::size_t nextResult_ = 0;
  bool dialPending_ = false;
  std::int64_t dialDueMs_ = 0;
  std::string dialResult_;
  int dials_ = 0;
  int hangups_ = 0;
  // The escape: the time of the last data byte and how many '+' followed it.
  std::int64_t lastDataMs_ = 0;
  int plusCount_ = 0;
  std::int64_t plusEndMs_ = 0;
  std::deque<std::pair<std::int64_t, std::string>> out_;
  std::vector<std::string> commands_;
  std::vector<Logged> log_;
};

}  // namespace modemsim
