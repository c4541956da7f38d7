#include "receiver/Setsess.h"

#include <chrono>
#include <thread>

#include "link/Linkctl.h"
#include "link/Rxmsgmgr.h"
#include "receiver/Rcvrhost.h"

C_SettingsSession::~C_SettingsSession() {
  if (RcvrRequestTable* t = Table()) CancelOwnerRequests(*t, this);
}

C_LinkControl* C_SettingsSession::Link() { return rcvrhost::Current().Link(); }
C_RcvrMsgSender* C_SettingsSession::Sender() {
  C_LinkControl* l = Link();
  return l ? l->LinkSender() : nullptr;
}
C_RcvrInMsgParser* C_SettingsSession::Parser() {
  C_LinkControl* l = Link();
  return l ? l->LinkParser() : nullptr;
}
RcvrRequestTable* C_SettingsSession::Table() {
  C_LinkControl* l = Link();
  return l ? &l->Requests() : nullptr;
}

ReplyState C_SettingsSession::State(RcvrMsgId id) const {
  if (id < 0 || id >= kRcvrMsgCount) return ReplyState::Pending;
  return states_[static_cast<std::size_t>(id)];
}

void C_SettingsSession::SetState(RcvrMsgId id, ReplyState s) {
  if (id >= 0 && id < kRcvrMsgCount) states_[static_cast<std::size_t>(id)] = s;
}

void C_SettingsSession::ResetStates() { states_.fill(ReplyState::Pending); }

void C_SettingsSession::DisableControls() {
  controlsEnabled_ = false;
  view_->SetControlsEnabled(false);
}

void C_SettingsSession::EnableControls() {
  controlsEnabled_ = true;
  view_->SetControlsEnabled(true);
}

void C_SettingsSession::Start() {
  OnStart();
  verifyPending_ = false;
  step_ = 0;
  rcvrhost::Current().SetStatusPollingEnabled(false);
  view_->ShowTimedMessage(ReadingText());
  RequestSettings();
}

void C_SettingsSession::RequestSettings() {
  ResetStates();
  asked_ = Requests();
  if (RcvrRequestTable* t = Table()) {
    for (const Request& r : asked_)
      RequestRcvrData(
          *t, this, r.id, [this](RcvrMsgId id, int ok) { OnRcvrReply(id, ok); }, r.report, 4,
          r.param);
  }
  phase_ = kReading;
  DisableControls();
}

void C_SettingsSession::OnRcvrReply(RcvrMsgId msgId, int ok) {
  bool mine = false;
  for (const Request& r : asked_) mine = mine || r.id == msgId;
  if (!mine) return;
  // A failure needs no parser: it may be the news that the link is gone.
  C_RcvrInMsgParser* parser = Parser();
  if (ok && !parser) return;
  if (ok) {
    CopyReply(msgId);
    if (C_LinkControl* l = Link()) l->SetMainRcvrType(parser->GetRcvrId(false));
  }
  SetState(msgId, ok ? ReplyState::Received : ReplyState::Failed);
}

bool C_SettingsSession::AnyPending() {
  for (const Request& r : asked_)
    if (State(r.id) == ReplyState::Pending) return true;
  return false;
}

bool C_SettingsSession::AnyFailed() {
  for (const Request& r : asked_)
    if (State(r.id) == ReplyState::Failed) return true;
  return false;
}

void C_SettingsSession::Tick() {
  if (phase_ == kReading) ReadTick();
  else if (phase_ == kSending) SendTick();
}

void C_SettingsSession::ReadTick() {
  if (AnyPending() || readGuard_) return;
  FinishRead(AnyFailed());
}

void C_SettingsSession::FinishRead(bool failed) {
  readGuard_ = true;
  EnableControls();
  view_->CloseTimedMessage();
  phase_ = kEditing;
  if (failed) {
    view_->ErrorBox(kFailedText, kFailedCaption);
    readGuard_ = false;
    RequestClose(true);
    view_->CloseWindow();
    return;
  }
  updating_ = true;
  Unpack();
  view_->ShowSettings();
  updating_ = false;
  view_->SetBusyCursor(false);
  if (verifyPending_ && !Compare()) view_->WarningBox(kMismatchText, kMismatchCaption);
  view_->FocusWindow();
  readGuard_ = false;
}

bool C_SettingsSession::Send() {
  if (phase_ != kEditing || !Sender()) return false;
  if (!CheckBeforeSend()) return false;
  TakeSent();
  view_->ShowTimedMessage(SendingText());
  DisableControls();
  step_ = 0;
  phase_ = kSending;
  return true;
}

void C_SettingsSession::SendTick() {
  if (sendGuard_) return;
  sendGuard_ = true;
  view_->SetBusyCursor(true);
  const int n = StepCount();
  const int s = step_++;
  C_RcvrMsgSender* sender = Sender();
  if (s < n && sender) {
    SendStep(s, *sender);
  } else if (s == n) {
    step_ = 0;
    view_->CloseTimedMessage();
    view_->ShowTimedMessage(VerifyText());
    verifyPending_ = true;
    RequestSettings();
  } else {
    // The link went away mid-send: the read-back cannot come, so the dialog ends as for a
    // read that failed.
    step_ = 0;
    view_->SetBusyCursor(false);
    sendGuard_ = false;
    FinishRead(true);
    return;
  }
  sendGuard_ = false;
}

bool C_SettingsSession::RequestClose(bool mainClosing) {
  if (!MayClose(mainClosing)) return false;
  Release();
  return true;
}

bool C_SettingsSession::MayClose(bool mainClosing) {
  if (phase_ == kHidden || controlsEnabled_ || mainClosing) return true;
  view_->Beep();
  return false;
}

void C_SettingsSession::Release() {
  if (phase_ == kHidden) return;
  phase_ = kHidden;
  step_ = 0;
  if (C_LinkControl* l = Link()) {
    while (l->PacketTimerBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    CancelOwnerRequests(l->Requests(), this);
  }
  const bool held = heldByOwner_;
  heldByOwner_ = false;
  if (!held) rcvrhost::Current().SetStatusPollingEnabled(true);
  view_->SetBusyCursor(false);
  view_->CloseTimedMessage();
  controlsEnabled_ = true;
  if (!held) rcvrhost::Current().EnableMenus();
}
