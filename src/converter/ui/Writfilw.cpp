#include "converter/ui/Writfilw.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "converter/ui/Mainform.h"
#include "platform/Clock.h"

TWriteOutFileForm::TWriteOutFileForm(TMainfrm* main, QWidget* parent)
    : QWidget(parent), main_(main) {
  setWindowTitle("Creating Output File");
  auto* lay = new QVBoxLayout(this);
  OutputProgressBar = new QProgressBar(this);
  OutputProgressBar->setRange(0, 100);
  OutputProgressBar->setToolTip("Progress of file output operation");
  OutputProgressBar->setTextVisible(false);
  PrecentLabel = new QLabel("0%", this);
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setToolTip("Push to cancel operation");
  lay->addWidget(OutputProgressBar);
  lay->addWidget(PrecentLabel, 0, Qt::AlignHCenter);
  lay->addWidget(CancelBtn, 0, Qt::AlignHCenter);
  WaitForThreadTimer = new QTimer(this);
  WaitForThreadTimer->setInterval(200);
  DisplayUpdateTimer = new QTimer(this);
  DisplayUpdateTimer->setInterval(200);
  connect(WaitForThreadTimer, &QTimer::timeout, this, [this] { OnWaitForThreadTimerTick(); });
  connect(DisplayUpdateTimer, &QTimer::timeout, this, [this] { OnDisplayUpdateTimerTick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { OnCancelClick(); });
}

TWriteOutFileForm::~TWriteOutFileForm() { StopWorker(); }

void TWriteOutFileForm::OnWinShow() {
  WaitForThreadTimer->stop();
  done_ = false;
  ticks_ = 0;
  {
    std::lock_guard<std::mutex> g(lock_);
    published_ = 0;
  }
  if (parentWidget()) parentWidget()->move(1, 1);
  setWindowTitle("Creating Output RINEX Data file(s).");
  OutputProgressBar->setValue(0);
  PrecentLabel->setText("0%");
  ConverterJob* job = &main_->Job();
  const bool unattended = job->AnyAutoMode();
  stop_ = false;
  worker_ = std::thread([this, job, unattended] {
    ConverterJob::MetProblem problem;
    job->RunConversion(
        stop_,
        [this](double p) {
          std::lock_guard<std::mutex> g(lock_);
          published_ = p;
        },
        problem);
    if (problem.happened) {
      {
        std::lock_guard<std::mutex> g(lock_);
        metProblem_ = problem;
        metReportPending_ = true;
      }
      if (unattended) plat::SleepMs(2000);
    }
    done_ = true;
  });
  WaitForThreadTimer->start();
  DisplayUpdateTimer->start();
}

double TWriteOutFileForm::PublishedProgress() {
  std::lock_guard<std::mutex> g(lock_);
  return published_;
}

void TWriteOutFileForm::DeliverMetReport() {
  ConverterJob::MetProblem p;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (!metReportPending_) return;
    metReportPending_ = false;
    p = metProblem_;
  }
  main_->ReportError(p.text, p.caption);
}

void TWriteOutFileForm::OnDisplayUpdateTimerTick() {
  double p = PublishedProgress();
  OutputProgressBar->setValue(p >= 2 ? static_cast<int>(p - 2) : 0);
  PrecentLabel->setText(QString::asprintf("%.0lf%%", p));
  DeliverMetReport();
}

void TWriteOutFileForm::OnWaitForThreadTimerTick() {
  if (!done_) return;
  if (++ticks_ < 5) return;
  StopWorker();
  WaitForThreadTimer->stop();
  main_->CloseWriteWindow();
}

void TWriteOutFileForm::StopWorker() {
  if (!worker_.joinable()) return;
  stop_ = true;
  worker_.join();
}

void TWriteOutFileForm::OnCancelClick() {
  StopWorker();
  main_->CloseWriteWindow();
}

void TWriteOutFileForm::OnWinClose() {
  if (closed_) return;
  closed_ = true;
  WaitForThreadTimer->stop();
  DisplayUpdateTimer->stop();
  StopWorker();
  DeliverMetReport();
  ConverterJob& job = main_->Job();
  // The epochs written so far make a valid file, also after a cancel.
  job.FinishOutputs();
  job.CloseJobFiles();
  main_->EnableMenus();
  if (job.AnyAutoMode()) {
    job.finished = true;
    main_->AutoRunTick->start();
  }
}

void TWriteOutFileForm::closeEvent(QCloseEvent* e) {
  main_->CloseWriteWindow();
  QWidget::closeEvent(e);
}
