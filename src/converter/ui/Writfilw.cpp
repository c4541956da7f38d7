#include "converter/ui/Writfilw.h"

#include <cstdio>

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QStyle>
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
  CancelBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  SummaryLabel = new QLabel(this);
  SummaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  SummaryLabel->hide();
  lay->addWidget(OutputProgressBar);
  lay->addWidget(PrecentLabel, 0, Qt::AlignHCenter);
  lay->addWidget(SummaryLabel);
  lay->addWidget(CancelBtn, 0, Qt::AlignHCenter);
  // Wide enough for the whole caption of the frame.
  setMinimumWidth(fontMetrics().horizontalAdvance("Creating Output RINEX Data file(s).") + 120);
  WaitForThreadTimer = new QTimer(this);
  WaitForThreadTimer->setInterval(200);
  WaitForThreadTimer->setTimerType(Qt::PreciseTimer);  // its ticks after the job are counted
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
    // The whole set goes into place, or nothing does; a cancel commits nothing.
    if (!stop_) {
      std::string text, caption;
      const bool ok = job->CommitOutputs(text, caption);
      std::lock_guard<std::mutex> g(lock_);
      committed_ = ok;
      commitText_ = text;
      commitCaption_ = caption;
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
  // The met file keeps the samples read before the problem: the job goes on.
  main_->ReportError(p.text, p.caption, /*fatal=*/false);
}

void TWriteOutFileForm::OnDisplayUpdateTimerTick() {
  double p = PublishedProgress();
  OutputProgressBar->setValue(p >= 2 ? static_cast<int>(p - 2) : 0);
  PrecentLabel->setText(QString::asprintf("%.0lf%%", p));
  DeliverMetReport();
}

void TWriteOutFileForm::OnWaitForThreadTimerTick() {
  if (!done_) return;
  if (!finished_) {
    finished_ = true;
    StopWorker();
    ShowResult();
    // The operator reads the summary and closes the window.
    if (!main_->Job().AnyAutoMode()) {
      WaitForThreadTimer->stop();
      return;
    }
  }
  if (++ticks_ < 5) return;
  WaitForThreadTimer->stop();
  main_->CloseWriteWindow();
}

QString TWriteOutFileForm::SummaryText() const { return SummaryLabel->text(); }

void TWriteOutFileForm::ShowResult() {
  OnDisplayUpdateTimerTick();
  DisplayUpdateTimer->stop();
  bool ok = false;
  std::string text, caption;
  {
    std::lock_guard<std::mutex> g(lock_);
    ok = committed_;
    text = commitText_;
    caption = commitCaption_;
  }
  ConverterJob& job = main_->Job();
  SummaryLabel->setText(ok ? QString::fromStdString(job.Summary()).trimmed()
                           : QString::fromStdString(text));
  SummaryLabel->show();
  CancelBtn->setText("Close");
  CancelBtn->setToolTip("Close this window");
  CancelBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  if (QWidget* frame = parentWidget()) frame->adjustSize();
  if (!ok && !text.empty()) main_->ReportError(text, caption);
}

void TWriteOutFileForm::StopWorker() {
  if (!worker_.joinable()) return;
  stop_ = true;
  worker_.join();
}

void TWriteOutFileForm::OnCancelClick() {
  if (!finished_ && main_->Job().AnyAutoMode()) {
    main_->Job().failed = true;
    // The run ends now, without the error window: a script or a log still sees why.
    std::fprintf(stderr, "Brenquad: Conversion Cancelled\n%s\n", kCancelledText);
    std::fflush(stderr);
  }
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
  // Whatever was not committed (a cancel, a failure) is removed here; the files that
  // were there before stay as they were.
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
