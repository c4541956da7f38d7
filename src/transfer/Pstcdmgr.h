#pragma once
// The command manager behind the post-download commands (Tolvamir) and the post-convert
// commands (Drelk): the list operations and the export/import file, the mnemonic table and
// the file context it expands from, the translation with its warnings, and the run side
// that turns each configured command into a child process.
//
// One class serves both programs; what differs is a configuration: the mnemonic sets, the
// texts ("Post-Download" or "Post-Convert"), where a path and a name are joined, and the
// hooks through which the manager reads the configured list and reports (alerts,
// diagnostics, the timed message). GUI thread only.
//
// A command runs without a shell: its template is split into words first (double quotes
// group, the Windows rules), the mnemonics are expanded inside each word, and the words
// are the child's argv, so a value that came from the receiver stays one argument.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Cfgfile.h"  // PostCommandRec, kMaxPostCommands, kPostCmdTextMax
#include "platform/Process.h"

// ---- The list (working copies of the windows and the settings) ----

struct PostCommandList {
  std::array<PostCommandRec, kMaxPostCommands> cmds{};
  int count = 0;

  // A cleared record (enabled 1, wait 1) at index count; not part of the list yet.
  int PrepareNew();
  // The record at index copied to index count; -1 when the list is full or index is bad.
  int PrepareCopy(int index);
  // Appends the prepared record at index count (count + 1); false when full.
  bool CommitPrepared();
  // Removes index; later records move up. Nothing for an index outside the list.
  void Delete(int index);
  // Rows from 1: the record of row from goes to row to, the ones between shift by one.
  void Move(int fromRow, int toRow);
};

// Export: "%d,%d,%s%s%s\n" per command (enabled, wait, directory, "%+%", command line).
// False when a write fails.
bool ExportPostCommands(std::FILE* file, int count, const PostCommandList& list);
// Import: appends the file's commands behind list.count. 0 all read (count updated); -1 the
// list would exceed 100; n > 0 line n is bad (a field over 255 characters is bad too). On a
// non-zero result the list is unchanged.
int ImportPostCommands(std::FILE* file, PostCommandList& list);

// ---- The file context ----

inline constexpr std::size_t kCtxPathMax = 259;
inline constexpr std::size_t kCtxNameMax = 511;

struct PostCmdFileContext {
  std::string outPath;       // output directory (Drelk: directory of the processed U-file)
  std::string rawOutPath;    // Drelk: raw data files directory
  std::string rinexOutPath;  // Drelk: RINEX files directory
  std::string uFileName;
  int rawFilesMade = 0;
  std::string bFileName, cFileName, dFileName, eFileName, mFileName, sFileName, almFileName;
  // Drelk: which raw files this file's filing placed (all of them unless told otherwise).
  int bFileMade = 1, cFileMade = 1, dFileMade = 1, eFileMade = 1, sFileMade = 1, almFileMade = 1;
  int rinexFilesMade = 0;
  // Which RINEX files this file's conversion wrote (all of them unless told otherwise): a
  // full-path mnemonic of one it did not write would name an earlier run's file, or none.
  int rinexObsMade = 1, rinexNavMade = 1, rinexMetMade = 1;
  std::string rinexObsName, rinexNavName, rinexMetName;
  char sessionChar = 0;
  std::string rinexSessionCode;  // at most 11
  std::string rinexYear;         // at most 11
  std::string rinexDayOfYear;    // at most 14
  int startWeek = 0;
  double startSeconds = 0;
  int endWeek = 0;
  double endSeconds = 0;
  std::string siteName;  // at most 7
};

// ---- Configuration ----

enum MnemonicSetFlags : unsigned {
  kMnemonicsDownload = 1,    // Tolvamir's 56 entries
  kMnemonicsConvertDir = 2,  // Drelk's directory set: the 33 time and code entries and "$$"
  kMnemonicsConvertFile = 4, // Drelk's file set: those 34 and its 24 path and file entries
};

// The words of the messages ("Post-Download" in Tolvamir, "Post-Convert" in Drelk).
struct PostCmdTexts {
  std::string previousNotDone;  // previous run still in progress
  std::string warningsHead;     // "POST-DOWNLOAD COMMAND WARNINGS (%d)\n  %s\n"
  std::string warningsWholeSet;
  std::string disabled;         // "Ecountered a disabled ...:\n    %s\n     <dir> %s\n"
  std::string launched;         // "LAUNCHED ...:\n    %s\n     <dir> %s\n"
  std::string launchErrorHead;  // "ERROR ATTEMPTING TO LAUNCH ...:\n    %s\n      <dir> %s\n"
  std::string launchErrorTail;  // "    --THE REMAINING ... WILL NOT BE STARTED.\n\n"
  std::string launchErrorMsg;   // the timed message, %s command and %s reason
  std::string launchErrorCaption;
  std::string endedBadly;       // a waited-for command's failed end: %s how, %s command
  static PostCmdTexts Download();
  static PostCmdTexts Convert();
};

// What the manager needs of its program. Unset hooks: no commands, diagnostics through
// DiagText, no alert, no timed message, CheckDirectoryExists.
struct PostCmdHooks {
  std::function<int()> commandCount;                 // GetNumPostDldCmd
  std::function<PostCommandRec(int)> command;        // GetPostCommand
  // The two alerts of InitCommands (previous run, warnings): Tolvamir slot 14, Drelk slot 9.
  std::function<void(const std::string&)> alert;
  std::function<void(bool timeStamp, const std::string& text)> diag;
  std::function<void(const std::string& text, const std::string& caption, int ms)> timedMessage;
  std::function<bool(const std::string&)> directoryExists;
  std::filesystem::path programDir;  // a command word without '/' is looked for here first
};

struct PostCmdConfig {
  unsigned sets = kMnemonicsDownload;
  // Tolvamir puts a separator between path and name even when the path ends in one; Drelk
  // only when it does not.
  bool separatorAlways = true;
  PostCmdTexts texts = PostCmdTexts::Download();
  static PostCmdConfig Tolvamir();
  static PostCmdConfig DrelkFile();
  static PostCmdConfig DrelkDirectory();
};

// ---- The manager ----

struct MnemonicRec {
  std::string mnemonic;     // with both '$'
  std::string description;
  // Writes the value; non-zero when it does not agree with what was done to the file.
  std::function<int(const PostCmdFileContext&, std::string&)> value;
};

enum PostCmdWarning : int {
  kWarnTooLong = 0,
  kWarnDisagrees = 1,
  kWarnBadMnemonic = 2,
  kWarnBadWorkDir = 3,
};

struct TranslationResult {
  std::string text;           // the translated line, at most maxLen - 1 characters
  int warnings = 0;
  int firstPosition = 0;      // index of the first warning's '$' (codes 1 and 2)
  int firstCode = -1;
};

// One prepared command of a run.
struct PreparedCommandRec {
  std::string commandLine;        // translated, for display and the log
  std::vector<std::string> argv;  // the words the child gets
  std::string workingDir;
  int enabled = 0;
  int wait = 0;
  int status = 0;  // warning count
};

struct PostCmdLaunchRec {
  int launched = 0;
  int wait = 0;
  int failed = 0;  // the step could not start its command
  plat::ChildProcess process;
};

class C_PostCmdMgr {
 public:
  static constexpr int kMaxLength = 256;  // every caller translates with this limit

  explicit C_PostCmdMgr(PostCmdConfig config = PostCmdConfig::Tolvamir(), PostCmdHooks hooks = {});

  void SetHooks(PostCmdHooks hooks) { hooks_ = std::move(hooks); }
  PostCmdHooks& Hooks() { return hooks_; }
  // Drelk's Configure: the sets, a cleared context and a rebuilt table.
  void Configure(unsigned sets);

  // Table.
  void BuildMnemonicTable();
  void AddMnemonic(std::string mnemonic, std::string description,
                   std::function<int(const PostCmdFileContext&, std::string&)> value);
  int GetMnemonicCount() const { return static_cast<int>(table_.size()); }
  void GetMnemonic(int index, std::string& mnemonic, std::string& description) const;
  // At text[0] == '$': the length of the mnemonic found (0 none, warning 2), its value and
  // warning (1 when the value disagrees).
  int FindMnemonic(std::string_view text, std::string& value, int& warning) const;
  static std::string GetWarningText(int code);

  // Besides the table's own warnings, a word of the command that names a file of this file
  // set that this run did not write (an earlier run's file of that name may lie there) warns
  // as its full-path mnemonic does, however it is spelt: a path mnemonic or a literal path
  // joined with a bare name or with the codes the name is made of, or a bare name where the
  // command runs.
  TranslationResult TranslateCommand(std::string_view commandLine, std::string_view workingDir,
                                     int maxLength = kMaxLength) const;
  // The argv of a command: its words, each with its mnemonics expanded (no length cut; a
  // command whose translation warns is never run).
  std::vector<std::string> TranslateWords(std::string_view commandLine) const;

  // A file of the current file set that a command may name: its directory, its name, and
  // whether this run wrote it.
  struct RunFile {
    std::string dir, name;
    bool written = false;
  };
  std::vector<RunFile> FilesOfRun() const;

  // File context.
  PostCmdFileContext& Context() { return ctx_; }
  const PostCmdFileContext& Context() const { return ctx_; }
  void ClearContext() { ctx_ = {}; }
  void SetOutPath(std::string_view p) { ctx_.outPath = Cut(p, kCtxPathMax); }
  const std::string& GetOutPath() const { return ctx_.outPath; }
  void SetRawOutPath(std::string_view p) { ctx_.rawOutPath = Cut(p, kCtxPathMax); }
  const std::string& GetRawOutPath() const { return ctx_.rawOutPath; }
  void SetRinexOutPath(std::string_view p) { ctx_.rinexOutPath = Cut(p, kCtxPathMax); }
  const std::string& GetRinexOutPath() const { return ctx_.rinexOutPath; }
  void SetUFileName(std::string_view n) { ctx_.uFileName = Cut(n, kCtxNameMax); }
  void SetBFileName(std::string_view n) { ctx_.bFileName = Cut(n, kCtxNameMax); }
  void SetCFileName(std::string_view n) { ctx_.cFileName = Cut(n, kCtxNameMax); }
  void SetDFileName(std::string_view n) { ctx_.dFileName = Cut(n, kCtxNameMax); }
  void SetEFileName(std::string_view n) { ctx_.eFileName = Cut(n, kCtxNameMax); }
  void SetMFileName(std::string_view n) { ctx_.mFileName = Cut(n, kCtxNameMax); }
  void SetSFileName(std::string_view n) { ctx_.sFileName = Cut(n, kCtxNameMax); }
  void SetAlmFileName(std::string_view n) { ctx_.almFileName = Cut(n, kCtxNameMax); }
  void SetRinexObsName(std::string_view n) { ctx_.rinexObsName = Cut(n, kCtxNameMax); }
  void SetRinexNavName(std::string_view n) { ctx_.rinexNavName = Cut(n, kCtxNameMax); }
  void SetRinexMetName(std::string_view n) { ctx_.rinexMetName = Cut(n, kCtxNameMax); }
  void SetRawFilesMade(int on) {
    ctx_.rawFilesMade = on;
    ctx_.bFileMade = ctx_.cFileMade = ctx_.dFileMade = ctx_.eFileMade = ctx_.sFileMade = ctx_.almFileMade = on ? 1 : 0;
  }
  void SetRinexFilesMade(int on) {
    ctx_.rinexFilesMade = on;
    ctx_.rinexObsMade = ctx_.rinexNavMade = ctx_.rinexMetMade = on ? 1 : 0;
  }
  // After SetRawFilesMade: whether the unpack wrote the almanac file (an earlier run's may
  // lie under its name).
  void SetAlmanacMade(bool on) { ctx_.almFileMade = on ? 1 : 0; }
  // After SetRinexFilesMade: the RINEX files this file's conversion wrote.
  void SetRinexMade(bool obs, bool nav, bool met) {
    ctx_.rinexObsMade = obs ? 1 : 0;
    ctx_.rinexNavMade = nav ? 1 : 0;
    ctx_.rinexMetMade = met ? 1 : 0;
  }
  void SetSessionChar(char c) { ctx_.sessionChar = c; }
  void SetRinexSessionCode(std::string_view s) { ctx_.rinexSessionCode = Cut(s, 11); }
  void SetRinexYear(std::string_view s) { ctx_.rinexYear = Cut(s, 11); }
  void SetRinexDayOfYear(std::string_view s) { ctx_.rinexDayOfYear = Cut(s, 14); }
  void SetStartTime(int week, double seconds) {
    ctx_.startWeek = week;
    ctx_.startSeconds = seconds;
  }
  void SetEndTime(int week, double seconds) {
    ctx_.endWeek = week;
    ctx_.endSeconds = seconds;
  }
  void SetSiteName(std::string_view s) { ctx_.siteName = Cut(s, 7); }

  // List operations on a working copy, and the settings store through the hooks.
  static bool ExportCommands(std::FILE* file, int count, const PostCommandList& list) {
    return ExportPostCommands(file, count, list);
  }
  static int ImportCommands(std::FILE* file, PostCommandList& list) {
    return ImportPostCommands(file, list);
  }

  // Run side.
  // Non-zero: an enabled command has warnings and the run must not start; message gets
  // the reason. With report: the diagnostic lines and the alert.
  int InitCommands(bool report, std::string& message);
  // 1 a step was made (launched, skipped or failed); 0 nothing left.
  int LaunchNextCommand(PostCmdLaunchRec& rec);
  void GetCommandStatus(int& total, int& current, int& valid, std::string& text, int& enabled) const;
  void ResetCommandCount();
  // Logs that the command last launched ended with a failure (a status or a signal).
  void NoteFailedEnd(const plat::ChildProcess& p) const;

  bool WarningsFlag() const { return warnings_ != 0; }
  bool InProgress() const { return inProgress_ != 0; }
  int CountToRun() const { return countToRun_; }
  int NextIndex() const { return nextIndex_; }
  const PreparedCommandRec& Prepared(int i) const { return commands_[static_cast<std::size_t>(i)]; }
  const std::string& LaunchErrorText() const { return launchError_; }
  const PostCmdConfig& Config() const { return config_; }

  static std::string Cut(std::string_view s, std::size_t max) {
    return std::string(s.substr(0, std::min(s.size(), max)));
  }

 private:
  int ConfiguredCount() const;
  PostCommandRec ConfiguredCommand(int i) const;
  void Diag(bool stamp, const std::string& text) const;
  bool DirExists(const std::string& d) const;
  std::string JoinPath(const std::string& dir, const std::string& name) const;
  void AddTimeSet();
  void AddDownloadPaths();
  void AddConvertPaths();

  PostCmdConfig config_;
  PostCmdHooks hooks_;
  int warnings_ = 0;
  int inProgress_ = 0;
  std::array<PreparedCommandRec, kMaxPostCommands> commands_{};
  int countToRun_ = 0;
  int nextIndex_ = 0;
  std::vector<MnemonicRec> table_;
  std::string launchError_;
  PostCmdFileContext ctx_;
};

// Tolvamir's name for it.
using C_PostDnldMgr = C_PostCmdMgr;

// The summary window's run, without the window: started when the window shows, stepped by
// its 100 ms timer, cancelled by its button. Shared by Tolvamir's and Drelk's summary windows.
class C_PostCmdRunner {
 public:
  enum class StartResult { Refused, Running, NoCommands };
  enum State { Idle = 0, Launch = 1, Watch = 2, End = 3 };

  explicit C_PostCmdRunner(C_PostCmdMgr& mgr) : mgr_(mgr) {}

  // The window is shown: InitCommands with report. Refused: warnings (abnormal end set,
  // the end state follows); Running: state 1; NoCommands: nothing configured.
  StartResult Start();
  // One 100 ms tick; true when the run has reached its end (the window closes).
  bool Tick();
  // Cancel: stops launching; a child being waited for runs on (it is reaped when it ends).
  void Cancel();
  // A close request while the run is neither done nor cancelled is refused; the run then
  // ends at the next tick. True when the close may go ahead.
  bool CloseRequest();
  // The program closes during the run: it ends now (a child being waited for runs on), and
  // the close goes ahead.
  void EndWithProgram();
  // The window closes: the manager's run ends and a held child is let go.
  void Closed();
  // The operator closed the window during the run (Escape, its close box).
  bool ClosedEarly() const { return closedEarly_; }

  State state() const { return state_; }
  // Once the run has ended (before Closed): why, for the log, and whether every command
  // did its work. what names the commands ("Post-Download Commands").
  std::string EndReason(const std::string& what) const;
  bool EndedWell() const { return !refused_ && !cancelled && !closedEarly_ && !programClosed_ && failures == 0; }
  bool Started() const { return started_; }
  // Commands of this run that did not do their work: the run refused for warnings, a
  // command that could not be started, a waited-for command that ended with a non-zero
  // status or by a signal. (A command not waited for is not followed.)
  int failures = 0;
  bool cancelled = false;
  bool done = false;
  bool running = false;
  bool abnormalEnd = false;
  const PostCmdLaunchRec& LaunchRec() const { return launch_; }

 private:
  C_PostCmdMgr& mgr_;
  State state_ = Idle;
  PostCmdLaunchRec launch_;
  bool started_ = false;      // shown since the last close
  bool refused_ = false;      // warnings: nothing started
  bool noCommands_ = false;
  bool closedEarly_ = false;  // the window closed (Escape, its close box) during the run
  bool programClosed_ = false;
  int launchFailures_ = 0, failedEnds_ = 0;
};

// The sample file context of the command editors' previews and of the translation check
// before a run: site TEST, a random session letter, an hour starting now (the PC clock
// plus the offset), the file names those make and the directories given.
struct SampleContextOptions {
  double local2GpsSecs = 0.0;
  bool naming10_3 = false;
  long durationS = 900;  // 10.3 naming's file duration, kept within 1..3600
  std::string outPath, rawOutPath, rinexOutPath;
  bool rawFilesMade = false, rinexFilesMade = false;
};
void FillSampleFileContext(C_PostCmdMgr& mgr, const SampleContextOptions& o);
