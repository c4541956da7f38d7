#pragma once
// File locks and stamps for the "file in use" rule: a writer holds an exclusive flock
// while it writes; a reader takes a file only when that lock is free and the file's size
// and modification time have stopped moving.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>

namespace plat {

struct FileStamp {
  std::uintmax_t size = 0;
  std::int64_t mtimeNs = 0;  // modification time, ns since 1970
  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> StampOf(const std::filesystem::path& p);

// True when the file opens for reading and no other descriptor holds a flock on it.
bool IsFileLockFree(const std::filesystem::path& p);

// Birth time (seconds since 1970, UTC) and milliseconds; the modification time where the
// filesystem keeps no birth time. nullopt when the file cannot be stat'ed.
struct FileTime {
  std::time_t seconds = 0;
  int milliseconds = 0;
};
std::optional<FileTime> CreationTimeOf(const std::filesystem::path& p);

// Holds an exclusive flock on an open descriptor for as long as it lives; writers of
// files that another program picks up (downloads) take one while they write.
class ExclusiveFileLock {
 public:
  explicit ExclusiveFileLock(int fd);
  ~ExclusiveFileLock();
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;
  bool Locked() const { return locked_; }

 private:
  int fd_;
  bool locked_;
};

}  // namespace plat
