// The communication port session against the simulated receiver: the sentence forms on the
// wire (byte-exact, one per tick), the speed question and the reopening of the PC port after
// the SPD of its own port, the modem initialisation wait, and the read-back.
#include <gtest/gtest.h>

#include "CommFixture.h"
#include "receiver/Setcomm.h"

namespace {

using Lines = std::vector<std::string>;

struct CommView : RecordingView, CommSettingsView {
  std::vector<std::string> infos;
  void InfoBox(const std::string& t, const std::string&) override { infos.push_back(t); }
};

// A read session on the simulated receiver.
struct CommRig : CommLink {
  explicit CommRig(const std::string& model = "RK") : CommLink(model) {
    s.SetView(&view);
    s.SetCommView(&view);
  }
  bool Read() {
    s.Start();
    sim.Run(s, 3000);
    return s.phase() == C_SettingsSession::kEditing;
  }
  CommView view;
  C_CommSession s;
};

long PortBaud() {
  std::int32_t port = 0, baud = 0, parity = 0, bits = 0, stop = 0;
  GetCommPortParams(&port, &baud, &parity, &bits, &stop);
  return baud;
}

TEST(CommSession, ReadsThePortSpeedsAndTheModem) {
  CommRig r;
  r.sim.rx->config().portSpeeds[1] = 9;
  rxsim::CommPortStore& st = r.comm->store;
  st.modemOn = true;
  st.modemState = "READY";
  st.modemTypeIndex = 4;
  st.modemPort = 'C';
  st.modemSpeed = 7;
  std::size_t mark = r.sim.Mark();
  r.s.Start();
  ASSERT_GT(r.sim.Mark(), mark);
  EXPECT_EQ(r.sim.rx->Lines()[mark], "$PKLBQ,PRT");  // the port letter is not known yet
  r.sim.Run(r.s, 3000);
  ASSERT_EQ(r.s.phase(), C_SettingsSession::kEditing);
  EXPECT_EQ(C_CommSession::PcPortLetter(), 'A');
  const CommSettingsRec& c = r.s.current;
  EXPECT_EQ(c.portSpeed, (std::array<int, 4>{5, 9, 5, 5}));
  EXPECT_EQ(c.modemType, 5);
  EXPECT_EQ(c.modemStatus, "READY");
  EXPECT_EQ(c.modemPort, 'C');
  EXPECT_EQ(c.modemSpeed, 7);
  EXPECT_EQ(c.init, "ATZ");
  EXPECT_EQ(c.config, "AT&F");
  EXPECT_EQ(c.dataEscape, "+++");
  EXPECT_EQ(c.commandEscape, "ATO");
  EXPECT_EQ(c.hang, "ATH0");
  EXPECT_EQ(c.endOfLine, "CRLF");

  // A modem reported "OFF" is disabled whatever its type.
  st.modemState = "OFF";
  const int prt = r.sim.rx->QueryCount("PRT");
  r.s.Start();
  EXPECT_EQ(r.sim.rx->QueryCount("PRT"), prt);  // known now: not asked again
  r.sim.Run(r.s, 3000);
  ASSERT_EQ(r.s.phase(), C_SettingsSession::kEditing);
  EXPECT_EQ(r.s.current.modemType, 0);
}

TEST(CommSession, SentenceFormsOnePerTickAndHeldByTheReceiver) {
  struct Case {
    const char* name;
    std::array<int, 4> speeds;
    int type;
    char port;
    const char* init;
    const char* commandEscape;
    Lines wire;
  };
  const Case cases[] = {
      {"disabled: short form",
       {5, 6, 7, 8},
       0,
       'B',
       "ATZ",
       "ATO",
       {"$PKLBS,SPD,A,5*59", "$PKLBS,SPD,B,6*59", "$PKLBS,SPD,C,7*59", "$PKLBS,SPD,D,8*51",
        "$PKLBS,MDM,OFF,B,0*3F"}},
      {"known modem: long form, the speed of its port",
       {5, 6, 7, 8},
       1,
       'C',
       "ATZ",
       "ATO",
       {"$PKLBS,SPD,A,5*59", "$PKLBS,SPD,B,6*59", "$PKLBS,SPD,C,7*59", "$PKLBS,SPD,D,8*51",
        "$PKLBS,MDM,ON,C,0,7,CFG,ATZ,MOD,AT&F,NAM,US_ROBOTIC,D2C,+++,C2D,ATO,EOL,CRLF,HUP,ATH0*0C"}},
      {"user defined without command escape: ends after D2C",
       {5, 6, 7, 8},
       5,
       'D',
       "AT&F1E0",
       "",
       {"$PKLBS,SPD,A,5*59", "$PKLBS,SPD,B,6*59", "$PKLBS,SPD,C,7*59", "$PKLBS,SPD,D,8*51",
        "$PKLBS,MDM,ON,D,4,8,CFG,AT&F1E0,MOD,AT&F,NAM,USER_DEF,D2C,+++*72"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CommRig r;
    ASSERT_TRUE(r.Read());
    r.s.current.portSpeed = k.speeds;
    r.s.current.modemType = k.type;
    r.s.current.modemPort = k.port;
    r.s.current.init = k.init;
    r.s.current.commandEscape = k.commandEscape;
    const std::size_t mark = r.sim.Mark();
    ASSERT_TRUE(r.s.Send());
    r.sim.Run(r.s, 200);  // step 0: the port letter is known, nothing to ask
    EXPECT_TRUE(r.sim.SettingsSince(mark).empty());
    for (std::size_t n = 1; n <= k.wire.size(); ++n) {
      r.sim.Run(r.s, 200);
      EXPECT_EQ(r.sim.SettingsSince(mark), Lines(k.wire.begin(), k.wire.begin() + n));
    }
    r.sim.Run(r.s, 3000);
    ASSERT_EQ(r.s.phase(), C_SettingsSession::kEditing);
    EXPECT_TRUE(r.view.warnings.empty());
    EXPECT_TRUE(r.view.errors.empty());
    EXPECT_EQ(r.sim.rx->config().portSpeeds[3], 8);
    EXPECT_EQ(r.s.current.portSpeed, k.speeds);
    EXPECT_EQ(r.s.current.modemType, k.type);
    EXPECT_EQ(r.comm->store.modemOn, k.type != 0);
    EXPECT_EQ(r.comm->store.modemPort, k.port);
    EXPECT_EQ(r.comm->store.modemInit, k.init);
    EXPECT_EQ(r.s.current.commandEscape, k.commandEscape);
  }
}

TEST(CommSession, AChangedValueGivesTheMismatchWarning) {
  CommRig r;
  ASSERT_TRUE(r.Read());
  r.comm->afterApply = [](rxsim::CommPortStore& st) { st.modemPort = 'D'; };
  r.s.current.modemType = 2;
  r.s.current.modemPort = 'B';
  ASSERT_TRUE(r.s.Send());
  r.sim.Run(r.s, 5000);
  ASSERT_EQ(r.s.phase(), C_SettingsSession::kEditing);
  EXPECT_EQ(r.view.warnings, Lines{C_SettingsSession::kMismatchText});
  EXPECT_EQ(r.s.current.modemPort, 'D');  // the dialog shows what the receiver holds
}

// The speed of the PC's own port: on Yes the SPD goes out at the old speed, the PC port is
// reopened at the new one before the next sentence, and the link works at the new speed.
TEST(CommSession, YesToTheAdjustQuestionReopensThePcPortAfterItsOwnSpd) {
  struct Case {
    char pcPort;
    Lines wire;
  };
  const Case cases[] = {
      {'A',
       {"$PKLBS,SPD,A,7*5B", "$PKLBS,SPD,B,5*5A", "$PKLBS,SPD,C,5*5B", "$PKLBS,SPD,D,5*5C",
        "$PKLBS,MDM,OFF,B,0*3F"}},
      {'C',
       {"$PKLBS,SPD,A,5*59", "$PKLBS,SPD,B,5*5A", "$PKLBS,SPD,C,7*59", "$PKLBS,SPD,D,5*5C",
        "$PKLBS,MDM,OFF,B,0*3F"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.pcPort);
    CommRig r;
    r.sim.rx->config().portLetter = k.pcPort;
    ASSERT_TRUE(r.Read());
    ASSERT_EQ(C_CommSession::PcPortLetter(), k.pcPort);
    const std::size_t own = static_cast<std::size_t>(k.pcPort - 'A');
    r.s.current.portSpeed[own] = 7;  // 38400
    const std::size_t mark = r.sim.Mark();
    ASSERT_TRUE(r.s.Send());
    EXPECT_EQ(r.view.questions, Lines{C_CommSession::kAdjustQuestion});
    EXPECT_EQ(PortBaud(), 38400);  // stored at once
    r.sim.Run(r.s, 200);
    for (std::size_t n = 1; n <= k.wire.size(); ++n) {
      // Each sentence reached the receiver whole: the own SPD at the old speed, the ones
      // after it at the new speed, with the PC port reopened in between.
      EXPECT_EQ(r.sim.state->baud, n <= own + 1 ? 9600 : 38400) << n;
      r.sim.Run(r.s, 200);
      EXPECT_EQ(r.sim.SettingsSince(mark), Lines(k.wire.begin(), k.wire.begin() + n));
      EXPECT_EQ(r.host.reopened, n >= own + 1 ? 1 : 0) << n;
    }
    r.sim.Run(r.s, 3000);
    ASSERT_EQ(r.s.phase(), C_SettingsSession::kEditing);
    EXPECT_EQ(r.sim.rx->Baud(), 38400);
    EXPECT_EQ(r.host.reopened, 1);
    EXPECT_TRUE(r.view.warnings.empty());
    EXPECT_TRUE(r.view.errors.empty());
    EXPECT_EQ(r.s.current.portSpeed[own], 7);
    EXPECT_EQ(C_CommSession::PcPortLetter(), k.pcPort);  // learnt again on the new link
  }
}

TEST(CommSession, NoKeepsThePcPortAndAModemLinkAsksFirst) {
  {
    CommRig r;
    ASSERT_TRUE(r.Read());
    r.s.current.portSpeed[0] = 7;
    r.view.answerYes = false;
    ASSERT_TRUE(r.s.Send());  // "No" sends anyway
    r.sim.Run(r.s, 400);
    EXPECT_EQ(r.sim.rx->SettingCount("SPD"), 1);
    EXPECT_FALSE(r.s.adjustPcSpeed);
    EXPECT_EQ(PortBaud(), 9600);
    EXPECT_EQ(r.host.reopened, 0);
  }
  {
    CommRig r;
    ASSERT_TRUE(r.Read());
    r.sim.link->SetModemConnected(true);
    r.s.current.portSpeed[0] = 7;
    r.view.answerYes = false;
    EXPECT_FALSE(r.s.Send());  // anything but Yes ends the send
    EXPECT_EQ(r.view.questions, Lines{C_CommSession::kModemLinkQuestion});
    r.sim.Run(r.s, 2000);
    EXPECT_EQ(r.sim.rx->SettingCount("SPD"), 0);
    EXPECT_EQ(PortBaud(), 9600);
  }
}

TEST(CommSession, ReceiverType5HasNoPortsCAndD) {
  CommRig r("T5");
  ASSERT_EQ(r.sim.link->MainRcvrType(), 5);
  r.sim.rx->config().portSpeeds[2] = 8;
  r.comm->store.modemOn = true;
  r.comm->store.modemState = "IDLE";
  r.comm->store.modemPort = 'C';
  ASSERT_TRUE(r.Read());
  EXPECT_EQ(r.s.current.portSpeed, (std::array<int, 4>{5, 5, 0, 0}));
  r.s.NormaliseForShow();
  EXPECT_EQ(r.s.current.modemPort, 'A');
  r.s.current.portSpeed[1] = 9;
  r.s.current.portSpeed[0] = 5;
  const std::size_t mark = r.sim.Mark();
  ASSERT_TRUE(r.s.Send());
  r.sim.Run(r.s, 800);  // no empty ticks where C and D would be
  EXPECT_EQ(r.sim.SettingsSince(mark),
            (Lines{"$PKLBS,SPD,A,5*59", "$PKLBS,SPD,B,9*56",
                   "$PKLBS,MDM,ON,A,0,5,CFG,ATZ,MOD,AT&F,NAM,US_ROBOTIC,D2C,+++,C2D,ATO,EOL,CRLF,"
                   "HUP,ATH0*0C"}));
  r.sim.Run(r.s, 3000);
  ASSERT_EQ(r.s.phase(), C_SettingsSession::kEditing);
  EXPECT_EQ(r.sim.rx->config().portSpeeds[2], 8);  // never sent
  EXPECT_TRUE(r.view.warnings.empty());
}

TEST(CommSession, ModemInitialisationWaitsUpTo8sThenReportsAfterTheReadBack) {
  struct Case {
    int answer;  // rxsim: 0 none, 1 OK, 2 ERROR
    Lines warnings, infos, errors;
  };
  const Case cases[] = {
      {0, {C_CommSession::kInitNoAnswer}, {}, {}},
      {1, {}, {C_CommSession::kInitOk}, {}},
      {2, {}, {}, {C_CommSession::kInitFailed}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.answer);
    CommRig r;
    r.comm->store.iniAnswer = k.answer;
    ASSERT_TRUE(r.Read());
    r.s.current.modemType = 1;
    r.s.current.initialiseModem = true;
    const std::size_t mark = r.sim.Mark();
    ASSERT_TRUE(r.s.Send());
    r.sim.Run(r.s, 1400);
    EXPECT_EQ(r.sim.SettingsSince(mark).back(), "$PKLBS,MDM,INI");
    EXPECT_TRUE(r.s.initPending);
    if (k.answer == 0) {
      r.sim.Run(r.s, 7800);  // still waiting: nothing read back yet
      EXPECT_EQ(r.s.phase(), C_SettingsSession::kSending);
      EXPECT_EQ(r.sim.rx->QueryCount("GIS"), 1);
    }
    r.sim.Run(r.s, 12000);
    ASSERT_EQ(r.s.phase(), C_SettingsSession::kEditing);
    EXPECT_EQ(r.sim.rx->QueryCount("GIS"), 2);
    EXPECT_EQ(r.view.warnings, k.warnings);
    EXPECT_EQ(r.view.infos, k.infos);
    EXPECT_EQ(r.view.errors, k.errors);
    EXPECT_FALSE(r.s.initPending);
    EXPECT_EQ(r.sim.SettingsSince(mark).size(), 6u);  // nothing sent twice
  }
}

// An initialisation answer that comes in place of the read-back's MDM reply does not end the
// read: the session asks again and compares the regular reply.
TEST(CommSession, ALateInitialisationAnswerDoesNotStandForTheSettings) {
  CommRig r;
  r.comm->store.iniAnswer = 0;  // not within the 8 s
  ASSERT_TRUE(r.Read());
  r.sim.rx->DropNext("MDM", 1);  // the late answer comes in place of the read-back's reply
  r.s.current.modemType = 1;
  r.s.current.initialiseModem = true;
  ASSERT_TRUE(r.s.Send());
  for (int t = 0; t < 200 && r.s.phase() == C_SettingsSession::kSending; ++t) r.sim.Run(r.s, 100);
  ASSERT_EQ(r.s.phase(), C_SettingsSession::kReading);
  const int mdmQueries = r.sim.rx->QueryCount("MDM");
  r.sim.rx->Inject("$PKLBR,MDM,INI,OK*65\r\n", plat::MonoMs());
  r.sim.Run(r.s, 5000);
  ASSERT_EQ(r.s.phase(), C_SettingsSession::kEditing);
  EXPECT_EQ(r.sim.rx->QueryCount("MDM"), mdmQueries + 1);  // asked again
  EXPECT_TRUE(r.view.warnings.empty());  // the regular reply was compared
  EXPECT_EQ(r.view.infos, Lines{C_CommSession::kInitOk});
  EXPECT_EQ(r.s.current.modemType, 1);
  EXPECT_EQ(r.s.current.modemStatus, "IDLE");
}

// The simulated receiver's side: what it takes and what it refuses.
TEST(CommPortModule, AcksWhatItHoldsAndNaksWhatItCannot) {
  struct Case {
    std::string sentence;  // without checksum
    bool withSum;
    bool ack;
  };
  const Case cases[] = {
      {"$PKLBS,SPD,B,9", true, true},
      {"$PKLBS,SPD,B,10", true, false},
      {"$PKLBS,SPD,E,5", true, false},
      {"$PKLBS,MDM,OFF,C,0", true, true},
      {"$PKLBS,MDM,OFF,C,0", false, false},
      {"$PKLBS,MDM,ON,C,0,7,CFG,ATZ,MOD,AT&F,NAM,US_ROBOTIC,D2C,+++", true, true},
      {"$PKLBS,MDM,ON,C,0,7,CFG,ATZ,MOD,AT&F,NAM,TELEBIT_CELL,D2C,+++", true, false},
      {"$PKLBS,MDM,ON,C,5,7,CFG,ATZ,MOD,AT&F,NAM,USER_DEF,D2C,+++", true, false},
      {"$PKLBS,MDM,ON,C,4,7,CFG,ATZ,MOD,AT&F,NAM,USER_DEF,D2C,+++,C2D,ATO,EOL,CRCR,HUP,H", true,
       false},
      {"$PKLBS,MDM,ON,C,4,7,CFG,ATZ,MOD,AT&F,NAM,USER_DEF,D2C,+++,C2D,ATO,EOL,LF,HUP,H", true,
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sentence);
    rxsim::Receiver rx;
    auto m = std::make_unique<rxsim::CommPortModule>();
    rxsim::CommPortModule* comm = m.get();
    rx.AddModule(std::move(m));
    const std::string line =
        k.sentence + (k.withSum ? rxsim::StarChecksum(k.sentence) : "") + "\r\n";
    rx.Receive(line.data(), line.size(), 0, 1000);
    std::string out;
    rx.TakeOutput(2000, 0, out);
    EXPECT_EQ(out, k.ack ? "$PKLBR,ACK\r\n" : "$PKLBR,NAK\r\n");
    if (k.sentence.rfind("$PKLBS,SPD,B", 0) == 0) {
      EXPECT_EQ(rx.config().portSpeeds[1], k.ack ? 9 : 5);
    } else {
      EXPECT_EQ(comm->store.modemPort, k.ack ? 'C' : 'B');
    }
  }
  // A bad checksum is refused too.
  rxsim::Receiver rx;
  rx.AddModule(std::make_unique<rxsim::CommPortModule>());
  const std::string bad = "$PKLBS,SPD,B,9*57\r\n";
  rx.Receive(bad.data(), bad.size(), 0, 1000);
  std::string out;
  rx.TakeOutput(2000, 0, out);
  EXPECT_EQ(out, "$PKLBR,NAK\r\n");
  EXPECT_EQ(rx.config().portSpeeds[1], 5);
}

}  // namespace
