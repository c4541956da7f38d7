#pragma once
// Skeldorn's settings (Skeldorn.INI beside the program) and its command line.
#include <filesystem>
#include <string>
#include <vector>

#include "common/Cfgfile.h"

namespace unpk {

struct SkeldornSettings {
  WindowPlacementRec mainWin{0, -1, -1, -1, -1};
  std::string outputPath;
  std::string lastWorkDir;  // the program's directory stands for "C:\"
  std::int32_t startTimeFname = 0;
  std::int32_t showBmp = 1;

  void SetDefaults(const std::string& programDir);
  // The table the configuration engine reads and writes (points into this record).
  const ConfigSectionRec* Sections();

 private:
  ConfigKeyRec windows_[2];
  ConfigKeyRec misc_[5];
  ConfigSectionRec sections_[3];
};

// Loads the file: 0 read, -1 cannot open, >0 the line of the first erroneous entry.
int LoadSettings(SkeldornSettings& s, const std::filesystem::path& ini);
bool SaveSettings(SkeldornSettings& s, const std::filesystem::path& ini, const std::string& exeName,
                  std::string* error = nullptr);

inline constexpr std::size_t kMaxPathField = 259;

struct CommandLine {
  bool job = false, minimise = false, templateGiven = false, pathGiven = false;
  std::string uFile, templ, outPath;
  std::string error;  // the alert text when the parse failed
};

// The arguments after the program path. False with error set on a bad command line.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& cl);

}  // namespace unpk
