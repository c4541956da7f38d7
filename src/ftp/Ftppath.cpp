#include "ftp/Ftppath.h"

#include <algorithm>

namespace {
std::string_view Trim(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  return p;
}
}  // namespace

bool ServerPathUnder(std::string_view base, std::string_view path) {
  base = Trim(base);
  path = Trim(path);
  if (path.empty() || base.empty()) return false;
  if (path == base) return true;
  if (base == "/") return path.front() == '/';
  return path.size() > base.size() && path.substr(0, base.size()) == base &&
         path[base.size()] == '/';
}

std::vector<std::string> ServerPathLevels(std::string_view base, std::string_view path) {
  std::vector<std::string> out;
  if (!ServerPathUnder(base, path)) return out;
  base = Trim(base);
  path = Trim(path);
  std::size_t i = base == "/" ? 1 : base.size() + 1;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) out.emplace_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

bool ResolveServerPath(std::string_view base, std::string_view path, std::string& resolved,
                       std::vector<std::string>& levels, std::string& why) {
  resolved.clear();
  levels.clear();
  why.clear();
  if (path.empty() || (path.front() != '/' && path.front() != '\\')) {
    why = "is not an absolute path";
    return false;
  }
  if (base.empty()) {
    // The server did not say where the login ended: no path can be shown to stay in it.
    why = "cannot be kept inside the login directory, which the server did not name";
    return false;
  }
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find_first_of("/\\", i);
    if (j == std::string_view::npos) j = path.size();
    const std::string_view c = path.substr(i, j - i);
    if (c == "..") {
      if (parts.empty()) {
        why = "climbs above the root directory";
        return false;
      }
      parts.pop_back();
    } else if (!c.empty() && c != ".") {
      parts.emplace_back(c);
    }
    i = j + 1;
  }
  resolved = "/";
  for (std::size_t k = 0; k < parts.size(); ++k) resolved += (k ? "/" : "") + parts[k];
  if (!ServerPathUnder(base, resolved)) {
    why = "leaves the login directory " + std::string(base);
    resolved.clear();
    return false;
  }
  levels = ServerPathLevels(base, resolved);
  return true;
}

std::vector<std::string> FtpWalkSteps(std::string_view login, std::string_view current, std::string_view target) {
  std::vector<std::string> steps;
  if (current == target || target.size() <= 1) return steps;
  std::string resolved, why;
  std::vector<std::string> levels;
  if (!ResolveServerPath(login, target, resolved, levels, why)) {
    steps.emplace_back(target);
    return steps;
  }
  if (!levels.empty() && current != login) steps.emplace_back(login);
  steps.insert(steps.end(), levels.begin(), levels.end());
  return steps;
}

std::string ServerPathJoin(std::string_view dir, std::string_view name) {
  std::string s(dir);
  if (s.empty() || s.back() != '/') s += '/';
  s += name;
  return s;
}

std::vector<int> PrintPageOrder(int pages, int copies, bool collate) {
  std::vector<int> out;
  copies = std::max(1, copies);
  if (collate) {
    for (int c = 0; c < copies; ++c)
      for (int p = 0; p < pages; ++p) out.push_back(p);
  } else {
    for (int p = 0; p < pages; ++p)
      for (int c = 0; c < copies; ++c) out.push_back(p);
  }
  return out;
}

int PrintLinesPerPage(int pageHeight, int lineHeight, int margin) {
  if (lineHeight <= 0) return 1;
  return std::max(1, pageHeight / lineHeight - 2 * (margin / lineHeight));
}
