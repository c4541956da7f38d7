#include "sim/rxsim/Bytelog.h"
#include "sim/rxsim/Rxsim.h"
#include "sim/rxsim/RxsimSettings.h"
#include "sim/rxsim/Scene.h"

namespace rxsim {

// Each behaviour of the simulated receiver that lives in its own file adds itself here.
void AddStandardModules(Receiver& rx) {
  rx.AddModule(std::make_unique<ByteLog>());
  rx.AddModule(std::make_unique<SceneModule>());
  rx.AddModule(std::make_unique<SettingsModule>());
}

}  // namespace rxsim
