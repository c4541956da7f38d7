#pragma once
// Tolvamir awaits a receiver's answer (to a download's start, a query, a speed probe) for a
// few hundred milliseconds plus the line's turn-around time at its speed, a setting. On a busy
// machine a simulated receiver answers later: the tests stretch that setting with the patience.
#include "manager/Settings.h"
#include "support/Patience.h"

namespace testsupport {

inline void StretchTurnTime(long baud) { SetTurnTime(baud, WideMs(GetTurnTime(baud))); }

}  // namespace testsupport
