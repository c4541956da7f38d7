#include "transfer/Pstcdmgr.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <random>
#include <system_error>

#include "common/Diagnost.h"
#include "common/Gnsstime.h"
#include "common/Utility.h"

namespace {

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// A format taken from the texts table (fixed strings of this program, never outside text).
std::string Format2(const std::string& fmt, const std::string& a, const std::string& b) {
  std::string out;
  int arg = 0;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] == '%' && i + 1 < fmt.size() && fmt[i + 1] == 's') {
      out += arg == 0 ? a : b;
      ++arg;
      ++i;
    } else if (fmt[i] == '%' && i + 1 < fmt.size() && fmt[i + 1] == 'd') {
      out += a;  // only the warnings head has %d, with the count passed as a
      ++arg;
      ++i;
    } else {
      out += fmt[i];
    }
  }
  return out;
}

std::string WarningsHead(const std::string& fmt, int count, const std::string& line) {
  std::string out;
  bool countDone = false;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] == '%' && i + 1 < fmt.size() && (fmt[i + 1] == 'd' || fmt[i + 1] == 's')) {
      if (fmt[i + 1] == 'd' && !countDone) {
        out += std::to_string(count);
        countDone = true;
      } else {
        out += line;
      }
      ++i;
    } else {
      out += fmt[i];
    }
  }
  return out;
}

bool IsSep(char c) { return c == '/' || c == '\\'; }

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct TimeParts {
  int year, doy, hour, minute, month, day;
  double seconds;
};

TimeParts PartsOf(int week, double sow) {
  TimeParts t{};
  GpsTimeToYearDoy(week, sow + 1e-9, t.year, t.doy, t.hour, t.minute, t.seconds);
  int y = 0, h = 0, mi = 0;
  double s = 0;
  GpsTimeToCalendar(week, sow + 1e-9, y, t.month, t.day, h, mi, s);
  return t;
}

using Ctx = PostCmdFileContext;
using ValueFn = std::function<int(const Ctx&, std::string&)>;

// A time mnemonic: f gets the parts of the start (end = false) or end time.
ValueFn TimeValue(bool end, std::function<std::string(const TimeParts&)> f) {
  return [end, f](const Ctx& c, std::string& v) {
    v = end ? f(PartsOf(c.endWeek, c.endSeconds)) : f(PartsOf(c.startWeek, c.startSeconds));
    return 0;
  };
}

ValueFn QuarterValue(bool end) {
  return [end](const Ctx& c, std::string& v) {
    const double sow = end ? c.endSeconds : c.startSeconds;
    const int week = end ? c.endWeek : c.startWeek;
    const double q = std::floor(sow / 900.0) * 900.0;
    v = Format("%2.2d", PartsOf(week, q).minute);
    return 0;
  };
}

// Whether this run wrote the file of the set whose name the field holds: the U-file always
// (it is what the run is about), a raw file when it unpacked and placed that file, a RINEX
// file when its conversion wrote that file. The full-path mnemonics and the judge of a command's words
// both ask here.
bool FileWritten(const Ctx& c, std::string Ctx::*name) {
  if (name == &Ctx::uFileName) return true;
  if (name == &Ctx::rinexObsName) return c.rinexFilesMade && c.rinexObsMade;
  if (name == &Ctx::rinexNavName) return c.rinexFilesMade && c.rinexNavMade;
  if (name == &Ctx::rinexMetName) return c.rinexFilesMade && c.rinexMetMade;
  if (!c.rawFilesMade) return false;
  if (name == &Ctx::bFileName) return c.bFileMade;
  if (name == &Ctx::cFileName) return c.cFileMade;
  if (name == &Ctx::dFileName) return c.dFileMade;
  if (name == &Ctx::eFileName) return c.eFileMade;
  if (name == &Ctx::sFileName) return c.sFileMade;
  if (name == &Ctx::almFileName) return c.almFileMade;
  return true;
}

ValueFn Text(std::string Ctx::*field) {
  return [field](const Ctx& c, std::string& v) {
    v = c.*field;
    return 0;
  };
}

// The path without one trailing separator when it has at least 4 characters.
std::string PathNoTrail(const std::string& p) {
  std::string v = p;
  if (v.size() >= 4 && IsSep(v.back())) v.pop_back();
  return v;
}

// Without its drive: the first two characters when they are a drive letter and colon
// (there are no drives on this system, so other paths stay whole).
std::string PathNoDrive(const std::string& p) {
  if (p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':')
    return p.substr(2);
  return p;
}

}  // namespace

// ======================================================================================
// List

int PostCommandList::PrepareNew() {
  if (count >= kMaxPostCommands) return -1;
  PostCommandRec& r = cmds[static_cast<std::size_t>(count)];
  r = PostCommandRec{};
  r.enabled = 1;
  r.wait = 1;
  return count;
}

int PostCommandList::PrepareCopy(int index) {
  if (count >= kMaxPostCommands || index < 0 || index >= count) return -1;
  cmds[static_cast<std::size_t>(count)] = cmds[static_cast<std::size_t>(index)];
  return count;
}

bool PostCommandList::CommitPrepared() {
  if (count >= kMaxPostCommands) return false;
  ++count;
  return true;
}

void PostCommandList::Delete(int index) {
  if (index < 0 || index >= count) return;
  for (int i = index; i + 1 < count; ++i)
    cmds[static_cast<std::size_t>(i)] = cmds[static_cast<std::size_t>(i + 1)];
  cmds[static_cast<std::size_t>(count - 1)] = PostCommandRec{};
  --count;
}

void PostCommandList::Move(int fromRow, int toRow) {
  const int from = fromRow - 1, to = toRow - 1;
  if (from < 0 || to < 0 || from >= count || to >= count || from == to) return;
  PostCommandRec moving = cmds[static_cast<std::size_t>(from)];
  if (from < to) {
    for (int i = from; i < to; ++i) cmds[static_cast<std::size_t>(i)] = cmds[static_cast<std::size_t>(i + 1)];
  } else {
    for (int i = from; i > to; --i) cmds[static_cast<std::size_t>(i)] = cmds[static_cast<std::size_t>(i - 1)];
  }
  cmds[static_cast<std::size_t>(to)] = moving;
}

bool ExportPostCommands(std::FILE* file, int count, const PostCommandList& list) {
  if (!file) return false;
  count = std::clamp(count, 0, kMaxPostCommands);
  for (int i = 0; i < count; ++i) {
    const std::string line = FormatPostCommandLine(list.cmds[static_cast<std::size_t>(i)]) + "\n";
    if (std::fputs(line.c_str(), file) < 0) return false;
  }
  return std::fflush(file) == 0;
}

int ImportPostCommands(std::FILE* file, PostCommandList& list) {
  if (list.count >= kMaxPostCommands) return -1;
  if (!file) return 1;
  PostCommandList work = list;
  char buf[640];
  int lineNo = 0;
  while (std::fgets(buf, sizeof buf, file)) {
    ++lineNo;
    std::size_t n = std::strlen(buf);
    if (n > 0 && buf[n - 1] == '\n') buf[--n] = '\0';
    if (n > 0 && buf[n - 1] == '\r') buf[--n] = '\0';
    if (n == 0) continue;
    if (work.count >= kMaxPostCommands) return -1;
    PostCommandRec rec;
    if (!ParsePostCommandLine(std::string_view(buf, n), rec)) return lineNo;
    work.cmds[static_cast<std::size_t>(work.count++)] = rec;
  }
  list = work;
  return 0;
}

// ======================================================================================
// Configuration

PostCmdTexts PostCmdTexts::Download() {
  PostCmdTexts t;
  t.previousNotDone =
      "   Attempted to initialize Post-Download Commands, but   \r\n    the commands from the "
      "previous set have not completed!   ";
  t.warningsHead = "POST-DOWNLOAD COMMAND WARNINGS (%d)\n  %s\n";
  t.warningsWholeSet =
      "   Warnings exist in the Post-Download Commands.\r\n        Cannot Launch Post-Download "
      "Commands.   ";
  t.disabled = "Ecountered a disabled Post-Download Command:\n    %s\n     <dir> %s\n";
  t.launched = "LAUNCHED POST-DOWNLOAD COMMAND:\n    %s\n     <dir> %s\n";
  t.launchErrorHead = "ERROR ATTEMPTING TO LAUNCH POST-DOWNLOAD COMMAND:\n    %s\n      <dir> %s\n";
  t.launchErrorTail = "    --THE REMAINING POST-DOWNLOAD COMMANDS WILL NOT BE STARTED.\n\n";
  t.launchErrorMsg =
      "Error attempting to launch Post-Download Command:\n       %s\n    Windows reports the "
      "following error message:\n       %s\n  The remaining Post-Download Commands will not be "
      "launched!  \n\n";
  t.launchErrorCaption = "Post-Download Command Error";
  t.endedBadly = "POST-DOWNLOAD COMMAND ENDED WITH %s:\n    %s\n";
  return t;
}

PostCmdTexts PostCmdTexts::Convert() {
  PostCmdTexts t;
  t.previousNotDone =
      "   Attempted to initialize Post-Convert Commands, but   \n    the commands from the "
      "previous set have not completed!   ";
  t.warningsHead = "POST-CONVERT COMMAND WARNINGS (%d)\n  %s\n";
  t.warningsWholeSet =
      "   Warnings exist in the Post-Convert Commands.\n        Cannot Launch Post-Convert "
      "Commands.   ";
  t.disabled = "Ecountered a disabled Post-Convert Command:\n    %s\n     <dir> %s\n";
  t.launched = "LAUNCHED POST-CONVERT COMMAND:\n    %s\n     <dir> %s\n";
  t.launchErrorHead = "ERROR ATTEMPTING TO LAUNCH POST-CONVERT COMMAND:\n    %s\n      <dir> %s\n";
  t.launchErrorTail = "    --THE REMAINING POST-CONVERT COMMANDS WILL NOT BE STARTED.\n\n";
  t.launchErrorMsg =
      "Error attempting to launch Post-Convert Command:\n       %s\n    Windows reports the "
      "following error message:\n       %s\n  The remaining Post-Convert Commands will not be "
      "launched!  \n\n";
  t.launchErrorCaption = "Post-Convert Command Error";
  t.endedBadly = "POST-CONVERT COMMAND ENDED WITH %s:\n    %s\n";
  return t;
}

PostCmdConfig PostCmdConfig::Tolvamir() { return {}; }

PostCmdConfig PostCmdConfig::DrelkFile() {
  PostCmdConfig c;
  c.sets = kMnemonicsConvertFile;
  c.separatorAlways = false;
  c.texts = PostCmdTexts::Convert();
  return c;
}

PostCmdConfig PostCmdConfig::DrelkDirectory() {
  PostCmdConfig c = DrelkFile();
  c.sets = kMnemonicsConvertDir;
  return c;
}

// ======================================================================================
// Manager: table

C_PostCmdMgr::C_PostCmdMgr(PostCmdConfig config, PostCmdHooks hooks)
    : config_(std::move(config)), hooks_(std::move(hooks)) {
  BuildMnemonicTable();
}

void C_PostCmdMgr::Configure(unsigned sets) {
  config_.sets = sets;
  ctx_ = {};
  BuildMnemonicTable();
}

void C_PostCmdMgr::AddMnemonic(std::string mnemonic, std::string description, ValueFn value) {
  table_.push_back({std::move(mnemonic), std::move(description), std::move(value)});
}

void C_PostCmdMgr::GetMnemonic(int index, std::string& mnemonic, std::string& description) const {
  mnemonic.clear();
  description.clear();
  if (index < 0 || index >= GetMnemonicCount()) return;
  mnemonic = table_[static_cast<std::size_t>(index)].mnemonic;
  description = table_[static_cast<std::size_t>(index)].description;
}

std::string C_PostCmdMgr::JoinPath(const std::string& dir, const std::string& name) const {
  if (config_.separatorAlways || dir.empty() || !IsSep(dir.back())) return dir + "/" + name;
  return dir + name;
}

void C_PostCmdMgr::AddTimeSet() {
  AddMnemonic("$SESC$", "Single character session code", [](const Ctx& c, std::string& v) {
    v = c.sessionChar ? std::string(1, c.sessionChar) : std::string();
    return 0;
  });
  AddMnemonic("$RXSSC$", "The session code used for RINEX file names", Text(&Ctx::rinexSessionCode));
  AddMnemonic("$SSSS$", "4-Character Site Name", Text(&Ctx::siteName));
  AddMnemonic("$GPWS$", "GPS Week of data start", [](const Ctx& c, std::string& v) {
    v = Format("%d", c.startWeek);
    return 0;
  });
  AddMnemonic("$GPSS$", "Seconds of GPS Week of data start", [](const Ctx& c, std::string& v) {
    v = Format("%.0f", c.startSeconds);
    return 0;
  });
  AddMnemonic("$GPWE$", "GPS Week of data end", [](const Ctx& c, std::string& v) {
    v = Format("%d", c.endWeek);
    return 0;
  });
  AddMnemonic("$GPSE$", "Seconds of GPS Week of data end", [](const Ctx& c, std::string& v) {
    v = Format("%.0f", c.endSeconds);
    return 0;
  });
  auto both = [this](const char* s, const char* e, const char* ds, const char* de,
                     std::function<std::string(const TimeParts&)> f) {
    AddMnemonic(s, ds, TimeValue(false, f));
    AddMnemonic(e, de, TimeValue(true, f));
  };
  both("$YS$", "$YE$", "1-Digit Year of data start", "1-Digit Year of data end",
       [](const TimeParts& t) { return Format("%1.1d", t.year % 10); });
  both("$YYS$", "$YYE$", "2-Digit Year of data start", "2-Digit Year of data end",
       [](const TimeParts& t) { return Format("%2.2d", t.year % 100); });
  both("$YYYYS$", "$YYYYE$", "4-Digit Year of data start", "4-Digit Year of data end",
       [](const TimeParts& t) { return Format("%4.4d", t.year); });
  AddMnemonic("$RXYY$", "2-Digit Year Code used in RINEX names", Text(&Ctx::rinexYear));
  both("$MMS$", "$MME$", "2-Digit Month of data start", "2-Digit Month of data end",
       [](const TimeParts& t) { return Format("%2.2d", t.month); });
  both("$MMMS$", "$MMME$", "3-Character Month of data start", "3-Character Month of data end",
       [](const TimeParts& t) { return std::string(t.month >= 1 && t.month <= 12 ? kMonths[t.month - 1] : "???"); });
  both("$DDS$", "$DDE$", "2-Digit Day of Month of data start", "2-Digit Day of Month of data end",
       [](const TimeParts& t) { return Format("%2.2d", t.day); });
  both("$DDDS$", "$DDDE$", "3-Digit Day of Year of data start", "3-Digit Day of Year of data end",
       [](const TimeParts& t) { return Format("%3.3d", t.doy); });
  AddMnemonic("$RXDDD$", "3-Digit Day of Year Code used in RINEX names", Text(&Ctx::rinexDayOfYear));
  both("$HHS$", "$HHE$", "2-Digit Hour of GPS Day of data start", "2-Digit Hour of GPS Day of data end",
       [](const TimeParts& t) { return Format("%2.2d", t.hour); });
  both("$HCS$", "$HCE$", "Single Character Hour code of GPS Day of data start",
       "Single Character Hour code of GPS Day of data end",
       [](const TimeParts& t) { return std::string(1, static_cast<char>('A' + t.hour)); });
  both("$MNS$", "$MNE$", "2-Digit Minute of GPS Hour of data start", "2-Digit Minute of GPS Hour of data end",
       [](const TimeParts& t) { return Format("%2.2d", t.minute); });
  AddMnemonic("$MQS$", "2-Digit Minute of nearest GPS 1/4 Hour of data start", QuarterValue(false));
  AddMnemonic("$MQE$", "2-Digit Minute of nearest GPS 1/4 Hour of data end", QuarterValue(true));
  both("$SSS$", "$SSE$", "2-Digit Seconds of GPS Minute of data start",
       "2-Digit Seconds of GPS Minute  of data end",
       [](const TimeParts& t) { return Format("%2.2ld", static_cast<long>(t.seconds + 0.5)); });
}

void C_PostCmdMgr::AddDownloadPaths() {
  AddMnemonic("$FPOP$", "The output path (w/ drive, w/o trailing '\\')", [](const Ctx& c, std::string& v) {
    v = PathNoTrail(c.outPath);
    return 0;
  });
  AddMnemonic("$OP$", "The output path (w/o drive, w/o trailing '\\')", [](const Ctx& c, std::string& v) {
    v = PathNoDrive(PathNoTrail(c.outPath));
    return 0;
  });
  auto file = [this](const char* fp, const char* bare, const char* dfp, const char* dbare, std::string Ctx::*name) {
    AddMnemonic(fp, dfp, [this, name](const Ctx& c, std::string& v) {
      v = JoinPath(c.outPath, c.*name);
      return FileWritten(c, name) ? 0 : 1;
    });
    AddMnemonic(bare, dbare, Text(name));
  };
  file("$FPUF$", "$UF$", "The receiver file name (includes full path)",
       "The receiver file name (no drive and pathname)", &Ctx::uFileName);
  file("$FPBF$", "$BF$", "The converted B-File file name (includes full path)",
       "The converted B-File file name (no drive and pathname)", &Ctx::bFileName);
  file("$FPCF$", "$CF$", "The converted C-File file name (includes full path)",
       "The converted C-File file name (no drive and pathname)", &Ctx::cFileName);
  file("$FPDF$", "$DF$", "The converted D-File file name (includes full path)",
       "The converted D-File file name (no drive and pathname)", &Ctx::dFileName);
  file("$FPEF$", "$EF$", "The converted E-File file name (includes full path)",
       "The converted E-File file name (no drive and pathname)", &Ctx::eFileName);
  file("$FPSF$", "$SF$", "The converted S-File file name (includes full path)",
       "The converted S-File file name (no drive and pathname)", &Ctx::sFileName);
  file("$FPALMF$", "$ALMF$", "The converted Almanac file name (includes full path)",
       "The converted Almanac file name (no drive and pathname)", &Ctx::almFileName);
  file("$FPRXOF$", "$RXOF$", "The created RINEX Observation file name (includes full path)",
       "The created RINEX Observation file name (no drive and pathname)", &Ctx::rinexObsName);
  file("$FPRXNF$", "$RXNF$", "The created RINEX Navigation file name (includes full path)",
       "The created RINEX Navigation file name (no drive and pathname)", &Ctx::rinexNavName);
  file("$FPRXMF$", "$RXMF$", "The created RINEX Meteorological file name (includes full path)",
       "The created RINEX Meteorological file name (no drive and pathname)", &Ctx::rinexMetName);
}

void C_PostCmdMgr::AddConvertPaths() {
  auto dir = [this](const char* fp, const char* bare, const char* dfp, const char* dbare,
                    std::string Ctx::*path) {
    AddMnemonic(fp, dfp, [path](const Ctx& c, std::string& v) {
      v = PathNoTrail(c.*path);
      return 0;
    });
    AddMnemonic(bare, dbare, [path](const Ctx& c, std::string& v) {
      v = PathNoDrive(PathNoTrail(c.*path));
      return 0;
    });
  };
  dir("$FPKOP$", "$KOP$", "The Kelbrun Files output path (w/ drive, w/o trailing '\\')",
      "The Kelbrun output path (w/o drive, w/o trailing '\\')", &Ctx::rawOutPath);
  dir("$FPROP$", "$ROP$", "The RINEX Files output path (w/ drive, w/o trailing '\\')",
      "The RINEX output path (w/o drive, w/o trailing '\\')", &Ctx::rinexOutPath);
  auto file = [this](const char* fp, const char* bare, const char* dfp, const char* dbare,
                     std::string Ctx::*dirField, std::string Ctx::*name) {
    AddMnemonic(fp, dfp, [this, dirField, name](const Ctx& c, std::string& v) {
      v = JoinPath(c.*dirField, c.*name);
      return FileWritten(c, name) ? 0 : 1;
    });
    AddMnemonic(bare, dbare, Text(name));
  };
  file("$FPUF$", "$UF$", "The receiver file name (includes full path)",
       "The receiver file name (no drive and pathname)", &Ctx::outPath, &Ctx::uFileName);
  struct Raw {
    const char *fp, *bare, *dfp, *dbare;
    std::string Ctx::*name;
  };
  const Raw raws[] = {
      {"$FPBF$", "$BF$", "The converted B-File file name (includes full path)",
       "The converted B-File file name (no drive and pathname)", &Ctx::bFileName},
      {"$FPCF$", "$CF$", "The converted C-File file name (includes full path)",
       "The converted C-File file name (no drive and pathname)", &Ctx::cFileName},
      {"$FPDF$", "$DF$", "The converted D-File file name (includes full path)",
       "The converted D-File file name (no drive and pathname)", &Ctx::dFileName},
      {"$FPEF$", "$EF$", "The converted E-File file name (includes full path)",
       "The converted E-File file name (no drive and pathname)", &Ctx::eFileName},
      {"$FPSF$", "$SF$", "The converted S-File file name (includes full path)",
       "The converted S-File file name (no drive and pathname)", &Ctx::sFileName},
      {"$FPALMF$", "$ALMF$", "The converted Almanac file name (includes full path)",
       "The converted Almanac file name (no drive and pathname)", &Ctx::almFileName},
  };
  for (const Raw& r : raws) file(r.fp, r.bare, r.dfp, r.dbare, &Ctx::rawOutPath, r.name);
  const Raw rnx[] = {
      {"$FPRXOF$", "$RXOF$", "The created RINEX Observation file name (includes full path)",
       "The created RINEX Observation file name (no drive and pathname)", &Ctx::rinexObsName},
      {"$FPRXNF$", "$RXNF$", "The created RINEX Navigation file name (includes full path)",
       "The created RINEX Navigation file name (no drive and pathname)", &Ctx::rinexNavName},
      {"$FPRXMF$", "$RXMF$", "The created RINEX Meteorological file name (includes full path)",
       "The created RINEX Meteorological file name (no drive and pathname)", &Ctx::rinexMetName},
  };
  for (const Raw& r : rnx) file(r.fp, r.bare, r.dfp, r.dbare, &Ctx::rinexOutPath, r.name);
}

void C_PostCmdMgr::BuildMnemonicTable() {
  table_.clear();
  table_.reserve(100);
  auto dollar = [this] {
    AddMnemonic("$$", "The $ character", [](const Ctx&, std::string& v) {
      v = "$";
      return 0;
    });
  };
  if (config_.sets & kMnemonicsDownload) {
    AddTimeSet();
    AddDownloadPaths();
    dollar();
  }
  if (config_.sets & kMnemonicsConvertDir) {
    AddTimeSet();
    dollar();
  }
  if (config_.sets & kMnemonicsConvertFile) {
    AddTimeSet();
    dollar();
    AddConvertPaths();
  }
}

int C_PostCmdMgr::FindMnemonic(std::string_view text, std::string& value, int& warning) const {
  warning = 0;
  value.clear();
  for (const MnemonicRec& m : table_) {
    if (text.substr(0, m.mnemonic.size()) == m.mnemonic) {
      if (m.value(ctx_, value) != 0) warning = kWarnDisagrees;
      return static_cast<int>(m.mnemonic.size());
    }
  }
  warning = kWarnBadMnemonic;
  return 0;
}

std::string C_PostCmdMgr::GetWarningText(int code) {
  switch (code) {
    case 0: return "Expansion of mnemonics causes command-line length to exceed maximum";
    case 1: return "Mnemonic does not agree with selected configuration.";
    case 2: return "Badly formed or unrecognized command-line mnemonic.";
    case 3: return "Invalid working directory for the program.";
    default: return {};
  }
}

bool C_PostCmdMgr::DirExists(const std::string& d) const {
  return hooks_.directoryExists ? hooks_.directoryExists(d) : CheckDirectoryExists(d);
}

namespace {

// A word of a command with its mnemonics expanded, and where each value lies in it.
struct ExpandedWord {
  struct Value {
    std::size_t from, to;  // the value's characters in text
    std::size_t dollar;    // which '$' of the word began its mnemonic (0 for the first)
  };
  std::string text;
  std::vector<Value> values;
};

// Characters that end a path inside a word ("in=/a/b", "a,b", "host:/a/b", "{a,b}", "url#x").
bool EndsAPath(char c) {
  return std::isspace(static_cast<unsigned char>(c)) ||
         std::strchr("=,;:|<>\"'`()&*?@#{}[]", c) != nullptr;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::filesystem::path AbsoluteFrom(const std::filesystem::path& p, const std::filesystem::path& base) {
  return p.is_absolute() ? p : base / p;
}

std::string NormalText(const std::filesystem::path& p) {
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// The same directory as written or once links are followed (where the path exists).
bool SameDirectory(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (NormalText(a) == NormalText(b)) return true;
  std::error_code ea, eb;
  const std::filesystem::path ca = std::filesystem::weakly_canonical(a, ea);
  const std::filesystem::path cb = std::filesystem::weakly_canonical(b, eb);
  return !ea && !eb && NormalText(ca) == NormalText(cb);
}

std::filesystem::path CurrentDir() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path("/") : p;
}

}  // namespace

std::vector<C_PostCmdMgr::RunFile> C_PostCmdMgr::FilesOfRun() const {
  std::vector<RunFile> files;
  if (!(config_.sets & (kMnemonicsDownload | kMnemonicsConvertFile))) return files;
  const bool download = (config_.sets & kMnemonicsDownload) != 0;
  const std::string& rawDir = download ? ctx_.outPath : ctx_.rawOutPath;
  const std::string& rinexDir = download ? ctx_.outPath : ctx_.rinexOutPath;
  for (std::string Ctx::*n : {&Ctx::uFileName, &Ctx::bFileName, &Ctx::cFileName, &Ctx::dFileName, &Ctx::eFileName,
                              &Ctx::mFileName, &Ctx::sFileName, &Ctx::almFileName, &Ctx::rinexObsName,
                              &Ctx::rinexNavName, &Ctx::rinexMetName}) {
    if ((ctx_.*n).empty()) continue;
    const bool rinex = n == &Ctx::rinexObsName || n == &Ctx::rinexNavName || n == &Ctx::rinexMetName;
    const std::string& dir = n == &Ctx::uFileName ? ctx_.outPath : rinex ? rinexDir : rawDir;
    files.push_back({dir, ctx_.*n, FileWritten(ctx_, n)});
  }
  return files;
}

namespace {

// Expands the mnemonics of one word as the child will get it. A mnemonic that warns
// expands to nothing: its '$' is dropped and scanning goes on after it.
template <class Find>
ExpandedWord ExpandWord(const std::string& t, Find find) {
  ExpandedWord e;
  std::size_t i = 0, dollar = 0;
  while (i < t.size()) {
    if (t[i] != '$') {
      e.text += t[i++];
      continue;
    }
    std::string value;
    int warning = 0;
    const int len = find(std::string_view(t).substr(i), value, warning);
    const std::size_t here = dollar;
    // The '$' characters this step passes over.
    const std::size_t step = warning != 0 ? 1 : static_cast<std::size_t>(len);
    dollar += static_cast<std::size_t>(std::count(t.begin() + static_cast<std::ptrdiff_t>(i),
                                                  t.begin() + static_cast<std::ptrdiff_t>(i + step), '$'));
    if (warning != 0) {
      ++i;
      continue;
    }
    if (value != "$") e.values.push_back({e.text.size(), e.text.size() + value.size(), here});
    e.text += value;
    i += step;
  }
  return e;
}

// Where a path may begin in a word: at its start, after a character that ends a path, at
// each '/' (an absolute path behind an option's letters: "-T/a/b"), and behind the letter
// of a short option ("-Ta/b").
std::vector<std::size_t> PathStarts(const std::string& s) {
  std::vector<std::size_t> at{0};
  if (s.size() > 2 && s[0] == '-' && std::isalpha(static_cast<unsigned char>(s[1])))
    at.push_back(2);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (EndsAPath(s[i]))
      at.push_back(i + 1);
    else if (s[i] == '/' && i > 0)
      at.push_back(i);
  }
  return at;
}

std::string Slashed(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// The directories a relative path of a command may be read from: where the command runs,
// and every path a word of it names, as a program that changes into it reads one ("cd D &&
// cp NAME", "tar -C D NAME"). Gathered once, when a relative path first needs them.
class CommandPlaces {
 public:
  CommandPlaces(const std::vector<std::string>& words, const std::filesystem::path& base)
      : words_(words), base_(base) {}
  bool Holds(const std::string& relative, const std::filesystem::path& dir) {
    if (places_.empty()) {
      places_.push_back(base_);
      for (const std::string& w : words_) {
        const std::string s = Slashed(w);
        for (std::size_t from : PathStarts(s))
          for (std::size_t to = from + 1; to <= s.size(); ++to)
            if (to == s.size() || EndsAPath(s[to]))
              places_.push_back(AbsoluteFrom(s.substr(from, to - from), base_));
      }
    }
    for (const std::filesystem::path& p : places_)
      if (SameDirectory(p / relative, dir)) return true;
    return false;
  }

 private:
  const std::vector<std::string>& words_;
  std::filesystem::path base_;
  std::vector<std::filesystem::path> places_;
};

// The '$' (counted in the word) of a mnemonic through which the word names a file of the
// set that this run did not write; -1 when it names none.
std::ptrdiff_t NamesUnwrittenFile(const ExpandedWord& e,
                                  const std::vector<C_PostCmdMgr::RunFile>& files,
                                  CommandPlaces& places) {
  if (e.values.empty()) return -1;  // the operator's own text
  const std::string s = Slashed(e.text);
  const std::string lower = Lower(s);
  const std::vector<std::size_t> starts = PathStarts(s);
  const std::filesystem::path cwd = CurrentDir();
  for (const C_PostCmdMgr::RunFile& f : files) {
    if (f.written) continue;
    const std::string name = Lower(f.name);
    const std::filesystem::path fileDir =
        AbsoluteFrom(f.dir.empty() ? std::string(".") : f.dir, cwd);
    for (std::size_t at = lower.find(name); at != std::string::npos; at = lower.find(name, at + 1)) {
      const std::size_t end = at + name.size();
      if (end < s.size() && !EndsAPath(s[end]) && s[end] != '/') continue;
      std::size_t outer = at;
      while (outer > 0 && !EndsAPath(s[outer - 1])) --outer;
      for (std::size_t from : starts) {
        if (from < outer || from > at) continue;
        const std::string dir = s.substr(from, at - from);
        if (!dir.empty() && dir.back() != '/') continue;  // the tail of a longer name
        const bool there = !dir.empty() && dir.front() == '/'
                               ? SameDirectory(dir, fileDir)
                               : places.Holds(dir.empty() ? "." : dir, fileDir);
        if (!there) continue;
        // Reported at the mnemonic that gave the name, else at the one that gave its directory.
        std::ptrdiff_t inName = -1, inDir = -1;
        for (const ExpandedWord::Value& v : e.values) {
          if (v.from < end && v.to > at) {
            if (inName < 0) inName = static_cast<std::ptrdiff_t>(v.dollar);
          } else if (v.from < at && v.to > from && inDir < 0)
            inDir = static_cast<std::ptrdiff_t>(v.dollar);
        }
        if (inName >= 0) return inName;
        if (inDir >= 0) return inDir;
      }
    }
  }
  return -1;
}

}  // namespace

TranslationResult C_PostCmdMgr::TranslateCommand(std::string_view cmd, std::string_view workingDir,
                                                 int maxLength) const {
  TranslationResult r;
  const std::size_t n = static_cast<std::size_t>(std::max(1, maxLength));
  std::size_t i = 0;
  int firstMnemonic = -1, firstMnemonicCode = -1;
  while (i < cmd.size() && r.text.size() < n) {
    if (cmd[i] != '$') {
      r.text += cmd[i++];
      continue;
    }
    std::string value;
    int warning = 0;
    const int len = FindMnemonic(cmd.substr(i), value, warning);
    if (warning != 0) {
      ++r.warnings;
      if (firstMnemonic < 0) {
        firstMnemonic = static_cast<int>(i);
        firstMnemonicCode = warning;
      }
      ++i;
      continue;
    }
    for (char c : value) {
      if (r.text.size() >= n) break;
      r.text += c;
    }
    i += static_cast<std::size_t>(len);
  }
  bool tooLong = false;
  if (r.text.size() >= n) {
    ++r.warnings;
    tooLong = true;
    r.text.resize(n - 1);
  }
  // The words as the child gets them, judged against the files this run wrote.
  const std::vector<RunFile> files = FilesOfRun();
  if (!files.empty()) {
    const std::filesystem::path base =
        workingDir.empty() ? CurrentDir() : AbsoluteFrom(std::string(workingDir), CurrentDir());
    auto find = [this](std::string_view t, std::string& v, int& w) { return FindMnemonic(t, v, w); };
    const std::vector<plat::CommandWord> split = plat::SplitCommandWords(cmd);
    std::vector<ExpandedWord> expanded;
    std::vector<std::string> words;
    for (const plat::CommandWord& w : split) {
      expanded.push_back(ExpandWord(w.text, find));
      words.push_back(expanded.back().text);
    }
    CommandPlaces places(words, base);
    for (std::size_t i = 0; i < split.size(); ++i) {
      const plat::CommandWord& w = split[i];
      const std::ptrdiff_t k = NamesUnwrittenFile(expanded[i], files, places);
      if (k < 0) continue;
      ++r.warnings;
      // Quote removal keeps every '$': the k-th of the word is the k-th of its span.
      std::size_t pos = w.start;
      for (std::ptrdiff_t seen = -1; pos < w.start + w.length; ++pos)
        if (cmd[pos] == '$' && ++seen == k) break;
      if (firstMnemonic < 0 || static_cast<int>(pos) < firstMnemonic) {
        firstMnemonic = static_cast<int>(pos);
        firstMnemonicCode = kWarnDisagrees;
      }
    }
  }
  bool badDir = false;
  if (!workingDir.empty() && !DirExists(std::string(workingDir))) {
    ++r.warnings;
    badDir = true;
  }
  if (firstMnemonic >= 0) {
    r.firstCode = firstMnemonicCode;
    r.firstPosition = firstMnemonic;
  } else if (tooLong) {
    r.firstCode = kWarnTooLong;
  } else if (badDir) {
    r.firstCode = kWarnBadWorkDir;
  }
  return r;
}

std::vector<std::string> C_PostCmdMgr::TranslateWords(std::string_view cmd) const {
  std::vector<std::string> out;
  auto find = [this](std::string_view t, std::string& v, int& w) { return FindMnemonic(t, v, w); };
  for (const plat::CommandWord& w : plat::SplitCommandWords(cmd)) out.push_back(ExpandWord(w.text, find).text);
  return out;
}

// ======================================================================================
// Run side

int C_PostCmdMgr::ConfiguredCount() const {
  return hooks_.commandCount ? std::clamp(hooks_.commandCount(), 0, kMaxPostCommands) : 0;
}

PostCommandRec C_PostCmdMgr::ConfiguredCommand(int i) const {
  return hooks_.command ? hooks_.command(i) : PostCommandRec{};
}

void C_PostCmdMgr::Diag(bool stamp, const std::string& text) const {
  if (hooks_.diag) {
    hooks_.diag(stamp, text);
  } else if (stamp) {
    DiagPrintf(100, 100, true, "%s", text.c_str());
  } else {
    DiagText(100, 100, text);
  }
}

int C_PostCmdMgr::InitCommands(bool report, std::string& message) {
  if (inProgress_) {
    countToRun_ = 0;
    message = config_.texts.previousNotDone;
    if (report && hooks_.alert) hooks_.alert(message);
    return 0;
  }
  warnings_ = 0;
  nextIndex_ = 0;
  countToRun_ = ConfiguredCount();
  for (int i = 0; i < countToRun_; ++i) {
    const PostCommandRec src = ConfiguredCommand(i);
    const TranslationResult t = TranslateCommand(src.commandLine, src.workingDir, kMaxLength);
    PreparedCommandRec& p = commands_[static_cast<std::size_t>(i)];
    p.commandLine = t.text;
    p.argv = TranslateWords(src.commandLine);
    p.workingDir = src.workingDir;
    p.enabled = src.enabled;
    p.wait = src.wait;
    p.status = t.warnings;
    if (src.enabled && t.warnings > 0) {
      warnings_ = 1;
      if (report) {
        Diag(true, WarningsHead(config_.texts.warningsHead, t.warnings, src.commandLine));
        const std::string marker =
            std::string(static_cast<std::size_t>(std::max(0, t.firstPosition)), ' ') + "^" +
            GetWarningText(t.firstCode);
        Diag(false, "  " + marker + "\n");
      }
    }
  }
  if (warnings_) {
    countToRun_ = 0;
    message = config_.texts.warningsWholeSet;
    if (report && hooks_.alert) hooks_.alert(message);
  }
  return warnings_;
}

int C_PostCmdMgr::LaunchNextCommand(PostCmdLaunchRec& rec) {
  rec.launched = 0;
  rec.wait = 0;
  rec.failed = 0;
  if (nextIndex_ >= countToRun_) {
    countToRun_ = 0;
    inProgress_ = 0;
    return 0;
  }
  inProgress_ = 1;
  const PreparedCommandRec& p = commands_[static_cast<std::size_t>(nextIndex_)];
  if (!p.enabled) {
    const PostCommandRec src = ConfiguredCommand(nextIndex_);
    Diag(true, Format2(config_.texts.disabled, src.commandLine, src.workingDir));
    ++nextIndex_;
    return 1;
  }
  std::error_code ec;
  const std::string dirShown = p.workingDir.empty() ? std::filesystem::current_path(ec).string() : p.workingDir;
  plat::SpawnRequest req;
  req.argv = p.argv;
  req.workingDir = p.workingDir;
  req.programDir = hooks_.programDir;
  std::string reason;
  if (rec.process.Start(req, &reason)) {
    Diag(true, Format2(config_.texts.launched, p.commandLine, dirShown));
    rec.launched = 1;
    rec.wait = p.wait;
  } else {
    Diag(true, Format2(config_.texts.launchErrorHead, p.commandLine, dirShown));
    Diag(false, "    --ERROR: " + reason + "\n");
    Diag(false, config_.texts.launchErrorTail);
    countToRun_ = 0;
    rec.failed = 1;
    launchError_ = Format2(config_.texts.launchErrorMsg, p.commandLine, reason);
    if (hooks_.timedMessage) hooks_.timedMessage(launchError_, config_.texts.launchErrorCaption, 15000);
  }
  ++nextIndex_;
  return 1;
}

void C_PostCmdMgr::GetCommandStatus(int& total, int& current, int& valid, std::string& text,
                                    int& enabled) const {
  const int i = std::max(0, nextIndex_ - 1);
  total = ConfiguredCount();
  current = countToRun_ > i ? i + 1 : 0;
  valid = 0;
  enabled = 0;
  text.clear();
  if (warnings_) {
    current = -1;
    return;
  }
  if (countToRun_ > i) {
    text = commands_[static_cast<std::size_t>(i)].commandLine;
    enabled = commands_[static_cast<std::size_t>(i)].enabled;
    valid = 1;
  }
}

void C_PostCmdMgr::NoteFailedEnd(const plat::ChildProcess& p) const {
  const int i = std::max(0, nextIndex_ - 1);
  const std::string how = p.state() == plat::ChildProcess::State::Signalled
                              ? "SIGNAL " + std::to_string(p.TermSignal())
                              : "EXIT STATUS " + std::to_string(p.ExitCode());
  const std::string& line = i < kMaxPostCommands ? commands_[static_cast<std::size_t>(i)].commandLine : std::string();
  Diag(true, Format2(config_.texts.endedBadly, how, line));
}

void C_PostCmdMgr::ResetCommandCount() {
  countToRun_ = 0;
  inProgress_ = 0;
}

// ======================================================================================
// Runner

C_PostCmdRunner::StartResult C_PostCmdRunner::Start() {
  state_ = Idle;
  cancelled = done = running = abnormalEnd = false;
  failures = 0;
  started_ = true;
  refused_ = noCommands_ = closedEarly_ = programClosed_ = false;
  launchFailures_ = failedEnds_ = 0;
  std::string message;
  if (mgr_.InitCommands(true, message) != 0) {
    refused_ = true;
    abnormalEnd = true;
    ++failures;
    state_ = End;
    return StartResult::Refused;
  }
  int total = 0, current = 0, valid = 0, enabled = 0;
  std::string text;
  mgr_.GetCommandStatus(total, current, valid, text, enabled);
  if (total > 0) {
    running = true;
    state_ = Launch;
    return StartResult::Running;
  }
  done = true;
  noCommands_ = true;
  return StartResult::NoCommands;
}

bool C_PostCmdRunner::Tick() {
  switch (state_) {
    case Launch:
      state_ = mgr_.LaunchNextCommand(launch_) == 1 ? Watch : End;
      if (launch_.failed) {
        ++failures;
        ++launchFailures_;
      }
      return false;
    case Watch:
      if (!launch_.launched) {
        state_ = Launch;
      } else if (!launch_.wait) {
        launch_.process.Release();  // a child not waited for runs on; the reaper collects it
        launch_.launched = 0;
        state_ = Launch;
      } else if (launch_.process.WaitMs(10)) {
        if (!launch_.process.Succeeded()) {
          ++failures;
          ++failedEnds_;
          mgr_.NoteFailedEnd(launch_.process);
        }
        launch_.process.Release();
        launch_.launched = 0;
        state_ = Launch;
      }
      return false;
    case End:
      done = true;
      return true;
    case Idle:
    default:
      return false;
  }
}

void C_PostCmdRunner::Cancel() {
  abnormalEnd = true;
  cancelled = true;
}

bool C_PostCmdRunner::CloseRequest() {
  if (!done && !cancelled) {
    // Once the run has ended by itself, a close only closes: nothing is left undone.
    if (state_ != End && !closedEarly_) {
      closedEarly_ = true;
      ++failures;  // the rest of the run's commands are not started
    }
    state_ = End;
    return false;
  }
  return true;
}

void C_PostCmdRunner::EndWithProgram() {
  if (!started_ || done || cancelled) return;
  if (state_ != End && !closedEarly_) {
    programClosed_ = true;
    ++failures;  // the rest of the run's commands are not started
  }
  state_ = End;
  done = true;
}

std::string C_PostCmdRunner::EndReason(const std::string& what) const {
  const std::string failedEnds = std::to_string(failedEnds_) + " waited-for command" + (failedEnds_ == 1 ? "" : "s") +
                                 " ended with a failure.";
  std::string why;
  if (refused_) {
    why = "not started: an enabled command has translation warnings.";
  } else if (noCommands_) {
    why = "not started: there are no commands to process.";
  } else if (cancelled || closedEarly_ || programClosed_ || launchFailures_ > 0) {
    why = cancelled ? "terminated by the operator (Cancel)."
          : programClosed_
              ? "ended: the program was closed during the run; the remaining commands were not started."
          : closedEarly_
              ? "ended by the operator, who closed the summary window during the run; the remaining commands "
                "were not started."
              : "ended: a command could not be started; the remaining commands were not started.";
    if (failedEnds_ > 0) why += " " + failedEnds;
  } else {
    why = failedEnds_ > 0 ? "completed, but " + failedEnds : "completed.";
  }
  return what + " " + why;
}

void C_PostCmdRunner::Closed() {
  started_ = false;
  mgr_.ResetCommandCount();
  launch_.process.Release();
  launch_.launched = 0;
  running = false;
  state_ = Idle;
}

void FillSampleFileContext(C_PostCmdMgr& mgr, const SampleContextOptions& o) {
  static std::mt19937 rng{std::random_device{}()};
  const char session = static_cast<char>('A' + rng() % 25);
  int week = 0;
  long sow = 0;
  GetGpsTimeNow(o.local2GpsSecs, week, sow);
  double endSow = sow + 3600.0;
  int endWeek = week;
  if (endSow >= 604800.0) {
    endSow -= 604800.0;
    ++endWeek;
  }
  int year = 0, doy = 0, hour = 0, minute = 0;
  double sec = 0;
  GpsTimeToYearDoy(week, sow + 1e-9, year, doy, hour, minute, sec);
  char buf[64];
  mgr.SetSessionChar(session);
  if (o.naming10_3) {
    const long d = std::clamp(o.durationS, 1L, 3600L);
    std::snprintf(buf, sizeof buf, "%c%02ld", 'A' + hour, (minute * 60L / d) * d / 60);
    mgr.SetRinexSessionCode(buf);
  } else {
    mgr.SetRinexSessionCode(std::string(1, session));
  }
  std::snprintf(buf, sizeof buf, "%02d", year % 100);
  mgr.SetRinexYear(buf);
  std::snprintf(buf, sizeof buf, "%03d", doy);
  mgr.SetRinexDayOfYear(buf);
  mgr.SetStartTime(week, static_cast<double>(sow));
  mgr.SetEndTime(endWeek, endSow);
  mgr.SetSiteName("TEST");
  mgr.SetOutPath(o.outPath);
  mgr.SetRawOutPath(o.rawOutPath);
  mgr.SetRinexOutPath(o.rinexOutPath);
  mgr.SetRawFilesMade(o.rawFilesMade ? 1 : 0);
  mgr.SetRinexFilesMade(o.rinexFilesMade ? 1 : 0);
  char base[64];
  std::snprintf(base, sizeof base, "TEST%c%2.2d.%3.3d", session, year % 100, doy);
  auto named = [&](char c) { return std::string(1, c) + base; };
  mgr.SetUFileName(named('U'));
  mgr.SetBFileName(named('B'));
  mgr.SetCFileName(named('C'));
  mgr.SetDFileName(named('D'));
  mgr.SetEFileName(named('E'));
  mgr.SetMFileName(named('M'));
  mgr.SetSFileName(named('S'));
  std::snprintf(buf, sizeof buf, "ALM%2.2d.%3.3d", year % 100, doy);
  mgr.SetAlmFileName(buf);
  for (char t : {'O', 'N', 'M'}) {
    std::snprintf(buf, sizeof buf, "TEST%3.3d%c.%2.2d%c", doy, session, year % 100, t);
    if (t == 'O') mgr.SetRinexObsName(buf);
    if (t == 'N') mgr.SetRinexNavName(buf);
    if (t == 'M') mgr.SetRinexMetName(buf);
  }
}
