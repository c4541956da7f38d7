// The recording plan: table rules, the SSN fetch in both naming modes, and a send that is read
// back and compared, against the simulated receiver.
#include <gtest/gtest.h>

#include "SessionsFixture.h"
#include "receiver/Sesprog.h"

namespace {

SessionTableRec Plan(std::initializer_list<std::pair<int, int>> sessions) {
  SessionTableRec t;
  int i = 0;
  for (auto [s, e] : sessions) {
    t.start[i] = s;
    t.end[i] = e;
    t.inUse[i] = 1;
    t.span[i] = SpanOf(s, e, true);
    ++i;
  }
  return t;
}

constexpr int H = 3600;

TEST(SessionTable, ReportedEndsBecomeSessionEnds) {
  struct Case {
    char letter;
    int start, end;
    int wantEnd, wantSpan, wantMarked;
  } cases[] = {
      {'Y', 1 * H, 2 * H - 1, 2 * H, H, 0},           // 01:00:00-01:59:59 shows to 02:00:00
      {'A', 1 * H, 2 * H - 1, 2 * H, H, 1},           // recording now: marked
      {'N', 1 * H, 2 * H - 1, 2 * H - 1, H - 1, 0},   // not in use: as reported
      {'Y', 0, 86399, 86400, 86400, 0},               // a whole day from midnight
      {'Y', 6 * H, 6 * H - 1, 6 * H, 86400, 0},       // a whole day from 06:00
      {'Y', 23 * H, H - 1, H, 2 * H, 0},              // across midnight
      {'Y', 23 * H, 86399, 86400, H, 0},              // to midnight: 24:00:00
  };
  for (const Case& c : cases) {
    SsnReplyRec r{};
    r.mode = 'Y';
    r.referenceDay = 7;
    r.sessionCount = 24;
    r.parsedCount = 1;
    r.index[0] = 3;
    r.enabled[0] = c.letter;
    r.startSeconds[0] = c.start;
    r.endSeconds[0] = c.end;
    r.interval[0] = 1;
    SessionTableRec t;
    UnpackSsnReply(r, t);
    SCOPED_TRACE(testing::Message() << c.letter << " " << c.start << "-" << c.end);
    EXPECT_EQ(t.start[3], c.start);
    EXPECT_EQ(t.end[3], c.wantEnd);
    EXPECT_EQ(t.span[3], c.wantSpan);
    EXPECT_EQ(t.marked[3], c.wantMarked);
    EXPECT_EQ(t.refDay, 7);
  }
}

TEST(SessionTable, OverlapIsFoundOnACircularDay) {
  struct Case {
    SessionTableRec t;
    bool overlap;
  } cases[] = {
      {Plan({{0, 2 * H}, {1 * H, 3 * H}}), true},
      {Plan({{23 * H, 1 * H}, {H / 2, H + H / 2}}), true},  // crosses midnight into the next
      {Plan({{H / 2, H + H / 2}, {23 * H, 1 * H}}), true},
      {Plan({{0, H}, {H, 2 * H}}), false},  // touching is no overlap
      {Plan({{23 * H, 1 * H}, {1 * H, 2 * H}}), false},
      {Plan({{22 * H, 86400}, {0, H}}), false},
      {Plan({{6 * H, 6 * H}, {12 * H, 13 * H}}), true},  // a whole day takes everything
  };
  for (const Case& c : cases) EXPECT_EQ(FindOverlap(c.t).has_value(), c.overlap);
}

TEST(SessionTable, OrderRulesAndSort) {
  EXPECT_FALSE(NeedsSorting(Plan({{0, H}, {H, 2 * H}})));
  EXPECT_TRUE(NeedsSorting(Plan({{2 * H, 3 * H}, {0, H}})));
  SessionTableRec gap = Plan({{0, H}, {0, 0}, {2 * H, 3 * H}});
  gap.span[1] = 0;
  gap.inUse[1] = 0;
  EXPECT_TRUE(NeedsSorting(gap));

  SessionTableRec t = Plan({{5 * H, 6 * H}, {0, 0}, {1 * H, 2 * H}, {3 * H, 4 * H}});
  t.span[1] = 0;
  t.inUse[1] = 0;
  t.minSats[2] = 7;  // a session's values travel with it
  SortSessions(t);
  EXPECT_EQ((std::vector<int>{t.start[0], t.start[1], t.start[2]}),
            (std::vector<int>{1 * H, 3 * H, 5 * H}));
  EXPECT_EQ(t.minSats[0], 7);
  EXPECT_EQ(t.span[3], 0);
  EXPECT_FALSE(NeedsSorting(t));
}

TEST(SessionTable, IntervalsAndIntegerFields) {
  struct Case {
    const char* text;
    std::optional<double> want;
  } cases[] = {{"0.05", std::nullopt}, {"0.65", 0.6}, {"0.75", 0.8}, {"2.4", 2.0},
               {"0.1", 0.1},           {"abc", std::nullopt}, {"", std::nullopt}};
  for (const Case& c : cases) {
    auto got = ParseEpochInterval(c.text);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got) {
      EXPECT_NEAR(*got, *c.want, 1e-9) << c.text;
    }
  }
  EXPECT_EQ(ParseLongIn("24", 0, 24), 24);
  EXPECT_FALSE(ParseLongIn("25", 0, 24));
  EXPECT_FALSE(ParseLongIn("x", 0, 24));
  EXPECT_TRUE(DataModeAllowed(7, true));
  EXPECT_FALSE(DataModeAllowed(2, true));
  EXPECT_FALSE(DataModeAllowed(7, false));
  EXPECT_TRUE(DataModeAllowed(4, false));
}

TEST(SessionTable, PresetsAndNames) {
  SessionTableRec t;
  t.interval[0] = 5;
  t.minSats[0] = 4;
  AutoConfigure(t, 900);
  int used = 0;
  for (int i = 0; i < kMaxSessions; ++i) used += t.inUse[i];
  EXPECT_EQ(used, 96);
  EXPECT_EQ(t.end[95], 86400);
  EXPECT_EQ(t.minSats[95], 4);
  EXPECT_FALSE(FindOverlap(t));
  EXPECT_FALSE(NeedsSorting(t));
  AutoConfigure(t, 86400);
  EXPECT_EQ(t.start[0], 0);
  EXPECT_EQ(t.end[0], 86400);
  EXPECT_EQ(t.span[0], 86400);
  EXPECT_EQ(t.inUse[1], 0);

  const auto& n = SessionNames();
  EXPECT_EQ(n[0], "A");
  EXPECT_EQ(n[23], "X");
  EXPECT_EQ(n[24], "AA");
  EXPECT_EQ(n[47], "XA");
  EXPECT_EQ(n[48], "AB");
  EXPECT_EQ(n[96], "AD");
  EXPECT_EQ(n[99], "DD");
}

class SessionFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.ok);
    p.SetView(&view);
  }
  void Open(int ms = 20000) {
    p.Start();
    for (int t = 0; t < ms && p.Fetching(); t += 100) sim.Run(p, 100, 100);
  }
  SessionsLink sim;
  RecordingView view;
  C_SessionProgram p;
};

TEST_F(SessionFetch, TwentyFourSessionsAreReadByLetter) {
  sim.mod->sessionCount = 24;
  sim.mod->sessions[1] = {'Y', 1 * H, 2 * H - 1, 1.0, 15, 5, 0, 'N'};
  const auto mark = sim.Mark();
  Open();
  ASSERT_FALSE(p.Fetching());
  EXPECT_TRUE(view.errors.empty());
  auto q = sim.QueriesSince(mark, "$PKLBQ,SSN,");
  ASSERT_EQ(q.size(), 24u);
  EXPECT_EQ(q.front(), "$PKLBQ,SSN,A");
  EXPECT_EQ(q.back(), "$PKLBQ,SSN,X");
  EXPECT_EQ(p.SessionCount(), 24);
  EXPECT_FALSE(p.NumberMode());
  EXPECT_EQ(p.work.end[1], 2 * H);
  EXPECT_EQ(p.work.span[1], H);
  EXPECT_FALSE(sim.host.polling);
  EXPECT_TRUE(p.FieldsEnabled());
}

TEST_F(SessionFetch, NinetySixSessionsAreReadInBlocksOfTwelve) {
  sim.mod->sessionCount = 96;
  const auto mark = sim.Mark();
  Open();
  ASSERT_FALSE(p.Fetching());
  std::vector<std::string> params;
  for (const auto& q : sim.QueriesSince(mark, "$PKLBQ,SSN,"))
    params.push_back(q.substr(11));
  EXPECT_EQ(params, (std::vector<std::string>{"A", "1", "13", "25", "37", "49", "61", "73", "85"}));
  EXPECT_TRUE(p.NumberMode());
  EXPECT_EQ(p.SessionCount(), 96);
}

TEST_F(SessionFetch, AFailedBlockFailsTheWholeBlockAndTheFetchEnds) {
  sim.mod->sessionCount = 96;
  sim.mod->silentBlocks[12] = true;
  const auto mark = sim.Mark();
  Open(120000);
  ASSERT_FALSE(p.Fetching()) << "the fetch must not ask for the same block without end";
  EXPECT_TRUE(p.LoadFailed());
  EXPECT_EQ(view.errors, (std::vector<std::string>{C_SessionProgram::kFailedText}));
  EXPECT_EQ(view.closed, 1);
  int asked13 = 0;
  for (const auto& q : sim.QueriesSince(mark, "$PKLBQ,SSN,")) asked13 += q == "$PKLBQ,SSN,13";
  EXPECT_EQ(asked13, 5);  // the query and its four retries
}

TEST_F(SessionFetch, APlanOfTwentyFourIsWrittenReadBackAndComparedEqual) {
  sim.mod->sessionCount = 24;
  Open();
  ASSERT_FALSE(p.Fetching());
  p.work.interval[0] = 15;
  p.work.minSats[0] = 4;
  AutoConfigure(p.work, 3600);
  p.work.refDay = 42;
  p.work.offset = 4 * 60 + 5;
  p.CheckLayout();
  ASSERT_TRUE(p.SendEnabled());
  const auto mark = sim.Mark();
  ASSERT_TRUE(p.Send());
  EXPECT_EQ(p.Acks(), 24);
  EXPECT_EQ(p.Naks(), 0);
  auto s = sim.SettingsSince(mark);
  ASSERT_EQ(s.size(), 27u);
  EXPECT_EQ(s[0].substr(0, 15), "$PKLBS,SES,DEL*");
  EXPECT_EQ(s[1].substr(0, 15), "$PKLBS,SES,DEL*");
  EXPECT_EQ(s[2].substr(0, s[2].find('*')), "$PKLBS,SES,SET,A,Y,000000,005959,015.0,10,4,0");
  EXPECT_EQ(s[25].substr(0, s[25].find('*')), "$PKLBS,SES,SET,X,Y,230000,235959,015.0,10,4,0");
  EXPECT_EQ(s[26].substr(0, s[26].find('*')), "$PKLBS,SES,PAR,Y,42,0405");
  EXPECT_EQ(sim.mod->sessions[23].end, 86399);
  EXPECT_EQ(sim.mod->refDay, 42);

  EXPECT_TRUE(p.Fetching());  // the read-back
  EXPECT_EQ(view.timed.back(), C_SessionProgram::kVerifyText);
  for (int t = 0; t < 20000 && p.Fetching(); t += 100) sim.Run(p, 100, 100);
  ASSERT_FALSE(p.Fetching());
  EXPECT_TRUE(view.warnings.empty());
  EXPECT_TRUE(SamePlan(p.work, p.sent));
  EXPECT_EQ(p.work.end[23], 86400);

  EXPECT_TRUE(p.RequestClose(false, false));
  EXPECT_TRUE(sim.host.polling);
  EXPECT_EQ(sim.host.menusEnabled, 1);
}

TEST_F(SessionFetch, RefusedSessionsAreCountedAndTheReadBackDiffers) {
  sim.mod->sessionCount = 24;
  Open();
  ASSERT_FALSE(p.Fetching());
  p.work.minSats[0] = 4;
  AutoConfigure(p.work, 7200);
  sim.mod->answer["SES,SET"] = 'N';
  ASSERT_TRUE(p.Send());
  EXPECT_EQ(p.Acks(), 0);
  EXPECT_EQ(p.Naks(), 24);
  for (int t = 0; t < 20000 && p.Fetching(); t += 100) sim.Run(p, 100, 100);
  EXPECT_FALSE(p.Fetching());
  EXPECT_TRUE(view.errors.empty());
  EXPECT_EQ(p.work.start[1], 0);
  EXPECT_EQ(view.warnings,
            (std::vector<std::string>{C_SettingsSession::kMismatchText}));
}

TEST_F(SessionFetch, SendChecksEverySessionFirst) {
  Open();
  p.work.minSats[0] = 0;
  AutoConfigure(p.work, 3600);
  const auto mark = sim.Mark();
  EXPECT_FALSE(p.Send());
  EXPECT_EQ(view.errors, (std::vector<std::string>{"Illegal value for minimum satellites."}));
  EXPECT_TRUE(sim.SettingsSince(mark).empty());
  EXPECT_FALSE(p.SendEnabled());
}

}  // namespace
