// The receiver files window on a scripted main side: the table load fills the grid with
// names, times and sizes and the memory panels; selection drives the buttons.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "common/ui/Dialogs.h"
#include "link/Rxmsgid.h"
#include "manager/Settings.h"
#include "platform/Clock.h"
#include "common/ui/Promtwin.h"
#include "transfer/ui/Rcvrfils.h"
#include "transfer/ui/Rmemstwn.h"
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

namespace fs = std::filesystem;

namespace {

struct Entry {
  const char* name;
  int week;
  double start, end;
  int kb;
};

class ScriptedMain : public RcvrFilesMainSide {
 public:
  std::vector<Entry> files;
  std::vector<std::pair<int, long>> pending;
  std::vector<std::function<void(int, int)>> handlers;
  std::vector<int> deletes;
  std::int64_t stamp = 0, ack = 0;
  long fifFrom = 0;
  std::int32_t freeBytes = 6 * 1024 * 1024;

  bool PortOpen() override { return true; }
  C_SerialPort* Port() override { return nullptr; }
  void Request(const void*, int id, long p, std::function<void(int, int)> h) override {
    pending.push_back({id, p});
    handlers.push_back(std::move(h));
  }
  void CancelRequests(const void*) override {}
  void SendZdaQuery() override {}
  std::int64_t CopyGis(GisReplyRec& r) override {
    r = {};
    r.value24 = 8 * 1024 * 1024;
    r.value25 = freeBytes;
    return ++stamp;
  }
  std::int64_t CopyFif(FifReplyRec& r) override {
    r = {};
    r.fileTotal = static_cast<int>(files.size());
    int k = 0;
    for (long i = fifFrom; i < static_cast<long>(files.size()); ++i, ++k) {
      const Entry& e = files[static_cast<std::size_t>(i)];
      r.fileIndex[k] = static_cast<int>(i);
      std::snprintf(r.name[k], sizeof r.name[k], "%s", e.name);
      r.startWeek[k] = r.endWeek[k] = e.week;
      r.startSeconds[k] = e.start;
      r.endSeconds[k] = e.end;
      r.fileValue5[k] = e.kb;
    }
    r.fileCount = k;
    return ++stamp;
  }
  std::int64_t CopyFrm(FrmReplyRec& r) override {
    r.value = 'N';
    return ++stamp;
  }
  void SendFilDelete(int n) override {
    deletes.push_back(n);
    ++ack;
  }
  void SendFilClose() override {}
  void SendFilDeleteAll() override {}
  std::int64_t AckStamp() override { return ack; }
  int FilBusy() override { return 0; }
  std::int64_t FilStamp() override { return -1; }
  int TurnTimeMs() override { return 100; }
  void StopPolling() override {}
  void StartPolling() override {}
  bool PollingBusy() override { return false; }
  void Diag(int, const std::string&) override {}
  bool JobRunning() override { return false; }
  RcvrFilesJob JobOptions() override { return {}; }
  void ClearJobOptions() override {}
  void FailJob() override {}
  void ContinueJob() override {}
  void FilesWindowClosed(bool) override {}

  void Pump() {
    auto p = std::move(pending);
    auto h = std::move(handlers);
    pending.clear();
    handlers.clear();
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (p[i].first == kMsgFif) fifFrom = p[i].second;
      h[i](p[i].first, 1);
    }
  }
};

class RcvrFilesWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::testclock::Enable();
    out = fs::temp_directory_path() / ("rfwin_" + std::to_string(::getpid()));
    fs::create_directories(out);
    ResetSettings();
    SetOutputPath(out.string());
    SetAutoDecompress(0);
    SetEnablePostDldCmd(0);
    InstallRcvrFilesMainSide(&main);
    main.files = {{"UPQRSA26.349", 2397, 86400 + 3600, 86400 + 5400, 412},
                  {"UPQRSB26.349", 2397, 86400 + 7200, 86400 + 9000, 398}};
  }
  void TearDown() override {
    InstallRcvrFilesMainSide(nullptr);
    fs::remove_all(out);
    plat::testclock::Disable();
  }
  void Load(TRcvrFilesWin& w) {
    w.show();
    for (int i = 0; i < 50 && w.Sequence().State() != 17; ++i) {
      w.OnStateTimeTick();
      main.Pump();
    }
    ASSERT_EQ(w.Sequence().State(), 17);
  }
  fs::path out;
  ScriptedMain main;
  dlg::ScriptedService dialogs;
};

TEST_F(RcvrFilesWinTest, ListsTheFilesWithTimesSizesAndMemory) {
  TRcvrFilesWin w;
  Load(w);
  EXPECT_EQ(w.FilesGroupBox->title(), " Receiver Files (Total Files = 2) ");
  ASSERT_EQ(w.FileListGrid->rowCount(), 3);
  EXPECT_EQ(w.FileListGrid->item(0, 2)->text(), "Disk File Name");
  EXPECT_EQ(w.FileListGrid->item(1, 2)->text(), "UPQRSA26.349");
  EXPECT_EQ(w.FileListGrid->item(2, 2)->text(), "UPQRSB26.349");
  EXPECT_EQ(w.FileListGrid->item(1, 4)->text(), "349/01:00:00");
  EXPECT_EQ(w.FileListGrid->item(1, 5)->text(), "349/01:30:00");
  EXPECT_EQ(w.FileListGrid->item(1, 6)->text(), "421888");
  EXPECT_EQ(w.TotMemPanel->text(), "8192 KB");
  EXPECT_EQ(w.AvailMemPanel->text(), "6144 KB");
  EXPECT_EQ(w.TotMemPanel->toolTip(), "Total Receiver Memory (KBytes)");
  EXPECT_EQ(w.AvailMemPanel->toolTip(), "Available Receiver Memory (KBytes)");
  EXPECT_EQ(w.AvailMemPPanel->toolTip(), "Percentage of Unused/Available Receiver Memory");
  EXPECT_FALSE(w.DownloadBtn->isEnabled());

  w.FileListGridClick(2);
  EXPECT_TRUE(w.DownloadBtn->isEnabled());
  EXPECT_EQ(w.FileListGrid->item(2, 1)->text(), "Yes");
  EXPECT_EQ(w.FileListGrid->item(1, 1)->text(), "No");
  EXPECT_EQ(w.FileListGrid->item(2, 2)->background().color(), QColor(0, 128, 0));
  w.FileListGridClick(2);
  EXPECT_FALSE(w.DownloadBtn->isEnabled());
}

// Delete of the second file after the first vanished (ring wrap): the reload before the
// delete sends position 0, where that file now is.
TEST_F(RcvrFilesWinTest, DeleteGoesToTheFilesPositionAfterTheReload) {
  TRcvrFilesWin w;
  Load(w);
  w.FileListGridClick(2);
  main.files.erase(main.files.begin());
  w.OnDeleteBtnClick();
  for (int i = 0; i < 50 && main.deletes.empty(); ++i) {
    w.OnStateTimeTick();
    main.Pump();
  }
  EXPECT_EQ(main.deletes, std::vector<int>{0});
}

// The memory warning size: the warning label's pop-up item asks for it, refuses values
// outside 300 to 1024 KBytes, stores a good one and accounts again; hovering the label shows
// the memory map once per visit.
TEST_F(RcvrFilesWinTest, MemoryWarningSizeIsEditedCheckedAndStored) {
  main.freeBytes = 6 * 1024 * 1024 + 700 * 1024;  // 495.5 KB unaccounted
  SetUnusedMemWarn(400);
  TPromptForm prompt;
  PromptForm = &prompt;
  TRcvrMemStatWn map;
  RcvrMemStatWn = &map;
  TRcvrFilesWin w;
  Load(w);
  EXPECT_EQ(w.Memory().unaccounted, 507392);
  EXPECT_TRUE(w.WarnPanel->isVisibleTo(&w));
  ASSERT_EQ(w.UnusedMemPopupMenu->actions().size(), 1);
  EXPECT_EQ(w.EditMemoryWarningSizeMenuItem->text(), "&Edit Memory Warning Size");

  auto enter = [&](const char* text) {
    w.EditMemoryWarningSizeMenuItem->trigger();
    EXPECT_TRUE(prompt.isVisible());
    EXPECT_FALSE(w.isEnabled());
    EXPECT_EQ(prompt.windowTitle(), "Edit Unavailable Memory Warning Size");
    EXPECT_EQ(prompt.PromptEdit->text().toLong(), GetUnusedMemWarn());
    prompt.PromptEdit->setText(text);
    prompt.OnOKBtnClick();
    EXPECT_TRUE(w.isEnabled());
  };
  enter("600");
  EXPECT_EQ(GetUnusedMemWarn(), 600);
  EXPECT_FALSE(w.WarnPanel->isVisibleTo(&w));
  EXPECT_FALSE(w.DeleteNonUFilesMenuItem->isVisible());
  for (const char* bad : {"299", "1025", "lots"}) {
    SCOPED_TRACE(bad);
    dialogs.Clear();
    enter(bad);
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].caption, "Data Entry Error");
    EXPECT_EQ(dialogs.asked()[0].text,
              "The warning for the unaccountable memory (i.e., non-U-File size\n plus bad blocks) must be between "
              "300 and 1024 (KBytes).\n\nEntered Value Not Accepted.");
    EXPECT_EQ(GetUnusedMemWarn(), 600);
  }
  dialogs.Clear();
  enter("300");
  EXPECT_TRUE(dialogs.asked().empty());
  EXPECT_EQ(GetUnusedMemWarn(), 300);
  EXPECT_TRUE(w.WarnPanel->isVisibleTo(&w));
  EXPECT_TRUE(w.DeleteNonUFilesMenuItem->isVisible());
  // Cancel leaves the size as it is.
  w.EditMemoryWarningSizeMenuItem->trigger();
  prompt.PromptEdit->setText("1000");
  prompt.OnCancelBtnClick();
  EXPECT_EQ(GetUnusedMemWarn(), 300);

  w.OnRcvrInfoPanelMouseMove(QPoint(40, 40));
  EXPECT_TRUE(map.isVisible());
  EXPECT_EQ(map.UnAvailPanel->text(), "507392");
  map.close();
  w.OnRcvrInfoPanelMouseMove(QPoint(41, 40));  // still over the label: not again
  EXPECT_FALSE(map.isVisible());
  w.OnRcvrInfoPanelMouseMove(QPoint(41, 40));
  w.OnFormMouseMove(QPoint(5, 5));
  w.OnRcvrInfoPanelMouseMove(QPoint(42, 40));
  EXPECT_TRUE(map.isVisible());
  w.OnFormMouseMove(QPoint(6, 5));
  EXPECT_FALSE(map.isVisible());
  // The same through the window's events: over the label, then over the grid.
  QMouseEvent overLabel(QEvent::MouseMove, QPointF(5, 5), QPointF(60, 60), Qt::NoButton, Qt::NoButton,
                        Qt::NoModifier);
  QApplication::sendEvent(w.WarningLabel, &overLabel);
  EXPECT_TRUE(map.isVisible());
  QMouseEvent overGrid(QEvent::MouseMove, QPointF(20, 20), QPointF(80, 80), Qt::NoButton, Qt::NoButton,
                       Qt::NoModifier);
  QApplication::sendEvent(w.FileListGrid->viewport(), &overGrid);
  EXPECT_FALSE(map.isVisible());
  if (const char* shots = std::getenv("SUITE_SCREENSHOT_DIR")) {
    w.grab().save(QString(shots) + "/receiver-files-warning.png");
    w.EditMemoryWarningSizeMenuItem->trigger();
    prompt.grab().save(QString(shots) + "/memory-warning-size.png");
    prompt.OnCancelBtnClick();
  }
  RcvrMemStatWn = nullptr;
  PromptForm = nullptr;
}

// A file longer than the 10.3 naming duration: the question names the naming conflict.
TEST_F(RcvrFilesWinTest, LongFileWithTenThreeNamingAsksAboutTheNamingConflict) {
  SetAutoRinex(1, 1, 900);
  TRcvrFilesWin w;
  Load(w);
  w.AutoDecompCheckBox->setChecked(true);
  w.ToRinexCheckBox->setChecked(true);
  w.FileListGridClick(1);  // 1800 s
  dialogs.Clear();
  dialogs.PushAnswer(dlg::Answer::No);
  w.OnDownloadBtnClick();
  ASSERT_FALSE(dialogs.asked().empty());
  EXPECT_EQ(dialogs.asked()[0].caption, "WARNING: RINEX Naming Conflict");
  EXPECT_EQ(dialogs.asked()[0].text.toStdString().rfind("You have selected the 10.3 RINEX file naming method with\na duration of 900.  However, receiver file 1 has a duration\n(i.e., 1800)", 0), 0u);
  EXPECT_EQ(w.Sequence().State(), 17);  // No: nothing starts
}

}  // namespace
