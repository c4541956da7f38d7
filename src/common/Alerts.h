#pragma once
// The alert slots of a main window and its logo indicator: one level and at most one alert
// window per slot (a number one past the last slot stands for every slot), the indicator
// taking the highest level, and the indicator's animation (a turning globe while Normal, a
// blinking warning or alert picture with a sound every 4 s). Each program picks its table
// (Program); the windows and pictures belong to the programs' windows.
#include <string>
#include <utility>
#include <vector>

namespace alerts {

enum Level { Idle = 0, Normal = 1, Warning = 2, Alert = 3 };

// One 200 ms tick at a time: which picture comes to the front and when the sound plays.
class C_IndicatorAnimation {
 public:
  // Pictures: the plain logo, the warning and alert pictures, the eight globe frames.
  enum Picture { None = -1, Main = 0, Warn = 1, AlertPicture = 2, FirstBall = 3, BallCount = 8 };
  struct Tick {
    bool levelChanged = false;  // show the pictures of the level (Visible) first
    int front = None;           // the picture to bring to the front
    bool stop = false;          // level Idle: the timer stops
    bool soundDue = false;      // the first tick after a change and every 20th after it
  };

  void SetLevel(int level) { level_ = level; }
  int Level() const { return level_; }
  // Forget the level of the last tick, so that the next tick starts the level afresh.
  void Restart() { lastTickLevel_ = -1; }
  Tick OnTick();
  // Whether a picture shows at a level: the plain logo always, the globe frames at
  // Normal, the warning picture at Warning, the alert picture at Alert.
  static bool Visible(int picture, int level);

 private:
  int level_ = Idle;
  int lastTickLevel_ = -1;
  int step_ = 0, phase_ = 0, soundTick_ = 0;
};

// How one program's slot table treats its slots.
struct Rules {
  int slotCount = 0;
  // The window's own close report (Show(slot, Normal)) reaches its slot, which so drops to
  // Normal; otherwise the slot forgets the window first and the report meets no window.
  bool closedWindowDropsToNormal = true;
  // Idle and Normal set the level of a slot that has no window too (so a forgotten
  // window's report still drops its slot); otherwise such a slot keeps its level.
  bool levelWithoutWindow = false;
  // An empty text opens no window (the level is still taken).
  bool windowNeedsText = false;
};

// A program's alert table: its slots and the captions of its alert windows.
struct Program {
  const char* name;
  Rules rules;
  // Put between the program's name and "Warning Condition" / "ALERT Condition"; null: the
  // caption has no name.
  const char* captionJoin;
};

inline constexpr Program kTolvamir{"Tolvamir", {.slotCount = 17, .closedWindowDropsToNormal = true}, nullptr};
inline constexpr Program kDrelk{"Drelk", {.slotCount = 14, .closedWindowDropsToNormal = false}, ": "};
inline constexpr Program kSkeldorn{
    "Skeldorn", {.slotCount = 7, .closedWindowDropsToNormal = false, .levelWithoutWindow = true}, nullptr};
inline constexpr Program kYarnholt{
    "Yarnholt", {.slotCount = 9, .closedWindowDropsToNormal = true, .windowNeedsText = true}, " "};

// The caption of an alert window at a level (Warning or Alert; "Alert Condition" before
// it shows one). name: the program's name as it runs (its executable's base name).
std::string Caption(const Program& program, int level, const std::string& name);

// The slot table over a program's alert windows (Window is the window class).
template <class Window>
class C_AlertSlots {
 public:
  class Windows {
   public:
    virtual ~Windows() = default;
    // Creates and shows the slot's window; may return null.
    virtual Window* Open(int slot, int level, int durationMs, const std::string& text) = 0;
    // The owner closes the window (which then reports its slot as Normal) and frees it.
    virtual void CloseAndFree(Window* w) = 0;
    virtual bool IsClosing(const Window* w) const = 0;
  };

  C_AlertSlots(const Rules& rules, Windows& windows)
      : slots_(static_cast<std::size_t>(rules.slotCount)), rules_(rules), windows_(windows) {}

  int Count() const { return static_cast<int>(slots_.size()); }
  int AllSlots() const { return Count(); }
  int Level(int slot) const { return InRange(slot) ? At(slot).level : Idle; }
  Window* WindowOf(int slot) const { return InRange(slot) ? At(slot).window : nullptr; }
  int Highest() const {
    int top = Idle;
    for (const Slot& s : slots_) top = s.level > top ? s.level : top;
    return top;
  }

  // Levels Idle and Normal close the slot's window (a slot without one keeps its level);
  // Warning and Alert open one unless the slot has one already, whose text stays.
  void Show(int slot, int level, int durationMs, const std::string& text) {
    if (slot == AllSlots()) {
      // Windows first: a closing window reports its slot as Normal, and every slot is to
      // end at the given level.
      for (Slot& s : slots_)
        if (s.window && !windows_.IsClosing(s.window)) CloseWindow(s.window);
      for (Slot& s : slots_) s.level = level;
      return;
    }
    if (!InRange(slot)) return;
    Slot& s = At(slot);
    if (level == Idle || level == Normal) {
      if (s.window) {
        s.level = level;
        if (!windows_.IsClosing(s.window)) CloseWindow(s.window);
      }
      // After the window's own report, so that the slot ends at the level asked for.
      if (rules_.levelWithoutWindow) s.level = level;
    } else if (level == Warning || level == Alert) {
      s.level = level;
      if (!s.window && !(rules_.windowNeedsText && text.empty()))
        s.window = windows_.Open(slot, level, durationMs, text);
    }
  }

  // Forgets every window and hands them over (the owner's destructor frees them).
  std::vector<Window*> ReleaseWindows() {
    std::vector<Window*> out;
    for (Slot& s : slots_)
      if (s.window) out.push_back(std::exchange(s.window, nullptr));
    return out;
  }

  // A window asks to be closed (after its duration or its OK): close and free it.
  void CloseWindow(Window* w) {
    if (!w) return;
    for (Slot& s : slots_) {
      if (s.window != w) continue;
      if (!rules_.closedWindowDropsToNormal) s.window = nullptr;
      windows_.CloseAndFree(w);
      s.window = nullptr;
    }
  }

 private:
  struct Slot {
    int level = Idle;
    Window* window = nullptr;
  };
  bool InRange(int slot) const { return slot >= 0 && slot < Count(); }
  Slot& At(int slot) { return slots_[static_cast<std::size_t>(slot)]; }
  const Slot& At(int slot) const { return slots_[static_cast<std::size_t>(slot)]; }

  std::vector<Slot> slots_;
  Rules rules_;
  Windows& windows_;
};

// The windows of a table held by its main window (Owner), which opens them
// (OpenAlertWindow), closes and frees them (FreeAlertWindow) and knows whether one is
// closing (AlertWindowClosing).
template <class Window, class Owner>
class C_OwnerWindows : public C_AlertSlots<Window>::Windows {
 public:
  explicit C_OwnerWindows(Owner& owner) : owner_(owner) {}
  Window* Open(int slot, int level, int durationMs, const std::string& text) override {
    return owner_.OpenAlertWindow(slot, level, durationMs, text);
  }
  void CloseAndFree(Window* w) override { owner_.FreeAlertWindow(w); }
  bool IsClosing(const Window* w) const override { return owner_.AlertWindowClosing(w); }

 private:
  Owner& owner_;
};

}  // namespace alerts
