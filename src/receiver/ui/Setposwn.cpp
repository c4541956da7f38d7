#include "receiver/ui/Setposwn.h"

#include <algorithm>

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/Spcpaste.h"
#include "common/ui/Dialogs.h"
#include "receiver/Rcvrhost.h"

namespace {

QLineEdit* Edit(int maxLen, const QString& hint) {
  auto* e = new QLineEdit;
  e->setMaxLength(maxLen);
  e->setToolTip(hint);
  // Wide enough for the longest value shown ("%14.10lf", "%.4lf" of an ECEF metre).
  e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(std::min(maxLen, 15), '0')) + 12);
  QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
    const int pos = e->cursorPosition();
    e->setText(t.toUpper());
    e->setCursorPosition(pos);
  });
  return e;
}

std::string Text(QLineEdit* e) { return e->text().toStdString(); }

}  // namespace

void TSetPositionWin::ShowForRtcmDialog(QWidget* rtcmDialog) { ShowForOwner(rtcmDialog); }

TSetPositionWin::TSetPositionWin(QWidget* parent)
    : TSettingsDlg("Receiver Fixed Position Settings", pos_, parent) {
  setObjectName("TSetPositionWin");
  PositonGroupBox = new QGroupBox(" Fixed Position ", this);
  PositonGroupBox->setMouseTracking(true);
  auto* g = new QGridLayout(PositonGroupBox);
  const char* kLat = "WGS-84 North Latitude";
  const char* kELon = "WGS-84 East Longitude";
  const char* kWLon = "WGS-84 West Longitude";
  auto row = [&](int r, const char* caption, const char* what, int degLen, QLineEdit*& dec,
                 QLineEdit*& deg, QLineEdit*& min, QLineEdit*& sec) {
    dec = Edit(15, QString("(degrees) %1").arg(what));
    deg = Edit(degLen, QString("(degrees) %1").arg(what));
    min = Edit(4, QString("(minutes) %1").arg(what));
    sec = Edit(11, QString("(seconds) %1").arg(what));
    g->addWidget(new QLabel(caption), r, 0);
    g->addWidget(dec, r, 1);
    g->addWidget(deg, r, 2);
    g->addWidget(min, r, 3);
    g->addWidget(sec, r, 4);
  };
  row(0, "North Latitude:", kLat, 3, RefNLatDecDeg, RefNLatDeg, RefNLatMin, RefNLatSec);
  row(1, "East Longitude:", kELon, 4, RefELonDecDeg, RefELonDeg, RefELonMin, RefELonSec);
  row(2, "West Longitude:", kWLon, 4, RefWLonDecDeg, RefWLonDeg, RefWLonMin, RefWLonSec);
  ElipHtEdit = Edit(16, "(meters) WGS-84 Ellipsoidal Height");
  g->addWidget(new QLabel("Ellipsoid Height:"), 3, 0);
  g->addWidget(ElipHtEdit, 3, 1);
  RefPosXEdit = Edit(16, "(meters) WGS-84 ");
  RefPosYEdit = Edit(16, "(meters) WGS-84 ");
  RefPosZEdit = Edit(16, "(meters) WGS-84 ");
  g->addWidget(new QLabel("ECEF - X"), 4, 0);
  g->addWidget(RefPosXEdit, 4, 1);
  g->addWidget(new QLabel("ECEF - Y"), 5, 0);
  g->addWidget(RefPosYEdit, 5, 1);
  g->addWidget(new QLabel("ECEF - Z"), 6, 0);
  g->addWidget(RefPosZEdit, 6, 1);
  Body()->addWidget(PositonGroupBox);

  SpecialPastePopupMenu = new QMenu(this);
  SpecPosPasteMenuItem = SpecialPastePopupMenu->addAction("Special Paste (Full Position)");
  SpecPosPasteMenuItem->setObjectName("SpecPosPasteMenuItem");
  SpecialCopyFullPosition = SpecialPastePopupMenu->addAction("Special Copy (Full Position)");
  SpecialCopyFullPosition->setObjectName("SpecialCopyFullPosition");
  connect(SpecPosPasteMenuItem, &QAction::triggered, this, &TSetPositionWin::OnSpecPosPasteMenuItemClick);
  connect(SpecialCopyFullPosition, &QAction::triggered, this,
          &TSetPositionWin::SpecialCopyFullPositionClick);

  QLineEdit* all[] = {RefNLatDecDeg, RefNLatDeg, RefNLatMin, RefNLatSec, RefELonDecDeg,
                      RefELonDeg,    RefELonMin, RefELonSec, RefWLonDecDeg, RefWLonDeg,
                      RefWLonMin,    RefWLonSec, ElipHtEdit, RefPosXEdit,  RefPosYEdit,
                      RefPosZEdit};
  for (int i = 0; i + 1 < 16; ++i) setTabOrder(all[i], all[i + 1]);
  for (QLineEdit* e : all) {
    e->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(e, &QWidget::customContextMenuRequested, this, [this, e](const QPoint& p) {
      UpdatePasteItem();
      SpecialPastePopupMenu->popup(e->mapToGlobal(p));
    });
  }
  AddCheckedEdit(RefNLatDecDeg, [this] { return OnRefNLatDecDegExit(); });
  AddCheckedEdit(RefELonDecDeg, [this] { return OnRefELonDecDegExit(); });
  AddCheckedEdit(RefWLonDecDeg, [this] { return OnRefWLonDecDegExit(); });
  for (QLineEdit* e : {RefNLatDeg, RefNLatMin, RefNLatSec})
    AddCheckedEdit(e, [this] { return OnRefNDegMinSecExit(); });
  for (QLineEdit* e : {RefELonDeg, RefELonMin, RefELonSec})
    AddCheckedEdit(e, [this] { return OnRefELonMinSecExit(); });
  for (QLineEdit* e : {RefWLonDeg, RefWLonMin, RefWLonSec})
    AddCheckedEdit(e, [this] { return OnRefWLonMinSecExit(); });
  AddCheckedEdit(ElipHtEdit, [this] { return OnElipHtEditExit(); });
  for (QLineEdit* e : {RefPosXEdit, RefPosYEdit, RefPosZEdit})
    AddCheckedEdit(e, [this] { return OnECEFExit(); });
}

void TSetPositionWin::ShowSettings() {
  const PositionTexts t = FormatPosition(pos_.current);
  auto q = [](const std::string& s) { return QString::fromStdString(s); };
  RefNLatDecDeg->setText(q(t.latDec));
  RefELonDecDeg->setText(q(t.eLonDec));
  RefWLonDecDeg->setText(q(t.wLonDec));
  ElipHtEdit->setText(q(t.height));
  RefNLatDeg->setText(q(t.latDeg));
  RefNLatMin->setText(q(t.latMin));
  RefNLatSec->setText(q(t.latSec));
  RefELonDeg->setText(q(t.eLonDeg));
  RefELonMin->setText(q(t.eLonMin));
  RefELonSec->setText(q(t.eLonSec));
  RefWLonDeg->setText(q(t.wLonDeg));
  RefWLonMin->setText(q(t.wLonMin));
  RefWLonSec->setText(q(t.wLonSec));
  RefPosXEdit->setText(q(t.x));
  RefPosYEdit->setText(q(t.y));
  RefPosZEdit->setText(q(t.z));
  // Show each value from its first digit, not scrolled to its end.
  for (QLineEdit* e : findChildren<QLineEdit*>()) e->setCursorPosition(0);
  cSpecialPaste* sp = rcvrhost::Current().SpecialPaste();
  clipboardRecognised = sp && sp->ParseClipboard();
  UpdatePasteItem();
}

void TSetPositionWin::UpdatePasteItem() {
  SpecPosPasteMenuItem->setEnabled(clipboardRecognised && Session().ControlsEnabled());
}

void TSetPositionWin::SetControlsEnabled(bool on) {
  TSettingsDlg::SetControlsEnabled(on);
  SpecialCopyFullPosition->setEnabled(on);
  UpdatePasteItem();
}

bool TSetPositionWin::Result(const char* message, QLineEdit* focus) {
  if (message) {
    EntryError(message);
    if (focus) FocusAfterFailure(focus);
    return false;
  }
  ShowSettings();
  return true;
}

bool TSetPositionWin::OnRefNLatDecDegExit() {
  return Result(CheckDecimalDegrees(PosAxis::North, Text(RefNLatDecDeg), pos_.current), nullptr);
}
bool TSetPositionWin::OnRefELonDecDegExit() {
  return Result(CheckDecimalDegrees(PosAxis::East, Text(RefELonDecDeg), pos_.current), nullptr);
}
bool TSetPositionWin::OnRefWLonDecDegExit() {
  return Result(CheckDecimalDegrees(PosAxis::West, Text(RefWLonDecDeg), pos_.current), nullptr);
}

bool TSetPositionWin::OnRefNDegMinSecExit() {
  int f = 0;
  const char* m = CheckDms(PosAxis::North, Text(RefNLatDeg), Text(RefNLatMin), Text(RefNLatSec),
                           pos_.current, f);
  QLineEdit* edits[] = {RefNLatDeg, RefNLatMin, RefNLatSec};
  return Result(m, m ? edits[f] : nullptr);
}
bool TSetPositionWin::OnRefELonMinSecExit() {
  int f = 0;
  const char* m = CheckDms(PosAxis::East, Text(RefELonDeg), Text(RefELonMin), Text(RefELonSec),
                           pos_.current, f);
  QLineEdit* edits[] = {RefELonDeg, RefELonMin, RefELonSec};
  return Result(m, m ? edits[f] : nullptr);
}
bool TSetPositionWin::OnRefWLonMinSecExit() {
  int f = 0;
  const char* m = CheckDms(PosAxis::West, Text(RefWLonDeg), Text(RefWLonMin), Text(RefWLonSec),
                           pos_.current, f);
  QLineEdit* edits[] = {RefWLonDeg, RefWLonMin, RefWLonSec};
  return Result(m, m ? edits[f] : nullptr);
}

bool TSetPositionWin::OnElipHtEditExit() {
  return Result(CheckHeight(Text(ElipHtEdit), pos_.current), nullptr);
}

bool TSetPositionWin::OnECEFExit() {
  int f = 0;
  const char* m = CheckEcef(Text(RefPosXEdit), Text(RefPosYEdit), Text(RefPosZEdit), pos_.current, f);
  QLineEdit* edits[] = {RefPosXEdit, RefPosYEdit, RefPosZEdit};
  return Result(m, m ? edits[f] : nullptr);
}

void TSetPositionWin::OnSpecPosPasteMenuItemClick() {
  cSpecialPaste* sp = rcvrhost::Current().SpecialPaste();
  double x = 0, y = 0, z = 0;
  if (sp && sp->ParseClipboard() && sp->GetECEFPosition(x, y, z)) {
    pos_.current.x = x;
    pos_.current.y = y;
    pos_.current.z = z;
    pos_.current.FromEcef();
    ShowSettings();
    return;
  }
  clipboardRecognised = false;
  UpdatePasteItem();
  dlg::Message(this, "The Clipboard does not have recognized coordinates...\nAborted Paste Operation.",
               "ERROR: Special Paste Error.", dlg::Icon::Error);
}

void TSetPositionWin::SpecialCopyFullPositionClick() {
  cSpecialPaste* sp = rcvrhost::Current().SpecialPaste();
  if (sp && sp->CopyFullPosition(pos_.current.x, pos_.current.y, pos_.current.z)) {
    clipboardRecognised = sp->ParseClipboard();
    UpdatePasteItem();
    return;
  }
  dlg::Message(this, "Clipboard write operation failed...  Aborted\nclipboard copy task.",
               "ERROR: Clipboard Write Error.", dlg::Icon::Error);
}
