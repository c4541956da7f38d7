#pragma once
// ZModem engine: moves one file between the PC and the receiver over the serial link, as
// a passive object that its owner polls from one thread until a final status bit shows.
// Downloads resume when the local file's CRC-32 matches the sender's; uploads stream
// sub-packets with an acknowledgement every window.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "common/Utility.h"
#include "transfer/Zmdm_crc.h"

// What the engine needs of the serial link. The program's buffered serial port answers it
// through ZmSerialLink (Zmdmlink.h); tests put a pseudo-terminal or a memory line here.
class ZmLink {
 public:
  virtual ~ZmLink() = default;
  // Received bytes held, after polling the device.
  virtual int BytesAvailable() = 0;
  // The oldest held byte, removed (0 when none).
  virtual unsigned char ReadByte() = 0;
  // Returns when the device has taken the bytes; the count taken, 0 when not open.
  virtual int Write(const void* bytes, int count) = 0;
  // True while the device's output queue is not empty.
  virtual bool IsTransmitPending() = 0;
  // Bytes written and not yet sent on the line (the device's output queue); -1 when the
  // link cannot tell, and then only IsTransmitPending is known.
  virtual long OutputQueued() { return -1; }
  // Empties the receive side.
  virtual void FlushInput() = 0;
  // round(12000 / baud) ms, at least 1.
  virtual int GetCharTime() = 0;
  virtual long GetBaudRate() = 0;
  // The device went away under the link (unplugged, hung up, its peer's end closed).
  virtual bool DeviceGone() { return false; }
};

// Status bits.
inline constexpr int kZmIdle = 1;
inline constexpr int kZmRunning = 2;
inline constexpr int kZmSend = 4;
inline constexpr int kZmReceive = 8;
inline constexpr int kZmTimedOut = 16;
inline constexpr int kZmCancelled = 32;
inline constexpr int kZmError = 64;
inline constexpr int kZmComplete = 128;
inline constexpr int kZmFinalBits = kZmTimedOut | kZmCancelled | kZmError | kZmComplete;

// Frame types.
enum ZmFrameType : int {
  ZRQINIT = 0, ZRINIT, ZSINIT, ZACK, ZFILE, ZSKIP, ZNAK, ZABORT, ZFIN, ZRPOS, ZDATA, ZEOF,
  ZFERR, ZCRC, ZCHALLENGE, ZCOMPL, ZCAN, ZFREECNT, ZCOMMAND, ZSTDERR, ZNONE
};

// Protocol bytes.
inline constexpr std::uint8_t kZpad = '*';
inline constexpr std::uint8_t kZdle = 0x18;
inline constexpr std::uint8_t kZcrcE = 'h';
inline constexpr std::uint8_t kZcrcG = 'i';
inline constexpr std::uint8_t kZcrcQ = 'j';
inline constexpr std::uint8_t kZcrcW = 'k';

// Copied out by C_ZModem::GetProgress: twelve 32-bit words.
struct ZmProgressRec {
  std::int32_t direction = 0;     // 1 send, 2 receive, 0 none
  std::int32_t status = 0;        // mirror of the status bits
  std::int32_t rawBytes = 0;      // line bytes, protocol overhead included
  std::int32_t filePos = 0;       // local file position after the last write / read
  std::int32_t fileLength = 0;
  std::int32_t resumeOffset = 0;  // where a resumed download continued
  std::int32_t elapsedSec = 0;
  std::int32_t corrections = 0;
  std::int32_t growth = 0;        // 1 once a download went beyond the announced length
  std::int32_t spare[3] = {0, 0, 0};
};

// A ring of the last ten log lines; line 0 is the newest.
class C_ZModemTxtStat {
 public:
  static constexpr int kLineSize = 256;
  static constexpr int kLineCount = 10;

  C_ZModemTxtStat(int level, int lineSize = kLineSize, int lineCount = kLineCount);
  void Add(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Hands out the held lines, newest first; non-zero when any were held.
  int Copy(const char* lines[kLineCount], int* count) const;
  // As Copy, and empties the ring (the line texts stay valid until the next Add).
  int Take(const char* lines[kLineCount], int* count);
  int Level() const { return level_; }

 private:
  int level_;
  int held_ = 0;
  char lines_[kLineCount][kLineSize] = {};
  int order_[kLineCount];  // order_[0] is the buffer holding line 0
  char format_[1024] = {};
};

// The suite's interval timer with the calls spelled as the engine uses them.
struct ZmInterval : IntervalTimerRec {
  void Start(std::int64_t ms) { StartInterval(ms, *this); }
  bool Expired() const { return IntervalExpired(*this); }
  double ElapsedMs() const { return IntervalElapsedMs(*this); }
};

class C_SerialPort;

class C_ZModem {
 public:
  // Receive status, one-hot.
  enum RcvStatus : int {
    RCV_START = 1, RCV_INIT = 2, RCV_WAIT_ZFILE = 4, RCV_DATA_INIT = 8, RCV_WAIT_ZEOF = 16,
    RCV_ABORT = 32, RCV_DONE = 64, RCV_SEND_ZACK = 128, RCV_WAIT_DATA = 256,
    RCV_WAIT_ZRQINIT = 512, RCV_WAIT_ZDATA = 1024, RCV_SEND_ZCRC = 2048, RCV_WAIT_ZCRC = 4096
  };
  // Send status, one-hot.
  enum TxtStatus : int {
    TXT_NOT_INIT = 1, TXT_SEND_RQINIT = 2, TXT_WAIT_RINIT = 4, TXT_SEND_INIT = 8,
    TXT_WAIT_ZRPOS = 16, TXT_SEND_DATA = 32, TXT_WAIT_ZACK = 64, TXT_SEND_IN_PROGRESS = 128,
    TXT_SINGLE_END = 256, TXT_WAIT_ZFIN = 512, TXT_ABORT = 1024, TXT_CK_MORE_FILES = 2048
  };
  // Byte decoder states.
  enum DecodeState : int {
    INIT_STATE = 0, WAIT_HDR_TYPE, DECODE_FRM_TYPE, DECODED_HDR_INFO, DECODE_AND_VERIFY_CRC,
    GET_HEXHDR_END, ZM_GET_ZFILE_INFO, ZM_GET_ZDATA_INFO
  };

  static constexpr int kBufSize = 4096;

  C_ZModem(bool baseNameOnly, ZmLink* port, int logLevel);
  // On the program's serial port (none: every poll fails with "Invalid Comm Port").
  C_ZModem(bool baseNameOnly, C_SerialPort* port, int logLevel);
  ~C_ZModem();
  C_ZModem(const C_ZModem&) = delete;
  C_ZModem& operator=(const C_ZModem&) = delete;

  // Seconds.
  void SetTimeouts(int startup, int interFrame, int cmdResponse);
  void SetSubpacketLength(int length);  // 100..2048
  void SetWindow(int count);            // 5..32000
  // A receive started by a command whose reply wait reads the line may have lost the
  // sender's first ZRQINIT there: send our ZRINIT at once instead of waiting for it.
  void SetPromptZrinit(bool on) { promptZrinit_ = on; }
  // The owner's stop request (set from another thread): a poll that waits for the line
  // gives up the wait and returns at once, leaving the status as it was.
  void SetStopRequest(const std::atomic<bool>* stop) { stop_ = stop; }

  // 1 started, 0 failed (local file not opened).
  int StartReceive(const char* remoteName, const char* localPath, bool resume,
                   std::uint32_t localLength, std::uint32_t localCrc, bool allowGrowth);
  int StartSend(const char* remoteName, const char* localPath, bool recovery);

  int Poll();
  int GetStatus() const { return x.status; }
  int GetProgress(ZmProgressRec* out) const;
  int TakeUserLog(const char* lines[C_ZModemTxtStat::kLineCount], int* count);
  int TakeDebugLog(const char* lines[C_ZModemTxtStat::kLineCount], int* count);
  void Cancel();

  // The CRC-32 of the first length bytes of an open file; 0x12345678 when it is shorter.
  std::uint32_t FileCrc32(std::FILE* file, std::uint32_t length);

  // Wire level: these append to the output buffer, which the step writes in one call.
  void PutEscaped(std::uint8_t c);
  void PutHexByte(std::uint8_t c);
  void SendHexHeader(int type);
  void SendBinHeader(int type);
  void SendZfileInfo();
  int SendDataSubpacket();
  // Escaped bytes, ZDLE and the frame-end code, and the CRC of the ZFILE/ZDATA header's form.
  void PutSubpacket(const std::uint8_t* p, int n, std::uint8_t frameEnd);
  // Header bytes P0..P3 as the next header carries them.
  void SetHeaderPos(std::uint32_t pos);
  void SetHeaderBytes(std::uint8_t p0, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3);
  int OutputCount() const { return x.out.count; }
  const std::uint8_t* OutputBytes() const { return x.out.data; }
  void ClearOutput() { x.out.count = x.out.index = 0; }

  // Read-only views for the owner's diagnostics and for tests.
  int CurrentSubpacketLength() const { return x.subLen; }
  // The length sent: the one above, or shorter while the line needs many repeats.
  int EffectiveSubpacketLength() const { return SendLength(); }
  int ConfiguredSubpacketLength() const { return x.cfgSubLen; }
  int Window() const { return x.window; }
  int WindowCounter() const { return x.winCount; }
  int RcvStatusValue() const { return x.rcvStatus; }
  int TxtStatusValue() const { return x.txtStatus; }
  const char* FileName() const { return x.fileName; }
  const char* FrameName(int type) const;

 private:
  template <int N>
  struct BufferOf {
    static constexpr int kSize = N;
    std::uint8_t data[N];
    int index;
    int count;
  };
  using Buffer = BufferOf<kBufSize>;
  // A whole sub-packet as lrzsz sends them with -8 (8 KiB), with room to spare.
  using DataBuffer = BufferOf<8192 + 64>;
  // Room for a whole sub-packet even when every byte needs an escape.
  using OutBuffer = BufferOf<2 * kBufSize + 64>;

  // Object, poll and status.
  void Init();
  void SetStatus(int bit);
  void ResetReceive(int reason);
  void ResetTransmit();
  void ResetAll();
  void SendDataTimedOut();
  bool StopRequested() const { return stop_ && stop_->load(std::memory_order_relaxed); }
  // A wait for the line ends here: true when the owner stopped the poll or the device is
  // gone (the transfer then ends in error).
  bool WaitBroken();
  void LineLost();
  // Whether the line still takes the written bytes: the data (inter-frame) time-out runs
  // from the last byte that left the output queue or was taken by a write. heldMs adds up
  // the pauses in which nothing moved.
  struct LineWatch {
    ZmInterval stall;
    long lastQueued = -1;
    std::int64_t lastMoveMs = 0;
    std::int64_t heldMs = 0;
  };
  void WatchLine(LineWatch& w);
  void LineMoved(LineWatch& w);
  bool LineMoving(LineWatch& w);
  // The receiver cannot answer what has not left the line: the send side's waits for an
  // answer are put off by the time the line stood still.
  void PutOffAnswerTimers(std::int64_t heldMs);
  void Step();
  // Closes the files and resets the engine once a final bit is set; returns the status.
  int EndTransfer();
  void CloseFiles();
  void TimeoutAction(const char* text);
  void LogBoth(const char* format, ...) __attribute__((format(printf, 2, 3)));
  template <class B>
  static void PutRaw(B& b, std::uint8_t c) {
    if (b.count < B::kSize - 1) b.data[b.count++] = c;
  }

  // Decoder.
  void FillInput();
  std::uint8_t NextInputByte();
  void UngetInputByte();
  std::uint8_t ReadEscaped(std::uint8_t b);
  static std::uint8_t DecodeEscaped(std::uint8_t c);
  void DecodeInput();
  // The peer's cancel (six CAN in a row) among the bytes not yet decoded; more are read
  // from the line while there is room. Index of the run's first byte, or -1.
  int CancelRunAhead();
  // Ends the transfer as the decoder does when it meets the peer's cancel.
  void PeerCancelled();
  bool CancelledWhileWaiting();
  void TakeCrcStep(std::uint8_t d);
  void CheckCrc();
  void CompleteFrame();
  void PublishHeader();
  void CrcZfileInfo();
  // The reason the ZFILE cannot be taken, or none.
  const char* ParseZfileInfo();
  void DiscardSubpacket();
  bool IsCrc32Kind() const { return x.hdrKind == 'C' || x.hdrKind == 'D'; }

  // Receive side.
  void OnRxHeader();
  void RunReceive();
  void TakeSubpacket();
  void EndOfSubpacket();
  void OnZcrcAnswer();
  bool CloseReceiveFile();
  void OnZeof();
  bool StallWatch();
  std::int64_t StallMs() const;
  // A time-out once the file is closed complete ends the download complete.
  bool DoneWithoutZfin(const char* why);
  void EndDownloadInError(const char* text);
  const char* StateName() const;

  // Send side.
  void OnTxHeader();
  void RunSend();
  void DataStep();
  void AdjustSubpacketLength(bool atZrinit);
  void NextFileOrFinish();
  void SendTimeoutAction();
  int SendLength() const;
  std::uint32_t InFlightLimit() const;
  void OnZrposBounded(std::uint32_t pos);
  void OnAckBounded(std::uint32_t pos);

  CrcTableBlock crc_;
  // Settings.
  bool baseNameOnly_;
  int startupTo_ = 60;
  int interFrameTo_ = 60;
  int cmdRespTo_ = 10;
  bool promptZrinit_ = false;
  const std::atomic<bool>* stop_ = nullptr;
  // Links.
  std::unique_ptr<C_ZModemTxtStat> userLog_;
  std::unique_ptr<C_ZModemTxtStat> debugLog_;
  ZmLink* port_;
  std::unique_ptr<ZmLink> ownLink_;

  // The transfer area: Init sets all of it to zero.
  struct Area {
    int mode = 0;  // 0 none, 1 send, 2 receive
    int status = 0;
    int startupPending = 0;
    int allowGrowth = 0;
    int headerSeen = 0;
    int resyncPending = 0;
    int skipDecodeOnce = 0;
    Buffer in;
    std::FILE* rcvFile = nullptr;
    int resume = 0;
    std::uint32_t localLength = 0;
    std::uint32_t localCrc = 0;
    int rcvStatus = 0;
    int decState = 0;
    int zdlePending = 0;
    std::uint16_t crc16 = 0;
    std::uint32_t crc32 = 0;
    int crcLen = 0;
    int hdrCount = 0;
    std::uint8_t crcBytes[4];
    int crcCount = 0;
    int canRun = 0;
    std::uint8_t hex[2];
    int hexCount = 0;
    int frameType = 0;
    std::uint32_t hdrValue = 0;
    char fileName[256];
    std::int32_t remaining = 0;
    std::int32_t fileLength = 0;
    std::int32_t rcvPos = 0;
    std::int32_t confirmedPos = 0;
    std::int32_t lastAckPos = 0;
    int goodSubpackets = 0;
    ZmInterval interFrameTimer, stateTimer, resendTimer;
    std::int32_t lastRawCount = 0;
    ZmInterval stallTimer;
    ZmInterval writeWatchdog;
    int watchdogArmed = 0;
    int hdrKind = 0;
    int lastFrameType = 0;
    std::uint32_t lastValue = 0;
    std::uint8_t hdrBytes[4];  // received P0..P3
    std::uint8_t txHdr[4];     // P0..P3 of the next header sent
    int useCrc32 = 0;
    std::uint32_t lastZrposPos = 0;
    int hdrDecoded = 0;
    int recovery = 0;
    std::FILE* sendFile = nullptr;
    int txtStatus = 0;
    std::int32_t bytesLeft = 0;
    std::int32_t winCount = 0;
    char localPaths[10][256];
    char remoteNames[10][256];
    int queuedFiles = 0;
    std::uint32_t sendPos = 0;
    std::uint32_t afterLastPos = 0;
    int zdataCount = 0;
    int zrposCount = 0;
    int subpacketsSent = 0;
    ZmInterval sendTimer;
    ZmInterval drainTimer;
    OutBuffer out;
    DataBuffer data;
    Buffer info;
    std::uint8_t curByte = 0;
    std::uint8_t prevByte = 0;
    int timedOut = 0;
    int infoComplete = 0;
    int subpacketComplete = 0;
    int frameEndSeen = 0;
    std::uint8_t frameEndCode = 0;
    int winThisStep = 0;
    int window = 0;
    int subLen = 0;
    int cfgSubLen = 0;
    int badCrc = 0;
    ZmInterval rateTimer;
    // Bytes of the sub-packet being decoded that were counted against the announced length,
    // and those that grew the file: a discarded sub-packet gives both back.
    std::int32_t takenRemaining = 0;
    std::int32_t takenGrowth = 0;
    // Data bytes past the announced length, of the sub-packet being decoded and of those
    // taken: with the kept bytes, what the sender really sent.
    std::int32_t takenBeyond = 0;
    std::int64_t beyondBytes = 0;
    int gotZfile = 0;     // the sender offered the download file
    int fileDone = 0;     // a ZEOF closed the download file
    int skipped = 0;      // the receiver skipped the upload
    std::int32_t oversizeAt = -1;  // confirmed position of the last overlong sub-packet
    int oversizeCount = 0;
    std::int32_t lastStallPos = 0;  // confirmed position at the last stall check
    int beyondLogged = 0;           // bytes past the announced length were dropped
    int fileRefused = 0;            // the sender's ZFILE could not be taken
    // Upload on a line that has needed corrections: every sub-packet asks for ZACK and
    // no more than a bound runs ahead of the receiver's last acknowledgement, so that a
    // repeat costs little; the sub-packet length follows the repeats within the configured
    // and shortened length, halving when repeats come close together and doubling after
    // clean runs.
    int bounded = 0;
    std::uint32_t ackedPos = 0;     // the receiver has everything before this
    std::uint32_t runFrom = 0;      // where the current run without repeats began
    int effLen = 0;                 // sub-packet length sent (0: the configured, shortened length)
    std::uint32_t fileSize = 0;
    ZmInterval probeTimer;          // a ZACK that does not come: probe with a ZDATA
    int probing = 0;                // a probe is out; the receiver has not answered since
  };
  Area x;

  ZmProgressRec progress_;
};
