#include "transfer/ui/Rmemstwn.h"

#include <QHideEvent>
#include <QCursor>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>

TRcvrMemStatWn* RcvrMemStatWn = nullptr;

TRcvrMemStatWn::TRcvrMemStatWn(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("RcvrMemStatWn");
  setWindowTitle("Receiver Memory Status");
  auto* g = new QGridLayout(this);
  auto row = [&](int r, const char* caption, QLabel*& panel, QLabel** label = nullptr) {
    auto* l = new QLabel(caption, this);
    panel = new QLabel(this);
    panel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setMinimumWidth(100);
    panel->setAutoFillBackground(true);
    l->setAutoFillBackground(true);
    g->addWidget(l, r, 0);
    g->addWidget(panel, r, 1);
    if (label) *label = l;
  };
  row(0, "Total Receiver Memory:", TotMemPanel);
  row(1, "Boot/Fat/Dir:", BootFatDirPanel);
  row(2, "Reserved:", ResvMemPanel);
  row(3, "Files:", FilePanel);
  row(4, "Files Overhead Bytes:", SectorsPanel);
  row(5, "Available File Memory:", FreeMemPanel);
  row(6, "Unavailable Memory:", UnAvailPanel, &UnAvailLabel);
  ShowItTimer = new QTimer(this);
  ShowItTimer->setInterval(15000);
  connect(ShowItTimer, &QTimer::timeout, this, &TRcvrMemStatWn::OnShowItTimerTick);
}

void TRcvrMemStatWn::ShowMemoryStatus(int x, int y, const MemoryFigures& m, long warnKBytes) {
  QPoint p = (x < 0 || y < 0) ? QCursor::pos() : QPoint(x, y);
  adjustSize();
  if (QScreen* s = screen()) {
    const QRect r = s->availableGeometry();
    if (p.x() + width() > r.right()) p.rx() -= p.x() + width() - r.right();
    if (p.y() + height() > r.bottom()) p.ry() -= p.y() + height() - r.bottom();
  }
  at_ = p;
  const long long v[7] = {m.total, m.bootFatDir, m.reserved, m.files, m.overhead, m.free, m.unaccounted};
  QLabel* panels[7] = {TotMemPanel, BootFatDirPanel, ResvMemPanel, FilePanel, SectorsPanel, FreeMemPanel, UnAvailPanel};
  for (int i = 0; i < 7; ++i) panels[i]->setText(QString::number(v[i]));
  const bool warn = !(static_cast<long long>(warnKBytes) * 1024 >= m.unaccounted);
  for (QLabel* l : {UnAvailLabel, UnAvailPanel}) {
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, warn ? QColor(Qt::yellow) : FreeMemPanel->palette().color(QPalette::Window));
    l->setPalette(pal);
  }
  show();
}

void TRcvrMemStatWn::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!opening_.Opens(e)) return;
  ShowItTimer->start();
  if (at_.x() > 0 && at_.y() > 0) move(at_);
}

void TRcvrMemStatWn::OnShowItTimerTick() {
  ShowItTimer->stop();
  close();
}

void TRcvrMemStatWn::closeEvent(QCloseEvent* e) {
  ShowItTimer->stop();
  QDialog::closeEvent(e);
}

void TRcvrMemStatWn::hideEvent(QHideEvent* e) {
  QDialog::hideEvent(e);
  opening_.Hidden(e);
}
