#pragma once
// The input/output files dialog: picks and pre-scans the U-file, proposes the output
// names, and hands over to the progress window.

#include "common/ui/Menudlg.h"
#include "unpacker/Iofilmgr.h"

class QLineEdit;
class QPushButton;
class QTimer;
class QLabel;

// Whatever it took when it opened it gives back however it ends (OK, Cancel, Escape, its
// close box, the program's close).
class TIOFilesForm : public TMenuHoldDialog {
  Q_OBJECT
 public:
  explicit TIOFilesForm(QWidget* parent = nullptr);
  ~TIOFilesForm() override;

  void OnFormShow();
  void OnFormClose();
  void OnInBrowseBtnClick();
  void OutPathBrowseBtnClick();
  void OnAutoNameButtonClick();
  void OnConvertBtnClick();
  void OnCancelBtnClick();
  void OnBFileEditExit() { NameEditExit(unpk::kOutB); }
  void OnCFileEditExit() { NameEditExit(unpk::kOutC); }
  void OnEFileEditExit() { NameEditExit(unpk::kOutE); }
  void OnSFileEditExit() { NameEditExit(unpk::kOutS); }
  void OnDFileEditExit() { NameEditExit(unpk::kOutD); }
  void OnAFileEditExit() { NameEditExit(unpk::kOutA); }
  void OnMFileEditExit() { NameEditExit(unpk::kOutM); }
  void OnAutoRunTimerTick();

  // The ordering text of a pre-scan score.
  static QString OrderText(int score, bool sorted);
  // A name the operator may give an output.
  static bool ValidOutputName(const QString& name);

  bool InputChosen() const { return inputChosen_; }
  bool NamesEdited() const { return namesEdited_; }
  unpk::C_RIOFiles& AutoSet() { return auto_; }

  QLineEdit* InputFileEdit;
  QLineEdit* SectorCntEdit;
  QLineEdit* LengthEdit;
  QLineEdit* OrderedEdit;
  QPushButton* InBrowseBtn;
  QLineEdit* PathEdit;
  QPushButton* OutPathBrowseBtn;
  QPushButton* AutoNameButton;
  QLineEdit* NameEdits[unpk::kOutCount - 1];  // B C E S D A M
  QPushButton* ConvertBtn;
  QPushButton* CancelBtn;
  QTimer* AutoRunTimer;

 protected:
  void OnOpening() override;

 private:
  bool active_ = false;
  void NameEditExit(int kind);
  void UpdateControls();
  void ResetSets();
  void ClearInputDisplay();
  void Fail(const QString& scanError);

  unpk::C_RIOFiles auto_;
  bool inputChosen_ = false, namesEdited_ = false, placed_ = false, closing_ = false;
};

extern TIOFilesForm* IOFilesForm;
