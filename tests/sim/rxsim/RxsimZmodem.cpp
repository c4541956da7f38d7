// The receiver's file transfers: the ZMM settings and the FIL DOWNLOAD / UPLOAD start
// commands, answered with ACK (or BUSY, as many times as asked), then a real ZModem transfer
// run by lrzsz on a pseudo-terminal of its own: sz sends a file of the receiver's file
// memory (the --files directory), rz takes an upload into it. FSH, INI and LPC settings of
// a firmware load are acknowledged.
//   --transfer-busy N   answer the next N start commands with BUSY
//   --transfer-rate N   the sender's bytes reach the line at most N a second (a slow line,
//                       so that a test can cut it in the middle of a download)
//   stdin: transfer-busy N
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <istream>
#include <memory>

#include "platform/Serial.h"
#include "sim/rxsim/Rxsim.h"

extern char** environ;

namespace rxsim {
namespace {

namespace fs = std::filesystem;

// A receiver file name: a bare name, found in the directory without regard to case.
bool FindFile(const std::string& dir, const std::string& name, fs::path& out) {
  if (dir.empty() || name.empty() || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos || name == "." || name == "..")
    return false;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string n = e.path().filename().string();
    if (n.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < n.size() && same; ++i)
      same = std::toupper(static_cast<unsigned char>(n[i])) ==
             std::toupper(static_cast<unsigned char>(name[i]));
    if (same && e.is_regular_file()) {
      out = e.path();
      return true;
    }
  }
  return false;
}

class ZmodemModule : public Module {
 public:
  ~ZmodemModule() override { Stop(); }

  bool OnOption(const std::string& option, const std::function<std::string()>& next) override {
    if (option == "--transfer-rate") {
      rate_ = std::atol(next().c_str());
      return true;
    }
    if (option != "--transfer-busy") return false;
    busy_ = std::atoi(next().c_str());
    return true;
  }

  bool OnCommand(Receiver&, const std::string& cmd, std::istream& in) override {
    if (cmd != "transfer-busy") return false;
    in >> busy_;
    return true;
  }

  bool OnSentence(Receiver& rx, const Sentence& s, std::int64_t nowMs) override {
    if (s.query) return false;
    const auto& f = s.fields;
    if (s.code == "ZMM" || s.code == "FSH" || s.code == "INI" || s.code == "LPC") {
      rx.Ack(nowMs);
      return true;
    }
    if (s.code != "FIL" || f.size() < 5 || (f[2] != "DOWNLOAD" && f[2] != "UPLOAD")) return false;
    if (busy_ > 0) {
      --busy_;
      rx.Reply("FIL", "$PKLBR,FIL,BUSY", nowMs);
      return true;
    }
    const std::string& dir = rx.config().filesDir;
    std::vector<std::string> argv;
    if (f[2] == "DOWNLOAD") {
      fs::path file;
      if (!FindFile(dir, f[3], file)) {
        rx.Nak(nowMs);
        return true;
      }
      argv = {"/usr/bin/sz", "-q", file.filename().string()};
    } else {
      if (dir.empty()) {
        rx.Nak(nowMs);
        return true;
      }
      // A short read time-out: rz then repeats its ZRINIT when the first one was missed.
      argv = {"/usr/bin/rz", "-q", "-y", "-t", "30"};
    }
    rx.Ack(nowMs);
    Start(argv, dir);
    return true;
  }

  bool OnRawInput(Receiver& rx, const char* p, std::size_t n, std::int64_t nowMs) override {
    if (pid_ < 0) {
      // Between transfers the receiver ignores the ZModem cancel sequence (CAN and BS) that
      // precedes each start command: the sentence after it still counts.
      if (refeeding_) return false;
      std::string clean;
      for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0x18 && p[i] != 0x08) clean += p[i];
      if (clean.size() == n) return false;
      refeeding_ = true;
      rx.Receive(clean.data(), clean.size(), 0, nowMs);
      refeeding_ = false;
      return true;
    }
    std::size_t done = 0;
    while (done < n) {
      ssize_t w = ::write(master_, p + done, n - done);
      if (w > 0) done += static_cast<std::size_t>(w);
      else break;
    }
    return true;
  }

  void OnTick(Receiver& rx, std::int64_t nowMs) override {
    if (pid_ < 0) return;
    char buf[8192];
    std::string out;
    ssize_t n;
    std::size_t budget = sizeof buf * 64;
    if (rate_ > 0) {
      if (startMs_ < 0) startMs_ = nowMs;
      const long long due = (nowMs - startMs_) * rate_ / 1000 - injected_;
      budget = due > 0 ? static_cast<std::size_t>(due) : 0;
    }
    while (out.size() < budget &&
           (n = ::read(master_, buf, std::min(sizeof buf, budget - out.size()))) > 0)
      out.append(buf, static_cast<std::size_t>(n));
    injected_ += static_cast<long long>(out.size());
    if (!out.empty()) rx.Inject(out, nowMs);
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      pid_ = -1;
      // What lrzsz wrote last still goes out.
      while ((n = ::read(master_, buf, sizeof buf)) > 0) rx.Inject(std::string(buf, static_cast<std::size_t>(n)), nowMs);
      ::close(master_);
      master_ = -1;
    }
  }

 private:
  void Start(const std::vector<std::string>& argv, const std::string& dir) {
    Stop();
    startMs_ = -1;
    injected_ = 0;
    std::string slave, error;
    if (!plat::OpenPseudoTerminal(master_, slave, &error)) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, slave.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_adddup2(&fa, 0, 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&fa);
  }

  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  int busy_ = 0;
  long rate_ = 0;
  std::int64_t startMs_ = -1;
  long long injected_ = 0;
  bool refeeding_ = false;
  pid_t pid_ = -1;
  int master_ = -1;
};

}  // namespace

std::unique_ptr<Module> MakeZmodemModule() { return std::make_unique<ZmodemModule>(); }

}  // namespace rxsim
