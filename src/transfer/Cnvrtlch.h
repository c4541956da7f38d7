#pragma once
// The conversion launcher without its window: for each U-file of a batch it runs the
// unpacker (Skeldorn) on it, reads the unpacker's report (the Z-file), and, when RINEX is
// wanted, writes a one-record job file (.RxH) from the site table and runs the converter
// (Brenquad) for met data (when the D-file holds any) and for observation and navigation
// data. One child at a time; the window's 200 ms timer steps it.
//
// Tolvamir converts a batch in its output directory and only logs what failed; Drelk
// converts one U-file into its scratch directories, parses the whole report into the
// post-convert context and stops the file at its first failed step (LauncherVariant).
//
// A step is good when its child exited with status 0, or with its warning status (3:
// written, some input records skipped), and every output of the step exists and is not
// empty; the warnings go to the log (Drelk keeps them too). Drelk holds back a U-file that
// ends inside a record or sector, since its rest may still come; Tolvamir's downloads are
// whole and such a file is converted with its warning. The outputs of a step are removed
// before it runs, so an old file of the same name can never pass for a new one. Children
// get their arguments as words; what they write to their standard error is read back.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/Klbmetrd.h"
#include "common/Rxhdrmgr.h"
#include "platform/Process.h"
#include "transfer/Dldnames.h"
#include "transfer/Pstcdmgr.h"

struct ConversionJobRec {
  std::string uFileName;  // bare 12-character U-file name
  int startWeek = 0;
  double startSeconds = 0;
  int endWeek = 0;
  double endSeconds = 0;
};

enum class LauncherVariant { Tolvamir, Drelk };

// What a batch made of one U-file: its raw files (the unpacker's run was good), among them
// the almanac file (written only from a U-file that holds almanacs), and each RINEX file
// whose step was judged good.
struct ConvFileOutcome {
  bool rawMade = false, almMade = false, obsMade = false, navMade = false, metMade = false;
};

// Why a Drelk file did not succeed. The U-file's own fault (the unpacker rejects it, the
// converter refuses what was made of it) and a cut end wait until the file changes; a
// fault of the machine (a child that could not start or was killed, a full disk, a
// directory that cannot be written) is tried again at the next cycle.
enum class ConvFault { None, UFile, CutEnd, Machine };

// True when a child's warning says the U-file ends inside a record or a sector.
bool IsCutEndWarning(std::string_view text);

struct ConvLauncherOptions {
  LauncherVariant variant = LauncherVariant::Tolvamir;
  bool decompress = true;
  bool toRinex = false;
  bool naming10_3 = false;
  long durationS = 900;
  std::filesystem::path unpackerPath;   // Skeldorn beside the program
  std::filesystem::path converterPath;  // Brenquad beside the program
  std::filesystem::path siteTablePath;  // the program's .RXH (may be missing)
  // Tolvamir: the output path holds the U-files, the raw files and the RINEX files.
  std::string outputPath;
  // Drelk: the U-file's directory, the raw-file and the RINEX scratch directories.
  std::string uFileDir, rawDir, rinexDir;
  // Each child's standard error goes to a file here ("Skeldorn.err", "Brenquad.err"), and
  // what a child said becomes a failure's reason or a warning. Empty: a private temporary
  // directory of the batch.
  std::string childErrorDir;
  // Drelk: a cut end is the file's real end (it has stood unchanged long enough): the data
  // before it is converted and the cut end kept as a warning.
  bool acceptCutEnd = false;
};

struct ConvLauncherHooks {
  // A log line (time-stamped); Tolvamir's DiagPrintf(100, 100, stamp), Drelk's queue.
  std::function<void(const std::string&, bool timeStamp)> log;
  std::function<void(const std::string&)> status;  // the window's status text
  // The post-command manager whose file context each file fills (may be null).
  C_PostCmdMgr* postMgr = nullptr;
};

// True when the D-file holds bare "XDR,P" met lines.
bool DFileHasMetData(const std::filesystem::path& dFile);

// The observation epochs (event flag 0 or 1) of a RINEX 2 observation file; -1 when it
// does not open.
long CountRinexEpochs(const std::filesystem::path& obsFile);

class C_ConvLauncher {
 public:
  enum State { Idle = 0, NextFile, UnpackDone, MetStep, MetDone, ObsStep, ObsDone, Finish };

  C_ConvLauncher() = default;
  ~C_ConvLauncher();
  C_ConvLauncher(const C_ConvLauncher&) = delete;
  C_ConvLauncher& operator=(const C_ConvLauncher&) = delete;

  // Jobs whose names are not bare U-file names are refused (logged) and not converted.
  void Start(const std::vector<ConversionJobRec>& jobs, const ConvLauncherOptions& options,
             ConvLauncherHooks hooks);
  // One step; true when the batch has ended (the window closes).
  bool Tick();
  // The operator's Cancel: no further step; a running child runs on and is reaped when it
  // ends. Leaves completed (Tolvamir) and success (Drelk) cleared.
  void Cancel();
  // The launcher's owner goes (the program ends, and a child cut short by a Cancel would
  // die with it): each such child still running is ended, and the hidden files it held
  // open in the directories it wrote to are removed. Also at destruction.
  void EndCutChildren();

  State state() const { return state_; }
  bool busy = false;
  bool completed = false;  // Tolvamir: the last file is done
  bool success = false;    // Drelk: every chosen step succeeded
  bool error = false;      // Drelk: a step failed
  bool cancelled = false;
  // A step of the batch failed (Tolvamir logs it and goes on with the batch), or a job was
  // refused: some file did not give all that was asked of it.
  bool stepFailed = false;
  // Drelk: why the file failed (the step, the child's exit and what it said), once failed.
  std::string failureReason;
  ConvFault fault = ConvFault::None;
  // Drelk: the warnings of the children of a file that succeeded (or was held back).
  std::vector<std::string> warnings;
  // Drelk: the epochs of the observation file written, -1 when none was.
  long epochsWritten = -1;
  // The outcome of the batch's job for this U-file name (any case); none when the batch
  // held no such job or has not reached it.
  const ConvFileOutcome* Outcome(std::string_view uFileName) const;
  int JobCount() const { return static_cast<int>(jobs_.size()); }
  int JobIndex() const { return jobIndex_; }
  const plat::ChildProcess& Child() const { return child_; }
  // The argv of the last launch (tests).
  const std::vector<std::string>& LastArgv() const { return lastArgv_; }
  // Drelk: parses the Z-file into the context; true when it says "No Translation Errors"
  // and holds no warning. verdict: the verdict line and any warning lines; warned: the
  // warning lines alone, errored: set when an ERROR line is there.
  bool ReadTranslationLog(const std::filesystem::path& zFile, std::string* verdict = nullptr,
                          std::vector<std::string>* warned = nullptr, bool* errored = nullptr);

 private:
  void Log(const std::string& s, bool stamp = true) const;
  void Status(const std::string& s) const;
  bool Launch(std::vector<std::string> argv, const std::string& workDir, const char* program);
  std::vector<std::string> TakeChildLines();
  std::string ChildStory(const std::string& what, const std::vector<std::string>& said) const;
  struct UnpackJudgement {
    bool clean = false;   // "No Translation Errors" and no warning
    bool warned = false;  // written with warnings, no error, observations there
    bool cutEnd = false;  // a warning says the U-file ends inside a record or sector
    bool error = false;   // the report holds an error
    std::string verdict;
    std::vector<std::string> warnings, said;
  };
  UnpackJudgement JudgeUnpacker();
  void DropErrorDir();
  bool ChildRunning();
  bool StepGood() const;
  bool ExitedWith(int code) const;
  ConvFault ChildFault(const std::vector<std::string>& said) const;
  void Fail(ConvFault kind, const std::string& reason);
  bool JudgeConverter(const std::vector<std::string>& outputs, const char* what, const char* step);
  void NextFileStep();
  void UnpackDoneStep();
  void MetStepStep();
  void MetDoneStep();
  void ObsStepStep();
  void ObsDoneStep();
  void EndFile();
  void FinishBatch(bool ok);
  void FillContext();
  void PickHeaderRecord(const std::filesystem::path& sFile);
  bool WriteJobFile();
  bool PrepareJobFile();
  std::string Raw(char letter) const;         // raw-file path of the current job
  std::string Almanac() const;                // its almanac file, cased as it lies
  std::string RinexOut(char type) const;      // RINEX output path
  std::string RawDirNoTrail() const;
  std::string RinexDirNoTrail() const;
  void RemoveOld(const std::string& path) const;
  // An output of an earlier run stays until a run replaces it: what stood is noted before
  // the child starts, and only a file that is not the one noted counts as the child's.
  struct OldOutput {
    std::string path;
    std::uintmax_t dev = 0, ino = 0, size = 0;
    std::int64_t mtimeNs = 0;
  };
  std::vector<OldOutput> old_;
  void NoteOld(const std::string& path);
  bool Made(const std::string& path) const;

  ConvLauncherOptions opt_;
  ConvLauncherHooks hooks_;
  std::vector<ConversionJobRec> jobs_;
  std::vector<std::pair<std::string, ConvFileOutcome>> outcomes_;
  ConvFileOutcome& Current();
  int jobIndex_ = 0;
  State state_ = Idle;
  plat::ChildProcess child_;
  // A child cut short by a Cancel: a watcher reaps it when it ends by itself; the mutex
  // keeps it unreaped while EndCutChildren looks at what it holds open and ends it.
  struct CutChild {
    std::mutex m;
    plat::ChildProcess process;
    std::vector<std::string> dirs;  // where it writes its outputs
    std::thread watcher;
  };
  std::vector<std::unique_ptr<CutChild>> cut_;
  bool launched_ = false;
  bool startedOk_ = false;  // the last launch started its child
  std::vector<std::string> lastArgv_;
  std::string childErrPath_;
  std::string ownErrorDir_;  // made by the batch when no error directory was given
  DownloadNameParts parts_;
  std::string zPath_, rxhPath_;
  bool sFileRead_ = false;
  SiteInfoRec siteInfo_;
  std::unique_ptr<C_RINEXHeaderMgr> siteTable_, jobWriter_;
  RinexHeaderRec header_;
};
