#include "converter/ui/Sitepos.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cmath>

#include "common/Gnsstime.h"
#include "common/ui/Dialogs.h"
#include "converter/ui/Hdredwin.h"
#include "converter/ui/Forms.h"
#include "converter/ui/Mainform.h"
#include "platform/Numbers.h"

namespace {

std::string S(const QLineEdit* e) { return e->text().toStdString(); }

std::optional<long long> Integer(const QLineEdit* e) {
  auto v = plat::ParseInteger(S(e));
  return v;
}

}  // namespace

TSitePosDialog::TSitePosDialog(TMainfrm* main) : TMenuHoldDialog(nullptr), main_(main) {
  setWindowTitle("RINEX Site Position");
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  auto* lay = new QVBoxLayout(this);
  auto* box = new QGroupBox(" Approximate Position ", this);
  auto* g = new QGridLayout(box);
  auto edit = [&](int maxLen) {
    auto* e = new QLineEdit(box);
    if (maxLen > 0) e->setMaxLength(maxLen);
    positionWidgets_ << e;
    return e;
  };
  auto label = [&](const char* t, int r, int c) {
    auto* l = new QLabel(t, box);
    positionWidgets_ << l;
    g->addWidget(l, r, c);
  };
  RefNLatDecDeg = edit(15);
  RefELonDecDeg = edit(15);
  RefWLonDecDeg = edit(15);
  ElipHtEdit = edit(0);
  RefNLatDeg = edit(3);
  RefNLatMin = edit(4);
  RefNLatSec = edit(11);
  RefELonDeg = edit(4);
  RefELonMin = edit(4);
  RefELonSec = edit(11);
  RefWLonDeg = edit(4);
  RefWLonMin = edit(4);
  RefWLonSec = edit(11);
  RefPosXEdit = edit(16);
  RefPosYEdit = edit(16);
  RefPosZEdit = edit(16);
  label("North Latitude:", 0, 0);
  g->addWidget(RefNLatDecDeg, 0, 1);
  g->addWidget(RefNLatDeg, 0, 2);
  g->addWidget(RefNLatMin, 0, 3);
  g->addWidget(RefNLatSec, 0, 4);
  label("East Longitude:", 1, 0);
  g->addWidget(RefELonDecDeg, 1, 1);
  g->addWidget(RefELonDeg, 1, 2);
  g->addWidget(RefELonMin, 1, 3);
  g->addWidget(RefELonSec, 1, 4);
  label("West Longitude:", 2, 0);
  g->addWidget(RefWLonDecDeg, 2, 1);
  g->addWidget(RefWLonDeg, 2, 2);
  g->addWidget(RefWLonMin, 2, 3);
  g->addWidget(RefWLonSec, 2, 4);
  label("Ellipsoid Height:", 3, 0);
  g->addWidget(ElipHtEdit, 3, 1);
  label("ECEF - X", 4, 0);
  g->addWidget(RefPosXEdit, 4, 1);
  label("ECEF - Y", 5, 0);
  g->addWidget(RefPosYEdit, 5, 1);
  label("ECEF - Z", 6, 0);
  g->addWidget(RefPosZEdit, 6, 1);
  BFilePosCheckBox = new QCheckBox("Get Position from B-File Data", box);
  BFilePosCheckBox->setToolTip("Check to obtain approximate position from B-file Data");
  g->addWidget(BFilePosCheckBox, 7, 0, 1, 3);
  lay->addWidget(box);
  AddOkCancelRow(this, lay, OkBtn, CancelBtn);
  PopupMenu = new QMenu(this);
  connect(PopupMenu->addAction("Special Paste (Full Position)"), &QAction::triggered, this,
          [this] { OnSpecPosPasteMenuItemClick(); });
  connect(PopupMenu->addAction("Special Copy (Full Position)"), &QAction::triggered, this,
          [this] { OnSpecialCopyFullPositionClick(); });
  auto hook = [this](QLineEdit* e, bool (TSitePosDialog::*h)()) {
    e->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(e, &QWidget::customContextMenuRequested, this,
            [this, e](const QPoint& p) { PopupMenu->popup(e->mapToGlobal(p)); });
    connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
      if (t != t.toUpper()) e->setText(t.toUpper());
    });
    connect(e, &QLineEdit::editingFinished, this, [this, h] {
      if (QApplication::focusWidget() != CancelBtn) (this->*h)();
    });
  };
  hook(RefNLatDecDeg, &TSitePosDialog::OnRefNLatDecDegExit);
  hook(RefELonDecDeg, &TSitePosDialog::OnRefELonDecDegExit);
  hook(RefWLonDecDeg, &TSitePosDialog::OnRefWLonDecDegExit);
  for (QLineEdit* e : {RefNLatDeg, RefNLatMin, RefNLatSec}) hook(e, &TSitePosDialog::OnRefNDegMinSecExit);
  for (QLineEdit* e : {RefELonDeg, RefELonMin, RefELonSec}) hook(e, &TSitePosDialog::OnRefELonMinSecExit);
  for (QLineEdit* e : {RefWLonDeg, RefWLonMin, RefWLonSec}) hook(e, &TSitePosDialog::OnRefWLonMinSecExit);
  hook(ElipHtEdit, &TSitePosDialog::OnElipHtEditExit);
  for (QLineEdit* e : {RefPosXEdit, RefPosYEdit, RefPosZEdit}) hook(e, &TSitePosDialog::OnECEFExit);
  connect(BFilePosCheckBox, &QCheckBox::clicked, this, [this] { OnBFilePosCheckBoxClick(); });
  connect(OkBtn, &QPushButton::clicked, this, [this] { OnOkBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });
}

TSitePosDialog::~TSitePosDialog() { DropHold(); }

void TSitePosDialog::OnOpening() {
  OnShowWin();
  if (hdr_) hdr_->setEnabled(false);
  HoldUntilEnd([this] { OnCloseWin(); });
}

void TSitePosDialog::Derive() {
  if (std::fabs(x) < 1e-9 && std::fabs(y) < 1e-9 && std::fabs(z) < 1e-9) {
    latitude = longitude = height = 0;
    FromGeodetic();
  } else {
    GeodeticEcefConvert(0, kWgs84SemiMajorAxis, kWgs84Flattening, latitude, longitude, height, x, y, z);
  }
  ShowPositionFields();
}

void TSitePosDialog::FromGeodetic() {
  GeodeticEcefConvert(1, kWgs84SemiMajorAxis, kWgs84Flattening, latitude, longitude, height, x, y, z);
}

void TSitePosDialog::ShowPositionFields() {
  RefNLatDecDeg->setText(QString::asprintf("%14.10lf", latitude).trimmed());
  RefELonDecDeg->setText(QString::asprintf("%14.10lf", longitude).trimmed());
  RefWLonDecDeg->setText(QString::asprintf("%14.10lf", 360.0 - longitude).trimmed());
  ElipHtEdit->setText(QString::asprintf("%.3lf", height));
  auto dms = [](double v, QLineEdit* d, QLineEdit* m, QLineEdit* s) {
    int deg = 0, min = 0;
    double sec = 0;
    DegreesToDms(v, deg, min, sec);
    d->setText(QString::number(deg));
    m->setText(QString::number(min));
    s->setText(QString::asprintf("%.6lf", sec));
  };
  dms(latitude, RefNLatDeg, RefNLatMin, RefNLatSec);
  dms(longitude, RefELonDeg, RefELonMin, RefELonSec);
  dms(360.0 - longitude, RefWLonDeg, RefWLonMin, RefWLonSec);
  RefPosXEdit->setText(QString::asprintf("%.4lf", x));
  RefPosYEdit->setText(QString::asprintf("%.4lf", y));
  RefPosZEdit->setText(QString::asprintf("%.4lf", z));
}

void TSitePosDialog::OnShowWin() {
  if (!hdr_) return;
  useBFile = hdr_->useBFilePos;
  const double* b = main_->Job().bReader.meanPosition;
  x = useBFile ? b[0] : hdr_->pos[0];
  y = useBFile ? b[1] : hdr_->pos[1];
  z = useBFile ? b[2] : hdr_->pos[2];
  Derive();
  BFilePosCheckBox->setChecked(useBFile);
  SetBFileMode();
}

void TSitePosDialog::OnCloseWin() {
  if (hdr_) hdr_->setEnabled(true);
}

void TSitePosDialog::SetBFileMode() {
  if (useBFile) {
    const double* b = main_->Job().bReader.meanPosition;
    x = b[0];
    y = b[1];
    z = b[2];
    Derive();
  }
  for (QWidget* w : positionWidgets_) w->setEnabled(!useBFile);
}

void TSitePosDialog::OnBFilePosCheckBoxClick() {
  useBFile = BFilePosCheckBox->isChecked();
  SetBFileMode();
}

bool TSitePosDialog::Fail(const char* text, QLineEdit* focus) {
  dlg::Message(this, text, "ERROR: Illegal Data Entry", dlg::Icon::Error);
  focus->setFocus();
  return false;
}

bool TSitePosDialog::OnRefNLatDecDegExit() {
  auto v = plat::ParseDouble(S(RefNLatDecDeg));
  if (!v || std::fabs(*v) > 90)
    return Fail("Illegal value for decimal degrees of North Latitude.", RefNLatDecDeg);
  latitude = *v;
  FromGeodetic();
  ShowPositionFields();
  return true;
}

bool TSitePosDialog::OnRefELonDecDegExit() {
  auto v = plat::ParseDouble(S(RefELonDecDeg));
  if (!v || std::fabs(*v) > 360)
    return Fail("Illegal value for decimal degrees of East Longitude.", RefELonDecDeg);
  longitude = *v;
  FromGeodetic();
  ShowPositionFields();
  return true;
}

bool TSitePosDialog::OnRefWLonDecDegExit() {
  auto v = plat::ParseDouble(S(RefWLonDecDeg));
  if (!v || std::fabs(*v) > 360)
    return Fail("Illegal value for decimal degrees of West Longitude.", RefWLonDecDeg);
  longitude = 360.0 - *v;
  FromGeodetic();
  ShowPositionFields();
  return true;
}

bool TSitePosDialog::ReadDms(QLineEdit* d, QLineEdit* m, QLineEdit* s, double limit,
                             const char* degText, const char* minText, const char* secText,
                             const char* combinedText, double& out) {
  auto deg = Integer(d);
  if (!deg || std::fabs(static_cast<double>(*deg)) > limit) return Fail(degText, d);
  auto min = Integer(m);
  if (!min || *min < 0 || *min > 59) return Fail(minText, m);
  auto sec = plat::ParseDouble(S(s));
  if (!sec || *sec < 0 || *sec >= 60) return Fail(secText, s);
  out = DmsToDegrees(static_cast<int>(*deg), static_cast<int>(*min), *sec);
  if (std::fabs(out) > limit) return Fail(combinedText, d);
  return true;
}

bool TSitePosDialog::OnRefNDegMinSecExit() {
  double v = 0;
  if (!ReadDms(RefNLatDeg, RefNLatMin, RefNLatSec, 90, "Illegal value for degrees of North Latitude.",
               "Illegal value for minutes of North Latitude.",
               "Illegal value for seconds of North Latitude.",
               "Combined value of degrees, minutes and\nseconds of North Latitude too large.", v))
    return false;
  latitude = v;
  FromGeodetic();
  ShowPositionFields();
  return true;
}

bool TSitePosDialog::OnRefELonMinSecExit() {
  double v = 0;
  if (!ReadDms(RefELonDeg, RefELonMin, RefELonSec, 360, "Illegal value for degrees of East Longitude.",
               "Illegal value for minutes of East Longitude.",
               "Illegal value for seconds of East Longitude.",
               "Combined value of degrees, minutes and\nseconds of East Longitude too large.", v))
    return false;
  longitude = v;
  FromGeodetic();
  ShowPositionFields();
  return true;
}

bool TSitePosDialog::OnRefWLonMinSecExit() {
  double v = 0;
  if (!ReadDms(RefWLonDeg, RefWLonMin, RefWLonSec, 360, "Illegal value for degrees of West Longitude.",
               "Illegal value for minutes of West Longitude.",
               "Illegal value for seconds of West Longitude.",
               "Combined value of degrees, minutes and\nseconds of West Longitude too large.", v))
    return false;
  longitude = 360.0 - v;
  FromGeodetic();
  ShowPositionFields();
  return true;
}

bool TSitePosDialog::OnElipHtEditExit() {
  auto v = plat::ParseDouble(S(ElipHtEdit));
  if (!v) return Fail("Illegal value for Ellipsoidal Height.", ElipHtEdit);
  height = *v;
  FromGeodetic();
  ShowPositionFields();
  return true;
}

bool TSitePosDialog::OnECEFExit() {
  auto vx = plat::ParseDouble(S(RefPosXEdit));
  if (!vx) return Fail("Illegal value for ECEF X position.", RefPosXEdit);
  auto vy = plat::ParseDouble(S(RefPosYEdit));
  if (!vy) return Fail("Illegal value for ECEF Y position.", RefPosYEdit);
  auto vz = plat::ParseDouble(S(RefPosZEdit));
  if (!vz) return Fail("Illegal value for ECEF Z position.", RefPosZEdit);
  x = *vx;
  y = *vy;
  z = *vz;
  GeodeticEcefConvert(0, kWgs84SemiMajorAxis, kWgs84Flattening, latitude, longitude, height, x, y, z);
  ShowPositionFields();
  return true;
}

void TSitePosDialog::OnSpecPosPasteMenuItemClick() {
  cSpecialPaste& sp = main_->SpecialPaste();
  double px = 0, py = 0, pz = 0;
  if (sp.ParseClipboard() && sp.GetECEFPosition(px, py, pz)) {
    x = px;
    y = py;
    z = pz;
    GeodeticEcefConvert(0, kWgs84SemiMajorAxis, kWgs84Flattening, latitude, longitude, height, x, y, z);
    ShowPositionFields();
    return;
  }
  dlg::Message(this, "The Clipboard does not have recognized coordinates...\nAborted Paste Operation.",
               "ERROR: Special Paste Error.", dlg::Icon::Error);
}

void TSitePosDialog::OnSpecialCopyFullPositionClick() {
  if (!main_->SpecialPaste().CopyFullPosition(x, y, z))
    dlg::Message(this, "Clipboard write operation failed...  Aborted\nclipboard copy task.",
                 "ERROR: Clipboard Write Error.", dlg::Icon::Error);
}

void TSitePosDialog::OnOkBtnClick() {
  if (hdr_) {
    hdr_->useBFilePos = useBFile;
    const double* b = main_->Job().bReader.meanPosition;
    hdr_->pos[0] = useBFile ? b[0] : x;
    hdr_->pos[1] = useBFile ? b[1] : y;
    hdr_->pos[2] = useBFile ? b[2] : z;
    hdr_->XEdit->setText(QString::asprintf("%.4lf", hdr_->pos[0]));
    hdr_->YEdit->setText(QString::asprintf("%.4lf", hdr_->pos[1]));
    hdr_->ZEdit->setText(QString::asprintf("%.4lf", hdr_->pos[2]));
  }
  close();
}

void TSitePosDialog::OnCancelBtnClick() { close(); }
