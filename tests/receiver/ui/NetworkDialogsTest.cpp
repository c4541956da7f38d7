// The network settings and resets dialogs against the simulated receiver, offscreen: each
// through ACK, NAK, silence and a lost line, and the program's end where a restart follows.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>

#include "common/ui/Dialogs.h"
#include "receiver/SessionsFixture.h"
#include "receiver/ui/Netsetwin.h"

namespace {

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sim.ok); }
  template <class W>
  void Run(W& w, int ms) {
    for (int t = 0; t < ms; t += 100) {
      plat::testclock::Advance(100);
      sim.link->OnPacketTimerTick();
      if ((tick_ += 100) % 200 == 0) w.OnMsgSendTimerTick();
      QApplication::processEvents();
    }
  }
  std::vector<QString> Texts() const {
    std::vector<QString> out;
    for (const auto& a : boxes.asked()) out.push_back(a.text);
    return out;
  }
  SessionsLink sim;
  dlg::ScriptedService boxes;
  int tick_ = 0;
};

TEST_F(Dialogs, NetworkSettingsThroughAckNakAndSilence) {
  sim.mod->lpcOn = true;
  TSetWebServWin w;
  w.show();
  Run(w, 3000);
  ASSERT_EQ(w.Session().phase(), C_SettingsSession::kEditing);
  EXPECT_EQ(w.IPAddrEdit->text(), "192.168.1.20");
  EXPECT_FALSE(w.IPAddrEdit->isEnabled());  // features running
  EXPECT_TRUE(w.StopNetFeaturesBitBtn->isEnabled());
  EXPECT_FALSE(w.DynamicCnfigGroupBox->isVisible());
  w.StopNetFeaturesBitBtn->click();
  Run(w, 3000);
  EXPECT_TRUE(w.IPAddrEdit->isEnabled());
  EXPECT_FALSE(w.StopNetFeaturesBitBtn->isEnabled());

  // A field check refuses a trailing second address.
  w.IPAddrEdit->setText("10.1.2.3,5.6.7.8");
  EXPECT_FALSE(w.OnEditExit(w.IPAddrEdit));
  ASSERT_EQ(boxes.asked().size(), 1u);
  EXPECT_EQ(boxes.asked()[0].caption, "ERROR: Data Entry Error");
  w.IPAddrEdit->setText("10.1.2.3");
  EXPECT_TRUE(w.OnEditExit(w.IPAddrEdit));
  boxes.Clear();
  if (const char* shots = std::getenv("SUITE_SCREENSHOT_DIR"))
    w.grab().save(QString(shots) + "/network-settings.png");

  // ACK all the way: the read-back equals what was sent.
  w.SendBtn->click();
  Run(w, 3000);
  EXPECT_EQ(sim.mod->net.ip, "10.1.2.3");
  EXPECT_TRUE(sim.mod->net.saved);
  EXPECT_TRUE(boxes.asked().empty());
  EXPECT_EQ(w.Session().phase(), C_SettingsSession::kEditing);

  // NAK on the host name: the "Network Configuration Errors" box and nothing more sent.
  sim.mod->answer["EPC,NET,HOSTNAME"] = 'N';
  auto mark = sim.Mark();
  w.SendBtn->click();
  Run(w, 3000);
  EXPECT_EQ(sim.SettingsSince(mark).size(), 3u);
  ASSERT_EQ(boxes.asked().size(), 1u);
  EXPECT_EQ(boxes.asked()[0].caption, "Network Configuration Errors");
  EXPECT_TRUE(w.SendBtn->isEnabled());
  boxes.Clear();

  // Silence: the settings are read again.
  sim.mod->answer["EPC,NET,HOSTNAME"] = 'S';
  mark = sim.Mark();
  w.SendBtn->click();
  Run(w, 6000);
  EXPECT_EQ(sim.SettingsSince(mark).size(), 3u);
  EXPECT_EQ(w.Session().phase(), C_SettingsSession::kEditing);
  EXPECT_TRUE(boxes.asked().empty());
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(sim.host.mainClosed, 0);
}

TEST_F(Dialogs, NetworkRestartEndsTheProgram) {
  TSetWebServWin w;
  w.show();
  Run(w, 3000);
  w.RestartCheckBox->setChecked(true);
  w.SendBtn->click();
  Run(w, 4000);
  EXPECT_EQ(sim.mod->net.restarts, 1);
  ASSERT_EQ(boxes.asked().size(), 1u);
  EXPECT_EQ(boxes.asked()[0].caption, "Network RESTART Command Sent to Receiver");
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(sim.host.mainClosed, 1);
  EXPECT_TRUE(sim.host.polling);
}

// Nothing can be sent or read back once the line is lost: the dialog ends as a failed read
// ends it, and the program goes on.
TEST_F(Dialogs, NetworkSendEndsWhenTheLineIsLost) {
  TSetWebServWin w;
  w.show();
  Run(w, 3000);
  sim.mod->answer["EPC,NET,IP"] = 'S';
  w.SendBtn->click();
  Run(w, 400);
  const std::size_t before = Texts().size();
  sim.link->CloseCommPort();
  Run(w, 400);
  EXPECT_EQ(w.Session().phase(), C_SettingsSession::kHidden);
  EXPECT_FALSE(w.isVisible());
  const std::vector<QString> texts = Texts();
  ASSERT_EQ(texts.size(), before + 1);
  EXPECT_EQ(texts.back(), C_SettingsSession::kFailedText);
  EXPECT_TRUE(sim.host.polling);
  EXPECT_EQ(sim.host.mainClosed, 0);
}

TEST_F(Dialogs, ResetsThroughNakAckSilenceAndCarrierLoss) {
  struct Case {
    char answer;
    bool dropCarrier;
    const char* caption;  // of the last box
    bool ends;
  } cases[] = {
      {'N', false, "Reset Command Error", false},
      {'A', false, "WARNING: Must Restart", true},
      {'S', false, "WARNING: No Response - Must Restart Anyway", true},
      {'S', true, "WARNING: Must Restart", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    boxes.Clear();
    sim.host.mainClosed = sim.host.statusClosed = 0;
    sim.state->lines |= kMsRlsdOn;
    sim.link->SetModemConnected(c.dropCarrier);
    sim.mod->answer["INI"] = c.answer;
    sim.mod->dropCarrierAfter = c.dropCarrier ? "INI" : "";
    TRcvrResetsWin w;
    w.show();
    Run(w, 3000);
    ASSERT_EQ(w.Session().phase(), C_SettingsSession::kEditing);
    EXPECT_FALSE(w.RSTGroupBox->isVisible());
    EXPECT_FALSE(w.SendMdmInitCheckBox->isEnabled());
    w.SendBtn->click();  // "No Reset": nothing goes out
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].caption, "ERROR: Option Selection");
    w.ResetMemComboBox->setCurrentIndex(1);
    EXPECT_TRUE(w.SendMdmInitCheckBox->isEnabled());
    const std::size_t inis = sim.mod->ini.size();
    w.SendBtn->click();
    Run(w, 10000);
    EXPECT_EQ(sim.mod->ini.size(), inis + 1);
    ASSERT_EQ(boxes.asked().size(), 2u);
    EXPECT_EQ(boxes.asked()[1].caption, c.caption);
    EXPECT_EQ(w.isVisible(), !c.ends);
    EXPECT_EQ(sim.host.mainClosed, c.ends ? 1 : 0);
    EXPECT_EQ(sim.host.statusClosed, c.ends ? 1 : 0);
    if (c.dropCarrier) {
      EXPECT_FALSE(sim.link->IsModemConnected());
    }
    if (!c.ends) {
      EXPECT_EQ(w.Session().phase(), C_SettingsSession::kEditing);
    }
    w.close();
  }
}

}  // namespace
