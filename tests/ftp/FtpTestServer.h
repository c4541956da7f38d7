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

#include "support/Patience.h"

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

// Starts a server program (its standard error into errPath, opened with errMode: O_TRUNC
// or O_APPEND) and waits until it answers on port.
inline bool StartServer(std::vector<std::string> args, const fs::path& errPath, int errMode, int port,
                        pid_t& pid) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | errMode, 0600);
  const int rc = ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  for (int i = 0; i < testsupport::WideMs(200); ++i) {
    if (PortAnswers(port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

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
    return StartServer(args, root_.path() / "server.log", O_TRUNC, port_, pid_);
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
