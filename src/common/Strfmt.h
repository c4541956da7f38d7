#pragma once
// printf-style text into a std::string of whatever length the text needs.
#include <cstdarg>
#include <string>

namespace txt {

std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFmt(const char* format, va_list ap) __attribute__((format(printf, 1, 0)));

}  // namespace txt
