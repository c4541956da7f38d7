#pragma once
// The hostile FTP server of tests/sim/ftphostile for the program tests.
#include <sstream>

#include "FtpTestServer.h"

namespace ftptest {

// The hostile server of tests/sim/ftphostile: a root directory served with a login
// directory of choice, every command logged, and the misbehaviour given in its options.
class HostileServer {
 public:
  explicit HostileServer(std::vector<std::string> options, std::string login = "/", int port = 0)
      : port_(port), login_(std::move(login)), options_(std::move(options)) {}
  ~HostileServer() { Stop(); }
  bool Start(const std::vector<std::string>& options) {
    options_ = options;
    return Start();
  }
  bool Start() {
    fs::create_directories(Root());
    std::vector<std::string> args = {"/usr/bin/python3", FTP_SIM_DIR "/ftphostile/ftphostile.py", "--port",
                                     std::to_string(port_), "--root", Root().string(), "--login", login_,
                                     "--log", (dir_.path() / "commands.log").string()};
    args.insert(args.end(), options_.begin(), options_.end());
    return StartServer(args, dir_.path() / "server.err", O_APPEND, "ftphostile: listening on 127.0.0.1:", port_,
                       pid_);
  }
  void Stop() { StopServer(pid_); }
  // Waits until the server ended by itself (--die-after); false after the limit.
  bool WaitEnded(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::WideSeconds(seconds));
    while (std::chrono::steady_clock::now() < end) {
      int st;
      if (pid_ > 0 && ::waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool WaitLogged(const std::string& what, double seconds) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::WideSeconds(seconds));
    while (std::chrono::steady_clock::now() < end) {
      if (Commands().find(what) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  int Port() const { return port_; }  // known once started; a restart serves the same
  fs::path Root() const { return dir_.path() / "root"; }
  std::string Commands() const { return ReadFile(dir_.path() / "commands.log"); }
  int CountCommand(const std::string& line) const {
    int n = 0;
    std::istringstream in(Commands());
    for (std::string l; std::getline(in, l);) n += l == line;
    return n;
  }

 private:
  TempDir dir_;
  int port_;
  std::string login_;
  std::vector<std::string> options_;
  pid_t pid_ = -1;
};

}  // namespace ftptest
