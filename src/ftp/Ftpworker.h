#pragma once
// FTP operations off the caller's thread. The blocking client calls run on one worker
// thread, one operation at a time; the caller submits an operation and polls for its
// result from its own ticks, so that a slow or stalled server never holds up the rest of
// the program (the request channel above all). The destructor stops and joins the thread
// before the client it uses is freed.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ftp/Ftpclient.h"

struct FtpOpRequest {
  enum Kind { Connect, List, ChangeDir, MakeDir, RemoveDir, Delete, Put, Get, Disconnect, RemovePartial };
  Kind kind = Connect;
  std::string arg;    // directory or remote name
  std::string local;  // Put: the local file; Get: the local target
  bool ascii = false;
  bool hard = false;  // Disconnect: without a QUIT the server would have to answer
  // RemovePartial: what the server held under the name before the failed Put, the whole
  // file's size (-1 unknown), and the directory (from the root) when not the current one.
  std::int64_t sizeBefore = C_FtpClient::kSizeUnknown;
  std::int64_t whole = -1;
  std::string dir;
  // Put: called on the worker thread when the server takes the STOR on (with what it held
  // under the name) and right when the Put has ended.
  std::function<void(std::int64_t sizeBefore)> onStorAccepted;
  std::function<void(bool ok)> onPutEnded;
  // Connect only.
  std::string host, user, password;
  int port = 21;
  int timeoutMs = 45000;
};

struct FtpOpResult {
  FtpOpRequest::Kind kind = FtpOpRequest::Connect;
  bool ok = false;
  bool aborted = false;  // ended by Abort
  bool refused = false;  // the server said no (trying again will not help)
  bool accepted = false;  // Put: the server took the STOR on (so a failure left a partial)
  std::string error;
  std::string cwd, loginDir;
  std::vector<std::string> lines;  // List
  std::int64_t bytes = 0;
  std::int64_t sizeBefore = C_FtpClient::kSizeUnknown;  // Put
  std::string removal;  // RemovePartial: "removed", "kept" or "absent"
};

// What a sequence needs of the FTP side; the worker below is the real one, tests drive
// the sequences with a scripted one.
class FtpOps {
 public:
  virtual ~FtpOps() = default;
  // False while an operation runs (nothing new is accepted then).
  virtual bool Submit(const FtpOpRequest& op) = 0;
  virtual bool Busy() const = 0;
  // True once, with the result, when the submitted operation has ended.
  virtual bool Poll(FtpOpResult& out) = 0;
  // Ends the running operation at its next progress point.
  virtual void Abort() = 0;
  // Progress of the running transfer.
  virtual std::int64_t BytesDone() const = 0;
  virtual std::int64_t BytesTotal() const = 0;
};

class C_FtpWorker : public FtpOps {
 public:
  C_FtpWorker();
  ~C_FtpWorker() override;
  C_FtpWorker(const C_FtpWorker&) = delete;
  C_FtpWorker& operator=(const C_FtpWorker&) = delete;

  bool Submit(const FtpOpRequest& op) override;
  bool Busy() const override { return busy_; }
  bool Poll(FtpOpResult& out) override;
  void Abort() override { client_.Abort(); }
  std::int64_t BytesDone() const override { return done_; }
  std::int64_t BytesTotal() const override { return total_; }
  // Waits (at most ms) for the running operation to end; true when it has.
  bool WaitIdle(int ms);
  // Stops the running operation and the thread; joined on return.
  void Shutdown();

 private:
  void Run();
  FtpOpResult Execute(const FtpOpRequest& op);

  C_FtpClient client_;  // used by the worker thread only
  std::mutex m_;
  std::condition_variable cv_;
  bool have_ = false, resultReady_ = false, quit_ = false;
  std::atomic<bool> busy_{false};
  std::atomic<std::int64_t> done_{0}, total_{0};
  FtpOpRequest op_;
  FtpOpResult result_;
  std::thread thread_;
};
