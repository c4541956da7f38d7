// Tolvamir's forms as the program makes them: a transfer window whose close was deferred
// while the program was minimised closes when it is restored, a carrier drop during a
// firmware upload closes the transfer window, and the two status submenus keep their own
// captions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "common/ui/Dialogs.h"
#include "link/Serport.h"
#include "manager/Settings.h"
#include "manager/ui/Forms.h"
#include "manager/ui/Mainform.h"
#include "platform/Clock.h"
#include "transfer/ui/Fwupldw.h"
#include "transfer/ui/Zmdmxfrw.h"
#include "common/ui/Alrt_win.h"
#include "support/Patience.h"
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <thread>

namespace fs = std::filesystem;

namespace {

class ProgramForms : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::testclock::Enable();
    dir = fs::temp_directory_path() / ("restoremenus_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "Data");
    ResetSettings();
    SetJustInstalled(0);
    SetOutputPath((dir / "Data").string());
    FreeSettingsLayout();
    ASSERT_TRUE(WriteFreshSettings(dir / "Tolvamir.INI"));
    FreeSettingsLayout();
    CreateTolvamirForms({(dir / "Tolvamir").string()}, dir);
    Mainfrm->LinkHooks().openCommPort = nullptr;
    ShowTolvamirMainWindow();
    QApplication::processEvents();
  }
  void TearDown() override {
    DestroyTolvamirForms();
    fs::remove_all(dir);
    plat::testclock::Disable();
  }
  fs::path dir;
  dlg::ScriptedService dialogs;
};

TEST_F(ProgramForms, TransferWindowClosedWhileMinimisedClosesOnRestore) {
  ASSERT_NE(ZModemXferWin, nullptr);
  Mainfrm->OnAppMinimize();
  ZModemXferWin->show();
  ZModemXferWin->CloseNow();  // the end of a transfer
  EXPECT_TRUE(ZModemXferWin->isVisible());
  EXPECT_TRUE(ZModemXferWin->Session().Deferred());
  EXPECT_EQ(ZModemXferWin->Session().TaskState(), kZmTaskClosed);

  // A transfer started before the restore takes the window over: its show runs.
  const fs::path image = dir / "image.bin";
  std::ofstream(image) << "firmware";
  C_SerialPort port(0);  // never opened: the transfer only has to be armed
  ASSERT_TRUE(ZModemXferWin->StartTransfer(0, "ZModem Firmware Upload", [](int) {}, &port, ZmTransferParams{},
                                           false, false, image.string(), "RKCODE.BIN", 0xFF0000));
  EXPECT_FALSE(ZModemXferWin->Session().Deferred());
  EXPECT_EQ(ZModemXferWin->Session().TaskState(), kZmTaskRunning);
  ZModemXferWin->CloseNow();
  EXPECT_TRUE(ZModemXferWin->Session().Deferred());

  Mainfrm->OnAppRestore();
  EXPECT_FALSE(ZModemXferWin->isVisible());
  EXPECT_FALSE(ZModemXferWin->Session().Deferred());
  EXPECT_TRUE(ZModemXferWin->Session().Idle());

  // A window already hidden with its close deferred is shown and closed.
  Mainfrm->OnAppMinimize();
  ZModemXferWin->show();
  ZModemXferWin->CloseNow();
  ZModemXferWin->hide();
  Mainfrm->OnAppRestore();
  EXPECT_FALSE(ZModemXferWin->isVisible());
  EXPECT_FALSE(ZModemXferWin->Session().Deferred());
}

// The modem's carrier drops during a firmware upload: after 35 s the line watch closes the
// transfer window, and only while the firmware upload window shows too.
TEST_F(ProgramForms, CarrierDropDuringAFirmwareUploadClosesTheTransferWindow) {
  ASSERT_NE(ZModemXferWin, nullptr);
  ASSERT_NE(FirmwareUpldWin, nullptr);
  int lines = 1 | 2 | 8;
  Mainfrm->LinkHooks().readModemStatus = [&] { return lines; };
  Mainfrm->LinkStateForTest().portOpen = true;
  Mainfrm->LinkStateForTest().modemConnected = true;
  Mainfrm->LinkStateForTest().modemStatusAtOpen = 1 | 2 | 8;
  Mainfrm->SetFirmwareUploadActive(true);
  FirmwareUpldWin->show();
  FirmwareUpldWin->StateTimer->stop();
  ZModemXferWin->show();
  auto watch = [&](int ms) {
    for (int t = 0; t < ms; t += 200) {
      plat::testclock::Advance(200);
      Mainfrm->UpdateLineStatus(false);
    }
  };
  watch(1000);
  EXPECT_EQ(Mainfrm->AlertWindow(0), nullptr);
  lines = 1 | 2;
  watch(34000);
  EXPECT_TRUE(ZModemXferWin->isVisible());
  watch(1400);
  EXPECT_NE(Mainfrm->AlertWindow(0), nullptr);
  EXPECT_FALSE(ZModemXferWin->isVisible());
  EXPECT_TRUE(FirmwareUpldWin->isVisible());
  // Without the firmware upload window the transfer window stays.
  FirmwareUpldWin->StateTimer->stop();
  FirmwareUpldWin->hide();
  lines = 1 | 2 | 8;
  watch(400);
  ZModemXferWin->show();
  lines = 1 | 2;
  watch(36000);
  EXPECT_TRUE(ZModemXferWin->isVisible());
  Mainfrm->SetFirmwareUploadActive(false);
  Mainfrm->LinkStateForTest().portOpen = false;
  Mainfrm->LinkStateForTest().modemConnected = false;
}

// A close asked while a firmware upload holds the program waits for it; once the operator
// cancels the upload window, the waiting close completes, and the upload window stays above
// the main window while it shows.
TEST_F(ProgramForms, CloseAskedDuringAFirmwareUploadCompletesAfterItsCancel) {
  ASSERT_NE(FirmwareUpldWin, nullptr);
  EXPECT_TRUE(FirmwareUpldWin->windowFlags() & Qt::WindowStaysOnTopHint);
  Mainfrm->SetFirmwareUploadActive(true);
  FirmwareUpldWin->show();
  FirmwareUpldWin->StateTimer->stop();
  auto events = [](int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  Mainfrm->close();  // the close box
  events(1000);
  EXPECT_TRUE(Mainfrm->isVisible());  // held by the upload
  FirmwareUpldWin->CancelBtn->click();
  EXPECT_FALSE(FirmwareUpldWin->isVisible());
  for (int i = 0; i < testsupport::WideTries(200) && Mainfrm->isVisible(); ++i) events(50);
  EXPECT_FALSE(Mainfrm->isVisible());
  EXPECT_TRUE(Mainfrm->Closing());
}

TEST_F(ProgramForms, ViewAndReceiverStatusSubmenusKeepTheirCaptions) {
  auto submenu = [](QMenu* m) -> QMenu* {
    for (QAction* a : m->actions())
      if (a->menu()) return a->menu();
    return nullptr;
  };
  QMenu* view = submenu(Mainfrm->ViewMenu);
  QMenu* rcvr = submenu(Mainfrm->ReceiverMenu);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(rcvr, nullptr);
  EXPECT_NE(view, rcvr);
  EXPECT_EQ(view->menuAction()->text(), "Receiver &Status");
  EXPECT_EQ(rcvr->menuAction()->text(), "View Receiver Status");
  ASSERT_EQ(view->actions().size(), 6);
  ASSERT_EQ(rcvr->actions().size(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(view->actions()[i]->text(), rcvr->actions()[i]->text());
  EXPECT_EQ(view->actions()[0]->text(), "&Channel Summary");
  if (const char* shots = std::getenv("SUITE_SCREENSHOT_DIR")) {
    Mainfrm->ViewMenu->popup(QPoint(0, 0));
    Mainfrm->ViewMenu->grab().save(QString(shots) + "/view-menu.png");
    Mainfrm->ViewMenu->hide();
    view->popup(QPoint(0, 0));
    view->grab().save(QString(shots) + "/view-receiver-status.png");
    view->hide();
    Mainfrm->ReceiverMenu->popup(QPoint(0, 0));
    Mainfrm->ReceiverMenu->grab().save(QString(shots) + "/receiver-menu.png");
    Mainfrm->ReceiverMenu->hide();
  }
  // Both open the same window.
  rcvr->actions()[3]->trigger();
  QWidget* info = Mainfrm->Form("TRcvrInfoWin");
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->isVisible());
}

}  // namespace
