// The line cut in the middle of a download through the receiver files window: the simulated
// receiver (a process of its own, on a slow line) is killed with its ZModem sender. The link
// control sees the device gone and closes the port under the running transfer: the transfer
// thread is stopped first, the download fails, the partial file stays, nothing counts as
// downloaded, and the next download from a restarted receiver resumes from the partial file.
#include <gtest/gtest.h>

#include <signal.h>

#include <QApplication>
#include <QPushButton>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "common/ui/Dialogs.h"
#include "common/ui/Hostsvc.h"
#include "link/Linkctl.h"
#include "manager/Settings.h"
#include "platform/Clock.h"
#include "platform/Filelock.h"
#include "platform/Process.h"
#include "transfer/ZmTestSupport.h"
#include "transfer/ui/FilesLinkSide.h"
#include "transfer/ui/Xferforms.h"
#include "transfer/ui/Zmdmxfrw.h"
#include "support/ChildGroup.h"
#include "support/TurnTimes.h"

namespace fs = std::filesystem;

namespace {

class RcvrFilesCutLine : public ::testing::Test {
 protected:
  void SetUp() override {
    root = zmtest::ScratchDir("files-cutline");
    fs::create_directories(root / "rx");
    fs::create_directories(root / "out");
    ResetSettings();
    SetCommPortParams(0, 115200, 0, 8, 0);
    testsupport::StretchTurnTime(115200);
    SetUseRtsCtsHandshake(0);
    SetUseDtrDsrHandshake(0);
    SetOutputPath((root / "out").string());
    SetAutoDecompress(0);
    SetEnablePostDldCmd(0);
    ZmodemParmsRec z = GetZmodemParms();
    z.startupTimeout = 10;
    z.interFrameTimeout = 10;
    z.commandTimeout = 5;
    SetZmodemParms(z);
    host::Install(&alerts);
    forms = CreateTransferForms();
    const std::string com1 = (root / "COM1").string();
    link = std::make_unique<C_LinkControl>(&linkHost, [com1](const std::string&) {
      return std::make_unique<C_CommPort>(com1);
    });
    side.link = link.get();
    InstallRcvrFilesMainSide(&side);
    InstallZmXferHost(&side);
  }
  void TearDown() override {
    InstallZmXferHost(nullptr);
    InstallRcvrFilesMainSide(nullptr);
    DestroyTransferForms();
    host::Install(nullptr);
    link.reset();
    testsupport::SignalGroup(rx, SIGKILL);
    rx.WaitMs(2000);
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void StartReceiver(std::vector<std::string> extra) {
    fs::remove(root / "COM1");
    rx = plat::ChildProcess();
    plat::SpawnRequest r;
    r.argv = {std::string(SUITE_BIN_DIR) + "/rxsim", "--baud", "115200", "--files", (root / "rx").string(),
              "--link", (root / "COM1").string()};
    r.argv.insert(r.argv.end(), extra.begin(), extra.end());
    std::string err;
    ASSERT_TRUE(rx.Start(r, &err)) << err;
    for (int i = 0; i < testsupport::WideTries(500) && !fs::exists(root / "COM1"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(root / "COM1"));
  }
  // Events, the packet timer (while the window lets it poll) and the 200 ms duty cycle in
  // real time until done().
  bool RunUntil(const std::function<bool()>& done, int maxMs) {
    const std::int64_t until = plat::MonoMs() + testsupport::WideMs(maxMs);
    std::int64_t nextDuty = 0;
    while (plat::MonoMs() < until) {
      if (done()) return true;
      QApplication::processEvents();
      if (side.polling && link->IsPacketTimerRunning()) link->OnPacketTimerTick();
      if (plat::MonoMs() >= nextDuty) {
        link->OnDutyCycleTimerTick();
        nextDuty = plat::MonoMs() + 200;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  // The table loaded, the one file selected and its download started.
  void LoadAndDownload() {
    TRcvrFilesWin& w = *RcvrFilesWin;
    w.show();
    ASSERT_TRUE(RunUntil([&] { return w.Sequence().State() == 17 && w.Sequence().FilesLoaded() == 1; }, 20000))
        << Why();
    w.OnSelectAllMenuItemClick();
    ASSERT_TRUE(w.DownloadBtn->isEnabled());
    w.OnDownloadBtnClick();
    ASSERT_TRUE(RunUntil([&] { return w.Sequence().State() == 10; }, 5000)) << Why();
  }
  std::string Why() const { return "alerts:\n" + alerts.alerts + "\ndiagnostics:\n" + side.diag + side.failures; }

  fs::path root;
  AlertHost alerts;
  dlg::ScriptedService dialogs;
  std::vector<std::pair<std::string, QWidget*>> forms;
  LinkControlHost linkHost;
  std::unique_ptr<C_LinkControl> link;
  LinkSide side;
  plat::ChildProcess rx;
};

TEST_F(RcvrFilesCutLine, ReceiverKilledMidDownloadFailsKeepsThePartialAndTheNextResumes) {
  // 240 KB of the receiver's memory; the table reports whole kilobytes.
  std::string data(240 * 1024, '\0');
  std::mt19937 gen(33);
  for (char& c : data) c = static_cast<char>(gen());
  std::ofstream(root / "rx" / "UPQRSA25.349", std::ios::binary) << data;
  std::ofstream(root / "rx" / ".rxsim-times") << "UPQRSA25.349 2397 90000 2397 91800\n";
  const fs::path local = root / "out" / "UPQRSA25.349";
  const fs::path part = root / "out" / ".UPQRSA25.349.tolvamir-part";

  // 40 KB a second: the download takes about six seconds.
  StartReceiver({"--transfer-rate", "40000"});
  ASSERT_TRUE(link->OpenCommPort(false));
  LoadAndDownload();
  TRcvrFilesWin& w = *RcvrFilesWin;
  std::error_code ec;
  ASSERT_TRUE(RunUntil([&] { return fs::file_size(part, ec) >= 48 * 1024 && !ec; }, 20000)) << Why();
  ASSERT_EQ(ZModemXferWin->Session().TaskState(), kZmTaskRunning);
  // Written under its own name, and locked: no watcher takes it meanwhile.
  EXPECT_FALSE(fs::exists(local));
  EXPECT_FALSE(plat::IsFileLockFree(part));

  testsupport::SignalGroup(rx, SIGKILL);  // the receiver and its sender
  ASSERT_TRUE(rx.WaitMs(testsupport::WideMs(2000)));
  ASSERT_TRUE(RunUntil([&] { return !link->IsPortOpen(); }, 3000)) << Why();
  // The files window closes with its reason: the port it needs is gone.
  ASSERT_TRUE(RunUntil([&] { return !w.isVisible() && !ZModemXferWin->isVisible(); }, 15000))
      << "state " << w.Sequence().State() << "\n" << Why();
  EXPECT_EQ(ZModemXferWin->Session().TaskState(), kZmTaskClosed);
  EXPECT_NE(side.failures.find("ZModem Transfer ERROR on file UPQRSA25.349: the comm link was closed under it."),
            std::string::npos)
      << Why();
  EXPECT_NE(w.Sequence().Table().selection[0], kFileDownloaded);
  EXPECT_FALSE(fs::exists(local));
  EXPECT_TRUE(plat::IsFileLockFree(part));
  const std::string partial = Slurp(part);
  ASSERT_FALSE(partial.empty());
  ASSERT_LT(partial.size(), data.size());
  EXPECT_EQ(partial, data.substr(0, partial.size()));

  // The receiver comes back; the operator reopens the port and downloads again.
  w.close();
  StartReceiver({});
  ASSERT_TRUE(link->OpenCommPort(false));
  LoadAndDownload();
  ASSERT_TRUE(RunUntil([&] { return w.Sequence().State() == 17 && w.Sequence().FilesLoaded() == 1; }, 30000))
      << "state " << w.Sequence().State() << "\n" << Why();
  EXPECT_EQ(Slurp(local), data) << Why();
  EXPECT_FALSE(fs::exists(part));
  EXPECT_EQ(ZModemXferWin->Session().ResumeOffset(), static_cast<std::int32_t>(partial.size()));
}

}  // namespace
