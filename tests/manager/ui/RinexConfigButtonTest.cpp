// Tolvamir's forms as the program makes them: the receiver files window's "RINEX Config."
// button opens the RINEX site table window, which disables the files window while it is
// open (it knows who opened it) and enables it again when it closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <unistd.h>

#include "common/ui/Dialogs.h"
#include "common/ui/Rxtblcfw.h"
#include "manager/Settings.h"
#include "manager/ui/Forms.h"
#include "manager/ui/Mainform.h"
#include "platform/Clock.h"
#include "transfer/ui/Rcvrfils.h"

namespace fs = std::filesystem;

TEST(RinexConfigButton, OpensTheSiteTableWindowAsTheFilesWindowsOwn) {
  plat::testclock::Enable();
  const fs::path dir = fs::temp_directory_path() / ("rinexcfgbtn_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "Data");
  dlg::ScriptedService dialogs;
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
  auto* table = qobject_cast<TRinexTblCfgWin*>(Mainfrm->Form("TRinexTblCfgWin"));
  ASSERT_NE(table, nullptr);
  ASSERT_NE(RcvrFilesWin, nullptr);
  // Shown without its timer running: the button's own path, not the table load.
  RcvrFilesWin->show();
  RcvrFilesWin->StateTimer->stop();
  RcvrFilesWin->OnRINEXCnfgButtonClick();
  QApplication::processEvents();
  EXPECT_TRUE(table->isVisible());
  EXPECT_FALSE(RcvrFilesWin->isEnabled());
  EXPECT_TRUE(Mainfrm->isEnabled());
  table->OnCancelBtnClick();
  QApplication::processEvents();
  EXPECT_FALSE(table->isVisible());
  EXPECT_TRUE(RcvrFilesWin->isEnabled());
  DestroyTolvamirForms();
  fs::remove_all(dir);
  plat::testclock::Disable();
}
