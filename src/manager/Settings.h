#pragma once
// Tolvamir's settings: one record, its INI key table and one accessor pair per key.
// Other units use only the accessors. GUI thread only.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/Cfgfile.h"
#include "common/Setcore.h"

// Text field sizes (characters, without the terminator).
inline constexpr std::size_t kSettingsPathMax = setcore::kPathFieldMax;   // OUTPUT_PATH, SCRIPT_UPLD_PATH
inline constexpr std::size_t kSettingsFileMax = setcore::kSoundFieldMax;  // sound files, FIRMWARE_PATH
inline constexpr std::size_t kModemNameMax = 50;
inline constexpr int kBaudRateCount = 10;

// The default of the paths that were "C:\" (the home directory).
std::string DefaultRootPath();

struct TermWinSettingsRec {
  WindowPlacementRec placement;
  std::int32_t outputPaneHeight = 100;
  std::int32_t showAscii = 1;
  std::int32_t autoChecksum = 1;
  std::int32_t upperCaseCommands = 1;
  bool operator==(const TermWinSettingsRec&) const = default;
};

struct PhoneListWinSettingsRec {
  WindowPlacementRec placement;
  std::array<std::int32_t, 4> columnWidths{34, 136, 108, 152};
  bool operator==(const PhoneListWinSettingsRec&) const = default;
};

struct ZmodemParmsRec {
  std::int32_t uploadBlockSize = 1024;
  std::int32_t uploadWindow = 2000;
  std::int32_t downloadBlockSize = 512;
  std::int32_t downloadWindow = 10000;
  std::int32_t startupTimeout = 60;     // seconds
  std::int32_t interFrameTimeout = 30;  // seconds
  std::int32_t commandTimeout = 10;     // seconds
  std::int32_t uploadRecovery = 0;
  bool operator==(const ZmodemParmsRec&) const = default;
};

// The keys Tolvamir shares with Drelk (paths, log and sound switches, AUTO_RINEX, MAINWIN,
// DIAGWIN, the post-download commands) are in the common part.
struct SettingsRec : setcore::CommonSettingsRec {
  // COMMS
  std::int32_t portIndex = 0;  // 0 = COM1
  std::int32_t baud = 9600;
  std::int32_t parity = 0;     // N 0, O 1, E 2, M 3
  std::int32_t dataBits = 8;
  std::int32_t stopBits = 0;   // O one 0, H one and a half 1, T two 2
  std::int32_t useRtsCtsHs = 1;
  std::int32_t useDtrDsrHs = 0;
  std::int32_t commHighVol = 0;
  std::int32_t xlatOutCr = 1;
  std::int32_t xlatOutLf = 0;
  std::int32_t xlatInCr = 1;
  std::int32_t xlatInLf = 0;
  std::array<std::int32_t, kBaudRateCount> turnTimes{3000, 1050, 1000, 950, 900,
                                                     800,  700,  600,  500, 400};
  std::string modemName;
  // MISC
  std::int32_t lastRxrType = 0;
  std::string scriptUpldPath = DefaultRootPath();
  std::string firmwarePath = DefaultRootPath();
  ZmodemParmsRec zmodemParms;
  long unusedMemWarn = 0;
  std::int32_t autoDtctRcvr = 0;
  std::int32_t showStwinOnStrt = 0;
  double local2GpsSecs = 0.0;
  // WINDOWS
  WindowPlacementRec rcvrInfoWin, chanSumWin, geoPosWin, ecefWin, rtcmStatWin, svVisWin;
  TermWinSettingsRec termWin;
  PhoneListWinSettingsRec phoneListWin;
  bool operator==(const SettingsRec&) const = default;
};

// The record's defaults (the main window's constructor calls this before loading).
void ResetSettings();
// The record itself, for tests and the options dialog's working copy.
const SettingsRec& CurrentSettings();

// The key table of the INI file, sections COMMS, WINDOWS, MISC, POSTDLDCMD.
const ConfigSectionRec* SettingsSectionTable();
// "# This file contains configuration information for Tolvamir.EXE\n\n".
const ConfigFileHooks& SettingsFileHooks();

// lineNo -1: the file cannot be opened; above 0: the line that holds an error.
bool LoadSettings(const std::filesystem::path& path, int& lineNo);
// Rewrites the file keeping its remembered layout. A failure is written to the daily log,
// returned with *error, and leaves the old file.
bool SaveSettings(const std::filesystem::path& path, std::string* error = nullptr);
// Forgets the layout and writes a fresh file (header and all sections).
bool WriteFreshSettings(const std::filesystem::path& path, std::string* error = nullptr);
void FreeSettingsLayout();

// Makes DiagPrintf read LOG_VERBOSE_DIAGS and DISP_VERBOSE_DIAG from these settings.
void UseSettingsForDiagnostics();

// ---- Accessors ----
// The shared keys' accessors (GetOutputPath, GetAutoRinex, GetPostCommand ...): common/Setcore.h.
SETCORE_DECLARE_ACCESSORS()


void GetCommPortParams(std::int32_t* portIndex, std::int32_t* baud, std::int32_t* parity,
                       std::int32_t* dataBits, std::int32_t* stopBits);
void SetCommPortParams(std::int32_t portIndex, std::int32_t baud, std::int32_t parity,
                       std::int32_t dataBits, std::int32_t stopBits);
std::int32_t GetUseRtsCtsHandshake();
void SetUseRtsCtsHandshake(std::int32_t v);
std::int32_t GetUseDtrDsrHandshake();
void SetUseDtrDsrHandshake(std::int32_t v);
std::int32_t GetCommHighVolume();
void SetCommHighVolume(std::int32_t v);
std::int32_t GetXlatOutCr();
void SetXlatOutCr(std::int32_t v);
std::int32_t GetXlatOutLf();
void SetXlatOutLf(std::int32_t v);
std::int32_t GetXlatInCr();
void SetXlatInCr(std::int32_t v);
std::int32_t GetXlatInLf();
void SetXlatInLf(std::int32_t v);
// The TURN_TIMES entry of the baud rate's table index (an unknown rate: the 300-baud one).
std::int32_t GetTurnTime(long baud);
void SetTurnTime(long baud, std::int32_t milliseconds);
std::string GetModemName();
// At most 50 characters, leading and trailing blanks removed.
void SetModemName(std::string_view name);

WindowPlacementRec GetRcvrInfoWinPlacement();
void SetRcvrInfoWinPlacement(const WindowPlacementRec& p);
WindowPlacementRec GetChanSumWinPlacement();
void SetChanSumWinPlacement(const WindowPlacementRec& p);
WindowPlacementRec GetGeoPosWinPlacement();
void SetGeoPosWinPlacement(const WindowPlacementRec& p);
WindowPlacementRec GetEcefWinPlacement();
void SetEcefWinPlacement(const WindowPlacementRec& p);
WindowPlacementRec GetRtcmStatWinPlacement();
void SetRtcmStatWinPlacement(const WindowPlacementRec& p);
WindowPlacementRec GetSvVisWinPlacement();
void SetSvVisWinPlacement(const WindowPlacementRec& p);
TermWinSettingsRec GetTermWinSettings();
void SetTermWinSettings(const TermWinSettingsRec& s);
PhoneListWinSettingsRec GetPhoneListWinSettings();
void SetPhoneListWinSettings(const PhoneListWinSettingsRec& s);

std::int32_t GetLastRxrType();
void SetLastRxrType(std::int32_t v);
// Text setters cut at the field size.
std::string GetScriptUpldPath();
void SetScriptUpldPath(std::string_view v);
std::string GetFirmwarePath();
void SetFirmwarePath(std::string_view v);
ZmodemParmsRec GetZmodemParms();
void SetZmodemParms(const ZmodemParmsRec& z);
// The eight values through pointers, in the options dialog's order.
void GetZmodemParms(std::int32_t* uploadBlockSize, std::int32_t* uploadWindow,
                    std::int32_t* downloadBlockSize, std::int32_t* downloadWindow,
                    std::int32_t* startupTimeout, std::int32_t* interFrameTimeout,
                    std::int32_t* commandTimeout, std::int32_t* uploadRecovery);
void SetZmodemParms(std::int32_t uploadBlockSize, std::int32_t uploadWindow,
                    std::int32_t downloadBlockSize, std::int32_t downloadWindow,
                    std::int32_t startupTimeout, std::int32_t interFrameTimeout,
                    std::int32_t commandTimeout, std::int32_t uploadRecovery);
long GetUnusedMemWarn();
void SetUnusedMemWarn(long v);
std::int32_t GetAutoDtctRcvr();
void SetAutoDtctRcvr(std::int32_t v);
std::int32_t GetShowStwinOnStrt();
void SetShowStwinOnStrt(std::int32_t v);
double GetLocal2GpsSecs();
void SetLocal2GpsSecs(double v);

std::int32_t GetEnablePostDldCmd();
void SetEnablePostDldCmd(std::int32_t v);
