#pragma once
// The firmware upload's sequence without the window: the receiver query, the validation of
// the chosen directory, the upload through the transfer window, the burn question, the burn
// and its answer, and the final stage of a networked receiver. The window implements
// FwUpldSeqHost, shows what the sequence says and steps it from its 200 ms timer; time comes
// from the platform clock.
#include <cstdint>
#include <string>
#include <vector>

#include "common/Utility.h"
#include "link/Rxdecrecs.h"
#include "link/Rxreplies.h"
#include "transfer/Fwupld.h"

class FwUpldSeqHost {
 public:
  virtual ~FwUpldSeqHost() = default;
  enum Icon { kError, kWarning, kInformation, kQuestion };
  // ---- receiver link ----
  virtual bool PortActive() = 0;  // a reply parser and its request table
  // RID (8), PRT (10), LPC (20), GIS (18), INF: the answers come back by OnRcvrReply.
  virtual void Request(int msgId, bool report) = 0;
  virtual void CancelRequest(int msgId) = 0;
  virtual void CancelRequests() = 0;
  virtual std::int64_t CopyRid(RidReplyRec& r) = 0;
  virtual std::int64_t CopyGis(GisReplyRec& r) = 0;
  virtual std::int64_t CopyLpc(LpcReplyRec& r) = 0;
  virtual std::int64_t CopyInf(InfReplyRec& r) = 0;
  virtual void RefreshReceiverType() = 0;
  virtual int PortLetter() = 0;  // the receiver port the PC is on, -1 unknown
  virtual std::int64_t AckStamp() = 0;
  virtual std::int64_t NakStamp() = 0;
  virtual void SendFsh(std::uint32_t crc) = 0;
  virtual void SendFilDeleteAll() = 0;
  virtual void SendLpcOn() = 0;
  virtual void SendIniReset() = 0;
  virtual bool LinkOpen() = 0;      // a port to talk on
  virtual int InputWaiting() = 0;   // bytes the port holds
  virtual void DrainInput() = 0;
  virtual void LineTo9600() = 0;    // the configured format at 9600 baud
  virtual bool CarrierPresent() = 0;
  virtual int TurnTimeMs() = 0;
  virtual bool ModemLink() = 0;
  virtual void StopPolling() = 0;
  virtual void StartPolling() = 0;
  // ---- main window ----
  virtual void SetFirmwareUploadActive(bool on) = 0;
  virtual void EndProgram() = 0;  // the receiver restarts: the program ends without a question
  virtual void Alert(int slot, int ms, const std::string& text) = 0;
  virtual void Box(const std::string& text, const std::string& title, Icon icon) = 0;
  virtual bool AskYesNo(const std::string& text, const std::string& title, Icon icon) = 0;
  virtual void TimedMessage(const std::string& text, const std::string& title) = 0;
  virtual void HideTimedMessage() = 0;
  virtual void BusyCursor(bool on) = 0;
  virtual void ResetIdleTimer() = 0;
  virtual void WaitInPlace(int ms) = 0;
  // ---- transfer window ----
  virtual bool StartUpload(const ZmTransferParams& params, const std::string& localPath,
                           const std::string& remoteName) = 0;
  virtual void SetUploadCounts(double bytes) = 0;
  virtual void CloseTransferAfter(const std::string& message, int ms) = 0;
  // ---- the window ----
  virtual void SetStatus(const std::string& text, unsigned colour) = 0;
  virtual void EnableControls(bool on) = 0;
  // Browse, Start Upload, Config Protocol, Cancel.
  virtual void SetButtons(bool browse, bool upload, bool config, bool cancel) = 0;
  virtual void ShowReceiver(const std::string& version, const std::string& freeMemory) = 0;
  virtual void ShowFileVersion(const std::string& version) = 0;
  virtual void SetWindowEnabled(bool on) = 0;
  virtual void Repaint() = 0;
  virtual void StopTimer() = 0;
  virtual void StartTimer() = 0;
  virtual void CloseWindow() = 0;
};

class C_FwUpldSeq {
 public:
  static constexpr unsigned kBlack = 0x000000, kOlive = 0x808000, kRed = 0xFF0000;

  explicit C_FwUpldSeq(FwUpldSeqHost& host) : h_(host) {}

  // Window shown: the receiver's data forgotten, the file names for its identity code; the
  // query starts at the next step.
  void Reset(const std::string& identityCode);
  // One step; false stops the timer (the window stays open).
  bool Step();
  void OnTimerTick();
  // withdrawn: polling stopped or started again (not a failure of the receiver).
  void OnRcvrReply(int msgId, bool ok, bool withdrawn = false);
  void OnUploadState(int taskState);

  // Operator actions.
  void BeginBrowse() { state_ = 12; }
  void OnDirectoryChosen(bool chosen, const std::string& path);
  // Start Upload; false when the operator kept the window as it was.
  bool BeginUpload();
  // Cancel, or the window's close: nothing runs on.
  void Stop();

  int State() const { return state_; }
  void SetState(int s) { state_ = s; }
  void SetFirmwareDir(const std::string& d) { firmDir_ = d; }
  const std::string& FirmwareDir() const { return firmDir_; }
  const fwupld::FileNames& Names() const { return names_; }
  std::uint32_t ImageCrc() const { return image_.crc; }
  bool Networked() const { return lpcFlag_ == 1 && lpc_.on == 1; }
  double RecordInterval() const { return infStamp_ >= 0 ? inf_.recordInterval : -1.0; }
  bool UploadCompleted() const { return uploadCompleted_; }

 private:
  bool StepQuery();
  bool StepWaitReplies();
  void StepShowReceiver();
  void StepValidate();
  bool StepStartUpload();
  void StepBurnQuestion();
  void StepBurn();
  void StepBurnWait();
  void StepFinalStage();
  void StepPartial();
  void Fail(const std::string& status);
  void ButtonsForCancelOnly() { h_.SetButtons(false, false, false, true); }
  void DrainLink(int maxMs);
  void Finish();
  bool NewAck() const;
  bool NewNak() const;
  void SaveStamps();
  void FinalStageFailure();
  void FinalStageDone();

  FwUpldSeqHost& h_;
  int state_ = 12;
  bool inTick_ = false, waitNet_ = true;
  GisReplyRec gis_{};
  RidReplyRec rid_{};
  LpcReplyRec lpc_{};
  InfReplyRec inf_{};
  std::int64_t gisStamp_ = -1, ridStamp_ = -1, infStamp_ = -1;
  std::vector<int> askAgain_;  // queries of the receiver's memory whose requests were withdrawn
  int lpcFlag_ = -1, prtFlag_ = -1;
  std::string firmDir_;
  fwupld::FileNames names_;
  fwupld::ImageInfo image_;
  std::string imagePath_;
  std::int64_t ackSeen_ = -1, nakSeen_ = -1;
  IntervalTimerRec replyInterval_{}, burnInterval_{}, stageInterval_{}, stepInterval_{}, overallInterval_{};
  int netStage_ = 0, burnResult_ = 0, finalStep_ = 0, tries_ = 0;
  bool uploadCompleted_ = false, cleanupAsked_ = false, verdictTaken_ = false;
};
