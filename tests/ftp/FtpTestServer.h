#pragma once
// A real FTP server for the tests: pyftpdlib on a free port of 127.0.0.1, serving a
// temporary directory to one user. Started and stopped by each test that needs it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ftptest {

namespace fs = std::filesystem;

inline int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

inline bool PortAnswers(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// A unique temporary directory, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string t = (fs::temp_directory_path() / "yarnholt-test-XXXXXX").string();
    path_ = ::mkdtemp(t.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
inline void WriteFile(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

class FtpServer {
 public:
  static constexpr const char* kUser = "obs";
  static constexpr const char* kPassword = "S3cr3t-Pw!";

  explicit FtpServer(int port = 0) : port_(port ? port : FreePort()) {}
  ~FtpServer() { Stop(); }

  bool Start() {
    fs::create_directories(root_.path() / "root");
    std::vector<std::string> args = {"/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p",
                                     std::to_string(port_), "-w", "-d", Root().string(), "-u",
                                     kUser, "-P", kPassword};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, (root_.path() / "server.log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int rc = ::posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    for (int i = 0; i < 200; ++i) {
      if (PortAnswers(port_)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int st;
      ::waitpid(pid_, &st, 0);
    }
    pid_ = -1;
  }
  int Port() const { return port_; }
  fs::path Root() const { return root_.path() / "root"; }
  std::string Log() const { return ReadFile(root_.path() / "server.log"); }

 private:
  TempDir root_;
  int port_;
  pid_t pid_ = -1;
};

// The hostile server of tests/sim/ftphostile: a root directory served with a login
// directory of choice, every command logged, and the misbehaviour given in its options.
class HostileServer {
 public:
  explicit HostileServer(std::vector<std::string> options, std::string login = "/", int port = 0)
      : port_(port ? port : FreePort()), login_(std::move(login)), options_(std::move(options)) {}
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
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, (dir_.path() / "server.err").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int rc = ::posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    for (int i = 0; i < 200; ++i) {
      if (PortAnswers(port_)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int st;
      ::waitpid(pid_, &st, 0);
    }
    pid_ = -1;
  }
  // Waits until the server ended by itself (--die-after); false after the limit.
  bool WaitEnded(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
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
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (Commands().find(what) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  int Port() const { return port_; }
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

// Accepts connections and never says a word.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    ::listen(fd_, 8);
  }
  ~SilentServer() { ::close(fd_); }
  int Port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

// The INI text of one site on the test server.
inline std::string SiteIni(const std::string& name, int port, const std::string& encodedPassword,
                           const std::string& remotePath = "/", bool ascii = false,
                           int timeoutMs = 5000) {
  std::string s;
  s += "HOSTNAME=" + name + "\n";
  s += "HOSTADDR=127.0.0.1\n";
  s += "HOSTPORT=" + std::to_string(port) + "\n";
  s += std::string("USERID=") + FtpServer::kUser + "\n";
  s += "USERPSWD=" + encodedPassword + "\n";
  s += "TIMEOUTMS=" + std::to_string(timeoutMs) + "\n";
  s += "USE_PROX_SRVR=No\nPROXSRVRADDR=\nPROXSRVRPORT=0\n";
  s += "REMOTEPATH=" + remotePath + "\n";
  s += std::string("ASCII_FTP_MODE=") + (ascii ? "Yes" : "No") + "\n";
  return s;
}

}  // namespace ftptest
