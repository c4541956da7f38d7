#pragma once
// Serial devices on termios: exclusive open, raw line settings, non-blocking reads, modem
// lines. Pseudo-terminals are accepted as serial devices (the simulated receiver and the
// ZModem tests use them); on one, the modem lines read as on and DTR changes are no-ops.
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// Modem line bits as ModemLines() reports them.
inline constexpr int kLineCts = 0x10;
inline constexpr int kLineDsr = 0x20;
inline constexpr int kLineRing = 0x40;
inline constexpr int kLineCarrier = 0x80;

// "COMn" (n from 1): <program directory>/ports/COMn when that exists, else /dev/ttyS<n-1>.
std::string ComPortDevicePath(int portNumber);
// The machine's ports that COMn falls back to: prefix + (n-1). Tests point it at a
// stand-in; an empty prefix restores "/dev/ttyS".
void SetFallbackComDevicePrefix(std::string prefix);

class SerialDevice {
 public:
  SerialDevice() = default;
  ~SerialDevice();
  SerialDevice(const SerialDevice&) = delete;
  SerialDevice& operator=(const SerialDevice&) = delete;

  // Opens an existing device for reading and writing, not shared with any other program
  // (TIOCEXCL and an flock), in raw mode, 8N1, no flow control.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  bool IsPseudoTerminal() const { return pty_; }
  int Fd() const { return fd_; }

  // errno of the last failing call, 0 after a successful one, and a readable text.
  int LastError() const { return lastError_; }
  const std::string& LastErrorText() const { return lastErrorText_; }

  // Only the rates of termios; anything else fails with EINVAL.
  bool SetBaud(int baud);
  int Baud() const;
  // parity 0 none, 1 odd, 2 even, 3 mark; stop-bit code 0 one, 1 one and a half (refused),
  // 2 two. Parity checking is turned on with parity.
  bool SetLineFormat(int parity, int dataBits, int stopBitsCode);
  // Hardware (RTS/CTS) and software (XON/XOFF) flow control. termios has no DSR output
  // flow: with dtrDsr DTR is simply held on.
  bool SetFlowControl(bool rtsCts, bool dtrDsr, bool xonXoff, unsigned char xonChar,
                      unsigned char xoffChar);

  // Never blocks: what is queued, at most maxBytes; -1 on failure.
  long Read(void* buffer, std::size_t maxBytes);
  // Waits at most timeoutMs for the device to take the bytes; returns those taken, -1 on
  // failure.
  long Write(const void* bytes, std::size_t count, int timeoutMs);
  // Waits at most timeoutMs for input; true when some is readable.
  bool WaitReadable(int timeoutMs);

  long InputQueued();
  // The far end hung up or the device went away (a pty's master closed, an adapter pulled).
  bool HungUp();
  // On a pseudo-terminal, which has no line, written bytes count as queued for the time
  // they would take at the set rate (at least 10 ms), so that the peer on the master end
  // has read them before the caller changes the rate.
  long OutputQueued();
  // Discards both queues.
  bool Purge();
  // Bits kLineCts..kLineCarrier; all on for a pseudo-terminal.
  int ModemLines();
  bool SetDtr(bool on);
  bool SetRts(bool on);

 private:
  bool Fail(const char* what);
  void Ok() {
    lastError_ = 0;
    lastErrorText_.clear();
  }
  int fd_ = -1;
  bool pty_ = false;
  std::int64_t ptyTxUntilMs_ = 0;
  int lastError_ = 0;
  std::string lastErrorText_;
};

// The termios of a line format (parity 0 none, 1 odd, 2 even, 3 mark; stop-bit code 0 one,
// 2 two); false for values termios cannot express (1.5 stop bits among them). Exposed
// because a pseudo-terminal keeps neither parity nor 7 data bits, so tests check it here.
bool ApplyLineFormat(termios& t, int parity, int dataBits, int stopBitsCode);

// A pseudo-terminal pair: the master end for the peer, the slave's path for the device.
// The master is non-blocking and close-on-exec; the slave is set to raw mode.
bool OpenPseudoTerminal(int& masterFd, std::string& slavePath, std::string* error = nullptr);

}  // namespace plat
