#include "platform/Serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/Files.h"

namespace plat {
namespace {

struct BaudCode {
  int baud;
  speed_t code;
};
constexpr BaudCode kBauds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400},
};

std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Unix98 pseudo-terminal slaves live under these character-device majors.
bool IsPtySlave(int fd) {
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  unsigned maj = (st.st_rdev >> 8) & 0xfff;
  return maj >= 136 && maj <= 143;
}

void MakeRaw(termios& t) {
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
}

}  // namespace

namespace {
std::string& FallbackPrefix() {
  static std::string prefix = "/dev/ttyS";
  return prefix;
}
}  // namespace

void SetFallbackComDevicePrefix(std::string prefix) {
  FallbackPrefix() = prefix.empty() ? std::string("/dev/ttyS") : std::move(prefix);
}

std::string ComPortDevicePath(int portNumber) {
  std::string name = "COM" + std::to_string(portNumber);
  std::error_code ec;
  fs::path link = ProgramDir() / "ports" / name;
  // Whenever ports/COMn exists in any form, a dangling link too, it is the only device for
  // COMn: a simulator or adapter that went away must not send us to a real serial port.
  if (fs::exists(fs::symlink_status(link, ec))) return link.string();
  return FallbackPrefix() + std::to_string(portNumber - 1);
}

SerialDevice::~SerialDevice() { Close(); }

bool SerialDevice::Fail(const char* what) {
  lastError_ = errno ? errno : EIO;
  lastErrorText_ = std::string(what) + ": " + std::strerror(lastError_);
  return false;
}

bool SerialDevice::Open(const std::string& path) {
  Close();
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Fail(("cannot open " + path).c_str());
  if (!isatty(fd)) {
    ::close(fd);
    errno = ENOTTY;
    return Fail(path.c_str());
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    ::close(fd);
    errno = (e == EWOULDBLOCK) ? EBUSY : e;
    return Fail((path + " is in use by another program").c_str());
  }
  if (ioctl(fd, TIOCEXCL) != 0) {
    ::close(fd);
    return Fail(path.c_str());
  }
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    ::close(fd);
    return Fail(path.c_str());
  }
  MakeRaw(t);
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    ::close(fd);
    return Fail(path.c_str());
  }
  fd_ = fd;
  pty_ = IsPtySlave(fd);
  Ok();
  return true;
}

void SerialDevice::Close() {
  if (fd_ < 0) return;
  ioctl(fd_, TIOCNXCL);
  flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
  pty_ = false;
}

bool SerialDevice::SetBaud(int baud) {
  if (fd_ < 0) {
    errno = EBADF;
    return Fail("set baud rate");
  }
  for (const auto& b : kBauds) {
    if (b.baud != baud) continue;
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return Fail("set baud rate");
    cfsetispeed(&t, b.code);
    cfsetospeed(&t, b.code);
    if (tcsetattr(fd_, TCSANOW, &t) != 0) return Fail("set baud rate");
    Ok();
    return true;
  }
  errno = EINVAL;
  return Fail(("baud rate " + std::to_string(baud) + " is not supported").c_str());
}

int SerialDevice::Baud() const {
  termios t{};
  if (fd_ < 0 || tcgetattr(fd_, &t) != 0) return 0;
  speed_t s = cfgetospeed(&t);
  for (const auto& b : kBauds)
    if (b.code == s) return b.baud;
  return 0;
}

bool SerialDevice::SetLineFormat(int parity, int dataBits, int stopBitsCode) {
  if (fd_ < 0) {
    errno = EBADF;
    return Fail("set line format");
  }
  if (stopBitsCode == 1) {
    lastError_ = EINVAL;
    lastErrorText_ = "1.5 stop bits are not supported on this system";
    return false;
  }
  if (parity < 0 || parity > 3 || (dataBits != 7 && dataBits != 8) || stopBitsCode < 0 ||
      stopBitsCode > 2) {
    errno = EINVAL;
    return Fail("set line format");
  }
  termios t{};
  if (tcgetattr(fd_, &t) != 0) return Fail("set line format");
  ApplyLineFormat(t, parity, dataBits, stopBitsCode);
  if (tcsetattr(fd_, TCSANOW, &t) != 0) return Fail("set line format");
  Ok();
  return true;
}

bool SerialDevice::SetFlowControl(bool rtsCts, bool dtrDsr, bool xonXoff, unsigned char xonChar,
                                  unsigned char xoffChar) {
  if (fd_ < 0) {
    errno = EBADF;
    return Fail("set handshake");
  }
  termios t{};
  if (tcgetattr(fd_, &t) != 0) return Fail("set handshake");
  if (rtsCts)
    t.c_cflag |= CRTSCTS;
  else
    t.c_cflag &= ~CRTSCTS;
  if (xonXoff) {
    t.c_iflag |= IXON | IXOFF;
    t.c_cc[VSTART] = xonChar;
    t.c_cc[VSTOP] = xoffChar;
  } else {
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
  }
  if (tcsetattr(fd_, TCSANOW, &t) != 0) return Fail("set handshake");
  (void)dtrDsr;
  SetDtr(true);
  if (!rtsCts) SetRts(true);
  Ok();
  return true;
}

long SerialDevice::Read(void* buffer, std::size_t maxBytes) {
  if (fd_ < 0) {
    errno = EBADF;
    Fail("read");
    return -1;
  }
  if (maxBytes == 0) return 0;
  ssize_t n = ::read(fd_, buffer, maxBytes);
  if (n < 0) {
    if (errno == EAGAIN || errno == EINTR) {
      Ok();
      return 0;
    }
    Fail("read");
    return -1;
  }
  Ok();
  return static_cast<long>(n);
}

long SerialDevice::Write(const void* bytes, std::size_t count, int timeoutMs) {
  if (fd_ < 0) {
    errno = EBADF;
    Fail("write");
    return -1;
  }
  const auto* p = static_cast<const unsigned char*>(bytes);
  std::size_t done = 0;
  std::int64_t deadline = NowMs() + (timeoutMs > 0 ? timeoutMs : 0);
  while (done < count) {
    ssize_t n = ::write(fd_, p + done, count - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      if (pty_) {
        int baud = Baud() > 0 ? Baud() : 9600;
        std::int64_t ms = (static_cast<std::int64_t>(n) * 10000 + baud - 1) / baud;
        std::int64_t now = NowMs();
        ptyTxUntilMs_ = (ptyTxUntilMs_ > now ? ptyTxUntilMs_ : now) + (ms < 10 ? 10 : ms);
      }
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      Fail("write");
      return done ? static_cast<long>(done) : -1;
    }
    std::int64_t left = deadline - NowMs();
    if (left <= 0) break;
    pollfd pf{fd_, POLLOUT, 0};
    ::poll(&pf, 1, static_cast<int>(left));
  }
  Ok();
  return static_cast<long>(done);
}

bool SerialDevice::WaitReadable(int timeoutMs) {
  if (fd_ < 0) return false;
  pollfd pf{fd_, POLLIN, 0};
  return ::poll(&pf, 1, timeoutMs) > 0 && (pf.revents & POLLIN);
}

bool SerialDevice::HungUp() {
  if (fd_ < 0) return false;
  pollfd pf{fd_, POLLIN, 0};
  if (::poll(&pf, 1, 0) < 0) return false;
  return (pf.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

long SerialDevice::InputQueued() {
  int n = 0;
  if (fd_ < 0 || ioctl(fd_, FIONREAD, &n) != 0) return 0;
  return n;
}

long SerialDevice::OutputQueued() {
  if (pty_ && fd_ >= 0) {
    std::int64_t left = ptyTxUntilMs_ - NowMs();
    if (left <= 0) return 0;
    int baud = Baud() > 0 ? Baud() : 9600;
    return static_cast<long>(left * baud / 10000 + 1);
  }
  int n = 0;
  if (fd_ < 0 || ioctl(fd_, TIOCOUTQ, &n) != 0) return 0;
  return n;
}

bool SerialDevice::Purge() {
  if (fd_ < 0) {
    errno = EBADF;
    return Fail("purge");
  }
  if (tcflush(fd_, TCIOFLUSH) != 0) return Fail("purge");
  Ok();
  return true;
}

int SerialDevice::ModemLines() {
  if (fd_ < 0) return 0;
  if (pty_) return kLineCts | kLineDsr | kLineRing | kLineCarrier;
  int bits = 0;
  if (ioctl(fd_, TIOCMGET, &bits) != 0) {
    // Devices without modem lines (USB adapters without them, pseudo-terminals).
    if (errno == ENOTTY || errno == EINVAL) return kLineCts | kLineDsr | kLineRing | kLineCarrier;
    return 0;
  }
  int out = 0;
  if (bits & TIOCM_CTS) out |= kLineCts;
  if (bits & TIOCM_DSR) out |= kLineDsr;
  if (bits & TIOCM_RNG) out |= kLineRing;
  if (bits & TIOCM_CAR) out |= kLineCarrier;
  return out;
}

static bool SetLine(int fd, bool pty, int bit, bool on) {
  if (fd < 0) return false;
  if (pty) return true;
  int b = bit;
  if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &b) != 0) return errno == ENOTTY || errno == EINVAL;
  return true;
}

bool SerialDevice::SetDtr(bool on) { return SetLine(fd_, pty_, TIOCM_DTR, on); }
bool SerialDevice::SetRts(bool on) { return SetLine(fd_, pty_, TIOCM_RTS, on); }

bool ApplyLineFormat(termios& t, int parity, int dataBits, int stopBitsCode) {
  if (parity < 0 || parity > 3 || (dataBits != 7 && dataBits != 8) ||
      (stopBitsCode != 0 && stopBitsCode != 2))
    return false;
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CMSPAR);
  t.c_cflag |= (dataBits == 7) ? CS7 : CS8;
  if (stopBitsCode == 2) t.c_cflag |= CSTOPB;
  t.c_iflag &= ~(INPCK | ISTRIP | PARMRK | IGNPAR);
  if (parity != 0) {
    t.c_cflag |= PARENB;
    if (parity == 1) t.c_cflag |= PARODD;
    if (parity == 3) t.c_cflag |= CMSPAR | PARODD;  // mark: the parity bit is always 1
    t.c_iflag |= INPCK;
  }
  return true;
}

bool OpenPseudoTerminal(int& masterFd, std::string& slavePath, std::string* error) {
  masterFd = -1;
  int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + std::strerror(errno);
    if (m >= 0) ::close(m);
    return false;
  };
  if (m < 0) return fail("posix_openpt");
  if (grantpt(m) != 0 || unlockpt(m) != 0) return fail("grantpt/unlockpt");
  char name[128];
  if (ptsname_r(m, name, sizeof name) != 0) return fail("ptsname");
  int fl = fcntl(m, F_GETFL);
  fcntl(m, F_SETFL, fl | O_NONBLOCK);
  // The slave's termios is shared with the master's view of it: raw from the start, so
  // nothing echoes or translates before the device side is opened.
  termios t{};
  if (tcgetattr(m, &t) == 0) {
    MakeRaw(t);
    tcsetattr(m, TCSANOW, &t);
  }
  masterFd = m;
  slavePath = name;
  return true;
}

}  // namespace plat
