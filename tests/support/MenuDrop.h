#pragma once
// Whether a program's menus work: a menu hangs from its main window's menu bar after a click
// on the first menu's title and after a menu key (a grey menu does neither).
#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>

#include "support/Xdisplay.h"

namespace testsupport {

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
