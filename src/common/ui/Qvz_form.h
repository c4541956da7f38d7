#pragma once
// The credits window that a hidden gesture on the about box's icon opens.
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TMakerForm : public QDialog {
  Q_OBJECT
 public:
  explicit TMakerForm(QWidget* parent = nullptr);
  void OnOKButtonClick();

  QFrame* MakerPanel;
  QPushButton* OKButton;
};

extern TMakerForm* MakerForm;
