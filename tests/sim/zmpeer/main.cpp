// zmpeer: the scripted hostile ZModem peer on its standard input and output (a terminal
// or pipe), like sz and rz.
//   zmpeer --send FILE [--announced N] [--cut N] [--subpacket N] [--fault NAME]
//   zmpeer --recv OUTFILE [--fault NAME]
// Faults: none, zfile-length-damaged, data-lost-before-zeof, zeof-below-announced,
// zeof-beyond-announced, zdata-lost-after-zack, zfile-lost-zrinit-repeated, skip-file,
// fin-before-data, znak-on-zfile, zrpos-beyond-end, no-zfin, stray-frame-after-file,
// zfile-no-length, zfile-huge-length, zfile-long-name, cancel-in-hex-header,
// cancel-after-damaged-line-end, silent-after-repeat. Exits 0 when the session ended, 1 after 60 s without an end (longer with
// SUITE_TEST_PATIENCE above 10), 2 on usage.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Clock.h"
#include "sim/zmpeer/Zmpeer.h"
#include "support/Patience.h"

int main(int argc, char** argv) {
  zmpeer::Script s;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) std::exit(2);
      return argv[++i];
    };
    if (a == "--send") {
      s.sender = true;
      path = next();
    } else if (a == "--recv") {
      s.sender = false;
      path = next();
    } else if (a == "--announced") {
      s.announced = std::atol(next().c_str());
    } else if (a == "--cut") {
      s.cutAt = std::atol(next().c_str());
    } else if (a == "--subpacket") {
      s.subpacket = std::atoi(next().c_str());
    } else if (a == "--fault") {
      if (!zmpeer::ParseFault(next(), s.fault)) {
        std::fprintf(stderr, "zmpeer: unknown fault\n");
        return 2;
      }
    } else {
      std::fprintf(stderr, "zmpeer: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (path.empty()) return 2;
  if (s.sender) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
      std::fprintf(stderr, "zmpeer: cannot read %s\n", path.c_str());
      return 2;
    }
    s.file.assign(std::istreambuf_iterator<char>(f), {});
  }
  termios t{};
  if (tcgetattr(0, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(0, TCSANOW, &t);
  }
  zmpeer::Peer peer(s);
  // Longer than any time-out of the engine under test, and stretched with the tests' patience.
  std::int64_t until = plat::MonoMs() + std::max(60000, testsupport::WideMs(6000));
  std::uint8_t buf[8192];
  while (plat::MonoMs() < until) {
    zmpeer::Bytes out = peer.TakeOutput();
    std::size_t done = 0;
    while (done < out.size()) {
      ssize_t n = ::write(1, out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (peer.Done()) {
      tcdrain(1);
      if (!s.sender) {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(peer.Received().data()),
                static_cast<std::streamsize>(peer.Received().size()));
      }
      for (const auto& n : peer.Notes()) std::fprintf(stderr, "zmpeer: %s\n", n.c_str());
      return 0;
    }
    pollfd pf{0, POLLIN, 0};
    if (::poll(&pf, 1, 10) > 0 && (pf.revents & POLLIN)) {
      ssize_t n = ::read(0, buf, sizeof buf);
      if (n > 0) peer.Receive(buf, static_cast<std::size_t>(n), plat::MonoMs());
      else if (n == 0) break;
    }
    peer.Tick(plat::MonoMs());
  }
  return 1;
}
