#pragma once
// The receiver's session programme, resets and network configuration: SSN answered in
// letters (24 sessions) or blocks of twelve (96), SES/INI/LPC/EPC sentences acknowledged,
// refused or ignored as scripted, the carrier dropped on request, and the network settings
// answered with the ETHERNET= block.
#include <array>
#include <functional>
#include <map>
#include <string>

#include "sim/rxsim/Rxsim.h"

namespace rxsim {

struct SimSession {
  char enabled = 'N';  // 'Y', 'N'; 'A' while it records
  int start = 0, end = 0;  // seconds of day; end is the last second recorded
  double interval = 20.0;
  int mask = 10, minSats = 3, mode = 0;
  char smoothing = 'N';
};

struct SimNetwork {
  std::string ip = "192.168.1.20", gateway = "192.168.1.1", network = "255.255.255.0",
              broadcast = "192.168.1.255", dns1 = "192.168.1.1", dns2 = "192.168.1.2",
              hostName = "rx1", smtp = "mail.example";
  bool saved = false;
  int restarts = 0;
};

class SessionsModule : public Module {
 public:
  SessionsModule();
  int sessionCount = 24;  // 24 or 96
  char mode = 'N';
  int refDay = 1;
  int offset = 0;
  std::array<SimSession, 100> sessions{};
  bool lpcOn = false;
  char modemPort = 'B';
  std::string modemState = "ON";
  SimNetwork net;
  std::vector<std::string> ini;  // INI sentences taken
  // How a setting is answered, by its code ("SES", "INI", "LPC", "EPC,NET,IP", ...):
  // 'A' acknowledge (the default), 'N' refuse, 'S' stay silent.
  std::map<std::string, char> answer;
  // The setting after which the line's carrier drops (the receiver restarts); the hook is
  // the line that carries it.
  std::string dropCarrierAfter;
  std::function<void()> dropCarrier;
  // Session indexes whose SSN block goes unanswered.
  std::map<int, bool> silentBlocks;

  bool OnSentence(Receiver& rx, const Sentence& s, std::int64_t nowMs) override;
  bool OnCommand(Receiver& rx, const std::string& word, std::istream& in) override;

 private:
  char Scripted(const std::string& key) const;
  void Settle(Receiver& rx, const std::string& key, bool valid, std::int64_t nowMs);
  void AnswerSsn(Receiver& rx, const Sentence& s, std::int64_t nowMs);
};

}  // namespace rxsim
