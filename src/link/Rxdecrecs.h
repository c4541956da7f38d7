#pragma once
// Decoded records of the data, navigation, status, settings and RTCM replies. Each record
// starts zeroed before a decode and is handed out only when every field passed its check.
// A text of N characters is held in char[N + 1], NUL-terminated.
#include <cstdint>

// ---------------------------------------------------------------------------------------
// Data and navigation replies

// The almanac of one satellite: a DAL reply, or the payload of a binary ALM packet (the
// same fields in this order and width, big-endian).
struct DalReplyRec {
  short prn;
  short health;
  float e;
  int toa;
  float i;
  float omegaDot;
  double sqrtA;
  double omega0;
  double omega;
  double m0;
  float af0;
  float af1;
  short week;
  short week2;
  int toa2;
};

// One satellite of a measurement packet, converted.
struct MeasSatEntry {
  double value;               // the block's 8-byte double
  float magnitude;            // bits 0..22 x 0.01, negated by bit 23
  std::uint16_t count;        // the top 8 bits of the block's last word
  std::uint8_t b2;            // only for receiver types 2 and 4, else 0
  std::uint8_t b0, b1, b3, b4;
  std::uint32_t value4;       // the block's 4-byte value
  std::uint64_t value8;       // the block's 8-byte value
};

// One measurement packet (MPC: 3 satellites, MCA: 1) as kept in the epoch.
struct MeasPacketRec {
  int isMca;
  std::uint16_t sequenceTag;  // 50 ms units within 30 minutes
  std::uint8_t remaining;     // packets still to come in this epoch
  std::uint8_t copied[4];     // heads the packet's group of entries
  int satCount;
  MeasSatEntry sat[3];
};

// The epoch that a PBN packet closes and publishes.
struct MeasEpochRec {
  std::uint8_t copied[4];     // the PBN packet's 4 bytes after its time tag
  double timeTagSeconds;
  double pos[3];
  std::uint32_t value[3];
  double floatValue[2];       // the last two 4-byte values, read as floats
  std::uint16_t value16;
  int packetCount;
  MeasPacketRec packets[12];
};

// SNV, SNG, ION: the packet kept whole, and each field after the header decoded from its
// big-endian bytes (width 1, 2, 4 or 8; an 8-byte field holds the bits of a double).
struct NavPacketRec {
  int length;
  unsigned char raw[144];
  int fieldCount;
  std::uint8_t width[32];
  std::uint64_t field[32];
};

// ---------------------------------------------------------------------------------------
// Status and settings replies

struct AntReplyRec {
  double offset1;  // antenna slant height, m
  double offset2;  // antenna radius, m
  double offset3;  // vertical offset, m
  double azimuth;
  double offset4;  // horizontal distance, m
};

struct CsnReplyRec {
  double timeOfDay;
  int satCount;
  int signalCount;
  int prn[24];
  double cn0[24][3];
};

struct ChsReplyRec {
  short satCount;
  short signalCount;  // signal 0 L1 C/A, 1 L1 P, 2 L2 P
  short prn[24];
  short satValueA[24];  // azimuth, degrees
  short satValueB[24];  // elevation, degrees
  short sigValueA[24][3];  // status
  float sigValueB[24][3];  // signal-to-noise ratio
  short sigValueC[24][3];  // loss-of-lock count
};

struct ExtReplyRec {
  double frequency;  // MHz
  char source;       // 'A' or 'N'
  char mode;         // 'L', 'U' or 'I'
};

struct FlsReplyRec {
  int value2;
  int value3;     // files in the receiver
  int fileCount;  // files in this reply, at most 10
  char site[10][5];
  int week[10];
  double secondsOfWeek[10];
  int sizeBytes[10];
};

struct GisReplyRec {
  double timeOfDay;
  double rcvrTime;
  double latitude;
  double longitude;
  double value8, value9, value10, value11, value12, value13, value14, value15;
  int value16;
  double value17, value18;
  int value19, value20, value21;
  double value22, value23;
  int value24;  // total memory
  int value25;  // free memory
  int value26;
  double value27, value28, value29;
  int value30;
  double value31;
  int value32;
  double value33;
  int value34, value35, value36, value37;  // speed codes of ports A to D
  int value38;
  char char39;
  int value40;
  char text41[3];
  char text42[6];   // navigation software version
  char text43[5];   // channel software version
  char text44[20];  // option letters
  char text45[13];  // receiver serial number
  int value46;
  int value47;
  char text48[10];
};

struct InfReplyRec {
  double recordInterval;
  int minSats;
  double elevationMask;
  int value5;  // data mode
  char flag6;
  int value7;
  int value8;
  char text9[10];  // site
  char char10;     // session code
  char text11[10];  // receiver serial
  char text12[10];
  char text13[10];
  char text14[10];
  char text15[20];
  double value16[10];  // value16 to value25
};

struct LpcReplyRec {
  int on;
  int value3[5];  // value3 to value7
  char port8;
  int flag9;
  int value10[5];  // value10 to value14
  char port15;
};

struct MdmReplyRec {
  int isInitReply;
  char portLetter;
  int speedCode;
  char state[11];
  int value5;  // modem type
  char text6[98];
  char text7[18];
  char text8[18];
  char text9[18];
  char text10[18];
  char text11[6];
  int initResult;  // 1 regular reply or INI "OK", 2 an INI failure
};

struct PosReplyRec {
  int mode;
  int sats;
  double timeOfDay;
  double latitude;
  double longitude;
  double value9[5];   // value9 to value13
  double value14[4];  // value14 to value17
  char text18[10];
};

struct PprReplyRec {
  int value2;
  int value3;
  double value4[4];  // value4 to value7
  char char8;
  char char9;  // unhealthy-satellites letter
  char char10;
  char text11[13];
};

struct RngReplyRec {
  int mode;   // 0, 2, 4 or 7
  char flag;  // mode 7: 'Y' or 'N'; else 0
};

struct RtlReplyRec {
  double latitude;
  double longitude;
  double value6;
  int value7;  // RTCM mode
  char char8;  // auto-differential
  int value9;  // station id
  char char10;  // port letter
  int value11;
  double value12;  // maximum age
  int value13;  // speed code
};

struct RwoReplyRec {
  char portLetter;
  int speedCode;
  double interval;
  int value5;
  int on[7];
  char side[7];
};

struct DfoSatRec {
  short id;
  double value1;
  double value2;
};

struct DfoReplyRec {
  std::uint8_t b0;
  std::uint8_t b1;  // synchronisation state
  short stationId;
  std::uint8_t health;
  short value6;  // age
  short value7;  // quality
  short satCount;
  DfoSatRec sat[24];
};

struct RtcBprReplyRec {
  std::uint8_t b3;
  char portLetter;
  std::uint8_t speedCode;
  short stationId;
  std::uint8_t health;
  std::uint8_t b8;  // base flag
  std::uint8_t b9;  // end-of-transmission code
  short textLength;
  char text[91];
};

struct RtcBmoReplyRec {
  double timeOfDay;
  std::uint8_t b4;
  std::uint8_t b5;
  short value6;
  double value7;
  short satCount;
  DfoSatRec sat[24];
};

struct RtcMsiReplyRec {
  short count;
  short type[32];
  int value[32];  // message rate
};

struct RtcRpsReplyRec {
  std::uint8_t b3;
  char portLetter;
  short stationId;
  char flag6;  // auto-differential
  short value7;  // quality
  double value8;  // maximum age
  char flag9;  // sequence numbers
};

struct SviReplyRec {
  int satCount;
  int fieldsPerSat;
  int prn[24];
  double azimuth[24];
  double elevation[24];
  double value4[24];
  int value5[24];  // health
  int value6[24];  // user range accuracy
  char char7[24];
};

struct CfgReplyRec {
  char text[10];
};

struct FifReplyRec {
  int value2;
  int fileTotal;
  int fileCount;
  int fileIndex[100];
  char name[100][65];
  char session[100];
  int startWeek[100];
  double startSeconds[100];
  int endWeek[100];
  double endSeconds[100];
  int fileValue5[100];
  int fileValue6[100];
};

struct SavReplyRec {
  char value;
};
struct UtsReplyRec {
  char value;
};
struct FrmReplyRec {
  char value;
};

struct SsnReplyRec {
  char mode;  // 'Y', 'N' or 'S'
  int referenceDay;
  int offsetSeconds;
  int sessionCount;
  int parsedCount;
  int index[100];
  char name[100][3];
  char enabled[100];
  int startSeconds[100];
  int endSeconds[100];
  double interval[100];
  int elevationMask[100];
  int minSats[100];
  int rangeMode[100];
  char rangeFlag[100];
};

struct SvmReplyRec {
  short lastIndex;
  short mode[32];  // 'N', 'F' or 'D' for satellites 1 to 32
};

struct EpcNetReplyRec {
  char ipAddress[64];
  char gateway[64];
  char network[64];
  char broadcast[64];
  int hasDns2;
  char dns1[64];
  char dns2[64];
  char hostName[128];
  char smtp[128];
};

// ---------------------------------------------------------------------------------------
// RTCM message records ($GPMSG)

struct RtcmMsgHeaderRec {
  int type;
  int stationId;
  double zCount;  // modified Z-count
  int sequence;
  int health;
  int length;
  double timeOfDay;
};

struct RtcmCorrectionRec {  // types 1, 2, 9
  RtcmMsgHeaderRec header;
  int count;
  int prn[24];
  int udre[24];
  double prc[24];
  double rrc[24];
  int iod[24];
};

struct RtcmStationRec {  // type 3
  RtcmMsgHeaderRec header;
  double x, y, z;
};

struct RtcmTextRec {  // type 16
  RtcmMsgHeaderRec header;
  char text[96];
};

struct RtcmPhaseEntry {
  int frequency;
  double time;
  int halfWavelength;
  int pCode;
  int prn;
  int quality;
  int continuity;
  double carrierPhase;
};

struct RtcmPhaseRec {  // types 18, 20
  RtcmMsgHeaderRec header;
  int count;
  RtcmPhaseEntry entry[48];
};

struct RtcmPseudorangeEntry {
  int frequency;
  int smoothing;
  double time;
  int pCode;
  int prn;
  int quality;
  int multipath;
  double pseudorange;
};

struct RtcmPseudorangesRec {  // types 19, 21
  RtcmMsgHeaderRec header;
  int count;
  RtcmPseudorangeEntry entry[48];
};

struct RtcmStationDeltaRec {  // type 22
  RtcmMsgHeaderRec header;
  double dx, dy, dz;
  int hasSecond;
  double antennaHeight;
  double dx2, dy2, dz2;
};
