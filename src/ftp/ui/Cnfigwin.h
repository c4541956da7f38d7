#pragma once
// "FTP Configuration": connect attempts and delay, warning and alert sounds, the log file.
// The main window's menus are off from its opening until it ends, however it ends.
#include <string>

#include "common/ui/Menudlg.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

class TGenConfigForm : public TMenuHoldDialog {
  Q_OBJECT
 public:
  explicit TGenConfigForm(QWidget* parent = nullptr);

  void OnFormShow();
  void OnOKBtnClick();
  void OnCancelBtnClick();
  bool OnAutoAttemptEditExit();
  bool OnAutoDelayEditExit();
  void OnPlayWarningCheckBoxClick();
  void OnPlayAlertCheckBoxClick();
  void OnWarningFileSelectButnClick();
  void OnAlertFileSelectButnClick();
  void OnLogFileCheckBoxClick();
  void OnLogPathBrowseBtnClick();
  // The directory picker's answer.
  void LogPathChosen(bool accepted, const QString& path);

  QTabWidget* TabbedNotebook;
  QLineEdit *AutoAttemptEdit, *AutoDelayEdit;
  QCheckBox *PlayWarningCheckBox, *PlayAlertCheckBox, *LogFileCheckBox;
  QPushButton *WarningFileSelectButn, *AlertFileSelectButn, *LogPathBrowseBtn;
  QLabel *WarningFileShow, *AlertFileShow, *LogOutPathLabel;
  QLineEdit* LogOutPathEdit;
  QPushButton *OKBtn, *CancelBtn;

 protected:
  void OnOpening() override;

 private:
  void ShowControls(bool edits = true);
  void PathError();

  int attempts_ = 5;
  double delay_ = 360;
  int playWarning_ = 0, playAlert_ = 0, logFile_ = 0;
  std::string warningFile_, alertFile_, logPath_, oldLogPath_;
};
