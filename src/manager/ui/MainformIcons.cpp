// Tolvamir's tool-button pictures, drawn here so that every button shows what it does on
// any desktop theme (none of them ships pictures for a receiver's settings).
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "manager/ui/MainformParts.h"

namespace {

const QColor kInk(35, 35, 45);
const QColor kBlue(50, 110, 200);
const QColor kGreen(40, 150, 70);
const QColor kRed(200, 45, 45);
const QColor kAmber(230, 160, 30);
const QColor kGrey(150, 155, 165);
const QColor kPaper(250, 250, 245);

QPen Ink(double w = 1.4, QColor c = kInk) {
  QPen p(c, w);
  p.setCapStyle(Qt::RoundCap);
  p.setJoinStyle(Qt::RoundJoin);
  return p;
}

// Pictures on a 20 x 20 grid.
void Handset(QPainter& p, QColor c) {
  QPainterPath h;
  h.moveTo(4, 3);
  h.cubicTo(2, 6, 5, 13, 11, 17);
  h.lineTo(14, 15);
  h.lineTo(11, 12);
  h.lineTo(9.5, 13);
  h.cubicTo(8, 11.5, 7, 10, 6.5, 8.5);
  h.lineTo(8, 7);
  h.lineTo(6.5, 3.5);
  h.closeSubpath();
  p.setPen(Ink(1.1));
  p.setBrush(c);
  p.drawPath(h);
}

void Satellite(QPainter& p) {
  p.setPen(Ink(1.1));
  p.setBrush(kBlue);
  p.drawRect(QRectF(1.5, 3.5, 6, 4));
  p.drawRect(QRectF(10.5, 10.5, 6, 4));
  p.setBrush(kGrey);
  p.save();
  p.translate(9, 9);
  p.rotate(45);
  p.drawRect(QRectF(-2.5, -2, 5, 4));
  p.restore();
}

void Globe(QPainter& p, QRectF r) {
  p.setPen(Ink(1.2, QColor(20, 60, 130)));
  p.setBrush(QColor(110, 170, 235));
  p.drawEllipse(r);
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(r.adjusted(r.width() * 0.3, 0, -r.width() * 0.3, 0));
  p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
}

void Window(QPainter& p, QRectF r, QColor title) {
  p.setPen(Ink(1.1));
  p.setBrush(kPaper);
  p.drawRect(r);
  p.setBrush(title);
  p.drawRect(QRectF(r.left(), r.top(), r.width(), 3));
}

void Gear(QPainter& p, QPointF c, double r, QColor fill) {
  QPainterPath g;
  for (int i = 0; i < 16; ++i) {
    const double a = i * M_PI / 8;
    const double rr = (i % 2 == 0) ? r : r * 0.72;
    const QPointF pt(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
    if (i == 0) g.moveTo(pt);
    else g.lineTo(pt);
  }
  g.closeSubpath();
  p.setPen(Ink(0.9));
  p.setBrush(fill);
  p.drawPath(g);
  p.setBrush(Qt::white);
  p.drawEllipse(c, r * 0.3, r * 0.3);
}

void Connector(QPainter& p, QRectF r) {
  QPainterPath d;
  d.moveTo(r.left(), r.top());
  d.lineTo(r.right(), r.top());
  d.lineTo(r.right() - 2, r.bottom());
  d.lineTo(r.left() + 2, r.bottom());
  d.closeSubpath();
  p.setPen(Ink(1.1));
  p.setBrush(kGrey);
  p.drawPath(d);
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  for (int i = 0; i < 4; ++i) p.drawEllipse(QPointF(r.left() + 2.5 + i * (r.width() - 5) / 3, r.top() + 2), 0.8, 0.8);
  for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(r.left() + 4 + i * (r.width() - 8) / 2, r.bottom() - 2), 0.8, 0.8);
}

void Antenna(QPainter& p) {
  p.setPen(Ink(1.4));
  p.drawLine(QPointF(9, 8), QPointF(9, 18));
  p.drawLine(QPointF(5, 18), QPointF(13, 18));
  p.setBrush(kRed);
  p.drawEllipse(QPointF(9, 7), 1.6, 1.6);
  p.setBrush(Qt::NoBrush);
  p.setPen(Ink(1.2, kBlue));
  p.drawArc(QRectF(4, 2, 10, 10), 30 * 16, 120 * 16);
  p.drawArc(QRectF(1, -1, 16, 16), 35 * 16, 110 * 16);
}

using Painter = std::function<void(QPainter&)>;

const std::map<std::string, Painter>& Pictures() {
  static const std::map<std::string, Painter> pictures = {
      {"dial", [](QPainter& p) {
         Handset(p, kGreen);
         p.setPen(Ink(1.2, kGreen));
         p.drawArc(QRectF(9, 1, 9, 9), -10 * 16, 100 * 16);
         p.drawArc(QRectF(11, 3, 5, 5), -10 * 16, 100 * 16);
       }},
      {"hangup", [](QPainter& p) {
         Handset(p, kGrey);
         p.setPen(Ink(2.2, kRed));
         p.drawLine(QPointF(12, 2), QPointF(18, 8));
         p.drawLine(QPointF(18, 2), QPointF(12, 8));
       }},
      {"pollbaud", [](QPainter& p) {  // a speed dial
         p.setPen(Ink(1.2));
         p.setBrush(kPaper);
         p.drawPie(QRectF(1, 3, 18, 18), 0, 180 * 16);
         p.setPen(Ink(1.0, kGreen));
         p.drawArc(QRectF(3, 5, 14, 14), 120 * 16, 60 * 16);
         p.setPen(Ink(1.0, kAmber));
         p.drawArc(QRectF(3, 5, 14, 14), 60 * 16, 60 * 16);
         p.setPen(Ink(1.0, kRed));
         p.drawArc(QRectF(3, 5, 14, 14), 0, 60 * 16);
         p.setPen(Ink(1.6, kInk));
         p.drawLine(QPointF(10, 12), QPointF(14.5, 6.5));
         p.setBrush(kInk);
         p.drawEllipse(QPointF(10, 12), 1.3, 1.3);
         p.setPen(Ink(1.0));
         p.drawLine(QPointF(1, 12), QPointF(19, 12));
       }},
      {"terminal", [](QPainter& p) {
         p.setPen(Ink(1.1));
         p.setBrush(QColor(30, 30, 35));
         p.drawRoundedRect(QRectF(1.5, 2.5, 17, 13), 1.5, 1.5);
         p.setPen(Ink(1.4, QColor(90, 230, 90)));
         p.drawPolyline(QPolygonF({QPointF(4, 6), QPointF(7, 9), QPointF(4, 12)}));
         p.drawLine(QPointF(9, 12), QPointF(14, 12));
         p.setPen(Ink(1.2));
         p.drawLine(QPointF(7, 18), QPointF(13, 18));
         p.drawLine(QPointF(10, 15.5), QPointF(10, 18));
       }},
      {"diag", [](QPainter& p) {  // a message log
         Window(p, QRectF(2.5, 1.5, 15, 17), kGrey);
         p.setPen(Ink(1.0, kInk));
         for (int i = 0; i < 4; ++i) p.drawLine(QPointF(5, 7 + i * 3), QPointF(i % 2 ? 11 : 15, 7 + i * 3));
         p.setPen(Ink(1.0, kRed));
         p.drawText(QRectF(11, 11, 7, 8), Qt::AlignCenter, "!");
       }},
      {"chansum", [](QPainter& p) {  // signal bars per channel
         p.setPen(Ink(0.9));
         const double h[] = {6, 11, 8, 14, 10};
         for (int i = 0; i < 5; ++i) {
           p.setBrush(i == 3 ? kGreen : kBlue);
           p.drawRect(QRectF(2 + i * 3.3, 18 - h[i], 2.6, h[i]));
         }
         p.drawLine(QPointF(1, 18.5), QPointF(19, 18.5));
       }},
      {"ecef", [](QPainter& p) {  // three axes
         p.setPen(Ink(1.5, kRed));
         p.drawLine(QPointF(8, 12), QPointF(18, 12));
         p.setPen(Ink(1.5, kGreen));
         p.drawLine(QPointF(8, 12), QPointF(8, 2));
         p.setPen(Ink(1.5, kBlue));
         p.drawLine(QPointF(8, 12), QPointF(2, 18));
         QFont f("Liberation Sans");
         f.setPixelSize(5);
         f.setBold(true);
         p.setFont(f);
         p.setPen(kInk);
         p.drawText(QPointF(15, 17), "X");
         p.drawText(QPointF(10, 5), "Z");
         p.drawText(QPointF(1, 14), "Y");
       }},
      {"geod", [](QPainter& p) {  // globe with a pin
         Globe(p, QRectF(1.5, 3.5, 15, 15));
         QPainterPath pin;
         pin.moveTo(14, 11);
         pin.cubicTo(10, 6, 11, 1.5, 14, 1.5);
         pin.cubicTo(17, 1.5, 18, 6, 14, 11);
         p.setPen(Ink(0.9));
         p.setBrush(kRed);
         p.drawPath(pin);
         p.setBrush(Qt::white);
         p.drawEllipse(QPointF(14, 4.8), 1.1, 1.1);
       }},
      {"rcvrinfo", [](QPainter& p) {
         p.setPen(Ink(1.2, QColor(20, 60, 130)));
         p.setBrush(kBlue);
         p.drawEllipse(QRectF(1.5, 1.5, 17, 17));
         p.setPen(Qt::NoPen);
         p.setBrush(Qt::white);
         p.drawEllipse(QPointF(10, 6), 1.5, 1.5);
         p.drawRoundedRect(QRectF(8.6, 8.5, 2.8, 7.5), 1, 1);
       }},
      {"rtcmstat", [](QPainter& p) {
         Antenna(p);
         p.setPen(Ink(1.0));
         p.setBrush(kGreen);
         p.drawRect(QRectF(13, 12, 5, 6));
       }},
      {"satvis", [](QPainter& p) {  // a sky plot
         p.setPen(Ink(1.0));
         p.setBrush(kPaper);
         p.drawEllipse(QRectF(1.5, 1.5, 17, 17));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QRectF(6, 6, 8, 8));
         p.drawLine(QPointF(10, 1.5), QPointF(10, 18.5));
         p.drawLine(QPointF(1.5, 10), QPointF(18.5, 10));
         p.setPen(Qt::NoPen);
         p.setBrush(kGreen);
         p.drawEllipse(QPointF(13.5, 6), 1.8, 1.8);
         p.drawEllipse(QPointF(6, 13), 1.8, 1.8);
         p.setBrush(kRed);
         p.drawEllipse(QPointF(5, 5.5), 1.8, 1.8);
       }},
      {"rcvrfiles", [](QPainter& p) {  // a folder with a download arrow
         p.setPen(Ink(1.0));
         p.setBrush(kAmber);
         QPainterPath f;
         f.moveTo(1.5, 5);
         f.lineTo(7, 5);
         f.lineTo(8.5, 6.5);
         f.lineTo(18.5, 6.5);
         f.lineTo(18.5, 17.5);
         f.lineTo(1.5, 17.5);
         f.closeSubpath();
         p.drawPath(f);
         p.setPen(Ink(1.8, kBlue));
         p.drawLine(QPointF(10, 8), QPointF(10, 15));
         p.drawPolyline(QPolygonF({QPointF(7, 12.5), QPointF(10, 15.5), QPointF(13, 12.5)}));
       }},
      {"web", [](QPainter& p) {
         Globe(p, QRectF(3, 1.5, 14, 14));
         p.setPen(Ink(1.2));
         p.drawLine(QPointF(10, 15.5), QPointF(10, 18));
         p.drawLine(QPointF(4, 18.5), QPointF(16, 18.5));
       }},
      {"clock", [](QPainter& p) {
         p.setPen(Ink(1.3));
         p.setBrush(kPaper);
         p.drawEllipse(QRectF(1.5, 1.5, 17, 17));
         for (int i = 0; i < 12; i += 3) {
           const double a = i * M_PI / 6;
           p.drawPoint(QPointF(10 + 7 * std::sin(a), 10 - 7 * std::cos(a)));
         }
         p.drawLine(QPointF(10, 10), QPointF(10, 4.5));
         p.setPen(Ink(1.3, kRed));
         p.drawLine(QPointF(10, 10), QPointF(14, 12));
       }},
      {"rcvrport", [](QPainter& p) {  // the receiver's serial connector
         Connector(p, QRectF(2, 5, 16, 8));
         p.setPen(Ink(1.4));
         p.drawLine(QPointF(10, 13), QPointF(10, 18.5));
       }},
      {"position", [](QPainter& p) {  // a fixed point: cross-hairs
         p.setPen(Ink(1.3, kRed));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QRectF(3.5, 3.5, 13, 13));
         p.drawEllipse(QRectF(7.5, 7.5, 5, 5));
         p.setPen(Ink(1.2));
         p.drawLine(QPointF(10, 1), QPointF(10, 6));
         p.drawLine(QPointF(10, 14), QPointF(10, 19));
         p.drawLine(QPointF(1, 10), QPointF(6, 10));
         p.drawLine(QPointF(14, 10), QPointF(19, 10));
       }},
      {"sessions", [](QPainter& p) {  // a calendar
         p.setPen(Ink(1.0));
         p.setBrush(kPaper);
         p.drawRect(QRectF(2.5, 3.5, 15, 14));
         p.setBrush(kRed);
         p.drawRect(QRectF(2.5, 3.5, 15, 3.5));
         p.setPen(Ink(1.4));
         p.drawLine(QPointF(6, 2), QPointF(6, 5));
         p.drawLine(QPointF(14, 2), QPointF(14, 5));
         p.setPen(Qt::NoPen);
         p.setBrush(kInk);
         for (int r = 0; r < 3; ++r)
           for (int c = 0; c < 4; ++c) p.drawRect(QRectF(4 + c * 3.3, 8.5 + r * 3, 1.8, 1.8));
       }},
      {"project", [](QPainter& p) {  // a clipboard
         p.setPen(Ink(1.0));
         p.setBrush(QColor(170, 120, 70));
         p.drawRoundedRect(QRectF(3, 2.5, 14, 16), 1.5, 1.5);
         p.setBrush(kPaper);
         p.drawRect(QRectF(5, 5, 10, 12));
         p.setBrush(kGrey);
         p.drawRoundedRect(QRectF(7, 1.5, 6, 3), 1, 1);
         p.setPen(Ink(0.9));
         for (int i = 0; i < 3; ++i) p.drawLine(QPointF(6.5, 8 + i * 3), QPointF(13.5, 8 + i * 3));
       }},
      {"recording", [](QPainter& p) {
         p.setPen(Ink(1.0));
         p.setBrush(kPaper);
         p.drawRoundedRect(QRectF(1.5, 3.5, 17, 13), 2, 2);
         p.setBrush(kRed);
         p.drawEllipse(QPointF(7, 10), 3.6, 3.6);
         p.setPen(Ink(1.0));
         p.setBrush(kInk);
         p.drawRect(QRectF(12, 7.5, 1.8, 5));
         p.drawRect(QRectF(14.8, 7.5, 1.8, 5));
       }},
      {"rtcmset", [](QPainter& p) {
         Antenna(p);
         Gear(p, QPointF(15, 14.5), 4.3, kGrey);
       }},
      {"tracking", [](QPainter& p) {
         Satellite(p);
         p.setPen(Ink(2.0, kGreen));
         p.drawPolyline(QPolygonF({QPointF(11, 16), QPointF(13.5, 18.5), QPointF(19, 12)}));
       }},
      {"lclport", [](QPainter& p) {  // this computer's port
         p.setPen(Ink(1.0));
         p.setBrush(kBlue);
         p.drawRect(QRectF(1.5, 1.5, 11, 8));
         p.setBrush(kGrey);
         p.drawRect(QRectF(4, 10, 6, 1.5));
         Connector(p, QRectF(7, 12.5, 12, 6));
       }},
      {"modem", [](QPainter& p) {
         p.setPen(Ink(1.0));
         p.setBrush(kGrey);
         p.drawRoundedRect(QRectF(1.5, 8.5, 17, 7), 1.5, 1.5);
         p.setPen(Qt::NoPen);
         const QColor lights[] = {kGreen, kGreen, kAmber, kRed};
         for (int i = 0; i < 4; ++i) {
           p.setBrush(lights[i]);
           p.drawEllipse(QPointF(4.5 + i * 3, 12), 1, 1);
         }
         Gear(p, QPointF(15, 5), 4, kAmber);
       }},
      {"phonelist", [](QPainter& p) {  // an address book with a handset
         p.setPen(Ink(1.0));
         p.setBrush(QColor(60, 140, 90));
         p.drawRoundedRect(QRectF(3, 1.5, 14, 17), 1.5, 1.5);
         p.setBrush(kPaper);
         p.drawRect(QRectF(5, 3.5, 10, 13));
         p.save();
         p.translate(4.5, 4.5);
         p.scale(0.55, 0.55);
         Handset(p, kGreen);
         p.restore();
       }},
      {"rinex", [](QPainter& p) {  // a table
         p.setPen(Ink(1.0));
         p.setBrush(kPaper);
         p.drawRect(QRectF(1.5, 2.5, 17, 15));
         p.setBrush(kBlue);
         p.drawRect(QRectF(1.5, 2.5, 17, 3.5));
         p.setPen(Ink(0.8));
         for (int i = 1; i < 3; ++i) p.drawLine(QPointF(1.5, 6 + i * 3.8), QPointF(18.5, 6 + i * 3.8));
         p.drawLine(QPointF(7, 6), QPointF(7, 17.5));
         p.drawLine(QPointF(13, 6), QPointF(13, 17.5));
       }},
      {"postdownload", [](QPainter& p) {  // commands run after a download
         p.setPen(Ink(1.8, kBlue));
         p.drawLine(QPointF(6, 1.5), QPointF(6, 9));
         p.drawPolyline(QPolygonF({QPointF(3, 6.5), QPointF(6, 9.5), QPointF(9, 6.5)}));
         Gear(p, QPointF(13, 13), 5.5, kAmber);
       }},
  };
  return pictures;
}

}  // namespace

namespace mainform {

QIcon ToolIcon(const char* name) {
  const auto& pictures = Pictures();
  const auto it = pictures.find(name);
  QIcon icon;
  for (int size : {20, 40}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(size / 20.0, size / 20.0);
    if (it != pictures.end()) {
      it->second(p);
    }
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

bool HasToolIcon(const char* name) { return Pictures().count(name) != 0; }

}  // namespace mainform
