#include "manager/Cmdline.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "manager/Mgrutil.h"

namespace {

const char kHead[] = "   Tolvamir Command-line parameters contain errors ...";

const char kPhoneEntry[] = "   \r\n\r\n     The phone number entry ID is invalid.";
const char kDeletionAge[] = "   \r\n\r\n     The file deletion age parameter is in error.";
const char kDownloadAge[] = "   \r\n\r\n     The file download age parameter is in error.";
const char kFormat[] = "   \r\n\r\n     Incorrect command-line parameter format.";
const char kRingInterval[] = "\r\n\r\n     Ring buffer download interval parameters is in error.   ";
const char kDownloadWindow[] = "\r\n\r\n     File download window parameters is in error.   ";
const char kRingWindow[] = "\r\n\r\n     Ring buffer download window parameters is in error.   ";
const char kDeletionWindow[] = "   \r\n\r\n     File deletion window parameters is in error.   ";
const char kScript[] = "   \r\n\r\n     Script file upload parameter is in error.";
const char kUnrecognized[] = "   \r\n     Unrecognized Parameters.";

const char kConflict[] =
    "   Tolvamir Command-line parameters contain errors ...   \r\n\r\n     Some of the parameters "
    "you have choosen confict.   \r\n      i.e., \r\n         -g cannot be used with -s\r\n        "
    " -o cannot be used with -s\r\n         -d cannot be used with -x\r\n         -p cannot be "
    "used with -s\r\n";
const char kGandO[] =
    "   Tolvamir Command-line parameters contain errors ...   \r\n\r\n     Cannot use the -g and "
    "-o options together.\r\n";

// C scanning of one number at the start of a word ("%d" / "%lf"): leading white space, then
// the longest number; false when there is none.
bool ScanInt(const std::string& w, int& v) { return std::sscanf(w.c_str(), "%d", &v) == 1; }
bool ScanDouble(const std::string& w, double& v) { return std::sscanf(w.c_str(), "%lf", &v) == 1; }

bool IsBlankOnly(const std::string& w) {
  for (unsigned char c : w)
    if (!std::isspace(c)) return false;
  return true;
}

class Parser {
 public:
  Parser(const std::vector<std::string>& args, int phoneEntries, CmdLineJob& job)
      : args_(args), phoneEntries_(phoneEntries), job_(job) {}

  bool Run(std::string& alert) {
    for (word_ = 1; word_ < args_.size(); ++word_) {
      const std::string w = args_[word_];  // copy: parameters advance word_
      bool mark = false;
      for (char raw : w) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
        if (c == '-') {
          mark = true;
          continue;
        }
        if (!Letter(c, mark)) {
          alert = std::string(kHead) + error_;
          return false;
        }
      }
    }
    return true;
  }

 private:
  // The next word as a parameter of the current letter, when there is one.
  bool NextWord(std::string& out) {
    if (word_ + 1 >= args_.size()) return false;
    out = args_[++word_];
    return true;
  }
  // The next word, only when it exists and does not begin with "-" (the optional interval).
  bool PeekOptional(std::string& out) {
    if (word_ + 1 >= args_.size()) return false;
    const std::string& n = args_[word_ + 1];
    if (!n.empty() && n[0] == '-') return false;
    out = args_[++word_];
    return true;
  }
  bool Fail(const char* text) {
    error_ = text;
    return false;
  }
  bool Hours(bool mark, double& field, const char* text) {
    std::string p;
    double v = 0;
    if (!mark || !NextWord(p) || !ScanDouble(p, v) || v < 0) return Fail(text);
    field = v;
    job_.jobGiven = true;
    return true;
  }
  bool Window(bool mark, bool& flag, CmdLineGpsTime& from, CmdLineGpsTime& to, const char* text) {
    std::string a, b;
    if (!mark || !NextWord(a) || !NextWord(b)) return Fail(text);
    if (!ParseYearDayTime(a, from.week, from.seconds) || !ParseYearDayTime(b, to.week, to.seconds))
      return Fail(text);
    flag = true;
    job_.jobGiven = true;
    return true;
  }
  bool Interval() {
    std::string p;
    if (!PeekOptional(p)) return true;
    double v = 0;
    if (!ScanDouble(p, v)) return Fail(kRingInterval);
    if (v > 0) job_.ringBufferInterval = v;
    return true;
  }

  bool Letter(char c, bool mark) {
    switch (c) {
      case 'C': {
        std::string p;
        int n = 0;
        if (!mark || !NextWord(p) || !ScanInt(p, n) || n < 1 || n > phoneEntries_)
          return Fail(kPhoneEntry);
        job_.dial = true;
        job_.dialEntry = n;
        job_.jobGiven = true;
        return true;
      }
      case 'G': return Hours(mark, job_.downloadAgeLess, kDownloadAge);
      case 'O': return Hours(mark, job_.downloadAgeMore, kDownloadAge);
      case 'D': return Hours(mark, job_.deletionAge, kDeletionAge);
      case 'S':
        return Window(mark, job_.downloadWindow, job_.downloadFrom, job_.downloadTo,
                      kDownloadWindow);
      case 'X':
        return Window(mark, job_.deletionWindow, job_.deletionFrom, job_.deletionTo,
                      kDeletionWindow);
      case 'P':
        if (!Window(mark, job_.ringBufferWindow, job_.ringFrom, job_.ringTo, kRingWindow))
          return false;
        return Interval();
      case 'F':
        if (!mark) return Fail(kFormat);
        job_.ringBufferDownload = true;
        job_.jobGiven = true;
        return Interval();
      case 'U': {
        // The whole word is the path (a path may hold blanks); one that does not fit
        // the field is refused rather than cut.
        std::string p;
        if (!mark || !NextWord(p) || IsBlankOnly(p) || p.size() > kCmdLineScriptPathMax)
          return Fail(kScript);
        job_.scriptUpload = true;
        job_.scriptPath = p;
        job_.jobGiven = true;
        return true;
      }
      case 'Z':
        if (!mark) return Fail(kUnrecognized);
        job_.zmodemTrace = true;
        return true;
      default: return Fail(kUnrecognized);
    }
  }

  const std::vector<std::string>& args_;
  int phoneEntries_;
  CmdLineJob& job_;
  std::size_t word_ = 1;
  const char* error_ = "";
};

}  // namespace

bool ParseCmdLineWords(const std::vector<std::string>& args, int phoneEntries, CmdLineJob& job,
                       std::string& alertText) {
  alertText.clear();
  job.jobGiven = false;
  job.zmodemTrace = false;
  if (args.size() <= 1) return true;

  Parser parser(args, phoneEntries, job);
  if (!parser.Run(alertText)) {
    job.Clear();
    return false;
  }
  const bool g = job.downloadAgeLess >= 0, o = job.downloadAgeMore >= 0,
             d = job.deletionAge >= 0;
  if ((d && job.deletionWindow) || (g && job.downloadWindow) || (o && job.downloadWindow) ||
      (job.ringBufferDownload && job.ringBufferWindow)) {
    alertText = kConflict;
    job.Clear();
    return false;
  }
  if (g && o) {
    alertText = kGandO;
    job.Clear();
    return false;
  }
  return true;
}
