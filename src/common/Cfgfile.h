#pragma once
// Configuration-file engine: every program's INI file is read and rewritten here.
//
// A program describes its file as a table of sections, each with a table of keys; each
// key names a parse function, the variable it fills and a write function. Reading
// remembers the file's layout (comments, blank lines, section order) so that the rewrite
// keeps what the operator wrote; each section is then written with all of its keys in
// table order. The engine keeps one layout, for one file, at a time (GUI thread only).
//
// Lines are read as the C library's fgets into an 800-character buffer would read them
// (at most 799 characters a piece); a CR before an LF is dropped, so CR LF and LF files
// read alike. Files are written with LF line ends, through an atomic replace.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Returns true when it accepted the value (the rest of the line after the key, blanks
// and '=', trailing blanks cut).
using ConfigParseFn = bool (*)(std::string_view value, void* variable);
// Appends the whole line: the key, '=', the value and "\n".
using ConfigWriteFn = void (*)(const char* key, void* variable, std::string& out);

struct ConfigKeyRec {
  ConfigParseFn parse = nullptr;
  const char* key = nullptr;  // a table ends with an entry whose key is null
  void* variable = nullptr;
  ConfigWriteFn write = nullptr;
};

struct ConfigSectionRec {
  const char* name = nullptr;  // a table ends with an entry whose name is null
  const ConfigKeyRec* keys = nullptr;
};

enum class ConfigLineKind { Comment = 0, Blank = 1, Section = 2, Key = 3 };

// What differs between the programs' copies of the engine.
struct ConfigFileHooks {
  // Written at the top of a fresh file, e.g.
  // "# This file contains configuration information for Tolvamir.EXE\n\n".
  std::string_view header;
  // Repeated sections (Drelk's directory entries, Yarnholt's FTP sites): when
  // isRepeatedSection(keys) is true the section's whole key table is written again and
  // again, at least once, until allRepeatsWritten() is true. The program's write
  // functions step through its list as they go.
  bool (*isRepeatedSection)(const ConfigKeyRec* keys) = nullptr;
  bool (*allRepeatsWritten)() = nullptr;
  // Mode of a newly created file; an existing file keeps its mode (0600 for a file that
  // holds passwords).
  unsigned newFileMode = 0644;
};

// ---- Engine ----

// lineNo: -1 when the file cannot be opened; after an error the number of the first line
// that failed. A damaged line is skipped and the keys after it are still read; the layout
// keeps it as it stands, and ConfigDamagedLines() lists every such line. An empty file
// reads successfully.
bool ReadConfigFile(const std::filesystem::path& path, const ConfigSectionRec* sections,
                    int& lineNo);

// The same for the file's contents already in memory.
bool ReadConfigText(std::string_view text, const ConfigSectionRec* sections, int& lineNo);

// Rewrites the file from the remembered layout, or writes a fresh file (header and every
// section in table order) when none is remembered. A section of the table that the file
// lacked is added once its keys write something other than they did right after the read
// (its settings were given values), where a fresh file has it: before the first later
// section of the table and the comments that head it. The engine runs each such section's
// write functions once at the end of the read to know that text, so write functions must
// not depend on what an earlier write left (repeat counters start again at every write). The new text goes to a temporary file
// beside the old one and is renamed over it, so a failed write returns false with *error
// set and leaves the old file as it was. A layout left by a failed read is refused the
// same way: writing it would drop the lines after the error (free it first to write a
// fresh file).
bool WriteConfigFile(const std::filesystem::path& path, const ConfigSectionRec* sections,
                     const ConfigFileHooks& hooks, std::string* error = nullptr);

// The text WriteConfigFile would write (the same rules, nothing touched on disk).
std::string FormatConfigFile(const ConfigSectionRec* sections, const ConfigFileHooks& hooks);

// Forgets the remembered layout; the next write is a fresh file.
void FreeConfigLines();
// True while a layout is remembered; false for none or a lone blank line.
bool HaveConfigLayout();
// True when the remembered layout came from a read that found a damaged line.
bool ConfigLayoutIncomplete();
// The damaged lines of the last read: number (from 1) and text without its line end.
const std::vector<std::pair<int, std::string>>& ConfigDamagedLines();

// ---- Line functions ----

ConfigLineKind ClassifyConfigLine(std::string_view line);
void SplitKeyValue(std::string_view line, std::string& key, std::string& value);
void ParseSectionName(std::string_view line, std::string& name);
// The entry whose key equals key without regard to case, when its parse function
// accepts the value; null otherwise (also for an empty key).
const ConfigKeyRec* ParseKeyValue(const ConfigKeyRec* keys, std::string_view key,
                                  std::string_view value);

// ---- Helpers for the programs' key tables ----

// C scanning of a value: Int is "%d"/"%ld" (blanks skipped, optional sign, digits; a
// value outside 32 bits fails), Char is "%c" (the next character, whatever it is),
// Double is "%lf". Each returns false at the first item that cannot be read.
class ConfigScan {
 public:
  explicit ConfigScan(std::string_view text) : text_(text) {}
  bool Int(long& value);
  bool Int(int& value);
  bool Char(char& c);
  bool Double(double& value);
  // Case-insensitive compare of the next word.size() characters; consumed on success.
  bool Word(std::string_view word);
  std::string_view Rest() const { return text_.substr(pos_); }

 private:
  void SkipSpace();
  std::string_view text_;
  std::size_t pos_ = 0;
};

// "YES" or "NO" in any case; anything else sets the flag to 0 and is refused.
bool ParseYesNo(std::string_view value, std::int32_t& flag);
inline const char* YesNoText(std::int32_t flag) { return flag ? "Yes" : "No"; }

// A CR or LF inside a value (a lone CR survives the reading of a line).
bool HasLineBreak(std::string_view value);

// Text values: refused when longer than maxChars or holding a line break.
bool ParseTextValue(std::string_view value, std::string& text, std::size_t maxChars);

// Appends key=value\n; a CR or LF in the value, which would split the line, is written as
// a blank.
void AppendKeyLine(std::string& out, const char* key, std::string_view value);

// printf-style append (C numeric locale is expected; keep to integer and string fields).
void AppendFormat(std::string& out, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// A window's stored placement. The flag means maximised for a main window and "open at
// exit" for the others; -1 in left, top, width or height means not set.
struct WindowPlacementRec {
  std::int32_t flag = 0;
  std::int32_t left = -1;
  std::int32_t top = -1;
  std::int32_t width = -1;
  std::int32_t height = -1;
  bool IsSet() const { return left != -1 && top != -1 && width != -1 && height != -1; }
  bool operator==(const WindowPlacementRec&) const = default;
};

// "%d%c%d%c%d%c%d%c%d" into a record reset first to {0,-1,-1,-1,-1}; the flag becomes 1
// for any nonzero number; values read before a failure stay. The scanner then stands
// after the height, for keys that carry more numbers.
bool ScanWindowPlacement(ConfigScan& scan, WindowPlacementRec& p);
// "%d,%d,%d,%d,%d" with the flag as 0 or 1.
std::string FormatWindowPlacement(const WindowPlacementRec& p);

// One post-download (Tolvamir) or post-convert (Drelk) command.
inline constexpr std::size_t kPostCmdTextMax = 255;  // command line and directory
inline constexpr int kMaxPostCommands = 100;
inline constexpr std::string_view kPostCmdSeparator = "%+%";

struct PostCommandRec {
  std::string commandLine;  // at most 255 characters
  std::string workingDir;   // at most 255 characters; empty = the current directory
  std::int32_t enabled = 0;
  std::int32_t wait = 0;
  std::int32_t status = 0;  // translation warnings; 0 whenever read
  bool operator==(const PostCommandRec&) const = default;
};

// The command text form "%d,%d,%s%s%s" (enabled, wait, directory, "%+%", command).
// Parse: character 1 and 3 '0' or '1', at least 4 characters, the directory from
// character 5 to the first "%+%"; the command line is the rest. Fields longer than 255
// characters and line breaks are refused. The status becomes 0.
bool ParsePostCommandLine(std::string_view line, PostCommandRec& cmd);
std::string FormatPostCommandLine(const PostCommandRec& cmd);
