#pragma once
// The base of the windows that take something of their opener while they are open: the
// main window's menus, or the window that opened them. Whichever way such a window ends
// (OK, Cancel, Escape, its close box, the program's own close, its deletion) it gives
// back what it took, once; its subclasses only say what to take.
//
// It belongs to a window, and stays in front of it: the one that opened it (its opener says
// so by SetOwner, else it is the program's dialog or main window that has the keys as it
// opens), else its parent's window, else the program's main window.
//
// A window opens at its first show after it ended (or was made), and only then: the
// window manager shows it again after a minimise and restore of the window or of the
// program, and that showing must leave what the operator typed, what the window holds
// and where it stands as they were.
#include <QDialog>
#include <QPointer>
#include <functional>

class QHideEvent;
class QShowEvent;
class QWidget;

namespace winutil {

// Tells a window's openings from its other showings, for windows that are not a
// TMenuHoldDialog (status, transfer and tool windows).
class OpeningWatch {
 public:
  // True for the show event that opens the window.
  bool Opens(const QShowEvent* e);
  // Every end of a window hides it; the window manager's hide of a minimise is not an end.
  void Hidden(const QHideEvent* e);
  bool Open() const { return open_; }

 private:
  bool open_ = false;
};

}  // namespace winutil

class TMenuHoldDialog : public QDialog {
 public:
  using QDialog::QDialog;
  ~TMenuHoldDialog() override;
  // The window this one is opened from, and stays in front of.
  void SetOwner(QWidget* owner) { owner_ = owner; }

 protected:
  // The window's opening: what it takes and the values it loads, once per opening.
  virtual void OnOpening() {}
  // Between the opening and the end.
  bool IsOpen() const { return opening_.Open(); }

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

  void showEvent(QShowEvent* e) final;
  void hideEvent(QHideEvent* e) override;

 private:
  void GiveBack();
  void TakeOwner();
  std::function<void()> giveBack_;
  QPointer<QWidget> owner_;
  winutil::OpeningWatch opening_;
};
