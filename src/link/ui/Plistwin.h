#pragma once
// The telephone directory: edits a copy of the phone list, imports and exports phone
// files, and starts a call through the dialer with the modem named by MODEM_NAME.

#include "common/ui/Menudlg.h"
#include "link/Pnum_mgr.h"

class QPushButton;
class QTableWidget;
class TPhoneEntryWin;

class TPhoneListForm : public TMenuHoldDialog {
  Q_OBJECT
 public:
  explicit TPhoneListForm(QWidget* parent = nullptr);
  ~TPhoneListForm() override;

  void OnFormShow();
  void OnEditBtnClick();
  void OnCopyBtnClick();
  void OnNewBtnClick();
  void OnDeleteBtnClick();
  void OnOKBtnClick();
  void OnCancelBtnClick();
  void OnImportBtnClick();
  void OnExportBtnClick();
  void OnDialBtnClick();
  void OnGridDblClick();
  // A row dragged from place a to place b (1-based).
  void OnGridRowMoved(int a, int b);
  void EntryWindowClosed();
  void FillGrid();
  void UpdateButtons();
  // The grid's row text of an entry's parameters (" 9600,N,8,1").
  static QString ParametersText(const PhoneEntryRec& e);

  C_PhoneNumMgr& List() { return list_; }
  TPhoneEntryWin* EntryWin() const { return entry_; }
  int SelectedNumber() const;

  QTableWidget* PhoneListGrid;
  QPushButton *DialBtn, *EditBtn, *CopyBtn, *NewBtn, *DeleteBtn, *OKBtn, *ImportBtn, *ExportBtn, *CancelBtn;

 protected:
  void OnOpening() override;
  void done(int r) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  void OpenEntry(int number, bool appended, const QString& caption);
  void ReplaceMainList();

  C_PhoneNumMgr list_;
  TPhoneEntryWin* entry_;
  bool busy_ = false;
  bool firstShow_ = true;
  bool refilling_ = false;
};
