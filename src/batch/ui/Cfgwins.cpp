#include "batch/ui/Cfgwins.h"

#include <QHideEvent>
#include <algorithm>

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "batch/Dirrules.h"
#include "batch/Drelkpost.h"
#include "batch/ui/Mainform.h"
#include "common/Utility.h"
#include "common/ui/Dialogs.h"
#include "platform/Files.h"

namespace drelk {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

QPushButton* Button(QWidget* parent, QStyle::StandardPixmap icon, const char* text) {
  return new QPushButton(parent->style()->standardIcon(icon), text, parent);
}

bool MakeDirs(const std::string& d) {
  std::error_code ec;
  std::filesystem::create_directories(d, ec);
  return std::filesystem::is_directory(d, ec);
}

}  // namespace

// ======================================================================================
// Options window

TMiscOptionsEdit::TMiscOptionsEdit(TMainfrm* main) : TMenuHoldDialog(main), main_(main) {
  setObjectName("MiscOptionsEdit");
  setWindowTitle("Miscellaneous Configuration Options");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* lay = new QVBoxLayout(this);
  Pages = new QTabWidget(this);
  lay->addWidget(Pages);

  auto* sounds = new QWidget;
  auto* sl = new QGridLayout(sounds);
  PlayWarningCheckBox = new QCheckBox("Play sound file on Warning");
  WarningFileShow = new QLabel;
  WarningFileSelectButn = Button(this, QStyle::SP_DialogOpenButton, "Select File");
  PlayAlertCheckBox = new QCheckBox("Play sound file on Alert");
  AlertFileShow = new QLabel;
  AlertFileSelectButn = Button(this, QStyle::SP_DialogOpenButton, "Select File");
  sl->addWidget(PlayWarningCheckBox, 0, 0);
  sl->addWidget(WarningFileSelectButn, 0, 1);
  sl->addWidget(WarningFileShow, 1, 0, 1, 2);
  sl->addWidget(PlayAlertCheckBox, 2, 0);
  sl->addWidget(AlertFileSelectButn, 2, 1);
  sl->addWidget(AlertFileShow, 3, 0, 1, 2);
  Pages->addTab(sounds, "&Alert Sounds");

  auto* diag = new QWidget;
  auto* dl = new QGridLayout(diag);
  LogOutputChkBox = new QCheckBox("Output diagnostics message log file (e.g., 97233.LOG)");
  WriteVerbDiagLogMsg = new QCheckBox("Write verbose diagnostic messages to log File");
  VerboseDiagChkBox = new QCheckBox("Display verbose diagnostic messages");
  LogFileOutputPathEdit = new QLineEdit;
  LogFileOutputPathEdit->setReadOnly(true);
  OutPathBrowseButton = Button(this, QStyle::SP_DirOpenIcon, "Browse");
  dl->addWidget(LogOutputChkBox, 0, 0, 1, 2);
  dl->addWidget(WriteVerbDiagLogMsg, 1, 0, 1, 2);
  dl->addWidget(VerboseDiagChkBox, 2, 0, 1, 2);
  dl->addWidget(LogFileOutputPathEdit, 3, 0);
  dl->addWidget(OutPathBrowseButton, 3, 1);
  Pages->addTab(diag, "&Diagnostic Msgs");

  auto* misc = new QWidget;
  auto* ml = new QFormLayout(misc);
  ShowBckgndBMPCheckBox = new QCheckBox("Display the Background Bitmap ");
  ShowBckgndBMPCheckBox->setToolTip("Takes effect on the next start of VORN");
  editHoursDelay = new QLineEdit;
  editHoursDelay->setMaxLength(3);
  editMinutesDelay = new QLineEdit;
  editMinutesDelay->setMaxLength(2);
  auto* delay = new QHBoxLayout;
  delay->addWidget(editHoursDelay);
  delay->addWidget(new QLabel("hours"));
  delay->addWidget(editMinutesDelay);
  delay->addWidget(new QLabel("minutes"));
  EditScratchDir = new QLineEdit;
  EditScratchDir->setReadOnly(true);
  btnBrowseScratch = Button(this, QStyle::SP_DirOpenIcon, "Browse");
  auto* scratch = new QHBoxLayout;
  scratch->addWidget(EditScratchDir);
  scratch->addWidget(btnBrowseScratch);
  ml->addRow(ShowBckgndBMPCheckBox);
  ml->addRow("Delay Between Searches:", delay);
  ml->addRow("Scratch Directory:", scratch);
  Pages->addTab(misc, "&Miscellaneous");

  auto* buttons = new QHBoxLayout;
  OkBtn = Button(this, QStyle::SP_DialogOkButton, "OK");
  CancelBtn = Button(this, QStyle::SP_DialogCancelButton, "Cancel");
  buttons->addStretch();
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  lay->addLayout(buttons);

  connect(OkBtn, &QPushButton::clicked, this, &TMiscOptionsEdit::OnOkClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TMiscOptionsEdit::OnCancelClick);
  connect(OutPathBrowseButton, &QPushButton::clicked, this, &TMiscOptionsEdit::OnOutPathBrowseButtonClick);
  connect(btnBrowseScratch, &QPushButton::clicked, this, &TMiscOptionsEdit::onbtnBrowseScratchClick);
  connect(editHoursDelay, &QLineEdit::editingFinished, this, [this] { OneditHoursDelayExit(); });
  connect(editMinutesDelay, &QLineEdit::editingFinished, this, [this] { OneditMinutesDelayExit(); });
  for (QCheckBox* c : {PlayWarningCheckBox, PlayAlertCheckBox, LogOutputChkBox})
    connect(c, &QCheckBox::toggled, this, &TMiscOptionsEdit::RefreshEnabled);
  connect(WarningFileSelectButn, &QPushButton::clicked, this, [this] {
    const QString f = dlg::Current().OpenFile(this, "Select Warning Sound File", Q(warningFile_), "Wave Files (*.wav)");
    if (!f.isEmpty()) {
      warningFile_ = S(f);
      WarningFileShow->setText(f);
      main_->PlaySoundFile(warningFile_);
    }
  });
  connect(AlertFileSelectButn, &QPushButton::clicked, this, [this] {
    const QString f = dlg::Current().OpenFile(this, "Select Alert Sound File", Q(alertFile_), "Wave Files (*.wav)");
    if (!f.isEmpty()) {
      alertFile_ = S(f);
      AlertFileShow->setText(f);
      main_->PlaySoundFile(alertFile_);
    }
  });
}

void TMiscOptionsEdit::OnOpening() {
  OnShowWin();
}

void TMiscOptionsEdit::OnShowWin() {
  shownOutputPath_ = GetOutputPath();
  warningFile_ = GetWarningSoundFile();
  alertFile_ = GetAlertSoundFile();
  PlayWarningCheckBox->setChecked(GetPlayWarningSnd());
  PlayAlertCheckBox->setChecked(GetPlayAlertSound());
  LogOutputChkBox->setChecked(GetDiagLogFile());
  WriteVerbDiagLogMsg->setChecked(GetLogVerboseDiags());
  VerboseDiagChkBox->setChecked(GetDispVerboseDiag());
  ShowBckgndBMPCheckBox->setChecked(GetShowBmp());
  WarningFileShow->setText(Q(warningFile_));
  AlertFileShow->setText(Q(alertFile_));
  LogFileOutputPathEdit->setText(Q(shownOutputPath_));
  EditScratchDir->setText(Q(GetScratchDir()));
  if (!CheckDirectoryExists(shownOutputPath_)) {
    dlg::Message(this, "The current output path does not exist.\nYou must set to a valid path before continuing.",
                 "Ouput Path Error", dlg::Icon::Error);
    Pages->setCurrentIndex(1);
  }
  if (!CheckDirectoryExists(GetScratchDir()))
    dlg::Message(this,
                 "The current scratch Directory does not exist.\nYou must set to a valid path before continuing.",
                 "Scratch Path Error", dlg::Icon::Error);
  main_->DisableMainMenus();
  HoldUntilEnd([this] { main_->EnableMainMenus(); });
  const int delay = ClampSearchDelay(GetSearchDelay());
  SetSearchDelay(delay);
  editHoursDelay->setText(QString::number(delay / 60));
  editMinutesDelay->setText(QString::number(delay % 60));
  RefreshEnabled();
}

void TMiscOptionsEdit::RefreshEnabled() {
  const bool edit = !main_->ProcessingActive();
  for (QWidget* w : std::initializer_list<QWidget*>{OkBtn, PlayWarningCheckBox, PlayAlertCheckBox, LogOutputChkBox,
                                                    VerboseDiagChkBox, ShowBckgndBMPCheckBox, OutPathBrowseButton,
                                                    btnBrowseScratch, editHoursDelay, editMinutesDelay,
                                                    LogFileOutputPathEdit, EditScratchDir})
    w->setEnabled(edit);
  WarningFileSelectButn->setEnabled(edit && PlayWarningCheckBox->isChecked());
  WarningFileShow->setEnabled(edit && PlayWarningCheckBox->isChecked());
  AlertFileSelectButn->setEnabled(edit && PlayAlertCheckBox->isChecked());
  AlertFileShow->setEnabled(edit && PlayAlertCheckBox->isChecked());
  WriteVerbDiagLogMsg->setEnabled(edit && LogOutputChkBox->isChecked());
}

bool TMiscOptionsEdit::OneditHoursDelayExit() {
  long v = 0;
  if (!ReadDelayField(S(editHoursDelay->text()), v)) {
    dlg::Message(this, "Illegal value for Hours Delay.", "ERROR: Illegal Data Entry", dlg::Icon::Error);
    editHoursDelay->setFocus();
    return false;
  }
  editHoursDelay->setText(QString::number(v));
  return true;
}

bool TMiscOptionsEdit::OneditMinutesDelayExit() {
  long v = 0;
  if (!ReadDelayField(S(editMinutesDelay->text()), v)) {
    dlg::Message(this, "Illegal value for Minutes Delay.", "ERROR: Illegal Data Entry", dlg::Icon::Error);
    editMinutesDelay->setFocus();
    return false;
  }
  editMinutesDelay->setText(QString::number(v));
  return true;
}

void TMiscOptionsEdit::OnOutPathBrowseButtonClick() {
  const QString f = dlg::Current().Folder(this, "Choose a Folder to Store Log Files", LogFileOutputPathEdit->text());
  if (!f.isEmpty()) LogFileOutputPathEdit->setText(f);
}

void TMiscOptionsEdit::onbtnBrowseScratchClick() {
  const QString f = dlg::Current().Folder(this, "Choose a Scratch Directory", EditScratchDir->text());
  if (!f.isEmpty()) EditScratchDir->setText(f);
}

void TMiscOptionsEdit::OnOkClick() {
  const std::string out = S(LogFileOutputPathEdit->text()), scratch = S(EditScratchDir->text());
  if (!CheckDirectoryExists(out)) {
    dlg::Message(this, "The current output path does not exist.\nYou must set to a valid path before continuing.",
                 "Ouput Path Error", dlg::Icon::Error);
    Pages->setCurrentIndex(1);
    return;
  }
  if (!CheckDirectoryExists(scratch)) {
    dlg::Message(this,
                 "The current Scratch Directory path does not exist.\nYou must set to a valid path before continuing.",
                 "Ouput Path Error", dlg::Icon::Error);
    Pages->setCurrentIndex(2);
    return;
  }
  const long delay = ComposeDelay(S(editHoursDelay->text()), S(editMinutesDelay->text()));
  if (delay < 0) {
    dlg::Message(this, "The Delay Between Searches is too large.\nPlease correct the delay.", "Delay Entry Error",
                 dlg::Icon::Error);
    return;
  }
  SetDispVerboseDiag(VerboseDiagChkBox->isChecked());
  SetDiagLogFile(LogOutputChkBox->isChecked());
  SetLogVerboseDiags(WriteVerbDiagLogMsg->isChecked());
  SetPlayWarningSnd(PlayWarningCheckBox->isChecked());
  SetWarningSoundFile(warningFile_);
  SetPlayAlertSound(PlayAlertCheckBox->isChecked());
  SetAlertSoundFile(alertFile_);
  SetSearchDelay(static_cast<std::int32_t>(delay));
  SetShowBmp(ShowBckgndBMPCheckBox->isChecked());
  SetOutputPath(out);
  SetScratchDir(scratch);
  if (LogOutputChkBox->isChecked()) {
    if (out != shownOutputPath_) main_->CloseLogFile(true);
    main_->OpenLogFile();
  } else {
    main_->CloseLogFile(false);
  }
  accept();
}

void TMiscOptionsEdit::OnCancelClick() { reject(); }


// ======================================================================================
// Directory list

TDirectoryConfigfrm::TDirectoryConfigfrm(TMainfrm* main, TUFileSearchDirWin* editor)
    : QDialog(main), main_(main), editor_(editor) {
  setObjectName("DirectoryConfigfrm");
  setWindowTitle("Directories");
  resize(640, 360);
  auto* lay = new QVBoxLayout(this);
  strgrdUFileInDir = new QTableWidget(0, 2, this);
  strgrdUFileInDir->setHorizontalHeaderLabels({"Entry", "U-File Search Directory"});
  strgrdUFileInDir->horizontalHeader()->setStretchLastSection(true);
  strgrdUFileInDir->setSelectionBehavior(QAbstractItemView::SelectRows);
  strgrdUFileInDir->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lay->addWidget(strgrdUFileInDir);
  auto* row = new QHBoxLayout;
  NewBtn = Button(this, QStyle::SP_FileDialogNewFolder, "New");
  EditBtn = Button(this, QStyle::SP_FileDialogDetailedView, "Edit");
  DeleteBtn = Button(this, QStyle::SP_TrashIcon, "Delete");
  OKBtn = Button(this, QStyle::SP_DialogOkButton, "OK");
  CancelBtn = Button(this, QStyle::SP_DialogCancelButton, "Cancel");
  for (QPushButton* b : {NewBtn, EditBtn, DeleteBtn, OKBtn, CancelBtn}) row->addWidget(b);
  lay->addLayout(row);
  connect(NewBtn, &QPushButton::clicked, this, &TDirectoryConfigfrm::OnNewUFileDirBtnClick);
  connect(EditBtn, &QPushButton::clicked, this, &TDirectoryConfigfrm::OnEditUFileDirBtnClick);
  connect(DeleteBtn, &QPushButton::clicked, this, &TDirectoryConfigfrm::OnDeleteUFileDirBtnClick);
  connect(OKBtn, &QPushButton::clicked, this, &TDirectoryConfigfrm::OnOKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TDirectoryConfigfrm::OnCancelBtnClick);
  connect(strgrdUFileInDir, &QTableWidget::cellDoubleClicked, this, [this](int r, int) {
    strgrdUFileInDir->selectRow(r);
    OnEditUFileDirBtnClick();
  });
  // A row is dragged by its header to another place; the grid itself keeps its order.
  QHeaderView* rows = strgrdUFileInDir->verticalHeader();
  rows->setSectionsMovable(true);
  connect(rows, &QHeaderView::sectionMoved, this, [this, rows](int, int from, int to) {
    const QSignalBlocker block(rows);
    rows->moveSection(to, from);
    OnstrgrdUFileInDirRowMoved(from, to);
  });
  editor_->SetList(this);
}

void TDirectoryConfigfrm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Restored with the program, not opened: the working copy keeps the edits made so far.
  if (opening_.Opens(e)) OnFormShow();
}

void TDirectoryConfigfrm::OnFormShow() {
  const bool edit = !main_->ProcessingActive();
  NewBtn->setEnabled(edit);
  DeleteBtn->setEnabled(edit);
  OKBtn->setEnabled(edit);
  const BatchSettingsRec& s = BatchSettings();
  count = std::clamp(s.numDir, 0, kMaxDirEntries);
  entries = s.dirs;
  RefreshGrid();
}

void TDirectoryConfigfrm::OnstrgrdUFileInDirRowMoved(int from, int to) {
  if (main_->ProcessingActive() || from == to || from < 0 || to < 0 || from >= count || to >= count) return;
  const auto first = entries.begin();
  if (from < to)
    std::rotate(first + from, first + from + 1, first + to + 1);
  else
    std::rotate(first + to, first + from, first + from + 1);
  RefreshGrid();
  strgrdUFileInDir->selectRow(to);
}

void TDirectoryConfigfrm::RefreshGrid() {
  strgrdUFileInDir->setRowCount(std::max(count, 1));
  if (count == 0) {
    entries[0] = {};
    strgrdUFileInDir->setItem(0, 0, new QTableWidgetItem(""));
    strgrdUFileInDir->setItem(0, 1, new QTableWidgetItem(""));
    return;
  }
  for (int i = 0; i < count; ++i) {
    strgrdUFileInDir->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
    strgrdUFileInDir->setItem(i, 1, new QTableWidgetItem(" " + Q(entries[static_cast<std::size_t>(i)].uFileDir)));
  }
}

void TDirectoryConfigfrm::OnNewUFileDirBtnClick() {
  if (count >= kMaxDirEntries) {
    dlg::Message(this, "The list already holds 200 directory entries.", "Directories", dlg::Icon::Error);
    return;
  }
  editIndex = count;
  entries[static_cast<std::size_t>(count)] = {};
  ++count;
  editor_->newEntry = true;
  editor_->setWindowTitle("Edit of a new U-File Search Directory");
  editor_->OnFormShow();
  editor_->exec();
  RefreshGrid();
}

void TDirectoryConfigfrm::OnEditUFileDirBtnClick() {
  const int row = strgrdUFileInDir->currentRow();
  if (row < 0 || row >= count) return;
  editIndex = row;
  editor_->newEntry = false;
  editor_->setWindowTitle("Edit of an U-File Search Directory");
  editor_->OnFormShow();
  editor_->exec();
  RefreshGrid();
}

void TDirectoryConfigfrm::OnDeleteUFileDirBtnClick() {
  const int row = strgrdUFileInDir->currentRow();
  if (count < 1 || row < 0 || row >= count) return;
  for (int i = row; i + 1 < count; ++i) entries[static_cast<std::size_t>(i)] = entries[static_cast<std::size_t>(i + 1)];
  --count;
  RefreshGrid();
}

void TDirectoryConfigfrm::OnOKBtnClick() {
  BatchSettingsRec& s = BatchSettings();
  s.numDir = count;
  s.dirs = entries;
  accept();
}

// ======================================================================================
// Entry editor

TUFileSearchDirWin::TUFileSearchDirWin(TMainfrm* main, C_PostCmdMgr& dirMgr)
    : TMenuHoldDialog(main), main_(main), dirMgr_(dirMgr) {
  setObjectName("UFileSearchDirWin");
  setWindowTitle("U-File Directories");
  resize(720, 560);
  auto* lay = new QVBoxLayout(this);
  auto* form = new QGridLayout;
  auto line = [&](int r, const char* label, QLineEdit*& edit, const char* title) {
    edit = new QLineEdit(this);
    edit->setMaxLength(260);
    edit->installEventFilter(this);
    auto* b = Button(this, QStyle::SP_DirOpenIcon, "Browse");
    form->addWidget(new QLabel(label, this), r, 0);
    form->addWidget(edit, r, 1);
    form->addWidget(b, r, 2);
    connect(b, &QPushButton::clicked, this, [this, &edit, title] { Browse(edit, title); });
  };
  line(0, "U-File Search Directory:", UFileSearchDirEdit, "Choose a Folder to Search For New U-Files");
  line(1, "BES Output Directory:", KelbrunOutputDirEdit, "Choose a Folder to Output BES Files");
  line(2, "Rinex Output Directory:", RinexOutputDirEdit, "Choose a Folder Output Rinex Files");
  line(3, "Processed U-Files Directory:", ProcessedUFilesDirEdit, "Choose a Folder to Output Processed U-Files");
  lay->addLayout(form);
  CmdNmncStringGrid = new QTableWidget(0, 2, this);
  CmdNmncStringGrid->setHorizontalHeaderLabels({"  Mnemonic", "                              Description"});
  CmdNmncStringGrid->horizontalHeader()->setStretchLastSection(true);
  CmdNmncStringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  CmdNmncStringGrid->setToolTip("Double-Click row to insert Mnemonic into the directory");
  lay->addWidget(CmdNmncStringGrid);
  auto* warn = new QFormLayout;
  WarningCntPanel = new QLabel(" None", this);
  NextWrnShow = new QLabel(this);
  NextWrnShow->setFont(QFont("Liberation Mono"));
  WarnRationaleShow = new QLabel(this);
  warn->addRow(" Warnings:  ", WarningCntPanel);
  warn->addRow(" Next Warning Position Within Directory:", NextWrnShow);
  warn->addRow(" Reason for Warning:", WarnRationaleShow);
  lay->addLayout(warn);
  auto* row = new QHBoxLayout;
  OKBtn = Button(this, QStyle::SP_DialogOkButton, "OK");
  VerifyBtn = Button(this, QStyle::SP_DialogApplyButton, "Verify");
  ViewBtn = Button(this, QStyle::SP_FileDialogContentsView, "View");
  CancelBtn = Button(this, QStyle::SP_DialogCancelButton, "Cancel");
  row->addStretch();
  for (QPushButton* b : {OKBtn, VerifyBtn, ViewBtn, CancelBtn}) row->addWidget(b);
  row->addStretch();
  lay->addLayout(row);
  connect(OKBtn, &QPushButton::clicked, this, &TUFileSearchDirWin::OKBtnClick);
  connect(VerifyBtn, &QPushButton::clicked, this, &TUFileSearchDirWin::OnVerifyBtnClick);
  connect(ViewBtn, &QPushButton::clicked, this, [this] {
    if (lastEntered && lastEntered != UFileSearchDirEdit && VerifyDirectory(lastEntered) > 0) {
      dlg::Message(this,
                   "The Directory contains warnings/errors.  You cannot\n \"View\" a Directory that contains "
                   "warnings/errors.",
                   "Post-Convert Command Contains Errors", dlg::Icon::Error);
      return;
    }
    QLineEdit* e = lastEntered ? lastEntered : UFileSearchDirEdit;
    const DirectoryCheck c = CheckDirectoryText(dirMgr_, S(e->text()));
    dlg::Message(this,
                 "Original Directory (with Mnemonics):\n" + e->text() + "\n\nExample Directory Translation:\n" +
                     (e == UFileSearchDirEdit ? e->text() : Q(c.translation)),
                 "View of a Translated Directory", dlg::Icon::Information);
  });
  connect(CancelBtn, &QPushButton::clicked, this, &TUFileSearchDirWin::OnCancelBtnClick);
  connect(CmdNmncStringGrid, &QTableWidget::cellDoubleClicked, this,
          [this](int r, int) { OnCmdNmncStringGridDblClick(r); });
}

// The list window may be gone before the editor: nothing is given back to it then.
TUFileSearchDirWin::~TUFileSearchDirWin() { DropHold(); }

bool TUFileSearchDirWin::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::FocusIn)
    if (auto* edit = qobject_cast<QLineEdit*>(o)) lastEntered = edit;
  return TMenuHoldDialog::eventFilter(o, e);
}

void TUFileSearchDirWin::OnFormShow() {
  const bool edit = !main_->ProcessingActive();
  for (QWidget* w : std::initializer_list<QWidget*>{UFileSearchDirEdit, KelbrunOutputDirEdit, RinexOutputDirEdit,
                                                    ProcessedUFilesDirEdit, CmdNmncStringGrid, OKBtn, VerifyBtn,
                                                    ViewBtn})
    w->setEnabled(edit);
  CmdNmncStringGrid->setRowCount(dirMgr_.GetMnemonicCount());
  for (int i = 0; i < dirMgr_.GetMnemonicCount(); ++i) {
    std::string m, d;
    dirMgr_.GetMnemonic(i, m, d);
    CmdNmncStringGrid->setItem(i, 0, new QTableWidgetItem(Q(m)));
    CmdNmncStringGrid->setItem(i, 1, new QTableWidgetItem(Q(d)));
  }
  FillSampleContext(dirMgr_);
  lastEntered = nullptr;
  const UFileDirEntryRec& e = list_->entries[static_cast<std::size_t>(list_->editIndex)];
  UFileSearchDirEdit->setText(Q(e.uFileDir));
  RinexOutputDirEdit->setText(Q(e.rinexDir));
  KelbrunOutputDirEdit->setText(Q(e.besDir));
  ProcessedUFilesDirEdit->setText(Q(e.procUFileDir));
  WarningCntPanel->setText(" None");
  NextWrnShow->clear();
  WarnRationaleShow->clear();
  setResult(0);
  if (newEntry)
    HoldUntilEnd([this] {
      if (result() != QDialog::Accepted && list_ && list_->count > 0) --list_->count;
    });
  else
    DropHold();
}

int TUFileSearchDirWin::VerifyDirectory(QLineEdit* edit) {
  DirectoryCheck c = CheckDirectoryText(dirMgr_, S(edit->text()));
  if (!c.root.empty() && !CheckDirectoryExists(c.root)) {
    if (dlg::AskYesNo(this, "The root directory " + Q(c.root) + "\n does not exist.  Would you like to create it?",
                      "Directory Creation")) {
      if (!MakeDirs(c.root))
        dlg::Message(this, "The directory " + Q(c.root) + " could not be created." + "\n Please correct this directory entry.",
                     "Make Directory Failure", dlg::Icon::Error);
    }
    c = CheckDirectoryText(dirMgr_, S(edit->text()));
  }
  if (c.warnings > 0) {
    WarningCntPanel->setText(QString::number(c.warnings));
    NextWrnShow->setText(Q(c.carets));
    WarnRationaleShow->setText(Q(c.reason));
  } else {
    WarningCntPanel->setText("None");
    NextWrnShow->clear();
    WarnRationaleShow->clear();
  }
  return c.warnings;
}

void TUFileSearchDirWin::OnVerifyBtnClick() {
  if (lastEntered && lastEntered != UFileSearchDirEdit) {
    VerifyDirectory(lastEntered);
    return;
  }
  WarnRationaleShow->clear();
  WarningCntPanel->setText("None");
  const std::string s = S(UFileSearchDirEdit->text().trimmed());
  if (CheckDirectoryExists(s)) return;
  if (s.empty()) {
    dlg::Message(this, "Please enter a U-File Search Directory.", "Erroneous Directory Entry", dlg::Icon::Error);
  } else if (dlg::AskYesNo(this, "The directory " + Q(s) + "\n does not exist.  Would you like to create it?",
                           "Directory Creation") &&
             !MakeDirs(s)) {
    dlg::Message(this, "The directory " + Q(s) + " could not be created." + "\n Please correct this directory entry.",
                 "Make Directory Failure", dlg::Icon::Error);
  }
}

bool TUFileSearchDirWin::CheckOutput(QLineEdit* edit, const char* warnText, const char* emptyText) {
  if (VerifyDirectory(edit) > 0) {
    dlg::Message(this, warnText, "Directory Contains Errors", dlg::Icon::Error);
    return false;
  }
  const std::string root = C_UFileCycle::DirectoryRoot(S(edit->text()));
  if (root.empty()) {
    dlg::Message(this, emptyText, "Erroneous Directory Entry", dlg::Icon::Error);
    return false;
  }
  if (!CheckDirectoryExists(root)) {
    if (!dlg::AskYesNo(this, "The directory " + Q(root) + "\n does not exist.  Would you like to create it?",
                       "Directory Creation"))
      return false;
    if (!MakeDirs(root)) {
      dlg::Message(this, "The directory " + Q(root) + " could not be created." + "\n Please correct this directory entry.",
                   "Make Directory Failure", dlg::Icon::Error);
      return false;
    }
  }
  return true;
}

void TUFileSearchDirWin::OKBtnClick() {
  const std::string search = S(UFileSearchDirEdit->text().trimmed());
  if (!CheckDirectoryExists(search)) {
    if (search.empty()) {
      dlg::Message(this, "Please enter a U-File Search Directory.", "Erroneous Directory Entry", dlg::Icon::Error);
      return;
    }
    if (!dlg::AskYesNo(this, "The directory " + Q(search) + "\n does not exist.  Would you like to create it?",
                       "Directory Creation"))
      return;
    if (!MakeDirs(search)) {
      dlg::Message(this, "The directory " + Q(search) + " could not be created." + "\n Please correct this directory entry.",
                   "Make Directory Failure", dlg::Icon::Error);
      return;
    }
  }
  if (!CheckOutput(KelbrunOutputDirEdit,
                   "The BES Output Directory contains warnings/errors.\nYou cannot \"create\" a Directory that "
                   "contains warnings/errors.",
                   "Please enter a BES Output Directory."))
    return;
  if (!CheckOutput(RinexOutputDirEdit,
                   "The Rinex Output Directory contains warnings/errors.\nYou cannot \"create\" a Directory that "
                   "contains warnings/errors.",
                   "Please enter a Rinex Output Directory."))
    return;
  if (!CheckOutput(ProcessedUFilesDirEdit,
                   "The Processsed U-Files Output Directory contains warnings/errors.\nYou cannot \"create\" a "
                   "Directory that contains warnings/errors.",
                   "Please enter a Processsed U-Files Output Directory."))
    return;
  const DirectoryCheck proc = CheckDirectoryText(dirMgr_, S(ProcessedUFilesDirEdit->text()));
  if (ProcessedInsideSearch(search, proc.translation)) {
    // Refused: the filed U-files would be found and processed again.
    dlg::Message(this,
                 "The directory " + Q(proc.translation) + " appears to be equavalent to or a sub-directory of " +
                     Q(search) + "\nThis will cause Drelk to process the same files " +
                     "each time processing is executed.",
                 "WARNING: Directory Entry", dlg::Icon::Warning);
    return;
  }
  UFileDirEntryRec& e = list_->entries[static_cast<std::size_t>(list_->editIndex)];
  e.uFileDir = search;
  e.besDir = S(KelbrunOutputDirEdit->text().trimmed());
  e.rinexDir = S(RinexOutputDirEdit->text().trimmed());
  e.procUFileDir = S(ProcessedUFilesDirEdit->text().trimmed());
  accept();
}

void TUFileSearchDirWin::OnCancelBtnClick() { reject(); }

void TUFileSearchDirWin::OnCmdNmncStringGridDblClick(int row) {
  if (row < 0 || row >= dirMgr_.GetMnemonicCount()) return;
  QLineEdit* target = (lastEntered == RinexOutputDirEdit || lastEntered == ProcessedUFilesDirEdit)
                          ? lastEntered
                          : KelbrunOutputDirEdit;
  lastEntered = target;
  QString t = target->text().trimmed();
  if (!t.isEmpty() && !t.endsWith('/')) t += '/';
  std::string m, d;
  dirMgr_.GetMnemonic(row, m, d);
  target->setText(t + Q(m));
}

void TUFileSearchDirWin::Browse(QLineEdit* edit, const char* title) {
  const std::string root = C_UFileCycle::DirectoryRoot(S(edit->text()));
  const QString start = CheckDirectoryExists(root) ? Q(root) : Q(plat::HomeDir().string());
  const QString f = dlg::Current().Folder(this, title, start);
  if (!f.isEmpty()) edit->setText(f);
}

void TDirectoryConfigfrm::hideEvent(QHideEvent* e) {
  QDialog::hideEvent(e);
  opening_.Hidden(e);
}

}  // namespace drelk
