#pragma once
// Yarnholt's automatic job without the window: connect with retries, then either walk to
// the target directory level by level and upload, or make the directory path level by
// level, then disconnect. The FTP calls go through FtpOps (a worker thread in the
// program), so a tick never waits for the server. The window implements FtpJobHost,
// steps the sequence from its 100 ms timer and shows what the host calls tell it.
//
// A job succeeds only when the file is on the server or the directory exists; a stopped,
// refused or cut job fails. An upload or walk cut by a broken link is tried again like a
// failed connection (AUTO_CNT_ATTEMPTS and its delay, one count for the whole job), and
// the partial file of an upload that failed or was stopped after the server took it on is
// deleted where the server still answers; a refused upload touches nothing.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ftp/Ftppart.h"
#include "ftp/Ftpsetng.h"
#include "ftp/Ftpworker.h"

class FtpJobHost {
 public:
  virtual ~FtpJobHost() = default;
  virtual void Log(const std::string& text) = 0;
  virtual void Alert(int slot, int level, int durationMs, const std::string& text) = 0;
  virtual void ShowConnecting() = 0;
  virtual void ShowConnected() = 0;
  virtual void ShowDisconnected() = 0;
  virtual void ShowResult(const std::string& text) = 0;
  virtual void ShowRemoteDir(const std::string& cwd) = 0;
  virtual void ShowListing(const std::vector<std::string>& lines) = 0;
  // A transfer starts (on) or ends; name: the remote name, total: its size.
  virtual void ShowTransfer(bool on, const std::string& name, std::int64_t total) = 0;
};

struct FtpJobSpec {
  enum Kind { kUpload = 2, kMakeDir = 3 };
  int kind = kUpload;
  FtpSiteRec site;   // the password in its stored (encoded) form
  std::string path;  // upload: the target directory; make directory: the path to create
  std::string file;  // upload: the local file
};

// The connect operation for a site, its password decoded (the caller wipes it after use).
FtpOpRequest ConnectRequest(const FtpSiteRec& site);

// The log line after a failed upload's partial file was dealt with (FtpOpResult::removal).
std::string PartialRemovalText(const std::string& name, const std::string& removal);

class C_FtpJobSeq {
 public:
  enum State {
    kIdle,
    kWaitConnect,
    kConnecting,
    kRefresh,
    kWalking,
    kListing,
    kMakingDir,
    kEnteringDir,
    kUploading,
    kRemovingPartial,
    kDisconnecting,
    kFinished,
    kCleaningPartials
  };

  C_FtpJobSeq(FtpJobHost& host, FtpOps& ops) : h_(host), ops_(ops) {}
  // The record of uploads under way: each STOR the server takes on is recorded until its
  // end is dealt with, and after connecting the job deals with the partial files that
  // copies which are gone left on that server. None: nothing is recorded.
  void SetPartials(C_FtpPartials* partials) { partials_ = partials; }

  // attempts: AUTO_CNT_ATTEMPTS (-1 no retry); delaySeconds: the delay between attempts.
  void Start(const FtpJobSpec& spec, int attempts, double delaySeconds);
  // Every 100 ms.
  void Tick();
  // Stop the job (operator, SIGTERM): the running call is aborted and the job fails.
  void Stop();

  int State() const { return state_; }
  bool Running() const { return state_ != kIdle && state_ != kFinished; }
  bool Finished() const { return state_ == kFinished; }
  bool Succeeded() const { return state_ == kFinished && ok_; }
  bool Stopped() const { return stopped_; }
  bool Connected() const { return connected_; }
  bool Uploading() const { return state_ == kUploading; }
  int Retries() const { return retries_; }
  const std::string& LoginDir() const { return loginDir_; }
  const std::string& CurrentDir() const { return cwd_; }
  const FtpJobSpec& Spec() const { return spec_; }

 private:
  bool Submit(FtpOpRequest op);
  void OnResult(const FtpOpResult& r);
  void BeginConnect();
  void AfterRefresh();
  void WalkToTargetPath();
  void ListForMakeDir();
  void AutoMakeDirStep(const std::vector<std::string>& lines);
  void StartUpload();
  void RemovePartial(std::int64_t sizeBefore);
  void CleanNextOrphan();
  // The record of the running upload's STOR, written on the worker thread.
  struct PartialSlot {
    std::mutex m;
    std::string entry;
  };
  void DropPartialRecord();
  void ReleaseRecords();
  void NotAccepted();
  // A failure that a new connection may cure.
  void Retry();
  void Fail(const std::string& logLine);
  // A step that failed: a lost link is tried again while attempts are left, else the job ends.
  void RetryOrFail(const FtpOpResult& r, const std::string& logLine);
  void Finish(bool ok);
  bool Lost(const FtpOpResult& r) const { return !r.aborted && !r.refused; }
  std::string RemoteName() const;

  FtpJobHost& h_;
  FtpOps& ops_;
  FtpJobSpec spec_;
  int attempts_ = -1;
  double delay_ = 30;
  int state_ = kIdle;
  bool pending_ = false;
  bool connected_ = false;
  bool ok_ = false, stopped_ = false;
  bool retryAfterDisconnect_ = false;
  int retries_ = 0;
  bool submitRefused_ = false;
  FtpOpResult refusedResult_;
  std::int64_t nextAt_ = 0;
  std::string loginDir_, cwd_;
  std::vector<std::string> levels_;
  std::size_t level_ = 0;
  C_FtpPartials* partials_ = nullptr;
  std::shared_ptr<PartialSlot> slot_;
  std::vector<FtpPartialRec> orphans_;
  std::size_t orphan_ = 0;
};
