#include "common/ui/Menudlg.h"

#include <QApplication>
#include <QHideEvent>
#include <QPointer>
#include <QShowEvent>
#include <QWidget>
#include <QWindow>

#include "common/ui/Hostsvc.h"

namespace winutil {

bool OpeningWatch::Opens(const QShowEvent*) {
  // Keyed to the ends rather than to the event's spontaneous flag: whatever shows an open
  // window again (the window manager, a restore of the program, a show() of the open
  // window) is not an opening.
  if (open_) return false;
  open_ = true;
  return true;
}

void OpeningWatch::Hidden(const QHideEvent* e) {
  if (!e->spontaneous()) open_ = false;
}

}  // namespace winutil

TMenuHoldDialog::~TMenuHoldDialog() { GiveBack(); }

void TMenuHoldDialog::HoldHostMenus() {
  host::Current().DisableMenus();
  HoldUntilEnd([] { host::Current().EnableMenus(); });
}

void TMenuHoldDialog::HoldWindow(QWidget* w) {
  if (!w) return;
  w->setEnabled(false);
  HoldUntilEnd([p = QPointer<QWidget>(w)] {
    if (p) p->setEnabled(true);
  });
}

void TMenuHoldDialog::HoldUntilEnd(std::function<void()> giveBack) {
  GiveBack();
  giveBack_ = std::move(giveBack);
}

void TMenuHoldDialog::showEvent(QShowEvent* e) {
  // Before the window system maps the window, whose owner it then tells the window manager.
  if (!e->spontaneous()) TakeOwner();
  QDialog::showEvent(e);
  if (opening_.Opens(e)) OnOpening();
}

void TMenuHoldDialog::TakeOwner() {
  QWindow* handle = windowHandle();
  if (!handle) return;
  // Only a window on the screen can keep one in front of it: the window manager would hide
  // this one with an owner that is not.
  auto onScreen = [this](QWidget* w) {
    return w && w != this && w->isVisible() && !w->isMinimized() && w->windowHandle();
  };
  QWidget* owner = owner_ ? owner_->window() : nullptr;
  if (!onScreen(owner)) {
    // The window it is opened from: the dialog or main window of the program that has the
    // keys as it opens (the operator's click or key there opened it). A dialog opened from
    // a dialog stays in front of that one, which it disables, whatever the parents are.
    QWidget* active = QApplication::activeWindow();
    if (dynamic_cast<TMenuHoldDialog*>(active) || (active && active == host::Current().MainWindow())) owner = active;
  }
  if (!onScreen(owner)) owner = parentWidget() ? parentWidget()->window() : host::Current().MainWindow();
  // Left to the program as a whole (Qt's default) when no owner is on the screen.
  if (!onScreen(owner)) owner = nullptr;
  handle->setTransientParent(owner ? owner->windowHandle() : nullptr);
}

void TMenuHoldDialog::hideEvent(QHideEvent* e) {
  QDialog::hideEvent(e);
  // Every end of a dialog (accept, reject, close) hides it; a minimised program's
  // spontaneous hide is not an end.
  opening_.Hidden(e);
  if (!e->spontaneous()) GiveBack();
}

void TMenuHoldDialog::GiveBack() {
  if (!giveBack_) return;
  auto f = std::move(giveBack_);
  giveBack_ = nullptr;
  f();
}
