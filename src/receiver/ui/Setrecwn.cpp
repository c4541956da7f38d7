#include "receiver/ui/Setrecwn.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "manager/Mgrutil.h"

namespace {

QLineEdit* Edit(QWidget* parent, int maxLen, const char* hint) {
  auto* e = new QLineEdit(parent);
  e->setMaxLength(maxLen);
  e->setToolTip(hint);
  return e;
}

QCheckBox* Check(QWidget* parent, const char* caption, const char* hint) {
  auto* c = new QCheckBox(caption, parent);
  c->setToolTip(hint);
  return c;
}

QString Decimals(double v) { return QString::fromStdString(FormatMinimalDecimals(v, 1)); }

}  // namespace

TSetRecParamWin::TSetRecParamWin(QWidget* parent)
    : TSettingsDlg("Recording Controls", rec_, parent) {
  setObjectName("TSetRecParamWin");
  PositonGroupBox = new QGroupBox(" Data Collection Parameters ", this);
  auto* g = new QGridLayout(PositonGroupBox);
  DataTypeLabel = new QLabel("Data Type:", PositonGroupBox);
  DataTypeComboBox = new QComboBox(PositonGroupBox);
  DataTypeComboBox->setToolTip("Data Type (or Data Mode)");
  RecIntLabel = new QLabel("Epoch Interval:", PositonGroupBox);
  RecIntEdit = Edit(PositonGroupBox, 8, "Epoch recording interval (seconds)");
  DOILabel = new QLabel("COMM Output Interval:", PositonGroupBox);
  DOIEdit = Edit(PositonGroupBox, 8, "Comm Port Output Epoch Interval (seconds), also known as DOI");
  ElMaskLabel = new QLabel("Elevation Mask:", PositonGroupBox);
  ElMaskEdit = Edit(PositonGroupBox, 3, "(degrees) Elevation Cut-off for position and collection");
  MinSvLabel = new QLabel("Min. Num. SVs:", PositonGroupBox);
  MinSvEdit = Edit(PositonGroupBox, 2, "Minimum number of SVs for recording");
  ModeSwitchLabel = new QLabel("W-Mode Switch:", PositonGroupBox);
  ModeSwitchComboBox = new QComboBox(PositonGroupBox);
  ModeSwitchComboBox->addItems({"W-Mode Off", "W-Mode On", "Auto Switch"});
  ModeSwitchComboBox->setToolTip("Desired Tracking Mode");
  ModeSwitchLabel->hide();
  ModeSwitchComboBox->hide();
  RecordCheckBox = Check(PositonGroupBox, "Record data", "Select to record data in receiver");
  RingModeCheckBox = Check(PositonGroupBox, "Ring File Storage Mode",
                           "Check to select ring file storage mode");
  UnHlthSVsCheckBox = Check(PositonGroupBox, "Use unhealthy sats in pos. computation",
                            "Check to use unhealthy satellites");
  SaveUsrParmsCheckBox = Check(PositonGroupBox, "Save user parameters ",
                               "Select to store parameters for next power-up");
  SessProgPanel = new QLabel("Session Programming is Active", PositonGroupBox);
  SessProgPanel->setAlignment(Qt::AlignCenter);
  SessProgPanel->setAutoFillBackground(true);
  SessProgPanel->setFrameShape(QFrame::Panel);
  SessProgPanel->setStyleSheet("color: red; font-weight: bold;");
  SessProgPanel->hide();
  int r = 0;
  for (auto [l, w] : {std::pair<QWidget*, QWidget*>{DataTypeLabel, DataTypeComboBox},
                      {RecIntLabel, RecIntEdit},
                      {DOILabel, DOIEdit},
                      {ElMaskLabel, ElMaskEdit},
                      {MinSvLabel, MinSvEdit}}) {
    g->addWidget(l, r, 0);
    g->addWidget(w, r, 1);
    ++r;
  }
  g->addWidget(SessProgPanel, 0, 0, 5, 2);  // over the interval rows
  for (QCheckBox* c : {RecordCheckBox, RingModeCheckBox, UnHlthSVsCheckBox, SaveUsrParmsCheckBox})
    g->addWidget(c, r++, 0, 1, 2);
  Body()->addWidget(PositonGroupBox);

  AddCheckedEdit(RecIntEdit, [this] { return OnRecIntEditExit(); });
  AddCheckedEdit(DOIEdit, [this] { return OnDOIEditExit(); });
  AddCheckedEdit(ElMaskEdit, [this] { return OnElMaskEditExit(); });
  AddCheckedEdit(MinSvEdit, [this] { return OnMinSvEditExit(); });
  connect(DataTypeComboBox, &QComboBox::currentIndexChanged, this,
          &TSetRecParamWin::OnDataTypeComboBoxChange);
  connect(ModeSwitchComboBox, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!rec_.Updating()) rec_.current.wModeSwitch = i;
  });
  auto flag = [this](QCheckBox* c, bool RecordingSettingsRec::*field) {
    connect(c, &QCheckBox::clicked, this, [this, c, field] {
      if (!rec_.Updating()) rec_.current.*field = c->isChecked();
    });
  };
  flag(RecordCheckBox, &RecordingSettingsRec::record);
  flag(RingModeCheckBox, &RecordingSettingsRec::ringFile);
  flag(UnHlthSVsCheckBox, &RecordingSettingsRec::unhealthy);
  flag(SaveUsrParmsCheckBox, &RecordingSettingsRec::save);
}

void TSetRecParamWin::ShowSettings() {
  const bool was = rec_.Updating();
  rec_.SetUpdating(true);
  RecordingSettingsRec& c = rec_.current;
  const bool mode7 = C_RecordingSession::Mode7Offered();
  const QStringList items = mode7 ? QStringList{"Mode 0", "Mode 7 (UNsmoothed)", "Mode 7 (Smoothed)"}
                                  : QStringList{"Mode 0", "Mode 2", "Mode 4"};
  if (DataTypeComboBox->count() != 3 || DataTypeComboBox->itemText(1) != items[1]) {
    DataTypeComboBox->clear();
    DataTypeComboBox->addItems(items);
  }
  DataTypeComboBox->setCurrentIndex(rec_.DataTypeItem());
  c.recordInterval = RoundRecordingInterval(c.recordInterval);
  RecIntEdit->setText(Decimals(c.recordInterval));
  if (rec_.outputAvailable) {
    c.outputInterval = RoundRecordingInterval(c.outputInterval);
    DOIEdit->setText(Decimals(c.outputInterval));
  } else {
    DOIEdit->setText("UNSP");
  }
  ElMaskEdit->setText(QString::number(c.elevationMask));
  MinSvEdit->setText(QString::number(c.minSats));
  ModeSwitchComboBox->setCurrentIndex(c.wModeSwitch >= 0 && c.wModeSwitch <= 2 ? c.wModeSwitch : 2);
  RecordCheckBox->setChecked(c.record);
  RingModeCheckBox->setChecked(c.ringFile);
  UnHlthSVsCheckBox->setChecked(c.unhealthy);
  SaveUsrParmsCheckBox->setChecked(c.save);
  UpdateSessionControls();
  rec_.SetUpdating(was);
}

void TSetRecParamWin::UpdateSessionControls() {
  const bool session = rec_.SessionActive();
  SessProgPanel->setVisible(session);
  if (session) SessProgPanel->raise();
  else SessProgPanel->lower();
  const bool on = !session && rec_.ControlsEnabled();
  for (QWidget* w : std::initializer_list<QWidget*>{DataTypeLabel, DataTypeComboBox, RecIntLabel,
                                                    RecIntEdit, ElMaskLabel, ElMaskEdit,
                                                    MinSvLabel, MinSvEdit})
    w->setEnabled(on);
  DOILabel->setEnabled(on && rec_.outputAvailable);
  DOIEdit->setEnabled(on && rec_.outputAvailable);
}

void TSetRecParamWin::SetControlsEnabled(bool on) {
  SendBtn->setEnabled(on);
  CancelBtn->setEnabled(on);
  for (QCheckBox* c : {RecordCheckBox, RingModeCheckBox, UnHlthSVsCheckBox, SaveUsrParmsCheckBox})
    c->setEnabled(on);
  ModeSwitchComboBox->setEnabled(false);
  ModeSwitchComboBox->hide();
  ModeSwitchLabel->hide();
  if (on) {
    // The session flag decides the interval rows once the read is in.
    UpdateSessionControls();
    return;
  }
  for (QWidget* w : std::initializer_list<QWidget*>{DataTypeLabel, DataTypeComboBox, RecIntLabel,
                                                    RecIntEdit, DOILabel, DOIEdit, ElMaskLabel,
                                                    ElMaskEdit, MinSvLabel, MinSvEdit})
    w->setEnabled(false);
}

void TSetRecParamWin::OnDataTypeComboBoxChange() {
  if (rec_.Updating()) return;
  rec_.SetDataTypeItem(DataTypeComboBox->currentIndex());
}

bool TSetRecParamWin::IntervalExit(QLineEdit* edit, double& value) {
  double v = 0;
  std::string shown;
  if (!CheckRecordingInterval(edit->text().toStdString(), v, shown)) {
    EntryError(C_RecordingSession::kIntervalError);
    return false;
  }
  value = v;
  edit->setText(QString::fromStdString(shown));
  return true;
}

bool TSetRecParamWin::OnRecIntEditExit() { return IntervalExit(RecIntEdit, rec_.current.recordInterval); }

bool TSetRecParamWin::OnDOIEditExit() {
  if (!rec_.outputAvailable) return true;  // "UNSP", disabled
  return IntervalExit(DOIEdit, rec_.current.outputInterval);
}

bool TSetRecParamWin::OnElMaskEditExit() {
  int v = 0;
  if (!CheckElevationMask(ElMaskEdit->text().toStdString(), v)) {
    EntryError(C_RecordingSession::kMaskError);
    return false;
  }
  rec_.current.elevationMask = v;
  ElMaskEdit->setText(QString::number(v));
  return true;
}

bool TSetRecParamWin::OnMinSvEditExit() {
  int v = 0;
  if (!CheckMinSats(MinSvEdit->text().toStdString(), v)) {
    EntryError(C_RecordingSession::kMinSvError);
    return false;
  }
  rec_.current.minSats = v;
  MinSvEdit->setText(QString::number(v));
  return true;
}
