// Detection blocks the GUI thread for seconds: the "Please Wait" notice must be up and
// painted from its start, before the first identity query's wait, and the window's events
// must keep flowing through every wait of the detection.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <filesystem>
#include <unistd.h>

#include "common/Diagnost.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Tmsg_win.h"
#include "manager/Settings.h"
#include "manager/ui/Mainform.h"
#include "link/SimPort.h"
#include "platform/Clock.h"

namespace fs = std::filesystem;

namespace {

// Clock times at which the watched widget was painted.
struct PaintLog : QObject {
  std::vector<std::int64_t> at;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) at.push_back(plat::MonoMs());
    return false;
  }
};

class DetectPaint : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    plat::testclock::Enable();
    dir = fs::temp_directory_path() / ("detectpaint_" + std::to_string(::getpid()) + "_" +
                                       std::to_string(GetParam()));
    fs::remove_all(dir);
    fs::create_directories(dir / "Data");
    state = std::make_shared<ScriptPort::State>();
  }
  void TearDown() override {
    main.reset();
    DiagLog().Close();
    fs::remove_all(dir);
    plat::testclock::Disable();
  }

  fs::path dir;
  dlg::ScriptedService dialogs;
  rxsim::Receiver rx;
  std::shared_ptr<ScriptPort::State> state;
  std::unique_ptr<TMainfrm> main;
};

// Silent receiver (about 14 s of waits) and one answering at 38400 while 9600 is set.
TEST_P(DetectPaint, NoticeIsPaintedFromTheStartAndEventsFlowThroughTheWaits) {
  const bool silent = GetParam();
  if (silent) rx.SetSilent(true);
  else rx.SetBaud(38400);
  ResetSettings();
  SetJustInstalled(0);
  SetOutputPath((dir / "Data").string());
  SetCommPortParams(0, 9600, 0, 8, 0);
  SetUseRtsCtsHandshake(1);
  SetAutoDtctRcvr(1);
  FreeSettingsLayout();
  ASSERT_TRUE(WriteFreshSettings(dir / "Tolvamir.INI"));
  FreeSettingsLayout();
  main = std::make_unique<TMainfrm>(std::vector<std::string>{(dir / "Tolvamir").string()}, dir);
  main->UseCommPortFactory(SimFactory(state, &rx));
  TTimedMsgWin msgWin;
  TimedMsgWin = &msgWin;
  PaintLog notice;
  TimedMsgWin->installEventFilter(&notice);

  // A zero timer posted before detection must run during it, not after.
  std::vector<std::int64_t> ticks;
  QTimer tick;
  tick.setInterval(0);
  QObject::connect(&tick, &QTimer::timeout, [&] { ticks.push_back(plat::MonoMs()); });
  tick.start();

  const std::int64_t t0 = plat::MonoMs();
  main->OnMainWinShow();
  const std::int64_t t1 = plat::MonoMs();
  tick.stop();
  TimedMsgWin->removeEventFilter(&notice);

  ASSERT_FALSE(notice.at.empty());
  // Up once the port is open (its line settings take 100 ms), before the identity
  // query and its waits of about a second.
  EXPECT_LT(notice.at.front() - t0, 300);
  EXPECT_GT(t1 - t0, silent ? 10000 : 2000);
  ASSERT_FALSE(ticks.empty());
  // The longest stretch of the detection without a turn of the event loop.
  std::int64_t gap = 0, last = t0;
  for (std::int64_t t : ticks) gap = std::max(gap, t - last), last = t;
  gap = std::max(gap, t1 - last);
  EXPECT_LE(gap, 150) << "detection blocked events for " << gap << " ms";
  EXPECT_EQ(main->LinkState().rcvrType, silent ? 0 : 3);
  EXPECT_FALSE(msgWin.isVisible());
  TimedMsgWin = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Receiver, DetectPaint, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Silent" : "OtherSpeed"; });

}  // namespace
