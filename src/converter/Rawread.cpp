#include "converter/Rawread.h"

#include "common/Bfdates.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>

namespace {

constexpr double kPi = 3.141592653589793;

template <class T>
T Get(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);  // little-endian host, packed field
  return v;
}
template <class T>
void Set(std::uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

void Text(char* dst, const std::uint8_t* p, int n) {
  std::memcpy(dst, p, static_cast<size_t>(n));
  dst[n] = '\0';
}

bool ReadExact(std::FILE* f, void* buf, size_t n) {
  return n == 0 || std::fread(buf, 1, n, f) == n;
}

bool Seek(std::FILE* f, std::int64_t pos) { return fseeko(f, static_cast<off_t>(pos), SEEK_SET) == 0; }

void DecodeBlock(const std::uint8_t* p, BObsBlockRec& b) {
  b.rawRange = Get<double>(p + 0);
  b.rangeCorrection = Get<float>(p + 8);
  b.correctionCount = Get<std::int16_t>(p + 12);
  b.flags = p[15];
  b.quality = p[16];
  b.snr = p[17];
  b.phaseQuality = p[18];
  b.doppler = Get<std::int32_t>(p + 19);
  b.phase = Get<double>(p + 23);
}

}  // namespace

bool DecodeBFileHeader(const std::uint8_t* p, BFileHeaderRec& h) {
  Text(h.versionText, p, 10);
  h.rawVersion = p[10];
  Text(h.receiverType, p + 11, 10);
  Text(h.channelVersion, p + 21, 10);
  Text(h.navVersion, p + 31, 10);
  h.obsConfig = Get<std::int16_t>(p + 41);
  h.gpsWeek = Get<std::int32_t>(p + 43);
  h.blocksPerChannel = p[47];
  return true;
}

void DecodeEpochHeader(const std::uint8_t* p, BEpochHeaderRec& e) {
  std::memcpy(e.site, p, 4);
  e.timeOfWeek = Get<double>(p + 4);
  for (int i = 0; i < 3; ++i) e.position[i] = Get<double>(p + 12 + 8 * i);
  for (int i = 0; i < 3; ++i) e.velocity[i] = Get<float>(p + 36 + 4 * i);
  e.clockTerm = Get<double>(p + 48);
  e.clockDrift = Get<double>(p + 56);
  e.pdop100 = Get<std::uint16_t>(p + 64);
  e.channelCount = static_cast<std::int8_t>(p[66]);
}

void DecodeChannel(const std::uint8_t* p, int blocks, BChannelRec& c) {
  c = BChannelRec{};
  c.prn = p[0];
  c.elevation = p[1];
  c.azimuthHalf = p[2];
  c.channel = p[3];
  for (int k = 0; k < blocks && k < kMaxStoredBlocks; ++k)
    DecodeBlock(p + 4 + kBObsBlockSize * k, c.block[k]);
}

bool BFileCheckHeader(BFileReaderRec& r, std::FILE* bFile) {
  std::uint8_t buf[kBFileHeaderSize];
  r.bFile = bFile;
  if (bFile == nullptr || !Seek(bFile, 0) || !ReadExact(bFile, buf, sizeof buf)) {
    r.error = kBfNoHeader;
    return false;
  }
  r.bPos = kBFileHeaderSize;
  DecodeBFileHeader(buf, r.header);
  if (std::memcmp(buf, "VERSION", 7) != 0) {
    r.error = kBfNotBFile;
    return false;
  }
  if (r.header.rawVersion != 3) {
    r.error = kBfBadVersion;
    return false;
  }
  // No unpacker writes a week of more than four digits, and the dates could not hold one.
  if (r.header.gpsWeek < 0 || r.header.gpsWeek > 9999) {
    r.error = kBfNotBFile;
    return false;
  }
  return true;
}

namespace {

enum class EpochRead { kOk, kEnd, kUnreadable };

// Reads the epoch at the current position. rawChannels gets the count the header claims;
// channels beyond the buffer are read past, so that the next epoch stays in step.
EpochRead ReadEpochHere(BFileReaderRec& r, BEpochHeaderRec& epoch, BChannelRec* channels,
                        int& rawChannels) {
  std::uint8_t head[kBEpochHeaderSize];
  rawChannels = 0;
  if (!ReadExact(r.bFile, head, sizeof head)) return EpochRead::kEnd;
  DecodeEpochHeader(head, epoch);
  rawChannels = epoch.channelCount;
  if (rawChannels < 0) return EpochRead::kUnreadable;
  const int m = r.header.blocksPerChannel;
  const size_t chSize = 4 + static_cast<size_t>(kBObsBlockSize) * m;
  std::uint8_t buf[4 + 31 * 255];
  const int n = rawChannels;
  for (int i = 0; i < n; ++i) {
    if (!ReadExact(r.bFile, buf, chSize)) return EpochRead::kEnd;
    if (i < kMaxEpochChannels) DecodeChannel(buf, m, channels[i]);
  }
  if (n > kMaxEpochChannels) epoch.channelCount = kMaxEpochChannels;
  r.bPos += kBEpochHeaderSize + static_cast<std::int64_t>(chSize) * n;
  return EpochRead::kOk;
}

struct SpacingTable {
  std::vector<std::pair<double, int>> rows;
  void Count(double spacing) {
    for (auto& row : rows)
      if (std::fabs(row.first - spacing) < 1e-9) {
        ++row.second;
        return;
      }
    rows.emplace_back(spacing, 1);
  }
  double Most() const {
    double best = 0;
    int count = 0;
    for (const auto& row : rows)
      if (row.second > count) {
        best = row.first;
        count = row.second;
      }
    return best;
  }
};

}  // namespace

bool BFileReadEpoch(BFileReaderRec& r, std::int64_t index, BEpochHeaderRec& epoch,
                    BChannelRec* channels, int* week) {
  if (r.bFile == nullptr) return false;
  if (index >= 0) {
    if (!r.indexBuilt || r.indexFile == nullptr || index > r.lastEpochIndex) return false;
    if (r.nextIndexRecord != index &&
        !Seek(r.indexFile, index * static_cast<std::int64_t>(kIndexRecordSize)))
      return false;
    std::uint8_t rec[kIndexRecordSize];
    if (!ReadExact(r.indexFile, rec, sizeof rec)) {
      r.nextIndexRecord = -1;
      return false;
    }
    r.nextIndexRecord = index + 1;
    if (week) *week = Get<std::int32_t>(rec + 8);
    const std::int64_t pos = static_cast<std::int64_t>(Get<std::uint32_t>(rec + 4)) |
                             (static_cast<std::int64_t>(Get<std::uint32_t>(rec + 0)) << 32);
    if (pos != r.bPos) {
      if (!Seek(r.bFile, pos)) return false;
      r.bPos = pos;
    }
  }
  int raw = 0;
  if (ReadEpochHere(r, epoch, channels, raw) != EpochRead::kOk) {
    r.bPos = -1;
    return false;
  }
  return true;
}

std::string BEpochProblem(const BFileHeaderRec& h, const BEpochHeaderRec& e,
                          const BChannelRec* channels, int rawChannels) {
  char why[160];
  if (rawChannels < 0 || rawChannels > kMaxEpochChannels) {
    std::snprintf(why, sizeof why, "channel count %d outside 0 to %d", rawChannels,
                  kMaxEpochChannels);
    return why;
  }
  if (!std::isfinite(e.timeOfWeek) || e.timeOfWeek < 0 || e.timeOfWeek >= 604800.0) {
    std::snprintf(why, sizeof why, "time of week %.6g outside 0 to 604800 s", e.timeOfWeek);
    return why;
  }
  for (char c : e.site) {
    const unsigned u = static_cast<unsigned char>(c);
    if (u != 0 && (u < 0x20 || u > 0x7E)) return "site name is not text";
  }
  // The clock offset is written as F12.9: seconds must stay below 100.
  if (!std::isfinite(e.clockTerm) || std::fabs(e.clockTerm) >= 99.0 * 299792458.0)
    return "receiver clock term out of range";
  const int blocks = std::min<int>(h.blocksPerChannel, kMaxStoredBlocks);
  for (int i = 0; i < rawChannels; ++i) {
    const BChannelRec& c = channels[i];
    if (c.prn > 56) {
      std::snprintf(why, sizeof why, "satellite number %d above 56", c.prn);
      return why;
    }
    for (int k = 0; k < blocks; ++k) {
      const BObsBlockRec& b = c.block[k];
      // Every value must fit its F14.3 field of the observation file.
      if (!std::isfinite(b.rawRange) || !std::isfinite(b.rangeCorrection) ||
          std::fabs(b.rangeCorrection) >= 1e9 || !std::isfinite(b.phase) ||
          std::fabs(b.phase) >= 1e9) {
        std::snprintf(why, sizeof why, "observation values of satellite %d out of range", c.prn);
        return why;
      }
    }
  }
  return {};
}

namespace {

struct ScanEpoch {
  std::int64_t pos = 0;
  std::int64_t key = 0;
  int week = 0;
  double time = 0;
};

// Which epochs stand in time order: the longest run of them that goes forward in time, in
// file order; of runs as long, the one that keeps the earlier epochs. Every other epoch
// is out of place among those around it.
std::vector<bool> InTimeOrder(const std::vector<ScanEpoch>& e) {
  const std::size_t n = e.size();
  // longest[i]: the longest forward run that begins with epoch i.
  std::vector<int> longest(n);
  std::vector<std::int64_t> head;  // head[len - 1]: the latest key that begins a run of len
  for (std::size_t j = n; j-- > 0;) {
    const std::int64_t k = e[j].key;
    // Runs whose head is later than k, whose length is len: head falls as len grows.
    const auto at =
        std::partition_point(head.begin(), head.end(), [&](std::int64_t h) { return h > k; });
    const std::size_t len = static_cast<std::size_t>(at - head.begin()) + 1;
    longest[j] = static_cast<int>(len);
    if (len > head.size())
      head.push_back(k);
    else
      head[len - 1] = std::max(head[len - 1], k);
  }
  std::vector<bool> keep(n, false);
  int want = head.empty() ? 0 : static_cast<int>(head.size());
  bool any = false;
  std::int64_t last = 0;
  for (std::size_t i = 0; i < n && want > 0; ++i) {
    if (longest[i] == want && (!any || e[i].key > last)) {
      keep[i] = true;
      any = true;
      last = e[i].key;
      --want;
    }
  }
  return keep;
}

}  // namespace

bool BFileScan(BFileReaderRec& r, std::FILE* bFile, bool indexWanted, std::FILE* indexFile,
               bool statsWanted) {
  r.error = 0;
  std::memset(r.codeCounts, 0, sizeof r.codeCounts);
  std::memset(r.phaseCounts, 0, sizeof r.phaseCounts);
  std::memset(r.dopplerCounts, 0, sizeof r.dopplerCounts);
  std::memset(r.meanPosition, 0, sizeof r.meanPosition);
  r.interval = 0.0f;
  r.firstTime = -1.0;
  r.lastTime = -1.0;
  r.currentWeek = 0;
  r.lastEpochIndex = -1;
  r.indexBuilt = false;
  r.indexWanted = indexWanted;
  r.statsWanted = statsWanted;
  r.indexFile = indexFile;
  r.nextIndexRecord = -1;
  if (!BFileCheckHeader(r, bFile)) return false;
  r.firstWeek = r.lastWeek = r.currentWeek = r.header.gpsWeek;
  if (!indexWanted || indexFile == nullptr) return true;

  if (!Seek(indexFile, 0)) {
    r.error = kBfReadFailure;
    return false;
  }
  r.scanning = true;
  const int blocks = std::min<int>(r.header.blocksPerChannel, kMaxStoredBlocks);
  BEpochHeaderRec epoch;
  BChannelRec channels[kMaxEpochChannels];
  r.skippedEpochs = 0;
  r.skipReport.clear();
  r.unreadableBytes = 0;
  r.cutOffset = -1;
  r.cutBytes = 0;
  std::vector<std::pair<std::int64_t, std::string>> skips;
  std::vector<ScanEpoch> epochs;

  // Every epoch's place and week; what cannot be converted is named.
  C_BFileEpochDater dater(r.header.gpsWeek);
  for (;;) {
    const std::int64_t pos = r.bPos;
    int raw = 0;
    const EpochRead got = ReadEpochHere(r, epoch, channels, raw);
    if (got == EpochRead::kEnd) {
      // The end of the file, after a whole epoch or inside one that it cut off.
      if (std::fseek(r.bFile, 0, SEEK_END) == 0) {
        const std::int64_t size = static_cast<std::int64_t>(std::ftell(r.bFile));
        if (size > pos) {
          r.cutOffset = pos;
          r.cutBytes = size - pos;
        }
      }
      r.bPos = -1;
      break;
    }
    if (got == EpochRead::kUnreadable) {
      std::fseek(r.bFile, 0, SEEK_END);
      r.unreadableBytes = static_cast<std::int64_t>(std::ftell(r.bFile)) - pos;
      r.bPos = -1;
      char why[120];
      std::snprintf(why, sizeof why, "channel count %d; the rest of the file (%lld byte%s) is not read",
                    raw, static_cast<long long>(r.unreadableBytes), r.unreadableBytes == 1 ? "" : "s");
      skips.emplace_back(pos, why);
      break;
    }
    const std::string why = BEpochProblem(r.header, epoch, channels, raw);
    // An epoch that cannot be converted still has its place in time, as the writer of
    // the file counted it.
    if (BEpochTimeUsable(epoch.timeOfWeek)) {
      const int week = dater.WeekOf(epoch.timeOfWeek);
      dater.Take(week, epoch.timeOfWeek);
      if (why.empty())
        epochs.push_back({pos, BEpochKey(week, epoch.timeOfWeek), week, epoch.timeOfWeek});
    }
    if (!why.empty()) skips.emplace_back(pos, why);
  }

  const std::vector<bool> keep = InTimeOrder(epochs);
  {
    // What each epoch out of place stands against: the kept epochs before and after it.
    std::int64_t prev = -1;
    std::vector<std::int64_t> next(epochs.size(), -1);
    for (std::size_t i = epochs.size(), n = static_cast<std::size_t>(-1); i-- > 0;) {
      next[i] = static_cast<std::int64_t>(n);
      if (keep[i]) n = i;
    }
    for (std::size_t i = 0; i < epochs.size(); ++i) {
      if (keep[i]) {
        prev = static_cast<std::int64_t>(i);
        continue;
      }
      const ScanEpoch& e = epochs[i];
      char text[160];
      if (prev >= 0 && e.key <= epochs[static_cast<std::size_t>(prev)].key) {
        const ScanEpoch& p = epochs[static_cast<std::size_t>(prev)];
        if (e.key == p.key)
          std::snprintf(text, sizeof text, "time of week %.3f s repeats the previous epoch's",
                        e.time);
        else
          std::snprintf(text, sizeof text,
                        "time of week %.3f s is before the previous epoch (%.3f s)", e.time,
                        p.time);
      } else if (next[i] >= 0) {
        const ScanEpoch& q = epochs[static_cast<std::size_t>(next[i])];
        if (e.key == q.key)
          std::snprintf(text, sizeof text, "time of week %.3f s repeats the next epoch's", e.time);
        else
          std::snprintf(text, sizeof text, "time of week %.3f s is after the next epoch (%.3f s)",
                        e.time, q.time);
      } else {
        std::snprintf(text, sizeof text, "time of week %.3f s is out of time order", e.time);
      }
      skips.emplace_back(e.pos, text);
    }
  }
  std::stable_sort(skips.begin(), skips.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  r.skippedEpochs = static_cast<std::int64_t>(skips.size());
  for (std::size_t i = 0; i < skips.size() && i < 5; ++i) {
    char line[260];
    std::snprintf(line, sizeof line, "  epoch at byte %lld: %s\n",
                  static_cast<long long>(skips[i].first), skips[i].second.c_str());
    r.skipReport += line;
  }

  // The index and the statistics of the epochs kept.
  double sums[3] = {0, 0, 0};
  double weight = 0;
  SpacingTable spacings;
  bool havePrev = false;
  float prevRounded = 0;
  for (std::size_t i = 0; i < epochs.size(); ++i) {
    if (!keep[i]) continue;
    const ScanEpoch& e = epochs[i];
    if (r.bPos != e.pos) {
      if (!Seek(r.bFile, e.pos)) {
        r.scanning = false;
        r.error = kBfReadFailure;
        return false;
      }
      r.bPos = e.pos;
    }
    int raw = 0;
    if (ReadEpochHere(r, epoch, channels, raw) != EpochRead::kOk) {
      r.scanning = false;
      r.error = kBfReadFailure;
      return false;
    }
    if (r.lastEpochIndex < 0) {
      r.firstWeek = e.week;
      r.firstTime = e.time;
    }
    r.lastWeek = r.currentWeek = e.week;
    r.lastTime = e.time;
    std::uint8_t rec[kIndexRecordSize] = {};
    Set<std::uint32_t>(rec + 0,
                       static_cast<std::uint32_t>(static_cast<std::uint64_t>(e.pos) >> 32));
    Set<std::uint32_t>(rec + 4, static_cast<std::uint32_t>(e.pos));
    Set<std::int32_t>(rec + 8, e.week);
    Set<double>(rec + 16, e.time);
    if (std::fwrite(rec, 1, sizeof rec, indexFile) != sizeof rec) {
      r.scanning = false;
      r.error = kBfReadFailure;
      return false;
    }
    r.lastEpochIndex += 1;
    if (!statsWanted) continue;
    for (int c = 0; c < epoch.channelCount; ++c) {
      const int prn = channels[c].prn;
      if (prn >= kStatSatellites) continue;  // outside the tables
      for (int k = 0; k < blocks; ++k) {
        const unsigned flags = channels[c].block[k].flags;
        if (!(flags & 0x08)) r.codeCounts[k][prn] += 1;
        if (!(flags & 0x04)) {
          r.phaseCounts[k][prn] += 1;
          r.dopplerCounts[k][prn] += 1;
        }
      }
    }
    // A position that cannot be one (or would not fit its header field) stays out of
    // the mean.
    const bool positionUsable = std::all_of(std::begin(epoch.position), std::end(epoch.position),
                                            [](double v) { return std::isfinite(v) && std::fabs(v) < 1e8; });
    if (positionUsable && epoch.pdop100 >= 1 && epoch.pdop100 <= 9999) {
      const double s = epoch.pdop100 * 0.01;
      const double w = 1.0 / (s * s);
      for (int k = 0; k < 3; ++k) sums[k] += epoch.position[k] * w;
      weight += w;
    }
    const float rounded = static_cast<float>(std::floor(epoch.timeOfWeek * 100.0 + 0.5) * 0.01);
    if (havePrev && spacings.rows.size() < 298)
      spacings.Count(static_cast<double>(rounded) - static_cast<double>(prevRounded));
    prevRounded = rounded;
    havePrev = true;
  }
  r.scanning = false;
  std::fflush(indexFile);
  if (std::ferror(indexFile)) {
    r.error = kBfReadFailure;
    return false;
  }
  r.indexBuilt = true;
  if (statsWanted) {
    if (weight > 1e-9)
      for (int k = 0; k < 3; ++k) r.meanPosition[k] = sums[k] / weight;
    r.interval = static_cast<float>(spacings.Most());
  }
  return true;
}

int BFileTakeError(BFileReaderRec& r) {
  int e = r.error;
  r.error = 0;
  return e;
}

void BFileGetTimes(const BFileReaderRec& r, int& firstWeek, double& firstTime, int& lastWeek,
                   double& lastTime) {
  firstWeek = r.firstWeek;
  firstTime = r.firstTime;
  if (r.indexBuilt) {
    lastWeek = r.lastWeek;
    lastTime = r.lastTime;
  } else {
    lastWeek = -1;
    lastTime = -1.0;
  }
}

std::int64_t BFileLastEpochIndex(const BFileReaderRec& r) {
  return r.indexBuilt ? r.lastEpochIndex : -1;
}

// ---------------------------------------------------------------------------
// E-file

GpsEphemeris DecodeGpsEphemeris(const EFileEphemerisRec& rec) {
  using namespace ephoff;
  const std::uint8_t* p = rec.bytes;
  GpsEphemeris e;
  e.week = Get<std::int16_t>(p + kWeek);
  e.transmissionTime = Get<std::int32_t>(p + kTransmission);
  e.tgd = Get<float>(p + kTgd);
  e.iodc = Get<std::int32_t>(p + kIodc);
  e.toc = Get<std::int32_t>(p + kToc);
  e.af2 = Get<float>(p + kAf2);
  e.af1 = Get<float>(p + kAf1);
  e.af0 = Get<float>(p + kAf0);
  e.iode = Get<std::int32_t>(p + kIode);
  e.deltaN = Get<float>(p + kDeltaN);
  e.m0 = Get<double>(p + kM0);
  e.e = Get<double>(p + kE);
  e.sqrtA = Get<double>(p + kSqrtA);
  e.toe = Get<std::int32_t>(p + kToe);
  e.cic = Get<float>(p + kCic);
  e.crc = Get<float>(p + kCrc);
  e.cis = Get<float>(p + kCis);
  e.crs = Get<float>(p + kCrs);
  e.cuc = Get<float>(p + kCuc);
  e.cus = Get<float>(p + kCus);
  e.omega0 = Get<double>(p + kOmega0);
  e.omega = Get<double>(p + kOmega);
  e.i0 = Get<double>(p + kI0);
  e.omegaDot = Get<float>(p + kOmegaDot);
  e.idot = Get<float>(p + kIdot);
  e.accuracy = Get<std::int16_t>(p + kAccuracy);
  e.health = Get<std::int16_t>(p + kHealth);
  return e;
}

GlonassEphemeris DecodeGlonassEphemeris(const EFileEphemerisRec& rec) {
  using namespace ephoff;
  const std::uint8_t* p = rec.bytes;
  GlonassEphemeris g;
  g.week = Get<std::int16_t>(p + kGWeek);
  g.recordTime = Get<std::int32_t>(p + kGRecordTime);
  g.frameTime = Get<std::int32_t>(p + kGFrameTime);
  g.tb = Get<double>(p + kGTb);
  g.tau = Get<float>(p + kGTau);
  g.gamma = Get<float>(p + kGGamma);
  g.systemCorrection = Get<double>(p + kGCorrection);
  for (int i = 0; i < 3; ++i) {
    g.pos[i] = Get<double>(p + kGPos + 8 * i);
    g.vel[i] = Get<double>(p + kGVel + 8 * i);
    g.acc[i] = Get<double>(p + kGAcc + 8 * i);
  }
  g.frequencyNumber = static_cast<std::int8_t>(p[kGFreq]);
  g.age = p[kGAge];
  g.health = Get<std::int16_t>(p + kGHealth);
  return g;
}

namespace {

// Angles of GPS records arrive in semicircles; the writers want radians.
void GpsAnglesToRadians(EFileEphemerisRec& rec) {
  using namespace ephoff;
  std::uint8_t* p = rec.bytes;
  for (int off : {kDeltaN, kOmegaDot, kIdot})
    Set<float>(p + off, static_cast<float>(Get<float>(p + off) * kPi));
  for (int off : {kM0, kOmega0, kOmega, kI0}) Set<double>(p + off, Get<double>(p + off) * kPi);
}

}  // namespace

bool C_KlbNavReader::ReadRecordAt(std::int64_t pos, EFileEphemerisRec& out) {
  std::uint8_t buf[129];
  if (pos >= 0 && !Seek(file_, pos)) return false;
  if (!ReadExact(file_, buf, sizeof buf)) return false;
  out = EFileEphemerisRec{};
  out.prn = buf[0];
  std::memcpy(out.bytes, buf + 1, 128);
  if (out.prn >= 1 && out.prn <= 32) GpsAnglesToRadians(out);
  return true;
}

namespace {

bool InWeek(double t) { return std::isfinite(t) && t >= 0 && t < 604800.0; }
bool InDay(double t) { return std::isfinite(t) && t >= 0 && t < 86400.0; }
bool PlausibleWeek(int w) { return w >= 1 && w <= 9999; }

// Why an E-file record cannot be taken, or empty when it can.
std::string EphemerisProblem(const EFileEphemerisRec& rec) {
  if (rec.prn > 56) return "satellite number above 56";
  if (rec.prn <= 32) {
    const GpsEphemeris g = DecodeGpsEphemeris(rec);
    if (!PlausibleWeek(g.week)) return "GPS week out of range";
    if (!InWeek(g.transmissionTime) || !InWeek(g.toc) || !InWeek(g.toe))
      return "transmission, clock or ephemeris time outside the week";
    for (double v : {double(g.tgd), double(g.af2), double(g.af1), double(g.af0),
                     double(g.deltaN), g.m0, g.e, g.sqrtA, double(g.cic), double(g.crc),
                     double(g.cis), double(g.crs), double(g.cuc), double(g.cus), g.omega0,
                     g.omega, g.i0, double(g.omegaDot), double(g.idot)})
      if (!std::isfinite(v)) return "a value is not a number";
    return {};
  }
  const GlonassEphemeris g = DecodeGlonassEphemeris(rec);
  if (!PlausibleWeek(g.week)) return "GPS week out of range";
  if (!InWeek(g.recordTime) || !InDay(g.frameTime) || !InDay(g.tb))
    return "record, frame or reference time out of range";
  for (double v : {double(g.tau), double(g.gamma), g.systemCorrection, g.pos[0], g.pos[1],
                   g.pos[2], g.vel[0], g.vel[1], g.vel[2], g.acc[0], g.acc[1], g.acc[2]})
    if (!std::isfinite(v)) return "a value is not a number";
  return {};
}

}  // namespace

bool C_KlbNavReader::BuildIndex(std::FILE* eFile) {
  file_ = eFile;
  index_.clear();
  next_ = 0;
  firstWeek_ = lastWeek_ = 0;
  firstTime_ = lastTime_ = 0;
  refused_ = 0;
  cutBytes_ = 0;
  refusedReport_.clear();
  if (file_ == nullptr || !Seek(file_, 0)) return false;
  std::set<std::tuple<int, int, long long>> seen;
  std::int64_t pos = 0;
  EFileEphemerisRec rec;
  while (ReadRecordAt(-1, rec)) {
    const std::int64_t here = pos;
    pos += 129;
    NavIndexEntry entry;
    entry.prn = rec.prn;
    entry.position = here;
    if (rec.prn == 0) continue;  // satellite number 0 names no satellite
    const std::string why = EphemerisProblem(rec);
    if (!why.empty()) {
      if (++refused_ <= 5) {
        char line[160];
        std::snprintf(line, sizeof line, "  record %lld (satellite %d): %s\n",
                      static_cast<long long>(here / 129 + 1), rec.prn, why.c_str());
        refusedReport_ += line;
      }
      continue;
    }
    if (rec.prn >= 1 && rec.prn <= 32) {
      GpsEphemeris g = DecodeGpsEphemeris(rec);
      if (!(std::fabs(g.sqrtA - 5152.0) <= 500.0)) continue;
      entry.week = g.week;
      entry.time = g.transmissionTime;
      entry.weekOpen = g.transmissionTime - g.toe > 302400;
    } else if (rec.prn > 32) {
      GlonassEphemeris g = DecodeGlonassEphemeris(rec);
      entry.week = g.week;
      entry.time = g.recordTime;
    } else {
      continue;  // satellite number 0 names no satellite
    }
    auto key = std::make_tuple(entry.prn, static_cast<int>(entry.week),
                               static_cast<long long>(std::floor(entry.time)));
    if (!seen.insert(key).second) continue;
    index_.push_back(entry);
  }
  // A cut last record: reported apart from the refused ones.
  if (std::fseek(file_, 0, SEEK_END) == 0) {
    const long size = std::ftell(file_);
    if (size > pos) cutBytes_ = size - pos;
  }
  SortAndSpan();
  std::clearerr(file_);
  Seek(file_, 0);
  return true;
}

void C_KlbNavReader::ResolveWeeks(int week, double time) {
  const double ref = week * 604800.0 + time;
  bool changed = false;
  for (NavIndexEntry& e : index_) {
    if (!e.weekOpen) continue;
    const double asIs = std::fabs(e.week * 604800.0 + e.time - ref);
    const double before = std::fabs((e.week - 1) * 604800.0 + e.time - ref);
    if (before < asIs) {
      e.week = static_cast<std::int16_t>(e.week - 1);
      changed = true;
    }
    e.weekOpen = false;
  }
  if (changed) SortAndSpan();
}

bool C_KlbNavReader::HoldsTimeOf(int firstWeek, double firstTime, int lastWeek, double lastTime) const {
  const bool anyGps = std::any_of(index_.begin(), index_.end(), [](const NavIndexEntry& e) { return e.prn >= 1 && e.prn <= 32; });
  const double from = firstWeek * 604800.0 + firstTime - 302400.0;
  const double to = lastWeek * 604800.0 + lastTime + 302400.0;
  for (const NavIndexEntry& e : index_) {
    if (anyGps && (e.prn < 1 || e.prn > 32)) continue;
    const double t = e.week * 604800.0 + e.time;
    if ((e.week >= firstWeek && e.week <= lastWeek) || (t >= from && t <= to)) return true;
  }
  return false;
}

void C_KlbNavReader::SortAndSpan() {
  std::stable_sort(index_.begin(), index_.end(), [](const NavIndexEntry& a, const NavIndexEntry& b) {
    if (a.week != b.week) return a.week < b.week;
    if (a.time != b.time) return a.time < b.time;
    return a.prn < b.prn;
  });
  if (!index_.empty()) {
    const NavIndexEntry* first = &index_.front();
    for (const auto& e : index_)
      if (e.prn >= 1 && e.prn <= 32) {
        first = &e;
        break;
      }
    firstWeek_ = first->week;
    firstTime_ = first->time;
    lastWeek_ = index_.back().week;
    lastTime_ = index_.back().time;
  }
}

bool C_KlbNavReader::NextEphemeris(EFileEphemerisRec& out) {
  if (file_ == nullptr || next_ >= index_.size()) return false;
  const NavIndexEntry& e = index_[next_++];
  if (!ReadRecordAt(e.position, out)) return false;
  if (e.prn >= 1 && e.prn <= 32) Set<std::int16_t>(out.bytes + ephoff::kWeek, e.week);
  return true;
}

// ---------------------------------------------------------------------------
// ion file

bool ReadIonFile(IonFileRec& ion, std::FILE* f) {
  ion = IonFileRec{};
  std::uint8_t buf[74];
  if (f == nullptr || !Seek(f, 0) || !ReadExact(f, buf, sizeof buf)) return false;
  for (int i = 0; i < 4; ++i) {
    ion.alpha[i] = Get<float>(buf + 4 * i);
    ion.beta[i] = Get<float>(buf + 16 + 4 * i);
  }
  ion.a1 = Get<double>(buf + 32);
  ion.a0 = Get<double>(buf + 40);
  ion.t = Get<std::int32_t>(buf + 48);
  ion.w = Get<std::int16_t>(buf + 52);
  ion.leapSeconds = Get<std::int16_t>(buf + 54);
  ion.valid = true;
  return true;
}

std::string IonFileProblem(const IonFileRec& ion) {
  char why[160];
  // Bounds of the broadcast message's own fields, with room to spare.
  static const double kAlphaMax[4] = {1e-6, 1e-5, 1e-4, 1e-4};
  static const double kBetaMax[4] = {1e6, 1e7, 1e8, 1e8};
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(ion.alpha[i]) || std::fabs(ion.alpha[i]) > kAlphaMax[i]) {
      std::snprintf(why, sizeof why, "ionosphere alpha %d is %.4g", i, static_cast<double>(ion.alpha[i]));
      return why;
    }
    if (!std::isfinite(ion.beta[i]) || std::fabs(ion.beta[i]) > kBetaMax[i]) {
      std::snprintf(why, sizeof why, "ionosphere beta %d is %.4g", i, static_cast<double>(ion.beta[i]));
      return why;
    }
  }
  if (!std::isfinite(ion.a0) || std::fabs(ion.a0) > 1.0) {
    std::snprintf(why, sizeof why, "UTC term A0 is %.4g s", ion.a0);
    return why;
  }
  if (!std::isfinite(ion.a1) || std::fabs(ion.a1) > 1e-6) {
    std::snprintf(why, sizeof why, "UTC term A1 is %.4g s/s", ion.a1);
    return why;
  }
  if (ion.t < 0 || ion.t >= 604800) {
    std::snprintf(why, sizeof why, "UTC reference time T is %ld s", static_cast<long>(ion.t));
    return why;
  }
  if (ion.w < 0) {
    std::snprintf(why, sizeof why, "UTC reference week W is %d", ion.w);
    return why;
  }
  if (ion.leapSeconds < 0 || ion.leapSeconds > 100) {
    std::snprintf(why, sizeof why, "leap seconds are %d", ion.leapSeconds);
    return why;
  }
  return {};
}

// ---------------------------------------------------------------------------
// met reader

namespace brenquad {

namespace {

bool StartsWith(const char* s, const char* prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// The text after the n-th comma, or null.
const char* AfterComma(const char* s, int n) {
  for (int i = 0; i < n; ++i) {
    s = std::strchr(s, ',');
    if (s == nullptr) return nullptr;
    ++s;
  }
  return s;
}

bool ReadNumber(const char* s, double& v) {
  char* end = nullptr;
  v = std::strtod(s, &end);
  return end != s;
}

bool ParseTransducer(const char* p, char* sensorId, int sensorIdSize, double& pressure,
                     double& temperature, double& humidity) {
  const char* f1 = AfterComma(p, 1);
  if (!f1 || !ReadNumber(f1, pressure)) return false;
  pressure *= 1000.0;
  const char* f3 = AfterComma(p, 3);
  if (!f3) return false;
  if (sensorId && sensorIdSize > 0) {
    int n = 0;
    while (f3[n] && f3[n] != ',' && f3[n] != '\r' && f3[n] != '\n' && n < sensorIdSize - 1) {
      sensorId[n] = f3[n];
      ++n;
    }
    sensorId[n] = '\0';
  }
  const char* f5 = AfterComma(p, 5);
  if (!f5 || !ReadNumber(f5, temperature)) return false;
  const char* f9 = AfterComma(p, 9);
  if (!f9 || !ReadNumber(f9, humidity)) return false;
  return true;
}

}  // namespace

void C_KlbMetReader::Open(std::FILE* f, int startWeek, double startSeconds, double utcToGps) {
  file_ = f;
  lines_ = 0;
  errorLine_ = 0;
  week_ = startWeek;
  seconds_ = startSeconds;
  offset_ = utcToGps;
  lastTimeOfDay_ = 0;
  if (file_) {
    std::rewind(file_);
  }
}

bool C_KlbMetReader::ReadRecord(int& error, long& lineNo, char* sensorId, int sensorIdSize,
                                int& week, double& seconds, double& pressure,
                                double& temperature, double& humidity) {
  error = 0;
  lineNo = 0;
  if (file_ == nullptr) return false;
  bool timeSeen = false;
  int outWeek = week_;
  double outSeconds = seconds_;
  char line[512];
  auto fail = [&](int code) {
    error = code;
    errorLine_ = lines_;
  };
  while (std::fgets(line, sizeof line, file_)) {
    ++lines_;
    const char* p = nullptr;
    if (StartsWith(line, "$GPXDR,P"))
      p = line + 7;
    else if (StartsWith(line, "$PKLBR,XDR,P"))
      p = line + 11;
    else if (StartsWith(line, "XDR,P"))
      p = line + 4;
    if (p) {
      if (!timeSeen) {
        fail(1);
        continue;
      }
      if (!ParseTransducer(p, sensorId, sensorIdSize, pressure, temperature, humidity)) {
        fail(3);
        continue;
      }
      error = 0;
      lineNo = lines_;
      week = outWeek;
      seconds = outSeconds;
      return true;
    }
    if (StartsWith(line, "$GPGXP,")) {
      char field[60];
      std::snprintf(field, sizeof field, "%.59s", line + 7);
      double v = 0;
      if (!ReadNumber(field, v)) {
        fail(2);
        continue;
      }
      const double hours = std::trunc(v * 0.0001);
      const double rem = v - hours * 10000.0;
      const double minutes = std::trunc(rem * 0.01);
      const double secs = std::trunc(rem - minutes * 100.0);
      if (hours < 0 || hours > 24 || minutes < 0 || minutes > 59 || secs < 0 || secs > 60) {
        fail(2);
        continue;
      }
      const double tod = hours * 3600.0 + minutes * 60.0 + secs;
      long day = static_cast<long>(seconds_ + 0.5) / 86400;
      if (tod < lastTimeOfDay_) day += 1;
      lastTimeOfDay_ = tod;
      seconds_ = day * 86400.0 + tod;
      if (seconds_ > 604800.0) {
        seconds_ -= 604800.0;
        week_ += 1;
      }
      outWeek = week_;
      outSeconds = seconds_ + offset_;
      if (outSeconds > 604800.0) {
        outSeconds -= 604800.0;
        outWeek += 1;
      }
      timeSeen = true;
      continue;
    }
    if (StartsWith(line, "C ") && std::strchr(line, '.') && std::strchr(line, ',')) {
      double s = 0;
      if (!ReadNumber(line + 2, s)) continue;
      const char* comma = std::strchr(line, ',');
      char* end = nullptr;
      long w = std::strtol(comma + 1, &end, 10);
      if (end == comma + 1 || !(s > 0 && s < 604800.0) || w <= 0 || w > 9999) continue;
      seconds_ = s;
      week_ = static_cast<int>(w);
      outWeek = week_;
      outSeconds = seconds_;
      timeSeen = true;
      continue;
    }
  }
  lineNo = error ? errorLine_ : lines_;
  return false;
}

std::string C_KlbMetReader::ErrorText(int code) {
  switch (code) {
    case 0: return "No Error.";
    case 1: return "File contains met data with no time preceeding it.";
    case 2: return "Incorrect format of the time message in Met file.";
    case 3: return "Incorrect format of the met data.";
    default: return "UNKNOWN ERROR CODE";
  }
}

}  // namespace brenquad
