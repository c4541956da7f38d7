#pragma once
// One consistent sky for the simulated receiver: a station and a GPS almanac, with the
// satellites where that almanac puts them at the receiver's time. Status replies (POS, RTL,
// CHS, SVI, DAL) are answered from it. The orbit is computed here on its own, so that tests
// of the suite's predictor compare two independent computations.
#include <cstdint>
#include <string>
#include <vector>

#include "link/Rxdecrecs.h"
#include "sim/rxsim/Rxsim.h"

namespace rxsim {

struct SceneStation {
  double latitude = 48.1173, longitude = 11.5166667, height = 545.4;
};

// The constellation: 31 satellites in six planes, reference week and time given.
DalReplyRec SceneAlmanac(int prn, int week, int toa);
bool SceneHasSatellite(int prn);

struct SkyPosition {
  int prn;
  double azimuth, elevation;
};
// Every satellite above the horizon at GPS time (week, seconds).
std::vector<SkyPosition> SceneSky(const SceneStation& st, int week, double seconds, int almWeek,
                                  int almToa);

class SceneModule : public Module {
 public:
  SceneStation station;
  int almWeek = 0;  // 0: the week of the receiver's clock at the first query
  int almToa = 319488;
  // The receiver's GPS time; unset: the PC's clock taken as GPS time.
  bool fixedTime = false;
  int week = 0;
  double seconds = 0;

  bool OnSentence(Receiver& rx, const Sentence& s, std::int64_t nowMs) override;
  bool OnOption(const std::string& opt, const std::function<std::string()>& next) override;

  void Now(int& w, double& s) const;
};

}  // namespace rxsim
