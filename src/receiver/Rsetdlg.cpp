#include "receiver/Rsetdlg.h"

#include <cstring>

#include "link/Linkctl.h"
#include "link/Rxmsgmgr.h"
#include "link/Serport.h"
#include "receiver/Rcvrhost.h"

std::vector<C_SettingsSession::Request> C_ResetSession::Requests() {
  return {{kMsgLpc, 0, {}}, {kMsgGis, 1, {}}, {kMsgMdm, 1, {}}};
}

void C_ResetSession::CopyReply(RcvrMsgId msgId) {
  RcvrRequestTable* t = Table();
  if (!t) return;
  if (msgId == kMsgGis) CopyRcvrReply(*t, msgId, gis);
  else if (msgId == kMsgLpc) CopyRcvrReply(*t, msgId, lpc);
  else if (msgId == kMsgMdm) CopyRcvrReply(*t, msgId, mdm);
}

bool C_ResetSession::AnyFailed() {
  // A receiver without network features does not answer LPC: that is no error here.
  return State(kMsgGis) == ReplyState::Failed || State(kMsgMdm) == ReplyState::Failed;
}

void C_ResetSession::Unpack() {
  C_LinkControl* link = Link();
  const bool twoPorts = link && link->MainRcvrType() == 5;
  current.speedCode[0] = gis.value34;
  current.speedCode[1] = gis.value35;
  current.speedCode[2] = twoPorts ? 0 : gis.value36;
  current.speedCode[3] = twoPorts ? 0 : gis.value37;
  current.resetReceiver = 0;
  current.memoryReset = 0;
  current.sendModemInit = false;
  current.modemOn = std::strcmp(mdm.state, "OFF") != 0;
  current.modemPort = mdm.portLetter;
}

void C_ResetSession::Start() {
  mustTerminate_ = false;
  C_SettingsSession::Start();
}

bool C_ResetSession::CheckBeforeSend() {
  if (current.memoryReset == 0) {
    View().ErrorBox(kNothingText, kNothingCaption);
    return false;
  }
  return true;
}

void C_ResetSession::TakeSent() {
  sent = current;
  step_ = 2;
  linkDropped_ = false;
}

int C_ResetSession::Carrier() {
  C_LinkControl* link = Link();
  C_SerialPort* port = link ? link->LinkPort() : nullptr;
  return port ? (port->GetModemStatus() & kLinkCarrier) : 0;
}

void C_ResetSession::Tick() {
  if (phase() == kSending) SendTick();
  else C_SettingsSession::Tick();
}

void C_ResetSession::Terminate(const char* text, const char* caption) {
  View().WarningBox(text, caption);
  rcvrhost::Current().CloseStatusWindows();
  EnableControls();
  mustTerminate_ = true;
  SetPhase(kEditing);
  RequestClose(true);
  View().CloseWindow();
}

void C_ResetSession::SendTick() {
  C_LinkControl* link = Link();
  if (!link || guard_) return;
  guard_ = true;
  View().SetBusyCursor(true);
  C_RcvrInMsgParser* p = link->LinkParser();
  C_RcvrMsgSender* s = link->LinkSender();
  const std::int64_t ack = p ? p->GetAckStamp() : ackStamp_;
  const std::int64_t nak = p ? p->GetNakStamp() : nakStamp_;
  switch (step_) {
    case 2: {
      ackStamp_ = ack;
      nakStamp_ = nak;
      carrier_ = Carrier();
      const char letter = current.sendModemInit ? current.modemPort : '0';
      if (current.memoryReset == 0 || !s) {
        step_ = -1;
        break;
      }
      resetSent_ = true;
      View().ShowTimedMessage(kAwaitText);
      int a = current.speedCode[0], b = current.speedCode[1];
      // With the network features on, ports A and B come back at the network speed.
      if (State(kMsgLpc) == ReplyState::Received && lpc.on) a = b = 9;
      s->SendIni(a, b, current.speedCode[2], current.speedCode[3], current.memoryReset, letter);
      StartInterval(8000, ackTimer_);
      step_ = 3;
      break;
    }
    case 3:
      if (!p) {  // the link is gone: no acknowledgement can come
        View().CloseTimedMessage();
        step_ = 0;
        Terminate(kNoResponseText, kNoResponseCaption);
      } else if (ack == ackStamp_ && nak == nakStamp_) {
        if (Carrier() != carrier_ && link->IsModemConnected() && current.memoryReset != 0) {
          linkDropped_ = true;
          step_ = 4;
        } else if (IntervalExpired(ackTimer_)) {
          View().CloseTimedMessage();
          step_ = 0;
          Terminate(kNoResponseText, kNoResponseCaption);
        }
      } else if (nak != nakStamp_) {
        View().CloseTimedMessage();
        View().WarningBox(kNakText, kNakCaption);
        resetSent_ = false;
        step_ = 4;
      } else {
        step_ = 4;
      }
      break;
    case 4:
      step_ = 0;
      View().CloseTimedMessage();
      if (resetSent_) {
        if (linkDropped_) {
          link->SetModemConnected(false);
          Terminate(kDroppedText, kMustRestartCaption);
        } else {
          Terminate(kAckedText, kMustRestartCaption);
        }
      } else {
        View().SetBusyCursor(false);
        RequestSettings();
      }
      break;
    default:
      step_ = 0;
      View().SetBusyCursor(false);
      RequestSettings();
      break;
  }
  guard_ = false;
}
