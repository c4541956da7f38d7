#pragma once
// The base of the windows that take something of their opener while they are open: the
// main window's menus, or the window that opened them. Whichever way such a window ends
// (OK, Cancel, Escape, its close box, the program's own close, its deletion) it gives
// back what it took, once; its subclasses only say what to take.
#include <QDialog>
#include <functional>

class QWidget;

class TMenuHoldDialog : public QDialog {
 public:
  using QDialog::QDialog;
  ~TMenuHoldDialog() override;

 protected:
  // The host's main menus off until the window ends.
  void HoldHostMenus();
  // w disabled until the window ends.
  void HoldWindow(QWidget* w);
  // giveBack runs when the window ends (taking is the caller's); a second hold while one
  // is held gives the first back first.
  void HoldUntilEnd(std::function<void()> giveBack);
  bool Holding() const { return static_cast<bool>(giveBack_); }
  // Forgets the hold without giving back: for a subclass's destructor whose give-back uses
  // members that are gone before this base's destructor would run it.
  void DropHold() { giveBack_ = nullptr; }

  void hideEvent(QHideEvent* e) override;

 private:
  void GiveBack();
  std::function<void()> giveBack_;
};
