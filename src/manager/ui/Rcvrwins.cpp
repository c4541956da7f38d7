#include "manager/ui/Rcvrwins.h"

#include <QMdiSubWindow>
#include <memory>
#include <vector>

#include "manager/ui/Mainform.h"
#include "receiver/Rcvrhost.h"
#include "receiver/ui/Netsetwin.h"
#include "receiver/ui/Sesprogwin.h"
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
  // The receiver is restarting: the program ends without the exit question.
  void CloseMainWindow() override {
    m_.SetNoQuestion(true);
    m_.close();
  }

 private:
  TMainfrm& m_;
};

std::unique_ptr<MainStatusHost> g_host;
std::vector<QWidget*> g_settingsForms;  // the ACK-driven settings windows, made once at start

}  // namespace

void InstallReceiverWindows(TMainfrm& main) {
  g_host = std::make_unique<MainStatusHost>(main);
  rcvrhost::Install(g_host.get());
  main.SetStatusWindowFactory([](const std::string& name) { return CreateStatusWindow(name); });
  auto make = [&main](const char* name, QWidget* w) {
    g_settingsForms.push_back(w);
    main.RegisterForm(name, w);
  };
  make("TSessProgWin", new TSessProgWin(&main));
  make("TRcvrResetsWin", new TRcvrResetsWin(&main));
  make("TSetWebServWin", new TSetWebServWin(&main));
}

void UninstallReceiverWindows() {
  g_settingsForms.clear();  // children of the main window: it deletes them
  rcvrhost::Install(nullptr);
  g_host.reset();
  DestroyRcvrOptionsWindow();
}
