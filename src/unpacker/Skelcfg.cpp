#include "unpacker/Skelcfg.h"

#include <cctype>

namespace unpk {

namespace {

bool ParsePlacement(std::string_view v, void* var) {
  ConfigScan scan(v);
  return ScanWindowPlacement(scan, *static_cast<WindowPlacementRec*>(var));
}
void WritePlacement(const char* key, void* var, std::string& out) {
  AppendKeyLine(out, key, FormatWindowPlacement(*static_cast<WindowPlacementRec*>(var)));
}
bool ParseText(std::string_view v, void* var) {
  return ParseTextValue(v, *static_cast<std::string*>(var), kMaxPathField);
}
void WriteText(const char* key, void* var, std::string& out) {
  AppendKeyLine(out, key, *static_cast<std::string*>(var));
}
bool ParseFlag(std::string_view v, void* var) { return ParseYesNo(v, *static_cast<std::int32_t*>(var)); }
void WriteFlag(const char* key, void* var, std::string& out) {
  AppendKeyLine(out, key, YesNoText(*static_cast<std::int32_t*>(var)));
}

}  // namespace

void SkeldornSettings::SetDefaults(const std::string& programDir) {
  mainWin = WindowPlacementRec{0, -1, -1, -1, -1};
  outputPath.clear();
  lastWorkDir = programDir;
  startTimeFname = 0;
  showBmp = 1;
}

const ConfigSectionRec* SkeldornSettings::Sections() {
  windows_[0] = {ParsePlacement, "MAINWIN", &mainWin, WritePlacement};
  windows_[1] = {};
  misc_[0] = {ParseText, "OUTPUT_PATH", &outputPath, WriteText};
  misc_[1] = {ParseText, "LAST_WORK_DIR", &lastWorkDir, WriteText};
  misc_[2] = {ParseFlag, "STARTTIME_FNAME", &startTimeFname, WriteFlag};
  misc_[3] = {ParseFlag, "SHOW_BMP", &showBmp, WriteFlag};
  misc_[4] = {};
  sections_[0] = {"WINDOWS", windows_};
  sections_[1] = {"MISC", misc_};
  sections_[2] = {};
  return sections_;
}

int LoadSettings(SkeldornSettings& s, const std::filesystem::path& ini) {
  int line = 0;
  if (ReadConfigFile(ini, s.Sections(), line)) return 0;
  return line < 0 ? -1 : (line == 0 ? 1 : line);
}

bool SaveSettings(SkeldornSettings& s, const std::filesystem::path& ini, const std::string& exeName,
                  std::string* error) {
  const std::string header = "# This file contains configuration information for " + exeName + "\n\n";
  ConfigFileHooks hooks;
  hooks.header = header;
  return WriteConfigFile(ini, s.Sections(), hooks, error);
}

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& cl) {
  cl = CommandLine{};
  const char* kIllegal = "   Illegal command-line options.\n\n";
  auto fail = [&](const char* text) {
    cl.error = text;
    return false;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool option = false;
    bool consumedNext = false;
    for (char raw : a) {
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
      if (c == '-') {
        option = true;
        continue;
      }
      if (c == 'M') {
        if (option) cl.minimise = true;
        continue;
      }
      if (c != 'C' && c != 'N' && c != 'P') return fail(kIllegal);
      // Each of these takes the next argument; a second one in the same word would
      // take the same argument twice.
      if (!option || consumedNext || i + 1 >= args.size()) return fail(kIllegal);
      const std::string& value = args[i + 1];
      if (value.size() > kMaxPathField) return fail(kIllegal);
      if (c == 'C') {
        cl.uFile = value;
        cl.job = true;
      } else if (c == 'N') {
        if (!cl.job) return fail("   The -N option cannot be used without -C option.\n\n");
        cl.templ = value;
        cl.templateGiven = true;
      } else {
        if (!cl.job) return fail("   The -P option cannot be used without -C option.\n\n");
        cl.outPath = value;
        cl.pathGiven = true;
      }
      consumedNext = true;
    }
    if (consumedNext) ++i;
  }
  return true;
}

}  // namespace unpk
