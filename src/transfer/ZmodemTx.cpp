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
      if (x.txtStatus == TXT_WAIT_ZACK) {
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
      SendHexHeader(ZNAK);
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
      ++x.zrposCount;
      std::uint32_t pos = x.lastValue;
      long filePos = x.sendFile ? static_cast<long>(ftello(x.sendFile)) : 0;
      if (static_cast<std::uint32_t>(filePos) != pos) ++progress_.corrections;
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
      if (x.sendTimer.Expired()) SendTimeoutAction();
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
    x.sendTimer.Start(ifMs);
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

  int want = x.subLen < x.bytesLeft ? x.subLen : x.bytesLeft;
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
  if (got < x.subLen || x.bytesLeft <= 0) {
    code = kZcrcE;
    result = 2;
  } else {
    x.winCount = (x.winCount < 0 ? -x.winCount : x.winCount) + 1;
    if (x.winCount >= x.winThisStep) {
      code = kZcrcQ;
      result = 1;
      x.winCount = 0;
    } else {
      code = kZcrcG;
      result = 0;
    }
  }
  PutSubpacket(x.data.data, got, code);
  ++x.subpacketsSent;
  return result;
}
