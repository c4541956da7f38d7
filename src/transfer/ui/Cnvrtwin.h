#pragma once
// The conversion status window: runs the launcher over a batch of downloaded U-files (the
// unpacker on each, then the converter when RINEX is chosen), one line of status and a
// Cancel button; the results go to the diagnostic log.
#include <vector>

#include "common/ui/Menudlg.h"
#include "transfer/Cnvrtlch.h"

class QLabel;
class QPushButton;
class QTimer;

// Takes its caller's input while the batch shows; gives it back however the window ends.
class TConvetFilesForm : public TMenuHoldDialog {
  Q_OBJECT
 public:
  explicit TConvetFilesForm(QWidget* parent = nullptr);
  ~TConvetFilesForm() override { DropHold(); }

  // Disables the caller, shows the window and starts the batch.
  void Start(QWidget* caller, const std::vector<ConversionJobRec>& jobs, const ConvLauncherOptions& options,
             C_PostCmdMgr* postMgr);
  void OnConvertFilesTimerTick();
  void OnCancelBtnClick();

  bool Busy() const { return launcher_.busy; }
  bool Completed() const { return launcher_.completed; }
  bool StepFailed() const { return launcher_.stepFailed; }
  bool DeferredClose() const { return deferredClose_; }
  // The application was restored: a deferred close goes ahead.
  void CompleteDeferredClose();
  C_ConvLauncher& Launcher() { return launcher_; }

  QLabel* StatusLabel;
  QLabel* WaitLabel;
  QPushButton* CancelBtn;
  QTimer* ConvertFilesTimer;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override { close(); }

 private:
  C_ConvLauncher launcher_;
  bool deferredClose_ = false;
  bool placed_ = false;
};

extern TConvetFilesForm* ConvetFilesForm;
