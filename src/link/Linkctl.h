#pragma once
// The main window's direct link to the receiver, without the window: opening and closing
// the port, detecting the receiver and its speed, identifying a modem on the port, the one
// receive loop (the 200 ms packet timer) and the 200 ms duty-cycle timer. The window
// drives the two timer handlers from its timers and answers the seams of LinkControlHost.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "common/Utility.h"
#include "link/Modemmgr.h"
#include "link/Msg_send.h"
#include "link/Msgparser.h"
#include "link/Rxmsgmgr.h"
#include "link/Serport.h"

// Icons of LinkControlHost::MessageBox.
enum LinkIcon { kIconError = 0, kIconExclamation = 1 };

// What link control needs of the main window. Every seam has a harmless default.
class LinkControlHost {
 public:
  virtual ~LinkControlHost() = default;
  virtual void ShowAlert(int /*slot*/, int /*level*/, int /*durationMs*/, const std::string&) {}
  // System-modal message box.
  virtual void MessageBox(const std::string& /*text*/, const std::string& /*caption*/,
                          int /*icon*/) {}
  // Yes/No, exclamation icon, system modal; true for Yes.
  virtual bool AskYesNo(const std::string& /*text*/, const std::string& /*caption*/) {
    return false;
  }
  virtual void ShowTimedMessage(const std::string& /*text*/, const std::string& /*title*/) {}
  virtual void CloseTimedMessage() {}
  virtual void UpdatePortStatusPanel() {}
  virtual void UpdateLineStatus(bool /*forceOffline*/) {}
  virtual void CloseMainWindow() {}
  // Ends the program without the exit question (inactivity hang-up).
  virtual void CloseMainWindowNoQuestion() {}
  virtual void DisableMenus() {}
  virtual void OpenPhoneListWindow() {}
  virtual bool DialerWindowVisible() { return false; }
  // Closes a modem link (the dialer's CloseCommLink); the default closes the port.
  virtual void CloseModemLink() {}
  // The modem side of modem identification: finds the modem entry named modemName, makes
  // it current and sends its initialisation. -1 no such entry, 0 initialisation failed,
  // 1 the modem answered.
  virtual int InitNamedModem(const std::string& /*modemName*/) { return -1; }
  // Packet timer started (true) or stopped (false); the window's timer follows.
  virtual void PacketTimerChanged(bool /*running*/) {}
  // Duty cycle: link menu items (modem link or not), receiver menus, deferred closes.
  virtual void SetLinkMenus(bool /*modemLink*/) {}
  virtual void SetReceiverMenus(int /*rcvrType*/) {}
  virtual void RunDeferredCloses() {}
  // A receiver-file download or firmware upload is running (keeps a modem link awake).
  virtual bool TransferActive() { return false; }
  // Called between the steps of the waits that block the GUI thread (detection, baud poll),
  // so that the window and the "please wait" notice stay painted.
  virtual void KeepPainted() {}
};

class C_LinkControl : public RcvrLinkHost {
 public:
  explicit C_LinkControl(LinkControlHost* host, CommPortFactory factory = {});
  ~C_LinkControl() override;

  // Opens the direct link from the PORT settings; see the texts of the failure boxes.
  bool OpenCommPort(bool autoDetect);
  // The dialer's side of opening a modem link: the port with the phone entry's line
  // parameters and the modem entry's turn-around time; no identification, no message box
  // (false with the reason in LastOpenError). The dialer then reports and connects.
  bool OpenLinkForDialer(int portIndex, long baud, int parity, int dataBits, int stopBits,
                         int turnTimeMs);
  const std::string& LastOpenError() const { return lastOpenError_; }
  void CloseCommPort();
  void StopPacketTimer();
  void StartPacketTimer();
  bool PollReceiverBaud(bool askToChange, long& baud, char& portLetter);
  bool IdentifyModem();
  void OnPacketTimerTick();
  void OnDutyCycleTimerTick();
  void ResetIdleTimer() { idleStartSec_ = -1; }
  // The dialer arms the inactivity hang-up with the phone entry's minutes (above 0).
  void ArmIdleHangup(int minutes);
  void SetModemConnected(bool on) { modemConnected_ = on; }
  // The modem list that modem identification looks the default modem up in (without one,
  // the host's InitNamedModem answers).
  void SetModemList(C_ModemListMgr* modems) { modemList_ = modems; }

  // Link state.
  bool IsPortOpen() const { return portOpen_; }
  bool IsModemConnected() const { return modemConnected_; }
  bool IsModemIdentified() const { return modemIdentified_; }
  bool IsPacketTimerRunning() const { return packetTimerRunning_; }
  bool PacketTimerBusy() const { return packetTimerBusy_.load(); }
  bool ReceiverPresent() const { return receiverPresent_; }
  // A baud poll is under way (its waits let the window paint; nothing may close the link).
  bool InBlockingWait() const { return blockingWait_; }
  // The line set recorded when the link opened (CTS, DSR; RLSD once a modem connected): the
  // set the line watch compares the lines with.
  int LineBitsAtOpen() const { return lineBitsAtOpen_; }
  // The dialer's connection: the lines it read at the connection become the recorded set,
  // a forced link speed becomes the link's speed, the modem link is up, the alerts are
  // closed and packet polling takes the line back.
  void ApplyDialHandover(int lineBits, long forcedBaud);
  RcvrRequestTable& Requests() { return table_; }

  // RcvrLinkHost
  C_SerialPort* LinkPort() override { return port_.get(); }
  C_RcvrMsgSender* LinkSender() override { return sender_.get(); }
  C_RcvrInMsgParser* LinkParser() override { return parser_.get(); }
  int MainRcvrType() override { return rcvrType_; }
  void SetMainRcvrType(int type) override { rcvrType_ = type; }
  int TurnTimeMs() override { return turnTimeMs_; }
  void ShowAlert(int slot, int level, int durationMs, const std::string& text) override {
    host_->ShowAlert(slot, level, durationMs, text);
  }

 private:
  void DeleteLinkObjects();
  bool OpenLinkObjects(int portIndex, long baud, int parity, int dataBits, int stopBits,
                       int turnTimeMs);
  bool HandshakeInputOff();
  void WaitTransmitted(int maxMs);

  LinkControlHost* host_;
  LinkControlHost defaultHost_;
  CommPortFactory factory_;
  std::unique_ptr<C_SerialPort> port_;
  std::unique_ptr<C_RcvrMsgSender> sender_;
  std::unique_ptr<C_RcvrInMsgParser> parser_;
  RcvrRequestTable table_;

  bool portOpen_ = false;
  bool modemConnected_ = false;
  bool modemIdentified_ = false;
  int portIndex_ = 0;
  long baud_ = 9600;
  int parity_ = 0;
  int dataBits_ = 8;
  int stopBits_ = 0;
  int useRtsCts_ = 1;
  int useDtrDsr_ = 0;
  int turnTimeMs_ = 0;
  int rcvrType_ = 0;
  int lineBitsAtOpen_ = 0;
  bool receiverPresent_ = false;
  bool packetTimerRunning_ = false;
  std::atomic<bool> packetTimerBusy_{false};
  bool dutyBusy_ = false;
  bool blockingWait_ = false;
  std::string lastOpenError_;
  C_ModemListMgr* modemList_ = nullptr;
  IntervalTimerRec idRetryWatch_;
  IntervalTimerRec detectWindow_;
  bool idleArmed_ = false;
  int idleMinutes_ = -1;
  long idleStartSec_ = -1;
};
