#include "receiver/Setclk.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "link/Rxmsgmgr.h"

std::vector<C_SettingsSession::Request> C_ClockSession::Requests() {
  return {{kMsgGis}, {kMsgExt}, {kMsgUts}};
}

void C_ClockSession::CopyReply(RcvrMsgId msgId) {
  RcvrRequestTable* t = Table();
  if (!t) return;
  if (msgId == kMsgGis) CopyRcvrReply(*t, msgId, gis);
  if (msgId == kMsgExt) CopyRcvrReply(*t, msgId, ext);
  if (msgId == kMsgUts) CopyRcvrReply(*t, msgId, uts);
}

void C_ClockSession::ReadTick() {
  if (State(kMsgGis) != ReplyState::Pending) {
    const bool had = extSupported;
    extSupported = std::strchr(gis.text44, 'X') != nullptr;
    if (!extSupported && had)
      if (RcvrRequestTable* t = Table()) CancelRequest(*t, this, kMsgExt);
  }
  if (State(kMsgGis) == ReplyState::Pending || State(kMsgUts) == ReplyState::Pending) return;
  if (extSupported && State(kMsgExt) == ReplyState::Pending) return;
  const bool failed = (extSupported && State(kMsgExt) == ReplyState::Failed) ||
                      State(kMsgUts) == ReplyState::Failed;
  FinishRead(failed);
}

void C_ClockSession::Unpack() {
  current.frequency = ext.frequency;
  const char m = static_cast<char>(std::toupper(static_cast<unsigned char>(ext.mode)));
  const char s = static_cast<char>(std::toupper(static_cast<unsigned char>(ext.source)));
  if (m == 'L' || m == 'U') current.mode = s == 'A' ? 2 : 1;
  else current.mode = 0;
  if (std::fabs(current.frequency) < 0.0001) {
    current.mode = 0;
    current.frequency = 0;
  }
  current.steering = std::toupper(static_cast<unsigned char>(uts.value)) == 'Y';
}

int C_ClockSession::FrequencyItem() {
  const long f = static_cast<long>(current.frequency + 0.5);
  int item = f == 5 ? 1 : f == 10 ? 2 : f == 20 ? 3 : 0;
  if (item == 0) current.mode = 0;
  if (current.mode < 0 || current.mode > 2) current.mode = 0;
  return item;
}

void C_ClockSession::SetModeItem(int item) {
  current.mode = item;
  if (current.mode != 0 && std::fabs(current.frequency) < 0.0001) current.frequency = 5.0;
}

void C_ClockSession::SetFrequencyItem(int item) {
  current.frequency = item == 1 ? 5.0 : item == 2 ? 10.0 : item == 3 ? 20.0 : 0.0;
}

bool C_ClockSession::CompareClock(const ClockSettingsRec& a, const ClockSettingsRec& b) {
  if (a.mode != b.mode) return false;
  if (a.mode != 0 && std::fabs(a.frequency - b.frequency) > 0.0001) return false;
  return a.steering == b.steering;
}

bool C_ClockSession::CheckBeforeSend() {
  if (current.mode == 0 && !current.steering)
    return View().AskYesNo(kInternalNoSteer, kConflictCaption);
  if (current.mode != 0 && current.steering)
    return View().AskYesNo(kExternalSteer, kConflictCaption);
  return true;
}

void C_ClockSession::SendStep(int step, C_RcvrMsgSender& sender) {
  if (step == 0) {
    const long f = static_cast<long>(current.frequency + 0.5);
    if (std::fabs(current.frequency) < 0.0001 || current.mode == 0) sender.SendExt(0, 'A');
    else sender.SendExt(f, current.mode == 1 ? 'N' : 'A');
  } else if (step == 1) {
    sender.SendUts(current.steering ? 'Y' : 'N');
  }
}
