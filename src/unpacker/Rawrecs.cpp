#include "unpacker/Rawrecs.h"

#include <bit>
#include <cstring>

namespace unpk {

// Little-endian fields: one store or load each on a little-endian host.
template <class T>
static void PutLE(std::uint8_t* p, T v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, sizeof v);
  } else {
    for (std::size_t i = 0; i < sizeof v; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}
template <class T>
static T GetLE(const std::uint8_t* p) {
  T v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, p, sizeof v);
  } else {
    for (std::size_t i = sizeof v; i-- > 0;) v = static_cast<T>((v << 8) | p[i]);
  }
  return v;
}

void PutLE16(std::uint8_t* p, std::uint16_t v) { PutLE(p, v); }
void PutLE32(std::uint8_t* p, std::uint32_t v) { PutLE(p, v); }
static void PutLE64(std::uint8_t* p, std::uint64_t v) { PutLE(p, v); }
void PutF32(std::uint8_t* p, float v) { PutLE32(p, std::bit_cast<std::uint32_t>(v)); }
void PutF64(std::uint8_t* p, double v) { PutLE64(p, std::bit_cast<std::uint64_t>(v)); }
std::uint16_t GetLE16(const std::uint8_t* p) { return GetLE<std::uint16_t>(p); }
std::uint32_t GetLE32(const std::uint8_t* p) { return GetLE<std::uint32_t>(p); }
static std::uint64_t GetLE64(const std::uint8_t* p) { return GetLE<std::uint64_t>(p); }
float GetF32(const std::uint8_t* p) { return std::bit_cast<float>(GetLE32(p)); }
double GetF64(const std::uint8_t* p) { return std::bit_cast<double>(GetLE64(p)); }

void BFileHeaderRec::SetDefaults() {
  std::memset(bytes, 0, sizeof bytes);
  SetText(0, "VERSION:", 10);
  bytes[10] = 3;
  SetText(11, "Rk-40", 10);
  SetText(21, "UNKN", 10);
  SetText(31, "UNKN", 10);
  PutLE16(bytes + 41, 3);
  bytes[47] = 3;
}

void BFileHeaderRec::SetText(std::size_t offset, const char* text, std::size_t maxChars) {
  std::memset(bytes + offset, 0, maxChars);
  for (std::size_t i = 0; i < maxChars && text[i]; ++i) bytes[offset + i] = static_cast<std::uint8_t>(text[i]);
}

std::int32_t BFileHeaderRec::Week() const { return static_cast<std::int32_t>(GetLE32(bytes + 43)); }
void BFileHeaderRec::SetWeek(std::int32_t week) { PutLE32(bytes + 43, static_cast<std::uint32_t>(week)); }

void PackEpochHeader(const BEpochHeaderRec& h, std::uint8_t out[kEpochHeaderSize]) {
  std::memcpy(out, h.site, 4);
  PutF64(out + 4, h.time);
  for (int i = 0; i < 3; ++i) PutF64(out + 12 + 8 * i, h.pos[i]);
  for (int i = 0; i < 3; ++i) PutF32(out + 36 + 4 * i, h.vel[i]);
  PutF64(out + 48, h.clock);
  PutF64(out + 56, h.clockDrift);
  PutLE16(out + 64, h.pdop);
  out[66] = static_cast<std::uint8_t>(h.numChannels);
}

void UnpackEpochHeader(const std::uint8_t in[kEpochHeaderSize], BEpochHeaderRec& h) {
  std::memcpy(h.site, in, 4);
  h.time = GetF64(in + 4);
  for (int i = 0; i < 3; ++i) h.pos[i] = GetF64(in + 12 + 8 * i);
  for (int i = 0; i < 3; ++i) h.vel[i] = GetF32(in + 36 + 4 * i);
  h.clock = GetF64(in + 48);
  h.clockDrift = GetF64(in + 56);
  h.pdop = GetLE16(in + 64);
  h.numChannels = static_cast<std::int8_t>(in[66]);
}

static void PackBlock(const BObsBlockRec& b, std::uint8_t* o) {
  PutF64(o, b.rawRange);
  PutF32(o + 8, b.rangeCorrection);
  PutLE16(o + 12, static_cast<std::uint16_t>(b.correctionCount));
  o[14] = 0;
  o[15] = b.flags;
  o[16] = b.quality;
  o[17] = b.snr;
  o[18] = b.phaseQuality;
  PutLE32(o + 19, static_cast<std::uint32_t>(b.doppler));
  PutF64(o + 23, b.phase);
}

static void UnpackBlock(const std::uint8_t* o, BObsBlockRec& b) {
  b.rawRange = GetF64(o);
  b.rangeCorrection = GetF32(o + 8);
  b.correctionCount = static_cast<std::int16_t>(GetLE16(o + 12));
  b.flags = o[15];
  b.quality = o[16];
  b.snr = o[17];
  b.phaseQuality = o[18];
  b.doppler = static_cast<std::int32_t>(GetLE32(o + 19));
  b.phase = GetF64(o + 23);
}

std::size_t PackChannel(const BChannelRec& c, int m, std::uint8_t* out) {
  if (m < 0) m = 0;
  if (m > 3) m = 3;
  out[0] = c.prn;
  out[1] = c.elevation;
  out[2] = c.azimuth;
  out[3] = c.channel;
  for (int k = 0; k < m; ++k) PackBlock(c.block[k], out + 4 + kObsBlockSize * k);
  return 4 + kObsBlockSize * static_cast<std::size_t>(m);
}

void UnpackChannel(const std::uint8_t* in, int m, BChannelRec& c) {
  c = BChannelRec{};
  c.prn = in[0];
  c.elevation = in[1];
  c.azimuth = in[2];
  c.channel = in[3];
  for (int k = 0; k < m && k < 3; ++k) UnpackBlock(in + 4 + kObsBlockSize * k, c.block[k]);
}

}  // namespace unpk
