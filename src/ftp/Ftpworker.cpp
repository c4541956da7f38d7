#include "ftp/Ftpworker.h"

#include <chrono>

C_FtpWorker::C_FtpWorker() {
  client_.SetAbortManaged(true);
  client_.OnWorkBegin = [this](FtpWorkMode, std::int64_t total) {
    done_ = 0;
    total_ = total;
  };
  client_.OnWork = [this](FtpWorkMode, std::int64_t count) { done_ = count; };
  thread_ = std::thread([this] { Run(); });
}

C_FtpWorker::~C_FtpWorker() { Shutdown(); }

void C_FtpWorker::Shutdown() {
  {
    std::lock_guard<std::mutex> l(m_);
    quit_ = true;
  }
  client_.AbortAll();
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool C_FtpWorker::Submit(const FtpOpRequest& op) {
  std::lock_guard<std::mutex> l(m_);
  if (busy_ || quit_) return false;
  op_ = op;
  client_.ClearAbort();
  have_ = true;
  resultReady_ = false;
  busy_ = true;
  done_ = 0;
  total_ = 0;
  cv_.notify_all();
  return true;
}

bool C_FtpWorker::Poll(FtpOpResult& out) {
  std::lock_guard<std::mutex> l(m_);
  if (!resultReady_) return false;
  out = std::move(result_);
  result_ = FtpOpResult{};
  resultReady_ = false;
  busy_ = false;
  return true;
}

bool C_FtpWorker::WaitIdle(int ms) {
  std::unique_lock<std::mutex> l(m_);
  return cv_.wait_for(l, std::chrono::milliseconds(ms), [this] { return !have_; });
}

void C_FtpWorker::Run() {
  for (;;) {
    FtpOpRequest op;
    {
      std::unique_lock<std::mutex> l(m_);
      cv_.wait(l, [this] { return have_ || quit_; });
      if (quit_) break;
      op = op_;
      op_.password.assign(op_.password.size(), '\0');
      op_.password.clear();
    }
    FtpOpResult r = Execute(op);
    op.password.assign(op.password.size(), '\0');
    {
      std::lock_guard<std::mutex> l(m_);
      result_ = std::move(r);
      resultReady_ = true;
      have_ = false;
    }
    cv_.notify_all();
  }
  // Nothing may be left open behind a stopped program, and nothing waits for a server.
  if (client_.Connected()) client_.Disconnect(true);
}

FtpOpResult C_FtpWorker::Execute(const FtpOpRequest& op) {
  FtpOpResult r;
  r.kind = op.kind;
  C_FtpClient& c = client_;
  c.AsciiMode = op.ascii;
  switch (op.kind) {
    case FtpOpRequest::Connect:
      c.Host = op.host;
      c.Port = op.port;
      c.User = op.user;
      c.Password = op.password;
      c.TimeoutMs = op.timeoutMs;
      r.ok = c.Connect();
      if (!r.ok) {
        c.Password.assign(c.Password.size(), '\0');
        c.Password.clear();
      }
      break;
    case FtpOpRequest::List:
      r.ok = c.List(r.lines);
      break;
    case FtpOpRequest::ChangeDir:
      r.ok = c.ChangeDir(op.arg);
      break;
    case FtpOpRequest::MakeDir:
      r.ok = c.MakeDir(op.arg);
      break;
    case FtpOpRequest::RemoveDir:
      r.ok = c.RemoveDir(op.arg);
      break;
    case FtpOpRequest::Delete:
      r.ok = c.Delete(op.arg);
      break;
    case FtpOpRequest::Put:
      c.OnStorAccepted = op.onStorAccepted;
      r.ok = c.Put(op.local, op.arg);
      c.OnStorAccepted = nullptr;
      if (op.onPutEnded) op.onPutEnded(r.ok);
      break;
    case FtpOpRequest::Get:
      r.ok = c.Get(op.arg, op.local);
      break;
    case FtpOpRequest::RemovePartial:
      r.ok = c.RemoveIfChanged(op.arg, op.sizeBefore, r.removal, op.dir, op.whole);
      break;
    case FtpOpRequest::Disconnect:
      c.Disconnect(op.hard);
      r.ok = true;
      break;
  }
  if (!r.ok) {
    r.error = c.LastError();
    r.aborted = c.WasAborted();
    r.refused = c.WasRefused();
  }
  r.cwd = c.CurrentDir();
  r.loginDir = c.LoginDir();
  r.bytes = c.LastTransferBytes();
  if (op.kind == FtpOpRequest::Put) {
    r.accepted = c.StorAccepted();
    r.sizeBefore = c.SizeBefore();
  }
  return r;
}
