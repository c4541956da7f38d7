#include "common/Paths.h"

#include <filesystem>

namespace paths {

std::string JoinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string s(dir);
  if (s.back() != '/') s += '/';
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  s += name;
  return s;
}

std::string BaseName(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string DirName(std::string_view path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

std::string WithTrailingSlash(std::string_view dir) {
  std::string s = WithoutTrailingSlash(dir);
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

std::string WithoutTrailingSlash(std::string_view dir) {
  std::string s(dir);
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string NormalDir(std::string_view dir) {
  if (dir.empty()) return {};
  return WithTrailingSlash(std::filesystem::path(dir).lexically_normal().string());
}

bool IsSameOrInside(std::string_view path, std::string_view dir) {
  const std::string d = NormalDir(dir), p = NormalDir(path);
  return !d.empty() && p.compare(0, d.size(), d) == 0;
}

bool HasDotDot(std::string_view path) {
  for (const auto& part : std::filesystem::path(path))
    if (part == "..") return true;
  return false;
}

}  // namespace paths
