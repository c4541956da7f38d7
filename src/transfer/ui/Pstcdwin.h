#pragma once
// The post-command list window: edits a working copy of the configured list (new, edit,
// copy, delete, drag to reorder, import, export, print) and stores it on OK. Tolvamir's
// post-download build; Drelk's post-convert build passes its own words, store and editor.
#include "common/ui/Menudlg.h"
#include <QString>
#include <functional>

#include "transfer/Pstcdmgr.h"

class QLabel;
class QPainter;
class QPrinter;
class QPushButton;
class QTableWidget;
class QTimer;
class QToolButton;
class TEditPostDnldCmdWin;

// Where the list lives and how the window's texts read.
struct PostCmdWindowSetup {
  QString word = "Post-Download";  // "Post-Convert" in Drelk: put in place of it in every text
  QString printTitle = "Tolvamir -- Post-Download Commands";
  std::function<int()> count;
  std::function<PostCommandRec(int)> get;
  std::function<void(int)> setCount;
  std::function<void(int, const PostCommandRec&)> set;
  std::function<bool()> viewOnly;  // a download (Drelk: processing) is in progress
  // Texts of this window in the word of its program.
  QString T(const char* tolvamirText) const {
    return QString(tolvamirText).replace("Post-Download", word);
  }
  static PostCmdWindowSetup Tolvamir();
};

class TPostDnldCmdWin : public TMenuHoldDialog {
  Q_OBJECT
 public:
  TPostDnldCmdWin(C_PostCmdMgr& mgr, PostCmdWindowSetup setup, QWidget* parent = nullptr);

  void SetEditor(TEditPostDnldCmdWin* editor) { editor_ = editor; }
  // The window that opens the list (the main window or the receiver files window).
  void SetCallerWindow(QWidget* caller) { caller_ = caller; }
  void SetMode(int mode) { mode_ = mode; }
  int Mode() const { return mode_; }
  void RefreshGrid();
  void ApplyMode();

  void OnFormShow();
  void OnEditBtnClick();
  void OnNewBtnClick();
  void OnCopyBtnClick();
  void OnDeleteBtnClick();
  void OnImportBtnClick();
  void OnExportBtnClick();
  void OnPrintCmdsBtnClick();
  void OnOKBtnClick();
  void OnCancelBtnClick();
  void OnRowMoved(int fromRow, int toRow);
  void OnWarningMessageTimerTick();
  // Prints the working list on a printer that is set up already (the print path).
  void PrintCommands(QPrinter& printer);

  // The editor's answer for the edited record (ok: stored; deleteIt: an empty command).
  void EditorClosed();

  PostCommandList& WorkingList() { return list_; }
  int EditedIndex() const { return editIndex_; }
  bool EditedIsNew() const { return editIsNew_; }
  int SelectedIndex() const;

  QTableWidget* CmdGrid;
  QLabel* WarningPanel;
  QTimer* WarningMessageTimer;
  QPushButton *OKBtn, *EditBtn, *CopyBtn, *NewBtn, *DeleteBtn, *ImportBtn, *ExportBtn, *CancelBtn;
  QToolButton* PrintCmdsBtn;

 protected:
  void OnOpening() override;
  void hideEvent(QHideEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  void OpenEditor();
  void Layout();
  C_PostCmdMgr& mgr_;
  PostCmdWindowSetup setup_;
  TEditPostDnldCmdWin* editor_ = nullptr;
  QWidget* caller_ = nullptr;
  int mode_ = 2;
  PostCommandList list_;
  int editIndex_ = -1;
  bool editIsNew_ = false;
  QString warningCaption_;
  int typed_ = 0;
  bool placed_ = false;
  bool firstShow_ = true;
  bool filling_ = false;
  QPoint lastMouse_{-1, -1};
};

extern TPostDnldCmdWin* PostDnldCmdWin;
