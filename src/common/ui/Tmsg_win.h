#pragma once
// The one timed message window of a program: a "please wait" or information text with a
// title, shown for a duration or until acknowledged, kept in front of the main window.
// Created at start and only shown and hidden.
#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class TTimedMsgWin : public QDialog {
  Q_OBJECT
 public:
  // Drelk and Skeldorn lay the memo out a little tighter and centre it on every call;
  // Skeldorn also brings it to the front on every call and tick.
  enum class Variant { Tolvamir, Drelk, Skeldorn };
  static void SetVariant(Variant v);

  explicit TTimedMsgWin(QWidget* parent = nullptr);

  // durationMs below 1: until acknowledged or closed by the caller. Nothing when text is null.
  void ShowTimedMessage(const QString& text, const QString& title, int durationMs);

  void OnDuratonTimerTick();
  void OnOKBtnClick();

  int DurationMs() const { return duration_; }
  int ElapsedMs() const { return elapsed_; }
  QStringList Lines() const;

  QPlainTextEdit* MsgMemo;
  QLabel* TestTextLabel;
  QPushButton* OKBtn;
  QTimer* DurationTimer;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  int duration_ = 0;
  int elapsed_ = 0;
  bool filling_ = false;
  bool closing_ = false;
};

extern TTimedMsgWin* TimedMsgWin;
