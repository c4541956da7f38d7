#include "batch/Filing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "batch/Qvzflcmp.h"

namespace drelk {
namespace {

std::function<void(const char*, const std::string&)> g_hook;
std::function<int(const char*, const std::string&)> g_fault;
bool g_forceCopy = false;

void Step(const char* step, const std::string& target) {
  if (g_hook) g_hook(step, target);
}

// The fault hook's answer for one step; errno is set when it fails the step.
bool Refused(const char* op, const std::string& path) {
  if (!g_fault) return false;
  const int e = g_fault(op, path);
  if (e == 0) return false;
  errno = e;
  return true;
}

int Link(const std::string& from, const std::string& to) {
  return Refused("link", to) ? -1 : ::link(from.c_str(), to.c_str());
}
// A filesystem (or a device boundary) that has no hard links for us: a synced copy does.
bool LinksRefused(int err) { return err == EXDEV || err == EPERM || err == EOPNOTSUPP || err == EMLINK || err == ENOSYS; }
int Rename(const std::string& from, const std::string& to) {
  return Refused("rename", to) ? -1 : ::rename(from.c_str(), to.c_str());
}
int Unlink(const std::string& p) { return Refused("unlink", p) ? -1 : ::unlink(p.c_str()); }
int Lstat(const std::string& p, struct stat& st) {
  return Refused("stat", p) ? -1 : ::lstat(p.c_str(), &st);
}
int Fsync(int fd, const std::string& p) { return Refused("fsync", p) ? -1 : ::fsync(fd); }
ssize_t Write(int fd, const char* b, std::size_t n, const std::string& p) {
  return Refused("write", p) ? -1 : ::write(fd, b, n);
}

std::string ParentOf(const std::string& p) {
  const auto slash = p.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

std::string NameOf(const std::string& p) {
  const auto slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool SyncDir(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = Fsync(fd, dir) == 0;
  const int err = errno;
  ::close(fd);
  errno = err;
  return ok;
}

void SetError(std::string* error, const std::string& what, const std::string& path, int err) {
  if (error) *error = what + " " + path + ": " + std::strerror(err);
}

bool Exists(const std::string& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

bool IsRegular(const std::string& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Known not to be there; a path that cannot be looked at is not.
bool Gone(const std::string& p) {
  struct stat st {};
  return Lstat(p, st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// Removes a file of ours when it is there; a directory of that name is not ours.
bool RemoveIfOurs(const std::string& p, std::string* error) {
  if (!CanLookAt(p, error)) return false;
  if (!IsRegular(p)) return true;
  if (Unlink(p) == 0 || errno == ENOENT) return true;
  SetError(error, "cannot remove", p, errno);
  return false;
}

bool WriteAllTo(int fd, const char* data, std::size_t n, const std::string& path) {
  for (std::size_t done = 0; done < n;) {
    const ssize_t w = Write(fd, data + done, n - done, path);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(w);
  }
  return true;
}

bool CopyToPartial(const std::string& from, const std::string& part, std::string* error) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    SetError(error, "cannot open", from, errno);
    return false;
  }
  struct stat st {};
  ::fstat(in, &st);
  const int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    SetError(error, "cannot create", part, errno);
    ::close(in);
    return false;
  }
  char buf[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetError(error, "cannot read", from, errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!WriteAllTo(out, buf, static_cast<std::size_t>(n), part)) {
      SetError(error, "cannot write", part, errno);
      ok = false;
      break;
    }
  }
  if (ok && Fsync(out, part) != 0) {
    SetError(error, "cannot sync", part, errno);
    ok = false;
  }
  if (::close(out) != 0 && ok) {
    SetError(error, "cannot close", part, errno);
    ok = false;
  }
  ::close(in);
  if (!ok) ::unlink(part.c_str());
  return ok;
}

// True when the file at path begins with every byte of the file at part.
bool HoldsWhole(const std::string& path, const std::string& part) {
  if (!IsRegular(path)) return false;
  const int r = CompareFileContents(part, path);
  return r == kCmpIdentical || r == kCmpSourceShorter;
}

// The file replaced by a set, kept until the whole set stands.
std::string KeptPath(const std::string& target) {
  const auto slash = target.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  return dir + "." + NameOf(target) + ".drelk-old";
}

std::vector<std::string> DirsOf(const std::vector<FileMove>& moves, bool targets) {
  std::vector<std::string> dirs;
  for (const FileMove& m : moves) {
    const std::string d = ParentOf(targets ? m.to : m.from);
    if (std::find(dirs.begin(), dirs.end(), d) == dirs.end()) dirs.push_back(d);
  }
  return dirs;
}

}  // namespace

bool SyncDirectory(const std::string& dir) { return SyncDir(dir); }

bool CanLookAt(const std::string& path, std::string* error) {
  struct stat st {};
  if (Lstat(path, st) == 0 || errno == ENOENT || errno == ENOTDIR) return true;
  SetError(error, "cannot look at", path, errno);
  return false;
}

void SetMoveStepHook(std::function<void(const char*, const std::string&)> hook) { g_hook = std::move(hook); }
void SetFilingFaultHook(std::function<int(const char*, const std::string&)> hook) { g_fault = std::move(hook); }
void ForceCopyingMoves(bool on) { g_forceCopy = on; }

std::string PartialCopyPath(const std::string& target) {
  const auto slash = target.find_last_of('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  return dir + "." + name + ".drelk-part";
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool MoveReplacing(const std::string& from, const std::string& to, std::string* error) {
  if (SameFile(from, to)) {
    if (error) *error = from + " and " + to + " are one file";
    return false;
  }
  if (!g_forceCopy) {
    if (::rename(from.c_str(), to.c_str()) == 0) {
      // A copy cut short by an earlier crash has done its part now.
      ::unlink(PartialCopyPath(to).c_str());
      SyncDir(ParentOf(to));
      Step("renamed", to);
      if (ParentOf(from) != ParentOf(to)) SyncDir(ParentOf(from));
      return true;
    }
    if (errno != EXDEV) {
      SetError(error, "cannot move", from, errno);
      return false;
    }
  }
  const std::string part = PartialCopyPath(to);
  if (!CopyToPartial(from, part, error)) return false;
  Step("copied", to);
  if (::rename(part.c_str(), to.c_str()) != 0) {
    SetError(error, "cannot rename into place", to, errno);
    ::unlink(part.c_str());
    return false;
  }
  SyncDir(ParentOf(to));
  Step("renamed", to);
  Step("before-delete", to);
  if (::unlink(from.c_str()) != 0) {
    SetError(error, "copied but cannot remove", from, errno);
    return false;
  }
  SyncDir(ParentOf(from));
  return true;
}

bool StageFileSet(std::vector<FileMove>& moves, std::string* error, std::size_t* failed) {
  for (std::size_t i = 0; i < moves.size(); ++i) {
    FileMove& m = moves[i];
    if (failed) *failed = i;
    if (SameFile(m.from, m.to)) {
      if (error) *error = m.from + " and " + m.to + " are one file";
      return false;
    }
    const std::string part = PartialCopyPath(m.to);
    if (!RemoveIfOurs(part, error)) return false;  // what a crash left of an earlier try
    bool placed = false;
    if (!g_forceCopy) {
      if (Link(m.from, part) == 0) {
        placed = true;
      } else if (!LinksRefused(errno)) {
        SetError(error, "cannot place", m.to, errno);
        return false;
      }
    }
    if (!placed && !CopyToPartial(m.from, part, error)) return false;
    struct stat st {};
    if (::stat(part.c_str(), &st) != 0) {
      SetError(error, "cannot place", m.to, errno);
      return false;
    }
    m.stagedDev = static_cast<std::uint64_t>(st.st_dev);
    m.stagedIno = static_cast<std::uint64_t>(st.st_ino);
    Step("copied", m.to);
  }
  // The links and copies are on disk before anything counts on them.
  for (const std::string& d : DirsOf(moves, true)) {
    if (!SyncDir(d)) {
      SetError(error, "cannot sync", d, errno);
      for (std::size_t i = 0; i < moves.size(); ++i)
        if (failed && ParentOf(moves[i].to) == d) {
          *failed = i;
          break;
        }
      return false;
    }
  }
  return true;
}

bool IsPlaced(const FileMove& m) {
  struct stat st {};
  return m.stagedIno != 0 && ::lstat(m.to.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == m.stagedDev &&
         static_cast<std::uint64_t>(st.st_ino) == m.stagedIno;
}

bool PlaceFileSet(const std::vector<FileMove>& moves, std::string* error, std::size_t* failed) {
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const FileMove& m = moves[i];
    if (failed) *failed = i;
    if (IsPlaced(m)) continue;  // before a crash or an earlier try
    const std::string part = PartialCopyPath(m.to), kept = KeptPath(m.to);
    if (!IsRegular(part)) {
      if (error) *error = "the file to be placed as " + m.to + " is gone";
      return false;
    }
    struct stat st {};
    if (Lstat(m.to, st) == 0) {
      if (S_ISLNK(st.st_mode)) {
        if (error) *error = "cannot replace " + m.to + ": it is a symbolic link, and DRELK replaces only files of its own";
        return false;
      }
      if (!S_ISREG(st.st_mode)) {
        SetError(error, "cannot replace", m.to, S_ISDIR(st.st_mode) ? EISDIR : EEXIST);
        return false;
      }
      // The file it replaces stays beside it until the whole set stands: a second name for
      // it, or where the filesystem has no links a copy, synced before the rename below.
      if (!SameFile(kept, m.to)) {
        if (!RemoveIfOurs(kept, error)) return false;
        if (Link(m.to, kept) != 0) {
          if (!LinksRefused(errno)) {
            SetError(error, "cannot replace", m.to, errno);
            return false;
          }
          std::string why;
          if (!CopyToPartial(m.to, kept, &why) || !SyncDir(ParentOf(kept))) {
            if (error) *error = "cannot replace " + m.to + ": " + (why.empty() ? std::string(std::strerror(errno)) : why);
            return false;
          }
        }
      }
    } else if (errno != ENOENT && errno != ENOTDIR) {
      // Replaced unseen, a file under the name would not be kept for an undo.
      SetError(error, "cannot look at", m.to, errno);
      return false;
    }
    if (Rename(part, m.to) != 0) {
      SetError(error, "cannot rename into place", m.to, errno);
      return false;
    }
    Step("renamed", m.to);
    if (!SyncDir(ParentOf(m.to))) {
      SetError(error, "cannot sync", ParentOf(m.to), errno);
      return false;
    }
  }
  return true;
}

bool UndoFileSet(const std::vector<FileMove>& moves, std::string* error) {
  bool ok = true;
  // The U-file first: no moment shows it filed beside a set that is going back.
  for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
    const FileMove& m = *it;
    const std::string part = PartialCopyPath(m.to), kept = KeptPath(m.to);
    // A name that cannot be looked at now (a share that dropped out) is not known to be
    // as it was.
    if (!CanLookAt(m.to, error) || !CanLookAt(kept, error) || !CanLookAt(part, error)) {
      ok = false;
      continue;
    }
    if (IsPlaced(m)) {
      const int r = IsRegular(kept) ? Rename(kept, m.to) : Unlink(m.to);
      if (r != 0) {
        SetError(error, "cannot put back", m.to, errno);
        ok = false;
        continue;
      }
    } else if (IsRegular(kept)) {
      // The name never took this set's file: what stands under it is what stood before,
      // and the kept name is a second name or a copy of it.
      const int r = Exists(m.to) ? Unlink(kept) : Rename(kept, m.to);
      if (r != 0) {
        SetError(error, "cannot put back", m.to, errno);
        ok = false;
        continue;
      }
    }
    if (!RemoveIfOurs(part, error)) ok = false;
  }
  for (const std::string& d : DirsOf(moves, true))
    if (!SyncDir(d) && !Gone(d)) {
      SetError(error, "cannot sync", d, errno);
      ok = false;
    }
  return ok;
}

bool FinishFileSet(const std::vector<FileMove>& moves, std::string* error) {
  // The names are on disk before any other copy goes.
  for (const std::string& d : DirsOf(moves, true))
    if (!SyncDir(d) && !Gone(d)) {
      SetError(error, "cannot sync", d, errno);
      return false;
    }
  bool ok = true;
  for (const FileMove& m : moves) {
    if (!CanLookAt(m.to, error)) {
      ok = false;
      continue;
    }
    // A later set that has taken the name since keeps its copy of what it replaced there,
    // which its undo may still need.
    if (!IsPlaced(m) && Exists(m.to)) continue;
    if (!RemoveIfOurs(KeptPath(m.to), error)) ok = false;
  }
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const FileMove& m = moves[i];
    Step("before-delete", m.to);
    // The U-file's last copy stays where it is unless what stands under its name holds it
    // whole (a later filing of a longer copy, say): nothing may stand there any more, or
    // another file.
    if (i + 1 == moves.size() && !IsPlaced(m) && !HoldsWhole(m.to, m.from)) continue;
    if (IsRegular(m.from) && Unlink(m.from) != 0 && errno != ENOENT) {
      SetError(error, "placed but cannot remove", m.from, errno);
      ok = false;
    }
  }
  for (const std::string& d : DirsOf(moves, false))
    if (!SyncDir(d) && !Gone(d)) {
      SetError(error, "cannot sync", d, errno);
      ok = false;
    }
  return ok;
}

bool PastPlacement(const FilingRec& r) {
  if (r.phase == FilingRec::kPlaced) return true;
  if (r.phase != FilingRec::kPlacing || r.moves.empty()) return false;
  // A staged U-file that no longer waits under its temporary name took its name: nothing
  // else removes it while the record says placing. What stands under the name now may be
  // a later filing's, or nothing (a command that sent it away).
  const FileMove& u = r.moves.back();
  struct stat st {};
  const bool seen = ::lstat(PartialCopyPath(u.to).c_str(), &st) == 0;
  if (!seen && errno != ENOENT && errno != ENOTDIR) return IsPlaced(u);  // not known to be gone
  const bool waits = seen && static_cast<std::uint64_t>(st.st_dev) == u.stagedDev &&
                     static_cast<std::uint64_t>(st.st_ino) == u.stagedIno;
  return IsPlaced(u) || (u.stagedIno != 0 && !waits);
}

std::string FilingId(const std::string& source) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : source) h = (h ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return NameOf(source) + "-" + hex;
}

bool WriteRecordFile(const std::string& path, const std::string& content, std::string* error,
                     const std::function<void()>& renamed) {
  std::string tmp = ParentOf(path) + "/." + NameOf(path) + ".tmpXXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) {
    SetError(error, "cannot create a temporary file for", path, errno);
    return false;
  }
  ::fchmod(fd, 0600);
  bool ok = WriteAllTo(fd, content.data(), content.size(), path) && Fsync(fd, path) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && Rename(tmp, path) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    SetError(error, "cannot write", path, err);
    Unlink(tmp);  // a start removes it when this fails too
    return false;
  }
  if (renamed) renamed();
  if (!SyncDir(ParentOf(path))) {
    SetError(error, "cannot sync", ParentOf(path), errno);
    return false;
  }
  return true;
}

bool RemoveRecordFile(const std::string& path, std::string* error) {
  if (Gone(path)) return true;
  if (Unlink(path) != 0 && errno != ENOENT) {
    SetError(error, "cannot remove", path, errno);
    return false;
  }
  if (!SyncDir(ParentOf(path))) {
    SetError(error, "cannot sync", ParentOf(path), errno);
    return false;
  }
  return true;
}

bool ReadRecordFile(const std::string& path, std::string& text, std::string* error) {
  text.clear();
  if (Refused("read", path)) {
    SetError(error, "cannot read", path, errno);
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, "cannot open", path, errno);
    return false;
  }
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetError(error, "cannot read", path, errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

std::vector<std::string> RemoveRecordTemporaries(const std::string& dir) {
  std::vector<std::string> removed;
  for (const std::string& f : ListRegularFiles(dir)) {
    const std::string n = NameOf(f);
    const auto at = n.rfind(".due.tmp");
    if (n.size() > 1 && n[0] == '.' && at != std::string::npos && n.size() == at + 8 + 6 && ::unlink(f.c_str()) == 0)
      removed.push_back(f);
  }
  return removed;
}

bool RenameFile(const std::string& from, const std::string& to, std::string* error) {
  if (Rename(from, to) == 0) return true;
  SetError(error, "cannot move", from, errno);
  return false;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (Refused("rename", to)) return false;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A filesystem without the flag: the names are ours, nobody else makes them.
  if (Exists(to)) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

std::string EscapeRecordValue(const std::string& v) {
  std::string out;
  for (char c : v) {
    if (c == '%') out += "%25";
    else if (c == '\n') out += "%0A";
    else if (c == '\r') out += "%0D";
    else out += c;
  }
  return out;
}

std::string UnescapeRecordValue(const std::string& v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '%' && i + 2 < v.size()) {
      const std::string hex = v.substr(i + 1, 2);
      if (hex == "25" || hex == "0A" || hex == "0D") {
        out += hex == "25" ? '%' : hex == "0A" ? '\n' : '\r';
        i += 2;
        continue;
      }
    }
    out += v[i];
  }
  return out;
}

namespace {
constexpr const char* kFilingMagic = "DRELK FILING 1";
}

std::string FormatFilingRec(const FilingRec& r) {
  std::string s = std::string(kFilingMagic) + "\n";
  auto line = [&](const char* k, const std::string& v) { s += std::string(k) + "=" + EscapeRecordValue(v) + "\n"; };
  line("SOURCE", r.source);
  for (const FileMove& m : r.moves) {
    line("FROM", m.from);
    line("TO", m.to);
    if (m.stagedIno != 0) line("STAGED", std::to_string(m.stagedDev) + ":" + std::to_string(m.stagedIno));
  }
  line("COMMITTING", std::to_string(r.phase));
  if (!r.reason.empty()) line("REASON", r.reason);
  line("DONE", "1");  // a record cut short by a crash lacks this line
  return s;
}

std::optional<FilingRec> ParseFilingRec(const std::string& text) {
  FilingRec r;
  bool magic = false, done = false, from = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) break;  // an unfinished last line
    const std::string l = text.substr(pos, nl - pos);
    pos = nl + 1;
    if (!magic) {
      if (l != kFilingMagic) return std::nullopt;
      magic = true;
      continue;
    }
    const std::size_t eq = l.find('=');
    if (eq == std::string::npos || done) return std::nullopt;
    const std::string k = l.substr(0, eq), v = UnescapeRecordValue(l.substr(eq + 1));
    if (k == "SOURCE") {
      r.source = v;
    } else if (k == "FROM" && !from) {
      r.moves.push_back({v, {}});
      from = true;
    } else if (k == "TO" && from) {
      r.moves.back().to = v;
      from = false;
    } else if (k == "STAGED" && !from && !r.moves.empty()) {
      unsigned long long dev = 0, ino = 0;
      if (std::sscanf(v.c_str(), "%llu:%llu", &dev, &ino) != 2) return std::nullopt;
      r.moves.back().stagedDev = dev;
      r.moves.back().stagedIno = ino;
    } else if (k == "COMMITTING") {
      if (v != "0" && v != "1" && v != "2") return std::nullopt;
      r.phase = v[0] - '0';
    } else if (k == "REASON") {
      r.reason = v;
    } else if (k == "DONE") {
      done = true;
    } else {
      return std::nullopt;
    }
  }
  if (!done || from || r.source.empty() || r.moves.empty()) return std::nullopt;
  return r;
}

bool MakeDirectories(const std::string& dir) {
  if (dir.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return std::filesystem::is_directory(dir, ec);
}

std::vector<std::string> ListRegularFiles(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    const std::string full = JoinPath(dir, n);
    struct stat st {};
    if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(full);
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

bool EmptyDirectoryFiles(const std::string& dir) {
  bool ok = true;
  for (const std::string& f : ListRegularFiles(dir))
    if (::unlink(f.c_str()) != 0 && errno != ENOENT) ok = false;
  return ok;
}

}  // namespace drelk
