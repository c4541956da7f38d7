#pragma once
// The FTP client of Yarnholt: one control connection on libcurl, driven like a classic
// FTP component (connect with login, current directory, listing, directory and file
// operations, transfers with progress events). Every call blocks until the server has
// answered or the configured time-out has passed; failures return false with an error
// text that names what went wrong (never the password, never a URL with credentials).
//
// The server's current directory is kept here as the absolute path its PWD reported;
// a control connection that libcurl had to re-open in between (after an aborted
// transfer, a server that closed an idle link) changes to it first, so it continues
// where the last one stood.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

enum class FtpStatus { Resolving, Connecting, Connected, Disconnecting, Disconnected, Text };
enum class FtpWorkMode { Read, Write };

class C_FtpClient {
 public:
  C_FtpClient();
  ~C_FtpClient();
  C_FtpClient(const C_FtpClient&) = delete;
  C_FtpClient& operator=(const C_FtpClient&) = delete;

  // Properties, read at Connect (TransferType at each transfer).
  std::string Host;
  int Port = 21;
  std::string User;
  std::string Password;  // plain text; kept only in memory
  bool AsciiMode = false;
  // Connect, every reply, and a data connection that moves nothing (a download that
  // receives nothing; an upload of which the server acknowledges nothing new, allowed one
  // burst of a server that acknowledges in bursts, within a second time-out); a transfer
  // that keeps moving is never ended for its length.
  int TimeoutMs = 45000;

  // Events, called on the caller's thread from inside the blocking calls.
  std::function<void(FtpStatus, const std::string&)> OnStatus;
  std::function<void()> OnConnected;
  std::function<void()> OnDisconnected;
  std::function<void(FtpWorkMode, std::int64_t total)> OnWorkBegin;
  std::function<void(FtpWorkMode, std::int64_t count)> OnWork;
  std::function<void(FtpWorkMode)> OnWorkEnd;
  // A Put's STOR was taken on by the server, before any data: what it held under the name
  // then (as SizeBefore). From here on a cut leaves a partial file under the final name.
  std::function<void(std::int64_t sizeBefore)> OnStorAccepted;

  bool Connect();
  // hard: the link is not trusted any more (a stopped or failed call): its sockets are
  // shut first, so that no QUIT waits on a server that does not answer.
  void Disconnect(bool hard = false);
  // Ends the running transfer (or connect) at once: its sockets are shut, so that libcurl
  // does not wait out a full socket before it looks at the flag. Safe from another thread
  // than the one in the call.
  void Abort();
  // With managed aborts the owner clears the abort flag itself (ClearAbort, before it hands
  // the next call to another thread), so that an Abort made just before a call starts is
  // not lost; otherwise every call starts with the flag cleared.
  void SetAbortManaged(bool on) { abortManaged_ = on; }
  void ClearAbort() { abort_ = false; }
  // Abort for good: every later call ends at once too (the program is stopping).
  void AbortAll() {
    cancelAll_ = true;
    abort_ = true;
  }
  bool Connected() const { return connected_; }

  // Detailed listing (LIST) of the current directory, one entry per line, CR dropped.
  bool List(std::vector<std::string>& lines);
  bool ChangeDir(const std::string& dir);
  // The current directory as the server last reported it.
  const std::string& CurrentDir() const { return cwd_; }
  // The directory the login ended in.
  const std::string& LoginDir() const { return loginDir_; }
  bool MakeDir(const std::string& name);
  bool RemoveDir(const std::string& name);
  bool Delete(const std::string& name);
  // STOR of a local file under remoteName (a bare name) into the current directory.
  bool Put(const std::string& localFile, const std::string& remoteName);
  // RETR into localFile, which must not exist: the data goes to a temporary file beside
  // it and is linked into place only when complete, so a failed or stopped download
  // leaves nothing behind and an existing file is never overwritten.
  bool Get(const std::string& remoteName, const std::string& localFile);

  const std::string& LastError() const { return error_; }
  // The last call ended because Abort was called.
  bool WasAborted() const { return aborted_; }
  // The server answered the last call with a refusal (a 5xx, or a 45x such as a full
  // disk): trying again the same way will not help. False when the link broke or timed out.
  bool WasRefused() const;
  // The last reply line of the server, e.g. "550 No such file or directory.".
  const std::string& LastReply() const { return lastReply_; }
  // The last Put's STOR was taken on by the server (a preliminary reply came): whatever
  // the server holds under that name since then was written by this call.
  bool StorAccepted() const { return storAccepted_; }
  // What the server held under the name just before the last Put's STOR: a size,
  // kNoFile, or kSizeUnknown (no SIZE, an ASCII upload, or the STOR never came).
  static constexpr std::int64_t kNoFile = -1, kSizeUnknown = -2;
  std::int64_t SizeBefore() const { return sizeBefore_; }
  // After a failed upload: deletes name only when the server no longer holds what it
  // held before (its size then, before; kNoFile when it held nothing). A file whose size
  // is unchanged is left, also when it might be the failed upload's, and so is one of the
  // whole file's size when that is given (whole). dir: the directory (from the root) when
  // not the current one. what: "removed", "kept", "whole" or "absent".
  bool RemoveIfChanged(const std::string& name, std::int64_t before, std::string& what,
                       const std::string& dir = {}, std::int64_t whole = -1);
  // The byte count of the last transfer.
  std::int64_t LastTransferBytes() const { return transferred_; }

  // Text that may go into an FTP command: no CR, LF or other control character.
  static bool IsSafeArgument(std::string_view text);
  // A host address usable in a URL: a name or address, no '/', '@', '?', '#', blank or
  // control character.
  static bool IsSafeHost(std::string_view host);

 private:
  struct Op;
  bool Perform(Op& op);
  bool PerformOnce(Op& op, bool probe);
  // A link unused this long is probed with a NOOP before the next call.
  static constexpr int kIdleProbeMs = 1000;
  bool Quote(const std::vector<std::string>& commands, bool readPwd, const std::string& dir = {});
  bool Fail(const std::string& what);
  std::string BaseUrl() const;
  void Reset();
  friend struct CurlCallbacks;

  void* curl_ = nullptr;
  std::vector<int> sockets_;  // the control and data sockets libcurl holds open
  std::mutex socketsLock_;    // changes of sockets_, against Abort from another thread
  bool transferring_ = false;  // under socketsLock_
  bool connected_ = false;
  std::atomic<bool> abort_{false}, cancelAll_{false};
  bool abortManaged_ = false;
  bool aborted_ = false;
  bool preliminary_ = false, storAccepted_ = false, putting_ = false;
  bool probeAnswered_ = false;
  std::size_t repliesBeforeTransfer_ = 0;
  std::int64_t sizeBefore_ = kSizeUnknown;
  std::chrono::steady_clock::time_point lastUse_{};
  std::string cwd_, loginDir_;
  std::string error_, lastReply_;
  std::vector<std::string> replies_;
  std::int64_t transferred_ = 0;
  Op* upload_ = nullptr;  // the upload libcurl runs now
  char errbuf_[256] = {};
};
