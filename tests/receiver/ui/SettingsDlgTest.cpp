// The settings dialog base as a window against the simulated receiver: the close refused
// with a beep while it reads or sends, field checks skipped when the focus goes to Cancel,
// Enter as Tab, and status polling off while the dialog is open.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "../SettingsFixture.h"
#include "common/ui/Dialogs.h"
#include "link/Rxmsgmgr.h"
#include "receiver/ui/Setdlg.h"

namespace {

using Lines = std::vector<std::string>;

// The least dialog: it reads the steering letter, sends it back, and has one checked edit
// (1..9) that is not sent.
class SteerSession : public C_SettingsSession {
 public:
  UtsReplyRec uts{};
  char current = 'N', sent = 'N';

 protected:
  std::vector<Request> Requests() override { return {{kMsgUts}}; }
  void CopyReply(RcvrMsgId id) override {
    if (RcvrRequestTable* t = Table()) CopyRcvrReply(*t, id, uts);
  }
  void Unpack() override { current = uts.value; }
  bool Compare() override { return current == sent; }
  void TakeSent() override { sent = current; }
  int StepCount() override { return 1; }
  void SendStep(int, C_RcvrMsgSender& s) override { s.SendUts(current); }
};

class SteerDlg : public TSettingsDlg {
 public:
  SteerDlg() : TSettingsDlg("Steer", steer_) {
    Edit = new QLineEdit(this);
    Other = new QLineEdit(this);
    Body()->addWidget(Edit);
    Body()->addWidget(Other);
    AddCheckedEdit(Edit, [this] {
      bool ok = false;
      const int v = Edit->text().toInt(&ok);
      if (!ok || v < 1 || v > 9) {
        EntryError("Illegal value for minimum SVs.");
        return false;
      }
      value = v;
      return true;
    });
  }
  SteerSession& Steer() { return steer_; }
  void Beep() override { ++beeps; }
  QLineEdit* Edit;
  QLineEdit* Other;
  int value = 3;
  int beeps = 0;

 private:
  SteerSession steer_;
};

class SettingsDlg : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sim.ok); }
  void Open() {
    d.show();
    d.activateWindow();
    QApplication::processEvents();
    sim.Run(d.Session(), 3000);
    ASSERT_EQ(d.Session().phase(), C_SettingsSession::kEditing);
  }
  int EntryErrors() const {
    int n = 0;
    for (const dlg::Asked& a : boxes.asked()) n += a.caption == "ERROR: Data Entry Error";
    return n;
  }
  SettingsLink sim;
  dlg::ScriptedService boxes;
  SteerDlg d;
};

TEST_F(SettingsDlg, CloseIsRefusedWithABeepWhileReadingOrSendingAndPollingWaitsForTheClose) {
  EXPECT_TRUE(sim.host.polling);
  d.show();
  EXPECT_FALSE(sim.host.polling);
  EXPECT_FALSE(d.SendBtn->isEnabled());
  EXPECT_FALSE(d.close());  // reading
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.beeps, 1);
  sim.Run(d.Session(), 3000);
  ASSERT_EQ(d.Session().phase(), C_SettingsSession::kEditing);
  EXPECT_TRUE(d.SendBtn->isEnabled());
  EXPECT_TRUE(d.Edit->isEnabled());

  d.Steer().current = 'Y';
  const std::size_t mark = sim.Mark();
  d.SendBtn->click();
  EXPECT_TRUE(sim.SettingsSince(mark).empty());  // nothing before the first tick
  EXPECT_FALSE(d.Edit->isEnabled());
  EXPECT_FALSE(d.close());  // sending
  EXPECT_EQ(d.beeps, 2);
  EXPECT_FALSE(sim.host.polling);
  sim.Run(d.Session(), 200);
  EXPECT_EQ(sim.SettingsSince(mark), (Lines{"$PKLBS,UTS,Y*4D"}));
  sim.Run(d.Session(), 3000);
  ASSERT_EQ(d.Session().phase(), C_SettingsSession::kEditing);
  EXPECT_EQ(sim.settings->store.steering, 'Y');
  EXPECT_TRUE(boxes.asked().empty());  // the read-back matched

  EXPECT_TRUE(d.close());
  EXPECT_FALSE(d.isVisible());
  EXPECT_TRUE(sim.host.polling);
  EXPECT_EQ(sim.host.menusEnabled, 1);

  // Shown again it reads again.
  const int queries = sim.rx->QueryCount("UTS");
  d.show();
  EXPECT_FALSE(sim.host.polling);
  sim.Run(d.Session(), 3000);
  EXPECT_GT(sim.rx->QueryCount("UTS"), queries);
  EXPECT_FALSE(d.Session().VerifyPending());
}

// Every end of the dialog gives the status polling and the menus back, once: Escape to the
// focused field, Cancel, the close box's close, a hide by the program. Escape while it reads
// is refused as the close box is.
TEST_F(SettingsDlg, EveryEndGivesPollingAndTheMenusBackOnce) {
  d.show();
  d.activateWindow();
  QApplication::processEvents();
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(d.Edit, &esc);
  EXPECT_TRUE(d.isVisible());  // reading
  EXPECT_EQ(d.beeps, 1);
  EXPECT_FALSE(sim.host.polling);
  sim.Run(d.Session(), 3000);
  ASSERT_EQ(d.Session().phase(), C_SettingsSession::kEditing);
  d.close();

  const struct {
    const char* how;
    std::function<void()> end;
  } ends[] = {
      {"Escape", [&] {
         d.Other->setFocus();
         QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(d.Other, &key);
       }},
      {"Cancel", [&] { d.CancelBtn->click(); }},
      {"close", [&] { d.close(); }},
      {"hide", [&] { d.hide(); }},
  };
  for (const auto& e : ends) {
    SCOPED_TRACE(e.how);
    Open();
    ASSERT_FALSE(sim.host.polling);
    const int before = sim.host.menusEnabled;
    e.end();
    QApplication::processEvents();
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(sim.host.polling);
    EXPECT_EQ(sim.host.menusEnabled, before + 1);
    d.close();  // a second end of an ended dialog gives nothing back again
    EXPECT_EQ(sim.host.menusEnabled, before + 1);
  }
}

TEST_F(SettingsDlg, AClosingMainWindowClosesABusyDialog) {
  d.show();
  sim.host.closing = true;
  EXPECT_TRUE(d.close());
  EXPECT_EQ(d.beeps, 0);
  EXPECT_TRUE(sim.host.polling);
}

TEST_F(SettingsDlg, FieldCheckRunsOnLeavingExceptForCancel) {
  Open();
  d.Edit->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), d.Edit);
  d.Edit->setText("0");
  d.CancelBtn->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(EntryErrors(), 0);
  EXPECT_EQ(QApplication::focusWidget(), d.CancelBtn);

  // Going anywhere else checks, refuses and takes the focus back; the last good value stays.
  d.Edit->setFocus();
  QApplication::processEvents();
  d.Other->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  ASSERT_EQ(EntryErrors(), 1);
  EXPECT_EQ(boxes.asked()[0].text, "Illegal value for minimum SVs.");
  EXPECT_EQ(boxes.asked()[0].icon, dlg::Icon::Error);
  EXPECT_EQ(QApplication::focusWidget(), d.Edit);
  EXPECT_EQ(d.value, 3);

  d.Edit->setText("7");
  d.Other->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(EntryErrors(), 1);
  EXPECT_EQ(d.value, 7);

  // Enter moves on like Tab.
  d.Edit->setFocus();
  QApplication::processEvents();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QApplication::sendEvent(d.Edit, &enter);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), d.Other);

  // Cancel with a bad value: no check, the dialog closes, nothing is sent.
  d.Edit->setFocus();
  QApplication::processEvents();
  d.Edit->setText("x");
  d.CancelBtn->setFocus(Qt::MouseFocusReason);
  d.CancelBtn->click();
  EXPECT_EQ(EntryErrors(), 1);
  EXPECT_FALSE(d.isVisible());
  EXPECT_TRUE(sim.SettingsSince(0).empty());
}

TEST_F(SettingsDlg, AFailedReadShowsTheErrorAndClosesTheDialog) {
  sim.rx->DropNext("UTS", 20);
  d.show();
  sim.Run(d.Session(), 60000);
  ASSERT_EQ(boxes.asked().size(), 1u);
  EXPECT_EQ(boxes.asked()[0].text, "Failed to obtain the data from the receiver.");
  EXPECT_EQ(boxes.asked()[0].caption, "ERROR: Time-out or Erroneous Receiver Data.");
  EXPECT_FALSE(d.isVisible());
  EXPECT_TRUE(sim.host.polling);
}

TEST_F(SettingsDlg, AChangedValueGivesTheMismatchWarningAndStaysEditable) {
  Open();
  sim.settings->afterApply = [](rxsim::SettingsStore& st) { st.steering = 'N'; };
  d.Steer().current = 'Y';
  d.SendBtn->click();
  sim.Run(d.Session(), 4000);
  ASSERT_EQ(boxes.asked().size(), 1u);
  EXPECT_EQ(boxes.asked()[0].caption, "WARNING: Comparision of Parameters Sent.");
  EXPECT_EQ(boxes.asked()[0].icon, dlg::Icon::Warning);
  EXPECT_TRUE(d.SendBtn->isEnabled());
  EXPECT_EQ(d.Steer().current, 'N');
}

}  // namespace
