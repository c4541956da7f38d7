// The request manager against the simulated receiver, on the manual clock.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "common/Diagnost.h"
#include "link/Rxmsgmgr.h"
#include "link/SimPort.h"
#include "manager/Settings.h"

namespace {

struct Alert {
  int slot, level, ms;
  std::string text;
};

struct TestHost : RcvrLinkHost {
  C_SerialPort* port = nullptr;
  C_RcvrMsgSender* sender = nullptr;
  C_RcvrInMsgParser* parser = nullptr;
  int type = 3;
  int turn = 100;
  std::vector<Alert> alerts;
  C_SerialPort* LinkPort() override { return port; }
  C_RcvrMsgSender* LinkSender() override { return sender; }
  C_RcvrInMsgParser* LinkParser() override { return parser; }
  int MainRcvrType() override { return type; }
  void SetMainRcvrType(int t) override { type = t; }
  int TurnTimeMs() override { return turn; }
  void ShowAlert(int slot, int level, int ms, const std::string& text) override {
    alerts.push_back({slot, level, ms, text});
  }
};

struct DiagCapture : DiagSink {
  std::string text;
  void AddDiagText(const std::string& t) override { text += t; }
};

struct RequestFixture : ::testing::Test {
  void SetUp() override {
    plat::testclock::Enable();
    ResetSettings();
    SetDiagSink(&diag);
    state = std::make_shared<ScriptPort::State>();
    port = std::make_unique<C_SerialPort>(0, SimFactory(state, &rx));
    ASSERT_EQ(port->Open(9600, 0, 8, 0, 1, 0), 1);
    sender = std::make_unique<C_RcvrMsgSender>(port.get());
    parser = std::make_unique<C_RcvrInMsgParser>(port.get(), sender.get());
    parser->SetTurnTimeMs(100);
    host.port = port.get();
    host.sender = sender.get();
    host.parser = parser.get();
    InitRequestTable(table, &host);
  }
  void TearDown() override {
    SetDiagSink(nullptr);
    plat::testclock::Disable();
  }
  // Poll steps 200 ms apart, as the packet timer runs them.
  void Run(int ms) {
    for (std::int64_t end = plat::MonoMs() + ms; plat::MonoMs() < end;) {
      PollRcvrReplies(table);
      plat::testclock::Advance(200);
    }
  }
  RcvrReplyHandler Recorder(int tag) {
    return [this, tag](RcvrMsgId id, int ok) { calls.push_back({tag, id, ok, RequestEnd(table)}); };
  }
  struct Call {
    int tag, id, ok;
    RcvrRequestEnd end = RcvrRequestEnd::None;
  };
  rxsim::Receiver rx;
  DiagCapture diag;
  std::shared_ptr<ScriptPort::State> state;
  std::unique_ptr<C_SerialPort> port;
  std::unique_ptr<C_RcvrMsgSender> sender;
  std::unique_ptr<C_RcvrInMsgParser> parser;
  TestHost host;
  RcvrRequestTable table;
  std::vector<Call> calls;
  int owner1 = 0, owner2 = 0;
};

TEST_F(RequestFixture, TwoWindowsShareOneQueryAndOneReply) {
  RequestRcvrData(table, &owner1, kMsgGis, Recorder(1), 1, 4);
  RequestRcvrData(table, &owner2, kMsgGis, Recorder(2), 1, 4);
  RequestRcvrData(table, &owner2, kMsgGis, Recorder(3), 1, 4);  // duplicate: ignored
  EXPECT_EQ(table.pendingCount, 2);
  EXPECT_EQ(rx.QueryCount("GIS"), 1);
  Run(1000);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].tag, 1);
  EXPECT_EQ(calls[1].tag, 2);
  EXPECT_EQ(calls[0].ok, 1);
  EXPECT_EQ(calls[0].id, kMsgGis);
  EXPECT_EQ(table.pendingCount, 0);
  EXPECT_EQ(rx.QueryCount("GIS"), 1);
}

TEST_F(RequestFixture, DecodedRecordIsCopiedOutByItsId) {
  RequestRcvrData(table, &owner1, kMsgRid, Recorder(1), 1, 4);
  Run(1000);
  ASSERT_EQ(calls.size(), 1u);
  RidReplyRec rid{};
  EXPECT_GT(CopyRcvrReply(table, kMsgRid, rid), 0);
  EXPECT_STREQ(rid.modelCode, "RK");
  ZdaReplyRec wrong{};
  EXPECT_EQ(CopyRcvrReply(table, kMsgRid, wrong), -1);  // not that id's record
  EXPECT_EQ(CopyRcvrReply(table, 7, rid), -1);
  host.parser = nullptr;
  EXPECT_EQ(CopyRcvrReply(table, kMsgRid, rid), -1);
}

TEST_F(RequestFixture, TimeOutGrowsWithPendingRequests) {
  for (int i = 0; i < 3; ++i) RequestRcvrData(table, &owner1, kMsgGis, Recorder(i), 0, 4, i + 1);
  RequestRcvrData(table, &owner1, kMsgGis, Recorder(4), 0, 4, 9);
  EXPECT_EQ(table.entries[3].timer.length, 500 + 30 + 100 + 900);
}

TEST_F(RequestFixture, NoRetriesFailsAtTheFirstTimeOutWithoutResend) {
  rx.SetSilent(true);
  RequestRcvrData(table, &owner1, kMsgGis, Recorder(1), 0, 0);
  Run(2000);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].ok, 0);
  EXPECT_EQ(calls[0].end, RcvrRequestEnd::GaveUp);
  EXPECT_EQ(rx.QueryCount("GIS"), 1);
  EXPECT_TRUE(host.alerts.empty());  // no report asked for
}

TEST_F(RequestFixture, DroppedRepliesAreReRequestedWithGrowingTimeOutThenFail) {
  rx.DropNext("GIS", 100);
  RequestRcvrData(table, &owner1, kMsgGis, Recorder(1), 1, 6);
  Run(15000);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].ok, 0);
  EXPECT_EQ(rx.QueryCount("GIS"), 7);
  std::regex line(R"(Packet re-request \((\d+) (\d+)\): \$PKLBR,GIS)");
  std::vector<std::pair<int, int>> seen;
  for (std::sregex_iterator it(diag.text.begin(), diag.text.end(), line), end; it != end; ++it)
    seen.push_back({std::stoi((*it)[1]), std::stoi((*it)[2])});
  // 500 + 30 character times + 1.5 x turn-around + 300 per pending request, plus 500 for
  // every 5 re-requests in the 10-second window.
  std::vector<std::pair<int, int>> want = {{1, 980}, {2, 980}, {3, 980}, {4, 980}, {5, 1480}, {6, 1480}};
  EXPECT_EQ(seen, want);
  ASSERT_EQ(host.alerts.size(), 1u);
  EXPECT_EQ(host.alerts[0].slot, 2);
  EXPECT_EQ(host.alerts[0].level, 2);
  EXPECT_EQ(host.alerts[0].ms, 3000);
  EXPECT_EQ(host.alerts[0].text, "6 attempts to obtain receiver data ($PKLBR,GIS)\r\n");
}

TEST_F(RequestFixture, KeepAlivesSkipReceiverTypeOne) {
  RequestRcvrData(table, &owner1, kMsgRid, Recorder(1), 0, 4);
  EXPECT_EQ(rx.QueryCount("ZDA"), 1);
  EXPECT_EQ(rx.QueryCount("PRT"), 1);
  Run(62000);
  RequestRcvrData(table, &owner1, kMsgRid, Recorder(1), 0, 4);
  EXPECT_EQ(rx.QueryCount("ZDA"), 2);
  EXPECT_EQ(rx.QueryCount("PRT"), 2);
  host.type = 1;
  Run(62000);
  RequestRcvrData(table, &owner1, kMsgRid, Recorder(1), 0, 4);
  EXPECT_EQ(rx.QueryCount("ZDA"), 2);
  EXPECT_EQ(rx.QueryCount("PRT"), 2);
}

TEST_F(RequestFixture, UnknownReceiverIsIdentifiedBeforeTheRequest) {
  RequestRcvrData(table, &owner1, kMsgGis, Recorder(1), 0, 4);  // first use
  Run(1000);
  host.type = 0;
  RequestRcvrData(table, &owner1, kMsgRid, Recorder(2), 0, 4);
  EXPECT_EQ(host.type, 3);
}

TEST_F(RequestFixture, FullTableFailsTheRequestAtOnce) {
  rx.SetSilent(true);
  for (int i = 0; i < RcvrRequestTable::kSlots; ++i)
    RequestRcvrData(table, &owner1, kMsgGis, nullptr, 0, 4, i);
  EXPECT_EQ(table.pendingCount, 300);
  RequestRcvrData(table, &owner2, kMsgGis, Recorder(7), 0, 4);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].tag, 7);
  EXPECT_EQ(calls[0].ok, 0);
  CancelOwnerRequests(table, &owner1);
  EXPECT_EQ(table.pendingCount, 0);
}

TEST_F(RequestFixture, CancelledRequestsAreNeverCalledBack) {
  RequestRcvrData(table, &owner1, kMsgGis, Recorder(1), 0, 4);
  RequestRcvrData(table, &owner1, kMsgRid, Recorder(2), 0, 4);
  RequestRcvrData(table, &owner2, kMsgRid, Recorder(3), 0, 4);
  CancelRequest(table, &owner1, kMsgRid);
  CancelOwnerRequests(table, &owner2);
  Run(1500);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].tag, 1);
}

TEST_F(RequestFixture, HandlerThatAsksAgainIsNotCalledTwiceInOneStep) {
  int count = 0;
  std::function<void(RcvrMsgId, int)> again = [&](RcvrMsgId id, int ok) {
    ++count;
    if (ok && count < 3) RequestRcvrData(table, &owner1, id, again, 0, 4);
  };
  RequestRcvrData(table, &owner1, kMsgRid, again, 0, 4);
  PollRcvrReplies(table);
  plat::testclock::Advance(200);
  PollRcvrReplies(table);
  EXPECT_LE(count, 2);
  Run(2000);
  EXPECT_EQ(count, 3);
}

TEST_F(RequestFixture, StallWatchDropsAStuckPacketStart) {
  rx.Inject("$PKLBR,GI", plat::MonoMs());
  rx.SetSilent(true);
  RequestRcvrData(table, &owner1, kMsgRid, Recorder(1), 0, 10);
  Run(1000);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(port->BytesAvailable(), 0);  // the stuck bytes are gone
  rx.SetSilent(false);
  Run(3000);  // the re-request now gets through
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].ok, 1);
}

}  // namespace

namespace {

template <class Rec>
std::function<bool(RcvrRequestTable&)> Copies(RcvrMsgId id, std::function<bool(const Rec&)> check) {
  return [id, check](RcvrRequestTable& t) {
    Rec r{};
    return CopyRcvrReply(t, id, r) > 0 && check(r);
  };
}

TEST_F(RequestFixture, SimulatedReceiverAnswersTheWindowsQueriesWithDecodableReplies) {
  struct Case {
    RcvrMsgId id;
    RcvrQueryParam param;
    std::function<bool(RcvrRequestTable&)> check;
  } cases[] = {
      {kMsgGis, {}, Copies<GisReplyRec>(kMsgGis, [](const auto& r) { return r.value24 == 8388608; })},
      {kMsgFrm, {}, Copies<FrmReplyRec>(kMsgFrm, [](const auto& r) { return r.value == 'N'; })},
      {kMsgSav, {}, Copies<SavReplyRec>(kMsgSav, [](const auto& r) { return r.value == 'Y'; })},
      {kMsgUts, {}, Copies<UtsReplyRec>(kMsgUts, [](const auto& r) { return r.value == 'N'; })},
      {kMsgLpc, {}, Copies<LpcReplyRec>(kMsgLpc, [](const auto& r) { return r.on == 0 && r.port15 == 'B'; })},
      {kMsgRtl, {}, Copies<RtlReplyRec>(kMsgRtl, [](const auto& r) { return r.value13 == 5; })},
      {kMsgPos, {}, Copies<PosReplyRec>(kMsgPos, [](const auto& r) { return r.sats == 8; })},
      {kMsgChs, {}, Copies<ChsReplyRec>(kMsgChs, [](const auto& r) { return r.satCount == 3 && r.prn[2] == 29; })},
      {kMsgRtcBpr, {}, Copies<RtcBprReplyRec>(kMsgRtcBpr, [](const auto& r) { return r.stationId == 100; })},
      {kMsgFif, 12, Copies<FifReplyRec>(kMsgFif, [](const auto& r) { return r.value2 == 12 && r.fileCount == 2 && r.session[1] == '1'; })},
      {kMsgEpcNet, {}, Copies<EpcNetReplyRec>(kMsgEpcNet, [](const auto& r) { return r.hasDns2 == 1; })},
  };
  for (const auto& c : cases) {
    calls.clear();
    RequestRcvrData(table, &owner1, c.id, Recorder(c.id), 0, 2, c.param);
    Run(2000);
    ASSERT_EQ(calls.size(), 1u) << c.id;
    EXPECT_EQ(calls[0].ok, 1) << c.id;
    EXPECT_TRUE(c.check(table)) << c.id;
  }
}

}  // namespace

namespace {

// The link going, or packet polling stopping or starting again (a transfer, a dial, a baud
// poll taking the line), ends every pending request at once, in slot order, each owner told
// which end it was; a handler that asks again from inside that news is not told twice, and a
// request made while no link is open fails at once (nothing would ever answer it or time it
// out). A reply's end is Received.
TEST_F(RequestFixture, EveryPendingRequestEndsAtOnceWhenTheLinkGoesOrPollingStops) {
  struct Row {
    const char* how;
    void (*end)(RcvrRequestTable&);
    RcvrRequestEnd told;
  } rows[] = {{"the link goes", FailAllRequests, RcvrRequestEnd::LinkClosed},
              {"polling stops", WithdrawAllRequests, RcvrRequestEnd::Withdrawn}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.how);
    calls.clear();
    rx.SetSilent(true);
    RequestRcvrData(table, &owner1, kMsgGis, Recorder(1), 1, 4);
    RequestRcvrData(table, &owner2, kMsgGis, Recorder(2), 1, 4);
    int again = 0;
    RequestRcvrData(table, &owner2, kMsgRid, [&](RcvrMsgId id, int ok) {
      calls.push_back({3, id, ok, RequestEnd(table)});
      RequestRcvrData(table, &owner2, id, [&](RcvrMsgId, int) { ++again; }, 1, 4);
    }, 1, 4);
    Run(400);
    ASSERT_TRUE(calls.empty());
    r.end(table);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].tag, 1);
    EXPECT_EQ(calls[1].tag, 2);
    EXPECT_EQ(calls[2].tag, 3);
    for (const Call& c : calls) {
      EXPECT_EQ(c.ok, 0);
      EXPECT_EQ(c.end, r.told);
    }
    EXPECT_EQ(calls[2].id, kMsgRid);
    EXPECT_EQ(again, 0);
    EXPECT_EQ(table.pendingCount, 0);
    EXPECT_EQ(RequestEnd(table), RcvrRequestEnd::None);
    EXPECT_TRUE(host.alerts.empty());  // not a receiver that failed to answer
    rx.SetSilent(false);
    Run(1000);
    EXPECT_EQ(calls.size(), 3u);  // nothing of those requests comes back later
  }

  RequestRcvrData(table, &owner1, kMsgGis, Recorder(5), 1, 4);
  Run(1000);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[3].ok, 1);
  EXPECT_EQ(calls[3].end, RcvrRequestEnd::Received);

  host.parser = nullptr;  // the link is closed
  RequestRcvrData(table, &owner1, kMsgPos, Recorder(4), 1, 4);
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[4].ok, 0);
  EXPECT_EQ(calls[4].end, RcvrRequestEnd::LinkClosed);
  EXPECT_EQ(table.pendingCount, 0);
}

}  // namespace

namespace {

// A reply that answers a withdrawn query is not the answer to a later request for the same
// message: the receiver's state may have changed in between (the later query was made after
// a setting went out). Each moment a withdrawal can fall: before the reply starts, while it
// arrives in pieces.
TEST_F(RequestFixture, AReplyToAWithdrawnQueryIsNotALaterRequestsReply) {
  const std::string stale = "$PKLBR,FRM,Y" + rxsim::StarChecksum("$PKLBR,FRM,Y") + "\r\n";
  for (std::size_t piece : {std::size_t{0}, std::size_t{5}, stale.size() - 1}) {
    SCOPED_TRACE(piece);
    calls.clear();
    std::vector<char> seen;
    auto copy = [&](RcvrMsgId id, int ok) {
      calls.push_back({2, id, ok, RequestEnd(table)});
      FrmReplyRec frm{};
      if (ok && CopyRcvrReply(table, kMsgFrm, frm) > 0) seen.push_back(frm.value);
    };
    rx.SetSilent(true);  // the first query's reply is sent by hand, in pieces
    RequestRcvrData(table, &owner1, kMsgFrm, Recorder(1), 0, 4);
    rx.SetSilent(false);
    if (piece) {
      rx.Inject(stale.substr(0, piece), plat::MonoMs());
      PollRcvrReplies(table);
    }
    ASSERT_TRUE(calls.empty());
    WithdrawAllRequests(table);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].end, RcvrRequestEnd::Withdrawn);
    rx.Inject(stale.substr(piece), plat::MonoMs());  // the rest is on the line already
    rx.SetReply("FRM", "$PKLBR,FRM,N");              // the later query finds a changed receiver
    RequestRcvrData(table, &owner2, kMsgFrm, copy, 0, 4);
    Run(3000);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].tag, 2);
    EXPECT_EQ(calls[1].end, RcvrRequestEnd::Received);
    EXPECT_EQ(seen, std::vector<char>{'N'})
        << "the later request was given the withdrawn query's reply";
  }
  // Withdrawn just after a re-request went out: its reply is owed too.
  calls.clear();
  rx.SetReply("FRM", "$PKLBR,FRM,Y");
  rx.DropNext("FRM", 1);
  const int before = rx.QueryCount("FRM");
  RequestRcvrData(table, &owner1, kMsgFrm, Recorder(1), 0, 4);
  for (int i = 0; i < 50 && rx.QueryCount("FRM") < before + 2; ++i) {
    plat::testclock::Advance(200);
    PollRcvrReplies(table);
  }
  ASSERT_EQ(rx.QueryCount("FRM"), before + 2);
  ASSERT_TRUE(calls.empty());
  WithdrawAllRequests(table);
  rx.SetReply("FRM", "$PKLBR,FRM,N");
  std::vector<char> seen;
  RequestRcvrData(
      table, &owner2, kMsgFrm,
      [&](RcvrMsgId, int ok) {
        FrmReplyRec frm{};
        if (ok && CopyRcvrReply(table, kMsgFrm, frm) > 0) seen.push_back(frm.value);
      },
      0, 4);
  Run(3000);
  EXPECT_EQ(seen, std::vector<char>{'N'}) << "the later request was given the re-request's reply";
  // A withdrawn query whose reply never comes costs the later request a retry, not its end.
  calls.clear();
  rx.SetSilent(true);
  RequestRcvrData(table, &owner1, kMsgFrm, Recorder(1), 0, 4);
  rx.SetSilent(false);
  WithdrawAllRequests(table);
  RequestRcvrData(table, &owner2, kMsgFrm, Recorder(2), 0, 4);
  Run(4000);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].end, RcvrRequestEnd::Received);
}

// Withdrawals at the other moments of a request's life: twice in a row, during a retry,
// just after its reply (from inside the handler of another request of the same reply),
// with the link going at the same moment; each request ends once, and the table takes
// requests again after.
TEST_F(RequestFixture, AWithdrawalAtAnyMomentEndsEachRequestOnce) {
  rx.DropNext("GIS", 1);
  RequestRcvrData(table, &owner1, kMsgGis, Recorder(1), 0, 4);
  RequestRcvrData(
      table, &owner2, kMsgRid,
      [&](RcvrMsgId id, int ok) {
        calls.push_back({2, id, ok, RequestEnd(table)});
        WithdrawAllRequests(table);  // the reply's handler takes the line
        FailAllRequests(table);
      },
      0, 4);
  Run(1200);  // GIS re-requested once, RID answered
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].tag, 2);
  EXPECT_EQ(calls[0].end, RcvrRequestEnd::Received);
  EXPECT_EQ(calls[1].tag, 1);
  EXPECT_EQ(calls[1].end, RcvrRequestEnd::Withdrawn);
  WithdrawAllRequests(table);
  WithdrawAllRequests(table);
  EXPECT_EQ(calls.size(), 2u);
  Run(3000);
  EXPECT_EQ(calls.size(), 2u);
  RequestRcvrData(table, &owner1, kMsgGis, Recorder(3), 0, 4);
  Run(1000);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].end, RcvrRequestEnd::Received);
}

// A window that closes while the table tells the others their end (its handler may show a
// box, and the operator closes another window meanwhile) cancels its requests: it is not
// called back after it went, whichever end it is.
TEST_F(RequestFixture, AWindowClosedWhileTheTableEndsItsRequestsIsNotCalledBack) {
  for (void (*end)(RcvrRequestTable&) : {WithdrawAllRequests, FailAllRequests}) {
    calls.clear();
    rx.SetSilent(true);
    RequestRcvrData(
        table, &owner1, kMsgRtl,
        [&](RcvrMsgId id, int ok) {
          calls.push_back({1, id, ok, RequestEnd(table)});
          CancelOwnerRequests(table, &owner2);  // the other window closes
        },
        1, 4);
    RequestRcvrData(table, &owner2, kMsgDfo, Recorder(2), 1, 4);
    RequestRcvrData(table, &owner2, kMsgRtl, Recorder(3), 1, 4);
    end(table);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].tag, 1);
    EXPECT_EQ(table.pendingCount, 0);
  }
}

// The port closes while its requests are being withdrawn (a handler closes it): the next
// link owes no reply to the old one's queries, so its first answer is taken.
TEST_F(RequestFixture, APortClosedDuringAWithdrawalLeavesTheNextLinkOwingNothing) {
  rx.SetSilent(true);
  RequestRcvrData(
      table, &owner1, kMsgRtl,
      [&](RcvrMsgId id, int ok) {
        calls.push_back({1, id, ok, RequestEnd(table)});
        FailAllRequests(table);  // the port closes
      },
      1, 4);
  WithdrawAllRequests(table);
  ASSERT_EQ(calls.size(), 1u);
  rx.SetSilent(false);
  const int before = rx.QueryCount("RTL");
  RequestRcvrData(table, &owner1, kMsgRtl, Recorder(2), 1, 4);
  Run(1000);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].end, RcvrRequestEnd::Received);
  EXPECT_EQ(rx.QueryCount("RTL"), before + 1)
      << "the first answer on the new link was taken for the old one's";
}

}  // namespace
