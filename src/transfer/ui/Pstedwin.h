#pragma once
// The post-command editor: one command line, its working directory and flags, the
// mnemonic list (double-click inserts), and a verification against sample values.
#include <QString>
#include <functional>

#include "common/ui/Menudlg.h"
#include "transfer/Pstcdmgr.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TPostDnldCmdWin;
class TPostDldCmdViewWin;

// The sample context's settings: output path, unpack and RINEX options, naming.
struct PostCmdSampleSetup {
  std::function<std::string()> outPath;
  std::function<bool()> rawFilesMade;
  std::function<bool()> rinexFilesMade;
  std::function<bool()> naming10_3;
  std::function<long()> durationS;
  std::function<double()> local2Gps;
  static PostCmdSampleSetup Tolvamir();
};

class TEditPostDnldCmdWin : public TMenuHoldDialog {
  Q_OBJECT
 public:
  TEditPostDnldCmdWin(C_PostCmdMgr& mgr, PostCmdSampleSetup sample, QString word = "Post-Download",
                      QWidget* parent = nullptr);

  void SetListWindow(TPostDnldCmdWin* list) { list_ = list; }
  void SetViewWindow(TPostDldCmdViewWin* view) { view_ = view; }
  // Edits rec (the list window's record at the edited index); isNew for New and Copy.
  void Edit(PostCommandRec* rec, bool isNew);

  void FillSampleContext();
  int VerifyCommand();
  void GetTranslation(QString& command, QString& translation) const;

  void OnOKBtnClick();
  void OnVerifyBtnClick() { VerifyCommand(); }
  void OnViewBtnClick();
  void OnCancelBtnClick();
  void OnMnemonicDoubleClick(int row);

  // The outcome for the list window.
  bool Stored() const { return stored_; }
  bool DeleteRequested() const { return deleteIt_; }

  QLineEdit* CmdTextEdit;
  QLineEdit* WrkDirEdit;
  QCheckBox* CmdEnableCheckBox;
  QCheckBox* WaitForCheckBox;
  QTableWidget* CmdNmncStringGrid;
  QLabel* WarningCntPanel;
  QLineEdit* NextWrnShow;
  QLineEdit* WarnRationaleShow;
  QPushButton *OKBtn, *VerifyBtn, *ViewBtn, *CancelBtn;

 protected:
  // The list window that opened the editor is disabled until the editor ends, however it
  // ends, and then takes the outcome.
  void OnOpening() override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QString T(const char* text) const { return QString(text).replace("Post-Download", word_); }
  C_PostCmdMgr& mgr_;
  PostCmdSampleSetup sample_;
  QString word_;
  TPostDnldCmdWin* list_ = nullptr;
  TPostDldCmdViewWin* view_ = nullptr;
  PostCommandRec* rec_ = nullptr;
  bool isNew_ = false;
  bool stored_ = false;
  bool deleteIt_ = false;
  QString translation_;
  bool placed_ = false;
};

extern TEditPostDnldCmdWin* EditPostDnldCmdWin;
