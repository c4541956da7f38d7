#include "converter/Textfmt.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>

#include "common/Strfmt.h"

std::string Printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string out = txt::VFmt(fmt, ap);
  va_end(ap);
  return out;
}

namespace {

void Pad(std::string& out, const char* text, size_t n, int width) {
  if (n < static_cast<size_t>(width)) out.append(static_cast<size_t>(width) - n, ' ');
  out.append(text, n);
}

}  // namespace

void AppendFixed(std::string& out, double value, int width, int precision) {
  char buf[512];
  // Three decimals, the observation case: the exact value times 1000, rounded to an
  // integer with ties to even as printf rounds, from the significand in integers (exact,
  // and independent of how the machine's floating point is emulated).
  if (precision == 3 && std::isfinite(value) && std::fabs(value) < 1e15) {
    const bool negative = std::signbit(value);
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t significand = exponent == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    const int shift = exponent == 0 ? 1074 : 1075 - exponent;  // value = significand / 2^shift
    const std::uint64_t product = significand * 1000;            // below 2^63
    std::uint64_t units = 0;
    if (shift <= 0) {
      units = product << -shift;  // below 1e18 by the range test
    } else if (shift < 64) {
      units = product >> shift;
      const std::uint64_t rest = product & ((std::uint64_t{1} << shift) - 1);
      const std::uint64_t half = std::uint64_t{1} << (shift - 1);
      if (rest > half || (rest == half && (units & 1) != 0)) ++units;
    }  // else below one half: rounds to zero
    char* end = buf + sizeof buf;
    char* p = end;
    for (int i = 0; i < 3; ++i) {
      *--p = static_cast<char>('0' + units % 10);
      units /= 10;
    }
    *--p = '.';
    do {
      *--p = static_cast<char>('0' + units % 10);
      units /= 10;
    } while (units != 0);
    if (negative) *--p = '-';
    Pad(out, p, static_cast<size_t>(end - p), width);
    return;
  }
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
  if (r.ec != std::errc{}) {
    out += Printf("%*.*f", width, precision, value);
    return;
  }
  Pad(out, buf, static_cast<size_t>(r.ptr - buf), width);
}
