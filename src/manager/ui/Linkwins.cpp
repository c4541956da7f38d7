#include "manager/ui/Linkwins.h"

#include <QPointer>
#include <QTimer>
#include <memory>
#include <vector>

#include "common/ui/Winutil.h"
#include "link/Linkctl.h"
#include "link/Modemmgr.h"
#include "link/Pnum_mgr.h"
#include "link/ui/Commswin.h"
#include "link/ui/Dial_win.h"
#include "link/ui/Linkhost.h"
#include "link/ui/Mdmcwin.h"
#include "link/ui/Plistwin.h"
#include "link/ui/Term_win.h"
#include "manager/Settings.h"
#include "manager/ui/Mainform.h"

namespace {

template <class Mgr>
class ListFile final : public C_SideListFile {
 public:
  void Clear() override { mgr.Clear(); }
  int Count() const override { return mgr.GetCount(); }
  ReadResult ReadFrom(std::istream& in, int& errorLine) override {
    int error = 0;
    if (mgr.ReadFile(in, errorLine, error)) return ReadOk;
    return error == -2 ? ReadNoMemory : ReadFormatError;
  }
  bool WriteTo(std::ostream& out) const override { return mgr.WriteFile(out); }
  Mgr mgr;
};
using PhoneFile = ListFile<C_PhoneNumMgr>;
using ModemFile = ListFile<C_ModemListMgr>;

class MainLinkWinHost final : public linkwin::Host {
 public:
  explicit MainLinkWinHost(TMainfrm& m) : m_(m) {}

  C_LinkControl* Link() override { return &m_.LinkControl(); }
  C_ModemListMgr* ModemList() override { return ModemListManager(m_); }
  C_PhoneNumMgr* PhoneList() override { return PhoneListManager(m_); }
  bool DialEntry(int phoneNumber, int modemNumber) override {
    return dialer_ && dialer_->OpenLinkForEntry(phoneNumber, modemNumber);
  }
  bool DtrDsrInUse() override { return m_.LinkState().useDtrDsr; }
  void SetDialer(TDialerWin* d) { dialer_ = d; }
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
    // The steps are dropped because one failed: the run must not end as a success.
    if (given) m_.MarkCommandLineJobFailed();
  }
  void FailJob(const std::string& reason) override { m_.MarkCommandLineJobFailed(reason); }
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
  TDialerWin* dialer_ = nullptr;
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
// Forms that live as long as the main window.
std::vector<QWidget*> g_forms;

}  // namespace

std::unique_ptr<C_SideListFile> MakePhoneListFile() { return std::make_unique<PhoneFile>(); }
std::unique_ptr<C_SideListFile> MakeModemListFile() { return std::make_unique<ModemFile>(); }

C_PhoneNumMgr* PhoneListManager(TMainfrm& main) {
  auto* f = dynamic_cast<PhoneFile*>(&main.PhoneList());
  return f ? &f->mgr : nullptr;
}

C_ModemListMgr* ModemListManager(TMainfrm& main) {
  auto* f = dynamic_cast<ModemFile*>(&main.ModemList());
  return f ? &f->mgr : nullptr;
}

void InstallLinkWindows(TMainfrm& main) {
  g_host = std::make_unique<MainLinkWinHost>(main);
  linkwin::Install(g_host.get());
  g_host->Terminal();
  auto make = [&main](const char* name, QWidget* w) {
    g_forms.push_back(w);
    main.RegisterForm(name, w);
  };
  make("TCommsConfigWin", new TCommsConfigWin);
  make("TModemConfigWin", new TModemConfigWin);
  make("TPhoneListForm", new TPhoneListForm);
  auto* dialer = new TDialerWin;
  make("TDialerWin", dialer);
  g_host->SetDialer(dialer);
  main.LinkControl().SetModemList(ModemListManager(main));
  main.LinkHooks().dialEntry = [&main](int entry) {
    C_ModemListMgr* modems = ModemListManager(main);
    ModemEntryRec modem;
    if (!modems || !modems->FindByName(GetModemName(), modem)) return false;
    return g_host && g_host->DialEntry(entry, modem.number);
  };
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
  g_host->SetDialer(nullptr);
  for (auto it = g_forms.rbegin(); it != g_forms.rend(); ++it) delete *it;
  g_forms.clear();
  linkwin::Install(nullptr);
  g_host.reset();
}
