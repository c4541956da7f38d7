// The engine object: construction, settings, the two starts, the poll cycle, status bits,
// logs, cancel and the file CRC. Wire format and decoder: ZmodemFrames.cpp; receive and
// send state machines: ZmodemRx.cpp and ZmodemTx.cpp.
#include "transfer/Zmodem.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "platform/Clock.h"

namespace {

const char* const kFrameNames[21] = {
    "ZM_ZRQINIT", "ZM_ZRINIT", "ZM_ZSINIT",    "ZM_ZACK",    "ZM_ZFILE",  "ZM_ZSKIP",
    "ZM_ZNAK",    "ZM_ZABORT", "ZM_ZFIN",      "ZM_ZRPOS",   "ZM_ZDATA",  "ZM_ZEOF",
    "ZM_ZFERR",   "ZM_ZCRC",   "ZM_ZCHALLEGE", "ZM_ZCOMPL",  "ZM_ZCAN",   "ZM_ZFREECNT",
    "ZM_ZCOMMAND", "ZM_ZSTDERR", "ZM_ZNONE"};

std::int32_t RoundMs(double v) { return static_cast<std::int32_t>(v + 0.5); }

}  // namespace

// ---------------------------------------------------------------- log ring

C_ZModemTxtStat::C_ZModemTxtStat(int level, int /*lineSize*/, int /*lineCount*/)
    : level_(level) {
  for (int i = 0; i < kLineCount; ++i) order_[i] = i;
}

void C_ZModemTxtStat::Add(int level, const char* format, ...) {
  if (level > level_ || format == nullptr) return;
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(format_, sizeof format_, format, ap);
  va_end(ap);
  // The oldest buffer becomes line 0.
  int oldest = order_[kLineCount - 1];
  for (int i = kLineCount - 1; i > 0; --i) order_[i] = order_[i - 1];
  order_[0] = oldest;
  std::snprintf(lines_[oldest], kLineSize, "%.255s", format_);
  if (held_ < kLineCount) ++held_;
}

int C_ZModemTxtStat::Copy(const char* lines[kLineCount], int* count) const {
  for (int i = 0; i < held_; ++i) lines[i] = lines_[order_[i]];
  if (count) *count = held_;
  return held_ > 0 ? 1 : 0;
}

int C_ZModemTxtStat::Take(const char* lines[kLineCount], int* count) {
  int r = Copy(lines, count);
  held_ = 0;
  return r;
}

// ---------------------------------------------------------------- object

C_ZModem::C_ZModem(bool baseNameOnly, ZmLink* port, int logLevel)
    : baseNameOnly_(baseNameOnly),
      userLog_(std::make_unique<C_ZModemTxtStat>(logLevel)),
      debugLog_(std::make_unique<C_ZModemTxtStat>(logLevel)),
      port_(port) {
  BuildCrcTables(crc_);
  Init();
}

C_ZModem::~C_ZModem() {
  CloseFiles();
  ResetAll();
}

const char* C_ZModem::StateName() const {
  static const char* const rx[] = {"RCV_START",     "RCV_INIT",       "RCV_WAIT_ZFILE",
                                   "RCV_DATA_INIT", "RCV_WAIT_ZEOF",  "RCV_ABORT",
                                   "RCV_DONE",      "RCV_SEND_ZACK",  "RCV_WAIT_DATA",
                                   "RCV_WAIT_ZRQINIT", "RCV_WAIT_ZDATA", "RCV_SEND_ZCRC",
                                   "RCV_WAIT_ZCRC"};
  static const char* const tx[] = {"TXT_NOT_INIT",   "TXT_SEND_RQINIT", "TXT_WAIT_RINIT",
                                   "TXT_SEND_INIT",  "TXT_WAIT_ZRPOS",  "TXT_SEND_DATA",
                                   "TXT_WAIT_ZACK",  "TXT_SEND_IN_PROGRESS", "TXT_SINGLE_END",
                                   "TXT_WAIT_ZFIN",  "TXT_ABORT",       "TXT_CK_MORE_FILES"};
  int v = x.mode == 1 ? x.txtStatus : x.rcvStatus;
  const char* const* names = x.mode == 1 ? tx : rx;
  int n = x.mode == 1 ? 12 : 13;
  for (int i = 0; i < n; ++i)
    if (v == (1 << i)) return names[i];
  return "no transfer";
}

const char* C_ZModem::FrameName(int type) const {
  return (type >= 0 && type <= 20) ? kFrameNames[type] : "ZM_?";
}

void C_ZModem::SetTimeouts(int startup, int interFrame, int cmdResponse) {
  startupTo_ = startup;
  interFrameTo_ = interFrame;
  cmdRespTo_ = cmdResponse;
}

void C_ZModem::SetSubpacketLength(int length) { x.cfgSubLen = std::clamp(length, 100, 2048); }

void C_ZModem::SetWindow(int count) { x.window = std::clamp(count, 5, 32000); }

void C_ZModem::CloseFiles() {
  if (x.rcvFile) {
    std::fclose(x.rcvFile);
    x.rcvFile = nullptr;
  }
  if (x.sendFile) {
    std::fclose(x.sendFile);
    x.sendFile = nullptr;
  }
}

void C_ZModem::Init() {
  CloseFiles();
  x = Area{};
  x.status = kZmIdle;
  x.cfgSubLen = 2048;
  x.window = 1000;
  x.skipDecodeOnce = 1;
  progress_ = ZmProgressRec{};
  progress_.status = x.status;
}

void C_ZModem::SetStatus(int bit) {
  int s = x.status;
  switch (bit) {
    case kZmRunning: s = (s & 0x0F) | 2; break;
    case kZmSend: s = (s & 0xF6) | 4; break;
    case kZmReceive: s = (s & 0xFA) | 8; break;
    case kZmTimedOut: s = (s & 0x1F) | 16; break;
    case kZmCancelled: s = (s & 0x2F) | 32; break;
    case kZmError: s = (s & 0x4F) | 64; break;
    case kZmComplete:
      s &= 0x0E;
      // A download that ended out of step is an error.
      s |= ((s & kZmReceive) && x.resyncPending) ? kZmError : kZmComplete;
      break;
    default: s = kZmIdle; break;
  }
  x.status = s;
  progress_.status = s;
}

void C_ZModem::LogBoth(const char* format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  userLog_->Add(0, "%s", text);
  debugLog_->Add(0, "%s", text);
}

void C_ZModem::ResetReceive(int reason) {
  x.decState = INIT_STATE;
  x.zdlePending = 0;
  x.crc16 = 0;
  x.crc32 = 0xFFFFFFFFu;
  x.crcLen = 0;
  x.hdrCount = 0;
  x.crcCount = 0;
  x.canRun = 0;
  x.hexCount = 0;
  x.frameType = ZNONE;
  x.lastFrameType = ZNONE;
  x.lastValue = 0;
  x.hdrKind = 'A';
  x.hdrDecoded = 0;
  debugLog_->Add(5, "Reset of ZMODEM receive state [%d]", reason);
}

void C_ZModem::ResetTransmit() {
  x.txtStatus = TXT_NOT_INIT;
  x.winCount = 0;
  x.sendPos = 0;
  x.afterLastPos = 0;
  x.out.index = x.out.count = 0;
  debugLog_->Add(5, "Reset of ZMODEM transmit state");
}

void C_ZModem::ResetAll() {
  ResetReceive(2);
  ResetTransmit();
  x.curByte = x.prevByte = 0;
  x.in.index = x.in.count = 0;
  x.data.index = x.data.count = 0;
  x.queuedFiles = 0;
  x.timedOut = 0;
  x.info.index = x.info.count = 0;
  x.resyncPending = 0;
  x.rcvPos = x.confirmedPos = 0;
  x.rcvStatus = RCV_START;
  x.remaining = 0;
  x.goodSubpackets = 0;
  x.useCrc32 = 0;
  x.zdataCount = x.zrposCount = x.subpacketsSent = 0;
  x.infoComplete = x.subpacketComplete = x.frameEndSeen = 0;
  x.badCrc = 0;
  debugLog_->Add(5, "Reset of ZMODEM All states");
}


// ---------------------------------------------------------------- starts

int C_ZModem::StartReceive(const char* remoteName, const char* localPath, bool resume,
                           std::uint32_t localLength, std::uint32_t localCrc, bool allowGrowth) {
  Init();
  ResetReceive(1);
  x.mode = 2;
  x.startupPending = 1;
  x.headerSeen = 0;
  x.allowGrowth = allowGrowth ? 1 : 0;
  x.rcvStatus = RCV_START;
  SetStatus(kZmIdle);
  SetStatus(kZmReceive);
  SetStatus(kZmRunning);
  x.rcvFile = localPath ? std::fopen(localPath, resume ? "r+b" : "w+b") : nullptr;
  if (!x.rcvFile) {
    SetStatus(kZmIdle);
    SetStatus(kZmError);
    return 0;
  }
  std::snprintf(x.fileName, sizeof x.fileName, "%s", remoteName ? remoteName : "");
  x.resume = resume ? 1 : 0;
  x.localLength = resume ? localLength : 0;
  x.localCrc = resume ? localCrc : 0xFFFFu;
  x.skipDecodeOnce = 1;
  progress_ = ZmProgressRec{};
  progress_.status = x.status;
  progress_.direction = 2;
  progress_.growth = 0;
  x.interFrameTimer.Start(std::int64_t{startupTo_} * 1000);
  x.rateTimer.Start(1000);
  x.lastRawCount = 0;
  x.stallTimer.start = -1;
  if (port_) port_->FlushInput();
  return 1;
}

int C_ZModem::StartSend(const char* remoteName, const char* localPath, bool recovery) {
  Init();
  ResetTransmit();
  x.recovery = recovery ? 1 : 0;
  x.mode = 1;
  x.txtStatus = TXT_SEND_RQINIT;
  SetStatus(kZmIdle);
  SetStatus(kZmSend);
  SetStatus(kZmRunning);
  x.queuedFiles = 0;
  std::snprintf(x.localPaths[0], sizeof x.localPaths[0], "%s", localPath ? localPath : "");
  std::snprintf(x.remoteNames[0], sizeof x.remoteNames[0], "%s", remoteName ? remoteName : "");
  x.sendFile = localPath ? std::fopen(localPath, "rb") : nullptr;
  x.sendPos = 0;
  if (!x.sendFile) {
    SetStatus(kZmIdle);
    SetStatus(kZmError);
    return 0;
  }
  x.skipDecodeOnce = 1;
  progress_ = ZmProgressRec{};
  progress_.status = x.status;
  progress_.direction = 1;
  progress_.growth = 0;
  x.interFrameTimer.Start(std::int64_t{startupTo_} * 1000);
  x.rateTimer.Start(1000);
  if (port_) port_->FlushInput();
  return 1;
}

// ---------------------------------------------------------------- poll cycle

int C_ZModem::Poll() {
  if (!port_) {
    LogBoth("Invalid Comm Port");
    SetStatus(kZmError);
    return x.status;
  }
  if (x.mode != 0 && port_->DeviceGone()) {
    LineLost();
    return EndTransfer();
  }
  if (x.startupPending || x.headerSeen) {
    if (x.startupPending) SetStatus(kZmRunning);
    if (x.interFrameTimer.Expired() && DoneWithoutZfin("Timeout Waiting for Frame")) {
      CloseFiles();
      x.mode = 0;
      progress_.direction = 0;
      ResetReceive(17);
      return x.status;
    }
    if (x.interFrameTimer.Expired() && CancelledWhileWaiting()) return EndTransfer();
    if (x.interFrameTimer.Expired()) {
      // After a cable pull this is the last line of the transfer log: say where it stood.
      LogBoth("Timeout Waiting for Frame (%s)", StateName());
      Cancel();
      SetStatus(kZmTimedOut);
      return x.status;
    }
  }
  if (!x.skipDecodeOnce) DecodeInput();
  x.skipDecodeOnce = 0;
  Step();

  if (x.lastFrameType != ZCOMPL && !x.timedOut && (x.status & kZmFinalBits) == 0)
    return x.status;
  return EndTransfer();
}

int C_ZModem::EndTransfer() {
  if (x.status & kZmFinalBits) CloseFiles();
  x.timedOut = 0;
  x.mode = 0;
  progress_.direction = 0;
  ResetAll();
  ResetReceive(17);
  return x.status;
}

void C_ZModem::Step() {
  // The previous step's bytes must have left before the next are built; short sleeps keep
  // the line busy between sub-packets. A line may stop taking bytes for a while (CTS
  // down, a full buffer, a receiver that stops reading): only one that moves nothing for
  // the data time-out has failed. Bytes another writer left queued before this engine's
  // first write get the allowance of an empty write.
  if (x.drainTimer.due == 0) x.drainTimer.Start(RoundMs(port_->GetCharTime() * 200.0));
  LineWatch watch;
  WatchLine(watch);
  // A receiver that gives up stops reading: its cancel is looked for while the line waits.
  while (port_->IsTransmitPending()) {
    if (CancelledWhileWaiting() || WaitBroken()) return;
    if (!LineMoving(watch)) {
      SendDataTimedOut();
      return;
    }
    plat::SleepMs(1);
  }
  LineMoved(watch);
  PutOffAnswerTimers(watch.heldMs);

  if (x.mode == 2) {
    OnRxHeader();
    RunReceive();
    progress_.elapsedSec = static_cast<std::int32_t>(x.rateTimer.ElapsedMs() * 0.001 + 0.5);
  } else if (x.mode == 1) {
    OnTxHeader();
    RunSend();
    progress_.elapsedSec = static_cast<std::int32_t>(x.rateTimer.ElapsedMs() * 0.001 + 0.5);
  }

  int n = x.out.count;
  if (n > 0) {
    // A port that takes only part of the bytes is offered the rest for as long as its line
    // moves; a frame cut short would otherwise pass for sent.
    int done = 0;
    x.drainTimer.Start(RoundMs(port_->GetCharTime() * (1.2 * n + 200)));
    WatchLine(watch);
    watch.heldMs = 0;
    for (;;) {
      int w = port_->Write(x.out.data + done, n - done);
      if (w > 0) {
        done += w;
        LineMoved(watch);
      }
      if (done >= n) break;
      if (w <= 0) {
        if (CancelledWhileWaiting() || WaitBroken()) {
          x.out.index = x.out.count = 0;
          return;
        }
        if (!LineMoving(watch)) break;
        plat::SleepMs(1);
      }
    }
    if (done < n) {
      x.out.index = x.out.count = 0;
      if (CancelledWhileWaiting() || WaitBroken()) return;
      SendDataTimedOut();
      return;
    }
    PutOffAnswerTimers(watch.heldMs);
    if (x.mode == 1) progress_.rawBytes += n;
    x.drainTimer.Start(RoundMs(port_->GetCharTime() * (1.2 * n + 200)));
    debugLog_->Add(9, "Sending %d Chars", n);
    x.out.index = x.out.count = 0;
  }

  if (x.lastFrameType != ZCOMPL && x.lastFrameType != ZNONE) {
    x.lastFrameType = ZNONE;
    if (x.hdrDecoded) ResetReceive(16);
  }
}

void C_ZModem::WatchLine(LineWatch& w) {
  w.stall.Start(std::max(interFrameTo_, 1) * 1000L);
  w.lastQueued = port_->OutputQueued();
  w.lastMoveMs = plat::MonoMs();
}

void C_ZModem::LineMoved(LineWatch& w) {
  const std::int64_t now = plat::MonoMs();
  // A line that moves shows it within a few characters; a longer gap is a hold.
  if (now - w.lastMoveMs > std::max(100, 20 * port_->GetCharTime())) w.heldMs += now - w.lastMoveMs;
  w.lastMoveMs = now;
  w.stall.Start(std::max(interFrameTo_, 1) * 1000L);
}

// Moving while bytes leave the output queue; a link that cannot count them moves for the
// character time of what was written.
bool C_ZModem::LineMoving(LineWatch& w) {
  const long queued = port_->OutputQueued();
  if (queued < 0) {
    if (!x.drainTimer.Expired()) LineMoved(w);
  } else {
    if (w.lastQueued >= 0 && queued < w.lastQueued) LineMoved(w);
    w.lastQueued = queued;
  }
  return !w.stall.Expired();
}

void C_ZModem::PutOffAnswerTimers(std::int64_t heldMs) {
  if (heldMs <= 0 || x.mode != 1) return;
  for (ZmInterval* t : {&x.sendTimer, &x.probeTimer, &x.resendTimer, &x.interFrameTimer})
    if (t->due != 0) t->due += heldMs;
}

// The line did not take what was written within its time: the transfer ends timed out. A
// download only answers, so its line stood still: it says so as a receive.
void C_ZModem::SendDataTimedOut() {
  ResetAll();
  Cancel();
  x.timedOut = 1;
  SetStatus(kZmTimedOut);
  LogBoth(x.mode == 2 ? "Timeout in Receive" : "Send Data Timeout");
}

bool C_ZModem::WaitBroken() {
  if (port_->DeviceGone()) {
    x.out.index = x.out.count = 0;
    LineLost();
    return true;
  }
  return StopRequested();
}

// Nothing can be told to a receiver whose device has gone: no cancel sequence.
void C_ZModem::LineLost() {
  ResetAll();
  SetStatus(kZmError);
  LogBoth("Comm port device lost");
}

void C_ZModem::Cancel() {
  if (port_ && !port_->DeviceGone()) {
    std::uint8_t seq[20];
    std::memset(seq, 0x18, 10);
    std::memset(seq + 10, 0x08, 10);
    port_->Write(seq, 20);
    ZmInterval wait;
    wait.Start(RoundMs(port_->GetCharTime() * (20 * 1.2 + 200)));
    while (port_->IsTransmitPending() && !wait.Expired() && !port_->DeviceGone()) plat::SleepMs(10);
  }
  SetStatus(kZmCancelled);
}

bool C_ZModem::DoneWithoutZfin(const char* why) {
  if (x.mode != 2 || !x.fileDone) return false;
  // Every announced byte is written and the file closed: a sender that never ends the
  // session does not undo that.
  debugLog_->Add(5, "%s after the file: complete without ZFIN", why);
  LogBoth("Session End Not Received: File Complete");
  ResetAll();
  SetStatus(kZmComplete);
  x.lastFrameType = ZCOMPL;
  return true;
}

void C_ZModem::TimeoutAction(const char* text) {
  if (DoneWithoutZfin(text)) return;
  ResetAll();
  Cancel();
  x.timedOut = 1;
  SetStatus(kZmTimedOut);
  LogBoth("%s", text);
}

int C_ZModem::GetProgress(ZmProgressRec* out) const {
  if (out) *out = progress_;
  return x.status;
}

int C_ZModem::TakeUserLog(const char* lines[C_ZModemTxtStat::kLineCount], int* count) {
  return userLog_->Take(lines, count);
}

int C_ZModem::TakeDebugLog(const char* lines[C_ZModemTxtStat::kLineCount], int* count) {
  return debugLog_->Take(lines, count);
}

std::uint32_t C_ZModem::FileCrc32(std::FILE* file, std::uint32_t length) {
  if (!file) return 0x12345678u;
  off_t keep = ftello(file);
  fseeko(file, 0, SEEK_END);
  off_t size = ftello(file);
  if (size < 0 || static_cast<std::uint64_t>(size) < length) {
    fseeko(file, keep, SEEK_SET);
    return 0x12345678u;
  }
  if (length == 0) {
    fseeko(file, keep, SEEK_SET);
    return 0;
  }
  fseeko(file, 0, SEEK_SET);
  std::uint32_t crc = 0xFFFFFFFFu;
  std::uint32_t left = length;
  std::uint8_t block[256];
  while (left > 0) {
    std::size_t want = std::min<std::uint32_t>(left, sizeof block);
    std::size_t got = std::fread(block, 1, want, file);
    for (std::size_t i = 0; i < got; ++i) crc = UpdateCrc32(crc_, block[i], crc);
    left -= static_cast<std::uint32_t>(got);
    if (got < want) break;
  }
  fseeko(file, keep, SEEK_SET);
  return ~crc;
}
