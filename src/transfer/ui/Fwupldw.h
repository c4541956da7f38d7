#pragma once
// The firmware upload window: reads the receiver's identity, port, networking state and
// free memory, validates the image of a chosen directory against its CRC list, uploads it
// through the ZModem transfer window, asks for the burn, sends it and waits for the answer,
// with the extra final stage of a networked receiver. The sequence steps on a 200 ms timer
// on the GUI thread; each step can also be called directly.
#include <cstdint>
#include <string>

#include "common/Utility.h"
#include "common/ui/Menudlg.h"
#include "link/Rxdecrecs.h"
#include "transfer/Fwupld.h"
#include "transfer/Fwupldseq.h"

class C_RcvrInMsgParser;
class C_RcvrMsgSender;
class C_SerialPort;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TZModemXferWin;
struct RcvrRequestTable;

// What the window needs of the main window: its link, polling, flags and the program's end.
class FwUpldHost {
 public:
  virtual ~FwUpldHost() = default;
  virtual RcvrRequestTable* Requests() { return nullptr; }
  virtual C_RcvrInMsgParser* Parser() { return nullptr; }
  virtual C_RcvrMsgSender* Sender() { return nullptr; }
  virtual C_SerialPort* Port() { return nullptr; }
  virtual int TurnTimeMs() { return 500; }
  virtual bool ModemLink() { return false; }
  // The configured line settings (the final stage drops the PC side to 9600 baud with them).
  virtual void LineFormat(int& parity, int& dataBits, int& stopBits) { parity = 0, dataBits = 8, stopBits = 0; }
  virtual void StopPacketTimer() {}
  virtual void StartPacketTimer() {}
  virtual bool PacketTimerBusy() { return false; }
  virtual void SetFirmwareUploadActive(bool) {}
  virtual void SetExitWithoutQuestion(bool) {}
  // Closes the main window (the receiver restarts with its new firmware).
  virtual void CloseMainWindow() {}
  // The upload has ended and the program is to end: no exit question.
  virtual void SetFirmwareUploadEnded() {}
  virtual TZModemXferWin* XferWin();
};
FwUpldHost& TheFwUpldHost();
void InstallFwUpldHost(FwUpldHost* host);

// The window renders the sequence (transfer/Fwupldseq.h): it shows what the sequence says,
// asks what it asks and forwards the operator's buttons and the replies.
// Takes the main menus while it shows; gives them, its requests and the packet polling back
// however it ends.
class TFirmwareUpldWin : public TMenuHoldDialog, private FwUpldSeqHost {
  Q_OBJECT
 public:
  explicit TFirmwareUpldWin(QWidget* parent = nullptr);
  ~TFirmwareUpldWin() override;

  void SetHost(FwUpldHost* h) { host_ = h; }
  FwUpldHost& Host() { return host_ ? *host_ : TheFwUpldHost(); }

  void OnFormShow();
  void OnBowseButtonClick();
  void OnUploadBtnClick();
  void OnConfigProtocolBtnClick();
  void OnCancelBtnClick();
  void OnStateTimeTick() { seq_.OnTimerTick(); }
  bool StepStateMachine() { return seq_.Step(); }
  void OnUploadState(int taskState) { seq_.OnUploadState(taskState); }
  // The directory picker's answer (also called by tests).
  void OnDirectoryChosen(bool chosen, const std::string& path);

  int State() const { return seq_.State(); }
  void SetState(int s) { seq_.SetState(s); }
  bool TimerOn() const;
  const std::string& FirmwareDir() const { return seq_.FirmwareDir(); }
  const std::string& StatusText() const { return status_; }
  unsigned StatusColour() const { return statusColour_; }
  const fwupld::FileNames& Names() const { return seq_.Names(); }
  std::uint32_t ImageCrc() const { return seq_.ImageCrc(); }
  bool Networked() const { return seq_.Networked(); }
  // The receiver's recording interval, from its INF reply; -1 until that reply arrived.
  double RecordInterval() const { return seq_.RecordInterval(); }

  QGroupBox *FirmDirGroupBox, *StatusGroupBox;
  QLineEdit *FirmDirectEdit, *RcvrVersEdit, *FileVersEdit, *FreeMemEdit, *StatusEdit;
  QLabel *RcvrVersLabel, *FileVersLabel, *FreeMemLabel, *StatusLabel;
  QPushButton *BrowseButton, *UploadBtn, *ConfigProtocolBtn, *CancelBtn;
  QTimer* StateTimer;

 protected:
  void OnOpening() override;
  void closeEvent(QCloseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  // FwUpldSeqHost
  bool PortActive() override;
  void Request(int msgId, bool report) override;
  void CancelRequest(int msgId) override;
  void CancelRequests() override;
  std::int64_t CopyRid(RidReplyRec& r) override;
  std::int64_t CopyGis(GisReplyRec& r) override;
  std::int64_t CopyLpc(LpcReplyRec& r) override;
  std::int64_t CopyInf(InfReplyRec& r) override;
  void RefreshReceiverType() override;
  int PortLetter() override;
  std::int64_t AckStamp() override;
  std::int64_t NakStamp() override;
  void SendFsh(std::uint32_t crc) override;
  void SendFilDeleteAll() override;
  void SendLpcOn() override;
  void SendIniReset() override;
  bool LinkOpen() override;
  int InputWaiting() override;
  void DrainInput() override;
  void LineTo9600() override;
  bool CarrierPresent() override;
  int TurnTimeMs() override { return Host().TurnTimeMs(); }
  bool ModemLink() override { return Host().ModemLink(); }
  void StopPolling() override { Host().StopPacketTimer(); }
  void StartPolling() override { Host().StartPacketTimer(); }
  void SetFirmwareUploadActive(bool on) override { Host().SetFirmwareUploadActive(on); }
  void EndProgram() override;
  void Alert(int slot, int ms, const std::string& text) override;
  void Box(const std::string& text, const std::string& title, Icon icon) override;
  bool AskYesNo(const std::string& text, const std::string& title, Icon icon) override;
  void TimedMessage(const std::string& text, const std::string& title) override;
  void HideTimedMessage() override;
  void BusyCursor(bool on) override;
  void ResetIdleTimer() override;
  void WaitInPlace(int ms) override { SleepMs(ms); }
  bool StartUpload(const ZmTransferParams& params, const std::string& localPath,
                   const std::string& remoteName) override;
  void SetUploadCounts(double bytes) override;
  void CloseTransferAfter(const std::string& message, int ms) override;
  void SetStatus(const std::string& s, unsigned colour) override;
  void EnableControls(bool on) override;
  void SetButtons(bool browse, bool upload, bool config, bool cancel) override;
  void ShowReceiver(const std::string& version, const std::string& freeMemory) override;
  void ShowFileVersion(const std::string& version) override;
  void SetWindowEnabled(bool on) override { setEnabled(on); }
  void Repaint() override { repaint(); }
  void StopTimer() override;
  void StartTimer() override;
  void CloseWindow() override;
  void OnFormClose();

  FwUpldHost* host_ = nullptr;
  C_FwUpldSeq seq_{*this};
  bool placed_ = false, controlsEnabled_ = true;
  std::string status_;
  unsigned statusColour_ = 0;
  bool closingItself_ = false;
};

extern TFirmwareUpldWin* FirmwareUpldWin;
