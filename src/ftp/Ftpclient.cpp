#include "ftp/Ftpclient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <linux/tcp.h>  // tcp_info with the peer's window (newer than glibc's copy)
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

namespace {

struct CurlInit {
  CurlInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CurlInit() { curl_global_cleanup(); }
};

void EnsureCurl() { static CurlInit init; }

std::string Escape(CURL* c, const std::string& s) {
  char* e = curl_easy_escape(c, s.c_str(), static_cast<int>(s.size()));
  std::string out = e ? e : "";
  curl_free(e);
  return out;
}

// The path in a 257 reply: between the first quote and its closing quote ("" for "),
// or, from a server that sends it bare ("257 /home/u"), the word after the code. False
// when the reply names no absolute path.
bool ParsePwdReply(const std::string& line, std::string& path) {
  if (line.rfind("257", 0) != 0) return false;
  auto q = line.find('"');
  if (q != std::string::npos) {
    std::string p;
    for (std::size_t i = q + 1; i < line.size(); ++i) {
      if (line[i] == '"') {
        if (i + 1 < line.size() && line[i + 1] == '"') {
          p += '"';
          ++i;
          continue;
        }
        if (p.empty()) return false;
        path = p;
        return true;
      }
      p += line[i];
    }
    return false;
  }
  std::size_t b = 3;
  while (b < line.size() && (line[b] == ' ' || line[b] == '-')) ++b;
  std::size_t e = line.find(' ', b);
  if (e == std::string::npos) e = line.size();
  if (e == b || (line[b] != '/' && line[b] != '\\')) return false;
  path = line.substr(b, e - b);
  return true;
}

// The reply to SIZE: 213 and the size, or 550 when the server holds no file of the name.
bool ParseSizeReply(const std::string& line, std::int64_t& size) {
  if (line.rfind("550", 0) == 0) {
    size = C_FtpClient::kNoFile;
    return true;
  }
  if (line.rfind("213 ", 0) != 0) return false;
  char* end = nullptr;
  const long long v = std::strtoll(line.c_str() + 4, &end, 10);
  if (end == line.c_str() + 4 || v < 0) return false;
  size = v;
  return true;
}

// An absolute server path with "." and ".." taken out (".." at the root stays there, as
// servers answer it).
std::string NormalPath(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    const std::string c = path.substr(i, j - i);
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!c.empty() && c != ".") {
      parts.push_back(c);
    }
    i = j + 1;
  }
  std::string out = "/";
  for (std::size_t k = 0; k < parts.size(); ++k) out += (k ? "/" : "") + parts[k];
  return out;
}

}  // namespace

// What one libcurl transfer needs besides the handle.
struct C_FtpClient::Op {
  std::string file;               // the remote file of a transfer, empty otherwise
  std::string dir;                // the directory to work in when not the current one
  std::vector<std::string> cmds;  // commands run in the directory (no transfer)
  std::vector<std::string> pre;   // commands right before the transfer command
  std::vector<std::string> post;  // commands after the transfer
  bool noBody = true;
  bool upload = false;
  bool list = false;
  FtpWorkMode mode = FtpWorkMode::Read;
  int fd = -1;                 // upload source or download target
  std::int64_t size = -1;      // upload size when known
  std::string sink;            // listing text
  bool ascii = false;
  bool pendingCr = false;      // ASCII download: a CR at the end of the last block
  bool began = false;
  std::chrono::steady_clock::time_point lastWork{};
  int dataFd = -1;
  // Upload, each attempt anew: what the server acknowledged is the only measure of its
  // progress; the kernel takes a whole file at once on a machine whose socket buffers
  // grow large.
  struct Upload {
    bool lastWasCr = false;  // ASCII: the last byte read was a CR, not yet passed on
    std::vector<char> pend;  // wire bytes read from the file, not yet handed on
    std::size_t pendPos = 0;
    bool eof = false;
    // The last bytes are held back from libcurl (whose wait for the final reply starts when
    // it has handed everything to the kernel) and sent here: one byte now and then while
    // the server still reads what its buffer holds, since each acknowledgement carries the
    // window it offers, then the rest and the end of the data once it has read nearly all.
    bool tail = false, finSent = false, drained = false, stalled = false;
    // The server ended the data connection while bytes of the file were still to go, or
    // left bytes we sent unacknowledged when it was closed: no reply makes that a success.
    bool cut = false;
    // The server reset the data connection: its program closed it with bytes of ours unread,
    // though its kernel may have acknowledged them all.
    bool reset = false;
    std::int64_t unacked = 0;
    std::uint64_t handed = 0;  // wire bytes given to libcurl
    std::uint64_t acked = 0, edge = 0, tailStart = 0;  // tailStart: what libcurl sent in all
    std::uint32_t wnd = 0, widest = 0;
    bool seen = false;
    std::chrono::steady_clock::time_point lastMove{}, lastDribble{}, lastTailLook{};
    std::uint32_t plateauWnd = 0;
    std::chrono::steady_clock::time_point plateauSince{};
    // The server's rate from its acknowledgements, from a second after the first one on (the
    // first second is its kernel filling its buffer at the line's speed), and the most it
    // took at once since then; widestJump also counts that first second.
    std::uint64_t widestJump = 0, widestBurst = 0, ackedAtRateStart = 0;
    double ackRate = 0;
    double longestGap = 0;  // seconds between two acknowledgements while bytes of ours waited
    bool queuedBefore = false;
    std::chrono::steady_clock::time_point firstAck{}, rateStart{}, dataAt{};
    // When the data connection was opened, and by when what the server acknowledged had
    // reached it (from the socket, not from our looks, which a busy machine makes seldom).
    std::chrono::steady_clock::time_point openedAt{}, ackAt{};
    // The least the server's program can have read a second on average since the data
    // connection opened: what it acknowledged beyond all its kernel can hold for it.
    double provenRate = 0;
    // The server's window is not scaled and has reached its 64 kB limit: its kernel may hold
    // far more than twice that, so neither the room nor the rate above follow from it.
    bool capped = false;
    // From the end of libcurl's sending: the widest window since, what it opened by while
    // only single bytes went (what the server was seen to read of what it held: a window
    // also grows as a burst of data arrives), its widest step, and the rate of it.
    bool tailSeen = false;
    std::uint32_t widestInTail = 0, widestStep = 0;
    std::uint64_t shownRead = 0;
    std::chrono::steady_clock::time_point tailAt{};
    double tailRate = 0;
  } up;
  C_FtpClient* self = nullptr;
};

struct CurlCallbacks {
  static size_t Header(char* data, size_t size, size_t n, void* user) {
    auto* self = static_cast<C_FtpClient*>(user);
    std::string line(data, size * n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) {
      // A preliminary reply (150, 125, 110; 120 is only "try later") to the transfer
      // command: the server took the transfer on.
      if (line[0] == '1' && line.rfind("120", 0) != 0 && !self->preliminary_) {
        self->preliminary_ = true;
        self->repliesBeforeTransfer_ = self->replies_.size();
        if (self->putting_ && self->OnStorAccepted) {
          std::int64_t before = C_FtpClient::kSizeUnknown;
          if (!self->AsciiMode)
            for (std::size_t i = self->replies_.size(); i-- > 0;)
              if (ParseSizeReply(self->replies_[i], before)) break;
          self->OnStorAccepted(before);
        }
      }
      self->replies_.push_back(line);
      self->lastReply_ = line;
    }
    return size * n;
  }

  static size_t Write(char* data, size_t size, size_t n, void* user) {
    auto* op = static_cast<C_FtpClient::Op*>(user);
    const size_t len = size * n;
    if (op->list) {
      op->sink.append(data, len);
      return len;
    }
    std::string_view in(data, len);
    std::string conv;
    if (op->ascii) {
      // Network text to host text: CR LF becomes LF; a lone CR stays.
      conv.reserve(len + 1);
      std::size_t i = 0;
      if (op->pendingCr) {
        op->pendingCr = false;
        if (!in.empty() && in[0] == '\n') {
          conv += '\n';
          i = 1;
        } else {
          conv += '\r';
        }
      }
      for (; i < in.size(); ++i) {
        if (in[i] == '\r') {
          if (i + 1 == in.size()) {
            op->pendingCr = true;
            break;
          }
          if (in[i + 1] == '\n') {
            conv += '\n';
            ++i;
            continue;
          }
        }
        conv += in[i];
      }
      in = conv;
    }
    while (!in.empty()) {
      ssize_t w = ::write(op->fd, in.data(), in.size());
      if (w < 0) {
        if (errno == EINTR) continue;
        return 0;  // libcurl reports a write error
      }
      in.remove_prefix(static_cast<size_t>(w));
    }
    op->self->transferred_ += static_cast<std::int64_t>(len);
    return len;
  }

  static constexpr std::size_t kHold = 4096;  // bytes held back at the end
  static constexpr std::size_t kBlock = 256 * 1024;
  static constexpr double kLookSecs = 1.0;

  // Reads the file on (converted to network text in ASCII mode) until kHold + want wire
  // bytes wait or the file has ended. False on a read error.
  static bool Fill(C_FtpClient::Op& op, std::size_t want) {
    if (op.up.pendPos > 0 && op.up.pendPos * 2 >= op.up.pend.size()) {
      op.up.pend.erase(op.up.pend.begin(), op.up.pend.begin() + static_cast<std::ptrdiff_t>(op.up.pendPos));
      op.up.pendPos = 0;
    }
    std::vector<char> raw;
    while (!op.up.eof && op.up.pend.size() - op.up.pendPos < kHold + want) {
      std::size_t block = kBlock;
      // No more than the size the file had at the start, which the server must then hold.
      if (!op.ascii && op.size >= 0) {
        const std::int64_t left = op.size - op.self->transferred_;
        if (left <= 0) {
          op.up.eof = true;
          break;
        }
        block = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(block)));
      }
      raw.resize(block);
      ssize_t r;
      do r = ::read(op.fd, raw.data(), raw.size());
      while (r < 0 && errno == EINTR);
      if (r < 0) return false;
      if (r == 0) {
        op.up.eof = true;
        break;
      }
      op.self->transferred_ += r;
      if (!op.ascii) {
        op.up.pend.insert(op.up.pend.end(), raw.begin(), raw.begin() + r);
        continue;
      }
      // Host text to network text: a bare LF goes out as CR LF, a CR LF already in the
      // file as it stands. libcurl itself puts a CR before every LF of a text upload, so
      // what goes to it is the file with its CR LF turned to LF; the held-back end, sent
      // from here, gets the CR back (Tail).
      for (ssize_t i = 0; i < r; ++i) {
        const char c = raw[static_cast<std::size_t>(i)];
        if (op.up.lastWasCr && c != '\n') op.up.pend.push_back('\r');
        op.up.lastWasCr = c == '\r';
        if (c != '\r') op.up.pend.push_back(c);
      }
    }
    if (op.up.eof && op.up.lastWasCr) {
      op.up.pend.push_back('\r');
      op.up.lastWasCr = false;
    }
    return true;
  }

  static size_t Read(char* buf, size_t size, size_t n, void* user) {
    auto* op = static_cast<C_FtpClient::Op*>(user);
    const size_t room = size * n;
    if (op->up.drained) {
      // The server ended the transfer before the end of the file went: libcurl reads its
      // reply, which cannot make the upload whole.
      if (op->up.pendPos < op->up.pend.size() || !op->up.eof) op->up.cut = true;
      return 0;
    }
    if (op->up.tail) return CURL_READFUNC_PAUSE;
    if (!Fill(*op, room)) return CURL_READFUNC_ABORT;
    const std::size_t avail = op->up.pend.size() - op->up.pendPos;
    // Without a data socket of ours to watch, libcurl sends the end itself.
    const bool watched = op->self->sockets_.size() >= 2;
    if (avail <= kHold && op->up.eof && watched) {
      // libcurl has sent all it had: the rest goes from here (Tail).
      op->dataFd = op->self->sockets_.back();  // opened after the control connection
      if (op->ascii) {
        // What libcurl would have made of it: a CR before every LF.
        std::vector<char> wire;
        for (std::size_t i = op->up.pendPos; i < op->up.pend.size(); ++i) {
          if (op->up.pend[i] == '\n') wire.push_back('\r');
          wire.push_back(op->up.pend[i]);
        }
        op->up.pend = std::move(wire);
        op->up.pendPos = 0;
      }
      op->up.tail = true;
      op->up.tailStart = op->up.handed;
      op->up.lastTailLook = {};
      if (KeptUp(*op)) {
        // The server has read nearly all it took: the rest goes at once, without a pause
        // (libcurl looks at a paused transfer only every few hundred milliseconds).
        if (!SendHeld(*op, op->up.pend.size())) return CURL_READFUNC_ABORT;
        if (op->up.pendPos == op->up.pend.size()) {
          ::shutdown(op->dataFd, SHUT_WR);
          op->up.drained = true;
          return 0;
        }
      }
      return CURL_READFUNC_PAUSE;
    }
    const std::size_t k = std::min(room, avail - (watched ? std::min(avail, kHold) : 0));
    std::memcpy(buf, op->up.pend.data() + op->up.pendPos, k);
    op->up.pendPos += k;
    op->up.handed += k;  // on the wire: and the CR libcurl adds before each LF of a text upload
    if (op->ascii) op->up.handed += static_cast<std::uint64_t>(std::count(buf, buf + k, '\n'));
    return k;
  }

  // The least a server that reads at all is taken to read, bytes a second: where its
  // window cannot show what it reads, the wait for it is bounded by this.
  static constexpr double kFloorRate = 1000;

  // The rate at which what the server may hold is allowed to take: half what it was seen
  // to read (a rate varies), never less than half the floor.
  static double SlowRate(const C_FtpClient::Op& op) {
    return 0.5 * std::max({kFloorRate, op.up.ackRate, op.up.tailRate, op.up.provenRate});
  }

  // All the server's kernel can hold for it: twice the widest window it offered or the
  // most it took at once (a receive buffer offers about half its room as window).
  static double Room(const C_FtpClient::Op& op) {
    if (op.up.capped) return std::numeric_limits<double>::infinity();
    return 2.0 * static_cast<double>(std::max<std::uint64_t>(op.up.widest, op.up.widestJump));
  }

  // What the server's side may hold that it has not been seen to read: all it acknowledged,
  // but no more than its room, less what its window opened by since libcurl's sending ended.
  static double MayHold(const C_FtpClient::Op& op, std::uint64_t acked) {
    const double held = std::min(static_cast<double>(acked), Room(op));
    return std::max(0.0, held - static_cast<double>(op.up.shownRead));
  }

  // Waits up to 100 ms for the server to acknowledge all we sent; true when it then holds
  // no more than a few segments unread, as far as its window shows, and what it may hold
  // beyond that with the held-back bytes takes it a fraction of the time-out.
  static bool KeptUp(const C_FtpClient::Op& op) {
    const double T = (op.self->TimeoutMs > 0 ? op.self->TimeoutMs : 45000) / 1000.0;
    for (int i = 0; i < 50; ++i) {
      int queued = 0;
      tcp_info ti {};
      socklen_t len = sizeof ti;
      if (::ioctl(op.dataFd, SIOCOUTQ, &queued) != 0 ||
          ::getsockopt(op.dataFd, IPPROTO_TCP, TCP_INFO, &ti, &len) != 0 ||
          len < offsetof(tcp_info, tcpi_snd_wnd) + sizeof ti.tcpi_snd_wnd)
        return false;
      if (queued == 0)
        return std::max(op.up.widest, ti.tcpi_snd_wnd) - ti.tcpi_snd_wnd <= 4 * ti.tcpi_snd_mss &&
               MayHold(op, ti.tcpi_bytes_acked + (op.up.pend.size() - op.up.pendPos)) <=
                   SlowRate(op) * T / 4;
      ::poll(nullptr, 0, 2);
    }
    return false;
  }

  // The server closed the data connection, having read it all, or reset it, or its reply
  // is there; waits up to ms for it. The end of the server's own sending says nothing
  // before the end of ours: a server may shut that side as soon as the transfer starts.
  static bool ServerDone(const C_FtpClient::Op& op, int ms) {
    pollfd p[2] = {{op.dataFd, POLLIN | POLLRDHUP, 0}, {op.self->sockets_.front(), POLLIN, 0}};
    if (::poll(p, 2, ms) <= 0) return false;
    char c;
    const bool fin = (p[0].revents & POLLRDHUP) ||
                     ((p[0].revents & POLLIN) && ::recv(op.dataFd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0);
    return (p[0].revents & (POLLHUP | POLLERR)) || p[1].revents != 0 || (fin && op.up.finSent);
  }

  // What the peer has not acknowledged of all we wrote on fd (the end of the data
  // included), waiting up to ms for it: a server that took the whole file acknowledges it
  // at once, a reset never will. -1 when the socket cannot tell.
  static constexpr std::uint8_t kTcpClose = 7;  // the kernel's TCP_CLOSE (linux/tcp.h lacks the states)
  static std::int64_t Unacked(int fd, int ms, int controlFd, const C_FtpClient& self) {
    for (int waited = 0;; waited += 5) {
      int queued = 0;
      if (::ioctl(fd, SIOCOUTQ, &queued) != 0) return -1;
      if (queued <= 0) return 0;
      tcp_info ti {};
      socklen_t len = sizeof ti;
      if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &ti, &len) == 0 && ti.tcpi_state == kTcpClose) return queued;
      // A reply already there: only an acknowledgement held back a moment is still due.
      pollfd p{controlFd, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0 && ms > waited + 1000) ms = waited + 1000;
      if (waited >= ms || self.abort_ || self.cancelAll_) return queued;
      ::poll(nullptr, 0, 5);
    }
  }

  // True when the peer reset fd (the pending error is taken: the caller keeps the answer).
  static bool WasReset(int fd) {
    int err = 0;
    socklen_t len = sizeof err;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && (err == ECONNRESET || err == EPIPE);
  }

  // After all we sent was acknowledged: waits up to ms for the data connection to end on
  // both sides, which a server that read it all ends with its FIN and one that closed it
  // with bytes unread ends with a reset; once its reply is there, only a moment more. A FIN
  // of its own alone says nothing: a server may shut its sending side at the start.
  static bool ResetAtEnd(int fd, int ms, int controlFd, const C_FtpClient& self) {
    for (int waited = 0;; waited += 5) {
      if (WasReset(fd)) return true;
      tcp_info ti {};
      socklen_t len = sizeof ti;
      if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &ti, &len) != 0 || ti.tcpi_state == kTcpClose) return false;
      pollfd p{controlFd, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0 && ms > waited + 1000) ms = waited + 1000;
      if (waited >= ms || self.abort_ || self.cancelAll_) return false;
      ::poll(nullptr, 0, 5);
    }
  }

  // Sends held-back bytes straight to the data socket (libcurl's own buffer is empty while
  // it asks for more); false when the socket failed.
  static bool SendHeld(C_FtpClient::Op& op, std::size_t max) {
    while (max > 0 && op.up.pendPos < op.up.pend.size()) {
      const ssize_t w = ::send(op.dataFd, op.up.pend.data() + op.up.pendPos,
                               std::min(max, op.up.pend.size() - op.up.pendPos), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
      op.up.pendPos += static_cast<std::size_t>(w);
      max -= static_cast<std::size_t>(w);
    }
    return true;
  }

  // The server's side of an upload, from its acknowledgements and its window: progress,
  // the time-out for want of progress, and the held-back end. False: the call fails.
  static bool Watch(C_FtpClient::Op& op, std::int64_t& shown) {
    C_FtpClient* self = op.self;
    const auto t = std::chrono::steady_clock::now();
    const int timeoutMs = self->TimeoutMs > 0 ? self->TimeoutMs : 45000;
    const double T = timeoutMs / 1000.0;
    if (self->sockets_.size() < 2) {
      op.up.lastMove = t;  // no data connection yet: the reply time-out covers this
      return true;
    }
    const int fd = self->sockets_.back();
    tcp_info ti {};
    socklen_t len = sizeof ti;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &ti, &len) != 0 ||
        len < offsetof(tcp_info, tcpi_snd_wnd) + sizeof ti.tcpi_snd_wnd)
      return true;
    int queued = 0;
    ::ioctl(fd, SIOCOUTQ, &queued);
    if (!op.up.seen) {
      op.up.seen = true;
      op.up.lastMove = op.up.dataAt = t;
      if (op.up.openedAt == std::chrono::steady_clock::time_point{} || op.up.openedAt > t) op.up.openedAt = t;
    }
    if (op.up.tail && !op.up.tailSeen) {
      op.up.tailSeen = true;
      op.up.tailAt = t;
      op.up.widestInTail = ti.tcpi_snd_wnd;
    }
    // The right edge of the window the server offers (what it acknowledged and the room
    // it has) moves as it reads from its buffer, whether we send or not. The single bytes
    // sent at the end are taken into a window that has room whether the server reads or
    // not: their acknowledgement is no progress, a window that opens is.
    const std::uint64_t edge = ti.tcpi_bytes_acked + ti.tcpi_snd_wnd;
    if (edge > op.up.edge) {
      op.up.edge = edge;
      if (!op.up.tail || ti.tcpi_snd_wnd > op.up.wnd) op.up.lastMove = t;
    }
    // The count includes the connection's opening (and, at the end, its close).
    const std::uint64_t acked = ti.tcpi_bytes_acked > 0 ? ti.tcpi_bytes_acked - 1 : 0;
    const std::uint64_t ackedBefore = op.up.acked;
    if (acked > op.up.acked && (!op.up.tail || op.up.acked < op.up.tailStart)) {
      if (op.up.queuedBefore)
        op.up.longestGap = std::max(op.up.longestGap, std::chrono::duration<double>(t - op.up.lastMove).count());
      op.up.lastMove = t;
      const std::uint64_t jump = acked - op.up.acked;
      op.up.widestJump = std::max(op.up.widestJump, jump);
      if (op.up.firstAck == std::chrono::steady_clock::time_point{}) op.up.firstAck = t;
      if (op.up.rateStart == std::chrono::steady_clock::time_point{}) {
        if (t - op.up.firstAck >= std::chrono::seconds(1)) {
          op.up.rateStart = t;
          op.up.ackedAtRateStart = acked;
        }
      } else {
        op.up.widestBurst = std::max(op.up.widestBurst, jump);
        const double secs = std::chrono::duration<double>(t - op.up.rateStart).count();
        // A burst or two, or the rest of a filling that a busy machine made last seconds,
        // says little of the rate of a reader whose window opens only when it has read
        // much of its buffer: the rate counts once it took half of that.
        const double since = static_cast<double>(acked - op.up.ackedAtRateStart);
        if (secs >= 2 && since >= std::min(Room(op), static_cast<double>(acked)) / 2) op.up.ackRate = since / secs;
      }
    }
    // All it acknowledged had been sent by our last data segment (a probe of a shut window
    // sends none) and had reached it within a retransmission time-out of that.
    if (acked > op.up.acked)
      op.up.ackAt = std::clamp(t - std::chrono::milliseconds(ti.tcpi_last_data_sent) +
                                   std::chrono::microseconds(ti.tcpi_rto),
                               op.up.openedAt, t);
    op.up.acked = std::max(op.up.acked, acked);
    if (op.up.tailSeen && ti.tcpi_snd_wnd > op.up.widestInTail) {
      if (op.up.acked - ackedBefore <= 2) {
        const std::uint32_t step = ti.tcpi_snd_wnd - op.up.widestInTail;
        op.up.widestStep = std::max(op.up.widestStep, step);
        op.up.shownRead += step;
        const double secs = std::chrono::duration<double>(t - op.up.tailAt).count();
        if (secs >= 2) op.up.tailRate = op.up.shownRead / secs;
      }
      op.up.widestInTail = ti.tcpi_snd_wnd;
    }
    op.up.wnd = ti.tcpi_snd_wnd;
    op.up.widest = std::max(op.up.widest, op.up.wnd);
    if (!op.up.capped && ti.tcpi_snd_wscale == 0 && op.up.widest >= 65535 - 2 * 1460) {
      op.up.capped = true;
      op.up.provenRate = 0;
    }
    // Its kernel holds no more than twice the widest window it offered (a jump between two
    // looks may hold what its program read meanwhile; its widest window is known once we
    // looked a while). What it read beyond that, it read since the data connection opened
    // and by the time it had what it acknowledged, however seldom we looked.
    const double looked = std::chrono::duration<double>(t - op.up.dataAt).count();
    const double since = std::max(0.25, std::chrono::duration<double>(op.up.ackAt - op.up.openedAt).count());
    const double held = 2.0 * op.up.widest;
    if (!op.up.capped && looked >= 0.25 && op.up.acked > held)
      op.up.provenRate = std::max(op.up.provenRate, (op.up.acked - held) / since);
    // The end of the data counts one in what was acknowledged.
    shown = static_cast<std::int64_t>(std::min<std::uint64_t>(op.up.acked, op.size >= 0 ? op.size : op.up.acked));
    // Nothing of ours waits (libcurl is still reading the file): no time-out runs.
    if (!op.up.tail && queued == 0) op.up.lastMove = t;
    // libcurl, paused, sees nothing of the server's reply or of the end of its side of the
    // data connection (a refusal, a reset): either ends the wait.
    if (op.up.tail && ServerDone(op, 0)) {
      op.up.reset = op.up.reset || WasReset(fd);
      op.up.drained = true;  // libcurl reads its reply
      curl_easy_pause(static_cast<CURL*>(self->curl_), CURLPAUSE_CONT);
      return true;
    }
    // How long a moving upload may stand still, on top of the time-out and of libcurl's
    // look-in (about once a second while the socket is full). While bytes of ours wait: a
    // slow reader's kernel opens its window only when it has read much of its buffer, so
    // acknowledgements come in bursts as far apart as the widest burst takes at its rate
    // (while that is not known, the first burst at the least it can have read, or at the
    // floor). While single bytes go: a window opens in steps (a receiver holds back a small
    // one), of an eighth of its widest at least. Once the end of the data has gone: what
    // the server may hold without its window showing it, at a rate it is sure to keep.
    double quietSecs = 0;
    if (op.up.finSent)
      quietSecs = MayHold(op, op.up.acked) / SlowRate(op);
    else if (queued > 0)
      quietSecs = op.up.ackRate > 0 ? std::max(op.up.widestBurst / op.up.ackRate, 1.5 * op.up.longestGap)
                                    : op.up.widestJump / (2 * SlowRate(op));
    else if (op.up.tail)
      quietSecs = std::max({op.up.widest / 8, 4 * ti.tcpi_snd_mss, op.up.widestStep}) / SlowRate(op);
    if (op.up.tail && !op.up.finSent && queued == 0 && t - op.up.lastTailLook >= std::chrono::milliseconds(250)) {
      op.up.lastTailLook = t;
      // What the server holds unread is known once it has acknowledged all we sent, as far
      // as its window shows it. A window that no longer opens while it stands below its
      // widest shows no more (the receiver may not let it grow as wide again): the end
      // goes halfway to the verdict, and the rest is left to the final wait.
      if (op.up.wnd > op.up.plateauWnd || op.up.plateauSince == std::chrono::steady_clock::time_point{}) {
        op.up.plateauWnd = std::max(op.up.plateauWnd, op.up.wnd);
        op.up.plateauSince = t;
      }
      const std::uint32_t unread = op.up.widest - op.up.wnd;
      const double rate = std::max({op.up.ackRate, op.up.tailRate, op.up.provenRate});
      if (unread <= 4 * ti.tcpi_snd_mss || unread <= rate * T / 4 ||
          std::chrono::duration<double>(t - op.up.plateauSince).count() >= (T + quietSecs) / 2) {
        if (!SendHeld(op, op.up.pend.size())) return false;
        if (op.up.pendPos == op.up.pend.size()) {
          ::shutdown(fd, SHUT_WR);
          op.up.finSent = true;
          quietSecs = MayHold(op, op.up.acked) / SlowRate(op);
        }
      } else if (t - op.up.lastDribble >= std::chrono::milliseconds(500) && op.up.pend.size() - op.up.pendPos > 1) {
        // Each acknowledgement of a byte carries the window the server offers now.
        op.up.lastDribble = t;
        if (!SendHeld(op, 1)) return false;
      }
    }
    const double silentSecs = std::chrono::duration<double>(t - op.up.lastMove).count();
    op.up.queuedBefore = queued > 0;
    if (!op.up.tail && queued == 0) return true;
    // While bytes of ours wait, a window can stay shut for as long as the server takes to
    // read much of what its kernel holds (a buffer of small segments opens late), at the
    // rate it was seen to read once it is known: never less than that.
    double allowedSecs = T + quietSecs;
    if (!op.up.finSent && queued > 0 && op.up.ackRate > 0)
      allowedSecs = std::max(allowedSecs, MayHold(op, op.up.acked) / (2 * SlowRate(op)));
    if (silentSecs > allowedSecs + kLookSecs) {
      op.up.stalled = true;
      return false;
    }
    return true;
  }

  static curl_socket_t OpenSocket(void* user, curlsocktype, struct curl_sockaddr* a) {
    auto* self = static_cast<C_FtpClient*>(user);
    const int fd = ::socket(a->family, a->socktype | SOCK_CLOEXEC, a->protocol);
    std::lock_guard<std::mutex> g(self->socketsLock_);
    if (fd >= 0 && self->upload_ && !self->sockets_.empty()) self->upload_->up.openedAt = std::chrono::steady_clock::now();
    if (fd >= 0) self->sockets_.push_back(fd);
    return fd >= 0 ? fd : CURL_SOCKET_BAD;
  }

  static int CloseSocket(void* user, curl_socket_t fd) {
    auto* self = static_cast<C_FtpClient*>(user);
    C_FtpClient::Op* up = self->upload_;
    if (up && static_cast<int>(fd) == up->dataFd && !up->up.stalled && !self->abort_ && !self->cancelAll_ &&
        !self->sockets_.empty()) {
      const int ms = self->TimeoutMs > 0 ? self->TimeoutMs : 45000;
      up->up.unacked = Unacked(static_cast<int>(fd), ms, self->sockets_.front(), *self);
      // Half a time-out at most: the final reply's own wait follows.
      if (up->up.unacked == 0 && (up->up.drained || up->up.finSent))
        up->up.reset = up->up.reset || ResetAtEnd(static_cast<int>(fd), ms / 2, self->sockets_.front(), *self);
    }
    std::lock_guard<std::mutex> g(self->socketsLock_);
    std::erase(self->sockets_, static_cast<int>(fd));
    return ::close(fd);
  }

  static int Progress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                      curl_off_t ulnow) {
    (void)dltotal;
    (void)ultotal;
    auto* op = static_cast<C_FtpClient::Op*>(user);
    C_FtpClient* self = op->self;
    if (!op->noBody && !op->list) {
      curl_off_t now = op->mode == FtpWorkMode::Write ? ulnow : dlnow;
      if (op->mode == FtpWorkMode::Write) {
        now = 0;
        if (!Watch(*op, now)) {
          for (int fd : self->sockets_) ::shutdown(fd, SHUT_RDWR);
          return 1;
        }
      }
      const auto t = std::chrono::steady_clock::now();
      // Progress events at most every 50 ms: each lets the window process its events.
      if (op->began && t - op->lastWork >= std::chrono::milliseconds(50)) {
        op->lastWork = t;
        if (self->OnWork) self->OnWork(op->mode, now);
      }
    }
    if (!self->abort_ && !self->cancelAll_) return 0;
    // A stopped call does not wait for anything more from the server: libcurl would send
    // QUIT on a link it closes and wait the full reply time for a server that stalls.
    for (int fd : self->sockets_) ::shutdown(fd, SHUT_RDWR);
    return 1;
  }
};

C_FtpClient::C_FtpClient() { EnsureCurl(); }

void C_FtpClient::Abort() {
  abort_ = true;
  // An idle link stays: only a running transfer is ended this way.
  std::lock_guard<std::mutex> g(socketsLock_);
  if (transferring_)
    for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
}

C_FtpClient::~C_FtpClient() {
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

bool C_FtpClient::WasRefused() const {
  if (aborted_ || lastReply_.size() < 3) return false;
  return lastReply_[0] == '5' || lastReply_.rfind("45", 0) == 0;
}

bool C_FtpClient::IsSafeArgument(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

bool C_FtpClient::IsSafeHost(std::string_view host) {
  if (host.empty()) return false;
  for (unsigned char c : host)
    if (c <= 0x20 || c == 0x7f || c == '/' || c == '@' || c == '?' || c == '#' || c == '\\')
      return false;
  return true;
}

std::string C_FtpClient::BaseUrl() const {
  std::string h = Host;
  if (h.find(':') != std::string::npos && h.front() != '[') h = "[" + h + "]";
  return "ftp://" + h + ":" + std::to_string(Port) + "/";
}

bool C_FtpClient::Fail(const std::string& what) {
  error_ = what;
  // Only the server's refusal is worth adding; its greeting or a 2xx says nothing.
  if (!lastReply_.empty() && (lastReply_[0] == '4' || lastReply_[0] == '5') &&
      error_.find(lastReply_) == std::string::npos)
    error_ += " (" + lastReply_ + ")";
  for (char& c : error_)
    if (c == '\r' || c == '\n') c = ' ';
  return false;
}

void C_FtpClient::Reset() {
  auto* c = static_cast<CURL*>(curl_);
  curl_easy_reset(c);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERNAME, User.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, Password.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  const long ms = TimeoutMs > 0 ? TimeoutMs : 45000;
  const long secs = (ms + 999) / 1000;
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, ms);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, secs);
  curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, ms);
  // A download that receives nothing for the time-out ends.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, secs);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024);
  curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf_);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &CurlCallbacks::Header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &CurlCallbacks::OpenSocket);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, &CurlCallbacks::CloseSocket);
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, this);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &CurlCallbacks::Progress);
}

bool C_FtpClient::Perform(Op& op) {
  // libcurl times a reply from the last command it sent on the connection, so the first
  // reply awaited on a link that stood idle longer than the time-out fails at once, often
  // before our command has gone out. After a pause a NOOP goes first: it restarts that
  // clock on a link that lives, and where it gets no answer the link is dead and nothing
  // of ours was sent, so a fresh connection (in the same directory) runs the call.
  const auto now = std::chrono::steady_clock::now();
  const bool probe = connected_ && lastUse_ != std::chrono::steady_clock::time_point{} &&
                     now - lastUse_ >= std::chrono::milliseconds(kIdleProbeMs);
  bool ok = PerformOnce(op, probe);
  if (!ok && probe && !aborted_ && !cancelAll_ && !probeAnswered_) {
    curl_easy_cleanup(static_cast<CURL*>(curl_));
    {
      std::lock_guard<std::mutex> g(socketsLock_);
      sockets_.clear();
    }
    curl_ = curl_easy_init();
    if (!curl_) return Fail("Cannot start the FTP client.");
    ok = PerformOnce(op, false);
  }
  lastUse_ = std::chrono::steady_clock::now();
  return ok;
}

bool C_FtpClient::PerformOnce(Op& op, bool probe) {
  auto* c = static_cast<CURL*>(curl_);
  Reset();
  probeAnswered_ = false;
  op.self = this;
  if (op.upload) {
    op.up = {};
    op.dataFd = -1;
    if (op.fd >= 0) ::lseek(op.fd, 0, SEEK_SET);
    // Progress is what the server acknowledged (Watch); libcurl's own check counts what
    // the kernel took and would end a slow upload whose bytes still arrive.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 0L);
  }
  errbuf_[0] = 0;
  replies_.clear();
  lastReply_.clear();
  transferred_ = 0;
  preliminary_ = false;
  repliesBeforeTransfer_ = 0;
  if (!abortManaged_) abort_ = false;
  aborted_ = false;
  if (cancelAll_ || abort_) {
    aborted_ = true;
    return Fail("Operation aborted.");
  }
  // The directory goes into the URL, so that libcurl changes to it only on a new control
  // connection or when it differs from the last call's: one CWD per change of directory,
  // not one per call. A server that names its directories otherwise than from "/" gets
  // a CWD before every call, as the path cannot be put in a URL.
  const std::string& dir = op.dir.empty() ? cwd_ : op.dir;
  const bool byUrl = !dir.empty() && dir.front() == '/';
  std::string url = BaseUrl();
  // The probe may be refused (502 from a server without NOOP): any answer shows the link
  // lives, so its failure must not end the call ('*').
  curl_slist* quote = probe ? curl_slist_append(nullptr, "*NOOP") : nullptr;
  curl_slist* post = nullptr;
  if (byUrl) {
    url += "%2F";
    for (std::size_t i = 1; i < dir.size();) {
      std::size_t j = dir.find('/', i);
      if (j == std::string::npos) j = dir.size();
      if (j > i) url += Escape(c, dir.substr(i, j - i)) + "/";
      i = j + 1;
    }
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    for (const std::string& q : op.cmds) post = curl_slist_append(post, q.c_str());
  } else {
    if (!cwd_.empty()) quote = curl_slist_append(quote, ("CWD " + cwd_).c_str());
    for (const std::string& q : op.cmds) quote = curl_slist_append(quote, q.c_str());
  }
  for (const std::string& q : op.post) post = curl_slist_append(post, q.c_str());
  curl_slist* pre = nullptr;
  for (const std::string& q : op.pre) pre = curl_slist_append(pre, q.c_str());
  if (pre) curl_easy_setopt(c, CURLOPT_PREQUOTE, pre);
  if (!op.file.empty()) url += Escape(c, op.file);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &op);
  if (quote) curl_easy_setopt(c, CURLOPT_QUOTE, quote);
  if (post) curl_easy_setopt(c, CURLOPT_POSTQUOTE, post);
  curl_easy_setopt(c, CURLOPT_NOBODY, op.noBody ? 1L : 0L);
  if (!op.noBody) {
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, op.ascii ? 1L : 0L);
    if (op.upload) {
      curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
      curl_easy_setopt(c, CURLOPT_READFUNCTION, &CurlCallbacks::Read);
      curl_easy_setopt(c, CURLOPT_READDATA, &op);
      // No size for libcurl: it would stop asking for data at the size, and the end of the
      // upload is ours to say (Read, Watch).
    } else {
      curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CurlCallbacks::Write);
      curl_easy_setopt(c, CURLOPT_WRITEDATA, &op);
    }
    if (!op.list) {
      op.began = true;
      op.lastWork = {};  // the first progress event comes at once
      if (OnWorkBegin) OnWorkBegin(op.mode, op.upload ? op.size : -1);
    }
  }
  {
    std::lock_guard<std::mutex> g(socketsLock_);
    transferring_ = !op.noBody && !op.list;
  }
  upload_ = op.upload ? &op : nullptr;
  const CURLcode rc = curl_easy_perform(c);
  upload_ = nullptr;
  {
    std::lock_guard<std::mutex> g(socketsLock_);
    transferring_ = false;
  }
  // Every command of a call comes after the NOOP: any reply beyond the greeting, the
  // login and libcurl's own PWD means the NOOP was answered; 421 is the server closing.
  for (const std::string& r : replies_)
    if (r.size() >= 3 && r[0] >= '2' && r[0] <= '5' && r.rfind("220", 0) != 0 && r.rfind("331", 0) != 0 &&
        r.rfind("230", 0) != 0 && r.rfind("257", 0) != 0 && r.rfind("421", 0) != 0)
      probeAnswered_ = true;
  curl_easy_setopt(c, CURLOPT_QUOTE, nullptr);
  curl_easy_setopt(c, CURLOPT_POSTQUOTE, nullptr);
  curl_easy_setopt(c, CURLOPT_PREQUOTE, nullptr);
  curl_slist_free_all(pre);
  curl_slist_free_all(quote);
  curl_slist_free_all(post);
  if (rc != CURLE_OK) {
    std::string msg = errbuf_[0] ? errbuf_ : curl_easy_strerror(rc);
    if (rc == CURLE_ABORTED_BY_CALLBACK && op.up.stalled) {
      msg = "FTP data connection timeout: the server took no data for " +
            std::to_string((TimeoutMs > 0 ? TimeoutMs : 45000) / 1000) + " seconds.";
    } else if (rc == CURLE_ABORTED_BY_CALLBACK || (abort_ && !op.up.stalled)) {
      // Also a call whose shut sockets failed it before libcurl looked at the flag.
      msg = "Operation aborted.";
      aborted_ = true;
    }
    return Fail(msg);
  }
  if (op.upload && (op.up.cut || op.up.reset)) return Fail("The server ended the data connection before the whole file was sent.");
  if (op.upload && op.up.unacked > 0)
    return Fail("The server did not acknowledge the end of the file.");
  return true;
}

bool C_FtpClient::Connect() {
  error_.clear();
  if (!IsSafeHost(Host)) return Fail("Illegal host address.");
  if (Port < 1 || Port > 65535) return Fail("Illegal port.");
  if (!IsSafeArgument(User) || !IsSafeArgument(Password))
    return Fail("The user id or password holds a control character.");
  if (curl_) {
    curl_easy_cleanup(static_cast<CURL*>(curl_));
    curl_ = nullptr;
  }
  curl_ = curl_easy_init();
  if (!curl_) return Fail("Cannot start the FTP client.");
  cwd_.clear();
  loginDir_.clear();
  if (OnStatus) OnStatus(FtpStatus::Resolving, "Resolving hostname " + Host);
  if (OnStatus) OnStatus(FtpStatus::Connecting, Host);
  Op op;
  op.cmds = {"PWD"};
  if (!Perform(op)) {
    curl_easy_cleanup(static_cast<CURL*>(curl_));
    curl_ = nullptr;
    return false;
  }
  std::string dir;
  for (auto it = replies_.rbegin(); it != replies_.rend(); ++it)
    if (ParsePwdReply(*it, dir)) break;
  // A server whose PWD names no directory leaves the login directory unknown (empty):
  // the jobs then refuse every path that could lead out of it.
  cwd_ = loginDir_ = dir;
  connected_ = true;
  if (OnStatus) OnStatus(FtpStatus::Connected, "Connected.");
  if (OnConnected) OnConnected();
  return true;
}

void C_FtpClient::Disconnect(bool hard) {
  if (!curl_) {
    connected_ = false;
    return;
  }
  if (OnStatus) OnStatus(FtpStatus::Disconnecting, "Disconnecting.");
  if (hard)
    for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
  // Cleanup says QUIT on the open control connection (bounded by the reply time-out).
  curl_easy_cleanup(static_cast<CURL*>(curl_));
  curl_ = nullptr;
  const bool was = connected_;
  connected_ = false;
  // The password stays in memory only while a link may need it.
  Password.assign(Password.size(), '\0');
  Password.clear();
  if (OnStatus) OnStatus(FtpStatus::Disconnected, "Disconnected.");
  if (was && OnDisconnected) OnDisconnected();
}

bool C_FtpClient::Quote(const std::vector<std::string>& commands, bool readPwd, const std::string& dir) {
  error_.clear();
  if (!curl_ || !connected_) return Fail("Not connected.");
  for (const std::string& c : commands)
    if (!IsSafeArgument(c)) return Fail("The name holds a control character.");
  if (!IsSafeArgument(dir)) return Fail("The directory holds a control character.");
  Op op;
  op.dir = dir;
  op.cmds = commands;
  if (readPwd) op.cmds.push_back("PWD");
  if (!Perform(op)) return false;
  if (readPwd) {
    std::string dir;
    for (auto it = replies_.rbegin(); it != replies_.rend(); ++it)
      if (ParsePwdReply(*it, dir)) {
        cwd_ = dir;
        break;
      }
  }
  return true;
}

bool C_FtpClient::ChangeDir(const std::string& dir) {
  if (dir.empty()) {
    error_ = "No directory given.";
    return false;
  }
  if (cwd_.empty() || cwd_.front() != '/' || dir.find('\\') != std::string::npos)
    return Quote({"CWD " + dir}, true);
  // The new directory is reached through the URL (one CWD), and PWD says where it is.
  error_.clear();
  if (!curl_ || !connected_) return Fail("Not connected.");
  if (!IsSafeArgument(dir)) return Fail("The name holds a control character.");
  Op op;
  op.dir = NormalPath(dir.front() == '/' ? dir : cwd_ + "/" + dir);
  op.cmds = {"PWD"};
  if (!Perform(op)) return false;
  std::string now;
  for (auto it = replies_.rbegin(); it != replies_.rend(); ++it)
    if (ParsePwdReply(*it, now)) break;
  cwd_ = now.empty() ? op.dir : now;
  return true;
}

bool C_FtpClient::MakeDir(const std::string& name) { return Quote({"MKD " + name}, false); }
bool C_FtpClient::RemoveDir(const std::string& name) { return Quote({"RMD " + name}, false); }
bool C_FtpClient::Delete(const std::string& name) { return Quote({"DELE " + name}, false); }

bool C_FtpClient::List(std::vector<std::string>& lines) {
  lines.clear();
  error_.clear();
  if (!curl_ || !connected_) return Fail("Not connected.");
  Op op;
  op.noBody = false;
  op.list = true;
  op.ascii = false;
  if (!Perform(op)) return false;
  std::size_t start = 0;
  const std::string& s = op.sink;
  while (start < s.size()) {
    std::size_t end = s.find('\n', start);
    if (end == std::string::npos) end = s.size();
    std::string line = s.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return true;
}

bool C_FtpClient::Put(const std::string& localFile, const std::string& remoteName) {
  error_.clear();
  storAccepted_ = false;
  if (!curl_ || !connected_) return Fail("Not connected.");
  if (!IsSafeArgument(remoteName) || remoteName.empty() ||
      remoteName.find('/') != std::string::npos)
    return Fail("Illegal remote file name.");
  const int fd = ::open(localFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail("Cannot open " + localFile + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fail("Not a regular file: " + localFile);
  }
  Op op;
  op.file = remoteName;
  op.noBody = false;
  op.upload = true;
  op.mode = FtpWorkMode::Write;
  op.fd = fd;
  op.size = st.st_size;
  op.ascii = AsciiMode;
  // Before the STOR, what the server holds under the name (so that a failed upload
  // removes only what it changed); after the 226, the size it holds (a server without
  // SIZE is not asked twice). Sizes are only compared in binary mode.
  if (!op.ascii) op.pre = {"*SIZE " + remoteName};
  op.post = {"*SIZE " + remoteName};
  putting_ = true;
  bool ok = Perform(op);
  putting_ = false;
  storAccepted_ = preliminary_;
  sizeBefore_ = kSizeUnknown;
  ::close(fd);
  if (!op.ascii && preliminary_) {
    for (std::size_t i = repliesBeforeTransfer_; i-- > 0;) {
      if (ParseSizeReply(replies_[i], sizeBefore_)) break;
    }
  }
  if (ok && !op.ascii) {
    for (std::size_t i = replies_.size(); i-- > repliesBeforeTransfer_;) {
      std::int64_t held = 0;
      if (!ParseSizeReply(replies_[i], held)) continue;
      if (held != op.size)
        ok = Fail("The server holds " + std::to_string(held) + " of the " + std::to_string(op.size) +
                  " bytes sent.");
      break;
    }
  }
  // The end event means the file is there: a stopped or cut transfer ends with false.
  if (ok && OnWorkEnd) OnWorkEnd(FtpWorkMode::Write);
  return ok;
}

bool C_FtpClient::Get(const std::string& remoteName, const std::string& localFile) {
  error_.clear();
  if (!curl_ || !connected_) return Fail("Not connected.");
  if (!IsSafeArgument(remoteName) || remoteName.empty() ||
      remoteName.find('/') != std::string::npos)
    return Fail("Illegal remote file name.");
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(localFile, ec);
  if (st.type() == fs::file_type::not_found) {
    // fine: a name that is free
  } else if (ec) {
    // e.g. a name too long for the file system: say so, not that the file exists.
    return Fail("Cannot create " + localFile + ": " + ec.message());
  } else {
    return Fail("The local file already exists: " + localFile);
  }
  const fs::path target(localFile);
  std::string tmpl = (target.parent_path() / ("." + target.filename().string() + ".partXXXXXX")).string();
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return Fail("Cannot create " + localFile + ": " + std::strerror(errno));
  ::fchmod(fd, 0644 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }());
  const std::string tmp(name.data());
  Op op;
  op.file = remoteName;
  op.noBody = false;
  op.mode = FtpWorkMode::Read;
  op.fd = fd;
  op.ascii = AsciiMode;
  bool ok = Perform(op);
  if (ok && op.pendingCr) ok = ::write(fd, "\r", 1) == 1;
  if (ok && ::fsync(fd) != 0) ok = Fail(std::string("Cannot write ") + localFile);
  ::close(fd);
  // link() refuses an existing name, so a file that appeared meanwhile stays untouched.
  if (ok && ::link(tmp.c_str(), localFile.c_str()) != 0)
    ok = Fail("Cannot create " + localFile + ": " + std::strerror(errno));
  ::unlink(tmp.c_str());
  if (ok && OnWorkEnd) OnWorkEnd(FtpWorkMode::Read);
  return ok;
}

bool C_FtpClient::RemoveIfChanged(const std::string& name, std::int64_t before, std::string& what,
                                  const std::string& dir, std::int64_t whole) {
  if (!IsSafeArgument(name) || name.empty() || name.find('/') != std::string::npos)
    return Fail("Illegal remote file name.");
  // Elsewhere than the current directory only where a path names it from the root.
  if (!dir.empty() && dir.front() != '/') return Fail("The directory cannot be reached by its path.");
  std::int64_t now = kSizeUnknown;
  if (before != kSizeUnknown || whole >= 0) {
    // SIZE in binary mode; libcurl is told nothing of it, so the mode it knows comes back.
    if (!Quote({"TYPE I", "SIZE " + name, AsciiMode ? "TYPE A" : "TYPE I"}, false, dir) &&
        lastReply_.rfind("5", 0) != 0)
      return false;
    for (std::size_t i = replies_.size(); i-- > 0;)
      if (ParseSizeReply(replies_[i], now)) break;
  }
  if (now == kNoFile) {
    what = "absent";
    return true;
  }
  if (before >= 0 && now == before) {
    what = "kept";
    return true;
  }
  if (whole >= 0 && now == whole) {
    what = "whole";
    return true;
  }
  if (!Quote({"DELE " + name}, false, dir)) return false;
  what = "removed";
  return true;
}
