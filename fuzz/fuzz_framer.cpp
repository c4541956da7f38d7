// folders: link manager common platform
// Random receiver output through the buffered link, the framer and the decoders: the input
// arrives in chunks (the first byte of each chunk gives its length) so that packets split
// across polls, and each poll step frames whatever is held.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "link/Msg_send.h"
#include "link/Msgparser.h"
#include "link/Serport.h"
#include "manager/Settings.h"
#include "platform/Clock.h"

namespace {

class FeedPort : public C_CommPort {
 public:
  explicit FeedPort(std::string* pending) : pending_(pending) {}
  bool IsValid() const override { return true; }
  unsigned Read(void* buffer, unsigned maxBytes, bool) override {
    unsigned n = static_cast<unsigned>(std::min<std::size_t>(maxBytes, pending_->size()));
    pending_->copy(static_cast<char*>(buffer), n);
    pending_->erase(0, n);
    return n;
  }
  unsigned Write(const void*, unsigned n) override { return n; }
  bool SetBaudRate(int) override { return true; }
  bool SetLineFormat(int, int, int) override { return true; }
  bool SetHandshake(int, int, int, unsigned char, unsigned char) override { return true; }
  bool ClearError(unsigned* e, CommStat* s) override {
    if (e) *e = 0;
    if (s) *s = CommStat{};
    return true;
  }
  bool GetModemStatus(unsigned* s) override {
    *s = 0;
    return true;
  }

 private:
  std::string* pending_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    plat::testclock::Enable();
    ResetSettings();
    SetDispVerboseDiag(0);
    return true;
  }();
  (void)once;
  std::string pending;
  C_SerialPort port(0, [&](const std::string&) { return std::make_unique<FeedPort>(&pending); });
  if (!port.Open(115200, 0, 8, 0, 1, 1)) return 0;
  C_RcvrMsgSender sender(&port);
  C_RcvrInMsgParser parser(&port, &sender);
  std::size_t i = 0;
  int steps = 0;
  while ((i < size || port.BytesAvailable() > 0) && steps < 2000) {
    if (i < size) {
      std::size_t n = std::min<std::size_t>(1 + data[i] % 64, size - i - 1);
      pending.append(reinterpret_cast<const char*>(data + i + 1), n);
      i += n + 1;
    }
    for (int k = 0; k < 30; ++k) {
      int id = 0, ce = 0, pe = 0;
      if (!parser.GetPacket(1, &id, &ce, &pe) && port.BytesAvailable() == 0) break;
      ++steps;
    }
    // Bytes that never complete a packet: drop the oldest, as the stall watch does.
    if (i >= size && port.BytesAvailable() > 0) port.ReadByte();
  }
  return 0;
}
