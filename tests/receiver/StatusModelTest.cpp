// The status windows' rules without their windows: cadence and staleness, position texts,
// the information window's fields, the tracking grid, and the sky plot's state machine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "receiver/Posstat.h"
#include "receiver/Rcvrinfo.h"
#include "receiver/Skyplot.h"
#include "receiver/Stattime.h"
#include "receiver/Trkstat.h"
#include "sim/rxsim/Scene.h"

namespace {

TEST(StatusCadence, IntervalsAndStalenessFollowTheTurnTime) {
  struct Case {
    long baud;
    int turn;
    int fast, info;
    double limit;
  } cases[] = {
      {9600, 800, 1600, 10000, 3.4},   // (1600 + 800) / 1000 + 1.0
      {115200, 100, 1000, 5000, 1.1},  // no extra above 19200
      {9600, 900, 1700, 10000, 3.6},
      {4800, 0, 1000, 5000, 3.0},
      {19200, 300, 1100, 6000, 2.4},
      {2400, 5000, 4000, 10000, 11.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stattime::FastPollIntervalMs(c.turn), c.fast) << c.turn;
    EXPECT_EQ(stattime::InfoPollIntervalMs(c.turn), c.info) << c.turn;
    EXPECT_NEAR(stattime::StalenessLimitS(c.fast, c.turn, c.baud), c.limit, 1e-12) << c.baud;
  }
}

TEST(PositionText, DegreesMinutesSecondsKeepTheSignOnTheFirstPartThatIsNotZero) {
  struct Case {
    double v;
    const char *d, *m, *s;
  } cases[] = {
      {-33.5, "-33", "30", " 0.00000"},
      {-0.5, "  0", "-30", " 0.00000"},
      {-0.0001, "  0", " 0", "-0.36000"},
      {48.1173, " 48", " 7", " 2.28000"},
      {10.9999999999, " 11", " 0", " 0.00000"},  // 59.99999... seconds carried
      {359.9999999999, "360", " 0", " 0.00000"},
  };
  for (const Case& c : cases) {
    posstat::DmsText t = posstat::FormatDms(c.v);
    EXPECT_EQ(t.degrees, c.d) << c.v;
    EXPECT_EQ(t.minutes, c.m) << c.v;
    EXPECT_EQ(t.seconds, c.s) << c.v;
  }
  posstat::GeodText g = posstat::FormatGeodetic(-33.5, -0.5, 12.34567);
  EXPECT_EQ(g.lat, "-33.50000000");
  EXPECT_EQ(g.eastLon, "359.50000000");
  EXPECT_EQ(g.westLon, "  0.50000000");
  EXPECT_EQ(g.height, "     12.3457");
}

TEST(PositionText, ReferenceOnTheEquatorIsPartialInEcefAndNoneForLatitudeAlone) {
  RtlReplyRec r{};
  r.latitude = 0.0;
  r.longitude = 11.5;
  r.value6 = 500.0;
  posstat::RefEcef e = posstat::FormatReferenceEcef(r);
  EXPECT_EQ(e.text.x, posstat::kPartial);
  EXPECT_FALSE(e.copyable);
  posstat::RefGeod g = posstat::FormatReferenceGeodetic(r);
  EXPECT_EQ(g.text.lat, posstat::kNone);
  EXPECT_EQ(g.text.latDms.degrees, "");
  EXPECT_NE(g.text.eastLon, posstat::kNone);
  EXPECT_FALSE(g.copyable);
  RtlReplyRec none{};
  EXPECT_EQ(posstat::FormatReferenceEcef(none).text.y, posstat::kNone);
  r.latitude = 48.0;
  e = posstat::FormatReferenceEcef(r);
  EXPECT_TRUE(e.copyable);
  EXPECT_EQ(e.text.x.size(), 14u);
}

TEST(PositionText, EpochTimeLinesWithAndWithoutTheReceiverOffset) {
  // Week 2450, Sunday 12:00:00 by the PC; the epoch at 11:59:50.
  posstat::TimeText t = posstat::FormatEpochTime(2450, 43200.0, 43190.0, 0.0);
  EXPECT_FALSE(t.showGmt);
  EXPECT_EQ(t.gps.rfind("Cnt Clock:  ", 0), 0u) << t.gps;
  EXPECT_NE(t.gps.find("11:59:50.00    (Wk: 2450  Sec: 43190.00)"), std::string::npos) << t.gps;
  t = posstat::FormatEpochTime(2450, 43200.0, 43190.0, 18.0);
  EXPECT_TRUE(t.showGmt);
  EXPECT_EQ(t.gps.rfind("Epoch GPS Time:  ", 0), 0u);
  EXPECT_NE(t.gps.find("12:00:08.00"), std::string::npos) << t.gps;
  EXPECT_EQ(t.gmt.rfind("Epoch GMT Time:  ", 0), 0u);
  EXPECT_NE(t.gmt.find("11:59:32.00"), std::string::npos) << t.gmt;
}

TEST(ReceiverInfo, MemoryModesAndClockTable) {
  EXPECT_EQ(rcvrinfo::FreeMemoryText(0, 10), "---%");
  EXPECT_EQ(rcvrinfo::FreeMemoryText(1000, 333), "33%");
  EXPECT_EQ(rcvrinfo::FreeMemoryText(8388608, 4194304), "50%");
  EXPECT_EQ(rcvrinfo::YesNoModeText('N'), "Off");
  EXPECT_EQ(rcvrinfo::YesNoModeText('Y'), "On");
  EXPECT_EQ(rcvrinfo::YesNoModeText('y'), "Unkwn");
  struct Case {
    double f;
    char source, mode, uts;
    const char *used, *freq, *steer;
  } cases[] = {
      {10.0, 'A', 'L', 'Y', "Auto-switch (locked)", "10", "Enabled"},
      {10.0, 'N', 'L', 'Y', "External (locked)", "10", "n/a"},
      {5.0, 'a', 'u', 'n', "Auto-switch (unlocked)", "5", "Disabled"},
      {5.0, 'N', 'U', 'y', "External (unlocked)", "5", "n/a"},
      {5.0, 'A', 'I', 'Y', "Internal", "n/a", "Enabled"},
      {0.0, 'N', 'L', 'N', "Internal", "n/a", "Disabled"},
  };
  for (const Case& c : cases) {
    ExtReplyRec e{c.f, c.source, c.mode};
    rcvrinfo::ClockText t = rcvrinfo::ClockStateText(true, e, c.uts);
    EXPECT_EQ(t.used, c.used) << c.mode << c.source;
    EXPECT_EQ(t.frequency, c.freq) << c.mode << c.source;
    EXPECT_EQ(t.steering, c.steer) << c.mode << c.source;
  }
  EXPECT_EQ(rcvrinfo::ClockStateText(false, ExtReplyRec{10, 'A', 'L'}, 'Y').used, "N/A");
  EXPECT_EQ(rcvrinfo::ObservableSuiteCount("BUX2"), 2);
  EXPECT_EQ(rcvrinfo::ObservableSuiteCount("BUX"), 3);
  EXPECT_EQ(rcvrinfo::ObservableSuiteCount("1"), 1);
}

TEST(ReceiverInfo, SlowQueriesGoOutOnEveryFourthTickOnly) {
  rcvrinfo::TickCounters c;
  std::vector<int> fls, ext;
  for (int tick = 1; tick <= 12; ++tick) {
    rcvrinfo::TickPlan p = rcvrinfo::NextTick(c, true, tick <= 6);
    EXPECT_TRUE(p.gis);
    EXPECT_EQ(p.fls, p.frm);
    EXPECT_EQ(p.sav, p.uts);
    if (p.fls) fls.push_back(tick);
    if (p.ext) ext.push_back(tick);
  }
  EXPECT_EQ(fls, (std::vector<int>{4, 8, 12}));
  // EXT counts only while clock options are present (the first six ticks).
  EXPECT_EQ(ext, (std::vector<int>{4}));
}

ChsReplyRec Channels(int count) {
  ChsReplyRec r{};
  r.satCount = static_cast<short>(count);
  r.signalCount = 3;
  for (int c = 0; c < count; ++c) {
    r.prn[c] = static_cast<short>(c + 2);
    r.satValueA[c] = static_cast<short>(10 * c);
    r.satValueB[c] = static_cast<short>(5 + c);
    for (int s = 0; s < 3; ++s) {
      r.sigValueA[c][s] = 2;
      r.sigValueB[c][s] = 40.4f + s;
      r.sigValueC[c][s] = static_cast<short>(s);
    }
  }
  return r;
}

TEST(TrackingGrid, ChannelsSignalsAndSatelliteInfo) {
  using namespace trkstat;
  C_TrackingGrid g;
  g.ResetChannels();
  ChsReplyRec r = Channels(8);
  r.prn[1] = 33;                    // shown in red
  r.sigValueA[2][0] = 0;            // searching
  r.sigValueA[2][1] = 1;            // found
  r.sigValueA[2][2] = -1;           // nothing: no signal of channel 3 is tracked
  ASSERT_TRUE(g.ShowChannels(r));
  EXPECT_FALSE(g.ShowChannels(r));  // the same record again changes nothing
  EXPECT_EQ(C_TrackingGrid::CellText(g.Values(0), kColPrn), "2");
  EXPECT_EQ(C_TrackingGrid::CellText(g.Values(0), kColSnrCa), "40");
  EXPECT_EQ(C_TrackingGrid::CellText(g.Values(0), kColSnrP2), "42");
  EXPECT_EQ(C_TrackingGrid::CellText(g.Values(0), kColCntP1), "1");
  EXPECT_EQ(C_TrackingGrid::Colour(g.Values(1)), kRed);
  EXPECT_EQ(C_TrackingGrid::Colour(g.Values(0)), kBlack);
  EXPECT_EQ(C_TrackingGrid::CellText(g.Values(2), kColSnrCa), "SRC");
  EXPECT_EQ(C_TrackingGrid::CellText(g.Values(2), kColSnrP1), "SNF");
  EXPECT_EQ(C_TrackingGrid::CellText(g.Values(2), kColSnrP2), "");
  EXPECT_EQ(C_TrackingGrid::CellText(g.Values(2), kColEl), "");
  EXPECT_EQ(C_TrackingGrid::CellText(g.Values(2), kColCntCa), "");
  // A receiver of 8 channels leaves rows 9 to 12 as they were.
  EXPECT_EQ(C_TrackingGrid::CellText(g.Values(8), kColChan), "9");
  EXPECT_EQ(C_TrackingGrid::CellText(g.Values(8), kColPrn), "");

  SviReplyRec v{};
  v.satCount = 3;
  v.prn[0] = 2, v.value5[0] = 0, v.value6[0] = 4;
  v.prn[1] = 4, v.value5[1] = 1, v.value6[1] = 7;  // channel 3: not tracked
  v.prn[2] = 30, v.value5[2] = 1, v.value6[2] = 9;  // no channel tracks it
  ASSERT_TRUE(g.ShowSatelliteInfo(v));
  EXPECT_EQ(C_TrackingGrid::CellText(g.Values(0), kColUra), "4");
  EXPECT_EQ(C_TrackingGrid::CellText(g.Values(0), kColHealth), "0");
  EXPECT_EQ(C_TrackingGrid::CellText(g.Values(2), kColUra), "");
  for (int c = 0; c < kChannels; ++c) EXPECT_NE(g.Values(c)[kUra], 9);
}

TEST(TrackingGrid, AnElevationOutOfRangeIsSkipped) {
  trkstat::C_TrackingGrid g;
  g.ResetChannels();
  ChsReplyRec r = Channels(2);
  r.satValueB[0] = 91;
  ASSERT_TRUE(g.ShowChannels(r));
  EXPECT_EQ(trkstat::C_TrackingGrid::CellText(g.Values(0), trkstat::kColEl), "");
  EXPECT_EQ(trkstat::C_TrackingGrid::CellText(g.Values(1), trkstat::kColEl), "6");
}

// ---- Sky plot ----

class SkyPlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::testclock::Enable();
    q.pos = [this] { ++posQueries; };
    q.chs = [this] { ++chsQueries; };
    q.dal = [this](int prn) { dal.push_back(prn); };
  }
  void TearDown() override { plat::testclock::Disable(); }
  std::int64_t Now() { return plat::MonoMs(); }
  void Advance(int ms) { plat::testclock::Advance(ms); }
  // A receiver that reports its position and channels, and almanacs for all of 1..31.
  skyplot::Inputs Full(double lat = 48.1, double lon = 11.5) {
    skyplot::Inputs in;
    in.almStamp.fill(-1);
    in.posStamp = Now();
    in.pos.latitude = lat;
    in.pos.longitude = lon;
    in.pos.value9[0] = 500;
    in.chsStamp = Now();
    for (int p = 1; p <= 31; ++p) {
      in.alm[p] = rxsim::SceneAlmanac(p, 2450, 319488);
      in.almStamp[p] = 1000 + p;
    }
    return in;
  }
  skyplot::Queries q;
  int posQueries = 0, chsQueries = 0;
  std::vector<int> dal;
  skyplot::GpsTime now{2450, 320000};
};

TEST_F(SkyPlotTest, WithoutAlmanacsItAsksForOneSatelliteAtATimeAndDrawsNothing) {
  skyplot::C_SkyPlot sky;
  sky.Show(Now(), q, true);
  EXPECT_EQ(dal, (std::vector<int>{1}));
  EXPECT_EQ(posQueries, 1);
  skyplot::Inputs in = Full();
  for (auto& a : in.alm) a = DalReplyRec{};
  in.almStamp.fill(-1);
  int timer = 600;
  for (int t = 0; t < 40; ++t) {
    Advance(100);
    EXPECT_FALSE(sky.Tick(Now(), now, in, q, timer));
  }
  // 4 s of ticks: queries at 1010 ms or more apart.
  EXPECT_EQ(dal, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_FALSE(sky.PlotReady());
}

TEST_F(SkyPlotTest, AZeroPositionIsAwaitedAndAMoveRedrawsOnlyBeyond200Metres) {
  skyplot::C_SkyPlot sky;
  sky.Show(Now(), q, true);
  skyplot::Inputs in = Full(0, 0);
  in.pos.value9[0] = 0;
  int timer = 600;
  Advance(2600);
  sky.Tick(Now(), now, in, q, timer);
  EXPECT_EQ(sky.Location().text, "Awaiting Valid Receiver Position");
  EXPECT_FALSE(sky.PlotReady());

  in = Full();
  Advance(100);
  ASSERT_TRUE(sky.Tick(Now(), now, in, q, timer));
  ASSERT_TRUE(sky.PlotReady());
  EXPECT_NE(sky.Location().text.find("N48.100000000  E11.500000000  500.000"), std::string::npos)
      << sky.Location().text;
  Advance(100);
  sky.Tick(Now(), now, in, q, timer);  // the awaited position is taken once more
  const int redraws = sky.FullRedraws();
  in.pos.latitude += 150.0 / 111200.0;  // about 150 m north
  Advance(100);
  sky.Tick(Now(), now, in, q, timer);
  EXPECT_EQ(sky.FullRedraws(), redraws);
  in.pos.latitude += 100.0 / 111200.0;  // 250 m from where the plot was drawn
  Advance(100);
  sky.Tick(Now(), now, in, q, timer);
  EXPECT_EQ(sky.FullRedraws(), redraws + 1);
}

TEST_F(SkyPlotTest, AllAlmanacsLoadedSlowTheTimerAndTracksEndAtTheirLastPointAboveTheHorizon) {
  skyplot::C_SkyPlot sky;
  sky.Show(Now(), q, true);
  skyplot::Inputs in = Full();
  in.alm[32] = DalReplyRec{};
  in.almStamp[32] = 5;  // the receiver has answered for 32: no almanac
  int timer = 600;
  for (int t = 0; t < 4; ++t) {
    Advance(100);
    sky.Tick(Now(), now, in, q, timer);
  }
  EXPECT_FALSE(sky.Loading().visible);
  EXPECT_EQ(timer, 5000);
  int visible = 0;
  for (int p = 1; p <= 31; ++p) {
    const skyplot::SlotState& s = sky.Slot(p);
    if (!s.visible) {
      EXPECT_TRUE(s.track.empty());
      continue;
    }
    ++visible;
    EXPECT_GT(s.elevation, 0.0);
    ASSERT_FALSE(s.track.empty());
    ASSERT_TRUE(s.hasEndMark);
    EXPECT_EQ(s.endMark.elevation, s.track.back().elevation);
    for (const auto& pt : s.track) EXPECT_GE(pt.elevation, 0.0);
    EXPECT_LE(s.track.size(), 8u);  // two hours at 900 s
  }
  EXPECT_GE(visible, 4);
}

TEST_F(SkyPlotTest, OnlyATrackedCaSignalMarksASatelliteTracked) {
  skyplot::C_SkyPlot sky;
  sky.Show(Now(), q, true);
  skyplot::Inputs in = Full();
  int timer = 600;
  Advance(100);
  sky.Tick(Now(), now, in, q, timer);
  int a = 0, b = 0;
  for (int p = 1; p <= 31 && !b; ++p)
    if (sky.Slot(p).visible) (a ? b : a) = p;
  ASSERT_TRUE(a && b);
  in.chs.satCount = 3;
  in.chs.signalCount = 3;
  in.chs.prn[0] = static_cast<short>(a);
  in.chs.sigValueA[0][0] = 2;
  in.chs.prn[1] = static_cast<short>(b);
  in.chs.sigValueA[1][0] = -1;  // no signal
  in.chs.prn[2] = 99;           // out of range: skipped
  in.chs.sigValueA[2][0] = 2;
  Advance(100);
  sky.Tick(Now(), now, in, q, timer);
  EXPECT_TRUE(sky.Slot(a).tracked);
  EXPECT_FALSE(sky.Slot(b).tracked);
}

TEST_F(SkyPlotTest, TheWindowIsRecentredWhenLessThan40PercentLiesAhead) {
  skyplot::C_SkyPlot sky;
  sky.Show(Now(), q, true);
  skyplot::Inputs in = Full();
  int timer = 600;
  for (int t = 0; t < 3; ++t) {
    Advance(100);
    sky.Tick(Now(), now, in, q, timer);
  }
  const int redraws = sky.FullRedraws();
  // 40 minutes later 1200 s of 7200 lie ahead.
  skyplot::GpsTime later = skyplot::AddSeconds(now, 2400);
  in.posStamp = in.chsStamp = Now() + 16000;
  Advance(16000);
  sky.Tick(Now(), later, in, q, timer);
  EXPECT_EQ(sky.FullRedraws(), redraws + 1);
  EXPECT_DOUBLE_EQ(skyplot::Diff(sky.WindowStart(), later), -3600.0);
  EXPECT_DOUBLE_EQ(skyplot::Diff(sky.WindowEnd(), later), 3600.0);
  // 10 minutes after the re-centring, 3000 s of 7200 lie ahead: no full redraw.
  later = skyplot::AddSeconds(later, 600);
  in.posStamp = in.chsStamp = Now() + 16000;
  Advance(16000);
  sky.Tick(Now(), later, in, q, timer);
  EXPECT_EQ(sky.FullRedraws(), redraws + 1);
}

TEST(SkyMath, ChartRadiusAndCursorReadOut) {
  EXPECT_DOUBLE_EQ(skyplot::ChartRadius(30), 60);
  double az, el;
  skyplot::CursorAzEl(0, 0, az, el);
  EXPECT_DOUBLE_EQ(el, 90.0);
  skyplot::CursorAzEl(1, 0, az, el);
  EXPECT_DOUBLE_EQ(el, 0.0);
  skyplot::CursorAzEl(-0.5, -0.5, az, el);
  EXPECT_NEAR(az, 225.0, 1e-9);
  skyplot::CursorAzEl(2, 2, az, el);
  EXPECT_EQ(el, 0.0);
}

}  // namespace
