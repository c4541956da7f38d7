#pragma once
// The post-command summary window: shown once per file set, it runs the prepared commands
// one after another from its 100 ms timer, shows where the run stands and lets the
// operator cancel (a child already started runs on).
#include <QString>
#include <functional>

#include "common/ui/Menudlg.h"
#include "transfer/Pstcdmgr.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// The status panels of a post-command runner window (Tolvamir's and Drelk's): the command
// count, running state, current command and its switch, and the file sets done. Fills
// them from the command manager and returns the current command's text for the memo.
struct PostCmdStatusPanels {
  QLabel *total, *state, *current, *currentEnabled, *fileSetCurrent, *fileSetTotal;
};
QString ShowPostCmdStatus(const C_PostCmdMgr& mgr, const PostCmdStatusPanels& panels, int fileSetCurrent,
                          int fileSetTotal);

// While its commands run, the caller's window is disabled; given back however the window ends.
class TPostDnldCmdSumWin : public TMenuHoldDialog {
  Q_OBJECT
 public:
  struct Setup {
    QString caption = "Tolvamir Post-Download Command Summary";
    // The refused-for-no-commands and operator-cancel alerts (Tolvamir slot 14).
    std::function<void(int level, int ms, const std::string&)> alert;
    bool cancelAlert = true;  // Drelk reports the cancel itself
    // The window the run disables while it runs (the receiver files window), or none.
    std::function<QWidget*()> caller;
    // Told once per run, as the window closes, why the run ended (whichever way it ended)
    // and whether every command did its work. "what" names the commands in that line.
    std::function<void(const std::string& why, bool well)> ended;
    std::string what = "Post-Download Commands";
  };
  TPostDnldCmdSumWin(C_PostCmdMgr& mgr, Setup setup, QWidget* parent = nullptr);

  void SetFileSets(int total, int current);
  void RefreshStatus();
  void OnFormShow();
  void ProcStateTimerTick();
  void OnCancelBtnClick();

  C_PostCmdRunner& Runner() { return runner_; }
  // Read and set by the caller.
  bool& running() { return runner_.running; }
  bool& abnormalEnd() { return runner_.abnormalEnd; }
  int Failures() const { return runner_.failures; }

  QLabel *CurrFileSetPanel, *TotalFileSetPanel, *TotCmdPanel, *StatePanel, *CurrCmdPanel,
      *CurrCmdEnabledPanel;
  QPlainTextEdit* CmdTextMemo;
  QPushButton* CancelBtn;
  QTimer* ProcStateTimer;

 protected:
  void OnOpening() override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override { close(); }

 private:
  C_PostCmdMgr& mgr_;
  Setup setup_;
  C_PostCmdRunner runner_;
  int fileTotal_ = -1, fileCurrent_ = -1;
};

extern TPostDnldCmdSumWin* PostDnldCmdSumWin;
