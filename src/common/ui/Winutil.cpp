#include "common/ui/Winutil.h"

#include <algorithm>

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPointer>
#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <QtGui/qguiapplication_platform.h>

#if defined(SUITE_HAVE_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdlib>
#define SUITE_READS_FRAME_EXTENTS 1
#endif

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

namespace {
// A window never sized gets its layout's size when it is first shown; placed by its geometry
// before that, it would keep the 640 x 480 that a never-shown window has.
void FitNeverSized(QWidget* w) {
  if (w->isWindow() && !w->testAttribute(Qt::WA_Resized) && !w->testAttribute(Qt::WA_WState_Visible)) w->adjustSize();
}
}  // namespace

void CentreOver(QWidget* w, const QWidget* ref) {
  QRect area;
  if (ref && ref->isVisible()) {
    area = ref->frameGeometry();
  } else if (QScreen* s = QGuiApplication::primaryScreen()) {
    area = s->availableGeometry();
  } else {
    return;
  }
  // Before it is on the screen a window's frame may be known from an earlier showing or not:
  // centred by its client area, it opens at one place every time.
  const bool onScreen = w->windowHandle() && w->windowHandle()->isVisible();
  if (!onScreen) FitNeverSized(w);
  const QSize sz = onScreen ? w->frameGeometry().size() : w->size();
  MoveFrameTo(w, QPoint(area.x() + (area.width() - sz.width()) / 2, area.y() + (area.height() - sz.height()) / 2));
}

namespace {
// The native window a window had when it was last hidden (set by the showings watch below).
constexpr const char* kNativeAtHide = "suiteNativeAtHide";
}  // namespace

void MoveFrameTo(QWidget* w, QPoint p) {
  // (A show event comes before the window system is asked to show the window.)
  if (!w->isWindow() || (w->windowHandle() && w->windowHandle()->isVisible())) {
    w->move(p);
    return;
  }
  FitNeverSized(w);
  // Not on the screen yet: the window manager keeps the client area where Qt asks for it, so
  // it is asked for the frame's margins inside p (a move would ask for p plus the margins Qt
  // learnt at an earlier showing, or forgot). A native window mapped before has its own; one
  // never framed takes those of a framed window of the program (the manager frames them alike).
  QPoint margins;
  if (const QVariant n = w->property(kNativeAtHide);
      n.isValid() && n.toULongLong() == static_cast<qulonglong>(w->internalWinId())) {
    margins = w->geometry().topLeft() - w->frameGeometry().topLeft();
  } else {
    for (const QWidget* o : QApplication::topLevelWidgets()) {
      if (o == w || !o->isVisible() || !o->windowHandle() || !o->windowHandle()->isVisible()) continue;
      const QPoint m = o->geometry().topLeft() - o->frameGeometry().topLeft();
      if (m.x() > 0 || m.y() > 0) {
        margins = m;
        break;
      }
    }
  }
  w->setGeometry(QRect(p + margins, w->size()));
}

namespace {

// Where a shown window's frame has its corner (defined with the placement watches below).
QPoint FrameCorner(const QWidget* w);

class ShowingsWatch : public QObject {
 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    const QEvent::Type t = e->type();
    if ((t != QEvent::Show && t != QEvent::Hide) || e->spontaneous() || !o->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(o);
    if (!w->isWindow() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip ||
        qobject_cast<QMainWindow*>(w))
      return false;
    if (t == QEvent::Hide) {
      w->setProperty(kKey, FrameCorner(w));
      w->setProperty(kNativeAtHide, static_cast<qulonglong>(w->internalWinId()));
    } else if (const QVariant v = w->property(kKey); v.isValid()) {
      // A window whose native window was made anew since (a dialog's close makes it anew) has
      // no frame margins known to Qt: its move asks for the frame's corner as such.
      if (w->property(kNativeAtHide).toULongLong() != static_cast<qulonglong>(w->internalWinId()))
        w->move(v.toPoint());
      else
        MoveFrameTo(w, v.toPoint());
    }
    return false;
  }

 private:
  static constexpr const char* kKey = "suiteFrameAtHide";
};

}  // namespace

void KeepPlacesOverShowings() {
  static ShowingsWatch* watch = nullptr;
  if (watch || !qApp) return;
  watch = new ShowingsWatch;
  watch->setParent(qApp);
  qApp->installEventFilter(watch);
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

constexpr const char* kNormalPlace = "winutil_normalPlace";    // frame corner and client size when normal
constexpr const char* kPendingCorner = "winutil_pendingCorner";  // the frame's corner and client size once shown

bool Normal(const QWidget* w) {
  return !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

// The manager's maximise before it has said so: a normal window does not cover the screen.
bool FillsScreen(const QWidget* w) {
  const QScreen* s = w->screen();
  if (!s) return false;
  const QRect a = s->availableGeometry(), f = w->frameGeometry();
  return f.width() >= a.width() && f.height() >= a.height();
}

// The frame's margins around a shown window's client area. Under X they are read from what
// the window manager last set on the window (_NET_FRAME_EXTENTS): Qt keeps those it learnt
// before, so right after a maximised window is made normal (and gets its borders back) its
// margins are still the maximised frame's, a pixel short on the left and the top.
QMargins FrameMargins(QWindow* handle) {
#ifdef SUITE_READS_FRAME_EXTENTS
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
      xcb_connection_t* c = x11->connection();
      static xcb_atom_t atom = XCB_ATOM_NONE;
      if (atom == XCB_ATOM_NONE) {
        static const char kName[] = "_NET_FRAME_EXTENTS";
        if (xcb_intern_atom_reply_t* r =
                xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kName - 1, kName), nullptr)) {
          atom = r->atom;
          std::free(r);
        }
      }
      if (atom != XCB_ATOM_NONE) {
        const auto cookie = xcb_get_property(c, 0, static_cast<xcb_window_t>(handle->winId()), atom,
                                             XCB_ATOM_CARDINAL, 0, 4);
        if (xcb_get_property_reply_t* r = xcb_get_property_reply(c, cookie, nullptr)) {
          QMargins m;
          bool got = false;
          if (r->format == 32 && xcb_get_property_value_length(r) == 16) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
            m = QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]), static_cast<int>(v[3]));
            got = true;
          }
          std::free(r);
          if (got) return m;
        }
      }
    }
  }
#endif
  return handle->frameMargins();
}

// Where a shown window's frame has its corner, by the margins above.
QPoint FrameCorner(const QWidget* w) {
  QWindow* handle = w->windowHandle();
  if (!handle || !w->isVisible()) return w->frameGeometry().topLeft();
  const QMargins m = FrameMargins(handle);
  return w->geometry().topLeft() - QPoint(m.left(), m.top());
}

// A shown window's frame to corner. Qt learns the frame's margins only when asked after the
// window manager has framed the window, and how a window manager reads a request for the
// frame's corner depends on what the window told it at creation; the client area's place
// is unambiguous. (A move() to where Qt believes the window is, 0,0 before the manager
// placed it, would be dropped altogether.)
void PlaceFrame(QWindow* handle, const QPoint& corner, const QSize& size) {
  const QMargins m = FrameMargins(handle);
  handle->setGeometry(QRect(corner + QPoint(m.left(), m.top()), size));
}

// Keeps a window's normal place: Qt's own normal geometry of a window that was shown
// maximised, or that the window manager maximised, is wherever the window was when Qt
// heard of the state, and the manager resizes a window before it says that it maximised it.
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
    if (e->type() == QEvent::WindowStateChange) {
      const auto* c = static_cast<QWindowStateChangeEvent*>(e);
      const bool wasLarge = c->oldState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
      // Made normal again: the frame goes back to its normal place, whatever the manager
      // remembered of a window that it mapped maximised. The state comes before the manager
      // has given the frame its normal margins and size, so the place is asked for as the
      // manager moves and resizes the window, by the margins it has then (a request made
      // with the maximised frame's margins lands a pixel off, or bounces against the right one).
      if (!Normal(w)) restoreTries_ = 0;
      if (wasLarge && Normal(w) && w->property(kNormalPlace).isValid()) restoreTries_ = kRestoreTries;
    } else if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && Normal(w) && w->isVisible() &&
               w->windowHandle() && w->windowHandle()->isExposed()) {
      // Covering the screen while normal: maximised by the manager before it says so, or
      // made normal and not yet resized (the move comes first). Neither is a normal place.
      if (FillsScreen(w))
        ;
      else if (restoreTries_ > 0)
        Restore(w);
      else
        w->setProperty(kNormalPlace, QRect(FrameCorner(w), w->geometry().size()));
    }
    return false;
  }

 private:
  void Restore(QWidget* w) {
    QWindow* handle = w->windowHandle();
    if (restoreTries_ <= 0 || !Normal(w) || !handle || !handle->isExposed()) return;
    const QRect place = w->property(kNormalPlace).toRect();
    const QMargins m = FrameMargins(handle);
    if (w->geometry() == QRect(place.topLeft() + QPoint(m.left(), m.top()), place.size())) {
      restoreTries_ = 0;  // back: later moves are the operator's
      return;
    }
    --restoreTries_;
    PlaceFrame(handle, place.topLeft(), place.size());
  }
  static constexpr int kRestoreTries = 6;
  int restoreTries_ = 0;
};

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
      if (corner.isValid() && !w_->isMaximized() && !w_->isFullScreen()) {
        const QRect r = corner.toRect();
        const QMargins m = FrameMargins(handle);
        if (handle->geometry() != QRect(r.topLeft() + QPoint(m.left(), m.top()), r.size()))
          PlaceFrame(handle, r.topLeft(), r.size());
      }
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
  const QVariant place = w->property(kNormalPlace);
  if (maximised && place.isValid()) {
    const QRect r = place.toRect();
    p.left = r.left();
    p.top = r.top();
    p.width = r.width();
    p.height = r.height();
    return p;
  }
  const QRect client = maximised && w->normalGeometry().isValid() ? w->normalGeometry() : w->geometry();
  // The frame's margin above and left of the client area (none without a window manager).
  const QPoint margin = w->isVisible() ? w->geometry().topLeft() - FrameCorner(w) : QPoint();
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
    w->setProperty(kNormalPlace, QRect(x, y, p.width, p.height));
  }
}

void RestorePlacement(QWidget* w, const WindowPlacementRec& p) {
  if (w->isWindow()) Watch(w);
  if (!p.IsSet()) return;
  ApplyPlacement(w, p);
  if (p.flag) w->setWindowState((w->windowState() & ~(Qt::WindowMinimized | Qt::WindowFullScreen)) | Qt::WindowMaximized);
}

bool ShowsNormal(const QWidget* w) { return Normal(w) && !FillsScreen(w); }

void BringToFront(QWidget* w) {
  w->raise();
  w->activateWindow();
}

QString FixedFontFamily() { return QStringLiteral("Courier New"); }
QString ProportionalFontFamily() { return QStringLiteral("Arial"); }

}  // namespace winutil
