// The network settings and the receiver resets: the ACK-gated sends against the simulated
// receiver, through ACK, NAK, silence and a dropped carrier, and how each ends the program.
#include <gtest/gtest.h>

#include "SessionsFixture.h"
#include "link/Rxmsgmgr.h"
#include "receiver/Netset.h"
#include "receiver/Rsetdlg.h"

namespace {

using Lines = std::vector<std::string>;

std::string Body(const std::string& line) { return line.substr(0, line.find('*')); }

TEST(NetworkChecks, AddressesMatchTheWholeText) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"192.168.1.20", true},     {"192.168.001.010", true}, {"0.0.0.0", true},
               {"255.255.255.255", true},  {"192.168.1.256", false},  {"192.168.1", false},
               {"192,168,1,1", false},     {"1.2.3.4,5.6.7.8", false}, {"1.2.3.4.", false},
               {"1.2.3.4 ", false},        {"1..3.4", false},         {"1.2.3.0004", false},
               {"", false},                {"a.b.c.d", false}};
  for (const Case& c : cases) EXPECT_EQ(IsValidIp(c.text), c.ok) << c.text;

  EXPECT_TRUE(IsValidHostName("rx-01.site"));
  EXPECT_TRUE(IsValidHostName(""));
  EXPECT_FALSE(IsValidHostName("rx_01"));
  EXPECT_FALSE(IsValidHostName("rx 01"));
  EXPECT_FALSE(IsValidHostName("rx,01"));
}

TEST(NetworkChecks, FieldsTrimStoreOrRefuse) {
  C_NetworkSession s;
  EXPECT_FALSE(s.SetField(C_NetworkSession::kIp, "  192.168.001.010 "));
  EXPECT_EQ(s.current.ipAddress, "192.168.001.010");  // stored as typed
  EXPECT_EQ(s.SetField(C_NetworkSession::kIp, "1.2.3.4,5.6.7.8"),
            "Invalid IP Address entry (check length and\nany illegal characters).");
  EXPECT_EQ(s.current.ipAddress, "192.168.001.010");
  EXPECT_TRUE(s.SetField(C_NetworkSession::kGateway, ""));
  EXPECT_TRUE(s.SetField(C_NetworkSession::kDns1, ""));
  EXPECT_FALSE(s.SetField(C_NetworkSession::kSubnet, ""));
  EXPECT_FALSE(s.SetField(C_NetworkSession::kBroadcast, ""));
  EXPECT_FALSE(s.SetField(C_NetworkSession::kHost, ""));
  EXPECT_EQ(s.SetField(C_NetworkSession::kHost, "rx_01"),
            "Invalid Hostname entry (check length and\nany illegal characters).");
  EXPECT_FALSE(s.SetField(C_NetworkSession::kSmtp, std::string(200, 'm')));
  EXPECT_EQ(s.current.smtp.size(), 127u);
}

struct NetView : NetworkView {
  RecordingView rec;
  std::vector<std::string> titled, infos;
  void ShowTimedMessage(const std::string& t) override { rec.timed.push_back(t); }
  void ErrorBox(const std::string& t, const std::string& c) override { rec.ErrorBox(t, c); }
  void WarningBox(const std::string& t, const std::string& c) override { rec.WarningBox(t, c); }
  void CloseWindow() override { ++rec.closed; }
  void ShowTitledMessage(const std::string& t, const std::string&) override { titled.push_back(t); }
  void InfoBox(const std::string& t, const std::string&) override { infos.push_back(t); }
};

class Network : public ::testing::Test {
 protected:
  explicit Network(char port = 'A') : sim(port) {}
  void SetUp() override {
    ASSERT_TRUE(sim.ok);
    s.SetNetworkView(&view);
  }
  void Open() {
    s.Start();
    sim.Run(s, 4000);
  }
  // Runs until the send has ended (or ms have passed).
  void RunSend(int ms = 20000) {
    for (int t = 0; t < ms && s.Sending(); t += 200) sim.Run(s, 200);
  }
  SessionsLink sim;
  NetView view;
  C_NetworkSession s;
};

TEST_F(Network, WithoutRestartTheSequenceEndsInAReadBack) {
  Open();
  ASSERT_EQ(s.phase(), C_SettingsSession::kEditing);
  EXPECT_FALSE(s.FeaturesRunning());
  EXPECT_EQ(s.current.ipAddress, "192.168.1.20");
  EXPECT_EQ(s.current.hasDns2, 1);
  ASSERT_FALSE(s.SetField(C_NetworkSession::kIp, "10.0.0.7"));
  ASSERT_FALSE(s.SetField(C_NetworkSession::kHost, "rx-01.site"));
  s.current.hasDns2 = 0;  // the DNS sentence then carries the primary twice
  const auto mark = sim.Mark();
  ASSERT_TRUE(s.Send());
  RunSend();
  Lines got;
  for (const auto& l : sim.SettingsSince(mark)) got.push_back(Body(l));
  EXPECT_EQ(got, (Lines{"$PKLBS,EPC,NET,IP,10.0.0.7,192.168.1.1,255.255.255.0,192.168.1.255",
                        "$PKLBS,EPC,NET,DNS,192.168.1.1,192.168.1.1",
                        "$PKLBS,EPC,NET,HOSTNAME,rx-01.site", "$PKLBS,EPC,NET,SMTP,mail.example",
                        "$PKLBS,EPC,NET,SAVE"}));
  EXPECT_EQ(view.rec.timed.back(), C_SettingsSession::kVerifyText);
  sim.Run(s, 4000);
  EXPECT_EQ(s.phase(), C_SettingsSession::kEditing);
  EXPECT_EQ(sim.mod->net.hostName, "rx-01.site");
  EXPECT_TRUE(view.rec.warnings.empty());  // read back equal
  EXPECT_FALSE(s.MustTerminate());
}

TEST_F(Network, ANakStopsTheSequenceAtTheRefusedSentence) {
  Open();
  sim.mod->answer["EPC,NET,DNS"] = 'N';
  const auto mark = sim.Mark();
  ASSERT_TRUE(s.Send());
  RunSend();
  EXPECT_EQ(sim.SettingsSince(mark).size(), 2u);  // IP, DNS and nothing after
  EXPECT_EQ(view.rec.errors, (Lines{C_NetworkSession::kNakText}));
  EXPECT_EQ(s.phase(), C_SettingsSession::kEditing);
  EXPECT_TRUE(s.ControlsEnabled());
  sim.Run(s, 3000);
  EXPECT_EQ(sim.SettingsSince(mark).size(), 2u);
}

TEST_F(Network, SilenceReloadsTheSettingsAfterTurnTimePlusAllowance) {
  Open();
  sim.mod->answer["EPC,NET,IP"] = 'S';
  const auto mark = sim.Mark();
  ASSERT_TRUE(s.Send());
  const std::int64_t t0 = plat::MonoMs();
  RunSend();
  const std::int64_t waited = plat::MonoMs() - t0;
  EXPECT_LE(waited, 1000 + sim.link->TurnTimeMs() + 400);
  EXPECT_EQ(view.titled, (Lines{C_NetworkSession::kNoAckText}));
  EXPECT_EQ(s.phase(), C_SettingsSession::kReading);
  sim.Run(s, 4000);
  EXPECT_EQ(s.phase(), C_SettingsSession::kEditing);
  EXPECT_EQ(sim.SettingsSince(mark).size(), 1u);
}

TEST_F(Network, RestartTurnsFeaturesOnAndEndsTheProgram) {
  Open();
  s.restart = true;
  sim.mod->answer["EPC,NET,RESTART"] = 'S';  // answered late: the countdown shows
  const auto mark = sim.Mark();
  ASSERT_TRUE(s.Send());
  sim.Run(s, 8000);
  ASSERT_TRUE(s.Sending());
  ASSERT_GE(view.titled.size(), 3u);
  EXPECT_NE(view.titled[0].find("Time remaining"), std::string::npos);
  // The receiver answers at last.
  sim.rx->Ack(plat::MonoMs());
  RunSend();
  Lines got;
  for (const auto& l : sim.SettingsSince(mark)) got.push_back(Body(l));
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[5], "$PKLBS,LPC,ON");
  EXPECT_EQ(got[6], "$PKLBS,EPC,NET,RESTART");
  EXPECT_EQ(view.infos, (Lines{C_NetworkSession::kRestartText}));
  EXPECT_TRUE(s.MustTerminate());
  EXPECT_EQ(view.rec.closed, 1);
  EXPECT_TRUE(sim.host.polling);
  EXPECT_TRUE(sim.mod->lpcOn);
}

TEST_F(Network, SuspendSendsLpcOffTwiceAndRereads) {
  sim.mod->lpcOn = true;
  Open();
  ASSERT_EQ(s.phase(), C_SettingsSession::kEditing);
  EXPECT_TRUE(s.FeaturesRunning());
  const auto mark = sim.Mark();
  s.Suspend();
  sim.Run(s, 4000);
  Lines got;
  for (const auto& l : sim.SettingsSince(mark)) got.push_back(Body(l));
  EXPECT_EQ(got, (Lines{"$PKLBS,LPC,OFF", "$PKLBS,LPC,OFF"}));
  EXPECT_FALSE(s.FeaturesRunning());
}

TEST_F(Network, AFailedLpcReadClosesOnTheDialogsTickNotInsideThePoll) {
  sim.rx->SetReplyGenerator("LPC", [](const std::string&) { return std::string(); });
  s.Start();
  for (int t = 0; t < 30000 && view.rec.closed == 0; t += 100) {
    plat::testclock::Advance(100);
    sim.link->OnPacketTimerTick();
    EXPECT_EQ(view.rec.closed, 0) << "closed inside the packet timer's poll";
    s.Tick();
  }
  EXPECT_EQ(view.rec.closed, 1);
  ASSERT_FALSE(sim.linkHost.alerts.empty());
  EXPECT_EQ(sim.linkHost.alerts.back(), C_NetworkSession::kTooMany);
  EXPECT_TRUE(sim.host.polling);
  EXPECT_EQ(sim.link->Requests().pendingCount, 0);
}

class NetworkOnPortC : public Network {
 protected:
  NetworkOnPortC() : Network('C') {}
};

TEST_F(NetworkOnPortC, ASuccessfulReadStillEndsInThePortConflict) {
  Open();
  ASSERT_EQ(view.rec.errors.size(), 1u);
  EXPECT_NE(view.rec.errors[0].find("connected on Port C."), std::string::npos);
  EXPECT_EQ(view.rec.closed, 1);
}

// A failure callback that closes its window inside the poll frees its own slot, which the
// poll has already freed: the second free must leave the count and the other owners alone.
TEST(RequestManager, AFailureCallbackThatClosesItsOwnerInsideThePoll) {
  SessionsLink sim;
  ASSERT_TRUE(sim.ok);
  RcvrRequestTable& t = sim.link->Requests();
  sim.rx->SetSilent(true);
  int a = 0, b = 0, calls = 0;
  RequestRcvrData(t, &a, kMsgMdm, [&](RcvrMsgId, int ok) {
    ++calls;
    EXPECT_EQ(ok, 0);
    FreeRequestSlot(t, 0);  // the slot it was given, freed again by the closing window
    CancelOwnerRequests(t, &a);
  }, 0, 0);
  ASSERT_EQ(t.entries[0].owner, &a);
  RequestRcvrData(t, &b, kMsgSsn, nullptr, 0, 50, RcvrQueryParam::Char('A'));
  ASSERT_EQ(t.entries[1].owner, &b);
  for (int n = 0; n < 40; ++n) {
    plat::testclock::Advance(100);
    PollRcvrReplies(t);
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(t.pendingCount, 1);
  EXPECT_EQ(t.entries[1].owner, &b);
  EXPECT_EQ(t.entries[0].owner, nullptr);
}

class Resets : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.ok);
    s.SetView(&view);
  }
  void Open() {
    s.Start();
    sim.Run(s, 4000);
    ASSERT_EQ(s.phase(), C_SettingsSession::kEditing);
  }
  SessionsLink sim;
  RecordingView view;
  C_ResetSession s;
};

TEST_F(Resets, NoResetSelectedSendsNothing) {
  Open();
  EXPECT_FALSE(s.ModemInitEnabled());
  const auto mark = sim.Mark();
  EXPECT_FALSE(s.Send());
  EXPECT_EQ(view.errors, (Lines{C_ResetSession::kNothingText}));
  EXPECT_TRUE(sim.SettingsSince(mark).empty());
}

TEST_F(Resets, AnAcknowledgedResetEndsTheProgram) {
  sim.mod->lpcOn = true;  // ports A and B come back at 9
  Open();
  s.current.memoryReset = 3;
  EXPECT_TRUE(s.ModemInitEnabled());
  s.current.sendModemInit = true;
  ASSERT_TRUE(s.Send());
  sim.Run(s, 2000);
  ASSERT_EQ(sim.mod->ini.size(), 1u);
  EXPECT_EQ(Body(sim.mod->ini[0]), "$PKLBS,INI,9,9,5,5,3,B");
  EXPECT_EQ(view.warnings, (Lines{C_ResetSession::kAckedText}));
  EXPECT_TRUE(s.MustTerminate());
  EXPECT_EQ(sim.host.statusClosed, 1);
  EXPECT_EQ(view.closed, 1);
  EXPECT_TRUE(sim.host.polling);
}

TEST_F(Resets, ANakReadsAgainAndStaysOpen) {
  Open();
  sim.mod->answer["INI"] = 'N';
  s.current.memoryReset = 1;
  ASSERT_TRUE(s.Send());
  sim.Run(s, 4000);
  EXPECT_EQ(view.warnings, (Lines{C_ResetSession::kNakText}));
  EXPECT_FALSE(s.MustTerminate());
  EXPECT_EQ(s.phase(), C_SettingsSession::kEditing);
  EXPECT_EQ(view.closed, 0);
  EXPECT_EQ(Body(sim.mod->ini[0]), "$PKLBS,INI,5,5,5,5,1,0");
}

TEST_F(Resets, SilenceForEightSecondsMustRestartAnyway) {
  Open();
  sim.mod->answer["INI"] = 'S';
  s.current.memoryReset = 2;
  ASSERT_TRUE(s.Send());
  sim.Run(s, 7600);
  EXPECT_TRUE(view.warnings.empty());
  sim.Run(s, 1000);
  EXPECT_EQ(view.warnings, (Lines{C_ResetSession::kNoResponseText}));
  EXPECT_TRUE(s.MustTerminate());
  EXPECT_EQ(sim.host.statusClosed, 1);
}

TEST_F(Resets, ADroppedModemLinkEndsTheProgram) {
  Open();
  sim.link->SetModemConnected(true);
  sim.mod->answer["INI"] = 'S';
  sim.mod->dropCarrierAfter = "INI";
  s.current.memoryReset = 1;
  ASSERT_TRUE(s.Send());
  sim.Run(s, 2000);
  EXPECT_EQ(view.warnings, (Lines{C_ResetSession::kDroppedText}));
  EXPECT_TRUE(s.LinkDropped());
  EXPECT_FALSE(sim.link->IsModemConnected());
  EXPECT_TRUE(s.MustTerminate());
}

TEST_F(Resets, ModemInitNeedsAResetAndAModemThatIsOn) {
  sim.mod->modemState = "OFF";
  Open();
  s.current.memoryReset = 1;
  EXPECT_FALSE(s.ModemInitEnabled());
}

}  // namespace
