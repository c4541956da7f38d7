#pragma once
// The simulators' pseudo-terminal and its ports/COMn link.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Serial.h"

namespace simlink {

struct SimPty {
  int master = -1;
  int keep = -1;  // our descriptor of the slave
  std::string slave;
};

// Opens a pseudo-terminal and holds its slave open, so the pair stays alive while the
// program under test reopens it. With a link path, the link names our own descriptor of
// the slave, not /dev/pts/N: a killed simulator leaves a link that no longer opens, whereas
// its pts number soon belongs to another pseudo-terminal, which a program still holding the
// old link would open and lock. Errors go to standard error under the program's name.
inline bool OpenLinked(const char* program, const std::string& linkPath, SimPty& p) {
  std::string error;
  if (!plat::OpenPseudoTerminal(p.master, p.slave, &error)) {
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    return false;
  }
  p.keep = ::open(p.slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (linkPath.empty()) return true;
  const std::string target =
      p.keep >= 0 ? "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(p.keep) : p.slave;
  ::unlink(linkPath.c_str());
  if (::symlink(target.c_str(), linkPath.c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot link %s: %s\n", program, linkPath.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace simlink
