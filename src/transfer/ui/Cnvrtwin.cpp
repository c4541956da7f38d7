#include "transfer/ui/Cnvrtwin.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/ui/Winutil.h"
#include "common/Diagnost.h"
#include "common/ui/Hostsvc.h"

TConvetFilesForm* ConvetFilesForm = nullptr;

TConvetFilesForm::TConvetFilesForm(QWidget* parent)
    : TMenuHoldDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("ConvetFilesForm");
  setWindowTitle("Downloaded Files Conversion Status");
  auto* lay = new QVBoxLayout(this);
  StatusLabel = new QLabel(this);
  StatusLabel->setObjectName("StatusLabel");
  StatusLabel->setMinimumWidth(380);
  WaitLabel = new QLabel("Please Wait.", this);
  CancelBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setToolTip("Push to cancel operation");
  lay->addWidget(StatusLabel);
  lay->addWidget(WaitLabel);
  lay->addWidget(CancelBtn, 0, Qt::AlignHCenter);
  ConvertFilesTimer = new QTimer(this);
  ConvertFilesTimer->setInterval(200);
  connect(ConvertFilesTimer, &QTimer::timeout, this, &TConvetFilesForm::OnConvertFilesTimerTick);
  connect(CancelBtn, &QPushButton::clicked, this, &TConvetFilesForm::OnCancelBtnClick);
}

void TConvetFilesForm::Start(QWidget* caller, const std::vector<ConversionJobRec>& jobs,
                             const ConvLauncherOptions& options, C_PostCmdMgr* postMgr) {
  ConvLauncherHooks hooks;
  hooks.postMgr = postMgr;
  hooks.status = [this](const std::string& s) {
    StatusLabel->setText(QString::fromStdString(s));
    StatusLabel->repaint();
  };
  hooks.log = [](const std::string& s, bool stamp) {
    if (stamp)
      DiagPrintf(100, 100, true, "%s", s.c_str());
    else
      DiagText(100, 100, s);
  };
  // The caller comes back enabled and shown, unless the program is closing.
  HoldUntilEnd([c = QPointer<QWidget>(caller)] {
    if (!c || host::Current().Closing()) return;
    c->setEnabled(true);
    c->show();
  });
  if (caller) caller->setEnabled(false);
  launcher_.Start(jobs, options, hooks);
  if (!placed_) {
    if (QWidget* main = host::Current().MainWindow()) winutil::MoveFrameTo(this, QPoint(main->x(), main->y() + 40));
    placed_ = true;
  }
  show();
  ConvertFilesTimer->start();
}

void TConvetFilesForm::OnConvertFilesTimerTick() {
  if (host::Current().Closing()) {
    ConvertFilesTimer->stop();
    return;
  }
  if (launcher_.Tick()) {
    ConvertFilesTimer->stop();
    close();
  }
}

void TConvetFilesForm::OnCancelBtnClick() { close(); }

void TConvetFilesForm::CompleteDeferredClose() {
  if (!deferredClose_) return;
  if (!isVisible()) show();
  close();
}

void TConvetFilesForm::closeEvent(QCloseEvent* e) {
  ConvertFilesTimer->stop();
  // A close before the batch ended is the operator's Cancel: the child runs on and is
  // reaped when it ends.
  if (launcher_.busy) launcher_.Cancel();
  if (!host::Current().Closing() && isVisible() && host::Current().Minimised()) {
    deferredClose_ = true;
    e->ignore();
    return;
  }
  deferredClose_ = false;
  QWidget::closeEvent(e);
}
