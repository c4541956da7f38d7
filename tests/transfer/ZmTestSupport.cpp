#include "transfer/ZmTestSupport.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "platform/Clock.h"

extern char** environ;

namespace zmtest {

namespace {
speed_t SpeedOf(int speed) {
  switch (speed) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 230400: return B230400;
    case 460800: return B460800;
    default: return B115200;
  }
}

void MakeRaw(int fd, int speed) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, SpeedOf(speed));
  cfsetospeed(&t, SpeedOf(speed));
  tcsetattr(fd, TCSANOW, &t);
}
}  // namespace

bool Pty::Open(int speed) {
  master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return false;
  if (grantpt(master) != 0 || unlockpt(master) != 0) return false;
  const char* name = ptsname(master);
  if (!name) return false;
  slavePath = name;
  slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return false;
  MakeRaw(slave, speed);
  int fl = fcntl(master, F_GETFL);
  fcntl(master, F_SETFL, fl | O_NONBLOCK);
  return true;
}

void Pty::Close() {
  if (slave >= 0) ::close(slave);
  if (master >= 0) ::close(master);
  slave = master = -1;
}

// ---------------------------------------------------------------- SocketEnd

bool SocketEnd::Open() {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
  int small = 2048;
  ::setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  ::setsockopt(sv[0], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  // What the line delivers waits in the program's input buffer, which takes bytes, not
  // writes: a socket charges each write its own overhead, so a few dozen short headers
  // would fill a small one, block their sender and stall the line in both directions.
  int input = 64 * 1024;
  ::setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &input, sizeof input);
  peer = sv[0];
  relay = sv[1];
  fcntl(relay, F_SETFL, fcntl(relay, F_GETFL) | O_NONBLOCK);
  return true;
}

SocketEnd::~SocketEnd() {
  if (peer >= 0) ::close(peer);
  if (relay >= 0) ::close(relay);
}

// ---------------------------------------------------------------- FdLink

FdLink::FdLink(int fd, long baud) : fd_(fd), baud_(baud) {
  int fl = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, fl | O_NONBLOCK);
}

void FdLink::Pull() {
  if (head_ > 0 && head_ == buf_.size()) {
    buf_.clear();
    head_ = 0;
  }
  std::uint8_t tmp[8192];
  for (;;) {
    ssize_t n = ::read(fd_, tmp, sizeof tmp);
    if (n <= 0) break;
    buf_.insert(buf_.end(), tmp, tmp + n);
    if (n < static_cast<ssize_t>(sizeof tmp) || buf_.size() - head_ > 65536) break;
  }
}

int FdLink::BytesAvailable() {
  Pull();
  return static_cast<int>(buf_.size() - head_);
}

unsigned char FdLink::ReadByte() {
  if (head_ >= buf_.size()) Pull();
  if (head_ >= buf_.size()) return 0;
  return buf_[head_++];
}

int FdLink::Write(const void* bytes, int count) {
  auto p = static_cast<const std::uint8_t*>(bytes);
  int done = 0;
  std::int64_t until = plat::MonoMs() + testsupport::WideMs(10000);
  while (done < count && plat::MonoMs() < until) {
    ssize_t n = ::write(fd_, p + done, count - done);
    if (n > 0) {
      done += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    pollfd pf{fd_, POLLOUT, 0};
    ::poll(&pf, 1, 5);
  }
  written += static_cast<std::uint64_t>(done);
  return done;
}

bool FdLink::IsTransmitPending() { return OutputQueued() > 0; }

// A socket answers the same request with the bytes its peer has not read.
long FdLink::OutputQueued() {
  int n = 0;
  if (ioctl(fd_, TIOCOUTQ, &n) != 0) return 0;
  return n;
}

void FdLink::FlushInput() {
  Pull();
  buf_.clear();
  head_ = 0;
}

bool FdLink::WaitReadable(int ms) {
  if (head_ < buf_.size()) return true;
  pollfd pf{fd_, POLLIN, 0};
  return ::poll(&pf, 1, ms) > 0 && (pf.revents & POLLIN);
}

// ---------------------------------------------------------------- Peer

bool Peer::Start(const std::vector<std::string>& argv, int ttyFd,
                 const std::filesystem::path& dir) {
  dir_ = dir;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, ttyFd, 0);
  posix_spawn_file_actions_adddup2(&fa, ttyFd, 1);
  std::string err = (dir / "peer.stderr").string();
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  posix_spawnattr_t at;
  posix_spawnattr_init(&at);
  posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSID);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int rc = posix_spawn(&pid_, args[0], &fa, &at, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&at);
  if (rc != 0) pid_ = -1;
  return rc == 0;
}

int Peer::Wait(int timeoutMs) {
  if (pid_ < 0) return -1;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::WideMs(timeoutMs));
  int st = 0;
  for (;;) {
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &st, 0);
  pid_ = -1;
  return -1;
}

void Peer::Interrupt(int sig) {
  if (pid_ > 0) kill(pid_, sig);
}

Peer::~Peer() {
  if (pid_ > 0) Wait(0);
}

std::string Peer::Stderr() const {
  std::ifstream f(dir_ / "peer.stderr");
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// ---------------------------------------------------------------- helpers

int RunEngine(C_ZModem& zm, FdLink& link, int timeoutMs) {
  std::int64_t until = plat::MonoMs() + testsupport::WideMs(timeoutMs);
  int st = zm.GetStatus();
  // ZMTEST_TRACE=1 prints the engine's debug log while it runs.
  static const bool trace = std::getenv("ZMTEST_TRACE") != nullptr;
  while (plat::MonoMs() < until) {
    std::uint64_t before = link.written;
    st = zm.Poll();
    if (trace) {
      const char* lines[C_ZModemTxtStat::kLineCount];
      int n = 0;
      if (zm.TakeDebugLog(lines, &n))
        for (int i = n - 1; i >= 0; --i) std::fprintf(stderr, "[D %lld] %s\n", static_cast<long long>(plat::MonoMs() % 100000), lines[i]);
    }
    if (st & kZmFinalBits) return st;
    if (link.written == before && link.BytesAvailable() == 0) link.WaitReadable(1);
  }
  return st;
}

std::filesystem::path ScratchDir(const std::string& name) {
  auto base = std::filesystem::temp_directory_path() /
              ("zmtest-" + std::to_string(::getpid()) + "-" + name);
  std::filesystem::remove_all(base);
  std::filesystem::create_directories(base);
  return base;
}

std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

void WriteFile(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::uint32_t Crc32Of(const std::uint8_t* p, std::size_t n) {
  // Bitwise, independent of the engine's tables.
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

}  // namespace zmtest
