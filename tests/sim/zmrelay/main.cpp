// zmrelay: a throttled, optionally noisy serial line between a new pseudo-terminal and an
// existing device (such as rxsim's), so that a program can be tested over a line of a
// real speed and quality.
//   zmrelay --to DEVICE [--link PATH] [--rate BYTES_PER_S] [--error-rate R] [--flip-only] [--seed N]
// --flip-only: every damaged byte has one bit flipped (by default half are dropped).
// Prints the new pseudo-terminal's device path on its first line; commands on stdin, one a
// line: "cut on" | "cut off" (a pulled cable) | "stats" | "quit".
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/Serial.h"
#include "sim/Simlink.h"
#include "sim/zmrelay/Relay.h"

int main(int argc, char** argv) {
  std::string to, link;
  zmrelay::Relay::Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "zmrelay: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--to") to = next();
    else if (a == "--link") link = next();
    else if (a == "--rate") o.bytesPerSecond = std::atol(next().c_str());
    else if (a == "--error-rate") o.errorRate = std::atof(next().c_str());
    else if (a == "--flip-only") o.flipShare = 1.0;
    else if (a == "--seed") o.seed = static_cast<unsigned>(std::atol(next().c_str()));
    else {
      std::fprintf(stderr, "usage: zmrelay --to DEVICE [--link PATH] [--rate N] [--error-rate R] [--flip-only] [--seed N]\n");
      return 2;
    }
  }
  if (to.empty()) {
    std::fprintf(stderr, "zmrelay: --to DEVICE is required\n");
    return 2;
  }
  int dev = ::open(to.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (dev < 0) {
    std::fprintf(stderr, "zmrelay: cannot open %s: %s\n", to.c_str(), std::strerror(errno));
    return 1;
  }
  termios t{};
  if (tcgetattr(dev, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(dev, TCSANOW, &t);
  }
  simlink::SimPty pty;
  if (!simlink::OpenLinked("zmrelay", link, pty)) return 1;
  const int master = pty.master, keep = pty.keep;
  const std::string slave = pty.slave;
  int fl = fcntl(master, F_GETFL);
  fcntl(master, F_SETFL, fl | O_NONBLOCK);
  zmrelay::Relay relay(master, dev, o);
  std::printf("%s\n", slave.c_str());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "quit") break;
    if (line == "cut on") relay.Cut(true);
    else if (line == "cut off") relay.Cut(false);
    else if (line == "stats") {
      std::printf("to-device %ld from-device %ld flipped %ld dropped %ld\n", relay.delivered[0].load(),
                  relay.delivered[1].load(), relay.flipped.load(), relay.dropped.load());
      std::fflush(stdout);
    }
  }
  relay.Stop();
  if (!link.empty()) ::unlink(link.c_str());
  if (keep >= 0) ::close(keep);
  ::close(master);
  ::close(dev);
  return 0;
}
