#include "common/Diagnost.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "common/Gnsstime.h"
#include "common/Utility.h"
#include "platform/Clock.h"

namespace {
DiagSink* g_sink = nullptr;
std::function<bool()> g_logVerbose;
std::function<bool()> g_dispVerbose;

bool FlagOn(const std::function<bool()>& f) { return !f || f(); }
}  // namespace

void SetDiagSink(DiagSink* sink) { g_sink = sink; }
DiagSink* GetDiagSink() { return g_sink; }

void SetDiagVerboseFlags(std::function<bool()> logVerbose, std::function<bool()> dispVerbose) {
  g_logVerbose = std::move(logVerbose);
  g_dispVerbose = std::move(dispVerbose);
}

bool DiagLevelPasses(int level, bool verboseOn) {
  return level <= kDiagRoutineLevel || (verboseOn && level <= kDiagVerboseLevel);
}

std::string DiagTimeStamp() {
  plat::CalendarTime c = plat::LocalTimeOf(plat::WallNow());
  int h12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d/%d/%04d %d:%02d:%02d %s", c.month, c.day, c.year, h12,
                c.minute, c.second, c.hour < 12 ? "AM" : "PM");
  return buf;
}

void DiagText(int logLevel, int displayLevel, std::string_view text) {
  std::string line(text.substr(0, std::min(text.size(), kDiagBufferSize - 1)));
  if (g_sink && DiagLevelPasses(displayLevel, FlagOn(g_dispVerbose))) g_sink->AddDiagText(line);
  if (DiagLog().IsOpen() && DiagLevelPasses(logLevel, FlagOn(g_logVerbose))) DiagLog().Write(line);
}

void DiagPrintf(int logLevel, int displayLevel, bool timeStamp, const char* format, ...) {
  if (!format) return;
  std::string buf;
  if (timeStamp) buf = "[" + DiagTimeStamp() + "] ";
  char text[kDiagBufferSize];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (n > 0) buf.append(text, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - 1));
  DiagText(logLevel, displayLevel, buf);
}

std::vector<std::string> SplitDiagLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string cur;
  bool open = false;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(std::move(cur));
      cur.clear();
      open = false;
      continue;
    }
    if (cur.size() == kDiagWindowLineMax) {
      lines.push_back(std::move(cur));
      cur.clear();
    }
    cur.push_back(c);
    open = true;
  }
  if (open) lines.push_back(std::move(cur));
  return lines;
}

int DiagLinesThatFit(int memoHeight, int fontSize) {
  int per = fontSize + 6;
  if (per <= 0) return 1;
  int n = (memoHeight - 6) / per;
  return n < 1 ? 1 : n;
}

// ---- Daily log ----

DiagLogFile::~DiagLogFile() { Close(); }

std::filesystem::path DiagLogFile::DailyName(const std::filesystem::path& dir,
                                             std::string_view prefix, double offsetSeconds) {
  int week = 0;
  long sow = 0;
  GetGpsTimeNow(offsetSeconds, week, sow);
  int year, doy, hour, minute;
  double sec;
  GpsTimeToYearDoy(week, static_cast<double>(sow) + 1e-9, year, doy, hour, minute, sec);
  char name[64];
  std::snprintf(name, sizeof name, "%.*s%02d%03d.LOG", static_cast<int>(prefix.size()),
                prefix.data(), year % 100, doy);
  return dir / name;
}

bool DiagLogFile::Open(const std::filesystem::path& dir, std::string_view prefix,
                       double offsetSeconds, std::string* error) {
  Close();
  std::filesystem::path p = DailyName(dir, prefix, offsetSeconds);
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    if (error) *error = p.string() + ": " + std::strerror(errno);
    return false;
  }
  fd_ = fd;
  path_ = p;
  return true;
}

void DiagLogFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void DiagLogFile::Write(std::string_view text) {
  if (fd_ < 0) return;
  const char* p = text.data();
  std::size_t n = text.size();
  while (n > 0) {
    ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

DiagLogFile& DiagLog() {
  static DiagLogFile log;
  return log;
}

// ---- Queue ----

void DiagLineQueue::Push(int logLevel, int displayLevel, bool timeStamp, std::string text) {
  if (timeStamp) text = "[" + DiagTimeStamp() + "] " + text;
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.push_back(Line{logLevel, displayLevel, std::move(text)});
}

std::size_t DiagLineQueue::Drain() {
  std::deque<Line> lines;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lines.swap(lines_);
  }
  for (const Line& l : lines) DiagText(l.logLevel, l.displayLevel, l.text);
  return lines.size();
}
