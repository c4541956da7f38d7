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
