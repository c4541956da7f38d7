#pragma once
// The simulated receiver's RTCM function: its settings (mode, port, station, the message
// rates, the type 16 text), the RTL, DFO and RTC replies from them, and while `$GPMSG`
// output is on and the function is a base or a rover, the `$GPMSG` echo of two message types
// per output period in turn (all twelve every six periods, which a 9600 baud line carries),
// built from the scene's station and sky.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "link/Rxdecrecs.h"
#include "sim/rxsim/Rxsim.h"
#include "sim/rxsim/Scene.h"

namespace rxsim {

struct RtcmSettings {
  int mode = 0;  // 0 off, 1 base, 2 remote
  char port = 'A';  // as the scene's RTL always said
  int stationId = 0;
  int health = 0;
  int speedCode = 5;
  int eotCode = 0;  // 0 CR/LF, 1 none, 2 CR
  char autoDiff = 'N';
  int maxAge = 30;
  int quality = 100;
  char sequence = 'N';
  std::string text = "base station text at ridge";
  // Rate by message type (18 and 19 share one, as do 20 and 21).
  std::array<int, 23> rate{};
  int resets = 0;  // RTC,INI sentences taken
};

// The twelve messages of one output period at GPS time (week, seconds), in this order:
// 1, 2, 3, 6, 9, 15, 16, 18, 19, 20, 21, 22. sequence counts the periods.
struct RtcmEcho {
  RtcmCorrectionRec t1{}, t2{}, t9{};
  RtcmStationRec t3{};
  RtcmMsgHeaderRec t6{}, t15{};
  RtcmTextRec t16{};
  RtcmPhaseRec t18{}, t20{};
  RtcmPseudorangesRec t19{}, t21{};
  RtcmStationDeltaRec t22{};
  // Without checksum and ending.
  std::string Sentence(int type) const;
  const RtcmMsgHeaderRec& Header(int type) const;
};
RtcmEcho SceneRtcmEcho(const SceneStation& st, const RtcmSettings& set, int week, double seconds,
                       int almWeek, int almToa, int sequence);

class RtcmModule : public Module {
 public:
  RtcmSettings settings;
  // The newest message sent of each type (what a test compares the windows with).
  RtcmEcho lastEcho;
  int periods = 0;

  bool OnSentence(Receiver& rx, const Sentence& s, std::int64_t nowMs) override;
  void OnTick(Receiver& rx, std::int64_t nowMs) override;
  bool OnOption(const std::string& opt, const std::function<std::string()>& next) override;

 private:
  const SceneModule* Scene(const Receiver& rx) const;
  bool Apply(const Sentence& s);
  bool quietened_ = false;
  std::int64_t nextEcho_ = -1;
};

}  // namespace rxsim
