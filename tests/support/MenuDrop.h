#pragma once
// Whether a program's menus work: a menu hangs from its main window's menu bar after a click
// on the first menu's title and after a menu key (a grey menu does neither).
#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>

#include "support/Xdisplay.h"

namespace testsupport {

// A free menu drops a few hundred milliseconds after the click on a quiet machine: a check
// that none drops waits this long, unstretched, as a longer wait only slows every passing run.
inline constexpr int kMenuDropsWithinMs = 2000;

// A pop-up of pid hangs from mainWindow's menu bar.
inline bool MenuHangsFrom(XDisplay& x, pid_t pid, XDisplay::Window mainWindow) {
  const XDisplay::Window m = x.PopupMenu(pid);
  if (!m) return false;
  const XDisplay::Rect r = x.Client(m), w = x.Client(mainWindow);
  return r.y >= w.y && r.y <= w.y + 60 && r.x >= w.x - 10 && r.x <= w.x + w.width;
}

// menuKey: a menu's key, such as "alt+f".
inline void ExpectMenusDrop(XDisplay& x, pid_t pid, XDisplay::Window main, const std::string& menuKey) {
  auto dropped = [&] { return MenuHangsFrom(x, pid, main); };
  ASSERT_TRUE(x.Activate(main));
  ASSERT_TRUE(x.Click(main, 18, 10));
  EXPECT_TRUE(x.WaitUntil(dropped, 3000)) << "no menu on a click on the first menu's title";
  ASSERT_TRUE(x.Key("Escape"));
  ASSERT_TRUE(x.WaitUntil([&] { return !dropped(); }, 3000));
  ASSERT_TRUE(x.Key("Escape"));  // out of the menu bar's keyboard mode too
  ASSERT_TRUE(x.Key(menuKey));
  EXPECT_TRUE(x.WaitUntil(dropped, 3000)) << "no menu on " << menuKey;
  ASSERT_TRUE(x.Key("Escape"));
  ASSERT_TRUE(x.WaitUntil([&] { return !dropped(); }, 3000));
  ASSERT_TRUE(x.Key("Escape"));  // out of the menu bar's keyboard mode too
}

}  // namespace testsupport

namespace testsupport {

// No menu hangs from the main window's menu bar after a click on its first menu's title: the
// menus are held by a window that is open.
inline void ExpectMenusHeld(XDisplay& x, pid_t pid, XDisplay::Window main) {
  ASSERT_TRUE(x.Click(main, 18, 10));
  // Only a menu under the menu bar counts: the window's own pop-ups (a completer, a list)
  // are not the main window's menus.
  const bool dropped = x.HappensWithin([&] { return MenuHangsFrom(x, pid, main); }, kMenuDropsWithinMs);
  EXPECT_FALSE(dropped) << "the menus came free while the window is open";
  if (dropped) {
    ASSERT_TRUE(x.Key("Escape"));
    x.WaitUntil([&] { return x.PopupMenu(pid) == 0; }, 3000);
  }
}

// The operator minimises `minimised` (a window, or the program's main window) and brings it
// back as a click on its task button does: w, a window of the program, is on the screen
// again where it stood (its frame at placed).
inline void MinimiseAndRestore(XDisplay& x, XDisplay::Window minimised, XDisplay::Window w, XDisplay::Window main,
                               const XDisplay::Rect& placed) {
  const XDisplay::Rect mainPlaced = x.Frame(main);
  ASSERT_EQ(x.Xdotool({"windowminimize", "--sync", std::to_string(minimised)}), 0);
  // A window of its own (not the main window's) stays on the screen with the program
  // minimised; the main window's go with it.
  ASSERT_TRUE(x.WaitUntil([&] { return !x.Mapped(minimised); }, 5000)) << "it did not minimise";
  ASSERT_EQ(x.Xdotool({"windowactivate", std::to_string(minimised)}), 0);
  ASSERT_TRUE(x.WaitUntil([&] { return x.Mapped(w) && x.Mapped(main); }, 5000))
      << "the program did not come back with its window";
  XDisplay::Rect back;
  EXPECT_TRUE(x.WaitUntil(
      [&] {
        back = x.Frame(w);
        return back.x == placed.x && back.y == placed.y;
      },
      3000))
      << "the window came back elsewhere: " << back.x << "," << back.y << ", was " << placed.x << "," << placed.y;
  // The main window too, before anything clicks its menu bar: a click while it still moves
  // lands on another title or a tool button.
  EXPECT_TRUE(x.WaitUntil([&] { return x.Frame(main) == mainPlaced; }, 3000)) << "the main window came back elsewhere";
}

}  // namespace testsupport
