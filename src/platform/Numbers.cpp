#include "platform/Numbers.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>

namespace plat {
namespace {
std::string_view TrimView(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n'))
    t.remove_suffix(1);
  return t;
}
}  // namespace

void ForceCNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

std::string FormatFixed(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return {};
  std::string s(buf, r.ptr);
  // Match printf, which never prints "-0.00" differently from to_chars; keep the sign
  // as printf does.
  return s;
}

std::optional<double> ParseDouble(std::string_view text) {
  text = TrimView(text);
  if (text.empty()) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<long long> ParseInteger(std::string_view text, int base) {
  text = TrimView(text);
  if (text.empty()) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  long long v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v, base);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

double ParseLeadingDouble(std::string_view text, std::size_t* used) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  std::size_t start = i;
  bool plus = false;
  if (i < text.size() && text[i] == '+') {
    plus = true;
    ++i;
  }
  double v = 0;
  auto r = std::from_chars(text.data() + i, text.data() + text.size(), v);
  if (r.ec == std::errc::invalid_argument || (plus && i < text.size() && text[i] == '-')) {
    if (used) *used = 0;
    return 0.0;
  }
  if (r.ec == std::errc::result_out_of_range) v = HUGE_VAL;
  (void)start;
  if (used) *used = static_cast<std::size_t>(r.ptr - text.data());
  return v;
}

long long ParseLeadingInteger(std::string_view text, std::size_t* used) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  bool plus = false;
  if (i < text.size() && text[i] == '+') {
    plus = true;
    ++i;
  }
  long long v = 0;
  auto r = std::from_chars(text.data() + i, text.data() + text.size(), v, 10);
  if (r.ec == std::errc::invalid_argument || (plus && i < text.size() && text[i] == '-')) {
    if (used) *used = 0;
    return 0;
  }
  if (used) *used = static_cast<std::size_t>(r.ptr - text.data());
  return v;
}

}  // namespace plat
