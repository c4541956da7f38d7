#include "link/ui/Commswin.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <cstdio>

#include "common/ui/Dialogs.h"
#include "common/ui/Hostsvc.h"
#include "common/ui/Tmsg_win.h"
#include "link/Linkctl.h"
#include "link/ui/Linkhost.h"
#include "link/ui/Term_win.h"
#include "manager/Mgrutil.h"
#include "manager/Settings.h"
#include "platform/Serial.h"

namespace {
QPushButton* Button(QWidget* parent, const char* name, const QString& text, QStyle::StandardPixmap icon,
                    const QString& hint = {}) {
  auto* b = new QPushButton(parent->style()->standardIcon(icon), text, parent);
  b->setObjectName(name);
  if (!hint.isEmpty()) b->setToolTip(hint);
  return b;
}
}  // namespace

int ParityCodeOfItem(const QString& item) {
  switch (item.isEmpty() ? 'N' : item[0].toLatin1()) {
    case 'E': return 2;
    case 'M': return 3;
    case 'O': return 1;
    default: return 0;
  }
}

int ParityItemOfCode(int code) {
  // Items: None, Even, Odd, Mark.
  switch (code) {
    case 1: return 2;
    case 2: return 1;
    case 3: return 3;
    default: return 0;
  }
}

void FillBaudItems(QComboBox* c) {
  for (int i = 0; i < GetBaudRateCount(); ++i) c->addItem(QString::number(GetBaudRate(i)));
}

int BaudItemIndex(QComboBox* c, long baud) {
  const int i = c->findText(QString::number(baud));
  return i >= 0 ? i : c->count() - 1;
}

// ======================================================================================

TCommsConfigWin::TCommsConfigWin(QWidget* parent) : TMenuHoldDialog(parent) {
  setObjectName("CommsConfigWin");
  setWindowTitle("PC Communication Port Configuration");
  PortComboBox = new QComboBox(this);
  PortComboBox->setObjectName("PortComboBox");
  PortComboBox->setToolTip("Communication Port");
  BaudComboBox = new QComboBox(this);
  BaudComboBox->setObjectName("BaudComboBox");
  BaudComboBox->setToolTip("Interface Speed (Computer to Modem link)");
  FillBaudItems(BaudComboBox);
  AdvButton = Button(this, "AdvButton", "Advanced ...", QStyle::SP_FileDialogDetailedView,
                     "Click to select advanced comms settings");
  OKBtn = Button(this, "OKBtn", "OK", QStyle::SP_DialogOkButton);
  OKBtn->setDefault(true);
  CancelBtn = Button(this, "CancelBtn", "Cancel", QStyle::SP_DialogCancelButton, "Push to cancel operation");
  connect(AdvButton, &QPushButton::clicked, this, [this] { OnAdvButtonClick(); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OnOKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });
  auto* form = new QFormLayout;
  form->addRow("Comm Port", PortComboBox);
  form->addRow("BAUD", BaudComboBox);
  auto* b = new QHBoxLayout;
  b->addWidget(AdvButton);
  b->addStretch(1);
  b->addWidget(OKBtn);
  b->addWidget(CancelBtn);
  auto* v = new QVBoxLayout(this);
  v->addLayout(form);
  v->addLayout(b);
  adv_ = new TAdvCommsCnfgWin(this);
  setMouseTracking(true);
}

TCommsConfigWin::~TCommsConfigWin() { delete adv_; }

// The menus stay off from the opening until the dialog ends, however it ends.
void TCommsConfigWin::OnOpening() {
  HoldHostMenus();
  OnFormShow();
}

void TCommsConfigWin::OnFormShow() {
  if (firstShow_) PlaceBelowMainWindow(this, 20);
  firstShow_ = false;
  std::int32_t port = 0, baud = 9600, parity = 0, bits = 8, stop = 0;
  GetCommPortParams(&port, &baud, &parity, &bits, &stop);
  work_.portIndex = port;
  work_.baud = baud;
  work_.parity = parity;
  work_.dataBits = bits;
  work_.stopCode = stop;
  work_.rtsCts = GetUseRtsCtsHandshake() != 0;
  work_.dtrDsr = GetUseDtrDsrHandshake() != 0;
  work_.highVolume = GetCommHighVolume() != 0;
  for (int i = 0; i < 10; ++i) work_.turnTimes[static_cast<std::size_t>(i)] = GetTurnTime(GetBaudRate(i));
  // Each port with the device it opens.
  PortComboBox->clear();
  for (int n = 1; n <= 16; ++n)
    PortComboBox->addItem(QString("COM%1   (%2)").arg(n).arg(QString::fromStdString(plat::ComPortDevicePath(n))));
  PortComboBox->setCurrentIndex(port >= 0 && port < 16 ? port : 0);
  BaudComboBox->setCurrentIndex(BaudItemIndex(BaudComboBox, baud));
}

long TCommsConfigWin::SelectedBaud() const {
  return BaudComboBox->currentIndex() >= 0 ? BaudComboBox->currentText().toLong() : 115200;
}

void TCommsConfigWin::OnAdvButtonClick() {
  setEnabled(false);
  adv_->show();
  adv_->raise();
}

void TCommsConfigWin::OnOKBtnClick() {
  linkwin::Host& h = linkwin::Current();
  C_LinkControl* link = h.Link();
  const bool receiverWas = link && link->IsPortOpen() && link->MainRcvrType() != 0;
  const bool modemUp = link && link->IsModemConnected();
  int n = 1;
  std::sscanf(PortComboBox->currentText().toLatin1().constData(), "COM%d", &n);
  work_.portIndex = n - 1;
  work_.baud = SelectedBaud();
  for (int i = 0; i < 10; ++i) SetTurnTime(GetBaudRate(i), work_.turnTimes[static_cast<std::size_t>(i)]);
  SetCommPortParams(work_.portIndex, static_cast<std::int32_t>(work_.baud), work_.parity, work_.dataBits,
                    work_.stopCode);
  SetUseRtsCtsHandshake(work_.rtsCts ? 1 : 0);
  SetUseDtrDsrHandshake(work_.dtrDsr ? 1 : 0);
  SetCommHighVolume(work_.highVolume ? 1 : 0);
  if (!h.OpenCommPort(GetAutoDtctRcvr() != 0)) return;  // stays open for another choice
  if (receiverWas && !modemUp &&
      dlg::Message(this,
                   "It appears that you were connected to a receiver.  For the newly\nselected comm "
                   "configuration, would you like this program to\nautomatically configure any attached "
                   "receiver accordingly?",
                   "WARNING: Receiver Was Connected", dlg::Icon::Warning, dlg::Buttons::YesNo) == dlg::Answer::Yes) {
    if (TimedMsgWin) TimedMsgWin->ShowTimedMessage("Attempting to obtain current receiver communication settings.\r\n",
                                                   "Please Wait", 0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    repaint();
    long baud = 0;
    char letter = ' ';
    h.PollReceiverBaud(false, baud, letter);
    QApplication::restoreOverrideCursor();
    if (TimedMsgWin && TimedMsgWin->isVisible()) TimedMsgWin->close();
  }
  h.LinkStateChanged();
  accept();
}

void TCommsConfigWin::OnCancelBtnClick() { reject(); }

void TCommsConfigWin::done(int r) {
  if (adv_->isVisible()) adv_->reject();
  QDialog::done(r);
}

void TCommsConfigWin::mouseMoveEvent(QMouseEvent* e) {
  host::Current().ResetIdleTimer();
  QDialog::mouseMoveEvent(e);
}

// ======================================================================================

// A window of its own (not a child): the port dialog is disabled while it shows.
TAdvCommsCnfgWin::TAdvCommsCnfgWin(TCommsConfigWin* portDialog) : TMenuHoldDialog(nullptr), port_(portDialog) {
  SetOwner(portDialog);
  setObjectName("AdvCommsCnfgWin");
  setWindowTitle("Advanced PC Communication Port Configuration");
  ParityComboBox = new QComboBox(this);
  ParityComboBox->setObjectName("ParityComboBox");
  ParityComboBox->addItems({"None", "Even", "Odd", "Mark"});
  ParityComboBox->setToolTip("Interface Parity");
  DataBitsComboBox = new QComboBox(this);
  DataBitsComboBox->setObjectName("DataBitsComboBox");
  DataBitsComboBox->addItems({"7", "8"});
  DataBitsComboBox->setToolTip("Number of data bits in the interface protocol");
  StopBitsComboBox = new QComboBox(this);
  StopBitsComboBox->setObjectName("StopBitsComboBox");
  StopBitsComboBox->addItems({"1", "1.5", "2"});
  StopBitsComboBox->setToolTip("Number of stop bits");
  CTSRTSCheckBox = new QCheckBox("Use CTS/RTS Hardware Flow Control", this);
  CTSRTSCheckBox->setObjectName("CTSRTSCheckBox");
  CTSRTSCheckBox->setToolTip("Should be Checked (See Manual for Details)");
  DTRDSRCheckBox = new QCheckBox("Use DTR/DSR Hardware Flow Control", this);
  DTRDSRCheckBox->setObjectName("DTRDSRCheckBox");
  DTRDSRCheckBox->setToolTip("Normally not checked (See Manual for Details)");
  HighCommCheckBox = new QCheckBox("Communication Volume High", this);
  HighCommCheckBox->setObjectName("HighCommCheckBox");
  HighCommCheckBox->setToolTip("Check when the comm data volume expected to be high (e.g., 0.5 epoch intervals)");
  TurnTimeEdit = new QLineEdit(this);
  TurnTimeEdit->setObjectName("TurnTimeEdit");
  TurnTimeEdit->setMaxLength(6);
  TurnTimeEdit->setToolTip("(milliseconds) Command turn-around time for direct connections (50 to 9000)");
  connect(TurnTimeEdit, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
  OKBtn = Button(this, "OKBtn", "OK", QStyle::SP_DialogOkButton);
  CancelBtn = Button(this, "CancelBtn", "Cancel", QStyle::SP_DialogCancelButton, "Push to cancel operation");
  OKBtn->setAutoDefault(false);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OnOKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });
  auto* g = new QGridLayout;
  g->addWidget(new QLabel("Parity", this), 0, 0);
  g->addWidget(ParityComboBox, 1, 0);
  g->addWidget(new QLabel("Data Bits", this), 0, 1);
  g->addWidget(DataBitsComboBox, 1, 1);
  g->addWidget(new QLabel("Stop Bits", this), 0, 2);
  g->addWidget(StopBitsComboBox, 1, 2);
  auto* turn = new QHBoxLayout;
  turn->addWidget(new QLabel("Direct Connect Turn-Aound Time:", this));
  turn->addWidget(TurnTimeEdit);
  auto* b = new QHBoxLayout;
  b->addStretch(1);
  b->addWidget(OKBtn);
  b->addWidget(CancelBtn);
  auto* v = new QVBoxLayout(this);
  v->addLayout(g);
  v->addWidget(CTSRTSCheckBox);
  v->addWidget(DTRDSRCheckBox);
  v->addWidget(HighCommCheckBox);
  v->addLayout(turn);
  v->addLayout(b);
}

// The port dialog stays disabled until this one ends, however it ends.
void TAdvCommsCnfgWin::OnOpening() {
  HoldWindow(port_);
  OnFormShow();
}

void TAdvCommsCnfgWin::OnFormShow() {
  if (firstShow_) PlaceBelowMainWindow(this, 20);
  firstShow_ = false;
  copy_ = port_->Work();
  ParityComboBox->setCurrentIndex(ParityItemOfCode(copy_.parity));
  DataBitsComboBox->setCurrentIndex(copy_.dataBits == 8 ? 1 : 0);
  StopBitsComboBox->setCurrentIndex(copy_.stopCode >= 0 && copy_.stopCode <= 2 ? copy_.stopCode : 0);
  CTSRTSCheckBox->setChecked(copy_.rtsCts);
  DTRDSRCheckBox->setChecked(copy_.dtrDsr);
  HighCommCheckBox->setChecked(copy_.highVolume);
  TurnTimeEdit->setText(QString::number(copy_.turnTimes[static_cast<std::size_t>(GetBaudRateIndex(port_->SelectedBaud()))]));
}

bool TAdvCommsCnfgWin::CheckTurnTime() {
  bool ok = false;
  const int v = TurnTimeEdit->text().trimmed().toInt(&ok);
  if (!ok || v < 50 || v > 9000) {
    dlg::Message(this, "Illegal value for direct connection turn-around time.\n", "ERROR: Data Entry Error",
                 dlg::Icon::Error);
    TurnTimeEdit->setFocus();
    return false;
  }
  copy_.turnTimes[static_cast<std::size_t>(GetBaudRateIndex(port_->SelectedBaud()))] = v;
  return true;
}

void TAdvCommsCnfgWin::OnOKBtnClick() {
  if (!CheckTurnTime()) return;
  CommsWorkRec& w = port_->Work();
  w.parity = ParityCodeOfItem(ParityComboBox->currentText());
  w.dataBits = DataBitsComboBox->currentText() == "8" ? 8 : 7;
  w.stopCode = std::max(0, StopBitsComboBox->currentIndex());
  w.rtsCts = CTSRTSCheckBox->isChecked();
  w.dtrDsr = DTRDSRCheckBox->isChecked();
  w.highVolume = HighCommCheckBox->isChecked();
  w.turnTimes = copy_.turnTimes;
  accept();
}

void TAdvCommsCnfgWin::OnCancelBtnClick() { reject(); }

void TAdvCommsCnfgWin::done(int r) { QDialog::done(r); }
