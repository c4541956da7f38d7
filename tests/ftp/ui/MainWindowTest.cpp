// Yarnholt's main window in-process, with its timers held still and the clock advanced by
// the test, against a real FTP server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QLabel>
#include <QPushButton>
#include <thread>

#include "../FtpTestServer.h"
#include "common/ui/Alrt_win.h"
#include "common/ui/Dialogs.h"
#include "ftp/ui/Mainfrm.h"
#include "platform/Clock.h"

using namespace ftptest;

namespace {

std::string Pw() { return EncodeSitePassword(FtpServer::kPassword); }

struct Ini {
  static void Write(const fs::path& p, const std::string& sites, int attempts, double delay, const fs::path& logs) {
    fs::create_directories(logs);
    WriteFile(p, "[FTPSITES]\n" + sites + "[MISC]\nLOG_FILE=Yes\nLOGFILE_PATH=" + logs.string() +
                     "\nAUTO_CNT_ATTEMPTS=" + std::to_string(attempts) + "," + std::to_string(static_cast<int>(delay)) + "\n");
  }
};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FormTimer::SetManual(true);
    plat::testclock::Enable();
  }
  void TearDown() override {
    plat::testclock::Disable();
    FormTimer::SetManual(false);
  }
  // One tick of every running timer, then the clock moves on.
  static void Tick(TMainfrm& w, int ms = 100) {
    if (w.DoConnectTimer->Active()) w.OnDoConnectTimerTick();
    if (w.FTPSpecStateTimer->Active()) w.OnFTPSpecStateTimerTick();
    if (w.AutoSequenceTimer->Active()) w.OnAutoSequenceTimerTick();
    if (w.WatchDogTimer->Active()) w.OnWatchDogTimerTick();
    plat::testclock::Advance(ms);
  }
  static int Count(const QStringList& lines, const QString& what) {
    int n = 0;
    for (const QString& l : lines) n += l.contains(what);
    return n;
  }
  TempDir dir;
  dlg::ScriptedService boxes;
};

// The job's steps and retries are the sequence's (tested without Qt); the window shows
// them and turns the job's end into its close and exit status.
TEST_F(MainWindowTest, AJobRunsFromTheTimerAndTheWindowShowsIt) {
  FtpServer server;
  ASSERT_TRUE(server.Start());
  fs::create_directories(server.Root() / "in");
  Ini::Write(dir.path() / "Yarnholt.INI", SiteIni("S", server.Port(), Pw(), "/in"), 5, 30, dir.path() / "logs");
  WriteFile(dir.path() / "f.bin", "payload");
  TMainfrm w({"-h", "S", "-u", (dir.path() / "f.bin").string()}, "Yarnholt",
             QString::fromStdString((dir.path() / "Yarnholt.INI").string()));
  w.resize(1000, 700);
  w.OnFormShow();
  ASSERT_TRUE(w.AutoSequenceTimer->Active());
  bool shot = false, sawHost = false, sawDir = false;
  for (int i = 0; i < testsupport::WideTries(3000) && !w.HasClosed(); ++i) {
    Tick(w, 100);
    // The FTP calls run on the worker thread: give it real time.
    if (w.Job().Running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    sawHost = sawHost || w.StatusPanel0->text() == "127.0.0.1";
    sawDir = sawDir || w.RemotePath->text() == "/in";
    if (!shot && Count(w.StatusLines(), "Auto-Upload Success.") == 1) {
      shot = true;
      if (const char* d = std::getenv("SUITE_SCREENSHOT_DIR")) w.grab().save(QString(d) + "/yarnholt-job.png");
    }
  }
  ASSERT_TRUE(w.HasClosed());
  EXPECT_TRUE(sawHost);
  EXPECT_TRUE(sawDir);
  EXPECT_EQ(w.StatusPanel0->text(), "Disconnected");
  EXPECT_EQ(ReadFile(server.Root() / "in" / "f.bin"), "payload");
  EXPECT_EQ(w.ExitStatus(), 0);
}

TEST_F(MainWindowTest, ClosingDuringAJobStopsItAndTheJobFails) {
  Ini::Write(dir.path() / "Yarnholt.INI", SiteIni("S", FreePort(), Pw(), "/"), 5, 30, dir.path() / "logs");
  WriteFile(dir.path() / "f.bin", "payload");
  TMainfrm w({"-h", "S", "-u", (dir.path() / "f.bin").string()}, "Yarnholt",
             QString::fromStdString((dir.path() / "Yarnholt.INI").string()));
  w.OnFormShow();
  // The first attempt fails; the job waits 30 s for the next one. A close then (SIGTERM
  // closes the window) ends it at once, as a failure.
  for (int i = 0; i < testsupport::WideTries(200) && w.Job().Retries() == 0; ++i) {
    Tick(w, 100);
    if (w.Job().Running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(w.Job().Retries(), 1);
  w.close();
  EXPECT_FALSE(w.HasClosed());
  for (int i = 0; i < 100 && !w.HasClosed(); ++i) Tick(w, 100);
  ASSERT_TRUE(w.HasClosed());
  EXPECT_EQ(w.Job().Retries(), 1);
  EXPECT_EQ(w.ExitStatus(), 1);
}

TEST_F(MainWindowTest, AlertSlotsAndTheStatusPane) {
  Ini::Write(dir.path() / "Yarnholt.INI", SiteIni("S", 21, Pw()), 5, 30, dir.path() / "logs");
  TMainfrm w({}, "Yarnholt", QString::fromStdString((dir.path() / "Yarnholt.INI").string()));
  w.ShowAlert(5, 3, 10000, true, "first %s %d text\n");
  w.ShowAlert(5, 2, 10000, true, "second\n");
  ASSERT_NE(w.AlertWindow(5), nullptr);
  EXPECT_EQ(w.AlertWindow(5)->Lines().join("|"), "first %s %d text");  // kept as data
  EXPECT_EQ(w.AlertWindow(5)->windowTitle(), "Yarnholt ALERT Condition");
  EXPECT_EQ(w.AlertLevel(5), 2);
  EXPECT_EQ(w.AlertIndicatorLevel(), 2);
  w.ShowAlert(5, 1, 0, false, {});
  EXPECT_EQ(w.AlertWindow(5), nullptr);
  EXPECT_EQ(w.AlertIndicatorLevel(), 1);
  // An alert closed by its OK button: the slot and the indicator go back to normal.
  w.ShowAlert(6, 3, 10000, false, "connection\n");
  TAlertWin* a = w.AlertWindow(6);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(w.AlertIndicatorLevel(), 3);
  a->OnOKBtnClick();
  a->OnDuratonTimerTick();
  EXPECT_EQ(w.AlertWindow(6), nullptr);
  EXPECT_EQ(w.AlertLevel(6), 1);
  EXPECT_EQ(w.AlertIndicatorLevel(), 1);
  w.ClearStatusPane();
  for (int i = 0; i < 250; ++i) w.AddStatusText("line " + std::to_string(i) + "\n");
  const QStringList l = w.StatusLines();
  ASSERT_EQ(l.size(), 200);
  EXPECT_EQ(l.front(), "line 50");
  w.ClearStatusPane();
  w.AddStatusText(std::string(600, 'x'));
  EXPECT_EQ(w.StatusLines().size(), 3);
  EXPECT_EQ(w.StatusLines()[2].size(), 88);
}

}  // namespace
