#pragma once
// Command-line help: the usage text of Brenquad, with OK and Print.
#include <QDialog>
#include <functional>

class QPlainTextEdit;
class QPushButton;

// The usage text for the program file name (name and extension, no directory).
QString BrenquadUsageText(const QString& programFile);

class TCmdLineHelpWin : public QDialog {
  Q_OBJECT
 public:
  TCmdLineHelpWin(QString programFile, QWidget* parent = nullptr);
  void SetOnClosed(std::function<void()> f) { onClosed_ = std::move(f); }

  void OnWinShow();
  void OnWinClose();
  void OnOkBtnClick();
  void OnPrintBtnClick();

  QPlainTextEdit* HelpMemo = nullptr;
  QPushButton *OkBtn = nullptr, *PrintBtn = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  // Every way of closing (OK, Cancel, Esc, the frame) ends here.
  void done(int r) override;

 private:
  QString programFile_;
  bool built_ = false;
  std::function<void()> onClosed_;
};
