#include "link/ui/Plistwin.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <fstream>

#include "common/ui/Dialogs.h"
#include "common/ui/Hostsvc.h"
#include "link/Linkctl.h"
#include "link/Modemmgr.h"
#include "link/ui/Linkhost.h"
#include "link/ui/Pent_win.h"
#include "link/ui/Term_win.h"
#include "manager/Settings.h"

TPhoneListForm::TPhoneListForm(QWidget* parent) : TMenuHoldDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setObjectName("PhoneListForm");
  setWindowTitle("Telephone Directory");
  setMinimumSize(500, 300);
  resize(620, 360);
  PhoneListGrid = new QTableWidget(1, 4, this);
  PhoneListGrid->setObjectName("PhoneListGrid");
  PhoneListGrid->setHorizontalHeaderLabels({"", " Name", " Parameters", " Dial String"});
  PhoneListGrid->verticalHeader()->hide();
  PhoneListGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  PhoneListGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  PhoneListGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  PhoneListGrid->verticalHeader()->setSectionsMovable(true);
  const int widths[4] = {34, 224, 116, 228};
  for (int i = 0; i < 4; ++i) PhoneListGrid->setColumnWidth(i, widths[i]);
  connect(PhoneListGrid, &QTableWidget::cellDoubleClicked, this, [this] { OnGridDblClick(); });
  connect(PhoneListGrid->verticalHeader(), &QHeaderView::sectionMoved, this,
          [this](int, int from, int to) {
            if (!refilling_) OnGridRowMoved(from + 1, to + 1);
          });
  auto button = [this](const char* name, const QString& text, const QString& hint, QStyle::StandardPixmap icon) {
    auto* b = new QPushButton(style()->standardIcon(icon), text, this);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
  };
  DialBtn = button("DialBtn", "Dial", "Dial selected entry", QStyle::SP_MediaPlay);
  EditBtn = button("EditBtn", "Edit", "Edit selected entry", QStyle::SP_FileDialogDetailedView);
  CopyBtn = button("CopyBtn", "Copy", "Copy and then edit selected entry", QStyle::SP_FileDialogNewFolder);
  NewBtn = button("NewBtn", "New", "Create and edit a new entry", QStyle::SP_FileIcon);
  DeleteBtn = button("DeleteBtn", "Delete", "Delete Selected Entry", QStyle::SP_TrashIcon);
  OKBtn = button("OKBtn", "OK", "Accept Changes", QStyle::SP_DialogOkButton);
  ImportBtn = button("ImportBtn", "Import", "Import phone numbers from a file", QStyle::SP_DialogOpenButton);
  ExportBtn = button("ExportBtn", "Export", "Import direcotry to a file", QStyle::SP_DialogSaveButton);
  CancelBtn = button("CancelBtn", "Cancel", "Push to cancel operation", QStyle::SP_DialogCancelButton);
  connect(DialBtn, &QPushButton::clicked, this, [this] { OnDialBtnClick(); });
  connect(EditBtn, &QPushButton::clicked, this, [this] { OnEditBtnClick(); });
  connect(CopyBtn, &QPushButton::clicked, this, [this] { OnCopyBtnClick(); });
  connect(NewBtn, &QPushButton::clicked, this, [this] { OnNewBtnClick(); });
  connect(DeleteBtn, &QPushButton::clicked, this, [this] { OnDeleteBtnClick(); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OnOKBtnClick(); });
  connect(ImportBtn, &QPushButton::clicked, this, [this] { OnImportBtnClick(); });
  connect(ExportBtn, &QPushButton::clicked, this, [this] { OnExportBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelBtnClick(); });
  auto* row1 = new QHBoxLayout;
  for (QPushButton* b : {DialBtn, EditBtn, CopyBtn, DeleteBtn, NewBtn}) row1->addWidget(b);
  row1->addStretch(1);
  auto* row2 = new QHBoxLayout;
  for (QPushButton* b : {OKBtn, ImportBtn, ExportBtn, CancelBtn}) row2->addWidget(b);
  row2->addStretch(1);
  auto* v = new QVBoxLayout(this);
  v->addWidget(PhoneListGrid, 1);
  v->addLayout(row1);
  v->addLayout(row2);
  // A window of its own: the directory is disabled while an entry is edited.
  entry_ = new TPhoneEntryWin(nullptr);
  entry_->SetOwner(this);
  setMouseTracking(true);
}

TPhoneListForm::~TPhoneListForm() { delete entry_; }

void TPhoneListForm::OnOpening() {
  OnFormShow();
}

void TPhoneListForm::OnFormShow() {
  const PhoneListWinSettingsRec s = GetPhoneListWinSettings();
  bool ok = s.placement.left > 0 && s.placement.top >= 1 && s.placement.width >= 1 && s.placement.height >= 1;
  for (int w : s.columnWidths) ok = ok && w >= 1;
  if (ok) {
    setGeometry(s.placement.left, s.placement.top, s.placement.width, s.placement.height);
    for (int i = 0; i < 4; ++i) PhoneListGrid->setColumnWidth(i, s.columnWidths[static_cast<std::size_t>(i)]);
  }
  if (firstShow_) PlaceBelowMainWindow(this, 40);
  firstShow_ = false;
  list_.Clear();
  if (C_PhoneNumMgr* main = linkwin::Current().PhoneList()) {
    PhoneEntryRec e;
    int err = 0;
    for (int i = 1; main->GetEntry(i, e); ++i) {
      e.number = -1;
      list_.StoreEntry(e, err);
    }
  }
  HoldHostMenus();  // until the window ends, however it ends
  C_LinkControl* link = linkwin::Current().Link();
  busy_ = (link && link->MainRcvrType() != 0) || linkwin::Current().DownloadActive();
  FillGrid();
  if (list_.GetCount() > 0) PhoneListGrid->selectRow(0);
}

QString TPhoneListForm::ParametersText(const PhoneEntryRec& e) {
  static const char* const kParity[] = {"N,", "O,", "E,", "M,"};
  QString t = QString(" %1,").arg(e.baud);
  t += e.parity >= 0 && e.parity <= 3 ? kParity[e.parity] : "N,";
  t += e.dataBits == 7 ? "7," : "8,";
  t += e.stopCode == 1 ? "1.5" : e.stopCode == 2 ? "2" : "1";
  return t;
}

void TPhoneListForm::FillGrid() {
  refilling_ = true;
  const int keep = SelectedNumber();
  // A fresh header puts dragged rows back in their places.
  PhoneListGrid->clearContents();
  PhoneListGrid->setRowCount(0);
  const int n = list_.GetCount();
  PhoneListGrid->setRowCount(n > 0 ? n : 1);
  for (int r = 1; r <= n; ++r) {
    PhoneEntryRec e;
    list_.GetEntry(r, e);
    const QString cells[4] = {QString(" %1").arg(r), " " + QString::fromStdString(e.name), ParametersText(e),
                              " " + QString::fromStdString(e.dialString)};
    for (int c = 0; c < 4; ++c) PhoneListGrid->setItem(r - 1, c, new QTableWidgetItem(cells[c]));
  }
  if (keep >= 1 && keep <= n) PhoneListGrid->selectRow(keep - 1);
  refilling_ = false;
  UpdateButtons();
}

int TPhoneListForm::SelectedNumber() const {
  const int r = PhoneListGrid->currentRow();
  return r >= 0 && r < list_.GetCount() ? r + 1 : 0;
}

void TPhoneListForm::UpdateButtons() {
  const bool any = list_.GetCount() > 0;
  for (QPushButton* b : {DialBtn, EditBtn, CopyBtn, DeleteBtn, ExportBtn}) b->setEnabled(any);
}

void TPhoneListForm::OpenEntry(int number, bool appended, const QString& caption) {
  FillGrid();
  PhoneListGrid->selectRow(number - 1);
  setEnabled(false);
  entry_->Edit(&list_, number, appended, caption, [this] { EntryWindowClosed(); });
}

void TPhoneListForm::OnEditBtnClick() {
  if (const int n = SelectedNumber()) OpenEntry(n, false, "Edit of Telephone List Entry");
}

void TPhoneListForm::OnCopyBtnClick() {
  PhoneEntryRec e;
  if (!list_.GetEntry(SelectedNumber(), e)) return;
  e.number = -1;
  int err = 0;
  if (list_.StoreEntry(e, err)) OpenEntry(list_.GetCount(), true, "Edit of Copied Telephone List Entry");
}

void TPhoneListForm::OnNewBtnClick() {
  PhoneEntryRec e;
  C_PhoneNumMgr::InitEntry(e);
  int err = 0;
  if (list_.StoreEntry(e, err)) OpenEntry(list_.GetCount(), true, "Edit of A New Telephone List Entry");
}

void TPhoneListForm::EntryWindowClosed() {
  setEnabled(true);
  C_LinkControl* link = linkwin::Current().Link();
  busy_ = (link && link->MainRcvrType() != 0) || linkwin::Current().DownloadActive();
  raise();
  FillGrid();
}

void TPhoneListForm::OnDeleteBtnClick() {
  if (const int n = SelectedNumber()) {
    list_.DeleteEntry(n);
    FillGrid();
  }
}

void TPhoneListForm::OnGridRowMoved(int a, int b) {
  if (!busy_) list_.MoveEntry(a, b);
  FillGrid();
  if (!busy_ && b <= list_.GetCount()) PhoneListGrid->selectRow(b - 1);
}

void TPhoneListForm::OnGridDblClick() {
  if (!busy_ && SelectedNumber()) OnDialBtnClick();
}

void TPhoneListForm::ReplaceMainList() {
  C_PhoneNumMgr* main = linkwin::Current().PhoneList();
  if (!main) return;
  main->Clear();
  PhoneEntryRec e;
  int err = 0;
  for (int i = 1; list_.GetEntry(i, e); ++i) {
    e.number = -1;
    main->StoreEntry(e, err);
  }
}

void TPhoneListForm::OnOKBtnClick() {
  ReplaceMainList();
  accept();
}

void TPhoneListForm::OnCancelBtnClick() { reject(); }

void TPhoneListForm::OnImportBtnClick() {
  const QString name = dlg::Current().OpenFile(this, "Select Phone List Import File", QString(), "All Files (*)");
  if (name.isEmpty()) return;
  std::ifstream in(name.toStdString(), std::ios::binary);
  if (!in) {
    dlg::Message(this, "Cannot open the selected file for import.", "File Open Error", dlg::Icon::Error);
    return;
  }
  if (list_.GetCount() > 0) {
    const dlg::Answer a = dlg::Message(
        this,
        "When importing phone list entries, you can either append or\n overwrite the current set of phone "
        "entries.\n\n \"Yes\" will overwrite to the current entries, and\n \"No\" will append to the current "
        "entries.",
        "Overwrite Current Set of Phone Numbers?", dlg::Icon::Question, dlg::Buttons::YesNoCancel);
    if (a == dlg::Answer::Cancel) return;
    if (a == dlg::Answer::Yes) list_.Clear();
  }
  list_.ResetNumbering();
  int line = 0, error = 0;
  PhoneEntryRec e;
  while (list_.ReadEntry(in, e, line, error)) {
    e.number = -1;
    int err = 0;
    if (!list_.StoreEntry(e, err)) {
      dlg::Message(this, "The file specified would have caused there to be\n too many phone numbers.  Import Terminated!",
                   "Import Error -- Memory Allocation", dlg::Icon::Error);
      error = 0;
      break;
    }
  }
  if (error == -1)
    dlg::Message(this, QString("Error at line %1 of the specified import file.").arg(line), "Import Error",
                 dlg::Icon::Error);
  FillGrid();
}

void TPhoneListForm::OnExportBtnClick() {
  const QString name = dlg::Current().SaveFile(this, "Select Phone List Export File", QString(), "All Files (*)");
  if (name.isEmpty()) return;
  std::string error;
  if (!list_.WriteFile(std::filesystem::path(name.toStdString()), &error)) {
    dlg::Message(this, "Cannot open the selected file for exporting the phone list.", "File Open Error",
                 dlg::Icon::Error);
    return;
  }
  dlg::Message(this, "Phone List Export Complete!", "Export Status", dlg::Icon::Information);
}

void TPhoneListForm::OnDialBtnClick() {
  linkwin::Host& h = linkwin::Current();
  C_ModemListMgr* modems = h.ModemList();
  ModemEntryRec modem;
  if (!modems || !modems->FindByName(GetModemName(), modem)) {
    dlg::Message(this,
                 "Error in locating the default modem.\n\nSee the Modem Configuration menu for the currently "
                 "selected modem.",
                 "Modem Identification", dlg::Icon::Error);
    return;
  }
  const int n = SelectedNumber();
  if (!n) return;
  ReplaceMainList();
  if (h.DtrDsrInUse() &&
      dlg::Message(this,
                   "Most Modems do not use the DTR/DSR signals for flow control.  Rather,\na drop in the DTR signal "
                   "is normally used to terminate the Modem\nconnection.  Your current configuration has the DTR "
                   "line configured\nfor flow control.  Are you sure this is what you want?",
                   "WARNING: Possible DTR Flow Control Issue", dlg::Icon::Warning,
                   dlg::Buttons::YesNo) != dlg::Answer::Yes)
    return;
  // Ended first: the menus it gives back are the dialer's to hold while its call runs.
  accept();
  h.DialEntry(n, modem.number);
}

void TPhoneListForm::done(int r) {
  PhoneListWinSettingsRec s = GetPhoneListWinSettings();
  const QRect g = geometry();
  s.placement.left = g.left();
  s.placement.top = g.top();
  s.placement.width = g.width();
  s.placement.height = g.height();
  for (int i = 0; i < 4; ++i) s.columnWidths[static_cast<std::size_t>(i)] = PhoneListGrid->columnWidth(i);
  SetPhoneListWinSettings(s);
  QDialog::done(r);
}

void TPhoneListForm::mouseMoveEvent(QMouseEvent* e) {
  host::Current().ResetIdleTimer();
  QDialog::mouseMoveEvent(e);
}
