#include "receiver/ui/Rtcmcfgw.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <initializer_list>

#include "link/Msgparser.h"
#include "receiver/ui/Setposwn.h"

using namespace rtcmcfg;

namespace {

const char* kSlotCaption[kSlots] = {"1", "2", "3", "6", "9", "15", "16", "18/19", "20/21", "22"};
const bool kSlotMinutes[kSlots] = {false, true, true, false, false, true, true, false, false, true};

QLabel* Label(const char* name, const char* text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  return l;
}

QComboBox* Combo(const char* name, const QStringList& items, const char* hint, QWidget* parent) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->addItems(items);
  c->setToolTip(hint);
  return c;
}

QLineEdit* Edit(const char* name, int chars, const char* hint, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setMaxLength(chars);
  e->setToolTip(hint);
  return e;
}

QCheckBox* Box(const char* name, const char* text, const char* hint, QWidget* parent) {
  auto* b = new QCheckBox(text, parent);
  b->setObjectName(name);
  b->setToolTip(hint);
  return b;
}

}  // namespace

TRTCMCfgWin::TRTCMCfgWin(QWidget* parent) : TSettingsDlg("RTCM Configuration", rtcm_, parent) {
  setObjectName("TRTCMCfgWin");
  SvModeGroupBox = new QGroupBox(this);
  SvModeGroupBox->setMouseTracking(true);
  auto* g = new QGridLayout(SvModeGroupBox);
  QWidget* p = SvModeGroupBox;
  RTCMModeLabel = Label("RTCMModeLabel", "RTCM Mode:", p);
  RTCMModeComboBox = Combo("RTCMModeComboBox", {"Off", "Base", "Remote"},
                           "The RTCM Mode: Disabled, Base, or Remote", p);
  OutputPortLabel = Label("OutputPortLabel", "Output Port:", p);
  OutputPortComboBox = Combo("OutputPortComboBox", {"A", "B", "C", "D"},
                             "Receiver port over which RTCM messages are communicated", p);
  SpeedLabel = Label("SpeedLabel", "Speed:", p);
  SpeedComboBox = Combo("SpeedComboBox",
                        {"25", "50", "100", "110", "150", "200", "250", "300", "1500",
                         "0 (Burst Mode)"},
                        "(bits/second) RTCM Communication Speed", p);
  EOTLabel = Label("EOTLabel", "EOT:", p);
  EOTComboBox = Combo("EOTComboBox", {"CR/LF", "None", "CR"},
                      "End of Transmission (EOT) sequence.", p);
  StatonIdLabel = Label("StatonIdLabel", "Station ID:", p);
  StatonIdEdit = Edit("StatonIdEdit", 5, "Reference station ID (0 to 1023)", p);
  RefHealthLabel = Label("RefHealthLabel", "Ref Health:", p);
  RefHealthEdit = Edit("RefHealthEdit", 2, "(0 to 7) STHE: i.e., reference station health", p);
  MaxAgeLabel = Label("MaxAgeLabel", "Max Age:", p);
  MaxAgeEdit =
      Edit("MaxAgeEdit", 5, "(seconds) For remote receivers, maximum age of correctors", p);
  QualLabel = Label("QualLabel", "Quality:", p);
  QualEdit = Edit("QualEdit", 4, "(0 to 999) QAFREQ: remotes only for comm. evaulation", p);
  AutoDiffCheckBox = Box("AutoDiffCheckBox", "Auto-differential mode",
                         "Select to enable auto-differential mode", p);
  ResetCheckBox = Box("ResetCheckBox", "Reset RTCM processing",
                      "Selecting Resets RTCM corrector generation", p);
  SeqNuCheckBox = Box("SeqNuCheckBox", "Use Sequence Numbers",
                      "Enables the use of sequence numbers by remote receiver processing", p);
  RefPosBitBtn = new QPushButton(style()->standardIcon(QStyle::SP_DirHomeIcon),
                                 "Reference Position", p);
  RefPosBitBtn->setObjectName("RefPosBitBtn");
  RefPosBitBtn->setToolTip("Push to set the RTCM Reference Site Position");
  MsgLabel = Label("MsgLabel", "Message:", p);
  MsgEdit = Edit("MsgEdit", kTextMax, "Message Transmitted to RTCM User Equipment", p);

  g->addWidget(RTCMModeLabel, 0, 0);
  g->addWidget(RTCMModeComboBox, 0, 1);
  g->addWidget(OutputPortLabel, 0, 2);
  g->addWidget(OutputPortComboBox, 0, 3);
  g->addWidget(SpeedLabel, 1, 0);
  g->addWidget(SpeedComboBox, 1, 1);
  g->addWidget(EOTLabel, 1, 2);
  g->addWidget(EOTComboBox, 1, 3);
  g->addWidget(StatonIdLabel, 2, 0);
  g->addWidget(StatonIdEdit, 2, 1);
  g->addWidget(RefHealthLabel, 2, 2);
  g->addWidget(RefHealthEdit, 2, 3);
  g->addWidget(MaxAgeLabel, 3, 0);
  g->addWidget(MaxAgeEdit, 3, 1);
  g->addWidget(QualLabel, 3, 2);
  g->addWidget(QualEdit, 3, 3);
  g->addWidget(AutoDiffCheckBox, 4, 0, 1, 2);
  g->addWidget(ResetCheckBox, 4, 2, 1, 2);
  g->addWidget(SeqNuCheckBox, 5, 0, 1, 2);
  g->addWidget(RefPosBitBtn, 5, 2, 1, 2);

  auto* slotGrid = new QGridLayout;
  TypeLabel = Label("TypeLabel", "Type:", p);
  FreqLabel = Label("FreqLabel", "FREQ:", p);
  slotGrid->addWidget(TypeLabel, 0, 0);
  slotGrid->addWidget(FreqLabel, 1, 0);
  for (int i = 0; i < kSlots; ++i) {
    const QString type = QString(kSlotCaption[i]).replace('/', '_');
    auto* panel = new QLabel(kSlotCaption[i], p);
    panel->setObjectName("Type" + type + "Panel");
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setAlignment(Qt::AlignCenter);
    SlotPanel[static_cast<std::size_t>(i)] = panel;
    QWidget* rate;
    if (i == 3) {
      Type6ComboBox = Combo("Type6ComboBox", {"Off", "On"}, "Enable/Disable Type 6 Messages", p);
      rate = Type6ComboBox;
    } else {
      auto* e = Edit(("Type" + type + "Edit").toLatin1().constData(), 20,
                     kSlotMinutes[i]
                         ? "0 Disables; 99 Continuous; 1-98 minutes between messages"
                         : "0 Disables; 99 Continuous; 1-98 seconds between messages",
                     p);
      e->setText("0");
      AddCheckedEdit(e, [this, i] { return CheckRateEdit(i); });
      rate = e;
    }
    rate->setMinimumWidth(44);
    SlotRate[static_cast<std::size_t>(i)] = rate;
    slotGrid->addWidget(panel, 0, i + 1);
    slotGrid->addWidget(rate, 1, i + 1);
  }
  g->addLayout(slotGrid, 6, 0, 1, 4);
  g->addWidget(MsgLabel, 7, 0);
  g->addWidget(MsgEdit, 7, 1, 1, 3);
  Body()->addWidget(SvModeGroupBox);

  MsgSendTimer = new QTimer(this);
  MsgSendTimer->setInterval(100);
  connect(MsgSendTimer, &QTimer::timeout, this, [this] {
    rtcm_.Tick();
    if (rtcm_.phase() == C_SettingsSession::kSending) return;
    MsgSendTimer->stop();
    // The read-back runs on the dialog's read timer.
    if (rtcm_.phase() == C_SettingsSession::kReading) SessionTimer->start();
  });

  AddCheckedEdit(StatonIdEdit, [this] {
    const Entry e = CheckStationId(StatonIdEdit->text().toStdString());
    if (!e.ok) {
      ErrorBox(e.message, kEntryCaption);
      return false;
    }
    rtcm_.current.stationId = static_cast<std::uint16_t>(e.value);
    StatonIdEdit->setText(QString::number(e.value));
    return true;
  });
  AddCheckedEdit(RefHealthEdit, [this] {
    if (!CheckNumber(RefHealthEdit, CheckHealth, rtcm_.current.health)) return false;
    if (rtcm_.current.health < lastHealth_ && rtcm_.current.reset != 'Y') {
      ErrorBox("You cannot specify a lower health without sending\nan RTCM reset command",
               kEntryCaption);
      FocusAfterFailure(ResetCheckBox);
      return false;
    }
    return true;
  });
  AddCheckedEdit(MaxAgeEdit, [this] { return CheckNumber(MaxAgeEdit, CheckMaxAge, rtcm_.current.maxAge); });
  AddCheckedEdit(QualEdit, [this] { return CheckNumber(QualEdit, CheckQuality, rtcm_.current.quality); });

  connect(RTCMModeComboBox, &QComboBox::currentIndexChanged, this,
          &TRTCMCfgWin::OnRTCMModeComboBoxChange);
  connect(OutputPortComboBox, &QComboBox::currentIndexChanged, this,
          &TRTCMCfgWin::OnOutputPortComboBoxChange);
  connect(SpeedComboBox, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!rtcm_.Updating() && i >= 0) rtcm_.current.speedCode = static_cast<std::int16_t>(i);
  });
  connect(EOTComboBox, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!rtcm_.Updating() && i >= 0) rtcm_.current.eotCode = static_cast<std::int16_t>(i);
  });
  connect(Type6ComboBox, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!rtcm_.Updating() && i >= 0) rtcm_.current.slotRate[3] = static_cast<std::uint8_t>(i);
  });
  connect(AutoDiffCheckBox, &QCheckBox::clicked, this,
          [this] { ChangeBox(AutoDiffCheckBox, rtcm_.current.autoDiff); });
  connect(ResetCheckBox, &QCheckBox::clicked, this,
          [this] { ChangeBox(ResetCheckBox, rtcm_.current.reset); });
  connect(SeqNuCheckBox, &QCheckBox::clicked, this,
          [this] { ChangeBox(SeqNuCheckBox, rtcm_.current.sequence); });
  connect(MsgEdit, &QLineEdit::textChanged, this, &TRTCMCfgWin::OnMsgEditChange);
  connect(RefPosBitBtn, &QPushButton::clicked, this, &TRTCMCfgWin::OnRefPosBitBtnClick);
}

char TRTCMCfgWin::OwnPort() const {
  C_RcvrInMsgParser* parser = C_SettingsSession::Parser();
  if (!parser || !parser->HasPortLetter()) return 0;
  return parser->GetPortLetter();
}

bool TRTCMCfgWin::CheckNumber(QLineEdit* edit, Entry (*check)(const std::string&),
                              std::int16_t& field) {
  const Entry e = check(edit->text().toStdString());
  if (!e.ok) {
    ErrorBox(e.message, kEntryCaption);
    return false;
  }
  field = static_cast<std::int16_t>(e.value);
  edit->setText(QString::number(e.value));
  return true;
}

bool TRTCMCfgWin::CheckRateEdit(int slot) {
  auto* edit = static_cast<QLineEdit*>(SlotRate[static_cast<std::size_t>(slot)]);
  const Entry e = CheckRate(slot, edit->text().toStdString());
  if (!e.ok) {
    ErrorBox(e.message, kEntryCaption);
    return false;
  }
  rtcm_.current.slotRate[static_cast<std::size_t>(slot)] = static_cast<std::uint8_t>(e.value);
  ShowSettings();
  if (e.value == 99 && CountContinuousRates(rtcm_.current) > 1)
    WarningBox(kContinuousText, "RTCM Option Warning.");
  return true;
}

void TRTCMCfgWin::ChangeBox(QCheckBox* box, char& field) {
  if (!rtcm_.Updating()) field = box->isChecked() ? 'Y' : 'N';
}

void TRTCMCfgWin::OnMsgEditChange() {
  if (rtcm_.Updating()) return;
  const QString text = MsgEdit->text();
  const std::string latin = text.toStdString();
  // The text travels inside a sentence: what would end or split it is refused at once.
  if (!TextAllowed(latin)) {
    rtcm_.SetUpdating(true);
    MsgEdit->setText(lastGoodText_);
    rtcm_.SetUpdating(false);
    ErrorBox(kTextError, kEntryCaption);
    return;
  }
  lastGoodText_ = text;
  std::string t = latin;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  rtcm_.current.text = t;
}

void TRTCMCfgWin::OnRTCMModeComboBoxChange() {
  if (rtcm_.Updating()) return;
  rtcm_.current.mode = static_cast<std::uint8_t>(RTCMModeComboBox->currentIndex());
  InputPattern(false);
  if (rtcm_.current.mode == 2)
    WarningBox(
        "Currently the configuration parameters for an RTCM Remote receiver\nare not fully "
        "supported.\n\nYou are STRONGLY urged not to use this receiver option.\n",
        "RTCM Option WARNING");
}

void TRTCMCfgWin::OnOutputPortComboBoxChange() {
  if (rtcm_.Updating()) return;
  const char port = static_cast<char>('A' + OutputPortComboBox->currentIndex());
  if (port == OwnPort()) {
    ErrorBox(
        "The RTCM Port cannot be the same as the port this\nprogram is currently using to "
        "comminicate with\nthe receiver.",
        "RTCM Option Error");
    rtcm_.SetUpdating(true);
    OutputPortComboBox->setCurrentIndex(rtcm_.current.port - 'A');
    rtcm_.SetUpdating(false);
    return;
  }
  rtcm_.current.port = port;
  ShowSettings();
}

void TRTCMCfgWin::OnRefPosBitBtnClick() {
  auto* pos = parentWidget() ? parentWidget()->findChild<TSetPositionWin*>("TSetPositionWin") : nullptr;
  if (!pos) {
    ShowTimedMessage("The fixed position dialog is not available here.\r\n");
    QTimer::singleShot(3000, this, [this] { CloseTimedMessage(); });
    return;
  }
  // This dialog stays disabled until the position dialog ends, however it ends.
  pos->ShowForRtcmDialog(this);
}

void TRTCMCfgWin::OnSendBtnClick() {
  if (!C_SettingsSession::Sender()) return;
  if (!rtcm_.Send()) return;
  SessionTimer->stop();
  MsgSendTimer->start();
}

// A close the session allowed mid-send (the main window closing) ends the sending too.
void TRTCMCfgWin::hideEvent(QHideEvent* e) {
  MsgSendTimer->stop();
  TSettingsDlg::hideEvent(e);
}

void TRTCMCfgWin::ShowSettings() {
  const bool was = rtcm_.Updating();
  rtcm_.SetUpdating(true);
  RtcmSettingsRec& c = rtcm_.current;
  if (c.mode > 2) c.mode = 0;
  RTCMModeComboBox->setCurrentIndex(c.mode);
  if (c.port < 'A' || c.port > 'D') c.port = 'A';
  OutputPortComboBox->setCurrentIndex(c.port - 'A');
  for (auto [box, field] : {std::pair{AutoDiffCheckBox, &c.autoDiff},
                            std::pair{ResetCheckBox, &c.reset}, std::pair{SeqNuCheckBox, &c.sequence}}) {
    *field = (*field == 'Y' || *field == 'y') ? 'Y' : 'N';
    box->setChecked(*field == 'Y');
  }
  StatonIdEdit->setText(QString::number(c.stationId));
  RefHealthEdit->setText(QString::number(c.health));
  MaxAgeEdit->setText(QString::number(c.maxAge));
  QualEdit->setText(QString::number(c.quality));
  lastHealth_ = c.health;
  if (c.speedCode > 9) c.speedCode = 9;
  SpeedComboBox->setCurrentIndex(c.speedCode);
  for (int i = 0; i < kSlots; ++i) {
    const auto s = static_cast<std::size_t>(i);
    const int type = c.slotType[s];
    QString caption = QString::number(type);
    if (type == 18) caption = "18 / 19";
    else if (type == 20) caption = "20 / 21";
    else if (i == 5 && c.mode != 2) caption = "15";
    SlotPanel[s]->setText(caption);
    if (i == 3) {
      c.slotRate[s] = c.slotRate[s] ? 1 : 0;
      Type6ComboBox->setCurrentIndex(c.slotRate[s]);
    } else {
      static_cast<QLineEdit*>(SlotRate[s])->setText(QString::number(c.slotRate[s]));
    }
  }
  if (c.eotCode < 0 || c.eotCode > 2) c.eotCode = 0;
  EOTComboBox->setCurrentIndex(c.eotCode);
  while (!c.text.empty() && c.text.back() == ' ') c.text.pop_back();
  MsgEdit->setText(QString::fromStdString(c.text));
  lastGoodText_ = MsgEdit->text();
  InputPattern(true);
  rtcm_.SetUpdating(was);
}

void TRTCMCfgWin::InputPattern(bool portCheck) {
  if (!rtcm_.ControlsEnabled()) {
    DisableInputs();
    return;
  }
  if (portCheck && rtcm_.current.port == OwnPort()) EnablePortOnly();
  else if (rtcm_.current.mode == 1) EnableBaseInputs();
  else if (rtcm_.current.mode == 2) EnableRemoteInputs();
  else EnableInputs();
}

void TRTCMCfgWin::SetControlsEnabled(bool on) {
  SendBtn->setEnabled(on);
  CancelBtn->setEnabled(on);
  if (on) InputPattern(true);
  else DisableInputs();
}

void TRTCMCfgWin::EnableInputs() {
  for (QWidget* w : SvModeGroupBox->findChildren<QWidget*>()) w->setEnabled(true);
  SlotPanel[5]->setEnabled(false);
  SlotRate[5]->setEnabled(false);
  const RtcmSettingsRec& c = rtcm_.current;
  if (c.slotType[6] == 16) {
    MsgLabel->setEnabled(c.slotRate[6] != 0);
    MsgEdit->setEnabled(c.slotRate[6] != 0);
  }
}

void TRTCMCfgWin::EnableBaseInputs() {
  EnableInputs();
  for (QWidget* w : std::initializer_list<QWidget*>{MaxAgeLabel, MaxAgeEdit, QualLabel, QualEdit,
                                                    AutoDiffCheckBox, SeqNuCheckBox})
    w->setEnabled(false);
}

void TRTCMCfgWin::EnableRemoteInputs() {
  DisableInputs();
  for (QWidget* w : std::initializer_list<QWidget*>{
           RTCMModeLabel, RTCMModeComboBox, OutputPortLabel, OutputPortComboBox, StatonIdLabel,
           StatonIdEdit, MaxAgeLabel, MaxAgeEdit, QualLabel, QualEdit, AutoDiffCheckBox,
           ResetCheckBox, SeqNuCheckBox})
    w->setEnabled(true);
}

void TRTCMCfgWin::EnablePortOnly() {
  DisableInputs();
  OutputPortLabel->setEnabled(true);
  OutputPortComboBox->setEnabled(true);
}

void TRTCMCfgWin::DisableInputs() {
  for (QWidget* w : SvModeGroupBox->findChildren<QWidget*>()) w->setEnabled(false);
}
