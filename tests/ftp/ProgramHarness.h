#pragma once
// Runs copies of the Yarnholt program, each from a directory of its own test (the program
// keeps Yarnholt.INI beside itself), and waits for them with a limit.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "FtpTestServer.h"
#include "ftp/Ftpsetng.h"

namespace ftptest {

inline int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; ++at) ++n;
  return n;
}

// Polls until done() holds; false when it still does not after seconds (stretched by
// WideSeconds, since only a failure waits that long).
template <class F>
bool WaitUntil(F done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::WideSeconds(seconds));
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class Program {
 public:
  Program() {
    exe_ = dir_.path() / "Yarnholt";
    fs::copy_file(fs::path(SUITE_BIN_DIR) / "Yarnholt", exe_);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  const fs::path& Dir() const { return dir_.path(); }
  fs::path Ini() const { return dir_.path() / "Yarnholt.INI"; }
  fs::path Logs() const { return dir_.path() / "logs"; }

  // The INI: the sites given, the log on, attempts and delay, the channel name.
  void WriteIni(const std::string& sites, int attempts = -1, const std::string& channel = "YARNHOLT01") {
    fs::create_directories(Logs());
    std::string t = "[WINDOWS]\nMAINWIN=0,-1,-1,-1,-1,240,380\nDIAGWIN=0,-1,-1,-1,-1\n[FTPSITES]\n" + sites +
                    "[CURRFTP]\nSELECTEDFTPHOST=\n[RLTIMIF]\nREALTIME_IF=" + channel +
                    "\n[MISC]\nLOCALPATH=\nPLAY_WARNING_SND=No\nWARNING_SOUND_FIL=\nPLAY_ALERT_SOUND=No\n"
                    "ALERT_SOUND_FILE=\nLOG_FILE=Yes\nLOGFILE_PATH=" +
                    Logs().string() + "\nAUTO_CNT_ATTEMPTS=" + std::to_string(attempts) + ",30\n";
    WriteFile(Ini(), t);
    ::chmod(Ini().c_str(), 0600);
  }

  // ownSession: the copy runs in a session of its own. A test that stops a copy needs it:
  // a process group that becomes orphaned while a member is stopped gets SIGHUP (and
  // SIGCONT) from the kernel, which would end the stopped copy.
  pid_t Start(const std::vector<std::string>& args, const std::string& tag = "run", bool ownSession = false) {
    std::vector<std::string> a = {exe_.string()};
    a.insert(a.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, (dir_.path() / (tag + ".err")).c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    if (ownSession) posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    spawnError_ = ::posix_spawn(&pid, argv[0], &fa, &at, argv.data(), environ);
    if (spawnError_ != 0) pid = -1;
    posix_spawnattr_destroy(&at);
    posix_spawn_file_actions_destroy(&fa);
    return pid;
  }

  // Exit status, or -1 when it did not end within the limit (it is then killed).
  static int Wait(pid_t pid, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::WideSeconds(seconds));
    int st = 0;
    while (std::chrono::steady_clock::now() < end) {
      const pid_t r = ::waitpid(pid, &st, WNOHANG);
      if (r == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -2;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &st, 0);
    return -1;
  }

  int Run(const std::vector<std::string>& args, double seconds = 30, const std::string& tag = "run") {
    const pid_t p = Start(args, tag);
    return p > 0 ? Wait(p, seconds) : -3;
  }

  // Waits until the logs hold text at least n times; false after the limit.
  bool WaitLogged(const std::string& text, int n = 1, double seconds = 20) const {
    return WaitUntil([&] { return Count(AllLogs(), text) >= n; }, seconds);
  }

  int SpawnError() const { return spawnError_; }  // of the last Start
  std::string Err(const std::string& tag = "run") const { return ReadFile(dir_.path() / (tag + ".err")); }
  std::string AllLogs() const {
    std::string s;
    for (auto& e : fs::directory_iterator(Logs())) s += ReadFile(e.path());
    return s;
  }

 private:
  TempDir dir_;
  fs::path exe_;
  int spawnError_ = 0;
};

}  // namespace ftptest
