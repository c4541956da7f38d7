#pragma once
// The observation header editor: shows the job's header data and the stored defaults,
// stores what the operator accepts, fills the job's headers and starts the writing.
#include <vector>

#include "common/ui/Menudlg.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class TMainfrm;

// The output data types by number (1..6) as the list shows them.
extern const char* const kOutputDataTypes[6];
// The list items (by number) and the first selection for a B-file configuration code.
void OutputTypesFor(int code, std::vector<int>& items, int& selected);

// It holds the main window's menus and the job's open files while it shows; any end but OK
// (Cancel, Escape, its close box, the program's close) discards the prepared job and gives
// the menus back.
class THeaderDataWin : public TMenuHoldDialog {
  Q_OBJECT
 public:
  explicit THeaderDataWin(TMainfrm* main);
  ~THeaderDataWin() override;

  void OnFormShow();
  void OnFormClose();
  void OKBtnClick();
  void OnCancelBtnClick();
  void OnEditPositionButtonClick();
  void OnAntOffEditsExit();
  void OnSpecPosPasteMenuItemClick();
  void OnSpecialCopyFullPositionClick();
  bool ValidateAntennaOffsets();
  void CopyToObsHeader();
  void CopyToNavHeader();

  bool Accepted() const { return accepted_; }
  double offsets[5] = {};  // north, east, slant, radius, delta vertical
  bool useBFilePos = false;
  double pos[3] = {};

  QLineEdit *SiteNameEdit, *StaNumEdit, *ObserverEdit, *ObservAgencyEdit, *CreateAgencyEdit;
  QLineEdit *RcvrTypeEdit, *RcvrSNEdit, *AntTypeEdit, *AntSNEdit;
  QLineEdit *Comment0Edit, *Comment1Edit, *Comment2Edit;
  QLineEdit *XEdit, *YEdit, *ZEdit;
  QPushButton* EditPositionButton;
  QLineEdit *NorthOffsetEdit, *EastOffsetEdit, *AntSlantEdit, *RadiusAntEdit, *DeltaVertAntEdit;
  QComboBox* OutTypeComboBox;
  QCheckBox *EpochIntervalCheckBox, *SatListCheckBox, *NewFmtCheckBox, *SmoothCodeCheckBox,
      *OutputSiteChangesCheckBox, *OutputDopplerCheckBox;
  QPushButton *OKBtn, *CancelBtn;
  QMenu* PositionMenu;

 protected:
  void OnOpening() override;

 private:
  void ShowPosition();
  TMainfrm* main_;
  bool placed_ = false;
  bool accepted_ = false;
};
