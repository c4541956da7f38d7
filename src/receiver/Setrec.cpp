#include "receiver/Setrec.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "link/Linkctl.h"
#include "link/Rxmsgmgr.h"
#include "manager/Mgrutil.h"

namespace {

char Up(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool ScanInt(const std::string& text, int lo, int hi, int& value) {
  int v = 0;
  char extra = 0;
  if (std::sscanf(text.c_str(), "%d %c", &v, &extra) != 1 || v < lo || v > hi) return false;
  value = v;
  return true;
}

}  // namespace

bool CheckRecordingInterval(const std::string& text, double& value, std::string& shown) {
  double v = 0;
  char extra = 0;
  if (std::sscanf(text.c_str(), "%lf %c", &v, &extra) != 1 || !(v >= 0.01 && v <= 999.0))
    return false;
  v = std::floor(v * 1000.0 + 0.5) / 1000.0;
  v = RoundRecordingInterval(v);
  // Below 0.05 s the rounding gives 0.0, which the receiver would take as no interval.
  if (v < 0.1 - 1e-9) return false;
  std::string s = FormatMinimalDecimals(v, 1);
  double back = 0;
  if (std::sscanf(s.c_str(), "%lf", &back) != 1) return false;
  value = back;
  shown = s;
  return true;
}

bool CheckElevationMask(const std::string& text, int& value) { return ScanInt(text, 0, 89, value); }
bool CheckMinSats(const std::string& text, int& value) { return ScanInt(text, 1, 9, value); }

bool C_RecordingSession::Mode7Offered() {
  C_RcvrInMsgParser* p = Parser();
  return p && p->GetGisFieldFlag();
}

std::vector<C_SettingsSession::Request> C_RecordingSession::Requests() {
  rwoQueries = 0;
  C_RcvrInMsgParser* p = Parser();
  rwoStamp_ = p ? p->GetStamp(kMsgRwo) : -1;
  StartInterval(1, rwoTimer_);
  readPhase = 0;
  outputAvailable = false;
  withRng_ = Mode7Offered();
  std::vector<Request> r = {{kMsgPrt},
                            {kMsgSsn, 1, RcvrQueryParam::Text("A")},
                            {kMsgInf},
                            {kMsgPpr},
                            {kMsgFrm},
                            {kMsgSav}};
  if (withRng_) r.push_back({kMsgRng});
  return r;
}

void C_RecordingSession::CopyReply(RcvrMsgId msgId) {
  RcvrRequestTable* t = Table();
  if (!t) return;
  switch (msgId) {
    case kMsgInf: CopyRcvrReply(*t, msgId, inf); break;
    case kMsgPpr: CopyRcvrReply(*t, msgId, ppr); break;
    case kMsgRng: CopyRcvrReply(*t, msgId, rng); break;
    case kMsgSav: CopyRcvrReply(*t, msgId, sav); break;
    case kMsgSsn: CopyRcvrReply(*t, msgId, ssn); break;
    case kMsgFrm: CopyRcvrReply(*t, msgId, frm); break;
    default: break;
  }
}

bool C_RecordingSession::RwoCame() const {
  C_RcvrInMsgParser* p = Parser();
  return p && p->GetStamp(kMsgRwo) != rwoStamp_;
}

void C_RecordingSession::QueryRwo() {
  C_RcvrMsgSender* s = Sender();
  C_RcvrInMsgParser* p = Parser();
  if (s && p && p->HasPortLetter())
    s->SendQuery(kMsgRwo, RcvrQueryParam::Char(static_cast<char>(p->GetPortLetter())), 1);
}

bool C_RecordingSession::Needed(RcvrMsgId id) const { return id != kMsgRng || withRng_; }

void C_RecordingSession::ReadTick() {
  static const RcvrMsgId kIds[] = {kMsgInf, kMsgPpr, kMsgPrt, kMsgFrm, kMsgSav, kMsgSsn, kMsgRng};
  switch (readPhase) {
    case 0: {
      bool pending = false;
      for (RcvrMsgId id : kIds)
        if (Needed(id) && State(id) == ReplyState::Pending) pending = true;
      if (!pending) {
        readPhase = 1;
      } else if (State(kMsgPrt) == ReplyState::Received && IntervalExpired(rwoTimer_) &&
                 !RwoCame()) {
        if (rwoQueries++ < 4) {
          QueryRwo();
          StartInterval(500, rwoTimer_);
        }
      }
      return;
    }
    case 1: {
      bool failed = false;
      for (RcvrMsgId id : kIds)
        if (Needed(id) && State(id) == ReplyState::Failed) failed = true;
      if (failed) {
        readPhase = 0;
        FinishRead(true);
        return;
      }
      readPhase = 2;
      return;
    }
    case 2:
      if (RwoCame() || rwoQueries > 3) {
        readPhase = 3;
      } else if (IntervalExpired(rwoTimer_)) {
        QueryRwo();
        StartInterval(500, rwoTimer_);
        ++rwoQueries;
      }
      return;
    default:
      outputAvailable = RwoCame();
      readPhase = 0;
      FinishRead(false);
      return;
  }
}

void C_RecordingSession::Unpack() {
  RecordingSettingsRec& c = current;
  c.recordInterval = inf.recordInterval;
  if (outputAvailable)
    if (C_RcvrInMsgParser* p = Parser()) c.outputInterval = p->Rwo().interval;
  c.minSats = inf.minSats >= 1 && inf.minSats <= 9 ? inf.minSats : 1;
  const long el = std::lround(inf.elevationMask);
  c.elevationMask = el >= 0 && el <= 90 ? static_cast<int>(el) : 0;
  c.dataMode = inf.value5 >= 0 && inf.value5 <= 7 ? inf.value5 : 7;
  c.smoothing = c.dataMode == 7 ? Up(rng.flag) : 'N';
  if (c.smoothing != 'Y') c.smoothing = 'N';
  c.wModeSwitch = 2;
  c.record = Up(inf.flag6) != 'N';
  c.ringFile = Up(frm.value) != 'N';
  c.unhealthy = Up(ppr.char9) != 'N';
  c.save = Up(sav.value) == 'Y';
  c.recordInterval = RoundRecordingInterval(c.recordInterval);
  if (outputAvailable) c.outputInterval = RoundRecordingInterval(c.outputInterval);
}

int C_RecordingSession::DataTypeItem() {
  if (Mode7Offered()) {
    if (current.dataMode == 7) return current.smoothing == 'Y' ? 2 : 1;
    current.dataMode = 0;
    return 0;
  }
  current.smoothing = 'N';
  if (current.dataMode == 2) return 1;
  if (current.dataMode == 4) return 2;
  current.dataMode = 0;
  return 0;
}

void C_RecordingSession::SetDataTypeItem(int item) {
  if (Mode7Offered()) {
    current.dataMode = item == 1 || item == 2 ? 7 : 0;
    current.smoothing = item == 2 ? 'Y' : 'N';
  } else {
    current.smoothing = 'N';
    current.dataMode = item == 1 ? 2 : item == 2 ? 4 : 0;
  }
}

bool C_RecordingSession::CompareRecording(const RecordingSettingsRec& a,
                                          const RecordingSettingsRec& b, bool sessionActive,
                                          bool outputAvailable) {
  auto ms = [](double s) { return static_cast<long>(s * 1000 + 0.5); };
  if (!sessionActive) {
    if (a.dataMode != b.dataMode || a.smoothing != b.smoothing ||
        ms(a.recordInterval) != ms(b.recordInterval) || a.elevationMask != b.elevationMask ||
        a.minSats != b.minSats)
      return false;
    if (outputAvailable && ms(a.outputInterval) != ms(b.outputInterval)) return false;
  }
  return a.record == b.record && a.ringFile == b.ringFile && a.unhealthy == b.unhealthy &&
         a.save == b.save;
}

void C_RecordingSession::SendStep(int step, C_RcvrMsgSender& sender) {
  const RecordingSettingsRec& c = current;
  switch (step) {
    case 0:
      if (SessionActive()) JumpToStep(5);
      else sender.SendRng(c.dataMode, c.smoothing);
      break;
    case 1: sender.SendRci(c.recordInterval); break;
    case 2: if (outputAvailable) sender.SendDoi(c.outputInterval); break;
    case 3: sender.SendElm(c.elevationMask); break;
    case 4: sender.SendMsv(c.minSats); break;
    case 6: sender.SendRec(c.record ? 'Y' : 'N'); break;
    case 7: sender.SendFrm(c.ringFile ? 'Y' : 'N'); break;
    case 8: sender.SendUnh(c.unhealthy ? 'Y' : 'N'); break;
    case 9: sender.SendSav(c.save ? 'Y' : 'N'); break;
    default: break;
  }
}
