#pragma once
// The main window's side of the link control: alerts, message boxes, the timed message,
// the status panels, the menus and the window's two 200 ms timers.
#include <string>

#include "link/Linkctl.h"

class TMainfrm;

class C_MainLinkHost : public LinkControlHost {
 public:
  explicit C_MainLinkHost(TMainfrm& frm) : frm_(frm) {}

  void ShowAlert(int slot, int level, int durationMs, const std::string& text) override;
  void MessageBox(const std::string& text, const std::string& caption, int icon) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  void ShowTimedMessage(const std::string& text, const std::string& title) override;
  void CloseTimedMessage() override;
  void UpdatePortStatusPanel() override;
  void UpdateLineStatus(bool forceOffline) override;
  void CloseMainWindow() override;
  void CloseMainWindowNoQuestion() override;
  void DisableMenus() override;
  void OpenPhoneListWindow() override;
  bool DialerWindowVisible() override;
  void CloseModemLink() override;
  void PacketTimerChanged(bool running) override;
  void SetLinkMenus(bool modemLink) override;
  void SetReceiverMenus(int rcvrType) override;
  void RunDeferredCloses() override;
  bool TransferActive() override;
  void KeepPainted() override;

 private:
  TMainfrm& frm_;
};
