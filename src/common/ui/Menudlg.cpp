#include "common/ui/Menudlg.h"

#include <QHideEvent>
#include <QPointer>
#include <QShowEvent>
#include <QWidget>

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
  QDialog::showEvent(e);
  if (opening_.Opens(e)) OnOpening();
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
