#include "manager/Settings.h"

#include <algorithm>
#include <vector>

#include "common/Cfgkeys.h"
#include "common/Diagnost.h"
#include "common/Utility.h"
#include "manager/Mgrutil.h"
#include "platform/Files.h"
#include "platform/Numbers.h"

namespace {

SettingsRec g_settings;
// AUTO_RINEX's bad first word turns the convert flag off too.
setcore::KeyState g_keys{&g_settings, true};

using setcore::CutText;

// ---- Parse and write functions of the key forms ----

using cfgkeys::ParseBool;
using cfgkeys::ParseIntRange;
using cfgkeys::WriteInt;
using cfgkeys::ParsePlacement;
using cfgkeys::ParseText;
using cfgkeys::WriteBool;
using cfgkeys::WritePlacement;
using cfgkeys::WriteText;

constexpr char kParityLetters[] = {'N', 'O', 'E', 'M'};
constexpr char kStopLetters[] = {'O', 'H', 'T'};

int LetterCode(char c, const char* letters, int n) {
  for (int i = 0; i < n; ++i)
    if (letters[i] == c) return i;
  return -1;
}

bool ParsePort(std::string_view v, void*) {
  ConfigScan scan(v);
  int port = 0, dataBits = 0;
  long baud = 0;
  char sep, parity, stop;
  if (!scan.Int(port) || !scan.Char(sep) || !scan.Int(baud) || !scan.Char(sep) ||
      !scan.Char(parity) || !scan.Char(sep) || !scan.Int(dataBits) || !scan.Char(sep) ||
      !scan.Char(stop))
    return false;
  if (port < 0 || port > 15) return false;
  bool knownBaud = false;
  for (int i = 0; i < GetBaudRateCount(); ++i) knownBaud |= GetBaudRate(i) == baud;
  if (!knownBaud) return false;
  int parityCode = LetterCode(parity, kParityLetters, 4);
  int stopCode = LetterCode(stop, kStopLetters, 3);
  if (parityCode < 0 || stopCode < 0 || (dataBits != 7 && dataBits != 8)) return false;
  SettingsRec& s = g_settings;
  s.portIndex = port;
  s.baud = static_cast<std::int32_t>(baud);
  s.parity = parityCode;
  s.dataBits = dataBits;
  s.stopBits = stopCode;
  return true;
}
void WritePort(const char* key, void*, std::string& out) {
  const SettingsRec& s = g_settings;
  char parity = s.parity >= 0 && s.parity < 4 ? kParityLetters[s.parity] : 'N';
  char stop = s.stopBits >= 0 && s.stopBits < 3 ? kStopLetters[s.stopBits] : 'O';
  AppendFormat(out, "%s=%d,%ld,%c,%d,%c\n", key, s.portIndex, static_cast<long>(s.baud), parity,
               s.dataBits, stop);
}

bool ParseTurnTimes(std::string_view v, void*) {
  ConfigScan scan(v);
  std::array<std::int32_t, kBaudRateCount> t{};
  for (int i = 0; i < kBaudRateCount; ++i) {
    char sep;
    int n = 0;
    if ((i > 0 && !scan.Char(sep)) || !scan.Int(n)) return false;
    t[static_cast<std::size_t>(i)] = std::max(n, 50);
  }
  g_settings.turnTimes = t;
  return true;
}
void WriteTurnTimes(const char* key, void*, std::string& out) {
  std::string v;
  for (int i = 0; i < kBaudRateCount; ++i)
    AppendFormat(v, i ? ",%d" : "%d", g_settings.turnTimes[static_cast<std::size_t>(i)]);
  AppendKeyLine(out, key, v);
}

bool ParseModemName(std::string_view v, void*) {
  if (v.size() > kModemNameMax || HasLineBreak(v)) return false;
  std::string name(v);
  TrimBlanks(name);
  g_settings.modemName = name;
  return true;
}

bool ParseZmodem(std::string_view v, void*) {
  ConfigScan scan(v);
  int n[8];
  long t[3];
  char sep;
  if (!scan.Int(n[0]) || !scan.Char(sep) || !scan.Int(n[1]) || !scan.Char(sep) ||
      !scan.Int(n[2]) || !scan.Char(sep) || !scan.Int(n[3]) || !scan.Char(sep) ||
      !scan.Int(t[0]) || !scan.Char(sep) || !scan.Int(t[1]) || !scan.Char(sep) ||
      !scan.Int(t[2]) || !scan.Char(sep) || !scan.Int(n[7]))
    return false;
  ZmodemParmsRec z;
  z.uploadBlockSize = std::clamp(n[0], 128, 2048);
  z.uploadWindow = std::max(n[1], 5);
  z.downloadBlockSize = std::clamp(n[2], 128, 2048);
  z.downloadWindow = std::max(n[3], 5);
  z.startupTimeout = static_cast<std::int32_t>(std::max(t[0], 5L));
  z.interFrameTimeout = static_cast<std::int32_t>(std::max(t[1], 5L));
  z.commandTimeout = static_cast<std::int32_t>(std::max(t[2], 5L));
  z.uploadRecovery = n[7] == 1 ? 1 : 0;
  g_settings.zmodemParms = z;
  return true;
}
void WriteZmodem(const char* key, void*, std::string& out) {
  const ZmodemParmsRec& z = g_settings.zmodemParms;
  AppendFormat(out, "%s=%d,%d,%d,%d,%ld,%ld,%ld,%d\n", key, z.uploadBlockSize, z.uploadWindow,
               z.downloadBlockSize, z.downloadWindow, static_cast<long>(z.startupTimeout),
               static_cast<long>(z.interFrameTimeout), static_cast<long>(z.commandTimeout),
               z.uploadRecovery);
}

bool ParseUnusedMemWarn(std::string_view v, void*) {
  ConfigScan scan(v);
  long n = 0;
  if (!scan.Int(n)) return false;
  g_settings.unusedMemWarn = std::clamp(n, 300L, 1024L);
  return true;
}
void WriteUnusedMemWarn(const char* key, void*, std::string& out) {
  AppendFormat(out, "%s=%ld\n", key, g_settings.unusedMemWarn);
}


bool ParseLocal2Gps(std::string_view v, void*) {
  ConfigScan scan(v);
  double d = 0;
  if (!scan.Double(d)) return false;
  g_settings.local2GpsSecs = d;
  return true;
}
void WriteLocal2Gps(const char* key, void*, std::string& out) {
  AppendKeyLine(out, key, plat::FormatFixed(g_settings.local2GpsSecs, 0));
}

// Terminal window: placement, pane height and three flags; all nine numbers needed.
bool ParseTermWin(std::string_view v, void*) {
  ConfigScan scan(v);
  TermWinSettingsRec t;
  if (!ScanWindowPlacement(scan, t.placement)) return false;
  int n[4];
  for (int& x : n) {
    char sep;
    if (!scan.Char(sep) || !scan.Int(x)) return false;
  }
  t.outputPaneHeight = n[0];
  t.showAscii = n[1] != 0;
  t.autoChecksum = n[2] != 0;
  t.upperCaseCommands = n[3] != 0;
  g_settings.termWin = t;
  return true;
}
void WriteTermWin(const char* key, void*, std::string& out) {
  const TermWinSettingsRec& t = g_settings.termWin;
  AppendFormat(out, "%s=%s,%d,%d,%d,%d\n", key, FormatWindowPlacement(t.placement).c_str(),
               t.outputPaneHeight, t.showAscii, t.autoChecksum, t.upperCaseCommands);
}

bool ParsePhoneListWin(std::string_view v, void*) {
  ConfigScan scan(v);
  PhoneListWinSettingsRec p;
  if (!ScanWindowPlacement(scan, p.placement)) return false;
  for (std::int32_t& w : p.columnWidths) {
    char sep;
    int x = 0;
    if (!scan.Char(sep) || !scan.Int(x)) return false;
    w = x;
  }
  g_settings.phoneListWin = p;
  return true;
}
void WritePhoneListWin(const char* key, void*, std::string& out) {
  const PhoneListWinSettingsRec& p = g_settings.phoneListWin;
  AppendFormat(out, "%s=%s,%d,%d,%d,%d\n", key, FormatWindowPlacement(p.placement).c_str(),
               p.columnWidths[0], p.columnWidths[1], p.columnWidths[2], p.columnWidths[3]);
}


SettingsRec& S() { return g_settings; }

const ConfigKeyRec kCommsKeys[] = {
    {ParsePort, "PORT", nullptr, WritePort},
    {ParseBool, "USE_RTSCTS_HS", &S().useRtsCtsHs, WriteBool},
    {ParseBool, "USE_DTRDSR_HS", &S().useDtrDsrHs, WriteBool},
    {ParseBool, "COMM_HIGH_VOL", &S().commHighVol, WriteBool},
    {ParseIntRange<0, 3>, "XLAT_OUT_CR", &S().xlatOutCr, WriteInt},
    {ParseIntRange<0, 3>, "XLAT_OUT_LF", &S().xlatOutLf, WriteInt},
    {ParseIntRange<0, 3>, "XLAT_IN_CR", &S().xlatInCr, WriteInt},
    {ParseIntRange<0, 3>, "XLAT_IN_LF", &S().xlatInLf, WriteInt},
    {ParseTurnTimes, "TURN_TIMES", nullptr, WriteTurnTimes},
    {ParseModemName, "MODEM_NAME", &S().modemName, WriteText},
    {},
};

const ConfigKeyRec kWindowsKeys[] = {
    {ParsePlacement, "MAINWIN", &S().mainWin, WritePlacement},
    {ParsePlacement, "RCVRINFOWIN", &S().rcvrInfoWin, WritePlacement},
    {ParsePlacement, "CHANSUMWIN", &S().chanSumWin, WritePlacement},
    {ParsePlacement, "GEOPOSWIN", &S().geoPosWin, WritePlacement},
    {ParsePlacement, "ECEFWIN", &S().ecefWin, WritePlacement},
    {ParsePlacement, "RTCMSTATWIN", &S().rtcmStatWin, WritePlacement},
    {ParsePlacement, "SVVISWIN", &S().svVisWin, WritePlacement},
    {ParseTermWin, "TERMWIN", nullptr, WriteTermWin},
    {ParsePhoneListWin, "PHLISTWIN", nullptr, WritePhoneListWin},
    {ParsePlacement, "DIAGWIN", &S().diagWin, WritePlacement},
    {},
};

const std::vector<ConfigKeyRec> kMiscKeys = setcore::MiscKeys(
    g_keys, {.afterJustInstalled = {{ParseIntRange<0, 14>, "LAST_RXR_TYPE", &S().lastRxrType, WriteInt}},
             .afterOutputPath = {{ParseText<kSettingsPathMax>, "SCRIPT_UPLD_PATH", &S().scriptUpldPath, WriteText}},
             .afterSoundFiles = {{ParseText<kSettingsFileMax>, "FIRMWARE_PATH", &S().firmwarePath, WriteText},
                                 {ParseZmodem, "ZMODEM_PARMS", nullptr, WriteZmodem},
                                 {ParseUnusedMemWarn, "UNUSED_MEM_WARN", nullptr, WriteUnusedMemWarn}},
             .afterShowBmp = {{ParseBool, "AUTO_DTCT_RCVR", &S().autoDtctRcvr, WriteBool},
                              {ParseBool, "SHOW_STWIN_ONSTRT", &S().showStwinOnStrt, WriteBool}},
             .atEnd = {{ParseLocal2Gps, "LOCAL2GPSSECS", nullptr, WriteLocal2Gps}}});

const setcore::PostCmdKeyTable kPostCmdKeys = setcore::PostCmdKeys(g_keys);
const ConfigSectionRec kSections[] = {
    {"COMMS", kCommsKeys},
    {"WINDOWS", kWindowsKeys},
    {"MISC", kMiscKeys.data()},
    {"POSTDLDCMD", kPostCmdKeys.keys},
    {},
};

const ConfigFileHooks kHooks{
    "# This file contains configuration information for Tolvamir.EXE\n\n", nullptr, nullptr,
    0644};

}  // namespace

std::string DefaultRootPath() { return plat::HomeDir().string(); }

void ResetSettings() {
  g_settings = SettingsRec{};
  g_keys.postCmdReadCounter = 0;
}

const SettingsRec& CurrentSettings() { return g_settings; }
const ConfigSectionRec* SettingsSectionTable() { return kSections; }
const ConfigFileHooks& SettingsFileHooks() { return kHooks; }

bool LoadSettings(const std::filesystem::path& path, int& lineNo) {
  return setcore::LoadSettingsFile(path, kSections, g_keys, lineNo);
}
bool SaveSettings(const std::filesystem::path& path, std::string* error) {
  return setcore::SaveSettingsFile(path, kSections, kHooks, error);
}
bool WriteFreshSettings(const std::filesystem::path& path, std::string* error) {
  return setcore::WriteFreshSettingsFile(path, kSections, kHooks, error);
}
void FreeSettingsLayout() { FreeConfigLines(); }
void UseSettingsForDiagnostics() { setcore::UseForDiagnostics(g_settings); }

// ---- Accessors ----

#define SETCORE_RECORD g_settings
SETCORE_DEFINE_ACCESSORS()
#undef SETCORE_RECORD

void GetCommPortParams(std::int32_t* portIndex, std::int32_t* baud, std::int32_t* parity,
                       std::int32_t* dataBits, std::int32_t* stopBits) {
  if (portIndex) *portIndex = g_settings.portIndex;
  if (baud) *baud = g_settings.baud;
  if (parity) *parity = g_settings.parity;
  if (dataBits) *dataBits = g_settings.dataBits;
  if (stopBits) *stopBits = g_settings.stopBits;
}
void SetCommPortParams(std::int32_t portIndex, std::int32_t baud, std::int32_t parity,
                       std::int32_t dataBits, std::int32_t stopBits) {
  g_settings.portIndex = portIndex;
  g_settings.baud = baud;
  g_settings.parity = parity;
  g_settings.dataBits = dataBits;
  g_settings.stopBits = stopBits;
}

#define SETTINGS_FLAG_ACCESSORS(Name, field)                          \
  std::int32_t Get##Name() { return g_settings.field; }               \
  void Set##Name(std::int32_t v) { g_settings.field = v; }

SETTINGS_FLAG_ACCESSORS(UseRtsCtsHandshake, useRtsCtsHs)
SETTINGS_FLAG_ACCESSORS(UseDtrDsrHandshake, useDtrDsrHs)
SETTINGS_FLAG_ACCESSORS(CommHighVolume, commHighVol)
SETTINGS_FLAG_ACCESSORS(XlatOutCr, xlatOutCr)
SETTINGS_FLAG_ACCESSORS(XlatOutLf, xlatOutLf)
SETTINGS_FLAG_ACCESSORS(XlatInCr, xlatInCr)
SETTINGS_FLAG_ACCESSORS(XlatInLf, xlatInLf)
SETTINGS_FLAG_ACCESSORS(LastRxrType, lastRxrType)
SETTINGS_FLAG_ACCESSORS(AutoDtctRcvr, autoDtctRcvr)
SETTINGS_FLAG_ACCESSORS(ShowStwinOnStrt, showStwinOnStrt)
SETTINGS_FLAG_ACCESSORS(EnablePostDldCmd, enablePostDldCmd)
#undef SETTINGS_FLAG_ACCESSORS

std::int32_t GetTurnTime(long baud) {
  return g_settings.turnTimes[static_cast<std::size_t>(GetBaudRateIndex(baud))];
}
void SetTurnTime(long baud, std::int32_t milliseconds) {
  g_settings.turnTimes[static_cast<std::size_t>(GetBaudRateIndex(baud))] = milliseconds;
}

std::string GetModemName() { return g_settings.modemName; }
void SetModemName(std::string_view name) {
  std::string n = CutText(name, kModemNameMax);
  TrimBlanks(n);
  g_settings.modemName = n;
}

#define SETTINGS_PLACEMENT_ACCESSORS(Name, field)                                      \
  WindowPlacementRec Get##Name##Placement() { return g_settings.field; }               \
  void Set##Name##Placement(const WindowPlacementRec& p) { g_settings.field = p; }

SETTINGS_PLACEMENT_ACCESSORS(RcvrInfoWin, rcvrInfoWin)
SETTINGS_PLACEMENT_ACCESSORS(ChanSumWin, chanSumWin)
SETTINGS_PLACEMENT_ACCESSORS(GeoPosWin, geoPosWin)
SETTINGS_PLACEMENT_ACCESSORS(EcefWin, ecefWin)
SETTINGS_PLACEMENT_ACCESSORS(RtcmStatWin, rtcmStatWin)
SETTINGS_PLACEMENT_ACCESSORS(SvVisWin, svVisWin)
#undef SETTINGS_PLACEMENT_ACCESSORS

TermWinSettingsRec GetTermWinSettings() { return g_settings.termWin; }
void SetTermWinSettings(const TermWinSettingsRec& s) { g_settings.termWin = s; }
PhoneListWinSettingsRec GetPhoneListWinSettings() { return g_settings.phoneListWin; }
void SetPhoneListWinSettings(const PhoneListWinSettingsRec& s) { g_settings.phoneListWin = s; }

#define SETTINGS_TEXT_ACCESSORS(Name, field, max)                              \
  std::string Get##Name() { return g_settings.field; }                         \
  void Set##Name(std::string_view v) { g_settings.field = CutText(v, max); }

SETTINGS_TEXT_ACCESSORS(ScriptUpldPath, scriptUpldPath, kSettingsPathMax)
SETTINGS_TEXT_ACCESSORS(FirmwarePath, firmwarePath, kSettingsFileMax)
#undef SETTINGS_TEXT_ACCESSORS

ZmodemParmsRec GetZmodemParms() { return g_settings.zmodemParms; }
void SetZmodemParms(const ZmodemParmsRec& z) { g_settings.zmodemParms = z; }
void GetZmodemParms(std::int32_t* uploadBlockSize, std::int32_t* uploadWindow,
                    std::int32_t* downloadBlockSize, std::int32_t* downloadWindow,
                    std::int32_t* startupTimeout, std::int32_t* interFrameTimeout,
                    std::int32_t* commandTimeout, std::int32_t* uploadRecovery) {
  const ZmodemParmsRec& z = g_settings.zmodemParms;
  if (uploadBlockSize) *uploadBlockSize = z.uploadBlockSize;
  if (uploadWindow) *uploadWindow = z.uploadWindow;
  if (downloadBlockSize) *downloadBlockSize = z.downloadBlockSize;
  if (downloadWindow) *downloadWindow = z.downloadWindow;
  if (startupTimeout) *startupTimeout = z.startupTimeout;
  if (interFrameTimeout) *interFrameTimeout = z.interFrameTimeout;
  if (commandTimeout) *commandTimeout = z.commandTimeout;
  if (uploadRecovery) *uploadRecovery = z.uploadRecovery;
}
void SetZmodemParms(std::int32_t uploadBlockSize, std::int32_t uploadWindow,
                    std::int32_t downloadBlockSize, std::int32_t downloadWindow,
                    std::int32_t startupTimeout, std::int32_t interFrameTimeout,
                    std::int32_t commandTimeout, std::int32_t uploadRecovery) {
  g_settings.zmodemParms = ZmodemParmsRec{uploadBlockSize, uploadWindow,    downloadBlockSize,
                                          downloadWindow,  startupTimeout,  interFrameTimeout,
                                          commandTimeout,  uploadRecovery};
}

long GetUnusedMemWarn() { return g_settings.unusedMemWarn; }
void SetUnusedMemWarn(long v) { g_settings.unusedMemWarn = v; }


double GetLocal2GpsSecs() { return g_settings.local2GpsSecs; }
void SetLocal2GpsSecs(double v) { g_settings.local2GpsSecs = v; }
