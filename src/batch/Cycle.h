#pragma once
// Drelk's U-file processing cycle: a state machine stepped by two timers of the main
// window (idle 1000 ms, processing 100 ms). It walks the directory entries, finds the
// U-files below each search directory, converts one at a time, files the U-file and its
// outputs, and runs the post-convert commands. The conversion window, the post-convert
// runner, the command manager and the host (alerts, log, status bar, priority) are
// reached through the small interfaces below, so the cycle runs without Qt; time is the
// platform clock.
//
// Filing is one step for the whole set: the processed directory and the output
// directories are made, every output and then the U-file is placed beside its target under
// a temporary name (a full disk or a refusing directory shows here), the U-file is checked
// once more, and only then does each take its name, the U-file last: a filed U-file stands
// beside its whole set, and no output beside a U-file that is not filed; a name that
// refuses its file puts the whole set back as it was. Each filing is on record in the
// scratch directory, under a name of its own, until it has ended; every cycle finishes one
// that had every file staged for its names and undoes any other, and the U-file's hold name
// belongs to it meanwhile. The post-convert commands due for a filed U-file are recorded,
// one record for each filing, before it is filed (batch/Postdue.h), and run once it stands.
//
// A found U-file is taken only once it has stood unchanged (size, times, inode) for the
// settle period, and is looked at again when its conversion ends and as it is filed: it is
// first renamed to a name of its own in its directory and filed only when that file is the
// one converted; one that changed meanwhile is not filed, its outputs are discarded and it
// is taken as a new file. A U-file that failed (the unpacker rejects it, its child is ended
// by a signal three times) is not converted again until it changes; one that ends inside a
// record waits for the rest until its cut end has stood unchanged for CUT_END_WAIT minutes
// and is then converted up to it, with a warning. One that failed through the machine (a
// directory that cannot be made or written, a full disk, a killed child) is taken again
// after 1, 2, 4 ... cycles, at most an hour apart. Post-convert commands run only for a set
// that was filed.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "batch/Batchset.h"
#include "batch/Filesrch.h"
#include "batch/Filing.h"
#include "common/Utility.h"
#include "transfer/Cnvrtlch.h"
#include "transfer/Pstcdmgr.h"

namespace drelk {

// What the cycle hands to the conversion window for one U-file.
struct ConversionJob {
  std::string uFilePath;
  long fileDuration = 900;
  int naming103 = 0;
  std::string siteTablePath;
  int convertRinex = 1;
  int unpack = 1;
  std::string rinexDir;  // the RNX scratch directory
  std::string rawDir;    // the BES scratch directory
  // The U-file's cut end has stood unchanged long enough to be its real end.
  bool acceptCutEnd = false;
};

class IConversion {
 public:
  virtual ~IConversion() = default;
  virtual void Start(const ConversionJob& job) = 0;  // sets busy
  virtual void Show() = 0;                           // makes the window visible: the run goes on
  virtual void Hide() = 0;
  virtual bool IsVisible() const = 0;
  virtual bool Busy() const = 0;
  virtual bool Success() const = 0;
  virtual bool Cancelled() const = 0;
  virtual bool Error() const = 0;
  // Why the last file failed (the step and what the child said), once Error() is set.
  virtual std::string FailureReason() const { return {}; }
  // Whose fault the failure was (the U-file's, a cut end, the machine's).
  virtual ConvFault Fault() const { return ConvFault::UFile; }
  // What the children warned of, for a file that succeeded or was held back.
  virtual std::vector<std::string> Warnings() const { return {}; }
  // The failed step's child was ended by a signal.
  virtual bool ChildKilledBySignal() const { return false; }
  // The unpacker's report said the U-file was unpacked without errors (its raw files are
  // what it holds).
  virtual bool UnpackedWhole() const { return false; }
};

class IPostRunner {
 public:
  virtual ~IPostRunner() = default;
  virtual bool Running() const = 0;
  virtual bool AbnormalEnd() const = 0;
  virtual bool Cancelled() const = 0;
  virtual void SetRunning(bool on) = 0;
  virtual void SetAbnormalEnd(bool on) = 0;
  virtual void SetFileSets(int total, int current) = 0;
  virtual void Show() = 0;  // starts a run
};

struct DirTranslation {
  std::string text;
  int warnings = 0;
  int firstPosition = 0;
  int firstCode = -1;
};

// The file instance of the post-convert command manager, as the cycle uses it.
class ICyclePostCmds {
 public:
  virtual ~ICyclePostCmds() = default;
  // Maximum length 256.
  virtual DirTranslation Translate(const std::string& text, const std::string& workingDir) = 0;
  virtual std::string WarningText(int code) = 0;
  virtual int CommandTotal() = 0;  // the configured commands
  virtual void SetOutPath(const std::string& dir) = 0;
  virtual void SetRawOutPath(const std::string& dir) = 0;
  virtual void SetRinexOutPath(const std::string& dir) = 0;
  // The command editor's sample values (when the editor exists).
  virtual void FillSampleContext() = 0;
  // The whole file context, for the record of commands due, and its restoring.
  virtual PostCmdFileContext Context() { return {}; }
  virtual void SetContext(const PostCmdFileContext&) {}
};

class ICycleHost {
 public:
  virtual ~ICycleHost() = default;
  // Slot 0..13, level 0..3; a set log flag also logs the text (as data, never a format).
  virtual void SetTaskAlert(int slot, int level, int durationMs, bool log, const std::string& text) = 0;
  virtual void Log(const std::string& text) = 0;  // levels 100/100, time stamp
  virtual void SetStatusPanel(int panel, const std::string& text) = 0;  // panels 1..3
  virtual std::string StatusPanel(int panel) const = 0;
  // As the Stop menu item: the host clears its flags and calls C_UFileCycle::Stop.
  virtual void StopProcessing() = 0;
  virtual void SetIdlePriority(bool idle) = 0;
};

struct CycleConfig {
  std::string programDir;     // holds Skeldorn and Brenquad
  std::string siteTablePath;  // the program's RINEX site table (.RXH)
};

// Outcome of filing one U-file, for tests and the log.
enum class FilingOutcome {
  None,
  Filed,             // the U-file and every output are in their directories
  NotFiled,          // the U-file stays in its search directory
};

class C_UFileCycle {
 public:
  enum State : int {
    kIdle = 0,
    kCheckPrograms = 2,
    kNextDirectory = 3,
    kNextUFile = 4,
    kConversion = 5,
    kConverted = 6,
    kPostCheck = 7,
    kPostStart = 8,
    kPostWait = 9,
    kFiling = 11,
    kEndOfCycle = 12,
  };

  C_UFileCycle(ICycleHost& host, IConversion& conversion, IPostRunner& runner,
               ICyclePostCmds& postCmds, CycleConfig config);

  // Start and Stop of processing (the host's menu items call these).
  void Start();
  void Stop();

  void OnSearchNoActionTimerTick();
  void OnUfileProcessingTimerTick();

  bool SearchNoActionTimerEnabled() const { return idleTimerOn_; }
  bool UfileProcessingTimerEnabled() const { return procTimerOn_; }
  int GetState() const { return state_; }
  void SetState(int s) { state_ = s; }

  // Steps, one per state.
  bool CheckPrograms();
  void NextDirectory();
  void NextUFile();
  void WaitConversion();
  void FileProcessedUFile();
  void CheckPostConvert();
  void StartPostConvert();
  void WaitPostConvert();

  // How long a U-file must stand unchanged before it is taken.
  static constexpr std::int64_t kSettleMs = 10000;

  // What the candidate test makes of a found file.
  enum class Candidate { Take, NotUFile, Busy, Growing, Settling, FailedBefore, Waiting };
  // A U-file candidate: its name has 12 characters and the U-file form with site
  // characters [A-Za-z0-9_-], no writer holds its lock, it did not fail unchanged before,
  // and it has stood unchanged for the settle period: watched that long, or, when first
  // seen, last written that long ago.
  Candidate IsUFileCandidate(const std::string& path, std::int64_t now);

  // The stamp that tells whether a file changed: device, inode, size, modification and
  // status-change times.
  struct UStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    std::uintmax_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
    bool operator==(const UStamp&) const = default;
  };
  static std::optional<UStamp> StampOf(const std::string& path);

  // The U-files that failed, with their reasons, until they change.
  std::size_t FailedCount() const { return failed_.size(); }
  // Releases the scratch directory's lock (the program's end; tests).
  void ReleaseScratch();
  ~C_UFileCycle();

  // Cycles completed since construction, and the last filing's outcome (tests, benchmark).
  int CyclesCompleted() const { return cyclesCompleted_; }
  FilingOutcome LastFiling() const { return lastFiling_; }
  const std::string& CurrentUFile() const { return uFilePath_; }

  // The literal part of a directory text: blanks trimmed, cut before its first '$',
  // trimmed again.
  static std::string DirectoryRoot(const std::string& text);
  // The name a U-file has in its search directory while it is filed: ".<name>.drelk-hold".
  static std::string HoldPathOf(const std::string& source);
  // Where a newer copy waits while an earlier one, left at its hold name, is filed first:
  // ".<name>.drelk-next-<k>", k from 1.
  static std::string NextPathOf(const std::string& source, int k);
  // The U-file path of a hold or waiting name (k 0 for the hold name); empty for others.
  static std::string ParkedSourceOf(const std::string& parked, int* k = nullptr);
  // How long a cut end must stand unchanged to be taken as the file's end (CUT_END_WAIT).
  static int CutEndWaitMinutes();

 private:
  void Alert(int slot, int level, int ms, const std::string& text);
  bool TranslateDir(const std::string& text, const char* what, std::string& out);
  void LeaveUnfiledOutputs();
  std::string UnfiledDir() const;
  std::string ScratchSub(const char* name) const;
  bool HoldScratch(const std::string& scratch);
  bool RecoverPostCommands();
  void NoteSkip(const std::string& path, const std::string& reason);
  void MarkFailed(const std::string& path, const std::string& reason, bool incomplete = false);
  void MachineFault(const std::string& kind, const std::string& reason);
  void MachineAlert(const std::string& kind, int slot, int level, int ms, const std::string& text);
  bool ChangedSinceTaken();
  enum class TakeResult { Taken, Replaced, Gone, Failed };
  TakeResult TakeForFiling(const std::string& source, const std::string& hold, std::string& why);
  bool RestoreHeld(const std::string& hold, const std::string& source);
  // byRecord: called by the filing on record, which gives its hold back.
  void ResolveParked(const std::vector<std::string>& parked, bool byRecord = false);
  void Forget(const std::string& path);
  void RecoverFilings();
  void RecoverFiling(const std::string& recPath, const std::string& id);
  bool PutBackHeld(const std::string& hold, const std::string& source);
  bool UnhideCopies(const std::string& source);
  void RecoverParked();
  std::string ParkedRecPath(const std::string& source) const;
  // True while a filing of source is on record: it decides where its hold goes.
  bool FilingOnRecord(const std::string& source) const;
  // The record of an earlier filing of source that has not ended yet; empty when none.
  std::string EarlierFilingOnRecord(const std::string& source) const;
  // Why moves wait: another filing on record that may still be undone names one of their
  // targets, or cannot be read now; empty when none.
  std::string UndoableFilingSharing(const std::vector<FileMove>& moves, const std::string& own) const;
  bool IsSearched(const std::string& path) const;
  void NotePlaced(const std::vector<FileMove>& moves);
  std::string NothingToConvert() const;
  void NotePending(const std::string& recPath, const std::string& text);
  static std::string PendingNote(const std::string& source, const std::string& what, const std::string& why,
                                 const std::string& recPath);
  std::string FilingRecPath(const std::string& id) const;
  std::string PostDuePath(const std::string& id) const;
  std::string FilingFilesDir(const std::string& id) const;
  std::string NoPostNote() const;
  bool CutEndSettled(const std::string& path, const UStamp& stamp, std::int64_t t) const;
  bool ScratchWriteFails(std::string& why) const;

  ICycleHost& host_;
  IConversion& conversion_;
  IPostRunner& runner_;
  ICyclePostCmds& postCmds_;
  CycleConfig config_;

  int state_ = kIdle;
  bool idleTimerOn_ = false;
  bool procTimerOn_ = false;
  bool idlePriority_ = false;
  IntervalTimerRec searchInterval_;
  int dirIndex_ = 0;
  std::size_t fileIndex_ = 0;
  std::unique_ptr<cRecurseToFindFile> search_;
  std::vector<std::string> queue_, deferred_;  // candidates of this pass, and those settling
  struct Watch {
    UStamp stamp;
    std::int64_t since = 0;  // when the file was first seen with this stamp
  };
  std::map<std::string, Watch> watch_;
  struct Failed {
    UStamp stamp;
    std::string reason;
    bool incomplete = false;  // its cut end: taken once it has stood unchanged long enough
  };
  std::map<std::string, Failed> failed_;
  // A U-file stopped by a fault of the system waits `cycles` cycles (doubling, at most an
  // hour), until cycle `due`.
  struct Retry {
    int cycles = 0;
    int due = 0;
  };
  std::map<std::string, Retry> retry_;
  // How often the conversion of an unchanged U-file was ended by a signal.
  struct Killed {
    UStamp stamp;
    int times = 0;
  };
  std::map<std::string, Killed> killed_;
  std::map<std::string, std::string> noted_;  // the skip reason last logged per file
  std::map<std::string, std::string> notedDirs_;
  std::set<std::string> machineNoted_;  // the kinds of machine fault logged since the last filing
  std::set<std::pair<std::string, std::string>> machineFileNoted_;  // and for which file
  std::set<std::string> pendingHolds_;  // hold names that belong to a filing still on record
  // Filing records this run wrote, those whose "U-File filed:" it said, and the hold names
  // it made: the log says what happened in this run.
  std::set<std::string> recordedThisRun_, announced_, heldThisRun_, undoneSaid_;
  std::set<std::string> filedGone_;  // holds given back because their filed copy is no longer there
  std::set<std::string> dueThisRun_;  // post-convert records written or run in this run
  int convert_ = 1;  // the RINEX choice of the U-file being converted and filed
  UFileDirEntryRec entry_;
  std::string uFilePath_;
  std::optional<UStamp> takenStamp_;
  int scratchLockFd_ = -1;
  std::string scratchHeld_;
  bool recoveredRun_ = false;  // the post-convert run going on is one a record left due
  int cyclesCompleted_ = 0;
  FilingOutcome lastFiling_ = FilingOutcome::None;
};

}  // namespace drelk
