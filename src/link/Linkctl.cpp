#include "link/Linkctl.h"

#include "common/Diagnost.h"
#include "manager/Mgrutil.h"
#include "manager/Settings.h"
#include "platform/Clock.h"

C_LinkControl::C_LinkControl(LinkControlHost* host, CommPortFactory factory)
    : host_(host ? host : &defaultHost_), factory_(std::move(factory)) {
  InitRequestTable(table_, this);
}

C_LinkControl::~C_LinkControl() {
  packetTimerRunning_ = false;
  DeleteLinkObjects();
}

void C_LinkControl::DeleteLinkObjects() {
  // A transfer or a dial on its own thread stops and is joined before anything it uses goes.
  if (port_) port_->Close();
  if (modemList_) modemList_->SetLink(nullptr, nullptr);
  port_.reset();
  parser_.reset();
  sender_.reset();
}

namespace {
// Marks a wait that blocks the GUI thread; nests (detection runs the baud poll).
struct BlockingWait {
  bool& flag;
  bool was;
  explicit BlockingWait(bool& f) : flag(f), was(f) { flag = true; }
  ~BlockingWait() { flag = was; }
};
}  // namespace

bool C_LinkControl::OpenCommPort(bool autoDetect) {
  if (portOpen_) {
    if (modemConnected_)
      host_->CloseModemLink();
    else
      CloseCommPort();
    if (portOpen_) CloseCommPort();
  }
  std::int32_t portIndex = 0, baud = 9600, parity = 0, dataBits = 8, stopBits = 0;
  GetCommPortParams(&portIndex, &baud, &parity, &dataBits, &stopBits);
  if (!OpenLinkObjects(portIndex, baud, parity, dataBits, stopBits, GetTurnTime(baud))) {
    DiagPrintf(100, 100, true, " Cannot open comm port %d: %s\n\n", portIndex + 1,
               lastOpenError_.c_str());
    host_->MessageBox("Unable to open specified comm port.", "ERROR: Comm Port Open Error",
                      kIconError);
    return false;
  }

  host_->ShowAlert(17, 1, -1, std::string());
  DiagPrintf(1000, 1000, true, " Opened comm port %d @ %ld BAUD.\n\n", portIndex + 1,
             static_cast<long>(baud));

  // The identity query's wait is already part of the detection the operator waits for:
  // the notice goes up before it, and the window stays painted through it.
  BlockingWait blocking(blockingWait_);
  host_->UpdatePortStatusPanel();  // the port shows as open while the operator waits
  if (autoDetect)
    host_->ShowTimedMessage(
        "\r\n    Detecting presence of receiver or modem on specified comm port.    \r\n",
        "Please Wait: Auto Detect Receiver/Modem");
  rcvrType_ = parser_->GetRcvrId(1);
  host_->UpdatePortStatusPanel();

  StartInterval(10, idRetryWatch_);
  StartInterval(60000, detectWindow_);
  StartPacketTimer();

  if (!autoDetect) return true;
  long foundBaud = 0;
  char letter = ' ';
  if (!PollReceiverBaud(false, foundBaud, letter)) {
    if (IdentifyModem()) {
      host_->CloseTimedMessage();
      host_->DisableMenus();
      host_->OpenPhoneListWindow();
    } else {
      host_->CloseTimedMessage();
      host_->MessageBox(
          "Could not find a receiver or modem attached to the configured\ncommunication port.",
          "WARNING: Auto-Dectect Failed.", kIconExclamation);
    }
  }
  host_->CloseTimedMessage();
  return true;
}

bool C_LinkControl::OpenLinkForDialer(int portIndex, long baud, int parity, int dataBits,
                                      int stopBits, int turnTimeMs) {
  if (portOpen_) CloseCommPort();
  return OpenLinkObjects(portIndex, baud, parity, dataBits, stopBits, turnTimeMs);
}

bool C_LinkControl::OpenLinkObjects(int portIndex, long baud, int parity, int dataBits,
                                    int stopBits, int turnTimeMs) {
  const int useRtsCts = GetUseRtsCtsHandshake() ? 1 : 0;
  const int useDtrDsr = GetUseDtrDsrHandshake() ? 1 : 0;
  port_ = std::make_unique<C_SerialPort>(portIndex, factory_);
  sender_ = std::make_unique<C_RcvrMsgSender>(port_.get());
  parser_ = std::make_unique<C_RcvrInMsgParser>(port_.get(), sender_.get());
  if (!port_->Open(baud, parity, dataBits, stopBits, useRtsCts, useDtrDsr)) {
    lastOpenError_ = port_->DevicePath() + ": " + port_->LastErrorText();
    DeleteLinkObjects();
    return false;
  }
  lastOpenError_.clear();
  if (GetCommHighVolume())
    port_->EnablePollThrottle();
  else
    port_->DisablePollThrottle();
  portOpen_ = true;
  portIndex_ = portIndex;
  baud_ = baud;
  parity_ = parity;
  dataBits_ = dataBits;
  stopBits_ = stopBits;
  useRtsCts_ = useRtsCts;
  useDtrDsr_ = useDtrDsr;
  turnTimeMs_ = turnTimeMs;
  lineBitsAtOpen_ = port_->GetModemStatusRaw() & (kLinkCts | kLinkDsr | kLinkCarrier);
  rcvrType_ = 0;
  receiverPresent_ = false;
  parser_->SetTurnTimeMs(turnTimeMs_);
  parser_->SetReceiverPresentHook([this] { receiverPresent_ = true; });
  port_->SetWaitHook([this] {
    if (blockingWait_) host_->KeepPainted();
  });
  StartInterval(10, idRetryWatch_);
  StartInterval(60000, detectWindow_);
  return true;
}

void C_LinkControl::CloseCommPort() {
  // Nothing answers or times out a request once the port is gone: every window waiting on
  // one hears now that it failed, while the link objects its handler may look at still exist.
  FailAllRequests(table_);
  StopPacketTimer();
  DeleteLinkObjects();
  host_->ShowAlert(17, 0, -1, std::string());
  portOpen_ = false;
  modemConnected_ = false;
  modemIdentified_ = false;
  rcvrType_ = 0;
  receiverPresent_ = false;
  DiagPrintf(1000, 1000, true, " Closed open comm port.\n\n");
}

void C_LinkControl::StopPacketTimer() {
  for (int i = 0; i < 20 && packetTimerBusy_.load(); ++i) plat::SleepMs(100);
  packetTimerRunning_ = false;
  // Whoever takes the line, its replies no longer reach the table: each owner hears that
  // its request ended, and asks again once polling runs.
  WithdrawAllRequests(table_);
  host_->PacketTimerChanged(false);
}

void C_LinkControl::StartPacketTimer() {
  WithdrawAllRequests(table_);
  packetTimerRunning_ = true;
  host_->PacketTimerChanged(true);
}

bool C_LinkControl::HandshakeInputOff() {
  int lines = port_ ? port_->GetModemStatus() : 0;
  return (useRtsCts_ && !(lines & kLinkCts)) || (useDtrDsr_ && !(lines & kLinkDsr));
}

void C_LinkControl::WaitTransmitted(int maxMs) {
  for (int waited = 0; waited < maxMs && port_->IsTransmitPending(); waited += 50)
    port_->Pause(50);
}

void C_LinkControl::OnPacketTimerTick() {
  if (!parser_ || !packetTimerRunning_ || packetTimerBusy_.load()) return;
  packetTimerBusy_ = true;
  if (rcvrType_ == 0 && IntervalExpired(idRetryWatch_) && !IntervalExpired(detectWindow_)) {
    if (!(modemIdentified_ && !modemConnected_) && !host_->DialerWindowVisible())
      rcvrType_ = parser_->GetRcvrId(1);
    StartInterval(HandshakeInputOff() ? 10000 : 6000, idRetryWatch_);
  }
  PollRcvrReplies(table_);
  packetTimerBusy_ = false;
}

bool C_LinkControl::PollReceiverBaud(bool askToChange, long& baud, char& portLetter) {
  if (!port_ || !sender_ || !parser_ || HandshakeInputOff()) return false;
  BlockingWait blocking(blockingWait_);
  StopPacketTimer();
  long drained = 0;
  port_->DrainInput(&drained);
  parser_->ResetPortInfo();

  bool found = false;
  int r = 0;
  for (r = 0; r < 2 && !found; ++r) {
    for (int i = 0; i < GetBaudRateCount() && !found; ++i) {
      baud = GetBaudRate(i);
      port_->SetLineParams(baud, parity_, dataBits_, stopBits_);
      sender_->QueryPrt();
      WaitTransmitted(200);
      port_->Pause(50LL * r);
      int id = 0, ce = 0, pe = 0;
      parser_->GetPacket(200 + 50 * r, &id, &ce, &pe);
      found = parser_->HasPortLetter() && parser_->GetPortBaud() > 0;
    }
    if (found) break;
  }
  if (r > 1) r = 1;
  port_->DrainInput(&drained);
  host_->CloseTimedMessage();

  const long rcvrBaud = found ? parser_->GetPortBaud() : 0;
  const char rcvrLetter = found ? static_cast<char>(parser_->GetPortLetter()) : ' ';
  if (found && rcvrBaud != baud_) {
    bool change = true;
    if (askToChange)
      change = host_->AskYesNo(
          "Receiver detected but not at same interface speed as this computer.\n\nDo you wish "
          "to change receiver's BAUD to match?",
          "WARNING: BAUD Mismatch");
    if (change) {
      port_->SetLineParams(rcvrBaud, parity_, dataBits_, stopBits_);
      port_->Pause(50 + 50LL * r);
      sender_->ForceSpd(rcvrLetter, baud_);
      sender_->QueryPrt();
      WaitTransmitted(500);
    }
  }
  port_->SetLineParams(baud_, parity_, dataBits_, stopBits_);
  port_->Pause(50 + 50LL * r);
  baud = found ? rcvrBaud : baud_;
  portLetter = rcvrLetter;

  if (!found) {
    StartPacketTimer();
    sender_->SendQuery(kMsgPrt, {}, 0);
    rcvrType_ = parser_->GetRcvrId(1);
    return false;
  }
  rcvrType_ = parser_->GetRcvrId(1);
  if (rcvrType_ == 0) rcvrType_ = parser_->GetRcvrId(1);
  sender_->SendQuery(kMsgPrt, {}, 0);
  StartPacketTimer();
  return true;
}

bool C_LinkControl::IdentifyModem() {
  if (!port_ || !sender_ || !parser_) return false;
  int lines = port_->GetModemStatusRaw();
  if (!(lines & kLinkCts) || !(lines & kLinkDsr)) return false;
  StopPacketTimer();
  int result = -1;
  if (modemList_) {
    ModemEntryRec entry;
    if (modemList_->FindByName(GetModemName(), entry)) {
      modemList_->SelectModem(entry);
      modemList_->SetLink(port_.get(), sender_.get());
      result = modemList_->InitModem() ? 1 : 0;
    }
  } else {
    result = host_->InitNamedModem(GetModemName());
  }
  if (result < 0) {
    host_->MessageBox(
        "Error in locating the default modem.\n\nSee the Modem Configuration menu for the "
        "currently selected modem.",
        "Modem Identification", kIconError);
    StartPacketTimer();
    return false;
  }
  // Only a modem that answered its initialisation counts as identified.
  modemIdentified_ = result > 0;
  StartPacketTimer();
  return result > 0;
}

void C_LinkControl::ApplyDialHandover(int lineBits, long forcedBaud) {
  lineBitsAtOpen_ = lineBits & (kLinkCts | kLinkDsr | kLinkCarrier);
  if (forcedBaud > 0) baud_ = forcedBaud;
  modemConnected_ = true;
  host_->ShowAlert(17, 1, -1, std::string());
  StartPacketTimer();
}

void C_LinkControl::ArmIdleHangup(int minutes) {
  idleArmed_ = minutes > 0;
  idleMinutes_ = minutes > 0 ? minutes : -1;
  idleStartSec_ = -1;
}

void C_LinkControl::OnDutyCycleTimerTick() {
  if (dutyBusy_) return;
  dutyBusy_ = true;
  if (portOpen_ && port_ && port_->DeviceGone() && !blockingWait_) {
    // The receiver or its adapter is gone: the link closes as at exit, the operator sees it
    // off-line with an alert, and Poll Receiver Baud or the port dialog opens it again.
    DiagPrintf(100, 100, true, " Comm port device lost (read or write error, or hang-up).\n\n");
    if (modemConnected_) host_->CloseModemLink();
    if (portOpen_) CloseCommPort();
    host_->UpdatePortStatusPanel();
    host_->ShowAlert(0, 3, 30000,
                     "The comm port device is gone: the receiver or its\r\nadapter was "
                     "disconnected.  Select \"Poll Receiver Baud\"\r\nto open the port again.\r\n");
  }
  if (portOpen_) host_->UpdateLineStatus(false);
  host_->SetLinkMenus(modemConnected_);
  if (modemConnected_ && idleArmed_) {
    plat::CalendarTime c = plat::LocalTimeOf(plat::WallNow());
    long now = c.hour * 3600L + c.minute * 60L + c.second;
    if (idleStartSec_ == -1 || host_->TransferActive()) {
      idleStartSec_ = now;
    } else {
      long t = now < idleStartSec_ ? now + 86400 : now;
      if (t - idleStartSec_ > idleMinutes_ * 60L) {
        DiagPrintf(100, 100, true, "Disconnecting connection due to inactivity...\n");
        idleArmed_ = false;
        host_->CloseMainWindowNoQuestion();
      }
    }
  }
  host_->SetReceiverMenus(rcvrType_ ? rcvrType_ : GetLastRxrType());
  host_->RunDeferredCloses();
  dutyBusy_ = false;
}
