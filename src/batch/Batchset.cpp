#include "batch/Batchset.h"

#include <algorithm>

#include "common/Cfgkeys.h"
#include "common/Diagnost.h"

namespace drelk {
namespace {

BatchSettingsRec g_settings;

// Reading: the directory entries and commands still to come after their count.
int g_dirReadCounter = 0;
int g_cmdReadCounter = 0;
// Writing: the directory entry being written.
int g_dirWriteIndex = 0;

std::string Cut(std::string_view v, std::size_t max) {
  return std::string(v.substr(0, std::min(v.size(), max)));
}

using cfgkeys::ParseBool;
using cfgkeys::ParsePlacement;
using cfgkeys::ParseText;
using cfgkeys::WriteBool;
using cfgkeys::WritePlacement;
using cfgkeys::WriteText;

// A bad first word leaves the convert flag as it was.
bool ParseAutoRinex(std::string_view v, void*) {
  BatchSettingsRec& s = g_settings;
  return cfgkeys::ParseAutoRinex(v, {s.autoRinex, s.autoRinex103, s.autoRinexDuration}, false);
}
void WriteAutoRinex(const char* key, void*, std::string& out) {
  const BatchSettingsRec& s = g_settings;
  cfgkeys::WriteAutoRinex(key, s.autoRinex, s.autoRinex103, s.autoRinexDuration, out);
}

bool ParseSearchDelay(std::string_view v, void*) {
  ConfigScan scan(v);
  int n = 0;
  if (!scan.Int(n)) return false;
  g_settings.searchDelay = std::max(n, 1);
  return true;
}
void WriteSearchDelay(const char* key, void*, std::string& out) {
  AppendFormat(out, "%s=%d\n", key, std::max(g_settings.searchDelay, 1));
}

bool ParseNumDir(std::string_view v, void*) {
  ConfigScan scan(v);
  int n = 0;
  if (!scan.Int(n) || n < 0 || n > kMaxDirEntries) return false;
  g_settings.numDir = n;
  g_dirReadCounter = n;
  return true;
}
void WriteNumDir(const char* key, void*, std::string& out) {
  if (g_dirWriteIndex == 0) AppendFormat(out, "%s=%d\n", key, g_settings.numDir);
}

// Each key of a group fills entry NUM_DIR - read counter; PROCUFILESDIRS closes it.
template <std::string UFileDirEntryRec::*Field, bool Closes>
bool ParseDirKey(std::string_view v, void*) {
  const int index = g_settings.numDir - g_dirReadCounter;
  if (index < 0 || index >= kMaxDirEntries || HasLineBreak(v)) return false;
  g_settings.dirs[static_cast<std::size_t>(index)].*Field = Cut(v, kDirFieldMax);
  if (Closes) --g_dirReadCounter;
  return true;
}
template <std::string UFileDirEntryRec::*Field, bool Closes>
void WriteDirKey(const char* key, void*, std::string& out) {
  if (g_dirWriteIndex < g_settings.numDir && g_dirWriteIndex < kMaxDirEntries)
    AppendKeyLine(out, key, g_settings.dirs[static_cast<std::size_t>(g_dirWriteIndex)].*Field);
  if (Closes) ++g_dirWriteIndex;
}

bool ParseNumPostCmd(std::string_view v, void*) {
  ConfigScan scan(v);
  int n = 0;
  if (!scan.Int(n) || n < 0 || n > kMaxPostCommands) return false;
  g_settings.numPostDldCmd = n;
  g_cmdReadCounter = n;
  return true;
}
void WriteInt(const char* key, void* var, std::string& out) {
  AppendFormat(out, "%s=%d\n", key, *static_cast<std::int32_t*>(var));
}

bool ParsePostCommand(std::string_view v, void*) {
  const int index = g_settings.numPostDldCmd - g_cmdReadCounter;
  if (index < 0 || index >= kMaxPostCommands) return false;
  PostCommandRec cmd;
  if (!ParsePostCommandLine(v, cmd)) return false;
  g_settings.postCommands[static_cast<std::size_t>(index)] = cmd;
  --g_cmdReadCounter;
  return true;
}
void WritePostCommands(const char* key, void*, std::string& out) {
  const int n = std::clamp(g_settings.numPostDldCmd, 0, kMaxPostCommands);
  for (int i = 0; i < n; ++i)
    AppendKeyLine(out, key,
                  FormatPostCommandLine(g_settings.postCommands[static_cast<std::size_t>(i)]));
}

BatchSettingsRec& S() { return g_settings; }

const ConfigKeyRec kWindowsKeys[] = {
    {ParsePlacement, "MAINWIN", &S().mainWin, WritePlacement},
    {ParsePlacement, "DIAGWIN", &S().diagWin, WritePlacement},
    {},
};

const ConfigKeyRec kMiscKeys[] = {
    {ParseBool, "JUST_INSTALLED", &S().justInstalled, WriteBool},
    {ParseText<kPathFieldMax>, "OUTPUT_PATH", &S().outputPath, WriteText},
    {ParseText<kPathFieldMax>, "SCRATCH_DIR", &S().scratchDir, WriteText},
    {ParseBool, "DIAG_LOG_FILE", &S().diagLogFile, WriteBool},
    {ParseBool, "LOG_VERBOSE_DIAGS", &S().logVerboseDiags, WriteBool},
    {ParseBool, "DISP_VERBOSE_DIAG", &S().dispVerboseDiag, WriteBool},
    {ParseBool, "PLAY_WARNING_SND", &S().playWarningSnd, WriteBool},
    {ParseText<kSoundFieldMax>, "WARNING_SOUND_FIL", &S().warningSoundFile, WriteText},
    {ParseBool, "PLAY_ALERT_SOUND", &S().playAlertSound, WriteBool},
    {ParseText<kSoundFieldMax>, "ALERT_SOUND_FILE", &S().alertSoundFile, WriteText},
    {ParseBool, "SHOW_BMP", &S().showBmp, WriteBool},
    {ParseBool, "STARTTIME_FNAME", &S().startTimeFname, WriteBool},
    {ParseBool, "AUTO_DECOMPRESS", &S().autoDecompress, WriteBool},
    {ParseAutoRinex, "AUTO_RINEX", nullptr, WriteAutoRinex},
    {ParseSearchDelay, "SEARCH_DELAY", nullptr, WriteSearchDelay},
    {},
};

const ConfigKeyRec kDirKeys[] = {
    {ParseNumDir, "NUM_DIR", nullptr, WriteNumDir},
    {ParseDirKey<&UFileDirEntryRec::uFileDir, false>, "UFILEDIRS", nullptr,
     WriteDirKey<&UFileDirEntryRec::uFileDir, false>},
    {ParseDirKey<&UFileDirEntryRec::rinexDir, false>, "RINEXDIRS", nullptr,
     WriteDirKey<&UFileDirEntryRec::rinexDir, false>},
    {ParseDirKey<&UFileDirEntryRec::besDir, false>, "BESDIRS", nullptr,
     WriteDirKey<&UFileDirEntryRec::besDir, false>},
    {ParseDirKey<&UFileDirEntryRec::procUFileDir, true>, "PROCUFILESDIRS", nullptr,
     WriteDirKey<&UFileDirEntryRec::procUFileDir, true>},
    {},
};

const ConfigKeyRec kPostCmdKeys[] = {
    {ParseBool, "ENABLEPOSTDLDCMD", &S().enablePostDldCmd, WriteBool},
    {ParseNumPostCmd, "NUM_POST_DLD_CMD", &S().numPostDldCmd, WriteInt},
    {ParsePostCommand, "POST_COMMAND", nullptr, WritePostCommands},
    {},
};

const ConfigSectionRec kSections[] = {
    {"WINDOWS", kWindowsKeys},
    {"MISC", kMiscKeys},
    {"DIR", kDirKeys},
    {"POSTDLDCMD", kPostCmdKeys},
    {},
};

const ConfigFileHooks kHooks{"# This file contains configuration information for DRELK.EXE\n\n",
                             IsRepeatedSection, AllRepeatsWritten, 0644};

}  // namespace

bool IsRepeatedSection(const ConfigKeyRec* keys) { return keys == kDirKeys; }
bool AllRepeatsWritten() { return g_dirWriteIndex >= std::clamp(g_settings.numDir, 0, kMaxDirEntries); }

void ResetBatchSettings() {
  g_settings = BatchSettingsRec{};
  g_dirReadCounter = g_cmdReadCounter = g_dirWriteIndex = 0;
}

BatchSettingsRec& BatchSettings() { return g_settings; }
const ConfigSectionRec* BatchSectionTable() { return kSections; }
const ConfigFileHooks& BatchFileHooks() { return kHooks; }

bool LoadBatchSettings(const std::filesystem::path& iniPath, int& error) {
  g_dirReadCounter = g_cmdReadCounter = 0;
  int line = 0;
  if (ReadConfigFile(iniPath, kSections, line)) {
    error = 0;
    return true;
  }
  error = line;
  return false;
}

std::string FormatBatchSettings() {
  g_dirWriteIndex = 0;
  std::string text = FormatConfigFile(kSections, kHooks);
  g_dirWriteIndex = 0;
  return text;
}

bool SaveBatchSettings(const std::filesystem::path& iniPath, std::string* error) {
  g_dirWriteIndex = 0;
  std::string why;
  const bool ok = WriteConfigFile(iniPath, kSections, kHooks, &why);
  g_dirWriteIndex = 0;
  if (ok) return true;
  DiagText(100, kDiagLogOnly, "Cannot write the settings file " + iniPath.string() + ": " + why + "\n");
  if (error) *error = why;
  return false;
}

bool RewriteBatchSettings(const std::filesystem::path& iniPath, std::string* error) {
  FreeConfigLines();
  return SaveBatchSettings(iniPath, error);
}

void ReleaseBatchSettings() { FreeConfigLines(); }

void UseBatchSettingsForDiagnostics() {
  SetDiagVerboseFlags([] { return g_settings.logVerboseDiags != 0; },
                      [] { return g_settings.dispVerboseDiag != 0; });
}

// ---- Accessors ----

#define DRELK_FLAG_ACCESSORS(Name, field)                 \
  std::int32_t Get##Name() { return g_settings.field; }   \
  void Set##Name(std::int32_t v) { g_settings.field = v; }
DRELK_FLAG_ACCESSORS(JustInstalled, justInstalled)
DRELK_FLAG_ACCESSORS(DiagLogFile, diagLogFile)
DRELK_FLAG_ACCESSORS(LogVerboseDiags, logVerboseDiags)
DRELK_FLAG_ACCESSORS(DispVerboseDiag, dispVerboseDiag)
DRELK_FLAG_ACCESSORS(PlayWarningSnd, playWarningSnd)
DRELK_FLAG_ACCESSORS(PlayAlertSound, playAlertSound)
DRELK_FLAG_ACCESSORS(ShowBmp, showBmp)
DRELK_FLAG_ACCESSORS(AutoDecompress, autoDecompress)
DRELK_FLAG_ACCESSORS(EnablePostCnvtCmd, enablePostDldCmd)
DRELK_FLAG_ACCESSORS(SearchDelay, searchDelay)
#undef DRELK_FLAG_ACCESSORS

#define DRELK_TEXT_ACCESSORS(Name, field, max)                  \
  std::string Get##Name() { return g_settings.field; }          \
  void Set##Name(std::string_view v) { g_settings.field = Cut(v, max); }
DRELK_TEXT_ACCESSORS(OutputPath, outputPath, kPathFieldMax)
DRELK_TEXT_ACCESSORS(ScratchDir, scratchDir, kPathFieldMax)
DRELK_TEXT_ACCESSORS(WarningSoundFile, warningSoundFile, kSoundFieldMax)
DRELK_TEXT_ACCESSORS(AlertSoundFile, alertSoundFile, kSoundFieldMax)
#undef DRELK_TEXT_ACCESSORS

WindowPlacementRec GetMainWinPlacement() { return g_settings.mainWin; }
void SetMainWinPlacement(const WindowPlacementRec& p) { g_settings.mainWin = p; }
WindowPlacementRec GetDiagWinPlacement() { return g_settings.diagWin; }
void SetDiagWinPlacement(const WindowPlacementRec& p) { g_settings.diagWin = p; }

void GetAutoRinex(std::int32_t* convert, std::int32_t* naming103, long* durationSeconds) {
  if (convert) *convert = g_settings.autoRinex;
  if (naming103) *naming103 = g_settings.autoRinex103;
  if (durationSeconds) *durationSeconds = g_settings.autoRinexDuration;
}
void SetAutoRinex(std::int32_t convert, std::int32_t naming103, long durationSeconds) {
  g_settings.autoRinex = convert;
  g_settings.autoRinex103 = naming103;
  g_settings.autoRinexDuration = durationSeconds;
}

std::int32_t GetNumPostDldCmd() { return g_settings.numPostDldCmd; }
void SetNumPostDldCmd(std::int32_t n) { g_settings.numPostDldCmd = std::clamp(n, 0, kMaxPostCommands); }
PostCommandRec GetPostCommand(int index) {
  if (index < 0 || index >= kMaxPostCommands) return {};
  return g_settings.postCommands[static_cast<std::size_t>(index)];
}
void SetPostCommand(int index, const PostCommandRec& cmd) {
  if (index < 0 || index >= kMaxPostCommands) return;
  PostCommandRec c = cmd;
  c.commandLine = Cut(c.commandLine, kPostCmdTextMax);
  c.workingDir = Cut(c.workingDir, kPostCmdTextMax);
  g_settings.postCommands[static_cast<std::size_t>(index)] = c;
}

}  // namespace drelk
