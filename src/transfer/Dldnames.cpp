#include "transfer/Dldnames.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/Gnsstime.h"
#include "platform/Files.h"
#include "transfer/Pstcdmgr.h"

namespace {
std::string Part(std::string_view s, std::size_t pos, std::size_t n) {
  if (pos >= s.size()) return {};
  return std::string(s.substr(pos, n));
}
}  // namespace

bool IsUFileNameForm(std::string_view name) {
  return name.size() == 12 && name[8] == '.' && plat::IsBareFileName(name);
}

std::string DownloadPartPath(const std::string& finalPath) {
  if (finalPath.empty()) return {};
  const std::filesystem::path p(finalPath);
  return (p.parent_path() / ("." + p.filename().string() + ".tolvamir-part")).string();
}

bool CommitDownload(const std::string& partPath, const std::string& finalPath, std::string& why) {
  const int fd = ::open(partPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    why = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  if (std::rename(partPath.c_str(), finalPath.c_str()) != 0) {
    why = std::strerror(errno);
    return false;
  }
  const std::string dir = std::filesystem::path(finalPath).parent_path().string();
  const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

DownloadNameParts MakeNameParts(std::string_view name, bool naming10_3, long durationS,
                                int startWeek, double startSeconds) {
  DownloadNameParts p;
  p.site = Part(name, 1, 4);
  p.session = name.size() > 5 ? name[5] : '\0';
  p.nameYear = Part(name, 6, 2);
  p.nameDay = Part(name, 9, 3);
  if (naming10_3) {
    int year = 0, doy = 0, hour = 0, minute = 0;
    double sec = 0;
    GpsTimeToYearDoy(startWeek, startSeconds + 1e-9, year, doy, hour, minute, sec);
    const long d = durationS < 1 ? 1 : (durationS > 3600 ? 3600 : durationS);
    const long minutes = ((minute * 60L) / d) * d / 60;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d", year % 100);
    p.yearText = buf;
    std::snprintf(buf, sizeof buf, "%03d", doy);
    p.dayText = buf;
    std::snprintf(buf, sizeof buf, "%c%02ld", static_cast<char>('A' + hour), minutes);
    p.sessionCode = buf;
  } else {
    p.yearText = p.nameYear;
    p.dayText = p.nameDay;
    p.sessionCode = p.session ? std::string(1, p.session) : std::string();
  }
  return p;
}

void UseUnpackerCase(DownloadNameParts& p) {
  const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(p.session)));
  if (p.sessionCode.size() == 1 && p.sessionCode[0] == p.session) p.sessionCode = std::string(1, up);
  p.session = up;
}

std::string UFileNameOf(const DownloadNameParts& p) {
  std::string s = "U" + p.site.substr(0, 4);
  if (p.session) s += p.session;
  return s + p.nameYear.substr(0, 2) + "." + p.nameDay.substr(0, 3);
}

std::string RawNameOf(const DownloadNameParts& p, char letter) {
  std::string s = UFileNameOf(p);
  s[0] = letter;
  return s;
}

std::string AlmanacNameOf(const DownloadNameParts& p) {
  return "Alm" + p.yearText.substr(0, 2) + "." + p.dayText.substr(0, 3);
}

std::string RinexBaseOf(const DownloadNameParts& p) {
  return p.site + p.dayText + p.sessionCode + "." + p.yearText;
}

std::string RinexNameOf(const DownloadNameParts& p, char type) { return RinexBaseOf(p) + type; }

void SetFileNameContext(C_PostCmdMgr& mgr, const FileNameContextArgs& a) {
  const DownloadNameParts p =
      MakeNameParts(a.outputName, a.naming10_3, a.durationS, a.startWeek, a.startSeconds);
  mgr.SetSessionChar(p.session);
  mgr.SetRinexSessionCode(p.sessionCode);
  mgr.SetRinexYear(p.yearText);
  mgr.SetRinexDayOfYear(p.dayText);
  mgr.SetStartTime(a.startWeek, a.startSeconds);
  mgr.SetEndTime(a.endWeek, a.endSeconds);
  mgr.SetSiteName(p.site);
  mgr.SetOutPath(a.outPath);
  mgr.SetRawFilesMade(a.rawFilesMade ? 1 : 0);
  mgr.SetUFileName(UFileNameOf(p));
  mgr.SetBFileName(RawNameOf(p, 'B'));
  mgr.SetCFileName(RawNameOf(p, 'C'));
  mgr.SetDFileName(RawNameOf(p, 'D'));
  mgr.SetEFileName(RawNameOf(p, 'E'));
  mgr.SetMFileName(RawNameOf(p, 'M'));
  mgr.SetSFileName(RawNameOf(p, 'S'));
  // The unpacker writes the almanac as "ALM..."; on a case-sensitive disk the commands get
  // the name of the file that is there.
  std::string alm = AlmanacNameOf(p);
  if (!a.outPath.empty())
    if (auto found = plat::FindNoCase(a.outPath, alm)) alm = found->filename().string();
  mgr.SetAlmFileName(alm);
  mgr.SetRinexFilesMade(a.rawFilesMade && a.rinexFilesMade ? 1 : 0);
  mgr.SetRinexObsName(RinexNameOf(p, 'O'));
  mgr.SetRinexNavName(RinexNameOf(p, 'N'));
  mgr.SetRinexMetName(RinexNameOf(p, 'M'));
}
