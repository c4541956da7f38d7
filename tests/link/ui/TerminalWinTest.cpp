// The terminal window against the in-process simulated receiver on the manual clock:
// a typed command with its checksum, the reply translated, the capture file, a script
// with every escape and its waits, and no byte lost while the window's timer stalls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "common/ui/Dialogs.h"
#include "link/ui/LinkWinHost.h"
#include "link/ui/Term_win.h"
#include "manager/Settings.h"
#include "platform/Clock.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class TerminalWin : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::testclock::Enable();
    ResetSettings();
    SetCommPortParams(0, 9600, 0, 8, 0);
    SetUseRtsCtsHandshake(1);
    dir = fs::temp_directory_path() / ("termwin_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    rxsim::AddStandardModules(rx);
    log = rxsim::FindByteLog(rx);
    state = std::make_shared<ScriptPort::State>();
    host = std::make_unique<TestLinkHost>(SimFactory(state, &rx));
    ASSERT_TRUE(host->link.OpenCommPort(false));
    Settle();
    log->Clear();
    term = std::make_unique<TTerminalWin>();
    term->resize(640, 440);
    term->show();
  }
  void TearDown() override {
    term.reset();
    host.reset();
    fs::remove_all(dir);
    plat::testclock::Disable();
  }
  // Packet timer ticks for ms, the terminal's timer ticking with them when asked.
  void Run(int ms, bool terminalTicks = true) {
    for (int t = 0; t < ms; t += 200) {
      plat::testclock::Advance(200);
      host->link.OnPacketTimerTick();
      if (terminalTicks) term->OnDataCommTimerTick();
    }
  }
  void Settle() {
    for (int i = 0; i < 5; ++i) {
      plat::testclock::Advance(200);
      host->link.OnPacketTimerTick();
    }
  }
  std::string InText() { return term->TerminalInMemo->toPlainText().toStdString(); }

  fs::path dir;
  dlg::ScriptedService dialogs;
  rxsim::Receiver rx;
  rxsim::ByteLog* log = nullptr;
  std::shared_ptr<ScriptPort::State> state;
  std::unique_ptr<TestLinkHost> host;
  std::unique_ptr<TTerminalWin> term;
};

TEST_F(TerminalWin, TypedCommandReachesTheReceiverWithChecksumAndItsReplyShowsTranslated) {
  SetXlatInCr(kXlatMask);
  SetXlatInLf(kXlatCrLf);
  term->ReadTranslationModes();
  term->AutoCKSumCheckBox->setChecked(true);
  term->MsgComboBox->setEditText("$pklbq,prt");
  term->SendBtn->click();
  unsigned char x = 0;
  for (char c : std::string("PKLBQ,PRT")) x ^= static_cast<unsigned char>(c);
  char sent[32];
  std::snprintf(sent, sizeof sent, "$PKLBQ,PRT*%02X\r\n", x);
  EXPECT_EQ(log->All(), sent);
  EXPECT_EQ(term->MsgComboBox->currentText(), "$PKLBQ,PRT");  // upper-cased in place
  Run(400);
  const std::string shown = InText();
  EXPECT_NE(shown.find("$PKLBR,PRT,A,"), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\r'), std::string::npos);
  // The sent pane shows what went out (the output CR LF mode turns CR into CR LF).
  EXPECT_NE(term->TerminalOutMemo->toPlainText().toStdString().find("$PKLBQ,PRT*"), std::string::npos);

  term->MsgComboBox->setEditText(QString(251, 'A'));
  log->Clear();
  term->SendBtn->click();
  EXPECT_TRUE(log->All().empty());
  ASSERT_FALSE(dialogs.asked().empty());
  EXPECT_EQ(dialogs.asked().back().text, "The command is longer than 250 characters and was not sent.");
}

TEST_F(TerminalWin, CaptureHoldsExactlyTheBytesReceived) {
  SetXlatInCr(kXlatCr);
  SetXlatInLf(kXlatLf);
  term->ReadTranslationModes();
  term->SetShowAsciiOnly(false);
  const fs::path cap = dir / "capture.txt";
  { std::ofstream(cap) << "old contents"; }
  dialogs.PushPath(QString::fromStdString(cap.string()));
  dialogs.PushAnswer(dlg::Answer::Yes);
  term->CaptureBtn->click();
  ASSERT_TRUE(term->Core().Capturing());
  EXPECT_TRUE(term->OffCaptureBtn->isVisibleTo(term.get()));
  EXPECT_EQ(dialogs.asked().back().caption, "File Already Exists");
  rx.Inject(std::string("ab\x07") + "\xB5" + "cd\r\n", plat::MonoMs());
  Run(400);
  term->OffCaptureBtn->click();
  EXPECT_EQ(ReadAll(cap), "ab0x070xB5cd\r\n");
  EXPECT_NE(InText().find("ab0x070xB5cd"), std::string::npos);
}

TEST_F(TerminalWin, NoByteIsLostWhileTheWindowsTimerStalls) {
  SetXlatInCr(kXlatCr);
  SetXlatInLf(kXlatLf);
  term->ReadTranslationModes();
  const fs::path cap = dir / "big.txt";
  dialogs.PushPath(QString::fromStdString(cap.string()));
  term->CaptureBtn->click();
  std::string stream;
  for (int i = 0; stream.size() < 100 * 1024; ++i) {
    char l[80];
    std::snprintf(l, sizeof l, "line %06d of the stream, lower case text and digits 0123456789\r\n", i);
    stream += l;
  }
  rx.Inject(stream, plat::MonoMs());
  Run(1000, false);  // the terminal's timer is held up for a second
  term->OnDataCommTimerTick();
  Run(400);
  term->OffCaptureBtn->click();
  EXPECT_EQ(ReadAll(cap).size(), stream.size());
  EXPECT_TRUE(ReadAll(cap) == stream);
  // The received pane ends with the stream's last line.
  const std::string last = stream.substr(stream.rfind("line "), 25);
  EXPECT_NE(InText().find(last), std::string::npos) << last;
}

TEST_F(TerminalWin, ScriptWithEveryEscapeIsSentWithItsWaits) {
  const fs::path script = dir / "script.txt";
  { std::ofstream(script, std::ios::binary) << "AT\\015\r\n\\+2000+\r\nX\\+500+Y\\\\\\012\r\n\r\nEND\r\n"; }
  host->job = true;
  term->StartScriptUpload(script.string());
  EXPECT_TRUE(term->UploadRunning());
  EXPECT_FALSE(term->SendBtn->isEnabled());
  EXPECT_TRUE(term->CancelBtn->isEnabled());
  for (int i = 0; i < 60 && term->UploadRunning(); ++i) {
    plat::testclock::Advance(100);
    term->OnUploadFileTimerTick();
  }
  EXPECT_FALSE(term->UploadRunning());
  const auto& e = log->Entries();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].bytes, "AT\r");
  EXPECT_EQ(e[1].bytes, "XY\\\n");
  EXPECT_EQ(e[2].bytes, "END");
  // A tick after the first line, then the 2000 ms pause; the next line waits its 500 ms
  // pause and its characters; the empty line asks for nothing.
  EXPECT_EQ(e[1].ms - e[0].ms, 2100);
  EXPECT_EQ(e[2].ms - e[1].ms, 700);
  // Started by the job: the window closes itself when the script is done.
  QApplication::processEvents();
  plat::testclock::Advance(100);
  term->OnCloseTimerTick();
  EXPECT_TRUE(host->scriptStepCleared);
  EXPECT_EQ(host->released, term.get());
}

TEST_F(TerminalWin, ScriptErrorFromTheJobRaisesTheAlertAndDropsTheJobsSteps) {
  const fs::path script = dir / "bad.txt";
  { std::ofstream(script) << "ok\n\\q\n"; }
  host->job = true;
  term->StartScriptUpload(script.string());
  for (int i = 0; i < 10 && term->UploadRunning(); ++i) {
    plat::testclock::Advance(100);
    term->OnUploadFileTimerTick();
  }
  EXPECT_FALSE(term->UploadRunning());
  EXPECT_TRUE(host->stepsCleared);
  EXPECT_EQ(log->All(), "ok");
}

TEST_F(TerminalWin, WhilePollingIsStoppedTheWindowIsSuspendedAndDropsWhatOthersRead) {
  host->link.StopPacketTimer();
  term->OnDataCommTimerTick();
  EXPECT_TRUE(term->Suspended());
  EXPECT_FALSE(term->CancelBtn->isEnabled());
  rx.Inject("not ours\r\n", plat::MonoMs());
  plat::testclock::Advance(50);
  while (host->link.LinkPort()->BytesAvailable() > 0) host->link.LinkPort()->ReadByte();
  host->link.StartPacketTimer();
  term->OnDataCommTimerTick();
  EXPECT_FALSE(term->Suspended());
  EXPECT_TRUE(term->CancelBtn->isEnabled());
  EXPECT_EQ(InText().find("not ours"), std::string::npos);
  rx.Inject("ours\r\n", plat::MonoMs());
  Run(400);
  EXPECT_NE(InText().find("ours"), std::string::npos);

  if (const std::string shot = ShotPath("terminal-window.png"); !shot.empty()) {
    term->MsgComboBox->setEditText("$PKLBQ,RID");
    term->SendBtn->click();
    Run(600);
    term->grab().save(QString::fromStdString(shot));
  }
}

}  // namespace

namespace {

// The split between the panes, stored at each close, comes back the same at each start.
TEST_F(TerminalWin, PaneSplitKeepsItsHeightOverThreeStarts) {
  term.reset();
  TermWinSettingsRec s = GetTermWinSettings();
  s.placement.flag = 0;
  s.placement.left = 40;
  s.placement.top = 40;
  s.placement.width = 640;
  s.placement.height = 480;
  s.outputPaneHeight = 150;
  SetTermWinSettings(s);
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE(start);
    auto w = std::make_unique<TTerminalWin>();
    w->show();
    QApplication::processEvents();
    EXPECT_EQ(w->TerminalOutMemo->height(), 150);
    w->close();
    w->OnCloseTimerTick();
    QApplication::processEvents();
    EXPECT_EQ(GetTermWinSettings().outputPaneHeight, 150);
  }
}

}  // namespace
