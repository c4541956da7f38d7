#pragma once
// One scratch directory for Tolvamir's command-line jobs: the build's Tolvamir, Skeldorn and
// Brenquad hard-linked into it (so that the program directory, its ports/ and its settings
// are the scratch's), the receiver's memory in rx/, the downloads in Data/, and rxsim on
// ports/COM1. Several can run side by side; the settings are written one at a time.
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "manager/Settings.h"
#include "platform/Process.h"
#include "support/Patience.h"
#include "support/Spawn.h"
#include "support/TurnTimes.h"

namespace jobscratch {

namespace fs = std::filesystem;

inline std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct JobSettings {
  bool convert = true;
  bool toRinex = true;
  std::string command;     // one enabled, waited post-download command when given
  std::vector<std::string> more;  // further enabled, waited commands after it
  int zmodemTimeoutS = 0;  // the three ZModem time-outs, when above 0
};

// Downloads that stay U-files, or are unpacked and converted to RINEX; with one post-download
// command when given.
inline JobSettings DownloadOnly(std::string command = {}) {
  JobSettings s;
  s.convert = s.toRinex = false;
  s.command = std::move(command);
  return s;
}
inline JobSettings ToRinex(std::string command = {}) {
  JobSettings s;
  s.command = std::move(command);
  return s;
}

// Tolvamir's settings in dir: COM1 at 115200 baud without the handshakes a pty cannot give,
// downloads into dir/Data. The settings store is the process's own: one thread at a time.
inline bool WriteJobSettings(const fs::path& dir, const JobSettings& s) {
  ResetSettings();
  SetJustInstalled(0);
  SetOutputPath((dir / "Data").string());
  SetCommPortParams(0, 115200, 0, 8, 0);
  testsupport::StretchTurnTime(115200);
  SetUseRtsCtsHandshake(0);
  SetUseDtrDsrHandshake(0);
  SetAutoDtctRcvr(0);
  SetDiagLogFile(1);
  SetAutoDecompress(s.convert ? 1 : 0);
  SetAutoRinex(s.toRinex ? 1 : 0, 0, 900);
  SetEnablePostDldCmd(s.command.empty() ? 0 : 1);
  if (s.zmodemTimeoutS > 0) {
    ZmodemParmsRec z = GetZmodemParms();
    z.startupTimeout = z.interFrameTimeout = z.commandTimeout = s.zmodemTimeoutS;
    SetZmodemParms(z);
  }
  if (!s.command.empty()) {
    std::vector<std::string> lines{s.command};
    lines.insert(lines.end(), s.more.begin(), s.more.end());
    SetNumPostDldCmd(static_cast<int>(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      PostCommandRec c;
      c.commandLine = lines[i];
      c.enabled = 1;
      c.wait = 1;
      SetPostCommand(static_cast<int>(i), c);
    }
  }
  FreeSettingsLayout();
  const bool ok = WriteFreshSettings(dir / "Tolvamir.INI");
  FreeSettingsLayout();
  return ok;
}

class JobScratch {
 public:
  // name: a directory of its own under the build's test-scratch.
  explicit JobScratch(const std::string& name) {
    const fs::path bin = SUITE_BIN_DIR;
    dir = bin.parent_path() / "test-scratch" / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    for (const char* d : {"ports", "rx", "Data"}) fs::create_directories(dir / d);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (const char* p : {"Tolvamir", "Skeldorn", "Brenquad"}) {
      std::error_code ec;
      fs::create_hard_link(bin / p, dir / p, ec);
      if (ec) fs::copy_file(bin / p, dir / p);
    }
  }
  ~JobScratch() {
    if (rx.Running()) rx.Kill();
    std::error_code ec;
    if (!keep && !std::getenv("KEEP_SCRATCH")) fs::remove_all(dir, ec);
  }
  JobScratch(const JobScratch&) = delete;
  JobScratch& operator=(const JobScratch&) = delete;

  bool WriteSettings(const JobSettings& s = {}) const { return WriteJobSettings(dir, s); }

  // A generator U-file of site PQRS in the receiver's memory, closed an hour ago.
  // extra: further generator options ("--no-almanacs").
  bool UFile(const std::string& name, char session, double start, double durationS = 1200,
             const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> argv = {std::string(SUITE_BIN_DIR) + "/ufilegen",
                                     "--model",
                                     "standard",
                                     "--week",
                                     "2397",
                                     "--start",
                                     std::to_string(start),
                                     "--duration",
                                     std::to_string(durationS),
                                     "--interval",
                                     "30",
                                     "--site",
                                     "PQRS",
                                     "--session",
                                     std::string(1, session)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back((dir / "rx" / name).string());
    const int rc = testsupport::SpawnAndWait(argv, {}, true);
    const std::time_t t = std::time(nullptr) - 3600;
    utimbuf u{t, t};
    return rc == 0 && ::utime((dir / "rx" / name).c_str(), &u) == 0;
  }

  bool StartReceiver(const std::vector<std::string>& extra = {}) {
    if (rx.Running()) rx.Kill();
    rx = plat::ChildProcess();
    std::error_code ec;
    fs::remove(dir / "ports" / "COM1", ec);
    plat::SpawnRequest r;
    r.argv = {std::string(SUITE_BIN_DIR) + "/rxsim", "--baud", "115200", "--files", (dir / "rx").string(), "--link",
              (dir / "ports" / "COM1").string()};
    r.argv.insert(r.argv.end(), extra.begin(), extra.end());
    if (!rx.Start(r)) return false;
    for (int i = 0; i < testsupport::WideTries(500) && !fs::exists(fs::symlink_status(dir / "ports" / "COM1")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(fs::symlink_status(dir / "ports" / "COM1"));
  }

  // Runs Tolvamir with the job's words; its exit status, -1 when it did not end by itself
  // within the bound, -2 when it was killed.
  int Run(const std::vector<std::string>& words, int boundMs = 120000) {
    plat::ChildProcess p;
    if (!Start(words, p)) return -3;
    return Wait(p, boundMs);
  }
  // Starts Tolvamir with the job's words, its standard error in stderr.txt.
  bool Start(const std::vector<std::string>& words, plat::ChildProcess& p) const {
    plat::SpawnRequest r;
    r.argv = {(dir / "Tolvamir").string()};
    r.argv.insert(r.argv.end(), words.begin(), words.end());
    r.workingDir = dir;
    r.stderrPath = dir / "stderr.txt";
    r.endWithParent = true;
    return p.Start(r);
  }
  static int Wait(plat::ChildProcess& p, int boundMs) {
    if (!p.WaitMs(boundMs)) {
      p.Kill(500);
      return -1;
    }
    return p.state() == plat::ChildProcess::State::Exited ? p.ExitCode() : -2;
  }

  // The day logs of the runs so far, and what the last run wrote to stderr.
  std::string Log() const {
    std::string log;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir / "Data", ec))
      if (e.path().extension() == ".LOG") log += Slurp(e.path());
    return log;
  }
  std::string Stderr() const { return Slurp(dir / "stderr.txt"); }
  void DropLogs() const {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir / "Data", ec))
      if (e.path().extension() == ".LOG") fs::remove(e.path(), ec);
  }

  fs::path dir;
  plat::ChildProcess rx;
  bool keep = false;  // leave the directory for a look after the test
};

}  // namespace jobscratch
