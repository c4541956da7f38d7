#pragma once
// Number text that never depends on the user's locale: INI values, header lines,
// RINEX fields and receiver sentences always use a decimal point.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Sets LC_NUMERIC back to "C" (Qt switches it to the user's at start).
void ForceCNumericLocale();

// printf-style "%.<decimals>f".
std::string FormatFixed(double value, int decimals);

// Whole text must be a number (leading and trailing blanks allowed).
std::optional<double> ParseDouble(std::string_view text);
std::optional<long long> ParseInteger(std::string_view text, int base = 10);

// strtod-like: reads the longest leading number after blanks; *used gets the count of
// characters taken (0 when there is no number).
double ParseLeadingDouble(std::string_view text, std::size_t* used = nullptr);
long long ParseLeadingInteger(std::string_view text, std::size_t* used = nullptr);

}  // namespace plat
