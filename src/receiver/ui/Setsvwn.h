#pragma once
// "Receiver Satellite Tracking Selection Window": which GPS satellites the receiver tracks.
#include "receiver/Setsvs.h"
#include "receiver/ui/Setdlg.h"

class QCheckBox;
class QGroupBox;

class TRcvrSetSatsWin : public TSettingsDlg {
  Q_OBJECT
 public:
  explicit TRcvrSetSatsWin(QWidget* parent = nullptr);
  C_SatSelectSession& Sats() { return sats_; }

  void ShowSettings() override;
  void SetControlsEnabled(bool on) override;
  void OnSendBtnClick() override;

  QGroupBox* GPSSVGroupBox;
  QCheckBox* SVCheckBox[32];  // SV1CheckBox .. SV32CheckBox

 private:
  C_SatSelectSession sats_;
};
