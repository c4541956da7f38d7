#pragma once
// The settings core of the programs whose records share most of their keys (Tolvamir and
// Drelk): the shared part of the record, the key forms that need more than one variable
// (AUTO_RINEX, the post-command list with its read counter), the binding of a program's
// key table to its INI file, and one accessor pair per shared key.
//
// Each program keeps its own record (derived from CommonSettingsRec), its own key table
// and its own accessors in its own namespace, so that two programs' cores can be linked
// into one binary: SETCORE_DECLARE_ACCESSORS() declares the shared accessors in the
// program's header, SETCORE_DEFINE_ACCESSORS() defines them over the record named by
// SETCORE_RECORD in its source. GUI thread only.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/Cfgfile.h"

namespace setcore {

inline constexpr std::size_t kPathFieldMax = 519;   // OUTPUT_PATH and the other long paths
inline constexpr std::size_t kSoundFieldMax = 259;  // sound files, FIRMWARE_PATH

struct CommonSettingsRec {
  std::int32_t justInstalled = 1;
  std::string outputPath;
  std::int32_t diagLogFile = 1;
  std::int32_t logVerboseDiags = 1;
  std::int32_t dispVerboseDiag = 1;
  std::int32_t playWarningSnd = 0;
  std::string warningSoundFile;
  std::int32_t playAlertSound = 0;
  std::string alertSoundFile;
  std::int32_t showBmp = 1;
  std::int32_t startTimeFname = 1;
  std::int32_t autoDecompress = 1;
  std::int32_t autoRinex = 1;
  std::int32_t autoRinex103 = 0;
  long autoRinexDuration = 900;
  WindowPlacementRec mainWin, diagWin;
  std::int32_t enablePostDldCmd = 0;
  std::array<PostCommandRec, kMaxPostCommands> postCommands{};
  std::int32_t numPostDldCmd = 0;
  bool operator==(const CommonSettingsRec&) const = default;
};

// What the shared key functions read and write: the program's record and the reading
// state. It is the variable of the AUTO_RINEX, NUM_POST_DLD_CMD and POST_COMMAND keys.
struct KeyState {
  CommonSettingsRec* rec = nullptr;
  // Tolvamir turns the convert flag off when AUTO_RINEX's first word is bad; Drelk keeps it.
  bool badFirstWordClearsConvert = false;
  // POST_COMMAND lines still expected after NUM_POST_DLD_CMD.
  int postCmdReadCounter = 0;
};

std::string CutText(std::string_view v, std::size_t max);

// Key functions whose variable is a KeyState.
bool ParseAutoRinex(std::string_view v, void* keyState);
void WriteAutoRinex(const char* key, void* keyState, std::string& out);
// Sets the count and the number of command lines to come.
bool ParseNumPostCmd(std::string_view v, void* keyState);
void WriteNumPostCmd(const char* key, void* keyState, std::string& out);
// Each line fills the next entry after NUM_POST_DLD_CMD, also beyond the count.
bool ParsePostCommand(std::string_view v, void* keyState);
void WritePostCommands(const char* key, void* keyState, std::string& out);

// The [POSTDLDCMD] keys over the state's record, the same for every program that has them.
struct PostCmdKeyTable {
  ConfigKeyRec keys[4];
};
PostCmdKeyTable PostCmdKeys(KeyState& state);

// The [MISC] keys the programs share, in the one order both write them, with each
// program's own keys at their places. Each list holds whole key records, no end mark.
struct MiscOwnKeys {
  std::vector<ConfigKeyRec> afterJustInstalled{};  // Tolvamir: LAST_RXR_TYPE
  std::vector<ConfigKeyRec> afterOutputPath{};  // SCRIPT_UPLD_PATH, SCRATCH_DIR
  std::vector<ConfigKeyRec> afterSoundFiles{};  // Tolvamir: FIRMWARE_PATH ... UNUSED_MEM_WARN
  std::vector<ConfigKeyRec> afterShowBmp{};  // Tolvamir: AUTO_DTCT_RCVR, SHOW_STWIN_ONSTRT
  std::vector<ConfigKeyRec> atEnd{};  // LOCAL2GPSSECS, SEARCH_DELAY
};
// The section's key table over the state's record, ending with the empty record.
std::vector<ConfigKeyRec> MiscKeys(KeyState& state, const MiscOwnKeys& own);

// The program's INI file. lineNo / error: -1 when the file cannot be opened, else the
// erroneous line.
bool LoadSettingsFile(const std::filesystem::path& path, const ConfigSectionRec* sections,
                      KeyState& state, int& lineNo);
// Rewrites the file keeping its remembered layout. A failure is written to the daily log,
// returned with *error, and leaves the old file.
bool SaveSettingsFile(const std::filesystem::path& path, const ConfigSectionRec* sections,
                      const ConfigFileHooks& hooks, std::string* error);
// Forgets the layout and writes a fresh file (header and all sections).
bool WriteFreshSettingsFile(const std::filesystem::path& path, const ConfigSectionRec* sections,
                            const ConfigFileHooks& hooks, std::string* error);
// Makes DiagPrintf read LOG_VERBOSE_DIAGS and DISP_VERBOSE_DIAG from the record.
void UseForDiagnostics(const CommonSettingsRec& rec);

// Accessors that are more than a field copy.
void GetAutoRinex(const CommonSettingsRec& rec, std::int32_t* convert, std::int32_t* naming103,
                  long* durationSeconds);
void SetAutoRinex(CommonSettingsRec& rec, std::int32_t convert, std::int32_t naming103,
                  long durationSeconds);
// Stores at most 100.
void SetNumPostDldCmd(CommonSettingsRec& rec, std::int32_t n);
// Index 0..99; others give an empty record / store nothing. Texts are cut at their size.
PostCommandRec GetPostCommand(const CommonSettingsRec& rec, int index);
void SetPostCommand(CommonSettingsRec& rec, int index, const PostCommandRec& cmd);

}  // namespace setcore

// The shared accessors: X(getter-setter name part, field, kind[, text size]).
#define SETCORE_ACCESSOR_LIST(FLAG, TEXT, PLACEMENT)              \
  FLAG(JustInstalled, justInstalled)                              \
  FLAG(DiagLogFile, diagLogFile)                                  \
  FLAG(LogVerboseDiags, logVerboseDiags)                          \
  FLAG(DispVerboseDiag, dispVerboseDiag)                          \
  FLAG(PlayWarningSnd, playWarningSnd)                            \
  FLAG(PlayAlertSound, playAlertSound)                            \
  FLAG(ShowBmp, showBmp)                                          \
  FLAG(StartTimeFname, startTimeFname)                            \
  FLAG(AutoDecompress, autoDecompress)                            \
  TEXT(OutputPath, outputPath, ::setcore::kPathFieldMax)          \
  TEXT(WarningSoundFile, warningSoundFile, ::setcore::kSoundFieldMax) \
  TEXT(AlertSoundFile, alertSoundFile, ::setcore::kSoundFieldMax) \
  PLACEMENT(MainWin, mainWin)                                     \
  PLACEMENT(DiagWin, diagWin)

#define SETCORE_DECLARE_FLAG_(Name, field) \
  std::int32_t Get##Name();                \
  void Set##Name(std::int32_t v);
#define SETCORE_DECLARE_TEXT_(Name, field, max) \
  std::string Get##Name();                      \
  void Set##Name(std::string_view v);
#define SETCORE_DECLARE_PLACEMENT_(Name, field) \
  WindowPlacementRec Get##Name##Placement();    \
  void Set##Name##Placement(const WindowPlacementRec& p);

#define SETCORE_DECLARE_ACCESSORS()                                                            \
  SETCORE_ACCESSOR_LIST(SETCORE_DECLARE_FLAG_, SETCORE_DECLARE_TEXT_, SETCORE_DECLARE_PLACEMENT_) \
  void GetAutoRinex(std::int32_t* convert, std::int32_t* naming103, long* durationSeconds);    \
  void SetAutoRinex(std::int32_t convert, std::int32_t naming103, long durationSeconds);       \
  std::int32_t GetNumPostDldCmd();                                                             \
  void SetNumPostDldCmd(std::int32_t n); /* at most 100 */                                     \
  PostCommandRec GetPostCommand(int index);                                                    \
  void SetPostCommand(int index, const PostCommandRec& cmd);

#define SETCORE_DEFINE_FLAG_(Name, field)                    \
  std::int32_t Get##Name() { return SETCORE_RECORD.field; } \
  void Set##Name(std::int32_t v) { SETCORE_RECORD.field = v; }
#define SETCORE_DEFINE_TEXT_(Name, field, max)               \
  std::string Get##Name() { return SETCORE_RECORD.field; }  \
  void Set##Name(std::string_view v) { SETCORE_RECORD.field = ::setcore::CutText(v, max); }
#define SETCORE_DEFINE_PLACEMENT_(Name, field)                               \
  WindowPlacementRec Get##Name##Placement() { return SETCORE_RECORD.field; } \
  void Set##Name##Placement(const WindowPlacementRec& p) { SETCORE_RECORD.field = p; }

#define SETCORE_DEFINE_ACCESSORS()                                                          \
  SETCORE_ACCESSOR_LIST(SETCORE_DEFINE_FLAG_, SETCORE_DEFINE_TEXT_, SETCORE_DEFINE_PLACEMENT_) \
  void GetAutoRinex(std::int32_t* convert, std::int32_t* naming103, long* durationSeconds) { \
    ::setcore::GetAutoRinex(SETCORE_RECORD, convert, naming103, durationSeconds);           \
  }                                                                                         \
  void SetAutoRinex(std::int32_t convert, std::int32_t naming103, long durationSeconds) {   \
    ::setcore::SetAutoRinex(SETCORE_RECORD, convert, naming103, durationSeconds);           \
  }                                                                                         \
  std::int32_t GetNumPostDldCmd() { return SETCORE_RECORD.numPostDldCmd; }                 \
  void SetNumPostDldCmd(std::int32_t n) { ::setcore::SetNumPostDldCmd(SETCORE_RECORD, n); } \
  PostCommandRec GetPostCommand(int index) { return ::setcore::GetPostCommand(SETCORE_RECORD, index); } \
  void SetPostCommand(int index, const PostCommandRec& cmd) {                               \
    ::setcore::SetPostCommand(SETCORE_RECORD, index, cmd);                                  \
  }
