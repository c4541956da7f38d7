#include "ftp/Ftpsetng.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "platform/Files.h"

namespace {

// The printable non-blank characters, '!' to '~'.
constexpr int kCycleFirst = 0x21;
constexpr int kCycleLen = 94;
constexpr int kStep = 7;

FtpSettingsRec g_settings;
int g_siteIndex = -1;  // the site the repeated group reads or writes

const char kHeader[] = "# This file contains configuration information for Yarnholt.EXE\n\n";

bool CutText(std::string_view v, std::string& out, std::size_t max) {
  if (HasLineBreak(v)) return false;
  out.assign(v.substr(0, std::min(v.size(), max)));
  return true;
}

FtpSiteRec* CurrentSite() {
  if (g_siteIndex < 0 || g_siteIndex >= kMaxFtpSites) return nullptr;
  return &g_settings.sites[static_cast<std::size_t>(g_siteIndex)];
}

const FtpSiteRec& WriteSite() {
  static const FtpSiteRec def = DefaultSiteRec();
  if (g_siteIndex < 0 || g_siteIndex >= kMaxFtpSites) return def;
  return g_settings.sites[static_cast<std::size_t>(g_siteIndex)];
}

bool ReadInt(std::string_view v, long& out) {
  ConfigScan s(v);
  return s.Int(out);
}

// ---- WINDOWS ----
bool ParseMainWin(std::string_view v, void*) {
  ConfigScan s(v);
  FtpSettingsRec& st = g_settings;
  if (!ScanWindowPlacement(s, st.mainWin)) return false;
  char c;
  int w = 0, h = 0;
  if (!s.Char(c) || !s.Int(w) || !s.Char(c) || !s.Int(h)) return false;
  st.localPanelWidth = std::max(w, 100);
  st.dirPanelHeight = std::max(h, 100);
  return true;
}
void WriteMainWin(const char* key, void*, std::string& out) {
  const FtpSettingsRec& st = g_settings;
  AppendFormat(out, "%s=%d,%d,%d,%d,%d,%d,%d\n", key, st.mainWin.flag, st.mainWin.left,
               st.mainWin.top, st.mainWin.width, st.mainWin.height, st.localPanelWidth,
               st.dirPanelHeight);
}
bool ParseDiagWin(std::string_view v, void*) {
  ConfigScan s(v);
  return ScanWindowPlacement(s, g_settings.diagWin);
}
void WriteDiagWin(const char* key, void*, std::string& out) {
  AppendFormat(out, "%s=%s\n", key, FormatWindowPlacement(g_settings.diagWin).c_str());
}

// ---- FTPSITES ----
bool ParseHostName(std::string_view v, void*) {
  if (g_siteIndex + 1 >= kMaxFtpSites) return false;  // a 201st site
  std::string name;
  if (!CutText(v, name, kSiteTextMax)) return false;
  ++g_siteIndex;
  g_settings.sites[static_cast<std::size_t>(g_siteIndex)].name = name;
  g_settings.siteCount = g_siteIndex + 1;
  return true;
}
void WriteHostName(const char* key, void*, std::string& out) {
  if (g_siteIndex < 0) g_siteIndex = 0;
  AppendKeyLine(out, key, WriteSite().name);
}

template <std::string FtpSiteRec::*F, std::size_t Max>
bool ParseSiteText(std::string_view v, void*) {
  FtpSiteRec* s = CurrentSite();
  return s && CutText(v, s->*F, Max);
}
template <std::string FtpSiteRec::*F>
void WriteSiteText(const char* key, void*, std::string& out) {
  AppendKeyLine(out, key, WriteSite().*F);
}

// Ports are TCP ports: 1..65535 for the server, 0 (none) too for the proxy.
template <std::int32_t FtpSiteRec::*F, long Min>
bool ParseSitePort(std::string_view v, void*) {
  FtpSiteRec* s = CurrentSite();
  long p = 0;
  if (!s || !ReadInt(v, p) || p < Min || p > 65535) return false;
  s->*F = static_cast<std::int32_t>(p);
  return true;
}
template <std::int32_t FtpSiteRec::*F>
void WriteSiteInt(const char* key, void*, std::string& out) {
  AppendFormat(out, "%s=%d\n", key, WriteSite().*F);
}

bool ParseTimeout(std::string_view v, void*) {
  FtpSiteRec* s = CurrentSite();
  long t = 0;
  if (!s || !ReadInt(v, t)) return false;
  s->timeoutMs = static_cast<std::int32_t>(std::max(t, 2000L));
  return true;
}
void WriteTimeout(const char* key, void*, std::string& out) {
  AppendFormat(out, "%s=%ld\n", key, static_cast<long>(WriteSite().timeoutMs));
}

template <std::int32_t FtpSiteRec::*F>
bool ParseSiteYesNo(std::string_view v, void*) {
  FtpSiteRec* s = CurrentSite();
  return s && ParseYesNo(v, s->*F);
}
template <std::int32_t FtpSiteRec::*F>
void WriteSiteYesNo(const char* key, void*, std::string& out) {
  AppendFormat(out, "%s=%s\n", key, YesNoText(WriteSite().*F));
}
// The last key of the group moves the writer to the next site.
void WriteAsciiMode(const char* key, void* var, std::string& out) {
  WriteSiteYesNo<&FtpSiteRec::asciiMode>(key, var, out);
  ++g_siteIndex;
}

// ---- plain keys ----
template <std::size_t Max>
bool ParseText(std::string_view v, void* var) {
  return CutText(v, *static_cast<std::string*>(var), Max);
}
void WriteText(const char* key, void* var, std::string& out) {
  AppendKeyLine(out, key, *static_cast<std::string*>(var));
}
bool ParseFlag(std::string_view v, void* var) { return ParseYesNo(v, *static_cast<std::int32_t*>(var)); }
void WriteFlag(const char* key, void* var, std::string& out) {
  AppendFormat(out, "%s=%s\n", key, YesNoText(*static_cast<std::int32_t*>(var)));
}
bool ParseAttempts(std::string_view v, void*) {
  ConfigScan s(v);
  int n = 0;
  char c;
  double d = 0;
  if (!s.Int(n) || !s.Char(c) || !s.Double(d)) return false;
  g_settings.connectAttempts = n <= 0 ? -1 : n;
  g_settings.connectDelay = d <= 30.0 ? 30.0 : d;
  return true;
}
void WriteAttempts(const char* key, void*, std::string& out) {
  AppendFormat(out, "%s=%d,%.0f\n", key, g_settings.connectAttempts, g_settings.connectDelay);
}

const ConfigKeyRec kWindowKeys[] = {
    {ParseMainWin, "MAINWIN", nullptr, WriteMainWin},
    {ParseDiagWin, "DIAGWIN", nullptr, WriteDiagWin},
    {}};
const ConfigKeyRec kSiteKeys[] = {
    {ParseHostName, "HOSTNAME", nullptr, WriteHostName},
    {ParseSiteText<&FtpSiteRec::hostAddr, kSiteTextMax>, "HOSTADDR", nullptr,
     WriteSiteText<&FtpSiteRec::hostAddr>},
    {ParseSitePort<&FtpSiteRec::port, 1>, "HOSTPORT", nullptr, WriteSiteInt<&FtpSiteRec::port>},
    {ParseSiteText<&FtpSiteRec::userId, kSiteTextMax>, "USERID", nullptr,
     WriteSiteText<&FtpSiteRec::userId>},
    {ParseSiteText<&FtpSiteRec::password, kSiteTextMax>, "USERPSWD", nullptr,
     WriteSiteText<&FtpSiteRec::password>},
    {ParseTimeout, "TIMEOUTMS", nullptr, WriteTimeout},
    {ParseSiteYesNo<&FtpSiteRec::useProxy>, "USE_PROX_SRVR", nullptr,
     WriteSiteYesNo<&FtpSiteRec::useProxy>},
    {ParseSiteText<&FtpSiteRec::proxyAddr, kSiteTextMax>, "PROXSRVRADDR", nullptr,
     WriteSiteText<&FtpSiteRec::proxyAddr>},
    {ParseSitePort<&FtpSiteRec::proxyPort, 0>, "PROXSRVRPORT", nullptr,
     WriteSiteInt<&FtpSiteRec::proxyPort>},
    {ParseSiteText<&FtpSiteRec::remotePath, kFtpPathMax>, "REMOTEPATH", nullptr,
     WriteSiteText<&FtpSiteRec::remotePath>},
    {ParseSiteYesNo<&FtpSiteRec::asciiMode>, "ASCII_FTP_MODE", nullptr, WriteAsciiMode},
    {}};
const ConfigKeyRec kCurrKeys[] = {
    {ParseText<kSiteTextMax>, "SELECTEDFTPHOST", &g_settings.selectedSite, WriteText}, {}};
const ConfigKeyRec kRtKeys[] = {
    {ParseText<10>, "REALTIME_IF", &g_settings.realtimeIf, WriteText}, {}};
const ConfigKeyRec kMiscKeys[] = {
    {ParseText<260>, "LOCALPATH", &g_settings.localPath, WriteText},
    {ParseFlag, "PLAY_WARNING_SND", &g_settings.playWarning, WriteFlag},
    {ParseText<kFtpPathMax>, "WARNING_SOUND_FIL", &g_settings.warningFile, WriteText},
    {ParseFlag, "PLAY_ALERT_SOUND", &g_settings.playAlert, WriteFlag},
    {ParseText<kFtpPathMax>, "ALERT_SOUND_FILE", &g_settings.alertFile, WriteText},
    {ParseFlag, "LOG_FILE", &g_settings.logFile, WriteFlag},
    {ParseText<kFtpPathMax>, "LOGFILE_PATH", &g_settings.logPath, WriteText},
    {ParseAttempts, "AUTO_CNT_ATTEMPTS", nullptr, WriteAttempts},
    {}};
const ConfigSectionRec kSections[] = {
    {"WINDOWS", kWindowKeys}, {"FTPSITES", kSiteKeys}, {"CURRFTP", kCurrKeys},
    {"RLTIMIF", kRtKeys},     {"MISC", kMiscKeys},     {}};

bool IsRepeated(const ConfigKeyRec* keys) { return keys == kSiteKeys; }
bool AllWritten() { return g_siteIndex >= g_settings.siteCount; }

ConfigFileHooks Hooks() {
  ConfigFileHooks h;
  h.header = kHeader;
  h.isRepeatedSection = IsRepeated;
  h.allRepeatsWritten = AllWritten;
  h.newFileMode = 0600;
  return h;
}

}  // namespace

FtpSiteRec DefaultSiteRec() { return FtpSiteRec{}; }

FtpSiteRec PlaceholderSiteRec() {
  FtpSiteRec s;
  s.name = "Rename this FTP Site";
  s.hostAddr = "Set this Host Address";
  s.userId = "Set your user ID";
  // Stored like every other password, so that the dialog shows it back as typed.
  s.password = EncodeSitePassword("Mirt");
  s.proxyAddr = "Set Server Proxy";
  return s;
}

static std::string Shift(std::string_view text, int dir) {
  std::string out(text.substr(0, std::min<std::size_t>(text.size(), kSiteTextMax)));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int c = static_cast<unsigned char>(out[i]);
    if (c < kCycleFirst || c >= kCycleFirst + kCycleLen) continue;
    const int shift = static_cast<int>(((i + 1) * kStep) % kCycleLen);
    const int pos = ((c - kCycleFirst) + dir * shift + kCycleLen) % kCycleLen;
    out[i] = static_cast<char>(kCycleFirst + pos);
  }
  return out;
}

std::string EncodeSitePassword(std::string_view text) { return Shift(text, +1); }
std::string DecodeSitePassword(std::string_view text) { return Shift(text, -1); }

FtpSettingsRec& FtpSettings() { return g_settings; }

void ResetFtpSettings() {
  g_settings = FtpSettingsRec{};
  g_settings.logPath = plat::HomeDir().string();
  g_siteIndex = -1;
}

// A file that holds a password is the owner's only, also when it was made by hand: it is
// narrowed as soon as it has been read (in every mode, a job never writes it) and before
// a rewrite, which keeps the mode of the file it replaces.
static void NarrowModeForPasswords(const std::filesystem::path& path) {
  bool password = false;
  for (int i = 0; i < g_settings.siteCount && i < kMaxFtpSites; ++i)
    if (!g_settings.sites[static_cast<std::size_t>(i)].password.empty()) password = true;
  struct stat st {};
  if (password && ::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
    ::chmod(path.c_str(), st.st_mode & 0600);
}

bool ReadFtpSettings(const std::filesystem::path& path, int& lineNo) {
  g_settings.siteCount = 0;
  g_siteIndex = -1;
  const bool ok = ReadConfigFile(path, kSections, lineNo);
  NarrowModeForPasswords(path);
  return ok;
}

bool ReadFtpSettingsText(std::string_view text, int& lineNo) {
  g_settings.siteCount = 0;
  g_siteIndex = -1;
  return ReadConfigText(text, kSections, lineNo);
}

bool WriteFtpSettings(const std::filesystem::path& path, std::string* error) {
  g_siteIndex = -1;
  NarrowModeForPasswords(path);
  return WriteConfigFile(path, kSections, Hooks(), error);
}

bool WriteFreshFtpSettings(const std::filesystem::path& path, std::string* error) {
  g_siteIndex = -1;
  FreeConfigLines();
  NarrowModeForPasswords(path);
  return WriteConfigFile(path, kSections, Hooks(), error);
}

std::string FormatFtpSettings() {
  g_siteIndex = -1;
  return FormatConfigFile(kSections, Hooks());
}

void FreeFtpSettingsLayout() { FreeConfigLines(); }

int FindFtpSite(const FtpSettingsRec& s, std::string_view name) {
  for (int i = 0; i < s.siteCount; ++i)
    if (s.sites[static_cast<std::size_t>(i)].name == name) return i;
  return -1;
}
