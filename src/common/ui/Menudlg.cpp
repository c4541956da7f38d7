#include "common/ui/Menudlg.h"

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
  // A window with a parent is its parent's window's already.
  if (parentWidget()) return;
  QWindow* handle = windowHandle();
  if (!handle) return;
  QWidget* owner = owner_ ? owner_->window() : host::Current().MainWindow();
  // Left to the program as a whole (Qt's default) when its owner is not on the screen: the
  // window manager would hide it with its owner.
  if (!owner || owner == this || !owner->isVisible() || owner->isMinimized()) owner = nullptr;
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
