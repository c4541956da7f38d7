#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Alerts.h"

using namespace alerts;

namespace {

// A window that, like the real one, reports its slot as Normal to its owner when the
// owner closes it.
struct FakeWindow {
  int slot;
  std::string text;
  bool closing = false;
};

struct FakeWindows : C_AlertSlots<FakeWindow>::Windows {
  C_AlertSlots<FakeWindow>* table = nullptr;
  std::vector<std::string> opened;
  int freed = 0;
  FakeWindow* Open(int slot, int, int, const std::string& text) override {
    opened.push_back(text);
    return new FakeWindow{slot, text};
  }
  void CloseAndFree(FakeWindow* w) override {
    w->closing = true;
    table->Show(w->slot, Normal, -1, "");
    ++freed;
    delete w;
  }
  bool IsClosing(const FakeWindow* w) const override { return w->closing; }
};

struct Table {
  FakeWindows windows;
  C_AlertSlots<FakeWindow> slots;
  explicit Table(bool dropsToNormal) : Table(Rules{.slotCount = 5, .closedWindowDropsToNormal = dropsToNormal}) {}
  explicit Table(const Rules& rules) : slots(rules, windows) { windows.table = &slots; }
  ~Table() {
    for (FakeWindow* w : slots.ReleaseWindows()) delete w;
  }
};

}  // namespace

TEST(AlertSlots, OneWindowPerSlotKeepsItsFirstTextAndTheHighestLevelWins) {
  Table t(true);
  t.slots.Show(2, Alert, 5000, "first");
  t.slots.Show(2, Alert, 5000, "second");
  t.slots.Show(1, Warning, 3000, "warn");
  EXPECT_EQ(t.windows.opened, (std::vector<std::string>{"first", "warn"}));
  EXPECT_EQ(t.slots.WindowOf(2)->text, "first");
  EXPECT_EQ(t.slots.Highest(), Alert);
  // Normal without a window changes nothing; with one it closes the window.
  t.slots.Show(3, Normal, -1, "");
  EXPECT_EQ(t.slots.Level(3), Idle);
  t.slots.Show(2, Normal, -1, "");
  EXPECT_EQ(t.slots.WindowOf(2), nullptr);
  EXPECT_EQ(t.slots.Highest(), Warning);
  // Levels outside 0..3 and slots outside the table are ignored.
  t.slots.Show(0, 7, 0, "x");
  t.slots.Show(9, Alert, 0, "x");
  EXPECT_EQ(t.slots.Level(0), Idle);
  EXPECT_EQ(t.windows.opened.size(), 2u);
}

TEST(AlertSlots, AClosedWindowDropsItsSlotToNormalOrLeavesItsLevel) {
  for (bool drops : {true, false}) {
    Table t(drops);
    t.slots.Show(1, Warning, 100, "a");
    t.slots.Show(3, Alert, 100, "b");
    t.slots.CloseWindow(t.slots.WindowOf(3));
    t.slots.CloseWindow(t.slots.WindowOf(1));
    EXPECT_EQ(t.windows.freed, 2);
    EXPECT_EQ(t.slots.WindowOf(1), nullptr);
    EXPECT_EQ(t.slots.Level(1), drops ? Normal : Warning) << drops;
    EXPECT_EQ(t.slots.Highest(), drops ? Normal : Alert) << drops;
  }
}

TEST(AlertSlots, AllSlotsTakeTheLevelAndEveryWindowCloses) {
  for (bool drops : {true, false}) {
    Table t(drops);
    t.slots.Show(0, Alert, 0, "a");
    t.slots.Show(4, Warning, 0, "b");
    t.slots.Show(t.slots.AllSlots(), Idle, -1, "");
    EXPECT_EQ(t.windows.freed, 2);
    for (int s = 0; s < t.slots.Count(); ++s) {
      EXPECT_EQ(t.slots.WindowOf(s), nullptr);
      EXPECT_EQ(t.slots.Level(s), Idle) << s;
    }
  }
}

// Each program's table: its slot count, what a window that closes itself leaves in its
// slot, whether Normal reaches a slot that has no window, whether an empty text opens a
// window, and the captions of its alert windows.
TEST(AlertSlots, EachProgramsTableKeepsItsOwnRulesAndCaptions) {
  struct Case {
    const Program& program;
    int slots;
    int afterSelfClose;       // an Alert slot whose window's duration ran out
    int normalWithoutWindow;  // an Idle slot without a window, set Normal
    bool emptyTextOpens;
    const char* warning;      // captions for a program run as "prog"
    const char* alert;
  };
  const Case cases[] = {
      {kTolvamir, 17, Normal, Idle, true, "Warning Condition", "ALERT Condition"},
      {kDrelk, 14, Alert, Idle, true, "prog: Warning Condition", "prog: ALERT Condition"},
      {kSkeldorn, 7, Normal, Normal, true, "Warning Condition", "ALERT Condition"},
      {kYarnholt, 9, Normal, Idle, false, "prog Warning Condition", "prog ALERT Condition"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program.name);
    Table t(c.program.rules);
    EXPECT_EQ(t.slots.Count(), c.slots);
    t.slots.Show(1, Alert, 5000, "timed out");
    t.slots.CloseWindow(t.slots.WindowOf(1));
    EXPECT_EQ(t.slots.WindowOf(1), nullptr);
    EXPECT_EQ(t.slots.Level(1), c.afterSelfClose);
    t.slots.Show(2, Normal, -1, "");
    EXPECT_EQ(t.slots.Level(2), c.normalWithoutWindow);
    t.slots.Show(3, Warning, 0, "");
    EXPECT_EQ(t.slots.WindowOf(3) != nullptr, c.emptyTextOpens);
    EXPECT_EQ(t.slots.Level(3), Warning);
    EXPECT_EQ(Caption(c.program, Warning, "prog"), c.warning);
    EXPECT_EQ(Caption(c.program, Alert, "prog"), c.alert);
    EXPECT_EQ(Caption(c.program, Normal, "prog"), "Alert Condition");
  }
}

TEST(IndicatorAnimation, GlobeTurnsWarningBlinksAndTheSoundRepeatsEveryFourSeconds) {
  C_IndicatorAnimation a;
  auto pattern = [&](int ticks, std::vector<int>* sounds = nullptr) {
    std::string p;
    for (int i = 0; i < ticks; ++i) {
      const auto t = a.OnTick();
      EXPECT_EQ(t.levelChanged, i == 0);
      p += t.front == C_IndicatorAnimation::None ? '.'
           : t.front == C_IndicatorAnimation::Main ? 'L'
           : t.front == C_IndicatorAnimation::Warn ? 'W'
           : t.front == C_IndicatorAnimation::AlertPicture ? 'A'
                                                            : char('1' + t.front - C_IndicatorAnimation::FirstBall);
      if (sounds && t.soundDue) sounds->push_back(i);
    }
    return p;
  };
  a.SetLevel(Normal);
  EXPECT_EQ(pattern(20), ".1.2.3.4.5.6.7.8.L.1");
  a.SetLevel(Warning);
  std::vector<int> sounds;
  // The logo after 4 ticks, the picture 2 later: 4 ticks of picture, 2 of logo.
  EXPECT_EQ(pattern(41, &sounds).substr(0, 12), "...L.W...L.W");
  EXPECT_EQ(sounds, (std::vector<int>{0, 20, 40}));
  a.SetLevel(Alert);
  EXPECT_EQ(pattern(6), "...L.A");
  a.SetLevel(Idle);
  const auto t = a.OnTick();
  EXPECT_TRUE(t.stop);
  EXPECT_EQ(t.front, C_IndicatorAnimation::Main);
  EXPECT_FALSE(t.soundDue);
  EXPECT_TRUE(C_IndicatorAnimation::Visible(C_IndicatorAnimation::FirstBall, Normal));
  EXPECT_FALSE(C_IndicatorAnimation::Visible(C_IndicatorAnimation::Warn, Alert));
}
