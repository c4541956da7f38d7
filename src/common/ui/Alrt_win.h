#pragma once
// One alert of one alert slot: a yellow warning or red alert panel with its text, closing
// itself after a duration or when acknowledged. The host (the main window) creates it,
// calls ShowAlert, shows it, and frees it when it asks to be closed (CloseAlertWindow).
#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class TAlertWin : public QDialog {
  Q_OBJECT
 public:
  // The programs' builds differ in the caption and in raising the ring-buffer warning.
  enum class Variant { Tolvamir, Drelk, Skeldorn };
  static void SetVariant(Variant v, const QString& programName = {});

  explicit TAlertWin(QWidget* parent = nullptr);

  // Nothing when text is null. Levels 2 and 3 lay out the window; any other level asks
  // the host to close and free it.
  void ShowAlert(int slot, int level, int durationMs, const QString& text);

  void OnDuratonTimerTick();
  void OnOKBtnClick();
  // The host closes the window (its slot or all slots dropped to Idle or Normal, or the
  // window asked for it): the slot goes back to Normal and the close proceeds.
  void CloseByOwner();

  int Slot() const { return slot_; }
  int Level() const { return level_; }
  int DurationMs() const { return duration_; }
  int ElapsedMs() const { return elapsed_; }
  bool IsClosing() const { return closing_; }
  QStringList Lines() const;

  QFrame* AlertPanel;
  QFrame* AlertPanel2;
  QPlainTextEdit* AlertMemo;
  QLabel* TextLabel;
  QPushButton* OKBtn;
  QLabel* LogoImage;
  QTimer* DurationTimer;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;  // Escape acts as the close box

 private:
  void AskHostToClose();

  int slot_ = 17;
  int level_ = 1;
  int duration_ = 0;
  int elapsed_ = 0;
  bool filling_ = false;
  bool closing_ = false;
  bool closedByOwner_ = false;
};
