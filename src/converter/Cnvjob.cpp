#include "converter/Cnvjob.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "common/Gnsstime.h"
#include "common/Klbmetrd.h"
#include "common/Rxhdrmgr.h"
#include "converter/Textfmt.h"
#include "converter/Cnvsetng.h"
#include "platform/Clock.h"
#include "platform/Files.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kForcedMax = 15;
const char* const kCmdCaption = "Error In Command-Line Parameters";
const char* const kTooFew = "Command-line parameters contain errors ... Too few parameters.";
const char* const kBadForm = "Unrecognized form of the Command-line parameters...\r\n\r\n";
const char* const kUnrecognised =
    "Command-line parameters contain errors ... Unrecognized Parameters.";

std::string Cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

void CopyText(char* dst, size_t size, const std::string& src) {
  std::snprintf(dst, size, "%s", src.c_str());
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool EqualNoCase(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

bool ParseWholeLong(const char* s, long& v) {
  char* end = nullptr;
  errno = 0;
  v = std::strtol(s, &end, 10);
  if (end == s || errno) return false;
  while (*end == ' ') ++end;
  return *end == '\0';
}

bool ParseWholeDouble(const char* s, double& v) {
  char* end = nullptr;
  v = std::strtod(s, &end);
  if (end == s) return false;
  while (*end == ' ') ++end;
  return *end == '\0';
}

std::string NamePart(const std::string& path) { return fs::path(path).stem().string(); }
std::string Extension(const std::string& path) {
  std::string e = fs::path(path).extension().string();
  return e.empty() ? e : e.substr(1);
}
fs::path DirOf(const std::string& path) { return fs::path(path).parent_path(); }

// An input file; a directory is refused (it would open, and then read as nothing).
std::FILE* OpenInput(const std::string& name, const char* mode) {
  std::error_code ec;
  if (fs::is_directory(name, ec)) {
    errno = EISDIR;
    return nullptr;
  }
  return std::fopen(name.c_str(), mode);
}

// The system's reason for a failed open, after the text; nothing when it is not known.
std::string ReasonSuffix(int err) {
  return err != 0 ? Printf("\n\n(%s)", std::strerror(err)) : std::string();
}

std::string OpenFailureText(const char* text, const std::string& name, int err) {
  return Printf("%s\n\n%s", text, name.c_str()) + ReasonSuffix(err);
}

struct NamedFile {
  const char* what;  // "B-File", "RINEX Observation File", ...
  std::string name;
};

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa{}, sb{};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // A file not there yet: the two names must still not lead to one place.
  std::error_code ea, eb;
  const fs::path pa = fs::weakly_canonical(fs::absolute(a), ea);
  const fs::path pb = fs::weakly_canonical(fs::absolute(b), eb);
  if (ea || eb) return fs::absolute(a).lexically_normal() == fs::absolute(b).lexically_normal();
  return pa == pb;
}

// An output that is one of the inputs, or another output, would replace it: the text
// that says so, or empty.
std::string OutputClash(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const NamedFile& o = outputs[i];
    if (o.name.empty()) continue;
    for (const NamedFile& in : inputs)
      if (!in.name.empty() && SameFile(o.name, in.name))
        return Printf("The %s would replace the input %s:\n\n%s\n\nAn output file must not be one "
                      "of the input files.  No file was written.",
                      o.what, in.what, o.name.c_str());
    for (std::size_t j = 0; j < i; ++j)
      if (!outputs[j].name.empty() && SameFile(o.name, outputs[j].name))
        return Printf("The %s and the %s are the same file:\n\n%s\n\nEach output needs a name of "
                      "its own.  No file was written.",
                      outputs[j].what, o.what, o.name.c_str());
  }
  return {};
}

void CloseFile(std::FILE*& f) {
  if (f) std::fclose(f);
  f = nullptr;
}

// Positions: the job starts from today's local date at 0:00:00.1.
void TodayStart(std::int32_t& week, double& seconds) {
  plat::CalendarTime t = plat::LocalTimeOf(plat::WallNow());
  int w = 0;
  double s = 0;
  CalendarToGpsTime(t.year, t.month, t.day, 0, 0, 0.1, w, s);
  week = w;
  seconds = s;
}

}  // namespace

// ---------------------------------------------------------------------------

bool ReadJobSiteInfo(std::FILE* f, JobSiteInfo& out) {
  out = JobSiteInfo{};
  SiteInfoRec rec;
  if (f == nullptr || !rec.ReadFromFile(f)) return false;
  const SiteInfoData& d = rec.Data;
  out.siteName = d.SiteName;
  out.rcr = d.RcvrCode;
  out.ant = d.AntCode;
  out.opr = d.Operator;
  out.heightBefore = d.HeightBefore;
  out.receiverType = d.RcvrType;
  out.navVersion = d.NavVersion;
  out.channelVersion = d.ChannelVersion;
  out.valid = true;
  return true;
}

// ---------------------------------------------------------------------------
// OutputFile

OutputFile::~OutputFile() { Abandon(); }

namespace {

// The output's stream writes through these, so that the reason of a failed write (a full
// disk) is kept: the stream itself keeps only that something failed.
struct OutputCookie {
  int fd;
  int* firstError;
  off64_t pos = 0;        // where the next write goes
  off64_t writtenTo = 0;  // written back, or on its way, up to here
};

// A RINEX file runs to a hundred megabytes and more: its pages go to the disk while the
// job writes on, so that the sync of the commit finds little left to wait for.
constexpr off64_t kWriteBehind = 8 << 20;

void WriteBehind(OutputCookie& k) {
  if (k.pos - k.writtenTo < kWriteBehind) return;
  ::sync_file_range(k.fd, k.writtenTo, k.pos - k.writtenTo, SYNC_FILE_RANGE_WRITE);
  k.writtenTo = k.pos;
}

ssize_t CookieRead(void* c, char* buf, size_t n) {
  return ::read(static_cast<OutputCookie*>(c)->fd, buf, n);
}

ssize_t CookieWrite(void* c, const char* buf, size_t n) {
  auto* k = static_cast<OutputCookie*>(c);
  size_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(k->fd, buf + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (*k->firstError == 0) *k->firstError = w < 0 ? errno : ENOSPC;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    done += static_cast<size_t>(w);
    k->pos += w;
  }
  WriteBehind(*k);
  return static_cast<ssize_t>(done);
}

int CookieSeek(void* c, off64_t* off, int whence) {
  auto* k = static_cast<OutputCookie*>(c);
  const off64_t r = ::lseek64(k->fd, *off, whence);
  if (r < 0) return -1;
  *off = r;
  k->pos = r;  // a header written again in place is left to the commit's sync
  return 0;
}

int CookieClose(void* c) {
  auto* k = static_cast<OutputCookie*>(c);
  const int r = ::close(k->fd);
  delete k;
  return r;
}

}  // namespace

bool OutputFile::Create(const fs::path& target) {
  Abandon();
  fs::path dir = target.parent_path();
  std::string pattern =
      (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  writeError_ = 0;
  auto* cookie = new OutputCookie{fd, &writeError_};
  file_ = ::fopencookie(cookie, "w+b", {CookieRead, CookieWrite, CookieSeek, CookieClose});
  if (!file_) {
    const int err = errno;
    delete cookie;
    ::close(fd);
    ::unlink(name.data());
    errno = err;
    return false;
  }
  fd_ = fd;
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 18);
  target_ = target;
  temp_ = name.data();
  return true;
}

bool OutputFile::Commit(std::string* error) {
  if (!file_) return true;
  errno = 0;
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  const int fd = fd_;
  if (ok) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ok = ::fsync(fd) == 0;
  }
  const int err = writeError_ ? writeError_ : errno;
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  fd_ = -1;
  if (ok) ok = ::rename(temp_.c_str(), target_.c_str()) == 0;
  if (!ok) {
    if (error) *error = std::strerror(err ? err : (errno ? errno : EIO));
    ::unlink(temp_.c_str());
  }
  temp_.clear();
  return ok;
}

void OutputFile::Abandon() {
  if (installed_) Rollback();
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
  Release();
}

bool OutputFile::Prepare(std::string* error) {
  if (!file_) return !temp_.empty();
  errno = 0;
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  const int fd = fd_;
  if (ok) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ok = ::fsync(fd) == 0;
  }
  // The first failed write says why; a later flush or close only repeats it.
  const int err = writeError_ ? writeError_ : errno;
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  fd_ = -1;
  if (!ok && error) *error = std::strerror(err ? err : (errno ? errno : EIO));
  return ok;
}

bool OutputFile::Install(std::string* error) {
  if (temp_.empty()) return false;
  // A second name for the old file, so that a later failure of the set can put it back;
  // an old file that cannot be kept so is not replaced.
  const std::optional<fs::path> aside = plat::KeepAside(target_);
  if (!aside) {
    if (error) *error = std::strerror(errno);
    Release();
    return false;
  }
  backup_ = *aside;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    if (error) *error = std::strerror(errno);
    plat::PutBack(backup_, target_);
    backup_.clear();
    Release();
    return false;
  }
  installed_ = true;
  return true;
}

void OutputFile::Rollback() {
  if (!installed_) return;
  installed_ = false;
  if (!backup_.empty()) {
    ::rename(backup_.c_str(), target_.c_str());
    backup_.clear();
  } else {
    ::unlink(target_.c_str());  // there was no file of that name before
  }
  temp_.clear();
}

void OutputFile::Release() {
  if (!backup_.empty()) ::unlink(backup_.c_str());
  backup_.clear();
  if (installed_) temp_.clear();
  installed_ = false;
}

bool CommitOutputSet(std::initializer_list<OutputFile*> outputs, std::string& failedTarget,
                     std::string& why) {
  bool ok = true;
  for (OutputFile* o : outputs)
    if (o->IsOpen() && !o->Prepare(&why)) {
      failedTarget = o->Target().string();
      ok = false;
      break;
    }
  std::vector<OutputFile*> done;
  if (ok)
    for (OutputFile* o : outputs) {
      if (!o->Prepared()) continue;
      if (!o->Install(&why)) {
        failedTarget = o->Target().string();
        ok = false;
        break;
      }
      done.push_back(o);
    }
  if (!ok) {
    for (auto it = done.rbegin(); it != done.rend(); ++it) (*it)->Rollback();
    for (OutputFile* o : outputs) o->Abandon();
    return false;
  }
  for (OutputFile* o : done) {
    o->Release();
    // The new names are durable only once their directory is.
    const int dfd = ::open(o->Target().parent_path().empty() ? "." : o->Target().parent_path().c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// helpers of the naming rules

char SessionCode(char c) {
  if (c >= 'A' && c <= 'I') return static_cast<char>('1' + (c - 'A'));
  if (c >= 'J' && c <= 'Z') return static_cast<char>('A' + (c - 'J'));
  return c;
}

std::string BuildMetName(const fs::path& dir, int dayOfYear, int year, const std::string& site,
                         char session) {
  std::string name = Printf("%s%03d%c", site.c_str(), dayOfYear, SessionCode(session)) +
                     Printf(".%02dM", year % 100);
  return (dir / name).string();
}

std::string MetSiteFromSettings() {
  std::string s = GetSiteName();
  if (s.size() < 4 || s.substr(0, 4).find(' ') != std::string::npos) return "XXXX";
  return s.substr(0, 4);
}

bool ConverterJob::IsGlonassReceiver(const std::string& type, bool ignoreCase) {
  for (const char* t : {"N55", "TW31", "TW-XXXI"})
    if (ignoreCase ? EqualNoCase(type, t) : type == t) return true;
  return false;
}

int ConverterJob::StrengthFamily(const std::string& t) {
  if (t == "T57") return 2;
  if (t == "Rk-40") return 3;
  if (IsGlonassReceiver(t, false)) return 4;
  return 1;
}

// ---------------------------------------------------------------------------

ConverterJob::ConverterJob() { TodayStart(metStartWeek, metStartSeconds); }

ConverterJob::~ConverterJob() { CloseJobFiles(); }

void ConverterJob::Report(const std::string& text, const std::string& caption) {
  if (AnyAutoMode() || paramFileGiven) failed = true;
  if (reportError) reportError(text, caption);
}

bool ConverterJob::ParseCommandLine(int argc, const char* const* argv) {
  if (argc <= 1) return true;
  if (argc == 2) {
    Report(kTooFew, kCmdCaption);
    return false;
  }
  paramFileGiven = false;
  clockAdjustment = smoothedCodes = siteEvents = true;
  doppler = 1;
  forcedNames = false;
  minimised = false;
  auto fail = [&](const char* text) {
    Report(text, kCmdCaption);
    return false;
  };
  int next = 1;
  while (next < argc) {
    const char* arg = argv[next++];
    bool dash = false;
    for (const char* p = arg; *p; ++p) {
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
      if (c == '-') {
        dash = true;
        continue;
      }
      if (std::strchr("IONGTSCFMPX", c) == nullptr) return fail(kUnrecognised);
      if (!dash) return fail(kBadForm);
      auto takeNext = [&](std::string& dst) {
        if (next >= argc) return false;
        dst = argv[next++];
        return true;
      };
      auto takeFree = [&](int max) {
        std::vector<std::string> v;
        while (next < argc && static_cast<int>(v.size()) < max && argv[next][0] != '-')
          v.emplace_back(argv[next++]);
        return v;
      };
      switch (c) {
        case 'I': {
          auto v = takeFree(4);
          for (size_t i = 0; i < v.size(); ++i) names[kNameB + i] = v[i];
          obsNavAuto = true;
          break;
        }
        case 'O':
          if (!takeNext(names[kNameObs])) return fail(kBadForm);
          obsNavAuto = true;
          break;
        case 'N':
          if (!takeNext(names[kNameNav])) return fail(kBadForm);
          obsNavAuto = true;
          break;
        case 'G':
          if (!takeNext(names[kNameGNav])) return fail(kBadForm);
          obsNavAuto = true;
          break;
        case 'T':
          if (!takeNext(outputPath)) return fail(kBadForm);
          haveOutputPath = true;
          obsNavAuto = true;
          break;
        case 'S':
        case 'C': {
          std::string v;
          long n = 0;
          if (!takeNext(v) || !ParseWholeLong(v.c_str(), n) || (n != 0 && n != 1))
            return fail(kBadForm);
          (c == 'S' ? smoothedCodes : siteEvents) = n == 1;
          obsNavAuto = true;
          break;
        }
        case 'F':
          if (next + 3 > argc) return fail(kBadForm);
          forcedSession = Cut(argv[next++], kForcedMax);
          forcedDay = Cut(argv[next++], kForcedMax);
          forcedYear = Cut(argv[next++], kForcedMax);
          forcedNames = true;
          break;
        case 'M': {
          auto v = takeFree(4);
          if (v.size() < 2 || v.size() == 3) return fail(kBadForm);
          names[kNameInMet] = v[0];
          names[kNameOutMet] = v[1];
          if (v.size() == 4) {
            long w = 0;
            double s = 0;
            if (!ParseWholeLong(v[2].c_str(), w) || w < 0 || !ParseWholeDouble(v[3].c_str(), s) ||
                s < 0 || s > 604800.0)
              return fail(kBadForm);
            metStartWeek = static_cast<std::int32_t>(w);
            metStartSeconds = s;
          }
          metAuto = true;
          break;
        }
        case 'P':
          if (!takeNext(paramFile)) return fail(kBadForm);
          paramFileGiven = true;
          break;
        case 'X':
          minimised = true;
          break;
      }
    }
  }
  if (obsNavAuto && metAuto)
    return fail("It is illegal to combine meteorological file data options\r\n with other "
                "processing options.");
  if (paramFileGiven) {
    if (obsNavAuto || metAuto)
      return fail("It is illegal to combine auto-parameters file with any other\r\ncommand-line "
                  "parameter arguments.\r\n");
    if (!ReadAutoParamFile()) return false;
  }
  if (obsNavAuto) AutoNameObsNavFiles();
  if (metAuto) AutoNameMetFile();
  return true;
}

bool ConverterJob::ReadAutoParamFile() {
  settingsWritable = false;
  const std::string caption = Printf("Error Parameters Dara File: %s", paramFile.c_str());
  std::error_code ec;
  if (!fs::exists(paramFile, ec)) {
    Report(Printf("The RINEX Header/Option Parameter File does not exist:\r\n   %s\r\n\r\nCannot "
               "continue.",
               paramFile.c_str()),
           caption);
    return false;
  }
  std::ifstream in(paramFile, std::ios::binary);
  if (!in) {
    Report(Printf("A System Error occured when attempting to open the RINEX\r\n Header/Option "
               "Parameter File:\r\n   %s\r\n\r\nCannot Continue.",
               paramFile.c_str()),
           caption);
    return false;
  }
  C_RINEXHeaderMgr mgr;
  mgr.SetKeepSFileOverride(true);
  int lines = 0;
  if (!mgr.ReadAll(in, lines)) {
    int code = mgr.TakeLastError();
    if (code == 11)
      Report(Printf("Unknown RINEX header file parameter read.\r\n  Error occurec at line "
                 "%d\r\n\r\nCannot contniue with edit operation.",
                 lines),
             caption);
    else if (code == 12)
      Report(Printf("Data range error when readimg RINEX header file.\r\n  Error occurec at line "
                 "%d\r\n\r\nCannot contniue with edit operation.",
                 lines),
             caption);
    else
      Report(Printf("RINEX header manager reports the following error:\r\n   %s.\r\n\r\nCannot "
                 "contniue with edit operation.",
                 C_RINEXHeaderMgr::ErrorText(code)),
             caption);
    return false;
  }
  RinexHeaderRec r;
  mgr.GetDefault(r);
  if (!r.Converter.Present) {
    Report("The RINEX Header/Option Parameter is not in the correct\r\n format for "
           "auto-conversion.\r\n",
           caption);
    return false;
  }
  if (r.Converter.Mode != 0)
    metAuto = true;
  else
    obsNavAuto = true;
  const char* files[kNameCount] = {r.Converter.BFName,   r.Converter.EFName,    r.Converter.SFName,
                                   r.Converter.IonFName, r.Converter.IMetFName, r.Converter.ObsFName,
                                   r.Converter.NavFName, r.Converter.GNavFName, r.Converter.OMetFName};
  for (int i = 0; i < kNameCount; ++i) names[i] = files[i];

  // The record's header values are this run's settings.
  SetSiteName(r.SiteName);
  SetSiteNumber(r.SiteNumber);
  SetCreateAgency(r.CreateAgency);
  SetObserver(r.Observer);
  SetObserverAgency(r.ObserverAgency);
  SetComments(r.Comment1, r.Comment2, r.Comment3);
  SetRcvrType(r.RcvrType);
  SetRcvrSerNum(r.RcvrSerNum);
  ConverterSettings().rcvrVer = Cut(r.RcvrVer, 20);
  SetAntType(r.AntType);
  SetAntSerNum(r.AntSerNum);
  SetApproxPos(r.ApproxPosBFile, r.ApproxPosX, r.ApproxPosY, r.ApproxPosZ);
  SetAntOffsets(r.AntOffsetN, r.AntOffsetE, r.AntOffsetS, r.AntOffsetR, r.AntOffsetV);
  SetWriteEpInt(r.WriteEpInt);
  SetWriteSats(r.WriteSats);
  SetMsObsHandling(r.MsObsHandling);
  SetSmoothCode(r.SmoothCode);
  SetWriteSiteChngs(r.WriteSiteChngs);
  SetAllowDoplr(r.AllowDoplr);
  SetMetComments(r.MetCmt1, r.MetCmt2, r.MetCmt3);
  SetMetPressMod(r.MetPressMod);
  SetMetPressTyp(r.MetPressTyp);
  SetMetPressAcc(r.MetPressAcc);
  SetMetPressPos(r.MetPressPosX, r.MetPressPosY, r.MetPressPosZ);
  SetMetTempMod(r.MetTempMod);
  SetMetTempTyp(r.MetTempTyp);
  SetMetTempAcc(r.MetTempAcc);
  SetMetTempPos(r.MetTempPosAtPres, r.MetTempPosX, r.MetTempPosY, r.MetTempPosZ);
  SetMetHumidMod(r.MetHumidMod);
  SetMetHumidTyp(r.MetHumidTyp);
  SetMetHumidAcc(r.MetHumidAcc);
  SetMetHumidPos(r.MetHumidPosAtPres, r.MetHumidPosX, r.MetHumidPosY, r.MetHumidPosZ);
  SetMetUtc2Gps(r.MetUtc2Gps);
  clockAdjustment = r.MsObsHandling != 0;
  smoothedCodes = r.SmoothCode != 0;
  siteEvents = r.WriteSiteChngs != 0;
  doppler = r.AllowDoplr != 0;
  rinexFromParamFile_ = true;
  return true;
}

namespace {

// Moves a name into the output path, keeping its own name and extension.
void MoveInto(std::string& name, const fs::path& outPath, bool keepAbsolute) {
  if (name.empty()) return;
  fs::path p(name);
  if (keepAbsolute && p.has_root_directory() && p.has_parent_path()) return;
  name = (outPath / p.filename()).string();
}

}  // namespace

namespace {

// Observation, navigation and GLONASS names from a B-file name; false when the name part
// is too short to give them.
bool ObsNavNames(const std::string& b, bool forced, const std::string& fSession,
                 const std::string& fDay, const std::string& fYear, std::string& obs,
                 std::string& nav, std::string& gnav) {
  const std::string part = NamePart(b);
  const std::string ext = Extension(b);
  std::string session, year, day = ext.substr(0, std::min<size_t>(3, ext.size()));
  if (forced) {
    session = fSession;
    day = fDay;
    year = fYear;
  } else if (part.size() == 8) {
    session = std::string(
        1, SessionCode(static_cast<char>(std::toupper(static_cast<unsigned char>(part[5])))));
    year = part.substr(6, 2);
  } else if (part.size() > 8) {
    session = Upper(part.substr(5, 3));
    year = part.substr(8, 2);
  } else {
    return false;
  }
  if (part.size() < 5) return false;
  const std::string base = part.substr(1, 4) + day + session;
  const fs::path dir = DirOf(b);
  obs = (dir / (base + "." + year + "O")).string();
  nav = (dir / (base + "." + year + "N")).string();
  gnav = (dir / (base + "." + year + "G")).string();
  return true;
}

bool GlonassBFile(const std::string& bName) {
  std::FILE* f = std::fopen(bName.c_str(), "rb");
  if (!f) return false;
  BFileReaderRec r;
  bool ok = BFileCheckHeader(r, f);
  std::fclose(f);
  return ok && ConverterJob::IsGlonassReceiver(r.header.receiverType, true);
}

std::string ExistingOrEmpty(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec) ? p.string() : std::string();
}

}  // namespace

void CompanionNames(const std::string& b, std::string& eFile, std::string& sFile,
                    std::string& ionFile, std::string& obs, std::string& nav, std::string& gnav) {
  const fs::path bp(b);
  const std::string name = bp.filename().string();
  const std::string part = NamePart(b);
  eFile = sFile = ionFile = obs = nav = gnav = "";
  if (!name.empty()) {
    eFile = ExistingOrEmpty(bp.parent_path() / ("E" + name.substr(1)));
    sFile = ExistingOrEmpty(bp.parent_path() / ("S" + name.substr(1)));
  }
  if (part.size() > 7)
    ionFile = ExistingOrEmpty(bp.parent_path() /
                              ("ION" + part.substr(6, 2) + bp.extension().string()));
  if (!ObsNavNames(b, false, "", "", "", obs, nav, gnav)) return;
  if (!GlonassBFile(b)) gnav.clear();
}

void ConverterJob::AutoNameObsNavFiles() {
  const std::string& b = names[kNameB];
  if (!b.empty() && names[kNameObs].empty() && names[kNameNav].empty() &&
      names[kNameGNav].empty()) {
    if (ObsNavNames(b, forcedNames, forcedSession, forcedDay, forcedYear, names[kNameObs],
                    names[kNameNav], names[kNameGNav]) &&
        !GlonassBFile(b))
      names[kNameGNav].clear();
  }
  const fs::path out = haveOutputPath ? fs::path(outputPath) : DirOf(b);
  for (int i : {kNameObs, kNameNav, kNameGNav}) MoveInto(names[i], out, paramFileGiven);
}

void ConverterJob::AutoNameMetFile() {
  const std::string& in = names[kNameInMet];
  if (names[kNameOutMet].empty()) {
    int year = 0, doy = 0, hour = 0, minute = 0;
    double sec = 0;
    GpsTimeToYearDoy(metStartWeek, metStartSeconds + 1e-9, year, doy, hour, minute, sec);
    names[kNameOutMet] = BuildMetName(DirOf(in), doy, year, MetSiteFromSettings(), 'A');
  }
  const fs::path out = haveOutputPath ? fs::path(outputPath) : DirOf(in);
  MoveInto(names[kNameOutMet], out, paramFileGiven);
}

// ---------------------------------------------------------------------------
// opening the files

bool ConverterJob::OpenObsNavFiles(const std::string& b, const std::string& e,
                                   const std::string& gnav, const std::string& nav,
                                   const std::string& obs, const std::string& ionName,
                                   const std::string& s) {
  CloseJobFiles();
  recordsSkipped = false;
  outcome = Outcome{};
  auto stop = [&](const std::string& text, const char* caption) {
    Report(text, caption);
    CloseJobFiles();
    return false;
  };
  auto named = [](const char* text, const std::string& name) {
    return Printf("%s\n\n%s", text, name.c_str());
  };
  // An open that failed: the message, the file and the system's reason.
  auto openFailed = [](const char* text, const std::string& name) {
    const int err = errno;
    return OpenFailureText(text, name, err);
  };
  if (b.empty()) return stop("A valid source B-File must be specified!", "Minimum File Requirements");
  if (e.empty()) return stop("A valid source E-File must be specified!", "Minimum File Requirements");
  if (obs.empty() && nav.empty())
    return stop("A RINEX output file (Observation or Navigation) must be specified.",
                "No Operation to Perform");
  if (!gnav.empty() && ionName.empty())
    return stop("An output RINEX GLONASS Nav file requires an input ION File.",
                "No Operation to Perform");

  const std::string clash =
      OutputClash({{"B-File", b}, {"E-File", e}, {"Site File", s}, {"Ion-File", ionName}},
                  {{"RINEX Observation File", obs}, {"RINEX Navigation File", nav},
                   {"RINEX GLONASS Navigation File", gnav}});
  if (!clash.empty()) return stop(clash, "Output File Name Error");

  // Inputs first: nothing is created until every input has been read and checked.
  ion = IonFileRec{};
  if (!ionName.empty()) {
    ionFile = OpenInput(ionName, "rb");
    if (!ionFile) return stop(openFailed("Cannot Open Entered Ion-File.", ionName), "File Open Error");
    if (!ReadIonFile(ion, ionFile))
      return stop("Cannot initiate the reading of the Ion-File.", "Error Reading File");
    if (const std::string why = IonFileProblem(ion); !why.empty())
      return stop(Printf("The Ion-File does not hold ionosphere and UTC parameters (%s):\n\n%s",
                         why.c_str(), ionName.c_str()),
                  "Error Reading File");
  }
  site = JobSiteInfo{};
  if (!s.empty()) {
    sFile = OpenInput(s, "r");
    if (!sFile) return stop(openFailed("Cannot Open Entered Site File.", s), "File Open Error");
    if (!ReadJobSiteInfo(sFile, site))
      return stop("Cannot initiate the reading of the Site-File.", "Error Reading File");
  }
  eFile = OpenInput(e, "rb");
  if (!eFile) return stop(openFailed("Cannot Open Entered E-File.", e), "File Open Error");
  if (!navReader.BuildIndex(eFile))
    return stop("Cannot initiate the reading of the E-File.", "Error Reading File");
  if (navReader.RefusedCount() > 0 || navReader.CutBytes() > 0) {
    const std::uint32_t refused = navReader.RefusedCount();
    // What is wrong, record by record; a cut last record is named as cut.
    std::string problems;
    if (refused > 0)
      problems = Printf("%u %s a satellite number, week or time out of range, for example\n%s", refused,
                        refused == 1 ? "record has" : "records have", navReader.RefusedReport().c_str());
    if (navReader.CutBytes() > 0)
      problems += Printf("%sthe E-File is cut: the last %lld %s not a whole record\n",
                         problems.empty() ? "" : "and ", static_cast<long long>(navReader.CutBytes()),
                         navReader.CutBytes() == 1 ? "byte is" : "bytes are");
    // Records that are not ephemerides, and not one that is: not an E-file. One that is
    // only short (a copy broken off inside its first record) is an E-file without a
    // whole ephemeris, as an empty one is.
    if (navReader.EntryCount() == 0 && refused > 0)
      return stop(Printf("The E-File holds no ephemeris record that can be used:\n%s\n%s", e.c_str(),
                         problems.c_str()),
                  "Error Reading File");
    recordsSkipped = true;
    if (reportWarning && navReader.EntryCount() > 0) {
      std::string text;
      if (refused > 0)
        text = Printf("%u %s of the E-File\n%s\n%s a satellite number, week or time out of range and %s "
                      "skipped:\n%s",
                      refused, refused == 1 ? "record" : "records", e.c_str(), refused == 1 ? "has" : "have",
                      refused == 1 ? "is" : "are", navReader.RefusedReport().c_str());
      if (navReader.CutBytes() > 0)
        text += Printf("%sThe E-File\n%s\nis cut: its last %lld %s not a whole record and %s skipped.\n",
                       text.empty() ? "" : "\n", e.c_str(), static_cast<long long>(navReader.CutBytes()),
                       navReader.CutBytes() == 1 ? "byte is" : "bytes are", navReader.CutBytes() == 1 ? "is" : "are");
      reportWarning(text, navReader.CutBytes() > 0 && refused == 0 ? "E-File Cut" : "E-File Records Skipped");
    }
  }
  // An E-file without a single ephemeris, empty or cut inside its first record: no
  // navigation file can hold anything, the observations are converted all the same.
  std::string navName = nav;
  if (navReader.EntryCount() == 0) {
    const std::string cut =
        navReader.CutBytes() > 0
            ? Printf("The E-File is cut: its %lld %s not a whole record.\n", static_cast<long long>(navReader.CutBytes()),
                     navReader.CutBytes() == 1 ? "byte is" : "bytes are")
            : std::string();
    if (obs.empty())
      return stop(Printf("The E-File holds no ephemeris record:\n%s\n%s\nThe navigation file "
                         "would hold nothing.  No RINEX file was written.",
                         e.c_str(), cut.c_str()),
                  "Error Reading File");
    // Without a navigation file asked for, an empty E-file loses nothing; a cut one lost
    // what the cut took.
    if (!nav.empty() || navReader.CutBytes() > 0) {
      recordsSkipped = true;
      if (reportWarning)
        reportWarning(nav.empty() ? Printf("The E-File holds no ephemeris record:\n%s\n%s", e.c_str(), cut.c_str())
                                  : Printf("The E-File holds no ephemeris record:\n%s\n%s\nThe navigation file\n%s\n"
                                           "is not written; the observation file is.",
                                           e.c_str(), cut.c_str(), nav.c_str()),
                      navReader.CutBytes() > 0 ? "E-File Cut" : "Navigation File Warning");
    }
    navName.clear();
  }
  if (navReader.LastWeek() - navReader.FirstWeek() > 5) {
    const std::string text = Printf(
        "Large time span in Nav file %s\nStart Week is %ld and End Week is %ld.\n\nContinuing "
        "anyway\n",
        e.c_str(), static_cast<long>(navReader.FirstWeek()), static_cast<long>(navReader.LastWeek()));
    if (reportWarning) reportWarning(text, "Navigation File Warning");
  }
  bFile = OpenInput(b, "rb");
  if (!bFile) return stop(openFailed("Cannot Open Entered B-File.", b), "File Open Error");
  std::setvbuf(bFile, nullptr, _IOFBF, 1 << 18);
  // A private, already unlinked scratch file: no fixed name for another run or a planted
  // link to meet.
  indexFile = std::tmpfile();
  if (!indexFile) {
    const int err = errno;
    return stop("Cannot open scratch file for B-File." + ReasonSuffix(err), "File Open Error");
  }
  std::setvbuf(indexFile, nullptr, _IOFBF, 1 << 16);
  bReader = BFileReaderRec{};
  if (!BFileScan(bReader, bFile, true, indexFile, true)) {
    switch (BFileTakeError(bReader)) {
      case 1: return stop("Cannot locate B-File Header.", "Error Reading B-File");
      case 2: return stop("File does not appear to be an Kelbrun B-File.", "Error Reading B-File");
      case 3: return stop("Invalid B-File verion .. Cannot Continue.", "Error Reading B-File");
      default: return stop("General read failure.", "Error Reading B-File");
    }
  }
  const std::string bCut =
      bReader.cutBytes > 0
          ? Printf("the B-File ends inside an epoch at byte %lld; its last %lld %s not a whole epoch",
                   static_cast<long long>(bReader.cutOffset), static_cast<long long>(bReader.cutBytes),
                   bReader.cutBytes == 1 ? "byte is" : "bytes are")
          : std::string();
  if (!obs.empty() && BFileLastEpochIndex(bReader) < 0)
    return stop(named(bReader.skippedEpochs > 0
                          ? "The B-File holds no epoch that can be converted."
                          : "The B-File holds no epochs: there is nothing to convert.",
                      b) +
                    (bReader.skipReport.empty() ? "" : "\n\n" + bReader.skipReport) +
                    (bCut.empty() ? "" : "\n\n" + bCut + ".\n"),
                "Error Reading B-File");
  if (bReader.skippedEpochs > 0) {
    recordsSkipped = true;
    if (reportWarning)
      reportWarning(Printf("%lld %s of the B-File\n%s\ncannot be converted and %s skipped:\n%s",
                           static_cast<long long>(bReader.skippedEpochs),
                           bReader.skippedEpochs == 1 ? "epoch" : "epochs", b.c_str(),
                           bReader.skippedEpochs == 1 ? "is" : "are",
                           bReader.skipReport.c_str()),
                    "B-File Records Skipped");
  }
  // A download or copy broken off: the whole epochs before the cut are converted.
  if (bReader.cutBytes > 0) {
    recordsSkipped = true;
    if (reportWarning)
      reportWarning(Printf("The B-File\n%s\nis cut: %s and %s skipped.\n", b.c_str(), bCut.c_str(),
                           bReader.cutBytes == 1 ? "is" : "are"),
                    "B-File Cut");
  }
  // The E-file must belong to the B-file's time: its week would otherwise date every
  // observation (a week early for last week's E-file). One that also holds another
  // session's ephemerides (a U-file read out of order) still belongs.
  if (navReader.EntryCount() > 0 && BFileLastEpochIndex(bReader) >= 0) {
    navReader.ResolveWeeks(bReader.firstWeek, bReader.firstTime);
    if (!navReader.HoldsTimeOf(bReader.firstWeek, bReader.firstTime, bReader.lastWeek, bReader.lastTime))
      return stop(Printf("The E-File does not belong to the B-File's time.\n\nB-File %s\n  first "
                         "epoch: GPS week %d, %.0f s\nE-File %s\n  first ephemeris: GPS week %d, "
                         "%.0f s\n\nNo RINEX file was written.",
                         b.c_str(), bReader.firstWeek, bReader.firstTime, e.c_str(),
                         navReader.FirstWeek(), navReader.FirstTime()),
                  "Error Reading File");
  }

  if (!obs.empty() && !obsOut.Create(obs))
    return stop(openFailed("Cannot Open Entered RINEX Observation File.", obs), "File Open Error");
  if (!navName.empty() && !navOut.Create(navName))
    return stop(openFailed("Cannot Open Entered RINEX Navigation File.", nav), "File Open Error");
  if (!gnav.empty() && !gnavOut.Create(gnav))
    return stop(openFailed("Cannot Open Entered RINEX GLONASS Navigation File.", gnav),
                "File Open Error");
  names[kNameB] = b;
  names[kNameE] = e;
  names[kNameS] = s;
  names[kNameIon] = ionName;
  names[kNameObs] = obs;
  names[kNameNav] = navName;
  names[kNameGNav] = gnav;
  return true;
}

bool ConverterJob::OpenMetFiles(const std::string& inMet, const std::string& outMet) {
  CloseJobFiles();
  recordsSkipped = false;
  outcome = Outcome{};
  auto stop = [&](const std::string& text, const char* caption) {
    Report(text, caption);
    CloseJobFiles();
    return false;
  };
  if (inMet.empty())
    return stop("A valid source Meteorological file must be specified!", "Minimum File Requirements");
  if (outMet.empty())
    return stop("A valid target RINEX Meteorological file must be specified!",
                "Minimum File Requirements");
  const std::string clash = OutputClash({{"Meteorological File", inMet}},
                                         {{"RINEX Meteorological File", outMet}});
  if (!clash.empty()) return stop(clash, "Output File Name Error");
  inMetFile = OpenInput(inMet, "r");
  if (!inMetFile)
    return stop(OpenFailureText("Cannot Open Entered Input Meteorological File.", inMet, errno),
                "File Open Error");
  if (!metOut.Create(outMet))
    return stop(OpenFailureText("Cannot Open Entered Output Meteorological File.", outMet, errno),
                "File Open Error");
  names[kNameInMet] = inMet;
  names[kNameOutMet] = outMet;
  return true;
}

bool ConverterJob::CommitOutputs(std::string& text, std::string& caption) {
  if (outcome.stopped) {
    CloseJobFiles();
    text = kCancelledText;
    caption = "Conversion Cancelled";
    return false;
  }
  if (!outcome.noData.empty()) {
    for (OutputFile* o : {&obsOut, &navOut, &gnavOut, &metOut}) o->Abandon();
    text = outcome.noData + "\n\nNo RINEX file was written or changed.";
    caption = "Nothing to Convert";
    return false;
  }
  std::string target, why;
  if (!CommitOutputSet({&obsOut, &navOut, &gnavOut, &metOut}, target, why)) {
    text = Printf("Cannot write the RINEX output file:\n\n%s\n\n%s\n\nNo RINEX file was written "
                  "or changed.",
                  target.c_str(), why.c_str());
    caption = "File Write Error";
    return false;
  }
  return true;
}

bool ConverterJob::FinishOutputs() {
  std::string text, caption;
  if (CommitOutputs(text, caption)) return true;
  Report(text, caption);
  return false;
}

void ConverterJob::CloseJobFiles() {
  CloseFile(bFile);
  CloseFile(indexFile);  // a tmpfile: gone with its descriptor
  CloseFile(eFile);
  CloseFile(sFile);
  CloseFile(ionFile);
  CloseFile(inMetFile);
  obsOut.Abandon();
  navOut.Abandon();
  gnavOut.Abandon();
  metOut.Abandon();
  bReader.bFile = nullptr;
  bReader.indexFile = nullptr;
  site = JobSiteInfo{};
  ion = IonFileRec{};
}

// ---------------------------------------------------------------------------
// headers

void AssembleObsHeader(RinexObsHeaderRec& h, const BFileReaderRec& b, const C_KlbNavReader& e,
                       const JobSiteInfo& site, const IonFileRec& ion) {
  auto version = [](const std::string& nav, const std::string& chan) {
    std::string v = Printf("%-10.10s", nav.c_str());
    if (chan != "UNKN") v += chan;
    return v;
  };
  CopyText(h.receiverType, sizeof h.receiverType, Printf("Kelbrun %s", b.header.receiverType));
  CopyText(h.receiverVersion, sizeof h.receiverVersion,
           version(b.header.navVersion, b.header.channelVersion));
  h.markerNumberPresent = 1;
  if (site.valid) {
    CopyText(h.markerName, sizeof h.markerName, site.siteName);
    CopyText(h.observer, sizeof h.observer, site.opr);
    CopyText(h.receiverType, sizeof h.receiverType, Printf("Kelbrun %s", site.receiverType.c_str()));
    CopyText(h.receiverNumber, sizeof h.receiverNumber, site.rcr);
    CopyText(h.antennaNumber, sizeof h.antennaNumber, site.ant);
    CopyText(h.receiverVersion, sizeof h.receiverVersion,
             version(site.navVersion, site.channelVersion));
    h.antNorth = h.antEast = h.slantHeight = h.antRadius = 0;
    h.antHeight = site.heightBefore;
  }
  const std::string type = h.receiverType;
  h.satelliteSystem = 'G';
  for (const char* t : {"N55", "TW31", "TW-XXXI"})
    if (type.find(t) != std::string::npos) h.satelliteSystem = 'M';
  h.interval = static_cast<std::int32_t>(b.interval);
  for (int k = 0; k < 3; ++k) h.approxPos[k] = b.meanPosition[k];
  int fw = 0, lw = 0;
  double ft = 0, lt = 0;
  BFileGetTimes(b, fw, ft, lw, lt);
  h.firstWeek = fw;
  h.firstSeconds = ft;
  h.lastWeek = lw;
  h.lastSeconds = lt;
  // An E-file of the observations' own time leaves their week as the B-file gives it.
  if (e.EntryCount() > 0 && e.FirstWeek() != h.firstWeek && !e.HoldsTimeOf(fw, ft, lw, lt)) {
    int week = e.FirstWeek();
    if (e.FirstTime() - h.firstSeconds > 302400.0) week += 1;
    if (h.firstSeconds - e.FirstTime() > 302400.0) week -= 1;
    h.firstWeek = week;
    h.lastWeek = week + (lw - fw);
  }
  h.lastPresent = 1;
  const int cfg = b.header.obsConfig;
  h.wavelengthL1 = 1;
  h.wavelengthL2 = cfg == 2 ? 2 : (cfg == 1 || cfg == 4) ? 0 : 1;
  for (int sat = 0; sat <= 56; ++sat) {
    std::int32_t* row = sat <= 32 ? h.gpsCounts[sat] : h.glonassCounts[sat - 32];
    for (int t = 0; t < kObsTypeCount; ++t) row[t] = 0;
    row[kObsL1] = row[kObsD1] = b.phaseCounts[0][sat];
    row[kObsC1] = b.codeCounts[0][sat];
    switch (cfg) {
      case 2:
        row[kObsL2] = row[kObsD2] = b.phaseCounts[1][sat];
        break;
      case 3:
        row[kObsP1] = b.codeCounts[1][sat];
        row[kObsL2] = row[kObsD2] = b.phaseCounts[2][sat];
        row[kObsP2] = b.codeCounts[2][sat];
        break;
      case 5:
        row[kObsP1] = b.codeCounts[1][sat];
        break;
      case 6:
        row[kObsL2] = row[kObsD2] = b.phaseCounts[1][sat];
        row[kObsP2] = b.codeCounts[1][sat];
        break;
      default:
        break;
    }
  }
  h.leapSeconds = ion.valid ? ion.leapSeconds : 0;
}

void AddIonToNavHeader(RinexNavHeaderRec& h, const IonFileRec& ion) {
  if (!ion.valid) return;
  h.ionPresent = 1;
  for (int i = 0; i < 4; ++i) {
    h.alpha[i] = ion.alpha[i];
    h.beta[i] = ion.beta[i];
  }
  h.utcPresent = 1;
  h.a0 = ion.a0;
  h.a1 = ion.a1;
  h.t = ion.t;
  h.w = ion.w;
  h.leapSeconds = ion.leapSeconds;
}

void ConverterJob::FillObsHeaderFromSettings() {
  RinexObsHeaderRec& h = obsHeader;
  h = RinexObsHeaderRec{};
  CopyText(h.markerName, sizeof h.markerName, GetSiteName());
  h.markerNumberPresent = 1;
  CopyText(h.markerNumber, sizeof h.markerNumber, GetSiteNumber());
  CopyText(h.observer, sizeof h.observer, GetObserver());
  CopyText(h.agency, sizeof h.agency, GetObserverAgency());
  CopyText(h.runBy, sizeof h.runBy, GetCreateAgency());
  std::string c[3];
  h.commentCount = static_cast<std::int16_t>(GetComments(c));
  for (int i = 0; i < h.commentCount; ++i) CopyText(h.comments[i], sizeof h.comments[i], c[i]);
  CopyText(h.receiverType, sizeof h.receiverType, GetRcvrType());
  CopyText(h.receiverNumber, sizeof h.receiverNumber, GetRcvrSerNum());
  CopyText(h.receiverVersion, sizeof h.receiverVersion, GetRcvrVer());
  CopyText(h.antennaType, sizeof h.antennaType, GetAntType());
  CopyText(h.antennaNumber, sizeof h.antennaNumber, GetAntSerNum());
  h.intervalPresent = GetWriteEpInt() ? 1 : 0;
  h.satCountsPresent = GetWriteSats() ? 1 : 0;
}

bool ConverterJob::PrepareObsNavJob() {
  settingsWritable = false;
  if (!OpenObsNavFiles(names[kNameB], names[kNameE], names[kNameGNav], names[kNameNav],
                       names[kNameObs], names[kNameIon], names[kNameS]))
    return false;
  FillObsHeaderFromSettings();
  const std::string keptType = obsHeader.receiverType;
  AssembleObsHeader(obsHeader, bReader, navReader, site, ion);
  if (paramFileGiven && !site.valid)
    CopyText(obsHeader.receiverType, sizeof obsHeader.receiverType, keptType);
  SelectObservationTypes(obsHeader, bReader.header.obsConfig, GetAllowDoplr() == 0);
  std::int32_t flag = 0;
  double x = 0, y = 0, z = 0;
  GetApproxPos(flag, x, y, z);
  if (!flag) {
    obsHeader.approxPos[0] = x;
    obsHeader.approxPos[1] = y;
    obsHeader.approxPos[2] = z;
  }
  if (!site.valid) {
    double n = 0, e = 0, s = 0, r = 0, v = 0;
    GetAntOffsets(n, e, s, r, v);
    obsHeader.antNorth = n;
    obsHeader.antEast = e;
    obsHeader.slantHeight = s;
    obsHeader.antRadius = r;
    obsHeader.antHeight = v;
  }
  navHeader = RinexNavHeaderRec{};
  CopyText(navHeader.runBy, sizeof navHeader.runBy, GetCreateAgency());
  std::string c[3];
  navHeader.commentCount = static_cast<std::int16_t>(GetComments(c));
  for (int i = 0; i < navHeader.commentCount; ++i)
    CopyText(navHeader.comments[i], sizeof navHeader.comments[i], c[i]);
  AddIonToNavHeader(navHeader, ion);
  return true;
}

void ConverterJob::FillMetHeaderFromSettings() {
  RinexMetHeaderRec& h = metHeader;
  h = RinexMetHeaderRec{};
  CopyText(h.markerName, sizeof h.markerName, GetSiteName());
  h.markerNumberPresent = 1;
  CopyText(h.markerNumber, sizeof h.markerNumber, GetSiteNumber());
  CopyText(h.runBy, sizeof h.runBy, GetCreateAgency());
  std::string c[3];
  h.commentCount = static_cast<std::int16_t>(GetMetComments(c));
  for (int i = 0; i < h.commentCount; ++i) CopyText(h.comments[i], sizeof h.comments[i], c[i]);
  auto sensor = [](RinexMetSensorRec& s, const std::string& mod, const std::string& typ,
                   double acc, std::int32_t flag, double x, double y, double z) {
    s.present = 1;
    CopyText(s.model, sizeof s.model, mod);
    CopyText(s.type, sizeof s.type, typ);
    s.accuracy = acc;
    s.usePressurePosition = flag;
    s.pos[0] = x;
    s.pos[1] = y;
    s.pos[2] = z;
  };
  double x = 0, y = 0, z = 0;
  std::int32_t flag = 0;
  GetMetPressPos(x, y, z);
  sensor(h.pressure, GetMetPressMod(), GetMetPressTyp(), GetMetPressAcc(), 0, x, y, z);
  GetMetTempPos(flag, x, y, z);
  sensor(h.temperature, GetMetTempMod(), GetMetTempTyp(), GetMetTempAcc(), flag, x, y, z);
  GetMetHumidPos(flag, x, y, z);
  sensor(h.humidity, GetMetHumidMod(), GetMetHumidTyp(), GetMetHumidAcc(), flag, x, y, z);
}

bool ConverterJob::PrepareMetJob() {
  settingsWritable = false;
  if (!OpenMetFiles(names[kNameInMet], names[kNameOutMet])) return false;
  FillMetHeaderFromSettings();
  metUtcToGps = GetMetUtc2Gps();
  return true;
}

// ---------------------------------------------------------------------------
// the conversion

void ConverterJob::RunConversion(const std::atomic<bool>& stop,
                                 const std::function<void(double)>& progress,
                                 MetProblem& metProblem) {
  outcome = Outcome{};
  auto stopped = [&] { return stop.load(std::memory_order_relaxed); };
  std::FILE* nav = navOut.File();
  std::FILE* gnav = gnavOut.File();
  if (nav || gnav) {
    int navSlot = nav ? RinexNavOpen(kProgramName, 1, nav, navHeader) : -1;
    int gSlot = gnav ? RinexGlonassNavOpen(kProgramName, gnav, navHeader) : -1;
    bool glonassSeen = false, glonassWritten = false;
    EFileEphemerisRec rec;
    while (!stopped() && navReader.NextEphemeris(rec)) {
      if (rec.prn >= 1 && rec.prn <= 32) {
        if (navSlot >= 0) {
          RinexNavWriteRecord(navSlot, rec.prn, DecodeGpsEphemeris(rec));
          ++outcome.navRecords;
        }
      } else if (rec.prn > 32) {
        GlonassEphemeris g = DecodeGlonassEphemeris(rec);
        if (!glonassSeen) {
          glonassSeen = true;
          int y = 0, mo = 0, d = 0, hh = 0, mm = 0;
          double ss = 0;
          GpsTimeToCalendar(g.week, g.recordTime + 1e-9, y, mo, d, hh, mm, ss);
          navHeader.corrYear = y;
          navHeader.corrMonth = mo;
          navHeader.corrDay = d;
          navHeader.correction = -g.systemCorrection;
        }
        if (gSlot >= 0) {
          RinexGlonassNavWriteRecord(gSlot, rec.prn, g);
          glonassWritten = true;
          ++outcome.glonassRecords;
        }
      }
    }
    if (navSlot >= 0) RinexNavClose(navSlot);
    if (gSlot >= 0) {
      if (glonassWritten) RinexGlonassNavRewriteHeader(gSlot, navHeader);
      RinexGlonassNavClose(gSlot);
    }
  }

  if (std::FILE* obs = obsOut.File(); obs && !stopped()) {
    const int family = StrengthFamily(bReader.header.receiverType);
    int slot = RinexObsOpen(obs, kProgramName, obsHeader.firstWeek, obsHeader.firstSeconds,
                            bReader.header.obsConfig, family, smoothedCodes, siteEvents,
                            clockAdjustment);
    RinexObsWriteHeader(slot, obsHeader);
    const std::int64_t last = BFileLastEpochIndex(bReader);
    const double count = static_cast<double>(last + 1);
    BEpochHeaderRec epoch;
    BChannelRec channels[kMaxEpochChannels];
    for (std::int64_t i = 0; i <= last && !stopped(); ++i) {
      if (progress) progress(std::round((i + 1) / count * 100.0));
      int week = 0;
      if (!BFileReadEpoch(bReader, i, epoch, channels, &week)) break;
      // The scan dated each epoch; the header's first week may have been set from the E-file.
      RinexObsDateNextEpoch(slot, obsHeader.firstWeek + (week - bReader.firstWeek),
                            epoch.timeOfWeek);
      RinexObsWriteEpoch(slot, epoch, channels);
    }
    outcome.obsEpochs = RinexObsWrittenEpochs(slot, outcome.firstWeek, outcome.firstSeconds,
                                              outcome.lastWeek, outcome.lastSeconds);
    RinexObsRewriteHeaderTimes(slot);
    RinexObsClose(slot);
    if (outcome.obsEpochs == 0)
      outcome.noData = "The B-File holds no epoch with a satellite: the RINEX Observation File "
                       "would hold no data.";
  }

  if (std::FILE* out = metOut.File(); out && !stopped()) {
    int slot = RinexMetOpen(kProgramName, out, metHeader);
    long size = 0;
    if (inMetFile) {
      std::fseek(inMetFile, 0, SEEK_END);
      size = std::ftell(inMetFile);
      std::fseek(inMetFile, 0, SEEK_SET);
    }
    brenquad::C_KlbMetReader reader;
    reader.Open(inMetFile, metStartWeek, metStartSeconds, metUtcToGps);
    int error = 0, week = 0;
    long line = 0;
    double sec = 0, p = 0, t = 0, hmd = 0;
    char sensor[32];
    while (!stopped() && reader.ReadRecord(error, line, sensor, sizeof sensor, week, sec, p, t, hmd)) {
      RinexMetWriteRecord(slot, week, sec, p, t, hmd);
      if (outcome.metSamples++ == 0) {
        outcome.metFirstWeek = week;
        outcome.metFirstSeconds = sec;
      }
      outcome.metLastWeek = week;
      outcome.metLastSeconds = sec;
      if (progress && size > 0)
        progress(std::round(static_cast<double>(std::ftell(inMetFile)) / size * 100.0));
    }
    if (error != 0 && !stopped()) {
      metProblem.happened = true;
      metProblem.text = Printf("At line %ld the Met. file reader reports:\n\n  %s", line,
                               brenquad::C_KlbMetReader::ErrorText(error).c_str());
      metProblem.caption = "Terminating: Error Reading Meteorological Data.";
      recordsSkipped = true;
    }
    RinexMetClose(slot);
    if (outcome.metSamples == 0 && outcome.noData.empty())
      outcome.noData = Printf("The meteorological input holds no met sample:\n%s",
                              names[kNameInMet].c_str());
  }
  outcome.stopped = stopped();
}

namespace {

std::string TimeText(int week, double seconds) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double s = 0;
  GpsTimeToCalendar(week, seconds + 1e-9, y, mo, d, h, mi, s);
  return Printf("%04d-%02d-%02d %02d:%02d:%04.1f", y, mo, d, h, mi, std::floor(s * 10) / 10);
}

}  // namespace

std::string ConverterJob::Summary() const {
  std::string out;
  int files = 0;
  auto file = [&](const std::string& what) {
    ++files;
    out += what;
  };
  const Outcome& o = outcome;
  if (!names[kNameObs].empty() && o.obsEpochs > 0)
    file(Printf("%s\n  %ld epoch%s, %s to %s GPS\n",
                        fs::path(names[kNameObs]).filename().string().c_str(), o.obsEpochs,
                        o.obsEpochs == 1 ? "" : "s",
                        TimeText(o.firstWeek, o.firstSeconds).c_str(),
                        TimeText(o.lastWeek, o.lastSeconds).c_str()));
  if (!names[kNameNav].empty())
    file(Printf("%s\n  %ld GPS %s\n", fs::path(names[kNameNav]).filename().string().c_str(),
                o.navRecords, o.navRecords == 1 ? "ephemeris" : "ephemerides"));
  if (!names[kNameGNav].empty())
    file(Printf("%s\n  %ld GLONASS %s\n", fs::path(names[kNameGNav]).filename().string().c_str(),
                o.glonassRecords, o.glonassRecords == 1 ? "ephemeris" : "ephemerides"));
  if (!names[kNameOutMet].empty() && o.metSamples > 0)
    file(Printf("%s\n  %ld sample%s, %s to %s GPS\n",
                        fs::path(names[kNameOutMet]).filename().string().c_str(), o.metSamples,
                        o.metSamples == 1 ? "" : "s",
                        TimeText(o.metFirstWeek, o.metFirstSeconds).c_str(),
                        TimeText(o.metLastWeek, o.metLastSeconds).c_str()));
  std::string head = Printf("Finished: %d RINEX file%s written.\n", files, files == 1 ? "" : "s");
  if (recordsSkipped) head += "Input records were skipped (reported).\n";
  return head + out;
}
