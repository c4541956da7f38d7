#pragma once
// The program-wide buffered serial link: a receive ring that readers consume or peek into,
// a trace of every byte taken out, the character time every link time-out is measured in,
// and the small set of reads, waits and writes that the framer, sender, dialer, terminal
// and file transfer use. No lock: one thread at a time.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/Commport.h"

// Makes the device for a path; tests hand in simulated devices or a pseudo-terminal.
using CommPortFactory = std::function<std::unique_ptr<C_CommPort>(const std::string& path)>;

// Modem status bits of C_SerialPort::GetModemStatus.
inline constexpr int kLinkCts = 1;
inline constexpr int kLinkDsr = 2;
inline constexpr int kLinkRing = 4;
inline constexpr int kLinkCarrier = 8;

// Code that uses the link from a thread of its own (a transfer, a dial) registers with the
// port. Before the port closes or is freed, ReleaseLink runs on the closing thread: the user
// stops its thread, joins it and forgets the port. It must not close the port itself.
class C_LinkUser {
 public:
  virtual void ReleaseLink() = 0;

 protected:
  ~C_LinkUser() = default;
};

class C_SerialPort {
 public:
  static constexpr int kRingSize = 16384;

  explicit C_SerialPort(int portIndex, CommPortFactory factory = {});
  ~C_SerialPort();
  C_SerialPort(const C_SerialPort&) = delete;
  C_SerialPort& operator=(const C_SerialPort&) = delete;

  // 1 on success, 0 on failure (LastErrorText says why).
  int Open(long baud, int parity, int dataBits, int stopBits, int useRtsCts, int useDtrDsr);
  void Close();
  bool IsOpen() const { return state_ == 1; }
  // Users are added and removed on the GUI thread; Close and the destructor release them.
  void AddUser(C_LinkUser* user);
  void RemoveUser(C_LinkUser* user);
  bool HasUsers() const { return !users_.empty(); }
  // False when the device refused the settings (for instance 1.5 stop bits).
  bool SetLineParams(long baud, int parity, int dataBits, int stopBits);
  void EnablePollThrottle() { throttle_ = 1; }
  void DisablePollThrottle() { throttle_ = 0; }

  int BytesAvailable();
  // The oldest byte, removed and traced; on an empty ring the byte at the read position
  // (0 before anything arrived), nothing removed.
  unsigned char ReadByte();
  unsigned char PeekByte();
  unsigned char PeekAt(int i);
  void CopyOut(int count, unsigned char* dst);
  // Removes count bytes (at most those held) without tracing them one by one.
  void Discard(int count);
  int WaitForBytes(int n);
  // Sleeps ms; with a wait hook, in short steps with the hook between them, so that the
  // GUI thread's blocking waits (detection, baud poll) keep their windows painted.
  void Pause(std::int64_t ms);
  void SetWaitHook(std::function<void()> hook) { waitHook_ = std::move(hook); }
  void DrainInput(long* count);
  void FlushInput();
  // The trace: a copy of every byte ReadByte takes, kept only while a reader (the terminal)
  // has it on. It holds everything taken between two takes, however much that is.
  void SetTraceEnabled(bool on);
  bool TraceEnabled() const { return traceOn_; }
  int TraceHeld() const { return static_cast<int>(trace_.size()); }
  // Copies the bytes taken since the last call and empties the trace; returns their count
  // (dst must hold TraceHeld() bytes).
  int TakeTrace(unsigned char* dst);
  std::vector<unsigned char> TakeTrace();

  int Write(const void* bytes, int n);
  // As Write, but waits at most timeoutMs for a device that does not take the bytes (a line
  // held by flow control or by a receiver that stopped reading); the count taken.
  int Write(const void* bytes, int n, int timeoutMs);
  int IsTransmitPending();
  // Bytes written and not yet sent by the device (0 when not open).
  long OutputQueued();
  int GetCharTime() const { return charTimeMs_; }
  int GetLongTime() const { return longTimeMs_; }
  long GetBaudRate() const { return baud_; }
  // The rate the device runs at (normally the same as GetBaudRate).
  long GetDeviceBaudRate() const { return deviceBaud_; }
  int GetModemStatus();
  int GetModemStatusRaw();
  // The device went away (read or write error EIO/ENXIO, or a hang-up).
  bool DeviceGone() const { return device_ && device_->DeviceGone(); }
  void PulseDtrLow(int ms);
  int GetPortIndex() const { return portIndex_; }

  const std::string& LastErrorText() const { return lastErrorText_; }
  const std::string& DevicePath() const { return path_; }

  // One device read appended to the ring (every read operation above does this first).
  void Poll();

 private:
  void Append(const unsigned char* p, int n);
  void ReleaseUsers();

  int portIndex_;
  CommPortFactory factory_;
  std::unique_ptr<C_CommPort> device_;
  int state_ = 0;
  std::vector<unsigned char> ring_;
  int readPos_ = 0;
  int writePos_ = 0;
  int held_ = 0;
  std::vector<unsigned char> trace_;
  bool traceOn_ = false;
  std::vector<unsigned char> readBuffer_;
  int charTimeMs_ = 1;
  int longTimeMs_ = 4;
  int useDtrDsr_ = 1;
  int useRtsCts_ = 1;
  int throttle_ = 0;
  std::int64_t lastPollTick_ = -1;
  long baud_ = 0;
  long deviceBaud_ = 0;
  std::string path_;
  std::string lastErrorText_;
  std::function<void()> waitHook_;
  std::int64_t lastHookMs_ = -1;
  std::vector<C_LinkUser*> users_;
};

// A link user made of a function, registered with one port at a time.
class C_LinkUserHook final : public C_LinkUser {
 public:
  explicit C_LinkUserHook(std::function<void()> release) : release_(std::move(release)) {}
  ~C_LinkUserHook() { Detach(); }
  C_LinkUserHook(const C_LinkUserHook&) = delete;
  C_LinkUserHook& operator=(const C_LinkUserHook&) = delete;
  void Attach(C_SerialPort* port) {
    Detach();
    port_ = port;
    if (port_) port_->AddUser(this);
  }
  void Detach() {
    if (port_) port_->RemoveUser(this);
    port_ = nullptr;
  }
  void ReleaseLink() override {
    port_ = nullptr;
    if (release_) release_();
  }

 private:
  std::function<void()> release_;
  C_SerialPort* port_ = nullptr;
};
