#pragma once
// The firmware upload window: reads the receiver's identity, port, networking state and
// free memory, validates the image of a chosen directory against its CRC list, uploads it
// through the ZModem transfer window, asks for the burn, sends it and waits for the answer,
// with the extra final stage of a networked receiver. A state machine on a 200 ms timer on
// the GUI thread; each step can also be called directly.
#include <QDialog>
#include <cstdint>
#include <string>

#include "common/Utility.h"
#include "link/Rxdecrecs.h"
#include "link/Rxreplies.h"
#include "transfer/Fwupld.h"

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

class TFirmwareUpldWin : public QDialog {
  Q_OBJECT
 public:
  explicit TFirmwareUpldWin(QWidget* parent = nullptr);
  ~TFirmwareUpldWin() override;

  void SetHost(FwUpldHost* h) { host_ = h; }
  FwUpldHost& Host() { return host_ ? *host_ : TheFwUpldHost(); }

  void OnFormShow();
  void OnFormClose();
  void OnBowseButtonClick();
  void OnUploadBtnClick();
  void OnConfigProtocolBtnClick();
  void OnCancelBtnClick();
  void OnStateTimeTick();
  bool StepStateMachine();
  void OnUploadState(int taskState);
  // The directory picker's answer (also called by tests).
  void OnDirectoryChosen(bool chosen, const std::string& path);

  int State() const { return state_; }
  void SetState(int s) { state_ = s; }
  bool TimerOn() const;
  const std::string& FirmwareDir() const { return firmDir_; }
  const std::string& StatusText() const { return status_; }
  unsigned StatusColour() const { return statusColour_; }
  const fwupld::FileNames& Names() const { return names_; }
  std::uint32_t ImageCrc() const { return image_.crc; }
  bool Networked() const { return lpcFlag_ == 1 && lpc_.on == 1; }
  // The receiver's recording interval, from its INF reply; -1 until that reply arrived.
  double RecordInterval() const { return infStamp_ >= 0 ? inf_.recordInterval : -1.0; }

  QGroupBox *FirmDirGroupBox, *StatusGroupBox;
  QLineEdit *FirmDirectEdit, *RcvrVersEdit, *FileVersEdit, *FreeMemEdit, *StatusEdit;
  QLabel *RcvrVersLabel, *FileVersLabel, *FreeMemLabel, *StatusLabel;
  QPushButton *BrowseButton, *UploadBtn, *ConfigProtocolBtn, *CancelBtn;
  QTimer* StateTimer;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void done(int r) override;

 private:
  void SetStatus(const std::string& s, unsigned colour);
  void EnableControls(bool on);
  void ButtonsForCancelOnly();
  void SetButtons(bool on);
  void HideTimedMessage();
  void Alert(int slot, int ms, const std::string& text);
  void RestartPolling() { Host().StartPacketTimer(); }
  void DeleteUploaded();
  void DrainLink(int maxMs);
  void EndProgram();
  bool NewAck();
  bool NewNak();
  void SaveStamps();
  void Question(const char* text, const char* title, bool* yes);
  bool StepState0();
  bool StepState1();
  void StepState4();
  bool StepState6();
  void StepState8();
  void StepState10();
  void StepState11();
  void StepState13();
  void FinalStageFailure();
  void FinalStageDone();

  FwUpldHost* host_ = nullptr;
  int state_ = 12;
  bool inTick_ = false, placed_ = false, waitNet_ = true, controlsEnabled_ = true;
  GisReplyRec gis_{};
  RidReplyRec rid_{};
  LpcReplyRec lpc_{};
  InfReplyRec inf_{};
  std::int64_t gisStamp_ = -1, ridStamp_ = -1, infStamp_ = -1;
  int lpcFlag_ = -1, prtFlag_ = -1;
  std::string firmDir_;
  fwupld::FileNames names_;
  fwupld::ImageInfo image_;
  std::string imagePath_;
  std::int64_t ackSeen_ = -1, nakSeen_ = -1;
  IntervalTimerRec replyInterval_{}, burnInterval_{}, stageInterval_{}, stepInterval_{}, overallInterval_{};
  int netStage_ = 0, burnResult_ = 0, finalStep_ = 0, tries_ = 0;
  bool uploadCompleted_ = false, cleanupAsked_ = false, verdictTaken_ = false;
  std::string status_;
  unsigned statusColour_ = 0;
  bool closed_ = true;
};

extern TFirmwareUpldWin* FirmwareUpldWin;
