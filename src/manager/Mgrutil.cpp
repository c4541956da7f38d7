#include "manager/Mgrutil.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "common/Gnsstime.h"
#include "platform/Files.h"
#include "platform/Numbers.h"

namespace {
constexpr long kBaudTable[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr int kBaudTableSize = static_cast<int>(sizeof kBaudTable / sizeof kBaudTable[0]);

constexpr const char* kModelNames[] = {"N-LIV7",  "N55",   "Rk-40",  "TW31",     "T57",
                                       "Y7",      "VEN-LIV", "H-LIV", "K-LIV",   "F-LIV",
                                       "VASKOR",  "5FN-XXXI", "J-LIV", "JF-LIV"};

// "%ld" of scanf: blanks skipped, optional sign, at least one digit.
bool ScanLong(std::string_view text, std::size_t& pos, long& value) {
  std::size_t used = 0;
  long long v = plat::ParseLeadingInteger(text.substr(pos), &used);
  if (used == 0) return false;
  value = static_cast<long>(v);
  pos += used;
  return true;
}

void InUnits(double bytes, double& value, int& unit) {
  if (bytes / (1024.0 * 1024.0) >= 1.0) {
    value = bytes / (1024.0 * 1024.0);
    unit = kDiskMB;
  } else if (bytes / 1024.0 >= 1.0) {
    value = bytes / 1024.0;
    unit = kDiskKB;
  } else {
    value = bytes;
    unit = kDiskBytes;
  }
}
}  // namespace

void ReverseBytes(void* buffer, std::size_t n) {
  auto* b = static_cast<unsigned char*>(buffer);
  if (b && n > 1) std::reverse(b, b + n);
}

std::uint16_t SwapBytes16(std::uint16_t value) {
  return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

bool ParseYearDayTime(std::string_view text, int& gpsWeek, double& gpsSeconds) {
  long f[4] = {0, 0, 0, 0};
  const char seps[] = {'/', '/', ':'};
  std::size_t pos = 0;
  int n = 0;
  while (n < 4) {
    if (n > 0) {
      if (pos >= text.size() || text[pos] != seps[n - 1]) break;
      ++pos;
    }
    if (!ScanLong(text, pos, f[n])) break;
    ++n;
  }
  if (n < 2) return false;
  long year = f[0], day = f[1], hour = n > 2 ? f[2] : 0, minute = n > 3 ? f[3] : 0;
  if (year < 1900 || day < 1 || day > 366 || hour < 0 || hour > 23 || minute < 0 || minute > 59)
    return false;
  YearDoyToGpsTime(static_cast<int>(year), static_cast<int>(day), static_cast<int>(hour),
                   static_cast<int>(minute), 0.0, gpsWeek, gpsSeconds);
  return true;
}

bool GetDiskSpace(const std::filesystem::path& path, double& total, int& totalUnit, double& free,
                  int& freeUnit) {
  total = free = 0;
  totalUnit = freeUnit = kDiskBytes;
  auto space = plat::DiskSpaceOf(path);
  if (!space) return false;
  InUnits(static_cast<double>(space->totalBytes), total, totalUnit);
  InUnits(static_cast<double>(space->freeBytes), free, freeUnit);
  return true;
}

std::string FormatMinimalDecimals(double value, int maxDecimals) {
  int d = 0;
  double scale = 1.0;
  while (d < maxDecimals) {
    double rounded = std::round(value * scale) / scale;
    if (std::fabs(rounded - value) < 1e-9) break;
    ++d;
    scale *= 10.0;
  }
  return plat::FormatFixed(value, d);
}

std::string GetRcvrModelName(int modelCode) {
  if (modelCode < 1 || modelCode > 14) return "UNKNOWN";
  return kModelNames[modelCode - 1];
}

int GetBaudRateCount() { return kBaudTableSize; }

long GetBaudRate(int index) {
  if (index < 0 || index >= kBaudTableSize) return kBaudTable[0];
  return kBaudTable[index];
}

int GetBaudRateIndex(long baud) {
  for (int i = 0; i < kBaudTableSize; ++i)
    if (kBaudTable[i] == baud) return i;
  return 0;
}

bool CheckFieldChars(std::string& text) {
  static constexpr std::string_view kExtra = "()#&+-./?_";
  bool ok = true;
  for (char& c : text) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    bool good = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                kExtra.find(c) != std::string_view::npos;
    ok = ok && good;
  }
  return ok;
}

double RoundRecordingInterval(double seconds) {
  if (seconds >= 1.0) return std::floor(seconds + 0.5);
  double tenths = std::floor(seconds * 10.0 + 0.5);
  // The receiver has no 0.7 s interval: 0.7 goes down to 0.6.
  if (tenths == 6.0 || tenths == 7.0) return 0.6;
  return tenths * 0.1;
}
