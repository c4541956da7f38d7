#include "converter/Textfmt.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <limits>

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
  // Three decimals, the observation case: a double times 1000 is exact in the 64-bit
  // significand of long double, so rounding that product to an integer (ties to even, as
  // printf rounds the exact value) gives printf's digits.
  if (precision == 3 && std::numeric_limits<long double>::digits >= 64 && std::isfinite(value) &&
      std::fabs(value) < 1e15) {
    const bool negative = std::signbit(value);
    const long double scaled = std::nearbyint(std::fabs(static_cast<long double>(value)) * 1000.0L);
    auto units = static_cast<std::uint64_t>(scaled);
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
