#pragma once
// A simulated receiver: answers the command protocol as a receiver would, at its own line
// speed, with faults on request (delayed, dropped and corrupted replies, garbage). The core
// is byte-in, byte-out with the time passed in, so tests can drive it in-process with a
// manual clock; the rxsim program puts it on a pseudo-terminal.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace rxsim {

struct Config {
  std::string modelField = "RK";  // RID field 2: model code and variant characters
  std::string options = "ABC";    // RID option letters
  std::string serial = "00123";
  std::string firmware = "2.10";
  char portLetter = 'A';
  long baud = 9600;           // the receiver's own line speed
  int replyDelayMs = 15;      // from the query's line end to the reply's first byte
  int gpmsgIntervalMs = 1000; // $GPMSG output period while switched on
  long clockOffsetSeconds = 0;  // receiver GPS time = the wall clock + this
};

// The XOR of the bytes between '$' and '*' as "*HH".
std::string StarChecksum(const std::string& sentenceWithoutEnding);

class Receiver {
 public:
  explicit Receiver(Config config = {});

  // Bytes from the PC, sent at pcBaud (0: take them as sent at the receiver's speed).
  void Receive(const void* bytes, std::size_t n, long pcBaud, std::int64_t nowMs);
  // Appends the bytes due by nowMs. Bytes "sent" while the PC listens at another speed
  // arrive as garbage.
  void TakeOutput(std::int64_t nowMs, long pcBaud, std::string& out);
  bool HasPendingOutput() const { return !queue_.empty(); }

  // Faults. code is the query's code ("RID", "PRT", "GIS" ...) or "*" for every reply.
  void DropNext(const std::string& code, int count);
  void CorruptNext(const std::string& code, int count);  // wrong checksum
  void DelayNext(const std::string& code, int count, int delayMs);
  void SetSilent(bool silent) { silent_ = silent; }
  // Raw bytes out, due at nowMs.
  void Inject(const std::string& bytes, std::int64_t nowMs);

  // A reply for a query code without a built-in one: the text up to its checksum
  // ("$PKLBR,GIS,..."); the checksum and CR LF are added. A generator sees the query line.
  void SetReply(const std::string& code, const std::string& sentence);
  void SetReplyGenerator(const std::string& code,
                         std::function<std::string(const std::string& queryLine)> gen);

  long Baud() const { return config_.baud; }
  void SetBaud(long baud) { config_.baud = baud; }
  const Config& config() const { return config_; }
  Config& config() { return config_; }
  bool GpmsgOn() const { return gpmsgOn_; }

  // What arrived: every complete line (without CR LF), and per query code the count.
  const std::vector<std::string>& Lines() const { return lines_; }
  int QueryCount(const std::string& code) const;
  int SettingCount(const std::string& code) const;

 private:
  struct Out {
    std::int64_t due;
    std::string bytes;
  };
  struct Fault {
    int drop = 0;
    int corrupt = 0;
    int delayCount = 0;
    int delayMs = 0;
  };
  void HandleLine(const std::string& line, std::int64_t nowMs);
  void Reply(const std::string& code, std::string sentence, std::int64_t nowMs,
             bool withChecksum = true);
  std::string ZdaSentence() const;
  bool TakeFault(const std::string& code, int Fault::*field);

  Config config_;
  std::string partial_;
  bool lineGarbled_ = false;
  std::deque<Out> queue_;
  std::map<std::string, Fault> faults_;
  std::map<std::string, std::string> replies_;
  std::map<std::string, std::function<std::string(const std::string&)>> generators_;
  std::vector<std::string> lines_;
  std::map<std::string, int> queryCounts_;
  std::map<std::string, int> settingCounts_;
  bool silent_ = false;
  bool gpmsgOn_ = false;
  std::int64_t nextGpmsg_ = 0;
  std::int64_t lastInputMs_ = 0;
  long pendingBaud_ = 0;  // a speed change takes effect after its acknowledge is sent
  std::int64_t pendingBaudAt_ = 0;
};

// A status (GIS) reply of the receiver: memory in bytes, the configured options, serial and
// firmware, its time of day; 239 bytes with its ending.
std::string GisSentence(const Config& config, long totalMemory = 8388608,
                        long freeMemory = 4194304);

// Line speeds by speed code 0..9.
long BaudOfCode(int code);
int CodeOfBaud(long baud);

}  // namespace rxsim
