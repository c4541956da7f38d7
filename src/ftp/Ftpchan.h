#pragma once
// The two roles of the request channel without the window, each stepped by the window's
// 500 ms interface timer.
//
// Master: beats, reads up to 40 frames per tick and queues the requests. It knows every
// request by its sender and number (and payload, since a process id comes back in time):
// a request sent again, queued or done, is answered with the state it has and never
// queued twice. Damaged frames are stepped over and logged once.
//
// Client: hands over its one request, sends it again under the same number while no
// acknowledgement comes, and ends with the master's result: done only when the master
// reports the request carried out.
#include <cstdint>
#include <string>
#include <vector>

#include "ftp/Ftpipc.h"
#include "ftp/Ftpjob.h"

// Text from another process as the log shows it: control bytes, a backslash and bytes
// that are not UTF-8 as \xNN, so that a damaged or hostile frame cannot write raw bytes
// (line breaks, terminal controls) into the log.
std::string FtpLogText(const std::string& s);

class FtpChanHost {
 public:
  virtual ~FtpChanHost() = default;
  virtual void Log(const std::string& text) = 0;
  virtual void Alert(int slot, int level, int durationMs, const std::string& text) = 0;
  // Client: the master is gone or never came; true when this copy took the master role.
  virtual bool TakeOverMaster() { return false; }
};

class C_FtpMasterRole {
 public:
  enum ReqState { kQueued, kActive, kDone, kFailed };
  C_FtpMasterRole(FtpChanHost& host, C_FtpMasterLink& link) : h_(host), link_(link) {}

  void Tick();
  // The next request for the auto-sequence (marked active); false when the queue is empty.
  bool TakeNext(FtpRequestRec& r);
  // The next request that can be carried out, as the job for it on its configured site;
  // requests for a site that is not configured or a file that is gone are logged and
  // reported failed on the way. False when nothing is left.
  bool NextJob(const FtpSettingsRec& settings, FtpRequestRec& r, FtpJobSpec& spec);
  // The active request ended: its client learns the outcome.
  void Finished(const FtpRequestRec& r, bool ok);
  // Closing: every request still queued is reported failed to its client; the number of
  // clients told.
  int FailQueued();
  C_FTPReqQueue& Queue() { return queue_; }
  const C_FTPReqQueue& Queue() const { return queue_; }
  // The state of a known request, -1 when unknown.
  int StateOf(std::int32_t pid, std::int32_t seq) const;
  int Known() const { return static_cast<int>(known_.size()); }

 private:
  struct Entry {
    std::int32_t pid = 0, seq = 0;
    std::vector<std::uint8_t> payload;
    int state = kQueued;
    bool withdrawn = false;  // a copy of it that comes late is not queued
    std::int64_t at = 0;
  };
  Entry* Find(std::int32_t pid, std::int32_t seq);
  void Remember(std::int32_t pid, std::int32_t seq, const std::vector<std::uint8_t>& payload, int state);
  void Prune();

  FtpChanHost& h_;
  C_FtpMasterLink& link_;
  C_FTPReqQueue queue_;
  std::vector<Entry> known_;
  int badSeen_ = 0;
  std::uint32_t lostSeen_ = 0;
};

class C_FtpClientRole {
 public:
  enum Outcome { kRunning, kDone, kFailed, kNoMaster, kTakenOver, kNotWritten, kNoAck, kWithdrawn, kStartedAnyway,
                 kWithdrawUnanswered, kAnswerUnknown, kLostBeforeAck, kAckedNoResult };
  C_FtpClientRole(FtpChanHost& host, C_FtpClientLink& link, std::string channel)
      : h_(host), link_(link), channel_(std::move(channel)) {}

  // kind: FtpJobSpec kinds (2 upload, 3 make directory).
  void Start(int kind, const std::string& site, const std::string& path, const std::string& file);
  void Tick();
  // The client is stopped: a request handed over is withdrawn, and the master's answer
  // (withdrawn, or already started) awaited for at most waitMs. Ends the role.
  void Withdraw(int waitMs);
  int Result() const { return outcome_; }
  bool Sent() const { return seq_ != 0; }
  bool Acknowledged() const { return acked_; }
  // Some master acknowledged the request at some time (it may have it queued still).
  bool EverAcknowledged() const { return everAcked_; }
  bool Started() const { return started_; }
  std::int32_t Seq() const { return seq_; }
  int Resends() const { return resends_; }
  // The master's ring could not be read at some time after the request was sent.
  bool AnswersUnreadable() const { return unreadable_; }
  // The request given up unacknowledged was marked so in the ring: no master carries it out.
  bool WithdrawnSure() const { return withdrawnSure_; }

  static constexpr int kNoMasterMs = 15000;  // the wait for a master at start
  static constexpr int kRetryMs = 2000;      // a new attempt to reach one
  static constexpr int kAckMs = 5000;        // the wait for an acknowledgement
  // A live master whose ring cannot be written (its lock held by another process) or that
  // never acknowledges: the client gives up this long after its start or its first send;
  // after an acknowledgement, once it has been out of touch this long in all.
  static constexpr int kHandOverMs = 30000;
  // A master whose beat has not moved for longer is out of touch.
  static constexpr int kBeatMs = 1500;

 private:
  void Reopen();
  void NotWritten();
  void AckedNoResult();
  bool GiveUp();
  void AwaitMaster(std::int64_t now);
  bool TakeAnswer();

  FtpChanHost& h_;
  C_FtpClientLink& link_;
  std::string channel_;
  int kind_ = 0;
  std::string site_, path_, file_;
  int outcome_ = kRunning;
  std::int32_t seq_ = 0;
  bool acked_ = false, everAcked_ = false;
  bool resendDue_ = false;  // the link was opened again: the request goes again once it is up
  bool unreadable_ = false;
  bool started_ = false;  // the master said it began the request
  bool lostLogged_ = false;
  bool withdrawnSure_ = false;
  // Before the request went: a master was in touch at some time, and a write of the request
  // into its ring failed.
  bool seenMaster_ = false, writeFailed_ = false;
  int resends_ = 0;
  std::int64_t startMs_ = 0, lastAttemptMs_ = 0, sentMs_ = 0, firstSentMs_ = 0, lastTickMs_ = 0;
  std::int64_t lostMs_ = -1, outOfTouchMs_ = 0;
};
