// The two-pane window as an operator uses it, offscreen, against a real FTP server, and
// its dialogs. Screenshots go to docs/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <thread>

#include "../FtpTestServer.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Promtwin.h"
#include "ftp/ui/Clhlpwin.h"
#include "ftp/ui/Cnfigwin.h"
#include "ftp/ui/Ftpcnctw.h"
#include "ftp/ui/Mainfrm.h"
#include "platform/Clock.h"

using namespace ftptest;

namespace {

// With SUITE_SCREENSHOT_DIR set (e.g. to docs/), the windows are saved there as PNG.
void Shot(QWidget* w, const char* name) {
  for (int i = 0; i < 5; ++i) {
    QApplication::sendPostedEvents();
    QApplication::processEvents();
  }
  if (const char* d = std::getenv("SUITE_SCREENSHOT_DIR")) w->grab().save(QString(d) + "/" + name);
}

class Interactive : public ::testing::Test {
 protected:
  void SetUp() override {
    FormTimer::SetManual(true);
    plat::testclock::Enable();
    ASSERT_TRUE(server.Start());
    fs::create_directories(server.Root() / "My Files");
    WriteFile(server.Root() / "remote.dat", std::string(5000, 'r'));
    fs::create_directories(dir.path() / "local");
    WriteFile(dir.path() / "local" / "up.bin", std::string(3000, 'u'));
    WriteFile(dir.path() / "Yarnholt.INI",
              "[FTPSITES]\n" + SiteIni("Data Centre", server.Port(), EncodeSitePassword(FtpServer::kPassword)) +
                  "[MISC]\nLOCALPATH=" + (dir.path() / "local").string() + "\nLOGFILE_PATH=" + dir.path().string() + "\n");
    w = std::make_unique<TMainfrm>(std::vector<std::string>{}, "Yarnholt",
                                   QString::fromStdString((dir.path() / "Yarnholt.INI").string()));
    PromptForm = new TPromptForm(w.get());
    w->resize(1000, 700);
    w->show();
    w->OnFormShow();
  }
  void TearDown() override {
    w.reset();
    PromptForm = nullptr;
    plat::testclock::Disable();
    FormTimer::SetManual(false);
  }
  void Run(int ticks = 40) {
    for (int i = 0; i < ticks; ++i) {
      if (w->DoConnectTimer->Active()) w->OnDoConnectTimerTick();
      if (w->FTPSpecStateTimer->Active()) w->OnFTPSpecStateTimerTick();
      if (w->AutoSequenceTimer->Active()) w->OnAutoSequenceTimerTick();
      plat::testclock::Advance(100);
    }
  }
  void SelectRemote(const QString& name) {
    for (int i = 0; i < w->RmtFileListBox->count(); ++i)
      if (w->RmtFileListBox->item(i)->text().endsWith(" " + name)) {
        w->RmtFileListBox->setCurrentRow(i);
        w->OnRmtFileListBoxClick();
        return;
      }
    ADD_FAILURE() << "not listed: " << name.toStdString();
  }
  void SelectLocal(const QString& name) {
    w->OnRefreshDirBitBtnClick();
    const auto items = w->LclFileListBox->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    w->LclFileListBox->setCurrentItem(items[0]);
    w->OnLclFileListBoxChange();
  }
  bool Logged(const QString& text) const { return w->StatusLines().join("\n").contains(text); }

  FtpServer server;
  TempDir dir;
  dlg::ScriptedService boxes;
  std::unique_ptr<TMainfrm> w;
};

TEST_F(Interactive, EveryRemoteAndLocalOperation) {
  w->StartConnect();
  Run();
  ASSERT_TRUE(w->IsConnected());
  EXPECT_EQ(w->RemotePath->text(), "/");
  EXPECT_EQ(w->RmtFileListBox->count(), 2);
  EXPECT_EQ(w->StatusPanel0->text(), "127.0.0.1");

  // A file selected: download and delete on, change directory off.
  SelectRemote("remote.dat");
  EXPECT_TRUE(w->RmtSendBtn->isEnabled());
  EXPECT_FALSE(w->RmtChangeDirBitBtn->isEnabled());
  w->OnRmtChangeDirBitBtnClick();  // does nothing on a file
  EXPECT_EQ(w->RemotePath->text(), "/");
  w->OnRmtSendBtnClick();
  EXPECT_EQ(ReadFile(dir.path() / "local" / "remote.dat"), std::string(5000, 'r'));
  EXPECT_EQ(w->StatusPanel1->text(), " Download success");
  // Again: the local file exists, so the download is refused and the file stays.
  WriteFile(dir.path() / "local" / "remote.dat", "mine");
  SelectRemote("remote.dat");
  w->OnRmtSendBtnClick();
  EXPECT_EQ(ReadFile(dir.path() / "local" / "remote.dat"), "mine");
  EXPECT_NE(w->AlertWindow(5), nullptr);
  EXPECT_EQ(w->StatusPanel1->text(), " Download Failure");
  Shot(w.get(), "yarnholt-refused-get.png");
  w->ShowAlert(5, 1, 0, false, {});

  // Into the directory with a blank in its name, a new folder there, back up.
  SelectRemote("My Files");
  EXPECT_TRUE(w->RmtChangeDirBitBtn->isEnabled());
  w->OnRmtFileListBoxDblClick();
  EXPECT_EQ(w->RemotePath->text(), "/My Files");
  w->NewRemoteFolder("plots");
  EXPECT_TRUE(Logged("/My Files/plots"));
  Run(10);
  EXPECT_TRUE(fs::is_directory(server.Root() / "My Files" / "plots"));
  w->NewRemoteFolder("bad/../name");
  EXPECT_FALSE(fs::exists(server.Root() / "name"));
  SelectRemote("plots");
  w->OnRmtDeleteDirBitBtnClick();
  EXPECT_EQ(w->StatusPanel1->text(), " RemoveDir Success");
  EXPECT_FALSE(fs::exists(server.Root() / "My Files" / "plots"));
  Run(10);

  // Upload from the local pane into the current directory, then delete it.
  SelectLocal("up.bin");
  ASSERT_TRUE(w->LclSendBtn->isEnabled());
  w->OnLclSendBtnClick();
  EXPECT_EQ(ReadFile(server.Root() / "My Files" / "up.bin"), std::string(3000, 'u'));
  EXPECT_TRUE(Logged("FTP Command Complete: Upload success."));
  Run(10);
  SelectRemote("up.bin");
  w->RmtFileDelBtnClick();
  EXPECT_FALSE(fs::exists(server.Root() / "My Files" / "up.bin"));
  Run(10);
  w->OnRmtUpOneDirBitBtnClick();
  EXPECT_EQ(w->RemotePath->text(), "/");

  // A new local folder.
  w->NewLocalFolder("incoming");
  EXPECT_TRUE(fs::is_directory(dir.path() / "local" / "incoming"));

  // Stop during an upload and during a download.
  WriteFile(dir.path() / "local" / "big.bin", std::string(30 << 20, 'b'));
  // The Stop button is pressed while the call runs (the window serves its events then).
  auto stopSoon = [&] { QTimer::singleShot(0, w.get(), [&] { w->OnAbortXFrBitBtnClick(); }); };
  SelectLocal("big.bin");
  stopSoon();
  w->OnLclSendBtnClick();
  EXPECT_TRUE(Logged("User Aborted File Upload."));
  EXPECT_TRUE(Logged("FTP Command Terminated: Canceled by Operator."));
  EXPECT_EQ(w->StatusPanel1->text(), " Upload Canceled");
  Run(10);
  WriteFile(server.Root() / "huge.dat", std::string(30 << 20, 'h'));
  w->OnRmtRefreshDirBitBtnClick();
  Run(10);
  SelectRemote("huge.dat");
  stopSoon();
  w->OnRmtSendBtnClick();
  EXPECT_TRUE(Logged("User Aborted File Download."));
  EXPECT_EQ(w->StatusPanel1->text(), " Download Canceled");
  EXPECT_FALSE(fs::exists(dir.path() / "local" / "huge.dat"));  // no partial file
  for (auto& e : fs::directory_iterator(dir.path() / "local"))
    EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos);
  Run(10);
  EXPECT_EQ(w->StatusPanel0->text(), "127.0.0.1");
  EXPECT_GT(w->StatusLines().size(), 20);
  Shot(w.get(), "yarnholt-main.png");

  w->OnDisconnectButtonClick();
  EXPECT_FALSE(w->IsConnected());
  EXPECT_EQ(w->StatusPanel0->text(), "Disconnected");
  EXPECT_TRUE(w->CnctBitBtn->isEnabled());
  EXPECT_FALSE(w->RmtSendBtn->isEnabled());
}

// The operator's hand: a click on a button of the window, then keys into whatever has the
// focus (a disabled window takes neither).
QWidget* OpenPromptWith(QPushButton* button) {
  EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(PromptForm->isVisible());
  PromptForm->activateWindow();
  QApplication::processEvents();
  return QApplication::focusWidget();
}

TEST_F(Interactive, NewFolderPromptsTakeWhatTheOperatorTypesFromEveryButtonThatOpensThem) {
  TFtpConnectForm connect(w.get());
  w->SetForms(&connect, nullptr, nullptr, nullptr);
  w->StartConnect();
  Run();
  ASSERT_TRUE(w->IsConnected());

  // Remote: typed, confirmed with Enter.
  QWidget* f = OpenPromptWith(w->RmtNewFolderBitBtn);
  EXPECT_EQ(PromptForm->windowTitle(), "New FTP Server Folder");
  EXPECT_FALSE(w->isEnabled());
  EXPECT_TRUE(PromptForm->isEnabled());
  ASSERT_EQ(f, PromptForm->PromptEdit) << (f ? f->objectName().toStdString() : "no focus");
  Shot(PromptForm, "yarnholt-newfolder.png");
  QTest::keyClicks(f, "plots 2026");
  QTest::keyClick(f, Qt::Key_Return);
  EXPECT_FALSE(PromptForm->isVisible());
  EXPECT_TRUE(w->isEnabled());
  EXPECT_TRUE(fs::is_directory(server.Root() / "plots 2026"));
  Run(10);

  // Escape cancels: nothing made, the window usable again.
  f = OpenPromptWith(w->RmtNewFolderBitBtn);
  ASSERT_EQ(f, PromptForm->PromptEdit);
  QTest::keyClicks(f, "never");
  QTest::keyClick(f, Qt::Key_Escape);
  EXPECT_FALSE(PromptForm->isVisible());
  EXPECT_TRUE(w->isEnabled());
  EXPECT_FALSE(fs::exists(server.Root() / "never"));

  // Local: typed, confirmed with the OK button.
  f = OpenPromptWith(w->LclNewFolderBitBtn);
  EXPECT_EQ(PromptForm->windowTitle(), "Create A New Folder on Local System");
  ASSERT_EQ(f, PromptForm->PromptEdit);
  QTest::keyClicks(f, "incoming");
  QTest::mouseClick(PromptForm->OKBtn, Qt::LeftButton);
  EXPECT_TRUE(fs::is_directory(dir.path() / "local" / "incoming"));
  EXPECT_TRUE(w->isEnabled());
  EXPECT_EQ(w->LclSelectDirListBox->findItems("incoming", Qt::MatchExactly).size(), 1);

  // The site dialog's Add Site opens the same prompt over the dialog.
  w->OnDisconnectButtonClick();
  QTest::mouseClick(w->CnctBitBtn, Qt::LeftButton);
  ASSERT_TRUE(connect.isVisible());
  f = OpenPromptWith(connect.AddSiteButton);
  ASSERT_EQ(f, PromptForm->PromptEdit);
  QTest::keyClicks(f, "Backup Centre");
  QTest::keyClick(f, Qt::Key_Return);
  EXPECT_TRUE(connect.isEnabled());
  EXPECT_EQ(connect.HostSiteComboBox->currentText(), "Backup Centre");
  QTest::mouseClick(connect.CancelBtn, Qt::LeftButton);
  w->SetForms(nullptr, nullptr, nullptr, nullptr);
}

TEST_F(Interactive, DeleteAndRemoveDirectoryAfterAnIdleLongerThanTheTimeOut) {
  fs::create_directories(server.Root() / "old");
  w->CurrentSite().timeoutMs = 2000;  // the shortest a site can have
  w->StartConnect();
  Run();
  ASSERT_TRUE(w->IsConnected());
  // The operator looks at the listing longer than the site's time-out. What goes stale is
  // libcurl's own reply clock, which runs on real time: no clock of ours can stand in.
  auto idle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2600)); };
  SelectRemote("remote.dat");
  idle();
  QTest::mouseClick(w->RmtFileDelBtn, Qt::LeftButton);
  EXPECT_EQ(w->StatusPanel1->text(), " Delete Success");
  EXPECT_FALSE(fs::exists(server.Root() / "remote.dat"));
  Run(10);
  SelectRemote("old");
  idle();
  QTest::mouseClick(w->RmtDeleteDirBitBtn, Qt::LeftButton);
  EXPECT_EQ(w->StatusPanel1->text(), " RemoveDir Success");
  EXPECT_FALSE(fs::exists(server.Root() / "old"));
  EXPECT_EQ(w->AlertWindow(5), nullptr);
  // One session throughout: the link lived, it was only idle.
  EXPECT_EQ(QString::fromStdString(server.Log()).count("USER 'obs' logged in."), 1) << server.Log();
}

TEST_F(Interactive, AServerThatRefusesNoopServesRefreshAndDownloadAfterAnIdleLink) {
  ThrottledServer picky({"--refuse-noop"});
  ASSERT_TRUE(picky.Start());
  WriteFile(picky.Root() / "picky.dat", std::string(4000, 'p'));
  w->CurrentSite().port = picky.Port();
  w->CurrentSite().timeoutMs = 2000;
  w->StartConnect();
  Run();
  ASSERT_TRUE(w->IsConnected());
  // Longer than the pause after which the link is probed (libcurl's clock: real time).
  auto idle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1300)); };
  idle();
  QTest::mouseClick(w->RmtRefreshDirBitBtn, Qt::LeftButton);
  Run(10);
  EXPECT_EQ(w->StatusPanel1->text(), " Directory List Success");
  SelectRemote("picky.dat");
  idle();
  QTest::mouseClick(w->RmtSendBtn, Qt::LeftButton);
  EXPECT_EQ(w->StatusPanel1->text(), " Download success");
  EXPECT_EQ(ReadFile(dir.path() / "local" / "picky.dat"), std::string(4000, 'p'));
  EXPECT_EQ(w->AlertWindow(5), nullptr);
  const QString cmds = QString::fromStdString(picky.Commands());
  EXPECT_GE(cmds.count("NOOP"), 2) << picky.Commands();  // probed and refused
  EXPECT_EQ(cmds.count("USER "), 1) << picky.Commands();  // and the link kept
}

TEST_F(Interactive, ASlowSendArrivesWithItsProgressMovingAndStopAnswersAtOnce) {
  // 20 kB/s, a time-out of 3 s: the upload lasts several time-outs, and what the status bar
  // shows is what the server has taken, so it climbs the whole time.
  ThrottledServer slow({"--read-limit", "20000", "--mss", "1448", "--rcvbuf", "16384"});
  ASSERT_TRUE(slow.Start());
  w->CurrentSite().port = slow.Port();
  w->CurrentSite().timeoutMs = 3000;
  w->StartConnect();
  Run();
  ASSERT_TRUE(w->IsConnected());
  const std::string data(200000, 's'), other(400000, 'o');
  WriteFile(dir.path() / "local" / "slow.bin", data);
  WriteFile(dir.path() / "local" / "stop.bin", other);
  // The count in " Uploading NAME: N bytes of M", sampled as the operator sees it.
  std::vector<long> seen;
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    const QString t = w->StatusPanel1->text();
    const int at = t.indexOf(": ");
    if (t.contains("Uploading") && at > 0) seen.push_back(t.mid(at + 2).section(' ', 0, 0).toLong());
  });
  sampler.start(250);
  SelectLocal("slow.bin");
  const auto t0 = std::chrono::steady_clock::now();
  QTest::mouseClick(w->LclSendBtn, Qt::LeftButton);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(w->StatusPanel1->text(), " Upload success");
  EXPECT_EQ(ReadFile(slow.Root() / "slow.bin"), data);
  EXPECT_GT(secs, 2 * 3.0);
  ASSERT_GE(seen.size(), 8u);
  long climbs = 0, midway = 0;
  for (std::size_t i = 1; i < seen.size(); ++i) {
    EXPECT_GE(seen[i], seen[i - 1]);
    climbs += seen[i] > seen[i - 1];
    midway += seen[i] > 0.2 * data.size() && seen[i] < 0.8 * data.size();
  }
  EXPECT_GE(climbs, 4);
  EXPECT_GE(midway, 4);  // not all at once, as the kernel takes it

  // Stop Transfer, pressed once the upload moves, ends it within a second.
  Run(10);
  seen.clear();
  SelectLocal("stop.bin");
  std::chrono::steady_clock::time_point pressed{};
  QTimer stopper;
  QObject::connect(&stopper, &QTimer::timeout, [&] {
    if (pressed == std::chrono::steady_clock::time_point{} && !seen.empty() && seen.back() > 40000) {
      pressed = std::chrono::steady_clock::now();
      QTest::mouseClick(w->AbortXFrBitBtn, Qt::LeftButton);
    }
  });
  stopper.start(50);
  QTest::mouseClick(w->LclSendBtn, Qt::LeftButton);
  const auto ended = std::chrono::steady_clock::now();
  ASSERT_NE(pressed, std::chrono::steady_clock::time_point{});
  EXPECT_LT(std::chrono::duration<double>(ended - pressed).count(), 1.0);
  EXPECT_EQ(w->StatusPanel1->text(), " Upload Canceled");
  EXPECT_TRUE(Logged("User Aborted File Upload."));
}

TEST_F(Interactive, ASendTheServersBufferHoldsWholeArrivesWhileTheServerReadsItLongerThanTheTimeOut) {
  // 100 kB fit in the server's receive buffer at once; at 20 kB/s its program reads them
  // for 5 s, more than twice the 2 s time-out.
  ThrottledServer slow({"--read-limit", "20000"});
  ASSERT_TRUE(slow.Start());
  WriteFile(slow.Root() / "held.bin", "the server's earlier copy");
  w->CurrentSite().port = slow.Port();
  w->CurrentSite().timeoutMs = 2000;
  w->StartConnect();
  Run();
  ASSERT_TRUE(w->IsConnected());
  std::string data(100000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  WriteFile(dir.path() / "local" / "held.bin", data);
  SelectLocal("held.bin");
  QTest::mouseClick(w->LclSendBtn, Qt::LeftButton);
  EXPECT_EQ(w->StatusPanel1->text(), " Upload success") << w->StatusLines().join("\n").toStdString();
  const std::string arrived = ReadFile(slow.Root() / "held.bin");
  EXPECT_TRUE(arrived == data) << arrived.size() << " bytes on the server";
  EXPECT_EQ(slow.Commands().find("DELE"), std::string::npos) << slow.Commands();
  EXPECT_EQ(w->AlertWindow(5), nullptr);
}

TEST_F(Interactive, TheTransfersAfterAStoppedOneRunToTheirEnd) {
  // The stop is for the transfer it was pressed in: the next download and upload arrive.
  ThrottledServer slow({"--read-limit", "50000", "--write-limit", "50000", "--mss", "1448", "--rcvbuf", "16384"});
  ASSERT_TRUE(slow.Start());
  WriteFile(slow.Root() / "after.dat", std::string(60000, 'a'));
  w->CurrentSite().port = slow.Port();
  w->StartConnect();
  Run();
  ASSERT_TRUE(w->IsConnected());
  WriteFile(dir.path() / "local" / "stopped.bin", std::string(2000000, 's'));
  WriteFile(dir.path() / "local" / "next.bin", std::string(30000, 'n'));
  for (const char* stopped : {"upload", "download"}) {
    SCOPED_TRACE(stopped);
    QTimer stopper;
    bool pressed = false;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
      if (!pressed && w->AbortXFrBitBtn->isEnabled()) {
        pressed = true;
        QTest::mouseClick(w->AbortXFrBitBtn, Qt::LeftButton);
      }
    });
    stopper.start(100);
    if (std::string(stopped) == "upload") {
      SelectLocal("stopped.bin");
      QTest::mouseClick(w->LclSendBtn, Qt::LeftButton);
      EXPECT_EQ(w->StatusPanel1->text(), " Upload Canceled");
    } else {
      WriteFile(slow.Root() / "big.dat", std::string(2000000, 'b'));
      w->OnRmtRefreshDirBitBtnClick();
      Run(10);
      SelectRemote("big.dat");
      QTest::mouseClick(w->RmtSendBtn, Qt::LeftButton);
      EXPECT_EQ(w->StatusPanel1->text(), " Download Canceled");
    }
    stopper.stop();
    ASSERT_TRUE(pressed);
    Run(10);
    SelectRemote("after.dat");
    QTest::mouseClick(w->RmtSendBtn, Qt::LeftButton);
    EXPECT_EQ(w->StatusPanel1->text(), " Download success");
    EXPECT_EQ(ReadFile(dir.path() / "local" / "after.dat"), std::string(60000, 'a'));
    fs::remove(dir.path() / "local" / "after.dat");
    Run(10);
    SelectLocal("next.bin");
    QTest::mouseClick(w->LclSendBtn, Qt::LeftButton);
    EXPECT_EQ(w->StatusPanel1->text(), " Upload success");
    EXPECT_EQ(ReadFile(slow.Root() / "next.bin"), std::string(30000, 'n'));
    fs::remove(slow.Root() / "next.bin");
    Run(10);
  }
  // One stop each, and no other transfer said it was stopped.
  EXPECT_EQ(w->StatusLines().join("\n").count("Canceled by Operator."), 2) << w->StatusLines().join("\n").toStdString();
}

TEST_F(Interactive, SiteDialog) {
  TFtpConnectForm f(w.get());
  FtpSettings().siteCount = 0;
  f.SetConnectMode(false);
  f.show();
  EXPECT_EQ(f.ConnectBtn->text(), "OK");
  ASSERT_EQ(f.WorkingCount(), 1);
  EXPECT_EQ(f.HostSiteComboBox->currentText(), "Rename this FTP Site");
  EXPECT_EQ(f.PasswrdEdit->text(), "Mirt");
  EXPECT_EQ(f.PasswrdEdit->echoMode(), QLineEdit::Password);
  f.AddSite("gamma");
  f.AddSite("beta");
  f.AddSite("Alpha");
  QStringList names;
  for (int i = 0; i < f.HostSiteComboBox->count(); ++i) names << f.HostSiteComboBox->itemText(i);
  EXPECT_EQ(names, (QStringList{"Alpha", "Rename this FTP Site", "beta", "gamma"}));
  EXPECT_EQ(f.HostSiteComboBox->currentText(), "Alpha");
  f.PortEdit->setText("-1");
  EXPECT_FALSE(f.OnPortEditExit());
  ASSERT_FALSE(boxes.asked().empty());
  EXPECT_EQ(boxes.asked().back().text, "Illegal value for FTP Server Port.");
  f.PortEdit->setText("2121");
  EXPECT_TRUE(f.OnPortEditExit());
  f.TimeOutEdit->setText("1");
  EXPECT_FALSE(f.OnTimeOutEditExit());
  f.TimeOutEdit->setText("2");
  EXPECT_TRUE(f.OnTimeOutEditExit());
  f.PasswrdEdit->setText("typed pw");
  f.OnPasswrdEditExit();
  EXPECT_EQ(f.Working(f.SelectedIndex()).timeoutMs, 2000);
  EXPECT_EQ(f.Working(f.SelectedIndex()).password, EncodeSitePassword("typed pw"));
  f.HostSiteComboBox->setCurrentIndex(2);  // beta
  f.OnDeleteSiteButtonClick();
  EXPECT_EQ(f.HostSiteComboBox->currentText(), "Rename this FTP Site");
  Shot(&f, "yarnholt-connect.png");
  f.OnConnectBtnClick();
  EXPECT_EQ(FtpSettings().siteCount, 3);
  EXPECT_EQ(FtpSettings().sites[0].port, 2121);
}

TEST_F(Interactive, ConfigurationDialog) {
  TGenConfigForm f(w.get());
  f.show();
  f.AutoAttemptEdit->setText("0");
  EXPECT_TRUE(f.OnAutoAttemptEditExit());
  EXPECT_EQ(f.AutoAttemptEdit->text(), "-1");
  f.AutoDelayEdit->setText("10");
  EXPECT_TRUE(f.OnAutoDelayEditExit());
  EXPECT_EQ(f.AutoDelayEdit->text(), "30");
  f.AutoDelayEdit->setText("x");
  EXPECT_FALSE(f.OnAutoDelayEditExit());
  EXPECT_EQ(boxes.asked().back().text, "Illegal value for Delay Between Host Attempts.");
  f.AutoDelayEdit->setText("45");
  f.LogFileCheckBox->setChecked(true);
  f.OnLogFileCheckBoxClick();
  f.LogPathChosen(true, QString::fromStdString((dir.path() / "nowhere").string()));
  f.OnOKBtnClick();  // the path does not exist: refused
  EXPECT_EQ(boxes.asked().back().caption, "Ouput Path Error");
  EXPECT_TRUE(f.isVisible());
  f.LogPathChosen(true, QString::fromStdString(dir.path().string()));
  Shot(&f, "yarnholt-config.png");
  const std::size_t asked = boxes.asked().size();
  f.OnOKBtnClick();
  EXPECT_FALSE(f.isVisible());
  for (std::size_t i = asked; i < boxes.asked().size(); ++i) ADD_FAILURE() << boxes.asked()[i].text.toStdString();
  EXPECT_EQ(FtpSettings().connectAttempts, -1);
  EXPECT_EQ(FtpSettings().connectDelay, 45.0);
  EXPECT_EQ(FtpSettings().logFile, 1);
  EXPECT_TRUE(DiagLog().IsOpen());
}

TEST_F(Interactive, HelpTextOnceAndPrintedPagesInOrder) {
  TCmdLineHelpWin h("Yarnholt");
  h.show();
  h.close();
  h.show();
  const QString text = h.MsgMemo->toPlainText();
  EXPECT_EQ(text.count("Program Usage:"), 1);
  EXPECT_TRUE(text.contains("      Yarnholt [option_list secondary_args]"));
  EXPECT_TRUE(text.contains("  Example 3:  Yarnholt -h \"QVZs FTP Site\" -c /web/plots"));
  // A master serves until it is closed, not until its queue runs dry.
  EXPECT_TRUE(text.contains("resident until the operator closes it."));
  Shot(&h, "yarnholt-help.png");
  QStringList many;
  for (int i = 0; i < 250; ++i) many << QString("line %1").arg(i);
  h.MsgMemo->setPlainText(many.join('\n'));
  for (bool collate : {true, false}) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString((dir.path() / "help.pdf").string()));
    printer.setCopyCount(2);
    printer.setCollateCopies(collate);
    std::vector<int> order;
    const int pages = h.PrintMemo(printer, &order);
    ASSERT_GE(pages, 4);
    const int distinct = pages / 2;
    std::vector<int> want;
    for (int c = 0; c < 2; ++c)
      for (int p = 0; p < distinct; ++p) want.push_back(p);
    if (!collate) std::sort(want.begin(), want.end());
    EXPECT_EQ(order, want);
  }
}

}  // namespace
