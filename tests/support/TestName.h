#pragma once
// A table row's words (a window's title, a step) as a gtest test name: letters and digits,
// each run of anything else one underscore.
#include <cctype>
#include <string>

namespace testsupport {

inline std::string TestName(const std::string& words) {
  std::string n;
  for (const char c : words) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      n += c;
    else if (!n.empty() && n.back() != '_')
      n += '_';
  }
  while (!n.empty() && n.back() == '_') n.pop_back();
  return n;
}

}  // namespace testsupport
