#pragma once
// Drelk's configuration windows: the options window, the directory list and the entry
// editor.
#include <QDialog>

#include "batch/Batchset.h"
#include "common/ui/Menudlg.h"
#include "transfer/Pstcdmgr.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace drelk {

class TMainfrm;

// The main window's menus are off from its show until it ends, however it ends.
class TMiscOptionsEdit : public TMenuHoldDialog {
  Q_OBJECT
 public:
  explicit TMiscOptionsEdit(TMainfrm* main);
  void OnShowWin();
  void OnOkClick();
  void OnCancelClick();
  bool OneditHoursDelayExit();
  bool OneditMinutesDelayExit();
  void OnOutPathBrowseButtonClick();
  void onbtnBrowseScratchClick();
  void RefreshEnabled();
  QTabWidget* Pages;
  QCheckBox *PlayWarningCheckBox, *PlayAlertCheckBox, *LogOutputChkBox, *WriteVerbDiagLogMsg,
      *VerboseDiagChkBox, *ShowBckgndBMPCheckBox;
  QLabel *WarningFileShow, *AlertFileShow;
  QPushButton *WarningFileSelectButn, *AlertFileSelectButn, *OutPathBrowseButton, *btnBrowseScratch, *OkBtn,
      *CancelBtn;
  QLineEdit *LogFileOutputPathEdit, *EditScratchDir, *editHoursDelay, *editMinutesDelay;

 protected:
  void OnOpening() override;

 private:
  TMainfrm* main_;
  std::string shownOutputPath_, warningFile_, alertFile_;
};

class TUFileSearchDirWin;

// Shown modally: it takes nothing of its opener beyond the modality itself.
class TDirectoryConfigfrm : public QDialog {
  Q_OBJECT
 public:
  TDirectoryConfigfrm(TMainfrm* main, TUFileSearchDirWin* editor);
  void OnFormShow();
  void RefreshGrid();
  void OnNewUFileDirBtnClick();
  void OnEditUFileDirBtnClick();
  void OnDeleteUFileDirBtnClick();
  // The entry at row from moves to row to; those between shift by one place.
  void OnstrgrdUFileInDirRowMoved(int from, int to);
  void OnOKBtnClick();
  void OnCancelBtnClick() { reject(); }
  int count = 0;
  std::array<UFileDirEntryRec, kMaxDirEntries> entries{};
  int editIndex = -1;
  QTableWidget* strgrdUFileInDir;
  QPushButton *NewBtn, *EditBtn, *DeleteBtn, *OKBtn, *CancelBtn;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  winutil::OpeningWatch opening_;  // a restore of the minimised program is no opening

 private:
  TMainfrm* main_;
  TUFileSearchDirWin* editor_;
};

// A new entry's slot in the list window's working copy is the editor's until it ends: OK
// keeps it, every other end (Cancel, Escape, its close box) drops it.
class TUFileSearchDirWin : public TMenuHoldDialog {
  Q_OBJECT
 public:
  TUFileSearchDirWin(TMainfrm* main, C_PostCmdMgr& dirMgr);
  ~TUFileSearchDirWin() override;
  void SetList(TDirectoryConfigfrm* list) { list_ = list; }
  void OnFormShow();
  int VerifyDirectory(QLineEdit* edit);
  void OnVerifyBtnClick();
  void OKBtnClick();
  void OnCancelBtnClick();
  void OnCmdNmncStringGridDblClick(int row);
  void Browse(QLineEdit* edit, const char* title);
  bool newEntry = false;
  QLineEdit *UFileSearchDirEdit, *KelbrunOutputDirEdit, *RinexOutputDirEdit, *ProcessedUFilesDirEdit;
  QLineEdit* lastEntered = nullptr;
  QTableWidget* CmdNmncStringGrid;
  QLabel *WarningCntPanel, *NextWrnShow, *WarnRationaleShow;
  QPushButton *OKBtn, *VerifyBtn, *ViewBtn, *CancelBtn;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  bool CheckOutput(QLineEdit* edit, const char* warnText, const char* emptyText);
  TMainfrm* main_;
  C_PostCmdMgr& dirMgr_;
  TDirectoryConfigfrm* list_ = nullptr;
};

}  // namespace drelk
