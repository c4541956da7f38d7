#pragma once
// Yarnholt's command-line help: the usage text, OK and Print.
#include <QDialog>
#include <vector>

class QPlainTextEdit;
class QPrinter;
class QPushButton;

// The usage text for the program file name (name and extension, no folder).
QString YarnholtUsageText(const QString& programFile);

// Until Yarnholt moves to the shared help window (common/ui/Clhlpwin.h), its own window
// keeps a namespace so that the two classes of one name do not clash at link time.
namespace yarnholt {

class TCmdLineHelpWin : public QDialog {
  Q_OBJECT
 public:
  explicit TCmdLineHelpWin(QString programFile, QWidget* parent = nullptr);

  void OnWinShow();
  void OnWinClose();
  void OnOkBtnClick();
  void OnPrintClick();
  // Prints the memo on a set-up printer (copies and collation from it); returns the pages
  // started, and in order the page numbers (from 0) printed.
  int PrintMemo(QPrinter& printer, std::vector<int>* order = nullptr);

  QPlainTextEdit* MsgMemo;
  QPushButton *OkBtn, *PrintBtn;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  QString programFile_;
  bool built_ = false;
};

}  // namespace yarnholt

using yarnholt::TCmdLineHelpWin;
