#include "receiver/ui/Satvisw.h"

#include <QHideEvent>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGraphicsSimpleTextItem>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QtCharts/QChartView>
#include <QtCharts/QPolarChart>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <cmath>

#include "common/Utility.h"
#include "common/ui/Hostsvc.h"
#include "link/Linkctl.h"
#include "manager/Settings.h"
#include "platform/Clock.h"
#include "receiver/Rcvrhost.h"

namespace {

QScatterSeries* MakeSeries(QPolarChart* chart, QScatterSeries::MarkerShape shape, double size,
                           const QColor& colour, QValueAxis* a, QValueAxis* r) {
  auto* s = new QScatterSeries;
  s->setMarkerShape(shape);
  s->setMarkerSize(size);
  s->setColor(colour);
  s->setBorderColor(colour);
  chart->addSeries(s);
  s->attachAxis(a);
  s->attachAxis(r);
  return s;
}

}  // namespace

TVisibilityForm::TVisibilityForm() {
  setObjectName("TVisibilityForm");
  setWindowTitle("Satellite Visibility");
  resize(366, 341);
  setFocusPolicy(Qt::StrongFocus);  // Esc reaches the window, which holds no field
  chart_ = new QPolarChart;
  chart_->legend()->hide();
  chart_->setMargins(QMargins(10, 10, 10, 10));
  chart_->setBackgroundRoundness(0);
  angular_ = new QValueAxis;
  angular_->setRange(0, 360);
  angular_->setTickCount(13);  // every 30 degrees
  angular_->setLabelFormat("%.0f");
  radial_ = new QValueAxis;
  radial_->setRange(0, 90);
  radial_->setTickCount(10);
  radial_->setLabelFormat("%.0f");
  radial_->setLabelsVisible(false);
  chart_->addAxis(angular_, QPolarChart::PolarOrientationAngular);
  chart_->addAxis(radial_, QPolarChart::PolarOrientationRadial);
  grid_ = MakeSeries(chart_, QScatterSeries::MarkerShapeCircle, 1, Qt::red, angular_, radial_);
  grid_->append(0, 0);
  for (int i = 1; i < skyplot::kSlots; ++i) {
    tracks_[i] = MakeSeries(chart_, QScatterSeries::MarkerShapeCircle, 3, Qt::blue, angular_, radial_);
    ends_[i] = MakeSeries(chart_, QScatterSeries::MarkerShapeCircle, 5, Qt::blue, angular_, radial_);
    present_[i] = MakeSeries(chart_, QScatterSeries::MarkerShapeCircle, 12, Qt::black, angular_, radial_);
    labels_[i] = new QGraphicsSimpleTextItem(QString::number(i), chart_);
    labels_[i]->setBrush(Qt::white);
    QFont f("Arial", 6);
    f.setBold(true);
    labels_[i]->setFont(f);
    labels_[i]->setZValue(10);
    labels_[i]->hide();
  }
  VisChart = new QChartView(chart_, this);
  VisChart->setObjectName("VisChart");
  VisChart->setRenderHint(QPainter::Antialiasing);
  VisChart->setMouseTracking(true);
  VisChart->viewport()->setMouseTracking(true);
  VisChart->viewport()->installEventFilter(this);
  VisChart->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* menu = new QMenu(this);
  menu->setObjectName("PopupMenu");
  QAction* copy = menu->addAction("Copy To ClipBoard");
  copy->setObjectName("CopyVisMenuItem");
  connect(copy, &QAction::triggered, this, &TVisibilityForm::OnCopyVisMenuItemClick);
  connect(VisChart, &QWidget::customContextMenuRequested, this,
          [this, menu](const QPoint& p) { menu->popup(VisChart->mapToGlobal(p)); });
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(VisChart);

  LocationLabel = new QLabel(this);
  LocationLabel->setObjectName("LocationLabel");
  LocationLabel->setAlignment(Qt::AlignCenter);
  WaitAlmLoadLabel = new QLabel("Loading Almanacs...     ", this);
  WaitAlmLoadLabel->setObjectName("WaitAlmLoadLabel");
  CursorPanel = new QWidget(this);
  CursorPanel->setObjectName("CursorPanel");
  CursorPanel->setAutoFillBackground(true);
  AzPosLabel = new QLabel("Az:", CursorPanel);
  ElPosLabel = new QLabel("El:", CursorPanel);
  ShowAzLabel = new QLabel(CursorPanel);
  ShowAzLabel->setObjectName("ShowAzLabel");
  ShowElLabel = new QLabel(CursorPanel);
  ShowElLabel->setObjectName("ShowElLabel");
  CursorPanel->hide();

  UpdateTimer = new QTimer(this);
  UpdateTimer->setInterval(5000);
  connect(UpdateTimer, &QTimer::timeout, this, &TVisibilityForm::OnUpdateTimerTick);
  AfterResizeTimer = new QTimer(this);
  AfterResizeTimer->setInterval(100);
  connect(AfterResizeTimer, &QTimer::timeout, this, &TVisibilityForm::OnAfterResizeTimerTick);
}

TVisibilityForm::~TVisibilityForm() = default;

void TVisibilityForm::Style(QLabel* l, int colour) {
  switch (colour) {
    case 1: l->setStyleSheet("QLabel { background: white; color: red; }"); break;
    case 2: l->setStyleSheet("QLabel { background: yellow; color: black; }"); break;
    default: l->setStyleSheet(""); break;
  }
}

skyplot::Queries TVisibilityForm::Queries() {
  skyplot::Queries q;
  C_LinkControl* link = rcvrhost::Current().Link();
  C_RcvrMsgSender* sender = link ? link->LinkSender() : nullptr;
  if (!sender) return q;
  q.pos = [sender] { sender->SendQuery(kMsgPos); };
  q.chs = [sender] { sender->SendQuery(kMsgChs); };
  q.dal = [sender](int prn) { sender->QueryDal(prn); };
  return q;
}

void TVisibilityForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (opening_.Opens(e)) OnFormShow();
}

void TVisibilityForm::OnFormShow() {
  closed_ = false;
  C_LinkControl* link = rcvrhost::Current().Link();
  const bool objects = link && link->LinkSender() && link->LinkParser();
  skyplot::Queries q = Queries();
  if (objects) {
    // The two sends on show wait until the sentence has left.
    C_RcvrMsgSender* sender = link->LinkSender();
    q.pos = [sender] { sender->SendQuery(kMsgPos, {}, 1); };
    q.chs = [sender] { sender->SendQuery(kMsgChs, {}, 1); };
  }
  sky_.Show(plat::MonoMs(), q, objects);
  AfterResizeTimer->stop();
  resizeTicks_ = 0;
  WindowPlacementRec p = GetSvVisWinPlacement();
  QWidget* frame = parentWidget() ? parentWidget() : this;
  if (p.IsSet()) frame->setGeometry(p.left, p.top, p.width, p.height);
  SaveWindowPlacement(0);
  Draw();
  UpdateTimer->setInterval(600);
  UpdateTimer->start();
}

void TVisibilityForm::OnUpdateTimerTick() {
  C_LinkControl* link = rcvrhost::Current().Link();
  if (!link || !link->LinkParser() || !link->LinkSender() || host::Current().Closing()) return;
  if (!link->IsPacketTimerRunning() || !rcvrhost::Current().StatusPollingEnabled()) {
    VisChart->setEnabled(false);
    return;
  }
  VisChart->setEnabled(true);
  C_RcvrInMsgParser* parser = link->LinkParser();
  skyplot::Inputs in;
  in.posStamp = parser->CopyRecord(kMsgPos, in.pos);
  in.chsStamp = parser->CopyRecord(kMsgChs, in.chs);
  for (int p = 0; p <= skyplot::kAlmanacs; ++p) {
    in.almStamp[p] = parser->Almanac().GetStamp(p);
    in.alm[p] = parser->Almanac().Entry(p);
  }
  int week = 0;
  long secs = 0;
  GetGpsTimeNow(std::trunc(GetLocal2GpsSecs()), week, secs);
  int timer = UpdateTimer->interval();
  const bool redraw =
      sky_.Tick(plat::MonoMs(), {week, static_cast<double>(secs)}, in, Queries(), timer);
  if (timer != UpdateTimer->interval()) UpdateTimer->setInterval(timer);
  if (redraw || !sky_.PlotReady()) Draw();
  else {
    Style(LocationLabel, sky_.Location().colour);
    LocationLabel->setText(QString::fromStdString(sky_.Location().text));
    WaitAlmLoadLabel->setVisible(sky_.Loading().visible);
    WaitAlmLoadLabel->setText(QString::fromStdString(sky_.Loading().text));
    Style(WaitAlmLoadLabel, sky_.Loading().colour);
  }
}

void TVisibilityForm::Draw() {
  LocationLabel->setText(QString::fromStdString(sky_.Location().text));
  Style(LocationLabel, sky_.Location().colour);
  WaitAlmLoadLabel->setText(QString::fromStdString(sky_.Loading().text));
  Style(WaitAlmLoadLabel, sky_.Loading().colour);
  WaitAlmLoadLabel->setVisible(sky_.Loading().visible);
  WaitAlmLoadLabel->adjustSize();
  VisChart->setUpdatesEnabled(false);
  for (int i = 1; i < skyplot::kSlots; ++i) {
    const skyplot::SlotState& s = sky_.Slot(i);
    QList<QPointF> pts;
    for (const auto& p : s.track) pts.append(QPointF(p.azimuth, skyplot::ChartRadius(p.elevation)));
    tracks_[i]->replace(pts);
    ends_[i]->clear();
    present_[i]->clear();
    if (s.visible && sky_.PlotReady()) {
      if (s.hasEndMark)
        ends_[i]->append(s.endMark.azimuth, skyplot::ChartRadius(s.endMark.elevation));
      const QColor c = s.tracked ? QColor(0, 160, 0) : Qt::black;
      present_[i]->setColor(c);
      present_[i]->setBorderColor(c);
      present_[i]->append(s.azimuth, skyplot::ChartRadius(s.elevation));
      const QPointF at = chart_->mapToPosition(QPointF(s.azimuth, skyplot::ChartRadius(s.elevation)),
                                               present_[i]);
      const QRectF b = labels_[i]->boundingRect();
      labels_[i]->setPos(at.x() - b.width() / 2, at.y() - b.height() / 2);
      labels_[i]->setToolTip(QString::asprintf("%d  Az:%6.1lf  El:%5.1lf", i, s.azimuth, s.elevation));
      labels_[i]->show();
    } else {
      labels_[i]->hide();
    }
  }
  VisChart->setUpdatesEnabled(true);
  VisChart->update();
}

QPointF TVisibilityForm::SkyToWidget(double az, double el) const {
  return VisChart->mapFromScene(chart_->mapToPosition(QPointF(az, skyplot::ChartRadius(el)), grid_));
}

void TVisibilityForm::OnVisChartMouseMove(const QPoint& pos) {
  if (!sky_.PlotReady()) return;
  host::Current().ResetIdleTimer();
  // The horizon circle from four points at elevation 0.
  const QPointF n = SkyToWidget(0, 0), e = SkyToWidget(90, 0), s = SkyToWidget(180, 0),
                w = SkyToWidget(270, 0);
  const double cx = (w.x() + e.x()) / 2, cy = (n.y() + s.y()) / 2;
  const double rx = (e.x() - w.x()) / 2, ry = (s.y() - n.y()) / 2;
  if (rx <= 0 || ry <= 0 || pos.x() < w.x() || pos.x() > e.x() || pos.y() < n.y() ||
      pos.y() > s.y()) {
    CursorPanel->hide();
    return;
  }
  double az = 0, el = 0;
  skyplot::CursorAzEl((pos.x() - cx) / rx, (pos.y() - cy) / -ry, az, el);
  ShowAzLabel->setText(QString::asprintf("%.1lf", az));
  ShowElLabel->setText(QString::asprintf("%.1lf", el));
  if (CursorPanel->isHidden()) {
    const int h = ShowAzLabel->sizeHint().height();
    AzPosLabel->setGeometry(2, 0, 20, h);
    ShowAzLabel->setGeometry(24, 0, 50, h);
    ElPosLabel->setGeometry(2, h, 20, h);
    ShowElLabel->setGeometry(24, h, 50, h);
    CursorPanel->setGeometry(4, height() - 2 * h - 7, 80, 2 * h + 3);
  }
  CursorPanel->show();
  CursorPanel->raise();
}

bool TVisibilityForm::eventFilter(QObject* o, QEvent* e) {
  if (o == VisChart->viewport() && e->type() == QEvent::MouseMove)
    OnVisChartMouseMove(static_cast<QMouseEvent*>(e)->position().toPoint());
  return QWidget::eventFilter(o, e);
}

void TVisibilityForm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  OnVisChartResize();
}

void TVisibilityForm::OnVisChartResize() {
  LocationLabel->setGeometry(0, 0, width(), LocationLabel->sizeHint().height());
  WaitAlmLoadLabel->adjustSize();
  WaitAlmLoadLabel->move(width() - WaitAlmLoadLabel->width() - 8,
                         height() - WaitAlmLoadLabel->height() - 3);
  AfterResizeTimer->start();
}

void TVisibilityForm::OnAfterResizeTimerTick() {
  if (++resizeTicks_ < 3) return;
  resizeTicks_ = 0;
  AfterResizeTimer->stop();
  Draw();  // the labels follow the chart's new geometry
}

void TVisibilityForm::OnCopyVisMenuItemClick() {
  const QBrush old = chart_->backgroundBrush();
  chart_->setBackgroundBrush(Qt::white);
  const QPixmap pm = grab();
  chart_->setBackgroundBrush(old);
  if (QClipboard* cb = QApplication::clipboard()) cb->setPixmap(pm);
}

void TVisibilityForm::OnFormKeyPress(int key) {
  if (key != 27) return;
  UpdateTimer->stop();
  AfterResizeTimer->stop();
  host::Current().RequestWindowClose(parentWidget() ? parentWidget() : this);
}

void TVisibilityForm::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) OnFormKeyPress(27);
  else QWidget::keyPressEvent(e);
}

void TVisibilityForm::SaveWindowPlacement(int openFlag) {
  WindowPlacementRec p = GetSvVisWinPlacement();
  const QWidget* f = parentWidget() ? parentWidget() : this;
  p.flag = openFlag;
  p.left = f->x();
  p.top = f->y();
  p.width = f->width();
  p.height = f->height();
  SetSvVisWinPlacement(p);
}

void TVisibilityForm::OnFormClose() {
  if (closed_) return;
  closed_ = true;
  UpdateTimer->stop();
  AfterResizeTimer->stop();
  WindowPlacementRec p = GetSvVisWinPlacement();
  p.flag = 0;
  SetSvVisWinPlacement(p);
  rcvrhost::Current().StatusWindowClosed("TVisibilityForm", this);
}

void TVisibilityForm::closeEvent(QCloseEvent* e) {
  OnFormClose();
  QWidget::closeEvent(e);
}

void TVisibilityForm::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  opening_.Hidden(e);
}
