// The alert window and the timed message window, against a recording host.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <vector>

#include "common/ui/Alrt_win.h"
#include "common/ui/Hostsvc.h"
#include "common/ui/Tmsg_win.h"

namespace {

class RecordingHost : public host::Services {
 public:
  RecordingHost() { host::Install(this); }
  ~RecordingHost() override { host::Install(nullptr); }
  void ShowAlert(int slot, int level, int, const std::string&) override {
    shown.push_back({slot, level});
  }
  void CloseAlertWindow(TAlertWin* w) override {
    closeAsked.push_back(w);
    w->CloseByOwner();
  }
  std::vector<std::pair<int, int>> shown;
  std::vector<TAlertWin*> closeAsked;
};

TEST(AlertWin, LongLinesAreCutAt256AndCarriageReturnsDropped) {
  RecordingHost h;
  TAlertWin w;
  w.ShowAlert(4, 3, 5000, QString(400, 'x') + "\r\nlast\r\n");
  const QStringList lines = w.Lines();
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0].size(), 256);
  EXPECT_EQ(lines[1].size(), 144);
  EXPECT_EQ(lines[2], "last");
  EXPECT_EQ(w.windowTitle(), "ALERT Condition");
  EXPECT_GE(w.width(), 320);
}

TEST(AlertWin, ExpiryAsksTheHostAndTheOwnerCloseSetsTheSlotNormal) {
  RecordingHost h;
  TAlertWin w;
  w.ShowAlert(7, 2, 1200, "closing soon");
  EXPECT_EQ(w.windowTitle(), "Warning Condition");
  EXPECT_TRUE(w.DurationTimer->isActive());
  w.OnDuratonTimerTick();
  w.OnDuratonTimerTick();
  EXPECT_TRUE(h.closeAsked.empty());
  w.OnDuratonTimerTick();  // 1500 ms >= 1200
  ASSERT_EQ(h.closeAsked.size(), 1u);
  EXPECT_FALSE(w.DurationTimer->isActive());
  ASSERT_EQ(h.shown.size(), 1u);
  EXPECT_EQ(h.shown[0], std::make_pair(7, 1));
}

TEST(AlertWin, OtherLevelsAndNullTextShowNothing) {
  RecordingHost h;
  TAlertWin w;
  w.ShowAlert(3, 3, 1000, QString());
  EXPECT_TRUE(h.closeAsked.empty());
  EXPECT_EQ(w.Slot(), 17);
  w.ShowAlert(3, 1, 1000, "normal");
  EXPECT_EQ(h.closeAsked.size(), 1u);
}

TEST(AlertWin, DrelkCaptionsCarryTheProgramName) {
  RecordingHost h;
  TAlertWin::SetVariant(TAlertWin::Variant::Drelk, "Drelk");
  TAlertWin w;
  w.ShowAlert(1, 3, 1000, "x");
  TAlertWin::SetVariant(TAlertWin::Variant::Tolvamir);
  EXPECT_EQ(w.windowTitle(), "Drelk: ALERT Condition");
}

TEST(TimedMsgWin, WithoutDurationItStaysUntilAcknowledged) {
  RecordingHost h;
  TTimedMsgWin w;
  w.ShowTimedMessage("\r\n    Detecting presence of receiver or modem on specified comm port.    \r\n",
                     "Please Wait: Auto Detect Receiver/Modem", -1);
  EXPECT_EQ(w.windowTitle(), "Please Wait: Auto Detect Receiver/Modem");
  EXPECT_EQ(w.Lines().size(), 2);
  EXPECT_EQ(w.OKBtn->text(), "Acknowledge");
  for (int i = 0; i < 200; ++i) w.OnDuratonTimerTick();
  EXPECT_TRUE(w.isVisible());
  w.OnOKBtnClick();
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.DurationTimer->isActive());
}

TEST(TimedMsgWin, ClosesItselfAfterItsDurationAndCanBeShownAgain) {
  RecordingHost h;
  TTimedMsgWin w;
  w.ShowTimedMessage("one", "T", 1000);
  w.OnDuratonTimerTick();
  EXPECT_TRUE(w.isVisible());
  w.OnDuratonTimerTick();
  EXPECT_FALSE(w.isVisible());
  w.ShowTimedMessage("two\nlines", "T2", 500);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.Lines(), (QStringList{"two", "lines"}));
  w.OnDuratonTimerTick();
  EXPECT_FALSE(w.isVisible());
}

}  // namespace
