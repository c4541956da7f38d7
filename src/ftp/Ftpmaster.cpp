#include "ftp/Ftpmaster.h"

#include "common/Strfmt.h"
#include "platform/Clock.h"

using txt::Fmt;

bool C_FtpRtInterface::Open(const std::string& channel, const Request& own) {
  Close();
  channel_ = channel;
  own_ = own;
  if (open_) return true;
  const int rc = master_.RtServerOpen(channel_);
  if (rc == 0) {
    h_.Log(Fmt("Successful open of Real-Time Interface %s.\n", channel_.c_str()));
    if (master_.Ipc().ForeignSkipped())
      h_.Log("Another user holds one of the real-time interface's names; another name is used.\n");
    open_ = true;
    role_ = kMaster;
    return true;
  }
  std::string failText =
      "Operating System dod not permit creation of\n    structures needed to manage the real-time\n    server "
      "interface.\n";
  if (rc == -2) {
    const int c = client_.RtClientOpen(channel_, 1);
    if (c == 0 || c == -3) {
      h_.CloseLog();
      h_.Status("Client real-time interface established.\n\n");
      open_ = true;
      role_ = kClient;
      clientRole_ = std::make_unique<C_FtpClientRole>(static_cast<FtpChanHost&>(*this), client_, channel_);
      clientRole_->Start(own_.kind, own_.site, own_.path, own_.file);
      return true;
    }
    failText =
        "Operating System dod not permit creation of\n    structures needed to manage the real-time\n    client "
        "interface.\n";
  }
  h_.Log(failText);
  open_ = false;
  role_ = kFailed;
  return false;
}

bool C_FtpRtInterface::Close() {
  bool undone = false;
  if (open_ && role_ == kMaster) {
    // Requests still queued were not carried out: their clients learn so.
    undone = masterRole_.Queue().Count() > 0;
    if (masterRole_.FailQueued() > 0) {
      // Waiting clients read their answer only from a live master: beat a little longer,
      // over a few of their 500 ms polls, before the channel goes.
      for (int i = 0; i < 6; ++i) {
        master_.RtServerHeartbeat();
        plat::SleepMs(250);
      }
    }
    master_.RtServerNotifyClosing();
    plat::SleepMs(200);
    master_.RtServerNotifyClosing();
    plat::SleepMs(100);
    master_.RtServerNotifyClosing();
    plat::SleepMs(100);
    master_.RtServerClose();
    h_.Log(Fmt("Closed Real-Time Interface %s\n", channel_.c_str()));
    open_ = false;
  } else if (open_ && role_ == kClient) {
    client_.RtClientClose();
    h_.Log(Fmt("Closed Real-Time Interface %s\n", channel_.c_str()));
    open_ = false;
  }
  role_ = kClosed;
  return undone;
}

bool C_FtpRtInterface::TakeOverMaster() {
  // The master is gone and its lock free: this copy takes the role and carries out its
  // own request.
  client_.RtClientClose();
  if (master_.RtServerOpen(channel_) != 0) return false;
  role_ = kMaster;
  tookOver_ = true;
  h_.OpenLog();
  h_.Log(Fmt("Successful open of Real-Time Interface %s.\n", channel_.c_str()));
  h_.TookOver();
  return true;
}

C_FtpRtInterface::Tick C_FtpRtInterface::OnTimerTick() {
  if (!open_) return kStopTimer;
  if (role_ == kMaster) {
    masterRole_.Tick();
    return kIdle;
  }
  if (role_ != kClient || !clientRole_) return kIdle;
  clientRole_->Tick();
  lastOutcome_ = clientRole_->Result();
  if (lastOutcome_ == C_FtpClientRole::kRunning) return kIdle;
  if (lastOutcome_ == C_FtpClientRole::kTakenOver) {
    // Now the master: the role object is done with, the auto-sequence serves.
    clientRole_.reset();
    return kIdle;
  }
  return kClientEnded;
}

C_FtpRtInterface::End C_FtpRtInterface::ClientEnd() const {
  End e;
  switch (ClientOutcome()) {
    case C_FtpClientRole::kDone:
      e.ok = true;
      break;
    case C_FtpClientRole::kNoMaster:
      e.text = "no master copy answered; the request was not handed over.";
      break;
    case C_FtpClientRole::kNotWritten:
      e.text = Fmt("the request could not be written into the real-time interface within %d seconds "
                   "(its lock is held by another process); the request was not handed over.",
                   C_FtpClientRole::kHandOverMs / 1000);
      break;
    case C_FtpClientRole::kNoAck:
      if (clientRole_ && clientRole_->AnswersUnreadable())
        e.text = Fmt("the request was handed over, but no answer of the master could be read within %d seconds "
                     "(the lock of its ring is held by another process); the request may have been carried out.",
                     C_FtpClientRole::kHandOverMs / 1000);
      else if (clientRole_ && clientRole_->WithdrawnSure())
        e.text = Fmt("the master did not acknowledge the request within %d seconds; the request was given up and "
                     "will not be carried out.",
                     C_FtpClientRole::kHandOverMs / 1000);
      else
        e.text = Fmt("the master did not acknowledge the request within %d seconds; it may still carry it out.",
                     C_FtpClientRole::kHandOverMs / 1000);
      break;
    case C_FtpClientRole::kLostBeforeAck:
      e.text = clientRole_ && clientRole_->WithdrawnSure()
                   ? "the master stopped before it acknowledged the request, and no master answered since; the "
                     "request was given up and will not be carried out."
                   : "the master stopped before it acknowledged the request, and no master answered since; a master "
                     "that comes back may still carry it out.";
      break;
    case C_FtpClientRole::kAckedNoResult:
      e.status = kExitAcknowledged;
      e.text = "the master acknowledged the request, then went out of touch before it gave its result; it is not "
               "known whether the request was carried out, and the master may still carry it out.";
      break;
    case C_FtpClientRole::kAnswerUnknown:
      e.status = kExitAcknowledged;
      e.text = Fmt("the master took the request on, but no answer of it could be read for %d seconds%s; the request "
                   "may have been carried out.",
                   C_FtpClientRole::kHandOverMs / 1000,
                   clientRole_ && clientRole_->AnswersUnreadable() ? " (the lock of its ring is held by another process)"
                                                                   : "");
      break;
    default:
      e.text = "the master could not carry out the request.";
  }
  return e;
}

bool C_FtpRtInterface::StopClient(int waitMs, std::string& what) {
  if (!open_ || role_ != kClient || !clientRole_ || clientRole_->Result() != C_FtpClientRole::kRunning) return false;
  // Nobody is to carry out what nobody waits for; the answer says whether the master had
  // started it already.
  clientRole_->Withdraw(waitMs);
  lastOutcome_ = clientRole_->Result();
  switch (lastOutcome_) {
    case C_FtpClientRole::kWithdrawn:
      what = "the request was withdrawn and will not be carried out";
      break;
    case C_FtpClientRole::kStartedAnyway:
      what = "the master had already started the request, which it carries on";
      break;
    case C_FtpClientRole::kWithdrawUnanswered:
      what = "the master did not answer the withdrawal; the request may still be carried out";
      break;
    case C_FtpClientRole::kDone:
      what = "the master had carried out the request";
      break;
    default:
      what = "the request had not been handed over";
  }
  return true;
}

bool C_FtpRtInterface::NextJob(const FtpSettingsRec& settings, FtpJobSpec& spec) {
  if (!IsMaster()) return false;
  FtpRequestRec r;
  if (!masterRole_.NextJob(settings, r, spec)) return false;
  activeRequest_ = r;
  requestActive_ = true;
  return true;
}

void C_FtpRtInterface::JobEnded(bool ok) {
  if (!requestActive_) return;
  masterRole_.Finished(activeRequest_, ok);
  requestActive_ = false;
}
