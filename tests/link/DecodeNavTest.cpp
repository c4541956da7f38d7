// Data and navigation reply decoders: almanac table (DAL, ALM), measurement epochs
// (MPC, MCA closed by PBN) and the SNV, SNG, ION packets, with the simulated receiver's
// binary packets also run through the framer's checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "common/Diagnost.h"
#include "link/Msg_send.h"
#include "link/Msgparser.h"
#include "link/Rxdecode.h"
#include "link/Rxmsgid.h"
#include "link/SimPort.h"
#include "manager/Settings.h"
#include "sim/rxsim/Rxsim.h"
#include "sim/rxsim/Rxsimreplies.h"

namespace {

ReplyFields Split(const std::string& sentence) {
  std::string wire = rxsim::Finish(sentence);
  wire.resize(wire.size() - 2);
  C_RcvrInMsgParser p(nullptr, nullptr);
  p.SplitFields(wire.c_str(), static_cast<int>(wire.size()));
  return p.Fields();
}

const unsigned char* U(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
int L(const std::string& s) { return static_cast<int>(s.size()); }

struct DiagCapture : DiagSink {
  std::string text;
  void AddDiagText(const std::string& t) override { text += t; }
};

DalReplyRec SampleAlmanac(short prn) {
  DalReplyRec r{};
  r.prn = prn;
  r.health = 0;
  r.e = 1.25e-4f;
  r.toa = 405504;
  r.i = 0.3046875f;
  r.omegaDot = -2.5e-9f;
  r.sqrtA = 5153.625;
  r.omega0 = -0.75;
  r.omega = 0.125;
  r.m0 = 0.5;
  r.af0 = 1.5e-5f;
  r.af1 = 0;
  r.week = 1234;
  r.week2 = 1234;
  r.toa2 = 405504;
  return r;
}

TEST(DecodeNav, DalFillsTheAlmanacTable) {
  C_AlmanacTable t;
  DalReplyRec in = SampleAlmanac(7);
  std::string s = rxsim::EncodeDal(in);
  ASSERT_NE(s.find("E04"), std::string::npos) << s;  // written with an unsigned exponent
  ASSERT_EQ(t.DecodeDal(Split(s), 5000), 1);
  EXPECT_EQ(t.GetStamp(7), 5000);
  EXPECT_EQ(t.GetStamp(6), -1);
  const DalReplyRec& e = t.Entry(7);
  EXPECT_EQ(e.prn, 7);
  EXPECT_FLOAT_EQ(e.e, 1.25e-4f);
  EXPECT_EQ(e.toa, 405504);
  EXPECT_EQ(e.sqrtA, 5153.625);
  EXPECT_EQ(e.week, 1234);
  EXPECT_EQ(e.week2, 1234);  // copies of week and toa
  EXPECT_EQ(e.toa2, 405504);

  // An eccentricity that carries its minus sign is read as it stands.
  ReplyFields f = Split(s);
  f[4] = "2.5E-3";
  ASSERT_EQ(t.DecodeDal(f, 6000), 1);
  EXPECT_FLOAT_EQ(t.Entry(7).e, 2.5e-3f);

  t.ResetStamps();
  EXPECT_EQ(t.GetStamp(7), -1);
  EXPECT_EQ(t.GetStamp(33), -1);
  EXPECT_EQ(t.GetStamp(-1), -1);
}

TEST(DecodeNav, DalWithoutAlmanacZeroesTheEntry) {
  C_AlmanacTable t;
  ASSERT_EQ(t.DecodeDal(Split(rxsim::EncodeDal(SampleAlmanac(5))), 100), 1);
  ASSERT_NE(t.Entry(5).sqrtA, 0);
  ASSERT_EQ(t.DecodeDal(Split(rxsim::EncodeDalEmpty(5)), 200), 1);
  EXPECT_EQ(t.Entry(5).sqrtA, 0);
  EXPECT_EQ(t.Entry(5).prn, 0);
  EXPECT_EQ(t.GetStamp(5), 200);

  EXPECT_EQ(t.DecodeDal(Split(rxsim::EncodeDalEmpty(33)), 300), 0);
  ReplyFields f = Split(rxsim::EncodeDalEmpty(5));
  f[8] = "1.0";  // one of F[3] to F[8] not empty
  EXPECT_EQ(t.DecodeDal(f, 300), 0);
  EXPECT_EQ(t.GetStamp(5), 200);
}

TEST(DecodeNav, DalRefusesWhatItCannotStore) {
  C_AlmanacTable t;
  for (short prn : {0, 33, -1}) {
    EXPECT_EQ(t.DecodeDal(Split(rxsim::EncodeDal(SampleAlmanac(prn))), 1), 0) << prn;
  }
  ReplyFields f = Split(rxsim::EncodeDal(SampleAlmanac(3)));
  f[10] = "x";
  EXPECT_EQ(t.DecodeDal(f, 1), 0);
  f.resize(14);
  EXPECT_EQ(t.DecodeDal(f, 1), 0);
  EXPECT_EQ(t.GetStamp(3), -1);
}

TEST(DecodeNav, AlmPacketReplacesTheEntryWithoutStampingIt) {
  C_AlmanacTable t;
  DalReplyRec in = SampleAlmanac(12);
  in.week2 = 999;
  in.toa2 = -5;
  std::string p = rxsim::EncodeAlm(in);
  ASSERT_EQ(p.size(), 81u);
  ASSERT_EQ(t.DecodeAlm(U(p), L(p), 700), 1);
  const DalReplyRec& e = t.Entry(12);
  EXPECT_EQ(e.prn, 12);
  EXPECT_EQ(e.e, in.e);
  EXPECT_EQ(e.toa, in.toa);
  EXPECT_EQ(e.i, in.i);
  EXPECT_EQ(e.omegaDot, in.omegaDot);
  EXPECT_EQ(e.sqrtA, in.sqrtA);
  EXPECT_EQ(e.omega0, in.omega0);
  EXPECT_EQ(e.omega, in.omega);
  EXPECT_EQ(e.m0, in.m0);
  EXPECT_EQ(e.af0, in.af0);
  EXPECT_EQ(e.week, in.week);
  EXPECT_EQ(e.week2, 999);
  EXPECT_EQ(e.toa2, -5);
  EXPECT_EQ(t.GetStamp(12), -1);
  EXPECT_EQ(t.GetAlmStamp(), 700);
  EXPECT_EQ(t.LastAlm().week2, 999);
  EXPECT_EQ(t.LastAlmPacket().fieldCount, 15);
  EXPECT_EQ(t.LastAlmPacket().field[0], 12u);

  std::string bad = rxsim::EncodeAlm(SampleAlmanac(40));
  EXPECT_EQ(t.DecodeAlm(U(bad), L(bad), 800), 0);
  EXPECT_EQ(t.GetAlmStamp(), 700);
  EXPECT_EQ(t.DecodeAlm(U(p), 80, 800), 0);
}

rxsim::MeasBlock Block(std::uint8_t base, bool negative, std::uint32_t magnitude) {
  rxsim::MeasBlock b{};
  for (int i = 0; i < 5; ++i) b.b[i] = static_cast<std::uint8_t>(base + i);
  b.value8 = 0x0102030405060708ULL;
  b.value = 21000000.125;
  b.value4 = 0xA1B2C3D4u;
  b.count = 42;
  b.negative = negative;
  b.magnitude = magnitude;
  return b;
}

struct EpochFixture : ::testing::Test {
  void SetUp() override { SetDiagSink(&diag); }
  void TearDown() override { SetDiagSink(nullptr); }
  std::string Mpc(std::uint16_t seq, std::uint8_t remaining, std::uint8_t c0 = 1,
                  std::uint8_t c3 = 1) {
    std::uint8_t copied[4] = {c0, 2, 3, c3};
    return rxsim::EncodeMeas(false, seq, remaining, copied,
                             {Block(10, true, 12345), Block(20, false, 1), Block(30, true, 0)});
  }
  std::string Pbn(std::uint32_t timeTag) {
    std::uint8_t copied[4] = {9, 8, 7, 6};
    double pos[3] = {4000000.5, -700000.25, 4900000.0};
    std::uint32_t v[3] = {1, 2, 3};
    float fl[2] = {1.5f, -0.25f};
    return rxsim::EncodePbn(timeTag, copied, pos, v, fl, 77);
  }
  int Add(C_MeasEpoch& e, const std::string& p, int type = 3) {
    return e.AddPacket(U(p), L(p), p.compare(7, 3, "MCA") == 0, type);
  }
  DiagCapture diag;
};

TEST_F(EpochFixture, PbnPublishesAConsistentEpoch) {
  C_MeasEpoch e;
  // Sequence tag 100 (x 50 ms) matches a time tag of 1,805,000 ms (modulo 30 minutes).
  ASSERT_EQ(Add(e, Mpc(100, 2)), 1);
  ASSERT_EQ(Add(e, Mpc(100, 1)), 1);
  std::uint8_t copied[4] = {5, 5, 5, 5};
  std::string mca = rxsim::EncodeMeas(true, 100, 0, copied, {Block(40, false, 250)});
  ASSERT_EQ(mca.size(), 48u);
  ASSERT_EQ(Add(e, mca, 2), 1);
  std::string pbn = Pbn(1805000);
  ASSERT_EQ(pbn.size(), 67u);
  ASSERT_EQ(e.ClosePbn(U(pbn), L(pbn), 3, 1234), 1);
  EXPECT_EQ(e.PacketCount(), 0);
  EXPECT_EQ(e.GetStamp(), 1234);
  const MeasEpochRec& ep = e.Published();
  EXPECT_EQ(ep.packetCount, 3);
  EXPECT_DOUBLE_EQ(ep.timeTagSeconds, 1805.0);
  EXPECT_EQ(ep.copied[0], 9);
  EXPECT_EQ(ep.pos[1], -700000.25);
  EXPECT_EQ(ep.value[2], 3u);
  EXPECT_EQ(ep.floatValue[1], -0.25);
  EXPECT_EQ(ep.value16, 77);
  const MeasSatEntry& s0 = ep.packets[0].sat[0];
  EXPECT_FLOAT_EQ(s0.magnitude, -123.45f);
  EXPECT_EQ(s0.count, 42);
  EXPECT_EQ(s0.b0, 10);
  EXPECT_EQ(s0.b2, 0);  // kept only for receiver types 2 and 4
  EXPECT_EQ(s0.b4, 14);
  EXPECT_EQ(s0.value8, 0x0102030405060708ULL);
  EXPECT_EQ(s0.value, 21000000.125);
  EXPECT_EQ(s0.value4, 0xA1B2C3D4u);
  EXPECT_FLOAT_EQ(ep.packets[0].sat[1].magnitude, 0.01f);
  EXPECT_EQ(ep.packets[0].sat[2].magnitude, 0.0f);  // a zero magnitude keeps its sign off
  EXPECT_FALSE(std::signbit(ep.packets[0].sat[2].magnitude));
  EXPECT_EQ(ep.packets[2].isMca, 1);
  EXPECT_EQ(ep.packets[2].satCount, 1);
  EXPECT_EQ(ep.packets[2].sat[0].b2, 42);  // the MCA packet came from a type-2 receiver
  EXPECT_EQ(ep.packets[1].remaining, 1);
}

TEST_F(EpochFixture, InconsistentOrEmptyEpochsAreRefused) {
  C_MeasEpoch e;
  std::string pbn = Pbn(1805000);
  EXPECT_EQ(e.ClosePbn(U(pbn), L(pbn), 3, 1), 0);
  EXPECT_NE(diag.text.find("Received an PBEN message without satellite\n  observation data.\n"),
            std::string::npos);

  ASSERT_EQ(Add(e, Mpc(100, 1)), 1);
  ASSERT_EQ(Add(e, Mpc(101, 0)), 1);
  EXPECT_EQ(e.ClosePbn(U(pbn), L(pbn), 3, 2), 0);
  EXPECT_NE(diag.text.find("Inconsistent epoch time tags at current epoch\n"), std::string::npos);
  EXPECT_EQ(e.PacketCount(), 2);  // the epoch keeps its packets
  EXPECT_EQ(e.GetStamp(), -1);

  // Receiver type 6 compares the sequence tags with each other, not with the time tag.
  C_MeasEpoch six;
  ASSERT_EQ(Add(six, Mpc(7, 1)), 1);
  ASSERT_EQ(Add(six, Mpc(7, 0)), 1);
  EXPECT_EQ(six.ClosePbn(U(pbn), L(pbn), 6, 3), 1);
  ASSERT_EQ(Add(six, Mpc(7, 1)), 1);
  ASSERT_EQ(Add(six, Mpc(8, 0)), 1);
  EXPECT_EQ(six.ClosePbn(U(pbn), L(pbn), 6, 4), 0);
  EXPECT_NE(diag.text.find("Inconsistent sequence numbers on obs data at current epoch.\n"),
            std::string::npos);

  // Type 4 stops checking at a packet whose fourth copied byte exceeds 12.
  C_MeasEpoch four;
  ASSERT_EQ(Add(four, Mpc(100, 1, 1, 1), 4), 1);
  ASSERT_EQ(Add(four, Mpc(555, 0, 1, 13), 4), 1);
  EXPECT_EQ(four.ClosePbn(U(pbn), L(pbn), 4, 5), 1);
  ASSERT_EQ(Add(four, Mpc(555, 1, 1, 13), 4), 1);
  ASSERT_EQ(Add(four, Mpc(555, 0, 1, 13), 4), 1);
  EXPECT_EQ(four.ClosePbn(U(pbn), L(pbn), 3, 5), 0);  // not for other types
}

TEST_F(EpochFixture, OutOfOrderStartsANewEpochAndAThirteenthIsRefused) {
  C_MeasEpoch e;
  ASSERT_EQ(Add(e, Mpc(100, 5)), 1);
  ASSERT_EQ(Add(e, Mpc(100, 4)), 1);
  ASSERT_EQ(Add(e, Mpc(100, 4)), 1);  // not lower: a new epoch
  EXPECT_EQ(e.PacketCount(), 1);
  EXPECT_NE(diag.text.find("MPC Packet out of order.\n"), std::string::npos);
  std::uint8_t copied[4] = {};
  std::string mca = rxsim::EncodeMeas(true, 100, 9, copied, {});
  ASSERT_EQ(Add(e, mca), 1);
  EXPECT_NE(diag.text.find("MCA Packet out of order\n"), std::string::npos);

  C_MeasEpoch full;
  for (int k = 0; k < 12; ++k) ASSERT_EQ(Add(full, Mpc(100, static_cast<std::uint8_t>(40 - k))), 1);
  EXPECT_EQ(full.PacketCount(), 12);
  EXPECT_EQ(Add(full, Mpc(100, 20)), 0);
  EXPECT_EQ(full.PacketCount(), 0);  // no PBN can publish a part of that epoch
  std::string pbn = Pbn(5000);
  EXPECT_EQ(full.ClosePbn(U(pbn), L(pbn), 3, 1), 0);

  std::string shortPacket = Mpc(100, 1).substr(0, 105);
  EXPECT_EQ(Add(e, shortPacket), 0);
}

TEST(DecodeNav, NavPacketsKeepEveryField) {
  struct {
    const char* code;
    int id;
    std::size_t length;
  } kinds[] = {{"SNV", kMsgSnv, 143}, {"SNG", kMsgSng, 93}, {"ION", kMsgIon, 87}};
  for (const auto& k : kinds) {
    std::vector<int> w = rxsim::NavFieldWidths(k.code);
    std::vector<std::uint64_t> values;
    for (std::size_t i = 0; i < w.size(); ++i)
      values.push_back(w[i] == 8 ? 0x1122334455667788ULL + i : (0xA5u + i) & ((1ULL << (8 * w[i])) - 1));
    std::string p = rxsim::EncodeNav(k.code, values);
    ASSERT_EQ(p.size(), k.length) << k.code;
    NavPacketRec r{};
    ASSERT_EQ(DecodeNavPacket(k.id, U(p), L(p), r), 1) << k.code;
    ASSERT_EQ(r.fieldCount, static_cast<int>(w.size()));
    for (std::size_t i = 0; i < w.size(); ++i) {
      EXPECT_EQ(r.field[i], values[i]) << k.code << " field " << i;
      EXPECT_EQ(r.width[i], w[i]);
    }
    EXPECT_EQ(std::memcmp(r.raw, p.data(), p.size()), 0);
    EXPECT_EQ(DecodeNavPacket(k.id, U(p), L(p) - 1, r), 0);
  }
  NavPacketRec r{};
  std::string p = rxsim::EncodeNav("SNV", {});
  EXPECT_EQ(DecodeNavPacket(kMsgRid, U(p), L(p), r), 0);
}

// The simulated receiver's binary packets pass the framer's checks, and their broken
// forms do not.
struct BinaryFramingFixture : ::testing::Test {
  void SetUp() override {
    plat::testclock::Enable();
    ResetSettings();
    SetDiagSink(&diag);
    state = std::make_shared<ScriptPort::State>();
    port = std::make_unique<C_SerialPort>(0, ScriptFactory(state));
    ASSERT_EQ(port->Open(9600, 0, 8, 0, 1, 0), 1);
    parser = std::make_unique<C_RcvrInMsgParser>(port.get(), nullptr);
  }
  void TearDown() override {
    SetDiagSink(nullptr);
    plat::testclock::Disable();
  }
  DiagCapture diag;
  std::shared_ptr<ScriptPort::State> state;
  std::unique_ptr<C_SerialPort> port;
  std::unique_ptr<C_RcvrInMsgParser> parser;
};

TEST_F(BinaryFramingFixture, PacketsPassTheirChecks) {
  std::uint8_t copied[4] = {1, 2, 3, 4};
  double pos[3] = {1, 2, 3};
  std::uint32_t v[3] = {4, 5, 6};
  float fl[2] = {7, 8};
  struct {
    std::string good, broken;
    int id;
  } cases[] = {
      {rxsim::EncodeAlm(SampleAlmanac(3)), rxsim::EncodeAlm(SampleAlmanac(3), true), kMsgAlm},
      {rxsim::EncodeMeas(false, 1, 0, copied, {Block(1, true, 5)}),
       rxsim::EncodeMeas(false, 1, 0, copied, {Block(1, true, 5)}, true), kMsgMpc},
      {rxsim::EncodeMeas(true, 1, 0, copied, {}), rxsim::EncodeMeas(true, 1, 0, copied, {}, true),
       kMsgMca},
      {rxsim::EncodePbn(50, copied, pos, v, fl, 9), rxsim::EncodePbn(50, copied, pos, v, fl, 9, true),
       kMsgPbn},
      {rxsim::EncodeNav("SNV", {1, 2, 3}), rxsim::EncodeNav("SNV", {1, 2, 3}, true), kMsgSnv},
      {rxsim::EncodeNav("SNG", {1, 2, 3}), rxsim::EncodeNav("SNG", {1, 2, 3}, true), kMsgSng},
      {rxsim::EncodeNav("ION", {1, 2, 3}), rxsim::EncodeNav("ION", {1, 2, 3}, true), kMsgIon},
  };
  for (const auto& c : cases) {
    state->input = c.good;
    int id = -1, ce = 0, pe = 0;
    EXPECT_EQ(parser->GetPacket(50, &id, &ce, &pe), 1) << c.id;
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(parser->PacketLength(), L(c.good));
    state->input = c.broken;
    EXPECT_EQ(parser->GetPacket(50, &id, &ce, &pe), 0) << c.id;
    EXPECT_EQ(ce, 1) << c.id;
    port->DrainInput(nullptr);
  }
}

// Framed bytes from the simulated receiver reach their records through the parser.
TEST_F(BinaryFramingFixture, FramedRepliesReachTheirRecords) {
  plat::testclock::Set(4242);
  auto feed = [&](const std::string& bytes) {
    port->DrainInput(nullptr);
    state->input = bytes;
    int id = -1, ce = 0, pe = 0;
    int ok = parser->GetPacket(50, &id, &ce, &pe);
    return ok == 1 ? id : pe ? -2 : -1;
  };
  GisReplyRec gis{};
  gis.rcvrTime = 1234.5;
  gis.latitude = 45;
  gis.longitude = 7;
  gis.char39 = 'A';
  std::strcpy(gis.text44, "C");
  ASSERT_GE(rxsim::EncodeGis(gis).size(), 226u);
  EXPECT_EQ(feed(rxsim::Finish(rxsim::EncodeGis(gis))), kMsgGis);
  GisReplyRec got{};
  EXPECT_GE(parser->CopyRecord(kMsgGis, got), 4242);
  EXPECT_EQ(got.rcvrTime, 1234.5);
  EXPECT_EQ(parser->GetRcvrTime(), 1234.5);
  EXPECT_EQ(parser->GetGisFieldFlag(), 1);

  EXPECT_EQ(feed(rxsim::Finish(rxsim::EncodeDal(SampleAlmanac(9)))), kMsgDal);
  EXPECT_GE(parser->Almanac().GetStamp(9), 4242);
  EXPECT_EQ(feed(rxsim::EncodeAlm(SampleAlmanac(10))), kMsgAlm);
  EXPECT_EQ(parser->Almanac().Entry(10).sqrtA, 5153.625);
  EXPECT_EQ(feed(rxsim::EncodeAlm(SampleAlmanac(33))), -2);  // outside the table

  std::uint8_t copied[4] = {1, 2, 3, 4};
  double pos[3] = {1, 2, 3};
  std::uint32_t v[3] = {4, 5, 6};
  float fl[2] = {7, 8};
  EXPECT_EQ(feed(rxsim::EncodeMeas(false, 10, 0, copied, {Block(1, false, 5)})), kMsgMpc);
  EXPECT_EQ(feed(rxsim::EncodePbn(500, copied, pos, v, fl, 9)), kMsgPbn);
  EXPECT_GE(parser->MeasEpoch().GetStamp(), 4242);
  EXPECT_EQ(parser->MeasEpoch().Published().packetCount, 1);
  EXPECT_EQ(feed(rxsim::EncodePbn(500, copied, pos, v, fl, 9)), -2);  // no packets left
  EXPECT_EQ(feed(rxsim::EncodeNav("ION", {7})), kMsgIon);
  EXPECT_EQ(parser->NavPacket(kMsgIon).field[0], 7u);

  EXPECT_EQ(feed(rxsim::Finish("$GPMSG,16,5,0,0,0,0,000000,HELLO BASE  ")), kMsgGpmsg);
  EXPECT_STREQ(parser->RtcmStore().Text().text, "HELLO BASE");
  EXPECT_EQ(feed(rxsim::Finish("$GPMSG,4,5,0,0,0,0,000000")), -2);

  ExtReplyRec ext{};
  EXPECT_EQ(feed(rxsim::Finish("$PKLBR,EXT,10.0,A,L")), kMsgExt);
  EXPECT_EQ(feed(rxsim::Finish("$PKLBR,EXT,7,A,L")), -2);
  EXPECT_GE(parser->CopyRecord(kMsgExt, ext), 0);
  EXPECT_EQ(ext.frequency, 10.0);  // the refused reply left the record
  EXPECT_EQ(feed(rxsim::Finish("$PKLBR,CFG," + std::string(200, 'x'))), -2);
  EXPECT_EQ(feed(rxsim::Finish("$PKLBR,CFG,ABC")), kMsgCfg);
  EXPECT_STREQ(parser->Cfg().text, "ABC");
  EpcNetReplyRec net{};
  std::strcpy(net.ipAddress, "192.168.1.20");
  EXPECT_EQ(feed(rxsim::EncodeEpcNet(net)), kMsgEpcNet);
  EpcNetReplyRec netGot{};
  EXPECT_GE(parser->CopyRecord(kMsgEpcNet, netGot), 0);
  EXPECT_STREQ(netGot.ipAddress, "192.168.1.20");
}

// The simulated receiver answers a query with an encoded reply, and with a broken star
// check when told to.
TEST_F(BinaryFramingFixture, SimulatedReceiverRepliesWithGoodAndBrokenChecks) {
  rxsim::Receiver rx;
  PosReplyRec pos{};
  pos.mode = 2;
  pos.timeOfDay = 7200;
  pos.latitude = 10;
  pos.longitude = 20;
  std::strcpy(pos.text18, "WGS84");
  rx.SetReply("POS", rxsim::EncodePos(pos));
  auto ask = [&] {
    const std::string q = "$PKLBQ,POS\r\n";
    rx.Receive(q.data(), q.size(), 0, 0);
    std::string out;
    rx.TakeOutput(100000, 0, out);
    state->input = out;
    int id = -1, ce = 0, pe = 0;
    int ok = parser->GetPacket(50, &id, &ce, &pe);
    port->DrainInput(nullptr);
    return ok ? id : ce ? -3 : -1;
  };
  EXPECT_EQ(ask(), kMsgPos);
  PosReplyRec got{};
  EXPECT_GE(parser->CopyRecord(kMsgPos, got), 0);
  EXPECT_STREQ(got.text18, "WGS84");
  rx.CorruptNext("POS", 1);
  EXPECT_EQ(ask(), -3);
  EXPECT_EQ(ask(), kMsgPos);
}

}  // namespace
