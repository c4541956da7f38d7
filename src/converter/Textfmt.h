#pragma once
// printf-style formatting into a std::string (C numeric locale), for header and data lines
// and message texts.
#include <string>

std::string Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Appends value exactly as Printf("%*.*f", width, precision, value) would, for the hot
// loops of the observation writer.
void AppendFixed(std::string& out, double value, int width, int precision);
