#pragma once
// The conversion status window of the processing cycle (one U-file at a time) and the
// post-convert command summary window, each a face over its Qt-free engine.
#include <memory>

#include "batch/Drelkpost.h"
#include "common/ui/Menudlg.h"

class QLabel;
class QPushButton;
class QTimer;

namespace drelk {

class TMainfrm;

class TConvetFilesForm : public TMenuHoldDialog, public IConversion {
  Q_OBJECT
 public:
  TConvetFilesForm(TMainfrm* main, C_PostCnvtMgr* postMgr);
  void Start(const ConversionJob& job) override;
  void Show() override;
  void Hide() override { hide(); }
  bool IsVisible() const override { return isVisible(); }
  bool Busy() const override { return engine_->Busy(); }
  bool Success() const override { return engine_->Success(); }
  bool Cancelled() const override { return engine_->Cancelled(); }
  bool Error() const override { return engine_->Error(); }
  std::string FailureReason() const override { return engine_->FailureReason(); }
  ConvFault Fault() const override { return engine_->Fault(); }
  std::vector<std::string> Warnings() const override { return engine_->Warnings(); }
  bool ChildKilledBySignal() const override { return engine_->ChildKilledBySignal(); }
  void OnConvertFilesTimerTick();
  void OnCancelBtnClick();
  C_DrelkConversion& Engine() { return *engine_; }
  QLabel* StatusLabel;
  QLabel* WaitLabel;
  QPushButton* CancelBtn;
  QTimer* ConvertFilesTimer;

 protected:
  void closeEvent(QCloseEvent* e) override;
  // Escape ends the window as its close box does.
  void reject() override { close(); }

 private:
  // The main window is disabled from the start of a conversion until this window ends,
  // however it ends.
  void HoldMainWindow();
  TMainfrm* main_;
  std::unique_ptr<C_DrelkConversion> engine_;
};

class TPostCnvtCmdSumWin : public TMenuHoldDialog, public IPostRunner {
  Q_OBJECT
 public:
  TPostCnvtCmdSumWin(TMainfrm* main, C_PostCnvtMgr& mgr);
  bool Running() const override { return engine_->Running(); }
  bool AbnormalEnd() const override { return engine_->AbnormalEnd(); }
  bool Cancelled() const override { return engine_->Cancelled(); }
  void SetRunning(bool on) override { engine_->SetRunning(on); }
  void SetAbnormalEnd(bool on) override { engine_->SetAbnormalEnd(on); }
  void SetFileSets(int total, int current) override { engine_->SetFileSets(total, current); }
  void Show() override;
  void ProcStateTimerTick();
  void OnCancelBtnClick();
  void RefreshStatus();
  QLabel* CurrFileSetPanel;
  QLabel* TotalFileSetPanel;
  QLabel* TotCmdPanel;
  QLabel* StatePanel;
  QLabel* CurrCmdPanel;
  QLabel* CurrCmdEnabledPanel;
  QLabel* CmdTextMemo;
  QPushButton* CancelBtn;
  QTimer* ProcStateTimer;

 protected:
  void closeEvent(QCloseEvent* e) override;
  // Escape ends the window as its close box does: refused during a run.
  void reject() override { close(); }

 private:
  void Finish();
  TMainfrm* main_;
  C_PostCnvtMgr& mgr_;
  std::unique_ptr<C_DrelkRunner> engine_;
};

}  // namespace drelk
