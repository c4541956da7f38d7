// The ZModem settings dialog: the columns of each mode, leaving an edit (refused values, the
// time-out order rule, the way to Cancel), OK storing and Cancel not.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/ui/Dialogs.h"
#include "manager/Settings.h"
#include "transfer/ui/Zmdmcfgw.h"

using namespace zmcfg;

namespace {
void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}
}  // namespace

TEST(ZmCfgDialog, ModesEnableTheirColumnsAndTheCallerIsDisabledWhileOpen) {
  ResetSettings();
  QWidget caller;
  TZMdmCnfgWin win;
  struct Case {
    int mode;
    bool down, up;
  } cases[] = {{TZMdmCnfgWin::kUploadOnly, false, true}, {TZMdmCnfgWin::kDownloadOnly, true, false},
               {TZMdmCnfgWin::kAll, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    win.Open(&caller, c.mode);
    EXPECT_FALSE(caller.isEnabled());
    EXPECT_EQ(win.ZMDnBlkSizeEdit->isEnabled(), c.down);
    EXPECT_EQ(win.ZMDnWinSizeEdit->isEnabled(), c.down);
    EXPECT_EQ(win.DnldLabel->isEnabled(), c.down);
    EXPECT_EQ(win.ZMUpBlkSizeEdit->isEnabled(), c.up);
    EXPECT_EQ(win.ZMUpWinSizeEdit->isEnabled(), c.up);
    EXPECT_EQ(win.ZmUpRecovCheckBox->isEnabled(), c.up);
    EXPECT_TRUE(win.ZmStartTimeOutEdit->isEnabled());
    EXPECT_EQ(win.ZMUpWinSizeEdit->text().toStdString(), std::to_string(GetZmodemParms().uploadWindow));
    win.OnCancelBtnClick();
    EXPECT_TRUE(caller.isEnabled());
    EXPECT_EQ(win.Mode(), TZMdmCnfgWin::kAll);
  }
}

TEST(ZmCfgDialog, LeavingEditsChecksThemAndOkStores) {
  ResetSettings();
  dlg::ScriptedService dialogs;
  TZMdmCnfgWin win;
  win.Open(nullptr, TZMdmCnfgWin::kAll);
  win.activateWindow();
  Settle();
  // A refused block size: the message, the focus back, the working copy unchanged.
  win.ZMUpBlkSizeEdit->setFocus();
  Settle();
  win.ZMUpBlkSizeEdit->setText("2049");
  win.ZMUpWinSizeEdit->setFocus();  // leaving the edit runs its check
  Settle();
  ASSERT_EQ(dialogs.asked().size(), 1u);
  EXPECT_EQ(dialogs.asked()[0].text.toStdString(), "Illegal value for upload transfer block size.");
  EXPECT_EQ(dialogs.asked()[0].caption.toStdString(), "ERROR: Data Entry Error");
  EXPECT_EQ(dialogs.asked()[0].icon, dlg::Icon::Error);
  EXPECT_EQ(QApplication::focusWidget(), win.ZMUpBlkSizeEdit);
  EXPECT_EQ(win.WorkingCopy().uploadBlockSize, GetZmodemParms().uploadBlockSize);
  // A good one with a leading zero.
  win.ZMUpBlkSizeEdit->setText("02048");
  EXPECT_TRUE(win.OnEditExit(kUpBlkSize));
  EXPECT_EQ(win.ZMUpBlkSizeEdit->text().toStdString(), "2048");
  // Inter-frame 10 with command response 20: the order message, focus to the inter-frame edit,
  // both values kept.
  dialogs.Clear();
  win.ZmCmdTimeoutEdit->setText("20");
  EXPECT_TRUE(win.OnEditExit(kCmdTimeout));  // below the inter-frame time-out of 30
  win.ZmFrameTimeoutEdit->setText("10");
  EXPECT_FALSE(win.OnEditExit(kFrameTimeout));
  ASSERT_EQ(dialogs.asked().size(), 1u);
  EXPECT_NE(dialogs.asked()[0].text.toStdString().find("must be greater than\n or equal"), std::string::npos);
  EXPECT_EQ(QApplication::focusWidget(), win.ZmFrameTimeoutEdit);
  EXPECT_EQ(win.WorkingCopy().interFrameTimeout, 10);
  EXPECT_EQ(win.WorkingCopy().commandTimeout, 20);
  win.ZmFrameTimeoutEdit->setText("25");
  EXPECT_TRUE(win.OnEditExit(kFrameTimeout));
  win.ZmUpRecovCheckBox->click();
  win.OnOKBtnClick();
  EXPECT_FALSE(win.isVisible());
  const ZmodemParmsRec z = GetZmodemParms();
  EXPECT_EQ(z.uploadBlockSize, 2048);
  EXPECT_EQ(z.interFrameTimeout, 25);
  EXPECT_EQ(z.commandTimeout, 20);
  EXPECT_EQ(z.uploadRecovery, 1);
}

TEST(ZmCfgDialog, FromAnInvalidEditStraightToCancelNeitherAsksNorStores) {
  ResetSettings();
  const ZmodemParmsRec before = GetZmodemParms();
  dlg::ScriptedService dialogs;
  TZMdmCnfgWin win;
  win.Open(nullptr, TZMdmCnfgWin::kAll);
  win.activateWindow();
  Settle();
  win.ZMDnBlkSizeEdit->setFocus();
  Settle();
  win.ZMDnBlkSizeEdit->setText("127");
  win.CancelBtn->setFocus();
  Settle();
  win.CancelBtn->click();
  EXPECT_TRUE(dialogs.asked().empty());
  EXPECT_FALSE(win.isVisible());
  EXPECT_EQ(GetZmodemParms(), before);
  // The screenshot of the dialog as the firmware upload opens it.
  win.Open(nullptr, TZMdmCnfgWin::kUploadOnly);
  Settle();
  if (const char* shots = std::getenv("SUITE_SCREENSHOT_DIR")) win.grab().save(QString(shots) + "/zmodem-settings.png");
  win.OnCancelBtnClick();
}
