#pragma once
// Uploads through the program against slow peers: a server that reads in bursts
// (tests/sim/ftpthrottle) or a line that paces every byte (tests/sim/ftprelay in front of
// a server that keeps up). Rows run side by side, since each waits on its peers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ProgramHarness.h"

namespace ftptest {

// Segments of a real line: loopback's 64 kB segments would open a slow reader's window
// only every 64 kB.
inline constexpr const char* kLineMss = "1448";

class PacedRelay {
 public:
  PacedRelay(int to, std::vector<std::string> options) : to_(to), options_(std::move(options)) {}
  ~PacedRelay() { Stop(); }
  void Stop() { StopServer(pid_); }
  bool Start() {
    Stop();  // a start that did not come up in time
    std::vector<std::string> args = {"/usr/bin/python3", FTP_SIM_DIR "/ftprelay/ftprelay.py", "--to",
                                     std::to_string(to_), "--log", (dir_.path() / "relay.log").string()};
    args.insert(args.end(), options_.begin(), options_.end());
    return StartServer(args, dir_.path() / "relay.err", O_TRUNC, "ftprelay: listening on 127.0.0.1:", port_, pid_);
  }
  int Port() const { return port_; }
  std::string Log() const { return ReadFile(dir_.path() / "relay.log"); }

 private:
  TempDir dir_;
  int to_, port_ = 0;
  std::vector<std::string> options_;
  pid_t pid_ = -1;
};

// The rows run the program: without it there is nothing to test.
class UploadRows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(SUITE_BIN_DIR) / "Yarnholt")) GTEST_SKIP() << "built without the programs";
  }
};

struct UploadRow {
  std::string name;
  int rate;          // bytes a second; 0: as fast as the server reads (no pacing line then)
  int timeoutS;      // the site's time-out
  double lengths;    // the file lasts this many time-outs at the rate
  bool relay;        // a pacing line in front of a quick server, else the bursty server
  int rcvbuf = 0;    // the receiving side's buffer, 0: as the machine gives
  long stallAfter = -1;  // the server stops reading after this many bytes
  std::size_t bytes = 0;  // the file's size when given, else from lengths
  double bursts = 0;      // the bursty server's bursts a second, 0: its own four
  std::size_t Size() const { return bytes ? bytes : static_cast<std::size_t>(rate * timeoutS * lengths); }
  // The rate the row's time limits count with.
  double PaceForLimits() const { return rate > 0 ? rate : 1e7; }
};

struct UploadOutcome {
  bool started = false;
  std::string why;  // what did not start
  int status = -9;
  double secs = 0;         // start to exit
  double failAfterStall = -1;  // stall (the server's word) to the failure in the log
  long readAtStall = -1;       // what the server had read when it stalled
  bool whole = false;
  bool earlierKept = false;
  int deles = 0;
  std::string logs, commands;
};

inline std::string UploadPattern(std::size_t n, unsigned seed) {
  std::string d(n, '\0');
  for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<char>((i * 2654435761u + seed) >> 13);
  return d;
}

inline UploadOutcome RunUploadRow(const UploadRow& row, unsigned seed) {
  using Clock = std::chrono::steady_clock;
  UploadOutcome out;
  std::vector<std::string> opts = {"--mss", kLineMss};
  std::vector<std::string> lineOpts = {"--rate", std::to_string(row.rate), "--mss", kLineMss};
  auto& slow = row.relay ? lineOpts : opts;
  if (!row.relay && row.rate > 0) slow.insert(slow.end(), {"--read-limit", std::to_string(row.rate)});
  if (!row.relay && row.bursts > 0) slow.insert(slow.end(), {"--bursts", std::to_string(row.bursts)});
  if (row.rcvbuf) slow.insert(slow.end(), {"--rcvbuf", std::to_string(row.rcvbuf)});
  if (row.stallAfter >= 0) slow.insert(slow.end(), {"--stall-after", std::to_string(row.stallAfter)});
  // One row sets up at a time: a program or peer started while another thread writes a
  // file would hold that file open, and an executable held open for writing cannot start.
  static std::mutex setUp;
  std::unique_lock<std::mutex> one(setUp);
  // A start that the loaded machine made slow is tried again.
  ThrottledServer server(opts);
  bool up = false;
  for (int k = 0; k < 4 && !up; ++k) up = server.Start();
  if (!up) {
    out.why = "the server: " + ReadFile(server.Root().parent_path() / "server.err");
    return out;
  }
  std::unique_ptr<PacedRelay> relay;
  if (row.relay) {
    relay = std::make_unique<PacedRelay>(server.Port(), lineOpts);
    up = false;
    for (int k = 0; k < 4 && !up; ++k) up = relay->Start();
    if (!up) {
      out.why = "the relay";
      return out;
    }
  }
  WriteFile(server.Root() / "earlier.26o", "held before");
  Program p;
  p.WriteIni(SiteIni("row", row.relay ? relay->Port() : server.Port(), EncodeSitePassword(FtpServer::kPassword),
                     "/", false, row.timeoutS * 1000));
  const std::string data = UploadPattern(row.Size(), seed);
  WriteFile(p.Dir() / "up.26o", data);
  const auto t0 = Clock::now();
  pid_t pid = p.Start({"-h", "row", "-u", (p.Dir() / "up.26o").string()});
  for (int k = 0; k < 3 && pid <= 0; ++k) {
    // A copy of the program that another test's child still holds open (ETXTBSY).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pid = p.Start({"-h", "row", "-u", (p.Dir() / "up.26o").string()});
  }
  if (pid <= 0) {
    out.why = std::string("the program: ") + std::strerror(p.SpawnError());
    return out;
  }
  out.started = true;
  one.unlock();
  const auto limit = t0 + std::chrono::duration<double>(
                              testsupport::WideSeconds(3.0 * row.Size() / row.PaceForLimits() +
                                                       4.0 * row.timeoutS + 60));
  double stallAt = -1, failAt = -1;
  int st = 0;
  for (;;) {
    const double now = std::chrono::duration<double>(Clock::now() - t0).count();
    if (row.stallAfter >= 0) {
      const std::string said = row.relay ? relay->Log() : server.Commands();
      const std::size_t at = said.find("STALLED after ");
      if (stallAt < 0 && at != std::string::npos) {
        stallAt = now;
        out.readAtStall = std::atol(said.c_str() + at + 14);
      }
      if (stallAt >= 0 && failAt < 0) {
        const std::string logs = p.AllLogs();
        if (logs.find("took no data") != std::string::npos || logs.find("FTP response timeout") != std::string::npos)
          failAt = now;
      }
    }
    if (::waitpid(pid, &st, WNOHANG) == pid) {
      out.status = WIFEXITED(st) ? WEXITSTATUS(st) : -2;
      break;
    }
    if (Clock::now() > limit) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &st, 0);
      out.status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  out.secs = std::chrono::duration<double>(Clock::now() - t0).count();
  if (stallAt >= 0 && failAt >= 0) out.failAfterStall = failAt - stallAt;
  out.whole = ReadFile(server.Root() / "up.26o") == data;
  out.earlierKept = ReadFile(server.Root() / "earlier.26o") == "held before";
  out.commands = server.Commands();
  out.deles = Count(out.commands, "DELE earlier");
  if (row.stallAfter < 0) out.deles += Count(out.commands, "DELE");
  out.logs = p.AllLogs();
  return out;
}

// What a row's outcome shows wrong, empty when nothing: a moving upload arrives whole with
// exit 0 and no DELE; a stalled one fails between one time-out and stallLimit seconds after
// the server's last byte, says why (no data taken, or no final reply to a server that
// read it all), and leaves the server's other file alone.
inline std::string UploadRowFault(const UploadRow& r, const UploadOutcome& o, double stallLimit) {
  std::string f;
  auto fault = [&](const std::string& what) { f += "  " + what + "\n"; };
  if (!o.started) return "  did not start: " + o.why + "\n";
  if (!o.earlierKept) fault("the server's other file was changed");
  if (o.deles != 0) fault("DELE sent");
  if (r.stallAfter < 0) {
    if (o.status != 0) fault("status " + std::to_string(o.status));
    if (!o.whole) fault("the file is not whole on the server");
    if (Count(o.logs, "Auto-Upload Success.") != 1) fault("no single \"Auto-Upload Success.\"");
    // It took the line's time (less the bursty server's first burst): the row tested what
    // it meant to.
    const double first = r.relay ? 0 : std::max(512.0, r.rate / (r.bursts > 0 ? r.bursts : 4));
    if (r.rate > 0 && o.secs <= 0.8 * (static_cast<double>(r.Size()) - first) / r.rate)
      fault("quicker than the server reads");
  } else {
    if (o.status != 1) fault("status " + std::to_string(o.status));
    if (Count(o.logs, "Auto-Upload Failed.") != 1) fault("no single \"Auto-Upload Failed.\"");
    // A server that read it all and then says nothing leaves the final reply wanting, as far
    // as its window shows that it read it all; else it took no more.
    const bool readAll = o.readAtStall >= static_cast<long>(r.Size());
    const bool tookNone =
        o.logs.find("took no data for " + std::to_string(r.timeoutS) + " seconds") != std::string::npos;
    if (!tookNone && !(readAll && o.logs.find("FTP response timeout") != std::string::npos))
      fault("the time-out is not named");
    if (o.failAfterStall < 1.0 * r.timeoutS - 0.2 || o.failAfterStall > stallLimit)
      fault("failed " + std::to_string(o.failAfterStall) + " s after the stall, not within " +
            std::to_string(r.timeoutS) + " to " + std::to_string(stallLimit) + " s");
  }
  if (!f.empty()) f += "  commands:\n" + o.commands + "  log:\n" + o.logs;
  return f;
}

inline void PrintUploadRow(const UploadRow& r, const UploadOutcome& o) {
  std::printf("row %-28s %8zu bytes at %7d B/s, time-out %2d s: status %d after %6.1f s", r.name.c_str(), r.Size(),
              r.rate, r.timeoutS, o.status, o.secs);
  if (r.stallAfter >= 0) std::printf(", failed %.1f s after the stall", o.failAfterStall);
  std::printf("\n");
  std::fflush(stdout);
}

// Runs the rows side by side.
inline std::vector<UploadOutcome> RunUploadRows(const std::vector<UploadRow>& rows) {
  std::vector<UploadOutcome> got(rows.size());
  std::vector<std::thread> runs;
  for (std::size_t i = 0; i < rows.size(); ++i)
    runs.emplace_back([&, i] { got[i] = RunUploadRow(rows[i], static_cast<unsigned>(i)); });
  for (auto& t : runs) t.join();
  return got;
}

// Runs the rows side by side and checks each; a stalled one fails within two time-outs of
// the server's last byte (the rows are ones whose server's window shows it reading).
inline void CheckUploadRows(const std::vector<UploadRow>& rows) {
  const std::vector<UploadOutcome> got = RunUploadRows(rows);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    PrintUploadRow(rows[i], got[i]);
    EXPECT_EQ(UploadRowFault(rows[i], got[i], 2.0 * rows[i].timeoutS + testsupport::WideSeconds(1.0)), "")
        << rows[i].name;
  }
}

}  // namespace ftptest
