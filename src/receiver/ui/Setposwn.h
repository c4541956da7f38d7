#pragma once
// "Receiver Fixed Position Settings": the receiver's reference position in decimal degrees,
// degrees/minutes/seconds, height and ECEF, with special copy and paste.
#include "receiver/Setpos.h"
#include "receiver/ui/Setdlg.h"

class QAction;
class QGroupBox;
class QLineEdit;
class QMenu;

class TSetPositionWin : public TSettingsDlg {
  Q_OBJECT
 public:
  explicit TSetPositionWin(QWidget* parent = nullptr);
  C_PositionSession& Position() { return pos_; }
  // Opened from the RTCM configuration dialog, which is disabled until this dialog ends
  // and keeps the menus and status polling held meanwhile.
  void ShowForRtcmDialog(QWidget* rtcmDialog);

  void ShowSettings() override;
  void SetControlsEnabled(bool on) override;
  bool OnRefNLatDecDegExit();
  bool OnRefELonDecDegExit();
  bool OnRefWLonDecDegExit();
  bool OnRefNDegMinSecExit();
  bool OnRefELonMinSecExit();
  bool OnRefWLonMinSecExit();
  bool OnElipHtEditExit();
  bool OnECEFExit();
  void OnSpecPosPasteMenuItemClick();
  void SpecialCopyFullPositionClick();

  QGroupBox* PositonGroupBox;
  QLineEdit *RefNLatDecDeg, *RefNLatDeg, *RefNLatMin, *RefNLatSec;
  QLineEdit *RefELonDecDeg, *RefELonDeg, *RefELonMin, *RefELonSec;
  QLineEdit *RefWLonDecDeg, *RefWLonDeg, *RefWLonMin, *RefWLonSec;
  QLineEdit *ElipHtEdit, *RefPosXEdit, *RefPosYEdit, *RefPosZEdit;
  QMenu* SpecialPastePopupMenu;
  QAction *SpecPosPasteMenuItem, *SpecialCopyFullPosition;
  bool clipboardRecognised = false;

 private:
  bool Result(const char* message, QLineEdit* focus);
  void UpdatePasteItem();
  C_PositionSession pos_;
};
