#pragma once
// The services that the shared windows (alert, timed message, prompts, about box, select
// directory, diagnostic window, RINEX site table window) call back into the main window of
// the program they are compiled into. Each program's main window implements this once and
// installs itself with host::Install(this) in its constructor (and host::Install(nullptr)
// in its destructor). A unit calls host::Current(), which is never null: without a host it
// answers with a do-nothing stand-in (no main window, not closing, indicator Normal).
#include <string>

#include "common/Cfgfile.h"  // WindowPlacementRec

class QWidget;
class TAlertWin;

namespace host {

// Alert levels of the slot table.
enum AlertLevel { AlertIdle = 0, AlertNormal = 1, AlertWarning = 2, AlertAlert = 3 };
// The slot number that stands for every slot.
inline constexpr int kAllAlertSlots = 17;

class Services {
 public:
  virtual ~Services() = default;

  // The main window (parent and centring reference of the shared windows); may be null.
  virtual QWidget* MainWindow() { return nullptr; }
  // The main window's close has begun (windows then skip their close-time callbacks).
  virtual bool Closing() const { return false; }
  // Between the application's minimise and restore.
  virtual bool Minimised() const { return false; }
  // The level the alert indicator shows now.
  virtual int AlertIndicatorLevel() const { return AlertNormal; }

  // Alert slots: set a slot's level and show or close its alert window (text may be
  // empty for levels 0 and 1); slot 17 means every slot.
  virtual void ShowAlert(int /*slot*/, int /*level*/, int /*durationMs*/, const std::string& /*text*/) {}
  // An alert window asks to be closed and freed (after its duration or its OK).
  virtual void CloseAlertWindow(TAlertWin* /*window*/) {}

  // Main menus off while a dialog opened from them shows; on again when it closes.
  virtual void DisableMenus() {}
  virtual void EnableMenus() {}
  // Operator activity (mouse moves); restarts the inactivity count.
  virtual void ResetIdleTimer() {}
  // Escape in a status or diagnostic window: close it on the next housekeeping tick.
  virtual void RequestWindowClose(QWidget* /*window*/) {}

  // Diagnostic window: its stored placement, and its close (the host forgets the window
  // and frees it after the close handler has returned).
  virtual WindowPlacementRec GetDiagWinPlacement() const { return {}; }
  virtual void SetDiagWinPlacement(const WindowPlacementRec& /*p*/) {}
  virtual void DiagWindowClosed(QWidget* /*window*/) {}

  // RINEX site table window: the file naming values of the AUTO_RINEX setting
  // (convert to RINEX, 10.3 naming, file duration in seconds).
  virtual void GetAutoRinex(bool& toRinex, bool& naming10_3, long& durationS) const {
    toRinex = false;
    naming10_3 = false;
    durationS = 900;
  }
  virtual void SetAutoRinex(bool /*toRinex*/, bool /*naming10_3*/, long /*durationS*/) {}
};

// The installed host; never null.
Services& Current();
// nullptr removes the host (the do-nothing stand-in answers again).
void Install(Services* s);

}  // namespace host
