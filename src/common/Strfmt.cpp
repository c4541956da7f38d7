#include "common/Strfmt.h"

#include <cstdio>

namespace txt {

std::string VFmt(const char* format, va_list ap) {
  char buf[1024];
  va_list again;
  va_copy(again, ap);
  const int n = std::vsnprintf(buf, sizeof buf, format, ap);
  std::string out;
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof buf) {
    out.assign(buf, static_cast<std::size_t>(n));
  } else if (n >= 0) {
    out.resize(static_cast<std::size_t>(n));
    std::vsnprintf(out.data(), out.size() + 1, format, again);
  }
  va_end(again);
  return out;
}

std::string Fmt(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string out = VFmt(format, ap);
  va_end(ap);
  return out;
}

}  // namespace txt
