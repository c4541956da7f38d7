// Queued requests behind a server that is slow to change directory: a Yarnholt master
// (-q) and N clients, each uploading one file into a directory one level below the login
// directory. Prints the seconds per request and the CWD commands the server saw.
// Run by hand: bin/bench_ftp_queue [requests] [seconds per CWD] [another Yarnholt to time].
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "ftp/HostileServer.h"
#include "ftp/ProgramHarness.h"

using namespace ftptest;

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 3;
  const std::string delay = argc > 2 ? argv[2] : "8";
  HostileServer server({"--cwd-delay", delay});
  if (!server.Start()) return std::fprintf(stderr, "cannot start the hostile server\n"), 1;
  fs::create_directories(server.Root() / "in");
  Program p;
  if (argc > 3) fs::copy_file(argv[3], p.Dir() / "Yarnholt", fs::copy_options::overwrite_existing);
  p.WriteIni(SiteIni("S", server.Port(), EncodeSitePassword("pw"), "/", false, 60000), -1,
             "YB" + std::to_string(::getpid() % 100000));
  const pid_t master = p.Start({"-q", "-h", "S", "-c", "/"}, "master");
  for (int i = 0; i < 600 && p.AllLogs().find("Auto make directory complete!") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string before = server.Commands();
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<pid_t> clients;
  for (int i = 0; i < n; ++i) {
    const std::string f = (p.Dir() / ("q" + std::to_string(i))).string();
    WriteFile(f, std::string(100000, static_cast<char>('a' + i)));
    clients.push_back(p.Start({"-q", "-h", "S", "-u", f, "-t", "/in"}, "q" + std::to_string(i)));
  }
  int failed = 0;
  for (pid_t c : clients) failed += Program::Wait(c, 600) != 0;
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ::kill(master, SIGTERM);
  Program::Wait(master, 30);
  int cwds = 0;
  std::istringstream in(server.Commands().substr(before.size()));
  for (std::string l; std::getline(in, l);) cwds += l.rfind("CWD", 0) == 0;
  std::printf("%d queued requests, CWD %s s: %.1f s in all, %.1f s per request, %d CWD (%.1f per request)%s\n", n,
              delay.c_str(), secs, secs / n, cwds, static_cast<double>(cwds) / n, failed ? ", SOME FAILED" : "");
  return failed ? 1 : 0;
}
