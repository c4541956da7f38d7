#pragma once
// The ZModem transfer window's working part, without the window: it starts the receiver's
// side of a transfer with its start commands, waits for the receiver's ACK or BUSY answer,
// polls the engine on a worker thread, turns the engine's progress into the display's texts,
// cancels, and counts down the delayed close. The window (ui/Zmdmxfrw) drives its handlers
// from its timers and shows what it computes. GUI thread only, except the worker thread,
// which touches only the engine and the hand-over block.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/Utility.h"
#include "link/Serport.h"
#include "transfer/Zmodem.h"

// Handed to a transfer: six 32-bit integers.
struct ZmTransferParams {
  std::int32_t blockSize = 1024;       // bytes
  std::int32_t window = 1000;          // sub-packets between acknowledgements
  std::int32_t startupTimeout = 60;    // seconds
  std::int32_t interFrameTimeout = 30; // seconds
  std::int32_t cmdTimeout = 10;        // seconds
  std::int32_t recovery = 0;
};

// Reported to the owner when it changes.
enum ZmTaskState : int {
  kZmTaskRunning = 2,
  kZmTaskCompleted = 3,
  kZmTaskCancelled = 4,  // by the operator
  kZmTaskAborted = 5,
  kZmTaskFailed = 6,     // timed out or failed
  kZmTaskClosed = 7,     // window closed
};

using ZmTaskStateCallback = std::function<void(int taskState)>;

// The receiver link and main-window services the transfer uses besides the port.
class ZmXferHost {
 public:
  virtual ~ZmXferHost() = default;
  // One step of the receiver request manager (reads and decodes replies).
  virtual void PollReplies() {}
  // The reply parser's ACK stamp, FIL-BUSY flag and stamp (-1 none).
  virtual std::int64_t AckStamp() { return -1; }
  virtual std::int64_t NakStamp() { return -1; }
  virtual int FilBusy() { return 0; }
  virtual std::int64_t FilStamp() { return -1; }
  // The main window's line turn-around time; -1 when there is no main window.
  virtual int TurnTimeMs() { return -1; }
  // The ZModem debug flag: engine debug lines go to the diagnostic window.
  virtual bool DebugLines() { return false; }
  // The alert indicator is at Idle or Normal (the window may take the focus).
  virtual bool MayTakeFocus() { return true; }
  virtual void Diag(int logLevel, int displayLevel, bool stamp, const std::string& text);
  // Why a transfer failed (a time-stamped diagnostic line; an unattended run also writes it
  // to standard error).
  virtual void Failure(const std::string& text) { Diag(100, 100, true, text); }
  // A timed message window: shown (5000 ms) and closed.
  virtual void ShowTimedMessage(const std::string& /*text*/, const std::string& /*title*/,
                                int /*ms*/) {}
  virtual void CloseTimedMessage() {}
  virtual bool TimedMessageVisible() { return false; }
  // The application is minimised / the main window's close has begun.
  virtual bool AppMinimised() { return false; }
  virtual bool MainExiting() { return false; }
};

// The program's host (the main window installs its own; the stand-in answers as above).
ZmXferHost& TheZmXferHost();
void InstallZmXferHost(ZmXferHost* host);

// What the window shows, computed at each display update.
struct ZmDisplay {
  bool started = false;  // the start tick is set
  std::string direction = "Receiving:";
  std::string fileName = "--", fileCount = "--", corrections = "--", rawCount = "--",
              rawRate = "--", dataCount = "--", dataRate = "--", fileBytes = "--",
              fileTime = "--", batchTime = "--", status = "--";
  std::string filePct, batchPct;
  double fileFrac = 0, batchFrac = 0;
  int flashFrame = 0;  // 0..6 images lit
};

class C_ZmXferSession : public C_LinkUser {
 public:
  C_ZmXferSession();
  ~C_ZmXferSession();
  C_ZmXferSession(const C_ZmXferSession&) = delete;
  C_ZmXferSession& operator=(const C_ZmXferSession&) = delete;

  // A host of its own (tests); none: the installed one.
  void SetHost(ZmXferHost* host) { host_ = host; }
  ZmXferHost& Host() { return host_ ? *host_ : TheZmXferHost(); }

  // direction 1 download, 0 upload. False when the transfer could not be armed.
  bool StartTransfer(int direction, const std::string& caption, ZmTaskStateCallback callback,
                     C_SerialPort* port, const ZmTransferParams& params, bool skipReplyWait,
                     bool allowGrowth, const std::string& localPath,
                     const std::string& remoteName, unsigned colour);
  bool StartNextFile(const std::string& remoteName, const std::string& localPath,
                     bool skipReplyWait, bool allowGrowth);
  void SetBatchTotalBytes(double total);
  void SetFileBytes(double bytes) { ownerFileBytes_ = bytes; }
  void SetFileCounter(long total, long current);

  // Window events (the window calls them; each returns nothing, read the flags after).
  void OnShow();
  void OnAckWaitTick();
  void OnDisplayTick();
  void OnCancel();  // the Cancel button, or a close during a transfer
  void OnCancelTick();
  void CloseAfter(const std::string& message, int ms);
  void OnWaitCloseTick();
  // Returns true when the window may hide now.
  bool OnClose(bool appMinimised, bool mainExiting);
  void CloseNow() { closing_ = true; closeRequested_ = true; }

  // Timers the window runs (it mirrors these after every call).
  bool ackTimerOn = false, displayTimerOn = false, cancelTimerOn = false,
       waitCloseTimerOn = false;
  bool cancelEnabled = true;
  // Set when the window shall close itself (CloseNow): the window clears it and closes.
  bool closeRequested_ = false;

  const ZmDisplay& Display() const { return display_; }
  const std::string& Caption() const { return caption_; }
  unsigned Colour() const { return colour_; }
  int Direction() const { return direction_; }
  int TaskState() const { return taskState_.load(); }
  int HandshakeState() const { return ackState_; }
  int CloseCountdown() const { return countdown_; }
  // Counts the transfers started: a close asked for by one is not carried out on the next.
  unsigned Transfers() const { return transfers_; }
  bool Idle() const { return idle_; }
  bool Deferred() const { return deferred_; }
  bool WorkerRunning() const { return worker_.joinable(); }
  std::string StatusText();
  // Stops and frees the worker thread; the engine's waits end on the stop request, so this
  // returns within a fraction of a second even on a held line.
  void StopWorker();
  // The port is closing or going away under the transfer: the worker is stopped and joined,
  // the engine closes its file (a partial download stays for a resume) and the port is
  // forgotten; the transfer then ends as failed at its next tick.
  void ReleaseLink() override;
  bool LinkLost() const { return linkLost_; }
  // Where the last download continued (0: from the start).
  std::int32_t ResumeOffset() const { return resumeOffset_; }
  // The start command sent to the receiver (for the log and tests).
  const std::string& StartCommand() const { return startCmd_; }

  static constexpr int kWaitCloseIntervalMs = 300;

 private:
  void ResetCounters();
  void AttachPort(C_SerialPort* port);
  // Frees the engine; a download that leaves an empty file behind removes it. The
  // download's lock goes with it.
  void DropEngine();
  // A download holds an exclusive flock on its file while it writes, so that no other
  // program takes it (and no other copy writes it) meanwhile.
  bool LockDownloadFile();
  bool ArmEngine();
  void SetTaskState(int s);
  void SetStatusText(const std::string& s);
  void HandshakeFailure(const char* why);
  void WriteCancelSequence();
  void WaitSent(int maxMs);
  void UpdateDisplay();
  void ApplyProgress(const ZmProgressRec& p);
  void WorkerLoop(std::int64_t initialDelayMs);
  void FlushDebugQueue();
  static std::string Hms(double seconds);

  ZmXferHost* host_ = nullptr;

  // Kept for the batch.
  int direction_ = 1;
  std::string caption_ = "ZModem File Transfer";
  unsigned colour_ = 0;
  ZmTransferParams params_;
  bool skipReplyWait_ = false;
  bool allowGrowth_ = false;
  // The completed file's length (a download's as on disk) and whether it is what the owner
  // counted with SetFileBytes.
  long long CompletedLength() const;
  bool LengthAsOwnerCounted(long long have) const;
  C_SerialPort* port_ = nullptr;
  ZmTaskStateCallback callback_;
  std::string remoteName_, localPath_, startCmd_;
  std::int64_t initialDelayMs_ = 100;

  std::unique_ptr<C_ZModem> engine_;
  int lockFd_ = -1;
  std::thread worker_;
  std::atomic<bool> terminate_{false};
  // The worker has left its loop (it may still be joined).
  std::atomic<bool> workerDone_{true};
  // An operator cancel while the worker ran: the worker sends the cancel sequence as it
  // leaves, and the GUI thread joins it only once it has.
  std::atomic<bool> cancelInWorker_{false};
  std::atomic<bool> cancelSentByWorker_{false};
  bool cancelPending_ = false;

  // Handshake.
  int ackState_ = 0;
  int state4Passes_ = 0, busyRetries_ = 0, state3Ticks_ = 0;
  std::int64_t ackSeen_ = -1, busySeen_ = -1, nakSeen_ = -1;
  bool linkLost_ = false;
  IntervalTimerRec drainInterval_{}, ackWaitInterval_{};

  // Flags.
  bool closing_ = false, cancelRequested_ = false, idle_ = true, deferred_ = false;
  int countdown_ = -1;
  unsigned transfers_ = 0;
  int quietTicks_ = 0;

  // Display state.
  std::int64_t startTick_ = -1;
  double ownerFileBytes_ = 0, batchDone_ = 0, batchTotal_ = 0, fileSize_ = -1,
         fileBytesDone_ = 0, batchData_ = 0, rawFile_ = 0, rawBatch_ = 0;
  std::int32_t resumeOffset_ = 0, growth_ = 0, corrections_ = 0;
  std::int32_t lastPos_ = 0, lastRaw_ = 0;  // progress words at the last update
  long fileNum_ = -1, fileTotal_ = -1;
  int lastShown_ = 1;
  int animFrame_ = 0;
  double dataAtLastFrame_ = 0;
  ZmDisplay display_;

  // Hand-over block.
  std::mutex lock_;
  std::string statusText_ = " ";
  ZmProgressRec progress_{};
  std::atomic<int> taskState_{0};
  int engineFinal_ = 1;
  std::vector<std::string> debugQueue_;
  static constexpr std::size_t kDebugQueueMax = 2000;
  bool debugLines_ = false;
};
