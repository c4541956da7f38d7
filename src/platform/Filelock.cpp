#include "platform/Filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

std::optional<FileStamp> StampOf(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  FileStamp s;
  s.size = static_cast<std::uintmax_t>(st.st_size);
  s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return s;
}

bool IsFileLockFree(const std::filesystem::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);  // also drops our lock
  return free;
}

std::optional<FileTime> CreationTimeOf(const std::filesystem::path& p) {
  struct statx stx {};
  if (::statx(AT_FDCWD, p.c_str(), 0, STATX_BTIME | STATX_MTIME, &stx) != 0) return std::nullopt;
  const struct statx_timestamp& t = (stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_mtime;
  return FileTime{static_cast<std::time_t>(t.tv_sec), static_cast<int>(t.tv_nsec / 1000000)};
}

ExclusiveFileLock::ExclusiveFileLock(int fd) : fd_(fd), locked_(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {}

ExclusiveFileLock::~ExclusiveFileLock() {
  if (locked_) ::flock(fd_, LOCK_UN);
}

}  // namespace plat
