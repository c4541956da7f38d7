#pragma once
// File and clock helpers shared by the tests of the common units and the manager.
#include <stdlib.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Files.h"

namespace testutil {

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
 public:
  explicit TempDir(const char* stem = "suite") {
    std::string t = (std::filesystem::temp_directory_path() / (std::string(stem) + "XXXXXX")).string();
    dir_ = ::mkdtemp(t.data());
  }
  ~TempDir() { std::filesystem::remove_all(dir_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

inline std::string ReadFile(const std::filesystem::path& p) {
  std::string s;
  plat::ReadWholeFile(p, s);
  return s;
}

inline void WriteFile(const std::filesystem::path& p, const std::string& s) {
  std::ofstream f(p, std::ios::binary);
  f << s;
}

// The wall time whose local calendar reading is the one given.
inline std::time_t LocalWall(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

}  // namespace testutil
