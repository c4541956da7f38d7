#include "batch/Filing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace drelk {
namespace {

std::function<void(const char*, const std::string&)> g_hook;
bool g_forceCopy = false;

void Step(const char* step, const std::string& target) {
  if (g_hook) g_hook(step, target);
}

std::string ParentOf(const std::string& p) {
  const auto slash = p.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

void SyncDir(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

void SetError(std::string* error, const std::string& what, const std::string& path, int err) {
  if (error) *error = what + " " + path + ": " + std::strerror(err);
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
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        SetError(error, "cannot write", part, errno);
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  if (ok && ::fsync(out) != 0) {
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

}  // namespace

void SyncDirectory(const std::string& dir) { SyncDir(dir); }

void SetMoveStepHook(std::function<void(const char*, const std::string&)> hook) { g_hook = std::move(hook); }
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

bool StageFileSet(const std::vector<FileMove>& moves, std::string* error) {
  std::vector<std::string> parts;
  auto undo = [&] {
    for (const std::string& p : parts) ::unlink(p.c_str());
  };
  for (const FileMove& m : moves) {
    if (SameFile(m.from, m.to)) {
      if (error) *error = m.from + " and " + m.to + " are one file";
      undo();
      return false;
    }
    const std::string part = PartialCopyPath(m.to);
    ::unlink(part.c_str());  // what a crash left of an earlier try
    bool placed = false;
    if (!g_forceCopy) {
      if (::link(m.from.c_str(), part.c_str()) == 0) {
        placed = true;
      } else if (errno != EXDEV && errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) {
        SetError(error, "cannot place", m.to, errno);
        undo();
        return false;
      }
    }
    if (!placed && !CopyToPartial(m.from, part, error)) {
      undo();
      return false;
    }
    parts.push_back(part);
    Step("copied", m.to);
  }
  // The links and copies are on disk before anything counts on them.
  std::vector<std::string> dirs;
  for (const FileMove& m : moves)
    if (std::find(dirs.begin(), dirs.end(), ParentOf(m.to)) == dirs.end()) dirs.push_back(ParentOf(m.to));
  for (const std::string& d : dirs) SyncDir(d);
  return true;
}

bool CommitFileSet(const std::vector<FileMove>& moves, std::string* error) {
  bool ok = true;
  for (const FileMove& m : moves) {
    const std::string part = PartialCopyPath(m.to);
    if (::access(part.c_str(), F_OK) != 0) continue;  // renamed before a crash
    if (::rename(part.c_str(), m.to.c_str()) != 0) {
      if (ok) SetError(error, "cannot rename into place", m.to, errno);
      ok = false;
      continue;
    }
    SyncDir(ParentOf(m.to));
    Step("renamed", m.to);
  }
  if (!ok) return false;
  for (const FileMove& m : moves) {
    Step("before-delete", m.to);
    if (::unlink(m.from.c_str()) != 0 && errno != ENOENT) {
      SetError(error, "placed but cannot remove", m.from, errno);
      ok = false;
    }
  }
  if (!moves.empty()) SyncDir(ParentOf(moves.front().from));
  return ok;
}

void DropStagedFileSet(const std::vector<FileMove>& moves) {
  for (const FileMove& m : moves) ::unlink(PartialCopyPath(m.to).c_str());
}

bool MoveFileSet(const std::vector<FileMove>& moves, std::string* error) {
  return StageFileSet(moves, error) && CommitFileSet(moves, error);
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
  }
  line("COMMITTING", r.committing ? "1" : "0");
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
    } else if (k == "COMMITTING") {
      r.committing = v == "1";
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
