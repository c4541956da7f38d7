// The receiver's side of a firmware load: the burn command (FSH) is acknowledged only when
// RKCODE.BIN in the file memory has the CRC-32 it names, and is refused otherwise; the
// networking card's state is the LPC reply. For the refusal tests the receiver can also
// refuse the next upload at the ZModem level: it answers the file header with ZSKIP, or
// ends the session with ZFIN before any data.
//   --networking on|off         the LPC reply's card state (default off)
//   --refuse-upload skip|fin    refuse the next FIL UPLOAD after its ACK
//   stdin: refuse-upload skip|fin|none
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <vector>

#include "sim/rxsim/Rxsim.h"

namespace rxsim {
namespace {

namespace fs = std::filesystem;

std::uint32_t Crc32(const std::vector<unsigned char>& d) {
  if (d.empty()) return 0x12345678u;
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : d) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A ZModem hex header as a receiver sends it.
std::string HexHeader(int type, const unsigned char p[4]) {
  unsigned char bytes[5] = {static_cast<unsigned char>(type), p[0], p[1], p[2], p[3]};
  std::uint16_t crc = 0;
  for (unsigned char b : bytes) {
    crc ^= static_cast<std::uint16_t>(b << 8);
    for (int k = 0; k < 8; ++k) crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  char hex[32];
  std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3],
                bytes[4], crc >> 8, crc & 0xFF);
  std::string s = "**\x18" "B";
  s += hex;
  s += "\r\x8a";
  if (type != 8) s += '\x11';  // XON, except after ZFIN
  return s;
}

enum { kZrinit = 1, kZskip = 5, kZfin = 8 };

class FirmwareModule : public Module {
 public:
  bool OnOption(const std::string& option, const std::function<std::string()>& next) override {
    if (option == "--networking") {
      networking_ = next() == "on";
      return true;
    }
    if (option == "--refuse-upload") {
      refuse_ = next();
      return true;
    }
    return false;
  }

  bool OnCommand(Receiver&, const std::string& cmd, std::istream& in) override {
    if (cmd != "refuse-upload") return false;
    in >> refuse_;
    return true;
  }

  bool OnSentence(Receiver& rx, const Sentence& s, std::int64_t nowMs) override {
    if (s.query && s.code == "LPC" && networking_ && !rx.Overridden("LPC")) {
      rx.Reply("LPC", "$PKLBR,LPC,ON,0,0,0,0,0,A,0,0,0,0,0,0,B", nowMs);
      return true;
    }
    if (s.query) return false;
    const auto& f = s.fields;
    if (s.code == "FSH" && f.size() >= 5) {
      std::vector<unsigned char> image;
      // rz writes a received upper-case name in lower case.
      fs::path p = fs::path(rx.config().filesDir) / "RKCODE.BIN";
      std::error_code ec;
      if (!fs::exists(p, ec)) p = fs::path(rx.config().filesDir) / "rkcode.bin";
      std::ifstream in(p, std::ios::binary);
      if (in) image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      unsigned long want = std::strtoul(f[4].c_str(), nullptr, 16);
      if (in && Crc32(image) == want) rx.Ack(nowMs);
      else rx.Nak(nowMs);
      return true;
    }
    if (s.code == "FIL" && f.size() >= 5 && f[2] == "UPLOAD" && (refuse_ == "skip" || refuse_ == "fin")) {
      mode_ = refuse_;
      refuse_.clear();
      rx.Ack(nowMs);
      const unsigned char flags[4] = {0, 0, 0, 0x23};  // full duplex, overlapped I/O, CRC-32
      rx.Inject(HexHeader(kZrinit, flags), nowMs + 50);
      seen_.clear();
      return true;
    }
    return false;
  }

  bool OnRawInput(Receiver& rx, const char* p, std::size_t n, std::int64_t nowMs) override {
    if (mode_.empty()) return false;
    seen_.append(p, n);
    const unsigned char zero[4] = {0, 0, 0, 0};
    // The sender's file header (binary, CRC-16 or CRC-32) or its end of session.
    if (!answered_ && (seen_.find("\x18" "A\x04") != std::string::npos ||
                       seen_.find("\x18" "C\x04") != std::string::npos)) {
      answered_ = true;
      rx.Inject(HexHeader(mode_ == "skip" ? kZskip : kZfin, zero), nowMs);
      if (mode_ == "fin") Done();
      return true;
    }
    if (answered_ && seen_.find("\x18" "B08") != std::string::npos) {
      rx.Inject(HexHeader(kZfin, zero), nowMs);
      Done();
    }
    return true;
  }

 private:
  void Done() {
    mode_.clear();
    answered_ = false;
    seen_.clear();
  }
  bool networking_ = false;
  std::string refuse_, mode_, seen_;
  bool answered_ = false;
};

}  // namespace

std::unique_ptr<Module> MakeFirmwareModule() { return std::make_unique<FirmwareModule>(); }

}  // namespace rxsim
