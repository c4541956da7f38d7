#pragma once
// Drelk's command line and its single-instance lock.
#include <filesystem>
#include <string>
#include <vector>

namespace drelk {

struct DrelkCommandLine {
  bool ok = true;
  long startDelayMs = 0;  // -d <ms>: wait, then start processing; 0 when absent
};

// Option letters follow a '-' and are read one by one in upper case; 'D' takes the next
// argument as "%ld" greater than 0. Any other letter, a letter without '-', or a missing,
// unreadable or non-positive wait is an error.
DrelkCommandLine ParseDrelkCommandLine(const std::vector<std::string>& args);

// The usage text of the command-line help window (exeName with its extension).
std::string DrelkUsageText(const std::string& exeName);

// One Drelk per system and user, wherever its program directory: an exclusive flock on a
// lock file in a directory of the user's own below /tmp (DRELK_LOCK_DIR names another
// one, for tests), taken first thing in main and released by the kernel when the process
// ends. The lock file is the only file a second copy touches.
class SingleInstanceLock {
 public:
  enum class Result { Acquired, AlreadyRunning, Failed };
  SingleInstanceLock() = default;
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
  Result Acquire(const std::filesystem::path& lockPath, std::string* error = nullptr);
  void Release();

 private:
  int fd_ = -1;
};

// The lock file of SingleInstanceLock; empty with *error set when its directory is not
// the user's own (created 0700 when missing; never through a symbolic link).
std::filesystem::path SystemLockPath(std::string* error = nullptr);

// The time stamp of Drelk's log lines: local date and 24-hour time to the millisecond,
// "2026-12-15 22:31:10.123".
std::string DrelkLogStamp();

// Idle (between cycles) or normal scheduling of this process. False when the system
// refuses (the normal class cannot always be regained once given up).
bool SetIdleScheduling(bool idle);

}  // namespace drelk
