#pragma once
// Moves that a crash cannot turn into a loss: a file is renamed over its target, or across
// filesystems copied to a temporary beside the target, synced, renamed over the target and
// only then removed at its source. At every moment the data exists at the source, at the
// target, or at both; a half-written copy only ever has the temporary's name.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Paths.h"

namespace drelk {

// The temporary that a copying move writes beside its target: ".<name>.drelk-part".
std::string PartialCopyPath(const std::string& target);

// from -> to, replacing to. False with *error set when it fails; the source then stays.
bool MoveReplacing(const std::string& from, const std::string& to, std::string* error = nullptr);

// Moves several files as one set: each is first placed beside its target under the
// temporary name (a hard link on one filesystem, else a synced copy); only when every one
// is there do they take their names, and only then are the sources removed. When a file
// cannot be placed (a full disk, a read-only directory) every temporary is removed again
// and no target has changed. False with *error set then.
struct FileMove {
  std::string from, to;
};
bool MoveFileSet(const std::vector<FileMove>& moves, std::string* error = nullptr);
// The two halves of MoveFileSet, for a set that must wait for another move before it
// takes its names: StageFileSet places every temporary (none stays when one fails),
// CommitFileSet renames those still there over their targets and removes the sources,
// DropStagedFileSet removes the temporaries again. Commit may be repeated after a crash.
bool StageFileSet(const std::vector<FileMove>& moves, std::string* error = nullptr);
bool CommitFileSet(const std::vector<FileMove>& moves, std::string* error = nullptr);
void DropStagedFileSet(const std::vector<FileMove>& moves);

// One filing in progress, on disk until it has ended, so that the next start puts right a
// filing that a crash interrupted: the outputs and, last, the U-file from its hold name, as
// one set. Until `committing` is set every file waits under its temporary name and the
// filing is undone; from then on only renames are left and it is finished.
struct FilingRec {
  std::string source;  // where the U-file was found
  std::vector<FileMove> moves;
  bool committing = false;
};
std::string FormatFilingRec(const FilingRec& r);
std::optional<FilingRec> ParseFilingRec(const std::string& text);
// A value of a record file on one line: '%', CR and LF written as %25, %0D and %0A.
std::string EscapeRecordValue(const std::string& v);
std::string UnescapeRecordValue(const std::string& v);
std::optional<FilingRec> ParseFilingRec(const std::string& text);


// Makes the names in dir durable.
void SyncDirectory(const std::string& dir);

// True when both paths name one file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);

// Creates dir with its missing parents; true when it exists afterwards as a directory.
bool MakeDirectories(const std::string& dir);

// The regular files directly in dir, sorted by name.
std::vector<std::string> ListRegularFiles(const std::string& dir);

// Removes the regular files directly in dir (not below it); false when one stays.
bool EmptyDirectoryFiles(const std::string& dir);

using paths::JoinPath;

// Test hooks: the step reached ("copied", "renamed", "before-delete") of every move, and a
// switch that makes moves take the copying road on one filesystem.
void SetMoveStepHook(std::function<void(const char* step, const std::string& target)> hook);
void ForceCopyingMoves(bool on);

}  // namespace drelk
