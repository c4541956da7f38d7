// The main window's link on real pseudo-terminals: a dangling ports/COMn opens nothing
// else, and a receiver that dies while the link is up is shown off-line and found again
// once it is back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QAction>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "common/Diagnost.h"
#include "common/ui/Alrt_win.h"
#include "common/ui/Dialogs.h"
#include "manager/Settings.h"
#include "support/Patience.h"
#include "manager/ui/Mainform.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Serial.h"

namespace fs = std::filesystem;

namespace {

struct DiagCapture : DiagSink {
  std::string text;
  void AddDiagText(const std::string& t) override { text += t; }
};

// Bytes the far end of a pty has received, without blocking.
std::string Received(int master) {
  std::string out;
  char buf[256];
  pollfd p{master, POLLIN, 0};
  while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

class LinkDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("linkdevice_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "Data");
    SetDiagSink(&diag);
  }
  void TearDown() override {
    main.reset();
    SetDiagSink(nullptr);
    DiagLog().Close();
    plat::SetFallbackComDevicePrefix("/nonexistent/test-has-no-serial-port/ttyS");
    std::error_code ec;
    if (!portLink.empty()) fs::remove(portLink, ec);
    fs::remove_all(dir);
    if (plat::testclock::Enabled()) plat::testclock::Disable();
  }
  // COM<portIndex+1> at 9600 8N1, RTS/CTS on (a pty reads its lines as on).
  TMainfrm& Start(int portIndex, bool autoDetect) {
    ResetSettings();
    SetJustInstalled(0);
    SetOutputPath((dir / "Data").string());
    SetCommPortParams(portIndex, 9600, 0, 8, 0);
    SetUseRtsCtsHandshake(1);
    SetAutoDtctRcvr(autoDetect ? 1 : 0);
    FreeSettingsLayout();
    EXPECT_TRUE(WriteFreshSettings(dir / "Tolvamir.INI"));
    FreeSettingsLayout();
    main = std::make_unique<TMainfrm>(std::vector<std::string>{(dir / "Tolvamir").string()}, dir);
    return *main;
  }
  bool Asked(const QString& caption) const {
    for (const auto& a : dialogs.asked())
      if (a.caption == caption) return true;
    return false;
  }
  // Runs the event loop in real time until done() or ms have passed.
  template <class F>
  bool PumpUntil(F done, int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::WideMs(ms));
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  fs::path dir;
  fs::path portLink;  // ports/COMn beside the test program, removed at the end
  DiagCapture diag;
  dlg::ScriptedService dialogs;
  std::unique_ptr<TMainfrm> main;
};

// A pty stands in for the machine's serial port. While ports/COM16 is missing, COM16 is
// that port and detection talks to it; once ports/COM16 is a dangling link, the open
// fails naming the link, and not one byte reaches the stand-in.
TEST_F(LinkDevice, DanglingPortsLinkOpensNothingElse) {
  plat::testclock::Enable();
  int master = -1;
  std::string slave;
  ASSERT_TRUE(plat::OpenPseudoTerminal(master, slave));
  fs::create_symlink(slave, dir / "ttyS15");
  plat::SetFallbackComDevicePrefix((dir / "ttyS").string());
  portLink = plat::ProgramDir() / "ports" / "COM16";
  std::error_code ec;
  fs::create_directories(portLink.parent_path());
  fs::remove(portLink, ec);

  {
    TMainfrm& m = Start(15, true);
    m.OnMainWinShow();
    EXPECT_TRUE(m.LinkState().portOpen);
    EXPECT_NE(Received(master).find("$PKLBQ"), std::string::npos);  // the stand-in is reached
    main.reset();
  }
  Received(master);

  fs::create_symlink(dir / "gone-adapter", portLink);
  diag.text.clear();
  TMainfrm& m = Start(15, true);
  m.OnMainWinShow();
  EXPECT_TRUE(Asked("ERROR: Comm Port Open Error"));
  EXPECT_NE(diag.text.find(portLink.string()), std::string::npos) << diag.text;
  EXPECT_FALSE(m.LinkState().portOpen);
  EXPECT_EQ(m.StatusPanel[0]->text(), "Disconnected");
  m.OnPollRcvrMenuItemClick();  // the menu's way of opening it again finds the same link
  EXPECT_FALSE(m.LinkState().portOpen);
  EXPECT_EQ(Received(master), "");
  ::close(master);
}

// The simulated receiver killed while the link is up: the duty cycle sees the device gone,
// closes the link and raises the alert within a second; the receiver started again on the
// same ports/COM15 and Poll Receiver Baud from the menu bring the link back on line.
TEST_F(LinkDevice, ReceiverKilledGoesOffLineAndPollReceiverBaudBringsItBack) {
  portLink = plat::ProgramDir() / "ports" / "COM15";
  std::error_code ec;
  fs::create_directories(portLink.parent_path());
  fs::remove(portLink, ec);
  auto startRxsim = [&](plat::ChildProcess& rx) {
    plat::SpawnRequest req;
    req.argv = {(plat::ProgramDir() / "rxsim").string(), "--link", portLink.string()};
    std::string error;
    ASSERT_TRUE(rx.Start(req, &error)) << error;
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(portLink); }, 5000));
  };
  plat::ChildProcess rx;
  startRxsim(rx);

  TMainfrm& m = Start(14, false);
  m.OnMainWinShow();
  ASSERT_TRUE(m.LinkState().portOpen);
  EXPECT_EQ(m.LinkState().rcvrType, 3);
  ASSERT_TRUE(PumpUntil([&] { return m.StatusPanel[1]->text() == "ON-line"; }, 2000));

  ::kill(rx.Pid(), SIGKILL);
  rx.WaitMs(2000);
  // Counted in the duty cycle's own turns (200 ms each), not in wall time: a busy machine
  // stretches the turns, not their number. This slot runs after the window's own.
  int ticks = 0, closedAtTick = -1;
  QObject counter;  // ends the count with this test body
  QObject::connect(m.DutyCycleTimer, &QTimer::timeout, &counter, [&] {
    ++ticks;
    if (closedAtTick < 0 && !m.LinkState().portOpen) closedAtTick = ticks;
  });
  ASSERT_TRUE(PumpUntil([&] { return closedAtTick > 0; }, 3000));
  EXPECT_LE(closedAtTick, 5) << "the link closed only at duty cycle " << closedAtTick;
  EXPECT_EQ(m.StatusPanel[0]->text(), "Disconnected");
  EXPECT_EQ(m.StatusPanel[1]->text(), "Off-line");
  EXPECT_EQ(m.StatusPanel[2]->text(), "Direct: UNKNOWN");  // the lost receiver is not shown
  EXPECT_EQ(m.SlotLevel(0), 3);
  ASSERT_NE(m.AlertWindow(0), nullptr);
  EXPECT_NE(diag.text.find("Comm port device lost"), std::string::npos);

  plat::ChildProcess again;
  startRxsim(again);
  // On a loaded machine the new receiver may still be starting when the operator first asks;
  // the operator then asks again.
  for (int i = 0; i < 5 && !m.LinkState().portOpen; ++i) {
    if (i > 0) PumpUntil([] { return false; }, 300);
    m.PollRcvrMenuItem->trigger();
  }
  EXPECT_TRUE(m.LinkState().portOpen);
  EXPECT_EQ(m.LinkState().rcvrType, 3);
  EXPECT_EQ(m.StatusPanel[0]->text(), "COM15:9600:N,8,1");
  EXPECT_TRUE(PumpUntil([&] { return m.StatusPanel[1]->text() == "ON-line"; }, 2000));
  EXPECT_TRUE(m.PacketTimer->isActive());
  main.reset();
  again.Kill(1000);
}

}  // namespace
