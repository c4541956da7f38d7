#pragma once
// Drelk's settings: one record, its INI key table, the directory entries written as a
// repeated key group, and one accessor pair per key. GUI thread only.
//
// Everything lives in namespace drelk: Tolvamir's settings module has accessors of the
// same names (the shared ones are declared and defined for both from common/Setcore.h),
// and a program may link both cores.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/Cfgfile.h"
#include "common/Setcore.h"

namespace drelk {

inline constexpr std::size_t kPathFieldMax = setcore::kPathFieldMax;    // OUTPUT_PATH, SCRATCH_DIR
inline constexpr std::size_t kSoundFieldMax = setcore::kSoundFieldMax;  // sound files
inline constexpr std::size_t kDirFieldMax = 260;    // each directory of an entry
inline constexpr int kMaxDirEntries = 200;

struct UFileDirEntryRec {
  std::string uFileDir;      // UFILEDIRS: searched recursively, used as written
  std::string rinexDir;      // RINEXDIRS: may hold mnemonics
  std::string besDir;        // BESDIRS: raw data files; may hold mnemonics
  std::string procUFileDir;  // PROCUFILESDIRS: processed U-files; may hold mnemonics
  bool operator==(const UFileDirEntryRec&) const = default;
};

// The keys Drelk shares with Tolvamir (paths, log and sound switches, AUTO_RINEX, MAINWIN,
// DIAGWIN, the post-convert commands) are in the common part.
struct BatchSettingsRec : setcore::CommonSettingsRec {
  std::string scratchDir;
  std::array<UFileDirEntryRec, kMaxDirEntries> dirs{};
  std::int32_t numDir = 0;
  std::int32_t searchDelay = 0;  // minutes; written as 1 when below 1
  // CUT_END_WAIT: minutes a U-file that ends inside a record must stand unchanged before
  // its cut end is taken as its end (at least 1).
  std::int32_t cutEndWait = 60;
  bool operator==(const BatchSettingsRec&) const = default;
};

// Zeroes the record and sets its defaults (the main window calls it before loading).
void ResetBatchSettings();
// The record; the directory windows read and write NUM_DIR and the entries directly.
BatchSettingsRec& BatchSettings();

// false: error -1 when the file cannot be opened, else the number of the erroneous line.
bool LoadBatchSettings(const std::filesystem::path& iniPath, int& error);
// Rewrites the file keeping its comments, blank lines and section order.
bool SaveBatchSettings(const std::filesystem::path& iniPath, std::string* error = nullptr);
// Forgets the kept lines and writes a fresh file.
bool RewriteBatchSettings(const std::filesystem::path& iniPath, std::string* error = nullptr);
void ReleaseBatchSettings();
// The text a save would write (tests).
std::string FormatBatchSettings();

// Engine callbacks of the DIR key group.
bool IsRepeatedSection(const ConfigKeyRec* keys);
bool AllRepeatsWritten();

// ---- Accessors ----
// The shared keys' accessors (GetOutputPath, GetAutoRinex, GetPostCommand ...): common/Setcore.h.
SETCORE_DECLARE_ACCESSORS()
// Drelk's own, in the same forms: GetScratchDir / SetScratchDir (cut at kPathFieldMax),
// Get/SetEnablePostCnvtCmd (ENABLEPOSTDLDCMD), Get/SetSearchDelay (minutes, stored as given),
// Get/SetCutEndWait (minutes).
#define DRELK_OWN_ACCESSORS(FLAG, TEXT)                  \
  TEXT(ScratchDir, scratchDir, ::drelk::kPathFieldMax) \
  FLAG(EnablePostCnvtCmd, enablePostDldCmd)            \
  FLAG(SearchDelay, searchDelay)                       \
  FLAG(CutEndWait, cutEndWait)
DRELK_OWN_ACCESSORS(SETCORE_DECLARE_FLAG_, SETCORE_DECLARE_TEXT_)

// Makes DiagPrintf read LOG_VERBOSE_DIAGS and DISP_VERBOSE_DIAG from these settings.
void UseBatchSettingsForDiagnostics();

}  // namespace drelk
