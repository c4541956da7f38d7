#pragma once
// The modem configuration dialog: picks the modem in use and creates, renames, deletes and
// edits modem types on five pages; and the small window that asks for a modem's name.
#include <array>

#include "common/ui/Menudlg.h"
#include "link/Modemmgr.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TModemNameWindow;

class TModemConfigWin : public TMenuHoldDialog {
  Q_OBJECT
 public:
  explicit TModemConfigWin(QWidget* parent = nullptr);
  ~TModemConfigWin() override;

  void OnFormShow();
  void OnModemTypeChange();
  void OnNewBtnClick();
  void OnRenameBtnClick();
  void OnDeleteBtnClick();
  void OnOKBtnClick();
  void OnCancelBtnClick();
  void OnForceLinkSpeedClick();
  // The name window's OK (name already stripped and not empty) and Cancel.
  void NameAccepted(const std::string& name);
  void NameCancelled();
  void SetControlStates();
  void SelectByName(const std::string& name);
  void FillControls();
  // Reads the controls into the edited entry; false (with the message and the focus in the
  // edit) when an edit holds a refused value.
  bool ReadControls();

  C_ModemListMgr& EditList() { return list_; }
  const ModemEntryRec& Edited() const { return edited_; }
  const std::string& SelectedName() const { return selected_; }
  TModemNameWindow* NameWin() const { return nameWin_; }

  QComboBox* ModemTypeComboBox;
  QPushButton *NewBtn, *RenameBtn, *DeleteBtn, *OKBtn, *CancelBtn;
  QTabWidget* Pages;
  QLineEdit *InitStr1Edit, *InitStr2Edit, *DialPrefixEdit, *DialSuffixEdit, *MaxCnctWaitEdit,
      *RedialDelayEdit, *NumRedialsEdit, *HangCmdEdit, *CmdCompEdit, *CmdErrorEdit, *NormalCnctEdit,
      *TurnAroundTimeEdit, *DelayCharEdit, *DelayCharTimeEdit, *DeadTimeEdit;
  std::array<QLineEdit*, 4> CnctFailEdit{};
  std::array<QComboBox*, 7> BaudComboBox{};
  std::array<QLineEdit*, 7> BaudRespEdit{};
  QCheckBox *DTRLowCheckBox, *ForceLinkSpeedChkBx, *RcvrToSpeedChkBox;
  QLabel *NormalCnctLabel, *BaudColumnLabel, *RespColumnLabel;

 protected:
  void OnOpening() override;
  void done(int r) override;

 private:
  void RefillCombo();
  void SetPagesEnabled(bool on);

  C_ModemListMgr list_;
  ModemEntryRec edited_;
  std::string selected_;
  bool newMode_ = false;
  bool firstShow_ = true;
  bool updating_ = false;
  TModemNameWindow* nameWin_;
};

// Its owner stays disabled until it ends, however it ends; an end without OK cancels.
class TModemNameWindow : public TMenuHoldDialog {
  Q_OBJECT
 public:
  explicit TModemNameWindow(TModemConfigWin* owner);
  void OnOKBtnClick();
  void OnCancelBtnClick();

  QLineEdit* ModemNameEdit;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 protected:
  void OnOpening() override;
  void reject() override;

 private:
  TModemConfigWin* owner_;
  bool firstShow_ = true;
  bool accepted_ = false;
};
