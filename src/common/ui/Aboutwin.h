#pragma once
// The about box: product name, version and legal text; a double-click on its icon 2 to 5
// seconds after the previous one opens the maker window.
#include <ctime>
#include "common/ui/Menudlg.h"

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

class TAboutBox : public TMenuHoldDialog {
  Q_OBJECT
 public:
  // What differs between the programs' builds.
  struct Texts {
    QString productLine;  // shown when changeProductLine is set
    QString fileLine;     // "(Tolvamir.exe)"
    QString version;
    bool changeProductLine = true;
    bool bringUpTimer = true;
  };
  static Texts TolvamirTexts();

  explicit TAboutBox(QWidget* parent = nullptr, const Texts& texts = TolvamirTexts());

  void OnBringUpTimerTick();
  void OnOKButtonClick();
  void OnProgramIconDblClick();
  void OnFormMouseMove(const QPoint& p);

  // Null until made: the panel's event filter already sees the children being added.
  QFrame* Panel1 = nullptr;
  QLabel* ProgramIcon = nullptr;
  QLabel* LongProductName = nullptr;
  QLabel* ProductName = nullptr;
  QLabel* Version = nullptr;
  QLabel* Comments = nullptr;
  QPushButton* OKButton = nullptr;
  QTimer* BringUpTimer = nullptr;

 protected:
  void OnOpening() override;
  void hideEvent(QHideEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  Texts texts_;
  std::time_t lastIconClick_ = 0;
  QPoint lastMouse_{-1, -1};
};

extern TAboutBox* AboutBox;
