#pragma once
// The receiver files window: the receiver's file list, its memory use, and the operator's
// (or a command-line job's) downloads, conversions, post-download commands and deletes.
// The working part is C_RcvrFilesSeq (transfer/Rfileseq.h); the main window's link and job
// reach it through RcvrFilesMainSide.
#include <QPoint>
#include <functional>
#include <string>

#include "common/ui/Menudlg.h"
#include "transfer/Rfileseq.h"

class C_SerialPort;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QTableWidget;
class QTimer;
class QFrame;
class QWidget;

// What the window needs of the main window (installed by it).
class RcvrFilesMainSide {
 public:
  virtual ~RcvrFilesMainSide() = default;
  virtual bool PortOpen() = 0;
  virtual C_SerialPort* Port() = 0;
  // The handler's second value: 1 received, 0 failed, -1 withdrawn (polling stopped or
  // started again).
  virtual void Request(const void* owner, int msgId, long param, std::function<void(int, int)> handler) = 0;
  virtual void CancelRequests(const void* owner) = 0;
  virtual void SendZdaQuery() = 0;
  virtual std::int64_t CopyGis(GisReplyRec& r) = 0;
  virtual std::int64_t CopyFif(FifReplyRec& r) = 0;
  virtual std::int64_t CopyFrm(FrmReplyRec& r) = 0;
  virtual void SendFilDelete(int n) = 0;
  virtual void SendFilClose() = 0;
  virtual void SendFilDeleteAll() = 0;
  virtual std::int64_t AckStamp() = 0;
  virtual int FilBusy() = 0;
  virtual std::int64_t FilStamp() = 0;
  virtual int TurnTimeMs() = 0;
  virtual void StopPolling() = 0;
  virtual void StartPolling() = 0;
  virtual bool PollingBusy() = 0;
  virtual void Diag(int level, const std::string& text) = 0;
  virtual bool JobRunning() = 0;
  virtual RcvrFilesJob JobOptions() = 0;
  virtual void ClearJobOptions() = 0;
  virtual void FailJob() = 0;
  // The main window's receiver-file-download-active flag (its exit question, the modem
  // link's inactivity hang-up and the dialogs that must not change the link read it).
  virtual void SetDownloadActive(bool /*on*/) {}
  virtual bool DownloadActive() { return false; }
  virtual void NothingToDownload() {}
  virtual void ProcessingFailed() { FailJob(); }
  virtual void ContinueJob() = 0;
  virtual void FilesWindowClosed(bool closed) = 0;
  // RINEX Config.: the RINEX site table window, told that `opener` opened it, is shown.
  // False when the program has no such window.
  virtual bool OpenRinexSiteTable(QWidget* /*opener*/) { return false; }
};
void InstallRcvrFilesMainSide(RcvrFilesMainSide* side);
// A command-line job runs (the main side says so).
bool RcvrFilesJobRunning();
// A receiver-file download runs (the main window's flag).
bool RcvrFileDownloadActive();
// The main window's status-polling-allowed flag: the status windows skip their periodic
// requests while it is off. The receiver files window holds it off while it shows; the
// firmware upload window sets it when it ends.
void InstallStatusPollingSwitch(std::function<void(bool on)> set);
void SetStatusPollingAllowed(bool on);

// Takes the main menus and status polling while it shows; gives them, its requests and the
// packet polling back however it ends.
class TRcvrFilesWin : public TMenuHoldDialog, private RcvrFilesHost {
  Q_OBJECT
 public:
  explicit TRcvrFilesWin(QWidget* parent = nullptr);
  ~TRcvrFilesWin() override { DropHold(); }

  void OnFormShow();
  void OnStateTimeTick();
  void OnAutoTerminationTimerTick();
  void OnDownloadBtnClick();
  void OnDnldDeletBtnClick();
  void OnDeleteBtnClick();
  void OnCancelBtnClick();
  void FileListGridClick(int row);
  void OnAutoDecompCheckBoxClick();
  void OnToRinexCheckBoxClick();
  void OnPostCmndsCheckBoxClick();
  void OnRINEXCnfgButtonClick();
  void OnSelectAllMenuItemClick();
  void OnDeselectAllMenuItemClick();
  void OnOutputPathMenuItemClick();
  void OnEditPstDnldCmdsMenuItemClick();
  void OnShowMemoryMapMenuItemClick();
  void OnEditMemoryWarningSizeMenuItemClick();
  // Mouse moves over the warning label (global position) and over the rest of the window.
  void OnRcvrInfoPanelMouseMove(const QPoint& globalPos);
  void OnFormMouseMove(const QPoint& pos);
  void OnDeleteNonUFilesMenuItemClick();
  void OnCloseActiveFileMenuItemClick();
  void EditRNameMenuItemClick();

  C_RcvrFilesSeq& Sequence() { return seq_; }
  const MemoryFigures& Memory() const { return mem_; }

  QGroupBox* FilesGroupBox{};
  QCheckBox *FileStartTimeCkBox{}, *AutoDecompCheckBox{}, *ToRinexCheckBox{}, *PostCmndsCheckBox{};
  QPushButton *RINEXCnfgButton{}, *DownloadBtn{}, *DeleteBtn{}, *DnldDeletBtn{}, *CancelBtn{};
  QTableWidget* FileListGrid{};
  QFrame* FileStatsPanel{};
  QLabel *RcvrInfoPanel{}, *TotMemLabel{}, *TotMemPanel{}, *AvailMemLabel{}, *AvailMemPanel{},
      *AvailMemPPanel{};
  QFrame* WarnPanel{};
  QLabel* WarningLabel{};
  QMenu* EditNamePopupMenu{};
  QMenu* UnusedMemPopupMenu{};
  QAction* EditMemoryWarningSizeMenuItem{};
  QAction *EditRNameMenuItem{}, *SelectAllMenuItem{}, *DeselectAllMenuItem{}, *OutputPathMenuItem{},
      *EditPstDnldCmdsMenuItem{}, *ShowMemoryMapMenuItem{}, *DeleteNonUFilesMenuItem{},
      *CloseActiveFileMenuItem{};
  QTimer *StateTimer{}, *AutoTerminationTimer{};

 protected:
  void OnOpening() override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override { close(); }
  void mouseMoveEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // RcvrFilesHost
  bool PortOpen() override;
  void Request(int msgId, long param) override;
  void SendZdaQuery() override;
  std::int64_t CopyGis(GisReplyRec& r) override;
  std::int64_t CopyFif(FifReplyRec& r) override;
  std::int64_t CopyFrm(FrmReplyRec& r) override;
  void SendFilDelete(int n) override;
  void SendFilClose() override;
  void SendFilDeleteAll() override;
  std::int64_t AckStamp() override;
  int FilBusy() override;
  std::int64_t FilStamp() override;
  int TurnTimeMs() override;
  void StopPolling() override;
  void StartPolling() override;
  void DrainInput() override;
  void Alert(int slot, int level, int ms, const std::string& text) override;
  void Diag(int level, const std::string& text) override;
  void ErrorBox(const std::string& text, const std::string& caption) override;
  void TimedMessage(const std::string& text, const std::string& caption) override;
  void HideTimedMessage() override;
  void ResetIdleTimer() override;
  void SetDownloadActive(bool on) override;
  void WaitInPlace(int ms) override;
  bool JobRunning() override;
  void EnableControls(bool on) override;
  void TableLoaded() override;
  void RedrawRows() override;
  void StopTimer() override;
  void StartTimer() override;
  void BusyCursor(bool on) override;
  bool Decompress() override;
  bool ToRinex() override;
  bool PostCommands() override;
  std::string OutputPath() override;
  void SetNameContext(int file) override;
  bool StartTransfer(const std::string& remote, const std::string& local, bool allowGrowth) override;
  bool StartNextFile(const std::string& remote, const std::string& local, bool allowGrowth) override;
  void SetTransferCounts(double batchBytes, double fileBytes, long total, long current) override;
  void CloseTransferAfter(const std::string& message) override;
  void HideTransferWindow() override;
  void StartConversion(const std::vector<int>& files) override;
  bool ConversionBusy() override;
  bool ConversionCompleted() override;
  bool ConversionFailed() override;
  bool ConversionRefused() override { return conversionRefused_; }
  int PostCommandCount() override;
  bool RunnerRunning() override;
  bool RunnerAbnormal() override;
  void ClearRunnerAbnormal() override;
  bool RunnerFailed() override;
  void StartRunner(int file, int total, int current) override;
  void JobNow(int& week, double& seconds) override;
  void ClearJobOptions() override;
  void FailJob() override;
  void NothingToDownload() override;
  void ProcessingFailed() override;
  bool DownloadPreChecks(bool thenDelete) override;
  void EndJob() override;
  void CloseWindow() override;

  bool Ask(const std::string& text, const std::string& caption);
  bool CheckRinexNamesOk();
  bool CheckDiskSpaceOk();
  void UpdateActionButtons();
  void CheckOutputOnSelect(int file);
  bool ProgramPresent(const char* name);
  void StartFromButton(bool thenDelete);
  // Port lost (and no job to finish): the reason in the alert, the window closed.
  bool ClosedOnLostPort();
  // The accounting against the warning size: the yellow warning and its menu item.
  void ShowMemoryWarning();

  C_RcvrFilesSeq seq_{*this};
  MemoryFigures mem_;
  bool memMapRefresh_ = true;
  QPoint lastMouse_{-1, -1};
  bool controlsEnabled_ = true;
  bool conversionRefused_ = false;  // the settings asked for a conversion whose program is missing
  bool placed_ = false;
  bool busyCursor_ = false;
};

extern TRcvrFilesWin* RcvrFilesWin;
