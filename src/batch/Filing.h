#pragma once
// Moves that a crash cannot turn into a loss: a file is renamed over its target, or across
// filesystems copied to a temporary beside the target, synced, renamed over the target and
// only then removed at its source. At every moment the data exists at the source, at the
// target, or at both; a half-written copy only ever has the temporary's name.
#include <cstdint>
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

// A set of files filed as one: each is first placed beside its target under the temporary
// name (a hard link on one filesystem, else a synced copy), then all take their names, the
// last one last, each file they replace kept beside it (".<name>.drelk-old") until all
// stand; a set that cannot take every name is put back as it was. Every step may fail; each
// of these calls may be repeated, after a crash as well, and goes on from where the last
// one ended.
struct FileMove {
  std::string from, to;
  // The file placed under the temporary name, once the set was staged (0: not yet).
  std::uint64_t stagedDev = 0, stagedIno = 0;
};
// Places every temporary; false with *error (and *failed, the move) when one cannot be.
bool StageFileSet(std::vector<FileMove>& moves, std::string* error = nullptr, std::size_t* failed = nullptr);
// Renames every staged file over its target; false with *error and *failed when a name
// refuses it (the set is then mixed until UndoFileSet has run).
bool PlaceFileSet(const std::vector<FileMove>& moves, std::string* error = nullptr, std::size_t* failed = nullptr);
// Puts every target back as it was before the set and removes the temporaries; false when
// something could not be undone yet.
bool UndoFileSet(const std::vector<FileMove>& moves, std::string* error = nullptr);
// Once every file stands: makes the names durable, then removes the files replaced and the
// sources; false when one stays. A set past its placement only goes forward: a name that a
// later set has taken since keeps that set's file, and the U-file (the last move) keeps its
// source unless what stands under its name holds it whole.
bool FinishFileSet(const std::vector<FileMove>& moves, std::string* error = nullptr);
// True when the target holds the file staged for it.
bool IsPlaced(const FileMove& m);

// One filing in progress, on disk until it has ended, so that a later cycle puts right a
// filing that a fault or a crash interrupted: staged (undone), placing (finished when every
// name takes its file, else undone) or placed (only the clean-up is left).
struct FilingRec {
  enum Phase : int { kStaged = 0, kPlacing = 1, kPlaced = 2 };
  std::string source;  // where the U-file was found
  std::vector<FileMove> moves;  // the outputs, and last the U-file from its hold name
  int phase = kStaged;
  std::string reason;  // why it is being undone, once it is known
};
// The U-file took its name: every file of the set did before it, and "U-File filed:" may
// have been said. From here on the filing is only finished, never undone.
bool PastPlacement(const FilingRec& r);
std::string FormatFilingRec(const FilingRec& r);
std::optional<FilingRec> ParseFilingRec(const std::string& text);
// A value of a record file on one line: '%', CR and LF written as %25, %0D and %0A.
std::string EscapeRecordValue(const std::string& v);
std::string UnescapeRecordValue(const std::string& v);

// The name that tells one U-file's filing from every other: its name and a hash of its path.
std::string FilingId(const std::string& source);

// Record files, written whole under a temporary name (".<name>.tmpXXXXXX"), synced and
// renamed; removing one is synced too.
// renamed: runs once the record stands under its name, before the directory is synced.
bool WriteRecordFile(const std::string& path, const std::string& content, std::string* error = nullptr,
                     const std::function<void()>& renamed = {});
bool RemoveRecordFile(const std::string& path, std::string* error = nullptr);
// Reads a record file whole; false with *error when it cannot be read (which says nothing
// of what it holds).
bool ReadRecordFile(const std::string& path, std::string& text, std::string* error = nullptr);
// Removes the record temporaries in dir, which no living writer holds once the directory's
// lock is ours; the names removed.
std::vector<std::string> RemoveRecordTemporaries(const std::string& dir);

// Renames and removals of a filing, through the same fault hook as the set's own steps.
bool RenameFile(const std::string& from, const std::string& to, std::string* error = nullptr);
// rename without replacing: false with errno EEXIST when to exists.
bool RenameNoReplace(const std::string& from, const std::string& to);

// Makes the names in dir durable; false when the sync fails.
bool SyncDirectory(const std::string& dir);

// True when both paths name one file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);

// True when path is there or is known not to be; false with *error when it cannot be
// looked at now (an I/O error, a directory that refuses search).
bool CanLookAt(const std::string& path, std::string* error = nullptr);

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
// Every write, link, rename, unlink and fsync of a filing and of its records, every read
// of a record, and every look at a name whose absence would count ("stat"), asks this hook
// first (the operation and the path written); an errno it returns fails the step.
void SetFilingFaultHook(std::function<int(const char* op, const std::string& path)> hook);

}  // namespace drelk
