// A download through the receiver files window of the program as it is made, against the
// simulated receiver on a ports/COMn pseudo-terminal: while it runs the main window knows it.
// The close box asks "Currently Logging Data" and No keeps the download going to its end;
// on a modem link the inactivity hang-up does not cut it.
#include <gtest/gtest.h>

#include <signal.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "common/ui/Alrt_win.h"
#include "common/Diagnost.h"
#include "common/ui/Dialogs.h"
#include "link/Linkctl.h"
#include "manager/Settings.h"
#include "manager/ui/Forms.h"
#include "manager/ui/Mainform.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "support/ChildGroup.h"
#include "support/Patience.h"
#include "support/TurnTimes.h"
#include "transfer/ui/Rcvrfils.h"
#include "transfer/ui/Xferforms.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct DiagCapture : DiagSink {
  std::string text;
  void AddDiagText(const std::string& t) override { text += t; }
};

class DownloadFlag : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDiagSink(&diag);
    dir = fs::temp_directory_path() / ("dlflag_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "Data");
    fs::create_directories(dir / "rx");
    // ctest runs the two tests at once and ports/ is the program's: a port each.
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    comIndex = test.rfind("DownloadOnALostPort", 0) == 0 ? 11 : 13;
    portLink = plat::ProgramDir() / "ports" / ("COM" + std::to_string(comIndex + 1));
    fs::create_directories(portLink.parent_path());
    std::error_code ec;
    fs::remove(portLink, ec);
  }
  void TearDown() override {
    if (Mainfrm) DestroyTolvamirForms();
    SetDiagSink(nullptr);
    testsupport::SignalGroup(rx, SIGKILL);
    rx.WaitMs(2000);
    std::error_code ec;
    fs::remove(portLink, ec);
    fs::remove_all(dir, ec);
    plat::testclock::ClearWall();
  }
  // Events in real time until done() or ms have passed.
  template <class F>
  bool PumpUntil(F done, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::WideMs(ms));
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // What the program told the operator, for a failure's message.
  std::string Told() const {
    std::string out = "diagnostics:\n" + diag.text + "alerts:";
    if (Mainfrm)
      for (int slot = 0; slot < 16; ++slot)
        if (TAlertWin* a = Mainfrm->AlertWindow(slot)) out += " [" + a->Lines().join(" ").toStdString() + "]";
    out += "\nasked:";
    for (const auto& a : dialogs.asked()) out += " [" + a.caption.toStdString() + ": " + a.text.toStdString() + "]";
    return out;
  }
  bool Asked(const QString& caption) const {
    for (const auto& a : dialogs.asked())
      if (a.caption == caption) return true;
    return false;
  }

  // The receiver with one U-file of random bytes, the program started on its port, and the
  // operator's Files command with the list loaded.
  void StartWithTheList() {
    data.assign(160 * 1024, '\0');
    std::mt19937 gen(47);
    for (char& c : data) c = static_cast<char>(gen());
    std::ofstream(dir / "rx" / "UPQRSA25.349", std::ios::binary) << data;
    std::ofstream(dir / "rx" / ".rxsim-times") << "UPQRSA25.349 2397 90000 2397 91800\n";

    plat::SpawnRequest r;
    // 40 KB a second: the download takes about four seconds.
    r.argv = {std::string(SUITE_BIN_DIR) + "/rxsim", "--baud", "115200", "--files", (dir / "rx").string(),
              "--link", portLink.string(), "--transfer-rate", "40000"};
    std::string err;
    ASSERT_TRUE(rx.Start(r, &err)) << err;
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(portLink); }, 10000));

    ResetSettings();
    SetJustInstalled(0);
    SetOutputPath((dir / "Data").string());
    SetCommPortParams(comIndex, 115200, 0, 8, 0);  // the settings file holds COM1..COM16
    testsupport::StretchTurnTime(115200);
    SetUseRtsCtsHandshake(0);
    SetUseDtrDsrHandshake(0);
    SetAutoDtctRcvr(0);
    SetAutoDecompress(0);
    SetEnablePostDldCmd(0);
    FreeSettingsLayout();
    ASSERT_TRUE(WriteFreshSettings(dir / "Tolvamir.INI"));
    FreeSettingsLayout();
    CreateTolvamirForms({(dir / "Tolvamir").string()}, dir);
    ShowTolvamirMainWindow();
    TMainfrm& m = *Mainfrm;
    // The settings as written (a refused file would fall back to COM1, a real port).
    ASSERT_TRUE(dialogs.asked().empty()) << dialogs.asked().front().caption.toStdString();
    ASSERT_TRUE(PumpUntil([&] { return m.LinkState().portOpen; }, 10000));
    ASSERT_EQ(m.LinkState().portIndex, comIndex);

    ASSERT_TRUE(m.RcvrFilesMenuItem->isEnabled());
    m.RcvrFilesMenuItem->trigger();
    ASSERT_NE(RcvrFilesWin, nullptr);
    TRcvrFilesWin& w = *RcvrFilesWin;
    ASSERT_TRUE(w.isVisible());
    ASSERT_TRUE(PumpUntil([&] { return w.Sequence().State() == 17 && w.Sequence().FilesLoaded() == 1; }, 30000))
        << "state " << w.Sequence().State() << " loaded " << w.Sequence().FilesLoaded();
  }

  std::string data;
  DiagCapture diag;
  int comIndex = 13;
  fs::path dir, portLink;
  dlg::ScriptedService dialogs;
  plat::ChildProcess rx;
};

TEST_F(DownloadFlag, CloseDuringADownloadAsksAndNoKeepsItAndTheModemIdleWaits) {
  StartWithTheList();
  if (HasFatalFailure()) return;
  TMainfrm& m = *Mainfrm;
  TRcvrFilesWin& w = *RcvrFilesWin;
  EXPECT_FALSE(m.ReceiverFileDownloadActive());
  w.SelectAllMenuItem->trigger();
  ASSERT_TRUE(w.DownloadBtn->isEnabled());
  w.DownloadBtn->click();
  ASSERT_TRUE(PumpUntil([&] { return w.Sequence().State() == 10; }, 10000));
  EXPECT_TRUE(m.ReceiverFileDownloadActive());

  // The link counts as a modem link with a one-minute idle hang-up; two minutes of the
  // wall clock pass during the download and the line stays.
  m.LinkControl().SetModemConnected(true);
  m.LinkControl().ArmIdleHangup(1);
  const std::time_t t0 = std::time(nullptr);
  plat::testclock::SetWall(t0);
  m.OnDutyCycleTimerTick();
  plat::testclock::SetWall(t0 + 120);
  m.OnDutyCycleTimerTick();
  EXPECT_FALSE(m.NoQuestion());  // no hang-up for inactivity
  plat::testclock::ClearWall();
  m.LinkControl().SetModemConnected(false);

  // The close box: the question, answered No, and the download goes on.
  dialogs.PushAnswer(dlg::Answer::No);
  m.close();
  ASSERT_TRUE(PumpUntil([&] { return Asked("Currently Logging Data"); }, 10000));
  EXPECT_TRUE(m.isVisible());
  EXPECT_FALSE(m.Closing());
  ASSERT_TRUE(PumpUntil([&] { return w.Sequence().State() == 17 && w.Sequence().FilesLoaded() == 1; }, 60000))
      << "state " << w.Sequence().State() << "\n" << Told();
  EXPECT_FALSE(m.ReceiverFileDownloadActive());
  EXPECT_EQ(w.Sequence().Table().selection[0], kFileDownloaded) << Told();
  const std::string got = Slurp(dir / "Data" / "UPQRSA25.349");
  EXPECT_TRUE(got == data) << got.size() << " bytes, not the receiver's " << data.size();
}

// The line lost while the list waits for the operator, the Download pressed before the
// window's next tick: the alert says the port is closed (not that the file cannot be
// opened), nothing is written, and the window closes.
TEST_F(DownloadFlag, DownloadOnALostPortSaysThePortIsClosed) {
  StartWithTheList();
  if (HasFatalFailure()) return;
  TMainfrm& m = *Mainfrm;
  QPointer<TRcvrFilesWin> w = RcvrFilesWin;
  w->SelectAllMenuItem->trigger();
  ASSERT_TRUE(w->DownloadBtn->isEnabled());
  w->StateTimer->stop();  // the click lands between two ticks
  testsupport::SignalGroup(rx, SIGKILL);
  rx.WaitMs(5000);
  ASSERT_TRUE(PumpUntil([&] { return !m.PortOpen(); }, 30000));
  if (w && w->isVisible()) {
    w->StateTimer->stop();
    w->DownloadBtn->click();
  }
  auto alerts = [&] {
    QStringList all;
    for (int slot = 0; slot < 16; ++slot)
      if (TAlertWin* a = m.AlertWindow(slot)) all << a->Lines().join(" ");
    return all.join(" | ");
  };
  EXPECT_TRUE(alerts().contains("The communication port is closed.")) << alerts().toStdString();
  EXPECT_FALSE(alerts().contains("cannot open transfer file")) << alerts().toStdString();
  EXPECT_TRUE(!w || !w->isVisible());
  EXPECT_FALSE(m.ReceiverFileDownloadActive());
  for (const auto& e : fs::directory_iterator(dir / "Data"))
    EXPECT_EQ(e.path().filename().string().find("UPQRSA25"), std::string::npos) << e.path();
}

}  // namespace
