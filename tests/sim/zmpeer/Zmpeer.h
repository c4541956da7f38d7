#pragma once
// A scripted, hostile ZModem peer: a small sender or receiver of its own (frames built and
// read here, independently of the engine) that misbehaves on purpose in one chosen way, the
// way a bad line or a careless implementation would. Byte-in, byte-out with the time passed
// in, so a test can run it against the engine in-process on a manual clock; the zmpeer
// program runs it on its standard input and output.
#include <cstdint>
#include <string>
#include <vector>

namespace zmpeer {

using Bytes = std::vector<std::uint8_t>;

enum class Fault {
  None,
  // Sender: the first ZFILE information has a damaged length digit and so a bad CRC.
  ZfileLengthDamaged,
  // Sender: the bytes from `cutAt` to the end never reach the line; ZEOF says the end.
  DataLostBeforeZeof,
  // Sender: the file really ends at `cutAt`, below the length ZFILE announced.
  ZeofBelowAnnounced,
  // Sender: sends the whole file but ZFILE announced only `announced` bytes.
  ZeofBeyondAnnounced,
  // Sender: frames end with ZCRCW; the ZDATA header after the first ZACK is lost.
  ZdataLostAfterZack,
  // Receiver: the first ZFILE is lost; ZRINIT is repeated a while later.
  ZfileLostZrinitRepeated,
  // Receiver: the file is refused with ZSKIP.
  SkipFile,
  // Receiver: ZFIN instead of ZRPOS after ZFILE.
  FinBeforeData,
  // Receiver: the first ZFILE is answered with ZNAK.
  ZnakOnZfile,
  // Receiver: answers ZFILE with a ZRPOS past the file's end.
  ZrposBeyondEnd,
  // Sender: after the file's ZEOF and the engine's ZRINIT it says nothing more.
  NoZfin,
  // Sender: after the file, a stray header (ZNAK) instead of ZFIN, then silence.
  StrayFrameAfterFile,
  // Sender: ZFILE information without a length.
  ZfileNoLength,
  // Sender: ZFILE announces 2^31 bytes.
  ZfileHugeLength,
  // Sender: ZFILE with a name of 300 characters.
  ZfileLongName,
  // Receiver: cancels at `cutAt` bytes, its CANs in the middle of a hex header of its own.
  CancelInHexHeader,
  // Receiver: at `cutAt` a ZRPOS whose line end is damaged, then its cancel.
  CancelAfterDamagedLineEnd,
  // Receiver: asks for one repeat at `cutAt`, then falls silent for good.
  SilentAfterRepeat,
};

bool ParseFault(const std::string& name, Fault& f);

struct Script {
  bool sender = true;     // true: the peer sends `file`; false: it receives
  Fault fault = Fault::None;
  Bytes file;             // what the sender sends
  long announced = -1;    // length in ZFILE (-1: the file's size)
  long cutAt = 0;         // see the faults
  int subpacket = 1024;   // data bytes per sub-packet
  int repeatAfterMs = 2000;  // ZfileLostZrinitRepeated: silence before the repeat
};

class Peer {
 public:
  explicit Peer(Script s);
  // Bytes from the engine at nowMs.
  void Receive(const std::uint8_t* p, std::size_t n, std::int64_t nowMs);
  // Timed behaviour (repeats); call now and then.
  void Tick(std::int64_t nowMs);
  // What the peer put on the line since the last call.
  Bytes TakeOutput();

  bool Done() const { return done_; }
  bool SawCancel() const { return canRun_ >= 5; }  // the engine sent its cancel sequence
  const Bytes& Received() const { return received_; }  // receiver: the file as written
  // Counts of what the engine sent (hex or binary headers by type) and other notes.
  int HeadersSeen(int type) const { return type >= 0 && type < 21 ? seen_[type] : 0; }
  const std::vector<std::string>& Notes() const { return notes_; }

 private:
  struct Header {
    int type = -1;
    std::uint8_t p[4] = {0, 0, 0, 0};
    std::uint32_t Pos() const {
      return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
             (std::uint32_t{p[3]} << 24);
    }
  };
  // Decoder: headers, and for the receiver the ZFILE and ZDATA sub-packets.
  void Feed(std::uint8_t b);
  void OnHeader(const Header& h);
  void OnSubpacket(const Bytes& data, std::uint8_t end, bool crcOk);
  void SenderOnHeader(const Header& h);
  void ReceiverOnHeader(const Header& h);

  // Encoder.
  void Hex(int type, std::uint32_t pos);
  void HexFlags(int type, std::uint8_t p0, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3);
  void Bin(int type, std::uint32_t pos);
  void BinFlags(int type, const std::uint8_t p[4], bool breakCrc = false);
  void Sub(const std::uint8_t* data, std::size_t n, std::uint8_t end, bool breakCrc = false);
  void Esc(std::uint8_t c);
  void SendZfile(bool damaged);
  void SendDataFrom(std::uint32_t pos);

  Script s_;
  Bytes out_;
  Bytes received_;
  bool done_ = false;
  std::int64_t now_ = 0;
  int seen_[21] = {};
  std::vector<std::string> notes_;

  // Decoder state.
  enum { Hunt, Pad, Kind, HexBody, BinBody, SubData } st_ = Hunt;
  bool zdle_ = false;
  char kind_ = 0;
  Bytes body_;
  std::string hex_;
  bool inZfile_ = false;  // the sub-packet belongs to ZFILE (else ZDATA)
  Bytes sub_;
  int subCrcLeft_ = -1;
  std::uint8_t subEnd_ = 0;
  Bytes subCrc_;
  bool crc32_ = true;     // the last binary header's form

  // Sender state.
  bool zfileDamagedSent_ = false;
  bool lostOnce_ = false;
  bool zackSeen_ = false;
  bool zeofSent_ = false;
  std::uint32_t txPos_ = 0;
  // Receiver state.
  bool zfileLost_ = false;
  std::int64_t repeatDue_ = -1;
  std::uint32_t rxPos_ = 0;
  bool znakSent_ = false;
  bool faultDone_ = false;
  bool silent_ = false;
  int canRun_ = 0;
  void Cancel();
};

}  // namespace zmpeer
