#include "manager/ui/Linkwins.h"

#include <QPointer>
#include <QTimer>
#include <memory>

#include "common/ui/Winutil.h"
#include "link/Linkctl.h"
#include "link/ui/Linkhost.h"
#include "link/ui/Term_win.h"
#include "manager/ui/Mainform.h"

namespace {

class MainLinkWinHost final : public linkwin::Host {
 public:
  explicit MainLinkWinHost(TMainfrm& m) : m_(m) {}

  C_LinkControl* Link() override { return &m_.LinkControl(); }
  bool OpenCommPort(bool autoDetect) override { return m_.OpenCommPort(autoDetect); }
  bool PollReceiverBaud(bool ask, long& baud, char& letter) override {
    return m_.PollReceiverBaud(ask, baud, letter);
  }
  void LinkStateChanged() override {
    m_.SyncLinkState();
    m_.UpdatePortStatusPanel();
  }
  bool JobRunning() override { return m_.CommandLineJob().jobGiven; }
  void ClearJobScriptStep() override { m_.CommandLineJob().scriptUpload = false; }
  void ClearJobDialStep() override { m_.CommandLineJob().dial = false; }
  void ClearJobSteps() override {
    CmdLineJob& j = m_.CommandLineJob();
    const bool given = j.jobGiven;
    const bool trace = j.zmodemTrace;
    j.Clear();
    j.jobGiven = given;
    j.zmodemTrace = trace;
  }
  bool RunCommandLineJob() override { return m_.RunCommandLineJob(); }
  void ReleaseTerminalWindow(QWidget* window) override;
  void CloseMainWindow(bool noQuestion) override {
    if (noQuestion) m_.SetNoQuestion(true);
    QTimer::singleShot(0, &m_, [m = &m_] { m->close(); });
  }
  bool DownloadActive() override { return m_.ReceiverFileDownloadActive(); }
  bool PacketTimerBusy() override { return m_.LinkControl().PacketTimerBusy(); }

  TTerminalWin* Terminal() {
    if (!terminal_) {
      terminal_ = new TTerminalWin;
      m_.RegisterForm("TTerminalWin", terminal_);
    }
    return terminal_;
  }
  void FreeTerminal() {
    delete terminal_.data();
    terminal_ = nullptr;
  }

 private:
  TMainfrm& m_;
  QPointer<TTerminalWin> terminal_;
};

void MainLinkWinHost::ReleaseTerminalWindow(QWidget* window) {
  if (window != terminal_) return;
  // The window is freed after its close handler has returned; the next Terminal command
  // opens a fresh one.
  terminal_ = nullptr;
  m_.RegisterForm("TTerminalWin", nullptr);
  window->deleteLater();
  if (!m_.Closing()) Terminal();
}

std::unique_ptr<MainLinkWinHost> g_host;

}  // namespace

void InstallLinkWindows(TMainfrm& main) {
  g_host = std::make_unique<MainLinkWinHost>(main);
  linkwin::Install(g_host.get());
  g_host->Terminal();
  main.LinkHooks().startScriptUpload = [&main](const std::string& path) {
    TTerminalWin* t = g_host ? g_host->Terminal() : nullptr;
    if (!t) return false;
    if (!main.Minimised()) {
      t->show();
      winutil::BringToFront(t);
    }
    t->MarkUploadByOperator(false);
    t->StartScriptUpload(path);
    return true;
  };
}

void UninstallLinkWindows() {
  if (!g_host) return;
  g_host->FreeTerminal();
  linkwin::Install(nullptr);
  g_host.reset();
}
