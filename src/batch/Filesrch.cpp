#include "batch/Filesrch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace drelk {
namespace {

char Up(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool Match(std::string_view n, std::string_view p) {
  // Iterative glob with one backtrack point.
  std::size_t i = 0, j = 0, star = std::string_view::npos, mark = 0;
  while (i < n.size()) {
    if (j < p.size() && (p[j] == '?' || Up(p[j]) == Up(n[i]))) {
      ++i;
      ++j;
    } else if (j < p.size() && p[j] == '*') {
      star = j++;
      mark = i;
    } else if (star != std::string_view::npos) {
      j = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (j < p.size() && p[j] == '*') ++j;
  return j == p.size();
}

// Entry names of dir, sorted; false when it cannot be read (err: why, 0 when it is gone).
bool ListNames(const std::string& dir, std::vector<std::string>& names, int& err) {
  names.clear();
  err = 0;
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    err = errno == ENOENT || errno == ENOTDIR ? 0 : errno;
    return false;
  }
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(std::move(n));
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return true;
}

}  // namespace

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  return Match(name, pattern);
}

int cRecurseToFindFile::Search(std::string_view searchDir, std::string_view pattern) {
  std::string dir(searchDir);
  if (dir.empty()) return 0;
  if (dir.back() != '/') dir += '/';
  ScanFiles(dir, pattern);
  ScanSubDirectories(dir);
  for (std::size_t i = 0; i < dirs_.size(); ++i) {
    const std::string d = dirs_[i];  // the list grows while it is walked
    ScanSubDirectories(d);
    ScanFiles(d, pattern);
  }
  return static_cast<int>(dirs_.size());
}

void cRecurseToFindFile::Unreadable(const std::string& dir, int err, const char* what) {
  if (err == 0) return;
  const std::string d = dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
  for (const auto& u : unreadable_)
    if (u.first == d) return;
  unreadable_.emplace_back(d, (what ? std::string(what) + ": " : std::string()) + std::strerror(err));
}

namespace {

bool IsHeldName(const std::string& n) {
  static const std::string kHold = ".drelk-hold", kNext = ".drelk-next-";
  if (n.size() < 3 || n[0] != '.' || (n[1] != 'U' && n[1] != 'u')) return false;
  if (n.size() > 2 + kHold.size() && n.compare(n.size() - kHold.size(), kHold.size(), kHold) == 0) return true;
  const auto at = n.rfind(kNext);
  return at != std::string::npos && at > 1 && at + kNext.size() < n.size() &&
         n.find_first_not_of("0123456789", at + kNext.size()) == std::string::npos;
}

}  // namespace

void cRecurseToFindFile::ScanFiles(const std::string& dir, std::string_view pattern) {
  std::vector<std::string> names;
  int err = 0;
  if (!ListNames(dir, names, err)) return Unreadable(dir, err);
  for (const std::string& n : names) {
    const bool held = IsHeldName(n);
    if (!held && !MatchesPattern(n, pattern)) continue;
    const std::string full = dir + n;
    struct stat st {};
    if (::lstat(full.c_str(), &st) != 0) {
      // Listed but not entered (read without search permission): none of it can be taken.
      if (errno != ENOENT) return Unreadable(dir, errno, "it can be listed but not entered");
      continue;
    }
    if (S_ISREG(st.st_mode)) (held ? held_ : files_).push_back(full);
  }
}

void cRecurseToFindFile::ScanSubDirectories(const std::string& dir) {
  std::vector<std::string> names;
  int err = 0;
  if (!ListNames(dir, names, err)) return Unreadable(dir, err);
  for (const std::string& n : names) {
    if (n[0] == '.') continue;
    const std::string full = dir + n + "/";
    struct stat st {};
    if (::lstat((dir + n).c_str(), &st) != 0) {
      if (errno != ENOENT) return Unreadable(dir, errno, "it can be listed but not entered");
      continue;
    }
    if (!S_ISDIR(st.st_mode)) continue;
    if (skip_ && skip_(full)) continue;
    dirs_.push_back(full);
  }
}

}  // namespace drelk
