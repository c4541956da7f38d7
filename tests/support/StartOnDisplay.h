#pragma once
// A program started as the operator starts it, on a test's own display: in its directory,
// its standard error in dir/stderr.txt, ended with the test.
#include <filesystem>
#include <string>

#include "platform/Process.h"
#include "support/Xdisplay.h"

namespace testsupport {

// Its main window once shown (0 when none came within the limit); err gets why the start
// itself failed.
inline XDisplay::Window StartOnDisplay(XDisplay& x, plat::ChildProcess& p, const std::filesystem::path& dir,
                                       const std::string& program, const std::string& title, std::string* err) {
  OnDisplay on(x);
  plat::SpawnRequest r;
  r.argv = {(dir / program).string()};
  r.workingDir = dir;
  r.stderrPath = dir / "stderr.txt";
  r.endWithParent = true;
  if (!p.Start(r, err)) return 0;
  return x.WaitForWindow(p.Pid(), title, 20000);
}

}  // namespace testsupport

namespace testsupport {

// A window the program opens over its own at its start, ended by Escape as the operator ends
// it (an Escape pressed while the program still sets the window up may be lost: pressed
// again). False when it did not open or did not end.
inline bool EndStartWindow(XDisplay& x, pid_t pid, const std::string& title) {
  const XDisplay::Window w = x.WaitForWindow(pid, title, 10000);
  if (!w) return false;
  for (int press = 0; press < 3; ++press) {
    if (!x.Activate(w) || !x.Key("Escape")) return false;
    if (x.WaitUntil([&] { return !x.Mapped(w); }, 2000)) return true;
  }
  return false;
}

}  // namespace testsupport
