#include "transfer/Cnvrtlch.h"

#include <sys/stat.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "common/Diagnost.h"
#include "common/Paths.h"
#include "common/Utility.h"
#include "platform/Files.h"

namespace fs = std::filesystem;

namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

std::string NoTrail(const std::string& d) {
  std::string s = d;
  if (s.size() > 3 && IsSep(s.back())) s.pop_back();
  return s;
}

std::string WithTrail(const std::string& d) {
  std::string s = d.substr(0, std::min<std::size_t>(d.size(), 259));
  if (s.size() > 3 && !IsSep(s.back())) s += '/';
  return s;
}

bool NonEmptyFile(const std::string& p) {
  auto sz = plat::FileSize(p);
  return plat::IsRegularFile(p) && sz && *sz > 0;
}

void CopyTo(char* dst, std::size_t size, const std::string& s) {
  std::snprintf(dst, size, "%s", s.c_str());
}

bool EqualNoCase(std::string_view a, std::string_view b) { return plat::NamesEqualNoCase(a, b); }

std::string Upper(std::string_view s) {
  std::string up(s);
  for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return up;
}

bool IsWarningText(std::string_view s) {
  const std::string up = Upper(s);
  return up.find("WARN") != std::string::npos || up.find("ERROR") != std::string::npos;
}

void AddVerdict(std::string& verdict, const std::string& line) {
  std::string w = line;
  while (!w.empty() && (w.back() == '\n' || w.back() == '\r')) w.pop_back();
  TrimBlanks(w);
  verdict += (verdict.empty() ? "" : "; ") + w;
}

std::string Clean(const std::string& line) {
  std::string w = line;
  while (!w.empty() && (w.back() == '\n' || w.back() == '\r')) w.pop_back();
  TrimBlanks(w);
  return w;
}

}  // namespace

bool IsCutEndWarning(std::string_view text) { return Upper(text).find("U-FILE ENDS INSIDE A") != std::string::npos; }

bool DFileHasMetData(const fs::path& dFile) {
  if (!plat::IsRegularFile(dFile)) return false;
  std::FILE* f = std::fopen(dFile.c_str(), "r");
  if (!f) return false;
  bool met = false;
  {
    C_KlbMetReader reader;
    reader.Open(f, 100, 0.0, 0.0);
    met = reader.GetFormat() == C_KlbMetReader::BareXdrLines;
  }
  std::fclose(f);
  return met;
}

long CountRinexEpochs(const fs::path& obsFile) {
  std::FILE* f = std::fopen(obsFile.c_str(), "r");
  if (!f) return -1;
  long epochs = 0;
  bool header = true;
  char buf[1024];
  while (std::fgets(buf, sizeof buf, f)) {
    const std::string line = buf;
    if (header) {
      if (line.find("END OF HEADER") != std::string::npos) header = false;
      continue;
    }
    // An epoch line: " yy mm dd hh mm ss.sssssss  f nn"; observation lines have their
    // decimal points at 10 and 26 instead.
    if (line.size() >= 32 && line[0] == ' ' && line[18] == '.' && line[26] == ' ' && line[27] == ' ' &&
        (line[28] == '0' || line[28] == '1'))
      ++epochs;
  }
  std::fclose(f);
  return epochs;
}

void C_ConvLauncher::Log(const std::string& s, bool stamp) const {
  if (hooks_.log) {
    hooks_.log(s, stamp);
  } else if (stamp) {
    DiagPrintf(100, 100, true, "%s", s.c_str());
  } else {
    DiagText(100, 100, s);
  }
}

void C_ConvLauncher::Status(const std::string& s) const {
  if (hooks_.status) hooks_.status(s);
}

C_ConvLauncher::~C_ConvLauncher() {
  EndCutChildren();
  DropErrorDir();
}

namespace {

// The hidden files (a name beginning with '.') in one of dirs that process pid holds open:
// the temporary files of what it was writing when it was cut short.
std::vector<fs::path> HiddenFilesOpenBy(pid_t pid, const std::vector<std::string>& dirs) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "fd", ec)) {
    std::error_code lec;
    const fs::path target = fs::read_symlink(e.path(), lec);
    if (lec || target.filename().string().rfind('.', 0) != 0) continue;
    for (const std::string& d : dirs) {
      std::error_code eq;
      if (!d.empty() && fs::equivalent(target.parent_path(), d, eq)) {
        found.push_back(target);
        break;
      }
    }
  }
  return found;
}

}  // namespace

void C_ConvLauncher::EndCutChildren() {
  for (const std::unique_ptr<CutChild>& c : cut_) {
    std::vector<fs::path> held;
    {
      std::lock_guard<std::mutex> g(c->m);
      if (c->process.Poll()) {
        held = HiddenFilesOpenBy(c->process.Pid(), c->dirs);
        c->process.Kill(0);
      }
    }
    c->watcher.join();
    std::error_code ec;
    for (const fs::path& p : held) fs::remove(p, ec);
  }
  cut_.clear();
}

void C_ConvLauncher::DropErrorDir() {
  if (ownErrorDir_.empty()) return;
  std::error_code ec;
  fs::remove_all(ownErrorDir_, ec);
  ownErrorDir_.clear();
}

void C_ConvLauncher::Start(const std::vector<ConversionJobRec>& jobs, const ConvLauncherOptions& options,
                           ConvLauncherHooks hooks) {
  child_.Release();
  DropErrorDir();
  opt_ = options;
  if (opt_.childErrorDir.empty()) {
    std::error_code ec;
    std::string tmpl = (fs::temp_directory_path(ec) / "convlaunchXXXXXX").string();
    if (::mkdtemp(tmpl.data())) opt_.childErrorDir = ownErrorDir_ = tmpl;
  }
  hooks_ = std::move(hooks);
  jobs_.clear();
  bool refused = false;
  for (const ConversionJobRec& j : jobs) {
    if (IsUFileNameForm(j.uFileName)) {
      jobs_.push_back(j);
    } else {
      Log("U-File name refused for conversion (not a bare U-file name): " + j.uFileName + "\n");
      refused = true;
    }
  }
  jobIndex_ = 0;
  outcomes_.clear();
  busy = true;
  completed = success = error = cancelled = false;
  stepFailed = refused;
  failureReason.clear();
  fault = ConvFault::None;
  warnings.clear();
  epochsWritten = -1;
  launched_ = false;
  siteTable_ = std::make_unique<C_RINEXHeaderMgr>();
  jobWriter_ = std::make_unique<C_RINEXHeaderMgr>();
  siteTable_->SetKeepSFileOverride(true);
  int lines = 0;
  if (!opt_.siteTablePath.empty() && plat::IsRegularFile(opt_.siteTablePath))
    siteTable_->ReadFile(opt_.siteTablePath, lines);
  Status("Starting File Conversion Process");
  state_ = NextFile;
}

const ConvFileOutcome* C_ConvLauncher::Outcome(std::string_view uFileName) const {
  for (const auto& [name, o] : outcomes_)
    if (EqualNoCase(name, uFileName)) return &o;
  return nullptr;
}

ConvFileOutcome& C_ConvLauncher::Current() {
  const std::string& name = jobs_[static_cast<std::size_t>(jobIndex_)].uFileName;
  if (outcomes_.empty() || outcomes_.back().first != name) outcomes_.emplace_back(name, ConvFileOutcome{});
  return outcomes_.back().second;
}

void C_ConvLauncher::Cancel() {
  std::erase_if(cut_, [](const std::unique_ptr<CutChild>& c) {
    {
      std::lock_guard<std::mutex> g(c->m);
      if (c->process.Running()) return false;
    }
    c->watcher.join();
    return true;
  });
  if (launched_ && child_.Poll()) {
    auto c = std::make_unique<CutChild>();
    c->process = std::move(child_);
    c->dirs = {opt_.outputPath, RawDirNoTrail(), RinexDirNoTrail()};
    c->watcher = std::thread([c = c.get()] {
      for (;;) {
        {
          std::lock_guard<std::mutex> g(c->m);
          if (!c->process.Poll()) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
    cut_.push_back(std::move(c));
  }
  child_.Release();
  DropErrorDir();
  launched_ = false;
  cancelled = true;
  busy = false;
  state_ = Idle;
  siteTable_.reset();
  jobWriter_.reset();
}

bool C_ConvLauncher::Launch(std::vector<std::string> argv, const std::string& workDir, const char* program) {
  lastArgv_ = argv;
  plat::SpawnRequest req;
  req.argv = std::move(argv);
  req.workingDir = workDir;
  // A killed parent must not leave an unpacker writing into a scratch directory that its
  // restarted successor uses.
  req.endWithParent = true;
  childErrPath_.clear();
  if (!opt_.childErrorDir.empty()) {
    childErrPath_ = paths::JoinPath(opt_.childErrorDir, std::string(program) + ".err");
    req.stderrPath = childErrPath_;
  }
  std::string reason;
  const std::string shown = plat::JoinCommandWords(req.argv);
  if (child_.Start(req, &reason)) {
    Log("\nLAUNCHED COMMAND\n  " + shown + "\n   <dir> " + workDir + "\n");
    launched_ = startedOk_ = true;
    return true;
  }
  Log("\n ERROR ATTEMPTING TO LAUNCH COMMAND\n  " + shown + "\n    <dir> " + workDir + "\n");
  Log("  --ERROR: " + reason + "\n", false);
  launched_ = startedOk_ = false;
  if (failureReason.empty()) failureReason = std::string(program) + " could not be started: " + reason;
  if (fault == ConvFault::None && opt_.variant == LauncherVariant::Drelk) fault = ConvFault::Machine;
  return false;
}

// What the last child wrote to its standard error (the file is removed once read): its own
// messages, each with the lines that follow it, when there are any (they carry its name);
// otherwise what is left may still say why (a missing library), but not the notices of the
// offscreen display. The unpacker's note that it wrote a default settings file concerns
// its own settings, not the U-file, and is left out.
std::vector<std::string> C_ConvLauncher::TakeChildLines() {
  std::string said;
  if (!childErrPath_.empty()) {
    plat::ReadWholeFile(childErrPath_, said);
    std::error_code ec;
    fs::remove(childErrPath_, ec);
  }
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < said.size()) {
    std::size_t nl = said.find('\n', pos);
    if (nl == std::string::npos) nl = said.size();
    std::string l = said.substr(pos, nl - pos);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    TrimBlanks(l);
    if (!l.empty() && l.rfind("QStandardPaths:", 0) != 0 && l.find("This plugin does not support") == std::string::npos)
      lines.push_back(l.substr(0, 300));
    pos = nl + 1;
  }
  const std::string own = fs::path(lastArgv_.empty() ? std::string() : lastArgv_[0]).filename().string() + ":";
  std::vector<std::string> mine;
  for (const std::string& l : lines) {
    if (own.size() > 1 && plat::NamesEqualNoCase(l.substr(0, own.size()), own))
      mine.push_back(l);
    else if (!mine.empty() && mine.back().size() < 600)
      mine.back() += " " + l;
  }
  std::vector<std::string>& kept = mine.empty() ? lines : mine;
  std::erase_if(kept, [](const std::string& l) { return l.find("A default set of parameters will be used") != std::string::npos; });
  return kept;
}

// How the last child ended and the last of the lines it wrote to its standard error.
std::string C_ConvLauncher::ChildStory(const std::string& what, const std::vector<std::string>& said) const {
  std::string story = what;
  if (child_.state() == plat::ChildProcess::State::Exited && child_.ExitCode() != 0)
    story += "; exit status " + std::to_string(child_.ExitCode());
  else if (child_.state() == plat::ChildProcess::State::Signalled && child_.TermSignal() > 0)
    story += "; ended by signal " + std::to_string(child_.TermSignal());
  const std::size_t first = said.size() > 6 ? said.size() - 6 : 0;
  for (std::size_t i = first; i < said.size(); ++i) story += (i == first ? ": " : " / ") + said[i];
  return story;
}

bool C_ConvLauncher::ExitedWith(int code) const {
  return startedOk_ && child_.state() == plat::ChildProcess::State::Exited && child_.ExitCode() == code;
}

// A child that did not start, was killed, or could not write (its message names the
// system's reason) failed through the machine, not through the U-file. Exit statuses
// other than 0, 1 and 3 mean the child was not run as it should have been.
ConvFault C_ConvLauncher::ChildFault(const std::vector<std::string>& said) const {
  if (!startedOk_ || child_.state() != plat::ChildProcess::State::Exited) return ConvFault::Machine;
  const int code = child_.ExitCode();
  if (code != 0 && code != 1 && code != 3) return ConvFault::Machine;
  static const int kSystemFaults[] = {ENOSPC, EDQUOT, EACCES, EPERM, EROFS, EIO, ENOMEM, EMFILE, ENFILE, ENOENT, ENOTDIR};
  for (const std::string& l : said)
    for (int e : kSystemFaults)
      if (l.find(std::strerror(e)) != std::string::npos) return ConvFault::Machine;
  return ConvFault::UFile;
}

// Tolvamir goes on with the batch and only logs why a step failed; Drelk stops the file.
void C_ConvLauncher::Fail(ConvFault kind, const std::string& reason) {
  stepFailed = true;
  if (opt_.variant == LauncherVariant::Tolvamir) {
    Log("    " + reason + "\n", false);
    return;
  }
  error = true;
  if (fault == ConvFault::None) fault = kind;
  if (failureReason.empty()) failureReason = reason;
  Log("    " + failureReason + "\n", false);
}

bool C_ConvLauncher::ChildRunning() { return launched_ && child_.Poll(); }

bool C_ConvLauncher::StepGood() const { return child_.Succeeded(); }

std::string C_ConvLauncher::RawDirNoTrail() const {
  return opt_.variant == LauncherVariant::Drelk ? NoTrail(WithTrail(opt_.rawDir)) : opt_.outputPath;
}

std::string C_ConvLauncher::RinexDirNoTrail() const {
  return opt_.variant == LauncherVariant::Drelk ? NoTrail(WithTrail(opt_.rinexDir)) : opt_.outputPath;
}

std::string C_ConvLauncher::Raw(char letter) const { return paths::JoinPath(RawDirNoTrail(), RawNameOf(parts_, letter)); }

std::string C_ConvLauncher::Almanac() const {
  const std::string dir = RawDirNoTrail();
  if (auto found = plat::FindNoCase(dir, AlmanacNameOf(parts_))) return found->string();
  return paths::JoinPath(dir, AlmanacNameOf(parts_));
}

std::string C_ConvLauncher::RinexOut(char type) const {
  return paths::JoinPath(RinexDirNoTrail(), RinexNameOf(parts_, type));
}

void C_ConvLauncher::RemoveOld(const std::string& path) const {
  const fs::path p(path);
  std::error_code ec;
  if (auto found = plat::FindNoCase(p.parent_path().empty() ? fs::path(".") : p.parent_path(),
                                    p.filename().string()))
    fs::remove(*found, ec);
}

void C_ConvLauncher::NoteOld(const std::string& path) {
  std::erase_if(old_, [&](const OldOutput& o) { return o.path == path; });
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;
  old_.push_back({path, static_cast<std::uintmax_t>(st.st_dev),
                  static_cast<std::uintmax_t>(st.st_ino), static_cast<std::uintmax_t>(st.st_size),
                  static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
}

bool C_ConvLauncher::Made(const std::string& path) const {
  if (!NonEmptyFile(path)) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  for (const OldOutput& o : old_)
    if (o.path == path)
      return !(o.dev == static_cast<std::uintmax_t>(st.st_dev) &&
               o.ino == static_cast<std::uintmax_t>(st.st_ino) &&
               o.size == static_cast<std::uintmax_t>(st.st_size) &&
               o.mtimeNs ==
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
  return true;
}

void C_ConvLauncher::FillContext() {
  C_PostCmdMgr* m = hooks_.postMgr;
  if (!m) return;
  const ConversionJobRec& j = jobs_[static_cast<std::size_t>(jobIndex_)];
  m->SetSessionChar(parts_.session);
  m->SetRinexSessionCode(parts_.sessionCode);
  m->SetRinexYear(parts_.yearText);
  m->SetRinexDayOfYear(parts_.dayText);
  if (opt_.variant == LauncherVariant::Tolvamir) {
    m->SetStartTime(j.startWeek, j.startSeconds);
    m->SetEndTime(j.endWeek, j.endSeconds);
  }
  m->SetSiteName(parts_.site);
  if (opt_.variant == LauncherVariant::Tolvamir) {
    m->SetOutPath(opt_.outputPath);
  } else {
    m->SetRawOutPath(WithTrail(opt_.rawDir));
    m->SetRinexOutPath(WithTrail(opt_.rinexDir));
  }
  m->SetRawFilesMade(1);
  // The U-file's own name: the post-commands find the file under it.
  m->SetUFileName(j.uFileName);
  m->SetBFileName(RawNameOf(parts_, 'B'));
  m->SetCFileName(RawNameOf(parts_, 'C'));
  m->SetDFileName(RawNameOf(parts_, 'D'));
  m->SetEFileName(RawNameOf(parts_, 'E'));
  m->SetMFileName(RawNameOf(parts_, 'M'));
  m->SetSFileName(RawNameOf(parts_, 'S'));
  m->SetAlmFileName(AlmanacNameOf(parts_));
  m->SetRinexFilesMade(opt_.decompress && opt_.toRinex ? 1 : 0);
  m->SetRinexObsName(RinexNameOf(parts_, 'O'));
  m->SetRinexNavName(RinexNameOf(parts_, 'N'));
  m->SetRinexMetName(RinexNameOf(parts_, 'M'));
}

bool C_ConvLauncher::Tick() {
  switch (state_) {
    case Idle: return true;
    case NextFile: NextFileStep(); break;
    case UnpackDone: UnpackDoneStep(); break;
    case MetStep: MetStepStep(); break;
    case MetDone: MetDoneStep(); break;
    case ObsStep: ObsStepStep(); break;
    case ObsDone: ObsDoneStep(); break;
    case Finish: FinishBatch(true); break;
  }
  return state_ == Idle;
}

void C_ConvLauncher::FinishBatch(bool ok) {
  busy = false;
  if (!opt_.childErrorDir.empty()) {
    std::error_code ec;
    for (const char* p : {"Skeldorn.err", "Brenquad.err"}) fs::remove(paths::JoinPath(opt_.childErrorDir, p), ec);
  }
  DropErrorDir();
  if (opt_.variant == LauncherVariant::Tolvamir) {
    completed = true;
  } else {
    success = ok && !error;
  }
  state_ = Idle;
  siteTable_.reset();
  jobWriter_.reset();
}

void C_ConvLauncher::NextFileStep() {
  if (jobIndex_ >= JobCount()) {
    FinishBatch(true);
    return;
  }
  const ConversionJobRec& j = jobs_[static_cast<std::size_t>(jobIndex_)];
  sFileRead_ = false;
  const bool tolv = opt_.variant == LauncherVariant::Tolvamir;
  // Drelk takes 10.3 parts from the unpacker's report, once it has been read.
  parts_ = MakeNameParts(j.uFileName, tolv && opt_.naming10_3, opt_.durationS, j.startWeek, j.startSeconds);
  UseUnpackerCase(parts_);
  FillContext();
  Current() = ConvFileOutcome{};
  Log("**** BEGIN CONVERSION OF " + j.uFileName + " ****\n");
  Status("Decompressing file " + j.uFileName);
  const std::string uPath = tolv ? paths::JoinPath(opt_.outputPath, j.uFileName) : WithTrail(opt_.uFileDir) + j.uFileName;
  const std::string outDir = tolv ? opt_.outputPath : RawDirNoTrail();
  zPath_ = Raw('Z');
  // The report is this run's alone; the raw files of an earlier run stay unless it replaces them.
  RemoveOld(Raw('Z'));
  NoteOld(Raw('B'));
  NoteOld(Almanac());
  const std::string nameArg = parts_.site + std::string(parts_.session ? 1 : 0, parts_.session) +
                              parts_.nameYear + "." + parts_.nameDay;
  Launch({opt_.unpackerPath.string(), "-CM", uPath, "-N", nameArg, "-P", outDir},
         tolv ? opt_.outputPath : WithTrail(opt_.rawDir), "Skeldorn");
  state_ = UnpackDone;
}

void C_ConvLauncher::PickHeaderRecord(const fs::path& sFile) {
  std::string lookup = parts_.site;
  sFileRead_ = false;
  siteInfo_ = SiteInfoRec{};
  if (std::FILE* f = std::fopen(sFile.c_str(), "r")) {
    if (siteInfo_.ReadFromFile(f)) {
      sFileRead_ = true;
      lookup = siteInfo_.Data.SiteName;
    }
    std::fclose(f);
  }
  if (!siteTable_ || !siteTable_->Find(lookup.c_str(), header_)) {
    header_ = RinexHeaderRec{};
    if (siteTable_) siteTable_->GetDefault(header_);
  }
  CopyTo(header_.SiteName, sizeof header_.SiteName, lookup);
  if (sFileRead_ && header_.SFileOverride) {
    const SiteInfoData& d = siteInfo_.Data;
    CopyTo(header_.Observer, sizeof header_.Observer, d.Operator);
    CopyTo(header_.RcvrType, sizeof header_.RcvrType, std::string("Kelbrun ") + d.RcvrType);
    CopyTo(header_.RcvrSerNum, sizeof header_.RcvrSerNum, d.RcvrCode);
    char ver[64];
    std::snprintf(ver, sizeof ver, "%-10.10s", d.NavVersion);
    std::string v = ver;
    if (std::strcmp(d.ChannelVersion, "UNKN") != 0) v += d.ChannelVersion;
    CopyTo(header_.RcvrVer, sizeof header_.RcvrVer, v);
    CopyTo(header_.AntSerNum, sizeof header_.AntSerNum, d.AntCode);
    header_.AntOffsetS = 0;
    header_.AntOffsetR = 0;
    header_.AntOffsetV = d.HeightBefore;
  }
}

// The unpacker's run, judged alike for both programs: its report (the Z-file) and what it
// said. A warning status (3, or 0 with warnings in the report) with no error in the report
// and the observations written is a data set with some records lost.
C_ConvLauncher::UnpackJudgement C_ConvLauncher::JudgeUnpacker() {
  UnpackJudgement u;
  u.clean = ReadTranslationLog(zPath_, &u.verdict, &u.warnings, &u.error);
  u.said = TakeChildLines();
  for (const std::string& w : u.warnings) u.cutEnd |= IsCutEndWarning(w);
  for (const std::string& l : u.said) u.cutEnd |= IsCutEndWarning(l);
  u.warned = !u.clean && !u.error && !u.warnings.empty() && (ExitedWith(3) || ExitedWith(0)) &&
             Made(Raw('B'));
  return u;
}

void C_ConvLauncher::UnpackDoneStep() {
  if (ChildRunning()) return;
  launched_ = false;
  const ConversionJobRec& j = jobs_[static_cast<std::size_t>(jobIndex_)];
  sFileRead_ = false;
  const bool tolv = opt_.variant == LauncherVariant::Tolvamir;
  bool reportOk = false;
  const UnpackJudgement u = JudgeUnpacker();
  const auto failUnpack = [&] {
    const std::string what =
        u.verdict.empty() ? std::string("Skeldorn wrote no report") : "Skeldorn reported \"" + u.verdict + "\"";
    Fail(ChildFault(u.said), ChildStory(what, u.said));
  };
  if (tolv) {
    std::string line;
    if (std::FILE* f = std::fopen(zPath_.c_str(), "r")) {
      char buf[260];
      if (std::fgets(buf, sizeof buf, f)) line = buf;
      std::fclose(f);
    }
    if (line.size() > 1 && line.back() != '\n') line += '\n';
    // A downloaded U-file is whole: one that ends inside a record is converted as far as
    // it goes, with its warning.
    reportOk = line.size() > 1 && ((StepGood() && !u.error) || u.warned);
    Log(reportOk ? line : std::string("U-File: Translation ERRORS!\n"));
    if (reportOk && u.warned) {
      for (const std::string& w : u.warnings) Log("    WARNING: " + w + "\n", false);
    } else if (!reportOk) {
      failUnpack();
    }
  } else {
    reportOk = (u.clean && ExitedWith(0)) || (u.warned && (!u.cutEnd || opt_.acceptCutEnd));
    if (reportOk) {
      for (const std::string& w : u.warnings) warnings.push_back("Skeldorn: " + w);
      Log(u.warned ? "U-File Conversion Successful, with warnings.\n" : "U-File Conversion Successful.\n");
      for (const std::string& w : u.warnings) Log("    WARNING: " + w + "\n", false);
    } else {
      Log("U-File: Translation ERRORS!\n");
      if (u.cutEnd && u.warned) {
        for (const std::string& w : u.warnings) warnings.push_back("Skeldorn: " + w);
        Fail(ConvFault::CutEnd, "Skeldorn reported \"" + u.verdict + "\": the U-File is incomplete");
      } else {
        failUnpack();
      }
    }
  }
  Current().rawMade = reportOk;
  Current().almMade = reportOk && Made(Almanac());
  std::error_code ec;
  fs::remove(zPath_, ec);
  if (!tolv && error) {
    FinishBatch(false);
    return;
  }
  if (tolv && !reportOk && opt_.toRinex) {
    // Raw files of a failed unpack are not converted: RINEX made from them would pass for
    // good data.
    Log("RINEX Conversion: ERRORS.\n");
  }
  if (!opt_.toRinex || (tolv && !reportOk)) {
    Log("---- END CONVERSION OF " + j.uFileName + " ----\n\n\n");
    if (tolv) {
      ++jobIndex_;
      state_ = NextFile;
    } else {
      state_ = Finish;
    }
    return;
  }
  PickHeaderRecord(Raw('S'));
  state_ = MetStep;
}

// Tolvamir goes on without the job file (Brenquad then says what it lacks); for Drelk an
// unwritable RINEX directory is the machine's fault and ends the U-file's batch.
bool C_ConvLauncher::PrepareJobFile() {
  const std::string rxhName = parts_.site + std::string(1, parts_.session) + parts_.nameDay + ".RxH";
  rxhPath_ = paths::JoinPath(RinexDirNoTrail(), rxhName);
  if (WriteJobFile()) return true;
  Log("Cannot write the RINEX job file " + rxhPath_ + "\n");
  if (opt_.variant == LauncherVariant::Tolvamir) return true;
  Fail(ConvFault::Machine, "the RINEX job file " + rxhPath_ + " cannot be written");
  FinishBatch(false);
  return false;
}

bool C_ConvLauncher::WriteJobFile() {
  jobWriter_ = std::make_unique<C_RINEXHeaderMgr>();
  jobWriter_->SetDefault(header_);
  std::string text;
  if (!jobWriter_->WriteAll(text)) return false;
  return plat::AtomicReplaceFile(rxhPath_, text);
}

// The verdict on a converter run: good when it exited with 0, or with its warning status 3,
// and wrote every output; its warnings are logged (and kept for Drelk). A failure says what happened:
// the outputs that are missing, or how the converter ended although it wrote them.
bool C_ConvLauncher::JudgeConverter(const std::vector<std::string>& outputs, const char* what, const char* step) {
  const std::vector<std::string> said = TakeChildLines();
  std::vector<std::string> missing;
  for (const std::string& o : outputs)
    if (!Made(o)) missing.push_back(o);
  const bool ok = missing.empty() && (ExitedWith(0) || ExitedWith(3));
  Log(std::string(step) + (ok ? ": OK.\n" : ": ERRORS.\n"));
  if (ok) {
    if (ExitedWith(3)) {
      std::vector<std::string> told = said;
      if (told.empty()) told.push_back("Brenquad: input records were skipped (exit status 3)");
      for (const std::string& l : told) {
        warnings.push_back(l);
        Log("    WARNING: " + l + "\n", false);
      }
    }
    return true;
  }
  std::string reason;
  if (!startedOk_) {
    reason = failureReason.empty() ? std::string("Brenquad could not be started") : failureReason;
  } else if (missing.empty()) {
    reason = ChildStory(std::string("Brenquad wrote the ") + what + " but failed", said);
  } else {
    std::string list;
    for (const std::string& m : missing) list += (list.empty() ? " " : ", ") + m;
    reason = ChildStory(std::string("Brenquad did not write ") + (missing.size() == outputs.size() ? "its " : "all its ") +
                            what + ":" + list,
                        said);
  }
  Fail(ChildFault(said), reason);
  return false;
}

void C_ConvLauncher::MetStepStep() {
  const bool tolv = opt_.variant == LauncherVariant::Tolvamir;
  header_.Converter = ConverterParamsRec{};
  header_.Converter.Present = 1;
  header_.Converter.Mode = 1;
  const std::string dFile = Raw('D');
  CopyTo(header_.Converter.IMetFName, sizeof header_.Converter.IMetFName, dFile);
  CopyTo(header_.Converter.OMetFName, sizeof header_.Converter.OMetFName, RinexOut('M'));
  if (!DFileHasMetData(dFile)) {
    state_ = ObsStep;
    return;
  }
  Status("Converting to RINEX Met: " + RawNameOf(parts_, 'D'));
  NoteOld(RinexOut('M'));
  if (!PrepareJobFile()) return;
  Launch({opt_.converterPath.string(), tolv ? "-P" : "-XP", rxhPath_}, RinexDirNoTrail(), "Brenquad");
  state_ = MetDone;
}

void C_ConvLauncher::MetDoneStep() {
  if (ChildRunning()) return;
  launched_ = false;
  Current().metMade = JudgeConverter({RinexOut('M')}, "meteorological file", "RINEX MET Conversion");
  Log("---- END CONVERSION OF " + RawNameOf(parts_, 'D') + " ----\n\n");
  std::error_code ec;
  fs::remove(rxhPath_, ec);
  if (error) {
    FinishBatch(false);
    return;
  }
  state_ = ObsStep;
}

void C_ConvLauncher::ObsStepStep() {
  const bool tolv = opt_.variant == LauncherVariant::Tolvamir;
  const ConversionJobRec& j = jobs_[static_cast<std::size_t>(jobIndex_)];
  header_.Converter = ConverterParamsRec{};
  header_.Converter.Present = 1;
  header_.Converter.Mode = 0;
  CopyTo(header_.Converter.BFName, sizeof header_.Converter.BFName, Raw('B'));
  CopyTo(header_.Converter.EFName, sizeof header_.Converter.EFName, Raw('E'));
  CopyTo(header_.Converter.ObsFName, sizeof header_.Converter.ObsFName, RinexOut('O'));
  CopyTo(header_.Converter.NavFName, sizeof header_.Converter.NavFName, RinexOut('N'));
  NoteOld(RinexOut('O'));
  NoteOld(RinexOut('N'));
  if (!PrepareJobFile()) return;
  Status("Converting to RINEX: " + j.uFileName);
  Launch({opt_.converterPath.string(), tolv ? "-P" : "-XP", rxhPath_}, RinexDirNoTrail(), "Brenquad");
  state_ = ObsDone;
}

void C_ConvLauncher::ObsDoneStep() {
  if (ChildRunning()) return;
  launched_ = false;
  const ConversionJobRec& j = jobs_[static_cast<std::size_t>(jobIndex_)];
  const bool made = JudgeConverter({RinexOut('O'), RinexOut('N')}, "observation and navigation files", "RINEX Conversion");
  Current().obsMade = Current().navMade = made;
  if (made && opt_.variant == LauncherVariant::Drelk) {
    epochsWritten = CountRinexEpochs(RinexOut('O'));
    Log("RINEX observation file " + RinexNameOf(parts_, 'O') + ": " + std::to_string(epochsWritten) + " epochs.\n");
  }
  Log("---- END CONVERSION OF " + j.uFileName + " ----\n\n\n");
  std::error_code ec;
  fs::remove(rxhPath_, ec);
  if (opt_.variant == LauncherVariant::Tolvamir) {
    ++jobIndex_;
    state_ = NextFile;
  } else if (error) {
    FinishBatch(false);
  } else {
    state_ = Finish;
  }
}

bool C_ConvLauncher::ReadTranslationLog(const fs::path& zFile, std::string* verdict,
                                        std::vector<std::string>* warnedLines, bool* errored) {
  if (errored) *errored = false;
  std::FILE* f = std::fopen(zFile.c_str(), "r");
  if (!f) return false;
  bool ok = false;
  bool warned = false;
  // Tolvamir's context keeps the times of the file table (the report's own are Drelk's).
  C_PostCmdMgr* m = opt_.variant == LauncherVariant::Drelk ? hooks_.postMgr : nullptr;
  char buf[256];
  while (std::fgets(buf, sizeof buf, f)) {
    std::string line = buf;
    if (line.size() > 1 && line.back() != '\n') line += '\n';
    if (line.size() < 2) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
      if (IsWarningText(line)) {
        warned = true;
        if (verdict) AddVerdict(*verdict, line);
        if (Upper(line).find("ERROR") != std::string::npos) {
          if (errored) *errored = true;
        } else if (warnedLines) {
          warnedLines->push_back(Clean(line));
        }
      }
      continue;
    }
    std::string key = line.substr(0, colon + 1);
    std::string rest = line.substr(colon + 1);
    if (!rest.empty() && rest.back() == '\n') rest.pop_back();
    const std::size_t next = rest.find(':');
    std::string value = next == std::string::npos ? rest : rest.substr(0, next + 1);
    TrimBlanks(key);
    TrimBlanks(value);
    if (EqualNoCase(key, "U-File:")) {
      ok = EqualNoCase(value, "No Translation Errors");
      if (!ok && errored && Upper(value).find("ERROR") != std::string::npos) *errored = true;
      if (verdict) {
        std::string v = line.substr(0, line.size() - 1);
        TrimBlanks(v);
        *verdict = v + (verdict->empty() ? "" : "; " + *verdict);
      }
      continue;
    }
    // A warning of the unpacker (a cut last sector, a damaged record) means the data set
    // is not whole: the file is not a success, whatever the verdict line says.
    if (IsWarningText(key)) {
      warned = true;
      if (verdict) AddVerdict(*verdict, line);
      if (Upper(key).find("ERROR") != std::string::npos) {
        if (errored) *errored = true;
      } else if (warnedLines) {
        std::string w = line.substr(colon + 1);
        w = Clean(w);
        warnedLines->push_back(w.empty() ? Clean(line) : w);
      }
      continue;
    }

    if (!m) continue;
    struct Named {
      const char* key;
      void (C_PostCmdMgr::*set)(std::string_view);
    };
    static const Named names[] = {
        {"BFILENAME:", &C_PostCmdMgr::SetBFileName}, {"CFILENAME:", &C_PostCmdMgr::SetCFileName},
        {"EFILENAME:", &C_PostCmdMgr::SetEFileName}, {"SFILENAME:", &C_PostCmdMgr::SetSFileName},
        {"DFILENAME:", &C_PostCmdMgr::SetDFileName}, {"AFILENAME:", &C_PostCmdMgr::SetAlmFileName},
        {"MFILENAME:", &C_PostCmdMgr::SetMFileName}};
    bool done = false;
    for (const Named& n : names)
      if (EqualNoCase(key, n.key)) {
        (m->*n.set)(value);
        done = true;
      }
    if (done) continue;
    long week = 0;
    double sec = 0;
    if (EqualNoCase(key, "FSTARTT:") && std::sscanf(value.c_str(), "%ld %lf", &week, &sec) == 2) {
      m->SetStartTime(static_cast<int>(week), sec);
      if (opt_.naming10_3) {
        const DownloadNameParts t = MakeNameParts(UFileNameOf(parts_), true, opt_.durationS,
                                                  static_cast<int>(week), sec);
        parts_.yearText = t.yearText;
        parts_.dayText = t.dayText;
        parts_.sessionCode = t.sessionCode;
        m->SetRinexSessionCode(parts_.sessionCode);
        m->SetRinexYear(parts_.yearText);
        m->SetRinexDayOfYear(parts_.dayText);
        m->SetRinexObsName(RinexNameOf(parts_, 'O'));
        m->SetRinexNavName(RinexNameOf(parts_, 'N'));
        m->SetRinexMetName(RinexNameOf(parts_, 'M'));
      }
    } else if (EqualNoCase(key, "FENDT:") && std::sscanf(value.c_str(), "%ld %lf", &week, &sec) == 2) {
      m->SetEndTime(static_cast<int>(week), sec);
    }
  }
  std::fclose(f);
  return ok && !warned;
}
