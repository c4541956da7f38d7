// The settings dialogs' shared life (read, edit, send one sentence a tick, read back and
// compare) with the clock and recording sessions against the simulated receiver's store.
#include <gtest/gtest.h>

#include "receiver/Setclk.h"
#include "receiver/Setrec.h"
#include "SettingsFixture.h"

namespace {

using Lines = std::vector<std::string>;

class ClockSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.ok);
    s.SetView(&view);
  }
  void Open() {
    s.Start();
    sim.Run(s, 3000);
    ASSERT_EQ(s.phase(), C_SettingsSession::kEditing);
  }
  SettingsLink sim;
  RecordingView view;
  C_ClockSession s;
};

TEST_F(ClockSession, ReadEditSendVerifyOneSentencePerTick) {
  sim.settings->store.steering = 'Y';
  Open();
  EXPECT_FALSE(sim.host.polling);
  EXPECT_TRUE(s.extSupported);
  EXPECT_EQ(s.current.mode, 0);
  EXPECT_TRUE(s.current.steering);
  EXPECT_EQ(view.timed.front(), C_SettingsSession::kReadingText);

  // External clock: the frequency "Off" turns into 5 MHz; steering off for an external clock.
  s.SetModeItem(1);
  s.current.steering = false;
  EXPECT_DOUBLE_EQ(s.current.frequency, 5.0);
  const std::size_t mark = sim.Mark();
  ASSERT_TRUE(s.Send());
  EXPECT_TRUE(view.questions.empty());
  EXPECT_TRUE(sim.SettingsSince(mark).empty());  // nothing before the first tick
  sim.Run(s, 200);
  EXPECT_EQ(sim.SettingsSince(mark), (Lines{"$PKLBS,EXT,5,N*58"}));
  sim.Run(s, 200);
  EXPECT_EQ(sim.SettingsSince(mark), (Lines{"$PKLBS,EXT,5,N*58", "$PKLBS,UTS,N*5A"}));
  EXPECT_EQ(s.phase(), C_SettingsSession::kSending);
  sim.Run(s, 200);  // third tick: the read-back starts
  EXPECT_EQ(s.phase(), C_SettingsSession::kReading);
  EXPECT_TRUE(s.VerifyPending());
  EXPECT_EQ(view.timed.back(), C_SettingsSession::kVerifyText);
  sim.Run(s, 3000);
  EXPECT_EQ(s.phase(), C_SettingsSession::kEditing);
  EXPECT_DOUBLE_EQ(sim.settings->store.extFrequency, 5.0);
  EXPECT_EQ(sim.settings->store.extSource, 'N');
  EXPECT_EQ(sim.settings->store.steering, 'N');
  EXPECT_EQ(s.current.mode, 1);
  EXPECT_TRUE(view.warnings.empty());
  EXPECT_TRUE(view.errors.empty());

  EXPECT_TRUE(s.RequestClose(false));
  EXPECT_TRUE(sim.host.polling);
  EXPECT_EQ(sim.host.menusEnabled, 1);
}

TEST_F(ClockSession, AReceiverThatChangesAValueGivesTheMismatchWarning) {
  Open();
  sim.settings->afterApply = [](rxsim::SettingsStore& st) { st.steering = 'N'; };
  s.current.steering = true;
  ASSERT_TRUE(s.Send());
  sim.Run(s, 4000);
  ASSERT_EQ(view.warnings.size(), 1u);
  EXPECT_EQ(view.warnings[0], C_SettingsSession::kMismatchText);
  EXPECT_EQ(s.phase(), C_SettingsSession::kEditing);
  EXPECT_FALSE(s.current.steering);  // shows what was read
}

TEST_F(ClockSession, AFailedReadShowsTheErrorAndCloses) {
  sim.rx->DropNext("UTS", 20);
  s.Start();
  sim.Run(s, 60000);
  ASSERT_EQ(view.errors.size(), 1u);
  EXPECT_EQ(view.errors[0], "Failed to obtain the data from the receiver.");
  EXPECT_EQ(view.closed, 1);
  EXPECT_EQ(s.phase(), C_SettingsSession::kHidden);
  EXPECT_TRUE(sim.host.polling);
  EXPECT_EQ(sim.SettingsSince(0).size(), 0u);
}

TEST_F(ClockSession, CloseIsRefusedWithABeepWhileBusyUnlessTheMainWindowCloses) {
  s.Start();
  EXPECT_FALSE(s.RequestClose(false));
  EXPECT_EQ(view.beeps, 1);
  sim.Run(s, 3000);
  s.current.steering = true;
  ASSERT_TRUE(s.Send());
  EXPECT_FALSE(s.RequestClose(false));
  EXPECT_EQ(view.beeps, 2);
  EXPECT_TRUE(s.RequestClose(true));
  EXPECT_EQ(s.phase(), C_SettingsSession::kHidden);
  const std::size_t mark = sim.Mark();
  sim.Run(s, 1000);
  EXPECT_TRUE(sim.SettingsSince(mark).empty());
}

TEST_F(ClockSession, AConflictQuestionAnsweredNoSendsNothing) {
  Open();
  view.answerYes = false;
  s.current.steering = false;  // internal clock without steering
  EXPECT_FALSE(s.Send());
  ASSERT_EQ(view.questions.size(), 1u);
  EXPECT_EQ(view.questions[0], C_ClockSession::kInternalNoSteer);
  EXPECT_EQ(s.phase(), C_SettingsSession::kEditing);
  sim.Run(s, 1000);
  EXPECT_TRUE(sim.SettingsSince(0).empty());
}

TEST(ClockSessionOptions, WithoutTheExternalOptionEXTIsNotAwaitedAndZeroIsSent) {
  SettingsLink sim("ABC");
  ASSERT_TRUE(sim.ok);
  sim.rx->DropNext("EXT", 20);  // a receiver without the option may not answer at all
  RecordingView view;
  C_ClockSession s;
  s.SetView(&view);
  s.Start();
  sim.Run(s, 3000);
  ASSERT_EQ(s.phase(), C_SettingsSession::kEditing);
  EXPECT_FALSE(s.extSupported);
  EXPECT_TRUE(view.errors.empty());
  s.current.steering = true;
  const std::size_t mark = sim.Mark();
  ASSERT_TRUE(s.Send());
  sim.Run(s, 400);
  EXPECT_EQ(sim.SettingsSince(mark), (Lines{"$PKLBS,EXT,0,A*52", "$PKLBS,UTS,Y*4D"}));
}

TEST(ClockSettings, UnpackAndCompareRules) {
  // An internal clock ignores the frequency in the comparison.
  EXPECT_TRUE(C_ClockSession::CompareClock({0, 5, true}, {0, 10, true}));
  EXPECT_FALSE(C_ClockSession::CompareClock({1, 5, true}, {1, 10, true}));
  EXPECT_FALSE(C_ClockSession::CompareClock({2, 5, true}, {1, 5, true}));
  C_ClockSession s;
  s.current = {1, 10, false};
  s.SetFrequencyItem(0);  // "Off" returns the mode to internal when shown
  EXPECT_EQ(s.FrequencyItem(), 0);
  EXPECT_EQ(s.current.mode, 0);
}

TEST(RecordingInterval, EditCheckRoundsAndRefusesWhatRoundsToNothing) {
  struct Case {
    const char* text;
    bool ok;
    const char* shown;
  } cases[] = {
      {"12.4", true, "12"},   {"0.65", true, "0.6"},  {"0.75", true, "0.8"},
      {"0.05", true, "0.1"},  {"999", true, "999"},   {"0.01", false, ""},
      {"0.049", false, ""},   {"0", false, ""},       {"1000", false, ""},
      {"abc", false, ""},     {"5x", false, ""},
  };
  for (const Case& c : cases) {
    double v = -1;
    std::string shown;
    EXPECT_EQ(CheckRecordingInterval(c.text, v, shown), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(shown, c.shown) << c.text;
    } else {
      EXPECT_EQ(v, -1) << c.text;
    }
  }
  int n = 0;
  EXPECT_TRUE(CheckElevationMask("89", n));
  EXPECT_FALSE(CheckElevationMask("90", n));
  EXPECT_FALSE(CheckMinSats("0", n));
  EXPECT_TRUE(CheckMinSats("9", n));
}

class RecordingSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.ok);
    s.SetView(&view);
  }
  SettingsLink sim{"ABC"};  // 'C': the receiver offers mode 7
  RecordingView view;
  C_RecordingSession s;
};

TEST_F(RecordingSession, ReadsWithThePortOutputAndSendsTheTenSteps) {
  s.Start();
  sim.Run(s, 5000);
  ASSERT_EQ(s.phase(), C_SettingsSession::kEditing);
  EXPECT_TRUE(s.outputAvailable);
  EXPECT_DOUBLE_EQ(s.current.recordInterval, 20.0);
  EXPECT_DOUBLE_EQ(s.current.outputInterval, 1.0);
  EXPECT_EQ(s.current.elevationMask, 10);
  EXPECT_GE(sim.rx->QueryCount("RWO"), 1);

  s.SetDataTypeItem(2);
  double v;
  std::string shown;
  ASSERT_TRUE(CheckRecordingInterval("15", v, shown));
  s.current.recordInterval = v;
  ASSERT_TRUE(CheckRecordingInterval("0.5", v, shown));
  s.current.outputInterval = v;
  s.current.elevationMask = 15;
  s.current.minSats = 4;
  s.current.record = false;
  s.current.ringFile = true;
  s.current.unhealthy = true;
  s.current.save = false;
  const std::size_t mark = sim.Mark();
  ASSERT_TRUE(s.Send());
  sim.Run(s, 200);
  EXPECT_EQ(sim.SettingsSince(mark).size(), 1u);
  sim.Run(s, 1800);
  EXPECT_EQ(sim.SettingsSince(mark),
            (Lines{"$PKLBS,RNG,7,Y*5F", "$PKLBS,RCI,15.0*04", "$PKLBS,DOI,0.5*2F",
                   "$PKLBS,ELM,15*06", "$PKLBS,MSV,4*3A", "$PKLBS,REC,N*5C", "$PKLBS,FRM,Y*46",
                   "$PKLBS,UNH,Y*4C", "$PKLBS,SAV,N*4C"}));
  sim.Run(s, 5000);
  ASSERT_EQ(s.phase(), C_SettingsSession::kEditing);
  EXPECT_TRUE(view.warnings.empty());
  EXPECT_TRUE(view.errors.empty());
  const rxsim::SettingsStore& st = sim.settings->store;
  EXPECT_EQ(st.dataMode, 7);
  EXPECT_EQ(st.smoothing, 'Y');
  EXPECT_DOUBLE_EQ(st.recordInterval, 15.0);
  EXPECT_DOUBLE_EQ(st.outputInterval, 0.5);
  EXPECT_EQ(st.ringFile, 'Y');
  EXPECT_EQ(st.save, 'N');
}

TEST_F(RecordingSession, NoPortOutputReplyMeansFourQueriesAndNoDoi) {
  sim.settings->store.answerRwo = false;
  s.Start();
  sim.Run(s, 8000);
  ASSERT_EQ(s.phase(), C_SettingsSession::kEditing);
  EXPECT_FALSE(s.outputAvailable);
  EXPECT_EQ(sim.rx->QueryCount("RWO"), 4);
  const std::size_t mark = sim.Mark();
  ASSERT_TRUE(s.Send());
  sim.Run(s, 2000);
  for (const std::string& l : sim.SettingsSince(mark)) EXPECT_EQ(l.find("DOI"), std::string::npos);
  EXPECT_EQ(sim.SettingsSince(mark).size(), 8u);
}

TEST_F(RecordingSession, WithSessionProgrammingOnlyTheFlagsAreSent) {
  sim.settings->store.sessionMode = 'Y';
  s.Start();
  sim.Run(s, 5000);
  ASSERT_EQ(s.phase(), C_SettingsSession::kEditing);
  EXPECT_TRUE(s.SessionActive());
  s.current.recordInterval = 1.0;  // ignored while sessions run
  const std::size_t mark = sim.Mark();
  ASSERT_TRUE(s.Send());
  sim.Run(s, 400);
  EXPECT_TRUE(sim.SettingsSince(mark).empty());
  sim.Run(s, 200);
  EXPECT_EQ(sim.SettingsSince(mark), (Lines{"$PKLBS,REC,Y*4B"}));
  sim.Run(s, 5000);
  EXPECT_EQ(sim.SettingsSince(mark).size(), 4u);
  EXPECT_TRUE(view.warnings.empty());
  EXPECT_DOUBLE_EQ(sim.settings->store.recordInterval, 20.0);
}

}  // namespace
