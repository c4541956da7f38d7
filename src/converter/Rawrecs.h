#pragma once
// Decoded forms of the unpacker's binary raw records as the converter reads them.
// The files are little-endian and packed; the readers decode field by field into these.
#include <cstdint>

inline constexpr int kBFileHeaderSize = 90;
inline constexpr int kBEpochHeaderSize = 67;
inline constexpr int kBObsBlockSize = 31;
inline constexpr int kBChannelFullSize = 97;
inline constexpr int kMaxEpochChannels = 24;
inline constexpr int kMaxStoredBlocks = 3;

struct BFileHeaderRec {
  char versionText[11] = {};
  std::uint8_t rawVersion = 0;
  char receiverType[11] = {};
  char channelVersion[11] = {};
  char navVersion[11] = {};
  std::int16_t obsConfig = 0;
  std::int32_t gpsWeek = 0;
  std::uint8_t blocksPerChannel = 0;
};

struct BObsBlockRec {
  double rawRange = 0.0;        // seconds
  float rangeCorrection = 0.0f; // metres
  std::int16_t correctionCount = 0;
  std::uint8_t flags = 0;
  std::uint8_t quality = 0;
  std::uint8_t snr = 0;
  std::uint8_t phaseQuality = 0;
  std::int32_t doppler = 0;     // 0.0001 Hz, opposite sign
  double phase = 0.0;           // cycles
};

struct BChannelRec {
  std::uint8_t prn = 0;  // 1-32 GPS, 33-56 GLONASS slot + 32, 0 none
  std::uint8_t elevation = 0;
  std::uint8_t azimuthHalf = 0;
  std::uint8_t channel = 0;
  BObsBlockRec block[kMaxStoredBlocks];
};

struct BEpochHeaderRec {
  char site[4] = {};
  double timeOfWeek = 0.0;
  double position[3] = {};
  float velocity[3] = {};
  double clockTerm = 0.0;  // metres
  double clockDrift = 0.0;
  std::uint16_t pdop100 = 0;
  std::int8_t channelCount = 0;
};

// The 128 ephemeris bytes of one E-file record, with the satellite number in front.
struct EFileEphemerisRec {
  std::int16_t prn = 0;
  std::uint8_t bytes[128] = {};
};

// GPS ephemeris fields at their byte offsets within the 128 bytes.
struct GpsEphemeris {
  std::int16_t week = 0;
  std::int32_t transmissionTime = 0;
  float tgd = 0;
  std::int32_t iodc = 0;
  std::int32_t toc = 0;
  float af2 = 0, af1 = 0, af0 = 0;
  std::int32_t iode = 0;
  float deltaN = 0;
  double m0 = 0, e = 0, sqrtA = 0;
  std::int32_t toe = 0;
  float cic = 0, crc = 0, cis = 0, crs = 0, cuc = 0, cus = 0;
  double omega0 = 0, omega = 0, i0 = 0;
  float omegaDot = 0, idot = 0;
  std::int16_t accuracy = 0;
  std::int16_t health = 0;
};

struct GlonassEphemeris {
  std::int16_t week = 0;
  std::int32_t recordTime = 0;  // seconds of GPS week
  std::int32_t frameTime = 0;   // seconds of day, Moscow time
  double tb = 0;                // seconds of day, Moscow time
  float tau = 0;
  float gamma = 0;
  double systemCorrection = 0;
  double pos[3] = {}, vel[3] = {}, acc[3] = {};
  std::int8_t frequencyNumber = 0;
  std::uint8_t age = 0;
  std::int16_t health = 0;
};

// Byte offsets inside the 128 ephemeris bytes.
namespace ephoff {
inline constexpr int kWeek = 0, kTransmission = 2, kTgd = 6, kIodc = 10, kToc = 14, kAf2 = 18,
                     kAf1 = 22, kAf0 = 26, kIode = 30, kDeltaN = 34, kM0 = 38, kE = 46,
                     kSqrtA = 54, kToe = 62, kCic = 66, kCrc = 70, kCis = 74, kCrs = 78,
                     kCuc = 82, kCus = 86, kOmega0 = 90, kOmega = 98, kI0 = 106,
                     kOmegaDot = 114, kIdot = 118, kAccuracy = 122, kHealth = 124;
// GLONASS records: the fields packed in order from the start.
inline constexpr int kGWeek = 0, kGRecordTime = 2, kGFrameTime = 6, kGTb = 10, kGTau = 18,
                     kGGamma = 22, kGCorrection = 26, kGPos = 34, kGVel = 58, kGAcc = 82,
                     kGFreq = 106, kGAge = 107, kGHealth = 108;
}  // namespace ephoff

GpsEphemeris DecodeGpsEphemeris(const EFileEphemerisRec& rec);
GlonassEphemeris DecodeGlonassEphemeris(const EFileEphemerisRec& rec);
