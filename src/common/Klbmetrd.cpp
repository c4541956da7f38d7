#include "common/Klbmetrd.h"

#include <cmath>
#include <cstring>
#include <string>

#include "common/Utility.h"
#include "platform/Numbers.h"

namespace {

constexpr std::size_t kSiteLineLimit = 198;
constexpr std::size_t kMetLineLimit = 511;
constexpr std::size_t kFieldLimit = 95;
constexpr double kSecondsPerWeek = 604800.0;

// One line without its line end (CR LF or LF); a longer line keeps its first `limit`
// characters and still counts as one line. False at the end of the file.
bool ReadLine(std::FILE* f, std::string& line, std::size_t limit) {
  line.clear();
  int c = 0;
  bool any = false;
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (line.size() < limit) line.push_back(static_cast<char>(c));
  }
  if (!any) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// Characters [first, last] of a line (as many as it has), into a field of `size`.
void TakeColumns(const std::string& line, std::size_t first, std::size_t last, char* dest,
                 std::size_t size) {
  std::size_t n = 0;
  for (std::size_t i = first; i <= last && i < line.size() && n + 1 < size; ++i)
    dest[n++] = line[i];
  dest[n] = '\0';
}

void TakeRest(const std::string& line, std::size_t first, std::size_t maxChars, char* dest) {
  std::size_t n = 0;
  for (std::size_t i = first; i < line.size() && n < maxChars; ++i) dest[n++] = line[i];
  dest[n] = '\0';
}

// Up to `count` numbers scanned one after another ("%lf%lf..."); stops at the first
// that does not read.
int ScanDoubles(std::string_view text, double* const* out, int count) {
  int got = 0;
  while (got < count) {
    std::size_t used = 0;
    const double v = plat::ParseLeadingDouble(text, &used);
    if (used == 0) break;
    *out[got++] = v;
    text.remove_prefix(used);
  }
  return got;
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Skips to the character after the next comma; false when there is none.
bool NextField(const char*& p) {
  const char* comma = std::strchr(p, ',');
  if (!comma) return false;
  p = comma + 1;
  return true;
}

bool FieldNumber(const char* p, double& value) {
  char field[kFieldLimit + 1];
  CopyField(field, p, kFieldLimit);
  std::size_t used = 0;
  value = plat::ParseLeadingDouble(field, &used);
  return used > 0;
}

}  // namespace

SiteInfoRec::~SiteInfoRec() { Valid = 0; }

bool SiteInfoRec::ReadFromFile(std::FILE* file, SiteInfoData* out) {
  Valid = 0;
  if (!file) return false;
  std::string lines[10];
  for (int i = 1; i <= 9; ++i) {
    if (!ReadLine(file, lines[i], kSiteLineLimit)) return false;
    if (i == 1 && lines[1].find("SITE INFORMATION") == std::string::npos) return false;
  }
  SiteInfoData d = Data;
  const std::string& l3 = lines[3];
  TakeColumns(l3, 0, 3, d.SiteName, sizeof d.SiteName);
  // The fields after TIME stand at fixed places behind it. A number wider than its
  // column (an old writer's 8-digit WORDS) moves them all, so they are found from the
  // end of the TIME field.
  std::size_t shift = 0;
  if (l3.size() > 5) {
    std::int32_t* nums[] = {&d.Words, &d.GpsWeek, &d.Time};
    std::string_view rest = std::string_view(l3).substr(5);
    std::size_t end = 5;
    int got = 0;
    while (got < 3) {
      std::size_t used = 0;
      const long long v = plat::ParseLeadingInteger(rest, &used);
      if (used == 0) break;
      *nums[got++] = static_cast<std::int32_t>(v);
      rest.remove_prefix(used);
      end += used;
    }
    if (got == 3 && end > 26) shift = end - 26;
  }
  if (l3.size() > 30 + shift) d.Session = l3[30 + shift];
  TakeColumns(l3, 33 + shift, 35 + shift, d.RcvrCode, sizeof d.RcvrCode);
  TakeColumns(l3, 37 + shift, 39 + shift, d.AntCode, sizeof d.AntCode);
  TakeColumns(l3, 41 + shift, 44 + shift, d.Date, sizeof d.Date);
  TakeColumns(l3, 46 + shift, 48 + shift, d.Operator, sizeof d.Operator);
  TakeColumns(l3, 50 + shift, 62 + shift, d.Code, sizeof d.Code);
  TakeRest(l3, 64 + shift, sizeof d.Type - 1, d.Type);

  if (lines[6].size() > 6) {
    double* before[] = {&d.HeightBefore, &d.DryBefore, &d.WetBefore, &d.HumidityBefore,
                        &d.PressureBefore};
    ScanDoubles(std::string_view(lines[6]).substr(6), before, 5);
  }
  if (lines[7].size() > 6) {
    double* after[] = {&d.HeightAfter, &d.DryAfter, &d.WetAfter, &d.HumidityAfter,
                       &d.PressureAfter};
    ScanDoubles(std::string_view(lines[7]).substr(6), after, 5);
  }

  const std::string& l9 = lines[9];
  TakeColumns(l9, 14, 22, d.RcvrType, sizeof d.RcvrType);
  TakeColumns(l9, 29, 33, d.NavVersion, sizeof d.NavVersion);
  TakeColumns(l9, 44, 48, d.ChannelVersion, sizeof d.ChannelVersion);
  TakeRest(l9, 59, sizeof d.Options - 1, d.Options);
  TrimBlanks(d.RcvrType);
  TrimBlanks(d.NavVersion);
  TrimBlanks(d.ChannelVersion);
  TrimBlanks(d.Options);

  Data = d;
  if (out) *out = d;
  Valid = 1;
  return true;
}

C_KlbMetReader::~C_KlbMetReader() { file_ = nullptr; }

bool C_KlbMetReader::ParseXdrSentence(const char* text, char* sensorId, int sensorIdSize,
                                      double& temperature, double& pressure,
                                      double& humidity) {
  if (!text || text[0] != 'P') return false;
  const char* p = text;
  double press = 0, temp = 0, humid = 0;
  if (!NextField(p) || !FieldNumber(p, press)) return false;  // field 1
  if (!NextField(p)) return false;                             // field 2
  if (!NextField(p)) return false;                             // field 3: sensor id
  const char* id = p;
  if (!NextField(p) || !NextField(p) || !FieldNumber(p, temp)) return false;  // field 5
  for (int i = 0; i < 4; ++i)                                                  // to field 9
    if (!NextField(p)) return false;
  if (!FieldNumber(p, humid)) return false;

  if (sensorId && sensorIdSize > 0) {
    const std::size_t max = static_cast<std::size_t>(sensorIdSize - 1);
    std::size_t n = 0;
    while (n < max && id[n] && id[n] != ',' && id[n] != '\r' && id[n] != '\n') {
      sensorId[n] = id[n];
      ++n;
    }
    sensorId[n] = '\0';
  }
  pressure = press * 1000.0;
  temperature = temp;
  humidity = humid;
  return true;
}

bool C_KlbMetReader::ParseGxpTime(const char* text, int& week, double& seconds) {
  char field[60];
  CopyField(field, text, 59);
  std::size_t used = 0;
  const double v = plat::ParseLeadingDouble(field, &used);
  if (used == 0) return false;
  const double hours = std::trunc(v * 0.0001);
  const double minutes = std::trunc((v - hours * 10000.0) * 0.01);
  const double secs = std::trunc(v - hours * 10000.0 - minutes * 100.0);
  if (!(hours >= 0 && hours <= 24 && minutes >= 0 && minutes <= 59 && secs >= 0 && secs <= 60))
    return false;
  const double timeOfDay = hours * 3600.0 + minutes * 60.0 + secs;
  long day = static_cast<long>(seconds_ + 0.5) / 86400;
  if (timeOfDay < lastTimeOfDay_) ++day;  // midnight passed
  lastTimeOfDay_ = timeOfDay;
  seconds_ = static_cast<double>(day) * 86400.0 + timeOfDay;
  if (seconds_ > kSecondsPerWeek) {
    seconds_ -= kSecondsPerWeek;
    ++week_;
  }
  week = week_;
  seconds = seconds_ + offset_;
  if (seconds > kSecondsPerWeek) {
    seconds -= kSecondsPerWeek;
    ++week;
  }
  return true;
}

bool C_KlbMetReader::ParseCTime(const char* text, int& week, double& seconds) {
  // "%lf%c%ld": seconds of week, a comma, the week.
  std::string_view t(text);
  std::size_t used = 0;
  const double sow = plat::ParseLeadingDouble(t, &used);
  if (used == 0 || used >= t.size() || t[used] != ',') return false;
  t.remove_prefix(used + 1);
  const long long w = plat::ParseLeadingInteger(t, &used);
  if (used == 0) return false;
  if (!(sow >= 0.0 && sow <= kSecondsPerWeek) || w <= 0 || w > 0x7FFFFFFF) return false;
  week_ = static_cast<int>(w);
  seconds_ = sow;
  week = week_;
  seconds = seconds_;
  return true;
}

int C_KlbMetReader::ReadRecord(int& status, long& lineNo, char* sensorId, int sensorIdSize,
                               int& week, double& seconds, double& pressure, double& temperature,
                               double& humidity) {
  status = StatusOk;
  if (!file_) return 0;
  bool timeKnown = false;
  std::string line;
  while (ReadLine(file_, line, kMetLineLimit)) {
    lineNo = ++lines_;
    const char* data = nullptr;
    bool full = true;
    if (StartsWith(line, "$GPXDR,P")) {
      data = line.c_str() + 7;
    } else if (StartsWith(line, "$PKLBR,XDR,P")) {
      data = line.c_str() + 11;
    } else if (StartsWith(line, "XDR,P")) {
      data = line.c_str() + 4;
      full = false;
    }
    if (data) {
      if (!timeKnown) {
        status = StatusNoTime;
        continue;
      }
      if (ParseXdrSentence(data, sensorId, sensorIdSize, temperature, pressure, humidity)) {
        ++(full ? fullCount_ : bareCount_);
        return 1;
      }
      status = StatusBadSentence;
      continue;
    }
    if (StartsWith(line, "$GPGXP,")) {
      if (ParseGxpTime(line.c_str() + 7, week, seconds))
        timeKnown = true;
      else
        status = StatusBadTime;
    } else if (StartsWith(line, "C ")) {
      if (ParseCTime(line.c_str() + 2, week, seconds))
        timeKnown = true;
      else
        status = StatusBadTime;
    }
  }
  return 0;
}

void C_KlbMetReader::Open(std::FILE* file, int week, double seconds, double offset) {
  file_ = file;
  lines_ = 0;
  week_ = week;
  seconds_ = seconds;
  offset_ = offset;
  lastTimeOfDay_ = 0.0;
  format_ = NoMetData;
  fullCount_ = 0;
  bareCount_ = 0;
  if (!file_) return;
  std::rewind(file_);

  int startWeek = week;
  double startSeconds = seconds;
  bool haveStart = false;
  int status = 0;
  long lineNo = 0;
  char id[32];
  int w = week;
  double s = seconds, p = 0, t = 0, h = 0;
  while (ReadRecord(status, lineNo, id, sizeof id, w, s, p, t, h)) {
    // The start is the first record's time: taken when a count becomes 1, not every
    // time one still is 1 (one full sentence among bare lines would otherwise give
    // the last record's time).
    if (!haveStart && (fullCount_ == 1 || bareCount_ == 1)) {
      startWeek = w;
      startSeconds = s;
      haveStart = true;
    }
  }

  if (bareCount_ > fullCount_) {
    format_ = BareXdrLines;
    week_ = startWeek;
    seconds_ = startSeconds;
    offset_ = 0.0;
  } else {
    format_ = fullCount_ > 0 ? FullSentences : NoMetData;
    week_ = week;
    seconds_ = seconds;
    offset_ = offset;
  }
  lastTimeOfDay_ = 0.0;
  lines_ = 0;
  std::clearerr(file_);
  std::rewind(file_);
}
