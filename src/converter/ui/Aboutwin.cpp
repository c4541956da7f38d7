#include "converter/ui/Aboutwin.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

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
