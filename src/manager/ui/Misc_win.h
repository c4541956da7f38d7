#pragma once
// The options dialog: warning and alert sounds, the diagnostic log and display, the output
// path, the ZModem transfer parameters and three start-up options. It works on its own
// copy of the values and writes them into the settings on OK.
#include "common/ui/Menudlg.h"
#include <string>

#include "manager/Settings.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

class TMiscOptionsEdit : public TMenuHoldDialog {
  Q_OBJECT
 public:
  explicit TMiscOptionsEdit(QWidget* parent = nullptr);

  void OnShowWin();
  void OnCloseWin();
  void OnOkClick();
  void OnCancelClick();
  void OnOutPathBrowseButtonClick();
  void OnVerboseDiaghkBoxClick();
  void OnLogOutputChkBoxClick();
  void OnWriteVerbDiagLogMsgClick();
  void OnPlayWarningCheckBoxClick();
  void OnPlayAlertCheckBoxClick();
  void OnWarningFileSelectButnClick();
  void OnAlertFileSelectButnClick();
  // Edit checks; false when the value was refused (the focus then goes back to the edit).
  bool OnZMDnBlkSizeEditExit();
  bool OnZMDnWinSizeSizeEditExit();
  bool OnZMUpBlkSizeEditExit();
  bool OnZMUpWinSizeSizeEditExit();
  bool OnZmStartTimeOutEditExit();
  bool OnZmFrameTimeoutEditExit();
  bool OnZmCmdTimeoutEditExit();
  void OnZmUpRecovCheckBoxClick();
  void OnShowBckgndBMPCheckBoxClick();
  void OnAutoDetectChkBxClick();
  void OnReopenSWinsCheckBoxClick();
  void OnFormMouseMove(const QPoint& p);

  // The working copy.
  struct Values {
    std::int32_t diagLogFile = 0, logVerbose = 0, dispVerbose = 0, playWarning = 0, playAlert = 0;
    std::string warningFile, alertFile, outputPath;
    ZmodemParmsRec zmodem;
    std::int32_t showBmp = 0, autoDetect = 0, reopenWindows = 0;
  };
  const Values& Working() const { return v_; }
  bool PathValid() const { return pathValid_; }
  QString WarningDialogFile() const { return warnDlgFile_; }
  QString WarningDialogDir() const { return warnDlgDir_; }

  QTabWidget* TabbedNotebook{};
  QCheckBox *PlayWarningCheckBox{}, *PlayAlertCheckBox{};
  QPushButton *WarningFileSelectButn{}, *AlertFileSelectButn{};
  QLabel *WarningFileShow{}, *AlertFileShow{};
  QCheckBox *LogOutputChkBox{}, *WriteVerbDiagLogMsg{}, *VerboseDiagChkBox{};
  QLineEdit* OutputPathEdit{};
  QPushButton* OutPathBrowseButton{};
  QLineEdit *ZMDnBlkSizeEdit{}, *ZMUpBlkSizeEdit{}, *ZMDnWinSizeEdit{}, *ZMUpWinSizeEdit{},
      *ZmStartTimeOutEdit{}, *ZmFrameTimeoutEdit{}, *ZmCmdTimeoutEdit{};
  QCheckBox* ZmUpRecovCheckBox{};
  QCheckBox *ShowBckgndBMPCheckBox{}, *AutoDetectChkBx{}, *ReopenSWinsCheckBox{};
  QPushButton *OKBtn{}, *CancelBtn{};

 protected:
  void OnOpening() override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  bool TransferRunning() const;
  void FillDiagPage();
  void FillSoundPages();
  void FillProtocolPage();
  void FillMiscPage();
  void PrepareSoundDialog(const std::string& file, QString& name, QString& dir);
  bool CheckEdit(QLineEdit* e, std::int32_t& field, int low, int high, const char* message);
  bool CheckTimeoutOrder(QLineEdit* e);
  QString SelectSound(const QString& caption, const QString& name, const QString& dir);
  void OutputPathError();

  Values v_;
  std::string pathAtShow_;
  bool pathValid_ = false;
  bool updating_ = false;
  bool bmpNoticePending_ = false;
  QString warnDlgFile_, warnDlgDir_, alertDlgFile_, alertDlgDir_;
  QPoint lastMouse_{-1, -1};
};

extern TMiscOptionsEdit* MiscOptionsEdit;
