#pragma once
// One phone list entry: name, dialing string and the PC-to-modem line parameters.
#include <QDialog>

#include "link/Pnum_mgr.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class TPhoneEntryWin : public QDialog {
  Q_OBJECT
 public:
  explicit TPhoneEntryWin(QWidget* parent = nullptr);

  // Edits entry `number` of list; appended: Cancel deletes it again (Copy and New).
  void Edit(C_PhoneNumMgr* list, int number, bool appended, const QString& caption);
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
  void showEvent(QShowEvent* e) override;

 private:
  C_PhoneNumMgr* list_ = nullptr;
  int number_ = 0;
  bool appended_ = false;
  bool firstShow_ = true;
};
