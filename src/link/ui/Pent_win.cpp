#include "link/ui/Pent_win.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "common/Utility.h"
#include "link/ui/Commswin.h"
#include "link/ui/Term_win.h"

// Above the directory that opens it, which stays on top itself (under it, its buttons could not
// be reached).
TPhoneEntryWin::TPhoneEntryWin(QWidget* parent) : TMenuHoldDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setObjectName("PhoneEntryWin");
  NameEdit = new QLineEdit(this);
  NameEdit->setObjectName("NameEdit");
  NameEdit->setMaxLength(70);
  NameEdit->setToolTip("Name of the phone entry");
  DialEdit = new QLineEdit(this);
  DialEdit->setObjectName("DialEdit");
  DialEdit->setMaxLength(70);
  DialEdit->setToolTip("Dialing string (can contain the modem string special characters)");
  for (QLineEdit* e : {NameEdit, DialEdit}) connect(e, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
  BaudComboBox = new QComboBox(this);
  BaudComboBox->setToolTip("Interface Speed (Computer to Modem link)");
  FillBaudItems(BaudComboBox);
  ParityComboBox = new QComboBox(this);
  ParityComboBox->addItems({"None", "Even", "Odd", "Mark"});
  ParityComboBox->setToolTip("Interface Parity");
  DataBitsComboBox = new QComboBox(this);
  DataBitsComboBox->addItems({"7", "8"});
  StopBitsComboBox = new QComboBox(this);
  StopBitsComboBox->addItems({"1", "1.5", "2"});
  StopBitsComboBox->setToolTip("Number of stop bits");
  OKBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
  OKBtn->setAutoDefault(false);
  CancelBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
  CancelBtn->setToolTip("Push to cancel operation");
  connect(OKBtn, &QPushButton::clicked, this, [this] { OnOKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });
  auto* f = new QFormLayout;
  f->addRow("Name of Entry:", NameEdit);
  f->addRow("Telephone Number / Dialing String:", DialEdit);
  auto* line = new QHBoxLayout;
  auto* lf = new QFormLayout;
  lf->addRow("BAUD", BaudComboBox);
  lf->addRow("Parity", ParityComboBox);
  auto* rf = new QFormLayout;
  rf->addRow("Data Bits", DataBitsComboBox);
  rf->addRow("Stop Bits", StopBitsComboBox);
  line->addLayout(lf);
  line->addLayout(rf);
  auto* b = new QHBoxLayout;
  b->addStretch(1);
  b->addWidget(OKBtn);
  b->addWidget(CancelBtn);
  auto* v = new QVBoxLayout(this);
  v->addLayout(f);
  v->addLayout(line);
  v->addLayout(b);
  resize(460, 200);
}

void TPhoneEntryWin::Edit(C_PhoneNumMgr* list, int number, bool appended, const QString& caption,
                          std::function<void()> ended) {
  list_ = list;
  number_ = number;
  appended_ = appended;
  setWindowTitle(caption);
  // Escape and the close box cancel as Cancel does.
  HoldUntilEnd([this, ended = std::move(ended)] {
    if (appended_ && list_) list_->DeleteEntry(number_);
    appended_ = false;
    if (ended) ended();
  });
  show();
}

void TPhoneEntryWin::OnOpening() {
  OnFormShow();
}

void TPhoneEntryWin::OnFormShow() {
  if (firstShow_) PlaceBelowMainWindow(this, 20);
  firstShow_ = false;
  PhoneEntryRec e;
  if (!list_ || !list_->GetEntry(number_, e)) return;
  NameEdit->setText(QString::fromStdString(e.name));
  DialEdit->setText(QString::fromStdString(e.dialString));
  BaudComboBox->setCurrentIndex(BaudItemIndex(BaudComboBox, e.baud));
  ParityComboBox->setCurrentIndex(ParityItemOfCode(e.parity));
  DataBitsComboBox->setCurrentIndex(e.dataBits == 8 ? 1 : 0);
  StopBitsComboBox->setCurrentIndex(e.stopCode >= 0 && e.stopCode <= 2 ? e.stopCode : 0);
}

void TPhoneEntryWin::OnOKBtnClick() {
  PhoneEntryRec e;
  if (list_ && list_->GetEntry(number_, e)) {
    e.name = NameEdit->text().toStdString();
    e.dialString = DialEdit->text().toStdString();
    TrimBlanks(e.name);
    TrimBlanks(e.dialString);
    e.baud = BaudComboBox->currentText().toInt();
    e.parity = ParityCodeOfItem(ParityComboBox->currentText());
    e.dataBits = DataBitsComboBox->currentText() == "8" ? 8 : 7;
    e.stopCode = std::max(0, StopBitsComboBox->currentIndex());
    int err = 0;
    list_->StoreEntry(e, err);
  }
  appended_ = false;
  accept();
}

void TPhoneEntryWin::OnCancelBtnClick() { reject(); }
