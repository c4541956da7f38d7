// modemsim: a simulated Hayes modem on a pseudo-terminal, with the simulated receiver
// behind it.
//
//   modemsim [--link PATH] [--dial-delay MS] [--guard MS] [--results R1,R2,...]
//            [--log FILE] [rxsim receiver options: --baud N --port A --model CODE ...]
//
// Prints the device path of the pseudo-terminal on the first line of its output. Each
// ATD is answered after the dial delay with the next result of the list (the last one
// repeats), e.g. --results "BUSY,BUSY,CONNECT 9600". The log file gets one line per chunk:
// the time in ms, ">" for bytes from the PC or "<" for the modem's output, and the bytes
// (\r, \n, \\ and \xHH escaped). Ends on "quit" on stdin or when terminated.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/Clock.h"
#include "platform/Serial.h"
#include "sim/Simlink.h"
#include "sim/modemsim/Modemsim.h"
#include "sim/rxsim/Bytelog.h"

int main(int argc, char** argv) {
  modemsim::Config cfg;
  std::string linkPath, logPath;
  rxsim::Receiver rx;
  rxsim::AddStandardModules(rx);
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "modemsim: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--link") {
      linkPath = next();
    } else if (a == "--dial-delay") {
      cfg.dialDelayMs = std::atoi(next().c_str());
    } else if (a == "--guard") {
      cfg.guardMs = std::atoi(next().c_str());
    } else if (a == "--results") {
      cfg.results.clear();
      std::stringstream s(next());
      std::string r;
      while (std::getline(s, r, ',')) cfg.results.push_back(r);
    } else if (a == "--log") {
      logPath = next();
    } else if (a == "--baud") {
      rx.config().baud = std::atol(next().c_str());
    } else if (a == "--port") {
      rx.config().portLetter = next()[0];
    } else if (a == "--model") {
      rx.config().modelField = next();
    } else {
      bool known = false;
      for (auto& m : rx.Modules())
        if (m->OnOption(a, next)) {
          known = true;
          break;
        }
      if (!known) {
        std::fprintf(stderr, "modemsim: unknown option %s\n", a.c_str());
        return 2;
      }
    }
  }
  rx.SetReply("GIS", rxsim::GisSentence(rx.config()));
  modemsim::Modem modem(cfg, &rx);

  std::FILE* log = logPath.empty() ? nullptr : std::fopen(logPath.c_str(), "w");
  simlink::SimPty pty;
  if (!simlink::OpenLinked("modemsim", linkPath, pty)) return 1;
  const int master = pty.master, keep = pty.keep;
  const std::string slave = pty.slave;
  std::printf("%s\n", slave.c_str());
  std::fflush(stdout);

  std::size_t logged = 0;
  char buf[4096];
  bool stdinOpen = true;
  std::string stdinLine;
  for (;;) {
    pollfd pf[2] = {{master, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    ::poll(pf, stdinOpen ? 2 : 1, 2);
    const std::int64_t now = plat::MonoMs();
    if (pf[0].revents & POLLIN) {
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) modem.Receive(buf, static_cast<std::size_t>(n), now);
    }
    if (stdinOpen && (pf[1].revents & (POLLIN | POLLHUP))) {
      ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) {
        stdinOpen = false;
      } else {
        stdinLine.append(buf, static_cast<std::size_t>(n));
        if (stdinLine.find("quit") != std::string::npos) break;
        if (stdinLine.size() > 1000) stdinLine.clear();
      }
    }
    std::string out;
    modem.TakeOutput(now, out);
    std::size_t done = 0;
    while (done < out.size()) {
      ssize_t n = ::write(master, out.data() + done, out.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else {
        pollfd w{master, POLLOUT, 0};
        ::poll(&w, 1, 50);
      }
    }
    if (log) {
      for (; logged < modem.Log().size(); ++logged) {
        const auto& e = modem.Log()[logged];
        std::fprintf(log, "%lld %c %s\n", static_cast<long long>(e.ms), e.fromPc ? '>' : '<',
                     rxsim::EscapeLogBytes(e.bytes).c_str());
      }
      std::fflush(log);
    }
  }
  if (log) std::fclose(log);
  if (keep >= 0) ::close(keep);
  if (!linkPath.empty()) ::unlink(linkPath.c_str());
  return 0;
}
