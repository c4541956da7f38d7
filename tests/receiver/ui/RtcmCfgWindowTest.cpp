// The RTCM configuration window against the simulated receiver: the read fills the
// controls, edits go through the field checks, Send runs on the window's 100 ms timer and the
// read-back on its read timer, and the receiver holds what was sent.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <cstdlib>

#include "../SettingsFixture.h"
#include "common/ui/Dialogs.h"
#include "receiver/ui/Rtcmcfgw.h"
#include "receiver/ui/Setposwn.h"
#include "sim/rxsim/RxsimRtcm.h"

namespace {

std::string Wire(const std::string& s) { return s + rxsim::StarChecksum(s); }

class RtcmWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    plat::testclock::Enable();
    ResetSettings();
    SetCommPortParams(0, 9600, 0, 8, 0);
    SetUseRtsCtsHandshake(1);
    SetUseDtrDsrHandshake(0);
    auto m = std::make_unique<rxsim::RtcmModule>();
    rtcm = m.get();
    rx.AddModule(std::move(m));
    rx.AddModule(std::make_unique<rxsim::SceneModule>());
    state = std::make_shared<ScriptPort::State>();
    link = std::make_unique<C_LinkControl>(&linkHost, SimFactory(state, &rx));
    ASSERT_TRUE(link->OpenCommPort(false));
    host.link = link.get();
    rcvrhost::Install(&host);
    d = std::make_unique<TRTCMCfgWin>();
  }
  void TearDown() override {
    d.reset();
    rcvrhost::Install(nullptr);
    link.reset();
    plat::testclock::Disable();
  }
  // 100 ms of time: the packet timer, then whichever of the window's timers runs (the send
  // timer every tick, the read timer every second one). Counts the send timer's ticks.
  void Tick() {
    plat::testclock::Advance(100);
    link->OnPacketTimerTick();
    ++ms_;
    if (d->MsgSendTimer->isActive()) {
      ++sendTicks;
      QMetaObject::invokeMethod(d->MsgSendTimer, "timeout");
    } else if (d->SessionTimer->isActive() && ms_ % 2 == 0) {
      QMetaObject::invokeMethod(d->SessionTimer, "timeout");
    }
  }
  bool RunUntilEditing() {
    for (int i = 0; i < 200; ++i) {
      Tick();
      if (d->Rtcm().phase() == C_SettingsSession::kEditing && !d->SessionTimer->isActive() &&
          !d->MsgSendTimer->isActive())
        return true;
    }
    return false;
  }
  // Types text into an edit and moves the focus on, as the operator does.
  void Enter(QLineEdit* e, const QString& text) {
    e->setText(text);
    d->ExitEdit(e);
  }
  std::vector<std::string> RtcSince(std::size_t mark) const {
    std::vector<std::string> out;
    for (std::size_t i = mark; i < rx.Lines().size(); ++i)
      if (rx.Lines()[i].rfind("$PKLBS,RTC", 0) == 0) out.push_back(rx.Lines()[i]);
    return out;
  }

  rxsim::Receiver rx;
  rxsim::RtcmModule* rtcm = nullptr;
  LinkControlHost linkHost;
  SettingsTestHost host;
  std::shared_ptr<ScriptPort::State> state;
  std::unique_ptr<C_LinkControl> link;
  dlg::ScriptedService boxes;
  std::unique_ptr<TRTCMCfgWin> d;
  int sendTicks = 0;

 private:
  int ms_ = 0;
};

TEST_F(RtcmWindow, BaseIsReadEditedSentAndReadBackThroughTheControls) {
  rtcm->settings.mode = 1;
  rtcm->settings.port = 'C';
  rtcm->settings.stationId = 5;
  rtcm->settings.health = 2;
  rtcm->settings.rate[1] = 5;
  rtcm->settings.rate[16] = 30;
  d->show();
  ASSERT_TRUE(RunUntilEditing());
  EXPECT_FALSE(host.polling);
  EXPECT_EQ(d->RTCMModeComboBox->currentText(), "Base");
  EXPECT_EQ(d->OutputPortComboBox->currentText(), "C");
  EXPECT_EQ(d->StatonIdEdit->text(), "5");
  EXPECT_EQ(d->RefHealthEdit->text(), "2");
  EXPECT_EQ(d->Type1Edit()->text(), "5");
  EXPECT_EQ(d->SlotPanel[7]->text(), "18 / 19");
  EXPECT_EQ(d->MsgEdit->text(), "base station text at ridge");
  // Base: the rover's fields are off, type 15 never configurable.
  EXPECT_TRUE(d->StatonIdEdit->isEnabled());
  EXPECT_FALSE(d->MaxAgeEdit->isEnabled());
  EXPECT_FALSE(d->SeqNuCheckBox->isEnabled());
  EXPECT_FALSE(d->SlotRate[5]->isEnabled());
  EXPECT_TRUE(d->MsgEdit->isEnabled());
  EXPECT_TRUE(boxes.asked().empty());

  // Refused entries keep the stored value; the caption is the dialog's own.
  Enter(d->StatonIdEdit, "1024");
  Enter(d->RefHealthEdit, "x");
  ASSERT_EQ(boxes.asked().size(), 2u);
  EXPECT_EQ(boxes.asked()[0].text, "Invalid entry for the Reference Station ID.");
  EXPECT_EQ(boxes.asked()[0].caption, "Data Entry Error.");
  EXPECT_EQ(boxes.asked()[1].text, "Invalid entry for the Reference Station Health.");
  EXPECT_EQ(d->Rtcm().current.stationId, 5);
  // Lower health than read without the reset: said, stored all the same.
  Enter(d->RefHealthEdit, "1");
  ASSERT_EQ(boxes.asked().size(), 3u);
  EXPECT_EQ(boxes.asked()[2].text,
            "You cannot specify a lower health without sending\nan RTCM reset command");
  EXPECT_EQ(d->Rtcm().current.health, 1);
  // The type 16 text may not carry what would end or split the sentence.
  d->MsgEdit->setText("ridge, east");
  ASSERT_EQ(boxes.asked().size(), 4u);
  EXPECT_EQ(boxes.asked()[3].text, rtcmcfg::kTextError);
  EXPECT_EQ(d->MsgEdit->text(), "base station text at ridge");
  // Own port: the program talks through A, so choosing A is refused.
  d->OutputPortComboBox->setCurrentIndex(0);
  ASSERT_EQ(boxes.asked().size(), 5u);
  EXPECT_EQ(boxes.asked()[4].caption, "RTCM Option Error");
  EXPECT_EQ(d->OutputPortComboBox->currentText(), "C");

  Enter(d->StatonIdEdit, "77");
  Enter(d->RefHealthEdit, "3");
  d->SpeedComboBox->setCurrentIndex(8);
  d->EOTComboBox->setCurrentIndex(2);
  d->MsgEdit->setText("new text  ");
  Enter(d->Type1Edit(), "2");
  Enter(static_cast<QLineEdit*>(d->SlotRate[1]), "0");
  Enter(static_cast<QLineEdit*>(d->SlotRate[2]), "10");
  d->Type6ComboBox->setCurrentIndex(1);
  Enter(static_cast<QLineEdit*>(d->SlotRate[9]), "10");
  Enter(static_cast<QLineEdit*>(d->SlotRate[7]), "99");
  ASSERT_EQ(boxes.asked().size(), 5u);

  const std::size_t mark = rx.Lines().size();
  d->SendBtn->click();
  EXPECT_FALSE(d->SendBtn->isEnabled());
  ASSERT_TRUE(RunUntilEditing());
  EXPECT_EQ(sendTicks, 17);
  const std::vector<std::string> expected = {
      Wire("$PKLBS,RTC,BAS,C"),    Wire("$PKLBS,RTC,EOT,CR"),   Wire("$PKLBS,RTC,TYP,16,30"),
      Wire("$PKLBS,RTC,MSG,new text"), Wire("$PKLBS,RTC,STH,3"), Wire("$PKLBS,RTC,SPD,8"),
      Wire("$PKLBS,RTC,TYP,2,0"),  Wire("$PKLBS,RTC,TYP,9,0"),  Wire("$PKLBS,RTC,TYP,20,0"),
      Wire("$PKLBS,RTC,TYP,21,0"), Wire("$PKLBS,RTC,TYP,6,1"),  Wire("$PKLBS,RTC,TYP,1,2"),
      Wire("$PKLBS,RTC,TYP,3,10"), Wire("$PKLBS,RTC,TYP,22,10"), Wire("$PKLBS,RTC,TYP,16,30"),
      Wire("$PKLBS,RTC,TYP,18,99"), Wire("$PKLBS,RTC,TYP,19,99"), Wire("$PKLBS,RTC,STI,77")};
  EXPECT_EQ(RtcSince(mark), expected);
  // The read-back agrees: no warning, and the controls show what the receiver holds.
  EXPECT_EQ(boxes.asked().size(), 5u);
  EXPECT_EQ(rtcm->settings.stationId, 77);
  EXPECT_EQ(rtcm->settings.text, "new text");
  EXPECT_EQ(rtcm->settings.rate[19], 99);
  EXPECT_EQ(d->StatonIdEdit->text(), "77");
  EXPECT_EQ(d->EOTComboBox->currentText(), "CR");
  EXPECT_EQ(d->SpeedComboBox->currentText(), "1500");
  EXPECT_EQ(static_cast<QLineEdit*>(d->SlotRate[7])->text(), "99");
  EXPECT_TRUE(d->SendBtn->isEnabled());
  if (const char* dir = std::getenv("SUITE_SCREENSHOT_DIR"))
    d->grab().save(QString(dir) + "/rtcm-config-base.png");

  // A second continuous rate warns on entry and stops the send.
  Enter(d->Type1Edit(), "99");
  ASSERT_EQ(boxes.asked().size(), 6u);
  EXPECT_EQ(boxes.asked()[5].caption, "RTCM Option Warning.");
  const std::size_t mark2 = rx.Lines().size();
  d->SendBtn->click();
  ASSERT_EQ(boxes.asked().size(), 7u);
  EXPECT_EQ(boxes.asked()[6].caption, "RTCM Option Error.");
  EXPECT_FALSE(d->MsgSendTimer->isActive());
  EXPECT_TRUE(RtcSince(mark2).empty());
  EXPECT_TRUE(d->close());
}

TEST_F(RtcmWindow, RemoteReadDisablesTheSlotRowAndMaxAgeZeroIsRefused) {
  rtcm->settings.mode = 2;
  rtcm->settings.port = 'B';
  d->show();
  ASSERT_TRUE(RunUntilEditing());
  EXPECT_EQ(d->RTCMModeComboBox->currentText(), "Remote");
  for (int i = 0; i < rtcmcfg::kSlots; ++i) {
    EXPECT_EQ(d->SlotPanel[static_cast<std::size_t>(i)]->text(), "0") << i;
    EXPECT_FALSE(d->SlotRate[static_cast<std::size_t>(i)]->isEnabled()) << i;
  }
  EXPECT_TRUE(d->MaxAgeEdit->isEnabled());
  EXPECT_FALSE(d->MsgEdit->isEnabled());
  if (const char* dir = std::getenv("SUITE_SCREENSHOT_DIR"))
    d->grab().save(QString(dir) + "/rtcm-config-remote.png");
  Enter(d->MaxAgeEdit, "0");
  ASSERT_EQ(boxes.asked().size(), 1u);
  EXPECT_EQ(boxes.asked()[0].text, "Invalid entry for MAXAGE.");
  EXPECT_EQ(d->Rtcm().current.maxAge, 30);
}

}  // namespace

namespace {

// The reference position from RTCM Setup: the position dialog reads, edits and closes while
// the RTCM dialog stays open, and the menus and status polling stay held until the RTCM
// dialog itself closes.
TEST_F(RtcmWindow, ReferencePositionKeepsTheMenusAndPollingHeldUntilTheRtcmDialogCloses) {
  QWidget forms;  // the program's forms find each other among their siblings
  d = std::make_unique<TRTCMCfgWin>(&forms);
  const auto release = qScopeGuard([&] { d.reset(); });  // before its parent goes
  auto* pos = new TSetPositionWin(&forms);
  rtcm->settings.mode = 1;
  rtcm->settings.port = 'C';
  d->show();
  ASSERT_TRUE(RunUntilEditing());
  ASSERT_TRUE(d->RefPosBitBtn->isEnabled());
  EXPECT_FALSE(host.polling);

  d->OnRefPosBitBtnClick();
  ASSERT_TRUE(pos->isVisible());
  EXPECT_FALSE(d->isEnabled());
  for (int i = 0; i < 200 && pos->Position().phase() != C_SettingsSession::kEditing; ++i) {
    Tick();
    if (pos->SessionTimer->isActive() && i % 2 == 0) QMetaObject::invokeMethod(pos->SessionTimer, "timeout");
  }
  ASSERT_EQ(pos->Position().phase(), C_SettingsSession::kEditing);
  pos->OnCancelBtnClick();
  EXPECT_FALSE(pos->isVisible());
  EXPECT_TRUE(d->isEnabled());
  EXPECT_FALSE(host.polling);
  EXPECT_EQ(host.menusEnabled, 0);

  d->OnCancelBtnClick();
  EXPECT_FALSE(d->isVisible());
  EXPECT_TRUE(host.polling);
  EXPECT_EQ(host.menusEnabled, 1);

  // Opened from the main menu afterwards, the position dialog hands both back itself.
  host.polling = false;
  pos->show();
  for (int i = 0; i < 200 && pos->Position().phase() != C_SettingsSession::kEditing; ++i) {
    Tick();
    if (pos->SessionTimer->isActive() && i % 2 == 0) QMetaObject::invokeMethod(pos->SessionTimer, "timeout");
  }
  pos->OnCancelBtnClick();
  EXPECT_TRUE(host.polling);
  EXPECT_EQ(host.menusEnabled, 2);
}

}  // namespace
