#pragma once
// The post-convert commands due for a filed U-file, kept on disk until they have all ended,
// so that a Drelk killed between filing and the end of its commands runs the rest after a
// restart. One record for each filing, named after it, so that a filing still pending keeps
// its own while later ones are filed; it is written before the U-file is filed, notes each command before it is started and again once it has
// ended (or, not waited for, runs on by itself). A command started but not known to have
// ended is started again after a restart: every command runs at least once.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "transfer/Pstcdmgr.h"

namespace drelk {

struct PostCmdDueRec {
  std::string source;  // where the U-file stood as it was filed
  std::string target;  // where it was filed
  std::set<int> done;     // the commands (configured numbers, from 0) that have ended
  std::set<int> started;  // started, and not known to have ended
  PostCmdFileContext context;
  // Each file the filing placed, the U-file too, and what it was as placed
  // ("dev:ino:size:mtime"): a command started again later gets it only while it still is.
  std::map<std::string, std::string> placed;
};

// What a file is ("dev:ino:size:mtime-ns"); empty when there is none.
std::string FileIdentity(const std::string& path);

std::string FormatPostCmdDue(const PostCmdDueRec& r);
std::optional<PostCmdDueRec> ParsePostCmdDue(const std::string& text);

// The record file of the filing at hand, in the scratch directory; the cycle sets the path
// for each filing. Every call is a no-op while no path is set.
class C_PostCmdJournal {
 public:
  void SetPath(std::string path) { path_ = std::move(path); }
  const std::string& Path() const { return path_; }
  bool Save(const PostCmdDueRec& r, std::string* error = nullptr);
  // Nothing when the record cannot be read (*unreadable then says why) or is damaged.
  std::optional<PostCmdDueRec> Load(std::string* unreadable = nullptr) const;
  bool Remove(std::string* error = nullptr);
  // The configured commands of the run, in order; empty: all of them. A recovered record
  // runs only those that had not ended: the command hooks of the file instance read
  // through it.
  std::vector<int> order;
  int CommandCount(int configured) const;
  int Configured(int runIndex) const;
  // A run is going on for this record (started by the cycle, advanced by the runner).
  std::optional<PostCmdDueRec> active;
  // Before command runIndex of the run is started, and once it has ended.
  void Starting(int runIndex);
  void Ended(int runIndex);
  // The run has ended (all started, or cancelled): nothing is due any more.
  void RunEnded();

 private:
  std::string path_;
};

C_PostCmdJournal& PostCmdJournal();

}  // namespace drelk
