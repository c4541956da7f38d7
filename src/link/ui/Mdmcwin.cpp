#include "link/ui/Mdmcwin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/Utility.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Hostsvc.h"
#include "link/ui/Commswin.h"
#include "link/ui/Linkhost.h"
#include "link/ui/Term_win.h"
#include "manager/Settings.h"

namespace {

QLineEdit* Edit(QWidget* parent, const char* name, int maxLen, const QString& hint = {}) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setMaxLength(maxLen);
  if (!hint.isEmpty()) e->setToolTip(hint);
  return e;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text, QStyle::StandardPixmap icon,
                    const QString& hint) {
  auto* b = new QPushButton(parent->style()->standardIcon(icon), text, parent);
  b->setObjectName(name);
  b->setToolTip(hint);
  b->setAutoDefault(false);
  return b;
}

// One whole number, as the edits take them.
bool WholeNumber(const QLineEdit* e, long& v) {
  bool ok = false;
  v = e->text().trimmed().toLong(&ok);
  return ok;
}

}  // namespace

TModemConfigWin::TModemConfigWin(QWidget* parent) : TMenuHoldDialog(parent) {
  setObjectName("ModemConfigWin");
  setWindowTitle("Modem Configuraton");
  auto* top = new QGroupBox(" Select Modem Type ", this);
  ModemTypeComboBox = new QComboBox(top);
  ModemTypeComboBox->setObjectName("ModemTypeComboBox");
  ModemTypeComboBox->setToolTip("Select type of local modem to be used for connection with receiver");
  connect(ModemTypeComboBox, &QComboBox::currentIndexChanged, this, [this] {
    if (!updating_) OnModemTypeChange();
  });
  NewBtn = Button(top, "NewBtn", "New", QStyle::SP_FileIcon, "Create and edit a new modem type");
  RenameBtn = Button(top, "RenameBtn", "Rename", QStyle::SP_FileDialogDetailedView, "Rename Selected Entry");
  DeleteBtn = Button(top, "DeleteBtn", "Delete", QStyle::SP_TrashIcon, "Delete Selected Entry");
  connect(NewBtn, &QPushButton::clicked, this, [this] { OnNewBtnClick(); });
  connect(RenameBtn, &QPushButton::clicked, this, [this] { OnRenameBtnClick(); });
  connect(DeleteBtn, &QPushButton::clicked, this, [this] { OnDeleteBtnClick(); });
  auto* tl = new QHBoxLayout(top);
  tl->addWidget(ModemTypeComboBox, 1);
  tl->addWidget(NewBtn);
  tl->addWidget(RenameBtn);
  tl->addWidget(DeleteBtn);

  Pages = new QTabWidget(this);
  // Initialization.
  auto* init = new QWidget;
  auto* ig = new QGroupBox(" Intialization Strings ", init);
  InitStr1Edit = Edit(ig, "InitStr1Edit", 70, "Modem Initialization String");
  InitStr2Edit = Edit(ig, "InitStr2Edit", 70, "Modem Initialization String");
  auto* igl = new QVBoxLayout(ig);
  igl->addWidget(InitStr1Edit);
  igl->addWidget(InitStr2Edit);
  auto* note = new QPlainTextEdit(init);
  note->setObjectName("NoteMemo");
  note->setReadOnly(true);
  note->setPlainText("Modem strings may hold control characters written as a caret and a letter (\"^M\" for a "
                     "carriage return, \"^K\" for character 11); a caret itself is written as two carets. The "
                     "delay character (Miscellaneous page) stands for a pause.");
  auto* il = new QVBoxLayout(init);
  il->addWidget(ig);
  il->addWidget(note);
  Pages->addTab(init, "&Initialization");
  // Dialing.
  auto* dial = new QWidget;
  DialPrefixEdit = Edit(dial, "DialPrefixEdit", 70, "Modem string send just prior to the telephone number string");
  DialSuffixEdit = Edit(dial, "DialSuffixEdit", 70, "Modem string send just after the telephone number string");
  MaxCnctWaitEdit = Edit(dial, "MaxCnctWaitEdit", 5, "Maximum wait time for connection");
  RedialDelayEdit = Edit(dial, "RedialDelayEdit", 5, "Pause between redials");
  NumRedialsEdit = Edit(dial, "NumRedialsEdit", 5, "Maximum number of redials");
  DTRLowCheckBox = new QCheckBox("Set DTR Low to Hang Modem", dial);
  DTRLowCheckBox->setObjectName("DTRLowCheckBox");
  HangCmdEdit = Edit(dial, "HangCmdEdit", 70, "Modem string send to disconnect modem");
  auto* dl = new QFormLayout(dial);
  dl->addRow("Dialing Prefix:", DialPrefixEdit);
  dl->addRow("Dialing Suffix:", DialSuffixEdit);
  dl->addRow("Maximum wait time for connection (seconds)", MaxCnctWaitEdit);
  dl->addRow("Pause between redials (seconds)", RedialDelayEdit);
  dl->addRow("Maximum number of redials", NumRedialsEdit);
  dl->addRow(DTRLowCheckBox);
  dl->addRow("Hang-up Command:", HangCmdEdit);
  Pages->addTab(dial, "&Dialing");
  // A) Responses.
  auto* ra = new QWidget;
  auto* rag = new QGroupBox(" Modem Response Strings ", ra);
  CmdCompEdit = Edit(rag, "CmdCompEdit", 50);
  CmdErrorEdit = Edit(rag, "CmdErrorEdit", 50);
  auto* ral = new QFormLayout(rag);
  ral->addRow("Command Complete:", CmdCompEdit);
  ral->addRow("Command Error:", CmdErrorEdit);
  for (int i = 0; i < 4; ++i) {
    CnctFailEdit[static_cast<std::size_t>(i)] = Edit(rag, "CnctFailEdit", 50);
    ral->addRow(i == 0 ? QString("Connect Failures:  1) ") : QString("%1)").arg(i + 1), CnctFailEdit[static_cast<std::size_t>(i)]);
  }
  (new QVBoxLayout(ra))->addWidget(rag);
  Pages->addTab(ra, "&A) Responses");
  // B) Responses.
  auto* rb = new QWidget;
  auto* rbg = new QGroupBox(" Connection Responses ", rb);
  ForceLinkSpeedChkBx = new QCheckBox("Force link speed to connection speed", rbg);
  ForceLinkSpeedChkBx->setObjectName("ForceLinkSpeedChkBx");
  connect(ForceLinkSpeedChkBx, &QCheckBox::clicked, this, [this] { OnForceLinkSpeedClick(); });
  NormalCnctLabel = new QLabel("Normal Connect Response:", rbg);
  NormalCnctEdit = Edit(rbg, "NormalCnctEdit", 50, "Modem Response when connecting without forcing the link speed");
  BaudColumnLabel = new QLabel("BAUD", rbg);
  RespColumnLabel = new QLabel("Response", rbg);
  auto* rbl = new QGridLayout(rbg);
  rbl->addWidget(ForceLinkSpeedChkBx, 0, 0, 1, 3);
  rbl->addWidget(NormalCnctLabel, 1, 0);
  rbl->addWidget(NormalCnctEdit, 1, 1, 1, 2);
  rbl->addWidget(BaudColumnLabel, 2, 1);
  rbl->addWidget(RespColumnLabel, 2, 2);
  for (int i = 0; i < 7; ++i) {
    auto* c = new QComboBox(rbg);
    FillBaudItems(c);
    c->setToolTip("Connection speed for entered modem response");
    BaudComboBox[static_cast<std::size_t>(i)] = c;
    BaudRespEdit[static_cast<std::size_t>(i)] = Edit(rbg, "BaudRespEdit", 50, "Modem response for selected connection speed");
    rbl->addWidget(new QLabel(QString("%1)").arg(i + 1), rbg), 3 + i, 0);
    rbl->addWidget(c, 3 + i, 1);
    rbl->addWidget(BaudRespEdit[static_cast<std::size_t>(i)], 3 + i, 2);
  }
  (new QVBoxLayout(rb))->addWidget(rbg);
  Pages->addTab(rb, "&B) Responses");
  // Miscellaneous.
  auto* misc = new QWidget;
  TurnAroundTimeEdit = Edit(misc, "TurnAroundTimeEdit", 5, "(milliseconds) Expected time from command to response");
  DelayCharEdit = Edit(misc, "DelayCharEdit", 2, "Modem string character which represents a delay");
  DelayCharTimeEdit = Edit(misc, "DelayCharTimeEdit", 5, "(milliseconds) Delay time for delay character");
  RcvrToSpeedChkBox = new QCheckBox("Force receiver's link speed to connect speed", misc);
  RcvrToSpeedChkBox->setObjectName("RcvrToSpeedChkBox");
  RcvrToSpeedChkBox->setToolTip("Check to force the receiver BAUD to the modem connect speed");
  DeadTimeEdit = Edit(misc, "DeadTimeEdit", 5, "(minutes) Specifies amount of idle time before hang-up (-1 Disables)");
  auto* ml = new QFormLayout(misc);
  ml->addRow("Line turn around time (expected command to response time) ", TurnAroundTimeEdit);
  ml->addRow("Delay character", DelayCharEdit);
  ml->addRow("Delay time for delay character (milliseconds)", DelayCharTimeEdit);
  ml->addRow(RcvrToSpeedChkBox);
  ml->addRow("Idle minutes before hang-up", DeadTimeEdit);
  Pages->addTab(misc, "&Miscellaneous");

  OKBtn = Button(this, "OKBtn", "OK", QStyle::SP_DialogOkButton, "Press to accept changes");
  CancelBtn = Button(this, "CancelBtn", "Cancel", QStyle::SP_DialogCancelButton, "Push to cancel operation");
  connect(OKBtn, &QPushButton::clicked, this, [this] { OnOKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });
  auto* b = new QHBoxLayout;
  b->addStretch(1);
  b->addWidget(OKBtn);
  b->addWidget(CancelBtn);
  auto* v = new QVBoxLayout(this);
  v->addWidget(top);
  v->addWidget(Pages, 1);
  v->addLayout(b);
  for (QLineEdit* e : findChildren<QLineEdit*>())
    connect(e, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
  nameWin_ = new TModemNameWindow(this);
  C_ModemListMgr::FillDefaultEntry(edited_);
}

TModemConfigWin::~TModemConfigWin() { delete nameWin_; }

// The menus stay off from the opening until the dialog ends, however it ends.
void TModemConfigWin::OnOpening() {
  HoldHostMenus();
  OnFormShow();
}

void TModemConfigWin::OnFormShow() {
  if (firstShow_) PlaceBelowMainWindow(this, 20);
  firstShow_ = false;
  list_.Clear();
  if (C_ModemListMgr* main = linkwin::Current().ModemList()) {
    ModemEntryRec e;
    int err = 0;
    for (int i = 1; main->GetEntry(i, e); ++i) {
      e.number = -1;
      if (!list_.StoreEntry(e, err)) {
        dlg::Message(this, "Cannot create enough space to manage the modem list for editing.",
                     "ERROR: Memory Allocation", dlg::Icon::Error);
        reject();
        return;
      }
    }
  }
  list_.SortByName();
  RefillCombo();
  selected_.clear();
  if (list_.GetCount() > 0) SelectByName(GetModemName());
  SetControlStates();
}

void TModemConfigWin::RefillCombo() {
  updating_ = true;
  ModemTypeComboBox->clear();
  ModemEntryRec e;
  for (int i = 1; list_.GetEntry(i, e); ++i) ModemTypeComboBox->addItem(QString::fromStdString(e.name));
  ModemTypeComboBox->setCurrentIndex(-1);
  updating_ = false;
}

void TModemConfigWin::SelectByName(const std::string& name) {
  updating_ = true;
  const int i = ModemTypeComboBox->findText(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchCaseSensitive);
  ModemTypeComboBox->setCurrentIndex(i);
  updating_ = false;
  if (i >= 0 && list_.GetEntry(i + 1, edited_)) {
    selected_ = edited_.name;
    FillControls();
  } else {
    selected_.clear();
  }
}

void TModemConfigWin::FillControls() {
  updating_ = true;
  auto set = [](QLineEdit* e, const std::string& t) { e->setText(QString::fromStdString(t)); };
  set(InitStr1Edit, edited_.initStr1);
  set(InitStr2Edit, edited_.initStr2);
  set(DialPrefixEdit, edited_.dialPrefix);
  set(DialSuffixEdit, edited_.dialSuffix);
  set(HangCmdEdit, edited_.hangupCmd);
  set(CmdCompEdit, edited_.cmdCompleteResp);
  set(CmdErrorEdit, edited_.cmdErrorResp);
  for (int i = 0; i < 4; ++i) set(CnctFailEdit[static_cast<std::size_t>(i)], edited_.failResp[static_cast<std::size_t>(i)]);
  set(NormalCnctEdit, edited_.normalConnectResp);
  MaxCnctWaitEdit->setText(QString::number(edited_.maxConnectWait));
  RedialDelayEdit->setText(QString::number(edited_.redialPause));
  NumRedialsEdit->setText(QString::number(edited_.maxRedials));
  TurnAroundTimeEdit->setText(QString::number(edited_.turnTimeMs));
  DelayCharTimeEdit->setText(QString::number(edited_.delayMs));
  DeadTimeEdit->setText(QString::number(edited_.idleMinutes));
  DelayCharEdit->setText(QString(QChar::fromLatin1(edited_.delayChar)));
  DTRLowCheckBox->setChecked(edited_.hangupByDtr != 0);
  ForceLinkSpeedChkBx->setChecked(edited_.forceLinkSpeed != 0);
  RcvrToSpeedChkBox->setChecked(edited_.forceRcvrSpeed != 0);
  for (int i = 0; i < 7; ++i) {
    BaudComboBox[static_cast<std::size_t>(i)]->setCurrentIndex(
        BaudItemIndex(BaudComboBox[static_cast<std::size_t>(i)], edited_.speed[static_cast<std::size_t>(i)]));
    set(BaudRespEdit[static_cast<std::size_t>(i)], edited_.speedResp[static_cast<std::size_t>(i)]);
  }
  updating_ = false;
  SetControlStates();
}

bool TModemConfigWin::ReadControls() {
  auto refuse = [this](QLineEdit* e, const char* text) {
    dlg::Message(this, text, "ERROR: Data Entry Error", dlg::Icon::Error);
    for (QWidget* p = e; p; p = p->parentWidget())
      if (int i = Pages->indexOf(p); i >= 0) Pages->setCurrentIndex(i);
    e->setFocus();
    return false;
  };
  struct Check {
    QLineEdit* edit;
    long min;
    const char* text;
  } const checks[] = {
      {MaxCnctWaitEdit, 1, "Maximum wait time must be larger than zero."},
      {RedialDelayEdit, 0, "Maximum wait time must be positive."},
      {NumRedialsEdit, 0, "Maximum number of redials must be greater than or equal to zero."},
      {TurnAroundTimeEdit, 0, "Line turn around time must be greater than or equal to zero."},
      {DelayCharTimeEdit, 0, "Delay character time time must be greater than or equal to zero."},
  };
  long v = 0;
  for (const Check& c : checks)
    if (!WholeNumber(c.edit, v) || v < c.min) return refuse(c.edit, c.text);
  if (!WholeNumber(DeadTimeEdit, v)) return refuse(DeadTimeEdit, "Illegal value for the \"Idle time before hang up\".");
  if (v < 0) DeadTimeEdit->setText("-1");
  // These strings go to the modem, into the modem file and into the receiver's modem sentence.
  for (QLineEdit* e : {InitStr1Edit, InitStr2Edit, DialPrefixEdit, DialSuffixEdit, HangCmdEdit})
    if (!ModemStringCharsOk(e->text().toStdString()))
      return refuse(e, "Modem strings cannot contain '$', '*' or control characters.");

  auto text = [](QLineEdit* e) {
    std::string s = e->text().toStdString();
    TrimBlanks(s);
    return s;
  };
  auto num = [](QLineEdit* e, std::int32_t& f) {
    long n = 0;
    if (WholeNumber(e, n)) f = static_cast<std::int32_t>(n);
  };
  edited_.initStr1 = text(InitStr1Edit);
  edited_.initStr2 = text(InitStr2Edit);
  edited_.dialPrefix = text(DialPrefixEdit);
  edited_.dialSuffix = text(DialSuffixEdit);
  edited_.hangupCmd = text(HangCmdEdit);
  edited_.cmdCompleteResp = text(CmdCompEdit);
  edited_.cmdErrorResp = text(CmdErrorEdit);
  for (int i = 0; i < 4; ++i) edited_.failResp[static_cast<std::size_t>(i)] = text(CnctFailEdit[static_cast<std::size_t>(i)]);
  edited_.normalConnectResp = text(NormalCnctEdit);
  num(MaxCnctWaitEdit, edited_.maxConnectWait);
  num(RedialDelayEdit, edited_.redialPause);
  num(NumRedialsEdit, edited_.maxRedials);
  num(TurnAroundTimeEdit, edited_.turnTimeMs);
  num(DelayCharTimeEdit, edited_.delayMs);
  num(DeadTimeEdit, edited_.idleMinutes);
  if (!DelayCharEdit->text().isEmpty()) edited_.delayChar = DelayCharEdit->text().toLatin1()[0];
  edited_.hangupByDtr = DTRLowCheckBox->isChecked() ? 1 : 0;
  edited_.forceLinkSpeed = ForceLinkSpeedChkBx->isChecked() ? 1 : 0;
  edited_.forceRcvrSpeed = RcvrToSpeedChkBox->isChecked() ? 1 : 0;
  for (int i = 0; i < 7; ++i) {
    QComboBox* c = BaudComboBox[static_cast<std::size_t>(i)];
    edited_.speed[static_cast<std::size_t>(i)] = c->currentIndex() >= 0 ? c->currentText().toInt() : 115200;
    edited_.speedResp[static_cast<std::size_t>(i)] = text(BaudRespEdit[static_cast<std::size_t>(i)]);
  }
  return true;
}

void TModemConfigWin::SetPagesEnabled(bool on) {
  Pages->setEnabled(on);
  ModemTypeComboBox->setEnabled(on);
}

void TModemConfigWin::SetControlStates() {
  const bool any = list_.GetCount() > 0;
  SetPagesEnabled(any);
  RenameBtn->setEnabled(any);
  DeleteBtn->setEnabled(any);
  NewBtn->setEnabled(true);
  OKBtn->setEnabled(true);
  CancelBtn->setEnabled(true);
  const bool forced = ForceLinkSpeedChkBx->isChecked();
  NormalCnctEdit->setEnabled(!forced);
  NormalCnctLabel->setEnabled(!forced);
  BaudColumnLabel->setEnabled(forced);
  RespColumnLabel->setEnabled(forced);
  for (int i = 0; i < 7; ++i) {
    BaudComboBox[static_cast<std::size_t>(i)]->setEnabled(forced);
    BaudRespEdit[static_cast<std::size_t>(i)]->setEnabled(forced);
  }
}

void TModemConfigWin::OnForceLinkSpeedClick() { SetControlStates(); }

void TModemConfigWin::OnModemTypeChange() {
  const QString now = ModemTypeComboBox->currentText();
  if (!selected_.empty() && edited_.number >= 1) {
    if (!ReadControls()) {
      SelectByName(selected_);  // back to the modem with the refused value
      return;
    }
    int err = 0;
    list_.StoreEntry(edited_, err);
  }
  SelectByName(now.toStdString());
  newMode_ = false;
}

void TModemConfigWin::OnNewBtnClick() {
  newMode_ = true;
  SetPagesEnabled(false);
  for (QPushButton* b : {NewBtn, RenameBtn, DeleteBtn, OKBtn, CancelBtn}) b->setEnabled(false);
  nameWin_->show();
}

void TModemConfigWin::OnRenameBtnClick() {
  newMode_ = false;
  SetPagesEnabled(false);
  for (QPushButton* b : {NewBtn, RenameBtn, DeleteBtn, OKBtn, CancelBtn}) b->setEnabled(false);
  nameWin_->ModemNameEdit->setText(QString::fromStdString(edited_.name));
  nameWin_->show();
}

void TModemConfigWin::NameAccepted(const std::string& name) {
  if (newMode_) {
    if (!selected_.empty() && edited_.number >= 1 && ReadControls()) {
      int err = 0;
      list_.StoreEntry(edited_, err);  // the edits of the modem shown so far are kept
    }
    C_ModemListMgr::FillDefaultEntry(edited_);
    edited_.number = -1;
  } else if (ReadControls()) {
    // Rename keeps the edits made on the pages.
  }
  edited_.name = name;
  int err = 0;
  list_.StoreEntry(edited_, err);
  list_.SortByName();
  RefillCombo();
  SelectByName(name);
  SetControlStates();
}

void TModemConfigWin::NameCancelled() {
  SelectByName(selected_);
  SetControlStates();
}

void TModemConfigWin::OnDeleteBtnClick() {
  if (selected_.empty()) return;
  list_.DeleteEntry(edited_.number);
  list_.SortByName();
  RefillCombo();
  if (list_.GetCount() > 0) {
    ModemEntryRec first;
    list_.GetEntry(1, first);
    SelectByName(first.name);
  } else {
    selected_.clear();
    C_ModemListMgr::FillDefaultEntry(edited_);
  }
  SetControlStates();
}

void TModemConfigWin::OnOKBtnClick() {
  if (!selected_.empty()) {
    if (!ReadControls()) return;
    int err = 0;
    list_.StoreEntry(edited_, err);
  }
  if (C_ModemListMgr* main = linkwin::Current().ModemList()) {
    main->Clear();
    ModemEntryRec e;
    int err = 0;
    for (int i = 1; list_.GetEntry(i, e); ++i) {
      e.number = -1;
      main->StoreEntry(e, err);
    }
  }
  SetModemName(selected_);
  accept();
}

void TModemConfigWin::OnCancelBtnClick() { reject(); }

void TModemConfigWin::done(int r) {
  if (nameWin_->isVisible()) nameWin_->hide();
  QDialog::done(r);
}

// ======================================================================================

TModemNameWindow::TModemNameWindow(TModemConfigWin* owner) : TMenuHoldDialog(nullptr), owner_(owner) {
  SetOwner(owner);
  setObjectName("ModemNameWindow");
  setWindowTitle("Edit the name of the modem");
  auto* g = new QGroupBox(" Name of the Modem ", this);
  ModemNameEdit = Edit(g, "ModemNameEdit", 50, "Enter the name by which to identify the modem");
  (new QVBoxLayout(g))->addWidget(ModemNameEdit);
  OKBtn = Button(this, "OKBtn", "OK", QStyle::SP_DialogOkButton, QString());
  CancelBtn = Button(this, "CancelBtn", "Cancel", QStyle::SP_DialogCancelButton, "Push to cancel operation");
  connect(OKBtn, &QPushButton::clicked, this, [this] { OnOKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });
  connect(ModemNameEdit, &QLineEdit::returnPressed, this, [this] { OnOKBtnClick(); });
  auto* b = new QHBoxLayout;
  b->addStretch(1);
  b->addWidget(OKBtn);
  b->addWidget(CancelBtn);
  auto* v = new QVBoxLayout(this);
  v->addWidget(g);
  v->addLayout(b);
}

void TModemNameWindow::OnOpening() {
  if (firstShow_) PlaceBelowMainWindow(this, 20);
  firstShow_ = false;
  accepted_ = false;
  // The name goes where the operator types. A window closed by the window manager can be
  // activated once more by a late focus event after it is hidden, which moves its focus on
  // to OK; typed on, a space would press it.
  ModemNameEdit->setFocus();
  owner_->setEnabled(false);
  HoldUntilEnd([this] {
    owner_->setEnabled(true);
    if (!accepted_) owner_->NameCancelled();
  });
}

void TModemNameWindow::OnOKBtnClick() {
  std::string name = ModemNameEdit->text().toStdString();
  TrimBlanks(name);
  if (name.empty()) {
    dlg::Message(this, "You MUST provide a name", "Data Entry Error", dlg::Icon::Error);
    ModemNameEdit->setFocus();
    return;
  }
  accepted_ = true;
  hide();
  owner_->NameAccepted(name);
}

void TModemNameWindow::OnCancelBtnClick() { hide(); }

void TModemNameWindow::reject() { OnCancelBtnClick(); }
