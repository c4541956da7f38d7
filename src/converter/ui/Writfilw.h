#pragma once
// The progress window of a conversion: it starts the worker thread that writes the RINEX
// files, shows its progress, offers Cancel, and ends the job when it closes.
#include <QWidget>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "converter/Cnvjob.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TMainfrm;

class TWriteOutFileForm : public QWidget {
  Q_OBJECT
 public:
  explicit TWriteOutFileForm(TMainfrm* main, QWidget* parent = nullptr);
  ~TWriteOutFileForm() override;

  void OnWinShow();
  void OnWinClose();
  void OnCancelClick();
  void OnWaitForThreadTimerTick();
  void OnDisplayUpdateTimerTick();

  bool Done() const { return done_.load(); }
  double PublishedProgress();
  bool WorkerRunning() const { return worker_.joinable(); }
  // The finished job's summary, shown in the window once the files are in place.
  QString SummaryText() const;
  bool Finished() const { return finished_; }

  QProgressBar* OutputProgressBar = nullptr;
  QLabel* PrecentLabel = nullptr;
  QPushButton* CancelBtn = nullptr;
  QLabel* SummaryLabel = nullptr;
  QTimer* WaitForThreadTimer = nullptr;
  QTimer* DisplayUpdateTimer = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void StopWorker();
  void DeliverMetReport();
  void ShowResult();

  TMainfrm* main_;
  std::thread worker_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::mutex lock_;  // the hand-over block: progress and the met report
  double published_ = 0;
  ConverterJob::MetProblem metProblem_;
  bool metReportPending_ = false;
  // Written by the worker before done: the commit of the set and what it said.
  bool committed_ = false;
  std::string commitText_, commitCaption_;
  bool finished_ = false;
  int ticks_ = 0;
  bool closed_ = false;
};
