#include "converter/ui/Aboutwin.h"

#include <QCloseEvent>
#include <QHideEvent>
#include <QShowEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/ui/Winutil.h"

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle("About");
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(new QLabel("Brenquad", this), 0, Qt::AlignHCenter);
  lay->addWidget(new QLabel("Kelbrun raw data to RINEX 2 converter", this), 0, Qt::AlignHCenter);
  lay->addWidget(new QLabel("Version 1.0.00", this), 0, Qt::AlignHCenter);
  OkBtn = new QPushButton("OK", this);
  lay->addWidget(OkBtn, 0, Qt::AlignHCenter);
  connect(OkBtn, &QPushButton::clicked, this, [this] { OnOkClick(); });
}

void TAboutForm::OnOkClick() { hide(); }

void TAboutForm::closeEvent(QCloseEvent* e) {
  e->ignore();
  hide();
}

void TAboutForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Centred at each opening as the suite's other about boxes are: put back by its frame's
  // corner, a window that the manager frames at the asked client corner crept up by its
  // title bar at every showing.
  if (opening_.Opens(e)) winutil::CentreOver(this, nullptr);
}

void TAboutForm::hideEvent(QHideEvent* e) {
  QDialog::hideEvent(e);
  opening_.Hidden(e);
}
