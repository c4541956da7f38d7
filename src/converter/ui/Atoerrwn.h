#pragma once
// The window that carries every error of an unattended run; it closes itself after about
// 11 s, and its closing ends the program.
#include "common/ui/Menudlg.h"
#include <QDialog>
#include <functional>

class QPlainTextEdit;
class QPushButton;
class QTimer;

class TAutoRunErrorWindow : public QDialog {
  Q_OBJECT
 public:
  explicit TAutoRunErrorWindow(QWidget* parent = nullptr);

  void SetCaption(const QString& caption) { captionBuffer_ = caption.left(255); }
  void SetMessage(const QString& text) { messageBuffer_ = text; }
  // Called when the window closes: ends the program.
  void SetOnClosed(std::function<void()> f) { onClosed_ = std::move(f); }

  // Adds a later report to the one shown, without restarting the count.
  void AppendReport(const QString& caption, const QString& text);

  void OnWinShow();
  void OnWindowVisibleTimerTimer();
  void OnOkBtnClick();
  void OnWinClose();

  int TickCount() const { return ticks_; }
  QPlainTextEdit* MessageMemo = nullptr;
  QPushButton* OkBtn = nullptr;
  QTimer* WindowVisibleTimer = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  winutil::OpeningWatch opening_;  // a restore of the minimised program is no opening
  // Every way of closing (OK, Cancel, Esc, the frame) ends here.
  void done(int r) override;

 private:
  QString captionBuffer_, messageBuffer_;
  int ticks_ = 0;
  std::function<void()> onClosed_;
};
