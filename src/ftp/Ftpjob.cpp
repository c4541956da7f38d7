#include "ftp/Ftpjob.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "common/Strfmt.h"
#include "ftp/Ftplist.h"
#include "ftp/Ftppath.h"
#include "platform/Clock.h"

namespace {

using txt::Fmt;

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

void C_FtpJobSeq::Start(const FtpJobSpec& spec, int attempts, double delaySeconds) {
  spec_ = spec;
  attempts_ = attempts;
  delay_ = delaySeconds;
  retries_ = 0;
  ok_ = stopped_ = false;
  connected_ = false;
  pending_ = false;
  retryAfterDisconnect_ = false;
  levels_.clear();
  level_ = 0;
  // The first attempt about a second after the job starts.
  nextAt_ = plat::MonoMs() + 1000;
  state_ = kWaitConnect;
}

std::string C_FtpJobSeq::RemoteName() const {
  return std::filesystem::path(spec_.file).filename().string();
}

bool C_FtpJobSeq::Submit(FtpOpRequest op) {
  pending_ = true;
  if (ops_.Submit(op)) return true;
  // The FTP side is taken: the step fails like a refused call, at the next tick.
  refusedResult_ = FtpOpResult{};
  refusedResult_.kind = op.kind;
  refusedResult_.refused = true;
  refusedResult_.error = "Another FTP operation is running.";
  refusedResult_.cwd = cwd_;
  submitRefused_ = true;
  return false;
}

void C_FtpJobSeq::Stop() {
  if (!Running() || stopped_) return;
  stopped_ = true;
  if (state_ == kUploading) h_.Log("User Aborted Auto-Upload.\n");
  if (pending_ && !submitRefused_) ops_.Abort();
  if (!pending_) Finish(false);
}

void C_FtpJobSeq::Tick() {
  if (pending_) {
    FtpOpResult r;
    if (submitRefused_) {
      submitRefused_ = false;
      r = refusedResult_;
    } else if (!ops_.Poll(r)) {
      return;
    }
    pending_ = false;
    OnResult(r);
    return;
  }
  switch (state_) {
    case kWaitConnect:
      if (stopped_) {
        Finish(false);
      } else if (plat::MonoMs() >= nextAt_) {
        BeginConnect();
      }
      return;
    case kRefresh:
      if (plat::MonoMs() >= nextAt_) AfterRefresh();
      return;
    default:
      return;
  }
}

FtpOpRequest ConnectRequest(const FtpSiteRec& site) {
  FtpOpRequest op;
  op.kind = FtpOpRequest::Connect;
  op.host = site.hostAddr;
  op.port = site.port;
  op.user = site.userId;
  op.password = DecodeSitePassword(site.password);
  op.timeoutMs = site.timeoutMs;
  return op;
}

void C_FtpJobSeq::BeginConnect() {
  const FtpSiteRec& s = spec_.site;
  h_.Log("Attempting to resolve Host IP Address.\n");
  h_.ShowConnecting();
  h_.Log(Fmt("Attempting connection to Host:\n     %s\n", s.hostAddr.c_str()));
  FtpOpRequest op = ConnectRequest(s);
  state_ = kConnecting;
  Submit(op);
  op.password.assign(op.password.size(), '\0');
}

void C_FtpJobSeq::OnResult(const FtpOpResult& r) {
  if (r.ok) cwd_ = r.cwd;
  if (stopped_ && state_ != kDisconnecting && state_ != kRemovingPartial) {
    if (state_ == kUploading) {
      h_.ShowTransfer(false, RemoteName(), 0);
      h_.ShowResult(" Upload Canceled");
      h_.Log("Upload Canceled.\n");
      if (r.ok) {
        h_.Log(Fmt("The upload had ended before the stop: %s is whole on the server.\n", RemoteName().c_str()));
      } else if (r.accepted) {
        // The part the server holds under the final name would pass for the file.
        RemovePartial(r.sizeBefore);
        return;
      } else {
        NotAccepted();
      }
    }
    if (state_ == kConnecting && r.ok) connected_ = true;
    Finish(false);
    return;
  }
  switch (state_) {
    case kConnecting:
      if (r.ok) {
        connected_ = true;
        loginDir_ = r.loginDir;
        h_.ShowConnected();
        h_.ShowRemoteDir(cwd_);
        orphans_.clear();
        orphan_ = 0;
        if (partials_) orphans_ = partials_->ClaimOrphans(spec_.site.hostAddr, spec_.site.port, spec_.site.userId);
        CleanNextOrphan();
        return;
      }
      h_.Alert(5, 3, 10000,
               Fmt("An error occured attempting to connect to host:  %s\n        Error Reported is: %s\n",
                   spec_.site.hostAddr.c_str(), r.error.c_str()));
      h_.ShowDisconnected();
      Retry();
      return;
    case kWalking:
      if (r.ok) {
        h_.ShowResult(" ChangeDir Success");
        h_.ShowRemoteDir(cwd_);
        ++level_;
        WalkToTargetPath();
        return;
      }
      h_.ShowResult(" ChangeDir Failure");
      h_.Alert(5, 3, 10000,
               Fmt("An error occured attempting to change to Host directory:  \"%s\"\n  The reported error is:  %s\n",
                   levels_[level_].c_str(), r.error.c_str()));
      RetryOrFail(r, "Auto Upload Terminated due to FTP server path error.\n");
      return;
    case kListing:
      if (r.ok) {
        AutoMakeDirStep(r.lines);
        return;
      }
      h_.Alert(5, 3, 10000,
               Fmt("An error occured attempting to obtain the Host directory listing.\n  The reported error is:  %s\n",
                   r.error.c_str()));
      h_.ShowResult(" Directory List Failure");
      RetryOrFail(r, "Auto-make directory on FTP server Failed.\n");
      return;
    case kMakingDir:
      if (r.ok) {
        h_.ShowResult(" MakeDir Success");
        h_.Log("FTP Command Complete: MakeDir success\n");
        FtpOpRequest op;
        op.kind = FtpOpRequest::ChangeDir;
        op.arg = levels_[level_];
        state_ = kEnteringDir;
        Submit(op);
        return;
      }
      h_.ShowResult(" MakeDir Failure");
      h_.Alert(5, 3, 10000,
               Fmt("An error occured attempting to make Host site directory:  \"%s\"\n  The reported error is:  %s\n",
                   levels_[level_].c_str(), r.error.c_str()));
      RetryOrFail(r, "Auto-make directory on FTP server Failed.\n");
      return;
    case kEnteringDir:
      if (r.ok) {
        h_.ShowResult(" ChangeDir Success");
        h_.ShowRemoteDir(cwd_);
        if (++level_ >= levels_.size()) {
          h_.Log("Auto make directory complete!\n");
          Finish(true);
          return;
        }
        ListForMakeDir();
        return;
      }
      h_.ShowResult(" ChangeDir Failure");
      h_.Alert(5, 3, 10000,
               Fmt("An error occured attempting to change to Host directory:  \"%s\"\n  The reported error is:  %s\n",
                   levels_[level_].c_str(), r.error.c_str()));
      RetryOrFail(r, "Auto-make directory on FTP server Failed.\n");
      return;
    case kUploading: {
      h_.ShowTransfer(false, RemoteName(), 0);
      if (r.ok) {
        h_.ShowResult(" Upload success");
        h_.Log("Auto-Upload Success.\n");
        Finish(true);
        return;
      }
      h_.Alert(5, 3, 10000,
               Fmt("An error occured attempting to upload file:\n      \"%s\"\n  The reported error is:  %s\n",
                   spec_.file.c_str(), r.error.c_str()));
      retryAfterDisconnect_ = Lost(r) && retries_ < attempts_;
      if (!r.accepted) {
        // Refused before any data (550 overwrite not allowed, 552, 425): whatever the server
        // holds under that name is not ours and stays.
        NotAccepted();
        if (retryAfterDisconnect_) {
          retryAfterDisconnect_ = false;
          Retry();
          return;
        }
        Fail("Auto-Upload Failed.\n");
        return;
      }
      RemovePartial(r.sizeBefore);
      return;
    }
    case kCleaningPartials: {
      const FtpPartialRec& o = orphans_[orphan_];
      const std::string where =
          Fmt("An earlier upload of %s into %s on this server was cut off: ", o.name.c_str(), o.dir.c_str());
      if (r.ok) {
        if (r.removal == "removed")
          h_.Log(where + "its partial file was removed from the server.\n");
        else if (r.removal == "kept")
          h_.Log(where + "the server still holds the file as it was before that upload; it was left as it is.\n");
        else if (r.removal == "whole")
          h_.Log(where + "the server holds the file at its whole size; it was left as it is.\n");
        else
          h_.Log(where + "the server holds no file of that name.\n");
        partials_->Remove(o.entry);
      } else {
        // The record stays: a later job on this server deals with it.
        h_.Log(where + Fmt("its partial file could not be removed from the server:  %s\n", r.error.c_str()));
        partials_->Release(o.entry);
      }
      ++orphan_;
      CleanNextOrphan();
      return;
    }
    case kRemovingPartial:
      if (r.ok) {
        h_.Log(PartialRemovalText(RemoteName(), r.removal));
        DropPartialRecord();
      } else {
        // Its record stays: a later job on this server deals with it.
        h_.Log(Fmt("The partial file %s could not be removed from the server:  %s\n", RemoteName().c_str(),
                   r.error.c_str()));
      }
      if (retryAfterDisconnect_ && !stopped_) {
        Retry();
        return;
      }
      Fail(stopped_ ? std::string() : "Auto-Upload Failed.\n");
      return;
    case kDisconnecting:
      connected_ = false;
      h_.ShowDisconnected();
      if (retryAfterDisconnect_ && !stopped_) {
        retryAfterDisconnect_ = false;
        state_ = kWaitConnect;
        return;
      }
      state_ = kFinished;
      return;
    default:
      return;
  }
}

// What reached the server under the final name is not the file: removed where the
// server still answers (a stopped call's link is shut, so this comes on a new one).
std::string PartialRemovalText(const std::string& name, const std::string& removal) {
  if (removal == "kept")
    return Fmt("The server still holds the file %s as it was before the upload; it was left as it is.\n", name.c_str());
  if (removal == "absent") return Fmt("The server holds no file %s after the failed upload.\n", name.c_str());
  return Fmt("The partial file %s was removed from the server.\n", name.c_str());
}

// The partial files that copies which are gone left on this server, one by one, then the
// refresh after connecting.
void C_FtpJobSeq::CleanNextOrphan() {
  if (orphan_ >= orphans_.size()) {
    orphans_.clear();
    nextAt_ = plat::MonoMs() + 500;
    state_ = kRefresh;
    return;
  }
  const FtpPartialRec& o = orphans_[orphan_];
  FtpOpRequest op;
  op.kind = FtpOpRequest::RemovePartial;
  op.arg = o.name;
  op.dir = o.dir;
  op.sizeBefore = o.sizeBefore;
  op.whole = o.whole;
  op.ascii = o.ascii;
  state_ = kCleaningPartials;
  Submit(op);
}

// The records left after this attempt (a removal that failed, a stop) wait for a later job.
void C_FtpJobSeq::ReleaseRecords() {
  if (!partials_) return;
  for (std::size_t i = orphan_; i < orphans_.size(); ++i) partials_->Release(orphans_[i].entry);
  orphans_.clear();
  orphan_ = 0;
  if (slot_) {
    std::lock_guard<std::mutex> l(slot_->m);
    partials_->Release(slot_->entry);
    slot_->entry.clear();
  }
}

void C_FtpJobSeq::DropPartialRecord() {
  if (!partials_ || !slot_) return;
  std::lock_guard<std::mutex> l(slot_->m);
  partials_->Remove(slot_->entry);
  slot_->entry.clear();
}

void C_FtpJobSeq::RemovePartial(std::int64_t sizeBefore) {
  FtpOpRequest op;
  op.kind = FtpOpRequest::RemovePartial;
  op.sizeBefore = sizeBefore;
  op.ascii = spec_.site.asciiMode != 0;
  op.arg = RemoteName();
  state_ = kRemovingPartial;
  Submit(op);
}

void C_FtpJobSeq::NotAccepted() {
  h_.Log(Fmt("The server did not take the upload of %s on; nothing of it reached the server, and what the "
             "server holds was left as it was.\n",
             RemoteName().c_str()));
}

// After each listing of a make-directory job: into the next level, made first when the
// listing does not show it (names compared ignoring case).
void C_FtpJobSeq::AutoMakeDirStep(const std::vector<std::string>& lines) {
  h_.ShowListing(lines);
  h_.ShowResult(" Directory List Success");
  h_.Log("Directory Listing Operation Completed!\n");
  const std::string& component = levels_[level_];
  bool found = false;
  for (const std::string& l : lines) {
    FtpListEntry e;
    if (ParseListLine(l, e) && e.kind == 1 && SameIgnoringCase(e.name, component)) found = true;
  }
  FtpOpRequest op;
  op.arg = component;
  if (found) {
    op.kind = FtpOpRequest::ChangeDir;
    state_ = kEnteringDir;
  } else {
    if (cwd_.size() < 2)
      h_.Log(Fmt("Attempting make directory:\n     %s%s\n", cwd_.c_str(), component.c_str()));
    else
      h_.Log(Fmt("Attempting make directory:\n     %s%c%s\n", cwd_.c_str(),
                 cwd_.find('\\') != std::string::npos ? '\\' : '/', component.c_str()));
    op.kind = FtpOpRequest::MakeDir;
    state_ = kMakingDir;
  }
  Submit(op);
}

void C_FtpJobSeq::AfterRefresh() {
  h_.ShowRemoteDir(cwd_);
  std::string resolved, why;
  if (spec_.kind == FtpJobSpec::kMakeDir) {
    h_.Log(Fmt("Attempting to auto-create directory:\n   %s\n", spec_.path.c_str()));
    if (!ResolveServerPath(loginDir_, spec_.path, resolved, levels_, why)) {
      h_.Alert(5, 3, 10000, Fmt("The directory path \"%s\" %s.\n", spec_.path.c_str(), why.c_str()));
      Fail("Auto-make directory on FTP server Failed.\n");
      return;
    }
    level_ = 0;
    if (levels_.empty()) {
      h_.Log("Auto make directory complete!\n");
      Finish(true);
      return;
    }
    ListForMakeDir();
    return;
  }
  // A target of one character ("/") or the directory the login ended in: no walk.
  if (spec_.path.size() <= 1 || spec_.path == cwd_) {
    StartUpload();
    return;
  }
  if (!ResolveServerPath(loginDir_, spec_.path, resolved, levels_, why)) {
    h_.Alert(5, 3, 10000, Fmt("The target path \"%s\" %s.\n", spec_.path.c_str(), why.c_str()));
    Fail("Auto Upload Terminated due to FTP server path error.\n");
    return;
  }
  level_ = 0;
  WalkToTargetPath();
}

void C_FtpJobSeq::WalkToTargetPath() {
  if (level_ >= levels_.size()) {
    StartUpload();
    return;
  }
  FtpOpRequest op;
  op.kind = FtpOpRequest::ChangeDir;
  op.arg = levels_[level_];
  state_ = kWalking;
  Submit(op);
}

void C_FtpJobSeq::ListForMakeDir() {
  h_.Log("Obtaining Directory Listing...\n");
  FtpOpRequest op;
  op.kind = FtpOpRequest::List;
  state_ = kListing;
  Submit(op);
}

void C_FtpJobSeq::StartUpload() {
  struct stat st {};
  if (::stat(spec_.file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    h_.Alert(5, 3, 10000,
             Fmt("An error occured attempting to upload file:\n      \"%s\"\n  The reported error is:  %s\n",
                 spec_.file.c_str(), "The file does not exist."));
    Fail("Auto-Upload Failed.\n");
    return;
  }
  const std::string remote = RemoteName();
  h_.Log(Fmt("File Upload Start, Please Wait (%s)...\n", remote.c_str()));
  h_.ShowTransfer(true, remote, static_cast<std::int64_t>(st.st_size));
  FtpOpRequest op;
  op.kind = FtpOpRequest::Put;
  op.local = spec_.file;
  op.arg = remote;
  op.ascii = spec_.site.asciiMode != 0;
  slot_.reset();
  if (partials_ && !cwd_.empty() && cwd_.front() == '/') {
    // From the STOR's acceptance to the end of the upload, a record says a partial file
    // may stand there: a copy that is killed meanwhile leaves it to the next job.
    slot_ = std::make_shared<PartialSlot>();
    FtpPartialRec rec;
    rec.host = spec_.site.hostAddr;
    rec.port = spec_.site.port;
    rec.user = spec_.site.userId;
    rec.dir = cwd_;
    rec.name = remote;
    rec.ascii = op.ascii;
    rec.whole = op.ascii ? -1 : static_cast<std::int64_t>(st.st_size);
    op.onStorAccepted = [p = partials_, slot = slot_, rec](std::int64_t before) mutable {
      rec.sizeBefore = before;
      const std::string entry = p->Add(rec);
      std::lock_guard<std::mutex> l(slot->m);
      slot->entry = entry;
    };
    op.onPutEnded = [p = partials_, slot = slot_](bool ok) {
      if (!ok) return;
      std::lock_guard<std::mutex> l(slot->m);
      p->Remove(slot->entry);
      slot->entry.clear();
    };
  }
  state_ = kUploading;
  Submit(op);
}

void C_FtpJobSeq::Retry() {
  if (retries_ >= attempts_) {
    Fail(spec_.kind == FtpJobSpec::kMakeDir ? "Auto-make directory on FTP server Failed.\n" : "Auto-Upload Failed.\n");
    return;
  }
  ++retries_;
  ReleaseRecords();
  nextAt_ = plat::MonoMs() + static_cast<std::int64_t>(delay_ * 1000.0) + 1000;
  h_.Alert(6, 2, 15000,
           Fmt("Connection Error in Automatic mode will cause another\n        attempt to connect in %.1f seconds.\n",
               delay_));
  if (connected_) {
    retryAfterDisconnect_ = true;
    FtpOpRequest op;
    op.kind = FtpOpRequest::Disconnect;
    op.hard = true;  // the link broke
    state_ = kDisconnecting;
    Submit(op);
    return;
  }
  state_ = kWaitConnect;
}

void C_FtpJobSeq::RetryOrFail(const FtpOpResult& r, const std::string& logLine) {
  if (Lost(r) && retries_ < attempts_)
    Retry();
  else
    Fail(logLine);
}

void C_FtpJobSeq::Fail(const std::string& logLine) {
  if (!logLine.empty()) h_.Log(logLine);
  Finish(false);
}

void C_FtpJobSeq::Finish(bool ok) {
  ReleaseRecords();
  ok_ = ok;
  retryAfterDisconnect_ = false;
  if (connected_) {
    h_.Log("Disconnecting from Host...\n");
    FtpOpRequest op;
    op.kind = FtpOpRequest::Disconnect;
    // After a failure or a stop the server may not answer a QUIT.
    op.hard = !ok;
    state_ = kDisconnecting;
    Submit(op);
    return;
  }
  connected_ = false;
  h_.ShowDisconnected();
  state_ = kFinished;
}
