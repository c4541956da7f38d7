// The session programming window against the simulated receiver, offscreen: a plan of 24
// sessions made with a preset and the grid's edits, sent, read back and found equal.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>

#include "common/ui/Dialogs.h"
#include "receiver/SessionsFixture.h"
#include "receiver/ui/Sesprogwin.h"

namespace {

class SessionWindow : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sim.ok); }
  void RunFetch(TSessProgWin& w, int ms = 20000) {
    for (int t = 0; t < ms && w.Program().Fetching(); t += 100) {
      plat::testclock::Advance(100);
      sim.link->OnPacketTimerTick();
      w.OnWaitForDataTimerTick();
    }
  }
  SessionsLink sim;
  dlg::ScriptedService boxes;
};

TEST_F(SessionWindow, APlanOfTwentyFourIsWrittenAndReadBackEqual) {
  sim.mod->sessionCount = 24;
  sim.mod->sessions[0] = {'A', 0, 3599, 30.0, 10, 4, 0, 'N'};
  TSessProgWin w;
  w.show();
  EXPECT_FALSE(sim.host.polling);
  EXPECT_FALSE(w.SendBtn->isEnabled());  // fields wait for the fetch
  RunFetch(w);
  ASSERT_FALSE(w.Program().Fetching());
  EXPECT_TRUE(boxes.asked().empty());
  EXPECT_EQ(w.rows[0].Sess->text(), "<< 1 >>");  // recording now
  EXPECT_EQ(w.rows[0].EndHr->text(), "1");
  EXPECT_EQ(w.rows[0].EndSc->text(), "0");
  EXPECT_FALSE(w.Cfg15MnSessMenuItem->isVisible());

  // An interval typed as 0.65 records at 0.6.
  w.rows[0].EpInt->setText("0.65");
  EXPECT_TRUE(w.OnRowEditExit(0, w.rows[0].EpInt, nullptr));
  EXPECT_EQ(w.rows[0].EpInt->text(), "0.6");
  w.rows[0].EpInt->setText("0.05");
  EXPECT_FALSE(w.OnRowEditExit(0, w.rows[0].EpInt, nullptr));
  ASSERT_EQ(boxes.asked().size(), 1u);
  EXPECT_EQ(boxes.asked()[0].text, "Illegal value for epoch interval.");
  EXPECT_EQ(boxes.asked()[0].caption, "ERROR: Data Entry");
  // End hour 24 with 30 minutes is refused once the row's end edits are left.
  w.rows[1].EndHr->setText("24");
  EXPECT_TRUE(w.OnRowEditExit(1, w.rows[1].EndHr, w.rows[1].EndMn));
  w.rows[1].EndMn->setText("30");
  EXPECT_FALSE(w.OnRowEditExit(1, w.rows[1].EndMn, w.rows[2].StartHr));
  EXPECT_EQ(boxes.asked().back().text, "Illegal value for end time hour.");
  boxes.Clear();

  w.OnAutoConfig(3600);
  EXPECT_FALSE(w.OverlapWarnLabel->isVisible());
  EXPECT_FALSE(w.SortWarnLabel->isVisible());
  ASSERT_TRUE(w.SendBtn->isEnabled());
  const auto mark = sim.Mark();
  w.OnSendBtnClick();
  EXPECT_EQ(w.Program().Acks(), 24);
  EXPECT_EQ(sim.SettingsSince(mark).size(), 27u);
  RunFetch(w);
  EXPECT_TRUE(boxes.asked().empty()) << boxes.asked()[0].text.toStdString();
  EXPECT_TRUE(SamePlan(w.Program().work, w.Program().sent));
  for (int i = 0; i < 24; ++i) EXPECT_EQ(sim.mod->sessions[i].start, i * 3600);
  EXPECT_NEAR(sim.mod->sessions[5].interval, 0.6, 1e-9);

  w.OnDownScrollBtnClick();
  EXPECT_EQ(w.rows[0].Sess->text(), "2");
  for (int i = 0; i < 30; ++i) w.OnDownScrollBtnClick();
  EXPECT_EQ(w.Program().topIndex, 16);  // the last eight of 24
  if (const char* shots = std::getenv("SUITE_SCREENSHOT_DIR"))
    w.grab().save(QString(shots) + "/session-window.png");

  w.OnCancelBtnClick();
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(sim.host.polling);
}

TEST_F(SessionWindow, OverlapAndOrderShowTheirWarnings) {
  TSessProgWin w;
  w.show();
  RunFetch(w);
  auto set = [&](int row, int sh, int eh) {
    w.rows[row].InUse->setChecked(true);
    w.OnInUseChkBxClick(row);
    w.rows[row].StartHr->setText(QString::number(sh));
    w.OnRowEditExit(row, w.rows[row].StartHr, nullptr);
    w.rows[row].EndHr->setText(QString::number(eh));
    w.OnRowEditExit(row, w.rows[row].EndHr, nullptr);
  };
  w.Program().work.mode = 'Y';
  w.DrawGrid();
  set(0, 0, 2);
  set(1, 1, 3);
  EXPECT_TRUE(w.OverlapWarnLabel->isVisible());
  EXPECT_FALSE(w.SendBtn->isEnabled());
  set(0, 2, 3);
  set(1, 0, 1);
  EXPECT_FALSE(w.OverlapWarnLabel->isVisible());
  EXPECT_TRUE(w.SortWarnLabel->isVisible());
  EXPECT_TRUE(w.SortBtn->isEnabled());
  w.OnSortBtnClick();
  EXPECT_FALSE(w.SortWarnLabel->isVisible());
  EXPECT_EQ(w.rows[0].StartHr->text(), "0");
  EXPECT_TRUE(w.SendBtn->isEnabled());
}

}  // namespace
