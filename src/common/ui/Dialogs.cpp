#include "common/ui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace dlg {
namespace {
QtService g_qt;
Service* g_current = &g_qt;

QMessageBox::StandardButtons ToQt(Buttons b) {
  switch (b) {
    case Buttons::Ok: return QMessageBox::Ok;
    case Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Buttons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    case Buttons::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
  }
  return QMessageBox::Ok;
}

QMessageBox::Icon ToQt(Icon i) {
  switch (i) {
    case Icon::None: return QMessageBox::NoIcon;
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

Answer FromQt(int r) {
  switch (r) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Retry: return Answer::Retry;
    case QMessageBox::Abort: return Answer::Abort;
    case QMessageBox::Ignore: return Answer::Ignore;
    default: return Answer::Cancel;
  }
}

Answer FirstOf(Buttons b) {
  switch (b) {
    case Buttons::Ok:
    case Buttons::OkCancel: return Answer::Ok;
    case Buttons::YesNo:
    case Buttons::YesNoCancel: return Answer::Yes;
    case Buttons::RetryCancel: return Answer::Retry;
    case Buttons::AbortRetryIgnore: return Answer::Abort;
  }
  return Answer::Ok;
}
// The window a window belongs to: its parent, else the one the window manager keeps it in
// front of (a dialog opened from another window).
const QWidget* OwnerOf(const QWidget* w) {
  if (w->parentWidget()) return w->parentWidget();
  const QWindow* owner = w->windowHandle() ? w->windowHandle()->transientParent() : nullptr;
  if (!owner) return nullptr;
  for (const QWidget* o : QApplication::topLevelWidgets())
    if (o != w && o->windowHandle() == owner) return o;
  return nullptr;
}

// The program's shown window that stays on top and lies innermost (a window it opened lies
// above it), or null.
QWidget* InnermostStaysOnTopWindow() {
  QWidget* best = nullptr;
  int bestDepth = -1;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || !(w->windowFlags() & Qt::WindowStaysOnTopHint)) continue;
    int depth = 0;
    for (const QWidget* p = OwnerOf(w); p && depth < 64; p = OwnerOf(p)) ++depth;
    if (depth > bestDepth) best = w, bestDepth = depth;
  }
  return best;
}
}  // namespace

static bool g_overOwnParent = false;

Service& Current() { return *g_current; }

bool AskYesNoAbout(QWidget* parent, const QString& text, const QString& caption, Icon icon) {
  struct Scope {
    Scope() { g_overOwnParent = true; }
    ~Scope() { g_overOwnParent = false; }
  } scope;
  return Current().Message(parent, text, caption, icon, Buttons::YesNo) == Answer::Yes;
}
void Install(Service* s) { g_current = s ? s : &g_qt; }

Answer QtService::Message(QWidget* parent, const QString& text, const QString& caption, Icon icon,
                          Buttons buttons) {
  // A box under a window that stays on top (the transfer window, a settings dialog) would
  // show only a strip of itself; a question waits for an answer, so it comes above all of
  // the program's windows: it stays on top too, and belongs to the innermost such window
  // (the window manager keeps a window's own boxes above it).
  // That window may be freed while the question waits (an alert whose time ran out), and
  // its children with it: the box lives on the heap, and a box freed with its window is
  // asked again above the windows that remain.
  const QPointer<QWidget> owner(parent);
  const bool aboutOwner = g_overOwnParent;
  g_overOwnParent = false;  // the boxes this one's wait may raise are asked as usual
  for (;;) {
    QWidget* top = InnermostStaysOnTopWindow();
    const bool overOwner = aboutOwner || !top;
    const QPointer<QMessageBox> box =
        new QMessageBox(ToQt(icon), caption, text, ToQt(buttons), overOwner ? owner.data() : top);
    if (top) box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    const int answer = box->exec();
    if (box) {
      delete box.data();
      return FromQt(answer);
    }
    if (overOwner) return Answer::Cancel;  // the caller's own window went
  }
}

QString QtService::OpenFile(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter) {
  return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString QtService::SaveFile(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter) {
  return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString QtService::Folder(QWidget* parent, const QString& caption, const QString& dir) {
  return QFileDialog::getExistingDirectory(parent, caption, dir);
}

ScriptedService::ScriptedService() : previous_(&Current()) { Install(this); }
ScriptedService::~ScriptedService() { Install(previous_ == this ? nullptr : previous_); }

Answer ScriptedService::Message(QWidget*, const QString& text, const QString& caption, Icon icon,
                                Buttons buttons) {
  asked_.push_back({Asked::Kind::Message, text, caption, icon, buttons, {}});
  if (answers_.empty()) return FirstOf(buttons);
  Answer a = answers_.front();
  answers_.pop_front();
  return a;
}

QString ScriptedService::NextPath() {
  if (paths_.empty()) return {};
  QString p = paths_.front();
  paths_.pop_front();
  return p;
}

QString ScriptedService::OpenFile(QWidget*, const QString& caption, const QString& dir,
                                  const QString& filter) {
  asked_.push_back({Asked::Kind::OpenFile, dir, caption, Icon::None, Buttons::Ok, filter});
  return NextPath();
}

QString ScriptedService::SaveFile(QWidget*, const QString& caption, const QString& dir,
                                  const QString& filter) {
  asked_.push_back({Asked::Kind::SaveFile, dir, caption, Icon::None, Buttons::Ok, filter});
  return NextPath();
}

QString ScriptedService::Folder(QWidget*, const QString& caption, const QString& dir) {
  asked_.push_back({Asked::Kind::Folder, dir, caption, Icon::None, Buttons::Ok, {}});
  return NextPath();
}

QStringList MissingFontMessages() {
  const QStringList families = QFontDatabase::families();
  QStringList out;
  for (const auto& [family, standIn] : {std::pair<QString, QString>{"Courier New", "Liberation Mono"},
                                        std::pair<QString, QString>{"Arial", "Liberation Sans"}}) {
    if (!families.contains(family, Qt::CaseInsensitive) && !families.contains(standIn, Qt::CaseInsensitive))
      out << "This program is designed to use the " + family +
                 "\nfont which is not installed on your computer.\nFor proper window displays, please install that font!";
  }
  return out;
}

}  // namespace dlg
