#include "ftp/Ftplist.h"

#include <algorithm>
#include <climits>

namespace {

void SkipBlanks(std::string_view s, std::size_t& i) {
  while (i < s.size() && s[i] == ' ') ++i;
}

std::string_view Field(std::string_view s, std::size_t& i) {
  const std::size_t b = i;
  while (i < s.size() && s[i] != ' ') ++i;
  return s.substr(b, i - b);
}

}  // namespace

bool ParseListLine(std::string_view line, FtpListEntry& e) {
  e = FtpListEntry{};
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
    line.remove_suffix(1);
  if (line.empty()) return false;
  const bool link = line[0] == 'l';
  e.kind = line[0] == 'd' ? 1 : 2;
  std::size_t i = 0;
  Field(line, i);  // permissions
  SkipBlanks(line, i);
  if (i >= line.size()) return false;
  Field(line, i);  // link count
  SkipBlanks(line, i);
  if (i >= line.size()) return false;
  e.owner = std::string(Field(line, i).substr(0, 63));
  SkipBlanks(line, i);
  if (i >= line.size()) return false;
  e.group = std::string(Field(line, i).substr(0, 63));
  SkipBlanks(line, i);
  if (i >= line.size()) return false;
  const std::string_view sz = Field(line, i);
  if (sz.empty()) return false;
  long long v = 0;
  for (char c : sz) {
    if (c < '0' || c > '9') return false;
    if (v > (INT64_MAX - (c - '0')) / 10) return false;
    v = v * 10 + (c - '0');
  }
  e.size = static_cast<std::int64_t>(v);
  SkipBlanks(line, i);
  if (i + 12 > line.size()) return false;
  e.date = std::string(line.substr(i, 12));
  i += 12;
  SkipBlanks(line, i);
  if (i >= line.size()) return false;
  std::string_view name = line.substr(i);
  if (link) {
    if (auto arrow = name.find(" -> "); arrow != std::string_view::npos) name = name.substr(0, arrow);
  }
  if (name.empty()) return false;
  // Whole, however long: a cut name may name another file.
  e.name = std::string(name);
  return true;
}

bool IsSafeListedName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
  return true;
}
