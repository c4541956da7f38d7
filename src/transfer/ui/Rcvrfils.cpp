#include "transfer/ui/Rcvrfils.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QIcon>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "common/Gnsstime.h"
#include "common/Strfmt.h"
#include "common/Utility.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Hostsvc.h"
#include "common/ui/Promtwin.h"
#include "common/ui/Tmsg_win.h"
#include "link/Serport.h"
#include "manager/Settings.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "transfer/Dldnames.h"
#include "transfer/ui/Cnvrtwin.h"
#include "transfer/ui/Pstcdwin.h"
#include "transfer/ui/Pstdswin.h"
#include "transfer/ui/Pstedwin.h"
#include "transfer/ui/Renamwin.h"
#include "transfer/ui/Rmemstwn.h"
#include "transfer/ui/Xferforms.h"
#include "transfer/ui/Zmdmxfrw.h"

TRcvrFilesWin* RcvrFilesWin = nullptr;

namespace {
RcvrFilesMainSide* g_main = nullptr;

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void InstallRcvrFilesMainSide(RcvrFilesMainSide* side) { g_main = side; }
bool RcvrFilesJobRunning() { return g_main && g_main->JobRunning(); }
bool RcvrFileDownloadActive() { return g_main && g_main->DownloadActive(); }

namespace {
std::function<void(bool)> g_statusPolling;
}  // namespace
void InstallStatusPollingSwitch(std::function<void(bool on)> set) { g_statusPolling = std::move(set); }
void SetStatusPollingAllowed(bool on) {
  if (g_statusPolling) g_statusPolling(on);
}

TRcvrFilesWin::TRcvrFilesWin(QWidget* parent) : TMenuHoldDialog(parent) {
  setObjectName("RcvrFilesWin");
  setWindowTitle("Receiver Files");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setFixedSize(632, 428);

  FilesGroupBox = new QGroupBox(" Receiver Files ", this);
  FilesGroupBox->setGeometry(8, 4, 616, 336);
  FileStartTimeCkBox = new QCheckBox("Use file start time to name files", FilesGroupBox);
  FileStartTimeCkBox->hide();
  AutoDecompCheckBox = new QCheckBox(
      "Decompress files to Kelbrun processing data file (e.g., B-File, E-File, S-Files, etc.)", FilesGroupBox);
  AutoDecompCheckBox->setGeometry(10, 18, 500, 18);
  ToRinexCheckBox = new QCheckBox("Convert decompressed files to RINEX", FilesGroupBox);
  ToRinexCheckBox->setGeometry(10, 38, 300, 18);
  RINEXCnfgButton = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), "RINEX Config.", FilesGroupBox);
  RINEXCnfgButton->setGeometry(320, 34, 110, 22);
  PostCmndsCheckBox = new QCheckBox("Launch Post-Download Commands after downloads and conversions", FilesGroupBox);
  PostCmndsCheckBox->setGeometry(10, 58, 500, 18);
  FileListGrid = new QTableWidget(2, 7, FilesGroupBox);
  FileListGrid->setObjectName("FileListGrid");
  FileListGrid->setGeometry(10, 80, 596, 214);
  FileListGrid->horizontalHeader()->hide();
  FileListGrid->verticalHeader()->hide();
  FileListGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FileListGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FileListGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  const int widths[7] = {34, 46, 134, 53, 119, 120, 80};
  for (int c = 0; c < 7; ++c) FileListGrid->setColumnWidth(c, widths[c]);
  FileListGrid->verticalHeader()->setDefaultSectionSize(20);
  // The current row: blue with white text over the data columns.
  FileListGrid->setStyleSheet("QTableWidget::item:selected { background: rgb(0,0,255); color: white; }");
  FileListGrid->setContextMenuPolicy(Qt::CustomContextMenu);

  FileStatsPanel = new QFrame(FilesGroupBox);
  FileStatsPanel->setGeometry(10, 298, 596, 32);
  RcvrInfoPanel = new QLabel("  Receiver Memory Status:", FileStatsPanel);
  RcvrInfoPanel->setGeometry(0, 6, 170, 20);
  TotMemLabel = new QLabel("Total:", FileStatsPanel);
  TotMemLabel->setGeometry(176, 6, 40, 20);
  TotMemPanel = new QLabel(FileStatsPanel);
  TotMemPanel->setGeometry(216, 6, 110, 20);
  AvailMemLabel = new QLabel("Available:", FileStatsPanel);
  AvailMemLabel->setGeometry(336, 6, 64, 20);
  AvailMemPanel = new QLabel(FileStatsPanel);
  AvailMemPanel->setGeometry(400, 6, 110, 20);
  AvailMemPPanel = new QLabel(FileStatsPanel);
  AvailMemPPanel->setGeometry(516, 6, 70, 20);
  for (QLabel* l : {TotMemPanel, AvailMemPanel, AvailMemPPanel}) l->setFrameShape(QFrame::Panel);
  TotMemPanel->setToolTip("Total Receiver Memory (KBytes)");
  AvailMemPanel->setToolTip("Available Receiver Memory (KBytes)");
  AvailMemPPanel->setToolTip("Percentage of Unused/Available Receiver Memory");

  WarnPanel = new QFrame(this);
  WarnPanel->setGeometry(8, 344, 616, 24);
  WarnPanel->setStyleSheet("background: yellow");
  WarningLabel = new QLabel("Warning: There may be residual non-U-files in the receiver's memory!", WarnPanel);
  WarningLabel->setGeometry(8, 2, 600, 20);
  WarnPanel->hide();
  UnusedMemPopupMenu = new QMenu(this);
  EditMemoryWarningSizeMenuItem = UnusedMemPopupMenu->addAction("&Edit Memory Warning Size");
  connect(EditMemoryWarningSizeMenuItem, &QAction::triggered, this,
          &TRcvrFilesWin::OnEditMemoryWarningSizeMenuItemClick);
  for (QWidget* w : {static_cast<QWidget*>(WarnPanel), static_cast<QWidget*>(WarningLabel)}) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w, &QWidget::customContextMenuRequested, this,
            [this, w](const QPoint& p) { UnusedMemPopupMenu->popup(w->mapToGlobal(p)); });
  }
  WarningLabel->setMouseTracking(true);
  WarningLabel->installEventFilter(this);
  setMouseTracking(true);

  auto button = [this](const char* text, QStyle::StandardPixmap icon, int x, void (TRcvrFilesWin::*h)()) {
    auto* b = new QPushButton(style()->standardIcon(icon), text, this);
    b->setGeometry(x, 384, 140, 30);
    connect(b, &QPushButton::clicked, this, h);
    return b;
  };
  DownloadBtn = button("Download", QStyle::SP_ArrowDown, 20, &TRcvrFilesWin::OnDownloadBtnClick);
  DeleteBtn = button("Delete", QStyle::SP_TrashIcon, 172, &TRcvrFilesWin::OnDeleteBtnClick);
  DnldDeletBtn = button("Download && Delete", QStyle::SP_DialogDiscardButton, 324, &TRcvrFilesWin::OnDnldDeletBtnClick);
  CancelBtn = button("Cancel", QStyle::SP_DialogCancelButton, 476, &TRcvrFilesWin::OnCancelBtnClick);

  EditNamePopupMenu = new QMenu(this);
  auto item = [this](const char* text, void (TRcvrFilesWin::*h)()) {
    QAction* a = EditNamePopupMenu->addAction(text);
    connect(a, &QAction::triggered, this, h);
    return a;
  };
  EditRNameMenuItem = item("&Edit Output U-File Name", &TRcvrFilesWin::EditRNameMenuItemClick);
  EditNamePopupMenu->addSeparator();
  SelectAllMenuItem = item("&Select All Files", &TRcvrFilesWin::OnSelectAllMenuItemClick);
  DeselectAllMenuItem = item("&Deselect All Files", &TRcvrFilesWin::OnDeselectAllMenuItemClick);
  EditNamePopupMenu->addSeparator();
  OutputPathMenuItem = item("&Change Output Path", &TRcvrFilesWin::OnOutputPathMenuItemClick);
  EditPstDnldCmdsMenuItem = item("Edit &Post-Download Commands", &TRcvrFilesWin::OnEditPstDnldCmdsMenuItemClick);
  EditNamePopupMenu->addSeparator();
  ShowMemoryMapMenuItem = item("Show &Memory Map", &TRcvrFilesWin::OnShowMemoryMapMenuItemClick);
  DeleteNonUFilesMenuItem = item("Delete &Non-U-Files", &TRcvrFilesWin::OnDeleteNonUFilesMenuItemClick);
  DeleteNonUFilesMenuItem->setVisible(false);
  EditNamePopupMenu->addSeparator();
  CloseActiveFileMenuItem = item("Close &Active File", &TRcvrFilesWin::OnCloseActiveFileMenuItemClick);
  connect(FileListGrid, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { EditNamePopupMenu->popup(FileListGrid->viewport()->mapToGlobal(p)); });
  connect(FileListGrid, &QTableWidget::cellClicked, this, [this](int r, int) { FileListGridClick(r); });

  // Moves over the window's larger parts count as moves over the window.
  for (QWidget* w : {static_cast<QWidget*>(WarnPanel), static_cast<QWidget*>(FilesGroupBox),
                     static_cast<QWidget*>(FileStatsPanel), FileListGrid->viewport()}) {
    w->setMouseTracking(true);
    w->installEventFilter(this);
  }
  connect(AutoDecompCheckBox, &QCheckBox::clicked, this, &TRcvrFilesWin::OnAutoDecompCheckBoxClick);
  connect(ToRinexCheckBox, &QCheckBox::clicked, this, &TRcvrFilesWin::OnToRinexCheckBoxClick);
  connect(PostCmndsCheckBox, &QCheckBox::clicked, this, &TRcvrFilesWin::OnPostCmndsCheckBoxClick);
  connect(RINEXCnfgButton, &QPushButton::clicked, this, &TRcvrFilesWin::OnRINEXCnfgButtonClick);

  StateTimer = new QTimer(this);
  StateTimer->setInterval(200);
  connect(StateTimer, &QTimer::timeout, this, &TRcvrFilesWin::OnStateTimeTick);
  AutoTerminationTimer = new QTimer(this);
  AutoTerminationTimer->setInterval(100);
  connect(AutoTerminationTimer, &QTimer::timeout, this, &TRcvrFilesWin::OnAutoTerminationTimerTick);
}

void TRcvrFilesWin::OnOpening() {
  OnFormShow();
}

bool TRcvrFilesWin::ProgramPresent(const char* name) {
  const auto dir = plat::ProgramDir();
  return plat::FindNoCase(dir, name).has_value() || plat::FindNoCase(dir, std::string(name) + ".exe").has_value();
}

void TRcvrFilesWin::OnFormShow() {
  if (!Holding()) {
    host::Current().DisableMenus();
    SetStatusPollingAllowed(false);
    HoldUntilEnd([this] {
      StateTimer->stop();
      AutoTerminationTimer->stop();
      seq_.SetState(0);
      HideTimedMessage();
      host::Current().EnableMenus();
      SetDownloadActive(false);
      BusyCursor(false);
      if (g_main) {
        while (g_main->PollingBusy()) plat::SleepMs(50);
        g_main->CancelRequests(this);
        g_main->FilesWindowClosed(true);
        g_main->StartPolling();
      }
      SetStatusPollingAllowed(true);
    });
  }
  seq_.Reset();
  mem_ = MemoryFigures{};
  memMapRefresh_ = true;
  StateTimer->stop();
  setEnabled(true);
  controlsEnabled_ = true;
  if (QWidget* m = host::Current().MainWindow(); m && !placed_) {
    placed_ = true;
    move(m->geometry().left(), m->geometry().top() + 40);
  }
  if (g_main) g_main->FilesWindowClosed(false);
  for (QWidget* w : {static_cast<QWidget*>(RcvrInfoPanel), static_cast<QWidget*>(TotMemLabel),
                     static_cast<QWidget*>(AvailMemLabel), static_cast<QWidget*>(TotMemPanel),
                     static_cast<QWidget*>(AvailMemPanel), static_cast<QWidget*>(AvailMemPPanel)})
    w->hide();
  FileListGrid->setRowCount(2);
  const char* head[7] = {"", "Sel", "Disk File Name", "Type", "Start Time", "End Time", "Bytes"};
  for (int c = 0; c < 7; ++c) {
    auto* h = new QTableWidgetItem(head[c]);
    h->setTextAlignment(Qt::AlignCenter);
    h->setFlags(Qt::ItemIsEnabled);  // the fixed header row is never current or selected
    FileListGrid->setItem(0, c, h);
    FileListGrid->setItem(1, c, new QTableWidgetItem(""));
  }
  SetStartTimeFname(1);
  FileStartTimeCkBox->setChecked(true);
  AutoDecompCheckBox->setChecked(GetAutoDecompress() != 0);
  std::int32_t conv = 0, n103 = 0;
  long dur = 0;
  GetAutoRinex(&conv, &n103, &dur);
  ToRinexCheckBox->setChecked(conv != 0);
  PostCmndsCheckBox->setChecked(GetEnablePostDldCmd() != 0);
  conversionRefused_ = false;
  if (AutoDecompCheckBox->isChecked() && !ProgramPresent("Skeldorn")) {
    ErrorBox("The decompression program is not in its\nrequired location.  Cannot permit decompression.\n",
             "Program Option Error.");
    AutoDecompCheckBox->setChecked(false);
    conversionRefused_ = true;
  }
  if (ToRinexCheckBox->isChecked() && !ProgramPresent("Brenquad")) {
    ErrorBox("The RINEX conversion program is not in its\nrequired location.  Cannot permit conversion.\n",
             "Program Option Error.");
    ToRinexCheckBox->setChecked(false);
    conversionRefused_ = true;
  }
  EnableControls(true);
  std::error_code ec;
  if (!std::filesystem::is_directory(GetOutputPath(), ec)) {
    const char* t = "The Output directory does not exist. To correct\nthis problem, select \"Configuration | Miscellaneous.\"\n";
    if (JobRunning()) Alert(9, 3, 30000, t);
    else dlg::Message(this, t, "ERROR in Output Path.", dlg::Icon::Warning);
  }
  if (g_main) {
    seq_.Job() = JobRunning() ? g_main->JobOptions() : RcvrFilesJob{};
    g_main->SendZdaQuery();
  }
  seq_.StartLoad();
  StateTimer->start();
}

void TRcvrFilesWin::closeEvent(QCloseEvent* e) {
  if (!host::Current().Closing() && !controlsEnabled_ && !JobRunning()) {
    QApplication::beep();
    e->ignore();
    return;
  }
  e->accept();
}

void TRcvrFilesWin::OnAutoTerminationTimerTick() {
  AutoTerminationTimer->stop();
  close();
  if (g_main && g_main->JobRunning()) g_main->ContinueJob();
}

// ---- Pre-checks ----

bool TRcvrFilesWin::Ask(const std::string& text, const std::string& caption) {
  return dlg::AskYesNo(this, Q(text), Q(caption), dlg::Icon::Warning);
}

bool TRcvrFilesWin::CheckRinexNamesOk() {
  if (!AutoDecompCheckBox->isChecked() || !ToRinexCheckBox->isChecked()) return true;
  std::int32_t conv = 0, n103 = 0;
  long dur = 900;
  GetAutoRinex(&conv, &n103, &dur);
  const RinexNameCheck c = CheckRinexNames(seq_.Table(), n103 != 0, dur);
  if (!JobRunning())
    for (auto [i, len] : c.tooLong) {
      char buf[512];
      std::snprintf(buf, sizeof buf,
                    "You have selected the 10.3 RINEX file naming method with\na duration of %ld.  However, receiver "
                    "file %d has a duration\n(i.e., %ld) that is greater than the RINEX naming duration.\n\nDo you "
                    "want to continue anyway?",
                    dur, i + 1, len);
      if (!Ask(buf, "WARNING: RINEX Naming Conflict")) return false;
    }
  for (auto [i, j] : c.duplicates) {
    (void)j;
    const std::string& n = c.names[static_cast<std::size_t>(i)];
    if (JobRunning()) {
      Alert(16, 2, 30000,
            txt::Fmt("Current RINEX config. and file selections will cause a\n duplicate file name for the RINEX file %sx.  "
                "Because\n this program is set to automatically download, only the last\n RINEX file set will remain "
                "once the download and conversion\n has completed.\n",
                n.c_str()));
      continue;
    }
    return Ask(txt::Fmt("Current RINEX configuration and file selections will cause a\nduplicate file name for the RINEX "
                   "file %sx.\nContinuing will cause only the last RINEX file set to remain.\n\n  HINT: Perhaps the "
                   "RINEX file duration is set incorrectly.\n\nDo you want to continue anyway?",
                   n.c_str()),
               "WARNING: Duplicate RINEX output files");
  }
  return true;
}

bool TRcvrFilesWin::CheckDiskSpaceOk() {
  const auto space = plat::DiskSpaceOf(GetOutputPath());
  const unsigned long long freeBytes = space ? space->freeBytes : 0;
  const long long totKb = TotMemPanel->text().split(' ').value(0).toLongLong();
  const long long availKb = AvailMemPanel->text().split(' ').value(0).toLongLong();
  const DiskEstimate d = EstimateDiskSpace(seq_.Table(), AutoDecompCheckBox->isChecked(), ToRinexCheckBox->isChecked(),
                                           totKb, availKb, freeBytes);
  if (d.room) return true;
  const char* unit = d.unit == 1 ? "KBytes" : d.unit == 2 ? "MBytes" : "Bytes";
  char buf[1024];
  if (JobRunning()) {
    std::snprintf(buf, sizeof buf,
                  "DISK TOO FULL TO CONTINUE COMMAND-LINE MODE.\n    Windows reports that you have %.0lf unused %s on "
                  "the target drive.\n    The estimated amount of disk space required for the files to be\n    "
                  "download is %.0lf %s.\n  COMMAND-LINE MODE WILL BE TERMINATED.\n\n",
                  d.free, unit, d.needed, unit);
    Alert(11, 2, 15000, buf);
    return false;
  }
  std::snprintf(buf, sizeof buf,
                "Windows reports that you have %.0lf unused %s on the desination drive\nand the current download "
                "operation estimates at least %.0lf %s.\n\nDo you wish to continue with the download operation?",
                d.free, unit, d.needed, unit);
  return Ask(buf, "WARNING: Disk Full Warning");
}

bool TRcvrFilesWin::DownloadPreChecks(bool thenDelete) {
  if (!CheckRinexNamesOk() || !CheckDiskSpaceOk()) return false;
  // A job's commands are translated per file once its conversion has run: before the
  // download no file's context exists, and its RINEX mnemonics would always warn.
  if (JobRunning()) return true;
  if (thenDelete || PostCmndsCheckBox->isChecked()) {
    std::string msg;
    if (PostDnldMgr().InitCommands(false, msg) != 0 &&
        !Ask(msg + "\nDo you wish to continue with download operation?", "WARNING(s) IN POST-DOWNLOAD COMMANDS"))
      return false;
  }
  return true;
}

void TRcvrFilesWin::StartFromButton(bool thenDelete) {
  // The port lost since the last tick: no transfer can start, and saying so beats a
  // transfer that fails on the closed port as if the file were at fault.
  if (ClosedOnLostPort()) return;
  if (!DownloadPreChecks(thenDelete)) return;
  seq_.BeginDownload(thenDelete);
  StateTimer->start();
  ResetIdleTimer();
}

void TRcvrFilesWin::OnDownloadBtnClick() { StartFromButton(false); }
void TRcvrFilesWin::OnDnldDeletBtnClick() { StartFromButton(true); }

void TRcvrFilesWin::OnDeleteBtnClick() {
  if (ClosedOnLostPort()) return;
  seq_.BeginDelete();
  StateTimer->start();
  ResetIdleTimer();
}

void TRcvrFilesWin::OnCancelBtnClick() {
  ResetIdleTimer();
  close();
}

// ---- Selection ----

void TRcvrFilesWin::UpdateActionButtons() {
  const bool any = seq_.SelectedCount() > 0;
  for (QPushButton* b : {DownloadBtn, DeleteBtn, DnldDeletBtn}) b->setEnabled(any && controlsEnabled_);
}

void TRcvrFilesWin::FileListGridClick(int row) {
  const int f = row - 1;
  if (f < 0 || f >= seq_.FilesLoaded() || !controlsEnabled_) return;
  const int s = seq_.Toggle(f);
  RedrawRows();
  EditRNameMenuItem->setEnabled(true);
  UpdateActionButtons();
  if (s == kFileSelected) CheckOutputOnSelect(f);
}

void TRcvrFilesWin::CheckOutputOnSelect(int f) {
  const RcvrFileTableRec& t = seq_.Table();
  const std::string path = seq_.LocalPath(f);
  std::error_code ec;
  bool ask = false;
  if (!path.empty() && std::filesystem::exists(path, ec)) {
    ask = Ask(txt::Fmt("The specified output file already exists:\n   %s\n\nDo you wish to rename the output file?\n", path.c_str()),
              "Specified Disk File Exists.");
  } else {
    for (int j = 0; j < t.count; ++j)
      if (j != f && t.selection[static_cast<std::size_t>(j)] == kFileSelected &&
          t.outputName[static_cast<std::size_t>(j)] == t.outputName[static_cast<std::size_t>(f)]) {
        ask = Ask(txt::Fmt("There is a at least one duplicate for the file %s\nin the list of files to be downloaded.\n\n"
                      "Do you wish to rename the selected output file?\n",
                      t.outputName[static_cast<std::size_t>(f)].c_str()),
                  "Duplicate output file names.");
        break;
      }
  }
  if (ask) {
    FileListGrid->setCurrentCell(f + 1, 2);
    EditRNameMenuItemClick();
  }
}

void TRcvrFilesWin::EditRNameMenuItemClick() {
  const int f = FileListGrid->currentRow() - 1;
  if (!RFileRenameWin || f < 0 || f >= seq_.FilesLoaded()) return;
  setEnabled(false);
  const std::string cur = seq_.Table().outputName[static_cast<std::size_t>(f)];
  RFileRenameWin->ShowRename(
      Q(cur), cur.empty() ? QChar('U') : QChar(cur[0]),
      [this, f](const QString& name, QString& path) {
        const std::string n = name.toStdString();
        const std::filesystem::path p = std::filesystem::path(GetOutputPath()) / n;
        std::error_code ec;
        if (std::filesystem::exists(p, ec)) {
          path = Q(p.string());
          return 1;
        }
        const RcvrFileTableRec& t = seq_.Table();
        for (int j = 0; j < t.count; ++j)
          if (j != f && t.selection[static_cast<std::size_t>(j)] != kFileNotSelected &&
              t.outputName[static_cast<std::size_t>(j)] == n)
            return 2;
        return 0;
      },
      [this, f](bool ok, const QString& name) {
        setEnabled(true);
        const std::string n = name.toStdString();
        if (ok && IsUFileNameForm(n)) seq_.Table().outputName[static_cast<std::size_t>(f)] = n;
        RedrawRows();
      });
}

void TRcvrFilesWin::OnSelectAllMenuItemClick() {
  seq_.SelectAll(true);
  RedrawRows();
  UpdateActionButtons();
  EditRNameMenuItem->setEnabled(seq_.FilesLoaded() > 0);
}

void TRcvrFilesWin::OnDeselectAllMenuItemClick() {
  seq_.SelectAll(false);
  RedrawRows();
  UpdateActionButtons();
  EditRNameMenuItem->setEnabled(seq_.FilesLoaded() > 0);
}

void TRcvrFilesWin::OnAutoDecompCheckBoxClick() {
  if (AutoDecompCheckBox->isChecked() && !ProgramPresent("Skeldorn")) {
    ErrorBox("The decompression program is not in its\nrequired location.  Cannot permit decompression.\n",
             "Program Option Error.");
    AutoDecompCheckBox->setChecked(false);
  }
  SetAutoDecompress(AutoDecompCheckBox->isChecked() ? 1 : 0);
  PostDnldMgr().SetRawFilesMade(AutoDecompCheckBox->isChecked());
  EnableControls(controlsEnabled_);
}

void TRcvrFilesWin::OnToRinexCheckBoxClick() {
  if (ToRinexCheckBox->isChecked() && !ProgramPresent("Brenquad")) {
    ErrorBox("The RINEX conversion program is not in its\nrequired location.  Cannot permit conversion.\n",
             "Program Option Error.");
    ToRinexCheckBox->setChecked(false);
  }
  std::int32_t conv = 0, n103 = 0;
  long dur = 900;
  GetAutoRinex(&conv, &n103, &dur);
  SetAutoRinex(ToRinexCheckBox->isChecked() ? 1 : 0, n103, dur);
  PostDnldMgr().SetRinexFilesMade(ToRinexCheckBox->isChecked() && AutoDecompCheckBox->isChecked());
  EnableControls(controlsEnabled_);
}

void TRcvrFilesWin::OnPostCmndsCheckBoxClick() { SetEnablePostDldCmd(PostCmndsCheckBox->isChecked() ? 1 : 0); }

void TRcvrFilesWin::OnRINEXCnfgButtonClick() {
  if (g_main && g_main->OpenRinexSiteTable(this)) return;
  if (TimedMsgWin)
    TimedMsgWin->ShowTimedMessage(
        "\r\n    RINEX Site/Header Tables: this window is not part of this version of Tolvamir yet.    \r\n",
        "Not Available", 4000);
}

void TRcvrFilesWin::OnOutputPathMenuItemClick() {
  const QString d = dlg::Current().Folder(this, "Select Output File Path", Q(GetOutputPath()));
  if (!d.isEmpty()) SetOutputPath(d.toStdString());
}

void TRcvrFilesWin::OnEditPstDnldCmdsMenuItemClick() {
  if (!PostDnldCmdWin) return;
  if (EditPostDnldCmdWin) EditPostDnldCmdWin->FillSampleContext();
  PostDnldCmdWin->SetCallerWindow(this);
  PostDnldCmdWin->show();
}

void TRcvrFilesWin::OnShowMemoryMapMenuItemClick() {
  if (RcvrMemStatWn) RcvrMemStatWn->ShowMemoryStatus(-1, -1, mem_, GetUnusedMemWarn());
}

void TRcvrFilesWin::OnEditMemoryWarningSizeMenuItemClick() {
  if (!PromptForm) return;
  PromptForm->ShowPrompt(
      this,
      [this](TPromptForm& p) {
        if (p.Result() != TPromptForm::ResultOk) return;
        long kb = 0;
        if (!ParseMemoryWarnSize(p.Text().toStdString(), kb)) {
          ErrorBox("The warning for the unaccountable memory (i.e., non-U-File size\n plus bad blocks) must be "
                   "between 300 and 1024 (KBytes).\n\nEntered Value Not Accepted.",
                   "Data Entry Error");
          return;
        }
        SetUnusedMemWarn(kb);
        ShowMemoryWarning();
      },
      false, 5, QString::number(GetUnusedMemWarn()), "bad sectors:",
      "message display.  The unavailable memory includes non-U-Files and",
      "Enter the amount of unavailable memory (in KBytes) needed for warning",
      "Edit Unavailable Memory Warning Size");
}

void TRcvrFilesWin::ShowMemoryWarning() {
  if (mem_.total < 0) return;  // no table loaded yet
  mem_ = ComputeMemoryUse(seq_.Table(), seq_.Gis().value24, seq_.Gis().value25);
  const bool warn = MemoryWarning(mem_, GetUnusedMemWarn());
  WarnPanel->setVisible(warn);
  DeleteNonUFilesMenuItem->setVisible(warn);
}

void TRcvrFilesWin::OnRcvrInfoPanelMouseMove(const QPoint& globalPos) {
  if (mem_.total < 0 || !memMapRefresh_ || !RcvrMemStatWn) return;
  memMapRefresh_ = false;
  RcvrMemStatWn->ShowMemoryStatus(globalPos.x(), globalPos.y(), mem_, GetUnusedMemWarn());
}

void TRcvrFilesWin::OnFormMouseMove(const QPoint& pos) {
  // A move over the warning label reaches its parents too; it is the label's alone.
  if (WarnPanel->isVisible() &&
      QRect(WarningLabel->mapTo(this, QPoint(0, 0)), WarningLabel->size()).contains(pos))
    return;
  if (pos == lastMouse_) return;
  lastMouse_ = pos;
  ResetIdleTimer();
  if (RcvrMemStatWn && RcvrMemStatWn->isVisible()) RcvrMemStatWn->close();
  memMapRefresh_ = true;
}

void TRcvrFilesWin::mouseMoveEvent(QMouseEvent* e) {
  OnFormMouseMove(e->position().toPoint());
  QDialog::mouseMoveEvent(e);
}

bool TRcvrFilesWin::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseMove) {
    auto* m = static_cast<QMouseEvent*>(e);
    if (watched == WarningLabel)
      OnRcvrInfoPanelMouseMove(m->globalPosition().toPoint());
    else if (auto* w = qobject_cast<QWidget*>(watched))
      OnFormMouseMove(w->mapTo(this, m->position().toPoint()));
  }
  return QDialog::eventFilter(watched, e);
}

void TRcvrFilesWin::OnDeleteNonUFilesMenuItemClick() {
  if (ClosedOnLostPort()) return;
  if (!Ask("You are about to issue the command to delete all non-UFiles\nfrom the receiver memory.  Are you sure you "
           "wish to continue?",
           "Receiver Memory Warning"))
    return;
  SendFilDeleteAll();
  WaitInPlace(2000);
  Diag(1000, " Sent command to delete all receiver non-UFiles.\n");
  seq_.StartLoad();
  StateTimer->start();
}

void TRcvrFilesWin::OnCloseActiveFileMenuItemClick() {
  if (ClosedOnLostPort()) return;
  if (!Ask("You are about to issue the command to close the currently\nactive receiver file.  Are you sure you wish "
           "to continue?",
           "Receiver File Closure Warning"))
    return;
  seq_.BeginCloseActive();
  StateTimer->start();
}

// ---- RcvrFilesHost ----

bool TRcvrFilesWin::PortOpen() { return g_main && g_main->PortOpen(); }

void TRcvrFilesWin::OnStateTimeTick() {
  // The port lost while the window waits for the operator: nothing it offers can run, and
  // the main menus that open the port again are held by it. It closes with the reason.
  if (seq_.State() == 17 && isVisible() && ClosedOnLostPort()) return;
  seq_.OnTimerTick();
}

bool TRcvrFilesWin::ClosedOnLostPort() {
  if (PortOpen() || JobRunning()) return false;
  Alert(5, host::AlertWarning, 5000, "The communication port is closed.  The Receiver\nFiles window is closed.\n");
  close();
  return true;
}
void TRcvrFilesWin::Request(int msgId, long param) {
  if (g_main) g_main->Request(this, msgId, param, [this](int id, int ok) { seq_.OnRcvrReply(id, ok > 0, ok < 0); });
}
void TRcvrFilesWin::SendZdaQuery() {
  if (g_main) g_main->SendZdaQuery();
}
std::int64_t TRcvrFilesWin::CopyGis(GisReplyRec& r) { return g_main ? g_main->CopyGis(r) : -1; }
std::int64_t TRcvrFilesWin::CopyFif(FifReplyRec& r) { return g_main ? g_main->CopyFif(r) : -1; }
std::int64_t TRcvrFilesWin::CopyFrm(FrmReplyRec& r) { return g_main ? g_main->CopyFrm(r) : -1; }
void TRcvrFilesWin::SendFilDelete(int n) {
  if (g_main) g_main->SendFilDelete(n);
}
void TRcvrFilesWin::SendFilClose() {
  if (g_main) g_main->SendFilClose();
}
void TRcvrFilesWin::SendFilDeleteAll() {
  if (g_main) g_main->SendFilDeleteAll();
}
std::int64_t TRcvrFilesWin::AckStamp() { return g_main ? g_main->AckStamp() : -1; }
int TRcvrFilesWin::FilBusy() { return g_main ? g_main->FilBusy() : 0; }
std::int64_t TRcvrFilesWin::FilStamp() { return g_main ? g_main->FilStamp() : -1; }
int TRcvrFilesWin::TurnTimeMs() { return g_main ? g_main->TurnTimeMs() : 0; }
void TRcvrFilesWin::StopPolling() {
  if (g_main) g_main->StopPolling();
}
void TRcvrFilesWin::StartPolling() {
  if (g_main) g_main->StartPolling();
}
void TRcvrFilesWin::DrainInput() {
  if (g_main && g_main->Port() && g_main->Port()->BytesAvailable() > 0) { long n = 0; g_main->Port()->DrainInput(&n); }
}
void TRcvrFilesWin::Alert(int slot, int level, int ms, const std::string& text) {
  host::Current().ShowAlert(slot, level, ms, text);
}
void TRcvrFilesWin::Diag(int level, const std::string& text) {
  if (g_main) g_main->Diag(level, text);
}
void TRcvrFilesWin::ErrorBox(const std::string& text, const std::string& caption) {
  // Nobody is there to press OK in a command-line job: the box would hold the job for ever.
  if (JobRunning()) {
    Alert(3, 3, 5000, text);
    return;
  }
  dlg::Message(this, Q(text), Q(caption), dlg::Icon::Error);
}
void TRcvrFilesWin::TimedMessage(const std::string& text, const std::string& caption) {
  if (TimedMsgWin) TimedMsgWin->ShowTimedMessage(Q(text), Q(caption), 0);
}
void TRcvrFilesWin::HideTimedMessage() {
  if (TimedMsgWin && TimedMsgWin->isVisible()) TimedMsgWin->close();
}
void TRcvrFilesWin::ResetIdleTimer() { host::Current().ResetIdleTimer(); }
void TRcvrFilesWin::SetDownloadActive(bool on) {
  if (g_main) g_main->SetDownloadActive(on);
}
void TRcvrFilesWin::WaitInPlace(int ms) {
  for (int left = ms; left > 0; left -= 50) plat::SleepMs(std::min(50, left));
}
bool TRcvrFilesWin::JobRunning() { return g_main && g_main->JobRunning(); }

void TRcvrFilesWin::EnableControls(bool on) {
  controlsEnabled_ = on;
  FileListGrid->setEnabled(on);
  for (QWidget* w : {static_cast<QWidget*>(RcvrInfoPanel), static_cast<QWidget*>(TotMemLabel),
                     static_cast<QWidget*>(AvailMemLabel), static_cast<QWidget*>(TotMemPanel),
                     static_cast<QWidget*>(AvailMemPanel), static_cast<QWidget*>(AvailMemPPanel),
                     static_cast<QWidget*>(AutoDecompCheckBox), static_cast<QWidget*>(PostCmndsCheckBox),
                     static_cast<QWidget*>(CancelBtn)})
    w->setEnabled(on);
  ToRinexCheckBox->setEnabled(on && AutoDecompCheckBox->isChecked());
  RINEXCnfgButton->setEnabled(on && AutoDecompCheckBox->isChecked() && ToRinexCheckBox->isChecked());
  for (QPushButton* b : {DownloadBtn, DeleteBtn, DnldDeletBtn}) b->setEnabled(on);
  FileStartTimeCkBox->setEnabled(false);
  FileStartTimeCkBox->hide();
  if (!on) {
    EditRNameMenuItem->setEnabled(false);
    SelectAllMenuItem->setEnabled(false);
    DeselectAllMenuItem->setEnabled(false);
  }
}

void TRcvrFilesWin::TableLoaded() {
  const RcvrFileTableRec& t = seq_.Table();
  FilesGroupBox->setTitle(QString(" Receiver Files (Total Files = %1) ").arg(t.count));
  RedrawRows();
  const GisReplyRec& g = seq_.Gis();
  mem_ = ComputeMemoryUse(t, g.value24, g.value25);
  TotMemPanel->setText(QString("%1 KB").arg(static_cast<long long>(g.value24) / 1024));
  AvailMemPanel->setText(QString("%1 KB").arg(static_cast<long long>(g.value25) / 1024));
  AvailMemPPanel->setText(
      g.value24 > 0 ? QString::asprintf("%.1f%%", 100.0 * g.value25 / static_cast<double>(g.value24)) : QString());
  for (QWidget* w : {static_cast<QWidget*>(RcvrInfoPanel), static_cast<QWidget*>(TotMemLabel),
                     static_cast<QWidget*>(AvailMemLabel), static_cast<QWidget*>(TotMemPanel),
                     static_cast<QWidget*>(AvailMemPanel), static_cast<QWidget*>(AvailMemPPanel)})
    w->show();
  ShowMemoryWarning();
  for (QPushButton* b : {DownloadBtn, DeleteBtn, DnldDeletBtn}) b->setEnabled(false);
  EditRNameMenuItem->setEnabled(false);
  SelectAllMenuItem->setEnabled(t.count > 0);
  DeselectAllMenuItem->setEnabled(t.count > 0);
  if (!host::Current().Minimised()) raise();
}

void TRcvrFilesWin::RedrawRows() {
  const RcvrFileTableRec& t = seq_.Table();
  FileListGrid->setRowCount(std::max(2, t.count + 1));
  for (int i = 0; i < std::max(1, t.count); ++i) {
    const auto k = static_cast<std::size_t>(i);
    const bool has = i < t.count;
    const int s = has ? t.selection[k] : 0;
    const QString cells[7] = {has ? QString::number(i + 1) : QString(),
                              !has                       ? QString()
                              : s == kFileSelected       ? QStringLiteral("Yes")
                              : s == kFileDownloaded     ? QStringLiteral("Dld")
                                                         : QStringLiteral("No"),
                              has ? Q(t.outputName[k]) : QString(),
                              has ? Q(t.typeText[k]) : QString(),
                              has ? Q(t.startText[k]) : QString(),
                              has ? Q(t.endText[k]) : QString(),
                              has ? Q(t.bytesText[k]) : QString()};
    for (int c = 0; c < 7; ++c) {
      auto* it = new QTableWidgetItem(cells[c]);
      it->setTextAlignment(Qt::AlignCenter);
      if (has && s == kFileSelected) it->setBackground(QColor(0, 128, 0));
      it->setForeground(has && t.nameRefused[k] ? QColor(Qt::red) : QColor(Qt::black));
      // The fixed column takes no part in the current row's highlight.
      if (c == 0) it->setFlags(it->flags() & ~Qt::ItemIsSelectable);
      FileListGrid->setItem(i + 1, c, it);
    }
  }
}

void TRcvrFilesWin::StopTimer() { StateTimer->stop(); }
void TRcvrFilesWin::StartTimer() { StateTimer->start(); }
void TRcvrFilesWin::BusyCursor(bool on) {
  if (on == busyCursor_) return;
  busyCursor_ = on;
  if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}
bool TRcvrFilesWin::Decompress() { return AutoDecompCheckBox->isChecked(); }
bool TRcvrFilesWin::ToRinex() { return ToRinexCheckBox->isChecked(); }
bool TRcvrFilesWin::PostCommands() { return PostCmndsCheckBox->isChecked(); }
std::string TRcvrFilesWin::OutputPath() { return GetOutputPath(); }

void TRcvrFilesWin::SetNameContext(int f) {
  const RcvrFileTableRec& t = seq_.Table();
  if (f < 0 || f >= t.count) return;
  const auto k = static_cast<std::size_t>(f);
  std::int32_t conv = 0, n103 = 0;
  long dur = 900;
  GetAutoRinex(&conv, &n103, &dur);
  FileNameContextArgs a;
  a.outputName = t.outputName[k];
  a.startWeek = t.startWeek[k];
  a.startSeconds = t.startSeconds[k];
  a.endWeek = t.endWeek[k];
  a.endSeconds = t.endSeconds[k];
  a.outPath = GetOutputPath();
  a.rawFilesMade = AutoDecompCheckBox->isChecked();
  a.rinexFilesMade = AutoDecompCheckBox->isChecked() && ToRinexCheckBox->isChecked();
  a.naming10_3 = n103 != 0;
  a.durationS = dur;
  ::SetFileNameContext(PostDnldMgr(), a);
  // The post-download commands name only what this file's conversion wrote: a file it did
  // not write may be an earlier run's of the same name.
  if (a.rawFilesMade && ConvetFilesForm) {
    const ConvFileOutcome* o = ConvetFilesForm->Launcher().Outcome(a.outputName);
    PostDnldMgr().SetRawFilesMade(o && o->rawMade ? 1 : 0);
    PostDnldMgr().SetAlmanacMade(o && o->almMade);
    if (a.rinexFilesMade) PostDnldMgr().SetRinexMade(o && o->obsMade, o && o->navMade, o && o->metMade);
  }
}

bool TRcvrFilesWin::StartTransfer(const std::string& remote, const std::string& local, bool allowGrowth) {
  if (!ZModemXferWin || !g_main || local.empty()) return false;
  const ZmodemParmsRec z = GetZmodemParms();
  ZmTransferParams p;
  p.blockSize = z.downloadBlockSize;
  p.window = z.downloadWindow;
  p.startupTimeout = z.startupTimeout;
  p.interFrameTimeout = z.interFrameTimeout;
  p.cmdTimeout = z.commandTimeout;
  p.recovery = z.uploadRecovery;
  return ZModemXferWin->StartTransfer(1, "ZModem File Transfer", [this](int s) { seq_.OnTransferState(s); },
                                      g_main->Port(), p, false, allowGrowth, local, remote, 0);
}
bool TRcvrFilesWin::StartNextFile(const std::string& remote, const std::string& local, bool allowGrowth) {
  return ZModemXferWin && !local.empty() && ZModemXferWin->StartNextFile(remote, local, false, allowGrowth);
}
void TRcvrFilesWin::SetTransferCounts(double batch, double file, long total, long current) {
  if (!ZModemXferWin) return;
  if (batch >= 0) ZModemXferWin->SetBatchTotalBytes(batch);
  ZModemXferWin->SetFileBytes(file);
  ZModemXferWin->SetFileCounter(total, current);
}
void TRcvrFilesWin::CloseTransferAfter(const std::string& m) {
  if (ZModemXferWin) ZModemXferWin->CloseAfter(m, 3000);
}
void TRcvrFilesWin::HideTransferWindow() {
  if (ZModemXferWin && ZModemXferWin->isVisible()) ZModemXferWin->hide();
}

void TRcvrFilesWin::StartConversion(const std::vector<int>& files) {
  if (!ConvetFilesForm) return;
  const RcvrFileTableRec& t = seq_.Table();
  std::vector<ConversionJobRec> jobs;
  for (int f : files) {
    const auto k = static_cast<std::size_t>(f);
    jobs.push_back({t.outputName[k], t.startWeek[k], t.startSeconds[k], t.endWeek[k], t.endSeconds[k]});
  }
  std::int32_t conv = 0, n103 = 0;
  long dur = 900;
  GetAutoRinex(&conv, &n103, &dur);
  const auto dir = plat::ProgramDir();
  auto program = [&dir](const char* name) {
    auto p = plat::FindNoCase(dir, name);
    if (!p) p = plat::FindNoCase(dir, std::string(name) + ".exe");
    return p ? *p : dir / name;
  };
  ConvLauncherOptions o;
  o.variant = LauncherVariant::Tolvamir;
  o.decompress = true;
  o.toRinex = ToRinexCheckBox->isChecked();
  o.naming10_3 = n103 != 0;
  o.durationS = dur;
  o.unpackerPath = program("Skeldorn");
  o.converterPath = program("Brenquad");
  o.siteTablePath = dir / "Tolvamir.RXH";
  o.outputPath = GetOutputPath();
  ConvetFilesForm->Start(this, jobs, o, &PostDnldMgr());
}
bool TRcvrFilesWin::ConversionBusy() { return ConvetFilesForm && ConvetFilesForm->Busy(); }
bool TRcvrFilesWin::ConversionCompleted() { return ConvetFilesForm && ConvetFilesForm->Completed(); }
bool TRcvrFilesWin::ConversionFailed() { return ConvetFilesForm && ConvetFilesForm->StepFailed(); }

int TRcvrFilesWin::PostCommandCount() {
  int total = 0, current = 0, valid = 0, enabled = 0;
  std::string text;
  PostDnldMgr().GetCommandStatus(total, current, valid, text, enabled);
  return total;
}
bool TRcvrFilesWin::RunnerRunning() { return PostDnldCmdSumWin && PostDnldCmdSumWin->running(); }
bool TRcvrFilesWin::RunnerAbnormal() { return PostDnldCmdSumWin && PostDnldCmdSumWin->abnormalEnd(); }
bool TRcvrFilesWin::RunnerFailed() { return PostDnldCmdSumWin && PostDnldCmdSumWin->Failures() > 0; }
void TRcvrFilesWin::ClearRunnerAbnormal() {
  if (PostDnldCmdSumWin) PostDnldCmdSumWin->abnormalEnd() = false;
}
void TRcvrFilesWin::StartRunner(int, int total, int current) {
  if (!PostDnldCmdSumWin) return;
  PostDnldCmdSumWin->SetFileSets(total, current);
  PostDnldCmdSumWin->show();
  PostDnldCmdSumWin->running() = true;
  PostDnldCmdSumWin->abnormalEnd() = false;
}

void TRcvrFilesWin::JobNow(int& week, double& seconds) {
  long s = 0;
  GetGpsTimeNow(GetLocal2GpsSecs(), week, s);
  seconds = static_cast<double>(s);
}
void TRcvrFilesWin::ClearJobOptions() {
  if (g_main) g_main->ClearJobOptions();
}
void TRcvrFilesWin::FailJob() {
  if (g_main) g_main->FailJob();
}
void TRcvrFilesWin::NothingToDownload() {
  if (g_main) g_main->NothingToDownload();
}
void TRcvrFilesWin::ProcessingFailed() {
  if (g_main) g_main->ProcessingFailed();
}
void TRcvrFilesWin::EndJob() {
  StateTimer->stop();
  AutoTerminationTimer->start();
}
// The window's own end (a failed request, a lost line) is not an operator's close during a read.
void TRcvrFilesWin::CloseWindow() {
  EnableControls(true);
  close();
}
