// Slow uploads through the program: each keeps moving and arrives, at any rate and size;
// one whose server stops reading fails soon after the time-out.
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <fstream>

#include "UploadTable.h"

using namespace ftptest;

namespace {

TEST_F(UploadRows, EveryMovingUploadArrivesAndAStalledOneFailsAfterItsTimeOut) {
  // name, bytes a second, time-out, lengths in time-outs, pacing line, receive buffer, stall
  // A slow reader's kernel acknowledges in bursts as far apart as its buffer takes to
  // drain (about 128 kB as this machine gives, 32 kB with a 16 kB one); each row's
  // time-out is longer than that.
  CheckUploadRows({
      {"150k bursts 20x2s", 150000, 2, 20, false},
      {"150k line 2x10s", 150000, 10, 2, true},
      {"50k line small buffer 20x2s", 50000, 2, 20, true, 16384},
      {"50k bursts 5x10s", 50000, 10, 5, false},
      {"20k bursts 2x10s", 20000, 10, 2, false},
      {"20k line small buffer 20x2s", 20000, 2, 20, true, 16384},
      {"8k line small buffer 5x10s", 8000, 10, 5, true, 16384},
      {"8k bursts small buffer 2x10s", 8000, 10, 2, false, 16384},
      {"2k bursts small buffer 5x10s", 2000, 10, 5, false, 16384},
      {"20k line stall 2s", 20000, 2, 20, true, 16384, 100000},
      {"150k bursts stall 2s", 150000, 2, 20, false, 0, 1000000},
      {"8k line stall 10s", 8000, 10, 5, true, 16384, 40000},
  });
}

TEST_F(UploadRows, AFileTheServersBufferHoldsWholeArrivesWhileTheServerReadsAndFailsOnceItStops) {
  // The server's kernel acknowledges the whole file at once; its program then reads it for
  // many time-outs, its window showing little of that.
  // name, bytes a second, time-out, lengths, pacing line, receive buffer, stall, bytes,
  // bursts a second
  CheckUploadRows({
      {"60 kB at 2 kB/s 5s", 2000, 5, 0, false, 0, -1, 60000},
      {"120 kB at 2 kB/s 5s", 2000, 5, 0, false, 0, -1, 120000},
      // Taken whole before the end of the data is held back: the end must not go at once.
      {"4097 B at 1 kB/s bursts 2s", 1000, 2, 0, false, 0, -1, 4097, 1},
      // Read whole in the first burst, and no reply: it fails all the same.
      {"250 B read whole, no reply 2s", 1000, 2, 0, false, 16384, 0, 250, 1},
  });
}

TEST_F(UploadRows, AServerWhoseWindowIsNotScaledHoldsMoreThanItShowsAndItsUploadArrives) {
  // Window scaling off (a user and network namespace of a child): the server's window stops
  // at 64 kB while its kernel takes hundreds of kB, which it reads at 20 kB/s all along.
  const UploadRow row{"300 kB at 20 kB/s, window not scaled, 5s", 20000, 5, 0, false, 400000, -1, 300000, 20};
  TempDir out;
  const fs::path fault = out.path() / "fault";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) ::_exit(77);
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq lo{};
    std::strcpy(lo.ifr_name, "lo");
    if (s < 0 || ::ioctl(s, SIOCGIFFLAGS, &lo) != 0) ::_exit(77);
    lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP);
    if (::ioctl(s, SIOCSIFFLAGS, &lo) != 0) ::_exit(77);
    {
      std::ofstream ws("/proc/sys/net/ipv4/tcp_window_scaling");
      if (!(ws << "0\n" << std::flush)) ::_exit(77);
    }
    const UploadOutcome o = RunUploadRow(row, 1);
    PrintUploadRow(row, o);
    std::ofstream(fault) << UploadRowFault(row, o, 0);
    ::_exit(0);
  }
  int st = 0;
  ASSERT_EQ(::waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(WIFEXITED(st));
  if (WEXITSTATUS(st) == 77) GTEST_SKIP() << "no user and network namespaces here";
  ASSERT_EQ(WEXITSTATUS(st), 0);
  EXPECT_EQ(ReadFile(fault), "") << row.name;
}

}  // namespace
