#include "receiver/Rtcmcfg.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "link/Linkctl.h"
#include "link/Rxmsgmgr.h"

namespace rtcmcfg {

namespace {

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
char YesNo(char c) { return Upper(c) == 'Y' ? 'Y' : 'N'; }

void TrimRight(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

// One whole number, blanks around it allowed.
bool ReadNumber(const std::string& text, int& value) {
  const char* p = text.c_str();
  while (*p == ' ') ++p;
  char* end = nullptr;
  const long v = std::strtol(p, &end, 10);
  if (end == p) return false;
  while (*end == ' ') ++end;
  if (*end || v < -100000 || v > 100000) return false;
  value = static_cast<int>(v);
  return true;
}

Entry Check(const std::string& text, int lo, int hi, const char* message) {
  Entry e;
  if (ReadNumber(text, e.value) && e.value >= lo && e.value <= hi) {
    e.ok = true;
  } else {
    e.message = message;
  }
  return e;
}

}  // namespace

void UnpackRtl(const RtlReplyRec& r, RtcmSettingsRec& s) {
  s.mode = static_cast<std::uint8_t>(r.value7 & 0xFF);
  s.port = r.char10;
  s.autoDiff = r.char8;
  s.stationId = static_cast<std::uint16_t>(r.value9);
  s.speedCode = static_cast<std::int16_t>(r.value13);
  s.maxAge = static_cast<std::int16_t>(std::trunc(r.value12 + 0.5));
}

void UnpackBpr(const RtcBprReplyRec& r, RtcmSettingsRec& s) {
  s.port = r.portLetter;
  s.speedCode = r.speedCode;
  s.stationId = static_cast<std::uint16_t>(r.stationId);
  s.health = r.health;
  s.baseFlag = r.b8 == 0 ? 1 : 2;
  s.eotCode = r.b9;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max<short>(r.textLength, 0)), 90);
  s.text.assign(r.text, strnlen(r.text, n));
}

void UnpackMsi(const RtcMsiReplyRec& r, RtcmSettingsRec& s) {
  s.slotType.fill(0);
  s.slotRate.fill(0);
  const int n = std::min<int>(r.count, 32);
  for (int k = 0; k < n; ++k) {
    const int type = r.type[k];
    int slot = -1;
    switch (type) {
      case 1: slot = 0; break;
      case 2: slot = 1; break;
      case 3: slot = 2; break;
      case 6: slot = 3; break;
      case 9: slot = 4; break;
      case 15: slot = 5; break;
      case 16: slot = 6; break;
      case 18: case 19: slot = 7; break;
      case 20: case 21: slot = 8; break;
      case 22: slot = 9; break;
      default: break;
    }
    if (slot < 0) continue;
    const std::size_t i = static_cast<std::size_t>(slot);
    s.slotType[i] = static_cast<std::uint8_t>(slot == 7 ? 18 : slot == 8 ? 20 : type);
    s.slotRate[i] = static_cast<std::uint8_t>(slot == 3 ? (r.value[k] != 0 ? 1 : 0)
                                                        : (r.value[k] & 0xFF));
  }
}

void UnpackRps(const RtcRpsReplyRec& r, RtcmSettingsRec& s) {
  s.port = r.portLetter;
  s.stationId = static_cast<std::uint16_t>(r.stationId);
  s.autoDiff = r.flag6;
  s.quality = r.value7;
  s.maxAge = static_cast<std::int16_t>(std::trunc(r.value8 + 0.5));
  s.sequence = r.flag9;
}

void NormaliseSettings(RtcmSettingsRec& s) {
  if (s.mode > 2) s.mode = 0;
  s.port = Upper(s.port);
  if (s.port < 'A' || s.port > 'D') s.port = 'A';
  if (s.baseFlag > 3) s.baseFlag = 0;
  s.autoDiff = YesNo(s.autoDiff);
  if (s.speedCode > 9) s.speedCode = 9;
  s.reset = Upper(s.reset) == 'Y' ? 'Y' : 'N';
  s.sequence = Upper(s.sequence) == 'Y' ? 'Y' : 'N';
  if (s.eotCode < 0 || s.eotCode > 2) s.eotCode = 0;
  if (s.text.size() > static_cast<std::size_t>(kTextMax)) s.text.resize(kTextMax);
  TrimRight(s.text);
}

int CountContinuousRates(const RtcmSettingsRec& s) {
  return static_cast<int>(std::count(s.slotRate.begin(), s.slotRate.end(), 99));
}

std::array<std::pair<int, int>, kSlots> SortSlotsByRate(const RtcmSettingsRec& s) {
  std::array<std::pair<int, int>, kSlots> order{};
  for (int i = 0; i < kSlots; ++i) order[static_cast<std::size_t>(i)] = {i, s.slotRate[static_cast<std::size_t>(i)]};
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  return order;
}

bool SameSettings(const RtcmSettingsRec& a, const RtcmSettingsRec& b) {
  if (a.mode != b.mode) return false;
  if (a.mode == 1)
    return a.port == b.port && a.baseFlag == b.baseFlag && a.stationId == b.stationId &&
           a.health == b.health && a.speedCode == b.speedCode && a.maxAge == b.maxAge &&
           a.slotType == b.slotType && a.slotRate == b.slotRate && a.eotCode == b.eotCode &&
           a.text == b.text;
  if (a.mode == 2)
    return a.port == b.port && a.baseFlag == b.baseFlag && a.autoDiff == b.autoDiff &&
           a.stationId == b.stationId && a.maxAge == b.maxAge && a.sequence == b.sequence &&
           a.quality == b.quality;
  return true;
}

Entry CheckStationId(const std::string& t) {
  return Check(t, 0, 1023, "Invalid entry for the Reference Station ID.");
}
Entry CheckHealth(const std::string& t) {
  return Check(t, 0, 7, "Invalid entry for the Reference Station Health.");
}
Entry CheckMaxAge(const std::string& t) { return Check(t, 1, 1199, "Invalid entry for MAXAGE."); }
Entry CheckQuality(const std::string& t) {
  return Check(t, 0, 999, "Invalid entry for Connunication Quality.");
}
Entry CheckRate(int slot, const std::string& t) {
  static const char* kNames[kSlots] = {"1", "2", "3", "6", "9", "15", "16", "18/19", "20/21", "22"};
  const std::string message = std::string("Invalid entry for RTCM Type ") +
                              kNames[std::clamp(slot, 0, kSlots - 1)] + " Message Frequency.";
  return Check(t, 0, 99, message.c_str());
}

bool TextAllowed(const std::string& text) {
  if (text.size() > static_cast<std::size_t>(kTextMax)) return false;
  for (unsigned char c : text)
    if (c == '$' || c == '*' || c == ',' || c < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace rtcmcfg

using namespace rtcmcfg;

std::vector<C_SettingsSession::Request> C_RtcmCfgSession::Requests() {
  current = RtcmSettingsRec{};
  bprState_ = msiState_ = rpsState_ = ReplyState::Pending;
  readStep_ = 2;
  return {{kMsgRtl, 1, {}}};
}

void C_RtcmCfgSession::CopyReply(RcvrMsgId msgId) {
  if (RcvrRequestTable* t = Table()) {
    if (msgId == kMsgRtl) CopyRcvrReply(*t, msgId, rtl_);
  }
}

void C_RtcmCfgSession::OnRtcReply(RcvrMsgId msgId, int ok) {
  RcvrRequestTable* t = Table();
  C_RcvrInMsgParser* parser = Parser();
  if (ok && (!t || !parser)) return;
  const ReplyState st = ok ? ReplyState::Received : ReplyState::Failed;
  if (ok) {
    if (msgId == kMsgRtcBpr) CopyRcvrReply(*t, msgId, bpr_);
    if (msgId == kMsgRtcMsi) CopyRcvrReply(*t, msgId, msi_);
    if (msgId == kMsgRtcRps) CopyRcvrReply(*t, msgId, rps_);
    if (C_LinkControl* l = Link()) l->SetMainRcvrType(parser->GetRcvrId(false));
  }
  if (msgId == kMsgRtcBpr) bprState_ = st;
  else if (msgId == kMsgRtcMsi) msiState_ = st;
  else if (msgId == kMsgRtcRps) rpsState_ = st;
}

void C_RtcmCfgSession::ReadTick() {
  RcvrRequestTable* t = Table();
  auto handler = [this](RcvrMsgId id, int ok) { OnRtcReply(id, ok); };
  switch (readStep_) {
    case 2: {
      const ReplyState rtl = State(kMsgRtl);
      if (rtl == ReplyState::Pending) return;
      if (rtl == ReplyState::Failed || !t) {
        readStep_ = 0;
        FinishRead(true);
        return;
      }
      const int mode = rtl_.value7 & 0xFF;
      if (mode == 0 || mode == 1) {
        RequestRcvrData(*t, this, kMsgRtcBpr, handler, 1, 4);
        RequestRcvrData(*t, this, kMsgRtcMsi, handler, 1, 4);
        readStep_ = 3;
      } else {
        RequestRcvrData(*t, this, kMsgRtcRps, handler, 1, 4);
        readStep_ = 4;
      }
      return;
    }
    case 3:
      if (bprState_ == ReplyState::Pending || msiState_ == ReplyState::Pending) return;
      FinishRead(bprState_ == ReplyState::Failed || msiState_ == ReplyState::Failed);
      readStep_ = 0;
      return;
    case 4:
      if (rpsState_ == ReplyState::Pending) return;
      FinishRead(rpsState_ == ReplyState::Failed);
      readStep_ = 0;
      return;
    default:
      return;
  }
}

void C_RtcmCfgSession::Unpack() {
  const bool remote = readStep_ == 4;
  current = RtcmSettingsRec{};
  UnpackRtl(rtl_, current);
  if (remote) {
    UnpackRps(rps_, current);
  } else {
    UnpackBpr(bpr_, current);
    UnpackMsi(msi_, current);
  }
  NormaliseSettings(current);
  if (!firstReadTaken) {
    firstRead = current;
    firstReadTaken = true;
  }
}

bool C_RtcmCfgSession::Compare() {
  // A send that changed the mode reads back values of another kind: take them as new.
  if (firstRead.mode != current.mode) {
    firstRead = current;
    return true;
  }
  return SameSettings(current, sent);
}

bool C_RtcmCfgSession::CheckBeforeSend() {
  if (CountContinuousRates(current) > 1) {
    View().ErrorBox(kContinuousText, "RTCM Option Error.");
    return false;
  }
  if (current.slotType[2] != 0 && current.slotType[9] != 0 && current.slotRate[9] != 0 &&
      current.slotRate[2] != current.slotRate[9] &&
      !View().AskYesNo(kType22Text, kType22Caption))
    return false;
  return true;
}

int C_RtcmCfgSession::StepCount() {
  const int reset = current.reset == 'Y' ? 1 : 0;
  switch (current.mode) {
    case 0: return 1;
    case 1: return 16 + reset;
    default: return 6 + reset;
  }
}

void C_RtcmCfgSession::SendStep(int step, C_RcvrMsgSender& s) {
  RtcmSettingsRec& c = current;
  if (c.mode == 0) {
    s.SendRtcOff();
    return;
  }
  if (c.mode != 1) {
    switch (step) {
      case 0: s.SendRtcRem(c.port); break;
      case 1: s.SendRtcAut(c.autoDiff); break;
      case 2: s.SendRtcMax(c.maxAge); break;
      case 3: s.SendRtcQaf(c.quality); break;
      case 4: s.SendRtcSeq(c.sequence); break;
      case 5: s.SendRtcSti(c.stationId); break;
      case 6: s.SendRtcIni(); break;
      default: break;
    }
    return;
  }
  switch (step) {
    case 0: s.SendRtcBas(c.port); return;
    case 1: s.SendRtcEot(c.eotCode); return;
    case 2:
      if (c.slotRate[6] != 0) {
        s.SendRtcTyp(16, c.slotRate[6]);
        s.SendRtcMsg(c.text.empty() ? std::string(" ") : c.text);
      } else {
        c.text.clear();
        s.SendRtcTyp(16, 0);
      }
      return;
    case 3: s.SendRtcSth(c.health); return;
    case 4: s.SendRtcSpd(c.speedCode); return;
    case 15: s.SendRtcSti(c.stationId); return;
    case 16: s.SendRtcIni(); return;
    default: break;
  }
  if (step < 5 || step > 14) return;
  if (step == 5) order_ = SortSlotsByRate(c);
  const auto [slot, rate] = order_[static_cast<std::size_t>(step - 5)];
  switch (slot) {
    case 3: s.SendRtcTyp(6, rate ? 1 : 0); break;
    case 5: break;  // type 15 is never configured
    case 7: s.SendRtcTyp(18, rate); s.SendRtcTyp(19, rate); break;
    case 8: s.SendRtcTyp(20, rate); s.SendRtcTyp(21, rate); break;
    default: s.SendRtcTyp(kSlotType[static_cast<std::size_t>(slot)], rate); break;
  }
}
