#pragma once
// Where a program under test that shows nothing or does not end is waiting: each thread's
// state and kernel wait, what its descriptors lead to and, where gdb is installed, each
// thread's stack. Read from /proc and by attaching for a moment; the process is left running.
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/Spawn.h"

namespace testsupport {

inline std::string WhereItWaits(pid_t pid) {
  namespace fs = std::filesystem;
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  std::string out;
  const fs::path proc = "/proc/" + std::to_string(pid);
  std::error_code ec;
  try {  // the process may end meanwhile
    for (const auto& t : fs::directory_iterator(proc / "task", ec)) {
      const std::string stat = read(t.path() / "stat");  // "tid (name) state ..."
      const std::size_t open = stat.find('('), close = stat.rfind(')');
      if (open == std::string::npos || close == std::string::npos || close < open) continue;
      out += "\n  thread " + t.path().filename().string() + " " + stat.substr(open, close + 3 - open) + " waits in " +
             read(t.path() / "wchan");
    }
    for (const auto& f : fs::directory_iterator(proc / "fd", ec)) {
      std::error_code rc;
      out += "\n  fd " + f.path().filename().string() + " -> " + fs::read_symlink(f.path(), rc).string();
    }
  } catch (const fs::filesystem_error&) {
  }
  const fs::path stacks = fs::temp_directory_path() / ("stacks-" + std::to_string(::getpid()) + "-" + std::to_string(pid));
  if (SpawnAndWait({"timeout", "120", "gdb", "-p", std::to_string(pid), "-batch", "-nx", "-ex", "thread apply all bt 25"},
                   stacks.string(), true, true) == 0)
    out += "\n" + read(stacks);
  fs::remove(stacks, ec);
  return out;
}

}  // namespace testsupport
