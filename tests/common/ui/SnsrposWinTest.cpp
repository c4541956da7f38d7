#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "common/Gnsstime.h"
#include "common/Spcpaste.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Snsrposw.h"

namespace {

void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

struct SensorWinFixture : testing::Test {
  dlg::ScriptedService dialogs;
  MemoryClipboard clip;
  cSpecialPaste paste{clip};
  QWidget host;
  QLineEdit hostX{&host}, hostY{&host}, hostZ{&host};
  double x = 0, y = 0, z = 0;
  int refreshed = 0;
  TSensorPosWin win{&paste};

  void Open() {
    win.SetHost(&host, [this] { ++refreshed; });
    host.setEnabled(false);
    win.OpenForPosition("Site Coordinates", x, y, z, &hostX, &hostY, &hostZ);
    win.show();
    win.activateWindow();
    Settle();
  }
  QString Text(QLineEdit* e) const { return e->text().trimmed(); }
};

TEST_F(SensorWinFixture, OpenShowsEveryFormAndOkHandsBackEcef) {
  Open();
  EXPECT_EQ(win.windowTitle(), "Site Coordinates");
  EXPECT_EQ(Text(win.RefPosXEdit), "6378137.0000");
  EXPECT_EQ(Text(win.RefNLatDecDeg), "0.0000000000");

  win.RefNLatDecDeg->setText("45.5");
  ASSERT_TRUE(win.OnPosEditExit(SnsrField::NLatDec));
  EXPECT_EQ(Text(win.RefNLatDeg), "45");
  EXPECT_EQ(Text(win.RefNLatMin), "30");
  EXPECT_EQ(Text(win.RefNLatSec), "0.000000");

  win.OnOkBtnClick();
  EXPECT_FALSE(win.isVisible());
  EXPECT_TRUE(host.isEnabled());
  EXPECT_EQ(refreshed, 1);
  EXPECT_DOUBLE_EQ(x, win.Position().X());
  EXPECT_NEAR(z, 4526469.2058, 1e-3);
  EXPECT_EQ(hostZ.text(), QString::number(z, 'f', 4));
  EXPECT_TRUE(dialogs.asked().empty());
}

TEST_F(SensorWinFixture, OkTakesAFieldStillBeingTypedAndRefusesABadOne) {
  Open();
  win.RefWLonDecDeg->setText("400");
  win.OnOkBtnClick();
  ASSERT_EQ(dialogs.asked().size(), 1u);
  EXPECT_EQ(dialogs.asked()[0].text, "Illegal value for decimal degrees of West Longitude.");
  EXPECT_EQ(dialogs.asked()[0].caption, "ERROR: Illegal Data Entry");
  EXPECT_EQ(dialogs.asked()[0].icon, dlg::Icon::Error);
  EXPECT_TRUE(win.isVisible());
  EXPECT_EQ(x, 0);

  win.RefWLonDecDeg->setText("90");
  win.OnOkBtnClick();
  EXPECT_FALSE(win.isVisible());
  EXPECT_NEAR(x, 0, 1e-6);
  EXPECT_NEAR(y, -6378137.0, 1e-6);
}

TEST_F(SensorWinFixture, CancelWritesNothingBackAndEnablesTheHost) {
  x = 4000000;
  y = 1000000;
  z = 4800000;
  Open();
  win.RefPosXEdit->setText("1");
  win.OnCancelBtnClick();
  EXPECT_FALSE(win.isVisible());
  EXPECT_TRUE(host.isEnabled());
  EXPECT_EQ(x, 4000000);
  EXPECT_EQ(refreshed, 0);
}

TEST_F(SensorWinFixture, LeavingAFieldChecksItUnlessTheFocusGoesToCancel) {
  Open();
  ASSERT_TRUE(win.isActiveWindow()) << "offscreen window did not activate";
  win.RefNLatDecDeg->setFocus();
  Settle();
  win.RefNLatDecDeg->setText("ABC");
  win.CancelBtn->setFocus(Qt::MouseFocusReason);
  Settle();
  EXPECT_TRUE(dialogs.asked().empty());

  win.RefNLatDecDeg->setFocus();
  Settle();
  win.RefELonDecDeg->setFocus(Qt::TabFocusReason);
  Settle();
  ASSERT_EQ(dialogs.asked().size(), 1u);
  EXPECT_EQ(dialogs.asked()[0].text, "Illegal value for decimal degrees of North Latitude.");
  EXPECT_EQ(QApplication::focusWidget(), win.RefNLatDecDeg);
}

TEST_F(SensorWinFixture, EnterMovesToTheNextFieldInTabOrder) {
  Open();
  win.ElipHtEdit->setFocus();
  Settle();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(win.ElipHtEdit, &enter);
  Settle();
  EXPECT_EQ(QApplication::focusWidget(), win.RefNLatDeg);
}

TEST_F(SensorWinFixture, SpecialPasteAndCopy) {
  Open();
  clip.Set("S 33.5 E 151.2 H 50");
  win.OnSpecPosPasteMenuItemClick();
  EXPECT_EQ(Text(win.RefNLatDecDeg), "-33.5000000000");
  EXPECT_EQ(Text(win.ElipHtEdit), "50.000");

  clip.Set("nothing here");
  win.OnSpecPosPasteMenuItemClick();
  ASSERT_EQ(dialogs.asked().size(), 1u);
  EXPECT_EQ(dialogs.asked()[0].text,
            "The Clipboard does not have recognized coordinates...\nAborted Paste Operation.");
  EXPECT_EQ(dialogs.asked()[0].caption, "ERROR: Special Paste Error.");
  EXPECT_EQ(Text(win.RefNLatDecDeg), "-33.5000000000");

  win.OnSpecialCopyFullPositionClick();
  ASSERT_TRUE(clip.Get());
  EXPECT_EQ(clip.Get()->rfind(" N -33.5000000000 E 151.2000000000 H 50.0000000000\r\n", 0), 0u);

  clip.FailWrites(true);
  win.OnSpecialCopyFullPositionClick();
  ASSERT_EQ(dialogs.asked().size(), 2u);
  EXPECT_EQ(dialogs.asked()[1].text,
            "Clipboard write operation failed...  Aborted\nclipboard copy task.");
  EXPECT_EQ(dialogs.asked()[1].caption, "ERROR: Clipboard Write Error.");
}

TEST(SpecialPasteQtClipboard, CopyAndPasteThroughTheRealClipboard) {
  QtSpcClipboard clip;
  cSpecialPaste sp(clip);
  ASSERT_TRUE(sp.CopyFullPosition(4000000.1, 1000000.2, 4800000.3));
  const QString text = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(text.startsWith(" N ")) << text.toStdString();
  EXPECT_TRUE(text.contains(" X 4000000.1000 Y 1000000.2000 Z 4800000.3000\r\n"));
  double x = 0, y = 0, z = 0;
  ASSERT_TRUE(sp.GetECEFPosition(x, y, z));
  EXPECT_NEAR(x, 4000000.1, 1e-6);
  EXPECT_NEAR(y, 1000000.2, 1e-6);
  EXPECT_NEAR(z, 4800000.3, 1e-6);

  // Text another program left there.
  QGuiApplication::clipboard()->setText("Lat 45.5 N  Lon 7.25 E  Hgt 100.3 H");
  ASSERT_TRUE(sp.GetECEFPosition(x, y, z));
  double lat, lon, h;
  GeodeticEcefConvert(0, kWgs84SemiMajorAxis, kWgs84Flattening, lat, lon, h, x, y, z);
  EXPECT_NEAR(lat, 45.5, 1e-9);
  EXPECT_NEAR(lon, 7.25, 1e-9);
  EXPECT_NEAR(h, 100.3, 1e-6);

  QGuiApplication::clipboard()->clear();
  EXPECT_FALSE(sp.ParseClipboard());
}

}  // namespace
