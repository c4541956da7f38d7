#pragma once
// The checks rxsim's settings modules make on a sentence's fields before they apply them:
// a value out of its range or a text that could not come back in a reply gets a NAK.
#include <cstdlib>
#include <string>

namespace rxsim::fields {

inline bool Real(const std::string& t, double lo, double hi, double& out) {
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  if (t.empty() || *end || !(v >= lo && v <= hi)) return false;
  out = v;
  return true;
}

inline bool Int(const std::string& t, int lo, int hi, int& out) {
  char* end = nullptr;
  long v = std::strtol(t.c_str(), &end, 10);
  if (t.empty() || *end || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

// lo..n characters, none that would split or end the reply's field.
inline bool Text(const std::string& t, std::size_t lo, std::size_t n, std::string& out) {
  if (t.size() < lo || t.size() > n) return false;
  for (char ch : t)
    if (ch <= ' ' || ch == ',' || ch == '*' || ch == '$' || ch == 127) return false;
  out = t;
  return true;
}

}  // namespace rxsim::fields
