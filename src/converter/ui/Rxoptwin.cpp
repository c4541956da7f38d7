#include "converter/ui/Rxoptwin.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <filesystem>

#include "common/ui/Winutil.h"
#include "common/ui/Dialogs.h"
#include "converter/ui/Forms.h"
#include "converter/ui/Mainform.h"

namespace fs = std::filesystem;

namespace {

const char* const kSourceFilters[] = {"B-Files (B*.*)", "E-Files (E*.*)", "S-Files (S*.*)",
                                      "Ion-Files (ION*.*)", "All Files (*)"};
const char* const kDestFilters[] = {"Obs Files (*.??O)", "Nav Files (*.??N)",
                                    "GLONASS Nav Files (*.??G)", "All Files (*)"};

QString Filters(const char* const* list, int n, int first) {
  QStringList l;
  l << list[first];
  for (int i = 0; i < n; ++i)
    if (i != first) l << list[i];
  return l.join(";;");
}

// The typed file's directory, or the deepest existing directory of the typed path.
QString StartDir(const std::string& typed) {
  std::error_code ec;
  fs::path p(typed);
  if (!typed.empty() && fs::is_regular_file(p, ec)) return QString::fromStdString(typed);
  while (!p.empty() && !fs::is_directory(p, ec)) {
    if (p == p.parent_path()) break;
    p = p.parent_path();
  }
  if (p.empty()) p = fs::current_path(ec);
  return QString::fromStdString(p.string());
}

std::string S(const QLineEdit* e) { return e->text().trimmed().toStdString(); }

}  // namespace

TRINEXFileOptWin::TRINEXFileOptWin(TMainfrm* main) : TMenuHoldDialog(nullptr), main_(main) {
  setWindowTitle("RINEX Conversion File Selection Window");
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  auto* lay = new QVBoxLayout(this);
  auto row = [this](QGridLayout* g, int r, const char* label, QLineEdit*& edit, QPushButton*& btn) {
    g->addWidget(new QLabel(label, this), r, 0);
    edit = new QLineEdit(this);
    edit->setMinimumWidth(360);
    g->addWidget(edit, r, 1);
    btn = new QPushButton("Browse...", this);
    g->addWidget(btn, r, 2);
  };
  auto* src = new QGroupBox(" Source Files ", this);
  auto* sg = new QGridLayout(src);
  row(sg, 0, "B-File:", BFileNameEdit, BFileBrowseBtn);
  row(sg, 1, "E-File:", EFileNameEdit, EFileBrowseBtn);
  row(sg, 2, "S-File:", SFileNameEdit, SFileBrowseBtn);
  row(sg, 3, "Ion-File:", IFileNameEdit, IonFileBrowseBtn);
  lay->addWidget(src);
  auto* dst = new QGroupBox(" RINEX Output Options ", this);
  auto* dg = new QGridLayout(dst);
  row(dg, 0, "Observation File:", ObsFileEdit, DestObsBrowseBtn);
  row(dg, 1, "Navigation File:", NavFileEdit, DestNavBrowseBtn);
  row(dg, 2, "GLONASS Nav File:", NavGFileEdit, DestNavGBrowseBtn);
  lay->addWidget(dst);
  AddOkCancelRow(this, lay, OKBtn, CancelBtn);
  connect(BFileNameEdit, &QLineEdit::editingFinished, this, [this] { OnBFileNameEditExit(); });
  connect(BFileBrowseBtn, &QPushButton::clicked, this, [this] { OnBFileBrowseBtnClick(); });
  connect(EFileBrowseBtn, &QPushButton::clicked, this, [this] { OnEFileBrowseBtnClick(); });
  connect(SFileBrowseBtn, &QPushButton::clicked, this, [this] { OnSFileBrowseBtnClick(); });
  connect(IonFileBrowseBtn, &QPushButton::clicked, this, [this] { OnIFileBrowseBtnClick(); });
  connect(DestObsBrowseBtn, &QPushButton::clicked, this, [this] { OnDestObsBrowseBtnClick(); });
  connect(DestNavBrowseBtn, &QPushButton::clicked, this, [this] { OnDestNavBrowseBtnClick(); });
  connect(DestNavGBrowseBtn, &QPushButton::clicked, this, [this] { OnDestNavGBrowseBtnClick(); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OnOKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });
}

// The program is ending: nothing is given back to a main window that goes too.
TRINEXFileOptWin::~TRINEXFileOptWin() { DropHold(); }

void TRINEXFileOptWin::OnOpening() {
  OnWinShow();
  main_->DisableMenus();
  HoldUntilEnd([this] { OnWinClose(); });
}

void TRINEXFileOptWin::OnWinShow() {
  if (!placed_) {
    placed_ = true;
    winutil::MoveFrameTo(this, QPoint(main_->geometry().left(), main_->geometry().top() + 20));
  }
  Refill();
  handedOver_ = false;
}

void TRINEXFileOptWin::OnWinClose() {
  if (!handedOver_) main_->EnableMenus();
}

void TRINEXFileOptWin::Refill() {
  BFileNameEdit->setText(QString::fromStdString(b_));
  EFileNameEdit->setText(QString::fromStdString(e_));
  SFileNameEdit->setText(QString::fromStdString(s_));
  IFileNameEdit->setText(QString::fromStdString(ion_));
  ObsFileEdit->setText(QString::fromStdString(obs_));
  NavFileEdit->setText(QString::fromStdString(nav_));
  NavGFileEdit->setText(QString::fromStdString(gnav_));
}

void TRINEXFileOptWin::BFileEntered(const std::string& name) {
  std::error_code ec;
  if (name.empty() || !fs::is_regular_file(name, ec)) return;
  b_ = name;
  CompanionNames(b_, e_, s_, ion_, obs_, nav_, gnav_);
  Refill();
}

void TRINEXFileOptWin::OnBFileNameEditExit() { BFileEntered(S(BFileNameEdit)); }

void TRINEXFileOptWin::Browse(QLineEdit* edit, std::string& name, bool source, int filter,
                              const char* title, bool isBFile) {
  const QString start = StartDir(S(edit));
  const QString chosen =
      source ? dlg::Current().OpenFile(this, title, start, Filters(kSourceFilters, 5, filter))
             : dlg::Current().SaveFile(this, title, start, Filters(kDestFilters, 4, filter));
  if (chosen.isEmpty()) return;
  if (isBFile) {
    BFileEntered(chosen.toStdString());
    return;
  }
  name = chosen.toStdString();
  edit->setText(chosen);
}

void TRINEXFileOptWin::OnBFileBrowseBtnClick() {
  Browse(BFileNameEdit, b_, true, 0, "Select Source B-File", true);
}
void TRINEXFileOptWin::OnEFileBrowseBtnClick() {
  Browse(EFileNameEdit, e_, true, 1, "Select Source E-File", false);
}
void TRINEXFileOptWin::OnSFileBrowseBtnClick() {
  Browse(SFileNameEdit, s_, true, 2, "Select Source S-File", false);
}
void TRINEXFileOptWin::OnIFileBrowseBtnClick() {
  Browse(IFileNameEdit, ion_, true, 3, "Select Source Ion-File", false);
}
void TRINEXFileOptWin::OnDestObsBrowseBtnClick() {
  Browse(ObsFileEdit, obs_, false, 0, "Select Target RINEX Observation File", false);
}
void TRINEXFileOptWin::OnDestNavBrowseBtnClick() {
  Browse(NavFileEdit, nav_, false, 1, "Select Target RINEX Navigation File", false);
}
void TRINEXFileOptWin::OnDestNavGBrowseBtnClick() {
  Browse(NavGFileEdit, gnav_, false, 2, "Select Target RINEX GLONASS Nav. File", false);
}

void TRINEXFileOptWin::TakeEdits() {
  b_ = S(BFileNameEdit);
  e_ = S(EFileNameEdit);
  s_ = S(SFileNameEdit);
  ion_ = S(IFileNameEdit);
  obs_ = S(ObsFileEdit);
  nav_ = S(NavFileEdit);
  gnav_ = S(NavGFileEdit);
}

void TRINEXFileOptWin::OnOKBtnClick() {
  TakeEdits();
  struct Out {
    const std::string& name;
    const char* question;
    QLineEdit* edit;
  } outs[] = {{obs_, "%s\n\nOverwrite the existing RINEX Observation File?", ObsFileEdit},
              {nav_, "%s\n\nOverwrite the existing RINEX Navigation File?", NavFileEdit},
              {gnav_, "%s\n\nOverwrite the existing RINEX GLONASS Navigation File?", NavGFileEdit}};
  for (const Out& o : outs) {
    std::error_code ec;
    if (o.name.empty() || !fs::exists(o.name, ec)) continue;
    if (!dlg::AskYesNo(this, QString::asprintf(o.question, o.name.c_str()), "File Already Exists")) {
      o.edit->setFocus();
      return;
    }
  }
  ConverterJob& job = main_->Job();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = job.OpenObsNavFiles(b_, e_, gnav_, nav_, obs_, ion_, s_);
  QApplication::restoreOverrideCursor();
  if (!ok) return;
  main_->DisableMenus();
  job.FillObsHeaderFromSettings();
  AssembleObsHeader(job.obsHeader, job.bReader, job.navReader, job.site, job.ion);
  job.navHeader = RinexNavHeaderRec{};
  AddIonToNavHeader(job.navHeader, job.ion);
  for (int k = 0; k < 3; ++k) job.approxPos[k] = job.bReader.meanPosition[k];
  ShowHeaderEditor(*main_);
  handedOver_ = true;
  close();
}

void TRINEXFileOptWin::OnCancelBtnClick() { close(); }
