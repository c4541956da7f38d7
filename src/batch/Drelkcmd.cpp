#include "batch/Drelkcmd.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/Cfgfile.h"

namespace drelk {

DrelkCommandLine ParseDrelkCommandLine(const std::vector<std::string>& args) {
  DrelkCommandLine r;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.empty() || a[0] != '-' || a.size() < 2) {
      r.ok = false;
      return r;
    }
    for (std::size_t k = 1; k < a.size(); ++k) {
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(a[k])));
      if (c != 'D' || i + 1 >= args.size()) {
        r.ok = false;
        return r;
      }
      ConfigScan scan(args[++i]);
      long ms = 0;
      if (!scan.Int(ms) || ms <= 0) {
        r.ok = false;
        return r;
      }
      r.startDelayMs = ms;
    }
  }
  return r;
}

std::string DrelkUsageText(const std::string& exeName) {
  return "Program Usage:\r\n      " + exeName + " [option_list secondary_args]\r\n  Example 1:  " +
         exeName + " -d 30000\r\n" +  // each part is a line of the help window
         "                   Here, DRELK has been instructed to wait 30 seconds before starting.\r\n"
         "                   After starting DRELK will automatically begin processing.";
}

std::filesystem::path SystemLockPath(std::string* error) {
  const char* env = std::getenv("DRELK_LOCK_DIR");
  const std::filesystem::path dir =
      env && *env ? std::filesystem::path(env) : std::filesystem::path("/tmp") / ("Drelk-" + std::to_string(::geteuid()));
  ::mkdir(dir.c_str(), 0700);
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 0022) != 0) {
    if (error) *error = dir.string() + " is not a directory of this user's own";
    return {};
  }
  return dir / "Drelk.lock";
}

SingleInstanceLock::~SingleInstanceLock() { Release(); }

SingleInstanceLock::Result SingleInstanceLock::Acquire(const std::filesystem::path& lockPath,
                                                       std::string* error) {
  Release();
  if (lockPath.empty()) return Result::Failed;
  fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    if (error) *error = lockPath.string() + ": " + std::strerror(errno);
    return Result::Failed;
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return Result::Acquired;
  const int err = errno;
  ::close(fd_);
  fd_ = -1;
  if (err == EWOULDBLOCK) return Result::AlreadyRunning;
  if (error) *error = lockPath.string() + ": " + std::strerror(err);
  return Result::Failed;
}

void SingleInstanceLock::Release() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

std::string DrelkLogStamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const long ms = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm {};
  ::localtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03ld", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  return buf;
}

bool SetIdleScheduling(bool idle) {
  sched_param p{};
  p.sched_priority = 0;
  return ::sched_setscheduler(0, idle ? SCHED_IDLE : SCHED_OTHER, &p) == 0;
}

}  // namespace drelk
