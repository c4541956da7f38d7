#include "common/ui/Winutil.h"

#include <algorithm>

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPointer>
#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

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

namespace {

// What a window's placement needs beyond what Qt reports: a window shown maximised at start
// has never been at its normal place (Qt's normal geometry is wherever it was before the
// window manager moved it), and a maximised frame's margins need not be the normal frame's.
constexpr const char* kPendingNormal = "winutil_pendingNormal";  // the stored normal placement
constexpr const char* kNormalMargin = "winutil_normalMargin";    // the normal frame's margin

class PlacementWatch : public QObject {
 public:
  explicit PlacementWatch(QWidget* w) : QObject(w) {
    setObjectName(kName);
    w->installEventFilter(this);
  }
  // Found by name: without a meta-object of its own, findChild would take any child for it.
  static constexpr const char* kName = "winutil_placementWatch";
  bool eventFilter(QObject* o, QEvent* e) override {
    auto* w = static_cast<QWidget*>(o);
    const bool normal = !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
    if (e->type() == QEvent::WindowStateChange && normal) {
      // Back in its normal state, the window's own geometry holds again.
      w->setProperty(kPendingNormal, QVariant());
    } else if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && normal && w->isVisible()) {
      const QPoint m = w->geometry().topLeft() - w->frameGeometry().topLeft();
      if (!m.isNull()) w->setProperty(kNormalMargin, m);
    }
    return false;
  }
};

constexpr const char* kPendingCorner = "winutil_pendingCorner";  // the frame's corner and client size once shown

// A shown window's frame to corner. Qt learns the frame's margins only when asked after the
// window manager has framed the window, and how a window manager reads a request for the
// frame's corner depends on what the window told it at creation; the client area's place
// is unambiguous. (A move() to where Qt believes the window is, 0,0 before the manager
// placed it, would be dropped altogether.)
void PlaceFrame(QWindow* handle, const QPoint& corner, const QSize& size) {
  const QMargins m = handle->frameMargins();
  handle->setGeometry(QRect(corner + QPoint(m.left(), m.top()), size));
}

class ExposeWatch : public QObject {
 public:
  ExposeWatch(QWidget* w, QWindow* handle) : QObject(handle), w_(w) {
    setObjectName(kName);
    handle->installEventFilter(this);
  }
  static constexpr const char* kName = "winutil_exposeWatch";
  bool eventFilter(QObject* o, QEvent* e) override {
    auto* handle = static_cast<QWindow*>(o);
    if (e->type() == QEvent::Expose && handle->isExposed() && w_) {
      const QVariant corner = w_->property(kPendingCorner);
      w_->setProperty(kPendingCorner, QVariant());
      // A window maximised meanwhile keeps its normal place for later.
      if (corner.isValid() && !w_->isMaximized() && !w_->isFullScreen())
        PlaceFrame(handle, corner.toRect().topLeft(), corner.toRect().size());
    }
    return false;
  }

 private:
  QPointer<QWidget> w_;
};

void Watch(QWidget* w) {
  if (!w->findChild<QObject*>(PlacementWatch::kName, Qt::FindDirectChildrenOnly)) new PlacementWatch(w);
}

}  // namespace

WindowPlacementRec PlacementOf(const QWidget* w) {
  WindowPlacementRec p;
  const bool maximised = w->isMaximized() || w->isFullScreen();
  p.flag = w->isMaximized() ? 1 : 0;
  if (maximised) {
    const QVariant pending = w->property(kPendingNormal);
    if (pending.isValid()) {
      const QRect r = pending.toRect();
      p.left = r.left();
      p.top = r.top();
      p.width = r.width();
      p.height = r.height();
      return p;
    }
  }
  const QRect client = maximised && w->normalGeometry().isValid() ? w->normalGeometry() : w->geometry();
  // The frame's margin above and left of the client area (none without a window manager).
  QPoint margin = w->isVisible() ? w->geometry().topLeft() - w->frameGeometry().topLeft() : QPoint();
  if (maximised && w->property(kNormalMargin).isValid()) margin = w->property(kNormalMargin).toPoint();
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
    // The frame's top edge, and enough of the title bar to grab, stay on the screen.
    const QRect a = s->availableGeometry();
    constexpr int kGrip = 40;
    const int maxX = std::max(a.left(), a.right() - kGrip), maxY = std::max(a.top(), a.bottom() - kGrip);
    x = std::clamp(x, std::min(a.left() - p.width + kGrip, maxX), maxX);
    y = std::clamp(y, a.top(), maxY);
  }
  QWindow* handle = w->isWindow() ? w->windowHandle() : nullptr;
  const QPoint corner(x, y);
  if (handle && handle->isExposed()) {
    PlaceFrame(handle, corner, QSize(p.width, p.height));
  } else if (handle) {
    // The window exists but the window manager has not shown it yet (a show event calls
    // this): where its frame will be is known once it is shown.
    w->move(corner);
    w->setProperty(kPendingCorner, QRect(corner, QSize(p.width, p.height)));
    if (!handle->findChild<QObject*>(ExposeWatch::kName, Qt::FindDirectChildrenOnly)) new ExposeWatch(w, handle);
  } else {
    // Before the window exists a top-level's move() places its frame.
    w->move(corner);
  }
  if (w->isWindow()) {
    Watch(w);
    w->setProperty(kPendingNormal, p.flag ? QVariant(QRect(x, y, p.width, p.height)) : QVariant());
  }
}

void BringToFront(QWidget* w) {
  w->raise();
  w->activateWindow();
}

QString FixedFontFamily() { return QStringLiteral("Courier New"); }
QString ProportionalFontFamily() { return QStringLiteral("Arial"); }

}  // namespace winutil
