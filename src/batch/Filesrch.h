#pragma once
// Lists every file matching a name pattern in a search directory and in all directories
// below it, breadth first: the matching files of the search directory, then level by
// level those of each directory in the order the directories were found. Names within one
// directory are taken in sorted order, so a run is repeatable.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace drelk {

// Windows pattern match without regard to case: '*' any run, '?' one character;
// "*.*" needs a '.' in the name (as "U*.*" did for 8.3 names with an extension).
bool MatchesPattern(std::string_view name, std::string_view pattern);

class cRecurseToFindFile {
 public:
  // A directory for which skip() holds is neither listed nor entered (the cycle leaves
  // its output directories out of the search).
  void SetSkip(std::function<bool(const std::string& dirWithSlash)> skip) { skip_ = std::move(skip); }
  // Fills both lists; returns the number of directories found. Hidden (dot) directories and
  // symbolic links are not entered; only regular files are listed. A directory that does
  // not exist, or vanishes during the walk, yields nothing.
  int Search(std::string_view searchDir, std::string_view pattern);

  std::size_t FileCount() const { return files_.size(); }
  const std::vector<std::string>& Files() const { return files_; }
  const std::vector<std::string>& Directories() const { return dirs_; }
  // U-files under names of Drelk's: left at their filing name (".U*.drelk-hold") by a run
  // that ended meanwhile, or a newer copy waiting behind such a one (".U*.drelk-next-<k>").
  const std::vector<std::string>& Held() const { return held_; }
  // The directories that could not be read, each with the system's reason.
  const std::vector<std::pair<std::string, std::string>>& UnreadableDirectories() const { return unreadable_; }

 private:
  void ScanFiles(const std::string& dir, std::string_view pattern);
  void ScanSubDirectories(const std::string& dir);
  void Unreadable(const std::string& dir, int err, const char* what = nullptr);
  std::vector<std::string> dirs_;   // each ends in '/'
  std::vector<std::string> files_;  // full paths
  std::vector<std::string> held_;
  std::function<bool(const std::string&)> skip_;
  std::vector<std::pair<std::string, std::string>> unreadable_;
};

}  // namespace drelk
