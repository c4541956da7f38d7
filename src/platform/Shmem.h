#pragma once
// Named shared memory and semaphores between copies of one program of one user, and the
// lock that makes one copy the master. Every name carries the user id, every object is
// created 0600, and an object that another user owns (or that others may open) is refused
// and reported as foreign, so that the caller can move on to another name: the names live
// in a directory everybody may write, and another user may create one of them first.
#include <cstddef>
#include <cstdint>
#include <semaphore.h>
#include <string>
#include <string_view>

namespace plat {

// "/" + name + "." + uid: the name of a POSIX object of this user.
std::string PerUserObjectName(std::string_view name);
// Names usable for such objects: 1..32 characters of [A-Za-z0-9_-].
bool IsObjectNameSafe(std::string_view name);

class SharedMemory {
 public:
  SharedMemory() = default;
  ~SharedMemory() { Close(); }
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Creates or opens the object (name as given, e.g. from PerUserObjectName), makes it at
  // least size bytes and maps it read-write. False with *error set on any failure, also
  // when the object belongs to another user or is open to group or others.
  bool Open(const std::string& name, std::size_t size, std::string* error = nullptr,
            bool* foreign = nullptr);
  void Close();
  // True when no other descriptor uses the object; until Close nobody else can then start
  // to use it, so its name (and what belongs with it) can be removed safely.
  bool LastUser();
  // Removes the name; the mapping stays valid until Close.
  void Unlink();
  std::uint8_t* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  bool IsOpen() const { return data_ != nullptr; }
  // The master lock: an exclusive flock on the object, freed by the kernel when the
  // holder dies. False when another descriptor holds it.
  bool TryLockExclusive();
  void Unlock();
  bool Locked() const { return locked_; }

 private:
  bool OpenOnce(const std::string& name, std::size_t size, std::string* error, bool* foreign);
  std::string name_;
  int fd_ = -1;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool locked_ = false;
};

// A named semaphore used as a mutex between processes (count 1).
class NamedSemaphore {
 public:
  NamedSemaphore() = default;
  ~NamedSemaphore() { Close(); }
  NamedSemaphore(const NamedSemaphore&) = delete;
  NamedSemaphore& operator=(const NamedSemaphore&) = delete;

  // Removes any semaphore of that name (a stale one may be held by a dead process) and
  // creates a fresh one, 0600, count 1.
  bool Create(const std::string& name, std::string* error = nullptr, bool* foreign = nullptr);
  // Opens an existing one; refused when it belongs to another user or others may open it.
  bool Open(const std::string& name, std::string* error = nullptr, bool* foreign = nullptr);
  void Close();
  bool IsOpen() const { return sem_ != nullptr; }
  // Waits at most timeoutMs; false when the time is up.
  bool Wait(int timeoutMs);
  void Post();
  static void Unlink(const std::string& name);

 private:
  sem_t* sem_ = nullptr;
};

// True when an object of that name exists and is not this user's private one (another
// user's, or open to group or others): such a name must not be used.
bool SharedMemoryForeign(const std::string& name);
bool SemaphoreForeign(const std::string& name);

// The system's allocation granularity for mapping views (the page size).
std::size_t MapGranularity();

}  // namespace plat
