#pragma once
// The site position dialog: the approximate position of the observation header in
// decimal degrees, degrees/minutes/seconds, ellipsoidal height or ECEF, or taken from the
// B-file data.
#include "common/ui/Menudlg.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class TMainfrm;
class THeaderDataWin;

// It holds the header editor's input while it shows and gives it back however it ends.
class TSitePosDialog : public TMenuHoldDialog {
  Q_OBJECT
 public:
  explicit TSitePosDialog(TMainfrm* main);
  ~TSitePosDialog() override;
  void SetHeaderEditor(THeaderDataWin* h) { hdr_ = h; }

  void OnShowWin();
  void OnCloseWin();
  void OnOkBtnClick();
  void OnCancelBtnClick();
  bool OnRefNLatDecDegExit();
  bool OnRefELonDecDegExit();
  bool OnRefWLonDecDegExit();
  bool OnRefNDegMinSecExit();
  bool OnRefELonMinSecExit();
  bool OnRefWLonMinSecExit();
  bool OnElipHtEditExit();
  bool OnECEFExit();
  void OnBFilePosCheckBoxClick();
  void OnSpecPosPasteMenuItemClick();
  void OnSpecialCopyFullPositionClick();
  void ShowPositionFields();
  void SetBFileMode();

  bool useBFile = false;
  double x = 0, y = 0, z = 0;
  double latitude = 0, longitude = 0, height = 0;

  QLineEdit *RefNLatDecDeg, *RefELonDecDeg, *RefWLonDecDeg, *ElipHtEdit;
  QLineEdit *RefNLatDeg, *RefNLatMin, *RefNLatSec, *RefELonDeg, *RefELonMin, *RefELonSec;
  QLineEdit *RefWLonDeg, *RefWLonMin, *RefWLonSec;
  QLineEdit *RefPosXEdit, *RefPosYEdit, *RefPosZEdit;
  QCheckBox* BFilePosCheckBox;
  QPushButton *OkBtn, *CancelBtn;
  QMenu* PopupMenu;

 protected:
  void OnOpening() override;

 private:
  void Derive();
  void FromGeodetic();
  bool Fail(const char* text, QLineEdit* focus);
  bool ReadDms(QLineEdit* d, QLineEdit* m, QLineEdit* s, double limit, const char* degText,
               const char* minText, const char* secText, const char* combinedText, double& out);
  TMainfrm* main_;
  THeaderDataWin* hdr_ = nullptr;
  QList<QWidget*> positionWidgets_;
};
