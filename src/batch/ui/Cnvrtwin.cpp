#include "batch/ui/Cnvrtwin.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "batch/Drelkcmd.h"
#include "batch/ui/Mainform.h"
#include "transfer/ui/Pstdswin.h"

namespace drelk {

TConvetFilesForm::TConvetFilesForm(TMainfrm* main, C_PostCnvtMgr* postMgr) : TMenuHoldDialog(main), main_(main) {
  setObjectName("ConvetFilesForm");
  setWindowTitle("File Conversion Status");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* lay = new QVBoxLayout(this);
  StatusLabel = new QLabel("Starting File Conversion Process", this);
  StatusLabel->setMinimumWidth(380);
  WaitLabel = new QLabel("Please Wait.", this);
  CancelBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
  CancelBtn->setToolTip("Push to cancel operation");
  lay->addWidget(StatusLabel);
  lay->addWidget(WaitLabel);
  lay->addWidget(CancelBtn, 0, Qt::AlignHCenter);
  connect(CancelBtn, &QPushButton::clicked, this, &TConvetFilesForm::OnCancelBtnClick);
  ConvertFilesTimer = new QTimer(this);
  ConvertFilesTimer->setInterval(20);
  connect(ConvertFilesTimer, &QTimer::timeout, this, &TConvetFilesForm::OnConvertFilesTimerTick);
  engine_ = std::make_unique<C_DrelkConversion>(
      main->ExeDir().string(), postMgr,
      [main](const std::string& text, bool stamp) {
        main->QueueDiagMessage(100, 100, false, (stamp ? "[" + DrelkLogStamp() + "] " : std::string()) + text);
      },
      [this](const std::string& s) { StatusLabel->setText(QString::fromStdString(s)); });
}

void TConvetFilesForm::Start(const ConversionJob& job) {
  engine_->Start(job);
  HoldMainWindow();
}

// The main window back, unless it is closing; shown again, as a finished conversion leaves it.
void TConvetFilesForm::HoldMainWindow() {
  if (main_) main_->setEnabled(false);
  HoldUntilEnd([this] {
    ConvertFilesTimer->stop();
    engine_->Hide();
    if (main_ && !main_->closing) {
      main_->setEnabled(true);
      main_->show();
    }
  });
}

void TConvetFilesForm::Show() {
  engine_->Show();
  if (main_ && main_->minimised) setWindowState(Qt::WindowMinimized);
  show();
  ConvertFilesTimer->start();
}

void TConvetFilesForm::OnConvertFilesTimerTick() {
  if (!main_ || main_->closing) {
    ConvertFilesTimer->stop();
    return;
  }
  // Steps that start or judge a child follow each other at once; while a child runs, the
  // timer looks at it every 20 ms.
  for (int step = 0; step < 20; ++step) {
    if (engine_->Tick()) {
      close();
      if (main_) main_->ConversionEnded();
      return;
    }
    if (engine_->Launcher().Child().Running()) break;
  }
}

void TConvetFilesForm::OnCancelBtnClick() {
  engine_->Cancel();
  if (main_) main_->OnAppRestore();
  close();
}

void TConvetFilesForm::closeEvent(QCloseEvent* e) {
  if (engine_->Busy()) {
    // The window's own close button: as Cancel (the running child goes on by itself).
    engine_->Cancel();
  }
  e->accept();
}

TPostCnvtCmdSumWin::TPostCnvtCmdSumWin(TMainfrm* main, C_PostCnvtMgr& mgr)
    : TMenuHoldDialog(main), main_(main), mgr_(mgr) {
  setObjectName("PostCnvtCmdSumWin");
  setWindowTitle("DRELK Post-Convert Command Summary");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* form = new QFormLayout(this);
  auto panel = [&](const char* text) {
    auto* l = new QLabel(text, this);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return l;
  };
  CurrFileSetPanel = panel("");
  TotalFileSetPanel = panel("");
  TotCmdPanel = panel("");
  StatePanel = panel("Not Running");
  CurrCmdPanel = panel("Error");
  CurrCmdEnabledPanel = panel("N/A");
  CmdTextMemo = panel("");
  CmdTextMemo->setMinimumWidth(420);
  auto* sets = new QHBoxLayout;
  sets->addWidget(CurrFileSetPanel);
  sets->addWidget(new QLabel("Of", this));
  sets->addWidget(TotalFileSetPanel);
  form->addRow("Operating On File Set:", sets);
  form->addRow("Total Commands:", TotCmdPanel);
  form->addRow("State:", StatePanel);
  form->addRow("Current Command:", CurrCmdPanel);
  form->addRow("Enabled:", CurrCmdEnabledPanel);
  form->addRow("Text of Current Command:", CmdTextMemo);
  CancelBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
  form->addRow(CancelBtn);
  connect(CancelBtn, &QPushButton::clicked, this, &TPostCnvtCmdSumWin::OnCancelBtnClick);
  ProcStateTimer = new QTimer(this);
  ProcStateTimer->setInterval(100);
  connect(ProcStateTimer, &QTimer::timeout, this, &TPostCnvtCmdSumWin::ProcStateTimerTick);
  engine_ = std::make_unique<C_DrelkRunner>(
      mgr, [main](const std::string& t) { main->SetTaskAlert(9, 3, 30000, true, t); },
      [main](const std::string& t) { main->SetTaskAlert(9, 2, 15000, true, t); });
}

void TPostCnvtCmdSumWin::Show() {
  engine_->Show();
  if (!engine_->Active()) return;  // nothing configured: the alert was given, nothing shows
  if (main_) main_->setEnabled(false);
  HoldUntilEnd([this] {
    ProcStateTimer->stop();
    if (main_ && !main_->closing) {
      main_->setEnabled(true);
      main_->show();
    }
  });
  show();
  RefreshStatus();
  ProcStateTimer->start();
}

void TPostCnvtCmdSumWin::RefreshStatus() {
  CmdTextMemo->setText(ShowPostCmdStatus(mgr_,
                                         {TotCmdPanel, StatePanel, CurrCmdPanel, CurrCmdEnabledPanel,
                                          CurrFileSetPanel, TotalFileSetPanel},
                                         engine_->fileSetCurrent, engine_->fileSetTotal));
}

void TPostCnvtCmdSumWin::ProcStateTimerTick() {
  const bool ended = engine_->Tick();
  RefreshStatus();
  if (ended) Finish();
}

void TPostCnvtCmdSumWin::OnCancelBtnClick() {
  engine_->Cancel();
  Finish();
}

void TPostCnvtCmdSumWin::Finish() {
  ProcStateTimer->stop();
  hide();
}

void TPostCnvtCmdSumWin::closeEvent(QCloseEvent* e) {
  if (engine_->Active()) {
    // A close during a run is refused; the run ends at the next tick.
    e->ignore();
    engine_->Runner().CloseRequest();
    return;
  }
  e->accept();
}

}  // namespace drelk
