#include "common/ui/Logoind.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QString>
#include <cmath>

namespace {

constexpr int kW = 40, kH = 38;

// kind: 0 the plain globe, 1 warning, 2 alert.
QPixmap LogoPixmap(int kind, QColor rim, QColor fill) {
  QPixmap pm(kW, kH);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF globe(kW / 2.0 - 14, kH / 2.0 - 14, 28, 28);
  p.setPen(QPen(rim, 1.5));
  p.setBrush(fill);
  p.drawEllipse(globe);
  p.drawLine(QPointF(globe.left(), globe.center().y()), QPointF(globe.right(), globe.center().y()));
  p.drawEllipse(globe.adjusted(8, 0, -8, 0));
  if (kind == 1) {
    QPainterPath t;
    t.moveTo(kW / 2.0, 2);
    t.lineTo(kW - 4, kH - 3);
    t.lineTo(4, kH - 3);
    t.closeSubpath();
    p.setBrush(Qt::yellow);
    p.setPen(QPen(Qt::black, 1.5));
    p.drawPath(t);
    p.setFont(QFont("Arial", 14, QFont::Bold));
    p.drawText(QRectF(0, 8, kW, kH - 8), Qt::AlignCenter, "!");
  } else if (kind == 2) {
    p.setBrush(Qt::red);
    p.setPen(QPen(Qt::black, 1.5));
    p.drawEllipse(QRectF(3, 3, kW - 6, kH - 6));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(kW / 2.0 - 10, kH / 2.0 - 3, 20, 6));
  }
  return pm;
}

}  // namespace

LogoImages BuildLogoImages(QWidget* panel, QColor rim, QColor fill) {
  auto image = [&](const QString& name, const QPixmap& pm) {
    auto* l = new QLabel(panel);
    l->setObjectName(name);
    l->setPixmap(pm);
    l->setGeometry(3, 3, kW, kH);
    return l;
  };
  LogoImages r;
  r.main = image("LogoMainImage", LogoPixmap(0, rim, fill));
  r.warn = image("LogoWarnImage", LogoPixmap(1, rim, fill));
  r.alert = image("LogoAlertImage", LogoPixmap(2, rim, fill));
  // A small ball along an arc over the globe: one turn of the animation.
  for (int i = 0; i < 8; ++i) {
    const double a = M_PI * (1.0 - i / 7.0);
    QPixmap pm = LogoPixmap(0, rim, fill);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 230, 80));
    p.setPen(Qt::black);
    p.drawEllipse(QPointF(20 + 16 * std::cos(a), 19 - 15 * std::sin(a) + 4), 4, 4);
    r.balls[static_cast<std::size_t>(i)] = image(QString("LogoGBall%1Image").arg(i + 1), pm);
    r.balls[static_cast<std::size_t>(i)]->hide();
  }
  r.warn->hide();
  r.alert->hide();
  return r;
}
