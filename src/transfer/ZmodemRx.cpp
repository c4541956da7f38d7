// Download: the engine receives one file, resuming when the local file's CRC-32 matches
// the sender's, and keeps bytes beyond the announced length only when growth is allowed.
#include <unistd.h>

#include <algorithm>

#include "transfer/Zmodem.h"

namespace {
constexpr std::int64_t kStallMs = 15000;
}

// The stall watch must ask again well before the state and frame timers give up, whatever
// the time-outs are set to.
std::int64_t C_ZModem::StallMs() const {
  std::int64_t ms = kStallMs;
  ms = std::min<std::int64_t>(ms, std::int64_t{startupTo_} * 500);
  ms = std::min<std::int64_t>(ms, std::int64_t{interFrameTo_} * 500);
  return std::max<std::int64_t>(ms, 1000);
}

bool C_ZModem::CloseReceiveFile() {
  bool ok = true;
  if (x.rcvFile) {
    ok = std::fflush(x.rcvFile) == 0;
    ok = (std::fclose(x.rcvFile) == 0) && ok;
    x.rcvFile = nullptr;
  }
  x.watchdogArmed = 0;
  return ok;
}

void C_ZModem::OnRxHeader() {
  switch (x.lastFrameType) {
    case ZRQINIT:
      x.rcvStatus = RCV_INIT;
      debugLog_->Add(5, "Sp_SZ->S_ZRcv.eRcvStatus = RCV_INIT");
      break;

    case ZFILE:
      if (x.fileDone) {
        // One file per engine: a further offer is refused and nothing is written.
        SetHeaderPos(0);
        SendHexHeader(ZSKIP);
        x.rcvStatus = RCV_WAIT_ZFILE;
        ResetReceive(12);
        break;
      }
      x.gotZfile = 1;
      x.rcvStatus = RCV_DATA_INIT;
      debugLog_->Add(5, "Sp_SZ->S_ZRcv.eRcvStatus = RCV_DATA_INIT [3]");
      ResetReceive(13);
      if (x.resume) x.rcvStatus = RCV_SEND_ZCRC;
      break;

    case ZABORT:
    case ZCAN:
      x.rcvStatus = RCV_ABORT;
      debugLog_->Add(5, "Sp_SZ->S_ZRcv.eRcvStatus = RCV_ABORT");
      break;

    case ZFIN:
      SetHeaderPos(0);
      SendHexHeader(ZFIN);
      if (x.rcvStatus == RCV_WAIT_ZFILE) {
        x.rcvStatus = RCV_DONE;
        if (x.fileDone) {
          SetStatus(kZmComplete);
        } else {
          // The sender ended the session without delivering the file.
          LogBoth("Receive Session Aborted");
          SetStatus(kZmError);
        }
      }
      break;

    case ZDATA:
      if (x.rcvStatus == RCV_WAIT_DATA || x.rcvStatus == RCV_WAIT_ZDATA)
        x.rcvStatus = RCV_WAIT_ZEOF;
      break;

    case ZEOF:
      OnZeof();
      break;

    case ZCRC:
      if (x.rcvStatus == RCV_WAIT_ZCRC) OnZcrcAnswer();
      break;

    case ZCOMMAND:
      SendHexHeader(ZRQINIT);
      break;

    default:
      break;
  }
}

void C_ZModem::EndDownloadInError(const char* text) {
  LogBoth("%s", text);
  CloseReceiveFile();
  Cancel();
  ResetAll();
  SetStatus(kZmError);
  x.lastFrameType = ZCOMPL;
}

// The sender's end of file, checked against what has arrived: a download completes only
// when every announced byte (and, with growth, every byte the sender had) is written.
void C_ZModem::OnZeof() {
  if (!x.gotZfile) return;
  if (x.fileDone) {
    // Our ZRINIT after the file was lost: the sender repeats its ZEOF.
    x.rcvStatus = RCV_INIT;
    return;
  }
  const std::uint32_t eof = x.hdrBytes[0] | (std::uint32_t{x.hdrBytes[1]} << 8) |
                            (std::uint32_t{x.hdrBytes[2]} << 16) |
                            (std::uint32_t{x.hdrBytes[3]} << 24);
  const std::uint32_t at = static_cast<std::uint32_t>(x.rcvPos);
  if (eof > at && (x.remaining > 0 || x.allowGrowth)) {
    // Data was lost on the line. A ZRPOS already on its way covers it; else ask again.
    debugLog_->Add(5, "ZEOF at %u while at %u: data missing", eof, at);
    if (x.rcvStatus != RCV_WAIT_ZDATA) {
      x.rcvStatus = RCV_DATA_INIT;
      ++progress_.corrections;
    }
    ResetReceive(26);
    return;
  }
  if (x.remaining > 0 || eof < at) {
    // The sender's file ends before the bytes it announced (or before what it sent).
    EndDownloadInError("End of File Before Announced Length - Aborting");
    return;
  }
  if (eof > at && x.beyondBytes > 0) {
    // The kept file is not what was sent: it stays on disk, but it is no success.
    // What arrived, not what the ZEOF claims.
    LogBoth("File longer than announced: %lld bytes sent, %d kept",
            static_cast<long long>(x.rcvPos + x.beyondBytes), x.rcvPos);
    EndDownloadInError("Download Incomplete: Bytes Beyond Announced Length");
    return;
  }
  // A ZEOF past the announced length with no byte beyond it: every announced byte is
  // there, and the ZEOF completes the file at the announced length.
  if (eof > at) debugLog_->Add(5, "ZEOF at %u beyond the announced %u: nothing beyond arrived", eof, at);
  if (!CloseReceiveFile()) {
    LogBoth("Disk Full - Aborting");
    Cancel();
    ResetAll();
    x.rcvStatus = RCV_ABORT;
    return;
  }
  x.fileDone = 1;
  x.rcvStatus = RCV_INIT;
  LogBoth("File Transfer Complete");
}

// Stall watch: true once the stall time passed without data, that is neither a written
// sub-packet nor bytes taken inside a frame (noise and frames whose header was lost do
// not count). Re-armed whenever data moves.
bool C_ZModem::StallWatch() {
  bool inFrame = x.decState != INIT_STATE && x.decState != WAIT_HDR_TYPE;
  bool moved = (progress_.rawBytes != x.lastRawCount && inFrame) ||
               x.confirmedPos != x.lastStallPos;
  x.lastRawCount = progress_.rawBytes;
  x.lastStallPos = x.confirmedPos;
  if (moved || x.stallTimer.start == -1) {
    x.stallTimer.Start(StallMs());
    return false;
  }
  return x.stallTimer.Expired();
}

void C_ZModem::OnZcrcAnswer() {
  std::FILE* f = x.rcvFile;
  long pos = 0;
  if (x.lastValue == x.localCrc && x.resume) {
    LogBoth("File CRC Checked -- Match");
    if (f) fseeko(f, static_cast<off_t>(x.localLength), SEEK_SET);
    pos = static_cast<long>(x.localLength);
  } else {
    LogBoth("File CRC Checked -- No Match");
    if (f) {
      std::fflush(f);
      if (ftruncate(fileno(f), 0) != 0) LogBoth("Disk Full - Aborting");
      fseeko(f, 0, SEEK_SET);
    }
    pos = 0;
  }
  if (f) pos = static_cast<long>(ftello(f));
  x.rcvPos = x.confirmedPos = static_cast<std::int32_t>(pos);
  x.remaining -= static_cast<std::int32_t>(pos);
  if (x.remaining < 0) x.remaining = 0;
  progress_.resumeOffset = static_cast<std::int32_t>(pos);
  progress_.filePos = static_cast<std::int32_t>(pos);
  x.resume = 0;
  x.rcvStatus = RCV_DATA_INIT;
  x.decState = INIT_STATE;
}

void C_ZModem::RunReceive() {
  if (x.watchdogArmed && x.writeWatchdog.Expired()) {
    TimeoutAction("Timeout in Receive");
    return;
  }
  const std::int64_t startupMs = std::int64_t{startupTo_} * 1000;
  const std::int64_t cmdMs = std::int64_t{cmdRespTo_} * 1000;
  switch (x.rcvStatus) {
    case RCV_START:
      x.stateTimer.Start(startupMs);
      x.resendTimer.Start(cmdMs);
      x.rcvStatus = RCV_WAIT_ZRQINIT;
      LogBoth("Awaiting Receive Transfer Start");
      debugLog_->Add(5, "Sp_SZ->S_ZRcv.eRcvStatus = RCV_WAIT_ZRQINIT");
      if (promptZrinit_) x.rcvStatus = RCV_INIT;
      break;

    case RCV_WAIT_ZRQINIT:
      if (x.stateTimer.Expired()) {
        TimeoutAction("Timeout in Receive");
      } else if (x.resendTimer.Expired()) {
        // The sender's ZRQINIT was lost (on the line, or read by the start command's reply
        // wait): a ZRINIT of ours starts it as well.
        x.rcvStatus = RCV_INIT;
      }
      break;

    case RCV_INIT:
      SetHeaderBytes(0, 0, 0, 0x22);
      SendHexHeader(ZRINIT);
      x.rcvStatus = RCV_WAIT_ZFILE;
      x.stateTimer.Start(startupMs);
      x.resendTimer.Start(cmdMs);
      debugLog_->Add(5, "Sp_SZ->ztxt.eTxtStatus = RCV_WAIT_ZFILE");
      LogBoth("Receive Transfer Start");
      break;

    case RCV_WAIT_ZFILE:
      if (x.stateTimer.Expired()) {
        TimeoutAction("Timeout in Receive");
      } else if (x.resendTimer.Expired()) {
        SetHeaderBytes(0, 0, 0, 0x22);
        SendHexHeader(ZRINIT);
        x.resendTimer.Start(cmdMs);
      }
      break;

    case RCV_DATA_INIT:
      SetHeaderPos(static_cast<std::uint32_t>(x.rcvPos));
      SendHexHeader(ZRPOS);
      x.hdrDecoded = 0;
      x.rcvStatus = RCV_WAIT_ZDATA;
      x.stateTimer.Start(startupMs);
      x.resendTimer.Start(cmdMs);
      debugLog_->Add(5, "Sp_SZ->S_ZRcv.eRcvStatus = RCV_WAIT_ZDATA");
      break;

    case RCV_WAIT_ZDATA:
      if (x.stateTimer.Expired()) {
        TimeoutAction("Timeout in Receive");
      } else if (x.resendTimer.Expired()) {
        SetHeaderPos(static_cast<std::uint32_t>(x.rcvPos));
        SendHexHeader(ZRPOS);
        x.resendTimer.Start(cmdMs);
      }
      break;

    case RCV_WAIT_ZEOF:
      if (StallWatch()) {
        // Whatever part of a sub-packet came is dropped: ask again from what is written,
        // and look for the sender's next header.
        LogBoth("Data Stalled: Asking Again");
        DiscardSubpacket();
        ResetReceive(21);
        x.rcvStatus = RCV_DATA_INIT;
        x.stallTimer.start = -1;
        PutRaw(x.out, 0x11);
      }
      break;

    case RCV_SEND_ZACK:
      x.lastAckPos = x.rcvPos;
      SetHeaderPos(static_cast<std::uint32_t>(x.lastAckPos));
      SendHexHeader(ZACK);
      x.hdrDecoded = 0;
      if (x.decState == ZM_GET_ZDATA_INFO && x.frameEndCode == kZcrcQ) {
        x.rcvStatus = RCV_WAIT_ZEOF;
        debugLog_->Add(5, "Sp_SZ->S_ZRcv.eRcvStatus = RCV_WAIT_ZEOF");
      } else {
        ResetReceive(14);
        x.rcvStatus = RCV_WAIT_DATA;
        debugLog_->Add(5, "Sp_SZ->S_ZRcv.eRcvStatus = RCV_WAIT_DATA");
      }
      x.stateTimer.Start(startupMs);
      x.resendTimer.Start(cmdMs);
      x.stallTimer.start = -1;
      break;

    case RCV_WAIT_DATA:
      if (x.stateTimer.Expired()) {
        TimeoutAction("Timeout in Receive");
      } else if (StallWatch()) {
        // Our ZACK arrived but the next ZDATA header did not: the sender is waiting or
        // streaming data we cannot place. Ask for the data from where we are.
        LogBoth("Data Stalled: Asking Again");
        DiscardSubpacket();
        ResetReceive(25);
        x.rcvStatus = RCV_DATA_INIT;
        x.stallTimer.start = -1;
      } else if (x.resendTimer.Expired()) {
        SetHeaderPos(static_cast<std::uint32_t>(x.lastAckPos));
        SendHexHeader(ZACK);
        x.resendTimer.Start(cmdMs);
      }
      break;

    case RCV_SEND_ZCRC: {
      SetHeaderPos(x.localLength);
      SendHexHeader(ZCRC);
      x.hdrDecoded = 0;
      ResetReceive(15);
      x.rcvStatus = RCV_WAIT_ZCRC;
      std::int64_t extra = (std::int64_t{x.localLength} / 102400 + 1) * 1000;
      x.stateTimer.Start(startupMs + extra);
      x.resendTimer.Start(cmdMs + extra);
      debugLog_->Add(5, "Sp_SZ->S_ZRcv.eRcvStatus = RCV_WAIT_ZCRC");
      userLog_->Add(0, "Awaiting File CRC");
      break;
    }

    case RCV_WAIT_ZCRC:
      if (x.stateTimer.Expired()) {
        TimeoutAction("Timeout in Receive");
      } else if (x.resendTimer.Expired()) {
        SetHeaderPos(x.localLength);
        SendHexHeader(ZCRC);
        x.resendTimer.Start(cmdMs + (std::int64_t{x.localLength} / 102400 + 1) * 1000);
      }
      break;

    case RCV_ABORT:
      CloseReceiveFile();
      x.lastFrameType = ZCOMPL;
      SetStatus(kZmCancelled);
      LogBoth("Receive Session Aborted");
      break;

    case RCV_DONE:
    default:
      break;
  }
}

void C_ZModem::TakeSubpacket() {
  x.subpacketComplete = 0;
  x.frameEndSeen = 0;
  PublishHeader();
  std::int32_t filePos = x.confirmedPos;
  if (x.rcvFile) filePos = static_cast<std::int32_t>(ftello(x.rcvFile));

  if (!x.allowGrowth && x.remaining == 0 && x.data.count == 0 && x.gotZfile &&
      x.confirmedPos == x.fileLength && x.rcvPos >= x.fileLength && x.confirmedPos == filePos) {
    // Further frames past the announced length: nothing of them is kept, nothing is asked
    // again (a ZRPOS there would have the sender repeat them for ever).
    if (!x.beyondLogged) debugLog_->Add(5, "Data past the announced length dropped");
    x.beyondLogged = 1;
    x.beyondBytes += x.takenBeyond;
    x.takenBeyond = 0;
    x.resyncPending = 0;
    EndOfSubpacket();
    return;
  }

  bool inSequence = x.confirmedPos + x.data.count == x.rcvPos && x.confirmedPos == filePos;
  if (inSequence) {
    x.resyncPending = 0;
    ++x.goodSubpackets;
    x.confirmedPos = x.rcvPos;
    x.takenRemaining = x.takenGrowth = 0;
    x.beyondBytes += x.takenBeyond;
    x.takenBeyond = 0;
    // Data is flowing again: whatever the frame-end code, the request that asked for it
    // has been answered.
    if (x.rcvStatus == RCV_WAIT_DATA || x.rcvStatus == RCV_WAIT_ZDATA) x.rcvStatus = RCV_WAIT_ZEOF;
    if (!(x.data.count == 0 && x.remaining > 0)) {
      std::size_t written = 0;
      if (x.data.count > 0) {
        written = x.rcvFile ? std::fwrite(x.data.data, 1, x.data.count, x.rcvFile) : 0;
        x.writeWatchdog.Start(std::int64_t{startupTo_} * 3000);
        x.watchdogArmed = 1;
      }
      if (written == static_cast<std::size_t>(x.data.count)) {
        x.data.count = 0;
        x.data.index = 0;
        LogBoth("Receiving Data");
      } else {
        LogBoth("Disk Full - Aborting");
        Cancel();
        ResetAll();
        x.rcvStatus = RCV_ABORT;
        return;
      }
      if (x.rcvFile) progress_.filePos = static_cast<std::int32_t>(ftello(x.rcvFile));
    }
    EndOfSubpacket();
    return;
  }

  if (x.resyncPending) {
    // Still streaming from before our ZRPOS: drop it quietly.
    DiscardSubpacket();
    ResetReceive(16);
    return;
  }

  DiscardSubpacket();
  x.rcvStatus = RCV_DATA_INIT;
  debugLog_->Add(5, "Sp_SZ->S_ZRcv.eRcvStatus = RCV_DATA_INIT [1]");
  ResetReceive(17);
  x.hdrDecoded = 1;
  x.resyncPending = 1;
  ++progress_.corrections;
}

void C_ZModem::EndOfSubpacket() {
  switch (x.frameEndCode) {
    case kZcrcE:
      ResetReceive(18);
      break;
    case kZcrcG:
      x.decState = ZM_GET_ZDATA_INFO;
      x.hdrDecoded = 0;
      break;
    case kZcrcQ:
      x.rcvStatus = RCV_SEND_ZACK;
      x.decState = ZM_GET_ZDATA_INFO;
      debugLog_->Add(5, "Sp_SZ->S_ZRcv.eRcvStatus = RCV_SEND_ZACK");
      break;
    case kZcrcW:
      ResetReceive(19);
      x.rcvStatus = RCV_SEND_ZACK;
      x.hdrDecoded = 1;
      debugLog_->Add(5, "Sp_SZ->S_ZRcv.eRcvStatus = RCV_SEND_ZACK");
      break;
    default:
      ResetReceive(20);
      break;
  }
}
