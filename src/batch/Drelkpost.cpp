#include "batch/Drelkpost.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "batch/Batchset.h"
#include "batch/Postdue.h"
#include "common/Gnsstime.h"
#include "common/Utility.h"
#include "platform/Files.h"

namespace drelk {

void ConfigurePostCnvtMgr(C_PostCnvtMgr& mgr, bool fileSet, bool directorySet,
                          std::function<void(const std::string&)> alert,
                          std::function<void(bool, const std::string&)> diag,
                          std::function<void(const std::string&, const std::string&, int)> timedMessage,
                          const std::string& programDir) {
  PostCmdHooks h;
  if (fileSet) {
    // A run that goes on after a restart runs only the commands that had not ended.
    h.commandCount = [] { return PostCmdJournal().CommandCount(GetNumPostDldCmd()); };
    h.command = [](int i) { return GetPostCommand(PostCmdJournal().Configured(i)); };
  } else {
    h.commandCount = [] { return GetNumPostDldCmd(); };
    h.command = [](int i) { return GetPostCommand(i); };
  }
  h.alert = std::move(alert);
  h.diag = std::move(diag);
  h.timedMessage = std::move(timedMessage);
  h.directoryExists = [](const std::string& d) { return CheckDirectoryExists(d); };
  h.programDir = programDir;
  mgr = C_PostCnvtMgr(directorySet && !fileSet ? PostCmdConfig::DrelkDirectory() : PostCmdConfig::DrelkFile(),
                     std::move(h));
  mgr.Configure((fileSet ? kMnemonicsConvertFile : 0u) | (directorySet ? kMnemonicsConvertDir : 0u));
}

namespace {

std::vector<std::string> ErrorDirBases() {
  std::vector<std::string> bases;
  if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r == '/') bases.emplace_back(r);
  bases.emplace_back("/dev/shm");
  return bases;
}

}  // namespace

int RemoveStaleErrorDirs() {
  const std::string prefix = "drelk-" + std::to_string(::getuid()) + ".";
  int removed = 0;
  for (const std::string& base : ErrorDirBases()) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(base, ec)) {
      const std::string name = e.path().filename().string();
      if (name.compare(0, prefix.size(), prefix) != 0) continue;
      const std::string digits = name.substr(prefix.size());
      if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = static_cast<pid_t>(std::stol(digits));
      if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
      struct stat st {};
      if (::lstat(e.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
      std::error_code rec;
      if (std::filesystem::remove_all(e.path(), rec) != static_cast<std::uintmax_t>(-1) && !rec) ++removed;
    }
  }
  return removed;
}

std::string PrivateErrorDir() {
  for (const std::string& base : ErrorDirBases()) {
    struct stat st {};
    if (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    const std::string dir = base + "/drelk-" + std::to_string(::getuid()) + "." + std::to_string(::getpid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) continue;
    // Ours alone: a directory (not a link) that we own and nobody else may enter.
    if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0)
      return dir;
  }
  return {};
}

std::string DefaultSampleDir(const char* name) { return (plat::HomeDir() / name).string(); }

void FillSampleContext(C_PostCnvtMgr& m) {
  std::int32_t convert = 0, naming = 0;
  long duration = 900;
  GetAutoRinex(&convert, &naming, &duration);
  SampleContextOptions o;
  o.naming10_3 = naming != 0;
  o.durationS = duration < 1 ? 900 : duration;
  const BatchSettingsRec& s = BatchSettings();
  if (s.numDir > 0) {
    o.outPath = s.dirs[0].procUFileDir;
    o.rawOutPath = s.dirs[0].besDir;
    o.rinexOutPath = s.dirs[0].rinexDir;
  } else {
    o.outPath = DefaultSampleDir("ProcedUFiles");
    o.rawOutPath = DefaultSampleDir("OutKlbFiles");
    o.rinexOutPath = DefaultSampleDir("OutRNXFiles");
  }
  o.rawFilesMade = GetAutoDecompress() != 0;
  o.rinexFilesMade = o.rawFilesMade && convert;
  FillSampleFileContext(m, o);
}

DirTranslation C_CyclePostCmds::Translate(const std::string& text, const std::string& workingDir) {
  const TranslationResult r = mgr_.TranslateCommand(text, workingDir, C_PostCmdMgr::kMaxLength);
  return DirTranslation{r.text, r.warnings, r.firstPosition, r.firstCode};
}

int C_CyclePostCmds::CommandTotal() {
  int total = 0, current = 0, valid = 0, enabled = 0;
  std::string text;
  mgr_.GetCommandStatus(total, current, valid, text, enabled);
  return total;
}

void C_CyclePostCmds::FillSampleContext() {
  if (fillSample)
    fillSample();
  else
    drelk::FillSampleContext(mgr_);
}

C_DrelkConversion::C_DrelkConversion(std::string programDir, C_PostCnvtMgr* postMgr,
                                     std::function<void(const std::string&, bool)> log,
                                     std::function<void(const std::string&)> status)
    : programDir_(std::move(programDir)), postMgr_(postMgr), log_(std::move(log)), status_(std::move(status)) {}

void C_DrelkConversion::Start(const ConversionJob& job) {
  auto program = [&](const char* name) {
    auto p = plat::FindNoCase(programDir_, name);
    if (!p) p = plat::FindNoCase(programDir_, std::string(name) + ".exe");
    return p ? *p : std::filesystem::path(programDir_) / name;
  };
  ConvLauncherOptions o;
  o.variant = LauncherVariant::Drelk;
  o.decompress = job.unpack != 0;
  o.toRinex = job.convertRinex != 0;
  o.naming10_3 = job.naming103 != 0;
  o.durationS = job.fileDuration;
  o.unpackerPath = program("Skeldorn");
  o.converterPath = program("Brenquad");
  o.siteTablePath = job.siteTablePath;
  const std::filesystem::path u(job.uFilePath);
  o.uFileDir = u.parent_path().string() + "/";
  o.rawDir = job.rawDir;
  o.rinexDir = job.rinexDir;
  // Not on the scratch disk: when that is full, what the children say of it still arrives.
  if (errorDir_.empty()) errorDir_ = PrivateErrorDir();
  o.childErrorDir = errorDir_.empty() ? std::filesystem::path(job.rawDir).parent_path().string() : errorDir_;
  o.acceptCutEnd = job.acceptCutEnd;
  ConvLauncherHooks h;
  h.log = log_;
  h.status = status_;
  h.postMgr = postMgr_;
  ConversionJobRec j;
  j.uFileName = u.filename().string();
  uFileName_ = j.uFileName;
  launcher_.Start({j}, o, std::move(h));
  visible_ = false;
}

C_DrelkConversion::~C_DrelkConversion() {
  if (!errorDir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(errorDir_, ec);
  }
}

bool C_DrelkConversion::ChildKilledBySignal() const {
  const plat::ChildProcess& c = launcher_.Child();
  return c.state() == plat::ChildProcess::State::Signalled && c.TermSignal() > 0;
}

bool C_DrelkConversion::UnpackedWhole() const {
  const ConvFileOutcome* o = launcher_.Outcome(uFileName_);
  return o && o->rawMade;
}

bool C_DrelkConversion::Tick() {
  if (!launcher_.busy) return true;
  return launcher_.Tick();
}

C_DrelkRunner::C_DrelkRunner(C_PostCnvtMgr& mgr, std::function<void(const std::string&)> noCommandsAlert,
                             std::function<void(const std::string&)> warn)
    : mgr_(mgr), runner_(mgr), noCommands_(std::move(noCommandsAlert)), warn_(std::move(warn)) {
  plat::SetOwnProcessGroupForEveryChild(true);
}

void C_DrelkRunner::Show() {
  runner_.cancelled = runner_.done = runner_.running = runner_.abnormalEnd = false;
  finished = false;
  active_ = true;
  switch (runner_.Start()) {
    case C_PostCmdRunner::StartResult::Refused:
    case C_PostCmdRunner::StartResult::Running:
      break;
    case C_PostCmdRunner::StartResult::NoCommands:
      if (noCommands_)
        noCommands_("   Post-Convert Command processor called even though there are no   \n    commands to "
                    "process.\n");
      runner_.done = true;
      Close();
      break;
  }
}

bool C_DrelkRunner::Tick() {
  if (!active_) return true;
  const C_PostCmdMgr& m = mgr_;
  // On record before the command starts, and again once it has ended: a command that a
  // kill interrupted is started again after the restart.
  const bool launching = runner_.state() == C_PostCmdRunner::Launch && m.NextIndex() < m.CountToRun();
  const int index = m.NextIndex();
  if (launching) {
    PostCmdJournal().Starting(index);
    watched_ = -1;
  }
  const bool watching = runner_.state() == C_PostCmdRunner::Watch && runner_.LaunchRec().launched;
  const bool ended = runner_.Tick();
  if (launching && runner_.state() == C_PostCmdRunner::Watch && !runner_.LaunchRec().launched &&
      m.NextIndex() == index + 1 && !m.Prepared(index).enabled)
    PostCmdJournal().Ended(index);  // disabled: nothing to run
  if (launching && runner_.LaunchRec().launched) watched_ = index;
  if (watching && watched_ >= 0 && !runner_.LaunchRec().launched) {
    // Ended, or (not waited for) running on by itself in its own process group.
    const plat::ChildProcess& c = runner_.LaunchRec().process;
    const std::string cmd = m.Prepared(watched_).commandLine;
    if (c.state() == plat::ChildProcess::State::Exited && c.ExitCode() != 0 && warn_)
      warn_("POST-CONVERT COMMAND WARNING: the command\n    " + cmd + "\n    ended with exit status " +
            std::to_string(c.ExitCode()) + ".\n");
    else if (c.state() == plat::ChildProcess::State::Signalled && c.TermSignal() > 0 && warn_)
      warn_("POST-CONVERT COMMAND WARNING: the command\n    " + cmd + "\n    was ended by signal " +
            std::to_string(c.TermSignal()) + ".\n");
    PostCmdJournal().Ended(watched_);
    watched_ = -1;
  }
  if (ended) {
    runner_.done = true;
    Close();
    return true;
  }
  return false;
}

void C_DrelkRunner::Cancel() {
  if (!active_) return;
  runner_.Cancel();
  runner_.abnormalEnd = true;
  runner_.cancelled = true;
  Close();
}

void C_DrelkRunner::Close() {
  PostCmdJournal().RunEnded();
  runner_.Closed();
  runner_.running = false;
  fileSetTotal = fileSetCurrent = -1;
  finished = true;
  active_ = false;
}

}  // namespace drelk

#include <thread>

#include "platform/Clock.h"

namespace drelk {

bool RunCyclesHeadless(C_UFileCycle& cycle, C_DrelkConversion& conversion, C_DrelkRunner& runner,
                       int cycles, long timeoutMs, const std::function<void()>& eachTick) {
  const int target = cycle.CyclesCompleted() + cycles;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  const bool manual = plat::testclock::Enabled();
  if (!cycle.SearchNoActionTimerEnabled() && !cycle.UfileProcessingTimerEnabled()) cycle.Start();
  while (cycle.CyclesCompleted() < target) {
    if (std::chrono::steady_clock::now() > end) return false;
    bool waiting = false;
    if (conversion.Busy()) {
      conversion.Tick();
      waiting = conversion.Busy() && conversion.Launcher().Child().Running();
    }
    if (runner.Active()) runner.Tick();
    if (cycle.UfileProcessingTimerEnabled()) {
      if (manual && !waiting) plat::testclock::Advance(100);
      cycle.OnUfileProcessingTimerTick();
    } else if (cycle.SearchNoActionTimerEnabled()) {
      if (manual) plat::testclock::Advance(1000);
      cycle.OnSearchNoActionTimerTick();
      waiting = !manual;
    } else {
      return false;
    }
    if (eachTick) eachTick();
    if (waiting) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace drelk
