#pragma once
// "Recording Controls": data type, epoch and port output intervals, elevation mask, minimum
// satellites and the record, ring file, unhealthy and save flags.
#include "receiver/Setrec.h"
#include "receiver/ui/Setdlg.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

class TSetRecParamWin : public TSettingsDlg {
  Q_OBJECT
 public:
  explicit TSetRecParamWin(QWidget* parent = nullptr);
  C_RecordingSession& Recording() { return rec_; }

  void ShowSettings() override;
  void SetControlsEnabled(bool on) override;
  void OnDataTypeComboBoxChange();
  bool OnRecIntEditExit();
  bool OnDOIEditExit();
  bool OnElMaskEditExit();
  bool OnMinSvEditExit();

  QGroupBox* PositonGroupBox;
  QLabel *DataTypeLabel, *RecIntLabel, *DOILabel, *ElMaskLabel, *MinSvLabel, *ModeSwitchLabel;
  QComboBox *DataTypeComboBox, *ModeSwitchComboBox;
  QLineEdit *RecIntEdit, *DOIEdit, *ElMaskEdit, *MinSvEdit;
  QCheckBox *RecordCheckBox, *RingModeCheckBox, *UnHlthSVsCheckBox, *SaveUsrParmsCheckBox;
  QLabel* SessProgPanel;

 private:
  bool IntervalExit(QLineEdit* edit, double& value);
  void UpdateSessionControls();
  C_RecordingSession rec_;
};
