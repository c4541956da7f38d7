#pragma once
// The request channel between copies of Yarnholt: a shared mapping with two rings (master
// to clients, clients to master), each guarded by a named semaphore. The first copy
// started with -q takes the master lock and serves the requests (make a directory, upload
// a file) that later copies write into the client ring.
//
// Byte layout (little-endian), fixed because other programs may speak it:
//   mapping: two views of R bytes, R = 16000 rounded up to the page size; the master ring
//   at offset 0, the client ring at offset R.
//   ring header, 48 bytes: signature "YaRnHo IpC Interface" (20), start stamp, activity
//   counter, ring size 16000, write offset, read offset, capacity 15948, free bytes.
//   data area: 15948 bytes after the header; frames may wrap.
//   frame: length (20..2048), kind (0 reply, 1 request, 2 data), sender pid, echoed pid
//   (replies), sequence number, then the payload of a data frame.
//   data payload: message type, GPS week, seconds of week (double), data length n, data.
//   MKDIR (4): site (65) + path (260), n 325, frame 365. UPLOAD (5): site (65) + server
//   path (260) + local file (260), n 585, frame 625. Master closing (1): n 0, frame 40.
//
// Beyond that layout: the master acknowledges every data frame with a reply frame that
// echoes the sender's pid and sequence number, and when it has carried a request out it
// sends a RESULT data frame (type 6, n 12: the client's pid, its sequence number, 0 done
// or 1 failed, frame 52), so that a client ends with the request's true outcome. A client
// that is stopped withdraws its request with a WITHDRAW data frame (type 7, n 4: the
// request's sequence number, frame 44); the master answers with a RESULT of 2 (withdrawn,
// it will not be carried out) or 3 (already started, it goes on). When the master begins
// a request it sends STARTED (type 8, n 8: the client's pid and sequence number, frame
// 48), so that a client that loses the master knows whether it may hand the request to
// another; peers that do not know the type step over it.
//
// A data frame's field at offset 12 (0 as sent) is marked in place, under the client
// ring's lock, when the master reads it (its pid: taken) and when its client gives it up
// unread (-1: withdrawn), so that a request is either taken or given up, never both.
//
// After the 16000 bytes of the client ring's view, a 32-bit count of the requests that a
// writer dropped for room which no master took and no client can send again (their
// client is gone and no later copy is kept): the master says when requests were lost.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Shmem.h"

namespace ftpipc {
inline constexpr int kRingSize = 16000;
inline constexpr int kHeaderSize = 48;
inline constexpr int kCapacity = 15948;
inline constexpr int kFrameHeader = 20;
inline constexpr int kFrameMax = 2048;
inline constexpr int kPayloadHeader = 20;
inline constexpr int kSiteField = 65;
inline constexpr int kPathField = 260;
inline constexpr int kMkdirData = kSiteField + kPathField;                 // 325
inline constexpr int kUploadData = kSiteField + kPathField + kPathField;  // 585
inline constexpr int kResultData = 12;
inline constexpr char kSignature[] = "YaRnHo IpC Interface";  // 20 characters used
enum Kind { kReply = 0, kRequest = 1, kData = 2 };
enum MsgType { kMasterClosing = 1, kMkdir = 4, kUpload = 5, kResult = 6, kWithdraw = 7, kStarted = 8 };
enum ResultCode { kResultDone = 0, kResultFailed = 1, kResultWithdrawn = 2, kResultStarted = 3 };
// Waits for a ring's semaphore are limited: a lock held by a dead process must not hang.
inline constexpr int kLockWaitMs = 2000;
inline constexpr std::int32_t kWithdrawnMark = -1;
inline constexpr std::size_t kLostCounterAt = kRingSize;  // in the client ring's view
}  // namespace ftpipc

struct IpcRingHeader {
  char signature[20] = {};
  std::uint32_t startStamp = 0;
  std::uint32_t activity = 0;
  std::uint32_t size = ftpipc::kRingSize;
  std::uint32_t writeOffset = 0;
  std::uint32_t readOffset = 0;
  std::uint32_t capacity = ftpipc::kCapacity;
  std::uint32_t freeBytes = ftpipc::kCapacity;
  bool HasSignature() const;
  void Load(const std::uint8_t* p);
  void Store(std::uint8_t* p) const;
};

struct IpcFrame {
  std::int32_t length = 0;
  std::int32_t kind = 0;
  std::int32_t pid = 0;
  std::int32_t replyPid = 0;
  std::int32_t seq = 0;
  std::vector<std::uint8_t> payload;
  bool withdrawn = false;  // its sender gave it up before the master took it
};

// A decoded data payload.
struct RtRequestPayload {
  std::int32_t type = 0;
  std::int32_t gpsWeek = 0;
  double gpsSeconds = 0;
  std::vector<std::uint8_t> data;  // at most the n the payload really holds
};
bool DecodePayload(const std::vector<std::uint8_t>& payload, RtRequestPayload& out);
std::vector<std::uint8_t> EncodePayload(std::int32_t type, const std::vector<std::uint8_t>& data);
// A fixed-width text field: NUL-terminated inside its width whatever the sender wrote.
std::string FieldText(const std::vector<std::uint8_t>& data, std::size_t offset, std::size_t width);
void PutField(std::vector<std::uint8_t>& data, std::size_t offset, std::size_t width,
              const std::string& text);

class C_FTP_IPC {
 public:
  enum Role { kClosed = 0, kMaster = 1, kClient = 2 };
  ~C_FTP_IPC() { Close(); }

  // name: the channel name (REALTIME_IF). 0, or -2 mapping not created, -4 (master) a
  // master holds the lock, -6 / -7 a semaphore not created, -8 an unusable name.
  // The objects are "/" + name + "." + uid (and "SS_", "CS_" before the name); when
  // another user holds one of them, the same names with ".1", ".2", ... are used.
  int Open(const std::string& name, int role);
  static constexpr int kNameTries = 8;
  static std::string ObjectName(const std::string& base, int k);
  // The first name index of which no object belongs to another user, -1 when none.
  static int UsableNameIndex(const std::string& name);
  int NameIndex() const { return nameIndex_; }
  // A name was passed over because another user held it.
  bool ForeignSkipped() const { return foreignSkipped_; }
  void Close();
  bool Heartbeat();
  bool IsMasterAlive();
  bool WaitForMaster(int seconds);
  bool SendData(const std::vector<std::uint8_t>& payload, std::int32_t& seq);
  // The same data frame again, under the number it was first sent with.
  bool ResendData(const std::vector<std::uint8_t>& payload, std::int32_t seq);
  bool SendRequest(std::int32_t& seq);
  bool SendReply(std::int32_t seq, std::int32_t pid);
  bool ReceiveAsMaster(IpcFrame& f);
  bool ReceiveAsClient(IpcFrame& f);
  // Client: gives up every copy of its data frame seq that the master has not taken yet,
  // under the client ring's lock when it can be had, else without it. 1: the master took a
  // copy (it has the request); 0: none taken (the master will drop what it finds); -1:
  // this endpoint has no ring.
  int WithdrawUntaken(std::int32_t seq);
  // Client: skip whatever the master ring holds now (old answers to other copies).
  void SkipToNewest();
  int GetRole() const { return role_; }
  bool IsConnected() const { return connected_; }
  // Frames lost to a writer that lapped this reader (the reader then starts again at
  // the oldest frame kept).
  int Laps() const { return laps_; }
  // Frames with a length or kind out of range, stepped over.
  int BadFrames() const { return badFrames_; }
  // Waits for a ring's lock that ran out (another process held it).
  int LockFails() const { return lockFails_; }
  // Requests lost in the client ring for want of room (read without the lock: a count).
  std::uint32_t Lost() const { return client_.view ? LostCount(client_.view) : 0; }
  static std::uint32_t LostCount(const std::uint8_t* clientView);
  // Client: when the master's beat was last seen to move (-1 never).
  std::int64_t BeatSeenMs() const { return lastChangeMs_; }
  std::string LastError() const { return error_; }
  std::uint8_t* View(int ring) const;

 private:
  struct Ring {
    std::uint8_t* view = nullptr;
    std::string semName;
    plat::NamedSemaphore sem;
    IpcRingHeader header;
    std::int64_t readPos = -1;
  };
  bool Connect();
  int OpenAt(const std::string& name, int role, int k, bool& foreign);
  bool WriteFrame(Ring& r, const std::vector<std::uint8_t>& bytes, bool client);
  bool Unanswerable(const Ring& r, const IpcRingHeader& h, std::uint32_t len) const;
  void CountLost(Ring& r);
  // Marks this copy's untaken frames of seq withdrawn; the number marked, taken set when
  // the master had one.
  int MarkUntaken(std::int32_t seq, bool& taken);
  bool ReadFrame(Ring& r, IpcFrame& f);
  bool Send(std::int32_t kind, std::int32_t replyPid, std::int32_t seq,
            const std::vector<std::uint8_t>& payload);

  plat::SharedMemory shm_;
  int role_ = kClosed;
  bool owner_ = false, connected_ = false;
  Ring master_, client_;
  std::int32_t seq_ = 0;
  std::uint32_t startSeen_ = 0;
  std::uint32_t lastCounter_ = 0;
  std::int64_t lastCheckMs_ = 0;
  std::int64_t lastChangeMs_ = -1;
  int laps_ = 0, badFrames_ = 0, lockFails_ = 0;
  int nameIndex_ = -1;
  bool foreignSkipped_ = false;
  std::string error_;
};

// One request of the master's queue.
struct FtpRequestRec {
  std::int32_t kind = 0;  // 2 upload, 3 make directory
  std::string site, path, file;
  std::int32_t clientPid = 0, clientSeq = 0;  // who asked (0: nobody waits)
};

class C_FTPReqQueue {
 public:
  bool AddMkdir(const std::string& site, const std::string& path, std::int32_t pid = 0,
                std::int32_t seq = 0);
  bool AddUpload(const std::string& site, const std::string& file, const std::string& path,
                 std::int32_t pid = 0, std::int32_t seq = 0);
  // 2 upload, 3 make directory, 1 empty.
  int Pop(FtpRequestRec& out);
  // Takes the request of that client out; false when it is not queued.
  bool Remove(std::int32_t pid, std::int32_t seq);
  bool PeekSite(std::string& site) const;
  int Count() const { return static_cast<int>(list_.size()); }

 private:
  void Insert(FtpRequestRec r);
  std::vector<FtpRequestRec> list_;
};

// The master side.
class C_FtpMasterLink {
 public:
  // 0 on success, -2 a master holds the lock, -1 any other failure.
  int RtServerOpen(const std::string& name);
  // -1 nothing; 0 a frame without a request in it; otherwise the message type, with the
  // data in data (and the whole payload in *payload). Every data frame is acknowledged;
  // the sender's pid and sequence come back in pid/seq.
  int RtServerReceive(std::vector<std::uint8_t>& data, std::int32_t& pid, std::int32_t& seq,
                      std::vector<std::uint8_t>* payload = nullptr, bool* withdrawn = nullptr);
  bool RtServerHeartbeat() { return opened_ && ipc_.Heartbeat(); }
  void RtServerNotifyClosing();
  bool RtServerSendResult(std::int32_t pid, std::int32_t seq, bool ok) {
    return RtServerSendCode(pid, seq, ok ? ftpipc::kResultDone : ftpipc::kResultFailed);
  }
  bool RtServerSendCode(std::int32_t pid, std::int32_t seq, int code);
  // The request of that client is begun now.
  bool RtServerSendStarted(std::int32_t pid, std::int32_t seq);
  void RtServerClose();
  bool Opened() const { return opened_; }
  C_FTP_IPC& Ipc() { return ipc_; }

 private:
  C_FTP_IPC ipc_;
  bool opened_ = false;
};

// The client side.
class C_FtpClientLink {
 public:
  // 0 connected, -2 the channel cannot be opened, -3 no master answered in the wait.
  int RtClientOpen(const std::string& name, int waitSeconds);
  bool RtClientPoll();
  // The sequence number of the request sent, 0 when nothing was sent.
  std::int32_t RtClientSendMkdir(const std::string& site, const std::string& path);
  std::int32_t RtClientSendUpload(const std::string& site, const std::string& path,
                                  const std::string& file);
  // The master's answers to this process since the last call: acknowledgement and result.
  struct Answer {
    bool acked = false;
    bool started = false;  // the master has begun to carry it out
    bool done = false;
    bool ok = false;
    int code = -1;  // the RESULT code when done
  };
  void RtClientReadAnswers(std::int32_t seq, Answer& a);
  // The last request again, under its first number (the master knows it by that).
  bool RtClientResend(std::int32_t seq);
  // Withdraws the request of that number (the client was stopped).
  bool RtClientWithdraw(std::int32_t seq);
  void RtClientClose();
  bool Opened() const { return opened_; }
  bool Connected() const { return connected_; }
  C_FTP_IPC& Ipc() { return ipc_; }

 private:
  C_FTP_IPC ipc_;
  bool opened_ = false, connected_ = false;
  std::vector<std::uint8_t> lastPayload_;
};
