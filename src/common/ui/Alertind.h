#pragma once
// A main window's alert slots with their alert windows, and its logo indicator with the
// warning and alert sounds (the rules: common/Alerts.h). The main window builds the logo
// panel where it wants it, hands it over, and forwards its alert services here.
#include <QColor>
#include <QObject>
#include <cstdint>
#include <functional>
#include <string>

#include "common/Alerts.h"
#include "common/ui/Logoind.h"

class QFrame;
class QLabel;
class QSoundEffect;
class QTimer;
class QWidget;
class TAlertWin;

class TAlertIndicator : public QObject, private alerts::C_AlertSlots<TAlertWin>::Windows {
 public:
  struct Config {
    alerts::Rules rules = alerts::kTolvamir.rules;
    QColor rim, fill;  // the program's globe
    // The program's sound settings: a Warning plays its file when its switch is on and
    // the file exists, an Alert likewise.
    std::int32_t (*playWarning)() = nullptr;
    std::string (*warningFile)() = nullptr;
    std::int32_t (*playAlert)() = nullptr;
    std::string (*alertFile)() = nullptr;
  };

  // owner: parent of the alert windows; panelParent: of the logo panel (LogoPanel), which
  // the main window then places.
  TAlertIndicator(QWidget* owner, QWidget* panelParent, Config config);
  ~TAlertIndicator() override;

  // slot == SlotCount(): every slot.
  void ShowAlert(int slot, int level, int durationMs, const std::string& text);
  void CloseAlertWindow(TAlertWin* window);
  // Sets the indicator's level (and the sound it repeats) and runs or stops its timer.
  void SetIndicator(int level);
  void OnVisualAlertTimerTick();
  void PlaySoundFile(const std::string& path);
  // Frees every alert window at once (the main window's destructor).
  void DeleteWindows();
  // Lets a sound that is still loading finish, then stops it: the owner's destructor calls
  // it first thing, while the window still takes events.
  void StopSound();

  // Called when a slot opens its window (a command-line run also says why on stderr).
  void SetOnWindowOpened(std::function<void(int slot, const std::string& text)> f) { onOpened_ = std::move(f); }
  // Called after each indicator tick, whatever the level.
  void SetOnTick(std::function<void()> f) { onTick_ = std::move(f); }

  int SlotCount() const { return slots_.Count(); }
  int SlotLevel(int slot) const { return slots_.Level(slot); }
  TAlertWin* SlotWindow(int slot) const { return slots_.WindowOf(slot); }
  int IndicatorLevel() const { return anim_.Level(); }
  QLabel* FrontImage() const { return front_; }
  const std::string& SoundName() const { return soundName_; }
  const std::string& LastSoundPlayed() const { return lastSoundPlayed_; }

  QFrame* LogoPanel;
  LogoImages images;
  QTimer* VisualAlertTimer;
  QSoundEffect* MainMediaPlayer;

 private:
  TAlertWin* Open(int slot, int level, int durationMs, const std::string& text) override;
  void CloseAndFree(TAlertWin* w) override;
  bool IsClosing(const TAlertWin* w) const override;
  void Recompute();
  void BringToFront(QLabel* image);
  QLabel* Picture(int picture) const;
  std::string SoundFor(int level) const;

  QWidget* owner_;
  Config config_;
  alerts::C_AlertSlots<TAlertWin> slots_;
  alerts::C_IndicatorAnimation anim_;
  QLabel* front_ = nullptr;
  std::string soundName_, lastSoundPlayed_;
  bool tickActive_ = false;
  std::function<void(int, const std::string&)> onOpened_;
  std::function<void()> onTick_;
};
