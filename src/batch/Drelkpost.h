#pragma once
// Drelk's parts on the shared post-command core and conversion launcher: the two
// post-convert managers (file set, directory set) reading Drelk's settings, the sample
// contexts of the editors, and the conversion and runner as the cycle sees them.
#include <functional>
#include <memory>
#include <string>

#include "batch/Cycle.h"
#include "transfer/Cnvrtlch.h"
#include "transfer/Pstcdmgr.h"

namespace drelk {

using C_PostCnvtMgr = C_PostCmdMgr;

// Configure (file set, directory set): Drelk's texts and mnemonic set, its command list,
// and the alerts (slot 9, warning, 15000 ms) and diagnostics through the given hooks.
void ConfigurePostCnvtMgr(C_PostCnvtMgr& mgr, bool fileSet, bool directorySet,
                          std::function<void(const std::string&)> alert,
                          std::function<void(bool, const std::string&)> diag,
                          std::function<void(const std::string&, const std::string&, int)> timedMessage,
                          const std::string& programDir);

// A directory of this process for the children's standard error, on a memory filesystem
// ($XDG_RUNTIME_DIR or /dev/shm), made private; empty when there is none.
std::string PrivateErrorDir();
// Removes the directories PrivateErrorDir made for copies of this user's Drelk that no
// living process owns any more (a copy ended by a signal cannot remove its own). Returns
// how many went.
int RemoveStaleErrorDirs();

// Sample values: site "TEST", a random session letter, the current GPS time and an hour
// later, the directories of the first directory entry (or the defaults below the home
// directory), and the flags of AUTO_DECOMPRESS and AUTO_RINEX.
void FillSampleContext(C_PostCnvtMgr& mgr);
std::string DefaultSampleDir(const char* name);  // "ProcedUFiles", "OutKlbFiles", "OutRNXFiles"

// The file instance as the cycle uses it.
class C_CyclePostCmds : public ICyclePostCmds {
 public:
  explicit C_CyclePostCmds(C_PostCnvtMgr& mgr) : mgr_(mgr) {}
  // Replaces the default sample filling (the command editor's, when it exists).
  std::function<void()> fillSample;
  DirTranslation Translate(const std::string& text, const std::string& workingDir) override;
  std::string WarningText(int code) override { return C_PostCmdMgr::GetWarningText(code); }
  int CommandTotal() override;
  void SetOutPath(const std::string& d) override { mgr_.SetOutPath(d); }
  void SetRawOutPath(const std::string& d) override { mgr_.SetRawOutPath(d); }
  void SetRinexOutPath(const std::string& d) override { mgr_.SetRinexOutPath(d); }
  void FillSampleContext() override;
  PostCmdFileContext Context() override { return mgr_.Context(); }
  void SetContext(const PostCmdFileContext& c) override { mgr_.Context() = c; }

 private:
  C_PostCnvtMgr& mgr_;
};

// One U-file at a time on the shared launcher (its Drelk variant). Tick() is the conversion
// window's 200 ms step; the headless driver calls it the same way.
class C_DrelkConversion : public IConversion {
 public:
  C_DrelkConversion(std::string programDir, C_PostCnvtMgr* postMgr,
                    std::function<void(const std::string&, bool)> log,
                    std::function<void(const std::string&)> status = {});
  ~C_DrelkConversion() override;
  C_DrelkConversion(const C_DrelkConversion&) = delete;
  C_DrelkConversion& operator=(const C_DrelkConversion&) = delete;
  void Start(const ConversionJob& job) override;
  void Show() override { visible_ = true; }
  void Hide() override { visible_ = false; }
  bool IsVisible() const override { return visible_; }
  bool Busy() const override { return launcher_.busy; }
  bool Success() const override { return launcher_.success; }
  bool Cancelled() const override { return launcher_.cancelled; }
  bool Error() const override { return launcher_.error; }
  std::string FailureReason() const override { return launcher_.failureReason; }
  ConvFault Fault() const override { return launcher_.fault; }
  std::vector<std::string> Warnings() const override { return launcher_.warnings; }
  bool ChildKilledBySignal() const override;
  bool UnpackedWhole() const override;
  // One step; true when the file has ended (the window closes).
  bool Tick();
  void Cancel() { launcher_.Cancel(); }
  C_ConvLauncher& Launcher() { return launcher_; }

 private:
  std::string programDir_;
  C_PostCnvtMgr* postMgr_;
  std::function<void(const std::string&, bool)> log_;
  std::function<void(const std::string&)> status_;
  C_ConvLauncher launcher_;
  bool visible_ = false;
  std::string errorDir_;  // where the children's standard error goes
  std::string uFileName_;
};

// The summary window's run as the cycle sees it. Show() starts a run (as showing the
// window does); Tick() is the window's 100 ms step.
class C_DrelkRunner : public IPostRunner {
 public:
  // Every child of the program gets a process group of its own: a signal to Drelk's group
  // does not take a command with it. warn: a command that ended with a failure.
  C_DrelkRunner(C_PostCnvtMgr& mgr, std::function<void(const std::string&)> noCommandsAlert,
                std::function<void(const std::string&)> warn = {});
  bool Running() const override { return runner_.running; }
  bool AbnormalEnd() const override { return runner_.abnormalEnd; }
  bool Cancelled() const override { return runner_.cancelled; }
  void SetRunning(bool on) override { runner_.running = on && active_; }
  void SetAbnormalEnd(bool on) override { runner_.abnormalEnd = on; }
  void SetFileSets(int total, int current) override {
    fileSetTotal = total;
    fileSetCurrent = current;
  }
  void Show() override;
  bool Tick();
  void Cancel();
  bool Active() const { return active_; }
  C_PostCmdRunner& Runner() { return runner_; }
  int fileSetTotal = -1, fileSetCurrent = -1;
  bool finished = false;

 private:
  void Close();
  C_PostCnvtMgr& mgr_;
  C_PostCmdRunner runner_;
  std::function<void(const std::string&)> noCommands_, warn_;
  bool active_ = false;
  int watched_ = -1;  // the run index of the command launched last, until it has ended
};

}  // namespace drelk

namespace drelk {

// Drives the cycle without windows: the processing tick every 100 ms of cycle time (at
// once while a child runs, polling it), the conversion's and the runner's steps beside it.
// Under the test clock each processing tick advances it by 100 ms and each idle tick by
// 1000 ms, and eachTick runs after every tick. Returns after `cycles` whole cycles, or
// false when processing stopped or timeoutMs of real time passed.
bool RunCyclesHeadless(C_UFileCycle& cycle, C_DrelkConversion& conversion, C_DrelkRunner& runner,
                       int cycles, long timeoutMs, const std::function<void()>& eachTick = {});

}  // namespace drelk
