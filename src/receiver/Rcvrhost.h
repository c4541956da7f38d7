#pragma once
// What the receiver status windows need of the receiver manager's main window: its link
// (null without a main window or while the link objects are gone), whether status polling
// is allowed now, the open line speed, and the forgetting of a closed window. The main window
// installs itself; without it a stand-in answers "no link".
#include <string>

class C_LinkControl;
class cSpecialPaste;

namespace rcvrhost {

class Services {
 public:
  virtual ~Services() = default;
  virtual C_LinkControl* Link() { return nullptr; }
  // False while a settings dialog, the receiver files window or the session window owns the
  // link.
  virtual bool StatusPollingEnabled() { return true; }
  // A settings dialog takes the link (false) and gives it back (true).
  virtual void SetStatusPollingEnabled(bool /*on*/) {}
  // A dialog opened from the main menus has closed: the menus come back.
  virtual void EnableMenus() {}
  // The main window has begun to close (a busy dialog then closes anyway).
  virtual bool MainClosing() { return false; }
  virtual long Baud() { return 9600; }
  // The program's special paste object (the position copies); null without a main window.
  virtual cSpecialPaste* SpecialPaste() { return nullptr; }
  // A status window has closed: the main window forgets it and frees it after the close
  // handler has returned.
  virtual void StatusWindowClosed(const std::string& /*className*/, void* /*window*/) {}
  // A reset or a network restart makes the receiver restart: the status windows close, and
  // once the dialog has closed the program ends by the main window's normal exit.
  virtual void CloseStatusWindows() {}
  virtual void CloseMainWindow() {}
  // The communication port dialog has changed the PC's port speed in the PORT setting: the
  // direct link is reopened from it, without receiver detection. False when it failed.
  virtual bool ReopenCommPort() { return false; }
};

Services& Current();
void Install(Services* s);

}  // namespace rcvrhost
