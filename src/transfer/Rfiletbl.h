#pragma once
// The receiver files window's decisions without the window: the file table built from the
// receiver's pages, the memory accounting, the command-line job's selection rules, the
// disk estimate and the RINEX name check before a download.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "link/Rxdecrecs.h"  // FifReplyRec

inline constexpr int kMaxRcvrFiles = 100;

enum FileSelState : std::int32_t { kFileNotSelected = 0, kFileSelected = 1, kFileDownloaded = 2 };

struct RcvrFileTableRec {
  std::int32_t count = 0;
  std::array<std::int32_t, kMaxRcvrFiles> active{};
  std::array<std::int32_t, kMaxRcvrFiles> index{};
  std::array<std::int32_t, kMaxRcvrFiles> selection{};
  std::array<std::string, kMaxRcvrFiles> receiverName, outputName;
  std::array<std::string, kMaxRcvrFiles> typeText, sessionText, startText, endText, bytesText;
  std::array<std::int32_t, kMaxRcvrFiles> startWeek{}, endWeek{};
  std::array<double, kMaxRcvrFiles> startSeconds{}, endSeconds{};
  // Receiver names that may not become a local file (not one bare U-file name).
  std::array<bool, kMaxRcvrFiles> nameRefused{};
};

// Builds the table from the accumulated pages (n files): output name = the receiver name
// in upper case; start text with rounded seconds, end text with truncated seconds or
// "-- ACTIVE --"; bytes = size x 1024. Returns n.
int BuildFileTable(RcvrFileTableRec& t, int n, const FifReplyRec& pages);
// "%03ld/%02ld:%02ld:%02d" of a GPS time; round: seconds to the nearest (else truncated).
std::string FileTimeText(int week, double sow, bool round);
// The byte count of a file as its "Bytes" text reads; -1 when it is no number.
long long FileBytes(const RcvrFileTableRec& t, int i);

// ---- Memory ----
// A file of b bytes in the receiver's 512-byte sectors (464 data bytes in the first, 504 in
// each further one).
long long SectorBytes(long long b);
// Boot sector, FAT and directory of a memory of that many megabytes (table, interpolated).
long long FileSystemBytes(long long megabytes);

struct MemoryFigures {
  long long total = -1, bootFatDir = -1, reserved = -1, files = -1, overhead = -1, free = -1,
            unaccounted = -1;
};
MemoryFigures ComputeMemoryUse(const RcvrFileTableRec& t, long long totalBytes, long long freeBytes);
// The warning shows when warnKBytes x 1024 is below the unaccounted memory.
bool MemoryWarning(const MemoryFigures& m, long warnKBytes);
// The warning size the operator typed: true with the value when the text reads as a number
// of 300 to 1024 KBytes.
bool ParseMemoryWarnSize(const std::string& text, long& kbytes);

// ---- Command-line job ----
struct CmdLineSelection {
  double recentHours = -1;  // -g
  double oldHours = -1;     // -o / -d
  bool window = false;      // -s / -x
  int fromWeek = 0;
  double fromSeconds = 0;
  int toWeek = 0;
  double toSeconds = 0;
};
// Marks (state 1) the inactive files the rule takes, every other file 0; returns the count.
int SelectByClosure(RcvrFileTableRec& t, const CmdLineSelection& rule, int nowWeek, double nowSeconds);

// ---- Pre-checks ----
// Free and needed space in the free space's unit (0 bytes, 1 KB, 2 MB). code 1: no room,
// 2: within the 20 KB margin.
struct DiskEstimate {
  bool room = true;
  int code = 0;
  double free = 0, needed = 0;
  int unit = 0;
};
DiskEstimate EstimateDiskSpace(const RcvrFileTableRec& t, bool decompress, bool toRinex,
                               long long totalKb, long long availKb, unsigned long long freeBytes);

struct RinexNameCheck {
  std::vector<std::string> names;               // RINEX base of every file not in state 0
  std::vector<std::pair<int, long>> tooLong;    // (table index, length) over the duration
  std::vector<std::pair<int, int>> duplicates;  // (i, j) with equal names, i < j
};
RinexNameCheck CheckRinexNames(const RcvrFileTableRec& t, bool naming10_3, long durationS);
