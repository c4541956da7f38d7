#include "manager/ui/Rcvrwins.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <memory>
#include <vector>

#include "manager/ui/Mainform.h"
#include "receiver/Rcvrhost.h"
#include "receiver/ui/Netsetwin.h"
#include "receiver/ui/Sesprogwin.h"
#include "receiver/ui/Setfact.h"
#include "receiver/ui/Statfact.h"

namespace {

class MainStatusHost : public rcvrhost::Services {
 public:
  explicit MainStatusHost(TMainfrm& m) : m_(m) {}
  C_LinkControl* Link() override { return &m_.LinkControl(); }
  bool StatusPollingEnabled() override { return m_.StatusPollingEnabled(); }
  void SetStatusPollingEnabled(bool on) override { m_.SetStatusPollingEnabled(on); }
  void EnableMenus() override { m_.EnableMenus(); }
  bool MainClosing() override { return m_.Closing(); }
  long Baud() override { return m_.LinkState().baud; }
  cSpecialPaste* SpecialPaste() override { return &m_.SpecialPaste(); }
  void StatusWindowClosed(const std::string& className, void* window) override {
    m_.StatusWindowClosed(className, static_cast<QWidget*>(window));
  }
  void CloseStatusWindows() override { m_.CloseStatusWindows(); }
  // The communication port dialog follows the receiver to a new speed.
  bool ReopenCommPort() override { return m_.OpenCommPort(false); }
  // The receiver is restarting: the program ends without the exit question.
  void CloseMainWindow() override {
    m_.SetNoQuestion(true);
    m_.close();
  }

 private:
  TMainfrm& m_;
};

std::unique_ptr<MainStatusHost> g_host;
QPointer<TMainfrm> g_main;
std::vector<std::pair<std::string, QPointer<QWidget>>> g_settingsDialogs;

}  // namespace

void InstallReceiverWindows(TMainfrm& main) {
  g_host = std::make_unique<MainStatusHost>(main);
  rcvrhost::Install(g_host.get());
  main.SetStatusWindowFactory([](const std::string& name) { return CreateStatusWindow(name); });
  g_main = &main;
  auto settings = CreateSettingsDialogs(&main);
  // The session programme, resets and network settings: made once at start like the others.
  settings.emplace_back("TSessProgWin", new TSessProgWin(&main));
  settings.emplace_back("TRcvrResetsWin", new TRcvrResetsWin(&main));
  settings.emplace_back("TSetWebServWin", new TSetWebServWin(&main));
  for (const auto& [name, w] : settings) {
    main.RegisterForm(name, w);
    g_settingsDialogs.emplace_back(name, w);
  }
}

void UninstallReceiverWindows() {
  // While the link is still there, so that the dialogs' requests are withdrawn.
  for (const auto& [name, w] : g_settingsDialogs) {
    if (g_main) g_main->RegisterForm(name, nullptr);
    delete w.data();
  }
  g_settingsDialogs.clear();
  g_main = nullptr;
  rcvrhost::Install(nullptr);
  g_host.reset();
  DestroyRcvrOptionsWindow();
}
