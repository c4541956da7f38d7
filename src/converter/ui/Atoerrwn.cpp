#include "converter/ui/Atoerrwn.h"

#include <QHideEvent>
#include <QApplication>
#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "common/ui/Winutil.h"

TAutoRunErrorWindow::TAutoRunErrorWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Auto-Run Error");
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  auto* lay = new QVBoxLayout(this);
  MessageMemo = new QPlainTextEdit(this);
  MessageMemo->setReadOnly(true);
  MessageMemo->setFrameShape(QFrame::NoFrame);
  MessageMemo->setMinimumSize(420, 140);
  lay->addWidget(MessageMemo);
  OkBtn = new QPushButton("OK", this);
  lay->addWidget(OkBtn, 0, Qt::AlignHCenter);
  WindowVisibleTimer = new QTimer(this);
  WindowVisibleTimer->setInterval(1000);
  connect(WindowVisibleTimer, &QTimer::timeout, this, [this] { OnWindowVisibleTimerTimer(); });
  connect(OkBtn, &QPushButton::clicked, this, [this] { OnOkBtnClick(); });
}

void TAutoRunErrorWindow::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (opening_.Opens(e)) OnWinShow();
}

void TAutoRunErrorWindow::done(int r) {
  QDialog::done(r);
  OnWinClose();
}

void TAutoRunErrorWindow::OnWinShow() {
  QApplication::beep();
  MessageMemo->setPlainText(messageBuffer_);
  setWindowTitle(captionBuffer_);
  ticks_ = 0;
  if (QScreen* s = QApplication::primaryScreen()) {
    const QRect r = s->availableGeometry();
    winutil::MoveFrameTo(this, r.center() - rect().center());
  }
  WindowVisibleTimer->start();
}

void TAutoRunErrorWindow::AppendReport(const QString& caption, const QString& text) {
  messageBuffer_ += "\n\n" + caption + ":\n" + text;
  MessageMemo->setPlainText(messageBuffer_);
}

void TAutoRunErrorWindow::OnWindowVisibleTimerTimer() {
  ++ticks_;
  if (ticks_ > 10) close();
}

void TAutoRunErrorWindow::OnOkBtnClick() { close(); }

void TAutoRunErrorWindow::OnWinClose() {
  WindowVisibleTimer->stop();
  ticks_ = 0;
  if (onClosed_) onClosed_();
}


void TAutoRunErrorWindow::hideEvent(QHideEvent* e) {
  QDialog::hideEvent(e);
  opening_.Hidden(e);
}
