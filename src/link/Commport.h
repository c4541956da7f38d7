#pragma once
// One serial device with the receiver's line settings. Owned by the buffered link
// (C_SerialPort), which is the only code that talks to it. The transfer operations are
// virtual so that a test can put a simulated device in its place.
#include <cstdint>
#include <string>

#include "platform/Serial.h"

// Handshake flags.
inline constexpr int kHsDtrDsr = 1;
inline constexpr int kHsRtsCts = 2;
inline constexpr int kHsXonXoff = 16;

// Modem line bits of GetModemStatus.
inline constexpr unsigned kMsCtsOn = 0x10;
inline constexpr unsigned kMsDsrOn = 0x20;
inline constexpr unsigned kMsRingOn = 0x40;
inline constexpr unsigned kMsRlsdOn = 0x80;

struct CommStat {
  unsigned inQueue = 0;
  unsigned outQueue = 0;
};

class C_CommPort {
 public:
  // Opens the device and sets the defaults: 19200 8N1, handshake flags 3, XON/XOFF 0x11/0x13;
  // then purges both queues. A failed open is kept in lastError; every later call fails.
  explicit C_CommPort(const std::string& path);
  virtual ~C_CommPort();
  C_CommPort(const C_CommPort&) = delete;
  C_CommPort& operator=(const C_CommPort&) = delete;

  virtual bool IsValid() const { return dev_.IsOpen(); }

  virtual unsigned Read(void* buffer, unsigned maxBytes, bool waitAll);
  virtual unsigned Write(const void* buffer, unsigned count);
  virtual int StartEventThread() { return 0; }
  // Arms a wait for received characters; true when armed.
  virtual bool WaitEvent();
  // With wait, blocks until a character arrives; returns the event bits (1 = character
  // received) or 0.
  virtual unsigned GetEventResult(bool wait);

  virtual bool SetBaudRate(int baud);
  virtual bool SetLineFormat(int parity, int dataBits, int stopBits);
  virtual bool SetHandshake(int flags, int xonLimit, int xoffLimit, unsigned char xonChar,
                            unsigned char xoffChar);
  bool SetQueueSizes(unsigned in, unsigned out);
  bool SetReadTimeouts(unsigned interval, unsigned multiplier, unsigned constant);
  bool SetWriteTimeouts(unsigned multiplier, unsigned constant);
  unsigned WriteTimeoutMs() const { return writeTimeoutMs_; }
  void SetWriteTimeoutMs(unsigned ms) { writeTimeoutMs_ = ms; }
  virtual bool DropDtr();
  virtual bool RestoreDcb();
  virtual bool ClearError(unsigned* errors, CommStat* stat);
  virtual bool GetModemStatus(unsigned* status);
  bool SetLsrMstInsert(unsigned char escapeChar);

  unsigned LastError() const { return lastError_; }
  // A read or write found the device gone (EIO, ENXIO, ENODEV or a hang-up): the link is
  // dead and only closing and opening it again can help.
  bool DeviceGone() const { return gone_; }
  const std::string& LastErrorText() const { return lastErrorText_; }
  const CommStat& Stat() const { return comStat_; }

 protected:
  C_CommPort() = default;  // for simulated devices
  bool Keep(bool ok);
  void NoteGone();
  bool gone_ = false;
  void SetError(unsigned code, std::string text) {
    lastError_ = code;
    lastErrorText_ = std::move(text);
  }

  plat::SerialDevice dev_;
  unsigned lastError_ = 0;
  std::string lastErrorText_;
  CommStat comStat_;
  unsigned eventMask_ = 0;
  bool eventArmed_ = false;
  unsigned writeTimeoutMs_ = 1000;
  bool dtrDropped_ = false;
};

bool IsValidBaudRate(long baud);
bool IsValidParity(int parity);
bool IsValidDataBits(int dataBits);
bool IsValidStopBits(int stopBits);
