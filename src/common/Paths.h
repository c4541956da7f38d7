#pragma once
// Small path helpers for the places that build paths from texts (settings, file names,
// directories of a job). '/' is the only separator: a backslash is part of a name on the
// host. Nothing here touches the disk.
#include <string>
#include <string_view>

namespace paths {

// dir + '/' + name, with no second '/' when dir ends in one; an empty dir gives the name.
// A name that starts with '/' still lands below dir (it never replaces it, as
// std::filesystem's operator/ would).
std::string JoinPath(std::string_view dir, std::string_view name);

// The last component ("U0010A01.001" of "/d/in/U0010A01.001"; "" for "/d/in/").
std::string BaseName(std::string_view path);
// Everything before the last '/': "." when there is none, "/" for a file in the root.
std::string DirName(std::string_view path);

// The directory with exactly one trailing '/' ("" stays "").
std::string WithTrailingSlash(std::string_view dir);
// The directory without trailing '/' characters; the root stays "/".
std::string WithoutTrailingSlash(std::string_view dir);

// The lexically normal form of a directory with one trailing '/' ("/a/./b//" -> "/a/b/"),
// for comparing directories as prefixes.
std::string NormalDir(std::string_view dir);
// path is dir itself or lies below it, compared lexically ("/a/bc" is not inside "/a/b").
bool IsSameOrInside(std::string_view path, std::string_view dir);
// One of the components is "..".
bool HasDotDot(std::string_view path);

}  // namespace paths
