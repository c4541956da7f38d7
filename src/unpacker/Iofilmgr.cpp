#include "unpacker/Iofilmgr.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "common/Paths.h"
#include "common/Strfmt.h"
#include "common/Utility.h"
#include "platform/Clock.h"
#include "platform/Files.h"

namespace unpk {

namespace fs = std::filesystem;

namespace {

// The file's creation year, or -1 when the file is not found.
int FileCreationYear(const std::string& path) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double sec = 0;
  return GetFileCreationTime(path, y, mo, d, h, mi, sec) ? y : -1;
}

bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The system's reason for a failed open, as a line after the message; none when unknown.
std::string ReasonLine(int err) { return err != 0 ? txt::Fmt("   (%s)\n", std::strerror(err)) : std::string(); }

const char* kOutModes[kOutCount] = {"w+b", "w+b", "w+b", "w+", "w+", "w+b", "w+", "w+"};

// A new file under a name of its own beside the output: created exclusively and never
// through a symbolic link, so that nothing outside the output directory is written.
std::FILE* CreateTemporary(const std::string& dir, const std::string& name, const char* mode,
                           std::string& path) {
  static std::mt19937_64 rng{std::random_device{}()};
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix;
    for (int i = 0; i < 6; ++i) suffix.push_back(kChars[rng() % (sizeof kChars - 1)]);
    const std::string p = (dir.empty() ? fs::path(".") : fs::path(dir)) / ("." + name + "." + suffix + ".part");
    const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    std::FILE* f = ::fdopen(fd, mode);
    if (!f) {
      ::close(fd);
      ::unlink(p.c_str());
      return nullptr;
    }
    path = p;
    return f;
  }
  return nullptr;
}

void SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool IsSafeSiteChar(char c) { return IsAlnum(c) || c == '_' || c == '-'; }

bool ParseUFileName(const std::string& name, const std::string& path, UFileNameParts& parts) {
  if (name.size() != 12 || name[8] != '.') return false;
  const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  if (std::strchr("BDESU", first) == nullptr) return false;
  const std::string site = name.substr(1, 4);
  for (char c : site)
    if (!IsSafeSiteChar(c)) return false;
  const char session = static_cast<char>(std::toupper(static_cast<unsigned char>(name[5])));
  if (!IsAlnum(session)) return false;
  if (!IsAlnum(name[6]) || !IsDigit(name[7])) return false;
  int year;
  if (IsDigit(name[6])) {
    year = (name[6] - '0') * 10 + (name[7] - '0');
  } else {
    int y = FileCreationYear(path);
    if (y < 0) y = plat::LocalTimeOf(plat::WallNow()).year;
    year = y % 100;
  }
  for (int i = 9; i < 12; ++i)
    if (!IsDigit(name[i])) return false;
  parts.first = first;
  parts.site = site;
  parts.session = session;
  parts.yearText = name.substr(6, 2);
  parts.year = year;
  parts.day = (name[9] - '0') * 100 + (name[10] - '0') * 10 + (name[11] - '0');
  return true;
}

C_RIOFiles::C_RIOFiles() {
  const plat::CalendarTime now = plat::LocalTimeOf(plat::WallNow());
  year = txt::Fmt("%02d", now.year % 100);
  day = txt::Fmt("%03d", now.yday);
}

C_RIOFiles::~C_RIOFiles() {
  converting_ = false;
  CloseAll();
}

using paths::JoinPath;

std::string C_RIOFiles::InputPath() const { return JoinPath(inputDir, inputName); }
std::string C_RIOFiles::OutputPath(int kind) const { return JoinPath(outputDir, names[kind]); }

bool C_RIOFiles::OpenInput(IUnpackHost& host) {
  if (converting_) return false;
  reader_.reset();
  if (input_) std::fclose(input_);
  input_ = nullptr;
  const std::string path = InputPath();
  errno = 0;
  if (inputName.empty() || !plat::IsRegularFile(path)) {
    const int err = errno != 0 ? errno : (plat::PathExists(path) ? EISDIR : ENOENT);
    host.MessageBox("Cannot open input file:\n   " + path + "\n" + ReasonLine(err), "ERROR: File Open Error",
                    BoxIcon::Stop);
    return false;
  }
  input_ = std::fopen(path.c_str(), "rb");
  if (input_) {
    constexpr std::size_t kInputBuffer = 1 << 18;
    if (!inputBuf_) inputBuf_ = std::make_unique_for_overwrite<char[]>(kInputBuffer);
    std::setvbuf(input_, inputBuf_.get(), _IOFBF, kInputBuffer);
  }
  if (!input_) {
    host.MessageBox("Cannot open input file:\n   " + path + "\n" + ReasonLine(errno), "ERROR: File Open Error",
                    BoxIcon::Stop);
    return false;
  }
  try {
    reader_ = readerWeekNow ? std::make_unique<C_RkFileReader>(input_, *readerWeekNow)
                            : std::make_unique<C_RkFileReader>(input_);
  } catch (const std::bad_alloc&) {
    std::fclose(input_);
    input_ = nullptr;
    host.MessageBox("Cannot allocate memory for U-File reader.\n", "ERROR: Memory Allocation Error",
                    BoxIcon::Stop);
    return false;
  }
  return true;
}

static void ReportOpenFailure(const std::string& text, bool commandLine, IUnpackHost& host) {
  if (commandLine) host.ShowAlert(6, 3, 15000, text);
  else host.MessageBox(text, "ERROR: File Open Error", BoxIcon::Stop);
}

static std::string OpenFailureText(const std::string& path, int err) {
  return "Cannot open output file:\n   " + path + "\n" + ReasonLine(err);
}

bool C_RIOFiles::CheckOutputsAreNotInput(bool commandLine, IUnpackHost& host) const {
  struct stat in{};
  if (!input_ || ::fstat(fileno(input_), &in) != 0) return true;
  for (int k = 0; k < kOutCount; ++k) {
    if (names[k].empty()) continue;
    struct stat out{};
    // The entry itself: a link that points at the input is replaced, not written through.
    if (::lstat(OutputPath(k).c_str(), &out) != 0) continue;
    if (out.st_dev == in.st_dev && out.st_ino == in.st_ino) {
      // The reason in the place of the system's, so that it also reads as one sentence on
      // standard error.
      ReportOpenFailure("Cannot open output file:\n   " + OutputPath(k) +
                            "\n   (it is the input U-File itself: converting would replace it)\n",
                        commandLine, host);
      return false;
    }
  }
  return true;
}

bool C_RIOFiles::OpenOne(int k) {
  out_[k] = CreateTemporary(outputDir, names[k], kOutModes[k], temp_[k]);
  return out_[k] != nullptr;
}

bool C_RIOFiles::OpenOutputFiles(bool commandLine, IUnpackHost& host) {
  for (int k = 0; k < kOutCount; ++k) {
    if (k == kOutA) continue;
    // Names come from the naming rules or the dialog; whatever they hold, an output
    // stays inside the output directory.
    errno = 0;
    if (!plat::IsBareFileName(names[k]) || out_[k] || !OpenOne(k)) {
      ReportOpenFailure(OpenFailureText(OutputPath(k), errno), commandLine, host);
      return false;
    }
    // Large buffers: the B-file runs to a few times the U-file's size.
    if (k == kOutB) {
      constexpr std::size_t kBBuffer = 1 << 20;
      if (!bBuf_) bBuf_ = std::make_unique_for_overwrite<char[]>(kBBuffer);
      std::setvbuf(out_[k], bBuf_.get(), _IOFBF, kBBuffer);
    }
  }
  return true;
}

bool C_RIOFiles::OpenAlmanacFile(bool commandLine, IUnpackHost& host) {
  if (out_[kOutA]) return true;
  errno = 0;
  if (!plat::IsBareFileName(names[kOutA]) || !OpenOne(kOutA)) {
    ReportOpenFailure(OpenFailureText(OutputPath(kOutA), errno), commandLine, host);
    return false;
  }
  return true;
}

void C_RIOFiles::CloseInput() {
  if (converting_) return;
  reader_.reset();
  if (input_) std::fclose(input_);
  input_ = nullptr;
  inputName.clear();
}

bool C_RIOFiles::CommitOutputs(std::string& failedPath, int& err) {
  // First every file is flushed, synced and closed (the report only synced: it stays
  // open until the set stands); only then do they take their names.
  bool ok = true, open[kOutCount] = {}, empty[kOutCount] = {};
  const auto fail = [&](int k) {
    if (!ok) return;
    ok = false;
    err = errno;
    failedPath = OutputPath(k);
  };
  for (int k = 0; k < kOutCount; ++k) {
    std::FILE* f = out_[k];
    if (!f) continue;
    open[k] = true;
    bool good = std::fseek(f, 0, SEEK_END) == 0;
    const long len = std::ftell(f);
    empty[k] = len <= 0;
    if (!empty[k]) good = good && std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
    if (k != kOutZ) {
      out_[k] = nullptr;
      good = std::fclose(f) == 0 && good;
    }
    if (!good) fail(k);
  }
  // Each name that changes keeps its old file aside until the whole set stands.
  struct Placed {
    int k;
    fs::path aside;
  };
  std::vector<Placed> placed;
  for (int k = 0; ok && k < kOutCount; ++k) {
    if (!open[k]) continue;
    const std::string target = OutputPath(k);
    struct stat st {};
    // An output this run left empty does not exist afterwards, as if written over; a
    // directory of that name is no file of a set.
    if (empty[k] && (::lstat(target.c_str(), &st) != 0 || S_ISDIR(st.st_mode))) continue;
    const std::optional<fs::path> aside = plat::KeepAside(target);
    if (!aside) {
      fail(k);
      break;
    }
    if (empty[k]) {
      ::unlink(target.c_str());
    } else if (::rename(temp_[k].c_str(), target.c_str()) != 0) {
      fail(k);
      plat::PutBack(*aside, target);
      break;
    }
    placed.push_back({k, *aside});
  }
  for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
    if (ok) {
      if (!it->aside.empty()) ::unlink(it->aside.c_str());
    } else if (!it->aside.empty()) {
      ::rename(it->aside.c_str(), OutputPath(it->k).c_str());
    } else {
      ::unlink(OutputPath(it->k).c_str());
    }
  }
  for (int k = 0; k < kOutCount; ++k) {
    if (!open[k] || (k == kOutZ && !ok)) continue;
    if (k == kOutZ) {
      std::fclose(out_[k]);
      out_[k] = nullptr;
    }
    ::unlink(temp_[k].c_str());  // what did not take its name
    temp_[k].clear();
  }
  if (ok) SyncDirectory(outputDir);
  return ok;
}

void C_RIOFiles::ClearReport() {
  std::FILE* z = out_[kOutZ];
  if (!z) return;
  std::fflush(z);
  if (::ftruncate(fileno(z), 0) == 0) std::rewind(z);
}

void C_RIOFiles::CloseOutputFiles(CloseMode mode) {
  if (mode == CloseMode::Commit) {
    std::string path;
    int err = 0;
    if (!CommitOutputs(path, err)) mode = CloseMode::Failed;  // its report, where none stands
  }
  bool keep[kOutCount] = {}, empty[kOutCount] = {}, open[kOutCount] = {};
  for (int k = 0; k < kOutCount; ++k) {
    std::FILE* f = out_[k];
    if (!f) continue;
    open[k] = true;
    out_[k] = nullptr;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long len = std::ftell(f);
    const bool wanted = mode == CloseMode::Commit || (mode == CloseMode::Failed && k == kOutZ);
    if (wanted && len > 0) ok = ok && std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
    ok = std::fclose(f) == 0 && ok;
    empty[k] = len <= 0;
    // A Z-file is kept even when its last bytes may be missing: it is the report. After
    // a failed run the old data set stays, and so does the report that belongs to it.
    keep[k] = wanted && !empty[k] && (ok || k == kOutZ) &&
              !(mode == CloseMode::Failed && k == kOutZ && plat::PathExists(OutputPath(k)));
  }
  bool renamed = false;
  for (int k = 0; k < kOutCount; ++k) {
    if (!open[k]) continue;
    if (keep[k] && ::rename(temp_[k].c_str(), OutputPath(k).c_str()) == 0) {
      renamed = true;
    } else {
      ::unlink(temp_[k].c_str());
      // An output this run left empty does not exist afterwards, as if written over.
      if (mode == CloseMode::Commit && empty[k]) ::unlink(OutputPath(k).c_str());
    }
    temp_[k].clear();
  }
  if (renamed) SyncDirectory(outputDir);
  for (auto& n : names) n.clear();
  outputDir.clear();
}

void C_RIOFiles::DiscardDataOutputs() {
  for (int k = 0; k < kOutCount; ++k) {
    if (k == kOutZ || !out_[k]) continue;
    std::fclose(out_[k]);
    out_[k] = nullptr;
    ::unlink(temp_[k].c_str());
    temp_[k].clear();
  }
}

void C_RIOFiles::CloseAll() {
  if (converting_) return;
  CloseInput();
  CloseOutputFiles(CloseMode::DiscardAll);
}

bool C_RIOFiles::OutputExists(const std::string& name) const {
  return plat::PathExists(JoinPath(outputDir, name));
}

std::optional<std::uintmax_t> C_RIOFiles::OutputSize(int kind) const {
  if (!temp_[kind].empty()) return plat::FileSize(temp_[kind]);
  if (names[kind].empty()) return std::nullopt;
  return plat::FileSize(OutputPath(kind));
}

void C_RIOFiles::SetNameParts(const std::string& s, const std::string& ses, const std::string& d,
                              const std::string& y) {
  site = s;
  session = ses;
  day = d;
  year = y;
}

bool C_RIOFiles::MakeOutputNames(bool warnOnFallback, const std::string* templateName,
                                 IUnpackHost* host) {
  const std::string toParse = templateName ? "U" + *templateName : inputName;
  UFileNameParts p;
  const bool parsed = ParseUFileName(toParse, InputPath(), p);
  const plat::CalendarTime now = plat::LocalTimeOf(plat::WallNow());
  if (!parsed) {
    if (warnOnFallback && host)
      host->MessageBox("Input file name does not follow naming convention.\nWill use current CPU clock to name the output files.\n",
                       "WARNING: File Naming Convention", BoxIcon::Warning);
    p.site = "UNKN";
    p.session = 'A';
    p.year = now.year % 100;
    p.yearText = txt::Fmt("%02d", p.year);
    p.day = now.yday;
  }
  const std::string base = txt::Fmt("%s%c%s.%03d", p.site.c_str(), p.session, p.yearText.c_str(), p.day);
  static const char kLetters[] = "BCESDAMZ";
  for (int k = 0; k < kOutCount; ++k) names[k] = std::string(1, kLetters[k]) + base;
  names[kOutA] = txt::Fmt("ALM%02d.%03d", p.year, p.day);
  site = p.site;
  session = std::string(1, p.session);
  day = txt::Fmt("%03d", p.day);
  year = txt::Fmt("%04d", (now.year / 100) * 100 + p.year);
  return parsed;
}

}  // namespace unpk
