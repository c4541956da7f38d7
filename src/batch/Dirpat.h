#pragma once
// The directories a search leaves out: a directory entry's output and processed
// directories and the scratch directory. A directory text may hold mnemonics; one whose
// value has a fixed width (the site, a year, a day) stands for that many characters (digits
// for a year, a day or a time field), any other for any run of characters within one path component, so "/d/$SSSS$/rnx" leaves
// out "/d/KLB1/rnx" (and all below it) but neither "/d/in/rnx" nor "/d/in/sub": only
// directories the text could have made. Paths are compared as resolved paths, component by
// component, never as string prefixes.
#include <string>
#include <vector>

namespace drelk {

class C_SearchExclusions {
 public:
  // A directory text as written (blanks trimmed); an empty one is ignored. "$$" stands for
  // a '$'. The part before the first mnemonic is resolved (symbolic links, "..").
  void Add(const std::string& text, const std::string& why);
  // The reason when dir (a resolved path) is one of the left-out directories, else null.
  const std::string* Excludes(const std::string& dir) const;
  bool Empty() const { return patterns_.empty(); }

  // A component pattern in which kAny marks where a mnemonic of any width stood, kOne
  // each character of a fixed-width one, and kDigit each character of one made of digits
  // (a year, a day, an hour).
  static constexpr char kAny = '\x01';
  static constexpr char kOne = '\x02';
  static constexpr char kDigit = '\x03';
  static bool ComponentMatches(const std::string& pattern, const std::string& name);

 private:
  struct Pattern {
    std::vector<std::string> components;
    std::string why;
  };
  std::vector<Pattern> patterns_;
};

// The path with symbolic links and "." and ".." resolved as far as it exists.
std::string ResolvedPath(const std::string& path);

}  // namespace drelk
