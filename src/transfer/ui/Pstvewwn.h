#pragma once
// The view of one command and its translation with the editor's sample values.
#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TEditPostDnldCmdWin;

class TPostDldCmdViewWin : public QDialog {
  Q_OBJECT
 public:
  explicit TPostDldCmdViewWin(TEditPostDnldCmdWin* editor, QString word = "Post-Download",
                              QWidget* parent = nullptr);
  QPlainTextEdit* OrigCmdMemo;
  QPlainTextEdit* TransCmdMemo;
  QLabel* OrigCmdLabel;
  QLabel* TransCmdLabel;
  QPushButton* OKBtn;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  TEditPostDnldCmdWin* editor_;
};

extern TPostDldCmdViewWin* PostDldCmdViewWin;
