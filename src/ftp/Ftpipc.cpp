#include "ftp/Ftpipc.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstring>

#include "common/Utility.h"
#include "platform/Clock.h"

using namespace ftpipc;

namespace {

std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
void Append32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  std::uint8_t b[4];
  Put32(b, x);
  v.insert(v.end(), b, b + 4);
}

std::size_t ViewStride() {
  const std::size_t g = plat::MapGranularity();
  return (kRingSize + g - 1) / g * g;
}

// Copies n bytes out of / into the data area at pos, wrapping at the capacity.
void CopyOut(const std::uint8_t* view, std::uint32_t pos, std::uint8_t* dst, std::size_t n) {
  const std::uint8_t* area = view + kHeaderSize;
  for (std::size_t i = 0; i < n; ++i) dst[i] = area[(pos + i) % kCapacity];
}
void CopyIn(std::uint8_t* view, std::uint32_t pos, const std::uint8_t* src, std::size_t n) {
  std::uint8_t* area = view + kHeaderSize;
  const std::size_t first = std::min<std::size_t>(n, kCapacity - pos);
  std::memcpy(area + pos, src, first);
  if (first < n) std::memcpy(area, src + first, n - first);
}

std::uint32_t Dist(std::uint32_t from, std::uint32_t to) {
  return (to + kCapacity - from) % kCapacity;
}

class SemGuard {
 public:
  SemGuard(plat::NamedSemaphore& s, int& fails) : s_(s), held_(s.Wait(kLockWaitMs)) {
    if (!held_) ++fails;
  }
  ~SemGuard() {
    if (held_) s_.Post();
  }
  bool Held() const { return held_; }

 private:
  plat::NamedSemaphore& s_;
  bool held_;
};

}  // namespace

bool IpcRingHeader::HasSignature() const { return std::memcmp(signature, kSignature, 20) == 0; }

void IpcRingHeader::Load(const std::uint8_t* p) {
  std::memcpy(signature, p, 20);
  startStamp = Get32(p + 20);
  activity = Get32(p + 24);
  size = Get32(p + 28);
  writeOffset = Get32(p + 32);
  readOffset = Get32(p + 36);
  capacity = Get32(p + 40);
  freeBytes = Get32(p + 44);
}

void IpcRingHeader::Store(std::uint8_t* p) const {
  std::memcpy(p, signature, 20);
  Put32(p + 20, startStamp);
  Put32(p + 24, activity);
  Put32(p + 28, size);
  Put32(p + 32, writeOffset);
  Put32(p + 36, readOffset);
  Put32(p + 40, capacity);
  Put32(p + 44, freeBytes);
}

bool DecodePayload(const std::vector<std::uint8_t>& p, RtRequestPayload& out) {
  out = RtRequestPayload{};
  if (p.size() < kPayloadHeader) return false;
  out.type = static_cast<std::int32_t>(Get32(p.data()));
  out.gpsWeek = static_cast<std::int32_t>(Get32(p.data() + 4));
  std::uint64_t bits = static_cast<std::uint64_t>(Get32(p.data() + 8)) |
                       static_cast<std::uint64_t>(Get32(p.data() + 12)) << 32;
  std::memcpy(&out.gpsSeconds, &bits, 8);
  const std::uint32_t n = Get32(p.data() + 16);
  const std::size_t have = p.size() - kPayloadHeader;
  const std::size_t take = std::min<std::size_t>(n, have);
  out.data.assign(p.begin() + kPayloadHeader, p.begin() + kPayloadHeader + static_cast<long>(take));
  return true;
}

std::vector<std::uint8_t> EncodePayload(std::int32_t type, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> p;
  int week = 0;
  long secs = 0;
  GetGpsTimeNow(0, week, secs);
  Append32(p, static_cast<std::uint32_t>(type));
  Append32(p, static_cast<std::uint32_t>(week));
  double d = static_cast<double>(secs);
  std::uint64_t bits;
  std::memcpy(&bits, &d, 8);
  Append32(p, static_cast<std::uint32_t>(bits));
  Append32(p, static_cast<std::uint32_t>(bits >> 32));
  Append32(p, static_cast<std::uint32_t>(data.size()));
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

std::string FieldText(const std::vector<std::uint8_t>& data, std::size_t offset, std::size_t width) {
  if (offset >= data.size()) return {};
  const std::size_t end = std::min(data.size(), offset + width);
  std::string s;
  // The last byte of the field is always taken as the terminator.
  for (std::size_t i = offset; i < end && i < offset + width - 1; ++i) {
    if (data[i] == 0) break;
    s += static_cast<char>(data[i]);
  }
  return s;
}

void PutField(std::vector<std::uint8_t>& data, std::size_t offset, std::size_t width,
              const std::string& text) {
  if (data.size() < offset + width) data.resize(offset + width, 0);
  const std::size_t n = std::min(text.size(), width - 1);
  std::memcpy(data.data() + offset, text.data(), n);
  std::fill(data.begin() + static_cast<long>(offset + n), data.begin() + static_cast<long>(offset + width), 0);
}

// ---------------------------------------------------------------- C_FTP_IPC

std::uint8_t* C_FTP_IPC::View(int ring) const { return ring == 0 ? master_.view : client_.view; }

std::string C_FTP_IPC::ObjectName(const std::string& base, int k) {
  std::string n = plat::PerUserObjectName(base);
  if (k > 0) n += "." + std::to_string(k);
  return n;
}

int C_FTP_IPC::UsableNameIndex(const std::string& name) {
  // Every copy of this user walks the same names and takes the first one of which no
  // object belongs to somebody else, so the copies still find each other when another
  // user has created one of the names first.
  for (int k = 0; k < kNameTries; ++k) {
    if (plat::SharedMemoryForeign(ObjectName(name, k)) ||
        plat::SemaphoreForeign(ObjectName("SS_" + name, k)) ||
        plat::SemaphoreForeign(ObjectName("CS_" + name, k)))
      continue;
    return k;
  }
  return -1;
}

int C_FTP_IPC::Open(const std::string& name, int role) {
  Close();
  error_.clear();
  if (!plat::IsObjectNameSafe(name)) {
    error_ = "unusable channel name";
    return -8;
  }
  for (int k = UsableNameIndex(name); k >= 0 && k < kNameTries; ++k) {
    bool foreign = false;
    const int rc = OpenAt(name, role, k, foreign);
    if (!foreign) return rc;
    Close();
    foreignSkipped_ = true;
  }
  if (error_.empty()) error_ = "every name of the channel is held by another user";
  return -2;
}

int C_FTP_IPC::OpenAt(const std::string& name, int role, int k, bool& foreign) {
  role_ = role;
  owner_ = connected_ = false;
  lastChangeMs_ = -1;
  seq_ = 0;
  master_.readPos = client_.readPos = -1;
  nameIndex_ = k;
  const std::size_t stride = ViewStride();
  if (!shm_.Open(ObjectName(name, k), 2 * stride, &error_, &foreign)) {
    role_ = kClosed;
    return -2;
  }
  master_.view = shm_.Data();
  client_.view = shm_.Data() + stride;
  master_.semName = ObjectName("SS_" + name, k);
  client_.semName = ObjectName("CS_" + name, k);
  if (role == kMaster) {
    // The lock decides the master; a signature left by a master that died is simply
    // overwritten by the next one.
    if (!shm_.TryLockExclusive()) return -4;
    if (!master_.sem.Create(master_.semName, &error_, &foreign)) {
      Close();
      return -6;
    }
    if (!client_.sem.Create(client_.semName, &error_, &foreign)) {
      Close();
      return -7;
    }
    const std::uint32_t stamp = static_cast<std::uint32_t>(plat::WallNow()) & ~0xFFu;
    for (Ring* r : {&master_, &client_}) {
      r->header = IpcRingHeader{};
      std::memcpy(r->header.signature, kSignature, 20);
      r->header.startStamp = stamp;
      std::memset(r->view, 0, std::min<std::size_t>(stride, kLostCounterAt + 4));
      r->header.Store(r->view);
    }
    owner_ = true;
  } else {
    master_.header = IpcRingHeader{};
    client_.header = IpcRingHeader{};
  }
  return 0;
}

void C_FTP_IPC::Close() {
  if (owner_ && master_.view) {
    const IpcRingHeader zero{};
    std::uint8_t z[kHeaderSize] = {};
    (void)zero;
    std::memcpy(master_.view, z, kHeaderSize);
    std::memcpy(client_.view, z, kHeaderSize);
  }
  master_.sem.Close();
  client_.sem.Close();
  // The last copy to leave the channel removes it; a copy that opens it meanwhile waits
  // and then makes it anew.
  const bool last = shm_.IsOpen() && shm_.LastUser();
  if (owner_ || last) {
    plat::NamedSemaphore::Unlink(master_.semName);
    plat::NamedSemaphore::Unlink(client_.semName);
  }
  if (last) shm_.Unlink();
  shm_.Close();
  master_.view = client_.view = nullptr;
  owner_ = connected_ = false;
  role_ = kClosed;
}

bool C_FTP_IPC::Heartbeat() {
  if (role_ != kMaster || !master_.view) return false;
  SemGuard g(master_.sem, lockFails_);
  if (!g.Held()) return false;
  ++master_.header.activity;
  master_.header.Store(master_.view);
  return true;
}

bool C_FTP_IPC::IsMasterAlive() {
  if (role_ != kClient || !master_.view) return false;
  IpcRingHeader h;
  h.Load(master_.view);
  const std::int64_t now = plat::MonoMs();
  if (!connected_) {
    if (h.HasSignature()) {
      connected_ = true;
      if (lastChangeMs_ < 0 || h.activity != lastCounter_) lastChangeMs_ = now;
      lastCounter_ = h.activity;
      lastCheckMs_ = now;
      startSeen_ = h.startStamp;
    }
    return connected_;
  }
  if (!h.HasSignature() || h.startStamp != startSeen_) return false;
  // A counter that went back belongs to a master that started since.
  if (h.activity < lastCounter_) {
    connected_ = false;
    return false;
  }
  if (now - lastCheckMs_ > 2000) {
    if (h.activity == lastCounter_) {
      connected_ = false;
    } else {
      lastCounter_ = h.activity;
      lastCheckMs_ = now;
      lastChangeMs_ = now;
    }
  }
  return connected_;
}

bool C_FTP_IPC::Connect() {
  if (!IsMasterAlive()) return false;
  if (!master_.sem.IsOpen() && !master_.sem.Open(master_.semName, &error_)) return false;
  if (!client_.sem.IsOpen() && !client_.sem.Open(client_.semName, &error_)) return false;
  return true;
}

bool C_FTP_IPC::WaitForMaster(int seconds) {
  const std::int64_t start = plat::MonoMs();
  for (;;) {
    if (Connect()) return true;
    if (seconds < 0) return false;
    plat::SleepMs(200);
    if (plat::MonoMs() - start > static_cast<std::int64_t>(seconds) * 1000) return false;
  }
}

std::uint32_t C_FTP_IPC::LostCount(const std::uint8_t* clientView) {
  return ViewStride() >= kLostCounterAt + 4 ? Get32(clientView + kLostCounterAt) : 0;
}

void C_FTP_IPC::CountLost(Ring& r) {
  if (ViewStride() < kLostCounterAt + 4) return;
  Put32(r.view + kLostCounterAt, Get32(r.view + kLostCounterAt) + 1);
}

// The oldest frame of the client ring (length len), about to be dropped for room: a request
// that no master took or its client withdrew, whose client is gone (one that lives sends it
// again until it is answered, or gives it up) and of which no later copy is kept.
bool C_FTP_IPC::Unanswerable(const Ring& r, const IpcRingHeader& h, std::uint32_t len) const {
  std::uint8_t hdr[kFrameHeader + 4];
  if (len < kFrameHeader + 4) return false;
  CopyOut(r.view, h.readOffset, hdr, sizeof hdr);
  const std::uint32_t type = Get32(hdr + kFrameHeader);
  if (Get32(hdr + 4) != kData || Get32(hdr + 12) != 0 || (type != kMkdir && type != kUpload)) return false;
  const auto pid = static_cast<pid_t>(Get32(hdr + 8));
  if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) return false;
  const std::uint32_t used = kCapacity - h.freeBytes;
  for (std::uint32_t b = (h.readOffset + len) % kCapacity, walked = len; walked < used;) {
    std::uint8_t n[kFrameHeader];
    CopyOut(r.view, b, n, kFrameHeader);
    const std::uint32_t l = Get32(n);
    if (l < kFrameHeader || l > kFrameMax) break;
    if (Get32(n + 4) == kData && Get32(n + 8) == Get32(hdr + 8) && Get32(n + 16) == Get32(hdr + 16)) return false;
    b = (b + l) % kCapacity;
    walked += l;
  }
  return true;
}

bool C_FTP_IPC::WriteFrame(Ring& r, const std::vector<std::uint8_t>& bytes, bool client) {
  const std::uint32_t len = static_cast<std::uint32_t>(bytes.size());
  if (len < kFrameHeader || len > kFrameMax) return false;
  SemGuard g(r.sem, lockFails_);
  if (!g.Held()) {
    // The master recreates a semaphore that someone died holding.
    if (!client) r.sem.Create(r.semName, &error_);
    return false;
  }
  if (client) {
    r.header.Load(r.view);
    if (!r.header.HasSignature()) return false;
  }
  IpcRingHeader& h = r.header;
  if (h.writeOffset >= kCapacity || h.readOffset >= kCapacity || h.freeBytes > kCapacity) return false;
  while (len > h.freeBytes) {
    std::uint8_t lb[4];
    CopyOut(r.view, h.readOffset, lb, 4);
    const std::uint32_t old = Get32(lb);
    if (old < kFrameHeader || old > kFrameMax) {
      // Damaged ring: start it again empty.
      h.readOffset = h.writeOffset;
      h.freeBytes = kCapacity;
      break;
    }
    if (client && Unanswerable(r, h, old)) CountLost(r);
    h.readOffset = (h.readOffset + old) % kCapacity;
    h.freeBytes += old;
  }
  CopyIn(r.view, h.writeOffset, bytes.data(), len);
  h.writeOffset = (h.writeOffset + len) % kCapacity;
  ++h.activity;
  h.freeBytes -= len;
  h.Store(r.view);
  return true;
}

bool C_FTP_IPC::ReadFrame(Ring& r, IpcFrame& f) {
  SemGuard g(r.sem, lockFails_);
  if (!g.Held()) {
    if (role_ == kMaster) r.sem.Create(r.semName, &error_);
    return false;
  }
  IpcRingHeader h;
  h.Load(r.view);
  if (h.writeOffset >= kCapacity || h.readOffset >= kCapacity || h.freeBytes > kCapacity)
    return false;
  // A damaged frame is stepped over and the next one read, so that one bad frame neither
  // hides the good ones behind it nor is read again.
  for (int tries = 0; tries < 64; ++tries) {
    if (r.readPos < 0) r.readPos = h.readOffset;
    std::uint32_t pos = static_cast<std::uint32_t>(r.readPos);
    if (pos == h.writeOffset) return false;
    // A reader whose frames the writer dropped no longer stands inside the kept region,
    // or stands inside it off a frame's start: it starts again at the oldest frame kept
    // (those are all newer than what it read). A damaged length in the region says
    // nothing about the reader's place, which is then trusted.
    const std::uint32_t used = kCapacity - h.freeBytes;
    bool lapped = Dist(h.readOffset, pos) > used;
    if (!lapped) {
      std::uint32_t b = h.readOffset, walked = 0;
      bool damaged = false;
      while (b != pos && walked < used) {
        std::uint8_t lb[4];
        CopyOut(r.view, b, lb, 4);
        const std::uint32_t l = Get32(lb);
        if (l < kFrameHeader || l > kFrameMax) {
          damaged = true;
          break;
        }
        b = (b + l) % kCapacity;
        walked += l;
      }
      lapped = !damaged && b != pos;
    }
    if (lapped) {
      ++laps_;
      pos = h.readOffset;
      r.readPos = pos;
      if (pos == h.writeOffset) return false;
    }
    std::uint8_t hdr[kFrameHeader];
    CopyOut(r.view, pos, hdr, 4);
    const std::uint32_t len = Get32(hdr);
    if (len < kFrameHeader || len > kFrameMax || len > Dist(pos, h.writeOffset)) {
      // Where the next frame starts is unknown: on at the write offset.
      ++badFrames_;
      r.readPos = h.writeOffset;
      return false;
    }
    std::vector<std::uint8_t> buf(len);
    CopyOut(r.view, pos, buf.data(), len);
    r.readPos = (pos + len) % kCapacity;
    f.length = static_cast<std::int32_t>(len);
    f.kind = static_cast<std::int32_t>(Get32(buf.data() + 4));
    f.pid = static_cast<std::int32_t>(Get32(buf.data() + 8));
    f.replyPid = static_cast<std::int32_t>(Get32(buf.data() + 12));
    f.seq = static_cast<std::int32_t>(Get32(buf.data() + 16));
    f.payload.assign(buf.begin() + kFrameHeader, buf.end());
    f.withdrawn = false;
    if (f.kind == kData && role_ == kMaster && &r == &client_) {
      if (f.replyPid == kWithdrawnMark) {
        f.withdrawn = true;
      } else {
        std::uint8_t mark[4];
        Put32(mark, static_cast<std::uint32_t>(::getpid()));
        CopyIn(r.view, (pos + 12) % kCapacity, mark, 4);
      }
    }
    if (f.kind >= 0 && f.kind <= 2) return true;
    ++badFrames_;
  }
  return false;
}

bool C_FTP_IPC::Send(std::int32_t kind, std::int32_t replyPid, std::int32_t seq,
                     const std::vector<std::uint8_t>& payload) {
  if (role_ == kClosed) return false;
  if (role_ == kClient && !(IsMasterAlive() && Connect())) return false;
  std::vector<std::uint8_t> b;
  Append32(b, static_cast<std::uint32_t>(payload.size() + kFrameHeader));
  Append32(b, static_cast<std::uint32_t>(kind));
  Append32(b, static_cast<std::uint32_t>(::getpid()));
  Append32(b, static_cast<std::uint32_t>(replyPid));
  Append32(b, static_cast<std::uint32_t>(seq));
  b.insert(b.end(), payload.begin(), payload.end());
  return role_ == kMaster ? WriteFrame(master_, b, false) : WriteFrame(client_, b, true);
}

bool C_FTP_IPC::SendData(const std::vector<std::uint8_t>& payload, std::int32_t& seq) {
  if (payload.size() + kFrameHeader > static_cast<std::size_t>(kFrameMax)) return false;
  seq = ++seq_;
  return Send(kData, 0, seq, payload);
}

bool C_FTP_IPC::ResendData(const std::vector<std::uint8_t>& payload, std::int32_t seq) {
  if (payload.size() + kFrameHeader > static_cast<std::size_t>(kFrameMax)) return false;
  return Send(kData, 0, seq, payload);
}

bool C_FTP_IPC::SendRequest(std::int32_t& seq) {
  seq = ++seq_;
  return Send(kRequest, 0, seq, {});
}

bool C_FTP_IPC::SendReply(std::int32_t seq, std::int32_t pid) { return Send(kReply, pid, seq, {}); }

bool C_FTP_IPC::ReceiveAsMaster(IpcFrame& f) {
  if (role_ != kMaster || !client_.view) return false;
  if (!ReadFrame(client_, f)) return false;
  if (f.kind == kRequest) SendReply(f.seq, f.pid);
  return true;
}

bool C_FTP_IPC::ReceiveAsClient(IpcFrame& f) {
  if (role_ != kClient || !IsMasterAlive() || !Connect()) return false;
  return ReadFrame(master_, f);
}

int C_FTP_IPC::MarkUntaken(std::int32_t seq, bool& taken) {
  IpcRingHeader h;
  h.Load(client_.view);
  if (h.writeOffset >= kCapacity || h.readOffset >= kCapacity || h.freeBytes > kCapacity) return 0;
  const std::uint32_t used = kCapacity - h.freeBytes;
  const auto me = static_cast<std::uint32_t>(::getpid());
  int marked = 0;
  taken = false;
  for (std::uint32_t b = h.readOffset, walked = 0; walked < used;) {
    std::uint8_t hdr[kFrameHeader];
    CopyOut(client_.view, b, hdr, kFrameHeader);
    const std::uint32_t len = Get32(hdr);
    if (len < kFrameHeader || len > kFrameMax) break;
    if (Get32(hdr + 4) == kData && Get32(hdr + 8) == me && Get32(hdr + 16) == static_cast<std::uint32_t>(seq)) {
      const auto mark = static_cast<std::int32_t>(Get32(hdr + 12));
      if (mark == 0) {
        std::uint8_t w[4];
        Put32(w, static_cast<std::uint32_t>(kWithdrawnMark));
        CopyIn(client_.view, (b + 12) % kCapacity, w, 4);
        ++marked;
      } else if (mark != kWithdrawnMark) {
        taken = true;
      }
    }
    b = (b + len) % kCapacity;
    walked += len;
  }
  return marked;
}

int C_FTP_IPC::WithdrawUntaken(std::int32_t seq) {
  if (role_ != kClient || !client_.view) return -1;
  // Under the ring's lock when it can be had: the one this copy holds, else the one of
  // that name now (a master makes the lock anew when its holder stands still).
  bool held = client_.sem.Wait(kLockWaitMs);
  if (!held && client_.sem.Open(client_.semName, &error_)) held = client_.sem.Wait(kLockWaitMs);
  bool taken = false;
  if (held) {
    MarkUntaken(seq, taken);
    client_.sem.Post();
    return taken ? 1 : 0;
  }
  ++lockFails_;
  // The lock stays held elsewhere, so no master reads the ring now either: the marks go
  // in without it. A master that was reading all the same marks a frame it takes in
  // place, so a second look after a moment shows whether it had one.
  if (MarkUntaken(seq, taken) == 0 && !taken) return 0;
  plat::SleepMs(50);
  MarkUntaken(seq, taken);
  return taken ? 1 : 0;
}

void C_FTP_IPC::SkipToNewest() {
  if (!master_.view) return;
  SemGuard g(master_.sem, lockFails_);
  if (!g.Held()) return;
  IpcRingHeader h;
  h.Load(master_.view);
  master_.readPos = h.writeOffset < kCapacity ? static_cast<std::int64_t>(h.writeOffset) : -1;
}

// ---------------------------------------------------------------- C_FTPReqQueue

void C_FTPReqQueue::Insert(FtpRequestRec r) {
  // Requests for one site stay together, in order of arrival.
  auto last = list_.end();
  for (auto it = list_.begin(); it != list_.end(); ++it)
    if (it->site == r.site) last = it;
  if (last == list_.end())
    list_.push_back(std::move(r));
  else
    list_.insert(last + 1, std::move(r));
}

bool C_FTPReqQueue::AddMkdir(const std::string& site, const std::string& path, std::int32_t pid,
                             std::int32_t seq) {
  FtpRequestRec r;
  r.kind = 3;
  r.site = site.substr(0, 64);
  r.path = path.substr(0, 259);
  r.clientPid = pid;
  r.clientSeq = seq;
  Insert(std::move(r));
  return true;
}

bool C_FTPReqQueue::AddUpload(const std::string& site, const std::string& file,
                              const std::string& path, std::int32_t pid, std::int32_t seq) {
  FtpRequestRec r;
  r.kind = 2;
  r.site = site.substr(0, 64);
  r.file = file.substr(0, 259);
  r.path = path.substr(0, 259);
  r.clientPid = pid;
  r.clientSeq = seq;
  Insert(std::move(r));
  return true;
}

int C_FTPReqQueue::Pop(FtpRequestRec& out) {
  if (list_.empty()) return 1;
  out = list_.front();
  list_.erase(list_.begin());
  return out.kind;
}

bool C_FTPReqQueue::Remove(std::int32_t pid, std::int32_t seq) {
  for (auto it = list_.begin(); it != list_.end(); ++it)
    if (it->clientPid == pid && it->clientSeq == seq) {
      list_.erase(it);
      return true;
    }
  return false;
}

bool C_FTPReqQueue::PeekSite(std::string& site) const {
  if (list_.empty()) return false;
  site = list_.front().site;
  return true;
}

// ---------------------------------------------------------------- master and client

int C_FtpMasterLink::RtServerOpen(const std::string& name) {
  const int rc = ipc_.Open(name, C_FTP_IPC::kMaster);
  if (rc == 0) {
    opened_ = true;
    return 0;
  }
  ipc_.Close();
  return rc == -4 ? -2 : -1;
}

int C_FtpMasterLink::RtServerReceive(std::vector<std::uint8_t>& data, std::int32_t& pid,
                                     std::int32_t& seq, std::vector<std::uint8_t>* payload, bool* withdrawn) {
  data.clear();
  if (withdrawn) *withdrawn = false;
  if (payload) payload->clear();
  if (!opened_) return -1;
  IpcFrame f;
  if (!ipc_.ReceiveAsMaster(f)) return -1;
  if (f.kind != kData) return 0;  // nothing to queue; the caller reads on
  pid = f.pid;
  seq = f.seq;
  if (withdrawn) *withdrawn = f.withdrawn;
  ipc_.SendReply(f.seq, f.pid);
  RtRequestPayload p;
  if (!DecodePayload(f.payload, p)) return 0;
  data = p.data;
  if (payload) *payload = f.payload;
  return p.type;
}

void C_FtpMasterLink::RtServerNotifyClosing() {
  if (!opened_) return;
  std::int32_t seq;
  ipc_.SendData(EncodePayload(kMasterClosing, {}), seq);
}

bool C_FtpMasterLink::RtServerSendStarted(std::int32_t pid, std::int32_t seq) {
  if (!opened_ || pid == 0) return false;
  std::vector<std::uint8_t> d;
  Append32(d, static_cast<std::uint32_t>(pid));
  Append32(d, static_cast<std::uint32_t>(seq));
  std::int32_t s;
  return ipc_.SendData(EncodePayload(kStarted, d), s);
}

bool C_FtpMasterLink::RtServerSendCode(std::int32_t pid, std::int32_t seq, int code) {
  if (!opened_ || pid == 0) return false;
  std::vector<std::uint8_t> d;
  Append32(d, static_cast<std::uint32_t>(pid));
  Append32(d, static_cast<std::uint32_t>(seq));
  Append32(d, static_cast<std::uint32_t>(code));
  std::int32_t s;
  return ipc_.SendData(EncodePayload(kResult, d), s);
}

void C_FtpMasterLink::RtServerClose() {
  if (opened_) {
    std::int32_t seq;
    ipc_.SendRequest(seq);
  }
  ipc_.Close();
  opened_ = false;
}

int C_FtpClientLink::RtClientOpen(const std::string& name, int waitSeconds) {
  opened_ = connected_ = false;
  if (ipc_.Open(name, C_FTP_IPC::kClient) != 0) {
    ipc_.Close();
    return -2;
  }
  opened_ = true;
  if (!ipc_.WaitForMaster(waitSeconds)) return -3;
  connected_ = true;
  ipc_.SkipToNewest();
  return 0;
}

bool C_FtpClientLink::RtClientPoll() {
  if (!opened_) return false;
  const bool alive = ipc_.IsMasterAlive() && ipc_.WaitForMaster(-1);
  if (alive && !connected_) {
    connected_ = true;
    ipc_.SkipToNewest();
  }
  return alive;
}

std::int32_t C_FtpClientLink::RtClientSendMkdir(const std::string& site, const std::string& path) {
  if (!connected_) return 0;
  std::vector<std::uint8_t> d(kMkdirData, 0);
  PutField(d, 0, kSiteField, site);
  PutField(d, kSiteField, kPathField, path);
  lastPayload_ = EncodePayload(kMkdir, d);
  std::int32_t seq = 0;
  return ipc_.SendData(lastPayload_, seq) ? seq : 0;
}

std::int32_t C_FtpClientLink::RtClientSendUpload(const std::string& site, const std::string& path,
                                                 const std::string& file) {
  if (!connected_) return 0;
  std::vector<std::uint8_t> d(kUploadData, 0);
  PutField(d, 0, kSiteField, site);
  PutField(d, kSiteField, kPathField, path);
  PutField(d, kSiteField + kPathField, kPathField, file);
  lastPayload_ = EncodePayload(kUpload, d);
  std::int32_t seq = 0;
  return ipc_.SendData(lastPayload_, seq) ? seq : 0;
}

bool C_FtpClientLink::RtClientResend(std::int32_t seq) {
  return connected_ && !lastPayload_.empty() && ipc_.ResendData(lastPayload_, seq);
}

bool C_FtpClientLink::RtClientWithdraw(std::int32_t seq) {
  if (!connected_) return false;
  std::vector<std::uint8_t> d;
  Append32(d, static_cast<std::uint32_t>(seq));
  std::int32_t s = 0;
  return ipc_.SendData(EncodePayload(kWithdraw, d), s);
}

void C_FtpClientLink::RtClientReadAnswers(std::int32_t seq, Answer& a) {
  const std::int32_t me = static_cast<std::int32_t>(::getpid());
  IpcFrame f;
  for (int i = 0; i < 200 && ipc_.ReceiveAsClient(f); ++i) {
    if (f.kind == kRequest) {
      ipc_.SendReply(f.seq, f.pid);
      continue;
    }
    if (f.kind == kReply && f.replyPid == me && f.seq == seq) a.acked = true;
    if (f.kind != kData) continue;
    RtRequestPayload p;
    if (!DecodePayload(f.payload, p)) continue;
    if (p.type == kStarted && p.data.size() >= 8) {
      if (static_cast<std::int32_t>(Get32(p.data.data())) == me && static_cast<std::int32_t>(Get32(p.data.data() + 4)) == seq)
        a.acked = a.started = true;
      continue;
    }
    if (p.type != kResult || p.data.size() < kResultData) continue;
    const auto pid = static_cast<std::int32_t>(Get32(p.data.data()));
    const auto s = static_cast<std::int32_t>(Get32(p.data.data() + 4));
    if (pid == me && s == seq) {
      a.acked = a.done = true;
      a.code = static_cast<int>(Get32(p.data.data() + 8));
      a.ok = a.code == kResultDone;
    }
  }
}

void C_FtpClientLink::RtClientClose() {
  if (opened_ && connected_ && ipc_.IsMasterAlive()) {
    std::int32_t seq;
    ipc_.SendRequest(seq);
  }
  ipc_.Close();
  opened_ = connected_ = false;
}
