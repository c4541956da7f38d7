// The receiver status windows against the simulated receiver's sky, in-process on the manual
// clock: each window fills with the scene's values, polls at its cadence, and greys without
// querying while another window owns the link.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

#include "common/Diagnost.h"
#include "link/Linkctl.h"
#include "link/SimPort.h"
#include "manager/Settings.h"
#include "platform/Clock.h"
#include "receiver/Posstat.h"
#include "receiver/Rcvrhost.h"
#include "receiver/ui/Posstwin.h"
#include "receiver/ui/Rcvriwin.h"
#include "receiver/ui/Satvisw.h"
#include "receiver/ui/Statfact.h"
#include "receiver/ui/Trkstwin.h"
#include "sim/rxsim/Scene.h"

namespace {

struct TestHost : rcvrhost::Services {
  C_LinkControl* link = nullptr;
  bool polling = true;
  int closed = 0;
  C_LinkControl* Link() override { return link; }
  bool StatusPollingEnabled() override { return polling; }
  long Baud() override { return 9600; }
  void StatusWindowClosed(const std::string&, void*) override { ++closed; }
};

class StatusWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    plat::testclock::Enable();
    // Week 2450, Tuesday 10:00:00 GPS (the PC's clock taken as GPS time).
    wall = 315964800 + 2450LL * 604800 + 2 * 86400 + 36000;
    plat::testclock::SetWall(static_cast<std::time_t>(wall));
    ResetSettings();
    SetCommPortParams(0, 9600, 0, 8, 0);
    SetUseRtsCtsHandshake(1);
    SetUseDtrDsrHandshake(0);
    auto scene = std::make_unique<rxsim::SceneModule>();
    scene->station = {-33.9249, 18.4241, 12.0};
    scene->almWeek = 2450;
    scene->fixedTime = true;
    scene->week = 2450;
    scene->seconds = 2 * 86400 + 36000;
    this->scene = scene.get();
    rx.AddModule(std::move(scene));
    state = std::make_shared<ScriptPort::State>();
    link = std::make_unique<C_LinkControl>(&linkHost, SimFactory(state, &rx));
    ASSERT_TRUE(link->OpenCommPort(false));
    host.link = link.get();
    rcvrhost::Install(&host);
  }
  void TearDown() override {
    rcvrhost::Install(nullptr);
    link.reset();
    plat::testclock::ClearWall();
    plat::testclock::Disable();
  }
  // Runs the link's packet timer and the window's timer for ms of manual time.
  template <class W>
  void Run(W& w, int ms, int stepMs = 100) {
    for (int t = 0; t < ms; t += stepMs) {
      plat::testclock::Advance(stepMs);
      scene->seconds += stepMs / 1000.0;
      plat::testclock::SetWall(static_cast<std::time_t>(wall + (plat::MonoMs() - 1000000) / 1000));
      link->OnPacketTimerTick();
      if (w.DataRequestTimer->isActive() &&
          (plat::MonoMs() - lastTick_) >= w.DataRequestTimer->interval()) {
        lastTick_ = plat::MonoMs();
        w.OnDataRequestTimerTick();
      }
    }
  }
  void Shot(QWidget& w, const char* name) {
    if (const char* dir = std::getenv("SUITE_SCREENSHOT_DIR"))
      w.grab().save(QString(dir) + "/" + name);
  }
  long long wall = 0;
  std::int64_t lastTick_ = 0;
  rxsim::Receiver rx;
  rxsim::SceneModule* scene = nullptr;
  LinkControlHost linkHost;
  TestHost host;
  std::shared_ptr<ScriptPort::State> state;
  std::unique_ptr<C_LinkControl> link;
};

TEST_F(StatusWindows, GeodeticWindowShowsTheSouthernStationWithItsSign) {
  TGeodPosWin w;
  w.show();
  Run(w, 4000);
  posstat::GeodText t = posstat::FormatGeodetic(-33.9249, 18.4241, 12.0);
  EXPECT_EQ(w.Lat.decimal->text().toStdString(), "-33.92490000");
  EXPECT_EQ(w.Lat.deg->text().toStdString(), "-33");
  EXPECT_EQ(w.Lat.min->text().toStdString(), "55");
  EXPECT_EQ(w.Lat.sec->text().toStdString(), "29.64000");
  EXPECT_EQ(w.ELon.decimal->text().toStdString(), t.eastLon);
  EXPECT_EQ(w.EHtShowLabel->text().toStdString(), t.height);
  EXPECT_EQ(w.SLat.decimal->text().toStdString(), "-33.92490000");
  EXPECT_EQ(w.SiteNameShowLabel->text().toStdString(), "SITE");
  EXPECT_TRUE(w.GPSTimeShowLabel->text().startsWith("Cnt Clock:")) << w.GPSTimeShowLabel->text().toStdString();
  EXPECT_TRUE(w.SpcCopyRefPosMenuItem->isEnabled());
  Shot(w, "geodetic-position-south.png");
}

// At their default size both position windows show their time lines whole, seconds of week
// included: the line as the window shows it from the receiver, and the longest the lines
// get (a receiver clock offset adds the GMT line; six-digit seconds of week).
TEST_F(StatusWindows, PositionWindowsShowTheirTimeLinesWholeAtTheDefaultSize) {
  const posstat::TimeText longest = posstat::FormatEpochTime(2450, 604000.0, 86399.99, 18.0);
  ASSERT_TRUE(longest.showGmt);
  TEcefPosWin ecef;
  TGeodPosWin geod;
  for (TPosStatWinBase* w : {static_cast<TPosStatWinBase*>(&ecef), static_cast<TPosStatWinBase*>(&geod)}) {
    SCOPED_TRACE(w->windowTitle().toStdString());
    w->show();
    Run(*w, 4000);
    // The window's own line from the receiver, then the longest ones.
    const QString fromReceiver = w->GPSTimeShowLabel->text();
    EXPECT_TRUE(fromReceiver.contains("Sec: ")) << fromReceiver.toStdString();
    for (const QString& line : {fromReceiver, QString::fromStdString(longest.gps), QString::fromStdString(longest.gmt)}) {
      w->GPSTimeShowLabel->setText(line);
      w->GMTTimeShowLabel->setText(line);
      w->GMTTimeShowLabel->show();
      QApplication::processEvents();
      for (QLabel* l : {w->GPSTimeShowLabel, w->GMTTimeShowLabel})
        EXPECT_LE(l->fontMetrics().horizontalAdvance(line), l->contentsRect().width()) << line.toStdString();
    }
    // "Window Size to Default" keeps that width.
    const QSize size = w->size();
    w->resize(300, 200);
    w->OnDefaultWindowSizeClick();
    EXPECT_EQ(w->size(), size);
  }
  Shot(ecef, "ecef-position-default-size.png");
}

TEST_F(StatusWindows, EcefWindowPollsAtItsCadenceAndStopsWhileAnotherWindowOwnsTheLink) {
  TEcefPosWin w;
  w.show();
  Run(w, 3000);
  posstat::RefEcef ref;
  {
    RtlReplyRec r{};
    r.latitude = -33.9249;
    r.longitude = 18.4241;
    r.value6 = 12.0;
    ref = posstat::FormatReferenceEcef(r);
  }
  EXPECT_EQ(w.XShowLabel->text().toStdString(), ref.text.x);
  EXPECT_EQ(w.SZShowLabel->text().toStdString(), ref.text.z);
  // 9600 baud: interval 1000 ms plus the turn time above 200 ms; queries only when stale.
  const int before = rx.QueryCount("POS");
  Run(w, 20000);
  const int polled = rx.QueryCount("POS") - before;
  const int interval = w.DataRequestTimer->interval();
  EXPECT_GE(polled, 20000 / interval / 3);
  EXPECT_LE(polled, 20000 / interval + 1);

  host.polling = false;
  Run(w, 1000);
  const int frozen = rx.QueryCount("POS") + rx.QueryCount("RTL") + rx.QueryCount("GIS");
  Run(w, 10000);
  EXPECT_EQ(rx.QueryCount("POS") + rx.QueryCount("RTL") + rx.QueryCount("GIS"), frozen);
  EXPECT_FALSE(w.XShowLabel->isEnabled());
  host.polling = true;
  Run(w, 5000);
  EXPECT_TRUE(w.XShowLabel->isEnabled());
  EXPECT_GT(rx.QueryCount("POS") + rx.QueryCount("RTL") + rx.QueryCount("GIS"), frozen);
}

TEST_F(StatusWindows, TrackingGridShowsTheSceneSatellites) {
  TRcvrTrackingStatWin w;
  w.show();
  Run(w, 4000);
  std::vector<rxsim::SkyPosition> sky =
      rxsim::SceneSky(scene->station, scene->week, scene->seconds, 2450, scene->almToa);
  ASSERT_GE(sky.size(), 4u);
  for (std::size_t c = 0; c < sky.size() && c < 12; ++c) {
    EXPECT_EQ(w.Cell(static_cast<int>(c), trkstat::kColPrn)->text().toInt(), sky[c].prn) << c;
    EXPECT_NEAR(w.Cell(static_cast<int>(c), trkstat::kColEl)->text().toInt(), sky[c].elevation, 1.0);
    EXPECT_FALSE(w.Cell(static_cast<int>(c), trkstat::kColSnrCa)->text().isEmpty());
  }
  EXPECT_FALSE(w.Cell(0, trkstat::kColUra)->text().isEmpty());
  Shot(w, "tracking-status.png");
}

TEST_F(StatusWindows, InformationWindowShowsTheReceiverAndItsMemory) {
  TRcvrInfoWin w(RcvrOptionsWindow());
  w.show();
  Run(w, 30000);
  EXPECT_EQ(w.RecvrSNEdit->text().toStdString(), "00123");
  EXPECT_EQ(w.FreeMemEdit->text().toStdString(), "50%");
  EXPECT_EQ(w.OptionsEdit->text().toStdString(), "ABC");
  EXPECT_EQ(w.PortEdit->text().toStdString(), "A");
  EXPECT_EQ(w.RingModeEdit->text().toStdString(), "Off");
  EXPECT_EQ(w.SaveModeEdit->text().toStdString(), "On");
  // No 'X' in the options: the clock fields say so and no EXT is asked.
  EXPECT_EQ(w.IntExtClockEdit->text().toStdString(), "N/A");
  EXPECT_EQ(rx.QueryCount("EXT"), 0);
  EXPECT_GT(rx.QueryCount("GIS"), 3);
  Shot(w, "receiver-information.png");
  DestroyRcvrOptionsWindow();
}

TEST_F(StatusWindows, SkyPlotPutsTheSatellitesWhereTheSceneHasThem) {
  TVisibilityForm w;
  w.resize(420, 420);
  w.show();
  for (int t = 0; t < 600; ++t) {  // 60 s: one almanac per second or faster
    plat::testclock::Advance(100);
    scene->seconds += 0.1;
    plat::testclock::SetWall(static_cast<std::time_t>(wall + (plat::MonoMs() - 1000000) / 1000));
    link->OnPacketTimerTick();
    if (t % 3 == 0) w.OnUpdateTimerTick();
  }
  ASSERT_TRUE(w.Model().PlotReady());
  EXPECT_FALSE(w.Model().Loading().visible);
  const double now = scene->seconds;
  std::vector<rxsim::SkyPosition> sky = rxsim::SceneSky(scene->station, 2450, now, 2450, scene->almToa);
  int seen = 0, trackedSeen = 0;
  for (const auto& s : sky) {
    const skyplot::SlotState& slot = w.Model().Slot(s.prn);
    if (s.elevation < 1.0) continue;
    ASSERT_TRUE(slot.visible) << s.prn;
    // The plot's present positions are refreshed every 15 s.
    EXPECT_NEAR(slot.elevation, s.elevation, 0.2) << s.prn;
    double d = std::fabs(slot.azimuth - s.azimuth);
    if (d > 180) d = 360 - d;
    EXPECT_LT(d, 0.5) << s.prn;
    ++seen;
    trackedSeen += slot.tracked;
  }
  EXPECT_GE(seen, 4);
  EXPECT_GE(trackedSeen, 4);
  EXPECT_NE(w.LocationLabel->text().toStdString().find("S33.924900000"), std::string::npos)
      << w.LocationLabel->text().toStdString();
  Shot(w, "sky-plot.png");
}

}  // namespace
