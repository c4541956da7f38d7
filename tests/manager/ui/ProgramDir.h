#pragma once
// A Tolvamir of a window test's own: its directory beside the build's programs (so that a
// hard link works, and its settings file and ports/ are the test's), and the settings of a
// COM1 pseudo-terminal line at 115200 baud.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>

namespace testsupport {

// <build>/test-scratch/<prefix>-<pid>-<test name>
inline std::filesystem::path ProgramScratch(const std::string& prefix) {
  return std::filesystem::path(SUITE_BIN_DIR).parent_path() / "test-scratch" /
         (prefix + "-" + std::to_string(::getpid()) + "-" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// A fresh program directory: Tolvamir, its ports, its data folder and the given folders.
inline void MakeProgramDir(const std::filesystem::path& dir, std::initializer_list<const char*> more = {}) {
  namespace fs = std::filesystem;
  const fs::path bin = SUITE_BIN_DIR;
  fs::remove_all(dir);
  for (const char* d : {"ports", "Data"}) fs::create_directories(dir / d);
  for (const char* d : more) fs::create_directories(dir / d);
  std::error_code ec;
  fs::create_hard_link(bin / "Tolvamir", dir / "Tolvamir", ec);
  if (ec) fs::copy_file(bin / "Tolvamir", dir / "Tolvamir");
}

// COM1 at 115200 baud without the handshake lines a pseudo-terminal lacks, the line's last
// turn-around time turnMs, no receiver detection and downloads kept as U-files; the [MISC]
// section stays open for the test's own lines.
inline std::string LineIni(const std::filesystem::path& dir, long turnMs) {
  std::ostringstream s;
  s << "[COMMS]\nPORT=0,115200,N,8,O\nUSE_RTSCTS_HS=No\nUSE_DTRDSR_HS=No\n"
    << "TURN_TIMES=3000,1050,1000,950,900,800,700,600,500," << turnMs << "\n\n"
    << "[WINDOWS]\nMAINWIN=0,40,30,700,480\n\n[MISC]\nJUST_INSTALLED=No\n"
    << "OUTPUT_PATH=" << (dir / "Data").string() << "\nAUTO_DTCT_RCVR=No\nAUTO_DECOMPRESS=No\n";
  return s.str();
}

}  // namespace testsupport
