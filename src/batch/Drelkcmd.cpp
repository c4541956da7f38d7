#include "batch/Drelkcmd.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

namespace {

bool SetPolicy(int policy) {
  sched_param p{};
  p.sched_priority = 0;
  return ::sched_setscheduler(0, policy, &p) == 0;
}

// Without CAP_SYS_NICE or room in RLIMIT_NICE, Linux lets a process into the idle class but
// not out of it, and every cycle and child would then run idle for good. A child finds out
// once whether the way back is open.
bool CanLeaveIdleScheduling() {
  static const bool can = [] {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(SetPolicy(SCHED_IDLE) && SetPolicy(SCHED_OTHER) ? 0 : 1);
    if (pid < 0) return false;
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
  }();
  return can;
}

}  // namespace

bool SetIdleScheduling(bool idle) {
  if (idle && !CanLeaveIdleScheduling()) return false;
  return SetPolicy(idle ? SCHED_IDLE : SCHED_OTHER);
}

}  // namespace drelk
