#include "transfer/ui/Pstcdwin.h"

#include <QHideEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

#include "common/ui/Dialogs.h"
#include "common/ui/Hostsvc.h"
#include "common/ui/Winutil.h"
#include "manager/Settings.h"
#include "transfer/ui/Pstedwin.h"

TPostDnldCmdWin* PostDnldCmdWin = nullptr;

namespace {
// A small printer: paper coming out of a grey body.
QIcon PrinterIcon() {
  QPixmap pm(20, 20);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QColor(40, 40, 40));
  p.setBrush(Qt::white);
  p.drawRect(5, 1, 10, 7);
  p.setBrush(QColor(150, 150, 150));
  p.drawRoundedRect(1, 7, 18, 8, 2, 2);
  p.setBrush(Qt::white);
  p.drawRect(5, 12, 10, 7);
  p.drawLine(7, 15, 13, 15);
  p.drawLine(7, 17, 12, 17);
  return QIcon(pm);
}
}  // namespace

PostCmdWindowSetup PostCmdWindowSetup::Tolvamir() {
  PostCmdWindowSetup s;
  s.count = [] { return static_cast<int>(GetNumPostDldCmd()); };
  s.get = [](int i) { return GetPostCommand(i); };
  s.setCount = [](int n) { SetNumPostDldCmd(n); };
  s.set = [](int i, const PostCommandRec& r) { SetPostCommand(i, r); };
  return s;
}

TPostDnldCmdWin::TPostDnldCmdWin(C_PostCmdMgr& mgr, PostCmdWindowSetup setup, QWidget* parent)
    : TMenuHoldDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint), mgr_(mgr), setup_(std::move(setup)) {
  setObjectName("PostDnldCmdWin");
  setWindowTitle(setup_.T("Post-Download Commands Window"));
  setMinimumSize(640, 480);
  resize(800, 480);
  setMouseTracking(true);
  CmdGrid = new QTableWidget(1, 5, this);
  CmdGrid->setObjectName("CmdGrid");
  const int widths[5] = {34, 46, 31, 38, 575};
  for (int c = 0; c < 5; ++c) CmdGrid->setColumnWidth(c, widths[c]);
  CmdGrid->setHorizontalHeaderLabels(
      {" Cmd", "Enabled", " Wait", " Warn",
       QString(67, ' ') + "Command"});
  CmdGrid->verticalHeader()->setVisible(true);
  CmdGrid->verticalHeader()->setSectionsMovable(true);
  CmdGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  CmdGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  connect(CmdGrid->verticalHeader(), &QHeaderView::sectionMoved, this,
          [this](int, int oldVisual, int newVisual) { OnRowMoved(oldVisual + 1, newVisual + 1); });
  connect(CmdGrid, &QTableWidget::cellDoubleClicked, this, [this](int, int) {
    if (!(setup_.viewOnly && setup_.viewOnly())) OnEditBtnClick();
  });
  WarningPanel = new QLabel("Warning: Please See User's Guide For Detailed Instructions", this);
  WarningPanel->setObjectName("WarningPanel");
  WarningPanel->setStyleSheet("color: #a00000; font-weight: bold;");
  WarningMessageTimer = new QTimer(this);
  WarningMessageTimer->setInterval(250);
  connect(WarningMessageTimer, &QTimer::timeout, this, &TPostDnldCmdWin::OnWarningMessageTimerTick);
  auto button = [this](const char* name, const char* text, QStyle::StandardPixmap icon,
                       void (TPostDnldCmdWin::*slot)()) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setIcon(style()->standardIcon(icon));
    connect(b, &QPushButton::clicked, this, slot);
    return b;
  };
  OKBtn = button("OKBtn", "OK", QStyle::SP_DialogOkButton, &TPostDnldCmdWin::OnOKBtnClick);
  EditBtn = button("EditBtn", "Edit", QStyle::SP_FileDialogDetailedView, &TPostDnldCmdWin::OnEditBtnClick);
  CopyBtn = button("CopyBtn", "Copy", QStyle::SP_FileIcon, &TPostDnldCmdWin::OnCopyBtnClick);
  NewBtn = button("NewBtn", "New", QStyle::SP_FileDialogNewFolder, &TPostDnldCmdWin::OnNewBtnClick);
  DeleteBtn = button("DeleteBtn", "Delete", QStyle::SP_TrashIcon, &TPostDnldCmdWin::OnDeleteBtnClick);
  ImportBtn = button("ImportBtn", "Import", QStyle::SP_DialogOpenButton, &TPostDnldCmdWin::OnImportBtnClick);
  ExportBtn = button("ExportBtn", "Export", QStyle::SP_DialogSaveButton, &TPostDnldCmdWin::OnExportBtnClick);
  CancelBtn = button("CancelBtn", "Cancel", QStyle::SP_DialogCancelButton, &TPostDnldCmdWin::OnCancelBtnClick);
  PrintCmdsBtn = new QToolButton(this);
  PrintCmdsBtn->setObjectName("PrintCmdsBtn");
  PrintCmdsBtn->setText("Print");
  PrintCmdsBtn->setToolTip(setup_.T("Print Post-Download Commands"));
  PrintCmdsBtn->setIcon(QIcon::fromTheme("document-print", PrinterIcon()));
  connect(PrintCmdsBtn, &QToolButton::clicked, this, &TPostDnldCmdWin::OnPrintCmdsBtnClick);
  Layout();
}

void TPostDnldCmdWin::Layout() {
  const int w = width(), h = height();
  PrintCmdsBtn->setGeometry(6, 4, 28, 24);
  WarningPanel->setGeometry(40, 4, w - 46, 24);
  CmdGrid->setGeometry(3, 32, w - 6, h - 112);
  int others = 0;
  for (int c = 0; c < 4; ++c) others += CmdGrid->columnWidth(c);
  CmdGrid->setColumnWidth(4, std::max(575, w - 6 - others - 20 - CmdGrid->verticalHeader()->width()));
  QPushButton* row[] = {OKBtn, EditBtn, CopyBtn, NewBtn, DeleteBtn, ImportBtn, ExportBtn, CancelBtn};
  int x = 8;
  for (QPushButton* b : row) {
    b->setGeometry(x, h - 12 - 28, 84, 28);
    x += 92;
  }
}

void TPostDnldCmdWin::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  Layout();
}

void TPostDnldCmdWin::mouseMoveEvent(QMouseEvent* e) {
  if (e->globalPosition().toPoint() != lastMouse_) host::Current().ResetIdleTimer();
  lastMouse_ = e->globalPosition().toPoint();
  QDialog::mouseMoveEvent(e);
}

void TPostDnldCmdWin::OnOpening() {
  OnFormShow();
}

void TPostDnldCmdWin::OnFormShow() {
  if (!placed_) {
    if (QWidget* main = host::Current().MainWindow()) winutil::MoveFrameTo(this, QPoint(main->x(), main->y() + 40));
    placed_ = true;
  }
  list_ = PostCommandList{};
  list_.count = setup_.count ? std::clamp(setup_.count(), 0, kMaxPostCommands) : 0;
  for (int i = 0; i < list_.count; ++i) {
    PostCommandRec r = setup_.get(i);
    r.status = mgr_.TranslateCommand(r.commandLine, r.workingDir).warnings;
    list_.cmds[static_cast<std::size_t>(i)] = r;
  }
  if (caller_) {
    if (caller_ == host::Current().MainWindow())
      HoldHostMenus();
    else
      HoldWindow(caller_);
  }
  mode_ = (setup_.viewOnly && setup_.viewOnly()) ? 1 : 2;
  RefreshGrid();
  if (firstShow_) {
    firstShow_ = false;
    warningCaption_ = WarningPanel->text();
    WarningPanel->clear();
    typed_ = 0;
    WarningMessageTimer->start();
  } else if (!warningCaption_.isEmpty()) {
    WarningPanel->setText(warningCaption_);
  }
}

void TPostDnldCmdWin::OnWarningMessageTimerTick() {
  if (typed_ >= warningCaption_.size()) {
    WarningMessageTimer->stop();
    return;
  }
  ++typed_;
  WarningPanel->setText(warningCaption_.left(typed_));
}

void TPostDnldCmdWin::RefreshGrid() {
  filling_ = true;
  CmdGrid->clearContents();
  CmdGrid->setRowCount(std::max(1, list_.count));
  for (int i = 0; i < list_.count; ++i) {
    const PostCommandRec& r = list_.cmds[static_cast<std::size_t>(i)];
    const QString cells[5] = {"  " + QString::number(i + 1), r.enabled ? "    Yes" : "",
                              r.wait ? "    *" : "", r.status > 0 ? "  Yes" : "",
                              QString::fromStdString(r.commandLine)};
    for (int c = 0; c < 5; ++c) CmdGrid->setItem(i, c, new QTableWidgetItem(cells[c]));
  }
  PrintCmdsBtn->setEnabled(list_.count > 0);
  filling_ = false;
  ApplyMode();
}

void TPostDnldCmdWin::ApplyMode() {
  setEnabled(mode_ != 0);
  if (mode_ == 1) {
    for (QPushButton* b : {OKBtn, NewBtn, EditBtn, CopyBtn, DeleteBtn, ImportBtn, ExportBtn}) b->setEnabled(false);
    CancelBtn->setEnabled(true);
    CmdGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
  } else if (mode_ == 2) {
    EditBtn->setEnabled(list_.count > 0);
    DeleteBtn->setEnabled(list_.count > 0);
    CopyBtn->setEnabled(list_.count >= 1 && list_.count <= 99);
    NewBtn->setEnabled(list_.count < kMaxPostCommands);
    for (QPushButton* b : {OKBtn, ImportBtn, ExportBtn, CancelBtn}) b->setEnabled(true);
    CmdGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  }
}

int TPostDnldCmdWin::SelectedIndex() const {
  const int r = CmdGrid->currentRow();
  return r >= 0 && r < list_.count ? r : (list_.count > 0 ? 0 : -1);
}

void TPostDnldCmdWin::OpenEditor() {
  mode_ = 0;
  ApplyMode();
  if (editor_) {
    editor_->SetListWindow(this);
    editor_->Edit(&list_.cmds[static_cast<std::size_t>(editIndex_)], editIsNew_);
    editor_->show();
  }
}

void TPostDnldCmdWin::OnEditBtnClick() {
  const int i = SelectedIndex();
  if (i < 0) return;
  editIndex_ = i;
  editIsNew_ = false;
  OpenEditor();
}

void TPostDnldCmdWin::OnNewBtnClick() {
  const int i = list_.PrepareNew();
  if (i < 0) return;
  editIndex_ = i;
  editIsNew_ = true;
  OpenEditor();
}

void TPostDnldCmdWin::OnCopyBtnClick() {
  const int i = list_.PrepareCopy(SelectedIndex());
  if (i < 0) return;
  editIndex_ = i;
  editIsNew_ = true;
  OpenEditor();
}

void TPostDnldCmdWin::EditorClosed() {
  if (editor_ && editor_->Stored()) {
    if (editor_->DeleteRequested()) {
      if (!editIsNew_) list_.Delete(editIndex_);
    } else if (editIsNew_) {
      list_.CommitPrepared();
    }
  }
  mode_ = 2;
  RefreshGrid();
}

void TPostDnldCmdWin::OnDeleteBtnClick() {
  list_.Delete(SelectedIndex());
  RefreshGrid();
}

void TPostDnldCmdWin::OnRowMoved(int fromRow, int toRow) {
  if (filling_) return;
  if (mode_ == 2) list_.Move(fromRow, toRow);
  // The header goes back to list order in every mode.
  QHeaderView* h = CmdGrid->verticalHeader();
  const QSignalBlocker block(h);
  for (int logical = 0; logical < h->count(); ++logical) h->moveSection(h->visualIndex(logical), logical);
  RefreshGrid();
}

void TPostDnldCmdWin::OnImportBtnClick() {
  const QString path = dlg::Current().OpenFile(this, setup_.T("Select Import File of Post-Download Commands"),
                                                 QString(), "All Files (*)");
  if (path.isEmpty()) return;
  std::FILE* f = std::fopen(path.toLocal8Bit().constData(), "r");
  if (!f) {
    dlg::Message(this, setup_.T("Cannot open the selected file for importing Post-Download Commands."),
                 "File Open Error", dlg::Icon::Error);
    return;
  }
  PostCommandList work = list_;
  if (work.count > 0) {
    const dlg::Answer a = dlg::Message(
        this,
        setup_.T("When importing Post-Download Commands, you can either append or\n overwrite the current "
                 "set of commands.\n\n \"Yes\" will overwrite to the current set of commands, and\n \"No\" "
                 "will append to the current set of commands."),
        setup_.T("Overwrite Current Set of Post-Download Commands?"), dlg::Icon::Question,
        dlg::Buttons::YesNoCancel);
    if (a == dlg::Answer::Cancel) {
      std::fclose(f);
      return;
    }
    if (a == dlg::Answer::Yes) work = PostCommandList{};
  }
  const int r = ImportPostCommands(f, work);
  std::fclose(f);
  if (r == -1) {
    dlg::Message(this,
                 setup_.T("The file specified would have caused there to be\n too many Post-Download "
                          "Commands.  Import Aborted!"),
                 "Import Error", dlg::Icon::Error);
  } else if (r > 0) {
    dlg::Message(this, QString("Error at line %1 of the specified import file.").arg(r), "Import Error",
                 dlg::Icon::Error);
  } else {
    list_ = work;
    RefreshGrid();
  }
}

void TPostDnldCmdWin::OnExportBtnClick() {
  const QString path = dlg::Current().SaveFile(this, setup_.T("Select Export File for Post-Download Commands"),
                                                 QString(), "All Files (*)");
  if (path.isEmpty()) return;
  std::FILE* f = std::fopen(path.toLocal8Bit().constData(), "w+");
  if (!f) {
    dlg::Message(this, setup_.T("Cannot open the selected file for exporting Post-Download Commands."),
                 "File Open Error", dlg::Icon::Error);
    return;
  }
  const bool ok = ExportPostCommands(f, list_.count, list_);
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed) {
    dlg::Message(this, setup_.T("Cannot open the selected file for exporting Post-Download Commands."),
                 "File Open Error", dlg::Icon::Error);
    return;
  }
  dlg::Message(this, setup_.T("Post-Download Command Export Complete!"), "Export Status", dlg::Icon::Information);
}

void TPostDnldCmdWin::PrintCommands(QPrinter& printer) {
  printer.setDocName(setup_.printTitle);
  QPainter p;
  if (!p.begin(&printer)) return;
  QFont f = font();
  p.setFont(QFont(f, &printer));
  const int lineH = std::max(1, p.fontMetrics().height());
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  const int margin = 200 * printer.resolution() / 1000;  // 200 units of the original's printer
  const int lines = page.height() / lineH - 2 * (margin / lineH);
  const int perPage = std::max(1, lines / 4);
  const int copies = std::max(1, printer.copyCount());
  auto drawPage = [&](int first) {
    int y = margin;
    for (int i = first; i < std::min(list_.count, first + perPage); ++i) {
      const PostCommandRec& r = list_.cmds[static_cast<std::size_t>(i)];
      const QString text[4] = {
          QString("%1) %2   %3   %4").arg(i + 1).arg(r.enabled ? "Enabled" : "Disabled")
              .arg(r.wait ? "Wait" : "No Wait").arg(r.status > 0 ? "Warning(s)" : ""),
          "       " + QString::fromStdString(r.commandLine),
          "        <dir> " + QString::fromStdString(r.workingDir), ""};
      for (const QString& t : text) {
        p.drawText(margin, y + p.fontMetrics().ascent(), t);
        y += lineH;
      }
    }
  };
  bool firstSheet = true;
  auto sheet = [&] {
    if (!firstSheet) printer.newPage();
    firstSheet = false;
  };
  if (printer.collateCopies()) {
    for (int c = 0; c < copies; ++c)
      for (int first = 0; first < list_.count; first += perPage) {
        sheet();
        drawPage(first);
      }
  } else {
    for (int first = 0; first < list_.count; first += perPage)
      for (int c = 0; c < copies; ++c) {
        sheet();
        drawPage(first);
      }
  }
  p.end();
}

void TPostDnldCmdWin::OnPrintCmdsBtnClick() {
  QPrinter printer;
  QPrintDialog d(&printer, this);
  if (d.exec() != QDialog::Accepted) return;
  PrintCommands(printer);
}

void TPostDnldCmdWin::OnOKBtnClick() {
  if (setup_.setCount) setup_.setCount(list_.count);
  for (int i = 0; i < list_.count; ++i)
    if (setup_.set) setup_.set(i, list_.cmds[static_cast<std::size_t>(i)]);
  close();
}

void TPostDnldCmdWin::OnCancelBtnClick() { close(); }

void TPostDnldCmdWin::hideEvent(QHideEvent* e) {
  // The caller comes back through the base, however the window ends.
  TMenuHoldDialog::hideEvent(e);
  if (e->spontaneous()) return;
  WarningMessageTimer->stop();
  if (!warningCaption_.isEmpty()) WarningPanel->setText(warningCaption_);
  caller_ = nullptr;
}
