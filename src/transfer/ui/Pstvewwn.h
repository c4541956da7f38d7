#pragma once
// The view of one command and its translation with the editor's sample values.
#include <QString>

#include "common/ui/Menudlg.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TEditPostDnldCmdWin;

class TPostDldCmdViewWin : public TMenuHoldDialog {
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
  // The editor is disabled while the view shows, however the view ends.
  void OnOpening() override;

 private:
  TEditPostDnldCmdWin* editor_;
};

extern TPostDldCmdViewWin* PostDldCmdViewWin;
