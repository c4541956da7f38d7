#include "batch/Dirpat.h"

#include <filesystem>
#include <string_view>

#include "common/Utility.h"

namespace drelk {

namespace fs = std::filesystem;

std::string ResolvedPath(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) p = fs::path(path).lexically_normal();
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

namespace {

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> out;
  for (const auto& part : fs::path(path)) {
    const std::string c = part.string();
    if (c.empty() || c == "/") continue;
    out.push_back(c);
  }
  return out;
}

// The width of the value of a mnemonic whose value always has one, else 0: the site, the
// session character and the date and time fields are fixed; week numbers, seconds, session
// codes, names and paths are not. digits: the value is made of digits only.
std::size_t MnemonicWidth(std::string_view m, bool& digits) {
  static const struct {
    const char* name;
    std::size_t width;
    bool digits;
  } kFixed[] = {{"SESC", 1, false}, {"SSSS", 4, false}, {"YS", 1, true},     {"YE", 1, true},    {"YYS", 2, true},
                {"YYE", 2, true},   {"YYYYS", 4, true}, {"YYYYE", 4, true},  {"RXYY", 2, true},  {"MMS", 2, true},
                {"MME", 2, true},   {"MMMS", 3, false}, {"MMME", 3, false},  {"DDS", 2, true},   {"DDE", 2, true},
                {"DDDS", 3, true},  {"DDDE", 3, true},  {"RXDDD", 3, true},  {"HHS", 2, true},   {"HHE", 2, true},
                {"HCS", 1, false},  {"HCE", 1, false},  {"MNS", 2, true},    {"MNE", 2, true},   {"MQS", 2, true},
                {"MQE", 2, true},   {"SSS", 2, true},   {"SSE", 2, true}};
  for (const auto& f : kFixed)
    if (m == f.name) {
      digits = f.digits;
      return f.width;
    }
  digits = false;
  return 0;
}

// The text with each mnemonic replaced by kOne for each character of a fixed-width value,
// or by kAny, and "$$" by '$'; an unclosed '$' stays.
std::string MarkMnemonics(const std::string& text, bool& any) {
  std::string out;
  any = false;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '$') {
      out += text[i++];
      continue;
    }
    const std::size_t close = text.find('$', i + 1);
    if (close == std::string::npos) {
      out += text.substr(i);
      break;
    }
    if (close == i + 1) {
      out += '$';
    } else {
      bool digits = false;
      const std::size_t width = MnemonicWidth(std::string_view(text).substr(i + 1, close - i - 1), digits);
      out += width ? std::string(width, digits ? C_SearchExclusions::kDigit : C_SearchExclusions::kOne)
                   : std::string(1, C_SearchExclusions::kAny);
      any = true;
    }
    i = close + 1;
  }
  return out;
}

}  // namespace

bool C_SearchExclusions::ComponentMatches(const std::string& p, const std::string& n) {
  std::size_t i = 0, j = 0, star = std::string::npos, mark = 0;
  while (i < n.size()) {
    if (j < p.size() && p[j] != kAny &&
        (p[j] == n[i] || p[j] == kOne || (p[j] == kDigit && n[i] >= '0' && n[i] <= '9'))) {
      ++i;
      ++j;
    } else if (j < p.size() && p[j] == kAny) {
      star = j++;
      mark = i;
    } else if (star != std::string::npos) {
      j = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (j < p.size() && p[j] == kAny) ++j;
  return j == p.size();
}

void C_SearchExclusions::Add(const std::string& text, const std::string& why) {
  std::string t = text;
  TrimBlanks(t);
  if (t.empty()) return;
  bool any = false;
  const std::string marked = MarkMnemonics(t, any);
  Pattern pat;
  pat.why = why;
  if (!any) {
    pat.components = Components(ResolvedPath(marked));
  } else {
    // Resolve the literal directories before the first component with a mnemonic.
    std::vector<std::string> parts = Components(marked);
    std::size_t lit = 0;
    while (lit < parts.size() && parts[lit].find_first_of(std::string{kAny, kOne, kDigit}) == std::string::npos) ++lit;
    std::string head = marked.rfind('/', 0) == 0 ? "/" : "";
    for (std::size_t k = 0; k < lit; ++k) head += (k ? "/" : "") + parts[k];
    if (!head.empty()) pat.components = Components(ResolvedPath(head));
    for (std::size_t k = lit; k < parts.size(); ++k) {
      if (parts[k] == "..") return;  // no safe reading of it: the filing refuses such a text anyway
      if (parts[k] != ".") pat.components.push_back(parts[k]);
    }
  }
  patterns_.push_back(std::move(pat));
}

const std::string* C_SearchExclusions::Excludes(const std::string& dir) const {
  const std::vector<std::string> d = Components(dir);
  for (const Pattern& p : patterns_) {
    if (p.components.size() != d.size()) continue;
    bool all = true;
    for (std::size_t k = 0; k < d.size() && all; ++k) all = ComponentMatches(p.components[k], d[k]);
    if (all) return &p.why;
  }
  return nullptr;
}

}  // namespace drelk
