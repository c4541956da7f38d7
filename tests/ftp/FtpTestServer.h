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

// Starts a server program (its standard error into errPath, opened with errMode: O_TRUNC
// or O_APPEND) and waits for its own word that it listens: ready, then the port, in
// its error log past what the log held before. A port that merely answers proves
// nothing: another test may hold it, and a connection to a free port of the ephemeral
// range can meet itself. port: the one to serve, or 0 for any free one (then set).
inline bool StartServer(std::vector<std::string> args, const fs::path& errPath, int errMode,
                        const std::string& ready, int& port, pid_t& pid) {
  std::error_code ec;
  std::size_t from = 0;
  if (errMode & O_APPEND) {
    const auto size = fs::file_size(errPath, ec);
    if (!ec) from = static_cast<std::size_t>(size);
  }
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
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::WideSeconds(5));
  while (std::chrono::steady_clock::now() < end) {
    const std::string log = ReadFile(errPath);
    const std::size_t at = log.size() > from ? log.find(ready, from) : std::string::npos;
    if (at != std::string::npos) {
      const int got = std::atoi(log.c_str() + at + ready.size());
      if (got > 0 && (port == 0 || got == port)) {
        port = got;
        return true;
      }
    }
    int st;
    if (::waitpid(pid, &st, WNOHANG) == pid) {  // it could not listen
      pid = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Ends a server program started by StartServer (nothing when pid is -1).
inline void StopServer(pid_t& pid, int sig = SIGKILL) {
  if (pid > 0) {
    ::kill(pid, sig);
    int st;
    ::waitpid(pid, &st, 0);
  }
  pid = -1;
}

// A client's login to a test server.
template <class Client>
void LoginTo(Client& c, int port, const std::string& user, const std::string& password, int timeoutMs) {
  c.Host = "127.0.0.1";
  c.Port = port;
  c.User = user;
  c.Password = password;
  c.TimeoutMs = timeoutMs;
}

class FtpServer {
 public:
  static constexpr const char* kUser = "obs";
  static constexpr const char* kPassword = "S3cr3t-Pw!";

  explicit FtpServer(int port = 0) : port_(port) {}
  ~FtpServer() { Stop(); }

  bool Start() {
    fs::create_directories(root_.path() / "root");
    std::vector<std::string> args = {"/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p",
                                     std::to_string(port_), "-w", "-d", Root().string(), "-u",
                                     kUser, "-P", kPassword};
    return StartServer(args, root_.path() / "server.log", O_TRUNC, ">>> starting FTP server on 127.0.0.1:", port_,
                       pid_);
  }
  void Stop() { StopServer(pid_, SIGTERM); }
  int Port() const { return port_; }  // known once started
  fs::path Root() const { return root_.path() / "root"; }
  std::string Log() const { return ReadFile(root_.path() / "server.log"); }

 private:
  TempDir root_;
  int port_;
  pid_t pid_ = -1;
};

#ifdef FTP_SIM_DIR
// pyftpdlib behind tests/sim/ftpthrottle: a slow line (a throttle on uploads and
// downloads), a small receive buffer, or a server that refuses NOOP.
class ThrottledServer {
 public:
  explicit ThrottledServer(std::vector<std::string> options) : options_(std::move(options)) {}
  ~ThrottledServer() { Stop(); }
  bool Start() {
    Stop();  // a start that did not come up in time
    fs::create_directories(Root());
    std::vector<std::string> args = {"/usr/bin/python3", FTP_SIM_DIR "/ftpthrottle/ftpthrottle.py", "--port",
                                     std::to_string(port_), "--root", Root().string(), "--user", FtpServer::kUser,
                                     "--password", FtpServer::kPassword, "--log",
                                     (dir_.path() / "commands.log").string()};
    args.insert(args.end(), options_.begin(), options_.end());
    return StartServer(args, dir_.path() / "server.err", O_APPEND, "ftpthrottle: listening on 127.0.0.1:", port_,
                       pid_);
  }
  void Stop() { StopServer(pid_); }
  int Port() const { return port_; }
  fs::path Root() const { return dir_.path() / "root"; }
  std::string Commands() const { return ReadFile(dir_.path() / "commands.log"); }

 private:
  TempDir dir_;
  int port_ = 0;
  std::vector<std::string> options_;
  pid_t pid_ = -1;
};
#endif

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
