#include "transfer/Rfileseq.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/Strfmt.h"
#include "link/Rxmsgid.h"
#include "transfer/Dldnames.h"

void C_RcvrFilesSeq::Reset() {
  postCursor_ = -1;
  emptyList_ = false;
  dlList_.clear();
  gis_ = {};
  page_ = {};
  acc_ = {};
  frm_ = {};
  gisStamp_ = fifStamp_ = frmStamp_ = -1;
  loaded_ = -1;
  table_ = RcvrFileTableRec{};
  deleteAfter_ = waiting_ = false;
  deletePending_ = false;
  deleteIds_.clear();
  state_ = 0;
  inTick_ = false;
}

std::string C_RcvrFilesSeq::Name(int i) const {
  return i >= 0 && i < table_.count ? table_.receiverName[static_cast<std::size_t>(i)] : std::string();
}

std::string C_RcvrFilesSeq::LocalPath(int i) const {
  if (i < 0 || i >= table_.count) return {};
  const std::string& out = table_.outputName[static_cast<std::size_t>(i)];
  if (!IsUFileNameForm(out)) return {};
  return (std::filesystem::path(h_.OutputPath()) / out).string();
}

void C_RcvrFilesSeq::OnTimerTick() {
  if (inTick_) return;
  inTick_ = true;
  const bool go = Step();
  inTick_ = false;
  if (go) return;
  h_.StopTimer();
  if (h_.JobRunning()) {
    if (emptyList_ && state_ == 9)
      h_.NothingToDownload();
    else
      h_.FailJob();
    h_.ClearJobOptions();
    job_ = RcvrFilesJob{};
    state_ = 17;
    StartCommandLineStep();
  } else {
    h_.CloseWindow();
  }
}

void C_RcvrFilesSeq::OnRcvrReply(int msgId, bool ok, bool withdrawn) {
  if (!ok && withdrawn) {
    // Only a table load still waits on its requests: it asks again at its next step. Any
    // other request of this window is no longer needed once the line was taken.
    if (state_ == 2) {
      if (msgId == kMsgGis) gisAgain_ = true;
      else if (msgId == kMsgFif) fifStamp_ = -2;
    }
    return;
  }
  if (!ok) {
    h_.StartPolling();
    state_ = 16;
    return;
  }
  if (msgId == kMsgGis) gisStamp_ = h_.CopyGis(gis_);
  else if (msgId == kMsgFif) fifStamp_ = h_.CopyFif(page_);
  else if (msgId == kMsgFrm) frmStamp_ = h_.CopyFrm(frm_);
}

bool C_RcvrFilesSeq::Step() {
  // Delete, file closure and download need the link: when it was lost since the list was
  // read, the operator is told so instead of a transfer or receiver error.
  if ((state_ == 5 || state_ == 7 || state_ == 9) && !h_.PortOpen()) {
    h_.Alert(5, 3, 5000, "The communication port is not active.\n\nCannot Proceed...\n");
    h_.EnableControls(true);
    deleteAfter_ = false;
    state_ = 18;
    return true;
  }
  switch (state_) {
    case 1: return StepLoadStart();
    case 2: return StepLoadWait();
    case 3:
      h_.BusyCursor(false);
      h_.EnableControls(true);
      h_.HideTimedMessage();
      state_ = 17;
      h_.TableLoaded();
      if (deletePending_) {
        ApplyPendingDelete();
        return true;
      }
      if (h_.JobRunning()) StartCommandLineStep();
      return true;
    case 4:
      h_.BusyCursor(false);
      h_.EnableControls(true);
      h_.HideTimedMessage();
      state_ = 18;
      h_.CloseWindow();
      return true;
    case 5: StepDeleteStart(); return true;
    case 6: StepDeleteLoop(); return true;
    case 7:
      h_.EnableControls(false);
      h_.BusyCursor(true);
      h_.TimedMessage("Attempting to close the active receiver file.\r\n", "Please Wait");
      ackSeen_ = h_.AckStamp();
      busySeen_ = h_.FilStamp();
      StartInterval(5000, closeTimer_);
      h_.SendFilClose();
      h_.Diag(1000, " Sent command to close active receiver data file.\n");
      state_ = 8;
      return true;
    case 8:
      if (h_.AckStamp() > ackSeen_) {
        h_.Diag(1000, " File Closure Success.\n");
        h_.WaitInPlace(5000);
        h_.BusyCursor(false);
        h_.HideTimedMessage();
        state_ = 1;
      } else if (h_.FilBusy() && h_.FilStamp() != busySeen_) {
        h_.WaitInPlace(300);
        h_.SendFilClose();
        ackSeen_ = h_.AckStamp();
        busySeen_ = h_.FilStamp();
      } else if (IntervalExpired(closeTimer_)) {
        h_.HideTimedMessage();
        h_.BusyCursor(false);
        h_.Alert(7, 3, 5000, " ERROR: Receiver did not respond to the file closure request.\n");
        h_.EnableControls(true);
        h_.StartPolling();
        state_ = 18;
      }
      return true;
    case 9: return StepDownloadStart();
    case 10:
      h_.ResetIdleTimer();
      h_.StopPolling();
      return true;
    case 11: StepDownloadsDone(); return true;
    case 12: StepConversionsWait(); return true;
    case 13: StepPostStart(); return true;
    case 14: StepPostFile(); return true;
    case 15: StepFinished(); return true;
    case 16:
      h_.Alert(12, 3, 5000,
               "The receiver files window has not been\nable to complete the required operations and\nwill be closed.\n");
      state_ = 18;
      return false;
    case 17:
      if (h_.ConversionBusy()) state_ = 12;
      else if (h_.RunnerRunning()) state_ = 15;
      h_.SetDownloadActive(false);
      return true;
    case 18:
      h_.SetDownloadActive(false);
      deletePending_ = false;
      if (!h_.JobRunning()) {
        state_ = 17;
        return true;
      }
      h_.StopTimer();
      if (processingFailed_)
        h_.ProcessingFailed();
      else
        h_.FailJob();
      processingFailed_ = false;
      h_.ClearJobOptions();
      job_ = RcvrFilesJob{};
      StartCommandLineStep();
      return true;
    default:
      h_.Alert(12, 3, 5000,
               "FATAL Program Logic Error: The receiver files\nwindow has entered an undefined state.  The\n"
               "Window will be closed.\n");
      state_ = 18;
      return false;
  }
}

bool C_RcvrFilesSeq::StepLoadStart() {
  h_.EnableControls(false);
  if (!h_.PortOpen()) {
    h_.ErrorBox("The communication port is not active.\n\nCannot Proceed...\n\n", "Receiver Files Load Error");
    h_.EnableControls(true);
    state_ = 18;
    return false;
  }
  h_.BusyCursor(true);
  h_.TimedMessage("Attempting to obtain receiver File Allocation Table.\r\n", "Please Wait");
  h_.SendZdaQuery();
  StartInterval(std::max(0, h_.TurnTimeMs()) + 5000, loadTimer_);
  gisStamp_ = -1;
  gisAgain_ = false;
  fifStamp_ = -2;
  loaded_ = 0;
  acc_ = {};
  acc_.fileTotal = -1;
  table_ = RcvrFileTableRec{};
  h_.Request(kMsgGis, 0);
  state_ = 2;
  return true;
}

bool C_RcvrFilesSeq::StepLoadWait() {
  if (gisStamp_ > 0 && (gis_.value24 < 1 || gis_.value25 < 1)) {
    h_.Alert(3, 3, 5000,
             "Failed to load receiver FAT as receiver appears to be Busy.\n  Perhaps receiver power has recently "
             "been applied.  If so,\n  please wait and try again later.\n");
    state_ = 4;
    return true;
  }
  if (IntervalExpired(loadTimer_)) {
    h_.BusyCursor(false);
    h_.EnableControls(true);
    h_.HideTimedMessage();
    h_.Alert(3, 3, 5000, "Timeout while attempting to load the receiver\nfile information.  Cannot Proceed...\n");
    state_ = 18;
    return false;
  }
  if (frmStamp_ < 0) h_.Request(kMsgFrm, 0);
  if (gisAgain_) {
    gisAgain_ = false;
    h_.Request(kMsgGis, 0);
  }
  if (gisStamp_ < 0) return true;
  if (fifStamp_ >= 0) {
    if (page_.fileCount > 0 && page_.fileIndex[0] == loaded_) {
      acc_.value2 = page_.value2;
      acc_.fileTotal = page_.fileTotal;
      acc_.fileCount += page_.fileCount;
      for (int k = 0; k < page_.fileCount && k < 100 && loaded_ < kMaxRcvrFiles; ++k, ++loaded_) {
        const auto d = static_cast<std::size_t>(loaded_);
        const auto s = static_cast<std::size_t>(k);
        acc_.fileIndex[d] = page_.fileIndex[s];
        std::memcpy(acc_.name[d], page_.name[s], sizeof acc_.name[d]);
        acc_.session[d] = page_.session[s];
        acc_.startWeek[d] = page_.startWeek[s];
        acc_.startSeconds[d] = page_.startSeconds[s];
        acc_.endWeek[d] = page_.endWeek[s];
        acc_.endSeconds[d] = page_.endSeconds[s];
        acc_.fileValue5[d] = page_.fileValue5[s];
        acc_.fileValue6[d] = page_.fileValue6[s];
      }
    }
    if (loaded_ >= acc_.fileTotal) {
      BuildFileTable(table_, loaded_, acc_);
      for (int i = 0; i < table_.count; ++i)
        if (table_.nameRefused[static_cast<std::size_t>(i)])
          h_.Diag(100, txt::Fmt(" Receiver file name refused as a local file name: \"%s\"\n", table_.receiverName[static_cast<std::size_t>(i)].c_str()));
      state_ = 3;
      h_.EnableControls(true);
      return true;
    }
    fifStamp_ = -2;
  }
  if (fifStamp_ == -2) {
    fifStamp_ = -1;
    h_.WaitInPlace(200);
    h_.Request(kMsgFif, loaded_);
    StartInterval(std::max(0, h_.TurnTimeMs()) + 5000, loadTimer_);
  }
  return true;
}

int C_RcvrFilesSeq::Toggle(int i) {
  if (i < 0 || i >= table_.count) return -1;
  int& s = table_.selection[static_cast<std::size_t>(i)];
  s = (s == kFileNotSelected || s == kFileDownloaded) ? kFileSelected : kFileNotSelected;
  return s;
}

void C_RcvrFilesSeq::SelectAll(bool on) {
  for (int i = 0; i < table_.count; ++i)
    table_.selection[static_cast<std::size_t>(i)] = on ? kFileSelected : kFileNotSelected;
}

int C_RcvrFilesSeq::SelectedCount() const {
  int n = 0;
  for (int i = 0; i < table_.count; ++i) n += table_.selection[static_cast<std::size_t>(i)] == kFileSelected;
  return n;
}

// A delete goes by position, and positions move when the ring wraps or a file is opened:
// the table is reloaded first and the selection carried over by name and start time.
void C_RcvrFilesSeq::BeginDelete() {
  deleteIds_.clear();
  int n = 0;
  for (int i = 0; i < table_.count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (table_.selection[k] != kFileSelected) continue;
    ++n;
    deleteIds_.push_back({table_.receiverName[k], table_.startWeek[k], table_.startSeconds[k]});
  }
  deleteAllAsked_ = table_.count > 0 && n == table_.count;
  deleteAfter_ = false;
  dlIds_.clear();
  for (int i : dlList_) {
    const auto k = static_cast<std::size_t>(i);
    dlIds_.push_back({table_.receiverName[k], table_.startWeek[k], table_.startSeconds[k]});
  }
  if (deleteIds_.empty()) {  // nothing to delete: the run ends at once
    deletePending_ = false;
    state_ = 5;
    return;
  }
  deletePending_ = true;
  state_ = 1;
}

void C_RcvrFilesSeq::ApplyPendingDelete() {
  deletePending_ = false;
  int matched = 0;
  for (int i = 0; i < table_.count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    table_.selection[k] = kFileNotSelected;
    for (const FileId& id : deleteIds_)
      if (id.name == table_.receiverName[k] && id.startWeek == table_.startWeek[k] &&
          std::fabs(id.startSeconds - table_.startSeconds[k]) < 0.001) {
        table_.selection[k] = kFileSelected;
        ++matched;
        break;
      }
  }
  if (matched < static_cast<int>(deleteIds_.size()))
    h_.Diag(100, " Some files selected for deletion are no longer in the receiver; they are skipped.\n");
  if (deleteAllAsked_ && matched != table_.count)
    h_.Diag(100, " The receiver's file table changed: files are deleted one by one.\n");
  // The download list follows its files to their new places (the post-download commands
  // run over it after the delete).
  std::vector<int> list;
  for (const FileId& id : dlIds_)
    for (int i = 0; i < table_.count; ++i) {
      const auto k = static_cast<std::size_t>(i);
      if (id.name == table_.receiverName[k] && id.startWeek == table_.startWeek[k] &&
          std::fabs(id.startSeconds - table_.startSeconds[k]) < 0.001) {
        list.push_back(i);
        break;
      }
    }
  dlList_ = list;
  h_.RedrawRows();
  state_ = 5;
  StepDeleteStart();
  // StepDeleteStart chose delete-all from the table alone; refuse it unless it was asked.
  if (deleteCursor_ == -999 && !deleteAllAsked_) deleteCursor_ = loaded_ - 1;
}

void C_RcvrFilesSeq::StepDeleteStart() {
  deleteAfter_ = false;
  deleted_.clear();
  bool all = loaded_ > 0;
  for (int i = 0; i < loaded_ && i < table_.count; ++i)
    if (table_.selection[static_cast<std::size_t>(i)] != kFileSelected) all = false;
  deleteCursor_ = all ? -999 : loaded_ - 1;
  h_.EnableControls(false);
  h_.BusyCursor(true);
  h_.TimedMessage("Attempting to delete selected receiver files.\r\n", "Please Wait");
  waiting_ = false;
  awaited_ = -1;
  state_ = 6;
}

void C_RcvrFilesSeq::StepDeleteLoop() {
  if (waiting_) {
    const bool acked = h_.AckStamp() > ackSeen_;
    if (!acked && h_.FilBusy() && h_.FilStamp() != busySeen_) {
      h_.WaitInPlace(600);
      h_.SendFilDelete(awaited_);
      h_.Diag(1000, awaited_ == 999 ? " Receiver BUSY response: Re-sent cmd to delete all receiver data files.\n"
                                    : txt::Fmt(" Receiver BUSY response: Re-sent cmd to delete file\n      %s\n", Name(awaited_).c_str()));
      ackSeen_ = h_.AckStamp();
      busySeen_ = h_.FilStamp();
      return;
    }
    if (!acked && IntervalExpired(deleteTimer_)) {
      waiting_ = false;
      h_.HideTimedMessage();
      h_.BusyCursor(false);
      h_.Alert(4, 3, 5000,
               awaited_ == 999 ? std::string(" ERROR: Receiver did not respond to command to delete all files.\n")
                               : txt::Fmt(" ERROR: Receiver did not respond to the file delete of\n         %s\n      Deletion "
                                     "processing terminated",
                                     Name(awaited_).c_str()));
      awaited_ = -1;
      h_.EnableControls(true);
      h_.StartPolling();
      state_ = 18;
      return;
    }
    if (!acked) return;
    waiting_ = false;
    if (awaited_ == 999) {
      h_.Diag(100, " Receiver Acknowledged deletion of all files.\n");
      for (int i = 0; i < table_.count; ++i) deleted_.push_back(Name(i));
    } else {
      h_.Diag(100, txt::Fmt(" Receiver Acknowledged delete of file\n      %s\n", Name(awaited_).c_str()));
      deleted_.push_back(Name(awaited_));
    }
  }
  if (deleteCursor_ == -999) {
    ackSeen_ = h_.AckStamp();
    busySeen_ = h_.FilStamp();
    h_.SendFilDelete(999);
    h_.Diag(1000, " Sent command to delete all receiver data files.\n");
    StartInterval(12000, deleteTimer_);
    waiting_ = true;
    awaited_ = 999;
    deleteCursor_ = -1;
    return;
  }
  while (deleteCursor_ >= 0 && table_.selection[static_cast<std::size_t>(deleteCursor_)] != kFileSelected)
    --deleteCursor_;
  if (deleteCursor_ < 0) {
    h_.BusyCursor(false);
    h_.HideTimedMessage();
    if (h_.PostCommands()) {
      state_ = 13;
    } else if (h_.JobRunning()) {
      h_.StopTimer();
      h_.StartPolling();
      state_ = 17;
      StartCommandLineStep();
    } else {
      state_ = 1;
    }
    return;
  }
  const auto k = static_cast<std::size_t>(deleteCursor_);
  ackSeen_ = h_.AckStamp();
  busySeen_ = h_.FilStamp();
  h_.SendFilDelete(deleteCursor_);
  char buf[256];
  std::snprintf(buf, sizeof buf, " Sent command to delete file %s (%s, %s).\n", table_.receiverName[k].c_str(),
                table_.startText[k].c_str(), table_.endText[k].c_str());
  h_.Diag(1000, buf);
  waiting_ = true;
  awaited_ = deleteCursor_;
  StartInterval(12000, deleteTimer_);
  --deleteCursor_;
  h_.ResetIdleTimer();
}

bool C_RcvrFilesSeq::Downloadable(int i) const {
  const auto k = static_cast<std::size_t>(i);
  return table_.selection[k] == kFileSelected && FileBytes(table_, i) >= 1 && !table_.nameRefused[k];
}

void C_RcvrFilesSeq::BeginDownload(bool thenDelete) {
  deleteAfter_ = thenDelete;
  state_ = 9;
}

bool C_RcvrFilesSeq::StepDownloadStart() {
  postCursor_ = -1;
  dlList_.clear();
  if (RingMode() && !h_.JobRunning())
    h_.Alert(10, 2, 10000,
             "The Receiver is in ring buffer storage mode.  It is possible for\nthe receiver to cancel a file "
             "transfer should the ring wrap-around\ncause the file being downloaded to be erased from the "
             "receiver's\nmemory.  In this case, only part of the file will actually be\ndownloaded.\n");
  double total = 0, first = 0;
  current_ = -1;
  done_ = 0;
  emptyList_ = false;
  for (int i = 0; i < table_.count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (table_.selection[k] == kFileDownloaded) table_.selection[k] = kFileNotSelected;
    if (table_.selection[k] == kFileSelected && table_.nameRefused[k])
      h_.Alert(5, 3, 5000, txt::Fmt("The receiver file name \"%s\" is not a U-file name.\nThe file is not downloaded.\n",
                               table_.receiverName[k].c_str()));
    if (!Downloadable(i) || dlList_.size() >= 101) continue;
    dlList_.push_back(i);
    total += static_cast<double>(FileBytes(table_, i));
    if (current_ < 0) {
      current_ = i;
      first = static_cast<double>(FileBytes(table_, i));
    }
  }
  if (dlList_.empty()) {
    emptyList_ = true;
    h_.Alert(5, 3, 5000, "The Selected files contain no data to be \ndownloaded.  Terminating download operation\n");
    return false;
  }
  h_.StopPolling();
  h_.DrainInput();
  const auto k = static_cast<std::size_t>(current_);
  h_.EnableControls(false);
  if (!h_.StartTransfer(table_.receiverName[k], DownloadPartPath(LocalPath(current_)), table_.active[k] != 0)) {
    h_.Alert(5, 3, 5000, txt::Fmt("ZModem transfer cannot open transfer file:\n\n    %s\n", table_.outputName[k].c_str()));
    h_.EnableControls(true);
    return false;
  }
  h_.SetTransferCounts(total, first, static_cast<long>(dlList_.size()), done_ + 1);
  h_.SetNameContext(current_);
  state_ = 10;
  h_.SetDownloadActive(true);
  return true;
}

void C_RcvrFilesSeq::OnTransferState(int ts) {
  if (ts < 3 || ts > 7) return;
  const char* endText = "Transfer Aborted";
  if (ts == 3) {
    // A completion counts only when the file is on disk: a session that ended without
    // delivering it leaves the file not downloaded.
    std::error_code ec;
    const std::string local = LocalPath(current_);
    const std::string part = DownloadPartPath(local);
    if (current_ >= 0 && !local.empty() && std::filesystem::is_regular_file(part, ec)) {
      // A file whose length differs from the table's stays selected, not downloaded: Download
      // & Delete leaves the receiver's copy, and a job counts it as failed. Only a whole file
      // takes the U-file's name.
      std::string why;
      bool whole = LengthMatches(current_);
      if (whole && !CommitDownload(part, local, why)) {
        whole = false;
        const std::string text =
            txt::Fmt("The downloaded file cannot be given its name:\n\n    %s\n", local.c_str()) + "    (" + why + ")\n";
        h_.Diag(100, " " + text);
        h_.Alert(5, 3, 5000, text);
      }
      if (whole) {
        table_.selection[static_cast<std::size_t>(current_)] = kFileDownloaded;
      } else if (h_.JobRunning()) {
        // An unrecovered download error: the job's delete phase does not run either.
        h_.FailJob();
        job_.remove = CmdLineSelection{};
      }
      h_.WaitInPlace(1000);
      int next = -1;
      for (int i = current_ + 1; i < table_.count; ++i)
        if (Downloadable(i)) {
          next = i;
          break;
        }
      if (next >= 0) {
        ++done_;
        current_ = next;
        const auto k = static_cast<std::size_t>(next);
        if (h_.StartNextFile(table_.receiverName[k], DownloadPartPath(LocalPath(next)), table_.active[k] != 0)) {
          h_.SetTransferCounts(-1, static_cast<double>(FileBytes(table_, next)), static_cast<long>(dlList_.size()),
                               done_ + 1);
          h_.SetNameContext(next);
        } else {
          h_.Alert(5, 3, 5000, txt::Fmt("ZModem transfer cannot open transfer file:\n\n    %s\n", table_.outputName[k].c_str()));
          h_.StartPolling();
          state_ = 18;
          h_.EnableControls(true);
        }
        return;
      }
      h_.CloseTransferAfter("Done All File Transfers");
      h_.RedrawRows();
      h_.StartPolling();
      state_ = 11;
      return;
    }
    h_.Diag(100, txt::Fmt(" The transfer of %s ended without the file.\n", Name(current_).c_str()));
    endText = "Transfer Error: Aborting";
  } else if (ts == 6) {
    endText = "Transfer Error: Aborting";
  }
  h_.CloseTransferAfter(endText);
  h_.RedrawRows();
  h_.EnableControls(true);
  if (ts == 7) {
    switch (state_) {
      case 1: case 2: case 3: case 5: case 6: case 12: case 13: case 14: case 15: return;
      default: break;
    }
  }
  h_.StartPolling();
  deleteAfter_ = false;
  state_ = 18;
}

bool C_RcvrFilesSeq::LengthMatches(int i) {
  const auto k = static_cast<std::size_t>(i);
  std::error_code ec;
  const auto have = std::filesystem::file_size(DownloadPartPath(LocalPath(i)), ec);
  const long long want = FileBytes(table_, i);
  // The table counts whole kilobytes: a length within one of them is the same file; a
  // file still being recorded may have grown since.
  const long long len = ec ? -1 : static_cast<long long>(have);
  if (len > want - 1024 && (len < want + 1024 || table_.active[k] != 0)) return true;
  const long long got = len;
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "The downloaded file %s holds %lld bytes, but the\nreceiver's file table gives %lld bytes.  It "
                "does not count as\ndownloaded and is not deleted from the receiver.\n",
                table_.outputName[k].c_str(), got, want);
  const std::string text = buf;
  h_.Diag(100, " " + text);
  h_.Alert(5, 3, 5000, text);
  return false;
}

void C_RcvrFilesSeq::DownloadedToDelete() {
  for (int i = 0; i < table_.count; ++i) {
    int& s = table_.selection[static_cast<std::size_t>(i)];
    s = s == kFileSelected ? kFileNotSelected : (s == kFileDownloaded ? kFileSelected : s);
  }
}

void C_RcvrFilesSeq::StepDownloadsDone() {
  if (h_.JobRunning() && h_.ConversionRefused())
    for (int i = 0; i < table_.count; ++i)
      if (table_.selection[static_cast<std::size_t>(i)] == kFileDownloaded) {
        h_.ProcessingFailed();
        break;
      }
  h_.SetDownloadActive(false);
  h_.StartPolling();
  h_.HideTimedMessage();
  if (h_.Decompress()) {
    h_.HideTransferWindow();
    h_.EnableControls(false);
    std::vector<int> files;
    for (int i = 0; i < table_.count; ++i)
      if (table_.selection[static_cast<std::size_t>(i)] == kFileDownloaded) files.push_back(i);
    h_.StartConversion(files);
    state_ = 12;
    return;
  }
  if (deleteAfter_) {
    DownloadedToDelete();
    BeginDelete();
    h_.StartTimer();
    return;
  }
  state_ = h_.PostCommands() ? 13 : 17;
  if (state_ == 17 && h_.JobRunning()) StartCommandLineStep();
}

void C_RcvrFilesSeq::StepConversionsWait() {
  if (h_.ConversionBusy()) return;
  const bool completed = h_.ConversionCompleted();
  if (!completed) {
    h_.Alert(13, 3, 5000, " **** FILE CONVERSIONS TERMINATED BEFORE COMPLETED ****\n");
    h_.Diag(100, " **** FILE CONVERSIONS TERMINATED BEFORE COMPLETED ****\n");
    deleteAfter_ = false;
    if (h_.JobRunning()) h_.ProcessingFailed();
  } else if (h_.JobRunning() && h_.ConversionFailed()) {
    h_.ProcessingFailed();
  }
  h_.StartPolling();
  h_.HideTimedMessage();
  if (completed && deleteAfter_) {
    DownloadedToDelete();
    BeginDelete();
    h_.StartTimer();
    return;
  }
  if (completed && h_.PostCommands()) {
    state_ = 13;
    return;
  }
  state_ = 17;
  h_.EnableControls(true);
  if (h_.JobRunning()) StartCommandLineStep();
}

void C_RcvrFilesSeq::StepPostStart() {
  if (h_.RunnerRunning()) {
    state_ = 14;
  } else if (h_.PostCommands()) {
    if (h_.PostCommandCount() > 0) {
      h_.ClearRunnerAbnormal();
      h_.HideTransferWindow();
      postCursor_ = -1;
      postFailed_ = false;
      state_ = 14;
    } else {
      h_.Alert(12, 2, 5000,
               "The option to launch Post-Download commands was selected\nyet there are no commands configured to "
               "execute.\n");
      h_.Diag(100,
              "The option to launch Post-Download Commands was selected\n                yet there are no such "
              "Commands configured to execute.\n");
      state_ = 15;
    }
  } else {
    state_ = 15;
  }
}

void C_RcvrFilesSeq::StepPostFile() {
  if (!h_.PostCommands()) {
    state_ = 15;
    return;
  }
  if (h_.RunnerAbnormal()) {
    state_ = 15;
    h_.Diag(100, "POST-DOWNLOAD COMMAND ABNORMALLY TERMINATED\n");
    if (h_.JobRunning()) {
      h_.StartPolling();
      processingFailed_ = true;
      state_ = 18;
    }
    return;
  }
  if (h_.RunnerRunning()) return;
  if (postCursor_ >= 0 && h_.RunnerFailed()) postFailed_ = true;
  if (h_.PostCommandCount() <= 0) {
    state_ = 15;
    return;
  }
  ++postCursor_;
  if (postCursor_ < static_cast<int>(dlList_.size())) {
    const int f = dlList_[static_cast<std::size_t>(postCursor_)];
    h_.EnableControls(false);
    h_.SetNameContext(f);
    h_.StartRunner(f, static_cast<int>(dlList_.size()), postCursor_ + 1);
    state_ = 14;
    return;
  }
  dlList_.clear();
  state_ = 15;
}

void C_RcvrFilesSeq::StepFinished() {
  if (h_.RunnerRunning()) return;
  h_.EnableControls(true);
  if (h_.JobRunning()) {
    if (postFailed_) h_.ProcessingFailed();
    postFailed_ = false;
    h_.StopTimer();
    h_.StartPolling();
    state_ = 17;
    StartCommandLineStep();
  } else {
    state_ = 1;
  }
}

void C_RcvrFilesSeq::StartCommandLineStep() {
  int week = 0;
  double sec = 0;
  h_.JobNow(week, sec);
  for (int i = 0; i < table_.count; ++i) table_.selection[static_cast<std::size_t>(i)] = kFileNotSelected;
  if (phase_ == 0 && job_.HasDownload()) {
    SelectByClosure(table_, job_.download, week, sec);
    h_.RedrawRows();  // the operator, if any, sees what the job took
    // An earlier copy is replaced only when the new one is whole (its rename); one cut short
    // by a failed download stays under its own name, and the download resumes from it once
    // the sender has checked it.
    phase_ = 1;
    // A job its pre-checks refuse ends here: no download, and no delete phase after it.
    if (!h_.DownloadPreChecks(false)) {
      h_.FailJob();
      h_.StopTimer();
      job_ = RcvrFilesJob{};
      h_.ClearJobOptions();
      phase_ = 0;
      h_.EndJob();
      return;
    }
    BeginDownload(false);
    h_.StartTimer();
    return;
  }
  if (phase_ <= 1 && job_.HasDelete()) {
    SelectByClosure(table_, job_.remove, week, sec);
    h_.RedrawRows();
    phase_ = 99;
    BeginDelete();
    h_.StartTimer();
    return;
  }
  h_.StopTimer();
  job_ = RcvrFilesJob{};
  h_.ClearJobOptions();
  phase_ = 0;
  h_.EndJob();
}
