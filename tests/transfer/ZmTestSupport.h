#pragma once
// Test-side lines for the ZModem engine: an in-memory line, pseudo-terminals, a relay
// between two of them that can throttle and corrupt, and lrzsz started on the far end.
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/Patience.h"
#include "support/ZmMemLink.h"
#include "sim/zmrelay/Relay.h"
#include "transfer/Zmodem.h"

namespace zmtest {

// A line held in memory: the test feeds what the peer "sends" and reads what the engine wrote.
using MemLink = testsupport::ZmMemLink;

// A pseudo-terminal: the master side and the slave side, both raw.
struct Pty {
  int master = -1;
  int slave = -1;
  std::string slavePath;
  bool Open(int speed = 115200);
  void Close();
  ~Pty() { Close(); }
};

// The end of a line as a program sees it through a UART: a socket with small buffers, so
// that what a program has written ahead of the line is a UART's few kilobytes, not a
// pseudo-terminal's 64 KB (the bytes in flight decide what every error costs), and so that
// a program that flushes its terminal after its last write (sz after "OO") loses nothing
// that a drained UART would have sent. `peer` is the program's side, `relay` the line's.
struct SocketEnd {
  int peer = -1, relay = -1;
  SocketEnd() = default;
  SocketEnd(const SocketEnd&) = delete;
  SocketEnd& operator=(const SocketEnd&) = delete;
  bool Open();
  ~SocketEnd();
};

// The engine's line over one descriptor (a pseudo-terminal side).
class FdLink : public ZmLink {
 public:
  explicit FdLink(int fd, long baud = 115200);
  int BytesAvailable() override;
  unsigned char ReadByte() override;
  int Write(const void* bytes, int count) override;
  bool IsTransmitPending() override;
  long OutputQueued() override;
  void FlushInput() override;
  int GetCharTime() override { return baud_ > 0 ? std::max<int>(1, static_cast<int>((12000 + baud_ / 2) / baud_)) : 1; }
  long GetBaudRate() override { return baud_; }
  bool WaitReadable(int ms);
  std::uint64_t written = 0;

 private:
  void Pull();
  int fd_;
  long baud_;
  std::vector<std::uint8_t> buf_;
  std::size_t head_ = 0;
};

// A program on the slave side of a pseudo-terminal, started in a directory.
class Peer {
 public:
  bool Start(const std::vector<std::string>& argv, int ttyFd, const std::filesystem::path& dir);
  // Exit status, or -1 when it is still running after timeoutMs (it is then killed).
  int Wait(int timeoutMs);
  void Interrupt(int sig);
  ~Peer();
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  std::filesystem::path dir_;
};

using zmrelay::Relay;

// Polls the engine until a final status bit or timeoutMs; returns the status.
int RunEngine(C_ZModem& zm, FdLink& link, int timeoutMs);

std::filesystem::path ScratchDir(const std::string& name);
std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed);
void WriteFile(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& p);
std::uint32_t Crc32Of(const std::uint8_t* p, std::size_t n);

}  // namespace zmtest
