#include "converter/ui/Hdredwin.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>

#include "common/ui/Winutil.h"
#include "common/ui/Dialogs.h"
#include "converter/Cnvsetng.h"
#include "converter/ui/Forms.h"
#include "converter/ui/Mainform.h"
#include "platform/Numbers.h"

const char* const kOutputDataTypes[6] = {
    "L1 (L1 C/A Codephase tracking)",
    "L2C (L1 C/A Codephase and L2 Codeless)",
    "L1CP_L2P (L1 C/A, L1 P-Code, and L2 P-Code)",
    "CDPHASE (L1 C/A Codephase (no carrier))",
    "L1CP (L1 C/A and L1 P-Code)",
    "L1C_L2P (L1 C/A and L2 P-Code)",
};

void OutputTypesFor(int code, std::vector<int>& items, int& selected) {
  switch (code) {
    case 1: items = {1, 4}; break;
    case 2: items = {1, 2, 4}; break;
    case 3: items = {1, 3, 4, 5, 6}; break;
    case 4: items = {4}; break;
    case 5: items = {1, 4, 5}; break;
    case 6: items = {1, 4, 5, 6}; break;
    default: items = {1, 2, 3, 4, 5, 6}; selected = 3; return;
  }
  selected = code;
}

namespace {

QString F4(double v) { return QString::asprintf("%.4lf", v); }
std::string S(const QLineEdit* e) { return e->text().toStdString(); }
void Copy(char* dst, size_t n, const std::string& s) { std::snprintf(dst, n, "%s", s.c_str()); }

QLineEdit* Edit(QWidget* parent, int maxLen) {
  auto* e = new QLineEdit(parent);
  e->setMaxLength(maxLen);
  return e;
}

void StopBox(QWidget* w, const char* text, const char* caption) {
  dlg::Message(w, text, caption, dlg::Icon::Error);
}

}  // namespace

THeaderDataWin::THeaderDataWin(TMainfrm* main) : TMenuHoldDialog(nullptr), main_(main) {
  setWindowTitle("RINEX Header Data/Options");
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  auto* lay = new QVBoxLayout(this);
  auto* tabs = new QTabWidget(this);
  lay->addWidget(tabs);
  auto* header = new QWidget(tabs);
  auto* form = new QFormLayout(header);
  SiteNameEdit = Edit(header, 60);
  StaNumEdit = Edit(header, 20);
  ObserverEdit = Edit(header, 20);
  ObservAgencyEdit = Edit(header, 40);
  CreateAgencyEdit = Edit(header, 20);
  RcvrTypeEdit = Edit(header, 20);
  RcvrSNEdit = Edit(header, 20);
  AntTypeEdit = Edit(header, 20);
  AntSNEdit = Edit(header, 20);
  Comment0Edit = Edit(header, 60);
  Comment1Edit = Edit(header, 60);
  Comment2Edit = Edit(header, 60);
  form->addRow("Station Name:", SiteNameEdit);
  form->addRow("Station Number:", StaNumEdit);
  form->addRow("Observer's Name:", ObserverEdit);
  form->addRow("Observing Agency:", ObservAgencyEdit);
  form->addRow("Creating Agency:", CreateAgencyEdit);
  form->addRow("Receiver Type:", RcvrTypeEdit);
  form->addRow("Receiver Serial Number:", RcvrSNEdit);
  form->addRow("Antenna Type:", AntTypeEdit);
  form->addRow("Antenna Serial Number:", AntSNEdit);
  form->addRow("Comments:", Comment0Edit);
  form->addRow("", Comment1Edit);
  form->addRow("", Comment2Edit);
  auto* posRow = new QHBoxLayout;
  XEdit = Edit(header, 15);
  YEdit = Edit(header, 15);
  ZEdit = Edit(header, 15);
  PositionMenu = new QMenu(this);
  QAction* paste = PositionMenu->addAction("Special Paste (Full Position)");
  QAction* copy = PositionMenu->addAction("Special Copy (Full Position)");
  connect(paste, &QAction::triggered, this, [this] { OnSpecPosPasteMenuItemClick(); });
  connect(copy, &QAction::triggered, this, [this] { OnSpecialCopyFullPositionClick(); });
  for (QLineEdit* e : {XEdit, YEdit, ZEdit}) {
    e->setReadOnly(true);
    e->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(e, &QWidget::customContextMenuRequested, this,
            [this, e](const QPoint& p) { PositionMenu->popup(e->mapToGlobal(p)); });
    posRow->addWidget(e);
  }
  EditPositionButton = new QPushButton("Edit Position", header);
  posRow->addWidget(EditPositionButton);
  form->addRow("X, Y, Z:", posRow);
  auto* offs = new QGroupBox(" Antenna Offsets ", header);
  auto* og = new QFormLayout(offs);
  NorthOffsetEdit = Edit(offs, 8);
  EastOffsetEdit = Edit(offs, 8);
  AntSlantEdit = Edit(offs, 8);
  RadiusAntEdit = Edit(offs, 8);
  DeltaVertAntEdit = Edit(offs, 8);
  og->addRow("North:", NorthOffsetEdit);
  og->addRow("East:", EastOffsetEdit);
  og->addRow("Slant:", AntSlantEdit);
  og->addRow("Radius:", RadiusAntEdit);
  og->addRow("Delta Vertical:", DeltaVertAntEdit);
  form->addRow(offs);
  tabs->addTab(header, "&Header");

  auto* options = new QWidget(tabs);
  auto* ol = new QVBoxLayout(options);
  auto* typeBox = new QGroupBox(" Output Data Type ", options);
  auto* tl = new QVBoxLayout(typeBox);
  OutTypeComboBox = new QComboBox(typeBox);
  tl->addWidget(OutTypeComboBox);
  ol->addWidget(typeBox);
  auto* opt = new QGroupBox(" Optional Headers ", options);
  auto* optl = new QVBoxLayout(opt);
  EpochIntervalCheckBox = new QCheckBox("Output Epoch Interval Header", opt);
  SatListCheckBox = new QCheckBox("Output Satellite List and Number of Observations", opt);
  optl->addWidget(EpochIntervalCheckBox);
  optl->addWidget(SatListCheckBox);
  ol->addWidget(opt);
  auto* opts = new QGroupBox(" Options ", options);
  auto* opsl = new QVBoxLayout(opts);
  NewFmtCheckBox = new QCheckBox("Clock adjustments in Code and Carrier", opts);
  NewFmtCheckBox->setToolTip("Deselecting outputs KLBTORIN likle ms jumps");
  SmoothCodeCheckBox = new QCheckBox("Output Smoothed Codephase", opts);
  OutputSiteChangesCheckBox = new QCheckBox("Output Site Name Change Records", opts);
  OutputDopplerCheckBox = new QCheckBox("Output Doppler to Observation File", opts);
  OutputDopplerCheckBox->setToolTip("Deselection disables doppler output");
  for (QCheckBox* c : {NewFmtCheckBox, SmoothCodeCheckBox, OutputSiteChangesCheckBox,
                       OutputDopplerCheckBox})
    opsl->addWidget(c);
  ol->addWidget(opts);
  tabs->addTab(options, "&Options");

  AddOkCancelRow(this, lay, OKBtn, CancelBtn);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });
  connect(EditPositionButton, &QPushButton::clicked, this, [this] { OnEditPositionButtonClick(); });
  for (QLineEdit* e : {NorthOffsetEdit, EastOffsetEdit, AntSlantEdit, RadiusAntEdit, DeltaVertAntEdit})
    connect(e, &QLineEdit::editingFinished, this, [this] {
      if (QApplication::focusWidget() != CancelBtn) OnAntOffEditsExit();
    });
}

// The program is ending: the job goes with the main window.
THeaderDataWin::~THeaderDataWin() { DropHold(); }

void THeaderDataWin::OnOpening() {
  OnFormShow();
  main_->DisableMenus();
  HoldUntilEnd([this] { OnFormClose(); });
}

void THeaderDataWin::ShowPosition() {
  XEdit->setText(F4(pos[0]));
  YEdit->setText(F4(pos[1]));
  ZEdit->setText(F4(pos[2]));
}

void THeaderDataWin::OnFormShow() {
  if (!placed_) {
    placed_ = true;
    winutil::MoveFrameTo(this, QPoint(main_->geometry().left() + 10, main_->geometry().top() + 50));
  }
  accepted_ = false;
  ConverterJob& job = main_->Job();
  StaNumEdit->setText(QString::fromStdString(GetSiteNumber()));
  ObservAgencyEdit->setText(QString::fromStdString(GetObserverAgency()));
  CreateAgencyEdit->setText(QString::fromStdString(GetCreateAgency()));
  std::string c[3];
  GetComments(c);
  Comment0Edit->setText(QString::fromStdString(c[0]));
  Comment1Edit->setText(QString::fromStdString(c[1]));
  Comment2Edit->setText(QString::fromStdString(c[2]));
  char type[21];
  std::snprintf(type, sizeof type, "Kelbrun %s", job.bReader.header.receiverType);
  RcvrTypeEdit->setText(type);
  AntTypeEdit->setText(QString::fromStdString(GetAntType()));
  std::int32_t flag = 0;
  GetApproxPos(flag, pos[0], pos[1], pos[2]);
  useBFilePos = flag != 0;
  if (useBFilePos)
    for (int k = 0; k < 3; ++k) pos[k] = job.bReader.meanPosition[k];
  ShowPosition();
  if (job.site.valid) {
    offsets[0] = offsets[1] = offsets[2] = offsets[3] = 0;
    offsets[4] = job.site.heightBefore;
    SiteNameEdit->setText(job.obsHeader.markerName);
    ObserverEdit->setText(job.obsHeader.observer);
    RcvrSNEdit->setText(job.obsHeader.receiverNumber);
    AntSNEdit->setText(job.obsHeader.antennaNumber);
  } else {
    GetAntOffsets(offsets[0], offsets[1], offsets[2], offsets[3], offsets[4]);
    SiteNameEdit->setText(QString::fromStdString(GetSiteName()));
    ObserverEdit->setText(QString::fromStdString(GetObserver()));
    RcvrSNEdit->setText(QString::fromStdString(GetRcvrSerNum()));
    AntSNEdit->setText(QString::fromStdString(GetAntSerNum()));
  }
  QLineEdit* edits[5] = {NorthOffsetEdit, EastOffsetEdit, AntSlantEdit, RadiusAntEdit, DeltaVertAntEdit};
  for (int i = 0; i < 5; ++i) edits[i]->setText(F4(offsets[i]));
  EpochIntervalCheckBox->setChecked(GetWriteEpInt());
  SatListCheckBox->setChecked(GetWriteSats());
  NewFmtCheckBox->setChecked(GetMsObsHandling());
  SmoothCodeCheckBox->setChecked(GetSmoothCode());
  OutputSiteChangesCheckBox->setChecked(GetWriteSiteChngs());
  OutputDopplerCheckBox->setChecked(GetAllowDoplr());
  job.clockAdjustment = GetMsObsHandling();
  job.smoothedCodes = GetSmoothCode();
  job.siteEvents = GetWriteSiteChngs();
  job.doppler = GetAllowDoplr();
  OutTypeComboBox->clear();
  std::vector<int> items;
  int selected = 3;
  OutputTypesFor(job.bReader.header.obsConfig, items, selected);
  for (int n : items) {
    OutTypeComboBox->addItem(kOutputDataTypes[n - 1]);
    if (n == selected) OutTypeComboBox->setCurrentIndex(OutTypeComboBox->count() - 1);
  }
}

void THeaderDataWin::OnFormClose() {
  if (accepted_) return;  // the progress window has the job and the menus now
  main_->CloseJobFiles();
  main_->EnableMenus();
}

void THeaderDataWin::OnAntOffEditsExit() { ValidateAntennaOffsets(); }

bool THeaderDataWin::ValidateAntennaOffsets() {
  const char* caption = "Data Entry Error";
  double v[5];
  struct Check {
    QLineEdit* edit;
    bool nonNegative;
    const char* text;
  } checks[5] = {
      {NorthOffsetEdit, false, "Erroneous data entry for North Antenna Offset."},
      {EastOffsetEdit, false, "Erroneous data entry for East Antenna Offset."},
      {AntSlantEdit, true, "Erroneous data entry for Antenna Height Slant Measurement."},
      {RadiusAntEdit, true, "Erroneous data entry for Antenna Height Radius Measurement."},
      {DeltaVertAntEdit, false, "Erroneous data entry for Antenna Height Delta Vertical Measurement."},
  };
  for (int i = 0; i < 5; ++i) {
    auto value = plat::ParseDouble(S(checks[i].edit));
    if (!value || (checks[i].nonNegative && *value < 0)) {
      StopBox(this, checks[i].text, caption);
      checks[i].edit->setFocus();
      return false;
    }
    v[i] = *value;
  }
  if (std::fabs(v[3]) > 1e-9 && !(v[3] < v[2])) {
    StopBox(this,
            "Erroneous data entry for Antenna Height Measurements.\nSlant measurement must be "
            "larger than radius.",
            caption);
    (std::fabs(v[2]) >= 1e-9 ? RadiusAntEdit : AntSlantEdit)->setFocus();
    return false;
  }
  QLineEdit* edits[5] = {NorthOffsetEdit, EastOffsetEdit, AntSlantEdit, RadiusAntEdit, DeltaVertAntEdit};
  for (int i = 0; i < 5; ++i) {
    offsets[i] = v[i];
    edits[i]->setText(F4(v[i]));
  }
  return true;
}

void THeaderDataWin::OKBtnClick() {
  if (!ValidateAntennaOffsets()) return;
  ConverterJob& job = main_->Job();
  const std::string rcvr = job.bReader.header.receiverType;
  if ((rcvr == "N55" || rcvr == "TW31" || rcvr == "TW-XXXI") && !NewFmtCheckBox->isChecked()) {
    if (dlg::Message(this,
                     "\"Clock adjustments to Code and Carrier\" should be checked\nwhen outputting "
                     "RINEX data from GLONASS Satellites.\n\nWould you like to continue without "
                     "changing the parameter?\n\n",
                     "WARNING: Non-GLONASS option selected.", dlg::Icon::Warning,
                     dlg::Buttons::YesNo) != dlg::Answer::Yes)
      return;
  }
  SetSiteName(S(SiteNameEdit));
  SetSiteNumber(S(StaNumEdit));
  SetObserverAgency(S(ObservAgencyEdit));
  SetCreateAgency(S(CreateAgencyEdit));
  SetComments(S(Comment0Edit), S(Comment1Edit), S(Comment2Edit));
  SetRcvrType(S(RcvrTypeEdit));
  SetAntType(S(AntTypeEdit));
  SetApproxPos(useBFilePos ? 1 : 0, pos[0], pos[1], pos[2]);
  if (!job.site.valid) {
    SetRcvrSerNum(S(RcvrSNEdit));
    SetAntSerNum(S(AntSNEdit));
    SetObserver(S(ObserverEdit));
    SetAntOffsets(offsets[0], offsets[1], offsets[2], offsets[3], offsets[4]);
  }
  SetWriteEpInt(EpochIntervalCheckBox->isChecked());
  SetWriteSats(SatListCheckBox->isChecked());
  SetMsObsHandling(NewFmtCheckBox->isChecked());
  SetSmoothCode(SmoothCodeCheckBox->isChecked());
  SetWriteSiteChngs(OutputSiteChangesCheckBox->isChecked());
  SetAllowDoplr(OutputDopplerCheckBox->isChecked());
  job.clockAdjustment = NewFmtCheckBox->isChecked();
  job.smoothedCodes = SmoothCodeCheckBox->isChecked();
  job.siteEvents = OutputSiteChangesCheckBox->isChecked();
  job.doppler = OutputDopplerCheckBox->isChecked();
  CopyToObsHeader();
  CopyToNavHeader();
  main_->CreateWriteWindow();
  accepted_ = true;
  close();
}

void THeaderDataWin::CopyToObsHeader() {
  ConverterJob& job = main_->Job();
  RinexObsHeaderRec& h = job.obsHeader;
  Copy(h.markerName, sizeof h.markerName, S(SiteNameEdit));
  h.markerNumberPresent = 1;
  Copy(h.markerNumber, sizeof h.markerNumber, S(StaNumEdit));
  Copy(h.runBy, sizeof h.runBy, S(CreateAgencyEdit));
  Copy(h.observer, sizeof h.observer, S(ObserverEdit));
  Copy(h.agency, sizeof h.agency, S(ObservAgencyEdit));
  h.commentCount = 0;
  for (QLineEdit* e : {Comment0Edit, Comment1Edit, Comment2Edit})
    if (!e->text().isEmpty()) Copy(h.comments[h.commentCount++], 61, S(e));
  Copy(h.receiverType, sizeof h.receiverType, S(RcvrTypeEdit));
  Copy(h.receiverNumber, sizeof h.receiverNumber, S(RcvrSNEdit));
  Copy(h.antennaType, sizeof h.antennaType, S(AntTypeEdit));
  Copy(h.antennaNumber, sizeof h.antennaNumber, S(AntSNEdit));
  for (int k = 0; k < 3; ++k) job.approxPos[k] = h.approxPos[k] = pos[k];
  for (int k = 0; k < 5; ++k) job.antOffsets[k] = offsets[k];
  h.antNorth = offsets[0];
  h.antEast = offsets[1];
  h.slantHeight = offsets[2];
  h.antRadius = offsets[3];
  h.antHeight = offsets[4];
  h.intervalPresent = EpochIntervalCheckBox->isChecked();
  job.writeSatCounts = SatListCheckBox->isChecked();
  h.satCountsPresent = job.writeSatCounts;
  int number = 3;
  for (int i = 0; i < 6; ++i)
    if (OutTypeComboBox->currentText() == kOutputDataTypes[i]) number = i + 1;
  SelectObservationTypes(h, number, !OutputDopplerCheckBox->isChecked());
}

void THeaderDataWin::CopyToNavHeader() {
  RinexNavHeaderRec& h = main_->Job().navHeader;
  Copy(h.runBy, sizeof h.runBy, S(CreateAgencyEdit));
  h.commentCount = 0;
  for (QLineEdit* e : {Comment0Edit, Comment1Edit, Comment2Edit})
    if (!e->text().isEmpty()) Copy(h.comments[h.commentCount++], 61, S(e));
}

void THeaderDataWin::OnCancelBtnClick() { close(); }  // the end discards the job

// The dialog takes this window's input while it shows.
void THeaderDataWin::OnEditPositionButtonClick() { ShowSitePosition(*main_); }

void THeaderDataWin::OnSpecPosPasteMenuItemClick() {
  cSpecialPaste& sp = main_->SpecialPaste();
  double x = 0, y = 0, z = 0;
  if (sp.ParseClipboard() && sp.GetECEFPosition(x, y, z)) {
    pos[0] = x;
    pos[1] = y;
    pos[2] = z;
    ShowPosition();
    return;
  }
  StopBox(this, "The Clipboard does not have recognized coordinates...\nAborted Paste Operation.",
          "ERROR: Special Paste Error.");
}

void THeaderDataWin::OnSpecialCopyFullPositionClick() {
  if (!main_->SpecialPaste().CopyFullPosition(pos[0], pos[1], pos[2]))
    StopBox(this, "Clipboard write operation failed...  Aborted\nclipboard copy task.",
            "ERROR: Clipboard Write Error.");
}
