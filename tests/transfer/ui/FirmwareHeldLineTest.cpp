// A firmware upload whose line stands still or goes away, against the simulated receiver as a
// process of its own on a pseudo-terminal (its ZModem side is lrzsz's rz). The receiver is
// stopped mid-upload until the line holds; Cancel, clicked as the operator clicks it, is
// answered at once and the transfer ends cancelled within a second or two, not after the
// data time-out. The receiver killed mid-upload: the port is closed within two seconds and
// the upload fails.
#include <gtest/gtest.h>

#include <signal.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QMouseEvent>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "common/Diagnost.h"
#include "common/ui/Dialogs.h"
#include "link/Linkctl.h"
#include "manager/Settings.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "support/ChildGroup.h"
#include "support/Patience.h"
#include "support/TurnTimes.h"
#include "transfer/Fwupld.h"
#include "transfer/ZmTestSupport.h"
#include "transfer/ui/Fwupldw.h"
#include "transfer/ui/Zmdmxfrw.h"

namespace fs = std::filesystem;

namespace {

struct LineFwHost : FwUpldHost, ZmXferHost {
  C_LinkControl* link = nullptr;
  TZModemXferWin* xfer = nullptr;
  bool polling = true, closedMain = false;
  RcvrRequestTable* Requests() override { return &link->Requests(); }
  C_RcvrInMsgParser* Parser() override { return link->LinkParser(); }
  C_RcvrMsgSender* Sender() override { return link->LinkSender(); }
  C_SerialPort* Port() override { return link->LinkPort(); }
  int TurnTimeMs() override { return testsupport::WideMs(300); }
  void StopPacketTimer() override { polling = false; }
  void StartPacketTimer() override { polling = true; }
  void SetFirmwareUploadActive(bool) override {}
  void SetExitWithoutQuestion(bool) override {}
  void CloseMainWindow() override { closedMain = true; }
  TZModemXferWin* XferWin() override { return xfer; }
  void PollReplies() override { PollRcvrReplies(link->Requests()); }
  std::int64_t AckStamp() override { return link->LinkParser()->GetAckStamp(); }
  int FilBusy() override { return link->LinkParser()->GetFilBusy(); }
  std::int64_t FilStamp() override { return link->LinkParser()->GetFilStamp(); }
};

struct DiagText : DiagSink {
  std::string text;
  void AddDiagText(const std::string& t) override { text += t; }
  DiagText() { SetDiagSink(this); }
  ~DiagText() override { SetDiagSink(nullptr); }
};

// A press and release of the left button at the middle of the widget, as the window system
// delivers them.
void Click(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  const QPointF global = w->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

std::string Hex(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X\n", v);
  return b;
}

class FirmwareHeldLine : public ::testing::Test {
 protected:
  void SetUp() override {
    root = zmtest::ScratchDir("fw-held-line");
    fs::create_directories(root / "fw");
    fs::create_directories(root / "rx");
    ResetSettings();
    SetCommPortParams(0, 115200, 0, 8, 0);
    testsupport::StretchTurnTime(115200);
    SetUseRtsCtsHandshake(0);
    SetUseDtrDsrHandshake(0);
    SetFirmwarePath((root / "fw").string());
    ZmodemParmsRec z = GetZmodemParms();
    // Far beyond the bounds below, and stretched with the patience as they are.
    z.startupTimeout = static_cast<int>(testsupport::WideSeconds(30));
    z.interFrameTimeout = static_cast<int>(testsupport::WideSeconds(30));
    z.commandTimeout = 10;
    SetZmodemParms(z);
    // 200 KB: about twenty seconds on the line.
    image = zmtest::RandomBytes(200000, 17);
    const char head[] = "V3.07";
    for (int i = 0; i < 5; ++i) image[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(~head[i]);
    zmtest::WriteFile(root / "fw" / "RKCODE.BIN", image);
    std::ofstream(root / "fw" / "CRC32.DAT") << Hex(fwupld::Crc32Of(image.data(), image.size()));

    plat::SpawnRequest r;
    r.argv = {std::string(SUITE_BIN_DIR) + "/rxsim", "--baud", "115200", "--files", (root / "rx").string(),
              "--link", (root / "COM1").string(), "--networking", "on"};
    std::string err;
    ASSERT_TRUE(rx.Start(r, &err)) << err;
    for (int i = 0; i < testsupport::WideTries(500) && !fs::exists(root / "COM1"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(root / "COM1"));
    const std::string com1 = (root / "COM1").string();
    link = std::make_unique<C_LinkControl>(&linkHost, [com1](const std::string&) {
      return std::make_unique<C_CommPort>(com1);
    });
    ASSERT_TRUE(link->OpenCommPort(false));
    host.link = link.get();
    host.xfer = &xfer;
    xfer.Session().SetHost(&host);
    win.SetHost(&host);
  }
  void TearDown() override {
    // The windows go before the link they use (the members' order), the receiver first.
    testsupport::SignalGroup(rx, SIGCONT);
    testsupport::SignalGroup(rx, SIGKILL);
    rx.WaitMs(2000);
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Events, the packet timer while the window lets it poll, and the link's duty cycle.
  bool RunUntil(const std::function<bool()>& done, int maxMs) {
    const std::int64_t until = plat::MonoMs() + maxMs;
    std::int64_t nextDuty = 0;
    while (plat::MonoMs() < until) {
      if (done()) return true;
      QApplication::processEvents();
      if (host.polling && link->IsPacketTimerRunning()) link->OnPacketTimerTick();
      if (plat::MonoMs() >= nextDuty) {
        link->OnDutyCycleTimerTick();
        nextDuty = plat::MonoMs() + 200;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  // Validated, started, and a good part of the image on the receiver.
  void UploadUnderWay() {
    win.show();
    ASSERT_TRUE(RunUntil([&] { return win.State() == 5 || win.State() == 12; }, testsupport::WideMs(10000)))
        << win.StatusText();
    ASSERT_EQ(win.State(), 5) << win.StatusText();
    win.OnUploadBtnClick();
    ASSERT_TRUE(RunUntil([&] { return Received() >= 40000; }, testsupport::WideMs(20000)))
        << xfer.Session().StatusText() << "\n" << diag.text;
    ASSERT_EQ(xfer.Session().TaskState(), kZmTaskRunning);
  }
  std::uintmax_t Received() const {
    std::error_code ec;
    std::uintmax_t n = 0;
    for (const auto& e : fs::directory_iterator(root / "rx", ec))
      if (e.path().filename().string().find("rkcode") != std::string::npos) n = std::max(n, e.file_size(ec));
    return n;
  }

  fs::path root;
  std::vector<std::uint8_t> image;
  DiagText diag;
  dlg::ScriptedService dialogs;
  plat::ChildProcess rx;
  LinkControlHost linkHost;
  std::unique_ptr<C_LinkControl> link;
  LineFwHost host;
  TZModemXferWin xfer;
  TFirmwareUpldWin win;
};

// The answers' limits are a quiet machine's figures, stretched on a loaded one but never near
// the line's data time-out (30 s or more) that a wait blocked on the held line would take.
int AtOnceMs(int quietMs) { return std::min(testsupport::WideMs(quietMs), 15000); }

TEST_F(FirmwareHeldLine, CancelOnAHeldUploadIsAnsweredAtOnce) {
  UploadUnderWay();
  testsupport::SignalGroup(rx, SIGSTOP);  // the receiver and its rz stop reading
  // Held once the engine's raw count stands still (the terminal's buffer has filled).
  std::string last;
  std::int64_t still = plat::MonoMs();
  ASSERT_TRUE(RunUntil(
      [&] {
        const std::string now = xfer.Session().Display().rawCount;
        if (now != last) last = now, still = plat::MonoMs();
        return plat::MonoMs() - still >= 1500;
      },
      testsupport::WideMs(30000)));
  ASSERT_EQ(xfer.Session().TaskState(), kZmTaskRunning);

  const std::int64_t t0 = plat::MonoMs();
  Click(xfer.CancelBtn);
  const std::int64_t clickTook = plat::MonoMs() - t0;
  EXPECT_LT(clickTook, AtOnceMs(1000)) << "the click waited for the worker";
  // Each wait below is bounded by its figure; a wait the window blocked shows in the time.
  EXPECT_TRUE(RunUntil([&] { return !xfer.CancelBtn->isEnabled() && xfer.StatusSLabel->text() == "Canceling, clearing comms"; },
                       AtOnceMs(1000)));
  EXPECT_LT(plat::MonoMs() - t0, AtOnceMs(1000)) << "the window showed the cancel late";
  EXPECT_TRUE(RunUntil([&] { return diag.text.find("ZModem Transfer Canceld by operator on file") != std::string::npos; },
                       AtOnceMs(2000)))
      << diag.text;
  EXPECT_LT(plat::MonoMs() - t0, AtOnceMs(2000)) << "the verdict came late";
  EXPECT_TRUE(RunUntil([&] { return xfer.Session().TaskState() == kZmTaskCancelled; }, testsupport::WideMs(3000)))
      << xfer.Session().StatusText() << " after " << plat::MonoMs() - t0 << " ms";
  EXPECT_FALSE(xfer.Session().WorkerRunning());
  testsupport::SignalGroup(rx, SIGCONT);
}

TEST_F(FirmwareHeldLine, LineCutDuringAnUploadClosesThePortAtOnce) {
  UploadUnderWay();
  const std::int64_t t0 = plat::MonoMs();
  testsupport::SignalGroup(rx, SIGKILL);  // the receiver and its rz
  ASSERT_TRUE(rx.WaitMs(testsupport::WideMs(2000)));
  EXPECT_TRUE(RunUntil([&] { return !link->IsPortOpen(); }, AtOnceMs(2000))) << diag.text;
  EXPECT_LT(plat::MonoMs() - t0, AtOnceMs(2000)) << "the port was closed late";
  EXPECT_TRUE(RunUntil([&] { return xfer.Session().TaskState() != kZmTaskRunning; }, testsupport::WideMs(3000)));
  EXPECT_NE(xfer.Session().TaskState(), kZmTaskCompleted);
  EXPECT_FALSE(xfer.Session().WorkerRunning());
}

}  // namespace
