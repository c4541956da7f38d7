#include "unpacker/Unphost.h"

#include <string_view>

namespace unpk {

std::string AlertLine(const std::string& program, int level, const std::string& text) {
  std::string out = program + (level >= 3 ? ": ALERT: " : ": Warning: ");
  bool first = true;
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '\r')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (!first) out += ' ';
    out += line;
    first = false;
  }
  return out + '\n';
}

}  // namespace unpk
