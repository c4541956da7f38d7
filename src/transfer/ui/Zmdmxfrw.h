#pragma once
// The ZModem transfer window: every ZModem transfer of Tolvamir runs through it (receiver
// file downloads, firmware upload). The owner stops the main window's packet polling, calls
// StartTransfer and StartNextFile for each further file of a batch, learns the end of each
// file through its task-state callback (on the GUI thread, only when the state changes) and
// ends with CloseAfter. The working part is C_ZmXferSession (transfer/Zmdmxfer.h).
#include "common/ui/Menudlg.h"
#include <QDialog>
#include <array>
#include <string>

#include "transfer/Zmdmxfer.h"

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;

class TZModemXferWin : public QDialog {
  Q_OBJECT
 public:
  explicit TZModemXferWin(QWidget* parent = nullptr);
  ~TZModemXferWin() override;

  // direction 1 download, 0 upload; colour 0xRRGGBB of the direction and file name labels.
  bool StartTransfer(int direction, const std::string& caption, ZmTaskStateCallback callback,
                     C_SerialPort* port, const ZmTransferParams& params, bool skipReplyWait,
                     bool allowGrowth, const std::string& localPath,
                     const std::string& remoteName, unsigned colour);
  bool StartNextFile(const std::string& remoteName, const std::string& localPath,
                     bool skipReplyWait, bool allowGrowth);
  void SetBatchTotalBytes(double total) { session_.SetBatchTotalBytes(total); }
  void SetFileBytes(double bytes) { session_.SetFileBytes(bytes); }
  void SetFileCounter(long total, long current) { session_.SetFileCounter(total, current); }
  void CloseAfter(const std::string& message, int ms);
  void CloseNow();

  // Handlers (timers and buttons), public so that tests can call them.
  void OnFormShow();
  void OnZModemAckWaitTimerTick();
  void OnDisplayUpdateTimerTick();
  void OnCancelXferTimerTick();
  void OnWaitCloseTimerTick();
  void OnCancelBtnClick();
  void UpdateDisplay();

  C_ZmXferSession& Session() { return session_; }

  QFrame* XferPanel;
  QLabel *FileProgLabel, *FilePcntLabel, *TotProgLabel, *BatchPcntLabel;
  QFrame *FilePcntShape, *FilePcntTotBevel, *FilePcntCompBevel;
  QFrame *BatchPcntShape, *BatchPcntTotBevel, *BatchPcntCompBevel;
  QGroupBox* ProgGroupBox;
  QLabel *PCImage, *RcvrImage, *LogoImage;
  QFrame* FlashPanel;
  std::array<QLabel*, 6> FlshImage{};
  QLabel *DirectionLabel, *FileNameLabel, *CurrFileBytesLabel, *CurrFileBytesSLabel,
      *FileNumLabel, *FileCountLabel, *CorrectionsLabel, *CorrCntLabel, *RawBytesLabel,
      *RawBCntLabel, *RawByteRateLabel, *RawBCntRateLabel, *FileBytesLabel, *FileBCntLabel,
      *DataByteRateLabel, *FileBCntRateLabel, *FileTimeLabel, *FileTimeSLabel,
      *BatchTimeLabel, *BatchTimeSLabel, *StatusLabel, *StatusSLabel;
  QPushButton* CancelBtn;
  QTimer *ZModemAckWaitTimer, *DisplayUpdateTimer, *CancelXferTimer, *WaitCloseTimer;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  winutil::OpeningWatch opening_;  // a restore of the minimised program is no opening
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void SyncTimers();
  void ApplyColour();
  C_ZmXferSession session_;
  bool applying_ = false;
};

extern TZModemXferWin* ZModemXferWin;
