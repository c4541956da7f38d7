#include "converter/Rnxwrite.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "common/Gnsstime.h"
#include "converter/Textfmt.h"
#include "platform/Clock.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kL1Freq = 1575420000.0;
constexpr double kL2Freq = 1227600000.0;
constexpr double kL1Wavelength = 0.190293672798365;
constexpr unsigned kJumpUnusableMask = 0xDC;

struct Slot {
  std::FILE* file = nullptr;
  char program[21] = {};
  int navAngleFlag = 1;
  RinexObsHeaderRec header;
  BEpochHeaderRec prevEpoch;
  BChannelRec prevChannels[kMaxEpochChannels];
  int prevChannelCount = 0;
  int week = 0;
  double lastTime = 0;
  int epochCount = 0;
  // Epoch lines actually written, with the time tags they carried.
  long written = 0;
  int firstWrittenWeek = 0, lastWrittenWeek = 0;
  double firstWrittenSec = 0, lastWrittenSec = 0;
  double clockJump = 0;
  double codeJumpSum = 0;
  double phaseJumpSum = 0;
  double obsConfig = 3;
  int family = 1;
  bool smoothed = false;
  bool siteEvents = false;
  bool clockAdjust = false;
  bool armed = false;
  bool latch = false;
  double l1Freq[58] = {};
  double l2Freq[58] = {};
  std::string lineBuf;  // an observation line, its capacity kept from epoch to epoch
  RinexMetHeaderRec met;
};

bool g_initialised = false;
int g_error = 0;
Slot g_slots[kRinexSlots];

void InitModule() {
  if (g_initialised) return;
  for (Slot& s : g_slots) {
    s = Slot{};
    for (int prn = 1; prn <= 32; ++prn) {
      s.l1Freq[prn] = kL1Freq;
      s.l2Freq[prn] = kL2Freq;
    }
  }
  g_initialised = true;
  g_error = 0;
}

Slot* UseSlot(int slot) {
  if (!g_initialised || slot < 0 || slot >= kRinexSlots || g_slots[slot].file == nullptr) {
    g_error = kRnxBadSlot;
    return nullptr;
  }
  return &g_slots[slot];
}

int TakeFreeSlot(std::FILE* file, const char* program) {
  InitModule();
  if (file == nullptr) {
    g_error = kRnxNoFile;
    return -1;
  }
  for (int i = 0; i < kRinexSlots; ++i) {
    Slot& s = g_slots[i];
    if (s.file != nullptr) continue;
    s.file = file;
    std::snprintf(s.program, sizeof s.program, "%s", program ? program : "");
    return i;
  }
  g_error = kRnxNoFreeSlot;
  return -1;
}

void FreeSlot(Slot& s) {
  s.file = nullptr;
}


void Put(std::FILE* f, const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), f);
}

void PutHeader(std::FILE* f, const std::string& body) { Put(f, HeaderLine(body)); }
void PutData(std::FILE* f, const std::string& body) {
  const size_t end = body.find_last_not_of(' ');
  if (end != std::string::npos) std::fwrite(body.data(), 1, end + 1, f);
  std::fwrite("\r\n", 1, 2, f);
}

void AppendInt(std::string& out, int value) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, static_cast<size_t>(r.ptr - buf));
}

// A satellite of the epoch line: system letter (or blank) and the number in two places,
// zero-padded when the letter is written.
void AppendSat(std::string& out, char system, int number, bool zeroPad) {
  if (number < 0 || number > 99) {
    out += zeroPad ? Printf("%c%2.2d", system, number) : Printf("%c%2d", system, number);
    return;
  }
  out += system;
  out += number >= 10 ? static_cast<char>('0' + number / 10) : (zeroPad ? '0' : ' ');
  out += static_cast<char>('0' + number % 10);
}

// Runs the header writer from the start of the file and returns to where the file was.
template <class Fn>
void WriteHeaderAtStart(std::FILE* f, Fn&& writeLines) {
  long pos = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  writeLines();
  if (pos > 0) std::fseek(f, pos, SEEK_SET);
}

int TwoDigitYear(int year) {
  int y = year - 1900;
  while (y >= 100) y -= 100;
  return y;
}

struct Calendar {
  int year, month, day, hour, minute;
  double seconds;
};

Calendar ToCalendar(int week, double seconds) {
  Calendar c{};
  GpsTimeToCalendar(week, seconds + 1e-9, c.year, c.month, c.day, c.hour, c.minute, c.seconds);
  return c;
}

double NearestInt(double v) { return std::round(v); }  // halves away from zero

void Comments(std::FILE* f, int count, const char (*comments)[61], int maxCount) {
  if (count > maxCount) count = maxCount;
  for (int i = 0; i < count; ++i)
    PutHeader(f, Printf("%-60.60s%-20.20s", comments[i], "COMMENT"));
}

const char* const kObsTypeNames[kObsTypeCount] = {"    L1", "    L2", "    C1", "    P1",
                                                  "    P2", "    D1", "    D2", "    T1",
                                                  "    T2"};

std::string PadTo(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

void WriteObsHeaderLines(Slot& s) {
  std::FILE* f = s.file;
  const RinexObsHeaderRec& h = s.header;
  if (h.satelliteSystem == 'G')
    PutHeader(f, Printf("    %2d              OBSERVATION DATA                        %-20.20s",
                        2, "RINEX VERSION / TYPE"));
  else
    PutHeader(f, Printf("    %2d              OBSERVATION DATA    %c                   %-20.20s",
                        2, h.satelliteSystem, "RINEX VERSION / TYPE"));
  PutHeader(f, ProgramRunByLine(s.program, h.runBy));
  Comments(f, h.commentCount, h.comments, 5);
  PutHeader(f, Printf("%-60.60s%-20.20s", h.markerName, "MARKER NAME"));
  if (h.markerNumberPresent)
    PutHeader(f, Printf("%-60.60s%-20.20s", h.markerNumber, "MARKER NUMBER"));
  PutHeader(f, Printf("%-20.20s%-40.40s%-20.20s", h.observer, h.agency, "OBSERVER / AGENCY"));
  PutHeader(f, Printf("%-20.20s%-20.20s%-20.20s%-20.20s", h.receiverNumber, h.receiverType,
                      h.receiverVersion, "REC # / TYPE / VERS"));
  PutHeader(f, Printf("%-20.20s%-20.20s                    %-20.20s", h.antennaNumber,
                      h.antennaType, "ANT # / TYPE"));
  PutHeader(f, Printf("%14.4lf%14.4lf%14.4lf                  %-20.20s", h.approxPos[0],
                      h.approxPos[1], h.approxPos[2], "APPROX POSITION XYZ"));
  double height = h.antHeight;
  if (h.antRadius < h.slantHeight)
    height = h.antHeight +
             std::sqrt(h.slantHeight * h.slantHeight - h.antRadius * h.antRadius);
  PutHeader(f, Printf("%14.4lf%14.4lf%14.4lf                  %-20.20s", height, h.antEast,
                      h.antNorth, "ANTENNA: DELTA H/E/N"));
  PutHeader(f, Printf("%6d%6d                                                %-20.20s",
                      h.wavelengthL1, h.wavelengthL2, "WAVELENGTH FACT L1/2"));
  int nTypes = 0;
  std::string types;
  for (int t = 0; t < kObsTypeCount; ++t)
    if (h.obsType[t]) {
      ++nTypes;
      types += kObsTypeNames[t];
    }
  PutHeader(f, PadTo(Printf("%6d", nTypes) + types, 60) + Printf("%-20.20s", "# / TYPES OF OBSERV"));
  // The field holds whole seconds: a sub-second interval would read as 0.
  if (h.intervalPresent && h.interval >= 1)
    PutHeader(f, Printf("%6ld                                                      %-20.20s",
                        static_cast<long>(h.interval), "INTERVAL"));
  if (h.satelliteSystem == 'M')
    PutHeader(f, Printf("%6ld                                                      %-20.20s",
                        static_cast<long>(h.leapSeconds), "LEAP SECONDS"));
  auto timeLine = [&](int week, double sec, const char* label) {
    Calendar c = ToCalendar(week, sec);
    if (h.satelliteSystem == 'G')
      PutHeader(f, Printf("%6ld%6ld%6ld%6ld%6ld%12.6lf                  %-20.20s", (long)c.year,
                          (long)c.month, (long)c.day, (long)c.hour, (long)c.minute, c.seconds,
                          label));
    else
      PutHeader(f, Printf("%6ld%6ld%6ld%6ld%6ld%12.6lf      GPS         %-20.20s", (long)c.year,
                          (long)c.month, (long)c.day, (long)c.hour, (long)c.minute, c.seconds,
                          label));
  };
  timeLine(h.firstWeek, h.firstSeconds, "TIME OF FIRST OBS");
  if (h.lastPresent) timeLine(h.lastWeek, h.lastSeconds, "TIME OF LAST OBS");
  if (h.satCountsPresent) {
    auto listed = [&](const std::int32_t* counts) {
      for (int t = 0; t < kObsTypeCount; ++t)
        if (h.obsType[t] && counts[t] != 0) return true;
      return false;
    };
    int rows = 0;
    for (int r = 1; r <= 32; ++r) rows += listed(h.gpsCounts[r]);
    for (int r = 1; r <= 24; ++r) rows += listed(h.glonassCounts[r]);
    PutHeader(f, Printf("%6d                                                      %-20.20s", rows,
                        "# OF SATELLITES"));
    auto row = [&](std::string sat, const std::int32_t* counts) {
      for (int t = 0; t < kObsTypeCount; ++t)
        if (h.obsType[t]) sat += Printf("%6ld", static_cast<long>(counts[t]));
      PutHeader(f, PadTo(sat, 60) + Printf("%-20.20s", "PRN / # OF OBS"));
    };
    for (int r = 1; r <= 32; ++r)
      if (listed(h.gpsCounts[r]))
        row(h.satelliteSystem == 'G' ? Printf("   %c%2d", ' ', r) : Printf("   %c%2.2d", 'G', r),
            h.gpsCounts[r]);
    for (int r = 1; r <= 24; ++r)
      if (listed(h.glonassCounts[r])) row(Printf("   %c%2.2d", 'R', r), h.glonassCounts[r]);
  }
  PutHeader(f, Printf("%60s%s", "", "END OF HEADER"));
}

double DeltaTime(const BEpochHeaderRec& prev, const BEpochHeaderRec& cur) {
  double dt = cur.timeOfWeek - prev.timeOfWeek;
  if (dt < 0) dt += 604800.0;
  return dt;
}

const BChannelRec* FindPrev(int prn, const BChannelRec* prevCh, int prevCount) {
  for (int i = 0; i < prevCount; ++i)
    if (prevCh[i].prn == prn) return &prevCh[i];
  return nullptr;
}

int ChannelsOf(const BEpochHeaderRec& e) {
  int n = e.channelCount;
  if (n < 0) n = 0;
  if (n > kMaxEpochChannels) n = kMaxEpochChannels;
  return n;
}

char LossOfLockL1(unsigned flags) { return (flags & 0xC0) ? '1' : ' '; }
char LossOfLockL2(unsigned flags) {
  if (flags & 0x20) return (flags & 0xC0) ? '5' : '4';
  return (flags & 0xC0) ? '1' : ' ';
}

}  // namespace

// ---------------------------------------------------------------------------
// line rules

void AppendDExponent(std::string& line, const char* fmt, double value) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, fmt, value * 10.0);
  if (n <= 0) return;
  if (n >= static_cast<int>(sizeof buf)) n = sizeof buf - 1;
  std::string text(buf, static_cast<size_t>(n));
  size_t e = text.find_last_of("Ee");
  if (e != std::string::npos) {
    text[e] = 'D';
    size_t dot = text.find('.');
    if (dot != std::string::npos && dot > 0 && dot < e) std::swap(text[dot], text[dot - 1]);
  }
  line += text;
}

std::string ProgramRunByLine(const char* program, const char* runBy) {
  plat::CalendarTime tm = plat::LocalTimeOf(plat::WallNow());
  int year = tm.year;
  if (year < 200) year += 1900;
  if (year < 1970) year += 100;
  return Printf("%-20.20s%-20.20s %02d/%02d/%02d %02d:%02d   %-20.20s", program, runBy, tm.month,
                tm.day, year, tm.hour, tm.minute, "PGM / RUN BY / DATE");
}

std::string HeaderLine(const std::string& body) {
  std::string s = body.substr(0, 80);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  s.append(80 - s.size(), ' ');
  s += "\r\n";
  return s;
}

std::string DataLine(const std::string& body) {
  size_t end = body.find_last_not_of(' ');
  std::string s = end == std::string::npos ? std::string() : body.substr(0, end + 1);
  s += "\r\n";
  return s;
}

int RinexTakeModuleError() {
  int e = g_error;
  g_error = 0;
  return e;
}

// ---------------------------------------------------------------------------
// observation files

int SignalStrengthDigit(int q, int family) {
  int d = 1;
  switch (family) {
    case 2:
    case 4:
      d = q < 25 ? q / 5 : (q - 25) / 6 + 5;
      break;
    case 3:
      d = q > 55 ? 9 : q >= 52 ? 8 : q >= 48 ? 7 : q >= 45 ? 6 : q >= 39 ? 5 : q >= 36 ? 4
          : q >= 33 ? 3 : q >= 30 ? 2 : 1;
      break;
    default: {
      int n = q / 10;
      d = n <= 5 ? 1 : n <= 7 ? 2 : n <= 9 ? 3 : n <= 11 ? 4 : n <= 14 ? 5 : n <= 16 ? 6
          : n <= 18 ? 7 : n <= 20 ? 8 : 9;
      break;
    }
  }
  if (d > 9) d = 9;
  if (d <= 0) d = 1;
  return d;
}

double ClockSeriesJump(const BEpochHeaderRec& prev, const BEpochHeaderRec& cur) {
  double dt = DeltaTime(prev, cur);
  double dclk = cur.clockTerm - prev.clockTerm;
  double d = (dt + dclk / kSpeedOfLight) * 1000.0;
  double m10 = 10.0 * NearestInt(d / 10.0);
  double r = d - m10;
  double k = NearestInt(r);
  if (std::fabs(k) > 2 || k == 0 || std::fabs(r - k) > 0.025) return 0.0;
  return k * 0.001;
}

double CodeClockJump(const BEpochHeaderRec& prev, const BChannelRec* prevCh,
                     const BEpochHeaderRec& cur, const BChannelRec* curCh) {
  double e = DeltaTime(prev, cur) + (cur.clockTerm - prev.clockTerm) / kSpeedOfLight;
  if (std::fabs(e) > 200) return 0.0;
  int nPrev = ChannelsOf(prev), nCur = ChannelsOf(cur);
  bool any = false;
  double k = 0;
  for (int i = 0; i < nCur; ++i) {
    const BChannelRec& c = curCh[i];
    const BChannelRec* p = FindPrev(c.prn, prevCh, nPrev);
    if (!p) continue;
    const BObsBlockRec& a = p->block[0];
    const BObsBlockRec& b = c.block[0];
    if (a.rawRange < 1e-9 || b.rawRange < 1e-9) continue;
    if ((a.flags & kJumpUnusableMask) || (b.flags & kJumpUnusableMask)) continue;
    double diff = a.rawRange - b.rawRange;
    if (std::fabs(e) < 1e-9 || std::fabs(diff * kSpeedOfLight) < 150000.0) return 0.0;
    k = NearestInt(diff * 1000.0);
    // The receiver's clock jumps by a millisecond or two, either way; more is damage, and
    // taken for a jump it would move every later epoch in time.
    if (std::fabs(k) > 2) return 0.0;
    any = true;
  }
  return any ? k * 0.001 : 0.0;
}

double PhaseClockJump(const BEpochHeaderRec& prev, const BChannelRec* prevCh,
                      const BEpochHeaderRec& cur, const BChannelRec* curCh) {
  double e = DeltaTime(prev, cur) + (cur.clockTerm - prev.clockTerm) / kSpeedOfLight;
  if (std::fabs(e) > 200) return 0.0;
  int nPrev = ChannelsOf(prev), nCur = ChannelsOf(cur);
  int usable = 0, jumps = 0;
  double k = 0;
  for (int i = 0; i < nCur; ++i) {
    const BChannelRec& c = curCh[i];
    if (c.prn == 0) continue;
    const BChannelRec* p = FindPrev(c.prn, prevCh, nPrev);
    if (!p) continue;
    const BObsBlockRec& a = p->block[0];
    const BObsBlockRec& b = c.block[0];
    if (std::fabs(a.phase) < 1e-9 || std::fabs(b.phase) < 1e-9) continue;
    if ((a.flags & kJumpUnusableMask) || (b.flags & kJumpUnusableMask)) continue;
    ++usable;
    if (std::fabs(e) < 1e-9) continue;
    double d = (a.phase - b.phase) * kL1Wavelength;
    if (std::fabs(d) < 150000.0) continue;
    double ms = d / kSpeedOfLight * 1000.0;
    double kk = NearestInt(ms);
    if (std::fabs(ms - kk) < 0.5 && kk <= 2) {
      ++jumps;
      k = kk;
    }
  }
  return (usable > 0 && jumps * 2 > usable) ? k * 0.001 : 0.0;
}

void SelectObservationTypes(RinexObsHeaderRec& h, int code, bool noDoppler) {
  for (int t = kObsL1; t <= kObsD2; ++t) h.obsType[t] = 0;
  auto on = [&](std::initializer_list<int> types) {
    for (int t : types) h.obsType[t] = 1;
  };
  switch (code) {
    case 1: on({kObsL1, kObsC1, kObsD1}); break;
    case 2: on({kObsL1, kObsL2, kObsC1, kObsD1, kObsD2}); break;
    case 4: on({kObsC1, kObsD1}); break;
    case 5: on({kObsL1, kObsC1, kObsP1, kObsD1}); break;
    case 6: on({kObsL1, kObsL2, kObsC1, kObsP2, kObsD1, kObsD2}); break;
    default: on({kObsL1, kObsL2, kObsC1, kObsP1, kObsP2, kObsD1, kObsD2}); break;
  }
  if (noDoppler) h.obsType[kObsD1] = h.obsType[kObsD2] = 0;
}

int RinexObsOpen(std::FILE* file, const char* programName, int week, double seconds,
                 int obsConfig, int strengthFamily, bool smoothedCodes, bool siteEvents,
                 bool clockAdjustment) {
  int i = TakeFreeSlot(file, programName);
  if (i < 0) return -1;
  Slot& s = g_slots[i];
  s.week = week;
  s.lastTime = seconds;
  s.obsConfig = obsConfig;
  s.family = strengthFamily;
  s.smoothed = smoothedCodes;
  s.siteEvents = siteEvents;
  s.clockAdjust = clockAdjustment;
  s.prevEpoch = BEpochHeaderRec{};
  for (auto& c : s.prevChannels) c = BChannelRec{};
  s.prevChannelCount = 0;
  s.epochCount = 0;
  s.written = 0;
  s.clockJump = s.codeJumpSum = s.phaseJumpSum = 0;
  s.armed = s.latch = false;
  s.header = RinexObsHeaderRec{};
  std::fseek(file, 0, SEEK_SET);
  return i;
}

int RinexObsWriteHeader(int slot, const RinexObsHeaderRec& header) {
  Slot* s = UseSlot(slot);
  if (!s) return 0;
  s->header = header;
  WriteHeaderAtStart(s->file, [&] { WriteObsHeaderLines(*s); });
  return 1;
}

int RinexObsDateNextEpoch(int slot, int week, double seconds) {
  Slot* s = UseSlot(slot);
  if (!s) return 0;
  s->week = week;
  s->lastTime = seconds;
  return 1;
}

int RinexObsWriteEpoch(int slot, const BEpochHeaderRec& epoch, const BChannelRec* channels) {
  Slot* sp = UseSlot(slot);
  if (!sp) return 0;
  Slot& s = *sp;
  std::FILE* f = s.file;
  const int nCh = ChannelsOf(epoch);

  // 1. week roll
  const double t = epoch.timeOfWeek;
  if (std::fabs(s.lastTime - t) > 302400.0) {
    if (t > s.lastTime)
      s.week -= 1;
    else
      s.week += 1;
  }
  s.lastTime = t;
  int week = s.week;
  double sec = t;
  double clockOffset = epoch.clockTerm / kSpeedOfLight;

  // 2. arm jump detection
  if (s.epochCount > 0 && !s.armed)
    for (int i = 0; i < nCh; ++i)
      if (channels[i].block[0].quality == 24) s.armed = true;

  // 3. estimates
  double jump = 0, codeJump = 0, phaseJump = 0;
  if (s.epochCount > 5 && s.armed) {
    jump = ClockSeriesJump(s.prevEpoch, epoch);
    codeJump = CodeClockJump(s.prevEpoch, s.prevChannels, epoch, channels);
    phaseJump = PhaseClockJump(s.prevEpoch, s.prevChannels, epoch, channels);
    s.codeJumpSum += codeJump;
    s.phaseJumpSum += phaseJump;
  }
  // 4.
  if (s.clockAdjust && std::fabs(codeJump) < 1e-9 && std::fabs(jump) > 1e-9)
    clockOffset -= jump;
  else
    jump = 0;
  s.clockJump = jump;
  // 5.
  if (std::fabs(codeJump) > 1e-9 && std::fabs(phaseJump) > 1e-9) s.latch = true;
  // 6.
  const double h = s.codeJumpSum;
  if (!s.clockAdjust && !s.latch) {
    clockOffset += h;
    sec += h;
    if (sec > 604800.0) {
      sec -= 604800.0;
      week += 1;
    } else if (sec < 0) {
      sec += 604800.0;
      week -= 1;
    }
  }
  Calendar c = ToCalendar(week, sec);
  const long yy = TwoDigitYear(c.year);
  auto epochStart = [&](const char* tail) {
    return Printf(" %02ld%3ld%3ld%3ld%3ld%11.7lf%s", yy, (long)c.month, (long)c.day,
                  (long)c.hour, (long)c.minute, c.seconds, tail);
  };

  // 7. site events
  if (s.siteEvents && std::memcmp(epoch.site, s.prevEpoch.site, 4) != 0) {
    if (std::memcmp(epoch.site, "????", 4) == 0) {
      PutData(f, epochStart("  2"));
      PutData(f, "                            4  1");
      PutHeader(f, Printf("               %s              %-20.20s",
                          "***  ANTENNA IS NOW MOVING  ***", "COMMENT"));
    } else if (s.epochCount > 0) {
      PutData(f, epochStart("  3  2"));
      PutHeader(f, Printf("%c%c%c%c%56s%s", epoch.site[0], epoch.site[1], epoch.site[2],
                          epoch.site[3], "", "MARKER NAME"));
      PutHeader(f, Printf("          %s         %-20.20s",
                          "-->  THIS IS THE START OF A NEW SITE  <--", "COMMENT"));
    }
  }

  // 8. epoch line
  int listedIdx[kMaxEpochChannels];
  int nListed = 0;
  for (int i = 0; i < nCh; ++i)
    if (channels[i].prn >= 1 && channels[i].prn <= 56) listedIdx[nListed++] = i;
  const bool gpsOnly = s.header.satelliteSystem == 'G';
  if (nListed > 0) {
    std::string line = epochStart("  0") + Printf(" %2d", nListed);
    bool first = true;
    int onLine = 0;
    auto flush = [&] {
      if (first) line = PadTo(line, 68) + Printf("%12.9lf", clockOffset);
      PutData(f, line);
      first = false;
      line.assign(32, ' ');
      onLine = 0;
    };
    for (int k = 0; k < nListed; ++k) {
      int prn = channels[listedIdx[k]].prn;
      if (prn <= 32)
        AppendSat(line, gpsOnly ? ' ' : 'G', prn, !gpsOnly);
      else
        AppendSat(line, 'R', prn - 32, true);
      if (++onLine == 12) flush();
    }
    if (onLine > 0) flush();
    if (s.written++ == 0) {
      s.firstWrittenWeek = week;
      s.firstWrittenSec = sec;
    }
    s.lastWrittenWeek = week;
    s.lastWrittenSec = sec;
  }

  // 9. observations
  const bool correctCodes = !s.clockAdjust && !s.latch;
  const bool correctPhase = s.clockAdjust && !s.latch;
  const int cfg = static_cast<int>(s.obsConfig);
  const int l2Block = cfg == 3 ? 2 : 1;
  const int p2Block = cfg == 6 ? 1 : 2;
  const int d2Block = (cfg == 6 || cfg == 2) ? 1 : 2;
  auto codeValue = [&](const BObsBlockRec& b) {
    double code = std::fmod(b.rawRange, 1.0);
    if (std::fabs(code) < 0.0001 || (b.flags & 0x08)) return 0.0;
    double v = (correctCodes ? code + h : code) * kSpeedOfLight;
    if (s.smoothed) v -= b.rangeCorrection;
    return v;
  };
  std::string& line = s.lineBuf;
  for (int k = 0; k < nListed; ++k) {
    const BChannelRec& ch = channels[listedIdx[k]];
    const int prn = ch.prn;
    line.clear();
    auto added = [&] {
      if (line.size() > 70) {
        PutData(f, line);
        line.clear();
      }
    };
    const RinexObsHeaderRec& hd = s.header;
    if (hd.obsType[kObsL1]) {
      const BObsBlockRec& b = ch.block[0];
      double v = b.phase;
      if (correctPhase) v -= h * s.l1Freq[prn];
      AppendFixed(line, v, 14, 3);
      line += LossOfLockL1(b.flags);
      AppendInt(line, SignalStrengthDigit(b.snr, s.family));
      added();
    }
    if (hd.obsType[kObsL2]) {
      const BObsBlockRec& b = ch.block[l2Block];
      double v = b.phase;
      if (correctPhase) v -= h * s.l2Freq[prn];
      AppendFixed(line, v, 14, 3);
      line += LossOfLockL2(b.flags);
      AppendInt(line, SignalStrengthDigit(b.snr, s.family));
      added();
    }
    if (hd.obsType[kObsC1]) {
      AppendFixed(line, codeValue(ch.block[0]), 14, 3);
      line += "  ";
      added();
    }
    if (hd.obsType[kObsP1]) {
      const BObsBlockRec& b = ch.block[1];
      AppendFixed(line, codeValue(b), 14, 3);
      line += LossOfLockL2(b.flags);
      line += ' ';
      added();
    }
    if (hd.obsType[kObsP2]) {
      const BObsBlockRec& b = ch.block[p2Block];
      AppendFixed(line, codeValue(b), 14, 3);
      line += LossOfLockL2(b.flags);
      line += ' ';
      added();
    }
    if (hd.obsType[kObsD1]) {
      AppendFixed(line, ch.block[0].doppler * -0.0001, 14, 3);
      line += "  ";
      added();
    }
    if (hd.obsType[kObsD2]) {
      AppendFixed(line, ch.block[d2Block].doppler * -0.0001, 14, 3);
      line += "  ";
      added();
    }
    if (!line.empty()) PutData(f, line);
  }

  // 10. bookkeeping
  s.prevEpoch = epoch;
  s.prevEpoch.clockTerm -= jump * kSpeedOfLight;
  for (int i = 0; i < nCh; ++i) s.prevChannels[i] = channels[i];
  s.prevChannelCount = nCh;
  s.epochCount += 1;
  return 1;
}

long RinexObsWrittenEpochs(int slot, int& firstWeek, double& firstSec, int& lastWeek,
                           double& lastSec) {
  Slot* s = UseSlot(slot);
  if (!s) return 0;
  firstWeek = s->firstWrittenWeek;
  firstSec = s->firstWrittenSec;
  lastWeek = s->lastWrittenWeek;
  lastSec = s->lastWrittenSec;
  return s->written;
}

int RinexObsRewriteHeaderTimes(int slot) {
  Slot* s = UseSlot(slot);
  if (!s) return 0;
  if (s->written == 0) return 1;
  // Only the time values change: every header line keeps its 80 characters, so the
  // header is replaced byte for byte.
  s->header.firstWeek = s->firstWrittenWeek;
  s->header.firstSeconds = s->firstWrittenSec;
  s->header.lastWeek = s->lastWrittenWeek;
  s->header.lastSeconds = s->lastWrittenSec;
  WriteHeaderAtStart(s->file, [&] { WriteObsHeaderLines(*s); });
  return 1;
}

int RinexObsClose(int slot) {
  if (slot < 0 || slot >= kRinexSlots) {
    g_error = kRnxBadSlot;
    return 0;
  }
  FreeSlot(g_slots[slot]);
  return 1;
}

// ---------------------------------------------------------------------------
// navigation files

namespace {

void WriteGpsNavHeader(Slot& s, const RinexNavHeaderRec& h) {
  std::FILE* f = s.file;
  PutHeader(f, Printf("    %2d              NAVIGATION DATA                         %-20.20s", 2,
                      "RINEX VERSION / TYPE"));
  PutHeader(f, ProgramRunByLine(s.program, h.runBy));
  Comments(f, h.commentCount, h.comments, 5);
  if (h.ionPresent) {
    auto ion = [&](const double* v, const char* label) {
      std::string line;
      AppendDExponent(line, "  %12.3le", v[0]);
      for (int i = 1; i < 4; ++i) AppendDExponent(line, "%12.3le", v[i]);
      PutHeader(f, line + Printf("          %-20.20s", label));
    };
    ion(h.alpha, "ION ALPHA");
    ion(h.beta, "ION BETA");
  }
  if (h.utcPresent) {
    std::string line;
    AppendDExponent(line, "   %19.11le", h.a0);
    AppendDExponent(line, "%19.11le", h.a1);
    line += Printf("%9ld%9ld", static_cast<long>(h.t), static_cast<long>(h.w));
    line += Printf(" %-20.20s", "DELTA-UTC: A0,A1,T,W");
    PutHeader(f, line);
    PutHeader(f, Printf("%6ld%54s%s", static_cast<long>(h.leapSeconds), "", "LEAP SECONDS"));
  }
  PutHeader(f, Printf("%60s%s", "", "END OF HEADER"));
}

void WriteGlonassNavHeader(Slot& s, const RinexNavHeaderRec& h) {
  std::FILE* f = s.file;
  PutHeader(f, Printf("%9.2lf           GLONASS NAVMESS DATA                    %-20.20s", 2.01,
                      "RINEX VERSION / TYPE"));
  PutHeader(f, ProgramRunByLine(s.program, h.runBy));
  Comments(f, h.commentCount, h.comments, 5);
  std::string line = Printf("%6ld%6ld%6ld", static_cast<long>(h.corrYear),
                            static_cast<long>(h.corrMonth), static_cast<long>(h.corrDay));
  AppendDExponent(line, "   %19.11le", h.correction);
  PutHeader(f, line + Printf("                    %-20.20s", "CORR TO SYSTEM TIME"));
  PutHeader(f, Printf("%6ld%54s%s", static_cast<long>(h.leapSeconds), "", "LEAP SECONDS"));
  PutHeader(f, Printf("%60s%s", "", "END OF HEADER"));
}

void NavValues(std::FILE* f, double a, double b, double c, double d) {
  std::string line;
  AppendDExponent(line, "   %19.11le", a);
  AppendDExponent(line, "%19.11le", b);
  AppendDExponent(line, "%19.11le", c);
  AppendDExponent(line, "%19.11le", d);
  PutData(f, line);
}

void GlonassValues(std::FILE* f, double a, double b, double c, double d) {
  std::string line;
  AppendDExponent(line, "    %18.11le", a);
  AppendDExponent(line, " %18.11le", b);
  AppendDExponent(line, " %18.11le", c);
  AppendDExponent(line, " %18.11le", d);
  PutData(f, line);
}

}  // namespace

int RinexNavOpen(const char* programName, int angleFlag, std::FILE* file,
                 const RinexNavHeaderRec& header) {
  int i = TakeFreeSlot(file, programName);
  if (i < 0) return -1;
  Slot& s = g_slots[i];
  s.navAngleFlag = angleFlag;
  WriteHeaderAtStart(file, [&] { WriteGpsNavHeader(s, header); });
  return i;
}

int RinexNavWriteRecord(int slot, int prn, const GpsEphemeris& e) {
  Slot* s = UseSlot(slot);
  if (!s) return 0;
  if (prn > 32) return 1;
  const double scale = s->navAngleFlag == 0 ? kPi : 1.0;
  int week = e.week;
  if (e.toc + 302400 < e.transmissionTime) week += 1;
  Calendar c = ToCalendar(week, static_cast<double>(e.toc));
  std::string line = Printf("%2d %02ld %2d %2d %2d %2d%5.1lf", prn, (long)TwoDigitYear(c.year),
                            c.month, c.day, c.hour, c.minute, c.seconds);
  AppendDExponent(line, "%19.11le", e.af0);
  AppendDExponent(line, "%19.11le", e.af1);
  AppendDExponent(line, "%19.11le", e.af2);
  std::FILE* f = s->file;
  PutData(f, line);
  NavValues(f, e.iode, e.crs, e.deltaN * scale, e.m0 * scale);
  NavValues(f, e.cuc, e.e, e.cus, e.sqrtA);
  NavValues(f, e.toe, e.cic, e.omega0 * scale, e.cis);
  NavValues(f, e.i0 * scale, e.crc, e.omega * scale, e.omegaDot * scale);
  // The week goes with toe: for an ephemeris of the next week sent late in this one, the
  // week after the one it was sent in, as for its clock time.
  int toeWeek = e.week;
  if (e.toe + 302400 < e.transmissionTime) toeWeek += 1;
  NavValues(f, e.idot * scale, 0.0, toeWeek, 0.0);
  NavValues(f, e.accuracy, e.health, e.tgd, e.iodc);
  NavValues(f, e.transmissionTime, 0.0, 0.0, 0.0);
  return 1;
}

int RinexNavClose(int slot) { return RinexObsClose(slot); }

int RinexGlonassNavOpen(const char* programName, std::FILE* file,
                        const RinexNavHeaderRec& header) {
  int i = TakeFreeSlot(file, programName);
  if (i < 0) return -1;
  Slot& s = g_slots[i];
  WriteHeaderAtStart(file, [&] { WriteGlonassNavHeader(s, header); });
  return i;
}

int RinexGlonassNavRewriteHeader(int slot, const RinexNavHeaderRec& header) {
  Slot* s = UseSlot(slot);
  if (!s) return 0;
  WriteHeaderAtStart(s->file, [&] { WriteGlonassNavHeader(*s, header); });
  return 1;
}

int RinexGlonassNavWriteRecord(int slot, int prn, const GlonassEphemeris& e) {
  Slot* s = UseSlot(slot);
  if (!s) return 0;
  if (prn <= 32) return 1;
  const long day = e.recordTime / 86400;
  const double tod = e.recordTime - day * 86400.0;
  double t = day * 86400.0 + tod - std::trunc(tod - e.tb) - 10800.0;
  int week = e.week;
  if (t < 0) {
    week -= 1;
    t += 604800.0;
  } else if (t >= 604800.0) {
    week += 1;
    t -= 604800.0;
  }
  Calendar c = ToCalendar(week, t);
  double frame = e.frameTime + day * 86400.0 - 10800.0;
  if (frame < 0)
    frame += 604800.0;
  else if (frame >= 604800.0)
    frame -= 604800.0;
  while (frame >= 86400.0) frame -= 86400.0;
  std::string line = Printf("%2d %02ld %2d %2d %2d %2d%5.1lf", prn - 32,
                            (long)TwoDigitYear(c.year), c.month, c.day, c.hour, c.minute,
                            c.seconds);
  AppendDExponent(line, " %18.11le", -static_cast<double>(e.tau));
  AppendDExponent(line, " %18.11le", e.gamma);
  AppendDExponent(line, " %18.11le", frame);
  std::FILE* f = s->file;
  PutData(f, line);
  GlonassValues(f, e.pos[0] * 0.001, e.vel[0] * 0.001, e.acc[0] * 0.001, e.health);
  GlonassValues(f, e.pos[1] * 0.001, e.vel[1] * 0.001, e.acc[1] * 0.001, e.frequencyNumber);
  GlonassValues(f, e.pos[2] * 0.001, e.vel[2] * 0.001, e.acc[2] * 0.001, e.age);
  return 1;
}

int RinexGlonassNavClose(int slot) { return RinexObsClose(slot); }

// ---------------------------------------------------------------------------
// meteorological files

int RinexMetOpen(const char* programName, std::FILE* file, const RinexMetHeaderRec& h) {
  int i = TakeFreeSlot(file, programName);
  if (i < 0) return -1;
  Slot& s = g_slots[i];
  s.met = h;
  WriteHeaderAtStart(file, [&] {
    PutHeader(file, Printf("    %2d              METEOROLOGICAL DATA                     %-20.20s",
                           2, "RINEX VERSION / TYPE"));
    PutHeader(file, ProgramRunByLine(s.program, h.runBy));
    Comments(file, h.commentCount, h.comments, 3);
    PutHeader(file, Printf("%-60.60s%-20.20s", h.markerName, "MARKER NAME"));
    if (h.markerNumberPresent)
      PutHeader(file, Printf("%-60.60s%-20.20s", h.markerNumber, "MARKER NUMBER"));
    const RinexMetSensorRec* sensors[3] = {&h.pressure, &h.temperature, &h.humidity};
    const char* codes[3] = {"PR", "TD", "HR"};
    int n = 0;
    std::string types;
    for (int k = 0; k < 3; ++k)
      if (sensors[k]->present) {
        ++n;
        types += Printf("    %s", codes[k]);
      }
    PutHeader(file, PadTo(Printf("%6d", n) + types, 60) + Printf("%-20.20s", "# / TYPES OF OBSERV"));
    for (int k = 0; k < 3; ++k)
      if (sensors[k]->present)
        PutHeader(file, Printf("%-20.20s%-20.20s      %7.1lf    %s %-20.20s", sensors[k]->model,
                               sensors[k]->type, sensors[k]->accuracy, codes[k],
                               "SENSOR MOD/TYPE/ACC"));
    for (int k = 0; k < 3; ++k) {
      const RinexMetSensorRec& m = *sensors[k];
      if (!m.present || (k > 0 && m.usePressurePosition)) continue;
      double lat = 0, lon = 0, hgt = 0, x = m.pos[0], y = m.pos[1], z = m.pos[2];
      GeodeticEcefConvert(0, kWgs84SemiMajorAxis, kWgs84Flattening, lat, lon, hgt, x, y, z);
      PutHeader(file, Printf("%14.4lf%14.4lf%14.4lf%14.4lf %s %-20.20s", m.pos[0], m.pos[1],
                             m.pos[2], hgt, codes[k], "SENSOR POS XYZ/H"));
    }
    PutHeader(file, Printf("%60s%s", "", "END OF HEADER"));
  });
  return i;
}

int RinexMetWriteRecord(int slot, int week, double seconds, double pressure, double temperature,
                        double humidity) {
  Slot* s = UseSlot(slot);
  if (!s) return 0;
  // Round to the whole second before the calendar split, so that 59.6 s carries into
  // the minute instead of printing as 60.
  double sec = std::floor(seconds + 0.5);
  while (sec >= 604800.0) {
    sec -= 604800.0;
    week += 1;
  }
  Calendar c = ToCalendar(week, sec);
  const long whole = static_cast<long>(c.seconds);
  std::string line = Printf("%3ld%3ld%3ld%3ld%3ld%3ld", (long)TwoDigitYear(c.year), (long)c.month,
                            (long)c.day, (long)c.hour, (long)c.minute, whole);
  if (s->met.pressure.present) line += Printf("%7.1lf", pressure);
  if (s->met.temperature.present) line += Printf("%7.1lf", temperature);
  if (s->met.humidity.present) line += Printf("%7.1lf", humidity);
  PutData(s->file, line);
  return 1;
}

int RinexMetClose(int slot) { return RinexObsClose(slot); }
