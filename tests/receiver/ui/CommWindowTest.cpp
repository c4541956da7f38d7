// The receiver communication port window against the simulated receiver: what the controls
// show after the read, the modem controls that follow the type, the string entry errors, and
// an edit sent byte-exact and read back. SUITE_SCREENSHOT_DIR collects pictures.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>

#include "../CommFixture.h"
#include "common/ui/Dialogs.h"
#include "receiver/ui/Setcomwn.h"

namespace {

using Lines = std::vector<std::string>;

void Shot(QWidget& w, const char* name) {
  if (const char* dir = std::getenv("SUITE_SCREENSHOT_DIR"))
    w.grab().save(QString(dir) + "/" + name);
}

struct CommWin : CommLink {
  explicit CommWin(const std::string& model = "RK") : CommLink(model) {}
  bool Open() {
    d.show();
    sim.Run(d.Session(), 3000);
    return d.Session().phase() == C_SettingsSession::kEditing;
  }
  dlg::ScriptedService boxes;
  TRcvrCommSetWin d;
};

TEST(CommWindow, ShowsTheReadWithItsCaptionsAndHints) {
  CommWin w;
  w.sim.rx->config().portSpeeds[2] = 9;
  ASSERT_TRUE(w.Open());
  TRcvrCommSetWin& d = w.d;
  EXPECT_EQ(d.windowTitle(), "Receiver Communication Port Settings");
  EXPECT_EQ(d.SubScrnGroupBox->title(), " Comm Port Parameters ");
  EXPECT_EQ(d.ModemCfgGroupBox->title(), " Receiver Modem Configuration ");
  ASSERT_EQ(d.PortAComboBox->count(), 10);
  EXPECT_EQ(d.PortAComboBox->itemText(0), "300");
  EXPECT_EQ(d.PortAComboBox->itemText(9), "115200");
  EXPECT_EQ(d.PortAComboBox->currentText(), "9600");
  EXPECT_EQ(d.PortCComboBox->currentText(), "115200");
  EXPECT_EQ(d.PortDLabel->text(), "Port D:");
  EXPECT_TRUE(d.ActiveALabel->isVisible());
  EXPECT_FALSE(d.ActiveBLabel->isVisible());
  EXPECT_EQ(d.RcvrMdmTypeComboBox->count(), 6);
  EXPECT_EQ(d.RcvrMdmTypeComboBox->currentText(), "DISABLED");
  EXPECT_EQ(d.RcvrMdmTypeComboBox->itemText(5), "User Defined");
  EXPECT_EQ(d.RcvrMdmStatEdit->text(), "OFF");
  EXPECT_TRUE(d.RcvrMdmStatEdit->isReadOnly());
  EXPECT_EQ(d.RcvrPortComboBox->count(), 4);
  EXPECT_EQ(d.RcvrPortComboBox->currentText(), "B");
  EXPECT_EQ(d.MdmEOLComboBox->currentText(), "CRLF");
  EXPECT_EQ(d.DataEscLabel->text(), "Data  Escape:");
  EXPECT_EQ(d.ModemInitCheckBox->text(), "Have receiver initialize the modem");
  const std::pair<QWidget*, const char*> hints[] = {
      {d.PortBComboBox, "(BAUD) Port Speed"},
      {d.ActiveCLabel, "Indicates the receiver port over which your are currently communicating"},
      {d.RcvrMdmStatEdit, "Current Receiver Modem Status"},
      {d.RcvrBaudComboBox, "Receiver Port Baud"},
      {d.MdmCfgEdit, "Configuration recall string (sent before initialization string)"},
      {d.CmdEscEdit, "Command mode to data mode escape sequence (e.g., ATO)"},
      {d.MdmHangEdit, "The modem command used to hang the telephone connection"},
      {d.MdmEOLComboBox, "The end of line sequence required by modem"},
  };
  for (auto [w2, hint] : hints) EXPECT_EQ(w2->toolTip(), hint) << hint;
  EXPECT_EQ(d.MdmInitEdit->maxLength(), 96);
  EXPECT_EQ(d.MdmHangEdit->maxLength(), 16);

  // Disabled modem: nothing of the modem but its type can be edited.
  EXPECT_TRUE(d.RcvrMdmTypeComboBox->isEnabled());
  EXPECT_FALSE(d.RcvrPortComboBox->isEnabled());
  EXPECT_FALSE(d.ModemInitCheckBox->isEnabled());
  EXPECT_FALSE(d.MdmInitEdit->isEnabled());
  d.RcvrMdmTypeComboBox->setCurrentIndex(3);  // a known modem: port and speed, no strings
  EXPECT_TRUE(d.RcvrPortComboBox->isEnabled());
  EXPECT_TRUE(d.ModemInitCheckBox->isEnabled());
  EXPECT_FALSE(d.MdmInitEdit->isEnabled());
  EXPECT_FALSE(d.MdmEOLComboBox->isEnabled());
  d.RcvrMdmTypeComboBox->setCurrentIndex(5);
  EXPECT_TRUE(d.MdmInitEdit->isEnabled());
  EXPECT_TRUE(d.MdmEOLComboBox->isEnabled());
  Shot(d, "comm-port-window.png");
}

TEST(CommWindow, AUserDefinedModemIsCheckedSentAndReadBack) {
  CommWin w;
  ASSERT_TRUE(w.Open());
  TRcvrCommSetWin& d = w.d;
  d.RcvrMdmTypeComboBox->setCurrentIndex(5);
  d.RcvrPortComboBox->setCurrentIndex(1);
  d.PortBComboBox->setCurrentIndex(6);
  struct Case {
    QLineEdit* edit;
    const char* message;
  } cases[] = {
      {d.MdmInitEdit, "Illegal characters in the modem intialization string."},
      {d.MdmCfgEdit, "Illegal characters in the modem configuration string."},
      {d.DataEscEdit, "Illegal characters in the modem data escape string."},
      {d.CmdEscEdit, "Illegal characters in the modem command escape string."},
      {d.MdmHangEdit, "Illegal characters in the hang string."},
  };
  for (const Case& c : cases) {
    w.boxes.Clear();
    const std::string before = c.edit->text().toStdString();
    c.edit->setText("AT,Z");
    EXPECT_FALSE(d.ExitEdit(c.edit));
    ASSERT_EQ(w.boxes.asked().size(), 1u);
    EXPECT_EQ(w.boxes.asked()[0].text, c.message);
    EXPECT_EQ(w.boxes.asked()[0].caption, "ERROR: Data Entry Error");
  }
  EXPECT_EQ(d.Comm().current.init, "ATZ");  // the last good value stays
  w.boxes.Clear();
  for (auto [edit, text] : {std::pair<QLineEdit*, const char*>{d.MdmInitEdit, "AT&F1E0"},
                            {d.MdmCfgEdit, "ATZ4"},
                            {d.DataEscEdit, "%%%"},
                            {d.CmdEscEdit, "ATO1"},
                            {d.MdmHangEdit, "ATH1"}}) {
    edit->setText(text);
    EXPECT_TRUE(d.ExitEdit(edit)) << text;
  }
  EXPECT_TRUE(w.boxes.asked().empty());
  d.MdmEOLComboBox->setCurrentIndex(1);
  const std::size_t mark = w.sim.Mark();
  d.SendBtn->click();
  EXPECT_FALSE(d.SendBtn->isEnabled());
  EXPECT_FALSE(d.PortAComboBox->isEnabled());
  w.sim.Run(d.Session(), 1200);
  EXPECT_EQ(w.sim.SettingsSince(mark),
            (Lines{"$PKLBS,SPD,A,5*59", "$PKLBS,SPD,B,6*59", "$PKLBS,SPD,C,5*5B",
                   "$PKLBS,SPD,D,5*5C",
                   "$PKLBS,MDM,ON,B,4,6,CFG,AT&F1E0,MOD,ATZ4,NAM,USER_DEF,D2C,%%%,C2D,ATO1,EOL,"
                   "LF,HUP,ATH1*49"}));
  w.sim.Run(d.Session(), 3000);
  ASSERT_EQ(d.Session().phase(), C_SettingsSession::kEditing);
  EXPECT_TRUE(w.boxes.asked().empty());
  EXPECT_EQ(w.comm->store.hang, "ATH1");
  EXPECT_EQ(w.comm->store.endOfLine, "LF");
  EXPECT_EQ(d.RcvrMdmStatEdit->text(), "IDLE");
  EXPECT_EQ(d.RcvrBaudComboBox->currentText(), "19200");
  EXPECT_EQ(d.MdmEOLComboBox->currentText(), "LF");
  EXPECT_TRUE(d.MdmHangEdit->isEnabled());
  Shot(d, "comm-port-user-modem.png");
}

TEST(CommWindow, YesToTheAdjustQuestionKeepsTheLinkUpAtTheNewSpeed) {
  CommWin w;
  ASSERT_TRUE(w.Open());
  TRcvrCommSetWin& d = w.d;
  d.PortAComboBox->setCurrentIndex(9);  // 115200
  w.boxes.PushAnswer(dlg::Answer::Yes);
  d.SendBtn->click();
  ASSERT_EQ(w.boxes.asked().size(), 1u);
  EXPECT_EQ(w.boxes.asked()[0].caption, "Communication Parameter Change");
  w.sim.Run(d.Session(), 5000);
  ASSERT_EQ(d.Session().phase(), C_SettingsSession::kEditing);
  EXPECT_EQ(w.boxes.asked().size(), 1u);  // no failure, no mismatch
  EXPECT_EQ(w.host.reopened, 1);
  EXPECT_EQ(w.sim.state->baud, 115200);
  EXPECT_EQ(w.sim.rx->Baud(), 115200);
  EXPECT_EQ(d.PortAComboBox->currentText(), "115200");
  EXPECT_TRUE(d.ActiveALabel->isVisible());
}

TEST(CommWindow, ReceiverType5OffersOnlyPortsAAndB) {
  CommWin w("T5");
  w.comm->store.modemOn = true;
  w.comm->store.modemState = "IDLE";
  w.comm->store.modemPort = 'D';
  ASSERT_TRUE(w.Open());
  TRcvrCommSetWin& d = w.d;
  EXPECT_EQ(d.RcvrPortComboBox->count(), 2);
  EXPECT_EQ(d.RcvrPortComboBox->currentText(), "A");
  EXPECT_EQ(d.PortCComboBox->currentText(), "300");
  EXPECT_FALSE(d.PortCComboBox->isEnabled());
  EXPECT_TRUE(d.PortBComboBox->isEnabled());
  Shot(d, "comm-port-type5.png");
}

}  // namespace
