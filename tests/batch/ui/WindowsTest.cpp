// Drelk's windows offscreen: the main window's alerts and start/stop, the options
// window's delay rules, the entry editor's checks; each window is grabbed into $SUITE_SCREENSHOT_DIR when it is set.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QThread>
#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include "batch/BatchTestSupport.h"
#include "batch/CycleFakes.h"
#include "batch/Drelkpost.h"
#include "batch/ui/Cfgwins.h"
#include "batch/ui/Cnvrtwin.h"
#include "batch/ui/Mainform.h"
#include "batch/ui/Pstcdwin.h"
#include "common/ui/Aboutwin.h"
#include "common/ui/Clhlpwin.h"
#include "common/ui/Rxtblcfw.h"
#include <QCheckBox>
#include <functional>
#include <QMdiArea>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include "common/ui/Alrt_win.h"
#include "common/ui/Dialogs.h"
#include "common/ui/PlacementRoundTrip.h"

using namespace drelk;
using namespace batchtest;

namespace {

// SUITE_SCREENSHOT_DIR=docs keeps the windows' pictures; a plain test run writes none.
void Grab(QWidget* w, const char* name) {
  const char* shots = std::getenv("SUITE_SCREENSHOT_DIR");
  if (!shots) return;
  fs::create_directories(shots);
  w->grab().save(QString::fromStdString((fs::path(shots) / name).string()));
}

struct Rig {
  fs::path d = FreshDir("win");
  // before: puts side files beside the INI before the main window is made.
  explicit Rig(const std::string& extraMisc = "", const std::function<void(const fs::path&)>& before = {}) {
    if (before) before(d);
    Build(extraMisc);
  }
  dlg::ScriptedService script;
  std::unique_ptr<TMainfrm> main;
  C_PostCnvtMgr fileMgr, dirMgr;
  std::unique_ptr<C_CyclePostCmds> post;
  TConvetFilesForm* conv;
  TPostCnvtCmdSumWin* runner;
  TUFileSearchDirWin* editor;
  TDirectoryConfigfrm* dirs;
  TMiscOptionsEdit* options;
  // A start of the program on the INI the last one left (it saves its settings at exit).
  void Restart() {
    main->saveSettings = true;
    main->close();
    main.reset();
    Build({}, false);
  }
  void Build(const std::string& extraMisc, bool writeIni = true) {
    TAlertWin::SetVariant(TAlertWin::Variant::Drelk, "Drelk");
    if (writeIni)
      WriteBytes(d / "Drelk.INI", "[MISC]\nJUST_INSTALLED=No\nOUTPUT_PATH=" + (d / "Data").string() +
                                      "\nSCRATCH_DIR=" + d.string() + "\n" + extraMisc);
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

// New opens the editor on a slot of its own at the list's end; only the editor's OK keeps
// it. Cancel, Escape and the close box leave the list as it was, so a later OK of the list
// stores no empty entry.
TEST(DrelkWindows, ANewEntryIsKeptOnlyByTheEditorsOk) {
  Rig r;
  const fs::path base = r.d / "dirs";
  for (const char* n : {"in", "bes", "rnx", "done"}) fs::create_directories(base / n);
  r.dirs->show();
  QApplication::processEvents();
  TUFileSearchDirWin* e = r.editor;
  auto key = [e](Qt::Key k) {
    QWidget* f = QApplication::focusWidget();
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(f && e->isAncestorOf(f) ? f : e, &press);
  };
  // The editor runs modally: it is ended from the event loop that the button waits in (and
  // hidden after a while if it ignored its end).
  auto endedBy = [&](QPushButton* opener, const std::function<void()>& end) {
    QTimer::singleShot(0, e, end);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, e, [e] { e->hide(); });
    guard.start(5000);
    opener->click();
    EXPECT_TRUE(guard.isActive()) << "the editor did not end";
    guard.stop();
  };
  auto newEndedBy = [&](const std::function<void()>& end) {
    endedBy(r.dirs->NewBtn, [&] {
      e->UFileSearchDirEdit->setText(QString::fromStdString((base / "in").string()));
      end();
    });
  };
  const std::pair<const char*, std::function<void()>> ends[] = {
      {"Cancel", [&] { e->CancelBtn->click(); }},
      {"Escape", [&] { key(Qt::Key_Escape); }},
      {"the close box", [&] { e->close(); }},
  };
  for (const auto& [name, end] : ends) {
    SCOPED_TRACE(name);
    newEndedBy(end);
    EXPECT_EQ(r.dirs->count, 0);
    ASSERT_EQ(r.dirs->strgrdUFileInDir->rowCount(), 1);
    EXPECT_EQ(r.dirs->strgrdUFileInDir->item(0, 1)->text(), "");
  }
  newEndedBy([&] {
    e->KelbrunOutputDirEdit->setText(QString::fromStdString((base / "bes").string()));
    e->RinexOutputDirEdit->setText(QString::fromStdString((base / "rnx").string()));
    e->ProcessedUFilesDirEdit->setText(QString::fromStdString((base / "done").string()));
    e->OKBtn->click();
  });
  EXPECT_EQ(r.dirs->count, 1);
  // An edit of a kept entry ended by Escape drops nothing.
  r.dirs->strgrdUFileInDir->setCurrentCell(0, 0);
  endedBy(r.dirs->EditBtn, [&] { key(Qt::Key_Escape); });
  EXPECT_EQ(r.dirs->count, 1);
  r.dirs->OKBtn->click();
  ASSERT_EQ(BatchSettings().numDir, 1);
  EXPECT_EQ(BatchSettings().dirs[0].uFileDir, (base / "in").string());
}

TEST(DrelkWindows, PostConvertListSwitchAndModes) {
  Rig r;
  SetNumPostDldCmd(2);
  SetPostCommand(0, PostCommandRec{"cp $FPBF$ /tmp", "", 1, 1, 0});
  SetPostCommand(1, PostCommandRec{"ls", "", 1, 0, 0});
  SetEnablePostCnvtCmd(1);
  TPostCnvtCmdWin w(r.fileMgr, PostCnvtCmdWindowSetup(r.main.get()));
  EXPECT_EQ(w.windowTitle(), "Post-Convert Commands Window");
  EXPECT_EQ(w.EnableCmdsCheckBox->text(), "Enable Post-Session Commands");
  w.show();
  EXPECT_TRUE(w.EnableCmdsCheckBox->isChecked());
  auto editing = [&] {
    return std::vector<bool>{w.CmdGrid->isEnabled(), w.NewBtn->isEnabled(), w.EditBtn->isEnabled(),
                             w.CopyBtn->isEnabled(), w.DeleteBtn->isEnabled(), w.ImportBtn->isEnabled(),
                             w.ExportBtn->isEnabled()};
  };
  const std::vector<bool> allOn(7, true), allOff(7, false);
  EXPECT_EQ(editing(), allOn);
  Grab(&w, "drelk_post_convert_commands.png");
  // Unticking disables the grid and the list buttons, not the switch, OK or Cancel.
  w.EnableCmdsCheckBox->click();
  EXPECT_EQ(editing(), allOff);
  EXPECT_TRUE(w.EnableCmdsCheckBox->isEnabled());
  EXPECT_TRUE(w.OKBtn->isEnabled());
  EXPECT_TRUE(w.CancelBtn->isEnabled());
  // Cancel keeps the stored switch; OK stores the unticked box.
  w.CancelBtn->click();
  EXPECT_EQ(GetEnablePostCnvtCmd(), 1);
  w.show();
  w.EnableCmdsCheckBox->click();
  w.OKBtn->click();
  EXPECT_EQ(GetEnablePostCnvtCmd(), 0);
  EXPECT_EQ(GetNumPostDldCmd(), 2);
  // Ticking it again gives the grid back; OK with an emptied list stores off anyway.
  w.show();
  EXPECT_FALSE(w.EnableCmdsCheckBox->isChecked());
  w.EnableCmdsCheckBox->click();
  EXPECT_EQ(editing(), allOn);
  w.OnDeleteBtnClick();
  w.OnDeleteBtnClick();
  EXPECT_FALSE(w.EditBtn->isEnabled());
  EXPECT_TRUE(w.EnableCmdsCheckBox->isChecked());
  w.OKBtn->click();
  EXPECT_EQ(GetNumPostDldCmd(), 0);
  EXPECT_EQ(GetEnablePostCnvtCmd(), 0);
}

TEST(DrelkWindows, PostConvertListViewOnlyWhileProcessing) {
  Rig r;
  SetNumPostDldCmd(1);
  SetPostCommand(0, PostCommandRec{"ls", "", 1, 0, 0});
  SetEnablePostCnvtCmd(1);
  TPostCnvtCmdWin w(r.fileMgr, PostCnvtCmdWindowSetup(r.main.get()));
  r.main->OnStartMenuItemClick();
  w.SetCallerWindow(r.main.get());
  w.show();
  EXPECT_EQ(w.Mode(), 1);
  EXPECT_FALSE(w.EnableCmdsCheckBox->isEnabled());
  for (QPushButton* b : {w.OKBtn, w.NewBtn, w.EditBtn, w.CopyBtn, w.DeleteBtn, w.ImportBtn, w.ExportBtn})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  EXPECT_TRUE(w.CancelBtn->isEnabled());
  EXPECT_FALSE(r.main->ConfigMenu->menuAction()->isEnabled());
  w.CancelBtn->click();
  EXPECT_TRUE(r.main->ConfigMenu->menuAction()->isEnabled());
  EXPECT_EQ(GetEnablePostCnvtCmd(), 1);
  r.main->OnStopMenuItemClick();
  w.show();
  EXPECT_EQ(w.Mode(), 2);
  EXPECT_TRUE(w.EnableCmdsCheckBox->isEnabled());
  w.close();
}

TEST(DrelkWindows, HelpMenuWindows) {
  Rig r;
  r.main->OnHelpAboutMenuItemClick();
  EXPECT_TRUE(r.main->AboutDlg->isVisible());
  EXPECT_FALSE(r.main->HelpMenu->menuAction()->isEnabled());
  r.main->AboutDlg->close();
  EXPECT_TRUE(r.main->HelpMenu->menuAction()->isEnabled());
  // The usage text names the program; closing the help window while processing keeps
  // the configuration menu off.
  r.main->OnStartMenuItemClick();
  r.main->OnCmdLineMenuItemClick();
  EXPECT_FALSE(r.main->FileMenu->menuAction()->isEnabled());
  EXPECT_EQ(r.main->HelpWin->PrintTitle(), "ZeP -- Command-Line Parameters");
  const QString memo = r.main->HelpWin->MsgMemo->toPlainText();
  EXPECT_TRUE(memo.startsWith("Program Usage:\n      Drelk [option_list secondary_args]\n")) << memo.toStdString();
  EXPECT_TRUE(memo.contains("  Example 1:  Drelk -d 30000\n                   Here, DRELK"))
      << memo.toStdString();
  Grab(r.main->HelpWin, "drelk_cmdline_help.png");
  r.main->HelpWin->close();
  EXPECT_TRUE(r.main->FileMenu->menuAction()->isEnabled());
  EXPECT_FALSE(r.main->ConfigMenu->menuAction()->isEnabled());
  r.main->OnStopMenuItemClick();
  EXPECT_TRUE(r.main->ConfigMenu->menuAction()->isEnabled());
}

TEST(DrelkWindows, RinexSiteTableOnDrelksTable) {
  Rig r;
  EXPECT_EQ(r.main->RxhPath(), r.d / "Drelk.RXH");
  r.main->OnRinexSiteMenuItemClick();
  QApplication::processEvents();
  ASSERT_TRUE(r.main->RinexTableWin->isVisible());
  EXPECT_TRUE(r.main->RinexTableWin->EditingAllowed());
  EXPECT_FALSE(r.main->ConfigMenu->menuAction()->isEnabled());
  Grab(r.main->RinexTableWin, "drelk_rinex_site_table.png");
  r.main->RinexTableWin->OnOKBtnClick();
  QApplication::processEvents();
  EXPECT_FALSE(r.main->RinexTableWin->isVisible());
  EXPECT_TRUE(fs::exists(r.d / "Drelk.RXH"));
  EXPECT_TRUE(r.main->ConfigMenu->menuAction()->isEnabled());
  // Read-only while processing runs.
  r.main->OnStartMenuItemClick();
  r.main->OnRinexSiteMenuItemClick();
  QApplication::processEvents();
  EXPECT_FALSE(r.main->RinexTableWin->EditingAllowed());
  r.main->RinexTableWin->OnCancelBtnClick();
  r.main->OnStopMenuItemClick();
}

TEST(DrelkWindows, BackgroundPictureCentredOrTiled) {
  struct Case {
    QSize picture, client;
    QPoint offset;
  };
  for (const Case& c : {Case{{800, 600}, {600, 400}, {100, 100}}, Case{{601, 400}, {600, 400}, {0, 0}},
                        Case{{100, 900}, {600, 400}, {-1, -1}}, Case{{900, 100}, {600, 400}, {-1, -1}}})
    EXPECT_EQ(TBackgroundMdiArea::CentreOffset(c.picture, c.client), c.offset)
        << c.picture.width() << "x" << c.picture.height();

  // A picture smaller than the client area repeats from the top left corner.
  QImage img(20, 20, QImage::Format_RGB32);
  img.fill(Qt::red);
  QPainter(&img).fillRect(0, 0, 10, 10, Qt::blue);
  {
    Rig r("SHOW_BMP=Yes\n");
    EXPECT_FALSE(r.main->MdiArea->HasPicture());  // no Drelk.BMP beside the INI
  }
  {
    Rig r("SHOW_BMP=No\n", [&](const fs::path& d) { img.save(QString::fromStdString((d / "Drelk.BMP").string()), "BMP"); });
    EXPECT_FALSE(r.main->MdiArea->HasPicture());
  }
  Rig r("SHOW_BMP=Yes\n", [&](const fs::path& d) {
    ASSERT_TRUE(img.save(QString::fromStdString((d / "Drelk.BMP").string()), "BMP"));
  });
  ASSERT_TRUE(r.main->MdiArea->HasPicture());
  const QImage shot = r.main->MdiArea->viewport()->grab().toImage();
  ASSERT_GT(shot.width(), 130);
  EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::blue));
  EXPECT_EQ(shot.pixelColor(15, 5), QColor(Qt::red));
  EXPECT_EQ(shot.pixelColor(25, 25), QColor(Qt::blue));
  EXPECT_EQ(shot.pixelColor(125, 5), QColor(Qt::blue));
}

}  // namespace

namespace {

// Settings given in the windows reach the INI at exit even when it lacks their sections,
// which are written where a fresh file has them.
TEST(DrelkWindows, SettingsOfSectionsTheIniLacksAreWrittenAtExit) {
  Rig r;
  const fs::path ini = r.d / "Drelk.INI";
  BatchSettingsRec& s = BatchSettings();
  s.numDir = 1;
  s.dirs[0] = {"/data/in", "/data/rnx/$SSSS$", "/data/bes", "/data/done"};
  SetEnablePostCnvtCmd(1);
  SetNumPostDldCmd(1);
  SetPostCommand(0, PostCommandRec{"upload $FPRXOF$", "", 1, 0, 0});
  r.main->saveSettings = true;
  r.main->close();
  const std::string text = ReadBytes(ini);
  const auto windows = text.find("[WINDOWS]\nMAINWIN="), misc = text.find("[MISC]\n"),
             dir = text.find("[DIR]\nNUM_DIR=1\nUFILEDIRS=/data/in\nRINEXDIRS=/data/rnx/$SSSS$\n"),
             post = text.find("[POSTDLDCMD]\nENABLEPOSTDLDCMD=Yes\nNUM_POST_DLD_CMD=1\nPOST_COMMAND=1,0,%+%upload $FPRXOF$\n");
  ASSERT_NE(windows, std::string::npos) << text;
  ASSERT_NE(dir, std::string::npos) << text;
  ASSERT_NE(post, std::string::npos) << text;
  EXPECT_LT(windows, misc);
  EXPECT_LT(misc, dir);
  EXPECT_LT(dir, post);
}

// The main window comes back where it was: the frame's corner and the client size are
// saved, and the same numbers are restored, start after start (also after a move), with
// and without a window frame.
TEST(DrelkWindows, MainWindowComesBackWhereItWasOverThreeStarts) {
  Rig r("\n[WINDOWS]\nMAINWIN=0,40,30,700,480\n");
  QPoint corner(40, 30);
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE(start);
    QApplication::processEvents();
    EXPECT_EQ(r.main->frameGeometry().topLeft(), corner);
    EXPECT_EQ(r.main->geometry().size(), QSize(700, 480));
    if (placementtest::Framed()) {
      EXPECT_NE(r.main->geometry().topLeft(), corner);
    }
    if (start == 2) {
      corner = QPoint(60, 50);
      r.main->move(corner);
      QApplication::processEvents();
    }
    r.Restart();
    const std::string ini = ReadBytes(r.d / "Drelk.INI");
    EXPECT_NE(ini.find("MAINWIN=0," + std::to_string(corner.x()) + "," + std::to_string(corner.y()) + ",700,480\n"),
              std::string::npos)
        << ini;
  }
  placementtest::RunFramed();
}

// A row dragged by its header to another place: the list, the settings, the INI written at
// exit and the cycle's visiting order all follow.
TEST(DrelkWindows, DirectoriesAreReorderedByDraggingARow) {
  Rig r;
  CycleRig cycle(r.d / "cyc");
  plat::testclock::Enable();
  for (const char* n : {"a", "b", "c"}) {
    const fs::path in = r.d / "cyc" / "in" / n;
    WriteBytes(in / (std::string("UKLB") + n + "A26.349"), std::string("data of ") + n);
    cycle.AddEntry(in.string(), (r.d / "cyc" / "rnx").string(), (r.d / "cyc" / "bes").string(),
                   (r.d / "cyc" / "done").string());
  }
  r.dirs->show();
  QApplication::processEvents();
  QTableWidget* grid = r.dirs->strgrdUFileInDir;
  ASSERT_EQ(grid->rowCount(), 3);
  QHeaderView* rows = grid->verticalHeader();
  QWidget* vp = rows->viewport();
  const int x = rows->width() / 2;
  const QPoint from(x, rows->sectionViewportPosition(0) + rows->sectionSize(0) / 2);
  const QPoint to(x, rows->sectionViewportPosition(2) + rows->sectionSize(2) * 3 / 4);
  auto mouse = [vp](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent e(type, at, vp->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, {});
    QApplication::sendEvent(vp, &e);
  };
  mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
  for (int step = 1; step <= 8; ++step) mouse(QEvent::MouseMove, from + (to - from) * step / 8, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
  QApplication::processEvents();
  const char* order[] = {"b", "c", "a"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(grid->item(i, 0)->text(), QString::number(i + 1));
    EXPECT_TRUE(grid->item(i, 1)->text().endsWith(QString("/in/") + order[i])) << grid->item(i, 1)->text().toStdString();
    EXPECT_EQ(rows->logicalIndex(i), i);  // the header itself keeps no order of its own
  }
  r.dirs->OKBtn->click();
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(BatchSettings().dirs[static_cast<std::size_t>(i)].uFileDir.ends_with(std::string("/in/") + order[i]));

  ASSERT_TRUE(cycle.RunOneCycle());
  ASSERT_TRUE(cycle.RunOneCycle());
  ASSERT_EQ(cycle.conv.converted.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(fs::path(cycle.conv.converted[static_cast<std::size_t>(i)]).filename().string(),
              std::string("UKLB") + order[i] + "A26.349");
  plat::testclock::Disable();

  r.main->saveSettings = true;
  r.main->close();
  const std::string ini = ReadBytes(r.d / "Drelk.INI");
  const auto pb = ini.find("/in/b\n"), pc = ini.find("/in/c\n"), pa = ini.find("/in/a\n");
  ASSERT_NE(pa, std::string::npos) << ini;
  EXPECT_LT(pb, pc);
  EXPECT_LT(pc, pa);
}

}  // namespace
