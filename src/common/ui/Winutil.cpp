#include "common/ui/Winutil.h"

#include <algorithm>

#include <QFont>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace winutil {

QStringList SplitDisplayLines(const QString& text, int maxLen) {
  QStringList lines;
  QString cur;
  for (QChar c : text) {
    if (c == u'\r') continue;
    if (c == u'\n') {
      lines << cur;
      cur.clear();
      continue;
    }
    if (cur.size() >= maxLen) {
      lines << cur;
      cur.clear();
    }
    cur += c;
  }
  if (!cur.isEmpty()) lines << cur;
  return lines;
}

QPlainTextEdit* MakeMessageMemo(QWidget* parent, const char* name) {
  auto* m = new QPlainTextEdit(parent);
  m->setObjectName(name);
  m->setReadOnly(true);
  m->setFrameStyle(QFrame::NoFrame);
  m->setLineWrapMode(QPlainTextEdit::NoWrap);
  m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return m;
}

int WidestLine(const QStringList& lines, const QFont& font) {
  const QFontMetrics fm(font);
  int widest = 0;
  for (const QString& l : lines) widest = std::max(widest, fm.horizontalAdvance(l));
  return widest;
}

void CentreOver(QWidget* w, const QWidget* ref) {
  QRect area;
  if (ref && ref->isVisible()) {
    area = ref->frameGeometry();
  } else if (QScreen* s = QGuiApplication::primaryScreen()) {
    area = s->availableGeometry();
  } else {
    return;
  }
  const QSize sz = w->frameGeometry().size();
  w->move(area.x() + (area.width() - sz.width()) / 2, area.y() + (area.height() - sz.height()) / 2);
}

void KeepOnScreen(QWidget* w) {
  QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect a = s->availableGeometry();
  QRect g = w->frameGeometry();
  int x = g.x(), y = g.y();
  if (x + g.width() > a.right()) x = a.right() - g.width();
  if (y + g.height() > a.bottom()) y = a.bottom() - g.height();
  if (x < a.left() + 1) x = a.left() + 1;
  if (y < a.top() + 1) y = a.top() + 1;
  w->move(x, y);
}

WindowPlacementRec PlacementOf(const QWidget* w) {
  WindowPlacementRec p;
  p.flag = w->isMaximized() ? 1 : 0;
  const QRect client = w->isMaximized() && w->normalGeometry().isValid() ? w->normalGeometry() : w->geometry();
  // The frame's margin above and left of the client area (none without a window manager).
  const QPoint margin = w->isVisible() ? w->geometry().topLeft() - w->frameGeometry().topLeft() : QPoint();
  p.left = client.left() - margin.x();
  p.top = client.top() - margin.y();
  p.width = client.width();
  p.height = client.height();
  return p;
}

void ApplyPlacement(QWidget* w, const WindowPlacementRec& p) {
  if (!p.IsSet()) return;
  w->resize(p.width, p.height);
  int x = p.left, y = p.top;
  if (QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen()) {
    // Enough of the title bar to grab stays on the screen.
    const QRect a = s->availableGeometry();
    constexpr int kGrip = 40;
    const int maxX = std::max(a.left(), a.right() - kGrip), maxY = std::max(a.top(), a.bottom() - kGrip);
    x = std::clamp(x, std::min(a.left() - p.width + kGrip, maxX), maxX);
    y = std::clamp(y, a.top(), maxY);
  }
  // A top-level window's move() places its frame.
  w->move(x, y);
}

void BringToFront(QWidget* w) {
  w->raise();
  w->activateWindow();
}

QString FixedFontFamily() { return QStringLiteral("Courier New"); }
QString ProportionalFontFamily() { return QStringLiteral("Arial"); }

}  // namespace winutil
