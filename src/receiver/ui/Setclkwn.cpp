#include "receiver/ui/Setclkwn.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

TRcvrClockWin::TRcvrClockWin(QWidget* parent)
    : TSettingsDlg("Receiver Clock Controls", clock_, parent) {
  setObjectName("TRcvrClockWin");
  ClockGroupBox = new QGroupBox(" Clock Parameters ", this);
  auto* g = new QGridLayout(ClockGroupBox);
  ClkModeLabel = new QLabel("Clock Mode:", ClockGroupBox);
  ClkModeComboBox = new QComboBox(ClockGroupBox);
  ClkModeComboBox->addItems({"Internal Clock", "External Clock", "Automatic Switch"});
  ClkModeComboBox->setToolTip("Internal/External Clock Mode");
  ExtFreqLabel = new QLabel("External Frequency:", ClockGroupBox);
  ExtFreqComboBox = new QComboBox(ClockGroupBox);
  ExtFreqComboBox->addItems({"Off", "5 Mhz.", "10 Mhz.", "20 Mhz."});
  ExtFreqComboBox->setToolTip("Frequency of the external clock");
  RcvrClkSteerCheckBox = new QCheckBox("Internal Receiver Clock Steering", ClockGroupBox);
  RcvrClkSteerCheckBox->setToolTip(
      "Check to enable receiver clock steering for internal clock (unchecked disables clock "
      "steering)");
  NoExtSuppPanel = new QLabel("Receiver does not support external frequency reference",
                              ClockGroupBox);
  NoExtSuppPanel->setAlignment(Qt::AlignCenter);
  NoExtSuppPanel->setAutoFillBackground(true);
  NoExtSuppPanel->setFrameShape(QFrame::Panel);
  NoExtSuppPanel->hide();
  g->addWidget(ClkModeLabel, 0, 0);
  g->addWidget(ClkModeComboBox, 0, 1);
  g->addWidget(ExtFreqLabel, 1, 0);
  g->addWidget(ExtFreqComboBox, 1, 1);
  g->addWidget(NoExtSuppPanel, 0, 0, 2, 2);  // over the mode and frequency rows
  g->addWidget(RcvrClkSteerCheckBox, 2, 0, 1, 2);
  Body()->addWidget(ClockGroupBox);
  connect(ClkModeComboBox, &QComboBox::currentIndexChanged, this,
          &TRcvrClockWin::OnClkModeComboBoxChange);
  connect(ExtFreqComboBox, &QComboBox::currentIndexChanged, this,
          &TRcvrClockWin::OnExtFreqComboBoxChange);
  connect(RcvrClkSteerCheckBox, &QCheckBox::clicked, this,
          &TRcvrClockWin::OnRcvrClkSteerCheckBoxClick);
}

void TRcvrClockWin::ShowSettings() {
  const bool was = clock_.Updating();
  clock_.SetUpdating(true);
  ExtFreqComboBox->setCurrentIndex(clock_.FrequencyItem());
  ClkModeComboBox->setCurrentIndex(clock_.current.mode);
  RcvrClkSteerCheckBox->setChecked(clock_.current.steering);
  UpdateClockControls();
  clock_.SetUpdating(was);
}

void TRcvrClockWin::UpdateClockControls() {
  NoExtSuppPanel->setVisible(!clock_.extSupported);
  if (clock_.extSupported) NoExtSuppPanel->lower();
  else NoExtSuppPanel->raise();
  bool modeOn = clock_.extSupported, freqOn = clock_.extSupported;
  if (clock_.extSupported) {
    if (clock_.current.mode == 0) {
      freqOn = false;
    } else if (std::fabs(clock_.current.frequency) < 0.0001) {
      clock_.current.mode = 0;
      freqOn = false;
    }
  }
  ClkModeLabel->setEnabled(modeOn);
  ClkModeComboBox->setEnabled(modeOn);
  ExtFreqLabel->setEnabled(freqOn);
  ExtFreqComboBox->setEnabled(freqOn);
  RcvrClkSteerCheckBox->setEnabled(true);
}

void TRcvrClockWin::SetControlsEnabled(bool on) {
  SendBtn->setEnabled(on);
  CancelBtn->setEnabled(on);
  if (on) {
    UpdateClockControls();
    return;
  }
  for (QWidget* w : std::initializer_list<QWidget*>{ClkModeLabel, ClkModeComboBox, ExtFreqLabel,
                                                    ExtFreqComboBox, RcvrClkSteerCheckBox})
    w->setEnabled(false);
  // The panel follows the option test while the read runs.
  NoExtSuppPanel->setVisible(!clock_.extSupported);
}

void TRcvrClockWin::OnClkModeComboBoxChange() {
  if (clock_.Updating()) return;
  clock_.SetModeItem(ClkModeComboBox->currentIndex());
  ShowSettings();
}

void TRcvrClockWin::OnExtFreqComboBoxChange() {
  if (clock_.Updating()) return;
  clock_.SetFrequencyItem(ExtFreqComboBox->currentIndex());
  ShowSettings();
}

void TRcvrClockWin::OnRcvrClkSteerCheckBoxClick() {
  if (clock_.Updating()) return;
  clock_.current.steering = RcvrClkSteerCheckBox->isChecked();
  ShowSettings();
}
