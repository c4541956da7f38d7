#pragma once
// Field readers shared by the reply decoders. They follow the C scanning conversions the
// receiver's texts were written for (leading blanks skipped, a number read from the start
// of the field, trailing text ignored) but refuse what those would leave undefined: no
// number at all, a value that does not fit its type, a non-finite double.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "link/Msgparser.h"
#include "link/Rxdecode.h"

namespace rxdec {

inline const std::string& F(const ReplyFields& f, std::size_t i) {
  static const std::string kEmpty;
  return i < f.size() ? f[i] : kEmpty;
}

inline std::size_t SkipBlanks(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

// %d / %ld / %hd: a whole number at the start of the field, within [lo, hi].
template <class T>
bool ReadInt(std::string_view s, T& out, long long lo = std::numeric_limits<T>::min(),
             long long hi = std::numeric_limits<T>::max()) {
  std::size_t i = SkipBlanks(s);
  if (i < s.size() && s[i] == '+') {
    ++i;
    if (i < s.size() && s[i] == '-') return false;
  }
  long long v = 0;
  auto r = std::from_chars(s.data() + i, s.data() + s.size(), v, 10);
  if (r.ec != std::errc()) return false;
  if (v < lo || v > hi) return false;
  if (v < static_cast<long long>(std::numeric_limits<T>::min()) ||
      v > static_cast<long long>(std::numeric_limits<T>::max()))
    return false;
  out = static_cast<T>(v);
  return true;
}

// %lf / %f: a finite number at the start of the field.
template <class T>
bool ReadReal(std::string_view s, T& out) {
  std::size_t i = SkipBlanks(s);
  if (i < s.size() && s[i] == '+') {
    ++i;
    if (i < s.size() && s[i] == '-') return false;
  }
  double v = 0;
  auto r = std::from_chars(s.data() + i, s.data() + s.size(), v);
  if (r.ec != std::errc() || !std::isfinite(v)) return false;
  if (std::is_same_v<T, float> && std::fabs(v) > std::numeric_limits<float>::max()) return false;
  out = static_cast<T>(v);
  return true;
}

// The same, within [lo, hi] (NaN never passes).
template <class T>
bool ReadReal(std::string_view s, T& out, double lo, double hi) {
  T v{};
  if (!ReadReal(s, v) || !(v >= lo && v <= hi)) return false;
  out = v;
  return true;
}

// %c: the field's first character; an empty field does not read.
inline bool ReadChar(std::string_view s, char& out) {
  if (s.empty()) return false;
  out = s[0];
  return true;
}

// The first character of the field, 0 when it is empty.
inline char FirstChar(std::string_view s) { return s.empty() ? '\0' : s[0]; }

inline char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

inline bool OneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// Copies at most size - 1 characters and terminates.
inline void CopyText(char* dst, std::size_t size, std::string_view src) {
  std::size_t n = src.size() < size - 1 ? src.size() : size - 1;
  if (n > 0) std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

inline bool IsDigits(std::string_view s, std::size_t from, std::size_t n) {
  if (s.size() < from + n) return false;
  for (std::size_t i = from; i < from + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

inline int Digits(std::string_view s, std::size_t from, std::size_t n) {
  int v = 0;
  for (std::size_t i = from; i < from + n; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

// hhmmss with optional decimal seconds (an empty field is refused).
inline bool ReadHhmmss(const std::string& s, double& seconds) {
  return C_RcvrInMsgParser::ParseHhmmss(s, seconds);
}
// Latitude or longitude with its hemisphere field.
inline bool ReadDegMin(const std::string& s, const std::string& hemisphere, bool latitude,
                       double& value) {
  return C_RcvrInMsgParser::ParseDegMin(s, hemisphere, latitude, value);
}

// Big-endian readers over a packet whose length the caller has checked.
inline std::uint64_t BigEndian(const unsigned char* p, int width) {
  std::uint64_t v = 0;
  for (int i = 0; i < width; ++i) v = (v << 8) | p[i];
  return v;
}
inline double BigDouble(const unsigned char* p) {
  std::uint64_t bits = BigEndian(p, 8);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
inline float BigFloat(const unsigned char* p) {
  std::uint32_t bits = static_cast<std::uint32_t>(BigEndian(p, 4));
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

}  // namespace rxdec
