#pragma once
// Yarnholt's settings: the FTP site table and the program's options, kept in Yarnholt.INI
// through the configuration-file engine. The sites are one FTPSITES section in which the
// key group from HOSTNAME to ASCII_FTP_MODE repeats once per site. The file holds site
// passwords (encoded), so it is created readable by its owner only.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/Cfgfile.h"

inline constexpr int kMaxFtpSites = 200;
inline constexpr std::size_t kSiteTextMax = 64;
inline constexpr std::size_t kFtpPathMax = 259;

struct FtpSiteRec {
  std::string name;
  std::string hostAddr;
  std::int32_t port = 21;
  std::string userId;
  std::string password;  // encoded form only
  std::int32_t timeoutMs = 45000;
  std::int32_t useProxy = 0;
  std::string proxyAddr;
  std::int32_t proxyPort = 0;
  std::string remotePath = "/";
  std::int32_t asciiMode = 0;
  bool operator==(const FtpSiteRec&) const = default;
};

FtpSiteRec DefaultSiteRec();
// Offered by the site dialog when no site is configured.
FtpSiteRec PlaceholderSiteRec();

// The password's stored form: character i moves (i + 1) x step places along a cycle of
// the printable non-blank characters; characters outside the cycle stay as they are.
std::string EncodeSitePassword(std::string_view text);
std::string DecodeSitePassword(std::string_view text);

struct FtpSettingsRec {
  std::vector<FtpSiteRec> sites = std::vector<FtpSiteRec>(kMaxFtpSites);
  int siteCount = 0;
  std::string selectedSite;
  std::string localPath;
  WindowPlacementRec mainWin;
  std::int32_t localPanelWidth = 240;
  std::int32_t dirPanelHeight = 380;
  WindowPlacementRec diagWin;
  std::string realtimeIf = "YARNHOLT01";
  std::int32_t playWarning = 0;
  std::string warningFile;
  std::int32_t playAlert = 0;
  std::string alertFile;
  std::int32_t logFile = 0;
  std::string logPath;  // default: the home directory (the original's "C:\")
  std::int32_t connectAttempts = 5;
  double connectDelay = 360.0;
};

// The process-wide settings record (the key table points into it).
FtpSettingsRec& FtpSettings();
// Back to the defaults: every site record the default one, no sites.
void ResetFtpSettings();

// lineNo as the engine gives it: -1 cannot open, > 0 the first erroneous line.
bool ReadFtpSettings(const std::filesystem::path& path, int& lineNo);
bool ReadFtpSettingsText(std::string_view text, int& lineNo);
// Keeps the layout remembered by the last read.
bool WriteFtpSettings(const std::filesystem::path& path, std::string* error = nullptr);
// Drops the remembered layout and writes every section with all its keys.
bool WriteFreshFtpSettings(const std::filesystem::path& path, std::string* error = nullptr);
std::string FormatFtpSettings();
void FreeFtpSettingsLayout();

// The index of the first site named exactly name, -1 when none.
int FindFtpSite(const FtpSettingsRec& s, std::string_view name);
