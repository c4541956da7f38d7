#include "common/ui/Menudlg.h"

#include <QHideEvent>
#include <QPointer>
#include <QWidget>

#include "common/ui/Hostsvc.h"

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

void TMenuHoldDialog::hideEvent(QHideEvent* e) {
  QDialog::hideEvent(e);
  // Every end of a dialog (accept, reject, close) hides it; a minimised program's
  // spontaneous hide is not an end.
  if (!e->spontaneous()) GiveBack();
}

void TMenuHoldDialog::GiveBack() {
  if (!giveBack_) return;
  auto f = std::move(giveBack_);
  giveBack_ = nullptr;
  f();
}
