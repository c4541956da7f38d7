#include "converter/ui/Mhdedwin.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdio>

#include "common/ui/Winutil.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Snsrposw.h"
#include "converter/Cnvsetng.h"
#include "converter/ui/Forms.h"
#include "converter/ui/Mainform.h"
#include "platform/Numbers.h"

namespace {
std::string S(const QLineEdit* e) { return e->text().toStdString(); }
QLineEdit* Edit(QWidget* p, int n) {
  auto* e = new QLineEdit(p);
  e->setMaxLength(n);
  return e;
}
}  // namespace

TMetHeadWin::TMetHeadWin(TMainfrm* main) : TMenuHoldDialog(nullptr), main_(main) {
  setWindowTitle("RINEX Meteorological Header Data");
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  // Station fields beside the sensor pages: the window stays low enough to open inside
  // the main window.
  auto* lay = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  auto* form = new QFormLayout;
  SiteNameEdit = Edit(this, 60);
  StaNumEdit = Edit(this, 20);
  CreateAgencyEdit = Edit(this, 20);
  Comment0Edit = Edit(this, 60);
  Comment1Edit = Edit(this, 60);
  Comment2Edit = Edit(this, 60);
  for (QLineEdit* e : {SiteNameEdit, Comment0Edit, Comment1Edit, Comment2Edit})
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(40, 'M')) / 2);
  form->addRow("Station Name:", SiteNameEdit);
  form->addRow("Station Number:", StaNumEdit);
  form->addRow("Creating Agency:", CreateAgencyEdit);
  form->addRow("Comments:", Comment0Edit);
  form->addRow("", Comment1Edit);
  form->addRow("", Comment2Edit);
  columns->addLayout(form);
  auto* group = new QGroupBox(" Sensor Information ", this);
  auto* gl = new QVBoxLayout(group);
  SensorNotebook = new QTabWidget(group);
  // No scroll buttons: the notebook is made wide enough for all three page tabs.
  SensorNotebook->setUsesScrollButtons(false);
  SensorNotebook->tabBar()->setElideMode(Qt::ElideNone);
  gl->addWidget(SensorNotebook);
  columns->addWidget(group, 1);
  lay->addLayout(columns);
  PopupMenu = new QMenu(this);
  connect(PopupMenu->addAction("Special Paste (Full Position)"), &QAction::triggered, this,
          [this] { OnSpecPosPasteMenuItemClick(); });
  connect(PopupMenu->addAction("Special Copy (Full Position)"), &QAction::triggered, this,
          [this] { OnSpecialCopyFullPositionClick(); });
  const char* pages[3] = {"&Pressure", "&Temperature", "&Humidity"};
  const char* accHints[3] = {"(mbar) Sensor Accuracy", "(C) Sensor Accuracy", "(%) Sensor Accuracy"};
  for (int k = 0; k < 3; ++k) {
    auto* page = new QWidget(SensorNotebook);
    auto* g = new QGridLayout(page);
    ModelEdit[k] = Edit(page, 20);
    ModelEdit[k]->setToolTip("Model/Manufacturer");
    TypeEdit[k] = Edit(page, 20);
    TypeEdit[k]->setToolTip("Sensor Type");
    AccEdit[k] = Edit(page, 8);
    AccEdit[k]->setToolTip(accHints[k]);
    g->addWidget(new QLabel("Model:", page), 0, 0);
    g->addWidget(ModelEdit[k], 0, 1);
    g->addWidget(new QLabel("Type:", page), 1, 0);
    g->addWidget(TypeEdit[k], 1, 1);
    g->addWidget(new QLabel("Accuracy:", page), 2, 0);
    g->addWidget(AccEdit[k], 2, 1);
    PosLabel[k][0] = new QLabel("Sensor Position", page);
    g->addWidget(PosLabel[k][0], 3, 0);
    const char* axes[3] = {"X", "Y", "Z"};
    for (int a = 0; a < 3; ++a) {
      PosLabel[k][a + 1] = new QLabel(axes[a], page);
      PosEdit[k][a] = new QLineEdit(page);
      PosEdit[k][a]->setReadOnly(true);
      PosEdit[k][a]->setContextMenuPolicy(Qt::CustomContextMenu);
      QLineEdit* e = PosEdit[k][a];
      connect(e, &QWidget::customContextMenuRequested, this,
              [this, e](const QPoint& p) { PopupMenu->popup(e->mapToGlobal(p)); });
      g->addWidget(PosLabel[k][a + 1], 4 + a, 0);
      g->addWidget(PosEdit[k][a], 4 + a, 1);
    }
    PosButton[k] = new QPushButton("Edit Position", page);
    g->addWidget(PosButton[k], 7, 1);
    if (k == 1) {
      TempUsePressPosChkBox = new QCheckBox("Use pressure sensor position", page);
      g->addWidget(TempUsePressPosChkBox, 8, 0, 1, 2);
    } else if (k == 2) {
      HumidUsePressPosChkBox = new QCheckBox("Use pressure sensor position", page);
      g->addWidget(HumidUsePressPosChkBox, 8, 0, 1, 2);
    }
    SensorNotebook->addTab(page, pages[k]);
  }
  AddOkCancelRow(this, lay, OKBtn, CancelBtn);
  auto accExit = [this](QLineEdit* e, bool (TMetHeadWin::*h)()) {
    connect(e, &QLineEdit::editingFinished, this, [this, h] {
      if (QApplication::focusWidget() != CancelBtn) (this->*h)();
    });
  };
  accExit(AccEdit[0], &TMetHeadWin::OnPressAccEditExit);
  accExit(AccEdit[1], &TMetHeadWin::OnTempAccEditExit);
  accExit(AccEdit[2], &TMetHeadWin::OnHumidAccEditExit);
  connect(PosButton[0], &QPushButton::clicked, this, [this] { OnPressPosButtonClick(); });
  connect(PosButton[1], &QPushButton::clicked, this, [this] { OnTempPosButtonClick(); });
  connect(PosButton[2], &QPushButton::clicked, this, [this] { OnHumidPosButtonClick(); });
  connect(TempUsePressPosChkBox, &QCheckBox::clicked, this, [this] { OnTempUsePressPosChkBoxClick(); });
  connect(HumidUsePressPosChkBox, &QCheckBox::clicked, this, [this] { OnHumidUsePressPosChkBoxClick(); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OnOKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });
}

// The program is ending: the job goes with the main window.
TMetHeadWin::~TMetHeadWin() { DropHold(); }

void TMetHeadWin::OnOpening() {
  OnFormShow();
  main_->DisableMenus();
  HoldUntilEnd([this] { OnFormClose(); });
}

void TMetHeadWin::OnFormShow() {
  if (!placed_) {
    placed_ = true;
    winutil::MoveFrameTo(this, QPoint(main_->geometry().left() + 10, main_->geometry().top() + 50));
  }
  accepted_ = false;
  SiteNameEdit->setText(QString::fromStdString(GetSiteName()));
  StaNumEdit->setText(QString::fromStdString(GetSiteNumber()));
  CreateAgencyEdit->setText(QString::fromStdString(GetCreateAgency()));
  std::string c[3];
  GetMetComments(c);
  Comment0Edit->setText(QString::fromStdString(c[0]));
  Comment1Edit->setText(QString::fromStdString(c[1]));
  Comment2Edit->setText(QString::fromStdString(c[2]));
  ModelEdit[0]->setText(QString::fromStdString(GetMetPressMod()));
  TypeEdit[0]->setText(QString::fromStdString(GetMetPressTyp()));
  accuracy[0] = GetMetPressAcc();
  GetMetPressPos(pos[0][0], pos[0][1], pos[0][2]);
  ModelEdit[1]->setText(QString::fromStdString(GetMetTempMod()));
  TypeEdit[1]->setText(QString::fromStdString(GetMetTempTyp()));
  accuracy[1] = GetMetTempAcc();
  std::int32_t flag = 0;
  GetMetTempPos(flag, pos[1][0], pos[1][1], pos[1][2]);
  TempUsePressPosChkBox->setChecked(flag != 0);
  ModelEdit[2]->setText(QString::fromStdString(GetMetHumidMod()));
  TypeEdit[2]->setText(QString::fromStdString(GetMetHumidTyp()));
  accuracy[2] = GetMetHumidAcc();
  GetMetHumidPos(flag, pos[2][0], pos[2][1], pos[2][2]);
  HumidUsePressPosChkBox->setChecked(flag != 0);
  for (int k = 0; k < 3; ++k) AccEdit[k]->setText(QString::asprintf("%.1lf", accuracy[k]));
  ShowSensorPositions();
}

void TMetHeadWin::ShowSensorPositions() {
  const bool usePress[3] = {false, TempUsePressPosChkBox->isChecked(),
                            HumidUsePressPosChkBox->isChecked()};
  for (int k = 0; k < 3; ++k) {
    const double* p = usePress[k] ? pos[0] : pos[k];
    for (int a = 0; a < 3; ++a) PosEdit[k][a]->setText(QString::asprintf("%.4lf", p[a]));
    for (QLabel* l : PosLabel[k]) l->setEnabled(!usePress[k]);
    PosButton[k]->setEnabled(!usePress[k]);
  }
}

void TMetHeadWin::OnFormClose() {
  if (accepted_) return;  // the progress window has the job and the menus now
  main_->CloseJobFiles();
  main_->EnableMenus();
}

bool TMetHeadWin::AccExit(int k, const char* text) {
  auto v = plat::ParseDouble(S(AccEdit[k]));
  if (!v || *v < 0) {
    dlg::Message(this, text, "Data Entry Error", dlg::Icon::Error);
    AccEdit[k]->setFocus();
    return false;
  }
  accuracy[k] = *v;
  return true;
}

bool TMetHeadWin::OnPressAccEditExit() {
  return AccExit(0, "Illegal value entered for the pressure sensor\naccuracy.");
}
bool TMetHeadWin::OnTempAccEditExit() {
  return AccExit(1, "Illegal value entered for the Temperature\nsensor accuracy.");
}
bool TMetHeadWin::OnHumidAccEditExit() {
  return AccExit(2, "Illegal value entered for the Humidure sensor\naccuracy.");
}

void TMetHeadWin::EditPosition(int k, const char* caption) {
  TSensorPosWin* w = main_->SensorPosition();
  if (!w) return;
  setEnabled(false);
  w->SetHost(this, [this] { ShowSensorPositions(); });
  w->OpenForPosition(caption, pos[k][0], pos[k][1], pos[k][2], PosEdit[k][0], PosEdit[k][1],
                     PosEdit[k][2]);
  w->show();
}

void TMetHeadWin::OnPressPosButtonClick() { EditPosition(0, "Pressure Sensor Position"); }
void TMetHeadWin::OnTempPosButtonClick() { EditPosition(1, "Temperature Sensor Position"); }
void TMetHeadWin::OnHumidPosButtonClick() { EditPosition(2, "Humidity Sensor Position"); }
void TMetHeadWin::OnTempUsePressPosChkBoxClick() { ShowSensorPositions(); }
void TMetHeadWin::OnHumidUsePressPosChkBoxClick() { ShowSensorPositions(); }

void TMetHeadWin::OnSpecPosPasteMenuItemClick() {
  const int k = SensorNotebook->currentIndex();
  cSpecialPaste& sp = main_->SpecialPaste();
  double x = 0, y = 0, z = 0;
  if (k >= 0 && k < 3 && sp.ParseClipboard() && sp.GetECEFPosition(x, y, z)) {
    pos[k][0] = x;
    pos[k][1] = y;
    pos[k][2] = z;
    ShowSensorPositions();
    return;
  }
  dlg::Message(this, "The Clipboard does not have recognized coordinates...\nAborted Paste Operation.",
               "ERROR: Special Paste Error.", dlg::Icon::Error);
}

void TMetHeadWin::OnSpecialCopyFullPositionClick() {
  const int k = std::max(0, SensorNotebook->currentIndex());
  if (!main_->SpecialPaste().CopyFullPosition(pos[k][0], pos[k][1], pos[k][2]))
    dlg::Message(this, "Clipboard write operation failed...  Aborted\nclipboard copy task.",
                 "ERROR: Clipboard Write Error.", dlg::Icon::Error);
}

void TMetHeadWin::OnOKBtnClick() {
  SetSiteName(S(SiteNameEdit));
  SetSiteNumber(S(StaNumEdit));
  SetCreateAgency(S(CreateAgencyEdit));
  SetMetComments(S(Comment0Edit), S(Comment1Edit), S(Comment2Edit));
  SetMetPressMod(S(ModelEdit[0]));
  SetMetPressTyp(S(TypeEdit[0]));
  SetMetPressAcc(accuracy[0]);
  SetMetPressPos(pos[0][0], pos[0][1], pos[0][2]);
  SetMetTempMod(S(ModelEdit[1]));
  SetMetTempTyp(S(TypeEdit[1]));
  SetMetTempAcc(accuracy[1]);
  SetMetTempPos(TempUsePressPosChkBox->isChecked(), pos[1][0], pos[1][1], pos[1][2]);
  SetMetHumidMod(S(ModelEdit[2]));
  SetMetHumidTyp(S(TypeEdit[2]));
  SetMetHumidAcc(accuracy[2]);
  SetMetHumidPos(HumidUsePressPosChkBox->isChecked(), pos[2][0], pos[2][1], pos[2][2]);
  CopyToMetHeader();
  main_->CreateWriteWindow();
  accepted_ = true;
  close();
}

void TMetHeadWin::CopyToMetHeader() {
  ConverterJob& job = main_->Job();
  job.FillMetHeaderFromSettings();
  job.metUtcToGps = GetMetUtc2Gps();
}

void TMetHeadWin::OnCancelBtnClick() { close(); }  // the end discards the job
