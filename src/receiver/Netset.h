#pragma once
// The receiver's network configuration without the window: read PRT, LPC and the ETHERNET=
// block, suspend the network features, send the EPC,NET sentences one per acknowledgement,
// optionally turn the features back on and restart the receiver's networking (after which
// the program ends), else read back and compare.
#include <cstdint>
#include <optional>
#include <string>

#include "common/Utility.h"
#include "link/Rxdecrecs.h"
#include "receiver/Setsess.h"

struct NetworkSettingsRec {
  int staticIp = 1;
  std::string ipAddress, gateway, network, broadcast;
  int hasDns2 = 0;
  std::string dns1, dns2, hostName, smtp, smtpServer;
};

// Four groups of 1-3 digits separated by dots, each 0..255, and nothing else.
bool IsValidIp(const std::string& text);
// Letters, digits, '-' and '.'; the empty name passes.
bool IsValidHostName(const std::string& text);
bool CompareSettings(const NetworkSettingsRec& a, const NetworkSettingsRec& b);

// What the network session asks of its window beyond the settings pattern.
class NetworkView : public SettingsView {
 public:
  virtual void ShowTitledMessage(const std::string& text, const std::string& /*caption*/) {
    ShowTimedMessage(text);
  }
  virtual void InfoBox(const std::string& /*text*/, const std::string& /*caption*/) {}
};

class C_NetworkSession : public C_SettingsSession {
 public:
  enum Field { kIp, kGateway, kSubnet, kBroadcast, kDns1, kDns2, kHost, kSmtp, kSmtpServer };

  static inline const char* kReadText = "Attempting to obtain current receiver network settings.\r\n";
  static inline const char* kTooMany =
      "Too many attempts to obtain receiver network settings.\n  Perhaps your unit is not "
      "network capable (iHLTV)\n";
  static inline const char* kPortFmt =
      "Receiver Network configuration must be done through receiver\n Ports A or B.  You are "
      "currently connected on Port %c.\n Please connect to receiver Ports A or B and try "
      "again.\n";
  static inline const char* kPortCaption = "ERROR: Network/Port Usage Conflict.";
  static inline const char* kNakText =
      "The receiver provided negative response(s) to network\n configuration settings.  Please "
      "re-enter them and try\n again.\n";
  static inline const char* kNakCaption = "Network Configuration Errors";
  static inline const char* kNoAckText =
      "Receiver did not acknowledge the network configuration.\r\nAttempting to reload receiver "
      "network settings.\r\n\r\nPlease Wait, then verify and send configuration again.";
  static inline const char* kNoAckCaption = "Network Configuration NAK Received";
  static inline const char* kCountdownFmt =
      "    Awaiting ACK/NAK on network RESTART command.    \r\n        Time remaining %.2lf "
      "seconds.\r\n";
  static inline const char* kCountdownCaption = "Waiting for RESTART Acknowledge";
  static inline const char* kRestartText =
      "After issuing the network restart command, this program must\n terminate.  Follow "
      "remaining receiver manual instructions to\n validate that the network configuration has "
      "completed successfully\n";
  static inline const char* kRestartCaption = "Network RESTART Command Sent to Receiver";
  static inline const char* kEntryCaption = "ERROR: Data Entry Error";

  NetworkSettingsRec current, sent;
  LpcReplyRec lpc{};
  EpcNetReplyRec epc{};
  bool restart = false;  // RestartCheckBox

  void SetNetworkView(NetworkView* v);
  void Start();
  // Every 200 ms: the read, the deferred close after a failed read, or one send step.
  void Tick();
  // Suspend pressed: LPC,OFF twice, then read again.
  void Suspend();
  // Leaving an edit: nullopt when stored, else the message to show.
  std::optional<std::string> SetField(Field f, std::string text);
  // Network features running: only Suspend, Send and Cancel are usable.
  bool FeaturesRunning() const { return lpc.on != 0; }
  bool ForceClosing() const { return forceClose_; }
  bool MustTerminate() const { return mustTerminate_; }
  bool Sending() const { return phase() == kSending; }
  void ForceClose();
  bool MayClose(bool mainClosing) override;
  void Release() override;
  int SendStepNow() const { return step_; }

 protected:
  std::vector<Request> Requests() override;
  void CopyReply(RcvrMsgId msgId) override;
  void Unpack() override;
  bool Compare() override { return CompareSettings(current, sent); }
  void TakeSent() override {
    sent = current;
    step_ = 0;
    waiting_ = false;
  }
  int StepCount() override { return 7; }
  void SendStep(int, C_RcvrMsgSender&) override {}
  void ReadTick() override;

 private:
  void SendTick();
  void Arm(int following, int allowanceMs);
  void VerifyStep();
  void StopSending();
  void CloseFromTick();

  NetworkView nullNet_;
  NetworkView* net_ = &nullNet_;
  bool forceClose_ = false;
  bool mustTerminate_ = false;
  bool verify_ = false;
  bool closeDue_ = false;
  bool waiting_ = false;
  int step_ = 0;
  int following_ = 0;
  std::int64_t ackStamp_ = 0, nakStamp_ = 0;
  IntervalTimerRec ackTimer_;
  double lastShown_ = -1.0;
};
