// The memory status window shows the seven figures and marks unavailable memory.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>

#include "transfer/ui/Rmemstwn.h"

TEST(MemoryStatusWindow, FiguresAndWarningColour) {
  TRcvrMemStatWn w;
  RcvrFileTableRec t;
  t.count = 1;
  t.bytesText[0] = "1024";
  MemoryFigures m = ComputeMemoryUse(t, 8388608, 4194304);
  w.ShowMemoryStatus(10, 10, m, 300);
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.ShowItTimer->isActive());
  EXPECT_EQ(w.BootFatDirPanel->text(), "29184");
  EXPECT_EQ(w.FilePanel->text(), "1536");
  EXPECT_EQ(w.UnAvailPanel->text(), QString::number(m.unaccounted));
  EXPECT_EQ(w.UnAvailPanel->palette().color(QPalette::Window), QColor(Qt::yellow));  // 4 MB unaccounted
  m.unaccounted = 300 * 1024;
  w.ShowMemoryStatus(10, 10, m, 300);
  EXPECT_NE(w.UnAvailPanel->palette().color(QPalette::Window), QColor(Qt::yellow));
  w.OnShowItTimerTick();
  EXPECT_FALSE(w.isVisible());
}
