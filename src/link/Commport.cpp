#include "link/Commport.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/Clock.h"

C_CommPort::C_CommPort(const std::string& path) {
  if (!dev_.Open(path)) {
    SetError(static_cast<unsigned>(dev_.LastError()), dev_.LastErrorText());
    return;
  }
  bool ok = SetBaudRate(19200) && SetLineFormat(0, 8, 0) && SetHandshake(3, 100, 100, 0x11, 0x13);
  SetQueueSizes(4096, 4096);
  SetReadTimeouts(0xFFFFFFFFu, 0, 0);
  SetWriteTimeouts(0, 1000);
  SetLsrMstInsert(0);
  eventMask_ = 1;
  dev_.Purge();
  if (!ok) SetError(static_cast<unsigned>(dev_.LastError()), dev_.LastErrorText());
}

C_CommPort::~C_CommPort() {
  if (!dev_.IsOpen()) return;
  // What was written last still goes out (a modem's hang-up string as the program ends). On a
  // pseudo-terminal a flush takes the bytes the peer has not yet read from its side; on a port
  // it drops those not yet sent, so they get the time they take at the line's speed (a port
  // held by its flow control would otherwise keep the close waiting).
  if (dev_.IsPseudoTerminal()) {
    dev_.Close();
    return;
  }
  const int baud = dev_.Baud() > 0 ? dev_.Baud() : 9600;
  const long queued = dev_.OutputQueued();
  const std::int64_t until = plat::MonoMs() + std::min<std::int64_t>(2000, 50 + queued * 11000 / baud);
  while (dev_.OutputQueued() > 0 && plat::MonoMs() < until) plat::SleepMs(5);
  dev_.Purge();
  dev_.Close();
}

void C_CommPort::NoteGone() {
  const int e = dev_.LastError();
  if (e == EIO || e == ENXIO || e == ENODEV) gone_ = true;
}

bool C_CommPort::Keep(bool ok) {
  if (ok)
    SetError(0, {});
  else if (dev_.LastError())
    SetError(static_cast<unsigned>(dev_.LastError()), dev_.LastErrorText());
  else
    SetError(EBADF, "device not open");
  return ok;
}

unsigned C_CommPort::Read(void* buffer, unsigned maxBytes, bool waitAll) {
  if (!IsValid()) return 0;
  comStat_.inQueue = static_cast<unsigned>(dev_.InputQueued());
  comStat_.outQueue = static_cast<unsigned>(dev_.OutputQueued());
  unsigned want = maxBytes;
  if (!waitAll && comStat_.inQueue < want) want = comStat_.inQueue;
  if (want == 0) {
    if (dev_.HungUp()) gone_ = true;
    return 0;
  }
  long n = dev_.Read(buffer, want);
  if (n < 0) {
    Keep(false);
    NoteGone();
    return 0;
  }
  return static_cast<unsigned>(n);
}

unsigned C_CommPort::Write(const void* buffer, unsigned count) {
  if (!IsValid() || count == 0) return 0;
  long n = dev_.Write(buffer, count, static_cast<int>(writeTimeoutMs_));
  if (n < 0) {
    Keep(false);
    NoteGone();
    return 0;
  }
  return static_cast<unsigned>(n);
}

bool C_CommPort::WaitEvent() {
  if (!IsValid()) return false;
  eventArmed_ = true;
  return true;
}

unsigned C_CommPort::GetEventResult(bool wait) {
  if (!IsValid() || !eventArmed_) return 0;
  if (dev_.WaitReadable(wait ? -1 : 0)) return eventMask_;
  return 0;
}

bool C_CommPort::SetBaudRate(int baud) { return Keep(IsValid() && dev_.SetBaud(baud)); }

bool C_CommPort::SetLineFormat(int parity, int dataBits, int stopBits) {
  return Keep(IsValid() && dev_.SetLineFormat(parity, dataBits, stopBits));
}

bool C_CommPort::SetHandshake(int flags, int, int, unsigned char xonChar, unsigned char xoffChar) {
  return Keep(IsValid() && dev_.SetFlowControl((flags & kHsRtsCts) != 0, (flags & kHsDtrDsr) != 0,
                                               (flags & kHsXonXoff) != 0, xonChar, xoffChar));
}

// The kernel sizes its own queues; the call only checks that the device exists.
bool C_CommPort::SetQueueSizes(unsigned, unsigned) { return Keep(IsValid()); }

// Reads never block on this platform; the values are accepted as given.
bool C_CommPort::SetReadTimeouts(unsigned, unsigned, unsigned) { return Keep(IsValid()); }

bool C_CommPort::SetWriteTimeouts(unsigned, unsigned constant) {
  if (!IsValid()) return Keep(false);
  writeTimeoutMs_ = constant;
  return Keep(true);
}

bool C_CommPort::DropDtr() {
  if (!IsValid()) return Keep(false);
  dtrDropped_ = true;
  return Keep(dev_.SetDtr(false));
}

bool C_CommPort::RestoreDcb() {
  if (!IsValid()) return Keep(false);
  dtrDropped_ = false;
  return Keep(dev_.SetDtr(true));
}

bool C_CommPort::ClearError(unsigned* errors, CommStat* stat) {
  if (!IsValid()) return Keep(false);
  comStat_.inQueue = static_cast<unsigned>(dev_.InputQueued());
  comStat_.outQueue = static_cast<unsigned>(dev_.OutputQueued());
  if (errors) *errors = 0;
  if (stat) *stat = comStat_;
  return Keep(true);
}

bool C_CommPort::GetModemStatus(unsigned* status) {
  if (!IsValid()) return Keep(false);
  int lines = dev_.ModemLines();
  unsigned s = 0;
  if (lines & plat::kLineCts) s |= kMsCtsOn;
  if (lines & plat::kLineDsr) s |= kMsDsrOn;
  if (lines & plat::kLineRing) s |= kMsRingOn;
  if (lines & plat::kLineCarrier) s |= kMsRlsdOn;
  if (status) *status = s;
  return Keep(true);
}

// Line- and modem-status insertion has no termios counterpart; only "off" is possible.
bool C_CommPort::SetLsrMstInsert(unsigned char escapeChar) {
  if (!IsValid()) return Keep(false);
  if (escapeChar != 0) {
    SetError(EINVAL, "line status insertion is not supported");
    return false;
  }
  return Keep(true);
}

bool IsValidBaudRate(long baud) {
  switch (baud) {
    case 300: case 600: case 1200: case 2400: case 4800: case 9600:
    case 19200: case 38400: case 57600: case 115200:
      return true;
    default:
      return false;
  }
}
bool IsValidParity(int parity) { return parity >= 0 && parity <= 3; }
bool IsValidDataBits(int dataBits) { return dataBits == 7 || dataBits == 8; }
bool IsValidStopBits(int stopBits) { return stopBits >= 0 && stopBits <= 2; }
