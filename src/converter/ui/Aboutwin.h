#pragma once
// Brenquad's about window: name and version, hidden again by OK.
#include <QDialog>

#include "common/ui/Menudlg.h"

class QPushButton;

class TAboutForm : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutForm(QWidget* parent = nullptr);
  void OnOkClick();
  QPushButton* OkBtn = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  winutil::OpeningWatch opening_;
};
