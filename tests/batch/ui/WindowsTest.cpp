// Drelk's windows offscreen: the main window's alerts and start/stop, the options
// window's delay rules, the entry editor's checks; each window is grabbed into docs/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QThread>
#include <QAction>

#include "batch/BatchTestSupport.h"
#include "batch/Drelkpost.h"
#include "batch/ui/Cfgwins.h"
#include "batch/ui/Cnvrtwin.h"
#include "batch/ui/Mainform.h"
#include "common/ui/Alrt_win.h"
#include "common/ui/Dialogs.h"

using namespace drelk;
using namespace batchtest;

namespace {

void Grab(QWidget* w, const char* name) {
  const fs::path docs = fs::path(SUITE_FIXTURES).parent_path().parent_path() / "docs";
  fs::create_directories(docs);
  w->grab().save(QString::fromStdString((docs / name).string()));
}

struct Rig {
  fs::path d = FreshDir("win");
  dlg::ScriptedService script;
  std::unique_ptr<TMainfrm> main;
  C_PostCnvtMgr fileMgr, dirMgr;
  std::unique_ptr<C_CyclePostCmds> post;
  TConvetFilesForm* conv;
  TPostCnvtCmdSumWin* runner;
  TUFileSearchDirWin* editor;
  TDirectoryConfigfrm* dirs;
  TMiscOptionsEdit* options;
  Rig() {
    TAlertWin::SetVariant(TAlertWin::Variant::Drelk, "Drelk");
    WriteBytes(d / "Drelk.INI", "[MISC]\nJUST_INSTALLED=No\nOUTPUT_PATH=" + (d / "Data").string() +
                                    "\nSCRATCH_DIR=" + d.string() + "\n");
    fs::create_directories(d / "Data");
    main = std::make_unique<TMainfrm>(std::vector<std::string>{}, d, "Drelk");
    ConfigurePostCnvtMgr(fileMgr, true, false, {}, {}, {}, "/");
    ConfigurePostCnvtMgr(dirMgr, false, true, {}, {}, {}, "/");
    post = std::make_unique<C_CyclePostCmds>(fileMgr);
    conv = new TConvetFilesForm(main.get(), &fileMgr);
    runner = new TPostCnvtCmdSumWin(main.get(), fileMgr);
    main->SetCycleParts(conv, runner, post.get());
    editor = new TUFileSearchDirWin(main.get(), dirMgr);
    dirs = new TDirectoryConfigfrm(main.get(), editor);
    options = new TMiscOptionsEdit(main.get());
    main->SetConfigWindows(dirs, options);
    main->show();
  }
  ~Rig() {
    main->saveSettings = false;
    main->close();
    main.reset();
    fs::remove_all(d);
  }
};

TEST(DrelkWindows, MainWindowAlertsAndStartStop) {
  Rig r;
  EXPECT_EQ(r.main->windowTitle(), "Drelk (DRELK)");
  EXPECT_EQ(r.main->StatusText(1), "Not Active");
  r.main->OnStartMenuItemClick();
  EXPECT_EQ(r.main->StatusText(1), "Active");
  EXPECT_TRUE(r.main->SearchNoActionTimer->isActive());
  EXPECT_FALSE(r.main->StartMenuItem->isEnabled());
  QThread::msleep(5);  // the first cycle is due 1 ms after the start
  r.main->OnSearchNoActionTimerTick();
  EXPECT_TRUE(r.main->UfileProcessingTimer->isActive());
  r.main->OnStopMenuItemClick();
  EXPECT_EQ(r.main->StatusText(1), "NOT Active");
  EXPECT_FALSE(r.main->UfileProcessingTimer->isActive());
  // Two warnings in different slots keep the indicator at warning after their windows go.
  r.main->SetTaskAlert(4, 2, 100000, true, "first %s %d warning");
  r.main->SetTaskAlert(6, 2, 100000, true, "second");
  Grab(r.main.get(), "drelk_main.png");
  r.main->CloseAlertWin(r.main->SlotWindow(4));
  r.main->CloseAlertWin(r.main->SlotWindow(6));
  EXPECT_EQ(r.main->HighestLevel(), 2);
  r.main->SetTaskAlert(TMainfrm::kAllSlots, 1, 0, false, "");
  EXPECT_EQ(r.main->HighestLevel(), 1);
}

TEST(DrelkWindows, OptionsDelayRules) {
  Rig r;
  SetSearchDelay(0);
  r.options->show();
  EXPECT_EQ(r.options->editHoursDelay->text(), "0");
  EXPECT_EQ(r.options->editMinutesDelay->text(), "1");
  r.options->hide();
  SetSearchDelay(20000);
  r.options->show();
  EXPECT_EQ(r.options->editHoursDelay->text(), "168");
  EXPECT_EQ(r.options->editMinutesDelay->text(), "0");
  Grab(r.options, "drelk_options.png");
  for (auto [h, m] : {std::pair{"168", "1"}, {"167", "99"}}) {
    r.script.Clear();
    r.options->editHoursDelay->setText(h);
    r.options->editMinutesDelay->setText(m);
    r.options->OnOkClick();
    ASSERT_FALSE(r.script.asked().empty());
    EXPECT_EQ(r.script.asked().back().caption, "Delay Entry Error");
    EXPECT_TRUE(r.options->isVisible());
  }
  r.options->editHoursDelay->setText("0");
  r.options->editMinutesDelay->setText("0");
  r.options->OnOkClick();
  EXPECT_EQ(GetSearchDelay(), 0);
  EXPECT_FALSE(r.options->isVisible());
}

TEST(DrelkWindows, EntryEditorChecks) {
  Rig r;
  const std::string base = r.d.string();
  fs::create_directories(r.d / "in");
  r.dirs->OnFormShow();
  r.dirs->count = 1;
  r.dirs->editIndex = 0;
  r.editor->newEntry = false;
  r.editor->OnFormShow();
  r.editor->show();
  r.editor->UFileSearchDirEdit->setText(QString::fromStdString(base + "/in"));
  r.editor->KelbrunOutputDirEdit->setText(QString::fromStdString(base + "/bes/$FPBF$"));
  EXPECT_GE(r.editor->VerifyDirectory(r.editor->KelbrunOutputDirEdit), 1);
  EXPECT_EQ(r.editor->NextWrnShow->text().toStdString(), base + "/bes/^^^$FPBF$");
  Grab(r.editor, "drelk_entry_editor.png");
  // A mnemonic-only RINEX directory has no root.
  r.editor->KelbrunOutputDirEdit->setText(QString::fromStdString(base + "/bes/$SSSS$"));
  r.editor->RinexOutputDirEdit->setText("$SSSS$");
  r.editor->ProcessedUFilesDirEdit->setText(QString::fromStdString(base + "/done"));
  r.script.Clear();
  r.editor->OKBtnClick();
  ASSERT_FALSE(r.script.asked().empty());
  EXPECT_EQ(r.script.asked().back().text, "Please enter a Rinex Output Directory.");
  // A processed directory inside the search directory is refused.
  r.editor->RinexOutputDirEdit->setText(QString::fromStdString(base + "/rnx"));
  r.editor->ProcessedUFilesDirEdit->setText(QString::fromStdString(base + "/in/done"));
  r.script.Clear();
  r.editor->OKBtnClick();
  ASSERT_FALSE(r.script.asked().empty());
  EXPECT_EQ(r.script.asked().back().caption, "WARNING: Directory Entry");
  EXPECT_TRUE(r.editor->isVisible());
  r.editor->ProcessedUFilesDirEdit->setText(QString::fromStdString(base + "/done"));
  r.editor->OKBtnClick();
  EXPECT_EQ(r.dirs->entries[0].procUFileDir, base + "/done");
  r.dirs->RefreshGrid();
  r.dirs->show();
  Grab(r.dirs, "drelk_directories.png");
}

}  // namespace
