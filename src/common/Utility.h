#pragma once
// Small routines on text, paths, files and clocks that every program compiles in
// (Tolvamir's own extra routines are in manager/Mgrutil.h).
//
// Paths are host paths: the filesystem root takes the place of a drive root ("C:\"),
// so the Brenquad rule "a drive root always exists" and the drive-list lookup agree.
// Interval timers and stamps run on the platform's monotonic clock (plat::MonoMs);
// "now" for calendar readings is plat::WallNow, broken down as local time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// ---- Text ----

// Blanks are spaces (not tabs). Null or empty text is left alone.
void TrimLeadingBlanks(char* text);
void TrimTrailingBlanks(char* text);
void TrimBlanks(char* text);
void TrimLeadingBlanks(std::string& text);
void TrimTrailingBlanks(std::string& text);
void TrimBlanks(std::string& text);

// When size - 1 < 2 nothing happens; otherwise the destination becomes empty and receives
// at most size - 1 characters of the source, terminated. Null pointers copy nothing.
void CopyStringBounded(char* destination, const char* source, std::size_t size);

// Characters up to the first ',', CR, LF or the end, at most maxLen; the destination
// must hold maxLen + 1.
void CopyField(char* destination, const char* source, std::size_t maxLen);
std::string CopyField(std::string_view source, std::size_t maxLen);

void BackslashesToSlashes(char* text);
void BackslashesToSlashes(std::string& text);

// ---- Paths and files ----

// True when the path names an existing directory. One trailing separator is ignored
// (on a path longer than the root); a filesystem root always exists; for any other path
// an existing entry of that name counts, a plain file included, as the directory search
// of the original did.
bool CheckDirectoryExists(std::string_view path);
bool CheckFileExists(std::string_view path);

// Creation (birth) time as the filesystem stores it, in UTC, seconds with milliseconds
// as a fraction; the modification time where the filesystem keeps no birth time.
// False, and every output -1, when the file is not found.
bool GetFileCreationTime(std::string_view path, int& year, int& month, int& day, int& hour,
                         int& minute, double& seconds);

// A U-file name: 12 characters, '.' at index 8, 'U' first (any case), site = characters
// 1-4, session (character 5, upper-cased) a letter or digit, year text = characters 6-7
// (a letter or digit, then a digit), day of year = characters 9-11. When the year text is
// not two digits the year is the file's creation year modulo 100 (path), else the PC
// clock's.
bool CheckUFileName(std::string_view name, std::string_view path, char& firstLetter,
                    std::string& site, char& session, std::string& yearText, int& year,
                    int& dayOfYear);

// True when no other process is writing the file: its exclusive flock is free and its
// size and modification time stay unchanged over tickMs (read through plat::SleepMs).
bool CheckFileNotInUse(std::string_view path, int tickMs = 200);

// True when path is directory or lies inside it, by whole components of their lexically
// normal forms (case-sensitive); an empty directory holds nothing (common/Paths.h).
bool IsPathInside(std::string_view directory, std::string_view path);

// ---- Clock ----

// The PC's local time plus offsetSeconds; returns the year.
int GetLocalTimeNow(double offsetSeconds, int& year, int& month, int& day, int& hour,
                    int& minute, int& second);
// The PC's local time plus offsetSeconds, taken as GPS time; seconds of week truncated.
void GetGpsTimeNow(double offsetSeconds, int& gpsWeek, long& gpsSeconds);

// Millisecond interval on the monotonic clock.
struct IntervalTimerRec {
  std::int64_t start = 0;
  std::int64_t due = 0;
  std::int64_t length = 0;
};

// start = now; due = start + max(1, milliseconds); length = milliseconds.
void StartInterval(std::int64_t milliseconds, IntervalTimerRec& timer);
// False while now < due; also false when due lies before start (a wrapped clock) while
// now >= start.
bool IntervalExpired(const IntervalTimerRec& timer);
double IntervalElapsedMs(const IntervalTimerRec& timer);
double IntervalRemainingMs(const IntervalTimerRec& timer);  // negative when past
void SleepMs(std::int64_t milliseconds);
