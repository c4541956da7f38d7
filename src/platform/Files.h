#pragma once
// File and directory services on POSIX.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

namespace fs = std::filesystem;

bool IsDirectory(const fs::path& p);
bool IsRegularFile(const fs::path& p);
bool PathExists(const fs::path& p);
std::optional<std::uintmax_t> FileSize(const fs::path& p);

struct DiskSpace {
  std::uint64_t totalBytes = 0;
  std::uint64_t freeBytes = 0;  // available to this user
};
// statvfs on the filesystem holding p.
std::optional<DiskSpace> DiskSpaceOf(const fs::path& p);

// Whole-file read; false with *error set when the file cannot be read.
bool ReadWholeFile(const fs::path& p, std::string& out, std::string* error = nullptr);

// Writes content to a temporary file beside p, flushes, fsyncs and renames it over p,
// so that p is either the old file or the new one, never a torn mix. The file keeps
// the old file's mode; a new file gets newMode. False with *error set on any failure,
// and p is then untouched.
bool AtomicReplaceFile(const fs::path& p, std::string_view content, std::string* error = nullptr,
                       unsigned newMode = 0644);

// Moves a file: rename, or across filesystems copy, fsync, rename into place and only
// then remove the source. False with *error set when anything fails; the source then
// stays.
bool MoveFile(const fs::path& from, const fs::path& to, std::string* error = nullptr);

// Copies a file with the same care (temporary beside the target, fsync, rename).
bool CopyFileSafely(const fs::path& from, const fs::path& to, std::string* error = nullptr);

// A second name, beside target, for the file that stands there, so that replacing it can be
// undone by renaming that name back over target: a hard link where the file system allows
// one, else the file itself moved aside. An empty path when nothing stands there; nullopt
// (errno set) when what stands cannot be kept so, a directory among them.
std::optional<fs::path> KeepAside(const fs::path& target);
// After a replacement that did not happen: the file kept aside stands at target again.
void PutBack(const fs::path& aside, const fs::path& target);

// Directory of the running executable.
fs::path ProgramDir();

// Where a program keeps its side files (INI, lists, tables): beside the executable
// when that directory is writable, else $XDG_CONFIG_HOME/<program> (or ~/.config/...).
fs::path SideFileDir(std::string_view program);

// Home directory of the user (for defaults that were a drive root).
fs::path HomeDir();

// The entry of dir whose name equals name without regard to ASCII case, when there is
// one (an exact match wins).
std::optional<fs::path> FindNoCase(const fs::path& dir, std::string_view name);

// ASCII case-insensitive comparison of file names.
bool NamesEqualNoCase(std::string_view a, std::string_view b);

// A name that came from outside (receiver, listing, header) is safe as one path
// component: not empty, not "." or "..", no separators, no control characters.
bool IsBareFileName(std::string_view name);

}  // namespace plat
