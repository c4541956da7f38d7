#pragma once
// Records of the raw data files that the unpacker writes and the converter reads.
// The structs are working copies; the files hold the packed little-endian layouts that
// Pack*/Unpack* produce, never a memory image of a struct.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace unpk {

inline constexpr std::size_t kBFileHeaderSize = 90;
inline constexpr std::size_t kEpochHeaderSize = 67;
inline constexpr std::size_t kObsBlockSize = 31;
inline constexpr std::size_t kChannelRecSize = 4 + 3 * kObsBlockSize;  // 97
inline constexpr int kMaxChannels = 21;  // room in the 2048-byte channel buffer
inline constexpr std::size_t kEphemerisSize = 128;
inline constexpr std::size_t kAlmanacSize = 70;
inline constexpr int kMaxEphPrn = 32;

struct BObsBlockRec {
  double rawRange = 0.0;      // seconds
  float rangeCorrection = 0.0f;
  std::int16_t correctionCount = 0;
  std::uint8_t flags = 0;
  std::uint8_t quality = 0;   // 22..25
  std::uint8_t snr = 0;
  std::uint8_t phaseQuality = 0;
  std::int32_t doppler = 0;
  double phase = 0.0;         // cycles
};

struct BChannelRec {
  std::uint8_t prn = 0;
  std::uint8_t elevation = 0;  // whole degrees
  std::uint8_t azimuth = 0;    // whole degrees / 2
  std::uint8_t channel = 0;
  BObsBlockRec block[3];
};

struct BEpochHeaderRec {
  char site[4] = {0, 0, 0, 0};
  double time = 0.0;            // seconds of week
  double pos[3] = {0, 0, 0};    // ECEF metres
  float vel[3] = {0, 0, 0};     // m/s
  double clock = 0.0;           // metres
  double clockDrift = 0.0;
  std::uint16_t pdop = 0;       // PDOP x 100
  std::int8_t numChannels = 0;
};

// The 90-byte B-file header, kept as bytes: a BHDR record replaces it as it stands.
struct BFileHeaderRec {
  std::uint8_t bytes[kBFileHeaderSize] = {};
  void SetDefaults();
  void SetText(std::size_t offset, const char* text, std::size_t maxChars);  // NUL-padded
  std::int32_t Week() const;
  void SetWeek(std::int32_t week);
  int BlocksPerChannel() const { return bytes[47]; }
};

struct PositionRec {
  std::uint32_t satMask = 0;
  char site[4] = {0, 0, 0, 0};
  double x = 0, y = 0, z = 0;
  std::int32_t week = 0;
  double time = 0;
  double interval = 0;
  std::int32_t differential = 0;
  double pdop = 0;
};

struct EventRec {
  char kind = 'C';
  std::int32_t week = 0;
  double time = 0;
  char text[200] = {};
};

// ---- little-endian packing ----
void PutLE16(std::uint8_t* p, std::uint16_t v);
void PutLE32(std::uint8_t* p, std::uint32_t v);
void PutF32(std::uint8_t* p, float v);
void PutF64(std::uint8_t* p, double v);
std::uint16_t GetLE16(const std::uint8_t* p);
std::uint32_t GetLE32(const std::uint8_t* p);
float GetF32(const std::uint8_t* p);
double GetF64(const std::uint8_t* p);

void PackEpochHeader(const BEpochHeaderRec& h, std::uint8_t out[kEpochHeaderSize]);
void UnpackEpochHeader(const std::uint8_t in[kEpochHeaderSize], BEpochHeaderRec& h);
// Writes the first 4 + 31 x m bytes of the channel record; returns that count.
std::size_t PackChannel(const BChannelRec& c, int m, std::uint8_t* out);
void UnpackChannel(const std::uint8_t* in, int m, BChannelRec& c);

}  // namespace unpk
