// The PC port dialogs: the working copy, Cancel, the turn-around check, and OK storing the
// settings, reopening the link on the new port and speed and offering the baud poll.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "common/ui/Dialogs.h"
#include "link/ui/Commswin.h"
#include "link/ui/LinkWinHost.h"
#include "manager/Settings.h"
#include "platform/Clock.h"
#include "platform/Serial.h"

namespace fs = std::filesystem;

namespace {

class CommsWin : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::testclock::Enable();
    ResetSettings();
    SetJustInstalled(0);
    SetCommPortParams(0, 9600, 0, 8, 0);
    SetUseRtsCtsHandshake(1);
    SetAutoDtctRcvr(0);
    dir = fs::temp_directory_path() / ("commswin_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    state = std::make_shared<ScriptPort::State>();
    host = std::make_unique<TestLinkHost>([this](const std::string& path) {
      paths.push_back(path);
      return std::make_unique<SimCommPort>(state, &rx);
    });
  }
  void TearDown() override {
    host.reset();
    fs::remove_all(dir);
    plat::testclock::Disable();
  }
  fs::path dir;
  dlg::ScriptedService dialogs;
  rxsim::Receiver rx;
  std::shared_ptr<ScriptPort::State> state;
  std::unique_ptr<TestLinkHost> host;
  std::vector<std::string> paths;
};

TEST_F(CommsWin, ShowsTheStoredValuesAndEachPortsDevice) {
  SetCommPortParams(2, 14400, 1, 7, 2);  // a speed outside the table shows 115200
  TCommsConfigWin w;
  w.show();
  EXPECT_EQ(w.PortComboBox->count(), 16);
  EXPECT_TRUE(w.PortComboBox->currentText().startsWith("COM3"));
  EXPECT_TRUE(w.PortComboBox->itemText(0).contains("COM1"));
  EXPECT_TRUE(w.PortComboBox->itemText(0).contains("/"));  // the device beside the name
  EXPECT_EQ(w.BaudComboBox->currentText(), "115200");
  EXPECT_EQ(w.BaudComboBox->count(), 10);
}

TEST_F(CommsWin, AdvancedCancelKeepsTheCopyAndCancelStoresNothing) {
  TCommsConfigWin w;
  w.show();
  w.OnAdvButtonClick();
  TAdvCommsCnfgWin* a = w.AdvWin();
  ASSERT_TRUE(a->isVisible());
  EXPECT_FALSE(w.isEnabled());
  EXPECT_EQ(a->ParityComboBox->currentText(), "None");
  EXPECT_EQ(a->TurnTimeEdit->text(), "800");  // the 9600 turn-around time
  a->ParityComboBox->setCurrentText("Odd");
  a->OnCancelBtnClick();
  EXPECT_TRUE(w.isEnabled());
  EXPECT_EQ(w.Work().parity, 0);

  w.OnAdvButtonClick();
  a->ParityComboBox->setCurrentText("Mark");
  a->DataBitsComboBox->setCurrentText("7");
  a->TurnTimeEdit->setText("40");  // below 50: refused, the dialog stays
  a->OnOKBtnClick();
  EXPECT_TRUE(a->isVisible());
  EXPECT_EQ(dialogs.asked().back().text, "Illegal value for direct connection turn-around time.\n");
  EXPECT_EQ(dialogs.asked().back().caption, "ERROR: Data Entry Error");
  a->TurnTimeEdit->setText("1200");
  a->OnOKBtnClick();
  EXPECT_FALSE(a->isVisible());
  EXPECT_EQ(w.Work().parity, 3);
  EXPECT_EQ(w.Work().dataBits, 7);
  EXPECT_EQ(w.Work().turnTimes[5], 1200);
  w.OnCancelBtnClick();
  std::int32_t p = 0, b = 0, par = 0, bits = 0, stop = 0;
  GetCommPortParams(&p, &b, &par, &bits, &stop);
  EXPECT_EQ(par, 0);
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(GetTurnTime(9600), 800);
}

TEST_F(CommsWin, OkStoresReopensOnTheNewPortAndSpeedAndOffersTheBaudPoll) {
  ASSERT_TRUE(host->link.OpenCommPort(false));
  for (int i = 0; i < 5; ++i) {
    plat::testclock::Advance(200);
    host->link.OnPacketTimerTick();
  }
  ASSERT_EQ(host->link.MainRcvrType(), 3);  // a receiver was identified

  TCommsConfigWin w;
  w.show();
  w.PortComboBox->setCurrentIndex(1);
  w.BaudComboBox->setCurrentText("19200");
  w.OnAdvButtonClick();
  w.AdvWin()->HighCommCheckBox->setChecked(true);
  w.AdvWin()->OnOKBtnClick();
  dialogs.PushAnswer(dlg::Answer::Yes);
  w.OnOKBtnClick();
  EXPECT_FALSE(w.isVisible());

  bool asked = false;
  for (const auto& q : dialogs.asked()) asked |= q.caption == "WARNING: Receiver Was Connected";
  EXPECT_TRUE(asked);
  EXPECT_EQ(host->opens, 1);
  EXPECT_EQ(host->polls, 1);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[1], plat::ComPortDevicePath(2));  // COM2's device
  EXPECT_EQ(state->baud, 19200);
  EXPECT_EQ(rx.Baud(), 19200);  // the receiver was set to the new speed
  EXPECT_TRUE(host->link.IsPortOpen());

  // The INI holds the new values, and reads the same with LF and CR LF line ends.
  const fs::path ini = dir / "Tolvamir.INI";
  FreeSettingsLayout();
  ASSERT_TRUE(WriteFreshSettings(ini));
  std::stringstream s;
  s << std::ifstream(ini).rdbuf();
  EXPECT_NE(s.str().find("PORT=1,19200,N,8,O"), std::string::npos);
  EXPECT_NE(s.str().find("COMM_HIGH_VOL=Yes"), std::string::npos);
  std::string crlf;
  for (char c : s.str()) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  { std::ofstream(ini, std::ios::binary) << crlf; }
  ResetSettings();
  int line = 0;
  ASSERT_TRUE(LoadSettings(ini, line)) << line;
  std::int32_t p = 0, b = 0, par = 0, bits = 0, stop = 0;
  GetCommPortParams(&p, &b, &par, &bits, &stop);
  EXPECT_EQ(p, 1);
  EXPECT_EQ(b, 19200);
  EXPECT_EQ(GetCommHighVolume(), 1);

  if (const std::string shot = ShotPath("port-dialog.png"); !shot.empty()) {
    TCommsConfigWin d;
    d.show();
    d.grab().save(QString::fromStdString(shot));
    d.OnAdvButtonClick();
    d.AdvWin()->grab().save(QString::fromStdString(ShotPath("port-dialog-advanced.png")));
    d.AdvWin()->OnCancelBtnClick();
  }
}

}  // namespace
