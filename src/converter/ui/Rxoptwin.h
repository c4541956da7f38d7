#pragma once
// Observation and navigation file selection: the B-file names its companions and the
// RINEX outputs; OK opens and checks every file and hands over to the header editor.
#include <string>

#include "common/ui/Menudlg.h"

class QLineEdit;
class QPushButton;
class TMainfrm;

// It holds the main window's menus while it shows, and gives them back however it ends
// unless its OK handed them on to the header editor.
class TRINEXFileOptWin : public TMenuHoldDialog {
  Q_OBJECT
 public:
  explicit TRINEXFileOptWin(TMainfrm* main);
  ~TRINEXFileOptWin() override;

  void OnWinShow();
  void OnWinClose();
  void OnBFileNameEditExit();
  void OnBFileBrowseBtnClick();
  void OnEFileBrowseBtnClick();
  void OnSFileBrowseBtnClick();
  void OnIFileBrowseBtnClick();
  void OnDestObsBrowseBtnClick();
  void OnDestNavBrowseBtnClick();
  void OnDestNavGBrowseBtnClick();
  void OnOKBtnClick();
  void OnCancelBtnClick();

  bool HandedOver() const { return handedOver_; }

  QLineEdit *BFileNameEdit, *EFileNameEdit, *SFileNameEdit, *IFileNameEdit;
  QLineEdit *ObsFileEdit, *NavFileEdit, *NavGFileEdit;
  QPushButton *BFileBrowseBtn, *EFileBrowseBtn, *SFileBrowseBtn, *IonFileBrowseBtn;
  QPushButton *DestObsBrowseBtn, *DestNavBrowseBtn, *DestNavGBrowseBtn;
  QPushButton *OKBtn, *CancelBtn;

 protected:
  void OnOpening() override;

 private:
  void BFileEntered(const std::string& name);
  void Refill();
  void TakeEdits();
  void Browse(QLineEdit* edit, std::string& name, bool source, int filter, const char* title,
              bool isBFile);

  TMainfrm* main_;
  std::string b_, e_, s_, ion_, obs_, nav_, gnav_;
  bool placed_ = false;
  bool handedOver_ = false;
};
