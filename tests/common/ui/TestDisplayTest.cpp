// The window tests' display: a window that a program maps once, as soon as the display says
// it is ready, is managed. (openbox announces itself before it takes map requests, and a
// program that mapped its window in between never showed, however long the test waited.)
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "support/Xdisplay.h"

namespace {

using testsupport::XDisplay;

TEST(TestDisplay, AWindowMappedOnceAsSoonAsItIsReadyIsManaged) {
  XDisplay x;
  ASSERT_TRUE(x.Ready()) << x.Error();
  // A client of its own, as a program is.
  Display* d = XOpenDisplay(x.Name().c_str());
  ASSERT_NE(d, nullptr);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 100, 0, 0, 0);
  XStoreName(d, w, "mapped once");
  XMapWindow(d, w);
  XFlush(d);
  XDisplay::Window managed = 0;
  EXPECT_TRUE(x.WaitUntil(
      [&] {
        for (XDisplay::Window m : x.Stacking())
          if (m == w && x.Mapped(m)) managed = m;
        return managed != 0;
      },
      5000))
      << "the window stayed unmanaged; windows:" << x.TopLevelWindows();
  XCloseDisplay(d);
}

}  // namespace
