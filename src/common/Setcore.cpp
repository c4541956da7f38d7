#include "common/Setcore.h"

#include <algorithm>

#include "common/Cfgkeys.h"
#include "common/Diagnost.h"

namespace setcore {
namespace {

KeyState& State(void* v) { return *static_cast<KeyState*>(v); }

}  // namespace

std::string CutText(std::string_view v, std::size_t max) {
  return std::string(v.substr(0, std::min(v.size(), max)));
}

bool ParseAutoRinex(std::string_view v, void* keyState) {
  KeyState& st = State(keyState);
  CommonSettingsRec& s = *st.rec;
  return cfgkeys::ParseAutoRinex(v, {s.autoRinex, s.autoRinex103, s.autoRinexDuration},
                                 st.badFirstWordClearsConvert);
}
void WriteAutoRinex(const char* key, void* keyState, std::string& out) {
  const CommonSettingsRec& s = *State(keyState).rec;
  cfgkeys::WriteAutoRinex(key, s.autoRinex, s.autoRinex103, s.autoRinexDuration, out);
}

bool ParseNumPostCmd(std::string_view v, void* keyState) {
  KeyState& st = State(keyState);
  ConfigScan scan(v);
  int n = 0;
  if (!scan.Int(n) || n < 0 || n > kMaxPostCommands) return false;
  st.rec->numPostDldCmd = n;
  st.postCmdReadCounter = n;
  return true;
}
void WriteNumPostCmd(const char* key, void* keyState, std::string& out) {
  AppendFormat(out, "%s=%d\n", key, State(keyState).rec->numPostDldCmd);
}

bool ParsePostCommand(std::string_view v, void* keyState) {
  KeyState& st = State(keyState);
  const int index = st.rec->numPostDldCmd - st.postCmdReadCounter;
  if (index < 0 || index >= kMaxPostCommands) return false;
  PostCommandRec cmd;
  if (!ParsePostCommandLine(v, cmd)) return false;
  st.rec->postCommands[static_cast<std::size_t>(index)] = cmd;
  --st.postCmdReadCounter;
  return true;
}
void WritePostCommands(const char* key, void* keyState, std::string& out) {
  const CommonSettingsRec& s = *State(keyState).rec;
  const int n = std::clamp(s.numPostDldCmd, 0, kMaxPostCommands);
  for (int i = 0; i < n; ++i)
    AppendKeyLine(out, key, FormatPostCommandLine(s.postCommands[static_cast<std::size_t>(i)]));
}

PostCmdKeyTable PostCmdKeys(KeyState& state) {
  return {{{cfgkeys::ParseBool, "ENABLEPOSTDLDCMD", &state.rec->enablePostDldCmd, cfgkeys::WriteBool},
           {ParseNumPostCmd, "NUM_POST_DLD_CMD", &state, WriteNumPostCmd},
           {ParsePostCommand, "POST_COMMAND", &state, WritePostCommands},
           {}}};
}

std::vector<ConfigKeyRec> MiscKeys(KeyState& state, const MiscOwnKeys& own) {
  using cfgkeys::ParseBool, cfgkeys::ParseText, cfgkeys::WriteBool, cfgkeys::WriteText;
  CommonSettingsRec& s = *state.rec;
  std::vector<ConfigKeyRec> keys;
  const auto add = [&keys](std::initializer_list<ConfigKeyRec> k) { keys.insert(keys.end(), k); };
  const auto addOwn = [&keys](const std::vector<ConfigKeyRec>& k) { keys.insert(keys.end(), k.begin(), k.end()); };
  add({{ParseBool, "JUST_INSTALLED", &s.justInstalled, WriteBool}});
  addOwn(own.afterJustInstalled);
  add({{ParseText<kPathFieldMax>, "OUTPUT_PATH", &s.outputPath, WriteText}});
  addOwn(own.afterOutputPath);
  add({{ParseBool, "DIAG_LOG_FILE", &s.diagLogFile, WriteBool},
       {ParseBool, "LOG_VERBOSE_DIAGS", &s.logVerboseDiags, WriteBool},
       {ParseBool, "DISP_VERBOSE_DIAG", &s.dispVerboseDiag, WriteBool},
       {ParseBool, "PLAY_WARNING_SND", &s.playWarningSnd, WriteBool},
       {ParseText<kSoundFieldMax>, "WARNING_SOUND_FIL", &s.warningSoundFile, WriteText},
       {ParseBool, "PLAY_ALERT_SOUND", &s.playAlertSound, WriteBool},
       {ParseText<kSoundFieldMax>, "ALERT_SOUND_FILE", &s.alertSoundFile, WriteText}});
  addOwn(own.afterSoundFiles);
  add({{ParseBool, "SHOW_BMP", &s.showBmp, WriteBool}});
  addOwn(own.afterShowBmp);
  add({{ParseBool, "STARTTIME_FNAME", &s.startTimeFname, WriteBool},
       {ParseBool, "AUTO_DECOMPRESS", &s.autoDecompress, WriteBool},
       {ParseAutoRinex, "AUTO_RINEX", &state, WriteAutoRinex}});
  addOwn(own.atEnd);
  keys.push_back({});
  return keys;
}

bool LoadSettingsFile(const std::filesystem::path& path, const ConfigSectionRec* sections,
                      KeyState& state, int& lineNo) {
  state.postCmdReadCounter = 0;
  const bool ok = ReadConfigFile(path, sections, lineNo);
  for (const auto& [n, text] : ConfigDamagedLines())
    DiagPrintf(100, kDiagLogOnly, true, "Settings file %s, line %d is damaged and was skipped: %s\n", path.c_str(), n,
               text.c_str());
  return ok;
}

bool SaveSettingsFile(const std::filesystem::path& path, const ConfigSectionRec* sections,
                      const ConfigFileHooks& hooks, std::string* error) {
  std::string why;
  if (WriteConfigFile(path, sections, hooks, &why)) return true;
  DiagPrintf(100, kDiagLogOnly, true, "Cannot write the settings file %s: %s\n", path.c_str(),
             why.c_str());
  if (error) *error = why;
  return false;
}

bool WriteFreshSettingsFile(const std::filesystem::path& path, const ConfigSectionRec* sections,
                            const ConfigFileHooks& hooks, std::string* error) {
  FreeConfigLines();
  return SaveSettingsFile(path, sections, hooks, error);
}

void UseForDiagnostics(const CommonSettingsRec& rec) {
  const CommonSettingsRec* r = &rec;
  SetDiagVerboseFlags([r] { return r->logVerboseDiags != 0; },
                      [r] { return r->dispVerboseDiag != 0; });
}

void GetAutoRinex(const CommonSettingsRec& rec, std::int32_t* convert, std::int32_t* naming103,
                  long* durationSeconds) {
  if (convert) *convert = rec.autoRinex;
  if (naming103) *naming103 = rec.autoRinex103;
  if (durationSeconds) *durationSeconds = rec.autoRinexDuration;
}
void SetAutoRinex(CommonSettingsRec& rec, std::int32_t convert, std::int32_t naming103,
                  long durationSeconds) {
  rec.autoRinex = convert;
  rec.autoRinex103 = naming103;
  rec.autoRinexDuration = durationSeconds;
}

void SetNumPostDldCmd(CommonSettingsRec& rec, std::int32_t n) {
  rec.numPostDldCmd = std::clamp(n, 0, kMaxPostCommands);
}

PostCommandRec GetPostCommand(const CommonSettingsRec& rec, int index) {
  if (index < 0 || index >= kMaxPostCommands) return {};
  return rec.postCommands[static_cast<std::size_t>(index)];
}
void SetPostCommand(CommonSettingsRec& rec, int index, const PostCommandRec& cmd) {
  if (index < 0 || index >= kMaxPostCommands) return;
  PostCommandRec c = cmd;
  c.commandLine = CutText(c.commandLine, kPostCmdTextMax);
  c.workingDir = CutText(c.workingDir, kPostCmdTextMax);
  rec.postCommands[static_cast<std::size_t>(index)] = c;
}

}  // namespace setcore
