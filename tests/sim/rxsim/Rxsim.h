#pragma once
// A simulated receiver: answers the command protocol as a receiver would, at its own line
// speed, with faults on request (delayed, dropped and corrupted replies, garbage). The core
// is byte-in, byte-out with the time passed in, so tests can drive it in-process with a
// manual clock; the rxsim program puts it on a pseudo-terminal.
#include <cstdint>
#include <deque>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <set>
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
  // Speed codes of ports A..D; the link's own port always reports its line speed.
  int portSpeeds[4] = {5, 5, 5, 5};
  int replyDelayMs = 15;      // from the query's line end to the reply's first byte
  int gpmsgIntervalMs = 1000; // $GPMSG output period while switched on
  long clockOffsetSeconds = 0;  // receiver GPS time = the wall clock + this
  std::string filesDir;         // the receiver's file memory: one local file per receiver file
};

// The XOR of the bytes between '$' and '*' as "*HH".
std::string StarChecksum(const std::string& sentenceWithoutEnding);

class Receiver;

// One sentence from the PC: the line without its checksum, split at commas.
struct Sentence {
  std::string line;                 // as received, without CR LF
  std::vector<std::string> fields;  // fields[0] is "$PKLBQ" or "$PKLBS"
  std::string code;                 // fields[1], with the sub-code for RTC and EPC
  bool query = false;               // $PKLBQ
  bool hasChecksum = false;
  bool checksumOk = true;
};

// A part of the receiver kept in its own file (file table, settings store, transfers, ...).
// Modules see each sentence before the built-in replies, in the order they were added.
class Module {
 public:
  virtual ~Module() = default;
  // True when the module answered (or deliberately ignored) the sentence.
  virtual bool OnSentence(Receiver&, const Sentence&, std::int64_t /*nowMs*/) { return false; }
  // Bytes from the PC before line framing; true when the module took them (a transfer).
  virtual bool OnRawInput(Receiver&, const char*, std::size_t, std::int64_t) { return false; }
  // Called whenever output is collected: periodic output and timed work.
  virtual void OnTick(Receiver&, std::int64_t /*nowMs*/) {}
  // A program option ("--files"); next() takes its value. True when known.
  virtual bool OnOption(const std::string&, const std::function<std::string()>&) { return false; }
  // A line command on the program's stdin. True when known.
  virtual bool OnCommand(Receiver&, const std::string&, std::istream&) { return false; }
  // Called once by the program after the pty exists (path of its slave side).
  virtual void OnStart(Receiver&, const std::string& /*slavePath*/) {}
};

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

  // A reply set from outside (SetReply, SetReplyGenerator, --reply): modules leave it be.
  bool Overridden(const std::string& code) const { return overridden_.count(code) != 0; }

  long Baud() const { return config_.baud; }
  void SetBaud(long baud) { config_.baud = baud; }
  const Config& config() const { return config_; }
  Config& config() { return config_; }
  bool GpmsgOn() const { return gpmsgOn_; }
  void SetGpmsgOn(bool on, std::int64_t nowMs) {
    gpmsgOn_ = on;
    nextGpmsg_ = nowMs + config_.gpmsgIntervalMs;
  }

  // Modules: the receiver owns them; they are consulted in the order added.
  Module& AddModule(std::unique_ptr<Module> m);
  const std::vector<std::unique_ptr<Module>>& Modules() const { return modules_; }
  // A reply as the built-ins send it (faults apply; checksum and CR LF added when asked).
  void Reply(const std::string& code, std::string sentence, std::int64_t nowMs,
             bool withChecksum = true);
  void Ack(std::int64_t nowMs) { Reply("ACK", "$PKLBR,ACK", nowMs, false); }
  void Nak(std::int64_t nowMs) { Reply("NAK", "$PKLBR,NAK", nowMs, false); }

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
  std::vector<std::unique_ptr<Module>> modules_;
  std::set<std::string> overridden_;
};

// Adds every module of the simulator (one line per module, in Modules.cpp).
void AddStandardModules(Receiver& rx);

// A status (GIS) reply of the receiver: memory in bytes, the configured options, serial and
// firmware, its time of day; 239 bytes with its ending.
std::string GisSentence(const Config& config, long totalMemory = 8388608,
                        long freeMemory = 4194304);

// Line speeds by speed code 0..9.
long BaudOfCode(int code);
int CodeOfBaud(long baud);

}  // namespace rxsim
