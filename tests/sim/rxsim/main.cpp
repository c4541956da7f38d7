// rxsim: a simulated receiver on a pseudo-terminal.
//
//   rxsim [--baud N] [--port A] [--model CODE] [--options LETTERS] [--delay MS]
//         [--drop CODE:N] [--corrupt CODE:N] [--reply CODE=SENTENCE] [--link PATH]
//         [--files DIR] [--mdm-ini ok|error|none] [--transfer-rate N]
//
// Prints the device path of the pseudo-terminal on the first line of its output, then
// answers on it until it reads "quit" on stdin or is terminated. Commands on stdin, one a line:
//   drop CODE N | corrupt CODE N | delay CODE N MS | silent on|off | baud N
//   reply CODE SENTENCE | inject TEXT ("\r" and "\n" are CR and LF) | stats | quit
//   modem ini ok|error|none
// CODE is a query code (RID, PRT, ZDA, GIS, RTC,BPR ...) or * for every reply.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/Clock.h"
#include "platform/Serial.h"
#include "sim/Simlink.h"
#include "sim/rxsim/Rxsim.h"

namespace {

long PtyBaud(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return 0;
  switch (cfgetospeed(&t)) {
    case B300: return 300;
    case B600: return 600;
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
  }
}

bool SplitCodeCount(const std::string& arg, std::string& code, int& n) {
  auto colon = arg.rfind(':');
  if (colon == std::string::npos) return false;
  code = arg.substr(0, colon);
  n = std::atoi(arg.c_str() + colon + 1);
  return !code.empty() && n > 0;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      out += c == 'r' ? '\r' : c == 'n' ? '\n' : c;
    } else {
      out += s[i];
    }
  }
  return out;
}

void Usage() {
  std::fprintf(stderr,
               "usage: rxsim [--baud N] [--port A] [--model CODE] [--options LETTERS] "
               "[--delay MS] [--drop CODE:N] [--corrupt CODE:N] [--reply CODE=SENTENCE] "
               "[--link PATH]\n");
}

}  // namespace

int main(int argc, char** argv) {
  // A group of its own: a test cuts the line as a receiver that dies does, by killing the
  // group, which takes the ZModem sender with it.
  ::setpgid(0, 0);
  rxsim::Config cfg;
  std::string linkPath;
  struct Pending {
    std::string code;
    int n;
    bool corrupt;
  };
  std::vector<Pending> faults;
  std::vector<std::pair<std::string, std::string>> replies;
  rxsim::Receiver rx(cfg);
  rxsim::AddStandardModules(rx);
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        Usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--baud") {
      cfg.baud = std::atol(next().c_str());
      if (rxsim::CodeOfBaud(cfg.baud) < 0) {
        std::fprintf(stderr, "rxsim: unsupported baud rate %ld\n", cfg.baud);
        return 2;
      }
    } else if (a == "--port") {
      cfg.portLetter = next()[0];
    } else if (a == "--model") {
      cfg.modelField = next();
    } else if (a == "--options") {
      cfg.options = next();
    } else if (a == "--delay") {
      cfg.replyDelayMs = std::atoi(next().c_str());
    } else if (a == "--drop" || a == "--corrupt") {
      std::string code;
      int n = 0;
      if (!SplitCodeCount(next(), code, n)) {
        Usage();
        return 2;
      }
      faults.push_back({code, n, a == "--corrupt"});
    } else if (a == "--reply") {
      std::string v = next();
      auto eq = v.find('=');
      if (eq == std::string::npos) {
        Usage();
        return 2;
      }
      replies.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (a == "--link") {
      linkPath = next();
    } else if (a == "--files") {
      cfg.filesDir = next();
    } else {
      bool known = false;
      for (auto& m : rx.Modules())
        if (m->OnOption(a, next)) {
          known = true;
          break;
        }
      if (!known) {
        Usage();
        return 2;
      }
    }
  }

  rx.config() = cfg;
  for (const auto& f : faults) {
    if (f.corrupt)
      rx.CorruptNext(f.code, f.n);
    else
      rx.DropNext(f.code, f.n);
  }
  for (const auto& r : replies) rx.SetReply(r.first, r.second);

  simlink::SimPty pty;
  if (!simlink::OpenLinked("rxsim", linkPath, pty)) return 1;
  const int master = pty.master, keep = pty.keep;
  const std::string slave = pty.slave;
  for (auto& m : rx.Modules()) m->OnStart(rx, slave);
  std::printf("%s\n", slave.c_str());
  std::fflush(stdout);

  std::string stdinLine;
  bool stdinOpen = true;
  char buf[4096];
  for (;;) {
    pollfd pf[2] = {{master, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    ::poll(pf, stdinOpen ? 2 : 1, 2);
    const std::int64_t now = plat::MonoMs();
    const long pcBaud = PtyBaud(master);
    if (pf[0].revents & POLLIN) {
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) rx.Receive(buf, static_cast<std::size_t>(n), pcBaud, now);
    }
    if (stdinOpen && (pf[1].revents & (POLLIN | POLLHUP))) {
      ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) {
        stdinOpen = false;
        continue;
      }
      stdinLine.append(buf, static_cast<std::size_t>(n));
      std::size_t nl;
      while ((nl = stdinLine.find('\n')) != std::string::npos) {
        std::string cmdLine = stdinLine.substr(0, nl);
        stdinLine.erase(0, nl + 1);
        std::istringstream in(cmdLine);
        std::string cmd, code;
        in >> cmd;
        if (cmd == "quit") {
          if (!linkPath.empty()) ::unlink(linkPath.c_str());
          return 0;
        } else if (cmd == "drop" || cmd == "corrupt") {
          int count = 1;
          in >> code >> count;
          if (cmd == "drop")
            rx.DropNext(code, count);
          else
            rx.CorruptNext(code, count);
        } else if (cmd == "delay") {
          int count = 1, ms = 0;
          in >> code >> count >> ms;
          rx.DelayNext(code, count, ms);
        } else if (cmd == "silent") {
          std::string v;
          in >> v;
          rx.SetSilent(v == "on");
        } else if (cmd == "baud") {
          long b = 0;
          in >> b;
          if (rxsim::CodeOfBaud(b) >= 0) rx.SetBaud(b);
        } else if (cmd == "reply") {
          std::string sentence;
          in >> code;
          std::getline(in >> std::ws, sentence);
          rx.SetReply(code, sentence);
        } else if (cmd == "inject") {
          std::string text;
          std::getline(in >> std::ws, text);
          rx.Inject(Unescape(text), now);
        } else if (cmd == "stats") {
          std::printf("baud %ld queries RID %d PRT %d ZDA %d settings SPD %d\n", rx.Baud(),
                      rx.QueryCount("RID"), rx.QueryCount("PRT"), rx.QueryCount("ZDA"),
                      rx.SettingCount("SPD"));
          std::fflush(stdout);
        } else {
          for (auto& m : rx.Modules())
            if (m->OnCommand(rx, cmd, in)) break;
        }
      }
    }
    std::string out;
    rx.TakeOutput(now, pcBaud, out);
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
  }
  if (keep >= 0) ::close(keep);
  if (!linkPath.empty()) ::unlink(linkPath.c_str());
  return 0;
}
