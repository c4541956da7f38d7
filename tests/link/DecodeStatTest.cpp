// Status and settings reply decoders: field mapping, range checks, refusals that leave the
// record alone, and round trips through the simulated receiver's encoders.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

#include "link/Msgparser.h"
#include "link/Rxdecode.h"
#include "sim/rxsim/Rxsimreplies.h"

namespace {

// The fields of a sentence as the framer hands them over: star check added, then cut
// again by the split.
ReplyFields Split(const std::string& sentence) {
  std::string wire = rxsim::Finish(sentence);
  wire.resize(wire.size() - 2);
  C_RcvrInMsgParser p(nullptr, nullptr);
  p.SplitFields(wire.c_str(), static_cast<int>(wire.size()));
  return p.Fields();
}

// Runs the decoder of the sentence's code on a scratch record.
int DecodeAny(const std::string& sentence) {
  ReplyFields f = Split(sentence);
  std::string code = f.size() > 1 ? f[1] : "";
  if (code == "RTC" && f.size() > 2) code += "," + f[2];
  static const std::map<std::string, std::function<int(const ReplyFields&)>> kDecoders = {
      {"ANT", [](const ReplyFields& x) { AntReplyRec r; return DecodeAnt(x, r); }},
      {"CSN", [](const ReplyFields& x) { CsnReplyRec r; return DecodeCsn(x, r); }},
      {"CHS", [](const ReplyFields& x) { ChsReplyRec r; return DecodeChs(x, r); }},
      {"EXT", [](const ReplyFields& x) { ExtReplyRec r; return DecodeExt(x, r); }},
      {"FLS", [](const ReplyFields& x) { FlsReplyRec r; return DecodeFls(x, r); }},
      {"GIS", [](const ReplyFields& x) { GisReplyRec r; int c; return DecodeGis(x, r, c); }},
      {"INF", [](const ReplyFields& x) { InfReplyRec r; return DecodeInf(x, r); }},
      {"LPC", [](const ReplyFields& x) { LpcReplyRec r; return DecodeLpc(x, r); }},
      {"MDM", [](const ReplyFields& x) { MdmReplyRec r; return DecodeMdm(x, r); }},
      {"POS", [](const ReplyFields& x) { PosReplyRec r; return DecodePos(x, r); }},
      {"PPR", [](const ReplyFields& x) { PprReplyRec r; return DecodePpr(x, r); }},
      {"RNG", [](const ReplyFields& x) { RngReplyRec r; return DecodeRng(x, r); }},
      {"RTL", [](const ReplyFields& x) { RtlReplyRec r; return DecodeRtl(x, r); }},
      {"RWO", [](const ReplyFields& x) { RwoReplyRec r; return DecodeRwo(x, r); }},
      {"DFO", [](const ReplyFields& x) { DfoReplyRec r; return DecodeDfo(x, r); }},
      {"RTC,BPR", [](const ReplyFields& x) { RtcBprReplyRec r; return DecodeRtcBpr(x, r); }},
      {"RTC,BMO", [](const ReplyFields& x) { RtcBmoReplyRec r; return DecodeRtcBmo(x, r); }},
      {"RTC,MSI", [](const ReplyFields& x) { RtcMsiReplyRec r; return DecodeRtcMsi(x, r); }},
      {"RTC,RPS", [](const ReplyFields& x) { RtcRpsReplyRec r; return DecodeRtcRps(x, r); }},
      {"SVI", [](const ReplyFields& x) { SviReplyRec r; return DecodeSvi(x, r); }},
      {"CFG", [](const ReplyFields& x) { CfgReplyRec r; return DecodeCfg(x, r); }},
      {"FIF", [](const ReplyFields& x) { FifReplyRec r; return DecodeFif(x, r); }},
      {"SAV", [](const ReplyFields& x) { SavReplyRec r; return DecodeSav(x, r); }},
      {"UTS", [](const ReplyFields& x) { UtsReplyRec r; return DecodeUts(x, r); }},
      {"FRM", [](const ReplyFields& x) { FrmReplyRec r; return DecodeFrm(x, r); }},
      {"SSN", [](const ReplyFields& x) { SsnReplyRec r; return DecodeSsn(x, r); }},
      {"SVM", [](const ReplyFields& x) { SvmReplyRec r; return DecodeSvm(x, r); }},
  };
  auto it = kDecoders.find(code);
  return it == kDecoders.end() ? -1 : it->second(f);
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string SvmText(int skipAt) {
  std::string s = "$PKLBR,SVM";
  for (int k = 1; k <= 32; ++k) s += "," + std::to_string(k == skipAt ? k + 1 : k) + ",N";
  return s;
}

// The record survives encoding by the simulated receiver and decoding: the decoded
// record encodes to the same sentence (compared as text, so padding bytes do not count).
template <class Rec>
void ExpectRoundTrip(const Rec& in, std::string (*encode)(const Rec&),
                     int (*decode)(const ReplyFields&, Rec&)) {
  Rec back{};
  ASSERT_EQ(decode(Split(encode(in)), back), 1) << encode(in);
  EXPECT_EQ(encode(back), encode(in));
}

const std::string kSession = ",1,A,Y,01:00:00,02:30:00,30,10,4,0";

TEST(DecodeStat, RangeChecksAcceptAndRefuse) {
  struct {
    std::string sentence;
    int ok;
  } cases[] = {
      {"$PKLBR,EXT,7.0,A,L", 0},
      {"$PKLBR,EXT,10.0,A,L", 1},
      {"$PKLBR,EXT,20.9,N,I", 1},
      {"$PKLBR,EXT,10.0,X,L", 0},
      {"$PKLBR,EXT,10.0,A", 0},
      {"$PKLBR,RNG,7,X", 0},
      {"$PKLBR,RNG,7,Y", 1},
      {"$PKLBR,RNG,7", 0},
      {"$PKLBR,RNG,3", 0},
      {"$PKLBR,ANT,1.5,-0.1,0,09000.0,0.5", 0},     // radius below 0
      {"$PKLBR,ANT,1.5,0.1,0,36030.0,0.5", 0},      // azimuth over 360
      {"$PKLBR,ANT,1.5,0.1,0,36000.0,999.999", 1},
      {"$PKLBR,ANT,1.5,0.1,0,36000.0,1000", 0},
      {"$PKLBR,CSN,120000,2,1,5,45.0", 0},          // 2 satellites, fields for 1
      {"$PKLBR,CSN,120000,1,4,5,45,44,43,42", 0},   // 4 signals
      {"$PKLBR,CSN,120000,1,2,101,45,44", 0},        // PRN over 100
      {"$PKLBR,CSN,256000,1,1,5,45", 0},             // hour 25
      {"$PKLBR,DFO,2,2,1023,7,0,999,1,65,1.0,2.0", 1},
      {"$PKLBR,DFO,3,2,1023,7,0,999,0", 0},
      {"$PKLBR,DFO,2,2,1024,7,0,999,0", 0},
      {"$PKLBR,DFO,2,2,10,7,0,999,2,65,1.0,2.0", 0},  // a satellite short
      {"$PKLBR,DFO,2,2,10,7,0,999,1,66,1.0,2.0", 0},
      {"$PKLBR,RTC,BPR,1,c,9,1023,7,1,2,90,text", 1},
      {"$PKLBR,RTC,BPR,1,E,9,1023,7,1,2,91,text", 0},
      {"$PKLBR,RTC,BPR,1,A,10,1023,7,1,2,5,text", 0},
      {"$PKLBR,RTC,BMO,120000,1,7,7,3600,0", 1},
      {"$PKLBR,RTC,BMO,120000,1,7,7,3600.5,0", 0},
      {"$PKLBR,RTC,MSI,2,31,99,1,5", 1},
      {"$PKLBR,RTC,MSI,1,32,5", 0},
      {"$PKLBR,RTC,MSI,1,3,100", 0},
      {"$PKLBR,RTC,RPS,0,b,1023,y,999,999,N", 1},
      {"$PKLBR,RTC,RPS,0,B,1023,Q,999,999,N", 0},
      {"$PKLBR,SVI,1,7,101,10,10,0,0,0,X", 0},
      {"$PKLBR,SVI,2,7,1,10,10,0,0,0,X", 0},        // second satellite missing
      {"$PKLBR,SVI,1,7,1,10,91,0,0,0,X", 0},
      {"$PKLBR,SAV,Y", 1},
      {"$PKLBR,SAV,y", 0},
      {"$PKLBR,UTS,N", 1},
      {"$PKLBR,UTS,", 0},
      {"$PKLBR,FRM,yes", 1},
      {"$PKLBR,FRM,X", 0},
      {"$PKLBR,RTL,4807.038,N,01131.000,E,1.0,4,y,100,B,0,60,5", 1},
      {"$PKLBR,RTL,4807.038,N,01131.000,E,1.0,4,y,100,B,0,60,5,x", 1},
      {"$PKLBR,RTL,4807.038,N,01131.000,E,1.0,4,Q,100,B,0,60,5", 0},
      {"$PKLBR,RTL,4807.038,N,01131.000,E,1.0,5,y,100,B,0,60,5", 0},
      {"$PKLBR,RTL,9107.038,N,01131.000,E,1.0,4,Y,100,B,0,60,5", 0},
      {"$PKLBR,LPC,on,1,2,3,4,5,A,7,1,2,3,4,5,D", 1},
      {"$PKLBR,LPC,on,1,2,3,4,5,E,7,1,2,3,4,5,D", 0},
      {"$PKLBR,FLS,0,11,11" + Repeat(",SITE,160021230,10", 11), 0},  // more than 10 files
      {"$PKLBR,FLS,0,2,2,SITE,160071230,10,SITF,160001230,20", 0},     // day 7
      {"$PKLBR,FIF,0,2,3", 0},                       // more files than the total
      {"$PKLBR,FIF,0,101,0", 0},
      {"$PKLBR,MDM,X", 0},
      {"$PKLBR,MDM,E,5,OK,1,a,b,c", 0},
      {"$PKLBR,MDM,A,10,OK,1,a,b,c", 0},
      {SvmText(0), 1},
      {SvmText(7), 0},                               // skips a satellite number
      {"$PKLBR,SSN,Y,366,-1:30,1" + kSession, 1},
      {"$PKLBR,SSN,Q,366,-1:30,1" + kSession, 0},
      {"$PKLBR,SSN,Y,367,-1:30,1" + kSession, 0},
      {"$PKLBR,SSN,Y,1,0:00,1,1,A,Y,24:00:00,02:30:00,30,10,4,0", 0},
      {"$PKLBR,SSN,Y,1,0:00,1,1,A,Y,23:00:00,24:00:01,30,10,4,0", 0},
      {"$PKLBR,SSN,Y,1,0:00,1,1,AB,Y,23:00:00,24:00:00,999.5,89,11,7,N", 1},
      {"$PKLBR,SSN,Y,1,0:00,1,1,A_,Y,23:00:00,24:00:00,30,10,4,0", 0},
      {"$PKLBR,SSN,Y,1,0:00,1,1,A,Y,23:00:00,24:00:00,30,10,4,7", 0},  // flag missing
      {"$PKLBR,SSN,Y,1,0:00,0" + kSession, 0},       // index above the session count
      {"$PKLBR,CFG,abc", 1},
      {"$PKLBR,CFG," + std::string(127, 'x'), 1},
      {"$PKLBR,RTC,MSI,0" + Repeat(",1,2", 98), 1},  // 200 fields
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeAny(c.sentence), c.ok) << c.sentence;
}

// Fields the split could not hold whole (more than 200, or one over 127 characters) are
// refused: the parser's split reports them, and a decoder given them refuses them too.
TEST(DecodeStat, SplitLimitsAreRefused) {
  std::string tooMany = "$PKLBR,RTC,MSI,0" + Repeat(",1,2", 99);
  std::string tooLong = "$PKLBR,CFG," + std::string(128, 'x');
  C_RcvrInMsgParser p(nullptr, nullptr);
  EXPECT_FALSE(p.SplitFields(tooMany.c_str(), static_cast<int>(tooMany.size())));
  EXPECT_FALSE(p.SplitFields(tooLong.c_str(), static_cast<int>(tooLong.size())));

  ReplyFields many = {"$PKLBR", "RTC", "MSI", "0"};
  while (many.size() <= 200) many.push_back("1");
  RtcMsiReplyRec msi{};
  EXPECT_EQ(DecodeRtcMsi(many, msi), 0);
  many.resize(200);
  EXPECT_EQ(DecodeRtcMsi(many, msi), 1);
  CfgReplyRec cfg{};
  EXPECT_EQ(DecodeCfg({"$PKLBR", "CFG", std::string(128, 'x')}, cfg), 0);
  GisReplyRec gis{};
  int flag = 0;
  ReplyFields longGis(49, "0");
  longGis[48] = std::string(128, 'x');
  EXPECT_EQ(DecodeGis(longGis, gis, flag), 0);
}

TEST(DecodeStat, RefusedReplyLeavesRecordUntouched) {
  ExtReplyRec r{};
  ASSERT_EQ(DecodeExt(Split("$PKLBR,EXT,10.0,A,L"), r), 1);
  EXPECT_EQ(r.frequency, 10.0);
  EXPECT_EQ(r.source, 'A');
  EXPECT_EQ(r.mode, 'L');
  EXPECT_EQ(DecodeExt(Split("$PKLBR,EXT,5.0,N,Q"), r), 0);
  EXPECT_EQ(r.frequency, 10.0);
  EXPECT_EQ(r.mode, 'L');

  RngReplyRec g{};
  ASSERT_EQ(DecodeRng(Split("$PKLBR,RNG,2"), g), 1);
  EXPECT_EQ(g.mode, 2);
  EXPECT_EQ(g.flag, 0);
}

TEST(DecodeStat, GisRoundTripAndOptionFlag) {
  GisReplyRec in{};
  in.timeOfDay = 12 * 3600 + 34 * 60 + 56.5;
  in.rcvrTime = 345678.5;
  in.latitude = -33.5;
  in.longitude = 360.0 - 70.25;  // west
  in.value8 = 1.5;
  in.value15 = -2.25;
  in.value16 = 3;
  in.value24 = 4096;
  in.value25 = 1024;
  in.value32 = 7;
  in.value34 = 5;
  in.value37 = 9;
  in.value38 = 5;
  in.char39 = 'Q';
  std::strcpy(in.text41, "AB");
  std::strcpy(in.text42, "2.10a");
  std::strcpy(in.text43, "1.05");
  std::strcpy(in.text44, "ABCDE");
  std::strcpy(in.text45, "SN0012345678");
  in.value46 = 12;
  in.value47 = -4;
  std::strcpy(in.text48, "XYZ");
  GisReplyRec out{};
  int optionC = 0;
  ASSERT_EQ(DecodeGis(Split(rxsim::EncodeGis(in)), out, optionC), 1);
  EXPECT_NEAR(out.timeOfDay, in.timeOfDay, 1e-6);
  EXPECT_EQ(out.rcvrTime, in.rcvrTime);
  EXPECT_NEAR(out.latitude, -33.5, 1e-7);
  EXPECT_NEAR(out.longitude, 289.75, 1e-7);
  EXPECT_EQ(out.value8, 1.5);
  EXPECT_EQ(out.value15, -2.25);
  EXPECT_EQ(out.value16, 3);
  EXPECT_EQ(out.value24, 4096);
  EXPECT_EQ(out.value25, 1024);
  EXPECT_EQ(out.value32, 7);
  EXPECT_EQ(out.value37, 9);
  EXPECT_EQ(out.char39, 'Q');
  EXPECT_STREQ(out.text42, "2.10a");
  EXPECT_STREQ(out.text45, "SN0012345678");
  EXPECT_EQ(out.value47, -4);
  EXPECT_STREQ(out.text48, "XYZ");
  EXPECT_EQ(optionC, 1);

  // Empty time fields are allowed; an option list without 'C' clears the flag.
  in.value16 = 2;
  std::strcpy(in.text44, "ABD");
  ReplyFields f = Split(rxsim::EncodeGis(in));
  f[2].clear();
  f[3].clear();
  ASSERT_EQ(DecodeGis(f, out, optionC), 1);
  EXPECT_EQ(out.timeOfDay, 0);
  EXPECT_EQ(optionC, 0);

  // Out of range: value16 4, value38 6, negative value46; each leaves the record.
  for (int field : {16, 38, 46}) {
    ReplyFields bad = Split(rxsim::EncodeGis(in));
    bad[static_cast<std::size_t>(field)] = field == 46 ? "-1" : field == 16 ? "4" : "6";
    int flag = 5;
    GisReplyRec keep = out;
    EXPECT_EQ(DecodeGis(bad, out, flag), 0) << field;
    EXPECT_EQ(rxsim::EncodeGis(keep), rxsim::EncodeGis(out));
    EXPECT_EQ(flag, 5);
  }
  ReplyFields shortF = Split(rxsim::EncodeGis(in));
  shortF.pop_back();
  EXPECT_EQ(DecodeGis(shortF, out, optionC), 0);
}

TEST(DecodeStat, PosAllowsEmptyFieldsAndAtMostTwentyFields) {
  PosReplyRec in{};
  in.mode = 3;
  in.sats = 8;
  in.timeOfDay = 3600.25;
  in.latitude = 48.1173;
  in.longitude = 11.5167;
  in.value9[0] = 1.25;
  in.value14[3] = 545.4;
  std::strcpy(in.text18, "WGS84");
  PosReplyRec out{};
  ReplyFields f = Split(rxsim::EncodePos(in));
  ASSERT_EQ(f.size(), 19u);
  ASSERT_EQ(DecodePos(f, out), 1);
  EXPECT_EQ(out.mode, 3);
  EXPECT_EQ(out.sats, 8);
  EXPECT_NEAR(out.timeOfDay, 3600.25, 1e-9);
  EXPECT_NEAR(out.latitude, 48.1173, 1e-7);
  EXPECT_NEAR(out.longitude, 11.5167, 1e-7);
  EXPECT_EQ(out.value9[0], 1.25);
  EXPECT_EQ(out.value14[3], 545.4);
  EXPECT_STREQ(out.text18, "WGS84");

  // No fix: satellites, position and the five values may be empty.
  for (std::size_t i : {3u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u}) f[i].clear();
  ASSERT_EQ(DecodePos(f, out), 1);
  EXPECT_EQ(out.sats, 0);
  EXPECT_EQ(out.latitude, 0);
  f.push_back("");
  EXPECT_EQ(DecodePos(f, out), 1);  // 20 fields
  f.push_back("");
  EXPECT_EQ(DecodePos(f, out), 0);  // 21 fields
  ReplyFields noTime = Split(rxsim::EncodePos(in));
  noTime[4].clear();
  EXPECT_EQ(DecodePos(noTime, out), 0);
}

TEST(DecodeStat, ChsChannelsRoundTrip) {
  ChsReplyRec in{};
  in.satCount = 2;
  in.signalCount = 3;
  in.prn[0] = 5;
  in.prn[1] = 100;
  in.satValueA[1] = 271;
  in.satValueB[1] = 45;
  in.sigValueA[1][2] = 7;
  in.sigValueB[1][2] = 41.5f;
  in.sigValueC[1][2] = 3;
  ExpectRoundTrip(in, rxsim::EncodeChs, DecodeChs);
  ChsReplyRec out{};

  in.satCount = 0;
  ASSERT_EQ(DecodeChs(Split(rxsim::EncodeChs(in)), out), 1);
  EXPECT_EQ(out.satCount, 0);

  in.satCount = 2;
  in.prn[0] = 0;  // channel PRNs run 1..100
  EXPECT_EQ(DecodeChs(Split(rxsim::EncodeChs(in)), out), 0);
  in.prn[0] = 5;
  ReplyFields f = Split(rxsim::EncodeChs(in));
  f[2] = "25";
  EXPECT_EQ(DecodeChs(f, out), 0);
  f = Split(rxsim::EncodeChs(in));
  f.resize(20);  // the second channel's signals cut off
  EXPECT_EQ(DecodeChs(f, out), 0);
}

TEST(DecodeStat, MdmForms) {
  MdmReplyRec r{};
  r.value5 = 77;
  ASSERT_EQ(DecodeMdm(Split("$PKLBR,MDM"), r), 1);
  EXPECT_EQ(r.value5, 0);
  EXPECT_EQ(r.initResult, 0);
  ASSERT_EQ(DecodeMdm(Split("$PKLBR,MDM,ini,OK"), r), 1);
  EXPECT_EQ(r.isInitReply, 1);
  EXPECT_EQ(r.initResult, 1);
  ASSERT_EQ(DecodeMdm(Split("$PKLBR,MDM,INI,ERROR"), r), 1);
  EXPECT_EQ(r.initResult, 2);

  MdmReplyRec in{};
  in.portLetter = 'C';
  in.speedCode = 7;
  std::strcpy(in.state, "ONLINE");
  in.value5 = 2;
  std::strcpy(in.text6, "ATZ");
  std::strcpy(in.text7, "5551234");
  std::strcpy(in.text8, "x");
  std::strcpy(in.text9, "y");
  std::strcpy(in.text10, "z");
  std::strcpy(in.text11, "END");
  in.initResult = 1;
  ExpectRoundTrip(in, rxsim::EncodeMdm, DecodeMdm);
  ASSERT_EQ(DecodeMdm(Split(rxsim::EncodeMdm(in)), r), 1);
  EXPECT_EQ(r.portLetter, 'C');
  EXPECT_EQ(r.speedCode, 7);
  EXPECT_STREQ(r.text11, "END");
  EXPECT_EQ(r.initResult, 1);
}

TEST(DecodeStat, SessionsCountWhatWasRead) {
  // Three sessions although the count says 5; a mode-7 session carries its flag.
  std::string s = "$PKLBR,SSN,S,12,-2:05,5" + kSession +
                  ",2,b7,A,10:00:00,11:00:00,1.5,0,0,7,Y" + ",3,C,N,12:00:00,24:00:00,0.1,89,11,2";
  SsnReplyRec r{};
  ASSERT_EQ(DecodeSsn(Split(s), r), 1);
  EXPECT_EQ(r.mode, 'S');
  EXPECT_EQ(r.referenceDay, 12);
  EXPECT_EQ(r.offsetSeconds, -125);
  EXPECT_EQ(r.sessionCount, 5);
  EXPECT_EQ(r.parsedCount, 3);
  EXPECT_STREQ(r.name[1], "B7");
  EXPECT_EQ(r.startSeconds[1], 36000);
  EXPECT_EQ(r.rangeMode[1], 7);
  EXPECT_EQ(r.rangeFlag[1], 'Y');
  EXPECT_EQ(r.rangeFlag[0], 'N');
  EXPECT_EQ(r.endSeconds[2], 86400);
  EXPECT_EQ(r.interval[2], 0.1);

  ExpectRoundTrip(r, rxsim::EncodeSsn, DecodeSsn);
}

TEST(DecodeStat, FileTables) {
  FifReplyRec r{};
  ASSERT_EQ(DecodeFif(Split("$PKLBR,FIF,3,2,2,0,SITE0A.DAT,16003120500,16003131000,512,0,"
                            "1,SITE0B.DAT,16004120305.50,16004130000,1,65536"),
                      r),
            1);
  EXPECT_EQ(r.fileCount, 2);
  EXPECT_STREQ(r.name[1], "SITE0B.DAT");
  EXPECT_EQ(r.session[0], 'A');
  EXPECT_EQ(r.startWeek[0], 1600);
  EXPECT_EQ(r.startSeconds[0], 2 * 86400 + 12 * 3600 + 5 * 60);  // day 3
  EXPECT_EQ(r.startSeconds[1], 3 * 86400 + 12 * 3600 + 3 * 60 + 5.5);
  EXPECT_EQ(r.endSeconds[1], 3 * 86400 + 13 * 3600);
  EXPECT_EQ(r.fileValue6[1], 65536);
  ExpectRoundTrip(r, rxsim::EncodeFif, DecodeFif);
  FifReplyRec back{};
  EXPECT_EQ(DecodeFif(Split("$PKLBR,FIF,3,1,1,0,SITE0A.DAT,16008120500,16003131000,512,0"), back), 0);

  FlsReplyRec fl{};
  ASSERT_EQ(DecodeFls(Split("$PKLBR,FLS,1,2,2,ABCD,160061230,10,EFGH,160000001,2000"), fl), 1);
  EXPECT_STREQ(fl.site[0], "ABCD");
  EXPECT_EQ(fl.week[0], 1600);
  EXPECT_EQ(fl.secondsOfWeek[0], 6 * 86400 + 12 * 3600 + 30 * 60);
  EXPECT_EQ(fl.sizeBytes[1], 2000 * 1024);
  ExpectRoundTrip(fl, rxsim::EncodeFls, DecodeFls);
}

TEST(DecodeStat, TextsAreCutToTheirRecords) {
  PprReplyRec p{};
  ASSERT_EQ(DecodePpr(Split("$PKLBR,PPR,1,2,0.5,1,2,3,A,U,C,ABCDEFGHIJKLMNOP"), p), 1);
  EXPECT_STREQ(p.text11, "ABCDEFGHIJKL");
  EXPECT_EQ(p.char9, 'U');

  RtcBprReplyRec b{};
  ASSERT_EQ(DecodeRtcBpr(Split("$PKLBR,RTC,BPR,1,b,5,100,0,1,0,12,ridge base   xyz"), b), 1);
  EXPECT_EQ(b.portLetter, 'B');
  EXPECT_STREQ(b.text, "ridge base");
  EXPECT_EQ(b.textLength, 12);
}

TEST(DecodeStat, RoundTripsOfTheRemainingReplies) {
  AntReplyRec ant{1.5, 0.125, -0.25, 123.5, 0.75};
  ExpectRoundTrip(ant, rxsim::EncodeAnt, DecodeAnt);

  CsnReplyRec csn{};
  csn.timeOfDay = 45296.5;
  csn.satCount = 2;
  csn.signalCount = 2;
  csn.prn[0] = 3;
  csn.prn[1] = 0;
  csn.cn0[1][1] = 47.5;
  ExpectRoundTrip(csn, rxsim::EncodeCsn, DecodeCsn);

  InfReplyRec inf{};
  inf.recordInterval = 0.001;
  inf.minSats = 4;
  inf.elevationMask = 89.5;
  inf.value5 = 7;
  inf.flag6 = 'y';
  std::strcpy(inf.text9, "SITE");
  inf.char10 = 'B';
  std::strcpy(inf.text11, "SN123");
  std::strcpy(inf.text15, "options");
  inf.value16[9] = 2.5;
  ExpectRoundTrip(inf, rxsim::EncodeInf, DecodeInf);
  InfReplyRec infBack{};
  inf.elevationMask = 90;  // below 90 only
  EXPECT_EQ(DecodeInf(Split(rxsim::EncodeInf(inf)), infBack), 0);

  LpcReplyRec lpc{1, {1, 2, 3, 4, 5}, 'B', 1, {6, 7, 8, 9, 10}, 'D'};
  ExpectRoundTrip(lpc, rxsim::EncodeLpc, DecodeLpc);

  RwoReplyRec rwo{'C', 9, 0.5, 3, {1, 0, 1, 0, 1, 0, 1}, {'A', 'B', 'A', 'B', 'A', 'B', 'A'}};
  ExpectRoundTrip(rwo, rxsim::EncodeRwo, DecodeRwo);

  DfoReplyRec dfo{};
  dfo.b0 = 2;
  dfo.stationId = 1023;
  dfo.health = 7;
  dfo.value7 = 999;
  dfo.satCount = 2;
  dfo.sat[1] = {65, -1.25, 350.0};  // value2 is the received value x 100
  DfoReplyRec dfoBack{};
  ReplyFields df = Split(rxsim::EncodeDfo(dfo));
  EXPECT_EQ(df[df.size() - 1], "3.5");
  ASSERT_EQ(DecodeDfo(df, dfoBack), 1);
  EXPECT_EQ(dfoBack.sat[1].value2, 350.0);
  EXPECT_EQ(dfoBack.sat[1].id, 65);

  RtcBmoReplyRec bmo{};
  bmo.timeOfDay = 3723;
  bmo.b5 = 7;
  bmo.value7 = 12.5;
  bmo.satCount = 1;
  bmo.sat[0] = {12, 1.0, 200.0};
  RtcBmoReplyRec bmoBack{};
  ASSERT_EQ(DecodeRtcBmo(Split(rxsim::EncodeRtcBmo(bmo)), bmoBack), 1);
  EXPECT_EQ(bmoBack.timeOfDay, 3723);
  EXPECT_EQ(bmoBack.sat[0].value2, 200.0);

  RtcMsiReplyRec msi{};
  msi.count = 2;
  msi.type[0] = 1;
  msi.value[0] = 5;
  msi.type[1] = 31;
  msi.value[1] = 99;
  RtcMsiReplyRec msiBack{};
  ASSERT_EQ(DecodeRtcMsi(Split(rxsim::EncodeRtcMsi(msi, 2)), msiBack), 1);
  EXPECT_EQ(rxsim::EncodeRtcMsi(msiBack, 32), rxsim::EncodeRtcMsi(msi, 32));
  EXPECT_EQ(msiBack.value[1], 99);

  RtcRpsReplyRec rps{1, 'D', 17, 'Y', 5, 30.5, 'n'};
  ExpectRoundTrip(rps, rxsim::EncodeRtcRps, DecodeRtcRps);

  // Satellite groups follow each other fieldsPerSat fields apart.
  SviReplyRec svi{};
  svi.satCount = 2;
  svi.fieldsPerSat = 9;
  svi.prn[1] = 31;
  svi.azimuth[1] = 359.5;
  svi.elevation[1] = 90;
  svi.char7[0] = 'H';
  svi.char7[1] = 'U';
  ExpectRoundTrip(svi, rxsim::EncodeSvi, DecodeSvi);

  SvmReplyRec svm{};
  for (int k = 0; k < 32; ++k) svm.mode[k] = "NFD"[k % 3];
  SvmReplyRec svmBack{};
  ASSERT_EQ(DecodeSvm(Split(rxsim::EncodeSvm(svm)), svmBack), 1);
  EXPECT_EQ(svmBack.lastIndex, 31);
  EXPECT_EQ(svmBack.mode[5], 'D');

  RtlReplyRec rtl{-12.5, 200.0, 1.5, 2, 'Y', 100, 'B', 3, 60, 5};
  RtlReplyRec rtlBack{};
  ASSERT_EQ(DecodeRtl(Split(rxsim::EncodeRtl(rtl)), rtlBack), 1);
  EXPECT_NEAR(rtlBack.latitude, -12.5, 1e-7);
  EXPECT_NEAR(rtlBack.longitude, 200.0, 1e-7);
  EXPECT_EQ(rtlBack.value13, 5);
}

TEST(DecodeStat, EthernetBlock) {
  EpcNetReplyRec in{};
  std::strcpy(in.ipAddress, "10.0.0.2");
  std::strcpy(in.network, "10.0.0.0");
  std::strcpy(in.broadcast, "10.0.0.255");
  std::strcpy(in.gateway, "10.0.0.1");
  std::strcpy(in.hostName, "rx-north");
  std::strcpy(in.smtp, "mail.example");
  std::strcpy(in.dns1, "10.0.0.53");
  std::strcpy(in.dns2, "10.0.0.54");
  std::string block = rxsim::EncodeEpcNet(in);
  block.resize(block.size() - 2);  // the framer keeps no final CR LF
  EpcNetReplyRec out{};
  ASSERT_EQ(DecodeEpcNet(block.c_str(), static_cast<int>(block.size()), out), 1);
  EXPECT_STREQ(out.ipAddress, "10.0.0.2");
  EXPECT_STREQ(out.network, "10.0.0.0");
  EXPECT_STREQ(out.broadcast, "10.0.0.255");
  EXPECT_STREQ(out.gateway, "10.0.0.1");
  EXPECT_STREQ(out.hostName, "rx-north");
  EXPECT_STREQ(out.smtp, "mail.example");
  EXPECT_STREQ(out.dns2, "10.0.0.54");
  EXPECT_EQ(out.hasDns2, 1);

  std::strcpy(in.dns2, in.dns1);
  block = rxsim::EncodeEpcNet(in);
  ASSERT_EQ(DecodeEpcNet(block.c_str(), static_cast<int>(block.size()), out), 1);
  EXPECT_EQ(out.hasDns2, 0);

  std::string noDns2 = "ETHERNET=\r\nIPADDR=" + std::string(200, '1');
  ASSERT_EQ(DecodeEpcNet(noDns2.c_str(), static_cast<int>(noDns2.size()), out), 1);
  EXPECT_EQ(std::strlen(out.ipAddress), 63u);
  EXPECT_EQ(out.hasDns2, 0);
}

}  // namespace
