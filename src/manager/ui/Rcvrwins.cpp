#include "manager/ui/Rcvrwins.h"

#include <QMdiSubWindow>
#include <memory>

#include "manager/ui/Mainform.h"
#include "receiver/Rcvrhost.h"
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

 private:
  TMainfrm& m_;
};

std::unique_ptr<MainStatusHost> g_host;

}  // namespace

void InstallReceiverWindows(TMainfrm& main) {
  g_host = std::make_unique<MainStatusHost>(main);
  rcvrhost::Install(g_host.get());
  main.SetStatusWindowFactory([](const std::string& name) { return CreateStatusWindow(name); });
}

void UninstallReceiverWindows() {
  rcvrhost::Install(nullptr);
  g_host.reset();
  DestroyRcvrOptionsWindow();
}
