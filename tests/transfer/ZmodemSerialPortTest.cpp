// The engine on the program's own buffered serial port, opened on a pseudo-terminal that a
// relay joins to lrzsz's.
#include <gtest/gtest.h>

#include "link/Serport.h"
#include "platform/Clock.h"
#include "transfer/ZmTestSupport.h"
#include "transfer/Zmdmlink.h"

using namespace zmtest;
namespace fs = std::filesystem;

namespace {
// Polls to a final status; the user log's lines are kept for the failure message.
int PollUntilFinal(C_ZModem& zm, int ms, std::string* log) {
  std::int64_t until = plat::MonoMs() + testsupport::WideMs(ms);
  int st = 0;
  while (plat::MonoMs() < until) {
    st = zm.Poll();
    const char* lines[C_ZModemTxtStat::kLineCount];
    int n = 0;
    if (zm.TakeUserLog(lines, &n))
      for (int i = n - 1; i >= 0; --i)
        if (std::string(lines[i]) != "Receiving Data")
          *log += std::string(lines[i]) + "\n";
    if (st & kZmFinalBits) break;
  }
  return st;
}

// The engine's own start-up and frame limits are a wait for the peer, stretched as every test
// wait is: sz and rz may take seconds to start on a busy machine.
void SetWideTimeouts(C_ZModem& zm) {
  const int wide = static_cast<int>(testsupport::WideSeconds(5));
  zm.SetTimeouts(wide, wide, 1);
}
}  // namespace

TEST(ZmodemSerialPort, DownloadAndUploadThroughTheSerialLink) {
  // Our one port; each lrzsz session has a far end of its own, as a new call would: on a
  // shared far end, a ZFIN the first session left unread was read by the next rz, which
  // answered it and ended before the upload began.
  Pty ours;
  ASSERT_TRUE(ours.Open());
  std::string path = ours.slavePath;
  C_SerialPort port(0, [path](const std::string&) { return std::make_unique<C_CommPort>(path); });
  // On a pseudo-terminal the link paces its output at the baud rate, as a line would.
  ASSERT_EQ(port.Open(115200, 0, 8, 0, 0, 0), 1) << port.LastErrorText();
  auto data = RandomBytes(30000, 21);
  {
    Pty theirs;
    ASSERT_TRUE(theirs.Open());
    Relay relay(ours.master, theirs.master, {});
    fs::path dir = ScratchDir("serport-rx");
    WriteFile(dir / "remote.bin", data);
    C_ZModem zm(true, &port, 9);
    SetWideTimeouts(zm);
    ASSERT_EQ(zm.StartReceive("REMOTE.BIN", (dir / "local.bin").c_str(), false, 0, 0, false), 1);
    Peer sz;
    ASSERT_TRUE(sz.Start({"/usr/bin/sz", "-q", "remote.bin"}, theirs.slave, dir));
    std::string log;
    EXPECT_EQ(PollUntilFinal(zm, 20000, &log) & kZmFinalBits, kZmComplete) << log << sz.Stderr();
    EXPECT_EQ(sz.Wait(3000), 0);
    EXPECT_TRUE(ReadFile(dir / "local.bin") == data);
  }
  {
    Pty theirs;
    ASSERT_TRUE(theirs.Open());
    Relay relay(ours.master, theirs.master, {});
    fs::path dir = ScratchDir("serport-tx");
    fs::create_directories(dir / "rz");
    WriteFile(dir / "FW.BIN", data);
    C_ZModem zm(true, &port, 9);
    SetWideTimeouts(zm);
    ASSERT_EQ(zm.StartSend("FW.BIN", (dir / "FW.BIN").c_str(), false), 1);
    Peer rz;
    ASSERT_TRUE(rz.Start({"/usr/bin/rz", "-q"}, theirs.slave, dir / "rz"));
    std::string log;
    EXPECT_EQ(PollUntilFinal(zm, 20000, &log) & kZmFinalBits, kZmComplete) << log << rz.Stderr();
    EXPECT_EQ(rz.Wait(3000), 0);
    EXPECT_TRUE(ReadFile(dir / "rz" / "fw.bin") == data);
  }
}
