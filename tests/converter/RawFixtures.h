#pragma once
// Builders of B-, E- and ion-file bytes in the unpacker's packed little-endian layouts,
// for the converter's tests and benchmark.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace fixture {

class Bytes {
 public:
  template <class T>
  void Put(T v) {
    std::uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof v);
    data_.insert(data_.end(), b, b + sizeof v);
  }
  void Text(const char* s, size_t width) {
    size_t n = std::strlen(s);
    for (size_t i = 0; i < width; ++i) data_.push_back(i < n ? static_cast<std::uint8_t>(s[i]) : 0);
  }
  void Zeros(size_t n) { data_.insert(data_.end(), n, 0); }
  std::vector<std::uint8_t>& data() { return data_; }

 private:
  std::vector<std::uint8_t> data_;
};

struct Block {
  double rawRange = 0;
  float rangeCorrection = 0;
  std::uint8_t flags = 0;
  std::uint8_t quality = 0;
  std::uint8_t snr = 0;
  std::int32_t doppler = 0;
  double phase = 0;
};

struct Channel {
  std::uint8_t prn = 0;
  Block block[3];
};

struct Epoch {
  char site[5] = "SITE";
  double tow = 0;
  double pos[3] = {0, 0, 0};
  double clock = 0;
  std::uint16_t pdop100 = 150;
  std::vector<Channel> channels;
  int channelCountOverride = -1;
};

inline void PutHeader(Bytes& b, const char* rcvrType = "Rk-40", int week = 1200,
                      std::int16_t config = 3, int blocks = 3, std::uint8_t version = 3,
                      const char* versionText = "VERSION:") {
  b.Text(versionText, 10);
  b.Put<std::uint8_t>(version);
  b.Text(rcvrType, 10);
  b.Text("UNKN", 10);
  b.Text("NAV1", 10);
  b.Put<std::int16_t>(config);
  b.Put<std::int32_t>(week);
  b.Put<std::uint8_t>(static_cast<std::uint8_t>(blocks));
  b.Zeros(42);
}

inline void PutEpoch(Bytes& b, const Epoch& e, int blocks = 3) {
  b.Text(e.site, 4);
  b.Put<double>(e.tow);
  for (double p : e.pos) b.Put<double>(p);
  for (int i = 0; i < 3; ++i) b.Put<float>(0.0f);
  b.Put<double>(e.clock);
  b.Put<double>(0.0);
  b.Put<std::uint16_t>(e.pdop100);
  b.Put<std::int8_t>(static_cast<std::int8_t>(
      e.channelCountOverride >= 0 ? e.channelCountOverride : static_cast<int>(e.channels.size())));
  for (const Channel& c : e.channels) {
    b.Put<std::uint8_t>(c.prn);
    b.Put<std::uint8_t>(0);
    b.Put<std::uint8_t>(0);
    b.Put<std::uint8_t>(0);
    for (int k = 0; k < blocks; ++k) {
      const Block& o = c.block[k];
      b.Put<double>(o.rawRange);
      b.Put<float>(o.rangeCorrection);
      b.Put<std::int16_t>(0);
      b.Put<std::uint8_t>(0);
      b.Put<std::uint8_t>(o.flags);
      b.Put<std::uint8_t>(o.quality);
      b.Put<std::uint8_t>(o.snr);
      b.Put<std::uint8_t>(0);
      b.Put<std::int32_t>(o.doppler);
      b.Put<double>(o.phase);
    }
  }
}

// A GPS ephemeris record (PRN byte + 128 bytes) with angles in semicircles.
struct GpsEph {
  int prn = 1;
  std::int16_t week = 1200;
  std::int32_t tx = 0;
  float tgd = 0;
  std::int32_t iodc = 0, toc = 0;
  float af2 = 0, af1 = 0, af0 = 0;
  std::int32_t iode = 0;
  float deltaN = 0;
  double m0 = 0, e = 0, sqrtA = 5153.6;
  std::int32_t toe = 0;
  float cic = 0, crc = 0, cis = 0, crs = 0, cuc = 0, cus = 0;
  double omega0 = 0, omega = 0, i0 = 0;
  float omegaDot = 0, idot = 0;
  std::int16_t accuracy = 0, health = 0;
};

inline void PutGpsEph(Bytes& b, const GpsEph& g) {
  b.Put<std::uint8_t>(static_cast<std::uint8_t>(g.prn));
  b.Put(g.week);
  b.Put(g.tx);
  b.Put(g.tgd);
  b.Put(g.iodc);
  b.Put(g.toc);
  b.Put(g.af2);
  b.Put(g.af1);
  b.Put(g.af0);
  b.Put(g.iode);
  b.Put(g.deltaN);
  b.Put(g.m0);
  b.Put(g.e);
  b.Put(g.sqrtA);
  b.Put(g.toe);
  b.Put(g.cic);
  b.Put(g.crc);
  b.Put(g.cis);
  b.Put(g.crs);
  b.Put(g.cuc);
  b.Put(g.cus);
  b.Put(g.omega0);
  b.Put(g.omega);
  b.Put(g.i0);
  b.Put(g.omegaDot);
  b.Put(g.idot);
  b.Put(g.accuracy);
  b.Put(g.health);
  b.Zeros(2);
}

inline bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace fixture
