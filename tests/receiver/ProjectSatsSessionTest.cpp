// The project and satellite selection sessions against the simulated receiver's store, and
// the project dialog's field checks.
#include <gtest/gtest.h>

#include "SettingsFixture.h"
#include "receiver/Setprj.h"
#include "receiver/Setsvs.h"

namespace {

using Lines = std::vector<std::string>;

TEST(ProjectChecks, TextFieldsNormaliseOrRefuse) {
  struct Case {
    int kind;  // 0 site, 1 session, 2 serial (3), 3 user code (9), 4 month, 5 day
    const char* in;
    const char* out;  // nullptr: refused
  } cases[] = {
      {0, "ab1_", "AB1_"}, {0, "AB(#x", "AB(#"}, {0, "AB", nullptr},  {0, "AB C", nullptr},
      {0, "AB,C", nullptr}, {1, "b", "B"},       {1, "", nullptr},    {1, " ", nullptr},
      {1, ",", nullptr},    {1, "*", nullptr},    {1, "$", nullptr},   {2, "7", "7__"},
      {2, "", "___"},       {2, "a.b", "A.B"},    {2, "1,2", nullptr}, {2, "1 2", nullptr},
      {3, "x", "X________"}, {3, "AB*", nullptr}, {4, "__", "__"},     {4, "7", "07"},
      {4, "12", "12"},      {4, "13", nullptr},   {4, "0", nullptr},   {4, "1x", nullptr},
      {5, "31", "31"},      {5, "32", nullptr},
  };
  for (const Case& c : cases) {
    std::string t = c.in;
    bool ok = false;
    switch (c.kind) {
      case 0: ok = CheckSite(t); break;
      case 1: ok = CheckSessionCode(t); break;
      case 2: ok = CheckPaddedField(t, 3); break;
      case 3: ok = CheckPaddedField(t, 9); break;
      case 4: ok = CheckMonthDay(t, 12); break;
      default: ok = CheckMonthDay(t, 31); break;
    }
    EXPECT_EQ(ok, c.out != nullptr) << c.kind << " '" << c.in << "'";
    EXPECT_EQ(t, c.out ? c.out : c.in) << c.kind << " '" << c.in << "'";
  }
}

TEST(ProjectChecks, AntennaMeasurementsInOrderWithTheRadiusAgainstTheSlant) {
  struct Case {
    const char* t[5];
    int failed;
  } cases[] = {
      {{"1.5", "0.1", "0.05", "359.9999", "999.999"}, -1},
      {{"64.1", "0.1", "0", "0", "0"}, 0},
      {{"1.5", "10", "0", "0", "0"}, 1},
      {{"1.5", "0.1", "100", "0", "0"}, 2},
      {{"1.5", "0.1", "0", "360", "0"}, 3},
      {{"1.5", "0.1", "0", "-1", "0"}, 3},
      {{"1.5", "0.1", "0", "0", "1000"}, 4},
      {{"x", "0.1", "0", "0", "0"}, 0},
  };
  for (const Case& c : cases) {
    C_ProjectSession s;
    std::string t[5];
    for (int i = 0; i < 5; ++i) t[i] = c.t[i];
    EXPECT_EQ(s.CheckAntenna(t).failed, c.failed) << c.t[0] << " " << c.t[3];
  }
  // Slant 1.2 with radius 1.3: refused and both return to what they were.
  C_ProjectSession s;
  s.current.slant = 2.0;
  s.current.radius = 0.2;
  std::string t[5] = {"1.2", "1.3", "0", "0", "0"};
  const auto r = s.CheckAntenna(t);
  EXPECT_EQ(r.failed, 1);
  EXPECT_STREQ(r.message, C_ProjectSession::kRadiusSlantError);
  EXPECT_DOUBLE_EQ(s.current.slant, 2.0);
  EXPECT_DOUBLE_EQ(s.current.radius, 0.2);

  EXPECT_NEAR(AntennaHeight(1.3, 0.5, 0.1), 1.2 + 0.1, 1e-12);
  EXPECT_DOUBLE_EQ(AntennaHeight(1.0, 1.0, 0.25), 0.25);  // radius equal to or above the slant
  EXPECT_DOUBLE_EQ(AntennaHeight(1.0, 2.0, 0.25), 0.25);
}

TEST(ProjectSession, ReadEditSendVerifyAgainstTheStore) {
  SettingsLink sim;
  ASSERT_TRUE(sim.ok);
  RecordingView view;
  C_ProjectSession s;
  s.SetView(&view);
  s.Start();
  EXPECT_EQ(view.timed.front(), C_ProjectSession::kReadText);
  sim.Run(s, 3000);
  ASSERT_EQ(s.phase(), C_SettingsSession::kEditing);
  EXPECT_EQ(s.current.site, "SITE");
  EXPECT_EQ(s.current.month, "06");
  EXPECT_EQ(s.current.day, "15");
  EXPECT_DOUBLE_EQ(s.current.slant, 1.5);

  std::string serial = "7", op = "", site = "ab12";
  ASSERT_TRUE(CheckPaddedField(serial, 3));
  ASSERT_TRUE(CheckPaddedField(op, 3));
  ASSERT_TRUE(CheckSite(site));
  s.current.rcvrSerial = serial;
  s.current.operatorId = op;
  s.current.site = site;
  s.current.month = "__";
  s.current.day = "__";
  // 29.99999 degrees: the minutes carry into the degrees instead of reading "02960.00".
  std::string t[5] = {"1.3", "0.5", "0.1", "29.99999", "2.5"};
  ASSERT_EQ(s.CheckAntenna(t).failed, -1);
  const std::size_t mark = sim.Mark();
  ASSERT_TRUE(s.Send());
  sim.Run(s, 600);
  EXPECT_EQ(sim.SettingsSince(mark),
            (Lines{"$PKLBS,INF,A,7__,456,____,___,COMMENT,1.3000,0,0,0,0*56",
                   "$PKLBS,ANT,1.3000,0.5000,0.1000,03000.00,2.500*31", "$PKLBS,SIT,AB12*08"}));
  sim.Run(s, 3000);
  ASSERT_EQ(s.phase(), C_SettingsSession::kEditing);
  EXPECT_EQ(sim.settings->store.rcvrSerial, "7__");
  EXPECT_EQ(sim.settings->store.site, "AB12");
  EXPECT_DOUBLE_EQ(sim.settings->store.azimuth, 30.0);
  // 30 degrees held where 29.99999 was typed: within the compare's 0.00001.
  EXPECT_TRUE(view.warnings.empty());
  EXPECT_EQ(s.current.rcvrSerial, "7__");
  EXPECT_EQ(s.current.operatorId, "___");

  // Sent again as read, everything matches.
  ASSERT_TRUE(s.Send());
  sim.Run(s, 4000);
  EXPECT_TRUE(view.warnings.empty());
  EXPECT_TRUE(view.errors.empty());
}

TEST(ProjectSession, AFiveDecimalSlantIsSentWithFourAndWarns) {
  SettingsLink sim;
  ASSERT_TRUE(sim.ok);
  RecordingView view;
  C_ProjectSession s;
  s.SetView(&view);
  s.Start();
  sim.Run(s, 3000);
  ASSERT_EQ(s.phase(), C_SettingsSession::kEditing);
  std::string t[5] = {"1.23456", "0.1", "0", "0", "0"};
  ASSERT_EQ(s.CheckAntenna(t).failed, -1);
  EXPECT_DOUBLE_EQ(s.current.slant, 1.23456);
  ASSERT_TRUE(s.Send());
  sim.Run(s, 4000);
  EXPECT_DOUBLE_EQ(sim.settings->store.slant, 1.2346);
  EXPECT_EQ(view.warnings.size(), 1u);
}

TEST(SatSelectSession, UncheckedSatellitesAreSentAsNAndADroppedOneWarns) {
  SettingsLink sim;
  ASSERT_TRUE(sim.ok);
  sim.settings->store.svModes[4] = 'F';
  sim.settings->store.svModes[5] = 'D';
  RecordingView view;
  C_SatSelectSession s;
  s.SetView(&view);
  s.Start();
  EXPECT_EQ(view.timed.front(), C_SatSelectSession::kReadText);
  sim.Run(s, 3000);
  ASSERT_EQ(s.phase(), C_SettingsSession::kEditing);
  EXPECT_EQ(s.current.tracked[3], 1);
  EXPECT_EQ(s.current.tracked[4], 0);
  EXPECT_EQ(s.current.tracked[5], 0);

  s.current.tracked[5] = 1;
  s.current.tracked[31] = 0;
  const std::size_t mark = sim.Mark();
  ASSERT_TRUE(s.Send());
  sim.Run(s, 200);
  EXPECT_EQ(sim.SettingsSince(mark), (Lines{"$PKLBS,SVS,YYYYNYYYYYYYYYYYYYYYYYYYYYYYYYYN*10"}));
  EXPECT_EQ(view.timed.back(), C_SatSelectSession::kSendText);
  sim.Run(s, 3000);
  EXPECT_TRUE(view.warnings.empty());
  EXPECT_EQ(sim.settings->store.svModes[31], 'F');

  // The receiver marks satellite 6 'D' although it was sent as tracked.
  sim.settings->afterApply = [](rxsim::SettingsStore& st) { st.svModes[5] = 'D'; };
  ASSERT_TRUE(s.Send());
  sim.Run(s, 3000);
  ASSERT_EQ(view.warnings.size(), 1u);
  EXPECT_EQ(s.current.tracked[5], 0);
}

}  // namespace
