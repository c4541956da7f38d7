#pragma once
// Tolvamir's own utility routines; the ones every program shares come with
// common/Utility.h, included here so that one include gives the whole module.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/Utility.h"

// Reverses the order of n bytes in place.
void ReverseBytes(void* buffer, std::size_t n);
std::uint16_t SwapBytes16(std::uint16_t value);

// "year/day[/hour[:minute]]" as "%ld/%ld/%ld:%ld": at least year and day; year >= 1900,
// day 1..366, hour 0..23, minute 0..59. Converted with YearDoyToGpsTime.
bool ParseYearDayTime(std::string_view text, int& gpsWeek, double& gpsSeconds);

// Disk size units.
enum DiskUnit { kDiskBytes = 0, kDiskKB = 1, kDiskMB = 2 };
// Total and free space of the filesystem holding path (the drive of the original), each in
// MB when that is at least 1, else in KB when that is at least 1, else in bytes.
bool GetDiskSpace(const std::filesystem::path& path, double& total, int& totalUnit,
                  double& free, int& freeUnit);

// The fewest decimals (up to maxDecimals) that show the value within 1e-9.
std::string FormatMinimalDecimals(double value, int maxDecimals);

// Model names by receiver type code 1..14; "UNKNOWN" for any other code.
std::string GetRcvrModelName(int modelCode);

// The link speeds 300 ... 115200.
int GetBaudRateCount();
long GetBaudRate(int index);        // the first entry (300) for an index outside 0..9
int GetBaudRateIndex(long baud);    // 0 when the rate is not in the table

// Upper-cases the text; true when every character is A-Z, 0-9 or one of ()#&+-./?_
bool CheckFieldChars(std::string& text);

// 1 s or more: rounded half up to whole seconds; below: half up to tenths, then 0.7
// becomes 0.6 (a value above 0.6 and at most 0.7) and one above 0.7 and below 0.8 is 0.8.
double RoundRecordingInterval(double seconds);
