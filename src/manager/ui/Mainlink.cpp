#include "manager/ui/Mainlink.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include "common/ui/Dialogs.h"
#include "common/ui/Tmsg_win.h"
#include "link/ui/Dial_win.h"
#include "manager/ui/Mainform.h"

void C_MainLinkHost::ShowAlert(int slot, int level, int durationMs, const std::string& text) {
  frm_.ShowAlert(slot, level, durationMs, text);
}

void C_MainLinkHost::MessageBox(const std::string& text, const std::string& caption, int icon) {
  // A command-line job runs unattended: a box nobody answers would hold it for ever, so the
  // text becomes an alert (which also reaches standard error) and the job goes on to fail.
  if (frm_.CommandLineJob().jobGiven) {
    frm_.ShowAlert(0, 3, 5000, text + "\n");
    return;
  }
  dlg::Message(&frm_, QString::fromStdString(text), QString::fromStdString(caption),
               icon == kIconError ? dlg::Icon::Error : dlg::Icon::Warning);
}

bool C_MainLinkHost::AskYesNo(const std::string& text, const std::string& caption) {
  return dlg::AskYesNo(&frm_, QString::fromStdString(text), QString::fromStdString(caption),
                       dlg::Icon::Warning);
}

void C_MainLinkHost::ShowTimedMessage(const std::string& text, const std::string& title) {
  if (!TimedMsgWin) return;
  TimedMsgWin->ShowTimedMessage(QString::fromStdString(text), QString::fromStdString(title), 0);
  // Detection blocks this thread: map and paint the notice now rather than after it is over.
  TimedMsgWin->repaint();
  KeepPainted();
}

void C_MainLinkHost::CloseTimedMessage() {
  if (TimedMsgWin && TimedMsgWin->isVisible()) TimedMsgWin->close();
}

void C_MainLinkHost::UpdatePortStatusPanel() {
  frm_.SyncLinkState();
  frm_.UpdatePortStatusPanel();
}

void C_MainLinkHost::UpdateLineStatus(bool forceOffline) {
  frm_.SyncLinkState();
  frm_.UpdateLineStatus(forceOffline);
}

void C_MainLinkHost::CloseMainWindow() {
  QTimer::singleShot(0, &frm_, [f = &frm_] { f->close(); });
}

void C_MainLinkHost::CloseMainWindowNoQuestion() {
  frm_.SetNoQuestion(true);
  QTimer::singleShot(0, &frm_, [f = &frm_] { f->close(); });
}

void C_MainLinkHost::DisableMenus() { frm_.DisableMenus(); }

void C_MainLinkHost::OpenPhoneListWindow() { frm_.OpenForm("TPhoneListForm", true, true); }

bool C_MainLinkHost::DialerWindowVisible() {
  QWidget* w = frm_.Form("TDialerWin");
  return w && w->isVisible();
}

void C_MainLinkHost::CloseModemLink() { CloseCommLink(); }

void C_MainLinkHost::PacketTimerChanged(bool running) {
  if (running)
    frm_.PacketTimer->start(200);
  else
    frm_.PacketTimer->stop();
}

void C_MainLinkHost::SetLinkMenus(bool modemLink) { frm_.SetLinkMenus(modemLink); }

void C_MainLinkHost::SetReceiverMenus(int rcvrType) { frm_.SetReceiverMenus(rcvrType); }

void C_MainLinkHost::RunDeferredCloses() { frm_.RunDeferredCloses(); }

void C_MainLinkHost::KeepPainted() {
  // Only the GUI thread paints (a transfer thread may hold the link).
  if (QThread::currentThread() != frm_.thread()) return;
  // Paint and timer events only: no operator input reaches the windows during the wait.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool C_MainLinkHost::TransferActive() {
  return frm_.ReceiverFileDownloadActive() || frm_.FirmwareUploadActive();
}
