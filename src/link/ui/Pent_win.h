#pragma once
// One phone list entry: name, dialing string and the PC-to-modem line parameters.
#include <functional>

#include "common/ui/Menudlg.h"
#include "link/Pnum_mgr.h"

class QComboBox;
class QLineEdit;
class QPushButton;

// Whichever way it ends but OK, an entry that Copy or New appended is deleted again; then
// its opener hears that it ended.
class TPhoneEntryWin : public TMenuHoldDialog {
  Q_OBJECT
 public:
  explicit TPhoneEntryWin(QWidget* parent = nullptr);
  ~TPhoneEntryWin() override { DropHold(); }

  // Edits entry `number` of list; appended: an end other than OK deletes it again (Copy and
  // New). ended runs once the window has ended.
  void Edit(C_PhoneNumMgr* list, int number, bool appended, const QString& caption,
            std::function<void()> ended = {});
  void OnFormShow();
  void OnOKBtnClick();
  void OnCancelBtnClick();

  QLineEdit* NameEdit;
  QLineEdit* DialEdit;
  QComboBox* BaudComboBox;
  QComboBox* ParityComboBox;
  QComboBox* DataBitsComboBox;
  QComboBox* StopBitsComboBox;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 protected:
  void OnOpening() override;

 private:
  C_PhoneNumMgr* list_ = nullptr;
  int number_ = 0;
  bool appended_ = false;
  bool firstShow_ = true;
};
