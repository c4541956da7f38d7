// The main window's life: settings file at start and exit, the close sequence, the
// command-line job, alert slots and indicator, the background picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QAction>
#include <QMenuBar>
#include <QToolBar>
#include <set>
#include <QPlainTextEdit>
#include <QTimer>
#include <QPushButton>
#include <QImage>
#include <QPainter>
#include <QLinearGradient>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "common/Diagnost.h"
#include "common/ui/Alrt_win.h"
#include "common/ui/Diag_win.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Tmsg_win.h"
#include "manager/Settings.h"
#include "manager/Xfersvc.h"
#include "manager/ui/Mainform.h"
#include "platform/Clock.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

class FakeTransfer : public C_TransferServices {
 public:
  bool busy = false;
  int filesOpened = 0;
  bool ConversionBusy() const override { return busy; }
  bool OpenReceiverFiles() override {
    ++filesOpened;
    return true;
  }
};

class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::testclock::Enable();
    dir = fs::temp_directory_path() / ("shelltest_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "Data");
    ini = dir / "Tolvamir.INI";
    InstallTransferServices(&transfer);
  }
  void TearDown() override {
    main.reset();
    InstallTransferServices(nullptr);
    DiagLog().Close();
    fs::remove_all(dir);
    plat::testclock::Disable();
  }
  // A settings file that loads: the fresh form with the output path set.
  void WriteGoodIni() {
    ResetSettings();
    SetJustInstalled(0);
    SetOutputPath((dir / "Data").string());
    FreeSettingsLayout();
    ASSERT_TRUE(WriteFreshSettings(ini));
    FreeSettingsLayout();
  }
  TMainfrm& Start(std::vector<std::string> words = {}) {
    std::vector<std::string> args{(dir / "Tolvamir").string()};
    args.insert(args.end(), words.begin(), words.end());
    main = std::make_unique<TMainfrm>(args, dir);
    // The shell's own behaviour, without a port (the link has its own tests).
    main->LinkHooks().openCommPort = nullptr;
    return *main;
  }
  // The close as the operator asks it: refused at first, then let through by the close
  // timer. True when the window closed.
  bool Exit(int ticks = 5) {
    main->close();
    for (int i = 0; i < ticks && !main->Closing(); ++i) main->OnCloseFormTimerTick();
    return main->Closing();
  }
  std::vector<dlg::Asked> AskedWithCaption(const QString& caption) const {
    std::vector<dlg::Asked> out;
    for (const auto& a : dialogs.asked())
      if (a.caption == caption) out.push_back(a);
    return out;
  }

  fs::path dir, ini;
  dlg::ScriptedService dialogs;
  FakeTransfer transfer;
  std::unique_ptr<TMainfrm> main;
};

TEST_F(Shell, MissingIniIsReportedOnceWrittenAtOnceAndAgainAtExit) {
  TMainfrm& m = Start();
  const auto asked = AskedWithCaption("ERROR: Could not open configuration (.INI) file.");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "A default set of parameters will be used and written the file Tolvamir.INI.");
  EXPECT_EQ(asked[0].icon, dlg::Icon::Error);
  const std::string fresh = ReadAll(ini);
  EXPECT_EQ(fresh.rfind("# This file contains configuration information for Tolvamir.EXE\n\n", 0), 0u);
  EXPECT_NE(fresh.find("JUST_INSTALLED=Yes"), std::string::npos);
  // Just installed: the default paths beside the program, and the flag off at exit.
  EXPECT_EQ(GetOutputPath(), (dir / "Data").string());
  EXPECT_EQ(GetAlertSoundFile(), (dir / "Warning" / "jfdanger.wav").string());
  EXPECT_FALSE(m.SettingsLoaded());
  ASSERT_TRUE(Exit());
  const std::string atExit = ReadAll(ini);
  EXPECT_NE(atExit.find("JUST_INSTALLED=No"), std::string::npos);
  EXPECT_NE(atExit.find("OUTPUT_PATH=" + (dir / "Data").string()), std::string::npos);
}

TEST_F(Shell, DamagedIniAnsweredNoStaysByteForByteAndDropsTheJob) {
  const std::string damaged = "# mine\n[COMMS]\nPORT=0,9600,N,8,O\n\n[MISC]\nLAST_RXR_TYPE=99\nOUTPUT_PATH=x\n";
  WriteAll(ini, damaged);
  dialogs.PushAnswer(dlg::Answer::No);
  TMainfrm& m = Start({"-g", "6"});
  const auto asked = AskedWithCaption("ERROR in reading configuration file.");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text,
            "The configuration file (Tolvamir.INI) contains erroneous data.\n\nWould you like to "
            "overwrite the configuration file using\nvalid parameters?\n\n");
  EXPECT_EQ(asked[0].buttons, dlg::Buttons::YesNo);
  EXPECT_FALSE(m.CommandLineJob().jobGiven);  // a damaged settings file runs no command-line job
  SetModemName("changed");
  ASSERT_TRUE(Exit());
  EXPECT_EQ(ReadAll(ini), damaged);
}

TEST_F(Shell, DamagedIniAnsweredYesIsRewrittenWithTheValuesReadBeforeTheError) {
  WriteAll(ini, "[COMMS]\nMODEM_NAME=Hayes 1\nPORT=0,9601,N,8,O\n");
  dialogs.PushAnswer(dlg::Answer::Yes);
  Start();
  const std::string now = ReadAll(ini);
  EXPECT_EQ(now.rfind("# This file contains configuration information for Tolvamir.EXE", 0), 0u);
  EXPECT_NE(now.find("MODEM_NAME=Hayes 1"), std::string::npos);
  EXPECT_NE(now.find("PORT=0,9600,N,8,O"), std::string::npos);
}

TEST_F(Shell, ACommandLineJobNeverWritesTheSettings) {
  WriteGoodIni();
  const std::string before = ReadAll(ini);
  TMainfrm& m = Start({"-f"});
  ASSERT_TRUE(m.CommandLineJob().jobGiven);
  m.OnMainWinShow();  // a ring-buffer job keeps the program open
  EXPECT_FALSE(m.Closing());
  SetModemName("changed");
  ASSERT_TRUE(Exit());
  EXPECT_EQ(ReadAll(ini), before);
}

TEST_F(Shell, ACommandLineErrorShowsItsAlertAndEndsWithoutSaving) {
  WriteGoodIni();
  const std::string before = ReadAll(ini);
  TMainfrm& m = Start({"-c", "0"});
  m.OnMainWinShow();  // the first show leaves the alert up
  ASSERT_NE(m.AlertWindow(8), nullptr);
  EXPECT_EQ(m.SlotLevel(8), 3);
  EXPECT_EQ(m.AlertWindow(8)->Lines().last(), "     The phone number entry ID is invalid.");
  EXPECT_FALSE(m.CommandLineJob().jobGiven);
  EXPECT_FALSE(m.SaveSettingsAtExit());
  EXPECT_EQ(m.ExitStatus(), 1);
  // The program waits for the alert (acknowledged here) and then ends.
  m.close();
  for (int i = 0; i < 6; ++i) m.OnCloseFormTimerTick();
  EXPECT_FALSE(m.Closing());
  m.AlertWindow(8)->OnOKBtnClick();
  m.AlertWindow(8)->OnDuratonTimerTick();
  m.OnCloseFormTimerTick();
  EXPECT_TRUE(m.Closing());
  EXPECT_EQ(ReadAll(ini), before);
}

TEST_F(Shell, DownloadJobOpensTheReceiverFilesWindowAndAnEmptyJobCloses) {
  WriteGoodIni();
  TMainfrm& m = Start({"-g", "6.0", "-d", "12.0"});
  m.OnMainWinShow();
  EXPECT_EQ(transfer.filesOpened, 1);
  EXPECT_FALSE(m.FileMenu->menuAction()->isEnabled());
  // The files window clears its fields and runs the job again: nothing left, the program ends.
  m.CommandLineJob().downloadAgeLess = m.CommandLineJob().deletionAge = -1.0;
  EXPECT_FALSE(m.RunCommandLineJob());
  EXPECT_TRUE(m.CloseFormTimer->isActive());
  EXPECT_EQ(m.ExitStatus(), 0);
}

TEST_F(Shell, DownloadJobWithoutTheReceiverFilesWindowEndsAfterItsAlertWithAFailedStatus) {
  WriteGoodIni();
  InstallTransferServices(nullptr);  // the stand-in: the window cannot be opened
  TMainfrm& m = Start({"-d", "12.0"});
  m.OnMainWinShow();
  ASSERT_NE(m.AlertWindow(12), nullptr);
  EXPECT_EQ(m.SlotLevel(12), 3);
  EXPECT_EQ(m.ExitStatus(), 1);
  // The close waits for the alert, then the program ends by itself.
  for (int i = 0; i < 6; ++i) m.OnCloseFormTimerTick();
  EXPECT_FALSE(m.Closing());
  for (int i = 0; i < 10 && m.AlertWindow(12); ++i) m.AlertWindow(12)->OnDuratonTimerTick();
  EXPECT_EQ(m.AlertWindow(12), nullptr);
  m.OnCloseFormTimerTick();
  EXPECT_TRUE(m.Closing());
}

TEST_F(Shell, CloseWaitsForTheConversionsThenClosesWithoutAFurtherRequest) {
  WriteGoodIni();
  TMainfrm& m = Start();
  transfer.busy = true;
  m.close();
  EXPECT_TRUE(m.CloseFormTimer->isActive());
  for (int i = 0; i < 20; ++i) m.OnCloseFormTimerTick();
  EXPECT_FALSE(m.Closing());
  EXPECT_TRUE(m.CloseFormTimer->isActive());
  transfer.busy = false;
  m.OnCloseFormTimerTick();
  EXPECT_TRUE(m.Closing());
  EXPECT_FALSE(m.CloseFormTimer->isActive());
}

TEST_F(Shell, ExitQuestionCaptionFollowsWhatIsRunningAndNoKeepsTheProgram) {
  struct Case {
    bool download, firmware, modem, job;
    const char* caption;  // nullptr: no question
  };
  const Case cases[] = {
      {true, false, false, false, "Currently Logging Data"},
      {false, true, false, false, "Currently Uploading Firmware To Receiver"},
      // Several at once: the last of firmware upload, download, modem link names it.
      {true, true, false, false, "Currently Logging Data"},
      {false, true, true, false, "Currently Connected Remotely"},
      {true, true, true, false, "Currently Connected Remotely"},
      {true, true, true, true, "Currently Logging Data"},  // a job's modem link is not asked about
      {false, false, true, false, "Currently Connected Remotely"},
      {false, false, true, true, nullptr},  // a job's modem link asks nothing
      {false, false, false, false, nullptr},
  };
  WriteGoodIni();
  for (const Case& c : cases) {
    TMainfrm& m = Start();
    m.AllowCloseForTest();  // past the close timer
    m.SetReceiverFileDownloadActive(c.download);
    m.SetFirmwareUploadActive(c.firmware);
    m.LinkStateForTest().modemConnected = c.modem;
    m.CommandLineJob().jobGiven = c.job;
    dialogs.Clear();
    dialogs.PushAnswer(dlg::Answer::No);
    const bool closed = m.OnMainClose();
    if (c.caption) {
      ASSERT_EQ(dialogs.asked().size(), 1u) << c.caption;
      EXPECT_EQ(dialogs.asked()[0].text, "Are you sure you would like to exit?");
      EXPECT_EQ(dialogs.asked()[0].caption, c.caption);
      EXPECT_FALSE(closed);
      EXPECT_FALSE(m.Closing());
    } else {
      EXPECT_TRUE(dialogs.asked().empty());
      EXPECT_TRUE(closed);
    }
    main.reset();
  }
}

TEST_F(Shell, UnreadablePhoneListIsNotDeletedAtExitAndAnEmptyOneIs) {
  WriteGoodIni();
  fs::create_directory(dir / "Tolvamir.PNM");  // exists, cannot be read as a list
  WriteAll(dir / "Tolvamir.MDM", "");          // readable and empty
  TMainfrm& m = Start();
  EXPECT_FALSE(m.PhoneListSaveAllowed());
  EXPECT_TRUE(m.ModemListSaveAllowed());
  EXPECT_EQ(AskedWithCaption("ERROR reading phone list file").size(), 1u);
  ASSERT_TRUE(Exit());
  EXPECT_TRUE(fs::exists(dir / "Tolvamir.PNM"));
  EXPECT_FALSE(fs::exists(dir / "Tolvamir.MDM"));
}

TEST_F(Shell, ListFileWithEntriesIsWrittenBackUnchanged) {
  WriteGoodIni();
  WriteAll(dir / "Tolvamir.PNM", "line one\nline two\n");
  Start();
  ASSERT_TRUE(Exit());
  EXPECT_EQ(ReadAll(dir / "Tolvamir.PNM"), "line one\nline two\n");
}

TEST_F(Shell, FirstShowReportsAMissingOutputPathAndOpensTheDayLogOtherwise) {
  WriteGoodIni();
  plat::testclock::SetWall(978652800 + 43200);  // 5 Jan 2001 noon, taken as GPS time
  TMainfrm& m = Start();
  m.OnMainWinShow();
  EXPECT_TRUE(AskedWithCaption("ERROR in Output Path.").empty());
  EXPECT_TRUE(DiagLog().IsOpen());
  EXPECT_EQ(DiagLog().Path().filename(), "01005.LOG");
  main.reset();
  DiagLog().Close();
  SetOutputPath((dir / "nowhere").string());
  ResetSettings();
  WriteAll(ini, "[MISC]\nJUST_INSTALLED=No\nOUTPUT_PATH=" + (dir / "nowhere").string() + "\n");
  TMainfrm& m2 = Start();
  m2.OnMainWinShow();
  const auto asked = AskedWithCaption("ERROR in Output Path.");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text,
            "The Output directory does not exist. To correct\nthis problem, select "
            "\"Configuration | Miscellaneous.\"\n");
  EXPECT_FALSE(DiagLog().IsOpen());
  plat::testclock::ClearWall();
}

// ---- Alerts ----

TEST_F(Shell, AlertSlotKeepsItsFirstTextAndTheIndicatorTakesTheHighestLevel) {
  WriteGoodIni();
  TMainfrm& m = Start();
  m.ShowAlert(5, 3, 5000, "first");
  TAlertWin* w = m.AlertWindow(5);
  ASSERT_NE(w, nullptr);
  m.ShowAlert(5, 3, 5000, "second");
  EXPECT_EQ(m.AlertWindow(5), w);
  EXPECT_EQ(w->Lines(), QStringList{"first"});
  EXPECT_EQ(w->windowTitle(), "ALERT Condition");

  m.ShowAlert(2, 2, 3000, "warn");
  EXPECT_EQ(m.AlertIndicatorLevel(), 3);
  EXPECT_EQ(m.AlertWindow(2)->windowTitle(), "Warning Condition");
  // The alert expires: its slot goes back to Normal and the indicator drops to Warning.
  for (int i = 0; i < 10; ++i) w->OnDuratonTimerTick();
  EXPECT_EQ(m.AlertWindow(5), nullptr);
  EXPECT_EQ(m.SlotLevel(5), 1);
  EXPECT_EQ(m.AlertIndicatorLevel(), 2);

  m.ShowAlert(17, 0, -1, "");
  for (int s = 0; s < TMainfrm::kAlertSlots; ++s) {
    EXPECT_EQ(m.AlertWindow(s), nullptr);
    EXPECT_EQ(m.SlotLevel(s), 0);
  }
  EXPECT_FALSE(m.VisualAlertTimer->isActive());
  EXPECT_EQ(m.FrontIndicatorImage(), m.LogoMainImage);
}

TEST_F(Shell, AlertWithoutDurationWaitsForOkAndTheCloseBoxActsAsOk) {
  WriteGoodIni();
  TMainfrm& m = Start();
  m.ShowAlert(12, 3, 0, "stays");
  TAlertWin* w = m.AlertWindow(12);
  EXPECT_FALSE(w->DurationTimer->isActive());
  w->close();  // the close box
  EXPECT_EQ(m.AlertWindow(12), w);
  w->OnDuratonTimerTick();
  EXPECT_EQ(m.AlertWindow(12), nullptr);
  EXPECT_EQ(m.SlotLevel(12), 1);
}

TEST_F(Shell, WarningBlinksFourTicksOnTwoOffAndRepeatsItsSoundEveryFourSeconds) {
  WriteGoodIni();
  WriteAll(dir / "gong.wav", "RIFF");
  TMainfrm& m = Start();
  SetPlayWarningSnd(1);
  SetWarningSoundFile((dir / "gong.wav").string());
  m.ShowAlert(0, 2, 30000, "RS-232 status line change!\r\n");
  EXPECT_EQ(m.SoundName(), (dir / "gong.wav").string());
  std::string pattern;
  int plays = 0;
  for (int i = 0; i < 41; ++i) {
    const std::string before = m.LastSoundPlayed();
    m.OnVisualAlertTimerTick();
    if (i == 0 || i == 20 || i == 40) {
      EXPECT_EQ(m.LastSoundPlayed(), (dir / "gong.wav").string()) << i;
      ++plays;
    }
    if (i < 12) pattern += m.FrontIndicatorImage() == m.LogoWarnImage ? 'W' : 'L';
  }
  EXPECT_EQ(plays, 3);
  // 1.2 s cycles after the first change: plain logo 2 ticks (3 with the start), warning 4.
  // After the change: the logo until the first flash, then 4 ticks of warning, 2 of logo.
  EXPECT_EQ(pattern, "LLLLLWWWWLLW");
}

TEST_F(Shell, ReceiverPanelBlinksWhileTheTypeIsUnknown) {
  WriteGoodIni();
  TMainfrm& m = Start();
  m.ShowAlert(17, 1, -1, "");
  const bool start = m.StatusPanel2Lowered();
  for (int i = 0; i < 3; ++i) m.OnVisualAlertTimerTick();
  EXPECT_NE(m.StatusPanel2Lowered(), start);
  m.LinkStateForTest().rcvrType = 3;
  m.UpdateLineStatus(true);
  for (int i = 0; i < 6; ++i) m.OnVisualAlertTimerTick();
  EXPECT_TRUE(m.StatusPanel2Lowered());
}

TEST_F(Shell, ShortLineDropRaisesNoAlertALongerOneRaisesOneAndItClearsWhenTheLinesReturn) {
  WriteGoodIni();
  TMainfrm& m = Start();
  int bits = 3;
  m.LinkHooks().readModemStatus = [&] { return bits; };
  m.LinkStateForTest().portOpen = true;
  m.LinkStateForTest().modemStatusAtOpen = 3;
  m.UpdateLineStatus(false);
  bits = 1;  // DSR drops
  m.UpdateLineStatus(false);
  plat::testclock::Advance(600);
  m.UpdateLineStatus(false);
  EXPECT_EQ(m.AlertWindow(0), nullptr);
  bits = 3;
  m.UpdateLineStatus(false);
  bits = 1;
  m.UpdateLineStatus(false);
  plat::testclock::Advance(701);
  m.UpdateLineStatus(false);
  ASSERT_NE(m.AlertWindow(0), nullptr);
  EXPECT_EQ(m.AlertWindow(0)->Lines(), QStringList{"RS-232 status line change!"});
  plat::testclock::Advance(5000);
  m.UpdateLineStatus(false);
  bits = 3;
  m.UpdateLineStatus(false);
  EXPECT_EQ(m.AlertWindow(0), nullptr);
  EXPECT_EQ(m.SlotLevel(0), 1);
}

TEST_F(Shell, PortPanelShowsTheSettingsWhileOpen) {
  WriteGoodIni();
  TMainfrm& m = Start();
  EXPECT_EQ(m.StatusPanel[0]->text(), "Disconnected");
  SetCommPortParams(1, 38400, 2, 7, 1);
  m.LinkStateForTest().portOpen = true;
  m.UpdatePortStatusPanel();
  EXPECT_EQ(m.StatusPanel[0]->text(), "COM2:38400:E,7,1.5");
}

TEST_F(Shell, FirmwareUploadNeedsAKnownReceiverType) {
  WriteGoodIni();
  TMainfrm& m = Start();
  m.LinkStateForTest().rcvrType = 0;
  m.OnFirmwareUpldMenuItemClick();
  const auto asked = AskedWithCaption("Upload Error Condition");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text,
            "Receiver type not known... Try \"Polling\"\n receiver baud before issuing this menu command.");
}

TEST_F(Shell, DiagnosticWindowOpensFromTheViewMenuAndEscapeClosesItOnTheNextTick) {
  WriteGoodIni();
  TMainfrm& m = Start();
  m.show();
  m.OnDiagnoticMsgsMenuItemClick();
  ASSERT_NE(m.DiagWindow(), nullptr);
  EXPECT_EQ(GetDiagWinPlacement().flag, 1);
  DiagPrintf(100, 100, false, "hello\r\nworld\n");
  EXPECT_EQ(m.DiagWindow()->Lines(), (QStringList{"hello", "world"}));
  m.RequestWindowClose(m.DiagWindow());
  EXPECT_NE(m.DiagWindow(), nullptr);
  m.OnDutyCycleTimerTick();
  EXPECT_EQ(m.DiagWindow(), nullptr);
  EXPECT_EQ(GetDiagWinPlacement().flag, 0);
  EXPECT_EQ(GetDiagSink(), nullptr);
}

TEST_F(Shell, RegisteredStatusWindowOpensAtItsStoredPlaceAndIsMarkedOpen) {
  WriteGoodIni();
  TMainfrm& m = Start();
  QWidget info;
  m.RegisterForm("TRcvrInfoWin", &info);
  SetRcvrInfoWinPlacement({0, 30, 40, 300, 200});
  m.ToolRxrInfoButton->trigger();
  EXPECT_TRUE(info.isVisible());
  // The place is the frame's corner, the size the client area's.
  EXPECT_EQ(info.frameGeometry().topLeft(), QPoint(30, 40));
  EXPECT_EQ(info.size(), QSize(300, 200));
  EXPECT_EQ(GetRcvrInfoWinPlacement().flag, 1);
  // Escape in it: closed by the next housekeeping tick, not at once.
  m.RequestWindowClose(&info);
  EXPECT_TRUE(info.isVisible());
  m.OnDutyCycleTimerTick();
  EXPECT_FALSE(info.isVisible());
  m.RegisterForm("TRcvrInfoWin", nullptr);
}

TEST_F(Shell, ButtonsOfWindowsNotBuiltYetSayTheWindowIsNotAvailable) {
  WriteGoodIni();
  TTimedMsgWin msg;
  TimedMsgWin = &msg;
  InstallTransferServices(nullptr);
  TMainfrm& m = Start();
  m.LinkStateForTest().rcvrType = 3;
  const std::pair<QAction*, const char*> cases[] = {
      {m.ToolDialButton, "Dial"},
      {m.ToolTermWinButton, "Terminal Window"},
      {m.ToolChanSumButton, "Channel Summary"},
      {m.ToolSatVisButton, "Visibility Plot"},
      {m.RcvrFilesToolButton, "Receiver Files"},
      {m.RcvrClockSetToolButton, "Clock Parameters"},
      {m.RcvrSessSetToolButton, "Program Sessions"},
      {m.RcvrRTCMSetToolButton, "RTCM Setup"},
      {m.LclPortToolButton, "Port Settings"},
      {m.PostDownloadToolButton, "Edit Post-Download Commands"},
  };
  for (const auto& [button, name] : cases) {
    msg.hide();
    button->trigger();
    EXPECT_EQ(m.NotAvailableShown(), name);
    EXPECT_TRUE(msg.isVisible()) << name;
    EXPECT_EQ(msg.windowTitle(), "Not Available");
    EXPECT_TRUE(msg.Lines().join("").contains(name)) << name;
    EXPECT_GT(msg.DurationMs(), 0);  // it goes away by itself
    EXPECT_TRUE(m.FileMenu->menuAction()->isEnabled()) << name;  // menus not left disabled
  }
  TimedMsgWin = nullptr;
}

TEST_F(Shell, EveryToolButtonHasAPictureOfItsOwnAndItsHint) {
  WriteGoodIni();
  TMainfrm& m = Start();
  std::set<qint64> pictures;
  int buttons = 0;
  for (QToolBar* tb : {m.FileToolBar1, m.File2ToolBar, m.ReceiverInfoToolBar, m.ReceiverSettingsToolBar,
                       m.LocalConfigToolBar}) {
    for (QAction* a : tb->actions()) {
      ++buttons;
      EXPECT_FALSE(a->toolTip().isEmpty()) << a->objectName().toStdString();
      const QImage img = a->icon().pixmap(20, 20).toImage();
      ASSERT_FALSE(img.isNull()) << a->objectName().toStdString();
      pictures.insert(static_cast<qint64>(qHashBits(img.constBits(), img.sizeInBytes())));
    }
  }
  EXPECT_EQ(buttons, 26);
  EXPECT_EQ(pictures.size(), 26u);  // no two buttons look alike
  if (const char* out = std::getenv("TOLVAMIR_TOOLBAR_SCREENSHOT")) {
    m.resize(760, 480);
    m.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QRect bar = m.TopStatusBar->geometry().translated(m.TopStatusBar->parentWidget()->mapTo(&m, QPoint()));
    EXPECT_TRUE(m.grab(bar.united(m.menuBar()->geometry())).save(out, "PNG"));
  }
}

TEST(ShellBackground, LargeBitmapShowsItsCentreAndASmallOneTiles) {
  auto big = TMainfrm::BackgroundBlits(QSize(1000, 800), QSize(600, 400));
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(big[0].source, QRect(200, 200, 600, 400));
  EXPECT_EQ(big[0].dest, QRect(0, 0, 600, 400));
  auto small = TMainfrm::BackgroundBlits(QSize(250, 150), QSize(600, 400));
  EXPECT_EQ(small.size(), 9u);  // 3 across, 3 down
  EXPECT_EQ(small.back().dest, QRect(500, 300, 250, 150));
  auto lower = TMainfrm::BackgroundBlits(QSize(800, 150), QSize(600, 400));
  EXPECT_EQ(lower.size(), 3u);  // only downward
  EXPECT_EQ(lower[1].dest.topLeft(), QPoint(0, 150));
}

}  // namespace

namespace {

// The main window with its tool bar, status bar, background picture, diagnostic window
// and an alert, grabbed offscreen. With TOLVAMIR_SCREENSHOT set the picture is saved there.
TEST_F(Shell, ScreenshotOfTheMainWindowWithAnAlert) {
  WriteGoodIni();
  {
    QImage bmp(320, 200, QImage::Format_RGB32);
    QPainter p(&bmp);
    QLinearGradient g(0, 0, 320, 200);
    g.setColorAt(0, QColor(20, 60, 110));
    g.setColorAt(1, QColor(40, 120, 160));
    p.fillRect(bmp.rect(), g);
    p.setPen(QColor(255, 255, 255, 60));
    p.setFont(QFont("Arial", 28, QFont::Bold));
    p.drawText(bmp.rect(), Qt::AlignCenter, "Tolvamir");
    p.end();
    ASSERT_TRUE(bmp.save(QString::fromStdString((dir / "Tolvamir.BMP").string()), "BMP"));
  }
  TMainfrm& m = Start();
  ASSERT_TRUE(m.HasBackgroundPicture());
  m.resize(1000, 640);
  m.show();
  m.OnMainWinShow();
  m.OnDiagnoticMsgsMenuItemClick();
  DiagPrintf(100, 100, true, " Opened comm port 1 @ 9600 BAUD.\n\n");
  DiagPrintf(100, 100, true, "Receiver type not yet identified.\n");
  m.ShowAlert(9, 3, 30000,
              "The Output directory does not exist.\nDownloaded files cannot be stored until\n"
              "an output path is configured.");
  for (int i = 0; i < 7; ++i) m.OnVisualAlertTimerTick();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  QPixmap shot = m.grab();
  TAlertWin* w = m.AlertWindow(9);
  ASSERT_NE(w, nullptr);
  {
    // The alert is a window of its own; it is drawn where it stands over the main window.
    QPainter p(&shot);
    const QPixmap alert = w->grab();
    const QPoint at((shot.width() - alert.width()) / 2, (shot.height() - alert.height()) / 2);
    p.fillRect(QRect(at, alert.size()).adjusted(-2, -22, 2, 2), QColor(70, 70, 90));
    p.setPen(Qt::white);
    p.drawText(QRect(at.x(), at.y() - 20, alert.width(), 20), Qt::AlignCenter, w->windowTitle());
    p.drawPixmap(at, alert);
  }
  EXPECT_GE(shot.width(), 1000);
  EXPECT_FALSE(shot.toImage().isNull());
  if (const char* out = std::getenv("TOLVAMIR_SCREENSHOT")) {
    EXPECT_TRUE(shot.save(out, "PNG"));
  }
}

}  // namespace
