// Link control: open and close, the identity schedule, the baud poll, modem
// identification and the duty cycle, against the simulated receiver on the manual clock.
#include <gtest/gtest.h>

#include "common/Diagnost.h"
#include "link/Linkctl.h"
#include "link/SimPort.h"
#include "manager/Settings.h"

namespace {

struct Box {
  std::string text, caption;
  int icon;
};

struct RecordingHost : LinkControlHost {
  std::vector<Box> boxes;
  std::vector<Box> questions;
  bool answer = false;
  std::vector<std::pair<int, int>> alerts;  // slot, level
  int modemResult = -1;
  std::string modemAsked;
  int timedShown = 0, timedClosed = 0, phoneList = 0, closedNoQuestion = 0;
  bool transferActive = false;
  void ShowAlert(int slot, int level, int, const std::string&) override {
    alerts.push_back({slot, level});
  }
  void MessageBox(const std::string& t, const std::string& c, int icon) override {
    boxes.push_back({t, c, icon});
  }
  bool AskYesNo(const std::string& t, const std::string& c) override {
    questions.push_back({t, c, kIconExclamation});
    return answer;
  }
  void ShowTimedMessage(const std::string&, const std::string&) override { ++timedShown; }
  void CloseTimedMessage() override { ++timedClosed; }
  void OpenPhoneListWindow() override { ++phoneList; }
  int InitNamedModem(const std::string& name) override {
    modemAsked = name;
    return modemResult;
  }
  void CloseMainWindowNoQuestion() override { ++closedNoQuestion; }
  bool TransferActive() override { return transferActive; }
};

struct DiagCapture : DiagSink {
  std::string text;
  void AddDiagText(const std::string& t) override { text += t; }
};

struct LinkControlFixture : ::testing::Test {
  void SetUp() override {
    plat::testclock::Enable();
    ResetSettings();
    SetCommPortParams(0, 9600, 0, 8, 0);
    SetUseRtsCtsHandshake(1);
    SetUseDtrDsrHandshake(0);
    SetDiagSink(&diag);
    state = std::make_shared<ScriptPort::State>();
    link = std::make_unique<C_LinkControl>(&host, SimFactory(state, &rx));
  }
  void TearDown() override {
    link.reset();
    SetDiagSink(nullptr);
    plat::testclock::Disable();
    plat::testclock::ClearWall();
  }
  rxsim::Receiver rx;
  RecordingHost host;
  DiagCapture diag;
  std::shared_ptr<ScriptPort::State> state;
  std::unique_ptr<C_LinkControl> link;
};

TEST_F(LinkControlFixture, OpenIdentifiesTheReceiverAndCloseResetsTheLink) {
  ASSERT_TRUE(link->OpenCommPort(false));
  EXPECT_TRUE(link->IsPortOpen());
  EXPECT_EQ(link->MainRcvrType(), 3);
  EXPECT_TRUE(link->ReceiverPresent());
  EXPECT_TRUE(link->IsPacketTimerRunning());
  EXPECT_EQ(link->TurnTimeMs(), GetTurnTime(9600));
  ASSERT_FALSE(host.alerts.empty());
  EXPECT_EQ(host.alerts[0], std::make_pair(17, 1));
  EXPECT_NE(diag.text.find(" Opened comm port 1 @ 9600 BAUD.\n\n"), std::string::npos);
  EXPECT_TRUE(host.boxes.empty());

  link->CloseCommPort();
  EXPECT_FALSE(link->IsPortOpen());
  EXPECT_EQ(link->MainRcvrType(), 0);
  EXPECT_EQ(link->LinkPort(), nullptr);
  EXPECT_EQ(link->LinkParser(), nullptr);
  EXPECT_EQ(host.alerts.back(), std::make_pair(17, 0));
  EXPECT_NE(diag.text.find(" Closed open comm port.\n\n"), std::string::npos);
}

TEST_F(LinkControlFixture, OpenFailuresSayWhyAndLeaveTheLinkClosed) {
  auto dead = [](const std::string& path) { return std::make_unique<C_CommPort>(path + "-missing"); };
  C_LinkControl missing(&host, dead);
  EXPECT_FALSE(missing.OpenCommPort(false));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Unable to open specified comm port.");
  EXPECT_EQ(host.boxes[0].caption, "ERROR: Comm Port Open Error");
  EXPECT_EQ(host.boxes[0].icon, kIconError);
  EXPECT_EQ(missing.LinkPort(), nullptr);

  SetCommPortParams(0, 9600, 0, 8, 1);  // 1.5 stop bits
  EXPECT_FALSE(link->OpenCommPort(false));
  EXPECT_EQ(host.boxes.size(), 2u);
  EXPECT_NE(diag.text.find("1.5 stop bits"), std::string::npos);
  EXPECT_FALSE(link->IsPortOpen());
}

// Times (ms after open) at which identity queries went out, from the packet timer.
std::vector<std::int64_t> IdentitySchedule(C_LinkControl& link, rxsim::Receiver& rx, int runMs) {
  std::vector<std::int64_t> at;
  const std::int64_t t0 = plat::MonoMs();
  int seen = rx.QueryCount("RID");
  while (plat::MonoMs() - t0 < runMs) {
    plat::testclock::Advance(200);
    link.OnPacketTimerTick();
    if (rx.QueryCount("RID") != seen) {
      seen = rx.QueryCount("RID");
      at.push_back(plat::MonoMs() - t0);
    }
  }
  return at;
}

TEST_F(LinkControlFixture, UnansweredIdentityIsAskedEverySixSecondsForAMinute) {
  rx.SetSilent(true);
  ASSERT_TRUE(link->OpenCommPort(false));
  EXPECT_EQ(rx.QueryCount("RID"), 1);  // at open
  auto at = IdentitySchedule(*link, rx, 80000);
  // Each unanswered query itself waits twice for 28 character times plus the turn-around
  // time before the 6 s watch restarts.
  const int wait = 2 * (28 + GetTurnTime(9600));
  ASSERT_GE(at.size(), 8u);
  EXPECT_LE(at[0], 400 + wait);  // at once
  for (std::size_t i = 1; i < at.size(); ++i) {
    EXPECT_GE(at[i] - at[i - 1], 6000) << i;
    EXPECT_LE(at[i] - at[i - 1], 6000 + wait + 400) << i;
  }
  EXPECT_LT(at.back(), 62000);  // nothing after the detection window
}

TEST_F(LinkControlFixture, IdentityWaitsTenSecondsWhileTheHandshakeLineIsOff) {
  rx.SetSilent(true);
  state->lines = kMsDsrOn;  // CTS off with RTS/CTS configured
  ASSERT_TRUE(link->OpenCommPort(false));
  auto at = IdentitySchedule(*link, rx, 80000);
  const int wait = 2 * (28 + GetTurnTime(9600));
  ASSERT_GE(at.size(), 5u);
  for (std::size_t i = 1; i < at.size(); ++i) {
    EXPECT_GE(at[i] - at[i - 1], 10000) << i;
    EXPECT_LE(at[i] - at[i - 1], 10000 + wait + 400) << i;
  }
  EXPECT_LT(at.back(), 62000);
}

TEST_F(LinkControlFixture, AutoDetectSwitchesAReceiverAtAnotherSpeedWithoutAsking) {
  rx.SetBaud(38400);
  rx.DropNext("PRT", 1);  // the first pass goes unanswered, the second finds it
  ASSERT_TRUE(link->OpenCommPort(true));
  EXPECT_TRUE(host.questions.empty());
  EXPECT_EQ(rx.SettingCount("SPD"), 2);  // the forced speed sentence, sent twice
  EXPECT_EQ(rx.Baud(), 9600);
  EXPECT_EQ(link->LinkPort()->GetBaudRate(), 9600);
  EXPECT_EQ(state->baud, 9600);
  EXPECT_EQ(link->MainRcvrType(), 3);
  EXPECT_TRUE(link->IsPacketTimerRunning());
  EXPECT_GE(host.timedShown, 1);
  EXPECT_GE(host.timedClosed, 1);
  EXPECT_TRUE(host.boxes.empty());
  // The first pass tried every rate before the second began.
  int prtQueries = 0;
  for (const auto& l : rx.Lines()) prtQueries += l == "$PKLBQ,PRT";
  EXPECT_GE(prtQueries, 2);
}

TEST_F(LinkControlFixture, MenuBaudPollAsksAndNoLeavesTheReceiverAlone) {
  ASSERT_TRUE(link->OpenCommPort(false));
  rx.SetBaud(38400);
  long baud = 0;
  char letter = ' ';
  host.answer = false;
  EXPECT_TRUE(link->PollReceiverBaud(true, baud, letter));
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(host.questions[0].text,
            "Receiver detected but not at same interface speed as this computer.\n\nDo you "
            "wish to change receiver's BAUD to match?");
  EXPECT_EQ(host.questions[0].caption, "WARNING: BAUD Mismatch");
  EXPECT_EQ(baud, 38400);
  EXPECT_EQ(letter, 'A');
  EXPECT_EQ(rx.SettingCount("SPD"), 0);
  EXPECT_EQ(rx.Baud(), 38400);
  EXPECT_EQ(state->baud, 9600);  // the PC side is back at its configured speed

  host.answer = true;
  EXPECT_TRUE(link->PollReceiverBaud(true, baud, letter));
  EXPECT_EQ(rx.SettingCount("SPD"), 2);
  EXPECT_EQ(rx.Baud(), 9600);
}

TEST_F(LinkControlFixture, AutoDetectWithNothingAttachedWarns) {
  rx.SetSilent(true);
  ASSERT_TRUE(link->OpenCommPort(true));
  ASSERT_EQ(host.boxes.size(), 2u);  // no modem entry, then the warning
  EXPECT_EQ(host.boxes[0].caption, "Modem Identification");
  EXPECT_EQ(host.boxes[1].text,
            "Could not find a receiver or modem attached to the configured\ncommunication port.");
  EXPECT_EQ(host.boxes[1].caption, "WARNING: Auto-Dectect Failed.");
  EXPECT_EQ(host.boxes[1].icon, kIconExclamation);
  EXPECT_EQ(link->MainRcvrType(), 0);
  EXPECT_TRUE(link->IsPacketTimerRunning());
}

TEST_F(LinkControlFixture, ModemIsIdentifiedOnlyWhenItsInitialisationSucceeds) {
  SetModemName("Field modem");
  ASSERT_TRUE(link->OpenCommPort(false));
  host.modemResult = -1;
  EXPECT_FALSE(link->IdentifyModem());
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text,
            "Error in locating the default modem.\n\nSee the Modem Configuration menu for the "
            "currently selected modem.");
  EXPECT_TRUE(link->IsPacketTimerRunning());
  EXPECT_EQ(host.modemAsked, "Field modem");

  host.modemResult = 0;
  EXPECT_FALSE(link->IdentifyModem());
  EXPECT_FALSE(link->IsModemIdentified());
  host.modemResult = 1;
  EXPECT_TRUE(link->IdentifyModem());
  EXPECT_TRUE(link->IsModemIdentified());

  state->lines = kMsCtsOn;  // DSR off: not even tried
  host.modemAsked.clear();
  EXPECT_FALSE(link->IdentifyModem());
  EXPECT_EQ(host.modemAsked, "");
}

TEST_F(LinkControlFixture, IdleModemLinkHangsUpAfterItsMinutes) {
  plat::testclock::SetWall(1797314400);
  ASSERT_TRUE(link->OpenCommPort(false));
  link->SetModemConnected(true);
  link->ArmIdleHangup(1);
  link->OnDutyCycleTimerTick();
  plat::testclock::SetWall(1797314400 + 50);
  link->OnDutyCycleTimerTick();
  EXPECT_EQ(host.closedNoQuestion, 0);
  host.transferActive = true;  // a download keeps the link awake
  plat::testclock::SetWall(1797314400 + 100);
  link->OnDutyCycleTimerTick();
  host.transferActive = false;
  plat::testclock::SetWall(1797314400 + 150);
  link->OnDutyCycleTimerTick();
  EXPECT_EQ(host.closedNoQuestion, 0);
  plat::testclock::SetWall(1797314400 + 161);
  link->OnDutyCycleTimerTick();
  EXPECT_EQ(host.closedNoQuestion, 1);
  EXPECT_NE(diag.text.find("Disconnecting connection due to inactivity...\n"), std::string::npos);
}

// Stopping the packet timer ends its pending requests (their owners hear it, and that it was
// a withdrawal) and nothing is polled meanwhile; once it runs again a request is answered.
TEST_F(LinkControlFixture, StoppedPacketTimerEndsItsRequestsAndDoesNotPoll) {
  ASSERT_TRUE(link->OpenCommPort(false));
  int calls = 0;
  int owner = 0;
  RcvrRequestEnd end = RcvrRequestEnd::None;
  RequestRcvrData(link->Requests(), &owner, kMsgRid, [&](RcvrMsgId, int ok) {
    calls += 1 - ok;
    end = RequestEnd(link->Requests());
  }, 0, 4);
  link->StopPacketTimer();
  EXPECT_EQ(link->Requests().pendingCount, 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(end, RcvrRequestEnd::Withdrawn);
  for (int i = 0; i < 10; ++i) {
    plat::testclock::Advance(200);
    link->OnPacketTimerTick();
  }
  EXPECT_EQ(calls, 1);
  calls = 0;
  link->StartPacketTimer();
  RequestRcvrData(link->Requests(), &owner, kMsgRid, [&](RcvrMsgId, int ok) { calls += ok; }, 0, 4);
  for (int i = 0; i < 10; ++i) {
    plat::testclock::Advance(200);
    link->OnPacketTimerTick();
  }
  EXPECT_EQ(calls, 1);
}

}  // namespace

namespace {

TEST_F(LinkControlFixture, DialerOpensTheLinkWithItsOwnParametersAndNoQuery) {
  ASSERT_TRUE(link->OpenLinkForDialer(2, 19200, 0, 8, 0, 1234));
  EXPECT_TRUE(link->IsPortOpen());
  EXPECT_EQ(link->TurnTimeMs(), 1234);
  EXPECT_EQ(link->LinkPort()->GetBaudRate(), 19200);
  EXPECT_EQ(link->LinkPort()->GetPortIndex(), 2);
  EXPECT_EQ(rx.QueryCount("RID"), 0);
  EXPECT_TRUE(host.boxes.empty());
  C_LinkControl dead(&host, [](const std::string&) { return std::make_unique<C_CommPort>("/nonexistent"); });
  EXPECT_FALSE(dead.OpenLinkForDialer(0, 9600, 0, 8, 0, 100));
  EXPECT_FALSE(dead.LastOpenError().empty());
  EXPECT_TRUE(host.boxes.empty());
}

}  // namespace

namespace {

// However the port closes, a window waiting on a reply hears at once that it failed, while
// the parser its handler may look at is still there.
TEST_F(LinkControlFixture, ClosingThePortFailsThePendingRequestsWhileTheLinkStillExists) {
  ASSERT_TRUE(link->OpenCommPort(false));
  rx.SetSilent(true);
  int owner = 0;
  std::vector<int> oks;
  bool parserThere = false;
  RequestRcvrData(link->Requests(), &owner, kMsgGis, [&](RcvrMsgId, int ok) {
    oks.push_back(ok);
    parserThere = link->LinkParser() != nullptr;
  }, 1, 4);
  link->OnPacketTimerTick();
  link->CloseCommPort();
  EXPECT_EQ(oks, (std::vector<int>{0}));
  EXPECT_TRUE(parserThere);
  EXPECT_EQ(link->Requests().pendingCount, 0);
}

}  // namespace
