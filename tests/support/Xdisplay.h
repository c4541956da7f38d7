#pragma once
// An X display of a test's own: Xvfb on a free display number (it reports the number it
// took), with openbox managing it, so that a program under test gets real window frames,
// a stacking order and a window manager's close. The test drives the programs as a user
// does (xdotool key presses and clicks) and reads what the window manager shows from the
// X server itself. Every wait stretches with the test patience.
#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class XDisplay {
 public:
  using Window = unsigned long;
  struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
  };

  // Starts Xvfb (a 1280 x 1024 screen) and openbox, and waits until openbox manages the
  // screen and the windows mapped on it; Ready() tells whether it came that far, Error() why
  // not.
  XDisplay();
  ~XDisplay();  // stops openbox, then Xvfb
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  bool Ready() const { return ready_; }
  const std::string& Error() const { return error_; }
  // ":N", for DISPLAY.
  const std::string& Name() const { return name_; }

  // Waits until cond holds, looking again whenever the X server reports a change (a
  // window mapped, moved, restacked, renamed) and at least every 50 ms; false after
  // limitMs (stretched by the test patience) without it.
  bool WaitUntil(const std::function<bool()>& cond, int limitMs);
  // As WaitUntil, for a check that something does not happen: limitMs is its own length, as
  // stretching it would only make every passing run longer.
  bool HappensWithin(const std::function<bool()>& cond, int limitMs);

  // The windows the window manager manages, bottom to top (_NET_CLIENT_LIST_STACKING).
  std::vector<Window> Stacking();
  // A managed window's title (_NET_WM_NAME, else WM_NAME) and its process (_NET_WM_PID).
  std::string Title(Window w);
  pid_t Pid(Window w);
  // The managed window of process pid whose title is title; 0 when there is none.
  Window Find(pid_t pid, const std::string& title);
  // Waits for it; 0 when it did not come within limitMs.
  Window WaitForWindow(pid_t pid, const std::string& title, int limitMs);
  // Where the window is on the screen: its client area, and its frame (the client area
  // widened by the frame's extents as the window manager reports them; equal to the
  // client area while the manager has not framed it).
  Rect Client(Window w);
  Rect Frame(Window w);
  bool FrameKnown(Window w);  // the manager has set the frame's extents
  bool Mapped(Window w);      // managed and viewable
  // The window manager has it maximised both ways (_NET_WM_STATE).
  bool Maximized(Window w);
  // The window that has the input focus, as the manager reports it (_NET_ACTIVE_WINDOW).
  Window Active();

  // Runs xdotool on this display with the given words; its exit status.
  int Xdotool(const std::vector<std::string>& words);
  // Gives w the focus through the window manager, as a click on its task button does, and
  // waits until it has it; asks again while another window takes the focus meanwhile.
  bool Activate(Window w, int limitMs = 5000);
  // Asks the window manager to close w, as its frame's close button does: the program gets
  // the manager's close request whichever window has the focus.
  bool Close(Window w);
  // A key press (xdotool key names, e.g. "Escape", "alt+h", "alt+F4") to the focused window.
  bool Key(const std::string& keys);
  // A left click at (x, y) of w's client area (negative values count from its right or
  // bottom edge), through the pointer as a user clicks.
  bool Click(Window w, int x, int y);
  // One step of a table row: a key (as Key), "click X Y" (as Click in w) or "type TEXT".
  bool Press(Window w, const std::string& step);
  // A mapped pop-up of process pid (an unmanaged top-level window other than a tool tip,
  // such as a menu); 0 when none shows.
  Window PopupMenu(pid_t pid);
  // A double click of the left button at a place of the screen (on a title bar openbox
  // maximises or restores the window).
  bool DoubleClick(int x, int y);
  // Writes a picture of the whole screen (PNG); false when it could not.
  bool Screenshot(const std::string& path);

  // For a failure's message: every top-level window of the server, managed or not (its
  // title, process and whether it is mapped).
  std::string TopLevelWindows();
  // For a program that shows no window: the server's top-level windows, and where the
  // program and the window manager wait.
  std::string WhyNoWindow(pid_t pid);


 private:
  bool Start();
  std::string StartXvfb(int limitMs);
  // Whether the window manager, once it has announced itself, manages a window mapped now.
  bool ManagesNewWindows();
  // The pointer at (px, py) of the screen, once it has arrived there.
  bool PointerTo(int px, int py);
  void Stop();
  bool OpenConnection();
  unsigned long Intern(const char* name);
  std::vector<unsigned long> CardinalProperty(Window w, const char* name, unsigned long type);
  bool SendToManager(Window w, const char* message, long l0, long l1);

  bool ready_ = false;
  std::string error_;
  std::string name_;
  pid_t xvfb_ = -1, wm_ = -1;
  void* dpy_ = nullptr;  // Display*
};

// While it lives, the programs this process starts open their windows on the display
// (DISPLAY and the X platform set in our environment, the old values back afterwards).
class OnDisplay {
 public:
  explicit OnDisplay(const XDisplay& x);
  ~OnDisplay();
  OnDisplay(const OnDisplay&) = delete;
  OnDisplay& operator=(const OnDisplay&) = delete;

 private:
  std::vector<std::pair<std::string, std::string>> saved_;  // name, value ("\0" unset)
};

}  // namespace testsupport
