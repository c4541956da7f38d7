// The firmware upload window end to end against the simulated receiver in-process (its
// ZModem side is lrzsz's rz): a good image with its CRC list reaches the receiver identical
// and is burnt; a CRC mismatch and an unreadable list stop at validation; an upload the
// receiver refuses (ZSKIP, or ZFIN before the data) ends as a failure with no burn offer.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <fstream>
#include <thread>

#include "common/Diagnost.h"
#include "common/ui/Dialogs.h"
#include "link/Linkctl.h"
#include "link/SimPort.h"
#include "manager/Settings.h"
#include "platform/Clock.h"
#include "sim/rxsim/Rxsim.h"
#include "sim/rxsim/RxsimSettings.h"
#include "transfer/Fwupld.h"
#include "transfer/ZmTestSupport.h"
#include "transfer/ui/Fwupldw.h"
#include "transfer/ui/Zmdmxfrw.h"

namespace fs = std::filesystem;

namespace {

// The main window's part: the link of the simulated receiver and what the window asked.
struct TestFwHost : FwUpldHost, ZmXferHost {
  C_LinkControl* link = nullptr;
  TZModemXferWin* xfer = nullptr;
  bool polling = true, closedMain = false, exitNoAsk = false, uploadActive = false;
  RcvrRequestTable* Requests() override { return &link->Requests(); }
  C_RcvrInMsgParser* Parser() override { return link->LinkParser(); }
  C_RcvrMsgSender* Sender() override { return link->LinkSender(); }
  C_SerialPort* Port() override { return link->LinkPort(); }
  int TurnTimeMs() override { return 100; }
  void StopPacketTimer() override { polling = false; }
  void StartPacketTimer() override { polling = true; }
  void SetFirmwareUploadActive(bool on) override { uploadActive = on; }
  void SetExitWithoutQuestion(bool on) override { exitNoAsk = on; }
  void CloseMainWindow() override { closedMain = true; }
  TZModemXferWin* XferWin() override { return xfer; }
  // The transfer window's handshake reads the same parser.
  void PollReplies() override { PollRcvrReplies(link->Requests()); }
  std::int64_t AckStamp() override { return link->LinkParser()->GetAckStamp(); }
  int FilBusy() override { return link->LinkParser()->GetFilBusy(); }
  std::int64_t FilStamp() override { return link->LinkParser()->GetFilStamp(); }
};

std::vector<std::uint8_t> Image(std::size_t n) {
  std::vector<std::uint8_t> d = zmtest::RandomBytes(n, 11);
  const char head[] = "V3.07";
  for (int i = 0; i < 5; ++i) d[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(~head[i]);
  return d;
}

std::string Hex(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X\n", v);
  return b;
}

class FirmwareRig {
 public:
  explicit FirmwareRig(const std::string& name) {
    ResetSettings();
    SetCommPortParams(0, 9600, 0, 8, 0);
    SetUseRtsCtsHandshake(1);
    SetUseDtrDsrHandshake(0);
    root = zmtest::ScratchDir(name);
    fs::create_directories(root / "fw");
    fs::create_directories(root / "rx");
    rxsim::Config c;
    c.filesDir = (root / "rx").string();
    rx = std::make_unique<rxsim::Receiver>(c);
    rxsim::AddStandardModules(*rx);
    state = std::make_shared<ScriptPort::State>();
    link = std::make_unique<C_LinkControl>(&linkHost, SimFactory(state, rx.get()));
    ok = link->OpenCommPort(false);
    host.link = link.get();
    host.xfer = &xfer;
    xfer.Session().SetHost(&host);
    win.SetHost(&host);
    SetFirmwarePath((root / "fw").string());
    ZmodemParmsRec z = GetZmodemParms();
    z.startupTimeout = 10;
    z.interFrameTimeout = 10;
    z.commandTimeout = 5;
    SetZmodemParms(z);
  }
  void Option(const std::string& option, const std::string& value) {
    for (const auto& m : rx->Modules()) m->OnOption(option, [&] { return value; });
  }
  // Events, the window's timer and the packet timer while the host polls, until done().
  bool RunUntil(const std::function<bool()>& done, int maxMs) {
    const std::int64_t until = plat::MonoMs() + testsupport::WideMs(maxMs);
    while (plat::MonoMs() < until) {
      if (done()) return true;
      QApplication::processEvents();
      if (host.polling && link->IsPacketTimerRunning()) link->OnPacketTimerTick();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  bool Asked(const std::string& caption) const {
    for (const auto& a : dialogs.asked())
      if (a.caption.toStdString() == caption) return true;
    return false;
  }
  bool SentFsh() const {
    for (const auto& l : rx->Lines())
      if (l.rfind("$PKLBS,FSH", 0) == 0) return true;
    return false;
  }

  bool ok = false;
  fs::path root;
  dlg::ScriptedService dialogs;
  std::unique_ptr<rxsim::Receiver> rx;
  LinkControlHost linkHost;
  std::shared_ptr<ScriptPort::State> state;
  std::unique_ptr<C_LinkControl> link;
  TestFwHost host;
  TZModemXferWin xfer;
  TFirmwareUpldWin win;
};

}  // namespace

namespace {
// The transfer's diagnostic lines, shown when an upload fails.
struct DiagCollector : DiagSink {
  std::string text;
  void AddDiagText(const std::string& t) override { text += t; }
  DiagCollector() {
    SetDiagSink(this);
    SetDiagVerboseFlags(nullptr, [] { return true; });
  }
  ~DiagCollector() override {
    SetDiagVerboseFlags(nullptr, nullptr);
    SetDiagSink(nullptr);
  }
};
}  // namespace

TEST(FirmwareUpld, GoodImageReachesTheReceiverIdenticalAndIsBurnt) {
  DiagCollector diag;
  FirmwareRig rig("fw-good");
  ASSERT_TRUE(rig.ok);
  const auto image = Image(40000);
  zmtest::WriteFile(rig.root / "fw" / "RKCODE.BIN", image);
  std::ofstream(rig.root / "fw" / "CRC32.DAT") << Hex(fwupld::Crc32Of(image.data(), image.size()));
  rig.win.show();
  ASSERT_TRUE(rig.RunUntil([&] { return rig.win.State() == 5 || rig.win.State() == 12; }, 8000))
      << rig.win.StatusText();
  ASSERT_EQ(rig.win.State(), 5) << rig.win.StatusText();
  EXPECT_EQ(rig.win.StatusText(), "Firmware Files Validated and Ready");
  EXPECT_EQ(rig.win.FileVersEdit->text().toStdString(), "3.07");
  EXPECT_EQ(rig.win.RcvrVersEdit->text().toStdString(), "2.10");
  EXPECT_TRUE(rig.win.UploadBtn->isEnabled());
  if (const char* shots = std::getenv("SUITE_SCREENSHOT_DIR")) rig.win.grab().save(QString(shots) + "/firmware-upload.png");

  rig.win.OnUploadBtnClick();  // the burn question is answered Yes (the script's default)
  ASSERT_TRUE(rig.RunUntil([&] { return rig.host.closedMain || rig.win.State() == 12 || rig.win.State() == 13; }, 60000))
      << rig.win.StatusText();
  EXPECT_TRUE(rig.host.closedMain) << rig.win.StatusText() << "\n" << diag.text;
  EXPECT_TRUE(rig.host.exitNoAsk);
  EXPECT_TRUE(zmtest::ReadFile(rig.root / "rx" / "rkcode.bin") == image);  // rz lower-cases the name
  EXPECT_TRUE(rig.Asked("Confirm Firmware Replacement"));
  EXPECT_TRUE(rig.Asked("New Firmware Loaded"));
  char fsh[40];
  std::snprintf(fsh, sizeof fsh, "$PKLBS,FSH,6,0,%08X", fwupld::Crc32Of(image.data(), image.size()));
  bool burnt = false;
  for (const auto& l : rig.rx->Lines()) burnt |= l.rfind(fsh, 0) == 0;
  EXPECT_TRUE(burnt);
}

// While the upload runs the window is disabled: the operator's close (its frame's button, or
// Alt+F4) is refused, and the link stays the transfer's (no packet polling under it); the
// upload goes on to its end.
TEST(FirmwareUpld, OperatorsCloseDuringTheUploadIsRefused) {
  FirmwareRig rig("fw-close-refused");
  ASSERT_TRUE(rig.ok);
  const auto image = Image(200000);
  zmtest::WriteFile(rig.root / "fw" / "RKCODE.BIN", image);
  std::ofstream(rig.root / "fw" / "CRC32.DAT") << Hex(fwupld::Crc32Of(image.data(), image.size()));
  rig.win.show();
  ASSERT_TRUE(rig.RunUntil([&] { return rig.win.State() == 5 || rig.win.State() == 12; }, 8000));
  ASSERT_EQ(rig.win.State(), 5) << rig.win.StatusText();
  rig.win.OnUploadBtnClick();
  ASSERT_TRUE(rig.RunUntil([&] { return rig.win.State() == 7; }, 8000)) << rig.win.StatusText();
  ASSERT_FALSE(rig.win.isEnabled());
  EXPECT_FALSE(rig.win.close());
  EXPECT_TRUE(rig.win.isVisible());
  EXPECT_FALSE(rig.host.polling) << "the packet polling came back under the transfer";
  EXPECT_TRUE(rig.host.uploadActive);
  EXPECT_TRUE(rig.RunUntil([&] { return rig.host.closedMain || rig.win.State() == 12 || rig.win.State() == 13; }, 60000))
      << rig.win.StatusText();
}

TEST(FirmwareUpld, BadCrcOrUnreadableListStopsAtValidation) {
  for (const char* list : {"mismatch", "no number"}) {
    SCOPED_TRACE(list);
    FirmwareRig rig(std::string("fw-bad-") + (list[0] == 'm' ? "crc" : "list"));
    ASSERT_TRUE(rig.ok);
    const auto image = Image(5000);
    zmtest::WriteFile(rig.root / "fw" / "RKCODE.BIN", image);
    std::ofstream(rig.root / "fw" / "CRC32.DAT")
        << (list[0] == 'm' ? Hex(fwupld::Crc32Of(image.data(), image.size()) + 1) : std::string("CRC32 list\n"));
    rig.win.show();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.win.State() == 12 || rig.win.State() == 5; }, 8000));
    EXPECT_EQ(rig.win.State(), 12);
    EXPECT_EQ(rig.win.StatusText(), "FAILED Firmware File Validation");
    EXPECT_TRUE(rig.Asked("Firmware Validation Error"));
    EXPECT_FALSE(rig.win.UploadBtn->isEnabled());
    EXPECT_TRUE(rig.win.BrowseButton->isEnabled());
  }
}

TEST(FirmwareUpld, RefusedUploadEndsAsAFailureWithoutBurnOffer) {
  for (const char* how : {"skip", "fin"}) {
    SCOPED_TRACE(how);
    FirmwareRig rig(std::string("fw-refused-") + how);
    ASSERT_TRUE(rig.ok);
    const auto image = Image(20000);
    zmtest::WriteFile(rig.root / "fw" / "RKCODE.BIN", image);
    std::ofstream(rig.root / "fw" / "CRC32.DAT") << Hex(fwupld::Crc32Of(image.data(), image.size()));
    rig.Option("--refuse-upload", how);
    rig.win.show();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.win.State() == 5; }, 8000)) << rig.win.StatusText();
    rig.dialogs.PushAnswer(dlg::Answer::No);  // keep the partial file: the notice follows
    rig.win.OnUploadBtnClick();
    ASSERT_TRUE(rig.RunUntil([&] { return !rig.win.isVisible() || rig.host.closedMain; }, 30000))
        << rig.win.StatusText() << " state " << rig.win.State() << " task " << rig.xfer.Session().TaskState()
        << " " << rig.xfer.Session().StatusText() << " asked " << [&] {
             std::string all;
             for (const auto& a : rig.dialogs.asked()) all += a.caption.toStdString() + "|";
             return all;
           }();
    EXPECT_EQ(rig.win.StatusText(), "Transfer Error: Aborted Upload");
    EXPECT_EQ(rig.xfer.Session().TaskState(), kZmTaskFailed);
    EXPECT_TRUE(rig.Asked("Residual File Data"));
    EXPECT_FALSE(rig.Asked("Confirm Firmware Replacement"));
    EXPECT_FALSE(rig.host.closedMain);
    EXPECT_FALSE(rig.SentFsh());
    EXPECT_FALSE(rig.host.uploadActive);
  }
}

namespace {

// The receiver records faster than once a second: Start Upload asks first, and No leaves the
// window ready; at 1 s the upload starts without the question.
TEST(FirmwareUpld, FastRecordingIntervalAsksBeforeTheUpload) {
  for (double interval : {0.5, 1.0}) {
    SCOPED_TRACE(interval);
    FirmwareRig rig(interval < 1.0 ? "fw-epoch-fast" : "fw-epoch-1s");
    ASSERT_TRUE(rig.ok);
    for (const auto& m : rig.rx->Modules())
      if (auto* s = dynamic_cast<rxsim::SettingsModule*>(m.get())) s->store.recordInterval = interval;
    const auto image = Image(3000);
    zmtest::WriteFile(rig.root / "fw" / "RKCODE.BIN", image);
    std::ofstream(rig.root / "fw" / "CRC32.DAT") << Hex(fwupld::Crc32Of(image.data(), image.size()));
    rig.win.show();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.win.State() == 5 && rig.win.RecordInterval() > 0; }, 8000))
        << rig.win.StatusText();
    EXPECT_DOUBLE_EQ(rig.win.RecordInterval(), interval);
    rig.dialogs.Clear();
    rig.dialogs.PushAnswer(dlg::Answer::No);
    rig.win.OnUploadBtnClick();
    if (interval < 1.0) {
      ASSERT_EQ(rig.dialogs.asked().size(), 1u);
      EXPECT_EQ(rig.dialogs.asked()[0].caption, "Upload Performance May Be Hindered");
      EXPECT_EQ(rig.dialogs.asked()[0].text.toStdString().rfind(
                    "The receiver epoch interval is less than 1.0 second.  Recording data\n at this rate", 0),
                0u);
      EXPECT_EQ(rig.win.State(), 5);
    } else {
      EXPECT_FALSE(rig.Asked("Upload Performance May Be Hindered"));
      EXPECT_EQ(rig.win.State(), 6);
      rig.win.OnCancelBtnClick();
    }
  }
}

}  // namespace
