#include "receiver/ui/Setcomwn.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/ui/Dialogs.h"
#include "manager/Mgrutil.h"

namespace {

QStringList BaudItems() {
  QStringList items;
  for (int k = 0; k < GetBaudRateCount(); ++k) items << QString::number(GetBaudRate(k));
  return items;
}

QComboBox* List(QWidget* parent, const QStringList& items, const char* hint) {
  auto* c = new QComboBox(parent);
  c->addItems(items);
  c->setToolTip(hint);
  return c;
}

QLineEdit* Edit(QWidget* parent, int maxLen, const char* hint) {
  auto* e = new QLineEdit(parent);
  e->setMaxLength(maxLen);
  e->setToolTip(hint);
  return e;
}

QFrame* Bevel(QWidget* parent) {
  auto* f = new QFrame(parent);
  f->setFrameShape(QFrame::HLine);
  f->setFrameShadow(QFrame::Sunken);
  return f;
}

const char* const kModemTypes[] = {"DISABLED",          "US Robotics Sportster",
                                   "Telebit WorldBlazer", "Telebit TrailBlazer",
                                   "Telebit CellBlazer", "User Defined"};

}  // namespace

TRcvrCommSetWin::TRcvrCommSetWin(QWidget* parent)
    : TSettingsDlg("Receiver Communication Port Settings", comm_, parent) {
  setObjectName("TRcvrCommSetWin");
  comm_.SetCommView(this);

  SubScrnGroupBox = new QGroupBox(" Comm Port Parameters ", this);
  SubScrnGroupBox->setObjectName("SubScrnGroupBox");
  auto* pg = new QGridLayout(SubScrnGroupBox);
  const char* names = "ABCD";
  for (int k = 0; k < 4; ++k) {
    auto* l = new QLabel(QString("Port %1:").arg(names[k]), SubScrnGroupBox);
    l->setObjectName(QString("Port%1Label").arg(names[k]));
    auto* c = List(SubScrnGroupBox, BaudItems(), "(BAUD) Port Speed");
    c->setObjectName(QString("Port%1ComboBox").arg(names[k]));
    auto* a = new QLabel("Active", SubScrnGroupBox);
    a->setObjectName(QString("Active%1Label").arg(names[k]));
    a->setToolTip("Indicates the receiver port over which your are currently communicating");
    a->setStyleSheet("color: green; font-weight: bold;");
    a->hide();
    portLabels_[static_cast<std::size_t>(k)] = l;
    portLists_[static_cast<std::size_t>(k)] = c;
    active_[static_cast<std::size_t>(k)] = a;
    pg->addWidget(l, k, 0);
    pg->addWidget(c, k, 1);
    pg->addWidget(a, k, 2);
    connect(c, &QComboBox::currentIndexChanged, this, [this, k] { OnPortComboBoxChange(k); });
  }
  pg->setColumnMinimumWidth(2, 50);
  PortALabel = portLabels_[0], PortBLabel = portLabels_[1], PortCLabel = portLabels_[2],
  PortDLabel = portLabels_[3];
  PortAComboBox = portLists_[0], PortBComboBox = portLists_[1], PortCComboBox = portLists_[2],
  PortDComboBox = portLists_[3];
  ActiveALabel = active_[0], ActiveBLabel = active_[1], ActiveCLabel = active_[2],
  ActiveDLabel = active_[3];

  ModemCfgGroupBox = new QGroupBox(" Receiver Modem Configuration ", this);
  ModemCfgGroupBox->setObjectName("ModemCfgGroupBox");
  auto* mg = new QGridLayout(ModemCfgGroupBox);
  RcvrMdmTypeLabel = new QLabel("Modem Type:", ModemCfgGroupBox);
  RcvrMdmTypeComboBox = List(ModemCfgGroupBox, {}, "Modem Type");
  RcvrMdmStatLabel = new QLabel("Status:", ModemCfgGroupBox);
  RcvrMdmStatEdit = Edit(ModemCfgGroupBox, 10, "Current Receiver Modem Status");
  RcvrMdmStatEdit->setReadOnly(true);
  RcvrPortLabel = new QLabel("Port:", ModemCfgGroupBox);
  RcvrPortComboBox = List(ModemCfgGroupBox, {}, "Receiver Port");
  RcvrBaudLabel = new QLabel("Baud:", ModemCfgGroupBox);
  RcvrBaudComboBox = List(ModemCfgGroupBox, BaudItems(), "Receiver Port Baud");
  Bevel1 = Bevel(ModemCfgGroupBox);
  MdmInitLabel = new QLabel("Initialization String:", ModemCfgGroupBox);
  MdmInitEdit = Edit(ModemCfgGroupBox, 96, "Modem Initialization String");
  MdmCfgLabel = new QLabel("Config. String:", ModemCfgGroupBox);
  MdmCfgEdit = Edit(ModemCfgGroupBox, 16,
                    "Configuration recall string (sent before initialization string)");
  DataEscLabel = new QLabel("Data  Escape:", ModemCfgGroupBox);
  DataEscEdit = Edit(ModemCfgGroupBox, 16,
                     "Data mode to command mode escape sequence (e.g., +++)");
  CmdEscLabel = new QLabel("Command Escape:", ModemCfgGroupBox);
  CmdEscEdit = Edit(ModemCfgGroupBox, 16,
                    "Command mode to data mode escape sequence (e.g., ATO)");
  MdmHangLabel = new QLabel("Modem Hang:", ModemCfgGroupBox);
  MdmHangEdit = Edit(ModemCfgGroupBox, 16,
                     "The modem command used to hang the telephone connection");
  MdmEOLLabel = new QLabel("Modem End-Of-Line:", ModemCfgGroupBox);
  MdmEOLComboBox = List(ModemCfgGroupBox, {"CR", "LF", "CRLF"},
                        "The end of line sequence required by modem");
  Bevel2 = Bevel(ModemCfgGroupBox);
  ModemInitCheckBox = new QCheckBox("Have receiver initialize the modem", ModemCfgGroupBox);

  for (auto [w, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
           {RcvrMdmTypeLabel, "RcvrMdmTypeLabel"}, {RcvrMdmStatLabel, "RcvrMdmStatLabel"},
           {RcvrPortLabel, "RcvrPortLabel"}, {RcvrBaudLabel, "RcvrBaudLabel"},
           {MdmInitLabel, "MdmInitLabel"}, {MdmCfgLabel, "MdmCfgLabel"},
           {DataEscLabel, "DataEscLabel"}, {CmdEscLabel, "CmdEscLabel"},
           {MdmHangLabel, "MdmHangLabel"}, {MdmEOLLabel, "MdmEOLLabel"}})
    w->setObjectName(name);
  RcvrMdmTypeComboBox->setObjectName("RcvrMdmTypeComboBox");
  RcvrMdmStatEdit->setObjectName("RcvrMdmStatEdit");
  RcvrPortComboBox->setObjectName("RcvrPortComboBox");
  RcvrBaudComboBox->setObjectName("RcvrBaudComboBox");
  MdmInitEdit->setObjectName("MdmInitEdit");
  MdmCfgEdit->setObjectName("MdmCfgEdit");
  DataEscEdit->setObjectName("DataEscEdit");
  CmdEscEdit->setObjectName("CmdEscEdit");
  MdmHangEdit->setObjectName("MdmHangEdit");
  MdmEOLComboBox->setObjectName("MdmEOLComboBox");
  ModemInitCheckBox->setObjectName("ModemInitCheckBox");
  Bevel1->setObjectName("Bevel1");
  Bevel2->setObjectName("Bevel2");

  mg->addWidget(RcvrMdmTypeLabel, 0, 0);
  mg->addWidget(RcvrMdmTypeComboBox, 0, 1, 1, 3);
  mg->addWidget(RcvrMdmStatLabel, 1, 0);
  mg->addWidget(RcvrMdmStatEdit, 1, 1, 1, 3);
  mg->addWidget(RcvrPortLabel, 2, 0);
  mg->addWidget(RcvrPortComboBox, 2, 1);
  mg->addWidget(RcvrBaudLabel, 2, 2);
  mg->addWidget(RcvrBaudComboBox, 2, 3);
  mg->addWidget(Bevel1, 3, 0, 1, 4);
  int r = 4;
  for (auto [l, e] : {std::pair<QLabel*, QWidget*>{MdmInitLabel, MdmInitEdit},
                      {MdmCfgLabel, MdmCfgEdit},
                      {DataEscLabel, DataEscEdit},
                      {CmdEscLabel, CmdEscEdit},
                      {MdmHangLabel, MdmHangEdit},
                      {MdmEOLLabel, MdmEOLComboBox}}) {
    mg->addWidget(l, r, 0);
    mg->addWidget(e, r, 1, 1, 3);
    ++r;
  }
  mg->addWidget(Bevel2, r++, 0, 1, 4);
  mg->addWidget(ModemInitCheckBox, r, 0, 1, 4);
  MdmInitEdit->setMinimumWidth(260);

  auto* row = new QHBoxLayout;
  row->addWidget(SubScrnGroupBox, 0, Qt::AlignTop);
  row->addWidget(ModemCfgGroupBox, 1);
  Body()->addLayout(row);
  SubScrnGroupBox->setMouseTracking(true);
  ModemCfgGroupBox->setMouseTracking(true);

  connect(RcvrMdmTypeComboBox, &QComboBox::currentIndexChanged, this,
          &TRcvrCommSetWin::OnRcvrMdmTypeComboBoxChange);
  connect(RcvrPortComboBox, &QComboBox::currentIndexChanged, this,
          &TRcvrCommSetWin::OnRcvrPortComboBoxChange);
  connect(RcvrBaudComboBox, &QComboBox::currentIndexChanged, this,
          &TRcvrCommSetWin::OnRcvrBaudComboBoxChange);
  connect(MdmEOLComboBox, &QComboBox::currentIndexChanged, this,
          &TRcvrCommSetWin::OnMdmEOLComboBoxChange);
  connect(ModemInitCheckBox, &QCheckBox::clicked, this,
          &TRcvrCommSetWin::OnModemInitCheckBoxClick);
  AddCheckedEdit(MdmInitEdit, [this] { return OnMdmInitEditExit(); });
  AddCheckedEdit(MdmCfgEdit, [this] { return OnMdmCfgEditExit(); });
  AddCheckedEdit(DataEscEdit, [this] { return OnDataEscEditExit(); });
  AddCheckedEdit(CmdEscEdit, [this] { return OnCmdEscEditExit(); });
  AddCheckedEdit(MdmHangEdit, [this] { return OnMdmHangEditExit(); });
}

void TRcvrCommSetWin::ShowSettings() {
  const bool was = comm_.Updating();
  comm_.SetUpdating(true);
  comm_.NormaliseForShow();
  const CommSettingsRec& c = comm_.current;
  const QStringList bauds = BaudItems();
  for (std::size_t k = 0; k < 4; ++k) {
    portLists_[k]->clear();
    portLists_[k]->addItems(bauds);
    portLists_[k]->setCurrentIndex(c.portSpeed[k]);
  }
  const char pc = C_CommSession::PcPortLetter();
  for (std::size_t k = 0; k < 4; ++k) active_[k]->setVisible(pc == static_cast<char>('A' + k));
  RcvrMdmTypeComboBox->clear();
  for (const char* t : kModemTypes) RcvrMdmTypeComboBox->addItem(t);
  RcvrMdmTypeComboBox->setCurrentIndex(c.modemType);
  RcvrMdmStatEdit->setText(QString::fromStdString(c.modemStatus));
  RcvrPortComboBox->clear();
  RcvrPortComboBox->addItems({"A", "B"});
  if (comm_.PortsCAndD()) RcvrPortComboBox->addItems({"C", "D"});
  RcvrPortComboBox->setCurrentIndex(c.modemPort - 'A');
  RcvrBaudComboBox->clear();
  RcvrBaudComboBox->addItems(bauds);
  RcvrBaudComboBox->setCurrentIndex(c.modemSpeed);
  MdmInitEdit->setText(QString::fromStdString(c.init));
  MdmCfgEdit->setText(QString::fromStdString(c.config));
  DataEscEdit->setText(QString::fromStdString(c.dataEscape));
  CmdEscEdit->setText(QString::fromStdString(c.commandEscape));
  MdmHangEdit->setText(QString::fromStdString(c.hang));
  MdmEOLComboBox->setCurrentIndex(c.endOfLine == "CR" ? 0 : c.endOfLine == "LF" ? 1 : 2);
  ModemInitCheckBox->setChecked(c.initialiseModem);
  UpdateModemControls();
  comm_.SetUpdating(was);
}

void TRcvrCommSetWin::UpdateModemControls() {
  const bool modem = comm_.current.modemType != 0;
  const bool user = comm_.current.modemType == 5;
  for (QWidget* w : std::initializer_list<QWidget*>{RcvrPortLabel, RcvrPortComboBox,
                                                    RcvrBaudLabel, RcvrBaudComboBox,
                                                    RcvrMdmStatLabel, ModemInitCheckBox})
    w->setEnabled(modem);
  for (QWidget* w : std::initializer_list<QWidget*>{
           MdmInitLabel, MdmInitEdit, MdmCfgLabel, MdmCfgEdit, DataEscLabel, DataEscEdit,
           CmdEscLabel, CmdEscEdit, MdmHangLabel, MdmHangEdit, MdmEOLLabel, MdmEOLComboBox})
    w->setEnabled(user);
  // Ports C and D that the receiver does not have are never sent: they cannot be edited.
  for (std::size_t k = 2; k < 4; ++k) {
    portLabels_[k]->setEnabled(comm_.PortsCAndD());
    portLists_[k]->setEnabled(comm_.PortsCAndD());
  }
}

void TRcvrCommSetWin::SetControlsEnabled(bool on) {
  for (std::size_t k = 0; k < 4; ++k) {
    portLabels_[k]->setEnabled(on);
    portLists_[k]->setEnabled(on);
    active_[k]->setEnabled(on);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{
           RcvrMdmTypeLabel, RcvrMdmTypeComboBox, RcvrMdmStatLabel, RcvrMdmStatEdit,
           RcvrPortLabel, RcvrPortComboBox, RcvrBaudLabel, RcvrBaudComboBox, MdmInitLabel,
           MdmInitEdit, MdmCfgLabel, MdmCfgEdit, DataEscLabel, DataEscEdit, CmdEscLabel,
           CmdEscEdit, MdmHangLabel, MdmHangEdit, MdmEOLLabel, MdmEOLComboBox,
           ModemInitCheckBox})
    w->setEnabled(on);
  SendBtn->setEnabled(on);
  CancelBtn->setEnabled(on);
  if (on) UpdateModemControls();
}

void TRcvrCommSetWin::InfoBox(const std::string& text, const std::string& caption) {
  dlg::Message(this, QString::fromStdString(text), QString::fromStdString(caption),
               dlg::Icon::Information);
}

void TRcvrCommSetWin::OnPortComboBoxChange(int port) {
  if (comm_.Updating()) return;
  const int i = portLists_[static_cast<std::size_t>(port)]->currentIndex();
  if (i >= 0) comm_.current.portSpeed[static_cast<std::size_t>(port)] = i;
}

void TRcvrCommSetWin::OnRcvrMdmTypeComboBoxChange() {
  if (comm_.Updating() || RcvrMdmTypeComboBox->currentIndex() < 0) return;
  comm_.current.modemType = RcvrMdmTypeComboBox->currentIndex();
  UpdateModemControls();
}

void TRcvrCommSetWin::OnRcvrPortComboBoxChange() {
  if (comm_.Updating() || RcvrPortComboBox->currentIndex() < 0) return;
  comm_.current.modemPort = static_cast<char>('A' + RcvrPortComboBox->currentIndex());
}

void TRcvrCommSetWin::OnRcvrBaudComboBoxChange() {
  if (comm_.Updating() || RcvrBaudComboBox->currentIndex() < 0) return;
  comm_.current.modemSpeed = RcvrBaudComboBox->currentIndex();
}

void TRcvrCommSetWin::OnMdmEOLComboBoxChange() {
  if (comm_.Updating()) return;
  const int i = MdmEOLComboBox->currentIndex();
  comm_.current.endOfLine = i == 0 ? "CR" : i == 1 ? "LF" : "CRLF";
}

void TRcvrCommSetWin::OnModemInitCheckBoxClick() {
  if (comm_.Updating()) return;
  comm_.current.initialiseModem = ModemInitCheckBox->isChecked();
}

bool TRcvrCommSetWin::StringExit(QLineEdit* edit, ModemString which, std::string& field) {
  const std::string text = edit->text().toStdString();
  if (const char* error = CheckModemString(which, text)) {
    EntryError(error);
    return false;
  }
  field = text;
  return true;
}

bool TRcvrCommSetWin::OnMdmInitEditExit() {
  return StringExit(MdmInitEdit, ModemString::Init, comm_.current.init);
}
bool TRcvrCommSetWin::OnMdmCfgEditExit() {
  return StringExit(MdmCfgEdit, ModemString::Config, comm_.current.config);
}
bool TRcvrCommSetWin::OnDataEscEditExit() {
  return StringExit(DataEscEdit, ModemString::DataEscape, comm_.current.dataEscape);
}
bool TRcvrCommSetWin::OnCmdEscEditExit() {
  return StringExit(CmdEscEdit, ModemString::CommandEscape, comm_.current.commandEscape);
}
bool TRcvrCommSetWin::OnMdmHangEditExit() {
  return StringExit(MdmHangEdit, ModemString::Hang, comm_.current.hang);
}
