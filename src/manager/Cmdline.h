#pragma once
// Tolvamir's command line: the letter-group parser and the job it describes. Qt-free; the
// main window shows the alert text and runs the job.
#include <string>
#include <vector>

// A GPS time as the job fields hold it.
struct CmdLineGpsTime {
  int week = 0;
  double seconds = 0.0;
};

struct CmdLineJob {
  bool jobGiven = false;
  bool dial = false;
  int dialEntry = 0;
  double downloadAgeLess = -1.0;  // -g hours, -1 = not given
  double downloadAgeMore = -1.0;  // -o hours
  double deletionAge = -1.0;      // -d hours
  bool downloadWindow = false;    // -s
  CmdLineGpsTime downloadFrom, downloadTo;
  bool ringBufferDownload = false;  // -f
  double ringBufferInterval = -1.0; // -f, -p
  bool ringBufferWindow = false;    // -p
  CmdLineGpsTime ringFrom, ringTo;
  bool deletionWindow = false;      // -x
  CmdLineGpsTime deletionFrom, deletionTo;
  bool scriptUpload = false;        // -u
  std::string scriptPath;
  bool zmodemTrace = false;         // -z

  // Everything cleared, ages and interval -1.
  void Clear() { *this = CmdLineJob{}; }
  // A download or deletion is still to be done.
  bool FileWorkLeft() const {
    return deletionAge >= 0 || downloadAgeLess >= 0 || downloadAgeMore >= 0 || downloadWindow || deletionWindow;
  }
};

// The script path field holds 259 characters and its terminator.
inline constexpr std::size_t kCmdLineScriptPathMax = 259;

// The alert slot, level and duration of every command-line error.
inline constexpr int kCmdLineAlertSlot = 8;
inline constexpr int kCmdLineAlertLevel = 3;
inline constexpr int kCmdLineAlertMs = 30000;

// Parses the words after the program name (args[0] is the program). On an error returns
// false with the alert text in alertText and no job left (job cleared). phoneEntries is
// the number of phone-list entries (-c must name one of them).
bool ParseCmdLineWords(const std::vector<std::string>& args, int phoneEntries, CmdLineJob& job,
                       std::string& alertText);

