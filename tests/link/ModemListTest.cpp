// The modem list and its file, the matchers, and initialisation and hang-up on a link.
#include <gtest/gtest.h>

#include <sstream>

#include "link/Modemmgr.h"
#include "link/Msg_send.h"
#include "link/SimPort.h"

namespace {

std::string TwoEntryFile(const std::string& eol) {
  C_ModemListMgr m;
  ModemEntryRec e;
  C_ModemListMgr::FillDefaultEntry(e);
  int err = 0;
  m.StoreEntry(e, err);
  e.name = "Second";
  e.forceLinkSpeed = 1;
  e.idleMinutes = -1;
  e.speed[6] = 115200;
  m.StoreEntry(e, err);
  m.SetLineEnd(eol);
  std::ostringstream out;
  m.WriteFile(out);
  return out.str();
}

TEST(ModemFile, RoundTripsByteIdenticallyWithLfAndCrLf) {
  for (const std::string eol : {"\n", "\r\n"}) {
    const std::string file = TwoEntryFile(eol);
    C_ModemListMgr m;
    std::istringstream in(file);
    int line = -5, error = -5;
    ASSERT_TRUE(m.ReadFile(in, line, error)) << line;
    EXPECT_EQ(line, 0);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(m.GetCount(), 2);
    ModemEntryRec e;
    ASSERT_TRUE(m.GetEntry(2, e));
    EXPECT_EQ(e.name, "Second");
    EXPECT_EQ(e.speed[6], 115200);
    EXPECT_EQ(e.idleMinutes, -1);
    EXPECT_EQ(e.hangupCmd, "@@@+++@@@ATH0^M");
    std::ostringstream out;
    m.WriteFile(out);
    EXPECT_EQ(out.str(), file);
  }
  // The written lines: the key columns of the format.
  const std::string f = TwoEntryFile("\n");
  EXPECT_EQ(f.substr(0, f.find('\n')), "0001 DEFAULT HAYS COMPATIBLE");
  EXPECT_NE(f.find("\n     Conection: 60,5,5,500,1,30\n"), std::string::npos);
  EXPECT_NE(f.find("\n     Delay chr: @,550\n"), std::string::npos);
  EXPECT_NE(f.find("\n     Old Res5:  9600,CONNECT 9600^M\n"), std::string::npos);
}

// Replaces line n (1-based) of the two-entry file.
std::string WithLine(int n, const std::string& text) {
  std::istringstream in(TwoEntryFile("\n"));
  std::string l, out;
  for (int i = 1; std::getline(in, l); ++i) out += (i == n ? text : l) + "\n";
  return out;
}

TEST(ModemFile, FaultsAreRefusedAtTheirLine) {
  struct Case { std::string file; int line; } cases[] = {
      {WithLine(24, "0003 Second"), 24},                     // numbers must run 1, 2
      {WithLine(2, "     Init Str1:AT"), 2},                 // the key's trailing blank missing
      {WithLine(2, "    Init Str1: AT"), 2},                 // the key at another column
      {WithLine(23, "     Old Res7:  14400,CONNECT^M"), 23}, // not one of the ten rates
      {WithLine(23, "     Old Res7:  9600"), 23},            // no comma
      {WithLine(7, "     Conection: 60,5,5"), 7},
      {WithLine(7, "     Conection: -1,5,5,500,1,30"), 7},
      {WithLine(8, "     Delay chr: @,-4"), 8},
      {WithLine(3, "abc"), 3},                               // shorter than 5 with its end
      {WithLine(3, "     Init Str2: " + std::string(80, 'x')), 3},  // longer than 90
      {TwoEntryFile("\n").substr(0, TwoEntryFile("\n").rfind("     Old Res7")), 46},
  };
  for (const Case& c : cases) {
    C_ModemListMgr m;
    std::istringstream in(c.file);
    int line = 0, error = 0;
    EXPECT_FALSE(m.ReadFile(in, line, error)) << c.line;
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(error, -1);
  }
  // Six numbers with any separators; DTR becomes 1, idle minutes below 1 become -1.
  C_ModemListMgr m;
  std::istringstream in(WithLine(7, "     Conection: 60;5;5;500;7;0"));
  int line = 0, error = 0;
  ASSERT_TRUE(m.ReadFile(in, line, error));
  ModemEntryRec e;
  m.GetEntry(1, e);
  EXPECT_EQ(e.hangupByDtr, 1);
  EXPECT_EQ(e.idleMinutes, -1);
  std::istringstream empty("");
  EXPECT_TRUE(m.ReadFile(empty, line, error));
  EXPECT_EQ(m.GetCount(), 0);
}

TEST(ModemList, StoreDeleteFindAndSortByName) {
  C_ModemListMgr m;
  ModemEntryRec e;
  C_ModemListMgr::FillDefaultEntry(e);
  int err = 0;
  e.name = "B";
  ASSERT_TRUE(m.StoreEntry(e, err));
  e.name = "A";
  ASSERT_TRUE(m.StoreEntry(e, err));
  e.number = 5;
  EXPECT_FALSE(m.StoreEntry(e, err));
  EXPECT_EQ(err, -1);
  m.SortByName();
  ModemEntryRec got;
  ASSERT_TRUE(m.GetEntry(1, got));
  EXPECT_EQ(got.name, "A");
  EXPECT_EQ(got.number, 1);
  EXPECT_TRUE(m.FindByName("B", got));
  EXPECT_FALSE(m.FindByName("b", got));
  EXPECT_TRUE(m.DeleteEntry(1));
  EXPECT_FALSE(m.DeleteEntry(2));
  ASSERT_TRUE(m.GetEntry(1, got));
  EXPECT_EQ(got.name, "B");
  EXPECT_EQ(got.number, 1);
}

class ModemLink : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::testclock::Enable();
    state = std::make_shared<ScriptPort::State>();
    port = std::make_unique<C_SerialPort>(0, ScriptFactory(state));
    ASSERT_EQ(port->Open(9600, 0, 8, 0, 1, 0), 1);
    sender = std::make_unique<C_RcvrMsgSender>(port.get());
    C_ModemListMgr::FillDefaultEntry(entry);
    mgr.SetLink(port.get(), sender.get());
  }
  void TearDown() override { plat::testclock::Disable(); }
  int Match(const std::string& bytes) {
    state->input += bytes;
    return mgr.MatchResponse();
  }
  std::shared_ptr<ScriptPort::State> state;
  std::unique_ptr<C_SerialPort> port;
  std::unique_ptr<C_RcvrMsgSender> sender;
  C_ModemListMgr mgr;
  ModemEntryRec entry;
};

TEST_F(ModemLink, MatchersFollowTheForceFlagAndRestartOnAMismatch) {
  entry.forceLinkSpeed = 1;
  mgr.SelectModem(entry);
  EXPECT_EQ(mgr.Matchers().size(), 13u);
  EXPECT_EQ(Match("CONNECT 9600\r"), 12);
  entry.forceLinkSpeed = 0;
  mgr.SelectModem(entry);
  EXPECT_EQ(mgr.Matchers().size(), 7u);
  EXPECT_EQ(Match("CONNECT 9600\r"), 7);
  EXPECT_EQ(port->BytesAvailable(), 6);  // the rest stays in the link
  port->FlushInput();
  mgr.ResetMatchers();
  EXPECT_EQ(Match("OOK\r"), 0);
  EXPECT_EQ(Match("BU"), 0);  // in pieces
  EXPECT_EQ(Match("SY\r"), 5);
  // "^m" is CR as "^M" is.
  entry.cmdCompleteResp = "OK^m";
  mgr.SelectModem(entry);
  EXPECT_EQ(mgr.Matchers()[0].text, "OK\r");
}

TEST_F(ModemLink, InitSendsBothStringsWithThePausesAndWaitsForOk) {
  mgr.SelectModem(entry);
  state->input.clear();
  const std::int64_t t0 = plat::MonoMs();
  EXPECT_FALSE(mgr.InitModem());  // no answer within 600 ms
  EXPECT_EQ(state->written, "AT ~&F1\rAT ~S111=20\rAT &D2&K0 V1 X1 S0=0 E0 Q0\r");
  // Seven delay characters at 550 ms each, then the 600 ms wait.
  EXPECT_GE(plat::MonoMs() - t0, 7 * 550 + 600);
}

TEST_F(ModemLink, HangUpQueriesDrpPulsesDtrAndSendsTheCommand) {
  mgr.SelectModem(entry);
  mgr.HangUp();
  EXPECT_EQ(state->written, "$PKLBQ,DRP\r\n+++ATH0\r");
  EXPECT_EQ(state->dtrDrops, 1);
  EXPECT_EQ(state->dtrRestores, 1);
  C_ModemListMgr none;
  none.SelectModem(entry);
  EXPECT_FALSE(none.InitModem());
  EXPECT_EQ(none.MatchResponse(), 0);
}

}  // namespace
