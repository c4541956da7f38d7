#pragma once
// The met header editor: station data, comments and the three sensors of the RINEX met
// file; OK stores them as defaults, fills the job's met header and starts the writing.
#include "common/ui/Menudlg.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class TMainfrm;

// It holds the main window's menus and the job's open files while it shows; any end but OK
// (Cancel, Escape, its close box, the program's close) discards the prepared job and gives
// the menus back.
class TMetHeadWin : public TMenuHoldDialog {
  Q_OBJECT
 public:
  explicit TMetHeadWin(TMainfrm* main);
  ~TMetHeadWin() override;

  void OnFormShow();
  void OnFormClose();
  void OnOKBtnClick();
  void OnCancelBtnClick();
  bool OnPressAccEditExit();
  bool OnTempAccEditExit();
  bool OnHumidAccEditExit();
  void OnPressPosButtonClick();
  void OnTempPosButtonClick();
  void OnHumidPosButtonClick();
  void OnTempUsePressPosChkBoxClick();
  void OnHumidUsePressPosChkBoxClick();
  void OnSpecPosPasteMenuItemClick();
  void OnSpecialCopyFullPositionClick();
  void ShowSensorPositions();
  void CopyToMetHeader();

  bool Accepted() const { return accepted_; }
  double accuracy[3] = {};
  double pos[3][3] = {};  // pressure, temperature, humidity

  QLineEdit *SiteNameEdit, *StaNumEdit, *CreateAgencyEdit, *Comment0Edit, *Comment1Edit,
      *Comment2Edit;
  QTabWidget* SensorNotebook;
  QLineEdit* ModelEdit[3];
  QLineEdit* TypeEdit[3];
  QLineEdit* AccEdit[3];
  QLineEdit* PosEdit[3][3];
  QLabel* PosLabel[3][4];
  QPushButton* PosButton[3];
  QCheckBox *TempUsePressPosChkBox, *HumidUsePressPosChkBox;
  QPushButton *OKBtn, *CancelBtn;
  QMenu* PopupMenu;

 protected:
  void OnOpening() override;

 private:
  bool AccExit(int k, const char* text);
  void EditPosition(int k, const char* caption);
  TMainfrm* main_;
  bool accepted_ = false;
  bool placed_ = false;
};
