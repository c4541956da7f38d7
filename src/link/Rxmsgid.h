#pragma once
// Receiver message identifiers and the reply header table. One small number names a kind
// of receiver output: it indexes the header table (in the order the framer tries the
// headers), selects the query the sender writes, names the decoded record and keys the
// pending requests.
#include <array>
#include <string>

using RcvrMsgId = int;

enum : int {
  kMsgMpc = 0, kMsgMca = 1, kMsgMbn = 2, kMsgPbn = 3, kMsgSnv = 4, kMsgSng = 5, kMsgIon = 6,
  kMsgAlm = 7, kMsgRid = 8, kMsgRidX = 9, kMsgPrt = 10, kMsgAck = 11, kMsgNak = 12,
  kMsgAnt = 13, kMsgCsn = 14, kMsgChs = 15, kMsgExt = 16, kMsgFls = 17, kMsgGis = 18,
  kMsgInf = 19, kMsgLpc = 20, kMsgMdm = 21, kMsgPos = 22, kMsgPpr = 23, kMsgSvs = 24,
  kMsgRci = 25, kMsgRng = 26, kMsgRtl = 27, kMsgRwo = 28, kMsgDfo = 29, kMsgRtcBpr = 30,
  kMsgRtcBmo = 31, kMsgRtcMsi = 32, kMsgRtcRps = 33, kMsgSvi = 34, kMsgCfg = 35,
  kMsgHos = 36, kMsgFif = 37, kMsgFil = 38, kMsgSav = 39, kMsgSsn = 40, kMsgSvm = 41,
  kMsgUts = 42, kMsgFrm = 43, kMsgGpgll = 44, kMsgGpapa = 45, kMsgDal = 46, kMsgGpgrs = 47,
  kMsgSat = 48, kMsgGpgxp = 49, kMsgGpalm = 50, kMsgGpgsa = 51, kMsgUtm = 52,
  kMsgGpxdr = 53, kMsgXdr = 54, kMsgGpgga = 55, kMsgGpmsg = 56, kMsgGpgsv = 57,
  kMsgGpvts = 58, kMsgGpvtg = 59, kMsgGpxte = 60, kMsgTtt = 61, kMsgGpgsn = 62,
  kMsgGpbwc = 63, kMsgGprre = 64, kMsgZda = 65, kMsgEpcNet = 66,
  kRcvrMsgCount = 67,
  kNoPacket = 67,
};

enum ReplyKind : int { kText = 0, kBinary = 1, kBinaryElseText = 2 };
enum ReplyCheck : int { kCheckNone = 0, kCheckXor = 1, kCheckStar = 1, kCheckWordSum = 2 };

struct ReplyHeaderRec {
  const char* headerText;  // matched byte for byte for its own length
  int kind;
  int binaryLength;  // header and check bytes included; -1 for text kinds
  int maxLength;     // sizes the read time-out
  int minLength;     // a CR LF ends a text packet only once this many bytes are held
  int lineCount;
  int binaryCheck;
  int textCheck;
};

// The GIS row's minimum is its maximum (226): a larger minimum would let a GIS reply run
// on into the next packet.
inline constexpr std::array<ReplyHeaderRec, kRcvrMsgCount> kReplyHeaders = {{
    {"$PKLBR,MPC,", kBinaryElseText, 106, 106, 106, 1, kCheckXor, kCheckStar},  // 0
    {"$PKLBR,MCA,", kBinaryElseText, 48, 48, 48, 1, kCheckXor, kCheckStar},  // 1
    {"$PKLBR,MBN,", kBinaryElseText, 53, 53, 53, 1, kCheckWordSum, kCheckWordSum},  // 2
    {"$PKLBR,PBN,", kBinaryElseText, 67, 67, 67, 1, kCheckWordSum, kCheckStar},  // 3
    {"$PKLBR,SNV,", kBinary, 143, 143, 143, 1, kCheckWordSum, kCheckNone},  // 4
    {"$PKLBR,SNG,", kBinary, 93, 93, 93, 1, kCheckWordSum, kCheckNone},  // 5
    {"$PKLBR,ION,", kBinary, 87, 87, 87, 1, kCheckWordSum, kCheckNone},  // 6
    {"$PKLBR,ALM", kBinary, 81, 81, 81, 1, kCheckWordSum, kCheckNone},  // 7
    {"$PKLBR,RID,", kText, -1, 150, 12, 1, kCheckNone, kCheckStar},  // 8
    {"$PKLBX,RID,", kText, -1, 60, 10, 1, kCheckNone, kCheckNone},  // 9
    {"$PKLBR,PRT,", kText, -1, 30, 10, 1, kCheckNone, kCheckStar},  // 10
    {"$PKLBR,ACK", kText, -1, 20, 10, 1, kCheckNone, kCheckNone},  // 11
    {"$PKLBR,NAK", kText, -1, 20, 10, 1, kCheckNone, kCheckNone},  // 12
    {"$PKLBR,ANT", kText, -1, 80, 50, 1, kCheckNone, kCheckStar},  // 13
    {"$PKLBR,CSN", kText, -1, 80, 24, 1, kCheckNone, kCheckStar},  // 14
    {"$PKLBR,CHS", kText, -1, 500, 60, 1, kCheckNone, kCheckStar},  // 15
    {"$PKLBR,EXT", kText, -1, 500, 18, 1, kCheckNone, kCheckStar},  // 16
    {"$PKLBR,FLS", kText, -1, 500, 20, 1, kCheckNone, kCheckStar},  // 17
    {"$PKLBR,GIS", kText, -1, 226, 226, 1, kCheckNone, kCheckStar},  // 18
    {"$PKLBR,INF", kText, -1, 130, 104, 1, kCheckNone, kCheckStar},  // 19
    {"$PKLBR,LPC", kText, -1, 250, 35, 1, kCheckNone, kCheckStar},  // 20
    {"$PKLBR,MDM", kText, -1, 250, 11, 1, kCheckNone, kCheckStar},  // 21
    {"$PKLBR,POS", kText, -1, 130, 60, 1, kCheckNone, kCheckStar},  // 22
    {"$PKLBR,PPR", kText, -1, 90, 32, 1, kCheckNone, kCheckStar},  // 23
    {"SVS:", kText, -1, 571, 566, 1, kCheckNone, kCheckNone},  // 24
    {"RCI:", kText, -1, 360, 350, 1, kCheckNone, kCheckNone},  // 25
    {"$PKLBR,RNG", kText, -1, 100, 14, 1, kCheckNone, kCheckStar},  // 26
    {"$PKLBR,RTL", kText, -1, 100, 60, 1, kCheckNone, kCheckStar},  // 27
    {"$PKLBR,RWO", kText, -1, 100, 80, 1, kCheckNone, kCheckStar},  // 28
    {"$PKLBR,DFO", kText, -1, 160, 30, 1, kCheckNone, kCheckStar},  // 29
    {"$PKLBR,RTC,BPR", kText, -1, 160, 60, 1, kCheckNone, kCheckStar},  // 30
    {"$PKLBR,RTC,BMO", kText, -1, 160, 30, 1, kCheckNone, kCheckStar},  // 31
    {"$PKLBR,RTC,MSI", kText, -1, 160, 40, 1, kCheckNone, kCheckStar},  // 32
    {"$PKLBR,RTC,RPS", kText, -1, 160, 25, 1, kCheckNone, kCheckStar},  // 33
    {"$PKLBR,SVI", kText, -1, 134, 16, 1, kCheckNone, kCheckStar},  // 34
    {"$PKLBR,CFG", kText, -1, 125, 10, 1, kCheckNone, kCheckNone},  // 35
    {"$PKLBR,HOS", kText, -1, 125, 10, 1, kCheckNone, kCheckNone},  // 36
    {"$PKLBR,FIF", kText, -1, 600, 20, 1, kCheckNone, kCheckNone},  // 37
    {"$PKLBR,FIL", kText, -1, 100, 15, 1, kCheckNone, kCheckNone},  // 38
    {"$PKLBR,SAV", kText, -1, 40, 12, 1, kCheckNone, kCheckNone},  // 39
    {"$PKLBR,SSN", kText, -1, 500, 40, 1, kCheckNone, kCheckNone},  // 40
    {"$PKLBR,SVM", kText, -1, 200, 100, 1, kCheckNone, kCheckNone},  // 41
    {"$PKLBR,UTS", kText, -1, 60, 12, 1, kCheckNone, kCheckNone},  // 42
    {"$PKLBR,FRM", kText, -1, 80, 12, 1, kCheckNone, kCheckStar},  // 43
    {"$GPGLL,", kText, -1, 50, 25, 1, kCheckNone, kCheckNone},  // 44
    {"$GPAPA,", kText, -1, 40, 20, 1, kCheckNone, kCheckNone},  // 45
    {"$PKLBR,DAL,", kText, -1, 200, 24, 1, kCheckNone, kCheckNone},  // 46
    {"$GPGRS,", kText, -1, 130, 15, 1, kCheckNone, kCheckNone},  // 47
    {"$PKLBR,SAT", kText, -1, 120, 20, 1, kCheckNone, kCheckNone},  // 48
    {"$GPGXP,", kText, -1, 60, 28, 1, kCheckNone, kCheckNone},  // 49
    {"$GPALM,", kText, -1, 80, 63, 1, kCheckNone, kCheckNone},  // 50
    {"$GPGSA,", kText, -1, 80, 20, 1, kCheckNone, kCheckNone},  // 51
    {"$PKLBR,UTM,", kText, -1, 100, 43, 1, kCheckNone, kCheckNone},  // 52
    {"$GPXDR,", kText, -1, 180, 20, 1, kCheckNone, kCheckNone},  // 53
    {"$PKLBR,XDR,", kText, -1, 180, 20, 1, kCheckNone, kCheckNone},  // 54
    {"$GPGGA,", kText, -1, 100, 46, 1, kCheckNone, kCheckNone},  // 55
    {"$GPMSG,", kText, -1, 1000, 20, 1, kCheckNone, kCheckNone},  // 56
    {"$GPGSV,", kText, -1, 200, 12, 1, kCheckNone, kCheckNone},  // 57
    {"$GPVTS,", kText, -1, 50, 23, 1, kCheckNone, kCheckNone},  // 58
    {"$GPVTG,", kText, -1, 60, 22, 1, kCheckNone, kCheckNone},  // 59
    {"$GPXTE,", kText, -1, 25, 16, 1, kCheckNone, kCheckNone},  // 60
    {"$PKLBR,TTT,", kText, -1, 29, 14, 1, kCheckNone, kCheckNone},  // 61
    {"$GPGSN,", kText, -1, 120, 15, 1, kCheckNone, kCheckNone},  // 62
    {"$GPBWC,", kText, -1, 80, 30, 1, kCheckNone, kCheckNone},  // 63
    {"$GPRRE,", kText, -1, 130, 20, 1, kCheckNone, kCheckNone},  // 64
    {"$GPZDA,", kText, -1, 130, 24, 1, kCheckNone, kCheckNone},  // 65
    {"ETHERNET=", kText, -1, 225, 10, 9, kCheckNone, kCheckNone},  // 66
}};

inline constexpr int kLongestHeader = 14;
inline constexpr int kShortestHeader = 4;

// The header text of an id, empty outside 0..66.
std::string ReplyHeaderText(RcvrMsgId id);
