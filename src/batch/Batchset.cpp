#include "batch/Batchset.h"

#include <algorithm>
#include <vector>

#include "common/Cfgkeys.h"
#include "common/Diagnost.h"

namespace drelk {
namespace {

BatchSettingsRec g_settings;
setcore::KeyState g_keys{&g_settings, false};

// Reading: the directory entries still to come after their count, and how many entries
// were read whole (a damaged count must not lose those after it).
int g_dirReadCounter = 0;
int g_dirsRead = 0;
// The keys of the open group read so far (one bit each): a key met twice means that the
// line that closes the group was damaged, and the next group has begun.
unsigned g_groupSeen = 0;
// Writing: the directory entry being written.
int g_dirWriteIndex = 0;

using setcore::CutText;

using cfgkeys::ParsePlacement;
using cfgkeys::ParseText;
using cfgkeys::WritePlacement;
using cfgkeys::WriteText;


// SEARCH_DELAY and CUT_END_WAIT: minutes, a value below 1 read and written as 1.
template <std::int32_t BatchSettingsRec::*Field>
bool ParseMinutes(std::string_view v, void*) {
  ConfigScan scan(v);
  int n = 0;
  if (!scan.Int(n)) return false;
  g_settings.*Field = std::max(n, 1);
  return true;
}
template <std::int32_t BatchSettingsRec::*Field>
void WriteMinutes(const char* key, void*, std::string& out) {
  AppendFormat(out, "%s=%d\n", key, std::max(g_settings.*Field, 1));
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

void CloseDirGroup(int index) {
  --g_dirReadCounter;
  g_dirsRead = std::max(g_dirsRead, index + 1);
  g_groupSeen = 0;
}

// Each key of a group fills entry NUM_DIR - read counter; PROCUFILESDIRS closes it. A group
// whose closing line was damaged keeps what it read: the next group's first repeated key
// closes it.
template <std::string UFileDirEntryRec::*Field, bool Closes, unsigned Bit>
bool ParseDirKey(std::string_view v, void*) {
  int index = g_settings.numDir - g_dirReadCounter;
  if (index >= 0 && index < kMaxDirEntries && (g_groupSeen & Bit)) CloseDirGroup(index++);
  if (index < 0 || index >= kMaxDirEntries || HasLineBreak(v)) return false;
  g_settings.dirs[static_cast<std::size_t>(index)].*Field = CutText(v, kDirFieldMax);
  g_groupSeen |= Bit;
  if (Closes) CloseDirGroup(index);
  return true;
}
template <std::string UFileDirEntryRec::*Field, bool Closes, unsigned>
void WriteDirKey(const char* key, void*, std::string& out) {
  if (g_dirWriteIndex < g_settings.numDir && g_dirWriteIndex < kMaxDirEntries)
    AppendKeyLine(out, key, g_settings.dirs[static_cast<std::size_t>(g_dirWriteIndex)].*Field);
  if (Closes) ++g_dirWriteIndex;
}


BatchSettingsRec& S() { return g_settings; }

const ConfigKeyRec kWindowsKeys[] = {
    {ParsePlacement, "MAINWIN", &S().mainWin, WritePlacement},
    {ParsePlacement, "DIAGWIN", &S().diagWin, WritePlacement},
    {},
};

const std::vector<ConfigKeyRec> kMiscKeys = setcore::MiscKeys(
    g_keys, {.afterOutputPath = {{ParseText<kPathFieldMax>, "SCRATCH_DIR", &S().scratchDir, WriteText}},
             .atEnd = {{ParseMinutes<&BatchSettingsRec::searchDelay>, "SEARCH_DELAY", nullptr,
                        WriteMinutes<&BatchSettingsRec::searchDelay>},
                       {ParseMinutes<&BatchSettingsRec::cutEndWait>, "CUT_END_WAIT", nullptr,
                        WriteMinutes<&BatchSettingsRec::cutEndWait>}}});

const ConfigKeyRec kDirKeys[] = {
    {ParseNumDir, "NUM_DIR", nullptr, WriteNumDir},
    {ParseDirKey<&UFileDirEntryRec::uFileDir, false, 1>, "UFILEDIRS", nullptr,
     WriteDirKey<&UFileDirEntryRec::uFileDir, false, 1>},
    {ParseDirKey<&UFileDirEntryRec::rinexDir, false, 2>, "RINEXDIRS", nullptr,
     WriteDirKey<&UFileDirEntryRec::rinexDir, false, 2>},
    {ParseDirKey<&UFileDirEntryRec::besDir, false, 4>, "BESDIRS", nullptr,
     WriteDirKey<&UFileDirEntryRec::besDir, false, 4>},
    {ParseDirKey<&UFileDirEntryRec::procUFileDir, true, 8>, "PROCUFILESDIRS", nullptr,
     WriteDirKey<&UFileDirEntryRec::procUFileDir, true, 8>},
    {},
};

const setcore::PostCmdKeyTable kPostCmdKeys = setcore::PostCmdKeys(g_keys);

const ConfigSectionRec kSections[] = {{"WINDOWS", kWindowsKeys}, {"MISC", kMiscKeys.data()},
                                      {"DIR", kDirKeys},         {"POSTDLDCMD", kPostCmdKeys.keys},
                                      {}};

// The file's first line and the repeated DIR group.
const ConfigFileHooks kHooks{"# This file contains configuration information for DRELK.EXE\n\n",
                             IsRepeatedSection, AllRepeatsWritten, 0644};

}  // namespace

bool IsRepeatedSection(const ConfigKeyRec* keys) { return keys == kDirKeys; }
bool AllRepeatsWritten() { return g_dirWriteIndex >= std::clamp(g_settings.numDir, 0, kMaxDirEntries); }

void ResetBatchSettings() {
  g_settings = BatchSettingsRec{};
  g_dirReadCounter = g_dirWriteIndex = g_keys.postCmdReadCounter = 0;
  g_groupSeen = 0;
}

BatchSettingsRec& BatchSettings() { return g_settings; }

bool LoadBatchSettings(const std::filesystem::path& iniPath, int& error) {
  g_dirReadCounter = g_dirsRead = 0;
  g_groupSeen = 0;
  int line = 0;
  if (setcore::LoadSettingsFile(iniPath, kSections, g_keys, line)) {
    error = 0;
    return true;
  }
  // A damaged NUM_DIR line: the entries that follow it are kept all the same.
  if (line > 0 && g_dirsRead > g_settings.numDir) g_settings.numDir = std::min(g_dirsRead, kMaxDirEntries);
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
  const bool ok = setcore::SaveSettingsFile(iniPath, kSections, kHooks, error);
  g_dirWriteIndex = 0;
  return ok;
}

bool RewriteBatchSettings(const std::filesystem::path& iniPath, std::string* error) {
  FreeConfigLines();
  return SaveBatchSettings(iniPath, error);
}

void ReleaseBatchSettings() { FreeConfigLines(); }
void UseBatchSettingsForDiagnostics() { setcore::UseForDiagnostics(g_settings); }

// ---- Accessors ----

#define SETCORE_RECORD g_settings
SETCORE_DEFINE_ACCESSORS()
DRELK_OWN_ACCESSORS(SETCORE_DEFINE_FLAG_, SETCORE_DEFINE_TEXT_)
#undef SETCORE_RECORD

}  // namespace drelk
