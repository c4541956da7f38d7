#include "transfer/Zmdmxfer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/Strfmt.h"
#include "common/Diagnost.h"
#include "link/Serport.h"
#include "platform/Clock.h"

namespace {

constexpr std::uint8_t kCancelSeq[20] = {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18,
                                         8, 8, 8, 8, 8, 8, 8, 8, 8, 8};

using txt::Fmt;

// A receiver file name goes into a command sentence: nothing that would end or split it.
bool SafeRemoteName(const std::string& n) {
  if (n.empty() || n.size() > 255) return false;
  for (unsigned char c : n)
    if (c < 0x20 || c == 0x7F || c == ',' || c == '*' || c == '$') return false;
  return true;
}

}  // namespace

namespace {
ZmXferHost g_standIn;
ZmXferHost* g_host = nullptr;
}  // namespace

ZmXferHost& TheZmXferHost() { return g_host ? *g_host : g_standIn; }
void InstallZmXferHost(ZmXferHost* host) { g_host = host; }

void ZmXferHost::Diag(int logLevel, int displayLevel, bool stamp, const std::string& text) {
  DiagPrintf(logLevel, displayLevel, stamp, "%s", text.c_str());
}

C_ZmXferSession::C_ZmXferSession() { ResetCounters(); }

C_ZmXferSession::~C_ZmXferSession() {
  // The worker uses the engine: it stops before either is freed.
  StopWorker();
  DropEngine();
  AttachPort(nullptr);
}

void C_ZmXferSession::AttachPort(C_SerialPort* port) {
  if (port_ == port) return;
  if (port_) port_->RemoveUser(this);
  port_ = port;
  if (port_) port_->AddUser(this);
}

void C_ZmXferSession::DropEngine() {
  if (engine_) {
    engine_.reset();
    // A download that never received a byte leaves no empty file for a watcher to pick up.
    struct stat st{};
    if (direction_ == 1 && taskState_.load() != kZmTaskCompleted && !localPath_.empty() &&
        ::stat(localPath_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
      std::remove(localPath_.c_str());
  }
  if (lockFd_ >= 0) ::close(lockFd_);  // and with it the lock
  lockFd_ = -1;
}

bool C_ZmXferSession::LockDownloadFile() {
  lockFd_ = ::open(localPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644);
  if (lockFd_ >= 0 && ::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) return true;
  const int err = errno;
  if (lockFd_ >= 0) ::close(lockFd_);
  lockFd_ = -1;
  Host().Diag(100, 100, true,
              Fmt("ZModem Transfer refused: %s %s.\n", localPath_.c_str(),
                  err == EWOULDBLOCK ? "is being written by another program" : std::strerror(err)));
  return false;
}

void C_ZmXferSession::ReleaseLink() {
  // Only a transfer still under way fails; one that has ended keeps its verdict.
  bool running = !idle_ && taskState_.load() == kZmTaskRunning && (ackState_ != 0 || engine_);
  StopWorker();
  bool endedUnshown = false;
  {
    std::lock_guard<std::mutex> g(lock_);
    endedUnshown = (engineFinal_ & kZmFinalBits) && engineFinal_ != lastShown_;
  }
  if (running && endedUnshown) {
    // The engine had ended before the link closed: one transfer, one verdict, its own.
    OnDisplayTick();
    running = false;
  }
  DropEngine();
  port_ = nullptr;  // the port has already let go of this user
  if (!running) return;
  linkLost_ = true;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (!(engineFinal_ & kZmFinalBits)) {
      engineFinal_ = kZmError;
      progress_.status = kZmError;
    }
  }
  Host().Failure(Fmt("ZModem Transfer ERROR on file %s: the comm link was closed under it.\n",
                     remoteName_.c_str()));
}

void C_ZmXferSession::StopWorker() {
  if (worker_.joinable()) {
    terminate_ = true;
    worker_.join();
  }
  terminate_ = false;
  cancelInWorker_ = false;
  workerDone_ = true;
}

std::string C_ZmXferSession::StatusText() {
  std::lock_guard<std::mutex> g(lock_);
  return statusText_;
}

void C_ZmXferSession::SetStatusText(const std::string& s) {
  std::lock_guard<std::mutex> g(lock_);
  statusText_ = s.substr(0, 127);
}

void C_ZmXferSession::SetTaskState(int s) {
  if (taskState_.exchange(s) != s && callback_) callback_(s);
}

void C_ZmXferSession::ResetCounters() {
  startTick_ = -1;
  ownerFileBytes_ = -1;
  batchDone_ = batchTotal_ = fileSize_ = fileBytesDone_ = batchData_ = rawFile_ = rawBatch_ = -1;
  resumeOffset_ = growth_ = corrections_ = -1;
  direction_ = 1;
  remoteName_ = " ";
  {
    std::lock_guard<std::mutex> g(lock_);
    statusText_ = " ";
  }
  fileNum_ = fileTotal_ = -1;
  // Counters that accumulate start from nothing.
  ownerFileBytes_ = 0;
  batchDone_ = batchData_ = rawFile_ = rawBatch_ = fileBytesDone_ = 0;
  resumeOffset_ = growth_ = corrections_ = 0;
  lastPos_ = lastRaw_ = 0;
  display_ = ZmDisplay{};
}

void C_ZmXferSession::SetBatchTotalBytes(double total) {
  batchTotal_ = total;
  batchDone_ = 0;
}

void C_ZmXferSession::SetFileCounter(long total, long current) {
  fileTotal_ = total;
  fileNum_ = current;
}

void C_ZmXferSession::WriteCancelSequence() {
  if (port_) port_->Write(kCancelSeq, sizeof kCancelSeq);
}

void C_ZmXferSession::WaitSent(int maxMs) {
  if (!port_) return;
  std::int64_t until = plat::MonoMs() + maxMs;
  while (port_->IsTransmitPending() && plat::MonoMs() < until) plat::SleepMs(50);
}

// Steps 3-7 of a start: a new engine on the file, the ZMM commands of a download and the
// start command the handshake sends.
bool C_ZmXferSession::ArmEngine() {
  StopWorker();
  DropEngine();
  if (!port_) return false;  // the link is gone
  if (!SafeRemoteName(remoteName_)) {
    Host().Diag(100, 100, true,
                Fmt("ZModem Transfer refused: receiver file name \"%.64s\" cannot be sent.\n",
                    remoteName_.c_str()));
    return false;
  }
  engine_ = std::make_unique<C_ZModem>(true, port_, 9);
  engine_->SetStopRequest(&terminate_);
  engine_->SetTimeouts(params_.startupTimeout, params_.interFrameTimeout, params_.cmdTimeout);
  int ok;
  if (direction_ == 1) {
    bool resume = false;
    std::uint32_t length = 0, crc = 0;
    if (!LockDownloadFile()) {
      engine_.reset();
      return false;
    }
    if (CheckFileExists(localPath_.c_str())) {
      std::FILE* f = std::fopen(localPath_.c_str(), "rb");
      if (!f) return false;
      fseeko(f, 0, SEEK_END);
      off_t len = ftello(f);
      if (len > 0 && len <= 0x7FFFFFFF) {
        length = static_cast<std::uint32_t>(len);
        crc = engine_->FileCrc32(f, length);
        resume = true;
        std::fclose(f);
      } else {
        std::fclose(f);
        if (len != 0) return false;  // beyond what a transfer can carry
      }
    }
    // The wait for the start command's ACK reads the line, and with it the ZRQINIT that
    // the receiver's sender puts right behind the ACK.
    engine_->SetPromptZrinit(true);
    ok = engine_->StartReceive(remoteName_.c_str(), localPath_.c_str(), resume, length, crc,
                               allowGrowth_);
  } else {
    ok = engine_->StartSend(remoteName_.c_str(), localPath_.c_str(), params_.recovery != 0);
  }
  if (!ok) {
    engine_.reset();
    return false;
  }
  if (direction_ == 1) {
    ackState_ = 2;
    std::string blk = Fmt("$PKLBS,ZMM,BLK,%d\r\n", static_cast<int>(params_.blockSize));
    std::string win = Fmt("$PKLBS,ZMM,WIN,%d\r\n",
                          static_cast<int>(params_.blockSize * params_.window));
    if (port_) {
      port_->Write(blk.data(), static_cast<int>(blk.size()));
      port_->Write(win.data(), static_cast<int>(win.size()));
      WaitSent(static_cast<int>(win.size()) * port_->GetCharTime() + 500);
    }
    startCmd_ = Fmt("$PKLBS,FIL,DOWNLOAD,%s,ZMODEM\r\n", remoteName_.c_str());
    SetStatusText("Start ZModem Download");
  } else {
    ackState_ = 4;
    engine_->SetSubpacketLength(params_.blockSize);
    engine_->SetWindow(params_.window);
    startCmd_ = Fmt("$PKLBS,FIL,UPLOAD,%s,ZMODEM\r\n", remoteName_.c_str());
    SetStatusText("Start ZModem Upload");
  }
  return true;
}

bool C_ZmXferSession::StartTransfer(int direction, const std::string& caption,
                                    ZmTaskStateCallback callback, C_SerialPort* port,
                                    const ZmTransferParams& params, bool skipReplyWait,
                                    bool allowGrowth, const std::string& localPath,
                                    const std::string& remoteName, unsigned colour) {
  ++transfers_;
  lastShown_ = 1;
  ackState_ = 0;
  cancelEnabled = true;
  // A close still deferred from the last transfer gives way to this one (its show runs).
  deferred_ = false;
  skipReplyWait_ = skipReplyWait;
  params_ = params;
  allowGrowth_ = allowGrowth;
  StopWorker();
  {
    std::lock_guard<std::mutex> g(lock_);
    engineFinal_ = 1;
    progress_ = ZmProgressRec{};
    progress_.status = kZmIdle;
    debugQueue_.clear();
  }
  ResetCounters();
  caption_ = caption;
  colour_ = colour;
  countdown_ = -1;
  waitCloseTimerOn = false;
  callback_ = std::move(callback);
  linkLost_ = false;
  AttachPort(port);
  remoteName_ = remoteName;
  localPath_ = localPath;
  direction_ = direction == 1 ? 1 : 0;
  debugLines_ = Host().DebugLines();
  if (!ArmEngine()) return false;
  initialDelayMs_ = direction_ == 1 ? 100 : 1000;
  animFrame_ = 0;
  dataAtLastFrame_ = 0;
  return true;
}

bool C_ZmXferSession::StartNextFile(const std::string& remoteName, const std::string& localPath,
                                    bool skipReplyWait, bool allowGrowth) {
  ++transfers_;
  lastShown_ = 1;
  ackState_ = 0;
  skipReplyWait_ = skipReplyWait;
  StopWorker();
  {
    std::lock_guard<std::mutex> g(lock_);
    engineFinal_ = 1;
    progress_ = ZmProgressRec{};
    progress_.status = kZmIdle;
  }
  countdown_ = -1;
  waitCloseTimerOn = false;
  // The finished file's bytes move into the batch.
  batchDone_ += ownerFileBytes_;
  ownerFileBytes_ = 0;
  fileSize_ = -1;
  fileBytesDone_ = 0;
  lastPos_ = lastRaw_ = 0;
  rawFile_ = 0;
  remoteName_ = remoteName;
  localPath_ = localPath;
  allowGrowth_ = allowGrowth;
  if (!ArmEngine()) return false;
  initialDelayMs_ = 1000;
  animFrame_ = 0;
  dataAtLastFrame_ = batchData_;
  SetTaskState(kZmTaskRunning);
  cancelEnabled = true;
  state4Passes_ = busyRetries_ = state3Ticks_ = 0;
  ackTimerOn = true;
  return true;
}

void C_ZmXferSession::OnShow() {
  if (deferred_) return;
  closing_ = false;
  cancelRequested_ = false;
  idle_ = false;
  SetTaskState(kZmTaskRunning);
  startTick_ = -1;
  UpdateDisplay();
  state4Passes_ = busyRetries_ = state3Ticks_ = 0;
  ackTimerOn = true;
  startTick_ = plat::MonoMs();
}

void C_ZmXferSession::HandshakeFailure(const char* why) {
  ackTimerOn = false;
  SetTaskState(kZmTaskFailed);
  ackState_ = 0;
  state3Ticks_ = state4Passes_ = 9999;
  DropEngine();
  Host().Failure(why);
}

void C_ZmXferSession::OnAckWaitTick() {
  if (linkLost_ && ackState_ >= 2) {
    HandshakeFailure(" Comm link closed: ZMODEM Command terminated.\n");
    return;
  }
  switch (ackState_) {
    case 0:
      ackTimerOn = false;
      CloseNow();
      return;
    case 1:
      return;
    case 2: {
      long n = 0;
      if (port_) port_->DrainInput(&n);
      StartInterval(300, drainInterval_);
      ackState_ = 3;
      return;
    }
    case 3: {
      if (++state3Ticks_ >= 8) {
        HandshakeFailure(" Receiver line never fell quiet: ZMODEM Command terminated.\n");
        return;
      }
      if (IntervalExpired(drainInterval_)) {
        long n = 0;
        if (port_) port_->DrainInput(&n);
        if (n > 0)
          StartInterval(300, drainInterval_);
        else
          ackState_ = 4;
      }
      return;
    }
    case 4: {
      if (++state4Passes_ >= 8) {
        HandshakeFailure(" Receiver BUSY response: ZMODEM Command terminated.\n");
        return;
      }
      if (port_ && port_->BytesAvailable() > 0) {
        long n = 0;
        port_->DrainInput(&n);
        StartInterval(300, drainInterval_);
        ackState_ = 3;
        WriteCancelSequence();
        return;
      }
      ++busyRetries_;
      if (busyRetries_ >= 2)
        Host().Diag(100, 100, true,
                    Fmt("BUSY response: ZModem Transfer start-up retry %d.\n", busyRetries_));
      WriteCancelSequence();
      if (port_) {
        port_->Write(startCmd_.data(), static_cast<int>(startCmd_.size()));
        WaitSent((static_cast<int>(startCmd_.size()) + 21) * port_->GetCharTime() + 500);
      }
      ackState_ = 5;
      ackSeen_ = Host().AckStamp();
      busySeen_ = Host().FilStamp();
      nakSeen_ = Host().NakStamp();
      int turn = Host().TurnTimeMs();
      StartInterval(turn < 0 ? 600 : 300 + turn, ackWaitInterval_);
      return;
    }
    case 5: {
      Host().PollReplies();
      if (skipReplyWait_) {
        plat::SleepMs(1000);
        ackSeen_ = Host().AckStamp() + 1;
      }
      if (Host().AckStamp() != ackSeen_) {
        // Only a start the receiver took has begun.
        Host().Diag(100, 100, true, Fmt("ZModem Transfer Begin on file %s!\n", remoteName_.c_str()));
        Host().Diag(100, 100, false,
                    Fmt("      ZModem Target Disk File Name:\n          %s\n", localPath_.c_str()));
        ackState_ = 1;
        ackTimerOn = false;
        displayTimerOn = true;
        terminate_ = false;
        cancelInWorker_ = false;
        cancelSentByWorker_ = false;
        workerDone_ = false;
        std::int64_t delay = initialDelayMs_;
        worker_ = std::thread([this, delay] { WorkerLoop(delay); });
      } else if (Host().FilBusy() && Host().FilStamp() != busySeen_) {
        ackState_ = 4;
        Host().Diag(100, 100, true, " Receiver BUSY response: Re-sent ZMODEM Command.\n");
      } else if (Host().NakStamp() != nakSeen_) {
        HandshakeFailure(" Receiver NAK response: ZMODEM Command refused.\n");
      } else if (IntervalExpired(ackWaitInterval_)) {
        HandshakeFailure(" Receiver did not answer: ZMODEM Command terminated.\n");
      }
      return;
    }
    default:
      ackTimerOn = false;
      return;
  }
}

void C_ZmXferSession::WorkerLoop(std::int64_t initialDelayMs) {
  IntervalTimerRec delay;
  StartInterval(initialDelayMs, delay);
  C_ZModem* zm = engine_.get();
  const char* lines[C_ZModemTxtStat::kLineCount];
  struct Leave {
    C_ZmXferSession& s;
    C_ZModem* zm;
    ~Leave() {
      bool asked = true;
      if (s.cancelInWorker_.compare_exchange_strong(asked, false)) {
        zm->Cancel();
        s.cancelSentByWorker_ = true;
      }
      s.workerDone_ = true;
    }
  } leave{*this, zm};
  while (!terminate_) {
    if (taskState_.load() != kZmTaskRunning || !IntervalExpired(delay)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    ZmProgressRec before;
    zm->GetProgress(&before);
    int st = zm->Poll();
    if (terminate_) break;
    int n = 0;
    if (zm->TakeUserLog(lines, &n)) SetStatusText(lines[0]);  // the newest wins
    if (zm->TakeDebugLog(lines, &n) && debugLines_) {
      std::lock_guard<std::mutex> g(lock_);
      for (int i = n - 1; i >= 0; --i)
        if (debugQueue_.size() < kDebugQueueMax) debugQueue_.push_back(lines[i]);
    }
    ZmProgressRec p;
    zm->GetProgress(&p);
    {
      std::lock_guard<std::mutex> g(lock_);
      // The last progress goes over with the final status, so the display reaches the end.
      progress_ = p;
      if (st & kZmFinalBits) {
        progress_.status = st;
        engineFinal_ = st;
      }
    }
    if (st & kZmFinalBits) break;
    // Nothing moved: give the line a moment instead of spinning.
    if (p.rawBytes == before.rawBytes && p.filePos == before.filePos)
      std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

void C_ZmXferSession::FlushDebugQueue() {
  std::vector<std::string> q;
  {
    std::lock_guard<std::mutex> g(lock_);
    q.swap(debugQueue_);
  }
  for (const auto& l : q) Host().Diag(1000, 1000, false, "[D] " + l + "\n");
}

void C_ZmXferSession::ApplyProgress(const ZmProgressRec& p) {
  if ((p.status & 0x7F) == 0) return;
  resumeOffset_ = p.resumeOffset;
  fileBytesDone_ += p.filePos - lastPos_;
  batchData_ += p.filePos - lastPos_;
  lastPos_ = p.filePos;
  rawFile_ += p.rawBytes - lastRaw_;
  rawBatch_ += p.rawBytes - lastRaw_;
  lastRaw_ = p.rawBytes;
  if (p.fileLength > 0) fileSize_ = p.fileLength;
  corrections_ = p.corrections;
  growth_ = p.growth;
}

void C_ZmXferSession::OnDisplayTick() {
  FlushDebugQueue();
  ZmProgressRec p;
  int final;
  {
    std::lock_guard<std::mutex> g(lock_);
    p = progress_;
    final = engineFinal_;
  }
  if ((p.status & kZmFinalBits) || (p.status & 0x7F)) ApplyProgress(p);
  if (final != lastShown_) {
    lastShown_ = final;
    const char* name = remoteName_.c_str();
    if (final & kZmTimedOut) {
      SetStatusText("TRANSFER TIMED OUT");
      Host().Failure(Fmt("ZModem Transfer TIMED OUT on file %s!\n", name));
      SetTaskState(kZmTaskFailed);
    } else if ((final & kZmCancelled) && direction_ == 1 && resumeOffset_ >= 1 &&
               resumeOffset_ == fileSize_) {
      // Only a download can find its file already complete; a cut-short upload is no success.
      SetStatusText("File already on disk");
      Host().Diag(100, 100, true, Fmt("ZModem Transfer ABORTED (already on disk) %s!\n", name));
      if (Host().TimedMessageVisible()) Host().CloseTimedMessage();
      Host().ShowTimedMessage(
          Fmt("    Transfer aborted on file %s    \n     The file already exists on disk.    ", name),
          "File Transfer Abort", 5000);
      SetTaskState(kZmTaskCompleted);
    } else if (final & kZmCancelled) {
      SetStatusText("TRANSFER ABORTED");
      Host().Failure(Fmt("ZModem Transfer ABORTED on file %s!\n", name));
      SetTaskState(kZmTaskAborted);
    } else if (final & kZmError) {
      SetStatusText("TRANSFER ERROR: TERMINATED");
      if (!linkLost_ && port_ && port_->DeviceGone()) {
        // The engine saw the device go before the link closed the port: the same story.
        linkLost_ = true;
        Host().Failure(Fmt("ZModem Transfer ERROR on file %s: the comm link was closed under it.\n", name));
      }
      // A cut link has already said so, with its reason.
      if (!linkLost_) Host().Failure(Fmt("ZModem Transfer ERROR on file %s: TERMINATED!\n", name));
      SetTaskState(kZmTaskFailed);
    } else if (final & kZmComplete) {
      SetStatusText("File Transfer complete");
      const long long have = CompletedLength();
      if (LengthAsOwnerCounted(have))
        Host().Diag(100, 100, true, Fmt("ZModem Transfer Completed for %s: No Errors.\n", name));
      else
        Host().Diag(100, 100, true,
                    Fmt("ZModem Transfer Completed for %s: %lld bytes, %.0f expected.\n", name, have,
                        ownerFileBytes_));
      SetTaskState(kZmTaskCompleted);
    }
    if (final & kZmFinalBits) StopWorker();
  }
  UpdateDisplay();
}

std::string C_ZmXferSession::Hms(double x) {
  if (std::fmod(x, 60.0) > 59.5) x += 0.5;
  long h = static_cast<long>(x / 3600);
  double rest = x - h * 3600.0;
  long m = static_cast<long>(rest / 60);
  long s = static_cast<long>(rest - m * 60.0);
  return Fmt("%ld:%02ld:%02ld", h, m, s);
}

void C_ZmXferSession::UpdateDisplay() {
  ZmDisplay& d = display_;
  if (startTick_ < 0) {
    d = ZmDisplay{};
    d.direction = direction_ == 1 ? "Receiving:" : "Uploading:";
    return;
  }
  d.started = true;
  d.status = StatusText();
  int ts = taskState_.load();
  if (ts == 4 || ts == 5 || ts == 6 || ts == 7) return;
  double t = (plat::MonoMs() - startTick_) * 0.001;
  d.direction = direction_ == 1 ? "Receiving:" : "Uploading:";
  d.fileName = remoteName_;
  d.fileCount = (fileNum_ > 0 && fileTotal_ > 0) ? Fmt("%ld of %ld", fileNum_, fileTotal_) : "--";
  d.corrections = Fmt("%d", static_cast<int>(corrections_));
  double R = rawBatch_;
  if (R < 1) {
    d.rawCount = d.rawRate = "--";
  } else {
    d.rawCount = Fmt("%.0lf", R);
    d.rawRate = Fmt("%.0lf", t > 0 ? R / t : 0.0);
  }
  double D = batchData_ - (resumeOffset_ > 0 ? resumeOffset_ : 0);
  double rate = 0;
  if (batchData_ < 1) {
    d.dataCount = d.dataRate = "--";
  } else {
    rate = t > 0 ? D / t : 0;
    d.dataCount = Fmt("%.0lf", D);
    d.dataRate = Fmt("%.0lf", rate);
  }
  double S = fileSize_, B = fileBytesDone_;
  double f = 0;
  if (S < 1 || B < 0) {
    d.fileBytes = "--";
  } else {
    f = B / S;
    d.fileBytes = Fmt(growth_ ? "%ld / %ld Extended" : "%ld / %ld", static_cast<long>(S),
                      static_cast<long>(B));
  }
  double g = (batchTotal_ > 0 && B >= 0) ? (batchDone_ + ownerFileBytes_ * f) / batchTotal_ : 0;
  if (rate <= 0) {
    d.fileTime = d.batchTime = "99:99:99";
  } else {
    d.fileTime = S > 0 ? Hms((S - B) / rate) : "99:99:99";
    d.batchTime = g > 0 ? Hms((1 - g) * batchTotal_ / rate) : "99:99:99";
  }
  d.fileFrac = f;
  d.batchFrac = g;
  d.filePct = Fmt("%.1lf%%", 100 * f);
  d.batchPct = Fmt("%.1lf%%", 100 * g);
  if (batchData_ > dataAtLastFrame_) {
    dataAtLastFrame_ = batchData_;
    animFrame_ = animFrame_ >= 6 ? 0 : animFrame_ + 1;
  }
  d.flashFrame = animFrame_;
}

void C_ZmXferSession::OnCancel() {
  cancelEnabled = false;
  cancelRequested_ = true;
  cancelPending_ = false;
  if (worker_.joinable() && !workerDone_) {
    // The worker may be waiting for a line that stands still: it is told to stop and sends
    // the cancel as it leaves, while the window goes on answering.
    cancelInWorker_ = true;
    terminate_ = true;
    cancelPending_ = true;
  } else {
    StopWorker();
    if (engine_) engine_->Cancel();
  }
  if (engine_) {
    cancelTimerOn = true;
    quietTicks_ = 0;
    Host().Diag(100, 100, true,
                Fmt("ZModem Transfer Canceld by operator on file %s!\n", remoteName_.c_str()));
    SetStatusText("Canceling, clearing comms");
    UpdateDisplay();
  }
}

void C_ZmXferSession::OnCancelTick() {
  if (cancelPending_) {
    if (!workerDone_) return;
    const bool sent = cancelSentByWorker_;
    StopWorker();  // it has ended: the join is immediate
    // It had ended by itself before it saw the request.
    if (!sent && engine_) engine_->Cancel();
    cancelPending_ = false;
    quietTicks_ = 0;
    return;
  }
  if (port_ && port_->BytesAvailable() > 0) {
    if (engine_) engine_->Cancel();
    port_->FlushInput();
    quietTicks_ = 0;
    return;
  }
  if (++quietTicks_ >= 5) {
    cancelTimerOn = false;
    SetStatusText("Canceled!");
    UpdateDisplay();
    SetTaskState(kZmTaskCancelled);
  }
}

long long C_ZmXferSession::CompletedLength() const {
  if (direction_ != 1) return static_cast<long long>(fileSize_);
  std::error_code ec;
  const auto n = std::filesystem::file_size(localPath_, ec);
  return ec ? -1 : static_cast<long long>(n);
}

// The owner's count is of whole kilobytes; a file still being recorded may have grown.
bool C_ZmXferSession::LengthAsOwnerCounted(long long have) const {
  if (ownerFileBytes_ <= 0) return true;
  const double want = ownerFileBytes_;
  return have > want - 1024 && (have < want + 1024 || allowGrowth_);
}

void C_ZmXferSession::CloseAfter(const std::string& message, int ms) {
  // A window whose close waits for the program's restore is closed for its owner: it keeps
  // the last verdict it showed.
  if (idle_ || deferred_) {
    waitCloseTimerOn = false;
    return;
  }
  SetStatusText(message);
  display_.status = message;
  cancelEnabled = false;
  countdown_ = ms / kWaitCloseIntervalMs + 1;
  waitCloseTimerOn = true;
}

void C_ZmXferSession::OnWaitCloseTick() {
  if (countdown_ < 0) {
    waitCloseTimerOn = false;
    CloseNow();
    return;
  }
  --countdown_;
}

bool C_ZmXferSession::OnClose(bool appMinimised, bool mainExiting) {
  // During the countdown after the transfer's end there is nothing left to cancel: the
  // close box only closes sooner.
  if (!closing_ && !cancelRequested_ && waitCloseTimerOn) closing_ = true;
  if (!closing_ && !cancelRequested_) {
    OnCancel();
    return false;
  }
  if (cancelRequested_ && !closing_) return false;
  StopWorker();
  const bool firstClose = !deferred_;
  if (appMinimised && !mainExiting) {
    // Deferred before the owner hears of the close, so that its answer finds it so.
    deferred_ = true;
    if (firstClose) SetTaskState(kZmTaskClosed);
    return false;
  }
  if (firstClose) SetTaskState(kZmTaskClosed);
  deferred_ = false;
  caption_ = "ZModem File Transfer";
  colour_ = 0;
  idle_ = true;
  ackTimerOn = displayTimerOn = cancelTimerOn = waitCloseTimerOn = false;
  countdown_ = -1;
  state3Ticks_ = state4Passes_ = busyRetries_ = 0;
  ackState_ = 0;
  DropEngine();
  AttachPort(nullptr);
  skipReplyWait_ = false;
  closing_ = false;
  return true;
}
