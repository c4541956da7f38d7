// The meteorological page of the RINEX site table window: met header comments and the
// pressure, temperature and humidity sensors.
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/Snsrposm.h"
#include "common/Utility.h"
#include "common/ui/Rxtblcfw.h"
#include "platform/Numbers.h"

namespace {

QString Latin(const char* s) { return QString::fromLatin1(s); }

// Where one sensor keeps its values in a header record.
struct SensorFields {
  char* model;
  std::size_t modelSize;
  char* type;
  std::size_t typeSize;
  double& accuracy;
  std::int32_t& useOther;  // MET_USE_OBS_POS, or MET_*_POS_AT_PRES
  double& x;
  double& y;
  double& z;
  const char* wording;     // in the accuracy message
  const char* caption;     // of the position window
};

SensorFields FieldsOf(RinexHeaderRec& r, int sensor) {
  switch (sensor) {
    case 0:
      return {r.MetPressMod, sizeof r.MetPressMod, r.MetPressTyp, sizeof r.MetPressTyp,
              r.MetPressAcc, r.MetUseObsPos, r.MetPressPosX, r.MetPressPosY, r.MetPressPosZ,
              "pressure sensor", "Pressure Sensor Position"};
    case 1:
      return {r.MetTempMod, sizeof r.MetTempMod, r.MetTempTyp, sizeof r.MetTempTyp,
              r.MetTempAcc, r.MetTempPosAtPres, r.MetTempPosX, r.MetTempPosY, r.MetTempPosZ,
              "temperature sensor", "Temperature Sensor Position"};
    default:
      return {r.MetHumidMod, sizeof r.MetHumidMod, r.MetHumidTyp, sizeof r.MetHumidTyp,
              r.MetHumidAcc, r.MetHumidPosAtPres, r.MetHumidPosX, r.MetHumidPosY,
              r.MetHumidPosZ, "humidity sensor", "Humidity Sensor Position"};
  }
}
}  // namespace

void TRinexTblCfgWin::BuildMetPage() {
  auto* v = new QVBoxLayout(RxMetHeadTabSheet);
  auto* g = new QGroupBox(QStringLiteral(" RINEX Meteorological File Header Data "), RxMetHeadTabSheet);
  g->installEventFilter(this);
  g->setMouseTracking(true);
  auto* gv = new QVBoxLayout(g);
  gv->setSpacing(3);
  gv->setContentsMargins(6, 4, 6, 4);
  MetCommentsLabel = new QLabel(QStringLiteral("Comments:"), g);
  MetCommentsLabel->setObjectName(QStringLiteral("MetCommentsLabel"));
  gv->addWidget(MetCommentsLabel);
  const char* hint = "Enter a string comment (if desired) for the meteorological file header";
  MetCommentEdit0 = AddEdit("MetCommentEdit0", 60, hint, true, [this] { return OnMetCommentEdit0Exit(); });
  MetCommentEdit1 = AddEdit("MetCommentEdit1", 60, hint, true, [this] { return OnMetCommentEdit1Exit(); });
  MetCommentEdit2 = AddEdit("MetCommentEdit2", 60, hint, true, [this] { return OnMetCommentEdit2Exit(); });
  for (QLineEdit* e : {MetCommentEdit0, MetCommentEdit1, MetCommentEdit2}) gv->addWidget(e);

  MetInfoGroupBox = new QGroupBox(QStringLiteral(" Sensor Information "), g);
  MetInfoGroupBox->setObjectName(QStringLiteral("MetInfoGroupBox"));
  MetInfoGroupBox->installEventFilter(this);
  MetInfoGroupBox->setMouseTracking(true);
  auto* mv = new QVBoxLayout(MetInfoGroupBox);
  mv->setContentsMargins(4, 4, 4, 4);
  SensorTabbedNotebook = new QTabWidget(MetInfoGroupBox);
  SensorTabbedNotebook->setObjectName(QStringLiteral("SensorTabbedNotebook"));
  mv->addWidget(SensorTabbedNotebook);
  gv->addWidget(MetInfoGroupBox, 1);
  v->addWidget(g);

  struct PageText {
    const char* prefix;
    const char* title;
    const char* modelHint;
    const char* typeHint;
    const char* accHint;
    const char* checkName;
    const char* checkText;
    const char* checkHint;
    SensorPage* page;
  };
  const PageText pages[] = {
      {"Press", "&Pressure", "Pressure sensor Model/Manufacturer", "Pressure Sensor Type",
       "(mbar) Pressure Sensor Accuracy", "UseObsPosCheckBox",
       "Use same position as that used for the RINEX observation file",
       "Select to use position entered for the observation file", &Press},
      {"Temp", "&Temperature", "Temperature Sensor Model/Manufacturer", "Temperature Sensor Type",
       "(C) Temperature Sensor Accuracy", "TempUsePressPosCheckBox", "Use pressure sensor position",
       "Select to use position of pressure sensor", &Temp},
      {"Humid", "&Humidity", "Humidity Sensor Model/Manufacturer", "Humidity Sensor Type",
       "(%) Humidity Sensor  Accuracy", "HumidUsePressPosCheckBox", "Use pressure sensor position",
       nullptr, &Humid},
  };
  for (int s = 0; s < 3; ++s) {
    const PageText& sp = pages[s];
    SensorPage& p = *sp.page;
    const QString pre = Latin(sp.prefix);
    p.page = new QWidget(SensorTabbedNotebook);
    p.page->setObjectName(pre + QStringLiteral("Page"));
    p.page->installEventFilter(this);
    p.page->setMouseTracking(true);
    SensorTabbedNotebook->addTab(p.page, Latin(sp.title));
    auto* grid = new QGridLayout(p.page);
    grid->setContentsMargins(6, 4, 6, 4);
    auto mkLabel = [&](const QString& name, const char* text) {
      auto* l = new QLabel(Latin(text), p.page);
      l->setObjectName(pre + name);
      return l;
    };
    const Sensor which = static_cast<Sensor>(s);
    auto mkEdit = [&](const char* suffix, int len, const char* h, std::function<bool()> exit) {
      const QByteArray name = (pre + Latin(suffix)).toLatin1();
      return AddEdit(name.constData(), len, h, false, std::move(exit));
    };
    p.modelLabel = mkLabel(QStringLiteral("ModelLabel"), "Model: ");
    p.typeLabel = mkLabel(QStringLiteral("TypeLabel"), "Type:");
    p.accLabel = mkLabel(QStringLiteral("AccLabel"), "Accuracy:");
    p.modelEdit = mkEdit("ModelEdit", 20, sp.modelHint, [this, s] {
      RinexHeaderRec& r = working_;
      SensorFields f = FieldsOf(r, s);
      QLineEdit* e = s == 0 ? Press.modelEdit : (s == 1 ? Temp.modelEdit : Humid.modelEdit);
      return TextExit(e, f.model, f.modelSize);
    });
    p.typeEdit = mkEdit("TypeEdit", 20, sp.typeHint, [this, s] {
      SensorFields f = FieldsOf(working_, s);
      QLineEdit* e = s == 0 ? Press.typeEdit : (s == 1 ? Temp.typeEdit : Humid.typeEdit);
      return TextExit(e, f.type, f.typeSize);
    });
    p.accEdit = mkEdit("AccEdit", 8, sp.accHint, [this, which] { return AccuracyExit(which); });
    p.accEdit->setFixedWidth(70);
    p.posCheckBox = new QCheckBox(Latin(sp.checkText), p.page);
    p.posCheckBox->setObjectName(Latin(sp.checkName));
    if (sp.checkHint) p.posCheckBox->setToolTip(Latin(sp.checkHint));
    p.posGroup = new QGroupBox(QStringLiteral(" Approximate Position "), p.page);
    p.posGroup->installEventFilter(this);
    p.posGroup->setMouseTracking(true);
    auto* pg = new QGridLayout(p.posGroup);
    pg->setVerticalSpacing(2);
    pg->setContentsMargins(6, 2, 6, 2);
    p.posLabel = mkLabel(QStringLiteral("PosLabel"), "Sensor Position");
    p.xLabel = mkLabel(QStringLiteral("XLabel"), "X:");
    p.yLabel = mkLabel(QStringLiteral("YLabel"), "Y:");
    p.zLabel = mkLabel(QStringLiteral("ZLabel"), "Z:");
    p.xEdit = mkEdit("XEdit", 15, "X coordinate of the sensor position (meters WGS-84)",
                     [this, which] { return SensorPositionExit(which, 'X'); });
    p.yEdit = mkEdit("YEdit", 15, "Y coordinate of the sensor position (meters WGS-84)",
                     [this, which] { return SensorPositionExit(which, 'Y'); });
    p.zEdit = mkEdit("ZEdit", 15, "Z coordinate of the sensor position (meters WGS-84)",
                     [this, which] { return SensorPositionExit(which, 'Z'); });
    p.posButton = new QPushButton(QStringLiteral("Edit Position"), p.posGroup);
    p.posButton->setObjectName(pre + QStringLiteral("PosButton"));
    p.posButton->setToolTip(QStringLiteral("Push to enter position using other formats"));
    p.posButton->setAutoDefault(false);
    pg->addWidget(p.posLabel, 0, 0, 1, 2);
    pg->addWidget(p.xLabel, 1, 0);
    pg->addWidget(p.xEdit, 1, 1);
    pg->addWidget(p.yLabel, 2, 0);
    pg->addWidget(p.yEdit, 2, 1);
    pg->addWidget(p.zLabel, 3, 0);
    pg->addWidget(p.zEdit, 3, 1);
    pg->addWidget(p.posButton, 1, 2);

    grid->addWidget(p.modelLabel, 0, 0);
    grid->addWidget(p.modelEdit, 0, 1);
    grid->addWidget(p.typeLabel, 1, 0);
    grid->addWidget(p.typeEdit, 1, 1);
    grid->addWidget(p.accLabel, 2, 0);
    grid->addWidget(p.accEdit, 2, 1, Qt::AlignLeft);
    grid->addWidget(p.posCheckBox, 0, 2, 1, 2);
    grid->addWidget(p.posGroup, 1, 2, 3, 2);
    grid->setColumnStretch(3, 1);

    connect(p.posCheckBox, &QCheckBox::clicked, this, [this, s] {
      if (s == 0) OnUseObsPosCheckBoxClick();
      else if (s == 1) OnTempUsePressPosCheckBoxClick();
      else OnHumidUsePressPosCheckBoxClick();
    });
    connect(p.posButton, &QPushButton::clicked, this, [this, which] { SensorPosButton(which); });
  }
  PressModelEdit = Press.modelEdit; PressTypeEdit = Press.typeEdit; PressAccEdit = Press.accEdit;
  PressXEdit = Press.xEdit; PressYEdit = Press.yEdit; PressZEdit = Press.zEdit;
  TempModelEdit = Temp.modelEdit; TempTypeEdit = Temp.typeEdit; TempAccEdit = Temp.accEdit;
  TempXEdit = Temp.xEdit; TempYEdit = Temp.yEdit; TempZEdit = Temp.zEdit;
  HumidModelEdit = Humid.modelEdit; HumidTypeEdit = Humid.typeEdit; HumidAccEdit = Humid.accEdit;
  HumidXEdit = Humid.xEdit; HumidYEdit = Humid.yEdit; HumidZEdit = Humid.zEdit;
  UseObsPosCheckBox = Press.posCheckBox;
  TempUsePressPosCheckBox = Temp.posCheckBox;
  HumidUsePressPosCheckBox = Humid.posCheckBox;
  PressPosButton = Press.posButton;
  TempPosButton = Temp.posButton;
  HumidPosButton = Humid.posButton;
}

// ---- Refreshers ----

void TRinexTblCfgWin::ShowMetPages() {
  ShowMetComments();
  ShowPressureSensor();
  ShowTemperatureSensor();
  ShowHumiditySensor();
}

void TRinexTblCfgWin::ShowMetComments() {
  updating_ = true;
  char* c[3] = {working_.MetCmt1, working_.MetCmt2, working_.MetCmt3};
  CloseUpComments(c, sizeof working_.MetCmt1);
  QLineEdit* edits[3] = {MetCommentEdit0, MetCommentEdit1, MetCommentEdit2};
  for (int i = 0; i < 3; ++i) {
    edits[i]->setText(Latin(c[i]));
    edits[i]->setEnabled(Editable());
  }
  MetCommentsLabel->setEnabled(Editable());
  updating_ = false;
}

void TRinexTblCfgWin::ShowSensor(Sensor s) {
  updating_ = true;
  const int n = static_cast<int>(s);
  SensorPage& p = n == 0 ? Press : (n == 1 ? Temp : Humid);
  if (n == 0 && UseBFilePosCheckBox->isChecked()) working_.MetUseObsPos = 0;
  SensorFields f = FieldsOf(working_, n);
  p.modelEdit->setText(Latin(f.model));
  p.typeEdit->setText(Latin(f.type));
  p.accEdit->setText(QString::fromStdString(plat::FormatFixed(f.accuracy, 1)));
  p.posCheckBox->setChecked(f.useOther != 0);
  // The pressure sensor may sit at the site; the others may sit at the pressure sensor's
  // stored position (even when that one uses the site position).
  double x = f.x, y = f.y, z = f.z;
  if (f.useOther != 0) {
    if (n == 0) {
      x = working_.ApproxPosX;
      y = working_.ApproxPosY;
      z = working_.ApproxPosZ;
    } else {
      x = working_.MetPressPosX;
      y = working_.MetPressPosY;
      z = working_.MetPressPosZ;
    }
  }
  p.xEdit->setText(QString::fromStdString(plat::FormatFixed(x, 4)));
  p.yEdit->setText(QString::fromStdString(plat::FormatFixed(y, 4)));
  p.zEdit->setText(QString::fromStdString(plat::FormatFixed(z, 4)));

  for (QWidget* w : std::initializer_list<QWidget*>{p.modelLabel, p.typeLabel, p.accLabel,
                                                    p.modelEdit, p.typeEdit, p.accEdit})
    w->setEnabled(Editable());
  p.posCheckBox->setEnabled(Editable() && (n != 0 || !UseBFilePosCheckBox->isChecked()));
  const bool position = Editable() && f.useOther == 0;
  for (QWidget* w : std::initializer_list<QWidget*>{p.posLabel, p.xLabel, p.yLabel, p.zLabel,
                                                    p.xEdit, p.yEdit, p.zEdit, p.posButton})
    w->setEnabled(position);
  updating_ = false;
}

void TRinexTblCfgWin::ShowPressureSensor() { ShowSensor(Sensor::Pressure); }
void TRinexTblCfgWin::ShowTemperatureSensor() { ShowSensor(Sensor::Temperature); }
void TRinexTblCfgWin::ShowHumiditySensor() { ShowSensor(Sensor::Humidity); }

// ---- Edits ----

bool TRinexTblCfgWin::OnMetCommentEdit0Exit() {
  return CommentExit(MetCommentEdit0, working_.MetCmt1, sizeof working_.MetCmt1, true);
}
bool TRinexTblCfgWin::OnMetCommentEdit1Exit() {
  return CommentExit(MetCommentEdit1, working_.MetCmt2, sizeof working_.MetCmt2, true);
}
bool TRinexTblCfgWin::OnMetCommentEdit2Exit() {
  return CommentExit(MetCommentEdit2, working_.MetCmt3, sizeof working_.MetCmt3, true);
}

bool TRinexTblCfgWin::AccuracyExit(Sensor s) {
  const int n = static_cast<int>(s);
  SensorPage& p = n == 0 ? Press : (n == 1 ? Temp : Humid);
  SensorFields f = FieldsOf(working_, n);
  auto v = ScanCDouble(p.accEdit->text().toStdString());
  if (!v || *v < 0 || *v > kAccuracyLimit) {
    Error(QStringLiteral("Illegal value entered for the %1\naccuracy.").arg(Latin(f.wording)),
          QStringLiteral("Data Entry Error"));
    Refocus(p.accEdit);
    return false;
  }
  f.accuracy = *v;
  ShowSensor(s);
  return true;
}

bool TRinexTblCfgWin::SensorPositionExit(Sensor s, char axis) {
  const int n = static_cast<int>(s);
  SensorPage& p = n == 0 ? Press : (n == 1 ? Temp : Humid);
  SensorFields f = FieldsOf(working_, n);
  QLineEdit* e = axis == 'X' ? p.xEdit : (axis == 'Y' ? p.yEdit : p.zEdit);
  double& field = axis == 'X' ? f.x : (axis == 'Y' ? f.y : f.z);
  if (!PositionExit(e, field, axis)) return false;
  ShowSensor(s);
  return true;
}

bool TRinexTblCfgWin::OnPressModelEditExit() { return exitChecks_[PressModelEdit](); }
bool TRinexTblCfgWin::OnPressTypeEditExit() { return exitChecks_[PressTypeEdit](); }
bool TRinexTblCfgWin::OnPressAccEditExit() { return AccuracyExit(Sensor::Pressure); }
bool TRinexTblCfgWin::OnPressXEditExit() { return SensorPositionExit(Sensor::Pressure, 'X'); }
bool TRinexTblCfgWin::OnPressYEditExit() { return SensorPositionExit(Sensor::Pressure, 'Y'); }
bool TRinexTblCfgWin::OnPressZEditExit() { return SensorPositionExit(Sensor::Pressure, 'Z'); }
bool TRinexTblCfgWin::OnTempModelEditExit() { return exitChecks_[TempModelEdit](); }
bool TRinexTblCfgWin::OnTempTypeEditExit() { return exitChecks_[TempTypeEdit](); }
bool TRinexTblCfgWin::OnTempAccEditExit() { return AccuracyExit(Sensor::Temperature); }
bool TRinexTblCfgWin::OnTempXEditExit() { return SensorPositionExit(Sensor::Temperature, 'X'); }
bool TRinexTblCfgWin::OnTempYEditExit() { return SensorPositionExit(Sensor::Temperature, 'Y'); }
bool TRinexTblCfgWin::OnTempZEditExit() { return SensorPositionExit(Sensor::Temperature, 'Z'); }
bool TRinexTblCfgWin::OnHumidModelEditExit() { return exitChecks_[HumidModelEdit](); }
bool TRinexTblCfgWin::OnHumidTypeEditExit() { return exitChecks_[HumidTypeEdit](); }
bool TRinexTblCfgWin::OnHumidAccEditExit() { return AccuracyExit(Sensor::Humidity); }
bool TRinexTblCfgWin::OnHumidXEditExit() { return SensorPositionExit(Sensor::Humidity, 'X'); }
bool TRinexTblCfgWin::OnHumidYEditExit() { return SensorPositionExit(Sensor::Humidity, 'Y'); }
bool TRinexTblCfgWin::OnHumidZEditExit() { return SensorPositionExit(Sensor::Humidity, 'Z'); }

// ---- Check boxes and position buttons ----

void TRinexTblCfgWin::OnUseObsPosCheckBoxClick() {
  if (updating_) return;
  working_.MetUseObsPos = UseObsPosCheckBox->isChecked() ? 1 : 0;
  ShowPressureSensor();
  ShowTemperatureSensor();
  ShowHumiditySensor();
}

void TRinexTblCfgWin::OnTempUsePressPosCheckBoxClick() {
  if (updating_) return;
  working_.MetTempPosAtPres = TempUsePressPosCheckBox->isChecked() ? 1 : 0;
  ShowTemperatureSensor();
}

void TRinexTblCfgWin::OnHumidUsePressPosCheckBoxClick() {
  if (updating_) return;
  working_.MetHumidPosAtPres = HumidUsePressPosCheckBox->isChecked() ? 1 : 0;
  ShowHumiditySensor();
}

void TRinexTblCfgWin::SensorPosButton(Sensor s) {
  const int n = static_cast<int>(s);
  SensorPage& p = n == 0 ? Press : (n == 1 ? Temp : Humid);
  SensorFields f = FieldsOf(working_, n);
  OpenSensorWindow(Latin(f.caption), f.x, f.y, f.z, p.xEdit, p.yEdit, p.zEdit);
}

void TRinexTblCfgWin::OnPressPosButtonClick() { SensorPosButton(Sensor::Pressure); }
void TRinexTblCfgWin::OnTempPosButtonClick() { SensorPosButton(Sensor::Temperature); }
void TRinexTblCfgWin::OnHumidPosButtonClick() { SensorPosButton(Sensor::Humidity); }
