#pragma once
// The output path dialog: sets the configured output directory.
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

class TOutPathForm : public QDialog {
  Q_OBJECT
 public:
  explicit TOutPathForm(QWidget* parent = nullptr);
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
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  bool active_ = false;
  QString path_;
  bool placed_ = false;
};

extern TOutPathForm* OutPathForm;
