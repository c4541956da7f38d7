#pragma once
// The post-convert commands due for a filed U-file, kept on disk until they have all been
// started, so that a Drelk killed between filing and its commands runs the rest after a
// restart, once. One record at a time (the cycle files one U-file at a time); it is written
// before the U-file is filed and advanced before each command is started, so a command is
// never started twice.
#include <optional>
#include <string>

#include "transfer/Pstcdmgr.h"

namespace drelk {

struct PostCmdDueRec {
  std::string source;  // where the U-file was found
  std::string target;  // where it was filed
  int nextCommand = 0;  // the first command not yet started
  PostCmdFileContext context;
};

std::string FormatPostCmdDue(const PostCmdDueRec& r);
std::optional<PostCmdDueRec> ParsePostCmdDue(const std::string& text);

// The record file of this Drelk, in its scratch directory; the cycle sets the path once it
// holds the scratch directory. Every call is a no-op while no path is set.
class C_PostCmdJournal {
 public:
  void SetPath(std::string path) { path_ = std::move(path); }
  const std::string& Path() const { return path_; }
  bool Save(const PostCmdDueRec& r, std::string* error = nullptr);
  std::optional<PostCmdDueRec> Load() const;
  void Remove();
  // The run of a recovered record skips the commands already started: the command hooks
  // of the file instance read through this offset.
  int offset = 0;
  // A run is going on for this record (started by the cycle, advanced by the runner).
  std::optional<PostCmdDueRec> active;
  // Before command `index` of the run (counted from the offset) is started.
  void Starting(int index);
  // The run has ended (all started, or cancelled): nothing is due any more.
  void RunEnded();

 private:
  std::string path_;
};

C_PostCmdJournal& PostCmdJournal();

}  // namespace drelk
