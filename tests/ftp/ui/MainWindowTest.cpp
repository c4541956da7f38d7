// Yarnholt's main window in-process, with its timers held still and the clock advanced by
// the test, against a real FTP server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QLabel>
#include <QPushButton>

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

TEST_F(MainWindowTest, RetriesUntilTheServerComesUpAtTheAttemptTheDelayGives) {
  const int port = FreePort();
  Ini::Write(dir.path() / "Yarnholt.INI", SiteIni("S", port, Pw(), "/"), 5, 30, dir.path() / "logs");
  WriteFile(dir.path() / "f.bin", "payload");
  TMainfrm w({"-h", "S", "-u", (dir.path() / "f.bin").string()}, "Yarnholt",
             QString::fromStdString((dir.path() / "Yarnholt.INI").string()));
  w.OnFormShow();
  ASSERT_TRUE(w.DoConnectTimer->Active());
  FtpServer server(port);
  std::vector<std::int64_t> attemptsAt;
  int seen = 0;
  w.resize(1000, 700);
  bool shot = false;
  for (int i = 0; i < 3000 && !w.HasClosed(); ++i) {
    Tick(w, 200);
    if (!shot && Count(w.StatusLines(), "Auto-Upload Success.") == 1) {
      shot = true;
      if (const char* d = std::getenv("SUITE_SCREENSHOT_DIR")) w.grab().save(QString(d) + "/yarnholt-job.png");
    }
    const int made = Count(w.StatusLines(), "Attempting connection to Host:");
    if (made > seen) {
      seen = made;
      attemptsAt.push_back(plat::MonoMs());
      // Up after the second failure: the third attempt connects.
      if (made == 2) {
        ASSERT_TRUE(server.Start());
      }
    }
  }
  ASSERT_TRUE(w.HasClosed());
  ASSERT_EQ(attemptsAt.size(), 3u);
  // Each retry: the 30 s delay, then five ticks of 200 ms.
  EXPECT_NEAR((attemptsAt[1] - attemptsAt[0]) / 1000.0, 31.0, 0.5);
  EXPECT_NEAR((attemptsAt[2] - attemptsAt[1]) / 1000.0, 31.0, 0.5);
  EXPECT_EQ(Count(w.StatusLines(), "Connection Error in Automatic mode will cause another"), 2);
  EXPECT_EQ(ReadFile(server.Root() / "f.bin"), "payload");
  EXPECT_EQ(w.ExitStatus(), 0);
}

TEST_F(MainWindowTest, AServerNeverUpEndsTheJobAfterItsLastAttempt) {
  Ini::Write(dir.path() / "Yarnholt.INI", SiteIni("S", FreePort(), Pw(), "/"), 2, 10, dir.path() / "logs");
  WriteFile(dir.path() / "f.bin", "payload");
  TMainfrm w({"-h", "S", "-u", (dir.path() / "f.bin").string()}, "Yarnholt",
             QString::fromStdString((dir.path() / "Yarnholt.INI").string()));
  w.OnFormShow();
  for (int i = 0; i < 3000 && !w.HasClosed(); ++i) Tick(w, 200);
  ASSERT_TRUE(w.HasClosed());
  EXPECT_EQ(Count(w.StatusLines(), "Attempting connection to Host:"), 3);  // 1 + AUTO_CNT_ATTEMPTS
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
