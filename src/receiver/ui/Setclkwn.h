#pragma once
// "Receiver Clock Controls": the clock source, the external reference frequency and the
// internal clock steering.
#include "receiver/Setclk.h"
#include "receiver/ui/Setdlg.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;

class TRcvrClockWin : public TSettingsDlg {
  Q_OBJECT
 public:
  explicit TRcvrClockWin(QWidget* parent = nullptr);
  C_ClockSession& Clock() { return clock_; }

  void ShowSettings() override;
  void SetControlsEnabled(bool on) override;
  void UpdateClockControls();
  void OnClkModeComboBoxChange();
  void OnExtFreqComboBoxChange();
  void OnRcvrClkSteerCheckBoxClick();

  QGroupBox* ClockGroupBox;
  QLabel* ClkModeLabel;
  QComboBox* ClkModeComboBox;
  QLabel* ExtFreqLabel;
  QComboBox* ExtFreqComboBox;
  QCheckBox* RcvrClkSteerCheckBox;
  QLabel* NoExtSuppPanel;

 private:
  C_ClockSession clock_;
};
