#include "transfer/Rfiletbl.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/Gnsstime.h"
#include "transfer/Dldnames.h"

namespace {
constexpr double kTolerance = 0.001;

double Diff(int w1, double s1, int w2, double s2) {  // time 2 - time 1
  return (static_cast<double>(w2) - w1) * 604800.0 + s2 - s1;
}
}  // namespace

std::string FileTimeText(int week, double sow, bool round) {
  int year = 0, doy = 0, hour = 0, minute = 0;
  double sec = 0;
  GpsTimeToYearDoy(week, sow + 1e-9, year, doy, hour, minute, sec);
  const int s = round ? static_cast<int>(sec + 0.5) : static_cast<int>(sec);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%03d/%02d:%02d:%02d", doy, hour, minute, s);
  return buf;
}

int BuildFileTable(RcvrFileTableRec& t, int n, const FifReplyRec& pages) {
  t = RcvrFileTableRec{};
  n = std::max(0, std::min(n, kMaxRcvrFiles));
  t.count = n;
  t.active.fill(-1);
  for (int i = 0; i < n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    t.active[k] = (pages.fileValue6[k] & 1) ? 1 : 0;
    t.selection[k] = kFileNotSelected;
    t.index[k] = i;
    t.startWeek[k] = pages.startWeek[k];
    t.startSeconds[k] = pages.startSeconds[k];
    t.endWeek[k] = pages.endWeek[k];
    t.endSeconds[k] = pages.endSeconds[k];
    t.receiverName[k] = pages.name[k];
    std::string up = t.receiverName[k];
    for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    t.outputName[k] = up;
    t.nameRefused[k] = !IsUFileNameForm(up);
    t.typeText[k] = "0";
    t.sessionText[k] = up.size() > 5 ? std::string(1, up[5]) : std::string();
    t.startText[k] = FileTimeText(t.startWeek[k], t.startSeconds[k], true);
    t.endText[k] = t.active[k] ? "-- ACTIVE --" : FileTimeText(t.endWeek[k], t.endSeconds[k], false);
    t.bytesText[k] = std::to_string(static_cast<long long>(pages.fileValue5[k]) * 1024);
  }
  return n;
}

long long FileBytes(const RcvrFileTableRec& t, int i) {
  if (i < 0 || i >= t.count) return -1;
  const std::string& s = t.bytesText[static_cast<std::size_t>(i)];
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  return end == s.c_str() ? -1 : v;
}

long long SectorBytes(long long b) {
  const long long extra = std::max(0LL, b - 464);
  return ((extra + 503) / 504 + 1) * 512;
}

long long FileSystemBytes(long long mb) {
  static const long long kMb[12] = {2, 4, 8, 10, 16, 20, 32, 40, 48, 85, 96, 128};
  static const long long kBytes[12] = {19968, 23040, 29184, 37376, 48640, 57856,
                                       79360, 95744, 111104, 183808, 205312, 267776};
  for (int i = 0; i < 12; ++i)
    if (kMb[i] == mb) return kBytes[i];
  int k = 0;
  for (int i = 0; i < 10; ++i)
    if (kMb[i + 1] <= mb) ++k;
  const double v = static_cast<double>(mb - kMb[k]) * static_cast<double>(kBytes[k + 1] - kBytes[k]) /
                   static_cast<double>(kMb[k + 1] - kMb[k]);
  return kBytes[k] + static_cast<long long>(v + 0.5);
}

MemoryFigures ComputeMemoryUse(const RcvrFileTableRec& t, long long total, long long freeBytes) {
  MemoryFigures m;
  m.files = 0;
  m.overhead = 0;
  for (int i = 0; i < t.count; ++i) {
    const long long b = std::max(0LL, FileBytes(t, i));
    const long long s = SectorBytes(b);
    m.files += s;
    m.overhead += s - b;
  }
  m.total = total;
  m.bootFatDir = FileSystemBytes(total / 1024 / 1024);
  m.reserved = 512;
  m.free = freeBytes;
  m.unaccounted = total - (m.files + m.bootFatDir + freeBytes + 512);
  return m;
}

bool MemoryWarning(const MemoryFigures& m, long warnKBytes) {
  return static_cast<long long>(warnKBytes) * 1024 < m.unaccounted;
}

bool ParseMemoryWarnSize(const std::string& text, long& kbytes) {
  long v = 0;
  if (std::sscanf(text.c_str(), "%ld", &v) != 1 || v < 300 || v > 1024) return false;
  kbytes = v;
  return true;
}

int SelectByClosure(RcvrFileTableRec& t, const CmdLineSelection& rule, int nowWeek, double nowSeconds) {
  int n = 0;
  for (int i = 0; i < t.count; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    t.selection[k] = kFileNotSelected;
    if (t.active[k] == 1) continue;
    const double age = Diff(t.endWeek[k], t.endSeconds[k], nowWeek, nowSeconds);
    const bool notFuture = age >= -kTolerance;
    bool take = false;
    if (rule.recentHours >= 0) {
      take = notFuture && age <= rule.recentHours * 3600.0 + kTolerance;
    } else if (rule.oldHours >= 0) {
      take = notFuture && age > rule.oldHours * 3600.0 + kTolerance;
    } else if (rule.window) {
      take = Diff(rule.fromWeek, rule.fromSeconds, t.endWeek[k], t.endSeconds[k]) >= -kTolerance &&
             Diff(t.endWeek[k], t.endSeconds[k], rule.toWeek, rule.toSeconds) >= -kTolerance;
    }
    if (take) {
      t.selection[k] = kFileSelected;
      ++n;
    }
  }
  return n;
}

DiskEstimate EstimateDiskSpace(const RcvrFileTableRec& t, bool decompress, bool toRinex, long long totalKb,
                               long long availKb, unsigned long long freeBytes) {
  DiskEstimate d;
  const double f = 1.0 + (decompress ? 2.0 : 0.0) + (toRinex ? 2.6 : 0.0);
  double freeV = static_cast<double>(freeBytes);
  d.unit = 0;
  if (freeBytes >= 1024ULL * 1024ULL) {
    d.unit = 2;
    freeV = static_cast<double>(freeBytes / 1024ULL / 1024ULL);
  } else if (freeBytes >= 1024ULL) {
    d.unit = 1;
    freeV = static_cast<double>(freeBytes / 1024ULL);
  }
  d.free = freeV;
  auto toUnit = [&](double bytes) { return d.unit == 2 ? bytes / 1024 / 1024 : d.unit == 1 ? bytes / 1024 : bytes; };
  double quick = static_cast<double>(totalKb - availKb) * 1024.0 * 1.2 * f;
  if (quick < 0) quick = 0;
  d.needed = toUnit(quick);
  if (d.needed < d.free) return d;
  double full = 0;
  for (int i = 0; i < t.count; ++i)
    if (t.selection[static_cast<std::size_t>(i)] != kFileNotSelected)
      full += static_cast<double>(std::max(0LL, FileBytes(t, i)) + 1024);
  full *= f;
  d.needed = toUnit(full);
  const double margin = toUnit(20480.0);
  if (d.free - d.needed <= 0) {
    d.room = false;
    d.code = 1;
  } else if (d.free - d.needed <= margin) {
    d.room = false;
    d.code = 2;
  }
  return d;
}

RinexNameCheck CheckRinexNames(const RcvrFileTableRec& t, bool naming10_3, long durationS) {
  RinexNameCheck r;
  for (int i = 0; i < t.count; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    if (t.selection[k] == kFileNotSelected) continue;
    if (naming10_3) {
      double len = Diff(t.startWeek[k], t.startSeconds[k], t.endWeek[k], t.endSeconds[k]);
      len = len > 86400 ? 86400 : std::trunc(len);
      if (len > durationS) r.tooLong.emplace_back(i, static_cast<long>(len));
    }
    const DownloadNameParts p =
        MakeNameParts(t.outputName[k], naming10_3, durationS, t.startWeek[k], t.startSeconds[k]);
    if (r.names.size() < kMaxRcvrFiles) r.names.push_back(RinexBaseOf(p));
  }
  for (std::size_t i = 0; i < r.names.size(); ++i)
    for (std::size_t j = i + 1; j < r.names.size(); ++j)
      if (r.names[i] == r.names[j]) r.duplicates.emplace_back(static_cast<int>(i), static_cast<int>(j));
  return r;
}
