#pragma once
// The receiver files window's state machine without the window: loading the file table,
// deleting (after a reload that checks the files are still where the table says), closing
// the active file, the download batch through the transfer window, the conversions, the
// post-download commands and the command-line job's phases. The window implements
// RcvrFilesHost and steps the sequence from its 200 ms timer.
#include <cstdint>
#include <string>
#include <vector>

#include "common/Utility.h"
#include "link/Rxdecrecs.h"
#include "transfer/Rfiletbl.h"

class RcvrFilesHost {
 public:
  virtual ~RcvrFilesHost() = default;
  // ---- receiver link ----
  virtual bool PortOpen() = 0;  // a reply parser exists
  virtual void Request(int msgId, long param) = 0;  // GIS 18, FIF 37 (param = index), FRM 43
  virtual void SendZdaQuery() = 0;
  virtual std::int64_t CopyGis(GisReplyRec& r) = 0;
  virtual std::int64_t CopyFif(FifReplyRec& r) = 0;
  virtual std::int64_t CopyFrm(FrmReplyRec& r) = 0;
  virtual void SendFilDelete(int n) = 0;  // 999: all files
  virtual void SendFilClose() = 0;
  virtual void SendFilDeleteAll() = 0;    // the non-U-files
  virtual std::int64_t AckStamp() = 0;
  virtual int FilBusy() = 0;
  virtual std::int64_t FilStamp() = 0;
  virtual int TurnTimeMs() = 0;
  virtual void StopPolling() = 0;
  virtual void StartPolling() = 0;
  virtual void DrainInput() = 0;
  // ---- main window ----
  virtual void Alert(int slot, int level, int ms, const std::string& text) = 0;
  virtual void Diag(int level, const std::string& text) = 0;
  virtual void ErrorBox(const std::string& text, const std::string& caption) = 0;
  virtual void TimedMessage(const std::string& text, const std::string& caption) = 0;
  virtual void HideTimedMessage() = 0;
  virtual void ResetIdleTimer() = 0;
  virtual void SetDownloadActive(bool on) = 0;
  virtual void WaitInPlace(int ms) = 0;
  virtual bool JobRunning() = 0;
  // ---- the window ----
  virtual void EnableControls(bool on) = 0;
  virtual void TableLoaded() = 0;   // grid, memory figures, buttons
  virtual void RedrawRows() = 0;
  virtual void StopTimer() = 0;
  virtual void StartTimer() = 0;
  virtual void BusyCursor(bool on) = 0;
  virtual bool Decompress() = 0;   // AutoDecompCheckBox
  virtual bool ToRinex() = 0;      // ToRinexCheckBox
  virtual bool PostCommands() = 0; // PostCmndsCheckBox
  virtual std::string OutputPath() = 0;
  virtual void SetNameContext(int file) = 0;
  // ---- transfer window ----
  virtual bool StartTransfer(const std::string& remote, const std::string& local, bool allowGrowth) = 0;
  virtual bool StartNextFile(const std::string& remote, const std::string& local, bool allowGrowth) = 0;
  virtual void SetTransferCounts(double batchBytes, double fileBytes, long total, long current) = 0;
  virtual void CloseTransferAfter(const std::string& message) = 0;
  virtual void HideTransferWindow() = 0;
  // ---- conversion window ----
  virtual void StartConversion(const std::vector<int>& files) = 0;
  virtual bool ConversionBusy() = 0;
  virtual bool ConversionCompleted() = 0;
  // A completed batch in which some conversion step failed (each failure is logged).
  virtual bool ConversionFailed() { return false; }
  // The settings asked for a conversion that could not be allowed (its program is missing).
  virtual bool ConversionRefused() { return false; }
  // ---- post-download command runner ----
  virtual int PostCommandCount() = 0;
  virtual bool RunnerRunning() = 0;
  virtual bool RunnerAbnormal() = 0;
  virtual void ClearRunnerAbnormal() = 0;
  // The run just ended left commands undone or failed (refused, not started, a failed end).
  virtual bool RunnerFailed() = 0;
  virtual void StartRunner(int file, int total, int current) = 0;  // shows it, sets running
  // ---- command-line job ----
  virtual void JobNow(int& week, double& seconds) = 0;
  virtual void ClearJobOptions() = 0;
  virtual void FailJob() = 0;  // the program's exit status tells a script the job failed
  // The job's download found no file with data to take (an exit status of its own).
  virtual void NothingToDownload() {}
  // The downloads were whole but a conversion or the post-download commands failed: the
  // job's exit status tells a day without its RINEX from one with it.
  virtual void ProcessingFailed() { FailJob(); }
  // The RINEX, disk and command checks before a download; false when it must not start.
  virtual bool DownloadPreChecks(bool thenDelete) = 0;
  virtual void EndJob() = 0;  // the window closes; the job runner goes on
  virtual void CloseWindow() = 0;
};

struct RcvrFilesJob {
  CmdLineSelection download, remove;  // recentHours/oldHours/window of each
  bool HasDownload() const { return download.recentHours >= 0 || download.oldHours >= 0 || download.window; }
  bool HasDelete() const { return remove.oldHours >= 0 || remove.window; }
};

class C_RcvrFilesSeq {
 public:
  explicit C_RcvrFilesSeq(RcvrFilesHost& host) : h_(host) {}

  // Window shown: tables reset; the load starts at the next step.
  void Reset();
  void StartLoad() { state_ = 1; }
  // One step; false when the window must stop.
  bool Step();
  // The timer handler: re-entry guard, and the stop path (command-line job or close).
  void OnTimerTick();
  // withdrawn: the request ended because polling stopped or started again (this window's own
  // transfer, or another owner of the line), not because the receiver failed it.
  void OnRcvrReply(int msgId, bool ok, bool withdrawn = false);
  void OnTransferState(int taskState);

  // Operator actions (the pre-checks are the window's).
  void BeginDownload(bool thenDelete);
  void BeginDelete();
  void BeginCloseActive() { state_ = 7; }
  // Toggles file i; returns its new state.
  int Toggle(int i);
  void SelectAll(bool on);
  int SelectedCount() const;

  // Command-line job: the options of this run (cleared when the job ends).
  RcvrFilesJob& Job() { return job_; }
  void StartCommandLineStep();
  int JobPhase() const { return phase_; }

  int State() const { return state_; }
  void SetState(int s) { state_ = s; }
  RcvrFileTableRec& Table() { return table_; }
  const RcvrFileTableRec& Table() const { return table_; }
  int FilesLoaded() const { return loaded_; }
  const GisReplyRec& Gis() const { return gis_; }
  bool RingMode() const { return frmStamp_ > 0 && frm_.value == 'Y'; }
  const std::vector<int>& DownloadList() const { return dlList_; }
  bool DeleteAfterDownload() const { return deleteAfter_; }
  // Local path of file i: the output directory plus its output name (a bare U-file name).
  std::string LocalPath(int i) const;
  // Files deleted on the receiver in the last delete run (receiver names).
  const std::vector<std::string>& Deleted() const { return deleted_; }

 private:
  bool StepLoadStart();
  bool StepLoadWait();
  void StepDeleteStart();
  void StepDeleteLoop();
  bool StepDownloadStart();
  void StepDownloadsDone();
  void StepConversionsWait();
  void StepPostStart();
  void StepPostFile();
  void StepFinished();
  void StopAll();
  void DownloadedToDelete();
  // After the reload that precedes a delete: the selection carried over by identity.
  void ApplyPendingDelete();
  bool Downloadable(int i) const;
  // The downloaded file's length against the table's byte count (whole kilobytes); false,
  // and reported, when they differ by a kilobyte or more (a growing file may be longer).
  bool LengthMatches(int i);
  std::string Name(int i) const;

  RcvrFilesHost& h_;
  int state_ = 0;
  bool inTick_ = false;
  GisReplyRec gis_{};
  FifReplyRec page_{}, acc_{};
  FrmReplyRec frm_{};
  std::int64_t gisStamp_ = -1, fifStamp_ = -1, frmStamp_ = -1;
  bool gisAgain_ = false;  // the table load's GIS request was withdrawn: asked again
  int loaded_ = -1;
  RcvrFileTableRec table_;
  IntervalTimerRec loadTimer_, deleteTimer_, closeTimer_;
  int deleteCursor_ = -1, awaited_ = -1;
  bool waiting_ = false;
  std::int64_t ackSeen_ = -1, busySeen_ = -1;
  std::vector<int> dlList_;
  int current_ = -1, done_ = 0;
  int postCursor_ = -1;
  bool emptyList_ = false;  // the last download start found nothing to take
  bool deleteAfter_ = false;
  int phase_ = 0;
  RcvrFilesJob job_;
  // A delete waits for a reload; these identify the files it was asked for.
  bool deletePending_ = false;
  bool processingFailed_ = false;  // state 18 was reached through the post-download commands
  bool postFailed_ = false;        // a file's post-download run failed; the job goes on
  struct FileId {
    std::string name;
    int startWeek;
    double startSeconds;
  };
  std::vector<FileId> deleteIds_, dlIds_;
  bool deleteAllAsked_ = false;
  std::vector<std::string> deleted_;
};
