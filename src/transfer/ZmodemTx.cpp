// Upload: the engine sends one file, one data sub-packet per step, asking for an
// acknowledgement every window sub-packets; the sub-packet length follows the baud rate
// and shrinks when the receiver keeps asking for repeats.
#include "transfer/Zmodem.h"

void C_ZModem::SendTimeoutAction() {
  ResetAll();
  Cancel();
  x.timedOut = 1;
  SetStatus(kZmTimedOut);
  LogBoth("Send Timeout");
}

void C_ZModem::AdjustSubpacketLength(bool atZrinit) {
  if (atZrinit) {
    long baud = port_ ? port_->GetBaudRate() : 0;
    if (baud > 4800)
      x.subLen = x.cfgSubLen;
    else if (baud > 2400)
      x.subLen = x.cfgSubLen / 2;
    else
      x.subLen = x.cfgSubLen / 4;
    return;
  }
  if (x.zrposCount >= 10) {
    int len = static_cast<int>(0.9 * x.subLen + 0.5);
    x.subLen = len < 100 ? 100 : len;
    x.zrposCount = 0;
    x.zdataCount = 0;
    debugLog_->Add(5, "Changed sub-packet length to %d", x.subLen);
  } else if (x.zdataCount >= 20) {
    x.zrposCount = 0;
    x.zdataCount = 0;
  }
}

int C_ZModem::SendLength() const {
  return x.bounded && x.effLen > 0 && x.effLen < x.subLen ? x.effLen : x.subLen;
}

// Room for the sub-packet on its way and the next one, and for the acknowledgement's
// trip back, so that a clean line still streams without a pause.
std::uint32_t C_ZModem::InFlightLimit() const {
  return static_cast<std::uint32_t>(2 * SendLength() + 512);
}

void C_ZModem::OnZrposBounded(std::uint32_t pos) {
  if (!x.bounded) {
    x.bounded = 1;
    x.effLen = x.subLen;
    debugLog_->Add(5, "Repeats asked: acknowledgement on every sub-packet");
  } else {
    std::uint32_t run = pos > x.runFrom ? pos - x.runFrom : 0;
    int len = SendLength();
    if (run < 4u * static_cast<std::uint32_t>(len) && len > 128) {
      x.effLen = len / 2 < 128 ? 128 : len / 2;
      debugLog_->Add(5, "Repeats close together: sub-packets of %d", x.effLen);
    }
  }
  x.runFrom = pos;
}

void C_ZModem::OnAckBounded(std::uint32_t pos) {
  if (pos > x.sendPos) return;  // not ours
  if (pos > x.ackedPos) x.ackedPos = pos;
  int len = SendLength();
  if (len < x.subLen && x.ackedPos - x.runFrom >= 16u * static_cast<std::uint32_t>(len)) {
    x.effLen = 2 * len > x.subLen ? x.subLen : 2 * len;
    x.runFrom = x.ackedPos;
    debugLog_->Add(5, "Clean run: sub-packets of %d", x.effLen);
  }
  if (x.txtStatus == TXT_WAIT_ZACK && x.sendPos - x.ackedPos < InFlightLimit()) {
    x.txtStatus = TXT_SEND_IN_PROGRESS;
    debugLog_->Add(9, "Sp_SZ->S_ZTxt.eTxtStatus = TXT_SEND_IN_PROGRESS");
  }
}

void C_ZModem::NextFileOrFinish() {
  if (x.sendFile) {
    std::fclose(x.sendFile);
    x.sendFile = nullptr;
  }
  SetHeaderPos(0);
  SendHexHeader(ZFIN);
  x.txtStatus = TXT_WAIT_ZFIN;
  x.sendTimer.Start(std::int64_t{interFrameTo_} * 1000);
  x.resendTimer.Start(std::int64_t{cmdRespTo_} * 1000);
  debugLog_->Add(5, "Sp_SZ->S_ZTxt.eTxtStatus = TXT_WAIT_ZFIN");
}

void C_ZModem::OnTxHeader() {
  if (x.lastFrameType == ZACK || x.lastFrameType == ZRPOS) x.probing = 0;
  switch (x.lastFrameType) {
    case ZRINIT:
      if (x.txtStatus == TXT_SEND_RQINIT || x.txtStatus == TXT_WAIT_RINIT)
        x.useCrc32 = (x.hdrBytes[3] & 0x20) ? 1 : 0;
      // A ZRINIT while we wait for ZRPOS means our ZFILE was lost: send it again.
      if (x.txtStatus == TXT_SEND_RQINIT || x.txtStatus == TXT_WAIT_RINIT ||
          x.txtStatus == TXT_SEND_INIT || x.txtStatus == TXT_SEND_DATA ||
          x.txtStatus == TXT_WAIT_ZRPOS) {
        x.txtStatus = TXT_SEND_INIT;
        debugLog_->Add(5, "Sp_SZ->S_ZTxt.eTxtStatus = ZM_TXT_SEND_INIT");
        LogBoth("Awaiting Transmit Start");
        x.zdataCount = 0;
        x.zrposCount = 0;
      } else if (x.txtStatus == TXT_CK_MORE_FILES) {
        // In TXT_WAIT_ZFIN a ZRINIT is most often the answer to a repeated ZEOF; a ZFIN of
        // ours for each makes the receiver purge the "OO" that ends its session. A ZFIN
        // lost on the line is sent again by the resend timer.
        NextFileOrFinish();
      }
      AdjustSubpacketLength(true);
      break;

    case ZACK:
      if (x.bounded) {
        OnAckBounded(x.hdrBytes[0] | (std::uint32_t{x.hdrBytes[1]} << 8) |
                     (std::uint32_t{x.hdrBytes[2]} << 16) | (std::uint32_t{x.hdrBytes[3]} << 24));
      } else if (x.txtStatus == TXT_WAIT_ZACK) {
        x.txtStatus = TXT_SEND_IN_PROGRESS;
        debugLog_->Add(9, "Sp_SZ->S_ZTxt.eTxtStatus = TXT_SEND_IN_PROGRESS");
      }
      break;

    case ZSKIP:
      // The receiver refused the file: the session is closed, but the upload failed.
      x.skipped = 1;
      NextFileOrFinish();
      break;

    case ZNAK:
      // The receiver could not read what we sent last: send that again.
      if (x.txtStatus == TXT_WAIT_ZRPOS) {
        x.txtStatus = TXT_SEND_INIT;
        LogBoth("File Information Refused: Sending Again");
      } else if (x.txtStatus == TXT_WAIT_RINIT) {
        x.txtStatus = TXT_SEND_RQINIT;
      } else if (x.txtStatus == TXT_CK_MORE_FILES) {
        SetHeaderPos(x.sendPos);
        SendBinHeader(ZEOF);
      } else if (x.txtStatus == TXT_WAIT_ZFIN) {
        SetHeaderPos(0);
        SendHexHeader(ZFIN);
      } else {
        SendHexHeader(ZNAK);
      }
      break;

    case ZABORT:
    case ZCAN:
      x.txtStatus = TXT_ABORT;
      debugLog_->Add(5, "Received ZABORT, transSp_SZ->S_ZTxt.eTxtStatus = TXT_ABORT");
      LogBoth("Transmit Aborted");
      break;

    case ZFIN: {
      bool normal = x.txtStatus == TXT_WAIT_ZFIN;
      if (normal) {
        PutRaw(x.out, 'O');
        PutRaw(x.out, 'O');
      }
      debugLog_->Add(5, "Sp_SZ->S_ZTxt.eTxtStatus = TXT_NOT_INIT, Session Ends");
      x.lastFrameType = ZCOMPL;
      // Only the answer to our own ZFIN after a delivered file is a completed upload.
      SetStatus(normal && !x.skipped ? kZmComplete : kZmError);
      break;
    }

    case ZRPOS: {
      std::uint32_t pos = x.lastValue;
      if (x.sendFile && pos > x.fileSize) {
        // No receiver holds more than the file: a position past its end is a peer out of
        // step, and sending from there would report an upload that never happened.
        LogBoth("Position Beyond End of File - Aborting");
        Cancel();
        ResetAll();
        SetStatus(kZmError);
        x.lastFrameType = ZCOMPL;
        break;
      }
      ++x.zrposCount;
      long filePos = x.sendFile ? static_cast<long>(ftello(x.sendFile)) : 0;
      bool dataStarted = x.txtStatus == TXT_SEND_DATA || x.txtStatus == TXT_SEND_IN_PROGRESS ||
                         x.txtStatus == TXT_WAIT_ZACK || x.txtStatus == TXT_CK_MORE_FILES;
      if (static_cast<std::uint32_t>(filePos) != pos) ++progress_.corrections;
      if (dataStarted && static_cast<std::uint32_t>(filePos) != pos) OnZrposBounded(pos);
      if (x.bounded) x.ackedPos = pos;
      x.lastZrposPos = pos;
      x.sendPos = pos;
      if (x.sendFile) fseeko(x.sendFile, static_cast<off_t>(pos), SEEK_SET);
      x.txtStatus = TXT_SEND_DATA;
      debugLog_->Add(5, "Sp_SZ->S_ZTxt.eTxtStatus = TXT_SEND_DATA");
      break;
    }

    case ZDATA:
      ++x.zdataCount;
      break;

    case ZCRC:
      if (x.txtStatus == TXT_WAIT_ZRPOS) {
        std::uint32_t length = x.lastValue;
        SetHeaderPos(FileCrc32(x.sendFile, length));
        SendBinHeader(ZCRC);
      }
      break;

    case ZCOMMAND:
      SetHeaderPos(0);
      SendHexHeader(ZRQINIT);
      break;

    default:
      break;
  }
}

void C_ZModem::RunSend() {
  const std::int64_t ifMs = std::int64_t{interFrameTo_} * 1000;
  switch (x.txtStatus) {
    case TXT_SEND_RQINIT:
      SetHeaderPos(0);
      SendHexHeader(ZRQINIT);
      x.txtStatus = TXT_WAIT_RINIT;
      x.sendTimer.Start(ifMs);
      debugLog_->Add(5, "Sp_SZ->S_ZTxt.eTxtStatus = TXT_WAIT_RINIT");
      break;

    case TXT_SEND_INIT:
      x.interFrameTimer.Start(ifMs);
      SetHeaderBytes(0, 0, x.recovery ? 2 : 6, x.recovery ? 3 : 0);
      SendBinHeader(ZFILE);
      SendZfileInfo();
      x.txtStatus = TXT_WAIT_ZRPOS;
      x.sendTimer.Start(ifMs);
      debugLog_->Add(5, "Sp_SZ->S_ZTxt.eTxtStatus = TXT_WAIT_ZRPOS");
      break;

    case TXT_SEND_DATA:
    case TXT_SEND_IN_PROGRESS:
      DataStep();
      break;

    case TXT_WAIT_ZACK:
      x.interFrameTimer.Start(ifMs);
      if (x.sendTimer.Expired()) {
        SendTimeoutAction();
      } else if (x.bounded && x.probeTimer.Expired()) {
        // An acknowledgement was lost on the line: from the last acknowledged position
        // again, so that the receiver takes it or names its own position, and a receiver
        // that has gone is not fed the rest of the file.
        debugLog_->Add(5, "No ZACK: ZDATA at %u again", x.ackedPos);
        x.sendPos = x.ackedPos;
        if (x.sendFile) fseeko(x.sendFile, static_cast<off_t>(x.ackedPos), SEEK_SET);
        x.txtStatus = TXT_SEND_DATA;
        x.probing = 1;
      }
      break;

    case TXT_WAIT_ZFIN:
      if (x.sendTimer.Expired()) {
        SendTimeoutAction();
      } else if (x.resendTimer.Expired()) {
        // The file has landed; a receiver's ZFIN lost on the line must not turn that into
        // a time-out. Our ZFIN again makes the receiver answer again.
        SetHeaderPos(0);
        SendHexHeader(ZFIN);
        x.resendTimer.Start(std::int64_t{cmdRespTo_} * 1000);
        debugLog_->Add(5, "ZFIN sent again");
      }
      break;

    case TXT_WAIT_RINIT:
    case TXT_WAIT_ZRPOS:
    case TXT_CK_MORE_FILES:
      if (x.sendTimer.Expired()) SendTimeoutAction();
      break;

    case TXT_ABORT:
      if (x.sendFile) {
        std::fclose(x.sendFile);
        x.sendFile = nullptr;
      }
      LogBoth("Send Session Abort");
      ResetAll();
      SetStatus(kZmCancelled);
      x.lastFrameType = ZCOMPL;
      break;

    default:
      break;
  }
}

void C_ZModem::DataStep() {
  const std::int64_t ifMs = std::int64_t{interFrameTo_} * 1000;
  if (x.txtStatus == TXT_SEND_DATA) {
    SetHeaderPos(x.sendPos);
    SendBinHeader(ZDATA);
  }
  x.interFrameTimer.Start(ifMs);
  AdjustSubpacketLength(false);
  int r = SendDataSubpacket();
  if (r == 0) {
    x.txtStatus = TXT_SEND_IN_PROGRESS;
    userLog_->Add(0, "Sending Data");
    debugLog_->Add(5, "Sp_SZ->S_ZTxt.eTxtStatus = TXT_SEND_IN_PROGRESS");
  } else if (r == 1) {
    x.txtStatus = TXT_WAIT_ZACK;
    // Probes do not count as an answer: a receiver that has gone still times out.
    if (!x.probing) x.sendTimer.Start(ifMs);
    if (x.bounded) {
      long baud = port_->GetBaudRate();
      double byteMs = baud > 0 ? 10000.0 / static_cast<double>(baud) : 1.0;
      x.probeTimer.Start(300 + static_cast<std::int64_t>(3.0 * InFlightLimit() * byteMs));
    }
    userLog_->Add(0, "Waiting Acknowledge");
    debugLog_->Add(5, "Sp_SZ->S_ZTxt.eTxtStatus =  TXT_WAIT_ZACK");
  } else {
    x.txtStatus = TXT_SINGLE_END;
    SetHeaderPos(x.sendPos);
    SendBinHeader(ZEOF);
    x.txtStatus = TXT_CK_MORE_FILES;
    x.sendTimer.Start(ifMs);
    userLog_->Add(0, "Send File EOF Reached");
    debugLog_->Add(5, "Sp_SZ->S_ZTxt.eTxtStatus = TXT_SINGLE_END --> TXT_CK_MORE_FILES");
  }
}

int C_ZModem::SendDataSubpacket() {
  x.winThisStep = x.window;
  if (x.sendPos != x.afterLastPos) {
    x.bytesLeft += static_cast<std::int32_t>(x.afterLastPos - x.sendPos);
    if (x.subLen > 0 && x.window > 0) {
      std::uint32_t diff = x.afterLastPos - x.sendPos;
      std::uint32_t lowered = (diff / static_cast<std::uint32_t>(x.subLen)) %
                              static_cast<std::uint32_t>(x.window);
      x.winCount -= static_cast<std::int32_t>(lowered);
    } else {
      x.winCount = 1000;
    }
  }

  const int len = SendLength();
  int want = len < x.bytesLeft ? len : x.bytesLeft;
  if (want < 0) want = 0;
  if (want > kBufSize - 1) want = kBufSize - 1;
  int got = 0;
  if (want > 0 && x.sendFile)
    got = static_cast<int>(std::fread(x.data.data, 1, static_cast<std::size_t>(want), x.sendFile));
  x.data.count = got;

  if (x.sendFile) progress_.filePos = static_cast<std::int32_t>(ftello(x.sendFile));
  x.bytesLeft -= got;
  x.sendPos += static_cast<std::uint32_t>(got);
  x.afterLastPos = x.sendPos;

  std::uint8_t code;
  int result;
  if (got < len || x.bytesLeft <= 0) {
    code = kZcrcE;
    result = 2;
  } else {
    x.winCount = (x.winCount < 0 ? -x.winCount : x.winCount) + 1;
    if (x.winCount >= x.winThisStep) {
      code = kZcrcQ;
      result = 1;
      x.winCount = 0;
    } else if (x.bounded) {
      code = kZcrcQ;
      result = x.sendPos - x.ackedPos >= InFlightLimit() ? 1 : 0;
    } else {
      code = kZcrcG;
      result = 0;
    }
  }
  PutSubpacket(x.data.data, got, code);
  ++x.subpacketsSent;
  return result;
}
