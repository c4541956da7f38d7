#include "platform/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace plat {
namespace {
void SetError(std::string* error, const std::string& what) {
  if (error) *error = what;
}

std::string ErrnoText(const std::string& what, const fs::path& p) {
  return what + " " + p.string() + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

void SyncDirOf(const fs::path& p) {
  fs::path dir = p.parent_path();
  if (dir.empty()) dir = ".";
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Temporary file in the target's directory, so the final rename stays on one filesystem.
int OpenTempBeside(const fs::path& target, std::string& tmpName) {
  fs::path dir = target.parent_path();
  std::string templ = (dir.empty() ? fs::path(".") : dir).string() + "/." +
                      target.filename().string() + ".tmpXXXXXX";
  std::string buf = templ;
  int fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd >= 0) tmpName = buf;
  return fd;
}
}  // namespace

std::optional<fs::path> KeepAside(const fs::path& target) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return fs::path();
    return std::nullopt;
  }
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return std::nullopt;
  }
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    // No longer than the temporary names beside it, so that it fits wherever they did.
    std::string name = "." + target.filename().string() + ".";
    for (int i = 0; i < 6; ++i) name.push_back(kChars[rng() % (sizeof kChars - 1)]);
    const fs::path aside = dir / name;
    if (::link(target.c_str(), aside.c_str()) == 0) return aside;
    if (errno == EEXIST) continue;
    struct stat taken {};
    if (::lstat(aside.c_str(), &taken) == 0) continue;
    if (::rename(target.c_str(), aside.c_str()) == 0) return aside;
    return std::nullopt;
  }
  errno = EEXIST;
  return std::nullopt;
}

void PutBack(const fs::path& aside, const fs::path& target) {
  if (aside.empty()) return;
  struct stat st {};
  // A second name of a file still at target is only dropped.
  if (::lstat(target.c_str(), &st) == 0)
    ::unlink(aside.c_str());
  else
    ::rename(aside.c_str(), target.c_str());
}

bool IsDirectory(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}

bool IsRegularFile(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}

bool PathExists(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::exists(p, ec);
}

std::optional<std::uintmax_t> FileSize(const fs::path& p) {
  std::error_code ec;
  auto s = fs::file_size(p, ec);
  if (ec) return std::nullopt;
  return s;
}

std::optional<DiskSpace> DiskSpaceOf(const fs::path& p) {
  struct statvfs st {};
  if (::statvfs(p.c_str(), &st) != 0) return std::nullopt;
  DiskSpace d;
  d.totalBytes = static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize;
  d.freeBytes = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
  return d;
}

bool ReadWholeFile(const fs::path& p, std::string& out, std::string* error) {
  out.clear();
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, ErrnoText("cannot open", p));
    return false;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetError(error, ErrnoText("cannot read", p));
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

bool AtomicReplaceFile(const fs::path& p, std::string_view content, std::string* error,
                       unsigned newMode) {
  std::string tmp;
  int fd = OpenTempBeside(p, tmp);
  if (fd < 0) {
    SetError(error, ErrnoText("cannot create a temporary file for", p));
    return false;
  }
  struct stat st {};
  mode_t mode = static_cast<mode_t>(newMode);
  if (::stat(p.c_str(), &st) == 0) mode = st.st_mode & 07777;
  ::fchmod(fd, mode);
  if (!WriteAll(fd, content.data(), content.size()) || ::fsync(fd) != 0) {
    SetError(error, ErrnoText("cannot write", p));
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  }
  if (::close(fd) != 0) {
    SetError(error, ErrnoText("cannot write", p));
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), p.c_str()) != 0) {
    SetError(error, ErrnoText("cannot replace", p));
    ::unlink(tmp.c_str());
    return false;
  }
  SyncDirOf(p);
  return true;
}

bool CopyFileSafely(const fs::path& from, const fs::path& to, std::string* error) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    SetError(error, ErrnoText("cannot open", from));
    return false;
  }
  std::string tmp;
  int out = OpenTempBeside(to, tmp);
  if (out < 0) {
    SetError(error, ErrnoText("cannot create a temporary file for", to));
    ::close(in);
    return false;
  }
  struct stat st {};
  if (::fstat(in, &st) == 0) ::fchmod(out, st.st_mode & 07777);
  char buf[1 << 16];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out, buf, static_cast<std::size_t>(n))) {
      ok = false;
      break;
    }
  }
  ::close(in);
  if (ok && ::fsync(out) != 0) ok = false;
  if (::close(out) != 0) ok = false;
  if (!ok) {
    SetError(error, ErrnoText("cannot copy to", to));
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), to.c_str()) != 0) {
    SetError(error, ErrnoText("cannot replace", to));
    ::unlink(tmp.c_str());
    return false;
  }
  SyncDirOf(to);
  return true;
}

bool MoveFile(const fs::path& from, const fs::path& to, std::string* error) {
  if (::rename(from.c_str(), to.c_str()) == 0) {
    SyncDirOf(to);
    return true;
  }
  if (errno != EXDEV) {
    SetError(error, ErrnoText("cannot move", from));
    return false;
  }
  if (!CopyFileSafely(from, to, error)) return false;
  if (::unlink(from.c_str()) != 0) {
    SetError(error, ErrnoText("copied but cannot remove", from));
    return false;
  }
  return true;
}

fs::path ProgramDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec);
  return exe.parent_path();
}

fs::path HomeDir() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = ::getpwuid(::getuid())) return pw->pw_dir;
  return "/";
}

fs::path SideFileDir(std::string_view program) {
  fs::path dir = ProgramDir();
  if (::access(dir.c_str(), W_OK) == 0) return dir;
  fs::path base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
    base = x;
  else
    base = HomeDir() / ".config";
  fs::path d = base / std::string(program);
  std::error_code ec;
  fs::create_directories(d, ec);
  return d;
}

bool NamesEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::optional<fs::path> FindNoCase(const fs::path& dir, std::string_view name) {
  std::error_code ec;
  if (fs::exists(dir / std::string(name), ec)) return dir / std::string(name);
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (NamesEqualNoCase(it->path().filename().string(), name)) return it->path();
  }
  return std::nullopt;
}

bool IsBareFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == '/' || c == '\\') return false;
  }
  return true;
}

}  // namespace plat
