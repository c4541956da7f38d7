#include "sim/rxsim/Rxsim.h"

namespace rxsim {

// Each behaviour of the simulated receiver that lives in its own file adds itself here.
void AddStandardModules(Receiver& rx) { (void)rx; }

}  // namespace rxsim
