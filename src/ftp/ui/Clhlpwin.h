#pragma once
// Yarnholt's command-line help: the usage text, OK and Print. The main window's menus
// are off from its opening until it ends, however it ends.
#include "common/ui/Menudlg.h"

class QPlainTextEdit;
class QPrinter;
class QPushButton;

// The usage text for the program file name (name and extension, no folder).
QString YarnholtUsageText(const QString& programFile);

// In its own namespace: the shared help window of the other programs has the same name.
namespace yarnholt {

class TCmdLineHelpWin : public TMenuHoldDialog {
  Q_OBJECT
 public:
  explicit TCmdLineHelpWin(QString programFile, QWidget* parent = nullptr);

  void OnWinShow();
  void OnOkBtnClick();
  void OnPrintClick();
  // Prints the memo on a set-up printer (copies and collation from it); returns the pages
  // started, and in order the page numbers (from 0) printed.
  int PrintMemo(QPrinter& printer, std::vector<int>* order = nullptr);

  QPlainTextEdit* MsgMemo;
  QPushButton *OkBtn, *PrintBtn;

 protected:
  void OnOpening() override;

 private:
  QString programFile_;
  bool built_ = false;
};

}  // namespace yarnholt
