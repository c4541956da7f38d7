// The serial device on a pseudo-terminal and the buffered link's ring, trace and waits.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "link/SimPort.h"
#include "platform/Serial.h"
#include "support/Patience.h"

namespace {

struct Pty {
  int master = -1;
  std::string slave;
  Pty() {
    std::string err;
    EXPECT_TRUE(plat::OpenPseudoTerminal(master, slave, &err)) << err;
  }
  ~Pty() {
    if (master >= 0) ::close(master);
  }
  std::string ReadMaster() {
    std::string out;
    char buf[256];
    for (int i = 0; i < testsupport::WideTries(50); ++i) {
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) out.append(buf, static_cast<std::size_t>(n));
      else if (!out.empty()) break;
      else usleep(2000);
    }
    return out;
  }
};

TEST(SerialDevice, PtyOpensExclusivelyWithLinesOnAndRefusesOneAndAHalfStopBits) {
  Pty pty;
  plat::SerialDevice dev;
  ASSERT_TRUE(dev.Open(pty.slave)) << dev.LastErrorText();
  EXPECT_TRUE(dev.IsPseudoTerminal());
  EXPECT_EQ(dev.ModemLines() & (plat::kLineCts | plat::kLineDsr),
            plat::kLineCts | plat::kLineDsr);
  plat::SerialDevice second;
  EXPECT_FALSE(second.Open(pty.slave));  // no other program shares the port
  EXPECT_NE(second.LastError(), 0);

  EXPECT_FALSE(dev.SetLineFormat(0, 8, 1));
  EXPECT_NE(dev.LastErrorText().find("1.5 stop bits"), std::string::npos);
  EXPECT_TRUE(dev.SetLineFormat(3, 7, 2));
  // A pseudo-terminal drops parity and 7 data bits, so the termios is checked directly.
  termios t{};
  ASSERT_TRUE(plat::ApplyLineFormat(t, 3, 7, 2));  // mark parity through CMSPAR
  EXPECT_TRUE(t.c_cflag & CMSPAR);
  EXPECT_TRUE(t.c_cflag & PARENB);
  EXPECT_TRUE(t.c_cflag & PARODD);
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
  EXPECT_FALSE(plat::ApplyLineFormat(t, 0, 8, 1));
  ASSERT_TRUE(plat::ApplyLineFormat(t, 2, 8, 0));
  EXPECT_FALSE(t.c_cflag & (CMSPAR | PARODD | CSTOPB));
  ASSERT_TRUE(dev.SetBaud(57600));
  EXPECT_EQ(dev.Baud(), 57600);
  EXPECT_FALSE(dev.SetBaud(56000));

  char b[8];
  EXPECT_EQ(dev.Read(b, sizeof b), 0);  // nothing queued: returns at once
  dev.Close();
  plat::SerialDevice again;
  EXPECT_TRUE(again.Open(pty.slave));  // released on close
}

TEST(CommPort, MissingDeviceFailsEveryCall) {
  C_CommPort port("/dev/does-not-exist-ttyS77");
  EXPECT_FALSE(port.IsValid());
  EXPECT_NE(port.LastError(), 0u);
  char b[4] = {1, 2, 3, 4};
  EXPECT_EQ(port.Read(b, 4, false), 0u);
  EXPECT_EQ(port.Write(b, 4), 0u);
  EXPECT_FALSE(port.SetBaudRate(9600));
  EXPECT_NE(port.LastError(), 0u);
}

TEST(SerialPort, RealDeviceOnPtyCarriesBytesBothWays) {
  Pty pty;
  std::string slave = pty.slave;
  C_SerialPort link(0, [slave](const std::string&) { return std::make_unique<C_CommPort>(slave); });
  ASSERT_EQ(link.Open(9600, 0, 8, 0, 1, 0), 1) << link.LastErrorText();
  EXPECT_EQ(link.GetModemStatus() & (kLinkCts | kLinkDsr), kLinkCts);  // DSR not counted without DTR/DSR handshake
  EXPECT_EQ(link.GetModemStatusRaw() & (kLinkCts | kLinkDsr), kLinkCts | kLinkDsr);
  EXPECT_EQ(link.Write("$PKLBQ,RID\r\n", 12), 12);
  EXPECT_EQ(pty.ReadMaster(), "$PKLBQ,RID\r\n");
  ASSERT_EQ(::write(pty.master, "hello", 5), 5);
  link.WaitForBytes(5);
  for (int i = 0; i < testsupport::WideTries(100) && link.BytesAvailable() < 5; ++i) usleep(1000);
  ASSERT_EQ(link.BytesAvailable(), 5);
  EXPECT_EQ(link.ReadByte(), 'h');
  // The line settings reach the device.
  termios t{};
  ASSERT_EQ(tcgetattr(pty.master, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
  ASSERT_TRUE(link.SetLineParams(57600, 0, 8, 0));
  ASSERT_EQ(tcgetattr(pty.master, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B57600));
  EXPECT_FALSE(link.SetLineParams(9600, 0, 8, 1));
  link.Close();
  C_SerialPort bad(0, [slave](const std::string&) { return std::make_unique<C_CommPort>(slave); });
  EXPECT_EQ(bad.Open(9600, 0, 8, 1, 1, 0), 0);
  EXPECT_NE(bad.LastErrorText().find("1.5 stop bits"), std::string::npos);
  EXPECT_FALSE(bad.IsOpen());
}

// The last bytes written before the port closes (a modem's hang-up string as the program
// ends) reach the peer, read or not by the time of the close; tried often, as the bytes may
// still be on their way to the peer's side when the port closes.
TEST(SerialPort, BytesWrittenJustBeforeTheCloseReachThePeer) {
  Pty pty;
  // The peer's side stays open past the close, as a modem's would.
  const int keep = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(keep, 0);
  std::string slave = pty.slave;
  int lost = 0;
  for (int i = 0; i < 20; ++i) {
    C_SerialPort link(0, [slave](const std::string&) { return std::make_unique<C_CommPort>(slave); });
    ASSERT_EQ(link.Open(9600, 0, 8, 0, 1, 0), 1) << link.LastErrorText();
    for (char c : std::string("ATH0\r")) EXPECT_EQ(link.Write(&c, 1), 1);
    link.Close();
    const std::string got = pty.ReadMaster();
    if (got != "ATH0\r") {
      ++lost;
      ADD_FAILURE() << "closing #" << i << ": the peer got \"" << got << "\"";
      if (lost > 3) break;
    }
  }
  ::close(keep);
}

struct LinkFixture : ::testing::Test {
  void SetUp() override {
    plat::testclock::Enable();
    state = std::make_shared<ScriptPort::State>();
    link = std::make_unique<C_SerialPort>(0, ScriptFactory(state));
  }
  void TearDown() override { plat::testclock::Disable(); }
  std::shared_ptr<ScriptPort::State> state;
  std::unique_ptr<C_SerialPort> link;
};

TEST_F(LinkFixture, CharacterTimeAndDeviceRate) {
  ASSERT_EQ(link->Open(9600, 0, 8, 0, 1, 1), 1);
  struct {
    long baud;
    int charTime;
    long device;
  } cases[] = {{300, 40, 300}, {9600, 1, 9600}, {57600, 1, 57600}, {115200, 1, 115200},
               {14400, 1, 9600}, {1200, 10, 1200}};
  for (const auto& c : cases) {
    link->SetLineParams(c.baud, 0, 8, 0);
    EXPECT_EQ(link->GetCharTime(), c.charTime) << c.baud;
    EXPECT_EQ(link->GetLongTime(), 4 * c.charTime) << c.baud;
    EXPECT_EQ(link->GetBaudRate(), c.baud);
    EXPECT_EQ(state->baud, c.device) << c.baud;
  }
}

TEST_F(LinkFixture, RingKeepsOrderAcrossWrapAndNeverOverfills) {
  ASSERT_EQ(link->Open(9600, 0, 8, 0, 1, 1), 1);
  std::string data;
  for (int i = 0; i < 40000; ++i) data += static_cast<char>('A' + i % 26);
  state->input = data;
  std::string got;
  int maxHeld = 0;
  while (got.size() < data.size()) {
    int held = link->BytesAvailable();
    maxHeld = std::max(maxHeld, held);
    ASSERT_GT(held, 0);
    for (int i = 0; i < held && i < 1000; ++i) got += static_cast<char>(link->ReadByte());
  }
  EXPECT_EQ(got, data);
  EXPECT_LE(maxHeld, C_SerialPort::kRingSize - 1);
  // Nothing held: ReadByte removes nothing.
  EXPECT_EQ(link->BytesAvailable(), 0);
  link->ReadByte();
  EXPECT_EQ(link->BytesAvailable(), 0);
}

TEST_F(LinkFixture, TraceHoldsEverythingTakenBetweenTwoTakes) {
  ASSERT_EQ(link->Open(9600, 0, 8, 0, 1, 1), 1);
  state->input = "xy";
  link->ReadByte();  // nobody traces yet: not kept
  link->SetTraceEnabled(true);
  link->ReadByte();
  EXPECT_EQ(link->TakeTrace(), (std::vector<unsigned char>{'y'}));
  state->input = "abc";
  link->ReadByte();
  link->ReadByte();
  EXPECT_EQ(link->TakeTrace(), (std::vector<unsigned char>{'a', 'b'}));
  EXPECT_TRUE(link->TakeTrace().empty());
  link->ReadByte();
  // Far more than a tick's worth (the old trace restarted after 10,238 bytes).
  std::string big;
  for (int i = 0; i < 40000; ++i) big += static_cast<char>('A' + i % 26);
  state->input = big;
  while (link->BytesAvailable() > 0) link->ReadByte();
  EXPECT_EQ(link->TraceHeld(), 40001);
  std::vector<unsigned char> t = link->TakeTrace();
  EXPECT_EQ(std::string(t.begin(), t.end()), "c" + big);
}

TEST_F(LinkFixture, DrainStopsOnSilenceOrAfterTheLimit) {
  ASSERT_EQ(link->Open(9600, 0, 8, 0, 1, 1), 1);
  state->input = "12345";
  long n = 0;
  link->DrainInput(&n);
  EXPECT_EQ(n, 5);
  state->endless = true;
  link->DrainInput(&n);
  EXPECT_EQ(n, 10241);
}

TEST_F(LinkFixture, ModemStatusMasksUnusedHandshakes) {
  ASSERT_EQ(link->Open(9600, 0, 8, 0, 0, 0), 1);
  state->lines = kMsCtsOn | kMsDsrOn | kMsRlsdOn;
  EXPECT_EQ(link->GetModemStatus(), kLinkCarrier);
  EXPECT_EQ(link->GetModemStatusRaw(), kLinkCts | kLinkDsr | kLinkCarrier);
  link->PulseDtrLow(300);
  EXPECT_EQ(state->dtrDrops, 1);
  EXPECT_EQ(state->dtrRestores, 1);
}

TEST_F(LinkFixture, ClosedLinkMovesNothing) {
  EXPECT_EQ(link->Write("x", 1), 0);
  EXPECT_EQ(link->BytesAvailable(), 0);
  EXPECT_EQ(link->WaitForBytes(10), 1);
  EXPECT_EQ(link->GetModemStatus(), 0);
  EXPECT_EQ(link->IsTransmitPending(), 0);
}

TEST_F(LinkFixture, ThrottleReadsTheDeviceAtMostTenTimesASecond) {
  ASSERT_EQ(link->Open(9600, 0, 8, 0, 1, 1), 1);
  link->EnablePollThrottle();
  state->input = "a";
  EXPECT_EQ(link->BytesAvailable(), 1);
  state->input = "b";
  EXPECT_EQ(link->BytesAvailable(), 1);  // within 0.1 s: the device is not read
  plat::testclock::Advance(100);
  EXPECT_EQ(link->BytesAvailable(), 2);
}

}  // namespace
