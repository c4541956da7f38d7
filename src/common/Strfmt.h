#pragma once
// printf-style text into a std::string of whatever length the text needs.
#include <string>

namespace txt {

std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace txt
