#pragma once
// The simulated receiver's data, navigation, status, settings and RTCM replies, encoded
// from a record as the receiver writes them. Text encoders give the sentence up to its
// star check ("$PKLBR,GIS,..."): hand it to Receiver::SetReply (which adds the check and
// CR LF; CorruptNext breaks the check) or finish it with Finish. Binary encoders give the
// whole packet, its check included; breakCheck spoils the check. Send binary packets with
// Receiver::Inject.
#include <cstdint>
#include <string>
#include <vector>

#include "link/Rxdecrecs.h"

namespace rxsim {

// The sentence with its star check (wrong when breakCheck) and CR LF.
std::string Finish(const std::string& sentence, bool breakCheck = false);

// Text formats of the fields.
std::string Hhmmss(double secondsOfDay);                  // hhmmss.ss
std::string Latitude(double deg);                         // "ddmm.mmmmmm,N" (two fields)
std::string Longitude(double eastDeg);                    // "dddmm.mmmmmm,E" (two fields)
std::string Num(double v);                                // shortest exact text

// Data and navigation.
std::string EncodeDal(const DalReplyRec& r);  // eccentricity written with an unsigned exponent
std::string EncodeDalEmpty(int prn);          // no almanac for that satellite
std::string EncodeAlm(const DalReplyRec& r, bool breakCheck = false);

struct MeasBlock {  // one satellite block of a measurement packet, as sent
  std::uint8_t b[5];
  std::uint64_t value8;
  double value;
  std::uint32_t value4;
  std::uint8_t count;
  bool negative;
  std::uint32_t magnitude;  // units of 0.01, 23 bits
};
std::string EncodeMeas(bool mca, std::uint16_t sequenceTag, std::uint8_t remaining,
                       const std::uint8_t copied[4], const std::vector<MeasBlock>& blocks,
                       bool breakCheck = false);
std::string EncodePbn(std::uint32_t timeTagMs, const std::uint8_t copied[4], const double pos[3],
                      const std::uint32_t value[3], const float floats[2], std::uint16_t value16,
                      bool breakCheck = false);
// SNV, SNG, ION: code "SNV", "SNG" or "ION"; fields in order, each written big-endian at
// its width.
std::string EncodeNav(const std::string& code, const std::vector<std::uint64_t>& fields,
                      bool breakCheck = false);
std::vector<int> NavFieldWidths(const std::string& code);

// Status and settings.
std::string EncodeAnt(const AntReplyRec& r);
std::string EncodeCsn(const CsnReplyRec& r);
std::string EncodeChs(const ChsReplyRec& r);
std::string EncodeExt(const ExtReplyRec& r);
std::string EncodeFls(const FlsReplyRec& r);
std::string EncodeGis(const GisReplyRec& r);
std::string EncodeInf(const InfReplyRec& r);
std::string EncodeLpc(const LpcReplyRec& r);
std::string EncodeMdm(const MdmReplyRec& r);
std::string EncodePos(const PosReplyRec& r);
std::string EncodePpr(const PprReplyRec& r);
std::string EncodeRng(const RngReplyRec& r);
std::string EncodeRtl(const RtlReplyRec& r);
std::string EncodeRwo(const RwoReplyRec& r);
std::string EncodeDfo(const DfoReplyRec& r);
std::string EncodeRtcBpr(const RtcBprReplyRec& r);
std::string EncodeRtcBmo(const RtcBmoReplyRec& r);
std::string EncodeRtcMsi(const RtcMsiReplyRec& r, int pairs);
std::string EncodeRtcRps(const RtcRpsReplyRec& r);
std::string EncodeSvi(const SviReplyRec& r);
std::string EncodeCfg(const CfgReplyRec& r);
std::string EncodeFif(const FifReplyRec& r);
std::string EncodeSav(const SavReplyRec& r);
std::string EncodeUts(const UtsReplyRec& r);
std::string EncodeFrm(const FrmReplyRec& r);
std::string EncodeSsn(const SsnReplyRec& r);
std::string EncodeSvm(const SvmReplyRec& r);
// The 9-line block, CR LF included (it carries no check): send it with Receiver::Inject.
std::string EncodeEpcNet(const EpcNetReplyRec& r);

// RTCM echo sentences.
std::string EncodeGpmsgCorrection(const RtcmCorrectionRec& r);
std::string EncodeGpmsgStation(const RtcmStationRec& r);
std::string EncodeGpmsgHeader(const RtcmMsgHeaderRec& h);
std::string EncodeGpmsgText(const RtcmTextRec& r);
std::string EncodeGpmsgPhase(const RtcmPhaseRec& r);
std::string EncodeGpmsgPseudoranges(const RtcmPseudorangesRec& r);
std::string EncodeGpmsgStationDelta(const RtcmStationDeltaRec& r);

}  // namespace rxsim
