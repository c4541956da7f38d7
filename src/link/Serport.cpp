#include "link/Serport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/Clock.h"

C_SerialPort::C_SerialPort(int portIndex, CommPortFactory factory)
    : portIndex_(portIndex), factory_(std::move(factory)) {}

C_SerialPort::~C_SerialPort() { Close(); }

void C_SerialPort::AddUser(C_LinkUser* user) {
  if (user && std::find(users_.begin(), users_.end(), user) == users_.end()) users_.push_back(user);
}

void C_SerialPort::RemoveUser(C_LinkUser* user) { std::erase(users_, user); }

void C_SerialPort::ReleaseUsers() {
  // A user forgets the port as it releases it; the list is taken first so that it may.
  std::vector<C_LinkUser*> users;
  users.swap(users_);
  for (C_LinkUser* u : users) u->ReleaseLink();
}

int C_SerialPort::Open(long baud, int parity, int dataBits, int stopBits, int useRtsCts,
                       int useDtrDsr) {
  Close();
  lastErrorText_.clear();
  ring_.assign(kRingSize, 0);
  trace_.clear();
  readBuffer_.assign(kRingSize, 0);
  readPos_ = writePos_ = held_ = 0;
  path_ = plat::ComPortDevicePath(portIndex_ + 1);
  device_ = factory_ ? factory_(path_) : std::make_unique<C_CommPort>(path_);
  if (!device_ || !device_->IsValid() || !device_->SetQueueSizes(kRingSize, kRingSize)) {
    lastErrorText_ = device_ ? device_->LastErrorText() : "no device";
    device_.reset();
    ring_.clear();
    trace_.clear();
    readBuffer_.clear();
    return 0;
  }
  state_ = 1;
  if (!SetLineParams(baud, parity, dataBits, stopBits)) {
    lastErrorText_ = device_->LastErrorText();
    Close();
    return 0;
  }
  useRtsCts_ = useRtsCts;
  useDtrDsr_ = useDtrDsr;
  if (!(useRtsCts && useDtrDsr)) {
    int flags = (useRtsCts ? kHsRtsCts : 0) | (useDtrDsr ? kHsDtrDsr : 0);
    device_->SetHandshake(flags, 100, 100, 0x11, 0x13);
  }
  FlushInput();
  return 1;
}

void C_SerialPort::Close() {
  ReleaseUsers();
  device_.reset();
  ring_.clear();
  trace_.clear();
  readBuffer_.clear();
  held_ = readPos_ = writePos_ = 0;
  state_ = 0;
}

bool C_SerialPort::SetLineParams(long baud, int parity, int dataBits, int stopBits) {
  charTimeMs_ = baud > 0 ? static_cast<int>(12000.0 / static_cast<double>(baud) + 0.5) : 1;
  if (charTimeMs_ < 1) charTimeMs_ = 1;
  longTimeMs_ = 4 * charTimeMs_;
  if (!IsOpen()) return true;
  baud_ = baud;
  deviceBaud_ = IsValidBaudRate(baud) ? baud : 9600;
  bool ok = device_->SetBaudRate(static_cast<int>(deviceBaud_)) &&
            device_->SetLineFormat(parity, dataBits, stopBits);
  Pause(100);
  FlushInput();
  return ok;
}

void C_SerialPort::Append(const unsigned char* p, int n) {
  for (int i = 0; i < n; ++i) {
    if (held_ + 1 >= kRingSize) return;  // full: the rest is dropped
    ring_[writePos_] = p[i];
    writePos_ = (writePos_ + 1) % kRingSize;
    ++held_;
  }
}

void C_SerialPort::Poll() {
  if (!IsOpen()) return;
  if (throttle_) {
    std::int64_t now = plat::MonoMs();
    if (lastPollTick_ >= 0 && std::llabs(now - lastPollTick_) < 100) return;
    lastPollTick_ = now;
  }
  int room = kRingSize - (held_ + 5);
  if (room <= 0) return;
  unsigned n = device_->Read(readBuffer_.data(), static_cast<unsigned>(room), false);
  Append(readBuffer_.data(), static_cast<int>(n));
}

int C_SerialPort::BytesAvailable() {
  Poll();
  return held_;
}

unsigned char C_SerialPort::ReadByte() {
  Poll();
  if (ring_.empty()) return 0;
  unsigned char b = ring_[readPos_];
  if (held_ == 0) return b;
  readPos_ = (readPos_ + 1) % kRingSize;
  --held_;
  if (traceOn_) trace_.push_back(b);
  return b;
}

unsigned char C_SerialPort::PeekByte() {
  Poll();
  return ring_.empty() ? 0 : ring_[readPos_];
}

unsigned char C_SerialPort::PeekAt(int i) {
  Poll();
  if (ring_.empty() || i < 0) return 0;
  return ring_[(readPos_ + i) % kRingSize];
}

void C_SerialPort::CopyOut(int count, unsigned char* dst) {
  Poll();
  if (ring_.empty()) return;
  for (int i = 0; i < count; ++i) dst[i] = ring_[(readPos_ + i) % kRingSize];
}

void C_SerialPort::Discard(int count) {
  int n = std::min(count, held_);
  if (n <= 0) return;
  readPos_ = (readPos_ + n) % kRingSize;
  held_ -= n;
}

int C_SerialPort::WaitForBytes(int n) {
  if (!IsOpen()) return 1;
  std::int64_t until = plat::MonoMs() + 3LL * n * charTimeMs_;
  while (BytesAvailable() < n && plat::MonoMs() < until) Pause(charTimeMs_);
  return 1;
}

void C_SerialPort::Pause(std::int64_t ms) {
  if (!waitHook_) {
    plat::SleepMs(ms);
    return;
  }
  // Steps of 20 ms; the hook runs at most every 20 ms however short the caller's sleeps.
  constexpr std::int64_t kStepMs = 20;
  for (std::int64_t left = ms;;) {
    const std::int64_t step = std::min(left, kStepMs);
    if (step > 0) plat::SleepMs(step);
    left -= step;
    const std::int64_t now = plat::MonoMs();
    if (lastHookMs_ < 0 || now - lastHookMs_ >= kStepMs) {
      lastHookMs_ = now;
      waitHook_();
    }
    if (left <= 0) return;
  }
}

void C_SerialPort::DrainInput(long* count) {
  long discarded = 0;
  if (IsOpen()) {
    std::int64_t lastArrival = plat::MonoMs();
    for (;;) {
      Poll();
      if (held_ > 0) {
        int n = std::min<long>(held_, 10241 - discarded);
        Discard(n);
        discarded += n;
        if (discarded > 10240) break;
        lastArrival = plat::MonoMs();
        continue;
      }
      if (plat::MonoMs() - lastArrival >= 2LL * charTimeMs_) break;
      Pause(charTimeMs_);
    }
  }
  if (count) *count = discarded;
}

void C_SerialPort::FlushInput() {
  Discard(held_);
  Poll();
  Discard(held_);
}

void C_SerialPort::SetTraceEnabled(bool on) {
  traceOn_ = on;
  if (!on) trace_.clear();
}

int C_SerialPort::TakeTrace(unsigned char* dst) {
  int n = static_cast<int>(trace_.size());
  if (n > 0 && dst) std::copy(trace_.begin(), trace_.end(), dst);
  trace_.clear();
  return n;
}

std::vector<unsigned char> C_SerialPort::TakeTrace() {
  std::vector<unsigned char> out;
  out.swap(trace_);
  return out;
}

int C_SerialPort::Write(const void* bytes, int n) {
  if (!IsOpen() || n <= 0) return 0;
  return static_cast<int>(device_->Write(bytes, static_cast<unsigned>(n)));
}

int C_SerialPort::Write(const void* bytes, int n, int timeoutMs) {
  if (!IsOpen() || n <= 0) return 0;
  const unsigned keep = device_->WriteTimeoutMs();
  device_->SetWriteTimeoutMs(static_cast<unsigned>(timeoutMs > 0 ? timeoutMs : 0));
  const int w = static_cast<int>(device_->Write(bytes, static_cast<unsigned>(n)));
  device_->SetWriteTimeoutMs(keep);
  return w;
}

int C_SerialPort::IsTransmitPending() { return OutputQueued() > 0 ? 1 : 0; }

long C_SerialPort::OutputQueued() {
  if (!IsOpen()) return 0;
  CommStat st;
  unsigned errors = 0;
  if (!device_->ClearError(&errors, &st)) return 0;
  return static_cast<long>(st.outQueue);
}

int C_SerialPort::GetModemStatusRaw() {
  if (!IsOpen()) return 0;
  unsigned s = 0;
  if (!device_->GetModemStatus(&s)) return 0;
  int out = 0;
  if (s & kMsCtsOn) out |= kLinkCts;
  if (s & kMsDsrOn) out |= kLinkDsr;
  if (s & kMsRingOn) out |= kLinkRing;
  if (s & kMsRlsdOn) out |= kLinkCarrier;
  return out;
}

int C_SerialPort::GetModemStatus() {
  int raw = GetModemStatusRaw();
  if (!useRtsCts_) raw &= ~kLinkCts;
  if (!useDtrDsr_) raw &= ~kLinkDsr;
  return raw;
}

void C_SerialPort::PulseDtrLow(int ms) {
  if (!IsOpen()) return;
  device_->DropDtr();
  plat::SleepMs(ms);
  device_->RestoreDcb();
}
