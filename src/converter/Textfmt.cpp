#include "converter/Textfmt.h"

#include <cstdarg>

#include "common/Strfmt.h"

std::string Printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string out = txt::VFmt(fmt, ap);
  va_end(ap);
  return out;
}
