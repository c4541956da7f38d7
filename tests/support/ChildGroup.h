#pragma once
// Signals the process group a child of the test leads (the child and what it started).
#include <signal.h>

#include "platform/Process.h"

namespace testsupport {

// Only while the child is ours and not yet collected: a collected pid is soon another
// program's on a busy machine (pids wrap within seconds), and a child that never started
// has pid -1, whose group would be process 1. True when the signal went.
inline bool SignalGroup(const plat::ChildProcess& leader, int sig) {
  return leader.Running() && leader.Pid() > 0 && ::kill(-leader.Pid(), sig) == 0;
}

}  // namespace testsupport
