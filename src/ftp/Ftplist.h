#pragma once
// One line of a server's detailed listing (Unix long-listing style).
#include <cstdint>
#include <string>
#include <string_view>

struct FtpListEntry {
  int kind = 0;  // 1 directory, 2 file (a symbolic link counts as a file)
  std::string owner;
  std::string group;
  std::int64_t size = 0;  // files of 2 GiB and more are common on data servers
  std::string date;  // 12 characters as they stand
  std::string name;  // a link's " -> target" removed
};

// False for lines that are not an entry ("total 12", a blank line).
bool ParseListLine(std::string_view line, FtpListEntry& entry);

// A listed name that may become a local file name or a server argument: not empty, not
// "." or "..", no '/', '\' or control character.
bool IsSafeListedName(std::string_view name);
