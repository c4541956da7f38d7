#include "common/Utility.h"

#include <cctype>
#include <cstring>
#include <filesystem>

#include "common/Gnsstime.h"
#include "common/Paths.h"
#include "platform/Clock.h"
#include "platform/Filelock.h"
#include "platform/Files.h"

namespace fs = std::filesystem;

// ---- Text ----

void TrimLeadingBlanks(char* text) {
  if (!text || !*text) return;
  std::size_t i = 0;
  while (text[i] == ' ') ++i;
  if (i) std::memmove(text, text + i, std::strlen(text + i) + 1);
}

void TrimTrailingBlanks(char* text) {
  if (!text || !*text) return;
  std::size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') --n;
  text[n] = '\0';
}

void TrimBlanks(char* text) {
  TrimLeadingBlanks(text);
  TrimTrailingBlanks(text);
}

void TrimLeadingBlanks(std::string& text) {
  std::size_t i = text.find_first_not_of(' ');
  text.erase(0, i == std::string::npos ? text.size() : i);
}

void TrimTrailingBlanks(std::string& text) {
  std::size_t i = text.find_last_not_of(' ');
  text.erase(i == std::string::npos ? 0 : i + 1);
}

void TrimBlanks(std::string& text) {
  TrimTrailingBlanks(text);
  TrimLeadingBlanks(text);
}

void CopyStringBounded(char* destination, const char* source, std::size_t size) {
  if (size < 3 || !destination || !source) return;
  destination[0] = '\0';
  std::size_t n = strnlen(source, size - 1);
  std::memcpy(destination, source, n);
  destination[n] = '\0';
}

void CopyField(char* destination, const char* source, std::size_t maxLen) {
  if (!destination) return;
  std::size_t n = 0;
  if (source) {
    while (n < maxLen && source[n] && source[n] != ',' && source[n] != '\r' && source[n] != '\n') {
      destination[n] = source[n];
      ++n;
    }
  }
  destination[n] = '\0';
}

std::string CopyField(std::string_view source, std::size_t maxLen) {
  std::size_t n = 0;
  while (n < maxLen && n < source.size() && source[n] != '\0' && source[n] != ',' &&
         source[n] != '\r' && source[n] != '\n')
    ++n;
  return std::string(source.substr(0, n));
}

void BackslashesToSlashes(char* text) {
  for (; text && *text; ++text)
    if (*text == '\\') *text = '/';
}

void BackslashesToSlashes(std::string& text) {
  for (char& c : text)
    if (c == '\\') c = '/';
}

// ---- Paths and files ----

bool CheckDirectoryExists(std::string_view path) {
  std::string p(path);
  if (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty()) return false;
  fs::path fp(p);
  if (fp == fp.root_path()) return true;
  return plat::PathExists(fp);
}

bool CheckFileExists(std::string_view path) {
  return !path.empty() && plat::IsRegularFile(fs::path(std::string(path)));
}

bool GetFileCreationTime(std::string_view path, int& year, int& month, int& day, int& hour,
                         int& minute, double& seconds) {
  year = month = day = hour = minute = -1;
  seconds = -1.0;
  if (path.empty()) return false;
  auto t = plat::CreationTimeOf(fs::path(std::string(path)));
  if (!t) return false;
  plat::CalendarTime c = plat::UtcTimeOf(t->seconds);
  year = c.year;
  month = c.month;
  day = c.day;
  hour = c.hour;
  minute = c.minute;
  seconds = c.second + t->milliseconds / 1000.0;
  return true;
}

bool CheckUFileName(std::string_view name, std::string_view path, char& firstLetter,
                    std::string& site, char& session, std::string& yearText, int& year,
                    int& dayOfYear) {
  auto isAlnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  if (name.size() != 12 || name[8] != '.') return false;
  firstLetter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  if (firstLetter != 'U') return false;
  site.assign(name.substr(1, 4));
  session = static_cast<char>(std::toupper(static_cast<unsigned char>(name[5])));
  if (!isAlnum(session)) return false;
  yearText.assign(name.substr(6, 2));
  if (!isAlnum(name[6]) || !isDigit(name[7])) return false;
  if (isDigit(name[6])) {
    year = (name[6] - '0') * 10 + (name[7] - '0');
  } else {
    int y, mo, d, h, mi;
    double s;
    if (GetFileCreationTime(path, y, mo, d, h, mi, s)) {
      year = y % 100;
    } else {
      int sec;
      year = GetLocalTimeNow(0, y, mo, d, h, mi, sec) % 100;
    }
  }
  if (!isDigit(name[9]) || !isDigit(name[10]) || !isDigit(name[11])) return false;
  dayOfYear = (name[9] - '0') * 100 + (name[10] - '0') * 10 + (name[11] - '0');
  return true;
}

bool CheckFileNotInUse(std::string_view path, int tickMs) {
  const fs::path p{std::string(path)};
  if (!plat::IsRegularFile(p) || !plat::IsFileLockFree(p)) return false;
  auto before = plat::StampOf(p);
  plat::SleepMs(tickMs);
  auto after = plat::StampOf(p);
  return before && after && *before == *after && plat::IsFileLockFree(p);
}

bool IsPathInside(std::string_view directory, std::string_view path) {
  return paths::IsSameOrInside(path, directory);
}

// ---- Clock ----

namespace {
plat::CalendarTime LocalNow(double offsetSeconds) {
  std::time_t t = plat::WallNow() + static_cast<std::time_t>(offsetSeconds);
  return plat::LocalTimeOf(t);
}
}  // namespace

int GetLocalTimeNow(double offsetSeconds, int& year, int& month, int& day, int& hour,
                    int& minute, int& second) {
  plat::CalendarTime c = LocalNow(offsetSeconds);
  year = c.year;
  month = c.month;
  day = c.day;
  hour = c.hour;
  minute = c.minute;
  second = c.second;
  return year;
}

void GetGpsTimeNow(double offsetSeconds, int& gpsWeek, long& gpsSeconds) {
  plat::CalendarTime c = LocalNow(offsetSeconds);
  double sow = 0;
  CalendarToGpsTime(c.year, c.month, c.day, c.hour, c.minute, c.second, gpsWeek, sow);
  // Whole input seconds: nudge before truncating so that a conversion that lands a hair
  // below an integer keeps its second.
  gpsSeconds = static_cast<long>(sow + 1e-6);
}

void StartInterval(std::int64_t milliseconds, IntervalTimerRec& timer) {
  timer.start = plat::MonoMs();
  timer.due = timer.start + (milliseconds < 1 ? 1 : milliseconds);
  timer.length = milliseconds;
}

bool IntervalExpired(const IntervalTimerRec& timer) {
  std::int64_t now = plat::MonoMs();
  if (now < timer.due) return false;
  if (timer.due < timer.start && now >= timer.start) return false;
  return true;
}

double IntervalElapsedMs(const IntervalTimerRec& timer) {
  return static_cast<double>(plat::MonoMs() - timer.start);
}

double IntervalRemainingMs(const IntervalTimerRec& timer) {
  return static_cast<double>(timer.due - plat::MonoMs());
}

void SleepMs(std::int64_t milliseconds) { plat::SleepMs(milliseconds); }
