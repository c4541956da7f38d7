#include "ftp/Ftpchan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "common/Strfmt.h"
#include "ftp/Ftpcmdln.h"
#include "platform/Clock.h"

namespace {

using txt::Fmt;

bool RegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A request's answer stays known this long after it ended (a client re-sends within
// seconds); the table stays small on a master that runs for months.
constexpr std::int64_t kKeepDoneMs = 3600 * 1000;
constexpr std::size_t kKeepMax = 4096;

}  // namespace

std::string FtpLogText(const std::string& s) {
  std::string out;
  auto hex = [&](unsigned char c) { out += txt::Fmt("\\x%02X", c); };
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7f || c == '\\')
        hex(c);
      else
        out += static_cast<char>(c);
      ++i;
      continue;
    }
    const std::size_t n = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    bool ok = n > 0 && i + n <= s.size();
    for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (!ok) {
      hex(c);
      ++i;
      continue;
    }
    out.append(s, i, n);
    i += n;
  }
  return out;
}

// ---------------------------------------------------------------- master

C_FtpMasterRole::Entry* C_FtpMasterRole::Find(std::int32_t pid, std::int32_t seq) {
  for (Entry& e : known_)
    if (e.pid == pid && e.seq == seq) return &e;
  return nullptr;
}

int C_FtpMasterRole::StateOf(std::int32_t pid, std::int32_t seq) const {
  for (const Entry& e : known_)
    if (e.pid == pid && e.seq == seq) return e.state;
  return -1;
}

void C_FtpMasterRole::Remember(std::int32_t pid, std::int32_t seq, const std::vector<std::uint8_t>& payload,
                               int state) {
  if (Entry* e = Find(pid, seq)) {
    e->payload = payload;
    e->state = state;
    e->at = plat::MonoMs();
    return;
  }
  Entry e;
  e.pid = pid;
  e.seq = seq;
  e.payload = payload;
  e.state = state;
  e.at = plat::MonoMs();
  known_.push_back(std::move(e));
}

void C_FtpMasterRole::Prune() {
  const std::int64_t now = plat::MonoMs();
  std::erase_if(known_, [&](const Entry& e) {
    return (e.state == kDone || e.state == kFailed) && now - e.at > kKeepDoneMs;
  });
  while (known_.size() > kKeepMax) {
    auto it = std::find_if(known_.begin(), known_.end(),
                           [](const Entry& e) { return e.state == kDone || e.state == kFailed; });
    if (it == known_.end()) break;
    known_.erase(it);
  }
}

void C_FtpMasterRole::Tick() {
  if (!link_.Opened()) return;
  link_.RtServerHeartbeat();
  for (int i = 0; i < 40; ++i) {
    std::vector<std::uint8_t> d, payload;
    std::int32_t pid = 0, seq = 0;
    bool withdrawn = false;
    const int type = link_.RtServerReceive(d, pid, seq, &payload, &withdrawn);
    if (type < 0) break;
    if (type == 0) continue;
    if (withdrawn && (type == ftpipc::kMkdir || type == ftpipc::kUpload)) {
      // Its client gave it up before this master took it: it answered "not carried out".
      if (!Find(pid, seq)) {
        h_.Log(Fmt("Dropped the %s request of process %d: its client gave it up before it was acknowledged.\n",
                   type == ftpipc::kMkdir ? "MKDIR" : "UPLOAD", pid));
        Remember(pid, seq, payload, kFailed);
        Find(pid, seq)->withdrawn = true;
      }
      continue;
    }
    if (type == ftpipc::kWithdraw && d.size() >= 4) {
      const auto wseq = static_cast<std::int32_t>(d[0] | d[1] << 8 | d[2] << 16 | static_cast<std::uint32_t>(d[3]) << 24);
      Entry* e = Find(pid, wseq);
      if (e && e->state == kActive) {
        h_.Log(Fmt("Process %d withdrew its request, which had already started; it goes on.\n", pid));
        link_.RtServerSendCode(pid, wseq, ftpipc::kResultStarted);
      } else if (e && (e->state == kDone || e->state == kFailed) && !e->withdrawn) {
        link_.RtServerSendResult(pid, wseq, e->state == kDone);
      } else {
        if (queue_.Remove(pid, wseq) || !e) h_.Log(Fmt("Request of process %d withdrawn.\n", pid));
        if (!e) {
          Remember(pid, wseq, {}, kFailed);
          e = Find(pid, wseq);
        }
        e->state = kFailed;
        e->withdrawn = true;
        link_.RtServerSendCode(pid, wseq, ftpipc::kResultWithdrawn);
      }
      continue;
    }
    if (Entry* e = Find(pid, seq); e && (e->payload == payload || e->withdrawn)) {
      // Sent again: acknowledged above; a request that has ended gets its result again.
      if (e->withdrawn)
        link_.RtServerSendCode(pid, seq, ftpipc::kResultWithdrawn);
      else if (e->state == kDone || e->state == kFailed)
        link_.RtServerSendResult(pid, seq, e->state == kDone);
      continue;
    }
    if (type == ftpipc::kMkdir && d.size() >= static_cast<std::size_t>(ftpipc::kMkdirData)) {
      const std::string site = FieldText(d, 0, 65), path = FieldText(d, 65, 260);
      if (!CheckServerPath(path).empty()) {
        h_.Log(Fmt("Refused a MKDIR request whose path holds a control character:\n   %s\n", FtpLogText(path).c_str()));
        Remember(pid, seq, payload, kFailed);
        link_.RtServerSendResult(pid, seq, false);
        continue;
      }
      queue_.AddMkdir(site, path, pid, seq);
      Remember(pid, seq, payload, kQueued);
      h_.Log(Fmt("Received and Queued MKDIR Request\n    Host: %s\n    Path: %s\n", FtpLogText(site).c_str(),
                 FtpLogText(path).c_str()));
    } else if (type == ftpipc::kUpload && d.size() >= static_cast<std::size_t>(ftpipc::kUploadData)) {
      const std::string site = FieldText(d, 0, 65), path = FieldText(d, 65, 260), file = FieldText(d, 325, 260);
      if (!CheckServerPath(path).empty() || !RegularFile(file)) {
        if (!CheckServerPath(path).empty())
          h_.Log(Fmt("Refused an UPLOAD request whose path holds a control character:\n   %s\n",
                     FtpLogText(path).c_str()));
        else
          h_.Log(Fmt("Refused an UPLOAD request of a file that is not a regular file:\n   %s\n",
                     FtpLogText(file).c_str()));
        Remember(pid, seq, payload, kFailed);
        link_.RtServerSendResult(pid, seq, false);
        continue;
      }
      queue_.AddUpload(site, file, path, pid, seq);
      Remember(pid, seq, payload, kQueued);
      h_.Log(Fmt("Received and Queued UPLOAD Request\n    Host: %s\n    File: %s\n    Path: %s\n",
                 FtpLogText(site).c_str(), FtpLogText(file).c_str(), FtpLogText(path).c_str()));
    } else if (type == ftpipc::kMasterClosing || type == ftpipc::kResult || type == ftpipc::kWithdraw ||
               type == ftpipc::kStarted) {
      // Notices of the master's own kind have no business in the client ring.
      continue;
    } else {
      Remember(pid, seq, payload, kFailed);
      h_.Alert(4, 3, 30000, "Real-Time Interface Client process has sent\n an unrecognized real-time message.\n");
      link_.RtServerSendResult(pid, seq, false);
    }
  }
  C_FTP_IPC& ipc = link_.Ipc();
  if (ipc.BadFrames() != badSeen_) {
    h_.Log(Fmt("Skipped %d damaged frame(s) in the real-time interface ring.\n", ipc.BadFrames() - badSeen_));
    badSeen_ = ipc.BadFrames();
  }
  // Frames dropped unread for room are only lost when nobody sends them again: their
  // writers count those.
  const std::uint32_t lost = ipc.Lost();
  if (lost > lostSeen_) h_.Log("Requests were lost in a full real-time interface ring.\n");
  lostSeen_ = lost;
  Prune();
}

bool C_FtpMasterRole::TakeNext(FtpRequestRec& r) {
  if (queue_.Pop(r) == 1) return false;
  if (Entry* e = Find(r.clientPid, r.clientSeq)) {
    e->state = kActive;
    e->at = plat::MonoMs();
  }
  // Before anything of it is done: its client must not hand it to another master.
  link_.RtServerSendStarted(r.clientPid, r.clientSeq);
  return true;
}

bool C_FtpMasterRole::NextJob(const FtpSettingsRec& st, FtpRequestRec& r, FtpJobSpec& spec) {
  while (TakeNext(r)) {
    const int idx = FindFtpSite(st, r.site);
    if (idx < 0) {
      h_.Log(Fmt("Request for an FTP Host Site that is not configured:\n   %s\n  The request is, therefore, canceled.\n",
                 FtpLogText(r.site).c_str()));
      Finished(r, false);
      continue;
    }
    spec = FtpJobSpec{};
    spec.site = st.sites[static_cast<std::size_t>(idx)];
    spec.path = r.path;
    if (r.kind == 2) {
      if (!RegularFile(r.file)) {
        h_.Log(Fmt("Auto-Upload of non-existing file requested:\n   %s\n  Auto-Upload of this file is, therefore, "
                   "canceled.\n",
                   FtpLogText(r.file).c_str()));
        Finished(r, false);
        continue;
      }
      spec.kind = FtpJobSpec::kUpload;
      spec.file = r.file;
    } else {
      spec.kind = FtpJobSpec::kMakeDir;
    }
    return true;
  }
  return false;
}

void C_FtpMasterRole::Finished(const FtpRequestRec& r, bool ok) {
  if (Entry* e = Find(r.clientPid, r.clientSeq)) {
    e->state = ok ? kDone : kFailed;
    e->at = plat::MonoMs();
  }
  h_.Log(Fmt("Request of process %d %s.\n", r.clientPid, ok ? "completed" : "failed"));
  link_.RtServerSendResult(r.clientPid, r.clientSeq, ok);
}

int C_FtpMasterRole::FailQueued() {
  FtpRequestRec r;
  int told = 0;
  while (queue_.Pop(r) != 1) {
    if (Entry* e = Find(r.clientPid, r.clientSeq)) e->state = kFailed;
    told += link_.RtServerSendResult(r.clientPid, r.clientSeq, false) ? 1 : 0;
  }
  return told;
}

// ---------------------------------------------------------------- client

void C_FtpClientRole::Start(int kind, const std::string& site, const std::string& path, const std::string& file) {
  kind_ = kind;
  site_ = site;
  path_ = path;
  file_ = file;
  outcome_ = kRunning;
  seq_ = 0;
  acked_ = everAcked_ = false;
  resendDue_ = false;
  unreadable_ = false;
  lostLogged_ = false;
  started_ = false;
  seenMaster_ = writeFailed_ = false;
  resends_ = 0;
  startMs_ = lastAttemptMs_ = lastTickMs_ = plat::MonoMs();
  lostMs_ = -1;
  outOfTouchMs_ = 0;
}

void C_FtpClientRole::NotWritten() {
  h_.Log("The request could not be written into the real-time interface (its lock stayed held by another "
         "process); the request was not handed over.\n");
  outcome_ = kNotWritten;
}

// The client gives up a request no master acknowledged: under the ring's lock every copy
// the master has not taken is marked given up. False when the master had taken one (its
// acknowledgement is on the way): the request is then the master's.
bool C_FtpClientRole::GiveUp() {
  if (!link_.Opened()) Reopen();
  const int r = link_.Opened() ? link_.Ipc().WithdrawUntaken(seq_) : -1;
  if (r == 1) {
    everAcked_ = true;
    if (unreadable_) {
      h_.Log("The master copy took the request on, but its answer could not be read.\n");
      outcome_ = kAnswerUnknown;
    } else {
      AckedNoResult();
    }
    return false;
  }
  withdrawnSure_ = r == 0;
  if (withdrawnSure_) h_.Log("The request was given up; the master will not carry it out.\n");
  return true;
}

// A master that had the request queued may still carry it out: sending it again could
// store the file twice, so the answer says it was acknowledged.
void C_FtpClientRole::AckedNoResult() {
  h_.Log("The master copy acknowledged the request and then went out of touch before it gave its result; "
         "whether the request was carried out is not known.\n");
  outcome_ = kAckedNoResult;
}

void C_FtpClientRole::Reopen() {
  link_.RtClientClose();
  link_.RtClientOpen(channel_, -1);
  lastAttemptMs_ = plat::MonoMs();
}

// No master in touch: give up after a while, else try to become the master or reach one.
void C_FtpClientRole::AwaitMaster(std::int64_t now) {
  // Before the request went: from the start; after it: from the first time the master was
  // lost. Neither clock starts again when a master comes and goes.
  const std::int64_t since = seq_ != 0 && lostMs_ >= 0 ? lostMs_ : startMs_;
  // A master that was in touch before the request could go (its beat only flickers on a busy
  // machine, or its ring stayed locked) gets the hand-over's whole time, from the start too.
  const int limit = seq_ == 0 && seenMaster_ ? kHandOverMs : kNoMasterMs;
  if (now - since > limit) {
    if (seq_ != 0 && everAcked_) {
      AckedNoResult();
    } else if (seq_ != 0) {
      h_.Log("The master copy stopped before it acknowledged the request, and no master answered since.\n");
      if (GiveUp()) outcome_ = kLostBeforeAck;
    } else if (writeFailed_) {
      NotWritten();
    } else {
      h_.Log("No master copy answered; the request was not handed over.\n");
      outcome_ = kNoMaster;
    }
    return;
  }
  if (now - lastAttemptMs_ > kRetryMs) {
    if (h_.TakeOverMaster()) {
      outcome_ = kTakenOver;
      return;
    }
    Reopen();
  }
}

void C_FtpClientRole::Withdraw(int waitMs) {
  if (outcome_ != kRunning) return;
  if (seq_ == 0) {
    outcome_ = kFailed;
    return;
  }
  outcome_ = kWithdrawUnanswered;
  if (!link_.RtClientPoll() || !link_.RtClientWithdraw(seq_)) {
    h_.Log("The request could not be withdrawn: the master copy is out of reach.\n");
    return;
  }
  const std::int64_t end = plat::MonoMs() + waitMs;
  for (;;) {
    C_FtpClientLink::Answer a;
    link_.RtClientReadAnswers(seq_, a);
    if (a.done) {
      if (a.code == ftpipc::kResultWithdrawn) {
        h_.Log("The request was withdrawn; the master will not carry it out.\n");
        outcome_ = kWithdrawn;
      } else if (a.code == ftpipc::kResultStarted) {
        h_.Log("The master had already started the request; it goes on.\n");
        outcome_ = kStartedAnyway;
      } else {
        outcome_ = a.ok ? kDone : kFailed;
      }
      return;
    }
    if (plat::MonoMs() >= end) break;
    plat::SleepMs(50);
  }
  h_.Log("The master did not answer the withdrawal of the request.\n");
}

// The master's answer to our request, when it is in the channel: the role then ends with it.
bool C_FtpClientRole::TakeAnswer() {
  C_FtpClientLink::Answer a;
  link_.RtClientReadAnswers(seq_, a);
  if (a.acked) acked_ = everAcked_ = true;
  if (a.started) started_ = everAcked_ = true;
  if (!a.done) return false;
  h_.Log(a.ok ? "The master carried out the request.\n" : "The master could not carry out the request.\n");
  outcome_ = a.ok ? kDone : kFailed;
  return true;
}

void C_FtpClientRole::Tick() {
  if (outcome_ != kRunning) return;
  const std::int64_t now = plat::MonoMs();
  const std::int64_t step = now - lastTickMs_;
  lastTickMs_ = now;
  if (seq_ == 0) {
    if (link_.RtClientPoll()) {
      seenMaster_ = true;
      seq_ = kind_ == 3 ? link_.RtClientSendMkdir(site_, path_) : link_.RtClientSendUpload(site_, path_, file_);
      if (seq_ != 0) {
        sentMs_ = firstSentMs_ = now;
        acked_ = false;
      } else {
        writeFailed_ = true;
        if (now - startMs_ > kHandOverMs) NotWritten();
      }
      return;
    }
    AwaitMaster(now);
    return;
  }
  // In touch: the master beats and its ring can be read. Only then can the client know
  // what became of its request; the time out of touch adds up over the whole wait.
  const int fails = link_.Ipc().LockFails();
  bool inTouch = false;
  if (link_.RtClientPoll()) {
    if (resendDue_) {
      // Back in touch after the master stood still before it took the request on: the
      // same request under the same number, so that a master that has it does it once.
      resendDue_ = false;
      if (link_.RtClientResend(seq_)) ++resends_;
      sentMs_ = now;
      return;
    }
    if (TakeAnswer()) return;
    const bool readable = link_.Ipc().LockFails() == fails;
    if (!readable) unreadable_ = true;
    inTouch = readable && now - link_.Ipc().BeatSeenMs() <= kBeatMs;
    if (inTouch && !acked_ && now - sentMs_ > kAckMs) {
      // Lost on the way (a full ring, a damaged neighbour): the same request, same number.
      if (link_.RtClientResend(seq_)) ++resends_;
      sentMs_ = now;
    }
  } else if (!resendDue_) {
    // A master that ends with the request failed leaves its answer behind before it goes.
    if (TakeAnswer()) return;
    if (lostMs_ < 0) lostMs_ = now;
    if (!started_ && !unreadable_) {
      // The master is known not to have begun the request: it may go elsewhere.
      h_.Log("The master copy stopped before it carried out the request.\n");
      if (h_.TakeOverMaster()) {
        outcome_ = kTakenOver;
        return;
      }
      resendDue_ = true;
      acked_ = false;  // the next master acknowledges it anew
      Reopen();
    } else if (!lostLogged_) {
      // It may have the request: running it here or handing it to another master could
      // carry it out twice.
      lostLogged_ = true;
      h_.Log(started_ ? "The master copy went out of touch after it began the request; the request is not "
                        "handed over again.\n"
                      : "The master copy went out of touch and its answers could not be read; the request is "
                        "not handed over again.\n");
    }
  } else {
    AwaitMaster(now);
    if (outcome_ != kRunning) return;
  }
  if (!inTouch) outOfTouchMs_ += step;
  // The acknowledgement is due within the limit of the first send, or of the first loss
  // of a master (then from the next one): set once each, never again.
  if (!acked_ && everAcked_ && now - std::max(firstSentMs_, lostMs_) > kHandOverMs) {
    AckedNoResult();
  } else if (!acked_ && now - std::max(firstSentMs_, lostMs_) > kHandOverMs) {
    h_.Log(unreadable_ ? "No answer of the master copy could be read (its lock stayed held by another process).\n"
                       : "The master copy never acknowledged the request.\n");
    if (GiveUp()) outcome_ = kNoAck;
  } else if (acked_ && outOfTouchMs_ > kHandOverMs) {
    h_.Log("The master copy took the request on, but its answer could not be read.\n");
    outcome_ = kAnswerUnknown;
  }
}
