#include "receiver/Setcomm.h"

#include "link/Linkctl.h"
#include "link/Rxmsgmgr.h"
#include "manager/Mgrutil.h"
#include "manager/Settings.h"
#include "platform/Clock.h"
#include "receiver/Rcvrhost.h"

bool HasNoSpaceOrComma(std::string_view text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == ' ' || c == ',' || c == '$' || c == '*' || u < 0x20 || u == 0x7f) return false;
  }
  return true;
}

const char* CheckModemString(ModemString which, std::string_view text) {
  if (HasNoSpaceOrComma(text)) return nullptr;
  switch (which) {
    case ModemString::Init: return "Illegal characters in the modem intialization string.";
    case ModemString::Config: return "Illegal characters in the modem configuration string.";
    case ModemString::DataEscape: return "Illegal characters in the modem data escape string.";
    case ModemString::CommandEscape:
      return "Illegal characters in the modem command escape string.";
    case ModemString::Hang: return "Illegal characters in the hang string.";
  }
  return "Illegal characters in the hang string.";
}

const char* ModemName(int modemType) {
  static const char* kNames[] = {"US_ROBOTIC", "TELEBIT_WORLD", "TELEBIT_TRAIL", "TELEBIT_CELL",
                                 "USER_DEF"};
  return modemType >= 1 && modemType <= 5 ? kNames[modemType - 1] : "Unknown";
}

std::string NormaliseEndOfLine(std::string_view eol) {
  if (eol == "CR" || eol == "LF") return std::string(eol);
  return "CRLF";
}

bool CompareCommSettings(const CommSettingsRec& a, const CommSettingsRec& b) {
  if (a.portSpeed != b.portSpeed || a.modemType != b.modemType) return false;
  if (a.modemType == 0) return true;
  if (a.modemPort != b.modemPort || a.modemSpeed != b.modemSpeed) return false;
  if (a.modemType != 5) return true;
  return a.init == b.init && a.config == b.config && a.dataEscape == b.dataEscape &&
         a.commandEscape == b.commandEscape && a.hang == b.hang && a.endOfLine == b.endOfLine;
}

// ---------------------------------------------------------------------------------------
// The session of the communication port dialog.

void C_CommSession::OnStart() {
  initResult = 0;
  initPending = false;
  adjustPcSpeed = false;
}

char C_CommSession::PcPortLetter() {
  C_RcvrInMsgParser* p = Parser();
  return p && p->HasPortLetter() ? static_cast<char>(p->GetPortLetter()) : 0;
}

std::vector<C_SettingsSession::Request> C_CommSession::Requests() {
  mdmAgain_ = false;
  // Which port is the PC's own decides the speed question and the reopening.
  if (!PcPortLetter())
    if (C_RcvrMsgSender* s = Sender()) s->QueryPrt();
  return {{kMsgGis}, {kMsgMdm}};
}

void C_CommSession::CopyReply(RcvrMsgId msgId) {
  RcvrRequestTable* t = Table();
  if (!t) return;
  if (msgId == kMsgGis) {
    CopyRcvrReply(*t, msgId, gis);
  } else if (msgId == kMsgMdm) {
    MdmReplyRec r{};
    if (CopyRcvrReply(*t, msgId, r) < 0) return;
    if (r.isInitReply) {
      // A late answer to the modem initialisation: keep waiting for the settings.
      initResult = r.initResult;
      mdmAgain_ = true;
    } else {
      mdm = r;
    }
  }
}

bool C_CommSession::AnyPending() { return mdmAgain_ || C_SettingsSession::AnyPending(); }

void C_CommSession::ReadTick() {
  if (mdmAgain_ && State(kMsgMdm) == ReplyState::Received) {
    // The request that brought the initialisation answer is done; ask again, so that the
    // wait keeps its retries and its failure instead of hanging on a reply nobody asked for.
    mdmAgain_ = false;
    SetState(kMsgMdm, ReplyState::Pending);
    if (RcvrRequestTable* t = Table())
      RequestRcvrData(
          *t, this, kMsgMdm, [this](RcvrMsgId id, int ok) { OnRcvrReply(id, ok); }, 1, 4);
    return;
  }
  mdmAgain_ = false;
  const Phase before = phase();
  C_SettingsSession::ReadTick();
  if (before == kReading && phase() == kEditing && VerifyPending() && initPending) {
    ReportInitResult();
    initPending = false;
  }
}

void C_CommSession::ReportInitResult() {
  if (initResult == 1) commView_->InfoBox(kInitOk, kInitOkCaption);
  else if (initResult == 2) View().ErrorBox(kInitFailed, kInitFailedCaption);
  else View().WarningBox(kInitNoAnswer, kInitNoAnswerCaption);
}

void C_CommSession::Unpack() {
  CommSettingsRec& c = current;
  C_LinkControl* l = Link();
  rcvrType = l ? l->MainRcvrType() : 0;
  c.portSpeed = {gis.value34, gis.value35, gis.value36, gis.value37};
  if (!PortsCAndD()) c.portSpeed[2] = c.portSpeed[3] = 0;
  c.modemPort = mdm.portLetter;
  c.modemSpeed = mdm.speedCode;
  c.modemStatus = std::string(mdm.state).substr(0, 10);
  c.modemType = c.modemStatus == "OFF" ? 0 : mdm.value5 + 1;
  c.init = mdm.text6;
  c.config = mdm.text7;
  c.dataEscape = mdm.text8;
  c.commandEscape = mdm.text9;
  c.hang = mdm.text10;
  c.endOfLine = mdm.text11;
  c.initialiseModem = false;
}

void C_CommSession::NormaliseForShow() {
  if (!PortsCAndD() && current.modemPort > 'B') current.modemPort = 'A';
  if (current.modemPort < 'A' || current.modemPort > 'D') current.modemPort = 'A';
  current.endOfLine = NormaliseEndOfLine(current.endOfLine);
}

bool C_CommSession::CheckBeforeSend() {
  adjustPcSpeed = false;
  if (const char letter = PcPortLetter()) {
    const int k = letter == 'B' ? 1 : letter == 'C' ? 2 : letter == 'D' ? 3 : 0;
    const long rate = GetBaudRate(current.portSpeed[static_cast<std::size_t>(k)]);
    std::int32_t port = 0, baud = 0, parity = 0, bits = 8, stop = 0;
    GetCommPortParams(&port, &baud, &parity, &bits, &stop);
    if (rate != baud) {
      C_LinkControl* l = Link();
      if (l && l->IsModemConnected()) {
        if (!View().AskYesNo(kModemLinkQuestion, kSpeedCaption)) return false;
      } else if (View().AskYesNo(kAdjustQuestion, kSpeedCaption)) {
        adjustPcSpeed = true;
        SetCommPortParams(port, static_cast<std::int32_t>(rate), parity, bits, stop);
      }
    }
  }
  if (current.modemType != 0 && current.modemPort >= 'A' && current.modemPort <= 'D')
    current.modemSpeed = current.portSpeed[static_cast<std::size_t>(current.modemPort - 'A')];
  return true;
}

void C_CommSession::SendModem(C_RcvrMsgSender& sender) {
  const CommSettingsRec& c = current;
  if (c.modemType == 0) {
    sender.SendMdm(0, c.modemPort, 0, 0, 0, {}, {}, {}, {}, {}, {}, {});
    return;
  }
  sender.SendMdm(1, c.modemPort, c.modemType - 1, 1, c.modemSpeed, c.init, c.config,
                 ModemName(c.modemType), c.dataEscape, c.commandEscape, c.hang, c.endOfLine);
}

void C_CommSession::SendStep(int step, C_RcvrMsgSender& sender) {
  switch (step) {
    case 0:
      if (!PcPortLetter()) sender.QueryPrt();
      break;
    case 1:
    case 2:
    case 3:
    case 4: {
      const char letter = static_cast<char>('A' + step - 1);
      const bool own = PcPortLetter() == letter;
      sender.SendSpd(letter, current.portSpeed[static_cast<std::size_t>(step - 1)]);
      if (own && adjustPcSpeed) {
        // The receiver has switched after this sentence: follow it before the next one.
        rcvrhost::Current().ReopenCommPort();
        plat::SleepMs(kReopenSettleMs);
      }
      if (step == 2 && !PortsCAndD()) JumpToStep(5);
      break;
    }
    case 5: SendModem(sender); break;
    case 6:
      if (current.initialiseModem) {
        initElapsedMs_ = 0;
        sender.SendMdmIni();
        initResult = 0;
        if (C_RcvrInMsgParser* p = Parser()) p->InvalidateMdm();
        initPending = true;
      } else {
        initPending = false;
        JumpToStep(9);
      }
      break;
    case 7: {
      initElapsedMs_ += kTickMs;
      C_RcvrInMsgParser* p = Parser();
      const bool answered = p && p->GetMdmStamp() != -1;
      if (!answered && initElapsedMs_ < kInitWaitMs) JumpToStep(7);
      break;
    }
    case 8: {
      if (RcvrRequestTable* t = Table()) {
        if (CopyRcvrReply(*t, kMsgMdm, mdm) >= 0 && mdm.isInitReply) initResult = mdm.initResult;
      }
      break;
    }
    default: break;
  }
}
