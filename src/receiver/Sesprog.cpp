#include "receiver/Sesprog.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "common/Diagnost.h"
#include "common/Utility.h"
#include "link/Linkctl.h"
#include "link/Rxmsgmgr.h"
#include "manager/Mgrutil.h"
#include "receiver/Rcvrhost.h"

bool SamePlan(const SessionTableRec& a, const SessionTableRec& b) {
  return a.refDay == b.refDay && a.offset == b.offset && a.mode == b.mode && a.inUse == b.inUse &&
         a.start == b.start && a.end == b.end && a.span == b.span && a.interval == b.interval &&
         a.elevMask == b.elevMask && a.minSats == b.minSats && a.dataMode == b.dataMode &&
         a.smoothing == b.smoothing;
}

const std::array<std::string, kMaxSessions>& SessionNames() {
  static const std::array<std::string, kMaxSessions> names = [] {
    std::array<std::string, kMaxSessions> n;
    for (int i = 0; i < kMaxSessions; ++i) {
      if (i < 24) {
        n[static_cast<std::size_t>(i)] = std::string(1, static_cast<char>('A' + i));
      } else {
        int k = i - 24;
        n[static_cast<std::size_t>(i)] = {static_cast<char>('A' + k % 24),
                                          static_cast<char>('A' + k / 24)};
      }
    }
    return n;
  }();
  return names;
}

int SpanOf(int start, int end, bool inUse) {
  int span = end - start;
  if (span < 0) span += kDaySeconds;
  if (span == 0 && inUse && end == start) span = kDaySeconds;
  return span;
}

int EndOf(int start, int span) {
  int end = start + span;
  return end > kDaySeconds ? end - kDaySeconds : end;
}

std::optional<std::pair<int, int>> FindOverlap(const SessionTableRec& t) {
  for (int i = 0; i < kMaxSessions - 1; ++i) {
    const int si = t.start[static_cast<std::size_t>(i)];
    const int li = t.span[static_cast<std::size_t>(i)];
    if (li == 0) continue;
    for (int j = i + 1; j < kMaxSessions; ++j) {
      const int sj = t.start[static_cast<std::size_t>(j)];
      const int lj = t.span[static_cast<std::size_t>(j)];
      if (lj == 0) continue;
      // Half-open intervals on a circle: try j a day earlier, the same day and a day later.
      for (int shift = -kDaySeconds; shift <= kDaySeconds; shift += kDaySeconds)
        if (sj + shift < si + li && si < sj + shift + lj) return std::make_pair(i, j);
    }
  }
  return std::nullopt;
}

bool NeedsSorting(const SessionTableRec& t) {
  auto empty = [&](int i) { return t.span[static_cast<std::size_t>(i)] == 0; };
  bool anyOther = false;
  for (int i = 1; i < kMaxSessions; ++i) anyOther = anyOther || !empty(i);
  if (empty(0) && anyOther) return true;
  bool seenEmpty = empty(0);
  for (int i = 1; i < kMaxSessions; ++i) {
    if (empty(i)) {
      seenEmpty = true;
      continue;
    }
    if (seenEmpty) return true;  // a session after a gap
    const auto p = static_cast<std::size_t>(i - 1);
    int prevEnd = t.end[p];
    if (t.start[p] > t.end[p]) prevEnd += kDaySeconds;
    if (prevEnd > t.start[static_cast<std::size_t>(i)]) return true;
  }
  return false;
}

namespace {

void SwapSessions(SessionTableRec& t, int a, int b) {
  const auto i = static_cast<std::size_t>(a), j = static_cast<std::size_t>(b);
  std::swap(t.inUse[i], t.inUse[j]);
  std::swap(t.marked[i], t.marked[j]);
  std::swap(t.start[i], t.start[j]);
  std::swap(t.end[i], t.end[j]);
  std::swap(t.span[i], t.span[j]);
  std::swap(t.interval[i], t.interval[j]);
  std::swap(t.elevMask[i], t.elevMask[j]);
  std::swap(t.minSats[i], t.minSats[j]);
  std::swap(t.dataMode[i], t.dataMode[j]);
  std::swap(t.smoothing[i], t.smoothing[j]);
  for (std::size_t k : {i, j}) {
    t.inUse[k] = t.inUse[k] ? 1 : 0;
    t.marked[k] = t.marked[k] ? 1 : 0;
  }
}

}  // namespace

void SortSessions(SessionTableRec& t) {
  int first = -1;
  for (int i = 0; i < kMaxSessions && first < 0; ++i)
    if (t.span[static_cast<std::size_t>(i)] != 0) first = i;
  if (first < 0) return;
  if (first != 0) SwapSessions(t, 0, first);
  for (int i = 0; i < kMaxSessions - 1; ++i)
    for (int j = i + 1; j < kMaxSessions; ++j) {
      const auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
      if (t.span[b] != 0 && (t.span[a] == 0 || t.start[a] > t.start[b])) SwapSessions(t, i, j);
    }
}

void ClearSession(SessionTableRec& t, int i) {
  const auto k = static_cast<std::size_t>(i);
  t.start[k] = t.end[k] = t.span[k] = 0;
  t.interval[k] = 20.0;
  t.elevMask[k] = 10;
  t.minSats[k] = 0;
  t.dataMode[k] = 0;
  t.smoothing[k] = 'N';
  t.inUse[k] = 0;
}

void ClearAllSessions(SessionTableRec& t) {
  for (int i = 0; i < kMaxSessions; ++i) ClearSession(t, i);
  t.refDay = 1;
  t.offset = 0;
  t.mode = 'N';
}

void AutoConfigure(SessionTableRec& t, int spanSeconds) {
  t.refDay = 1;
  t.offset = 0;
  t.mode = 'Y';
  for (int k = 0; k < kMaxSessions; ++k) {
    const auto i = static_cast<std::size_t>(k);
    const long at = static_cast<long>(k) * spanSeconds;
    if (at < kDaySeconds) {
      t.start[i] = static_cast<int>(at);
      t.end[i] = EndOf(t.start[i], spanSeconds);
      t.span[i] = spanSeconds;
      t.inUse[i] = 1;
    } else {
      t.start[i] = t.end[i] = t.span[i] = 0;
      t.inUse[i] = 0;
    }
    t.interval[i] = t.interval[0];
    t.elevMask[i] = t.elevMask[0];
    t.minSats[i] = t.minSats[0];
    t.dataMode[i] = t.dataMode[0];
    t.smoothing[i] = t.smoothing[0];
  }
}

void UnpackSsnReply(const SsnReplyRec& r, SessionTableRec& t) {
  const int n = std::min(r.parsedCount, kMaxSessions);
  for (int j = 0; j < n; ++j) {
    const int idx = r.index[j];
    if (idx < 0 || idx >= kMaxSessions || idx >= r.sessionCount) break;
    const auto k = static_cast<std::size_t>(idx);
    const char letter = r.enabled[j];
    const bool inUse = letter == 'Y' || letter == 'A';
    int end = r.endSeconds[j];
    // The receiver reports the last second recorded; the grid shows where the session ends.
    // A session that ends at midnight keeps 24:00:00, as it was sent, so that the read-back
    // compares equal.
    if (inUse && ++end > kDaySeconds) end -= kDaySeconds;
    t.refDay = r.referenceDay;
    t.offset = r.offsetSeconds;
    t.mode = r.mode;
    t.inUse[k] = inUse ? 1 : 0;
    t.marked[k] = letter == 'A' ? 1 : 0;
    t.start[k] = r.startSeconds[j];
    if (inUse && r.startSeconds[j] == end) {
      t.end[k] = end == 0 ? kDaySeconds : end;
      t.span[k] = kDaySeconds;
    } else {
      t.end[k] = end;
      t.span[k] = SpanOf(t.start[k], end, false);
    }
    t.interval[k] = r.interval[j];
    t.elevMask[k] = r.elevationMask[j];
    t.minSats[k] = r.minSats[j];
    t.dataMode[k] = r.rangeMode[j];
    t.smoothing[k] = r.rangeFlag[j];
  }
}

std::optional<long> ParseLongIn(const std::string& text, long lo, long hi) {
  const char* p = text.c_str();
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(p, &end, 10);
  if (end == p || errno == ERANGE || v < lo || v > hi) return std::nullopt;
  return v;
}

std::optional<double> ParseEpochInterval(const std::string& text) {
  const char* p = text.c_str();
  char* end = nullptr;
  double v = std::strtod(p, &end);
  if (end == p || !std::isfinite(v) || v < 0.1) return std::nullopt;
  v = std::floor(v * 1000.0 + 0.5) * 0.001;
  return RoundRecordingInterval(v);
}

bool DataModeAllowed(int mode, bool mode7Allowed) {
  return mode7Allowed ? (mode == 0 || mode == 7) : (mode == 0 || mode == 2 || mode == 4);
}

C_SessionProgram::C_SessionProgram() { status_.fill(-1); }

C_SessionProgram::~C_SessionProgram() {
  if (C_LinkControl* l = rcvrhost::Current().Link()) CancelOwnerRequests(l->Requests(), this);
}

std::string C_SessionProgram::SessionName(int i) const {
  if (sessionCount_ <= 26) return std::string(1, static_cast<char>('A' + i));
  return SessionNames()[static_cast<std::size_t>(i)];
}

void C_SessionProgram::SetFieldsEnabled(bool on) {
  fieldsEnabled_ = on;
  view_->SetControlsEnabled(on);
}

void C_SessionProgram::Start() {
  verify_ = false;
  loadFailed_ = false;
  numberMode_ = false;
  topIndex = 0;
  shown_ = true;
  rcvrhost::Current().SetStatusPollingEnabled(false);
  view_->ShowTimedMessage(kFetchText);
  view_->SetBusyCursor(true);
  StartFetch();
}

void C_SessionProgram::StartFetch() {
  status_.fill(-1);
  fetchIndex_ = -1;
  blockStart_ = -1;
  settleTicks_ = 0;
  settled_ = false;
  fetching_ = true;
  sendEnabled_ = sortEnabled_ = false;
  SetFieldsEnabled(false);
}

void C_SessionProgram::Tick() {
  if (!fetching_ || tickGuard_) return;
  tickGuard_ = true;
  if (fetchIndex_ >= 0) {
    tickGuard_ = false;
    return;
  }
  if (settled_) {
    if (++settleTicks_ < 4) {
      tickGuard_ = false;
      return;
    }
    settled_ = false;
    settleTicks_ = 0;
  }
  int next = -1;
  for (int i = 0; i < sessionCount_ && next < 0; ++i)
    if (status_[static_cast<std::size_t>(i)] == -1) next = i;
  C_LinkControl* link = rcvrhost::Current().Link();
  if (next >= 0 && link) {
    RcvrQueryParam param;
    if (numberMode_) {
      next -= next % 12;
      param = RcvrQueryParam(static_cast<long>(next + 1));
    } else {
      param = RcvrQueryParam::Char(static_cast<char>('A' + next));
    }
    fetchIndex_ = next;
    blockStart_ = next;
    RequestRcvrData(
        link->Requests(), this, kMsgSsn,
        [this](RcvrMsgId id, int ok) { HandleSsnReply(id, ok); }, 1, 4, param);
  } else {
    if (next >= 0) status_[static_cast<std::size_t>(next)] = 0;  // no link: nothing to read
    EndFetch();
  }
  tickGuard_ = false;
}

void C_SessionProgram::EndFetch() {
  fetching_ = false;
  SetFieldsEnabled(true);
  sendEnabled_ = sortEnabled_ = true;
  view_->CloseTimedMessage();
  view_->SetBusyCursor(false);
  bool failed = false;
  for (int i = 0; i < sessionCount_; ++i) failed = failed || status_[static_cast<std::size_t>(i)] == 0;
  if (failed) {
    view_->ErrorBox(kFailedText, kFailedCaption);
    loadFailed_ = true;
    view_->CloseWindow();
    return;
  }
  CheckLayout();
  view_->ShowSettings();
  status_.fill(-1);
  fetchIndex_ = -1;
  if (verify_ && !SamePlan(work, sent))
    view_->WarningBox(C_SettingsSession::kMismatchText, C_SettingsSession::kMismatchCaption);
  view_->FocusWindow();
}

void C_SessionProgram::HandleSsnReply(RcvrMsgId msgId, int ok) {
  C_LinkControl* link = rcvrhost::Current().Link();
  if (msgId != kMsgSsn || (ok && (!link || !link->LinkParser()))) return;
  if (!ok) {
    // A block that cannot be read is failed as a whole, so the fetch ends instead of asking
    // for the same block again.
    const int first = fetchIndex_ < 0 ? 0 : fetchIndex_;
    const int last = numberMode_ ? std::min(first + 12, sessionCount_) : first + 1;
    for (int i = first; i < last && i < kMaxSessions; ++i) status_[static_cast<std::size_t>(i)] = 0;
    fetchIndex_ = -1;
    return;
  }
  link->SetMainRcvrType(link->LinkParser()->GetRcvrId(false));
  SsnReplyRec r{};
  if (CopyRcvrReply(link->Requests(), kMsgSsn, r) < 0) {
    if (fetchIndex_ >= 0) status_[static_cast<std::size_t>(fetchIndex_)] = 0;
    fetchIndex_ = -1;
    return;
  }
  sessionCount_ = r.sessionCount >= 96 ? 96 : 24;
  if (topIndex + 8 >= sessionCount_) topIndex = 0;
  numberMode_ = r.sessionCount >= 96;
  const int n = std::min(r.parsedCount, kMaxSessions);
  bool settle = false;
  for (int j = 0; j < n; ++j) {
    const int idx = r.index[j];
    if (idx >= 0 && idx < kMaxSessions) status_[static_cast<std::size_t>(idx)] = 1;
    if (idx == fetchIndex_ - 1) settle = true;
  }
  UnpackSsnReply(r, work);
  if (settle) settled_ = true;
  // The session asked for must come back; a reply without it fails it (no endless asking).
  if (fetchIndex_ >= 0 && status_[static_cast<std::size_t>(fetchIndex_)] == -1)
    status_[static_cast<std::size_t>(fetchIndex_)] = 0;
  fetchIndex_ = -1;
}

void C_SessionProgram::CheckLayout() {
  overlap_ = FindOverlap(work).has_value();
  if (overlap_) {
    sortNeeded_ = false;
    sendEnabled_ = sortEnabled_ = false;
    return;
  }
  sortNeeded_ = NeedsSorting(work);
  sendEnabled_ = !sortNeeded_;
  sortEnabled_ = sortNeeded_;
}

void C_SessionProgram::Sort() {
  SortSessions(work);
  sortNeeded_ = false;
  sendEnabled_ = true;
  sortEnabled_ = false;
  view_->ShowSettings();
}

std::optional<C_SessionProgram::CheckFailure> C_SessionProgram::CheckAll() {
  if (work.refDay < 1 || work.refDay > 366)
    return CheckFailure{"Illegal value for reference day.", -1, 0};
  for (int i = 0; i < kMaxSessions; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (work.span[k] == 0) {
      work.inUse[k] = 0;
      work.start[k] = work.end[k] = 0;
      continue;
    }
    if (!(work.interval[k] >= 0.1)) return CheckFailure{"Illegal value for epoch interval.", i, 1};
    if (work.elevMask[k] < 0 || work.elevMask[k] > 89)
      return CheckFailure{"Illegal value for elevation mask.", i, 2};
    if (work.minSats[k] < 1 || work.minSats[k] > 9)
      return CheckFailure{"Illegal value for minimum satellites.", i, 3};
    if (!DataModeAllowed(work.dataMode[k], mode7_))
      return CheckFailure{"Illegal value for data type (Data Mode).", i, 4};
  }
  return std::nullopt;
}

bool C_SessionProgram::Send() {
  if (auto f = CheckAll()) {
    sendEnabled_ = false;
    view_->ErrorBox(f->text, kEntryCaption);
    return false;
  }
  sendEnabled_ = true;
  C_LinkControl* link = rcvrhost::Current().Link();
  if (!link || !link->LinkSender()) return false;
  sent = work;
  view_->ShowTimedMessage(kSendText);
  sendEnabled_ = sortEnabled_ = false;
  SetFieldsEnabled(false);
  view_->SetBusyCursor(true);
  SendPlan();
  view_->CloseTimedMessage();
  view_->ShowTimedMessage(kVerifyText);
  verify_ = true;
  StartFetch();
  return true;
}

void C_SessionProgram::SendPlan() {
  C_LinkControl* link = rcvrhost::Current().Link();
  C_RcvrMsgSender* sender = link->LinkSender();
  RcvrRequestTable& table = link->Requests();
  sender->SendSesDel();
  sender->SendSesDel();
  SleepMs(500);
  PollRcvrReplies(table);  // the DEL acknowledgements, so that they are not counted for a SET
  xmit = work;
  acks_ = naks_ = 0;
  for (int i = 0; i < sessionCount_; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (xmit.inUse[k] && --xmit.end[k] < 0) xmit.end[k] += kDaySeconds;
    C_RcvrInMsgParser* parser = link->LinkParser();
    const std::int64_t stamp = parser ? parser->GetAckStamp() : 0;
    sender->SendSesSet(SessionName(i), xmit.inUse[k] ? 'Y' : 'N', xmit.start[k], xmit.end[k],
                       xmit.interval[k], xmit.elevMask[k], xmit.minSats[k], xmit.dataMode[k],
                       xmit.smoothing[k]);
    IntervalTimerRec wait;
    StartInterval(300, wait);
    bool acked = false;
    while (!acked && !IntervalExpired(wait)) {
      PollRcvrReplies(table);
      parser = link->LinkParser();
      if (!parser) break;
      acked = parser->GetAckStamp() != stamp;
      if (!acked) SleepMs(10);
    }
    (acked ? acks_ : naks_) += 1;
  }
  sender->SendSesPar(xmit.mode, xmit.refDay, xmit.offset);
  DiagPrintf(1000, 1000, true, "Session Programming ACK/NAK Count: ACKs %d NAKs %d\n", acks_,
             naks_);
  IntervalTimerRec settle;
  StartInterval(500, settle);
  while (!IntervalExpired(settle)) {
    SleepMs(300);
    PollRcvrReplies(table);
  }
}

bool C_SessionProgram::RequestClose(bool mainClosing, bool cancelPressed) {
  if (!MayClose(mainClosing, cancelPressed)) return false;
  Release();
  return true;
}

bool C_SessionProgram::MayClose(bool mainClosing, bool cancelPressed) {
  if (!mainClosing && !loadFailed_ && cancelPressed && !fieldsEnabled_) {
    view_->Beep();
    return false;
  }
  return true;
}

void C_SessionProgram::Release() {
  rcvrhost::Services& host = rcvrhost::Current();
  if (C_LinkControl* link = host.Link()) {
    while (link->PacketTimerBusy()) SleepMs(50);
    CancelOwnerRequests(link->Requests(), this);
  }
  fetching_ = false;
  fetchIndex_ = -1;
  if (shown_) {
    shown_ = false;
    host.SetStatusPollingEnabled(true);
    view_->SetBusyCursor(false);
    view_->CloseTimedMessage();
    host.EnableMenus();
  }
}
