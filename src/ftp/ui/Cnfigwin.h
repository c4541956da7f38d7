#pragma once
// "FTP Configuration": connect attempts and delay, warning and alert sounds, the log file.
#include <QDialog>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

class TGenConfigForm : public QDialog {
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
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override { close(); }

 private:
  void ShowControls();
  void PathError();

  int attempts_ = 5;
  double delay_ = 360;
  int playWarning_ = 0, playAlert_ = 0, logFile_ = 0;
  std::string warningFile_, alertFile_, logPath_, oldLogPath_;
};
