#include "transfer/ui/Pstdswin.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include "common/ui/Hostsvc.h"

TPostDnldCmdSumWin* PostDnldCmdSumWin = nullptr;

namespace {
QLabel* Panel(QWidget* parent, const char* name, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setFrameShape(QFrame::Panel);
  l->setFrameShadow(QFrame::Sunken);
  l->setMinimumWidth(70);
  return l;
}
}  // namespace

TPostDnldCmdSumWin::TPostDnldCmdSumWin(C_PostCmdMgr& mgr, Setup setup, QWidget* parent)
    : TMenuHoldDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), mgr_(mgr), setup_(std::move(setup)), runner_(mgr) {
  setObjectName("PostDnldCmdSumWin");
  setWindowTitle(setup_.caption);
  auto* g = new QGridLayout(this);
  g->addWidget(new QLabel("Operating On File Set:", this), 0, 0);
  CurrFileSetPanel = Panel(this, "CurrFileSetPanel", "");
  g->addWidget(CurrFileSetPanel, 0, 1);
  g->addWidget(new QLabel("Of", this), 0, 2);
  TotalFileSetPanel = Panel(this, "TotalFileSetPanel", "");
  g->addWidget(TotalFileSetPanel, 0, 3);
  g->addWidget(new QLabel("Total Commands:", this), 1, 0);
  TotCmdPanel = Panel(this, "TotCmdPanel", "");
  g->addWidget(TotCmdPanel, 1, 1);
  g->addWidget(new QLabel("State:", this), 1, 2);
  StatePanel = Panel(this, "StatePanel", "Not Running");
  g->addWidget(StatePanel, 1, 3);
  g->addWidget(new QLabel("Current Command:", this), 2, 0);
  CurrCmdPanel = Panel(this, "CurrCmdPanel", "Error");
  g->addWidget(CurrCmdPanel, 2, 1);
  g->addWidget(new QLabel("Enabled:", this), 2, 2);
  CurrCmdEnabledPanel = Panel(this, "CurrCmdEnabledPanel", "N/A");
  g->addWidget(CurrCmdEnabledPanel, 2, 3);
  g->addWidget(new QLabel("Text of Current Command:", this), 3, 0, 1, 4);
  CmdTextMemo = new QPlainTextEdit(this);
  CmdTextMemo->setObjectName("CmdTextMemo");
  CmdTextMemo->setReadOnly(true);
  CmdTextMemo->setFixedHeight(70);
  g->addWidget(CmdTextMemo, 4, 0, 1, 4);
  CancelBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  g->addWidget(CancelBtn, 5, 0);
  ProcStateTimer = new QTimer(this);
  ProcStateTimer->setInterval(100);
  connect(ProcStateTimer, &QTimer::timeout, this, &TPostDnldCmdSumWin::ProcStateTimerTick);
  connect(CancelBtn, &QPushButton::clicked, this, &TPostDnldCmdSumWin::OnCancelBtnClick);
  resize(520, 260);
}

void TPostDnldCmdSumWin::SetFileSets(int total, int current) {
  fileTotal_ = total;
  fileCurrent_ = current;
}

QString ShowPostCmdStatus(const C_PostCmdMgr& mgr, const PostCmdStatusPanels& p, int fileSetCurrent,
                          int fileSetTotal) {
  int total = 0, current = 0, valid = 0, enabled = 0;
  std::string text;
  mgr.GetCommandStatus(total, current, valid, text, enabled);
  p.total->setText(QString::number(total));
  p.state->setText(valid ? "Running" : "Not Running");
  if (current >= 0) {
    p.current->setText(QString::number(current));
    p.currentEnabled->setText(enabled ? "Yes" : "No");
  } else {
    p.current->setText("Error");
    p.currentEnabled->setText("N/A");
  }
  if (fileSetTotal > 0) {
    p.fileSetCurrent->setText(QString::number(fileSetCurrent));
    p.fileSetTotal->setText(QString::number(fileSetTotal));
  } else {
    p.fileSetCurrent->clear();
    p.fileSetTotal->clear();
  }
  return QString::fromStdString(text);
}

void TPostDnldCmdSumWin::RefreshStatus() {
  CmdTextMemo->setPlainText(ShowPostCmdStatus(mgr_,
                                              {TotCmdPanel, StatePanel, CurrCmdPanel, CurrCmdEnabledPanel,
                                               CurrFileSetPanel, TotalFileSetPanel},
                                              fileCurrent_, fileTotal_));
}

void TPostDnldCmdSumWin::OnOpening() {
  OnFormShow();
}

void TPostDnldCmdSumWin::OnFormShow() {
  switch (runner_.Start()) {
    case C_PostCmdRunner::StartResult::Refused:
      ProcStateTimer->start();
      break;
    case C_PostCmdRunner::StartResult::Running:
      ProcStateTimer->start();
      if (QWidget* caller = setup_.caller ? setup_.caller() : nullptr) {
        caller->setEnabled(false);
        HoldUntilEnd([caller = QPointer<QWidget>(caller)] {
          if (caller && !host::Current().Closing()) {
            caller->setEnabled(true);
            caller->show();
          }
        });
      }
      RefreshStatus();
      break;
    case C_PostCmdRunner::StartResult::NoCommands:
      if (setup_.alert)
        setup_.alert(3, 30000,
                     "   Post-Download Command processor called even though there are no   \r\n    commands "
                     "to process.\r\n");
      QTimer::singleShot(0, this, [this] { close(); });
      break;
  }
}

void TPostDnldCmdSumWin::ProcStateTimerTick() {
  const C_PostCmdRunner::State before = runner_.state();
  const bool ended = runner_.Tick();
  if (before == C_PostCmdRunner::Launch && runner_.state() == C_PostCmdRunner::Watch) RefreshStatus();
  if (ended) {
    ProcStateTimer->stop();
    close();
  }
}

void TPostDnldCmdSumWin::OnCancelBtnClick() {
  if (setup_.alert && setup_.cancelAlert)
    setup_.alert(3, 30000, "   Post-Download Commands terminated by the operator    \r\n");
  runner_.Cancel();
  ProcStateTimer->stop();
  close();
}

void TPostDnldCmdSumWin::closeEvent(QCloseEvent* e) {
  if (host::Current().Closing()) runner_.EndWithProgram();
  if (!runner_.CloseRequest()) {
    // However the operator ends a run, it is the one stop that Cancel is: the caller ends its
    // post-download processing (and a job its delete phase) as for Cancel.
    if (runner_.ClosedEarly()) runner_.abnormalEnd = true;
    ProcStateTimer->start();
    e->ignore();
    return;
  }
  ProcStateTimer->stop();
  if (runner_.Started() && setup_.ended) {
    std::string what = setup_.what;
    if (fileTotal_ > 0)
      what += " of file set " + std::to_string(fileCurrent_) + " of " + std::to_string(fileTotal_);
    setup_.ended(runner_.EndReason(what), runner_.EndedWell());
  }
  runner_.Closed();
  fileTotal_ = fileCurrent_ = -1;
  QWidget::closeEvent(e);
}
