#include "unpacker/Klbwrite.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unistd.h>

#include "common/Gnsstime.h"
#include "platform/Clock.h"

namespace unpk {

char Printable(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u < 0x20 || u == 0x7F) ? ' ' : c;
}

std::string PrintableText(const char* text, std::size_t maxChars) {
  std::string s;
  for (std::size_t i = 0; i < maxChars && text[i]; ++i) s.push_back(Printable(text[i]));
  return s;
}

static bool WriteAll(std::FILE* f, const void* p, std::size_t n) {
  return f && std::fwrite(p, 1, n, f) == n;
}

static bool PrintfOk(int r) { return r >= 0; }

// ---- B-file ----

bool C_BFileWriter::SetHeader(std::FILE* file, const BFileHeaderRec& header) {
  file_ = file;
  header_ = header;
  const long pos = std::ftell(file);
  if (std::fseek(file, 0, SEEK_SET) != 0) return false;
  bool ok = WriteAll(file, header.bytes, kBFileHeaderSize);
  if (pos > 0 && std::fseek(file, pos, SEEK_SET) != 0) ok = false;
  return ok;
}

bool C_BFileWriter::Begin(std::FILE* file, const BFileHeaderRec& header) {
  file_ = file;
  startWeek_ = currentWeek_ = header.Week();
  startTime_ = -1.0;
  lastTime_ = 0.0;
  epochIndex_ = -1;
  if (std::fseek(file, 0, SEEK_SET) != 0) return false;
  header_ = header;
  return WriteAll(file, header.bytes, kBFileHeaderSize);
}

bool C_BFileWriter::WriteEpoch(const BEpochHeaderRec& epoch, const BChannelRec* channels,
                               int count) {
  std::uint8_t buf[kEpochHeaderSize + kMaxChannels * kChannelRecSize];
  PackEpochHeader(epoch, buf);
  std::size_t n = kEpochHeaderSize;
  const int m = header_.BlocksPerChannel();
  for (int i = 0; i < count && i < kMaxChannels; ++i) n += PackChannel(channels[i], m, buf + n);
  const bool ok = WriteAll(file_, buf, n);
  if (epochIndex_ < 0) {
    startWeek_ = currentWeek_ = header_.Week();
    startTime_ = lastTime_ = epoch.time;
    epochIndex_ = 0;
  } else {
    if (std::abs(lastTime_ - epoch.time) > 302400.0) ++currentWeek_;
    lastTime_ = epoch.time;
    ++epochIndex_;
  }
  return ok;
}

// ---- E-file and almanac file ----

void C_KlbNavReader::Begin(std::FILE* file) {
  file_ = file;
  if (file_) std::fseek(file_, 0, SEEK_SET);
}

bool C_KlbNavReader::WriteEphemeris(int prn, const std::uint8_t* eph128, bool* written) {
  if (written) *written = false;
  if (prn < 0 || prn > kMaxEphPrn) return false;
  std::uint8_t rec[1 + kEphemerisSize];
  rec[0] = static_cast<std::uint8_t>(prn);
  std::memcpy(rec + 1, eph128, kEphemerisSize);
  if (!WriteAll(file_, rec, sizeof rec)) return false;
  if (written) *written = true;
  return true;
}

void C_AlmanacWriter::Clear() {
  std::memset(table_, 0, sizeof table_);
  file_ = nullptr;
}

bool C_AlmanacWriter::StoreAlmanac(int prn, const std::uint8_t* alm70) {
  if (prn < 1 || prn > 32) return true;
  std::memcpy(table_ + (prn - 1) * kAlmanacSize, alm70, kAlmanacSize);
  if (!file_ || std::fseek(file_, 0, SEEK_SET) != 0) return false;
  return WriteAll(file_, table_, sizeof table_);
}

// ---- site record and S-file ----

static void CopyChars(char* dst, const std::uint8_t* src, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<char>(src[i]);
  dst[n] = 0;
}

void SiteInfoRec::SetDefaults() {
  *this = SiteInfoRec{};
  std::strcpy(receiverType, "Rk-40");
  std::strcpy(navVersion, "UNKN");
  std::strcpy(channelVersion, "UNKN");
  std::strcpy(options, "UNKN");
}

void SiteInfoRec::FillFromSiteRecord(const std::uint8_t* b, long fileLength, bool positionsSeen) {
  CopyChars(site, b + 4, 4);
  words = fileLength / 2;
  week = static_cast<std::int16_t>(GetLE16(b + 54));
  time = static_cast<std::int32_t>(GetLE32(b + 56));
  session = static_cast<char>(b[20]);
  CopyChars(rcr, b + 21, 3);
  CopyChars(ant, b + 24, 3);
  CopyChars(mmdd, b + 27, 4);
  CopyChars(opr, b + 31, 3);
  CopyChars(code, b + 34, 13);
  std::strcpy(type, positionsSeen ? "VASKOR 2" : "GEODETIC");
  heightBefore = GetF32(b + 60);
  heightAfter = GetF32(b + 64);
  dryBefore = static_cast<std::int8_t>(b[68]);
  dryAfter = static_cast<std::int8_t>(b[69]);
  wetBefore = static_cast<std::int8_t>(b[70]);
  wetAfter = static_cast<std::int8_t>(b[71]);
  humidityBefore = static_cast<std::int8_t>(b[72]);
  humidityAfter = static_cast<std::int8_t>(b[73]);
  pressureBefore = static_cast<std::int16_t>(GetLE16(b + 74)) * 0.1;
  pressureAfter = static_cast<std::int16_t>(GetLE16(b + 76)) * 0.1;
  CopyChars(navVersion, b + 78, 4);
  CopyChars(channelVersion, b + 82, 4);
  CopyChars(options, b + 86, 9);
  CopyChars(receiverType, b + 95, 5);
}

void SiteInfoRec::FillFromHeader(const BFileHeaderRec& h) {
  CopyChars(receiverType, h.bytes + 11, 5);
  CopyChars(navVersion, h.bytes + 31, 4);
  CopyChars(channelVersion, h.bytes + 21, 4);
}

// Four fixed characters of a field, blanks for what is missing or not printable.
static std::string Chars(const char* s, std::size_t n) {
  std::string r;
  bool ended = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!s[i]) ended = true;
    r.push_back(ended ? ' ' : Printable(s[i]));
  }
  return r;
}

static double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

bool WriteSiteFile(std::FILE* f, const SiteInfoRec& s) {
  if (!f || std::fseek(f, 0, SEEK_SET) != 0) return false;
  // A shorter rewrite must not leave the end of the earlier text behind.
  if (ftruncate(fileno(f), 0) != 0) return false;
  const std::string site = Chars(s.site, 4), rcr = Chars(s.rcr, 3), ant = Chars(s.ant, 3),
                    mmdd = Chars(s.mmdd, 4), opr = Chars(s.opr, 3), code = Chars(s.code, 13);
  bool ok = true;
  ok &= PrintfOk(std::fprintf(f, "************ SITE INFORMATION *********************************\n"));
  ok &= PrintfOk(std::fprintf(f, "NAME  WORDS   WEEK   TIME    SES RCR ANT MMDD OPR CODE             TYPE\n"));
  // WORDS has seven columns and the fields after it are read by column: a U-file of
  // 10,000,000 bytes or more shows 9999999.
  const long wordsBytes = std::min(s.words * 2, 9999999L);
  ok &= PrintfOk(std::fprintf(f, "%s %7ld %4ld   %6ld    %c  %s %s %s %s %s  %s\n\n", site.c_str(),
                              wordsBytes, s.week, s.time, Printable(s.session ? s.session : ' '),
                              rcr.c_str(), ant.c_str(), mmdd.c_str(), opr.c_str(), code.c_str(),
                              s.type));
  ok &= PrintfOk(std::fprintf(f, "          HI   T-DRY T-WET  HUMIDITY  PRESSURE\n"));
  ok &= PrintfOk(std::fprintf(f, "BEFORE %7.4lf  %3d   %3d     %2d     %6.1lf\n", Finite(s.heightBefore),
                              static_cast<int>(s.dryBefore), static_cast<int>(s.wetBefore),
                              static_cast<int>(s.humidityBefore), s.pressureBefore));
  ok &= PrintfOk(std::fprintf(f, "AFTER  %7.4lf  %3d   %3d     %2d     %6.1lf\n\n", Finite(s.heightAfter),
                              static_cast<int>(s.dryAfter), static_cast<int>(s.wetAfter),
                              static_cast<int>(s.humidityAfter), s.pressureAfter));
  ok &= PrintfOk(std::fprintf(f, "RECEIVER Type: %8.8s Nav: %4.4s  Channel: %4.4s  Options: %s\n",
                              PrintableText(s.receiverType, 5).c_str(), PrintableText(s.navVersion, 4).c_str(),
                              PrintableText(s.channelVersion, 4).c_str(), PrintableText(s.options, 9).c_str()));
  ok &= PrintfOk(std::fprintf(f, "***************************************************************\n"));
  return ok && !std::ferror(f);
}

// ---- D-file ----

bool BeginEventFile(std::FILE* f, const SiteInfoRec& s) {
  bool ok = PrintfOk(std::fprintf(f, "%%VER=1\n"));
  ok &= PrintfOk(std::fprintf(f, "%%RID=%s,%s,%s,%s\n", PrintableText(s.receiverType, 5).c_str(),
                              PrintableText(s.navVersion, 4).c_str(), PrintableText(s.channelVersion, 4).c_str(),
                              PrintableText(s.options, 9).c_str()));
  return ok && !std::ferror(f);
}

bool WriteEvent(std::FILE* f, const EventRec& e) {
  const unsigned char k = static_cast<unsigned char>(e.kind);
  const char kind = ((k >= 'A' && k <= 'Z') || (k >= 'a' && k <= 'z') || (k >= '0' && k <= '9')) ? e.kind : 'C';
  return PrintfOk(std::fprintf(f, "%c %lf,%ld\n%s\n", kind, e.time, static_cast<long>(e.week),
                               PrintableText(e.text, 199).c_str())) &&
         !std::ferror(f);
}

// ---- C-file ----

std::string AscTime24(std::time_t t) {
  static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[tm.tm_wday % 7],
                kMonths[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                1900 + tm.tm_year);
  return buf;
}

bool BeginPositionFile(std::FILE* f, const std::string& programName, bool differential,
                       const std::string& localTime24) {
  return PrintfOk(std::fprintf(
             f,
             "%-13.13s VELT-2          Program: %8.8s          Version: %6.6s\r\n        %30.30s    "
             "Differentially Corrected: %c\r\nSITE MM/DD/YY HH:MM:SS        SVs PDOP         X     "
             "        Y             Z\r\n",
             "Dunhaven", programName.c_str(), "1.0.00", localTime24.c_str(), differential ? 'Y' : 'N')) &&
         !std::ferror(f);
}

namespace {

// printf's "%W.Plf" (or "%0W.Plf"), for a finite value: to_chars rounds the exact binary
// value to P places as printf does, at a fraction of its cost (a line per position).
void AppendFixed(std::string& out, double v, int width, int precision, bool zeroPad) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
  const int n = static_cast<int>(r.ptr - buf);
  if (n < width) {
    if (zeroPad && buf[0] == '-') {
      out += '-';
      out.append(static_cast<std::size_t>(width - n), '0');
      out.append(buf + 1, buf + n);
      return;
    }
    out.append(static_cast<std::size_t>(width - n), zeroPad ? '0' : ' ');
  }
  out.append(buf, buf + n);
}

// "%2.2ld" and "%2d" of small numbers.
void AppendInt(std::string& out, long v, bool zeroPad) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  const long n = r.ptr - buf;
  if (n < 2) out += (zeroPad ? '0' : ' ');
  out.append(buf, r.ptr);
}

}  // namespace

bool WritePosition(std::FILE* f, const PositionRec& p) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double sec = 0;
  GpsTimeToCalendar(p.week, p.time + 1e-9, year, month, day, hour, minute, sec);
  const int svs = std::popcount(p.satMask);
  const std::string site = Chars(p.site, 4);
  const long yy = ((year % 100) + 100) % 100;
  if (!std::isfinite(sec) || !std::isfinite(p.pdop) || !std::isfinite(p.x) || !std::isfinite(p.y) ||
      !std::isfinite(p.z) || month < 0 || day < 0 || hour < 0 || minute < 0)
    return PrintfOk(std::fprintf(f, "%s %2.2ld/%2.2ld/%2.2ld %2.2ld:%2.2ld:%09.6lf %2d %5.1lf %13.3lf %13.3lf %13.3lf\r\n",
                                 site.c_str(), static_cast<long>(month), static_cast<long>(day), yy,
                                 static_cast<long>(hour), static_cast<long>(minute), sec, svs, p.pdop, p.x,
                                 p.y, p.z)) &&
           !std::ferror(f);
  std::string line;
  line.reserve(96);
  line += site;
  line += ' ';
  AppendInt(line, month, true);
  line += '/';
  AppendInt(line, day, true);
  line += '/';
  AppendInt(line, yy, true);
  line += ' ';
  AppendInt(line, hour, true);
  line += ':';
  AppendInt(line, minute, true);
  line += ':';
  AppendFixed(line, sec, 9, 6, true);
  line += ' ';
  AppendInt(line, svs, false);
  line += ' ';
  AppendFixed(line, p.pdop, 5, 1, false);
  for (double v : {p.x, p.y, p.z}) {
    line += ' ';
    AppendFixed(line, v, 13, 3, false);
  }
  line += "\r\n";
  return std::fwrite(line.data(), 1, line.size(), f) == line.size() && !std::ferror(f);
}

bool WritePhotoMark(std::FILE* f, const char* text) {
  return PrintfOk(std::fprintf(f, "%s\n", PrintableText(text, 26).c_str())) && !std::ferror(f);
}

// ---- Z-file ----

bool WriteTranslationReport(std::FILE* f, const TranslationReport& r) {
  bool ok = true;
  auto line = [&](const char* key, const std::string& value) {
    ok &= PrintfOk(std::fprintf(f, "  %-20.20s  %s\n", key, value.c_str()));
  };
  line("OUTPATH:", r.outPath);
  line("UFILENAME:", r.uFileName);
  line("BFILENAME:", r.bName);
  line("CFILENAME:", r.cName);
  line("EFILENAME:", r.eName);
  line("SFILENAME:", r.sName);
  line("DFILENAME:", r.dName);
  line("AFILENAME:", r.aName);
  line("MFILENAME:", r.mName);
  line("FSITENAME:", r.site);
  line("FSESSION:", r.session);
  line("FYEAR:", r.year);
  line("FDAY:", r.day);
  ok &= PrintfOk(std::fprintf(f, "  %-20.20s  %ld %.2lf\n", "FSTARTT:", static_cast<long>(r.startWeek), r.startTime));
  ok &= PrintfOk(std::fprintf(f, "  %-20.20s  %ld %.2lf\n", "FENDT:", static_cast<long>(r.endWeek), r.endTime));
  if (r.untimedPositions > 0)
    ok &= PrintfOk(std::fprintf(f, "  %-20.20s  %ld position record%s left out: no time known\n", "TIMES MISSING:",
                                r.untimedPositions, r.untimedPositions == 1 ? "" : "s"));
  if (r.untimedEvents > 0)
    ok &= PrintfOk(std::fprintf(f, "  %-20.20s  %ld event%s left out: no time known\n", "TIMES MISSING:",
                                r.untimedEvents, r.untimedEvents == 1 ? "" : "s"));
  for (const std::string& w : r.warnings) line("WARNING:", w);
  if (!r.error.empty()) line("ERROR:", r.error);
  return ok && !std::ferror(f);
}

}  // namespace unpk
