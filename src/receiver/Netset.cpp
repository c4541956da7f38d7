#include "receiver/Netset.h"

#include <cmath>
#include <cstdio>

#include "link/Linkctl.h"
#include "link/Rxmsgmgr.h"
#include "receiver/Rcvrhost.h"

bool IsValidIp(const std::string& text) {
  // The whole text: a trailing ",5.6.7.8" would shift the fields of the bare EPC,NET,IP sentence.
  int groups = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t digits = 0;
    int value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      value = value * 10 + (text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    if (++groups == 4) return i == text.size();
    if (i >= text.size() || text[i] != '.') return false;
    ++i;
  }
}

bool IsValidHostName(const std::string& text) {
  for (char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

bool CompareSettings(const NetworkSettingsRec& a, const NetworkSettingsRec& b) {
  return a.staticIp == b.staticIp && a.ipAddress == b.ipAddress && a.gateway == b.gateway &&
         a.network == b.network && a.broadcast == b.broadcast && a.hasDns2 == b.hasDns2 &&
         a.dns1 == b.dns1 && (!a.hasDns2 || a.dns2 == b.dns2) && a.hostName == b.hostName &&
         a.smtp == b.smtp && (a.staticIp != 0 || a.smtpServer == b.smtpServer);
}

void C_NetworkSession::SetNetworkView(NetworkView* v) {
  net_ = v ? v : &nullNet_;
  SetView(net_);
}

std::vector<C_SettingsSession::Request> C_NetworkSession::Requests() {
  return {{kMsgPrt, 1, {}}, {kMsgLpc, 0, {}}, {kMsgEpcNet, 0, {}}};
}

void C_NetworkSession::CopyReply(RcvrMsgId msgId) {
  RcvrRequestTable* t = Table();
  if (!t) return;
  if (msgId == kMsgLpc) CopyRcvrReply(*t, msgId, lpc);
  else if (msgId == kMsgEpcNet) CopyRcvrReply(*t, msgId, epc);
}

void C_NetworkSession::Unpack() {
  current.staticIp = 1;
  current.ipAddress = epc.ipAddress;
  current.gateway = epc.gateway;
  current.network = epc.network;
  current.broadcast = epc.broadcast;
  current.hasDns2 = epc.hasDns2;
  current.dns1 = epc.dns1;
  current.dns2 = epc.dns2;
  current.hostName = epc.hostName;
  current.smtp = epc.smtp;
  current.smtpServer.clear();
}

void C_NetworkSession::Start() {
  forceClose_ = false;
  mustTerminate_ = false;
  closeDue_ = false;
  verify_ = false;
  restart = false;
  step_ = 0;
  waiting_ = false;
  SetUpdating(false);
  current.staticIp = 1;
  // The pattern's start with this dialog's own reading text.
  rcvrhost::Current().SetStatusPollingEnabled(false);
  View().ShowTimedMessage(kReadText);
  RequestSettings();
}

void C_NetworkSession::ForceClose() {
  forceClose_ = true;
  EnableControls();
}

void C_NetworkSession::CloseFromTick() {
  closeDue_ = false;
  ForceClose();
  RequestClose(true);
  View().CloseWindow();
}

void C_NetworkSession::ReadTick() {
  C_LinkControl* link = Link();
  C_RcvrInMsgParser* parser = Parser();
  // A failed LPC or network read closes the dialog, here on the dialog's own tick rather than
  // inside the request manager's poll that reported it.
  if (State(kMsgLpc) == ReplyState::Failed) {
    if (link) link->ShowAlert(2, 2, 10000, kTooMany);
    CloseFromTick();
    return;
  }
  if (State(kMsgEpcNet) == ReplyState::Failed) {
    const int letter = parser ? parser->GetPortLetter() : -1;
    if (State(kMsgPrt) != ReplyState::Failed && letter != 'A' && letter != 'B' && letter > 0) {
      char text[400];
      std::snprintf(text, sizeof text, kPortFmt, letter);
      if (link) link->ShowAlert(2, 2, 15000, text);
    } else if (link) {
      link->ShowAlert(2, 2, 10000, kTooMany);
    }
    CloseFromTick();
    return;
  }
  if (AnyPending()) return;
  if (AnyFailed()) {
    FinishRead(true);
    return;
  }
  const int letter = parser ? parser->GetPortLetter() : -1;
  if (letter != 'A' && letter != 'B') {
    EnableControls();
    View().CloseTimedMessage();
    char text[400];
    std::snprintf(text, sizeof text, kPortFmt, letter > 0 ? letter : '?');
    View().ErrorBox(text, kPortCaption);
    CloseFromTick();
    return;
  }
  FinishRead(false);
  ResetStates();
  if (verify_ && !Compare())
    View().WarningBox(C_SettingsSession::kMismatchText, C_SettingsSession::kMismatchCaption);
  verify_ = false;
}

void C_NetworkSession::Tick() {
  if (closeDue_) {
    CloseFromTick();
    return;
  }
  if (phase() == kSending) SendTick();
  else if (phase() == kReading) ReadTick();
}

void C_NetworkSession::Suspend() {
  C_RcvrMsgSender* s = Sender();
  if (!s) return;
  s->SendLpc(0);
  s->SendLpc(0);
  RequestSettings();
}

std::optional<std::string> C_NetworkSession::SetField(Field f, std::string text) {
  if (text.size() > 1023) text.resize(1023);
  TrimBlanks(text);
  struct Rule {
    bool address;
    bool emptyOk;
    std::string NetworkSettingsRec::*field;
    std::size_t limit;
    const char* message;
  };
  static const Rule kRules[] = {
      {true, false, &NetworkSettingsRec::ipAddress, 63,
       "Invalid IP Address entry (check length and\nany illegal characters)."},
      {true, false, &NetworkSettingsRec::gateway, 63,
       "Invalid Gateway Address entry (check length and\nany illegal characters)."},
      {true, true, &NetworkSettingsRec::network, 63,
       "Invalid Subnet Mask entry (check length and\nany illegal characters)."},
      {true, true, &NetworkSettingsRec::broadcast, 63,
       "Invalid Broadcast Address entry (check length and\nany illegal characters)."},
      {true, false, &NetworkSettingsRec::dns1, 63,
       "Invalid Primary DNS entry (check length and\nany illegal characters)."},
      {true, false, &NetworkSettingsRec::dns2, 63,
       "Invalid Secondary DNS entry (check length and\nany illegal characters)."},
      {false, true, &NetworkSettingsRec::hostName, 127,
       "Invalid Hostname entry (check length and\nany illegal characters)."},
      {false, true, &NetworkSettingsRec::smtp, 127,
       "Invalid SMTP Gateway entry (check length and\nany illegal characters)."},
      {false, true, &NetworkSettingsRec::smtpServer, 127,
       "Invalid SMTP Server entry (check length and\nany illegal characters)."},
  };
  const Rule& r = kRules[f];
  const bool ok = text.empty() ? r.emptyOk : (r.address ? IsValidIp(text) : IsValidHostName(text));
  if (!ok) return std::string(r.message);
  if (text.size() > r.limit) text.resize(r.limit);
  current.*r.field = text;
  return std::nullopt;
}

void C_NetworkSession::Arm(int following, int allowanceMs) {
  C_RcvrInMsgParser* p = Parser();
  ackStamp_ = p ? p->GetAckStamp() : 0;
  nakStamp_ = p ? p->GetNakStamp() : 0;
  following_ = following;
  C_LinkControl* link = Link();
  StartInterval((link ? link->TurnTimeMs() : 0) + allowanceMs, ackTimer_);
  waiting_ = true;
}

void C_NetworkSession::StopSending() {
  step_ = 0;
  waiting_ = false;
  SetPhase(kEditing);
  View().SetBusyCursor(false);
}

void C_NetworkSession::VerifyStep() {
  StopSending();
  View().CloseTimedMessage();
  View().ShowTimedMessage(C_SettingsSession::kVerifyText);
  verify_ = true;
  RequestSettings();
}

void C_NetworkSession::SendTick() {
  View().SetBusyCursor(true);
  C_RcvrMsgSender* s = Sender();
  C_RcvrInMsgParser* p = Parser();
  if (!s || !p) {  // the link went away: nothing can be sent or read back
    StopSending();
    View().SetBusyCursor(false);
    FinishRead(true);
    return;
  }
  if (waiting_) {
    if (p->GetAckStamp() != ackStamp_) {
      waiting_ = false;
      step_ = following_;
    } else if (p->GetNakStamp() != nakStamp_) {
      StopSending();
      View().CloseTimedMessage();
      View().ErrorBox(kNakText, kNakCaption);
      EnableControls();
    } else if (IntervalExpired(ackTimer_)) {
      StopSending();
      View().CloseTimedMessage();
      net_->ShowTitledMessage(kNoAckText, kNoAckCaption);
      verify_ = false;
      RequestSettings();
    } else if (following_ == 7) {
      const double r = IntervalRemainingMs(ackTimer_);
      if (std::fabs(r - lastShown_) >= 1000.0) {
        lastShown_ = r;
        char text[200];
        std::snprintf(text, sizeof text, kCountdownFmt, r * 0.001);
        net_->ShowTitledMessage(text, kCountdownCaption);
      }
    }
    return;
  }
  const NetworkSettingsRec& c = current;
  int sent = kSendOk;
  switch (step_) {
    case 0:
      sent = s->SendEpcNetIp(c.ipAddress, c.gateway, c.network, c.broadcast);
      Arm(1, 1000);
      break;
    case 1:
      sent = s->SendEpcNetDns(c.dns1, c.hasDns2, c.dns2);
      Arm(2, 1000);
      break;
    case 2:
      sent = s->SendEpcNetHostname(c.hostName);
      Arm(3, 1000);
      break;
    case 3:
      sent = s->SendEpcNetSmtp(c.smtp);
      Arm(4, 1000);
      break;
    case 4:
      s->SendEpcNetSave();
      Arm(5, 2000);
      break;
    case 5:
      if (!restart) return VerifyStep();
      s->SendLpc(1);
      Arm(6, 3000);
      break;
    case 6:
      if (!restart) return VerifyStep();
      s->SendEpcNetRestart();
      lastShown_ = -1.0;
      Arm(7, 600000);
      break;
    case 7:
      View().CloseTimedMessage();
      net_->InfoBox(kRestartText, kRestartCaption);
      StopSending();
      mustTerminate_ = true;
      ForceClose();
      RequestClose(true);
      View().CloseWindow();
      return;
    default:
      StopSending();
      return;
  }
  if (sent != kSendOk) {
    // A text the sentence cannot carry: nothing after it goes out.
    StopSending();
    View().CloseTimedMessage();
    EnableControls();
  }
}

bool C_NetworkSession::MayClose(bool mainClosing) {
  return C_SettingsSession::MayClose(mainClosing || forceClose_);
}

void C_NetworkSession::Release() {
  C_SettingsSession::Release();
  forceClose_ = false;
  SetUpdating(false);
}
