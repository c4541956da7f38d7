// The command sentences: exact bytes, endings, checksums, refused texts, modem escapes.
#include <gtest/gtest.h>

#include <functional>

#include "link/Msg_send.h"
#include "link/SimPort.h"

namespace {

struct SenderFixture : ::testing::Test {
  void SetUp() override {
    plat::testclock::Enable();
    state = std::make_shared<ScriptPort::State>();
    port = std::make_unique<C_SerialPort>(0, ScriptFactory(state));
    ASSERT_EQ(port->Open(9600, 0, 8, 0, 1, 0), 1);
    sender = std::make_unique<C_RcvrMsgSender>(port.get());
    state->written.clear();
  }
  void TearDown() override { plat::testclock::Disable(); }
  std::string Sent(const std::function<void(C_RcvrMsgSender&)>& f) {
    state->written.clear();
    f(*sender);
    return state->written;
  }
  std::shared_ptr<ScriptPort::State> state;
  std::unique_ptr<C_SerialPort> port;
  std::unique_ptr<C_RcvrMsgSender> sender;
};

TEST_F(SenderFixture, SentencesAreExactBytes) {
  const int svs[32] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0,
                       1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
  struct Case {
    const char* name;
    std::function<void(C_RcvrMsgSender&)> send;
    const char* bytes;
  } cases[] = {
      {"file close", [](auto& s) { s.SendFilClose(); }, "$PKLBS,FIL,C*46\r\n"},
      {"rtc max low", [](auto& s) { s.SendRtcMax(0); }, "$PKLBS,RTC,MAX,1*4A\r\n"},
      {"rtc max high", [](auto& s) { s.SendRtcMax(5000); }, "$PKLBS,RTC,MAX,1199*7B\r\n"},
      {"rtc typ 6", [](auto& s) { s.SendRtcTyp(6, 10); }, "$PKLBS,RTC,TYP,6,1*59\r\n"},
      {"rtc typ rate", [](auto& s) { s.SendRtcTyp(3, 150); }, "$PKLBS,RTC,TYP,3,99*6D\r\n"},
      {"pos south west", [](auto& s) { s.SendPos(-33.5, 200.5, -12.3456); },
       "$PKLBS,POS,3330.00000,S,15930.00000,W,-00012.346*32\r\n"},
      {"pos minutes carry", [](auto& s) { s.SendPos(45.9999999999, 6.99999999999, 100.0); },
       "$PKLBS,POS,4600.00000,N,00700.00000,E,+00100.000*30\r\n"},
      {"ant azimuth carry", [](auto& s) { s.SendAnt(1.5, 0.1, 0.0, 59.99999999, 0.0); },
       "$PKLBS,ANT,1.5000,0.1000,0.0000,06000.00,0.000*30\r\n"},
      {"session set", [](auto& s) { s.SendSesSet("A", 'Y', 3725, 86399, 1.0, 10, 4, 7, 'x'); },
       "$PKLBS,SES,SET,A,Y,010205,235959,001.0,10,4,7,N*11\r\n"},
      {"session par", [](auto& s) { s.SendSesPar('Y', 12, 90); }, "$PKLBS,SES,PAR,Y,12,0130*34\r\n"},
      {"spd", [](auto& s) { s.SendSpd('A', 5); }, "$PKLBS,SPD,A,5*59\r\n"},
      {"force spd twice bare", [](auto& s) { s.ForceSpd('A', 9600); },
       "$PKLBS,SPD,A,5\r\n$PKLBS,SPD,A,5\r\n"},
      {"fsh", [](auto& s) { s.SendFsh(0xABCDEF); }, "$PKLBS,FSH,6,0,00ABCDEF*1A\r\n"},
      {"elm rounds", [](auto& s) { s.SendElm(14.5); }, "$PKLBS,ELM,15*06\r\n"},
      {"mdm short", [](auto& s) { s.SendMdm(0, 'B', 5, 1, 2, "AT^M", "X", "Y", "+++", "", "", ""); },
       "$PKLBS,MDM,OFF,B,5*3A\r\n"},
      {"mdm medium",
       [](auto& s) { s.SendMdm(1, 'B', 5, 1, 2, "AT^M", "X", "Y", "+++", "", "ATH", "^M"); },
       "$PKLBS,MDM,ON,B,5,2,CFG,AT^M,MOD,X,NAM,Y,D2C,+++*35\r\n"},
      {"mdm long",
       [](auto& s) { s.SendMdm(1, 'B', 5, 1, 2, "AT^M", "X", "Y", "+++", "ATO", "ATH", "^M"); },
       "$PKLBS,MDM,ON,B,5,2,CFG,AT^M,MOD,X,NAM,Y,D2C,+++,C2D,ATO,EOL,^M,HUP,ATH*1F\r\n"},
      {"inf",
       [](auto& s) { s.SendInf('A', "B C", "DEF", "GHIJ", "KLM", "site text", 1.23456, 3, 4, 5, 6); },
       "$PKLBS,INF,A,B C,DEF,GHIJ,KLM,site text,1.2346,3,4,5,6*48\r\n"},
      {"site first four", [](auto& s) { s.SendSit("AB123"); }, "$PKLBS,SIT,AB12*08\r\n"},
      {"rng 7 bad flag", [](auto& s) { s.SendRng(7, 'Q'); }, "$PKLBS,RNG,7,N*48\r\n"},
      {"svs", [&](auto& s) { s.SendSvs(svs); }, "$PKLBS,SVS,YNYNYNYNYNYNYNYNYNYNYNYNYNYNYNYN*10\r\n"},
      {"dal checksum", [](auto& s) { s.QueryDal(12); }, "$PKLBQ,DAL,12*0E\r\n"},
      {"nmea on", [](auto& s) { s.SetPortLetter('C'); s.SendNmeMsgOn(); },
       "$PKLBS,NME,MSG,C,ON\r\n"},
      {"restart bare", [](auto& s) { s.SendEpcNetRestart(); }, "$PKLBS,EPC,NET,RESTART\r\n"},
      {"dns second from first", [](auto& s) { s.SendEpcNetDns("10.0.0.1", 0, "9.9.9.9"); },
       "$PKLBS,EPC,NET,DNS,10.0.0.1,10.0.0.1\r\n"},
      {"query rid", [](auto& s) { s.SendQuery(kMsgRid); }, "$PKLBQ,RID\r\n"},
      {"query no query id", [](auto& s) { s.SendQuery(kMsgFls); }, ""},
      {"query rwo plain", [](auto& s) { s.SendQuery(kMsgRwo); }, "$PKLBQ,RWO\r\n"},
      {"query rwo letter", [](auto& s) { s.SendQuery(kMsgRwo, RcvrQueryParam::Char('B')); },
       "$PKLBQ,RWO,B\r\n"},
      {"query fif page 0", [](auto& s) { s.SendQuery(kMsgFif, 0); }, "$PKLBQ,FIF,0\r\n"},
      {"query ssn text", [](auto& s) { s.SendQuery(kMsgSsn, RcvrQueryParam::Text("13")); },
       "$PKLBQ,SSN,13\r\n"},
      {"query ssn letter", [](auto& s) { s.SendQuery(kMsgSsn, RcvrQueryParam::Char('C')); },
       "$PKLBQ,SSN,C\r\n"},
      {"query ssn bad text", [](auto& s) { s.SendQuery(kMsgSsn, RcvrQueryParam::Text("1,2")); }, ""},
      {"query dal none", [](auto& s) { s.SendQuery(kMsgDal, 0); }, "$PKLBQ,DAL\r\n"},
      {"query dal sat", [](auto& s) { s.SendQuery(kMsgDal, 7); }, "$PKLBQ,DAL,7\r\n"},
      {"query epc", [](auto& s) { s.SendQuery(kMsgEpcNet); }, "$PKLBQ,EPC,NET,CURRENT\r\n"},
      {"query rtc bmo", [](auto& s) { s.SendQuery(kMsgRtcBmo); }, "$PKLBQ,RTC,BMO\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sent(c.send), c.bytes) << c.name;
}

TEST_F(SenderFixture, TextsThatWouldSplitASentenceAreRefused) {
  for (const char* bad : {"a\rb", "a\nb", "a$b", "a*b", "a,b"}) {
    std::string text = bad;
    struct Case {
      const char* name;
      std::function<int(C_RcvrMsgSender&)> send;
    } cases[] = {
        {"hostname", [&](auto& s) { return s.SendEpcNetHostname(text); }},
        {"ip", [&](auto& s) { return s.SendEpcNetIp("1.2.3.4", text, "1", "2"); }},
        {"dns2", [&](auto& s) { return s.SendEpcNetDns("1.2.3.4", 1, text); }},
        {"smtp", [&](auto& s) { return s.SendEpcNetSmtp(text); }},
        {"rtcm text", [&](auto& s) { return s.SendRtcMsg(text); }},
        {"session name", [&](auto& s) { return s.SendSesSet(text, 'Y', 0, 1, 1, 1, 1, 0, 'N'); }},
        {"site", [&](auto& s) { return s.SendSit(text); }},
        {"inf text", [&](auto& s) { return s.SendInf('A', "BCD", "EFG", "HIJK", "LMN", text, 1, 2, 3, 4, 5); }},
        {"modem string", [&](auto& s) { return s.SendMdm(1, 'A', 5, 1, 0, text, "", "", "", "", "", ""); }},
    };
    for (const auto& c : cases) {
      state->written.clear();
      EXPECT_EQ(c.send(*sender), kSendBadText) << c.name << " " << bad;
      EXPECT_EQ(state->written, "") << c.name;
      EXPECT_FALSE(sender->LastErrorText().empty());
    }
  }
  EXPECT_EQ(sender->SendEpcNetHostname("rx-7.example"), kSendOk);
  EXPECT_EQ(state->written, "$PKLBS,EPC,NET,HOSTNAME,rx-7.example\r\n");
  EXPECT_TRUE(sender->LastErrorText().empty());
}

TEST(ControlEscapes, OneRoutineUpperCases) {
  char out[32];
  EXPECT_EQ(ExpandControlEscapes("AT^m^M^^x^", out, sizeof out), 7);
  EXPECT_EQ(std::string(out), std::string("AT\r\r^x^"));
  EXPECT_EQ(ExpandControlEscapes("^k", out, sizeof out), 1);
  EXPECT_EQ(out[0], 11);
  EXPECT_EQ(ExpandControlEscapes("ABCDEF", out, 4), 3);  // bounded and terminated
  EXPECT_STREQ(out, "ABC");
}

TEST_F(SenderFixture, ModemStringsEscapeAndPause) {
  const std::int64_t t0 = plat::MonoMs();
  sender->SendModemString('@', 250, "AT^m@@^^@^@");
  EXPECT_EQ(state->written, std::string("AT\r^\0", 5));
  EXPECT_EQ(plat::MonoMs() - t0, 750);  // three pauses; the escaped @ is a byte, not a pause
}

}  // namespace
