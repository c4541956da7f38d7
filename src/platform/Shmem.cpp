#include "platform/Shmem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace plat {
namespace {

bool SetError(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

bool OwnedPrivately(const struct stat& st, std::string* error, const std::string& name) {
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    if (error) *error = name + " belongs to another user or is open to others";
    return false;
  }
  return true;
}

// Every user of an object holds a shared record lock on its first byte (an open-file-
// description lock, apart from the flock of the master lock), so that the last one to
// leave can tell it is the last.
bool UseLock(int fd, short type, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

std::string PerUserObjectName(std::string_view name) {
  return "/" + std::string(name) + "." + std::to_string(::geteuid());
}

bool IsObjectNameSafe(std::string_view name) {
  if (name.empty() || name.size() > 32) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '-'))
      return false;
  return true;
}

std::size_t MapGranularity() {
  const long p = ::sysconf(_SC_PAGESIZE);
  return p > 0 ? static_cast<std::size_t>(p) : 4096;
}

static std::string SemaphoreFile(const std::string& name) {
  // glibc keeps a named semaphore as /dev/shm/sem.<name without the slash>.
  return "/dev/shm/sem." + name.substr(name.empty() || name[0] != '/' ? 0 : 1);
}

bool SharedMemoryForeign(const std::string& name) {
  struct stat st {};
  const std::string file = "/dev/shm" + (name.empty() || name[0] != '/' ? "/" + name : name);
  if (::lstat(file.c_str(), &st) != 0) return false;
  return !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0;
}

bool SemaphoreForeign(const std::string& name) {
  struct stat st {};
  if (::lstat(SemaphoreFile(name).c_str(), &st) != 0) return false;
  return !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0;
}

bool SharedMemory::Open(const std::string& name, std::size_t size, std::string* error, bool* foreign) {
  // The last user of an object may be removing it meanwhile: an object opened just before
  // it went is left for the one made anew under the name.
  for (int tries = 0; tries < 8; ++tries) {
    if (!OpenOnce(name, size, error, foreign)) return false;
    struct stat mine {}, named {};
    if (UseLock(fd_, F_RDLCK, true) && ::fstat(fd_, &mine) == 0 &&
        ::stat(("/dev/shm" + name).c_str(), &named) == 0 && mine.st_ino == named.st_ino)
      return true;
    Close();
  }
  if (error) *error = "shm_open " + name + ": the object was removed each time it was opened";
  return false;
}

bool SharedMemory::LastUser() { return fd_ >= 0 && UseLock(fd_, F_WRLCK, false); }

void SharedMemory::Unlink() {
  if (fd_ >= 0) ::shm_unlink(name_.c_str());
}

bool SharedMemory::OpenOnce(const std::string& name, std::size_t size, std::string* error, bool* foreign) {
  Close();
  if (foreign) *foreign = false;
  // Created here (O_EXCL), or an existing one that must prove to be ours and private.
  int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);
  } else if (errno == EEXIST) {
    fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0) {
      if (foreign && (errno == EACCES || errno == ELOOP || errno == EPERM)) *foreign = true;
      return SetError(error, "shm_open " + name);
    }
  } else {
    return SetError(error, "shm_open " + name);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    SetError(error, "fstat " + name);
    ::close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode) || !OwnedPrivately(st, error, name)) {
    if (foreign) *foreign = true;
    ::close(fd);
    return false;
  }
  if (static_cast<std::size_t>(st.st_size) < size && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    SetError(error, "ftruncate " + name);
    ::close(fd);
    return false;
  }
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    SetError(error, "mmap " + name);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  data_ = static_cast<std::uint8_t*>(p);
  size_ = size;
  name_ = name;
  return true;
}

void SharedMemory::Close() {
  Unlock();
  if (data_) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool SharedMemory::TryLockExclusive() {
  if (fd_ < 0) return false;
  if (locked_) return true;
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  locked_ = true;
  return true;
}

void SharedMemory::Unlock() {
  if (locked_ && fd_ >= 0) ::flock(fd_, LOCK_UN);
  locked_ = false;
}

bool NamedSemaphore::Create(const std::string& name, std::string* error, bool* foreign) {
  Close();
  if (foreign) *foreign = false;
  // Only our own may be replaced; another user's stays, and the name is not ours to use.
  if (SemaphoreForeign(name)) {
    if (foreign) *foreign = true;
    if (error) *error = name + " belongs to another user or is open to others";
    return false;
  }
  ::sem_unlink(name.c_str());
  const mode_t old = ::umask(077);
  sem_t* s = ::sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 1);
  ::umask(old);
  if (s == SEM_FAILED) {
    if (foreign && errno == EEXIST) *foreign = true;
    return SetError(error, "sem_open " + name);
  }
  sem_ = s;
  return true;
}

bool NamedSemaphore::Open(const std::string& name, std::string* error, bool* foreign) {
  Close();
  if (foreign) *foreign = false;
  struct stat st {};
  const std::string file = SemaphoreFile(name);
  if (::lstat(file.c_str(), &st) != 0) return SetError(error, "stat " + file);
  if (!S_ISREG(st.st_mode) || !OwnedPrivately(st, error, name)) {
    if (foreign) *foreign = true;
    return false;
  }
  sem_t* s = ::sem_open(name.c_str(), 0);
  if (s == SEM_FAILED) return SetError(error, "sem_open " + name);
  sem_ = s;
  return true;
}

void NamedSemaphore::Close() {
  if (sem_) ::sem_close(sem_);
  sem_ = nullptr;
}

bool NamedSemaphore::Wait(int timeoutMs) {
  if (!sem_) return false;
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  ts.tv_sec += timeoutMs / 1000;
  ts.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  for (;;) {
    if (::sem_timedwait(sem_, &ts) == 0) return true;
    if (errno != EINTR) return false;
  }
}

void NamedSemaphore::Post() {
  if (sem_) ::sem_post(sem_);
}

void NamedSemaphore::Unlink(const std::string& name) { ::sem_unlink(name.c_str()); }

}  // namespace plat
