#pragma once
// The receiver memory status window: the seven memory figures of the files window, shown at
// a screen position for 15 s; the unavailable memory turns yellow above the warning size.
#include "common/ui/Menudlg.h"
#include <QDialog>

#include "transfer/Rfiletbl.h"

class QLabel;
class QTimer;

class TRcvrMemStatWn : public QDialog {
  Q_OBJECT
 public:
  explicit TRcvrMemStatWn(QWidget* parent = nullptr);
  // x or y below 0: at the mouse cursor. Kept on the screen.
  void ShowMemoryStatus(int x, int y, const MemoryFigures& m, long warnKBytes);
  void OnShowItTimerTick();

  QLabel *TotMemPanel, *BootFatDirPanel, *ResvMemPanel, *FilePanel, *SectorsPanel, *FreeMemPanel,
      *UnAvailPanel, *UnAvailLabel;
  QTimer* ShowItTimer;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  winutil::OpeningWatch opening_;  // a restore of the minimised program is no opening
  void closeEvent(QCloseEvent* e) override;

 private:
  QPoint at_{-1, -1};
};

extern TRcvrMemStatWn* RcvrMemStatWn;
