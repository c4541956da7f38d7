// The RTCM status window against the simulated receiver's RTCM function, in-process on the
// manual clock: it switches `$GPMSG` output on, every page fills with what the receiver
// sent, the rover fields come from DFO, and closing switches the output off.
#include <gtest/gtest.h>

#include <QApplication>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "link/Linkctl.h"
#include "link/SimPort.h"
#include "manager/Settings.h"
#include "platform/Clock.h"
#include "receiver/Rcvrhost.h"
#include "receiver/Rtcmpage.h"
#include "receiver/ui/Rtcmstwn.h"
#include "receiver/ui/Statfact.h"
#include "sim/rxsim/RxsimRtcm.h"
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

std::string S(const QString& q) { return q.toStdString(); }

class RtcmStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    plat::testclock::Enable();
    wall = 315964800 + 2450LL * 604800 + 2 * 86400 + 36000;
    plat::testclock::SetWall(static_cast<std::time_t>(wall));
    ResetSettings();
    SetCommPortParams(0, 9600, 0, 8, 0);
    SetUseRtsCtsHandshake(1);
    SetUseDtrDsrHandshake(0);
    auto r = std::make_unique<rxsim::RtcmModule>();
    rtcm = r.get();
    rx.AddModule(std::move(r));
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
  void Step(int ms) {
    plat::testclock::Advance(ms);
    scene->seconds += ms / 1000.0;
    link->OnPacketTimerTick();
  }
  void Run(TRTCMStatWin& w, int ms) {
    for (int t = 0; t < ms; t += 100) {
      Step(100);
      if (w.DataRequestTimer->isActive() &&
          plat::MonoMs() - lastTick >= w.DataRequestTimer->interval()) {
        lastTick = plat::MonoMs();
        w.OnDataRequestTimerTick();
      }
    }
  }
  // The receiver stops its echo; what it sent last reaches the window's pages.
  void SettleEcho(TRTCMStatWin& w) {
    rx.SetGpmsgOn(false, plat::MonoMs());
    for (int k = 0; k < 20; ++k) Step(50);
    w.UpdateAllFields();
  }
  int Count(const std::string& line) const {
    int n = 0;
    for (const std::string& l : rx.Lines()) n += l == line;
    return n;
  }
  void Shot(QWidget& w, const char* name) {
    if (const char* dir = std::getenv("SUITE_SCREENSHOT_DIR"))
      w.grab().save(QString(dir) + "/" + name);
  }
  long long wall = 0;
  std::int64_t lastTick = 0;
  rxsim::Receiver rx;
  rxsim::RtcmModule* rtcm = nullptr;
  rxsim::SceneModule* scene = nullptr;
  LinkControlHost linkHost;
  TestHost host;
  std::shared_ptr<ScriptPort::State> state;
  std::unique_ptr<C_LinkControl> link;
};

TEST_F(RtcmStatus, BaseWindowTurnsOutputOnFillsEveryPageAndTurnsItOffOnClose) {
  rtcm->settings.mode = 1;
  rtcm->settings.stationId = 321;
  rtcm->settings.health = 2;
  auto w = std::make_unique<TRTCMStatWin>();
  w->show();
  EXPECT_EQ(S(w->RTCMModeEdit->text()), "unknwn");
  Run(*w, 9000);
  EXPECT_TRUE(rx.GpmsgOn());
  EXPECT_EQ(Count("$PKLBS,NME,MSG,A,ON"), 1);
  ASSERT_GE(rtcm->periods, 6);
  SettleEcho(*w);
  const rxsim::RtcmEcho& e = rtcm->lastEcho;

  EXPECT_EQ(S(w->RTCMModeEdit->text()), "Base");
  EXPECT_EQ(S(w->StaIdEdit->text()), "321");
  EXPECT_TRUE(w->SyncFlagEdit->text().isEmpty() && w->AgeEdit->text().isEmpty());
  EXPECT_FALSE(w->AgeEdit->isEnabled());
  EXPECT_TRUE(w->ZCntEdit->isEnabled());
  EXPECT_EQ(S(w->RefHealthEdit->text()), "2");

  for (int type : rtcmpage::kPageTypes) {
    TRTCMStatWin::TypePage& p = w->Page(type);
    // Shown earlier or just now: the time of the message, with its age when shown before.
    EXPECT_EQ(S(p.time->text()).find(rtcmpage::TimeOfMessageText(e.Header(type).timeOfDay)), 0u)
        << type << " " << S(p.time->text());
    EXPECT_EQ(S(p.zCnt->text()), rtcmpage::FormatHeader(e.Header(type)).zCount) << type;
    EXPECT_EQ(S(p.seqNu->text()), std::to_string(e.Header(type).sequence)) << type;
    EXPECT_EQ(S(p.staId->text()), "321") << type;
    EXPECT_EQ(S(p.health->text()), "2") << type;
  }
  // Corrections: values formatted by magnitude, negatives on teal.
  const TRTCMStatWin::TypePage& p1 = w->Page(1);
  ASSERT_GE(e.t1.count, 4);
  for (int i = 0; i < 12; ++i) {
    const auto& col = p1.columns[static_cast<std::size_t>(i)];
    if (i < e.t1.count) {
      EXPECT_EQ(col[0]->text().toInt(), e.t1.prn[i]);
      EXPECT_EQ(S(col[1]->text()), rtcmpage::FormatByMagnitude(e.t1.prc[i]));
      EXPECT_EQ(S(col[2]->text()), rtcmpage::FormatByMagnitude(e.t1.rrc[i]));
      EXPECT_EQ(col[3]->text().toInt(), e.t1.iod[i]);
      EXPECT_EQ(col[1]->styleSheet().contains("0, 128, 128"), e.t1.prc[i] < 0) << i;
    } else {
      EXPECT_TRUE(col[0]->text().isEmpty() && col[1]->text().isEmpty()) << i;
    }
  }
  EXPECT_EQ(S(p1.columns[0][1]->text()), "-0.250");
  EXPECT_EQ(S(p1.columns[1][1]->text()), "12.3");
  EXPECT_EQ(S(p1.columns[2][1]->text()), "150");
  EXPECT_EQ(w->Page(9).columns.size(), 3u);
  EXPECT_EQ(w->Page(9).columns[2][0]->text().toInt(), e.t9.prn[2]);
  EXPECT_EQ(S(w->Page(2).columns[0][1]->text()), rtcmpage::FormatByMagnitude(e.t2.prc[0]));

  // The station: the receiver's ECEF back at the scene's position.
  const TRTCMStatWin::TypePage& p3 = w->Page(3);
  EXPECT_NEAR(p3.pos.nLatDec->text().toDouble(), -33.9249, 1e-7);
  EXPECT_NEAR(p3.pos.eLonDec->text().toDouble(), 18.4241, 1e-7);
  EXPECT_NEAR(p3.pos.height->text().toDouble(), 12.0, 0.01);
  EXPECT_EQ(S(p3.pos.nLatDeg->text()), "-33");
  EXPECT_EQ(S(p3.pos.x->text()), QString::asprintf("%.4f", e.t3.x).toStdString());

  EXPECT_EQ(S(w->Page(16).msg->text()), rtcm->settings.text);

  // Grids: the receiver lists PRNs descending per frequency; the rows go by PRN.
  for (int type : {18, 19, 20, 21}) {
    QTableWidget* g = w->Page(type).grid;
    const int count = type == 18 ? e.t18.count : type == 20 ? e.t20.count
                    : type == 19 ? e.t19.count : e.t21.count;
    ASSERT_GT(count, 2) << type;
    ASSERT_EQ(g->rowCount(), count + 1) << type;
    EXPECT_EQ(S(g->item(0, 6)->text()), rtcmpage::GridTitles(type)[6]);
    for (int r = 2; r <= count; ++r)
      EXPECT_LE(g->item(r - 1, 0)->text().toInt(), g->item(r, 0)->text().toInt()) << type << " " << r;
    // Each PRN: L1 first (record order), then L2.
    EXPECT_EQ(S(g->item(1, 1)->text()), "L1");
    EXPECT_EQ(S(g->item(2, 1)->text()), "L2");
  }
  EXPECT_EQ(S(w->Page(18).grid->item(1, 6)->text()),
            QString::asprintf("%15.3f", 100000.0 + w->Page(18).grid->item(1, 0)->text().toInt() * 1000.1234).toStdString());

  const TRTCMStatWin::TypePage& p22 = w->Page(22);
  EXPECT_EQ(S(p22.dX->text()), "0.0120");
  EXPECT_EQ(S(p22.dY->text()), "-0.0340");
  EXPECT_EQ(S(p22.dZ->text()), "0.0560");
  EXPECT_NE(S(p22.pos.nLatDec->text()), "Unknown");
  // The baseline is as long as the correction (each part shown to 0.1 mm).
  const double n = p22.dNorth->text().toDouble(), east = p22.dEast->text().toDouble(),
               up = p22.dHeight->text().toDouble();
  EXPECT_NEAR(std::sqrt(n * n + east * east + up * up),
              std::sqrt(0.012 * 0.012 + 0.034 * 0.034 + 0.056 * 0.056), 1.5e-4);

  // Nothing new: the pages show the age of what they hold.
  Run(*w, 1000);
  EXPECT_NE(S(w->Page(6).time->text()).find("  (age: 00:00:"), std::string::npos)
      << S(w->Page(6).time->text());

  w->RTCMPageControl->setCurrentIndex(0);
  Shot(*w, "rtcm-status-type1.png");
  w->RTCMPageControl->setCurrentIndex(11);
  Shot(*w, "rtcm-status-type22.png");
  w->RTCMPageControl->setCurrentIndex(7);
  Shot(*w, "rtcm-status-type18.png");

  rx.SetGpmsgOn(true, plat::MonoMs());
  w->close();
  for (int k = 0; k < 10; ++k) Step(100);
  EXPECT_FALSE(rx.GpmsgOn());
  EXPECT_EQ(Count("$PKLBS,NME,MSG,A,OFF"), 1);
  EXPECT_EQ(host.closed, 1);
}

TEST_F(RtcmStatus, RemoteShowsTheDifferentialStateAndPollsDfo) {
  rtcm->settings.mode = 2;
  TRTCMStatWin w;
  w.show();
  Run(w, 3000);
  EXPECT_EQ(S(w.RTCMModeEdit->text()), "Remote");
  EXPECT_EQ(S(w.SyncFlagEdit->text()), "Sync");
  EXPECT_EQ(S(w.AgeEdit->text()), "3");
  EXPECT_EQ(S(w.QAEdit->text()), "987.0%");
  EXPECT_TRUE(w.QAEdit->isEnabled());
  EXPECT_EQ(w.PollState(), TRTCMStatWin::kPollRemote);
  const int dfo = rx.QueryCount("DFO");
  Run(w, 5000);
  EXPECT_GE(rx.QueryCount("DFO") - dfo, 5);
  EXPECT_TRUE(rx.GpmsgOn());
  EXPECT_NE(S(w.Page(1).time->text()), rtcmpage::kNoneReceived);
}

TEST_F(RtcmStatus, OffAsksRtlEveryFourSecondsAndFollowsTheModeWhenItChanges) {
  TRTCMStatWin w;
  w.show();
  Run(w, 20000);
  EXPECT_EQ(S(w.RTCMModeEdit->text()), "Off");
  EXPECT_TRUE(w.RTCMModeEdit->isEnabled());
  EXPECT_FALSE(w.TypeEdit->isEnabled());
  EXPECT_FALSE(w.Page(1).time->isEnabled());
  EXPECT_TRUE(w.Page(1).time->text().isEmpty());
  EXPECT_EQ(w.DataRequestTimer->interval(), 2000);
  EXPECT_FALSE(rx.GpmsgOn());
  EXPECT_NEAR(rx.QueryCount("RTL"), 6, 1);

  rtcm->settings.mode = 1;
  Run(w, 6000);
  EXPECT_EQ(S(w.RTCMModeEdit->text()), "Base");
  EXPECT_EQ(w.DataRequestTimer->interval(), 500);
  EXPECT_TRUE(rx.GpmsgOn());
  EXPECT_TRUE(w.TypeEdit->isEnabled());

  // Suspended polling greys the window and stops the queries; it comes back after.
  host.polling = false;
  Run(w, 1000);
  const int rtl = rx.QueryCount("RTL");
  Run(w, 40000);
  EXPECT_EQ(rx.QueryCount("RTL"), rtl);
  EXPECT_FALSE(w.RTCMModeEdit->isEnabled());
  host.polling = true;
  Run(w, 1000);
  EXPECT_TRUE(w.RTCMModeEdit->isEnabled());
  EXPECT_FALSE(w.AgeEdit->isEnabled());
}

// The line goes while the window waits for the receiver's mode: once the port is open again
// it reads the mode anew instead of waiting for a reply the closed port took away.
TEST_F(RtcmStatus, AModeReadCutByTheLineIsAskedAgainOnceThePortIsBack) {
  TRTCMStatWin w;
  w.show();
  rx.SetSilent(true);
  Run(w, 1000);
  const int asked = rx.QueryCount("RTL");
  ASSERT_GE(asked, 1);
  link->CloseCommPort();
  Run(w, 1000);
  rx.SetSilent(false);
  ASSERT_TRUE(link->OpenCommPort(false));
  Run(w, 6000);
  EXPECT_GT(rx.QueryCount("RTL"), asked);
  EXPECT_EQ(S(w.RTCMModeEdit->text()), "Off");
}

TEST_F(RtcmStatus, TheMainWindowFactoryMakesTheWindow) {
  std::unique_ptr<QWidget> w(CreateStatusWindow("TRTCMStatWin"));
  ASSERT_NE(dynamic_cast<TRTCMStatWin*>(w.get()), nullptr);
  EXPECT_EQ(S(w->windowTitle()), "RTCM Status Window");
}

}  // namespace
