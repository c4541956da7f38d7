#include "sim/rxsim/Bytelog.h"

namespace rxsim {

ByteLog::~ByteLog() {
  if (file_) std::fclose(file_);
}

std::string EscapeLogBytes(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\\') out += "\\\\";
    else if (c < 0x20 || c > 0x7E) {
      char h[8];
      std::snprintf(h, sizeof h, "\\x%02X", c);
      out += h;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool ByteLog::OnRawInput(Receiver&, const char* p, std::size_t n, std::int64_t nowMs) {
  if (n == 0) return false;
  entries_.push_back({nowMs, std::string(p, n)});
  if (file_) {
    std::fprintf(file_, "%lld %s\n", static_cast<long long>(nowMs), EscapeLogBytes(entries_.back().bytes).c_str());
    std::fflush(file_);
  }
  return false;  // logged, not taken: the receiver still reads them
}

bool ByteLog::OnOption(const std::string& option, const std::function<std::string()>& next) {
  if (option != "--log") return false;
  const std::string path = next();
  if (file_) std::fclose(file_);
  file_ = std::fopen(path.c_str(), "w");
  return true;
}

std::string ByteLog::All() const {
  std::string s;
  for (const auto& e : entries_) s += e.bytes;
  return s;
}

ByteLog* FindByteLog(Receiver& rx) {
  for (const auto& m : rx.Modules())
    if (auto* l = dynamic_cast<ByteLog*>(m.get())) return l;
  return nullptr;
}

}  // namespace rxsim
