#include "receiver/ui/Setprjwn.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLineEdit* Edit(int maxLen, const char* hint, bool upper) {
  auto* e = new QLineEdit;
  e->setMaxLength(maxLen);
  e->setToolTip(hint);
  if (upper)
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
      const int pos = e->cursorPosition();
      e->setText(t.toUpper());
      e->setCursorPosition(pos);
    });
  return e;
}

QString Fixed(double v, int decimals) { return QString::asprintf("%.*f", decimals, v); }

}  // namespace

TSetProjectWin::TSetProjectWin(QWidget* parent)
    : TSettingsDlg("Receiver Project Settings", prj_, parent) {
  setObjectName("TSetProjectWin");
  ProjInfoGroupBox = new QGroupBox(" Project Information ", this);
  auto* g = new QGridLayout(ProjInfoGroupBox);
  SiteEdit = Edit(4, "4-Character Site Identifier", true);
  AntHtEdit = Edit(7, "(meters) Height of instrument above the mark", false);
  AntHtEdit->setReadOnly(true);
  AntHtEdit->setFocusPolicy(Qt::NoFocus);
  SessEdit = Edit(1, "Session Code Character (A-Z, 0-9)", true);
  RcvrSNEdit = Edit(3, "Last 3-digits of the receiver ID (for documentation purposes)", true);
  AntSNEdit = Edit(3, "Last 3 digits of the antenna serial number (for documentation purposes)", true);
  MnthEdit = Edit(2, "Month (for documentation purposes)", true);
  DayEdit = Edit(2, "Day of Month (for documentation purposes)", true);
  OperatorEdit = Edit(3, "Operator's Initials (for documentation purposes)", true);
  UsrCodeEdit = Edit(9, "Misc. Information (user specific)", true);
  auto* md = new QHBoxLayout;
  md->addWidget(MnthEdit);
  md->addWidget(new QLabel("."));
  md->addWidget(DayEdit);
  g->addWidget(new QLabel("Site: "), 0, 0);
  g->addWidget(SiteEdit, 0, 1);
  g->addWidget(new QLabel("Ant. Ht.:"), 0, 2);
  g->addWidget(AntHtEdit, 0, 3);
  g->addWidget(new QLabel("Session"), 1, 0);
  g->addWidget(SessEdit, 1, 1);
  g->addWidget(new QLabel("Month.Day:"), 1, 2);
  g->addLayout(md, 1, 3);
  g->addWidget(new QLabel("Rcvr. S/N:"), 2, 0);
  g->addWidget(RcvrSNEdit, 2, 1);
  g->addWidget(new QLabel("Ant. S/N:"), 2, 2);
  g->addWidget(AntSNEdit, 2, 3);
  g->addWidget(new QLabel("Operator:"), 3, 0);
  g->addWidget(OperatorEdit, 3, 1);
  g->addWidget(new QLabel("Code:"), 3, 2);
  g->addWidget(UsrCodeEdit, 3, 3);
  Body()->addWidget(ProjInfoGroupBox);

  AntHtGroupBox = new QGroupBox(" Antenna Height Information ", this);
  auto* a = new QGridLayout(AntHtGroupBox);
  SlantEdit = Edit(10, "(meters) Slant Measurement: Mark to outside-top edge of antenna", false);
  RadiusEdit = Edit(10, "(meters) Radius Measurement: From outside-top edge of antenna to center", false);
  VertOffEdit = Edit(10, "(meters) Vertical Offset Measurement: From top edge of antenna to phase center", false);
  a->addWidget(new QLabel("Slant:"), 0, 0);
  a->addWidget(SlantEdit, 0, 1);
  a->addWidget(new QLabel("Radius:"), 1, 0);
  a->addWidget(RadiusEdit, 1, 1);
  a->addWidget(new QLabel("Vertical Offset:"), 2, 0);
  a->addWidget(VertOffEdit, 2, 1);
  HorzDispGroupBox = new QGroupBox(" Horizontal Displacements ", this);
  auto* h = new QGridLayout(HorzDispGroupBox);
  AzEdit = Edit(10, "(degrees) Antenna position with respect to mark", false);
  DistEdit = Edit(10, "(meters) Antenna position with respect to mark", false);
  h->addWidget(new QLabel("Azimuth"), 0, 0);
  h->addWidget(AzEdit, 0, 1);
  h->addWidget(new QLabel("Distance:"), 1, 0);
  h->addWidget(DistEdit, 1, 1);
  auto* row = new QHBoxLayout;
  row->addWidget(AntHtGroupBox);
  row->addWidget(HorzDispGroupBox);
  Body()->addLayout(row);

  AddCheckedEdit(SiteEdit, [this] { return OnSiteEditExit(); });
  AddCheckedEdit(SessEdit, [this] { return OnSessEditExit(); });
  AddCheckedEdit(RcvrSNEdit, [this] { return OnRcvrSNEditExit(); });
  AddCheckedEdit(AntSNEdit, [this] { return OnAntSNEditExit(); });
  AddCheckedEdit(MnthEdit, [this] { return OnMnthEditExit(); });
  AddCheckedEdit(DayEdit, [this] { return OnDayEditExit(); });
  AddCheckedEdit(OperatorEdit, [this] { return OnOperatorEditExit(); });
  AddCheckedEdit(UsrCodeEdit, [this] { return OnUsrCodeEditExit(); });
  for (QLineEdit* e : {SlantEdit, RadiusEdit, VertOffEdit, AzEdit, DistEdit})
    AddCheckedEdit(e, [this] { return OnAntennaHtEditExit(); });
}

void TSetProjectWin::ShowAntenna() {
  const ProjectSettingsRec& c = prj_.current;
  SlantEdit->setText(Fixed(c.slant, 4));
  RadiusEdit->setText(Fixed(c.radius, 4));
  VertOffEdit->setText(Fixed(c.vertOffset, 4));
  AzEdit->setText(Fixed(c.azimuth, 4));
  DistEdit->setText(Fixed(c.distance, 3));
  AntHtEdit->setText(Fixed(AntennaHeight(c.slant, c.radius, c.vertOffset), 3));
}

void TSetProjectWin::ShowSettings() {
  const ProjectSettingsRec& c = prj_.current;
  auto q = [](const std::string& s) { return QString::fromStdString(s); };
  SiteEdit->setText(q(c.site));
  SessEdit->setText(q(c.session));
  RcvrSNEdit->setText(q(c.rcvrSerial));
  AntSNEdit->setText(q(c.antSerial));
  MnthEdit->setText(q(c.month));
  DayEdit->setText(q(c.day));
  OperatorEdit->setText(q(c.operatorId));
  UsrCodeEdit->setText(q(c.userCode));
  ShowAntenna();
}

bool TSetProjectWin::OnSiteEditExit() {
  std::string t = SiteEdit->text().toStdString();
  if (!CheckSite(t)) {
    EntryError(C_ProjectSession::kSiteError);
    return false;
  }
  prj_.current.site = t;
  SiteEdit->setText(QString::fromStdString(t));
  return true;
}

bool TSetProjectWin::OnSessEditExit() {
  std::string t = SessEdit->text().toStdString();
  if (!CheckSessionCode(t)) {
    EntryError(C_ProjectSession::kSessionError);
    return false;
  }
  prj_.current.session = t;
  SessEdit->setText(QString::fromStdString(t));
  return true;
}

bool TSetProjectWin::Padded(QLineEdit* e, std::string& field, std::size_t n, const char* message) {
  std::string t = e->text().toStdString();
  if (!CheckPaddedField(t, n)) {
    EntryError(message);
    return false;
  }
  field = t;
  e->setText(QString::fromStdString(t));
  return true;
}

bool TSetProjectWin::OnRcvrSNEditExit() {
  return Padded(RcvrSNEdit, prj_.current.rcvrSerial, 3, C_ProjectSession::kSerialError);
}
bool TSetProjectWin::OnAntSNEditExit() {
  return Padded(AntSNEdit, prj_.current.antSerial, 3, C_ProjectSession::kSerialError);
}
bool TSetProjectWin::OnOperatorEditExit() {
  return Padded(OperatorEdit, prj_.current.operatorId, 3, C_ProjectSession::kOperatorError);
}
bool TSetProjectWin::OnUsrCodeEditExit() {
  return Padded(UsrCodeEdit, prj_.current.userCode, 9, C_ProjectSession::kUserCodeError);
}

bool TSetProjectWin::OnMnthEditExit() {
  std::string t = MnthEdit->text().toStdString();
  if (!CheckMonthDay(t, 12)) {
    EntryError(C_ProjectSession::kMonthError);
    return false;
  }
  prj_.current.month = t;
  MnthEdit->setText(QString::fromStdString(t));
  return true;
}

bool TSetProjectWin::OnDayEditExit() {
  std::string t = DayEdit->text().toStdString();
  if (!CheckMonthDay(t, 31)) {
    EntryError(C_ProjectSession::kDayError);
    return false;
  }
  prj_.current.day = t;
  DayEdit->setText(QString::fromStdString(t));
  return true;
}

bool TSetProjectWin::OnAntennaHtEditExit() {
  QLineEdit* edits[5] = {SlantEdit, RadiusEdit, VertOffEdit, AzEdit, DistEdit};
  std::string texts[5];
  for (int i = 0; i < 5; ++i) texts[i] = edits[i]->text().toStdString();
  const C_ProjectSession::AntennaCheck r = prj_.CheckAntenna(texts);
  if (r.failed >= 0) {
    EntryError(r.message);
    if (r.message == C_ProjectSession::kRadiusSlantError) {
      SlantEdit->setText(Fixed(prj_.current.slant, 4));
      RadiusEdit->setText(Fixed(prj_.current.radius, 4));
      QWidget* f = QApplication::focusWidget();
      // The focus stays on the slant or radius edit, else goes to the radius.
      FocusAfterFailure(f == SlantEdit || f == RadiusEdit ? f : RadiusEdit);
      return false;
    }
    FocusAfterFailure(edits[r.failed]);
    return false;
  }
  ShowAntenna();
  return true;
}
