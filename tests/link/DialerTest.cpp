// The dialer's call against the simulated modem, with the simulated receiver behind it,
// on the manual clock: busy redials with their pauses, cancel in a pause, a connection at
// a forced speed carrying the receiver's replies, and the status queue's limit.
#include <gtest/gtest.h>

#include <algorithm>

#include "link/Dialer.h"
#include "link/ModemPort.h"
#include "link/Msg_send.h"

namespace {

class Dialer : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::testclock::Enable();
    rxsim::AddStandardModules(rx);
    state = std::make_shared<ScriptPort::State>();
    C_ModemListMgr::FillDefaultEntry(modemEntry);
    modemEntry.number = 1;
    phone.number = 1;
    phone.name = "North";
    phone.dialString = "5551234";
    phone.baud = 38400;
  }
  void TearDown() override { plat::testclock::Disable(); }
  void Start(modemsim::Config cfg) {
    modem = std::make_unique<modemsim::Modem>(cfg, &rx);
    port = std::make_unique<C_SerialPort>(0, ModemFactory(state, modem.get()));
    ASSERT_EQ(port->Open(phone.baud, 0, 8, 0, 1, 0), 1);
    sender = std::make_unique<C_RcvrMsgSender>(port.get());
    modems.SetLink(port.get(), sender.get());
    modems.SelectModem(modemEntry);
    call = std::make_unique<C_DialerCall>(modems, port.get(), sender.get(), modemEntry, phone, queue);
  }
  std::vector<std::int64_t> DialTimes() const {
    // The modem strings go out a byte at a time: the time of each "ATDT".
    std::string bytes;
    std::vector<std::int64_t> times, t;
    for (const auto& e : modem->Log())
      if (e.fromPc)
        for (char c : e.bytes) {
          bytes += c;
          times.push_back(e.ms);
        }
    for (std::size_t p = bytes.find("ATDT"); p != std::string::npos; p = bytes.find("ATDT", p + 1))
      t.push_back(times[p]);
    return t;
  }
  std::vector<std::string> Logged() {
    std::string last;
    std::vector<std::string> logged;
    queue.Take(last, logged);
    return logged;
  }

  rxsim::Receiver rx;
  std::shared_ptr<ScriptPort::State> state;
  std::unique_ptr<modemsim::Modem> modem;
  std::unique_ptr<C_SerialPort> port;
  std::unique_ptr<C_RcvrMsgSender> sender;
  C_ModemListMgr modems;
  ModemEntryRec modemEntry;
  PhoneEntryRec phone;
  C_DialStatusQueue queue;
  std::unique_ptr<C_DialerCall> call;
};

TEST_F(Dialer, BusyOnEveryAttemptRedialsWithThePausesThenFails) {
  modemEntry.maxRedials = 3;
  modemEntry.redialPause = 5;
  modemsim::Config cfg;
  cfg.results = {"BUSY"};
  Start(cfg);
  std::vector<std::string> all;  // more than the queue's 20: seen as posted
  queue.SetObserver([&](const std::string& t) { all.push_back(t); });
  call->Execute();
  EXPECT_TRUE(call->Finished());
  EXPECT_FALSE(call->Connected());
  EXPECT_EQ(modem->Dials(), 3);
  const auto t = DialTimes();
  ASSERT_EQ(t.size(), 3u);
  for (std::size_t i = 1; i < t.size(); ++i) {
    // BUSY after the 2 s dial delay, the hang-up string (7 pauses of 550 ms), the
    // 5 s pause, then initialisation again.
    EXPECT_GE(t[i] - t[i - 1], 2000 + 5000);
    EXPECT_LT(t[i] - t[i - 1], 2000 + 5000 + 7 * 550 + 12 * 550 + 2000);
  }
  EXPECT_EQ(std::count(all.begin(), all.end(), "  REMOTE PHONE LINE BUSY"), 3);
  EXPECT_EQ(std::count(all.begin(), all.end(), "  Call Attempt 3"), 1);
  EXPECT_EQ(std::count(all.begin(), all.end(), "  Call Attempt 4"), 0);
  EXPECT_EQ(std::count(all.begin(), all.end(), "  Redial Pause (1)"), 2);
}

TEST_F(Dialer, CancelDuringARedialPauseStopsAtOnce) {
  modemEntry.maxRedials = 5;
  modemEntry.redialPause = 10;
  modemsim::Config cfg;
  cfg.results = {"BUSY"};
  Start(cfg);
  std::int64_t cancelledAt = -1;
  queue.SetObserver([&](const std::string& t) {
    if (t == "  Redial Pause (8)" && cancelledAt < 0) {
      cancelledAt = plat::MonoMs();
      call->Cancel();
    }
  });
  call->Execute();
  ASSERT_GE(cancelledAt, 0);
  EXPECT_LE(plat::MonoMs() - cancelledAt, 100);
  EXPECT_EQ(modem->Dials(), 1);
  const auto logged = Logged();
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.back(), "DIALING TERMINATED ... Please Wait!");
}

TEST_F(Dialer, ForcedSpeedConnectHandsTheLineOverAtThatSpeed) {
  modemEntry.forceLinkSpeed = 1;
  modemsim::Config cfg;
  cfg.results = {"NO CARRIER", "CONNECT 9600"};
  Start(cfg);
  call->Execute();
  EXPECT_TRUE(call->Connected());
  EXPECT_EQ(modem->Dials(), 2);
  C_DialStatusQueue::Handover h;
  ASSERT_TRUE(queue.TakeHandover(h));
  EXPECT_EQ(h.speed, 9600);
  EXPECT_EQ(port->GetBaudRate(), 9600);
  const auto logged = Logged();
  EXPECT_NE(std::find(logged.begin(), logged.end(), "  CARRIER NOT DETECTED"), logged.end());
  EXPECT_NE(std::find(logged.begin(), logged.end(), "  CONNECT 9600"), logged.end());
  // The line now reaches the receiver behind the modem.
  EXPECT_TRUE(modem->OnlineData());
  sender->QueryRid();
  plat::SleepMs(100);
  std::string got;
  while (port->BytesAvailable() > 0) got += static_cast<char>(port->ReadByte());
  EXPECT_NE(got.find("$PKLBR,RID,RK"), std::string::npos) << got;
}

TEST_F(Dialer, ErrorResponseCancelsTheCall) {
  modemEntry.dialPrefix = "ATXERR";
  modemsim::Config cfg;
  Start(cfg);
  call->Execute();
  EXPECT_FALSE(call->Connected());
  const auto logged = Logged();
  EXPECT_NE(std::find(logged.begin(), logged.end(), "  Modem Provided Error Response"), logged.end());
  EXPECT_EQ(logged.back(), "DIALING TERMINATED ... Please Wait!");
  EXPECT_EQ(std::count(logged.begin(), logged.end(), "  Call Attempt 2"), 0);
}

TEST(DialStatusQueue, KeepsTheLastTwentyBetweenTwoTakes) {
  C_DialStatusQueue q;
  for (int i = 1; i <= 25; ++i) q.Post(i % 2 == 1, "m" + std::to_string(i));
  std::string last;
  std::vector<std::string> logged;
  ASSERT_TRUE(q.Take(last, logged));
  EXPECT_EQ(last, "m25");
  // Messages 6 to 25 were held; the odd ones are logged.
  ASSERT_EQ(logged.size(), 10u);
  EXPECT_EQ(logged.front(), "m7");
  EXPECT_EQ(logged.back(), "m25");
  EXPECT_FALSE(q.Take(last, logged));
}

}  // namespace
