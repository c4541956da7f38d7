#pragma once
// printf-style formatting into a std::string (C numeric locale), for header and data lines
// and message texts.
#include <string>

std::string Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
