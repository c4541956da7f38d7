#include "transfer/ui/Pstedwin.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <cstdio>
#include <random>

#include "common/Gnsstime.h"
#include "common/Utility.h"
#include "common/ui/Dialogs.h"
#include "common/ui/Hostsvc.h"
#include "common/ui/Winutil.h"
#include "manager/Settings.h"
#include "transfer/ui/Pstcdwin.h"
#include "transfer/ui/Pstvewwn.h"

TEditPostDnldCmdWin* EditPostDnldCmdWin = nullptr;

PostCmdSampleSetup PostCmdSampleSetup::Tolvamir() {
  PostCmdSampleSetup s;
  s.outPath = [] { return GetOutputPath(); };
  s.rawFilesMade = [] { return GetAutoDecompress() != 0; };
  s.rinexFilesMade = [] {
    std::int32_t a = 0, b = 0;
    long c = 0;
    GetAutoRinex(&a, &b, &c);
    return a != 0 && GetAutoDecompress() != 0;
  };
  s.naming10_3 = [] {
    std::int32_t a = 0, b = 0;
    long c = 0;
    GetAutoRinex(&a, &b, &c);
    return b != 0;
  };
  s.durationS = [] {
    std::int32_t a = 0, b = 0;
    long c = 900;
    GetAutoRinex(&a, &b, &c);
    return c;
  };
  s.local2Gps = [] { return GetLocal2GpsSecs(); };
  return s;
}

TEditPostDnldCmdWin::TEditPostDnldCmdWin(C_PostCmdMgr& mgr, PostCmdSampleSetup sample, QString word,
                                         QWidget* parent)
    // A dialog, with a plain window's buttons: only a dialog is kept by the window manager in
    // front of the window that opened it.
    : TMenuHoldDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowMinMaxButtonsHint |
                                  Qt::WindowCloseButtonHint),
      mgr_(mgr), sample_(std::move(sample)),
      word_(std::move(word)) {
  setObjectName("EditPostDnldCmdWin");
  setWindowTitle(T("Post-Download Command-Line Editor"));
  setMinimumSize(640, 480);
  resize(720, 520);
  auto* cmdGroup = new QGroupBox(" Command-Line ", this);
  cmdGroup->setGeometry(8, 4, 704, 128);
  CmdTextEdit = new QLineEdit(cmdGroup);
  CmdTextEdit->setObjectName("CmdTextEdit");
  CmdTextEdit->setMaxLength(254);
  CmdTextEdit->setGeometry(8, 20, 688, 24);
  auto* dirLabel = new QLabel("Command Working Directory:", cmdGroup);
  dirLabel->setGeometry(8, 48, 200, 20);
  WrkDirEdit = new QLineEdit(cmdGroup);
  WrkDirEdit->setObjectName("WrkDirEdit");
  WrkDirEdit->setMaxLength(254);
  WrkDirEdit->setGeometry(8, 68, 688, 24);
  CmdEnableCheckBox = new QCheckBox("Enable Command", cmdGroup);
  CmdEnableCheckBox->setObjectName("CmdEnableCheckBox");
  CmdEnableCheckBox->setGeometry(8, 98, 160, 22);
  WaitForCheckBox = new QCheckBox("Wait for this command to complete before issuing the next command.", cmdGroup);
  WaitForCheckBox->setObjectName("WaitForCheckBox");
  WaitForCheckBox->setGeometry(180, 98, 510, 22);
  for (QLineEdit* e : {CmdTextEdit, WrkDirEdit}) e->installEventFilter(this);

  CmdNmncStringGrid = new QTableWidget(1, 2, this);
  CmdNmncStringGrid->setObjectName("CmdNmncStringGrid");
  CmdNmncStringGrid->setFont(QFont(winutil::FixedFontFamily(), 9));
  CmdNmncStringGrid->setToolTip("Double-Click row to insert Mnemonic into command-line");
  CmdNmncStringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  CmdNmncStringGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  CmdNmncStringGrid->verticalHeader()->setVisible(false);
  CmdNmncStringGrid->setHorizontalHeaderLabels({"  Mnemonic", QString(30, ' ') + "Description"});
  CmdNmncStringGrid->setGeometry(8, 138, 704, 190);
  CmdNmncStringGrid->setColumnWidth(0, 110);
  CmdNmncStringGrid->setColumnWidth(1, 704 - 110 - 25);
  connect(CmdNmncStringGrid, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int) { OnMnemonicDoubleClick(row); });

  auto* warnGroup = new QGroupBox(" Warnings ", this);
  warnGroup->setGeometry(8, 334, 704, 130);
  auto* l1 = new QLabel(" Warnings:  ", warnGroup);
  l1->setGeometry(8, 20, 90, 22);
  WarningCntPanel = new QLabel(" None", warnGroup);
  WarningCntPanel->setObjectName("WarningCntPanel");
  WarningCntPanel->setFrameShape(QFrame::Panel);
  WarningCntPanel->setFrameShadow(QFrame::Sunken);
  WarningCntPanel->setGeometry(100, 20, 80, 22);
  auto* l2 = new QLabel(" Next Warning Position Within Command-Line:", warnGroup);
  l2->setGeometry(8, 46, 400, 20);
  NextWrnShow = new QLineEdit(warnGroup);
  NextWrnShow->setObjectName("NextWrnShow");
  NextWrnShow->setReadOnly(true);
  NextWrnShow->setGeometry(8, 66, 688, 22);
  auto* l3 = new QLabel(" Reason for Warning:", warnGroup);
  l3->setGeometry(8, 90, 160, 22);
  WarnRationaleShow = new QLineEdit(warnGroup);
  WarnRationaleShow->setObjectName("WarnRationaleShow");
  WarnRationaleShow->setReadOnly(true);
  WarnRationaleShow->setGeometry(170, 90, 526, 22);

  auto button = [this](const char* name, const char* text, QStyle::StandardPixmap icon) {
    auto* b = new QPushButton(style()->standardIcon(icon), text, this);
    b->setObjectName(name);
    return b;
  };
  OKBtn = button("OKBtn", "OK", QStyle::SP_DialogOkButton);
  VerifyBtn = button("VerifyBtn", "Verify", QStyle::SP_DialogApplyButton);
  ViewBtn = button("ViewBtn", "View", QStyle::SP_FileDialogContentsView);
  CancelBtn = button("CancelBtn", "Cancel", QStyle::SP_DialogCancelButton);
  int x = 8;
  for (QPushButton* b : {OKBtn, VerifyBtn, ViewBtn, CancelBtn}) {
    b->setGeometry(x, 480, 90, 28);
    x += 100;
  }
  connect(OKBtn, &QPushButton::clicked, this, &TEditPostDnldCmdWin::OnOKBtnClick);
  connect(VerifyBtn, &QPushButton::clicked, this, &TEditPostDnldCmdWin::OnVerifyBtnClick);
  connect(ViewBtn, &QPushButton::clicked, this, &TEditPostDnldCmdWin::OnViewBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TEditPostDnldCmdWin::OnCancelBtnClick);
}

bool TEditPostDnldCmdWin::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      focusNextChild();
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

void TEditPostDnldCmdWin::FillSampleContext() {
  SampleContextOptions o;
  o.local2GpsSecs = sample_.local2Gps ? sample_.local2Gps() : 0.0;
  o.naming10_3 = sample_.naming10_3 && sample_.naming10_3();
  o.durationS = sample_.durationS ? sample_.durationS() : 900;
  o.outPath = o.rawOutPath = o.rinexOutPath = sample_.outPath ? sample_.outPath() : std::string();
  o.rawFilesMade = sample_.rawFilesMade && sample_.rawFilesMade();
  o.rinexFilesMade = sample_.rinexFilesMade && sample_.rinexFilesMade();
  FillSampleFileContext(mgr_, o);
}

void TEditPostDnldCmdWin::Edit(PostCommandRec* rec, bool isNew) {
  rec_ = rec;
  isNew_ = isNew;
  stored_ = false;
  deleteIt_ = false;
}

void TEditPostDnldCmdWin::OnOpening() {
  HoldUntilEnd([list = QPointer<TPostDnldCmdWin>(list_)] {
    if (!list) return;
    list->setEnabled(true);
    list->EditorClosed();
  });
  if (!placed_) {
    if (QWidget* main = host::Current().MainWindow()) winutil::MoveFrameTo(this, QPoint(main->x(), main->y() + 40));
    placed_ = true;
  }
  CmdNmncStringGrid->setRowCount(mgr_.GetMnemonicCount());
  for (int i = 0; i < mgr_.GetMnemonicCount(); ++i) {
    std::string m, d;
    mgr_.GetMnemonic(i, m, d);
    CmdNmncStringGrid->setItem(i, 0, new QTableWidgetItem(QString::fromStdString(m)));
    CmdNmncStringGrid->setItem(i, 1, new QTableWidgetItem(QString::fromStdString(d)));
  }
  FillSampleContext();
  if (rec_) {
    CmdTextEdit->setText(QString::fromStdString(rec_->commandLine));
    WrkDirEdit->setText(QString::fromStdString(rec_->workingDir));
    CmdEnableCheckBox->setChecked(rec_->enabled != 0);
    WaitForCheckBox->setChecked(rec_->wait != 0);
  }
  WarningCntPanel->setText(" None");
  NextWrnShow->clear();
  WarnRationaleShow->clear();
  if (isNew_)
    WaitForCheckBox->setChecked(true);
  else
    VerifyCommand();
}

int TEditPostDnldCmdWin::VerifyCommand() {
  std::string cmd = CmdTextEdit->text().toStdString();
  std::string dir = WrkDirEdit->text().toStdString();
  TrimBlanks(cmd);
  TrimBlanks(dir);
  const TranslationResult r = mgr_.TranslateCommand(cmd, dir);
  translation_ = QString::fromStdString(r.text);
  if (r.warnings > 0) {
    WarningCntPanel->setText(QString(" %1").arg(r.warnings));
    if (r.firstCode == kWarnBadWorkDir) {
      NextWrnShow->clear();
    } else {
      std::string marked = cmd;
      marked.insert(std::min<std::size_t>(static_cast<std::size_t>(r.firstPosition), marked.size()), "^^^");
      NextWrnShow->setText(QString::fromStdString(marked));
    }
    WarnRationaleShow->setText(QString::fromStdString(C_PostCmdMgr::GetWarningText(r.firstCode)));
  } else {
    WarningCntPanel->setText(" None");
    NextWrnShow->clear();
    WarnRationaleShow->clear();
  }
  return r.warnings;
}

void TEditPostDnldCmdWin::GetTranslation(QString& command, QString& translation) const {
  command = CmdTextEdit->text().trimmed();
  translation = translation_;
}

void TEditPostDnldCmdWin::OnOKBtnClick() {
  const int warnings = VerifyCommand();
  if (warnings > 0 &&
      !dlg::AskYesNo(this, "Do you want to save the command in its current form anyway?",
                     "Entered Command Contains Warnings", dlg::Icon::Warning))
    return;
  std::string cmd = CmdTextEdit->text().toStdString();
  std::string dir = WrkDirEdit->text().toStdString();
  TrimBlanks(cmd);
  TrimBlanks(dir);
  if (cmd.empty()) {
    if (!dlg::AskYesNo(this, "Empty commands cause their deletion.\nDo you want to continue with the deletion?",
                       "Entered Command Is Empty", dlg::Icon::Question))
      return;
    deleteIt_ = true;
  }
  if (rec_) {
    // Inserted mnemonics may take a line past the record's 255 characters: kept whole up
    // to that limit, never beyond it.
    rec_->commandLine = C_PostCmdMgr::Cut(cmd, kPostCmdTextMax);
    rec_->workingDir = C_PostCmdMgr::Cut(dir, kPostCmdTextMax);
    rec_->enabled = CmdEnableCheckBox->isChecked() ? 1 : 0;
    rec_->wait = WaitForCheckBox->isChecked() ? 1 : 0;
    rec_->status = warnings;
  }
  stored_ = true;
  close();
}

void TEditPostDnldCmdWin::OnViewBtnClick() {
  if (VerifyCommand() > 0) {
    dlg::Message(this,
                 T("The Post-Download Command contains warnings/errors.  You cannot\n \"View\" a "
                   "Post-Download Command that contains warnings/errors."),
                 T("Post-Download Command Contains Errors"), dlg::Icon::Error);
    return;
  }
  if (view_) view_->show();
}

void TEditPostDnldCmdWin::OnCancelBtnClick() {
  stored_ = false;
  close();
}

void TEditPostDnldCmdWin::OnMnemonicDoubleClick(int row) {
  std::string m, d;
  mgr_.GetMnemonic(row, m, d);
  if (m.empty()) return;
  QString t = CmdTextEdit->text();
  if (!t.isEmpty() && !t.endsWith(' ')) t += ' ';
  CmdTextEdit->setText(t + QString::fromStdString(m));
}
