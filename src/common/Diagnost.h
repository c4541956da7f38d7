#pragma once
// Diagnostics: one printf-style entry, DiagPrintf, that sends a line to the diagnostic
// window (when one is registered) and to the program's daily log (when open), each
// behind its own level filter: up to 100 routine, up to 1000 verbose (only while the
// program's verbose flag is on), above 1000 never. GUI thread only; lines made on other
// threads go through a DiagLineQueue that the GUI thread drains.
#include <cstddef>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kDiagRoutineLevel = 100;
inline constexpr int kDiagVerboseLevel = 1000;
inline constexpr int kDiagLogOnly = 32767;  // a display level that only logs
inline constexpr std::size_t kDiagBufferSize = 4096;  // prefix and text, terminator included
inline constexpr std::size_t kDiagWindowLineMax = 256;

// The diagnostic window registers itself while it exists.
class DiagSink {
 public:
  virtual ~DiagSink() = default;
  // The formatted text (prefix included), unchanged; SplitDiagLines cuts it for display.
  virtual void AddDiagText(const std::string& text) = 0;
};
void SetDiagSink(DiagSink* sink);  // nullptr when the window closes
DiagSink* GetDiagSink();

// The program's verbose flags (Tolvamir: LOG_VERBOSE_DIAGS and DISP_VERBOSE_DIAG), read at
// every line. Unset readers count as on.
void SetDiagVerboseFlags(std::function<bool()> logVerbose, std::function<bool()> dispVerbose);

// The pass rule of both filters.
bool DiagLevelPasses(int level, bool verboseOn);

// Nothing for a null format. With timeStamp the line starts "[<local date time>] ".
// Texts longer than the buffer are cut to kDiagBufferSize - 1 characters.
void DiagPrintf(int logLevel, int displayLevel, bool timeStamp, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The same for a text already formatted (no prefix is added).
void DiagText(int logLevel, int displayLevel, std::string_view text);

// "M/D/YYYY h:mm:ss AM" of the PC's local clock (plat::WallNow).
std::string DiagTimeStamp();

// Display lines: cut at each LF (CRs dropped); a piece longer than 256 continues as the
// next line. A text ending in LF gives no empty last line.
std::vector<std::string> SplitDiagLines(std::string_view text);
// Lines that fit a memo: (height - 6) / (font size + 6).
int DiagLinesThatFit(int memoHeight, int fontSize);

// The program's daily log: <dir>/<prefix>YYDDD.LOG from the GPS year and day of the PC
// clock when it is opened (Tolvamir prefix "", Drelk "Drelk", Yarnholt "FTP"). Opened for
// appending; every line is written through at once. It is not switched while open;
// reopening after midnight starts the new day's file.
class DiagLogFile {
 public:
  ~DiagLogFile();
  // The name the log would have now.
  static std::filesystem::path DailyName(const std::filesystem::path& dir, std::string_view prefix,
                                         double offsetSeconds = 0);
  // Closes any open log first. False with *error set when the file cannot be opened.
  bool Open(const std::filesystem::path& dir, std::string_view prefix, double offsetSeconds = 0,
            std::string* error = nullptr);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::filesystem::path& Path() const { return path_; }
  // Write errors are not reported.
  void Write(std::string_view text);

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

// The log DiagPrintf writes to.
DiagLogFile& DiagLog();

// Lines made on a worker thread, handed to the GUI thread in the order they were made.
class DiagLineQueue {
 public:
  void Push(int logLevel, int displayLevel, bool timeStamp, std::string text);
  // GUI thread: passes every queued line to DiagText. Returns the count.
  std::size_t Drain();

 private:
  struct Line {
    int logLevel;
    int displayLevel;
    std::string text;
  };
  std::mutex mutex_;
  std::deque<Line> lines_;
};
