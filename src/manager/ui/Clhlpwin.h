#pragma once
// The command-line help window: the usage text, an OK button and a print button.
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QToolButton;

class TCmdLineHelpWin : public QDialog {
  Q_OBJECT
 public:
  explicit TCmdLineHelpWin(QWidget* parent = nullptr);

  // The usage text as memo lines, for the program file name P.
  static QStringList UsageLines(const QString& programFileName);

  void OnFormShow();
  void OnOkBtnClick();
  // Runs the print dialog; on OK prints.
  void OnPrintSpeedButtonClick();
  // Prints the memo on an already set-up printer (copies and collation from it).
  // Returns the number of pages started.
  int PrintMemo(QPrinter& printer);

  QPlainTextEdit* MsgMemo;
  QPushButton* OkBtn;
  QToolButton* PrintSpeedButton;
  QLabel* Image1;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  bool filled_ = false;
  QPoint lastMouse_{-1, -1};
};

extern TCmdLineHelpWin* CmdLineHelpWin;
