#include "support/Xdisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/Patience.h"
#include "support/Where.h"

extern char** environ;

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

Display* D(void* p) { return static_cast<Display*>(p); }

// A program of the test with env added to ours; its process id, or -1. fdKeep is passed on
// as the child's descriptor 3 when it is not -1; output goes to /dev/null.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int fdKeep) {
  std::vector<std::string> a = args;
  std::vector<char*> argv;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> e;
  for (char** p = environ; *p; ++p) {
    const std::string s = *p;
    bool replaced = false;
    for (const std::string& n : env) replaced |= s.compare(0, s.find('=') + 1, n, 0, n.find('=') + 1) == 0;
    if (!replaced) e.push_back(s);
  }
  e.insert(e.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  // fork and exec rather than posix_spawn: the child dies with the test (a test killed on
  // its time-out leaves no X server behind).
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    const int null = ::open("/dev/null", O_RDWR);
    if (fdKeep >= 0) ::dup2(fdKeep, 3);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// Ends a child of ours: SIGTERM, and SIGKILL when it has not ended within graceMs.
void End(pid_t& pid, int graceMs) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  const auto until = Clock::now() + std::chrono::milliseconds(graceMs);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid = -1;
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

XDisplay::XDisplay() { ready_ = Start(); }

XDisplay::~XDisplay() { Stop(); }

// Starts one Xvfb into xvfb_ and gives the display number it writes once it takes
// connections, or "" when it gives none within limitMs (xvfb_ then still runs; -1 when it
// could not start, with error_ set).
std::string XDisplay::StartXvfb(int limitMs) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error_ = "no pipe";
    xvfb_ = -1;
    return "";
  }
  // Xvfb picks a free display number itself and writes it to descriptor 3.
  xvfb_ = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"}, {},
                fds[1]);
  ::close(fds[1]);
  if (xvfb_ < 0) {
    ::close(fds[0]);
    error_ = "Xvfb did not start (is xvfb installed?)";
    return "";
  }
  std::string number;
  const auto until = Clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char c;
    const ssize_t n = ::read(fds[0], &c, 1);
    if (n <= 0 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  return number;
}

// What the kernel says a process is doing, for an error that has nothing else to go on.
static std::string ProcessState(pid_t pid) {
  std::string state = "gone";
  if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
    char line[512] = {};
    const size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    const std::string s(line, n);
    const auto close = s.rfind(')');
    state = close != std::string::npos && close + 2 < s.size() ? std::string(1, s[close + 2]) : "?";
  }
  if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/wchan").c_str(), "r")) {
    char w[128] = {};
    const size_t n = std::fread(w, 1, sizeof w - 1, f);
    std::fclose(f);
    if (n > 0) state += std::string(" in ") + std::string(w, n);
  }
  return state;
}

bool XDisplay::Start() {
  // On a loaded machine an Xvfb now and then gives no number for tens of seconds while it
  // uses no CPU, in bursts, though others started beside it answer within a second. So a
  // silent one is ended and one more is tried before the display counts as failed.
  std::string number;
  std::string silent;
  for (int attempt = 0; attempt < 2 && number.empty(); ++attempt) {
    number = StartXvfb(WideMs(3000));
    if (!number.empty()) break;
    if (xvfb_ < 0) return false;
    silent += (silent.empty() ? "" : "; then ") + ("Xvfb " + std::to_string(xvfb_) + " silent, " + ProcessState(xvfb_));
    End(xvfb_, 2000);
  }
  if (number.empty()) {
    error_ = "Xvfb reported no display number (" + silent + ")";
    return false;
  }
  name_ = ":" + number;
  if (!OpenConnection()) return false;

  std::vector<std::string> wm = {"openbox"};
  if (std::filesystem::exists("/etc/xdg/openbox/rc.xml")) wm = {"openbox", "--config-file", "/etc/xdg/openbox/rc.xml"};
  wm_ = Spawn(wm, {"DISPLAY=" + name_}, -1);
  if (wm_ < 0) {
    error_ = "openbox did not start (is openbox installed?)";
    return false;
  }
  // openbox manages the screen once it owns the screen's manager selection and has
  // announced itself on the root window.
  Display* d = D(dpy_);
  const unsigned long wmS0 = Intern("WM_S0");
  const bool managed = WaitUntil(
      [&] {
        if (XGetSelectionOwner(d, wmS0) == None) return false;
        return !CardinalProperty(DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
      },
      10000);
  if (!managed) {
    error_ = "openbox did not take over the screen";
    return false;
  }
  if (!ManagesNewWindows()) {
    error_ = "openbox took over the screen but manages no window";
    return false;
  }
  return true;
}

bool XDisplay::ManagesNewWindows() {
  // openbox announces itself before it reads its configuration and takes map requests: a
  // window mapped in between is never managed and stays unmapped, however long the test
  // waits (a start beside a loaded machine came there now and then). It is ready once it
  // has managed a window of ours; that window is mapped again while it is not, as a request
  // made too early is dropped.
  Display* d = D(dpy_);
  const ::Window root = DefaultRootWindow(d);
  const ::Window probe = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  const unsigned long wmState = Intern("WM_STATE");
  auto mapped = Clock::now() - std::chrono::seconds(1);
  const bool took = WaitUntil(
      [&] {
        ::Atom actual = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        const bool state = XGetWindowProperty(d, probe, wmState, 0, 2, False, wmState, &actual, &format, &n, &after,
                                              &data) == Success && data && n > 0;
        if (data) XFree(data);
        if (state) return true;
        if (Clock::now() - mapped >= std::chrono::milliseconds(100)) {
          mapped = Clock::now();
          XMapWindow(d, probe);
        }
        return false;
      },
      10000);
  XDestroyWindow(d, probe);
  // The program's window comes to a manager that manages nothing else.
  return WaitUntil([&] { return Stacking().empty(); }, 5000) && took;
}

void XDisplay::Stop() {
  if (dpy_) {
    XCloseDisplay(D(dpy_));
    dpy_ = nullptr;
  }
  End(wm_, 2000);
  End(xvfb_, 3000);
}

bool XDisplay::OpenConnection() {
  XSetErrorHandler(IgnoreXErrors);  // a window may go away between two questions
  dpy_ = XOpenDisplay(name_.c_str());
  if (!dpy_) {
    error_ = "cannot connect to " + name_;
    return false;
  }
  Display* d = D(dpy_);
  // Changes of the root's properties (client list, stacking, active window) and of its
  // children (the frames: mapped, moved, restacked) wake WaitUntil.
  XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask | SubstructureNotifyMask);
  XSync(d, False);
  return true;
}

unsigned long XDisplay::Intern(const char* name) { return XInternAtom(D(dpy_), name, False); }

std::vector<unsigned long> XDisplay::CardinalProperty(Window w, const char* name, unsigned long type) {
  std::vector<unsigned long> out;
  ::Atom actual = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(D(dpy_), w, Intern(name), 0, 4096, False, type, &actual, &format, &n, &after, &data) ==
          Success &&
      data) {
    if (format == 32) {
      const auto* v = reinterpret_cast<const unsigned long*>(data);
      out.assign(v, v + n);
    }
    XFree(data);
  }
  return out;
}

bool XDisplay::WaitUntil(const std::function<bool()>& cond, int limitMs) {
  return HappensWithin(cond, WideMs(limitMs));
}

bool XDisplay::HappensWithin(const std::function<bool()>& cond, int limitMs) {
  if (!dpy_) return false;
  Display* d = D(dpy_);
  const auto until = Clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    XSync(d, False);
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
    }
    if (cond()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    // Some changes (a client's own properties, a key press reaching a program) raise no
    // event on the root: look again at least every 50 ms.
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)));
  }
}

std::vector<XDisplay::Window> XDisplay::Stacking() {
  if (!dpy_) return {};
  return CardinalProperty(DefaultRootWindow(D(dpy_)), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
}

std::string XDisplay::Title(Window w) {
  std::string title;
  ::Atom actual = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(D(dpy_), w, Intern("_NET_WM_NAME"), 0, 1024, False, Intern("UTF8_STRING"), &actual, &format, &n,
                         &after, &data) == Success &&
      data) {
    title.assign(reinterpret_cast<const char*>(data), n);
    XFree(data);
    return title;
  }
  char* name = nullptr;
  if (XFetchName(D(dpy_), w, &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

pid_t XDisplay::Pid(Window w) {
  const std::vector<unsigned long> v = CardinalProperty(w, "_NET_WM_PID", XA_CARDINAL);
  return v.empty() ? -1 : static_cast<pid_t>(v[0]);
}

XDisplay::Window XDisplay::Find(pid_t pid, const std::string& title) {
  for (Window w : Stacking())
    if ((pid <= 0 || Pid(w) == pid) && Title(w) == title && Mapped(w)) return w;
  return 0;
}

XDisplay::Window XDisplay::WaitForWindow(pid_t pid, const std::string& title, int limitMs) {
  Window found = 0;
  WaitUntil([&] { return (found = Find(pid, title)) != 0; }, limitMs);
  return found;
}

XDisplay::Rect XDisplay::Client(Window w) {
  Display* d = D(dpy_);
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, w, &a)) return {};
  int x = 0, y = 0;
  ::Window child = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  return {x, y, a.width, a.height};
}

bool XDisplay::FrameKnown(Window w) { return CardinalProperty(w, "_NET_FRAME_EXTENTS", XA_CARDINAL).size() == 4; }

XDisplay::Rect XDisplay::Frame(Window w) {
  Rect r = Client(w);
  const std::vector<unsigned long> e = CardinalProperty(w, "_NET_FRAME_EXTENTS", XA_CARDINAL);  // l, r, t, b
  if (e.size() == 4) {
    r.x -= static_cast<int>(e[0]);
    r.y -= static_cast<int>(e[2]);
    r.width += static_cast<int>(e[0] + e[1]);
    r.height += static_cast<int>(e[2] + e[3]);
  }
  return r;
}

bool XDisplay::Mapped(Window w) {
  XWindowAttributes a{};
  return XGetWindowAttributes(D(dpy_), w, &a) && a.map_state == IsViewable;
}

bool XDisplay::Maximized(Window w) {
  const unsigned long horz = Intern("_NET_WM_STATE_MAXIMIZED_HORZ"), vert = Intern("_NET_WM_STATE_MAXIMIZED_VERT");
  bool h = false, v = false;
  for (const unsigned long a : CardinalProperty(w, "_NET_WM_STATE", XA_ATOM)) {
    h |= a == horz;
    v |= a == vert;
  }
  return h && v;
}

XDisplay::Window XDisplay::Active() {
  const std::vector<unsigned long> v = CardinalProperty(DefaultRootWindow(D(dpy_)), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return v.empty() ? 0 : v[0];
}

int XDisplay::Xdotool(const std::vector<std::string>& words) {
  std::vector<std::string> args = {"xdotool"};
  args.insert(args.end(), words.begin(), words.end());
  pid_t pid = Spawn(args, {"DISPLAY=" + name_}, -1);
  if (pid < 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A client message to the root window, as pagers and task bars send them (source 2).
bool XDisplay::SendToManager(Window w, const char* message, long l0, long l1) {
  if (!dpy_) return false;
  Display* d = D(dpy_);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = Intern(message);
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  const Status sent =
      XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XSync(d, False);
  return sent != 0;
}

bool XDisplay::Activate(Window w, int limitMs) {
  // A window of the program may take the focus between two requests (the transfer window
  // does every 500 ms): ask again, as an operator clicks again.
  auto asked = Clock::now() - std::chrono::seconds(1);
  return WaitUntil(
      [&] {
        if (Active() == w) return true;
        if (Clock::now() - asked >= std::chrono::milliseconds(500)) {
          asked = Clock::now();
          SendToManager(w, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
        }
        return false;
      },
      limitMs);
}

bool XDisplay::Close(Window w) { return SendToManager(w, "_NET_CLOSE_WINDOW", CurrentTime, 2); }

bool XDisplay::Key(const std::string& keys) { return Xdotool({"key", "--clearmodifiers", keys}) == 0; }

bool XDisplay::Press(Window w, const std::string& step) {
  int cx = 0, cy = 0;
  if (std::sscanf(step.c_str(), "click %d %d", &cx, &cy) == 2) return Click(w, cx, cy);
  if (step.rfind("type ", 0) == 0) return Xdotool({"type", "--delay", "20", step.substr(5)}) == 0;
  return Key(step);
}

bool XDisplay::Click(Window w, int x, int y) {
  const Rect c = Client(w);
  if (c.width <= 0 || c.height <= 0) return false;
  const int px = c.x + (x < 0 ? c.width + x : x);
  const int py = c.y + (y < 0 ? c.height + y : y);
  return PointerTo(px, py) && Xdotool({"click", "1"}) == 0;
}

bool XDisplay::PointerTo(int px, int py) {
  // xdotool's --sync waits for the pointer to move, which it never does when it is there
  // already (a second click at one place took 15 to 25 s).
  if (dpy_) {
    Display* d = D(dpy_);
    ::Window root = 0, child = 0;
    int rx = -1, ry = -1, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask) && rx == px && ry == py)
      return true;
  }
  return Xdotool({"mousemove", "--sync", std::to_string(px), std::to_string(py)}) == 0;
}

XDisplay::Window XDisplay::PopupMenu(pid_t pid) {
  if (!dpy_) return 0;
  Display* d = D(dpy_);
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 0;
  for (unsigned int i = 0; i < n && !found; ++i) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, children[i], &a) && a.override_redirect && a.map_state == IsViewable &&
        Pid(children[i]) == pid) {
      // A tool tip is unmanaged too. (Qt names a menu's type only on its first showing.)
      bool tip = false;
      for (unsigned long t : CardinalProperty(children[i], "_NET_WM_WINDOW_TYPE", XA_ATOM))
        tip = tip || t == Intern("_NET_WM_WINDOW_TYPE_TOOLTIP");
      if (!tip) found = children[i];
    }
  }
  if (children) XFree(children);
  return found;
}

bool XDisplay::DoubleClick(int x, int y) {
  return PointerTo(x, y) && Xdotool({"click", "--repeat", "2", "--delay", "80", "1"}) == 0;
}

bool XDisplay::Screenshot(const std::string& path) {
  pid_t pid = Spawn({"import", "-window", "root", path}, {"DISPLAY=" + name_}, -1);
  if (pid < 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string XDisplay::TopLevelWindows() {
  if (!dpy_) return {};
  Display* d = D(dpy_);
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  std::string out;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return out;
  for (unsigned int i = 0; i < n; ++i) {
    // A frame holds the client; the client carries the title and process.
    ::Window r2 = 0, p2 = 0, *inner = nullptr;
    unsigned int m = 0;
    std::vector<Window> shown = {children[i]};
    if (XQueryTree(d, children[i], &r2, &p2, &inner, &m) && inner) {
      for (unsigned int k = 0; k < m; ++k) shown.push_back(inner[k]);
      XFree(inner);
    }
    for (Window w : shown) {
      const std::string t = Title(w);
      const pid_t pid = Pid(w);
      if (t.empty() && pid <= 0) continue;
      XWindowAttributes a{};
      XGetWindowAttributes(d, w, &a);
      out += "\n  " + std::to_string(w) + (w == children[i] ? "" : " (framed)") + " \"" + t + "\" pid " +
             std::to_string(pid) + (a.map_state == IsViewable ? " viewable" : a.map_state == IsUnmapped ? " unmapped" : " unviewable");
    }
  }
  if (children) XFree(children);
  return out;
}

std::string XDisplay::WhyNoWindow(pid_t pid) {
  return "\nthe server's top-level windows:" + TopLevelWindows() + "\nwhere the program waits:" +
         WhereItWaits(pid) + "\nwhere the window manager waits:" + WhereItWaits(wm_);
}

OnDisplay::OnDisplay(const XDisplay& x) {
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"DISPLAY", x.Name()}, {"QT_QPA_PLATFORM", "xcb"}}) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::string(old) : std::string(1, '\0'));
    ::setenv(name.c_str(), value.c_str(), 1);
  }
}

OnDisplay::~OnDisplay() {
  for (const auto& [name, value] : saved_) {
    if (value == std::string(1, '\0')) ::unsetenv(name.c_str());
    else ::setenv(name.c_str(), value.c_str(), 1);
  }
}

}  // namespace testsupport
