#pragma once
// The command-line help window that Tolvamir, Skeldorn and Brenquad share: the program's
// usage text in a read-only memo, an OK button and a print button that prints the memo
// under the program's own document title. Closing it enables the host's menus.
#include <QStringList>
#include <functional>

#include "common/ui/Menudlg.h"

class QLabel;
class QTextEdit;
class QPrinter;
class QPushButton;
class QToolButton;

class TCmdLineHelpWin : public TMenuHoldDialog {
  Q_OBJECT
 public:
  // The usage text as memo lines, for the program's file name (name and extension).
  using UsageFn = std::function<QStringList(const QString& programFile)>;
  // programFile empty: the running program's file name.
  TCmdLineHelpWin(UsageFn usage, QString printTitle, QString programFile = {},
                  QWidget* parent = nullptr);
  ~TCmdLineHelpWin() override;

  // A text with CR LF (or LF) line ends as memo lines; a final line end adds no line.
  static QStringList LinesOfText(const QString& text);
  // Called when the window ends, however it ends, in place of the host's EnableMenus (its
  // opener took the menus before showing it).
  void SetOnClosed(std::function<void()> f) { onClosed_ = std::move(f); }
  const QString& PrintTitle() const { return printTitle_; }

  void OnFormShow();
  void OnOkBtnClick();
  // Runs the print dialog; on OK prints.
  void OnPrintSpeedButtonClick();
  // Prints the memo on an already set-up printer (copies and collation from it).
  // Returns the number of pages started.
  int PrintMemo(QPrinter& printer);

  QTextEdit* MsgMemo;
  QPushButton* OkBtn;
  QToolButton* PrintSpeedButton;
  QLabel* Image1;

 protected:
  void OnOpening() override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  static constexpr int kMargin = 8;
  static constexpr int kMemoWidth = 664;  // at least; wider when the text needs it
  void FitWidthToLines(const QStringList& lines);

  UsageFn usage_;
  QString printTitle_;
  QString programFile_;
  std::function<void()> onClosed_;
  bool filled_ = false;
  QPoint lastMouse_{-1, -1};
};

// The program's help window (Tolvamir's form variable; the others keep their own pointer).
extern TCmdLineHelpWin* CmdLineHelpWin;
