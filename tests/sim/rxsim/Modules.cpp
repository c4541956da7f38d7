#include "sim/rxsim/Bytelog.h"
#include "sim/rxsim/Rxsim.h"

namespace rxsim {

// Each behaviour of the simulated receiver that lives in its own file adds itself here.
void AddStandardModules(Receiver& rx) {
  rx.AddModule(std::make_unique<ByteLog>());
}

}  // namespace rxsim
