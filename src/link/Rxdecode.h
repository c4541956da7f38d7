#pragma once
// Decoders of the data, navigation, status, settings and RTCM replies.
//
// Text decoders take the fields of a split reply (F[0] "$PKLBR", F[1] the code, ...);
// binary decoders take the whole packet (header and check bytes included) and its length.
// Every decoder returns 1 when the reply was accepted and 0 when it was refused; it writes
// its record only when every field passed its check, so a refused reply leaves the
// caller's record as it was. Stamping the record is the caller's, except for the stateful
// pieces (almanac table, measurement epoch, RTCM store), which take the clock reading.
//
// Field lists that do not fit the split limits (more than 200 fields, a field of more than
// 127 characters) are refused by every text decoder.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "link/Rxdecrecs.h"

using ReplyFields = std::vector<std::string>;

// True when the fields are within the split limits.
bool ReplyFieldsInBounds(const ReplyFields& f);

// ---------------------------------------------------------------------------------------
// Data and navigation replies

// The 33-entry almanac table (index = satellite number; 0 unused), from DAL and ALM.
class C_AlmanacTable {
 public:
  C_AlmanacTable() { ResetStamps(); }
  // DAL reply: 1 accepted (entry replaced or, with no almanac for it, zeroed), 0 refused.
  int DecodeDal(const ReplyFields& f, std::int64_t nowMs);
  // ALM packet: the satellite's entry is replaced but not stamped; the ALM record is.
  int DecodeAlm(const unsigned char* p, int len, std::int64_t nowMs);

  void ResetStamps() { stamps_.fill(-1); }
  std::int64_t GetStamp(int i) const { return (i >= 0 && i <= 32) ? stamps_[i] : -1; }
  const DalReplyRec& Entry(int i) const { return table_[(i >= 0 && i <= 32) ? i : 0]; }
  const DalReplyRec& LastAlm() const { return alm_; }
  const NavPacketRec& LastAlmPacket() const { return almPacket_; }
  std::int64_t GetAlmStamp() const { return almStamp_; }

 private:
  std::array<DalReplyRec, 33> table_{};
  std::array<std::int64_t, 33> stamps_{};
  DalReplyRec alm_{};
  NavPacketRec almPacket_{};
  std::int64_t almStamp_ = -1;
};

// Decodes an ALM packet's almanac (offset 11 on, after the header and its separator).
int DecodeAlmPacket(const unsigned char* p, int len, DalReplyRec& out);

// Gathers the measurement packets (MPC, MCA) of one epoch, at most 12, and publishes them
// when the position packet (PBN) closes the epoch.
class C_MeasEpoch {
 public:
  static constexpr int kMaxPackets = 12;
  // MPC (isMca false) or MCA. 0 when the packet is malformed or would be the 13th of the
  // epoch (the epoch is then dropped: a PBN cannot publish a part of it).
  int AddPacket(const unsigned char* p, int len, bool isMca, int rcvrType);
  // PBN: 1 when the epoch was consistent and is published; 0 refused (the epoch keeps its
  // packets).
  int ClosePbn(const unsigned char* p, int len, int rcvrType, std::int64_t nowMs);

  int PacketCount() const { return count_; }
  const MeasPacketRec& Packet(int i) const { return packets_[(i >= 0 && i < kMaxPackets) ? i : 0]; }
  const MeasEpochRec& Published() const { return epoch_; }
  std::int64_t GetStamp() const { return stamp_; }

 private:
  std::array<MeasPacketRec, kMaxPackets> packets_{};
  int count_ = 0;
  MeasEpochRec epoch_{};
  std::int64_t stamp_ = -1;
};

// Decodes one MPC or MCA packet on its own (no epoch state).
int DecodeMeasPacket(const unsigned char* p, int len, bool isMca, int rcvrType, MeasPacketRec& out);

// SNV, SNG, ION: the packet kept whole with each field decoded. id is kMsgSnv, kMsgSng or
// kMsgIon.
int DecodeNavPacket(int id, const unsigned char* p, int len, NavPacketRec& out);

// ---------------------------------------------------------------------------------------
// Status and settings replies

int DecodeAnt(const ReplyFields& f, AntReplyRec& out);
int DecodeCsn(const ReplyFields& f, CsnReplyRec& out);
int DecodeChs(const ReplyFields& f, ChsReplyRec& out);
int DecodeExt(const ReplyFields& f, ExtReplyRec& out);
int DecodeFls(const ReplyFields& f, FlsReplyRec& out);
// optionC gets 1 when text44 holds 'C'; the parser keeps out.rcvrTime as its receiver time.
int DecodeGis(const ReplyFields& f, GisReplyRec& out, int& optionC);
int DecodeInf(const ReplyFields& f, InfReplyRec& out);
int DecodeLpc(const ReplyFields& f, LpcReplyRec& out);
int DecodeMdm(const ReplyFields& f, MdmReplyRec& out);
int DecodePos(const ReplyFields& f, PosReplyRec& out);
int DecodePpr(const ReplyFields& f, PprReplyRec& out);
int DecodeRng(const ReplyFields& f, RngReplyRec& out);
int DecodeRtl(const ReplyFields& f, RtlReplyRec& out);
int DecodeRwo(const ReplyFields& f, RwoReplyRec& out);
int DecodeDfo(const ReplyFields& f, DfoReplyRec& out);
int DecodeRtcBpr(const ReplyFields& f, RtcBprReplyRec& out);
int DecodeRtcBmo(const ReplyFields& f, RtcBmoReplyRec& out);
int DecodeRtcMsi(const ReplyFields& f, RtcMsiReplyRec& out);
int DecodeRtcRps(const ReplyFields& f, RtcRpsReplyRec& out);
int DecodeSvi(const ReplyFields& f, SviReplyRec& out);
int DecodeCfg(const ReplyFields& f, CfgReplyRec& out);
int DecodeFif(const ReplyFields& f, FifReplyRec& out);
int DecodeSav(const ReplyFields& f, SavReplyRec& out);
int DecodeUts(const ReplyFields& f, UtsReplyRec& out);
int DecodeFrm(const ReplyFields& f, FrmReplyRec& out);
int DecodeSsn(const ReplyFields& f, SsnReplyRec& out);
int DecodeSvm(const ReplyFields& f, SvmReplyRec& out);
// The ETHERNET= block as text (its lines still joined by CR LF); always accepted.
int DecodeEpcNet(const char* text, int length, EpcNetReplyRec& out);

// ---------------------------------------------------------------------------------------
// RTCM message records ($GPMSG)

// The newest record of each decoded RTCM message type, with its update stamp.
class C_RtcmMsgStore {
 public:
  C_RtcmMsgStore() { stamps_.fill(-1); }
  // hadStarCheck: the sentence ended in a star check (its star already cut by the split).
  int Decode(const ReplyFields& f, bool hadStarCheck, std::int64_t nowMs);

  // -1 before the first message of that type (and for types that are not decoded).
  std::int64_t GetStamp(int type) const {
    return (type >= 0 && type <= 22) ? stamps_[type] : -1;
  }
  // Types 1, 2, 9; others give type 1's record.
  const RtcmCorrectionRec& Correction(int type) const {
    return type == 2 ? msg2_ : type == 9 ? msg9_ : msg1_;
  }
  const RtcmStationRec& Station() const { return msg3_; }
  const RtcmMsgHeaderRec& HeaderOnly(int type) const { return type == 15 ? msg15_ : msg6_; }
  const RtcmTextRec& Text() const { return msg16_; }
  const RtcmPhaseRec& Phase(int type) const { return type == 20 ? msg20_ : msg18_; }
  const RtcmPseudorangesRec& Pseudoranges(int type) const { return type == 21 ? msg21_ : msg19_; }
  const RtcmStationDeltaRec& StationDelta() const { return msg22_; }

 private:
  std::array<std::int64_t, 23> stamps_{};
  RtcmCorrectionRec msg1_{}, msg2_{}, msg9_{};
  RtcmStationRec msg3_{};
  RtcmMsgHeaderRec msg6_{}, msg15_{};
  RtcmTextRec msg16_{};
  RtcmPhaseRec msg18_{}, msg20_{};
  RtcmPseudorangesRec msg19_{}, msg21_{};
  RtcmStationDeltaRec msg22_{};
};

// Stateless forms of the RTCM decoders (the store calls them).
int DecodeRtcmHeader(const ReplyFields& f, RtcmMsgHeaderRec& out);
int DecodeRtcmCorrection(const ReplyFields& f, RtcmCorrectionRec& out);
int DecodeRtcmStation(const ReplyFields& f, RtcmStationRec& out);
int DecodeRtcmText(const ReplyFields& f, bool hadStarCheck, RtcmTextRec& out);
int DecodeRtcmPhase(const ReplyFields& f, RtcmPhaseRec& out);
int DecodeRtcmPseudoranges(const ReplyFields& f, RtcmPseudorangesRec& out);
int DecodeRtcmStationDelta(const ReplyFields& f, RtcmStationDeltaRec& out);

