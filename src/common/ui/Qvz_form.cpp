#include "common/ui/Qvz_form.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "common/ui/Winutil.h"

TMakerForm* MakerForm = nullptr;

TMakerForm::TMakerForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("MakerForm");
  setWindowTitle("Makers");
  QFont f(winutil::ProportionalFontFamily(), 9);
  f.setBold(true);
  setFont(f);
  setFixedSize(560, 341);
  MakerPanel = new QFrame(this);
  MakerPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  MakerPanel->setGeometry(8, 8, 544, 280);
  struct Group {
    const char* heading;
    const char* lines;
  };
  const Group groups[] = {
      {"Design:", "Receiver manager and field tools\nCommand protocol and file formats"},
      {"Software:", "Receiver link, status and settings windows\nDownloads, unpacking and RINEX conversion\nUnattended processing and FTP transfer"},
      {"Testing:", "Field crews and data centre operators"},
  };
  int y = 12;
  for (const Group& g : groups) {
    auto* h = new QLabel(g.heading, MakerPanel);
    h->setGeometry(12, y, 120, 20);
    auto* l = new QLabel(g.lines, MakerPanel);
    l->setGeometry(140, y, 390, 64);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    y += 72;
  }
  auto* b1 = new QLabel("The Tolvamir, Skeldorn, Brenquad, Drelk and Yarnholt suite", MakerPanel);
  b1->setGeometry(0, 230, 544, 20);
  b1->setAlignment(Qt::AlignHCenter);
  auto* b2 = new QLabel("for Kelbrun Rk family receivers", MakerPanel);
  b2->setGeometry(0, 252, 544, 20);
  b2->setAlignment(Qt::AlignHCenter);
  OKButton = new QPushButton("OK", this);
  OKButton->setGeometry(240, 300, 80, 28);
  connect(OKButton, &QPushButton::clicked, this, &TMakerForm::OnOKButtonClick);
}

void TMakerForm::OnOKButtonClick() { close(); }
