// The receiver settings dialogs as windows against the simulated receiver: what the
// controls show after the read, what an edit sends (byte-exact, one sentence per tick), the
// store afterwards and the read-back. SUITE_SCREENSHOT_DIR collects a picture of each.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>

#include "../SettingsFixture.h"
#include "common/ui/Dialogs.h"
#include "receiver/ui/Setclkwn.h"
#include "receiver/ui/Setprjwn.h"
#include "receiver/ui/Setrecwn.h"
#include "receiver/ui/Setsvwn.h"

namespace {

using Lines = std::vector<std::string>;

void Shot(QWidget& w, const char* name) {
  if (const char* dir = std::getenv("SUITE_SCREENSHOT_DIR"))
    w.grab().save(QString(dir) + "/" + name);
}

// Opens a dialog on the simulated receiver and runs its read.
template <class D>
struct Opened {
  explicit Opened(const std::string& options = "ABCX") : sim(options) {}
  void Open(int ms = 3000) {
    d.show();
    sim.Run(d.Session(), ms);
  }
  bool Editing() { return d.Session().phase() == C_SettingsSession::kEditing; }
  SettingsLink sim;
  dlg::ScriptedService boxes;
  D d;
};

TEST(ClockWindow, ExternalClockFromTheListsIsSentAndHeld) {
  Opened<TRcvrClockWin> o;
  ASSERT_TRUE(o.sim.ok);
  o.sim.settings->store.steering = 'Y';
  o.Open();
  ASSERT_TRUE(o.Editing());
  TRcvrClockWin& d = o.d;
  EXPECT_EQ(d.ClkModeComboBox->currentText(), "Internal Clock");
  EXPECT_EQ(d.ExtFreqComboBox->currentText(), "Off");
  EXPECT_FALSE(d.ExtFreqComboBox->isEnabled());
  EXPECT_TRUE(d.RcvrClkSteerCheckBox->isChecked());
  EXPECT_FALSE(d.NoExtSuppPanel->isVisible());

  d.ClkModeComboBox->setCurrentIndex(2);  // automatic switch: "Off" becomes 5 MHz
  EXPECT_EQ(d.ExtFreqComboBox->currentText(), "5 Mhz.");
  EXPECT_TRUE(d.ExtFreqComboBox->isEnabled());
  d.ExtFreqComboBox->setCurrentIndex(3);
  d.RcvrClkSteerCheckBox->click();
  EXPECT_FALSE(d.Clock().current.steering);
  const std::size_t mark = o.sim.Mark();
  d.SendBtn->click();
  EXPECT_TRUE(o.boxes.asked().empty());  // no conflict: external without steering
  o.sim.Run(d.Session(), 200);
  EXPECT_EQ(o.sim.SettingsSince(mark), (Lines{"$PKLBS,EXT,20,A*60"}));
  o.sim.Run(d.Session(), 200);
  EXPECT_EQ(o.sim.SettingsSince(mark), (Lines{"$PKLBS,EXT,20,A*60", "$PKLBS,UTS,N*5A"}));
  o.sim.Run(d.Session(), 3000);
  ASSERT_TRUE(o.Editing());
  EXPECT_DOUBLE_EQ(o.sim.settings->store.extFrequency, 20.0);
  EXPECT_EQ(o.sim.settings->store.extSource, 'A');
  EXPECT_EQ(d.ClkModeComboBox->currentText(), "Automatic Switch");
  EXPECT_EQ(d.ExtFreqComboBox->currentText(), "20 Mhz.");
  EXPECT_TRUE(o.boxes.asked().empty());
  Shot(d, "settings-clock.png");

  // "Off" returns the mode to the internal clock; steering off then asks first.
  d.ExtFreqComboBox->setCurrentIndex(0);
  EXPECT_EQ(d.ClkModeComboBox->currentText(), "Internal Clock");
  o.boxes.PushAnswer(dlg::Answer::No);
  d.SendBtn->click();
  ASSERT_EQ(o.boxes.asked().size(), 1u);
  EXPECT_EQ(o.boxes.asked()[0].caption, "WARNING: Possible Clock Configuration Conflict");
  EXPECT_TRUE(d.SendBtn->isEnabled());
  EXPECT_TRUE(d.close());
}

TEST(ClockWindow, WithoutTheExternalOptionThePanelCoversTheLists) {
  Opened<TRcvrClockWin> o("ABC");
  ASSERT_TRUE(o.sim.ok);
  o.Open();
  ASSERT_TRUE(o.Editing());
  EXPECT_TRUE(o.d.NoExtSuppPanel->isVisible());
  EXPECT_FALSE(o.d.ClkModeComboBox->isEnabled());
  EXPECT_TRUE(o.d.RcvrClkSteerCheckBox->isEnabled());
  Shot(o.d, "settings-clock-no-external.png");
}

TEST(RecordingWindow, EditsAreCheckedRoundedAndSent) {
  Opened<TSetRecParamWin> o("ABC");
  ASSERT_TRUE(o.sim.ok);
  o.Open(5000);
  ASSERT_TRUE(o.Editing());
  TSetRecParamWin& d = o.d;
  EXPECT_EQ(d.RecIntEdit->text(), "20");
  EXPECT_EQ(d.DOIEdit->text(), "1");
  EXPECT_TRUE(d.DOIEdit->isEnabled());
  EXPECT_EQ(d.ElMaskEdit->text(), "10");
  EXPECT_EQ(d.DataTypeComboBox->itemText(1), "Mode 7 (UNsmoothed)");
  EXPECT_FALSE(d.ModeSwitchComboBox->isVisible());
  EXPECT_FALSE(d.SessProgPanel->isVisible());

  // What rounds below 0.1 s is refused, not sent as 0.0.
  struct Case {
    const char* text;
    bool ok;
    const char* shown;
  } cases[] = {{"0.04", false, ""}, {"0.01", false, ""}, {"12.4", true, "12"}, {"0.05", true, "0.1"}};
  for (const Case& c : cases) {
    o.boxes.Clear();
    d.RecIntEdit->setText(c.text);
    EXPECT_EQ(d.ExitEdit(d.RecIntEdit), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(d.RecIntEdit->text(), c.shown) << c.text;
      EXPECT_TRUE(o.boxes.asked().empty());
    } else {
      ASSERT_EQ(o.boxes.asked().size(), 1u) << c.text;
      EXPECT_EQ(o.boxes.asked()[0].text, "Illegal value for epoch interval.");
      EXPECT_EQ(o.boxes.asked()[0].caption, "ERROR: Data Entry Error");
    }
  }
  o.boxes.Clear();
  d.RecIntEdit->setText("12.4");
  ASSERT_TRUE(d.ExitEdit(d.RecIntEdit));
  d.DOIEdit->setText("0.5");
  ASSERT_TRUE(d.ExitEdit(d.DOIEdit));
  d.ElMaskEdit->setText("90");
  EXPECT_FALSE(d.ExitEdit(d.ElMaskEdit));
  d.ElMaskEdit->setText("5");
  ASSERT_TRUE(d.ExitEdit(d.ElMaskEdit));
  d.DataTypeComboBox->setCurrentIndex(2);
  d.SaveUsrParmsCheckBox->click();
  o.boxes.Clear();
  const std::size_t mark = o.sim.Mark();
  d.SendBtn->click();
  o.sim.Run(d.Session(), 2000);
  EXPECT_EQ(o.sim.SettingsSince(mark),
            (Lines{"$PKLBS,RNG,7,Y*5F", "$PKLBS,RCI,12.0*03", "$PKLBS,DOI,0.5*2F",
                   "$PKLBS,ELM,5*37", "$PKLBS,MSV,3*3D", "$PKLBS,REC,Y*4B", "$PKLBS,FRM,N*51",
                   "$PKLBS,UNH,N*5B", "$PKLBS,SAV,N*4C"}));
  o.sim.Run(d.Session(), 5000);
  ASSERT_TRUE(o.Editing());
  EXPECT_TRUE(o.boxes.asked().empty());
  EXPECT_DOUBLE_EQ(o.sim.settings->store.recordInterval, 12.0);
  EXPECT_EQ(d.DataTypeComboBox->currentText(), "Mode 7 (Smoothed)");
  EXPECT_FALSE(d.SaveUsrParmsCheckBox->isChecked());
  Shot(d, "settings-recording.png");
}

TEST(RecordingWindow, SessionProgrammingCoversTheIntervalRowsAndNoPortOutputShowsUnsp) {
  Opened<TSetRecParamWin> o("ABC");
  ASSERT_TRUE(o.sim.ok);
  o.sim.settings->store.sessionMode = 'Y';
  o.sim.settings->store.answerRwo = false;
  o.Open(8000);
  ASSERT_TRUE(o.Editing());
  EXPECT_TRUE(o.d.SessProgPanel->isVisible());
  EXPECT_FALSE(o.d.RecIntEdit->isEnabled());
  EXPECT_TRUE(o.d.RecordCheckBox->isEnabled());
  EXPECT_EQ(o.d.DOIEdit->text(), "UNSP");
  EXPECT_FALSE(o.d.DOIEdit->isEnabled());
  Shot(o.d, "settings-recording-sessions.png");
}

TEST(ProjectWindow, FieldsPadAndTheRadiusIsCheckedAgainstTheSlant) {
  Opened<TSetProjectWin> o;
  ASSERT_TRUE(o.sim.ok);
  o.Open();
  ASSERT_TRUE(o.Editing());
  TSetProjectWin& d = o.d;
  EXPECT_EQ(d.SiteEdit->text(), "SITE");
  EXPECT_EQ(d.SlantEdit->text(), "1.5000");
  EXPECT_EQ(d.AntHtEdit->text(), "1.547");  // sqrt(1.5^2 - 0.1^2) + 0.05
  d.RcvrSNEdit->setText("7");
  EXPECT_TRUE(d.ExitEdit(d.RcvrSNEdit));
  EXPECT_EQ(d.RcvrSNEdit->text(), "7__");
  d.MnthEdit->setText("13");
  EXPECT_FALSE(d.ExitEdit(d.MnthEdit));
  d.MnthEdit->setText("7");
  EXPECT_TRUE(d.ExitEdit(d.MnthEdit));
  EXPECT_EQ(d.MnthEdit->text(), "07");
  d.SlantEdit->setText("1.2");
  d.RadiusEdit->setText("1.3");
  o.boxes.Clear();
  d.ExitEdit(d.RadiusEdit);
  ASSERT_EQ(o.boxes.asked().size(), 1u);
  EXPECT_EQ(o.boxes.asked()[0].text,
            "Illegal value for radius measurement.\nRadius cannot be larger than slant.");
  EXPECT_EQ(d.SlantEdit->text(), "1.5000");
  EXPECT_EQ(d.RadiusEdit->text(), "0.1000");
  d.VertOffEdit->setText("0.25");
  o.boxes.Clear();
  d.ExitEdit(d.VertOffEdit);
  EXPECT_TRUE(o.boxes.asked().empty());
  EXPECT_EQ(d.VertOffEdit->text(), "0.2500");

  const std::size_t mark = o.sim.Mark();
  d.SendBtn->click();
  o.sim.Run(d.Session(), 600);
  ASSERT_EQ(o.sim.SettingsSince(mark).size(), 3u);
  EXPECT_EQ(o.sim.SettingsSince(mark)[0],
            "$PKLBS,INF,A,7__,456,0715,OPR,COMMENT,1.7467,0,0,0,0*46");
  o.sim.Run(d.Session(), 3000);
  ASSERT_TRUE(o.Editing());
  EXPECT_TRUE(o.boxes.asked().empty());
  EXPECT_EQ(o.sim.settings->store.monthDay, "0715");
  EXPECT_DOUBLE_EQ(o.sim.settings->store.vertOffset, 0.25);
  Shot(d, "settings-project.png");
}

TEST(SatellitesWindow, TheBoxesAreReadOnSend) {
  Opened<TRcvrSetSatsWin> o;
  ASSERT_TRUE(o.sim.ok);
  o.sim.settings->store.svModes[9] = 'D';
  o.Open();
  ASSERT_TRUE(o.Editing());
  EXPECT_FALSE(o.d.SVCheckBox[9]->isChecked());
  EXPECT_TRUE(o.d.SVCheckBox[31]->isChecked());
  o.d.SVCheckBox[31]->setChecked(false);
  const std::size_t mark = o.sim.Mark();
  o.d.SendBtn->click();
  o.sim.Run(o.d.Session(), 200);
  EXPECT_EQ(o.sim.SettingsSince(mark), (Lines{"$PKLBS,SVS,YYYYYYYYYNYYYYYYYYYYYYYYYYYYYYYN*10"}));
  o.sim.Run(o.d.Session(), 3000);
  ASSERT_TRUE(o.Editing());
  EXPECT_TRUE(o.boxes.asked().empty());
  EXPECT_FALSE(o.d.SVCheckBox[31]->isChecked());
  Shot(o.d, "settings-satellites.png");
}

}  // namespace
