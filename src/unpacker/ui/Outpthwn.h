#pragma once
// The output path dialog: sets the configured output directory.
#include <QString>

#include "common/ui/Menudlg.h"

class QLineEdit;
class QPushButton;

// Whatever it took when it opened it gives back however it ends (OK, Cancel, Escape, its
// close box, the program's close).
class TOutPathForm : public TMenuHoldDialog {
  Q_OBJECT
 public:
  explicit TOutPathForm(QWidget* parent = nullptr);
  ~TOutPathForm() override;
  void OnFormShow();
  void OnFormClose();
  void OnOKBtnClick();
  void OnCancelBtnClick();
  void OnOutPathBrowseButtonClick();
  QString EditedPath() const { return path_; }

  QLineEdit* OutputPathEdit;
  QPushButton* OutPathBrowseButton;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 protected:
  void OnOpening() override;

 private:
  bool active_ = false;
  QString path_;
  bool placed_ = false;
};

extern TOutPathForm* OutPathForm;
