#pragma once
// Scratch trees and small file helpers for the Drelk engine tests.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Files.h"

namespace batchtest {

namespace fs = std::filesystem;

inline fs::path FreshDir(const std::string& tag) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  fs::path d = fs::temp_directory_path() /
               ("drelk_" + tag + "_" + std::to_string(::getpid()) + "_" + (info ? info->name() : "x"));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

inline void WriteBytes(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const fs::path& p) {
  std::string s;
  plat::ReadWholeFile(p, s);
  return s;
}

// The filing and command records (and their temporaries) in a scratch directory.
inline std::vector<std::string> RecordsIn(const fs::path& scratch) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(scratch, ec)) {
    const std::string n = e.path().filename().string();
    if (n.find("Filing.") != std::string::npos || n.find("Postcmds.") != std::string::npos) out.push_back(n);
  }
  return out;
}

inline bool RecordsLeft(const fs::path& scratch, const char* kind) {
  for (const std::string& n : RecordsIn(scratch))
    if (n.find(kind) != std::string::npos) return true;
  return false;
}

}  // namespace batchtest
