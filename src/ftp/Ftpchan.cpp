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
    const int type = link_.RtServerReceive(d, pid, seq, &payload);
    if (type < 0) break;
    if (type == 0) continue;
    if (Entry* e = Find(pid, seq); e && e->payload == payload) {
      // Sent again: acknowledged above; a request that has ended gets its result again.
      if (e->state == kDone || e->state == kFailed) link_.RtServerSendResult(pid, seq, e->state == kDone);
      continue;
    }
    if (type == ftpipc::kMkdir && d.size() >= static_cast<std::size_t>(ftpipc::kMkdirData)) {
      const std::string site = FieldText(d, 0, 65), path = FieldText(d, 65, 260);
      if (!CheckServerPath(path).empty()) {
        h_.Log("Refused a MKDIR request whose path holds a control character.\n");
        Remember(pid, seq, payload, kFailed);
        link_.RtServerSendResult(pid, seq, false);
        continue;
      }
      queue_.AddMkdir(site, path, pid, seq);
      Remember(pid, seq, payload, kQueued);
      h_.Log(Fmt("Received and Queued MKDIR Request\n    Host: %s\n    Path: %s\n", site.c_str(), path.c_str()));
    } else if (type == ftpipc::kUpload && d.size() >= static_cast<std::size_t>(ftpipc::kUploadData)) {
      const std::string site = FieldText(d, 0, 65), path = FieldText(d, 65, 260), file = FieldText(d, 325, 260);
      if (!CheckServerPath(path).empty() || !RegularFile(file)) {
        h_.Log(Fmt("Refused an UPLOAD request of a file that is not a regular file:\n   %s\n", file.c_str()));
        Remember(pid, seq, payload, kFailed);
        link_.RtServerSendResult(pid, seq, false);
        continue;
      }
      queue_.AddUpload(site, file, path, pid, seq);
      Remember(pid, seq, payload, kQueued);
      h_.Log(Fmt("Received and Queued UPLOAD Request\n    Host: %s\n    File: %s\n    Path: %s\n", site.c_str(),
                 file.c_str(), path.c_str()));
    } else if (type == ftpipc::kMasterClosing || type == ftpipc::kResult) {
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
  if (ipc.Laps() != lapsSeen_) {
    // Their clients, unanswered, send again.
    h_.Log("Requests were lost in a full real-time interface ring.\n");
    lapsSeen_ = ipc.Laps();
  }
  Prune();
}

bool C_FtpMasterRole::TakeNext(FtpRequestRec& r) {
  if (queue_.Pop(r) == 1) return false;
  if (Entry* e = Find(r.clientPid, r.clientSeq)) {
    e->state = kActive;
    e->at = plat::MonoMs();
  }
  return true;
}

void C_FtpMasterRole::Finished(const FtpRequestRec& r, bool ok) {
  if (Entry* e = Find(r.clientPid, r.clientSeq)) {
    e->state = ok ? kDone : kFailed;
    e->at = plat::MonoMs();
  }
  h_.Log(Fmt("Request of process %d %s.\n", r.clientPid, ok ? "completed" : "failed"));
  link_.RtServerSendResult(r.clientPid, r.clientSeq, ok);
}

void C_FtpMasterRole::FailQueued() {
  FtpRequestRec r;
  while (queue_.Pop(r) != 1) {
    if (Entry* e = Find(r.clientPid, r.clientSeq)) e->state = kFailed;
    link_.RtServerSendResult(r.clientPid, r.clientSeq, false);
  }
}

// ---------------------------------------------------------------- client

void C_FtpClientRole::Start(int kind, const std::string& site, const std::string& path, const std::string& file) {
  kind_ = kind;
  site_ = site;
  path_ = path;
  file_ = file;
  outcome_ = kRunning;
  seq_ = 0;
  acked_ = false;
  resendDue_ = false;
  resends_ = 0;
  startMs_ = lastAttemptMs_ = plat::MonoMs();
}

void C_FtpClientRole::Reopen() {
  link_.RtClientClose();
  link_.RtClientOpen(channel_, -1);
  lastAttemptMs_ = plat::MonoMs();
}

// No master in touch: give up after a while, else try to become the master or reach one.
void C_FtpClientRole::AwaitMaster(std::int64_t now) {
  if (now - startMs_ > kNoMasterMs) {
    h_.Log("No master copy answered; the request was not handed over.\n");
    outcome_ = kNoMaster;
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

// The master's answer to our request, when it is in the channel: the role then ends with it.
bool C_FtpClientRole::TakeAnswer() {
  C_FtpClientLink::Answer a;
  link_.RtClientReadAnswers(seq_, a);
  if (a.acked) acked_ = true;
  if (!a.done) return false;
  h_.Log(a.ok ? "The master carried out the request.\n" : "The master could not carry out the request.\n");
  outcome_ = a.ok ? kDone : kFailed;
  return true;
}

void C_FtpClientRole::Tick() {
  if (outcome_ != kRunning) return;
  const std::int64_t now = plat::MonoMs();
  if (seq_ == 0) {
    if (link_.RtClientPoll()) {
      seq_ = kind_ == 3 ? link_.RtClientSendMkdir(site_, path_) : link_.RtClientSendUpload(site_, path_, file_);
      if (seq_ != 0) {
        sentMs_ = now;
        acked_ = false;
      }
      return;
    }
    AwaitMaster(now);
    return;
  }
  if (link_.RtClientPoll()) {
    if (resendDue_) {
      // Back in touch after the master stood still: the same request under the same
      // number, so that a master that has it already does not carry it out twice.
      resendDue_ = false;
      if (link_.RtClientResend(seq_)) ++resends_;
      sentMs_ = now;
      return;
    }
    if (TakeAnswer()) return;
    if (!acked_ && now - sentMs_ > kAckMs) {
      // Lost on the way (a full ring, a damaged neighbour): the same request, same number.
      if (link_.RtClientResend(seq_)) ++resends_;
      sentMs_ = now;
    }
    return;
  }
  if (!resendDue_) {
    // A master that ends with the request failed leaves its answer behind before it goes.
    if (TakeAnswer()) return;
    h_.Log("The master copy stopped before it carried out the request.\n");
    if (h_.TakeOverMaster()) {
      outcome_ = kTakenOver;
      return;
    }
    resendDue_ = true;
    acked_ = false;
    startMs_ = now;
    Reopen();
    return;
  }
  AwaitMaster(now);
}
