#pragma once
// Server paths of the automatic jobs: a target or a directory to create must lie at or
// below the directory the login ended in, and is reached by its absolute path.
#include <string>
#include <string_view>
#include <vector>

// True when path is base itself or lies below it ("/" holds every absolute path).
// A trailing '/' on either is ignored.
bool ServerPathUnder(std::string_view base, std::string_view path);

// The directory levels of path below base, in order: base "/home", path "/home/a/b"
// gives "a", "b". Empty when path is base or not under it.
std::vector<std::string> ServerPathLevels(std::string_view base, std::string_view path);

// An absolute server path resolved component by component ("." dropped, ".." taking one
// level back; '/' and '\' both separate), which must stay at or below base (the login
// directory). levels: the directory names below base, in order. False with the reason
// in why when the path is relative, climbs above the root, or leaves base, and for every
// path when base is empty (the login directory is not known).
bool ResolveServerPath(std::string_view base, std::string_view path, std::string& resolved,
                       std::vector<std::string>& levels, std::string& why);

// The directory changes that bring the operator's session from current to target: none
// when it is there (or the target is one character long), the target itself when it
// cannot be resolved below the login directory, else back to the login directory when
// needed and then one level at a time.
std::vector<std::string> FtpWalkSteps(std::string_view login, std::string_view current, std::string_view target);

// dir + "/" + name, without a doubled separator at the root.
std::string ServerPathJoin(std::string_view dir, std::string_view name);

// The pages to print, in order: with collate the whole text once per copy, otherwise
// each page copies times before the next (pages numbered from 0).
std::vector<int> PrintPageOrder(int pages, int copies, bool collate);
// Lines on a page: page height / line height - 2 x (margin / line height), at least 1.
int PrintLinesPerPage(int pageHeight, int lineHeight, int margin);
