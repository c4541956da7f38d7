#pragma once
// The receiver's log of what reached it: every chunk of bytes from the PC with its time.
// The program writes it to the file named by --log, one chunk a line: the time in ms, a
// blank, the bytes with \r, \n, \\ and \xHH escapes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/rxsim/Rxsim.h"

namespace rxsim {

struct LoggedBytes {
  std::int64_t ms;
  std::string bytes;
};

class ByteLog : public Module {
 public:
  ~ByteLog() override;
  bool OnRawInput(Receiver&, const char* p, std::size_t n, std::int64_t nowMs) override;
  bool OnOption(const std::string& option, const std::function<std::string()>& next) override;

  const std::vector<LoggedBytes>& Entries() const { return entries_; }
  // Every byte received, in order.
  std::string All() const;
  void Clear() { entries_.clear(); }

 private:
  std::vector<LoggedBytes> entries_;
  std::FILE* file_ = nullptr;
};

// The receiver's log module (added by AddStandardModules); null when absent.
ByteLog* FindByteLog(Receiver& rx);
// One chunk as the log file writes it.
std::string EscapeLogBytes(const std::string& bytes);

}  // namespace rxsim
