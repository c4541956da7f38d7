// The reply framer: recognition by header, text and binary reading, checks, resync, and
// the identification, port and clock decoders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "common/Diagnost.h"
#include "link/Msg_send.h"
#include "link/Msgparser.h"
#include "link/SimPort.h"
#include "manager/Settings.h"

namespace {

std::string WithSum(const std::string& s) {
  unsigned x = 0;
  for (std::size_t i = 1; i < s.size(); ++i) x ^= static_cast<unsigned char>(s[i]);
  char buf[8];
  std::snprintf(buf, sizeof buf, "*%02X", x);
  return s + buf;
}

struct DiagCapture : DiagSink {
  std::string text;
  void AddDiagText(const std::string& t) override { text += t; }
};

struct FramerFixture : ::testing::Test {
  void SetUp() override {
    plat::testclock::Enable();
    ResetSettings();
    SetDiagSink(&diag);
    state = std::make_shared<ScriptPort::State>();
    port = std::make_unique<C_SerialPort>(0, ScriptFactory(state));
    ASSERT_EQ(port->Open(9600, 0, 8, 0, 1, 0), 1);
    sender = std::make_unique<C_RcvrMsgSender>(port.get());
    parser = std::make_unique<C_RcvrInMsgParser>(port.get(), sender.get());
    state->written.clear();
  }
  void TearDown() override {
    SetDiagSink(nullptr);
    plat::testclock::Disable();
    plat::testclock::ClearWall();
  }
  struct Result {
    int ok, id, checksumError, packetError;
  };
  Result Get(int timeout = 1) {
    Result r{};
    r.ok = parser->GetPacket(timeout, &r.id, &r.checksumError, &r.packetError);
    return r;
  }
  DiagCapture diag;
  std::shared_ptr<ScriptPort::State> state;
  std::unique_ptr<C_SerialPort> port;
  std::unique_ptr<C_RcvrMsgSender> sender;
  std::unique_ptr<C_RcvrInMsgParser> parser;
};

TEST_F(FramerFixture, HeadersAreRecognisedInTableOrder) {
  struct {
    std::string bytes;
    int id;
  } cases[] = {
      {WithSum("$PKLBR,RTC,BPR,1,A,5,100,0,1,0,26,base station text at ridge   ") + "\r\n", kMsgRtcBpr},
      {WithSum("$PKLBR,RTC,BMO,120000,1,0,0,1,0") + "\r\n", kMsgRtcBmo},
      {WithSum("$PKLBR,PRT,B,7") + "\r\n", kMsgPrt},
      {"$PKLBR,ACK\r\n", kMsgAck},  // shorter than the longest header
      {"$PKLBR,NAK\r\n", kMsgNak},
      {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,\r\n", kMsgGpgga},
      {"ETHERNET=\r\nIPADDR=10.0.0.2\r\nNETWORK=10.0.0.0\r\nBROADCAST=10.0.0.255\r\n"
       "GATEWAY=10.0.0.1\r\nHOSTNAME=rx\r\nSMTP=mail\r\nDNS1=10.0.0.1\r\nDNS2=10.0.0.9\r\n",
       kMsgEpcNet},
  };
  for (const auto& c : cases) {
    state->input = c.bytes;
    Result r = Get();
    EXPECT_EQ(r.ok, 1) << c.bytes;
    EXPECT_EQ(r.id, c.id) << c.bytes;
    // Only the final CR LF is left behind, and the next call skips it unreported.
    EXPECT_EQ(port->BytesAvailable(), 2) << c.bytes;
    EXPECT_EQ(Get().ok, 0);
    EXPECT_EQ(port->BytesAvailable(), 0);
  }
  EXPECT_NE(parser->GetAckStamp(), -1);
  EXPECT_NE(parser->GetNakStamp(), -1);
  EXPECT_EQ(parser->GetPortLetter(), 'B');
  EXPECT_EQ(parser->GetPortBaud(), 38400);
  EXPECT_EQ(diag.text.find("Skipped"), std::string::npos);
}

TEST_F(FramerFixture, ResynchronisesAfterGarbageAndBadChecksum) {
  state->input = "\x01\x02junk\xff" + WithSum("$PKLBR,PRT,A,5") + "\r\n";
  Result r = Get();
  EXPECT_EQ(r.ok, 1);
  EXPECT_EQ(r.id, kMsgPrt);
  EXPECT_NE(diag.text.find("Skipped 7 bytes between packets"), std::string::npos);

  std::string bad = WithSum("$PKLBR,PRT,C,6");
  bad[bad.size() - 1] ^= 1;
  state->input = bad + "\r\n" + WithSum("$PKLBR,PRT,D,8") + "\r\n";
  r = Get();
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.checksumError, 1);
  EXPECT_NE(diag.text.find("Packet Checksum Error. Packet:\n          $PKLBR,PRT,\n"),
            std::string::npos);
  EXPECT_EQ(parser->GetPortLetter(), 'A');  // the refused packet changed nothing
  for (int i = 0; i < 5 && r.id != kMsgPrt; ++i) r = Get();
  EXPECT_EQ(r.id, kMsgPrt);
  EXPECT_EQ(parser->GetPortLetter(), 'D');
  EXPECT_EQ(parser->GetPortBaud(), 57600);

  // A control byte inside a text packet is a check failure too.
  state->input = "$PKLBR,PRT,A,\x07" "5\r\n";
  r = Get();
  EXPECT_EQ(r.checksumError, 1);
}

TEST_F(FramerFixture, PacketSplitAcrossPollStepsIsReadAgainFromItsStart) {
  const std::string rid = WithSum("$PKLBR,RID,RK,2.10,00123,ABC,1") + "\r\n";
  state->input = rid.substr(0, 20);
  Result r = Get();
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.id, kNoPacket);
  EXPECT_EQ(port->BytesAvailable(), 20);  // left in the link untouched
  state->input = rid.substr(20);
  r = Get();
  EXPECT_EQ(r.ok, 1);
  EXPECT_EQ(r.id, kMsgRid);
  EXPECT_EQ(parser->GetRcvrType(), 3);
  EXPECT_STREQ(parser->Rid().modelCode, "RK");
  EXPECT_STREQ(parser->Rid().options, "ABC");
  EXPECT_EQ(parser->GetGisFieldFlag(), 1);
}

TEST_F(FramerFixture, GisReplyEndsAtItsLineEndAndLeavesTheNextPacket) {
  std::string gis = WithSum(rxsim::GisSentence(rxsim::Config{})) + "\r\n";
  ASSERT_LT(gis.size(), 250u);
  state->input = gis + "$PKLBR,ACK\r\n";
  EXPECT_EQ(Get().id, kMsgGis);
  EXPECT_EQ(parser->PacketLength(), static_cast<int>(gis.size()) - 2);
  Result r = Get();
  EXPECT_EQ(r.id, kMsgAck);
}

TEST_F(FramerFixture, TextPacketWithoutEndIsAPacketError) {
  state->input = "$GPMSG," + std::string(2100, 'A');
  Result r = Get();
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.packetError, 1);
  EXPECT_EQ(r.checksumError, 0);
  EXPECT_NE(diag.text.find("Packet Error. Packet:\n          $GPMSG,:\n"), std::string::npos);
}

TEST_F(FramerFixture, BinaryChecksAndTheTextRereadOfAFailedBinaryPacket) {
  // XOR byte: the bytes after the header up to the last.
  std::string mpc = "$PKLBR,MPC,";
  unsigned char x = 0;
  for (int i = 0; i < 94; ++i) {
    char c = static_cast<char>(0x30 + i % 40);
    mpc += c;
    x ^= static_cast<unsigned char>(c);
  }
  state->input = mpc + static_cast<char>(x);
  Result r = Get();
  EXPECT_EQ(r.ok, 1);
  EXPECT_EQ(r.id, kMsgMpc);
  EXPECT_EQ(port->BytesAvailable(), 0);

  // A failed binary check is re-read as text over the same bytes, and stays failed.
  state->input = mpc + "Z\r\n" + "$PKLBR,ACK\r\n";
  r = Get();
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.checksumError, 1);
  for (int i = 0; i < 10 && r.id != kMsgAck; ++i) r = Get();
  EXPECT_EQ(r.id, kMsgAck);

  // Word sum: 16-bit big-endian words after the header, the last two bytes their sum.
  std::string snv = "$PKLBR,SNV,";
  unsigned sum = 0;
  std::string body;
  for (int i = 0; i < 130; ++i) body += static_cast<char>((i * 37) & 0xFF);
  for (std::size_t i = 0; i + 1 < body.size(); i += 2)
    sum += (static_cast<unsigned char>(body[i]) << 8) | static_cast<unsigned char>(body[i + 1]);
  snv += body;
  std::string good = snv + static_cast<char>((sum >> 8) & 0xFF) + static_cast<char>(sum & 0xFF);
  ASSERT_EQ(good.size(), 143u);
  state->input = good;
  r = Get();
  EXPECT_EQ(r.id, kMsgSnv);
  std::string broken = good;
  broken[50] ^= 0x10;
  state->input = broken;
  r = Get();
  EXPECT_EQ(r.checksumError, 1);
}

TEST_F(FramerFixture, UnwantedGpmsgIsSwallowedAndSwitchedOffOnceASecond) {
  sender->SetPortLetter('A');
  const std::string msg = "$GPMSG,1,0,0,0,ABCDEFGHIJKL\r\n";
  state->input = msg + msg;
  EXPECT_EQ(Get().id, kMsgGpmsg);
  EXPECT_EQ(Get().id, kMsgGpmsg);
  EXPECT_EQ(state->written, "$PKLBS,NME,MSG,A,OFF\r\n");
  plat::testclock::Advance(1100);
  state->input = msg;
  EXPECT_EQ(Get().id, kMsgGpmsg);
  EXPECT_EQ(state->written, "$PKLBS,NME,MSG,A,OFF\r\n$PKLBS,NME,MSG,A,OFF\r\n");
  // Switched on, nothing is sent back.
  sender->SendNmeMsgOn();
  state->written.clear();
  plat::testclock::Advance(1100);
  state->input = msg;
  Result r = Get();
  EXPECT_TRUE(r.id == kMsgGpmsg || r.packetError);  // decoded (or refused), not swallowed
  EXPECT_LE(port->BytesAvailable(), 2);
  EXPECT_EQ(state->written, "");
}

TEST(ModelCodes, RidModelFieldGivesTheReceiverType) {
  struct {
    const char* field;
    int type;
  } cases[] = {{"NL", 1}, {"N5", 2}, {"RK", 3}, {"rk", 3}, {"Rk", 3}, {"tw", 0}, {"TW", 4},
               {"T5", 5}, {"Y7", 6}, {"VL", 7}, {"HL1", 8}, {"HL00", 9}, {"HL01", 10},
               {"VK", 11}, {"5F", 12}, {"JL", 13}, {"JL01", 14}, {"ZZ", 0}, {"R", 0}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(RcvrTypeOfModelField(c.field), c.type) << c.field;
  for (int t = 1; t <= 14; ++t) EXPECT_EQ(RcvrTypeOfModelField(ModelCodeOfRcvrType(t)), t);
}

TEST(ReplyFields, TimeOfDayIsHhmmssWithOptionalDecimalSeconds) {
  struct {
    const char* field;
    bool ok;
    double seconds;
  } cases[] = {{"000000", true, 0},          {"235959.99", true, 86399.99},
               {"123456.5", true, 45296.5},  {"120000.", true, 43200},
               {"240000", false, 0},         {"126000", false, 0},
               {"123460", false, 0},         {"12345", false, 0},
               {"12345.6", false, 0},        {"1234 5", false, 0},
               {"12345e1", false, 0},        {"123456e0", false, 0},
               {"123456.+1", false, 0},      {"", false, 0}};
  for (const auto& c : cases) {
    double s = -1;
    EXPECT_EQ(C_RcvrInMsgParser::ParseHhmmss(c.field, s), c.ok) << c.field;
    if (c.ok) {
      EXPECT_NEAR(s, c.seconds, 1e-6) << c.field;
    }
  }
}

TEST(ReplyFields, DegreesAndMinutesWithHemisphere) {
  struct {
    const char* field;
    const char* hemi;
    bool latitude;
    bool ok;
    double value;
  } cases[] = {{"4807.038", "N", true, true, 48 + 7.038 / 60},
               {"3330.000", "s", true, true, -33.5},
               {"01131.000", "E", false, true, 11 + 31.0 / 60},
               {"01131.000", "W", false, true, 360 - (11 + 31.0 / 60)},
               {"9000.000", "N", true, false, 0},
               {"18100.000", "E", false, false, 0},
               {"4860.000", "N", true, false, 0},
               {"48-0.000", "N", true, false, 0},
               {"48 7.038", "N", true, false, 0},
               {"", "N", true, false, 0}};
  for (const auto& c : cases) {
    double v = -1;
    EXPECT_EQ(C_RcvrInMsgParser::ParseDegMin(c.field, c.hemi, c.latitude, v), c.ok) << c.field;
    if (c.ok) {
      EXPECT_NEAR(v, c.value, 1e-9) << c.field;
    }
  }
}

TEST_F(FramerFixture, IdentificationAsksOnlyWhenUnknownOrForced) {
  state->input = WithSum("$PKLBR,RID,TW,1,2,X,3") + "\r\n";
  EXPECT_EQ(parser->GetRcvrId(1), 0);  // the reply was drained before the query went out
  EXPECT_EQ(state->written, "$PKLBQ,RID\r\n");
  rxsim::Receiver rx;
  auto st = std::make_shared<ScriptPort::State>();
  C_SerialPort link(0, SimFactory(st, &rx));
  ASSERT_EQ(link.Open(9600, 0, 8, 0, 1, 0), 1);
  C_RcvrMsgSender s(&link);
  C_RcvrInMsgParser p(&link, &s);
  p.SetTurnTimeMs(800);
  bool present = false;
  p.SetReceiverPresentHook([&] { present = true; });
  EXPECT_EQ(p.GetRcvrId(0), 3);
  EXPECT_TRUE(present);
  EXPECT_EQ(GetLastRxrType(), 3);
  EXPECT_EQ(rx.QueryCount("RID"), 1);
  EXPECT_EQ(p.GetRcvrId(0), 3);
  EXPECT_EQ(rx.QueryCount("RID"), 1);  // known and not forced: nothing sent
  rx.SetSilent(true);
  EXPECT_EQ(p.GetRcvrId(1), 0);
  EXPECT_EQ(rx.QueryCount("RID"), 2);
  EXPECT_EQ(GetLastRxrType(), 0);
}

TEST_F(FramerFixture, ZdaCorrectsTheClockOffsetOnlyWhenPlausible) {
  setenv("TZ", "UTC", 1);
  tzset();
  // 2026-12-15 06:00:00 on the PC; the receiver reads 100 s later.
  plat::testclock::SetWall(1797314400);
  SetLocal2GpsSecs(0);
  state->input = "$GPZDA,060140.00,15,12,2026,00,00\r\n";
  Result r = Get();
  EXPECT_EQ(r.id, kMsgZda);
  EXPECT_DOUBLE_EQ(GetLocal2GpsSecs(), 100.0);
  EXPECT_EQ(parser->Zda().valid, 1);
  EXPECT_EQ(parser->Zda().year, 2026);
  EXPECT_EQ(parser->Zda().day, 15);
  EXPECT_DOUBLE_EQ(parser->Zda().timeOfDay, 6 * 3600 + 100);
  const std::int64_t stamp = parser->GetStamp(kMsgZda);
  EXPECT_NE(stamp, -1);

  struct {
    const char* bytes;
    const char* diagText;
  } refused[] = {
      {"$GPZDA,060140.00,15,12,1979,00,00\r\n", "before 1980"},
      {"$GPZDA,060140.00,15,12,7777777,00,00\r\n", "out of range"},
      {"$GPZDA,060140.00,17,12,2026,00,00\r\n", "differs from the PC clock"},
      {"$GPZDA,996140.00,15,12,2026,00,00\r\n", nullptr},  // unreadable: accepted, ignored
      {"$GPZDA,060140.00,15,12,2026,xx,00\r\n", nullptr},
  };
  for (const auto& c : refused) {
    plat::testclock::Advance(10);
    diag.text.clear();
    state->input = c.bytes;
    r = Get();
    EXPECT_EQ(r.ok, 1) << c.bytes;
    EXPECT_DOUBLE_EQ(GetLocal2GpsSecs(), 100.0) << c.bytes;
    if (c.diagText) {
      EXPECT_NE(diag.text.find(c.diagText), std::string::npos) << c.bytes;
    }
  }
  // A short reply is refused outright.
  state->input = "$GPZDA,060140.00,15,12,2026\r\n";
  r = Get();
  EXPECT_EQ(r.packetError, 1);
}

}  // namespace
