// RTCM message records from $GPMSG sentences: header checks, the bodies of each type, and
// the store that keeps the newest record of each type with its stamp.
#include <gtest/gtest.h>

#include <cstring>

#include "link/Msgparser.h"
#include "link/Rxdecode.h"
#include "sim/rxsim/Rxsimreplies.h"

namespace {

ReplyFields Split(const std::string& sentence, bool withStar = true) {
  std::string wire = withStar ? rxsim::Finish(sentence) : sentence + "\r\n";
  wire.resize(wire.size() - 2);
  C_RcvrInMsgParser p(nullptr, nullptr);
  p.SplitFields(wire.c_str(), static_cast<int>(wire.size()));
  return p.Fields();
}

RtcmMsgHeaderRec Header(int type) {
  RtcmMsgHeaderRec h{};
  h.type = type;
  h.stationId = 1023;
  h.zCount = 9999.9;
  h.sequence = 9;
  h.health = 7;
  h.length = 999;
  h.timeOfDay = 12 * 3600 + 30 * 60 + 15.5;
  return h;
}

TEST(DecodeRtcm, HeaderChecks) {
  struct {
    std::string sentence;
    int ok;
  } cases[] = {
      {"$GPMSG,6,1023,9999.9,9,7,999,123015.50", 1},
      {"$GPMSG,15,0,0,0,0,0,000000", 1},
      {"$GPMSG,4,1,0,0,0,0,000000", 0},     // not a decoded type
      {"$GPMSG,23,1,0,0,0,0,000000", 0},
      {"$GPMSG,6,1024,0,0,0,0,000000", 0},
      {"$GPMSG,6,1,10000,0,0,0,000000", 0},
      {"$GPMSG,6,1,0,10,0,0,000000", 0},
      {"$GPMSG,6,1,0,0,8,0,000000", 0},
      {"$GPMSG,6,1,0,0,0,1000,000000", 0},
      {"$GPMSG,6,1,0,0,0,0,246000", 0},     // hour 24
      {"$GPMSG,6,1,0,0,0,0", 0},            // fewer than 8 fields
  };
  for (const auto& c : cases) {
    C_RtcmMsgStore store;
    EXPECT_EQ(store.Decode(Split(c.sentence), true, 10), c.ok) << c.sentence;
  }
  C_RtcmMsgStore store;
  ASSERT_EQ(store.Decode(Split("$GPMSG,6,1023,9999.9,9,7,999,123015.50"), true, 10), 1);
  const RtcmMsgHeaderRec& h = store.HeaderOnly(6);
  EXPECT_EQ(h.stationId, 1023);
  EXPECT_DOUBLE_EQ(h.zCount, 9999.9);
  EXPECT_EQ(h.length, 999);
  EXPECT_DOUBLE_EQ(h.timeOfDay, 45015.5);
  EXPECT_EQ(store.GetStamp(6), 10);
  EXPECT_EQ(store.GetStamp(15), -1);
}

TEST(DecodeRtcm, CorrectionsCountTheSatellitesRead) {
  RtcmCorrectionRec in{};
  in.header = Header(1);
  in.count = 2;
  in.udre[0] = 9;
  in.prn[0] = 1;
  in.prc[0] = -9999.99;
  in.rrc[0] = 9.999;
  in.iod[0] = 999;
  in.udre[1] = 0;
  in.prn[1] = 32;
  in.prc[1] = 12.5;
  in.rrc[1] = -0.125;
  in.iod[1] = 0;
  C_RtcmMsgStore store;
  ASSERT_EQ(store.Decode(Split(rxsim::EncodeGpmsgCorrection(in)), true, 50), 1);
  const RtcmCorrectionRec& r = store.Correction(1);
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(r.prn[1], 32);
  EXPECT_DOUBLE_EQ(r.prc[0], -9999.99);
  EXPECT_DOUBLE_EQ(r.rrc[1], -0.125);
  for (int k = 2; k < 24; ++k) EXPECT_EQ(r.prn[k] | r.udre[k] | r.iod[k], 0) << k;
  EXPECT_EQ(r.prc[23], 0);
  EXPECT_EQ(store.GetStamp(1), 50);
  EXPECT_EQ(store.GetStamp(2), -1);

  // A leftover of fewer than 5 fields is not a satellite.
  ReplyFields f = Split(rxsim::EncodeGpmsgCorrection(in));
  f.push_back("1");
  f.push_back("2");
  RtcmCorrectionRec c{};
  ASSERT_EQ(DecodeRtcmCorrection(f, c), 1);
  EXPECT_EQ(c.count, 2);

  // Out of range: PRN 33, UDRE 10, range-rate 10; the stored record stays.
  for (auto spoil : {+[](RtcmCorrectionRec& x) { x.prn[1] = 33; },
                     +[](RtcmCorrectionRec& x) { x.udre[0] = 10; },
                     +[](RtcmCorrectionRec& x) { x.rrc[0] = 10; }}) {
    RtcmCorrectionRec bad = in;
    bad.header.type = 1;
    spoil(bad);
    EXPECT_EQ(store.Decode(Split(rxsim::EncodeGpmsgCorrection(bad)), true, 60), 0);
  }
  EXPECT_EQ(store.GetStamp(1), 50);
  EXPECT_EQ(store.Correction(1).prn[1], 32);

  in.header.type = 9;
  ASSERT_EQ(store.Decode(Split(rxsim::EncodeGpmsgCorrection(in)), true, 70), 1);
  EXPECT_EQ(store.GetStamp(9), 70);
  EXPECT_EQ(store.Correction(9).header.type, 9);
}

TEST(DecodeRtcm, StationRecords) {
  RtcmStationRec st{Header(3), 4000000.25, -9999999.99, 4900000.5};
  C_RtcmMsgStore store;
  ASSERT_EQ(store.Decode(Split(rxsim::EncodeGpmsgStation(st)), true, 1), 1);
  EXPECT_DOUBLE_EQ(store.Station().y, -9999999.99);
  EXPECT_EQ(store.Decode(Split("$GPMSG,3,1,0,0,0,0,000000,1,2"), true, 2), 0);
  EXPECT_EQ(store.Decode(Split("$GPMSG,3,1,0,0,0,0,000000,1,2,10000000"), true, 2), 0);

  RtcmStationDeltaRec d{};
  d.header = Header(22);
  d.dx = -128;
  d.dy = 127;
  d.dz = 0.5;
  ASSERT_EQ(store.Decode(Split(rxsim::EncodeGpmsgStationDelta(d)), true, 3), 1);
  EXPECT_EQ(store.StationDelta().hasSecond, 0);
  EXPECT_EQ(store.StationDelta().dx, -128);
  d.hasSecond = 1;
  d.antennaHeight = 1.25;
  d.dz2 = -3.5;
  ASSERT_EQ(store.Decode(Split(rxsim::EncodeGpmsgStationDelta(d)), true, 4), 1);
  EXPECT_EQ(store.StationDelta().dz2, -3.5);
  EXPECT_EQ(store.StationDelta().antennaHeight, 1.25);
  // More than 11 fields but not the whole second set.
  EXPECT_EQ(store.Decode(Split("$GPMSG,22,1,0,0,0,0,000000,1,2,3,1.0"), true, 5), 0);
  EXPECT_EQ(store.Decode(Split("$GPMSG,22,1,0,0,0,0,000000,1,2,128"), true, 5), 0);
  EXPECT_EQ(store.GetStamp(22), 4);
}

TEST(DecodeRtcm, TextMessages) {
  C_RtcmMsgStore store;
  ASSERT_EQ(store.Decode(Split("$GPMSG,16,1,0,0,0,0,000000,"), true, 1), 1);
  EXPECT_STREQ(store.Text().text, " ");
  ASSERT_EQ(store.Decode(Split("$GPMSG,16,1,0,0,0,0,000000,BASE MOVED   "), true, 2), 1);
  EXPECT_STREQ(store.Text().text, "BASE MOVED");
  // With a star check a text of fewer than 4 characters still holds its star: no text.
  ASSERT_EQ(store.Decode(Split("$GPMSG,16,1,0,0,0,0,000000,A"), true, 3), 1);
  EXPECT_STREQ(store.Text().text, " ");
  // Without one, the first 90 characters are taken.
  ASSERT_EQ(store.Decode(Split("$GPMSG,16,1,0,0,0,0,000000," + std::string(100, 'x'), false),
                         false, 4),
            1);
  EXPECT_EQ(std::strlen(store.Text().text), 90u);
  ASSERT_EQ(store.Decode(Split("$GPMSG,16,1,0,0,0,0,000000," + std::string(100, 'y')), true, 5), 1);
  EXPECT_EQ(std::strlen(store.Text().text), 95u);
  EXPECT_EQ(store.Decode(Split("$GPMSG,16,1,0,0,0,0,000000"), true, 6), 0);
}

TEST(DecodeRtcm, PhaseEntriesFollowTheirGroupHeaders) {
  RtcmPhaseRec in{};
  in.header = Header(18);
  in.count = 3;
  in.entry[0] = {0, 1234.5, 1, 0, 5, 7, 31, 12345.6789};
  in.entry[1] = {0, 1234.5, 0, 1, 12, 3, 2, -0.5};   // same group: no header written
  in.entry[2] = {1, 599999, 1, 1, 32, 0, 0, 1.25};   // a new group
  std::string s = rxsim::EncodeGpmsgPhase(in);
  C_RtcmMsgStore store;
  ASSERT_EQ(store.Decode(Split(s), true, 9), 1) << s;
  const RtcmPhaseRec& r = store.Phase(18);
  ASSERT_EQ(r.count, 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(r.entry[k].frequency, in.entry[k].frequency) << k;
    EXPECT_EQ(r.entry[k].time, in.entry[k].time) << k;
    EXPECT_EQ(r.entry[k].prn, in.entry[k].prn) << k;
    EXPECT_EQ(r.entry[k].continuity, in.entry[k].continuity) << k;
    EXPECT_DOUBLE_EQ(r.entry[k].carrierPhase, in.entry[k].carrierPhase) << k;
  }
  in.entry[2].continuity = 32;
  EXPECT_EQ(store.Decode(Split(rxsim::EncodeGpmsgPhase(in)), true, 10), 0);
  in.entry[2].continuity = 0;
  in.header.type = 20;
  ASSERT_EQ(store.Decode(Split(rxsim::EncodeGpmsgPhase(in)), true, 11), 1);
  EXPECT_EQ(store.Phase(20).count, 3);
  EXPECT_EQ(store.GetStamp(18), 9);
}

TEST(DecodeRtcm, PseudorangeEntries) {
  RtcmPseudorangesRec in{};
  in.header = Header(19);
  in.count = 2;
  in.entry[0] = {1, 3, 100, 1, 7, 7, 31, 21000000.125};
  in.entry[1] = {1, 3, 100, 0, 8, 0, 0, -1.5};
  C_RtcmMsgStore store;
  ASSERT_EQ(store.Decode(Split(rxsim::EncodeGpmsgPseudoranges(in)), true, 1), 1);
  const RtcmPseudorangesRec& r = store.Pseudoranges(19);
  ASSERT_EQ(r.count, 2);
  EXPECT_EQ(r.entry[1].smoothing, 3);
  EXPECT_EQ(r.entry[1].time, 100);
  EXPECT_EQ(r.entry[1].prn, 8);
  EXPECT_DOUBLE_EQ(r.entry[0].pseudorange, 21000000.125);

  in.entry[0].smoothing = 5;  // smoothing runs 0..3
  EXPECT_EQ(store.Decode(Split(rxsim::EncodeGpmsgPseudoranges(in)), true, 2), 0);
  EXPECT_EQ(store.GetStamp(19), 1);
  EXPECT_EQ(store.Pseudoranges(19).entry[0].smoothing, 3);
  in.entry[0].smoothing = 3;
  in.entry[1].prn = 33;
  EXPECT_EQ(store.Decode(Split(rxsim::EncodeGpmsgPseudoranges(in)), true, 2), 0);

  // An entry cut short refuses the sentence.
  in.entry[1].prn = 8;
  ReplyFields f = Split(rxsim::EncodeGpmsgPseudoranges(in));
  f.pop_back();
  RtcmPseudorangesRec out{};
  EXPECT_EQ(DecodeRtcmPseudoranges(f, out), 0);
}

}  // namespace
