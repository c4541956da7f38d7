#pragma once
// What the link folder's windows (terminal, port and modem dialogs, phone list, dialer)
// need of the main window, which sits above this folder: the link control, the two lists,
// the command-line job and a few window services. The main window installs its side at
// start; without it a do-nothing stand-in answers (no link, empty lists, no job).
#include <string>

class QWidget;
class C_LinkControl;
class C_ModemListMgr;
class C_PhoneNumMgr;

namespace linkwin {

class Host {
 public:
  virtual ~Host() = default;
  // The link control (port, sender, parser, packet polling); null without a main window.
  virtual C_LinkControl* Link() { return nullptr; }
  // Reopens the direct link from the PORT settings and refreshes the main window.
  virtual bool OpenCommPort(bool /*autoDetect*/) { return false; }
  virtual bool PollReceiverBaud(bool /*askToChange*/, long& /*baud*/, char& /*portLetter*/) {
    return false;
  }
  // The main window's link state changed (port panel, baud, modem flag).
  virtual void LinkStateChanged() {}
  // The program-wide lists (null: none).
  virtual C_ModemListMgr* ModemList() { return nullptr; }
  virtual C_PhoneNumMgr* PhoneList() { return nullptr; }

  // Command-line job.
  virtual bool JobRunning() { return false; }
  virtual void ClearJobScriptStep() {}
  virtual void ClearJobDialStep() {}
  // Every step not yet done is dropped (a failed script upload).
  virtual void ClearJobSteps() {}
  virtual bool RunCommandLineJob() { return false; }
  // The job failed: the program's exit status says so, and reason (when given) goes to
  // standard error for the script that started it.
  virtual void FailJob(const std::string& /*reason*/) {}

  // The terminal window closes: the main window forgets it.
  virtual void ReleaseTerminalWindow(QWidget* /*window*/) {}
  // Closes the main window (the program ends); noQuestion skips the exit question.
  virtual void CloseMainWindow(bool /*noQuestion*/) {}
  // Hands phone entry phoneNumber and modem entry modemNumber of the lists to the dialer
  // window, which opens the link and starts the call. False when it could not start.
  virtual bool DialEntry(int /*phoneNumber*/, int /*modemNumber*/) { return false; }
  // The link's DTR/DSR handshake as applied at the last port opening.
  virtual bool DtrDsrInUse() { return false; }
  // The receiver-file download runs.
  virtual bool DownloadActive() { return false; }
  // The main window's packet timer handler is running (a dialog waits for it).
  virtual bool PacketTimerBusy() { return false; }
};

Host& Current();
void Install(Host* h);  // nullptr restores the stand-in

}  // namespace linkwin
