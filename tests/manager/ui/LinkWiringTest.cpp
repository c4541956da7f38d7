// The main window's link, end to end: first show opens the port and finds the receiver,
// the window's packet timer carries a request to its decoded reply, the Poll Receiver Baud
// menu asks before switching the receiver, and the close sequence shuts the link down.
// The simulated receiver runs in-process on the manual clock.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QTimer>
#include <filesystem>
#include <unistd.h>

#include "common/Diagnost.h"
#include "common/ui/Dialogs.h"
#include "manager/Mgrutil.h"
#include "manager/Settings.h"
#include "manager/ui/Mainform.h"
#include "manager/ui/Mainlink.h"
#include "link/SimPort.h"
#include "platform/Clock.h"

namespace fs = std::filesystem;

namespace {

class LinkWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::testclock::Enable();
    dir = fs::temp_directory_path() / ("linkwiring_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "Data");
    state = std::make_shared<ScriptPort::State>();
  }
  void TearDown() override {
    main.reset();
    DiagLog().Close();
    fs::remove_all(dir);
    plat::testclock::Disable();
  }
  // A settings file that loads, for COM1 at 9600 8N1 with RTS/CTS.
  TMainfrm& Start(bool autoDetect) {
    ResetSettings();
    SetJustInstalled(0);
    SetOutputPath((dir / "Data").string());
    SetCommPortParams(0, 9600, 0, 8, 0);
    SetUseRtsCtsHandshake(1);
    SetAutoDtctRcvr(autoDetect ? 1 : 0);
    FreeSettingsLayout();
    EXPECT_TRUE(WriteFreshSettings(dir / "Tolvamir.INI"));
    FreeSettingsLayout();
    main = std::make_unique<TMainfrm>(std::vector<std::string>{(dir / "Tolvamir").string()}, dir);
    main->UseCommPortFactory(SimFactory(state, &rx));
    return *main;
  }
  std::vector<dlg::Asked> AskedWithCaption(const QString& caption) const {
    std::vector<dlg::Asked> out;
    for (const auto& a : dialogs.asked())
      if (a.caption == caption) out.push_back(a);
    return out;
  }

  fs::path dir;
  dlg::ScriptedService dialogs;
  rxsim::Receiver rx;
  std::shared_ptr<ScriptPort::State> state;
  std::unique_ptr<TMainfrm> main;
};

TEST_F(LinkWiring, FirstShowFindsTheReceiverARequestGetsItsReplyAndCloseShutsTheLink) {
  rx.SetBaud(38400);  // not the configured speed: auto-detection switches it over
  TMainfrm& m = Start(true);
  m.OnMainWinShow();

  EXPECT_TRUE(AskedWithCaption("WARNING: BAUD Mismatch").empty());
  EXPECT_TRUE(AskedWithCaption("WARNING: Auto-Dectect Failed.").empty());
  EXPECT_EQ(rx.Baud(), 9600);
  EXPECT_EQ(state->baud, 9600);
  EXPECT_TRUE(m.LinkState().portOpen);
  EXPECT_EQ(m.LinkState().rcvrType, 3);
  EXPECT_EQ(m.LinkState().baud, 9600);
  EXPECT_TRUE(m.PacketTimer->isActive());
  EXPECT_EQ(m.PacketTimer->interval(), 200);
  EXPECT_EQ(m.SlotLevel(0), 1);  // all slots Normal once the port is open
  EXPECT_EQ(m.StatusPanel[0]->text(), "COM1:9600:N,8,1");
  for (int i = 0; i < 5; ++i) {
    plat::testclock::Advance(200);
    m.OnDutyCycleTimerTick();
  }
  EXPECT_EQ(m.StatusPanel[2]->text(), QString::fromStdString("Direct: " + GetRcvrModelName(3)));

  // A window's request, carried by the main window's packet timer.
  int owner = 0, calls = 0, ok = -1;
  RequestRcvrData(m.LinkControl().Requests(), &owner, kMsgRid,
                  [&](RcvrMsgId, int good) { ++calls, ok = good; }, 0, 4);
  for (int i = 0; i < 20 && calls == 0; ++i) {
    plat::testclock::Advance(200);
    m.OnPacketTimerTick();
  }
  ASSERT_EQ(calls, 1);
  EXPECT_EQ(ok, 1);
  RidReplyRec rid{};
  EXPECT_GE(CopyRcvrReply(m.LinkControl().Requests(), kMsgRid, rid), 0);
  EXPECT_EQ(std::string(rid.modelCode), "RK");

  // The close sequence: NMEA output off, polling stopped, the port closed.
  m.AllowCloseForTest();
  ASSERT_TRUE(m.OnMainClose());
  bool nmeaOff = false;
  for (const auto& l : rx.Lines()) nmeaOff |= l.rfind("$PKLBS,NME,MSG,A,OFF", 0) == 0;
  EXPECT_TRUE(nmeaOff);
  EXPECT_FALSE(m.PacketTimer->isActive());
  EXPECT_FALSE(m.LinkState().portOpen);
  EXPECT_EQ(m.LinkState().rcvrType, 0);
  EXPECT_EQ(m.LinkControl().LinkPort(), nullptr);
  EXPECT_EQ(m.SlotLevel(0), 0);
}

TEST_F(LinkWiring, PollReceiverBaudMenuAsksBeforeSwitchingTheReceiver) {
  TMainfrm& m = Start(false);
  m.OnMainWinShow();
  ASSERT_TRUE(m.LinkState().portOpen);
  EXPECT_EQ(m.LinkState().rcvrType, 3);
  // The lines read as they were at open, DSR included though only RTS/CTS is used: no
  // line-change alert.
  for (int i = 0; i < 5; ++i) {
    plat::testclock::Advance(200);
    m.OnDutyCycleTimerTick();
  }
  EXPECT_EQ(m.AlertWindow(0), nullptr);
  EXPECT_EQ(m.SlotLevel(0), 1);
  rx.SetBaud(38400);

  dialogs.PushAnswer(dlg::Answer::No);
  m.PollRcvrMenuItem->trigger();
  auto asked = AskedWithCaption("WARNING: BAUD Mismatch");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text,
            "Receiver detected but not at same interface speed as this computer.\n\nDo you wish "
            "to change receiver's BAUD to match?");
  EXPECT_EQ(rx.Baud(), 38400);
  EXPECT_EQ(state->baud, 9600);  // the PC side back at its configured speed
  EXPECT_TRUE(m.PacketTimer->isActive());

  dialogs.PushAnswer(dlg::Answer::Yes);
  m.PollRcvrMenuItem->trigger();
  EXPECT_EQ(AskedWithCaption("WARNING: BAUD Mismatch").size(), 2u);
  EXPECT_EQ(rx.Baud(), 9600);
  EXPECT_EQ(m.LinkState().rcvrType, 3);
  EXPECT_TRUE(m.PacketTimer->isActive());
}

TEST_F(LinkWiring, PortThatWillNotOpenIsReportedAndTheWindowRunsWithoutIt) {
  TMainfrm& m = Start(false);
  m.UseCommPortFactory([this](const std::string&) {
    return std::make_unique<C_CommPort>((dir / "no-such-port").string());
  });
  m.OnMainWinShow();
  auto asked = AskedWithCaption("ERROR: Comm Port Open Error");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "Unable to open specified comm port.");
  EXPECT_EQ(asked[0].icon, dlg::Icon::Error);
  EXPECT_FALSE(m.LinkState().portOpen);
  EXPECT_FALSE(m.PacketTimer->isActive());
  EXPECT_EQ(m.StatusPanel[0]->text(), "Disconnected");
  EXPECT_EQ(m.SlotLevel(0), 0);
}

}  // namespace
