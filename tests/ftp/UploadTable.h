#pragma once
// Uploads through the program against slow peers: a server that reads in bursts
// (tests/sim/ftpthrottle) or a line that paces every byte (tests/sim/ftprelay in front of
// a server that keeps up). Rows run side by side, since each waits on its peers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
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
  const char* name;
  int rate;          // bytes a second
  int timeoutS;      // the site's time-out
  double lengths;    // the file lasts this many time-outs at the rate
  bool relay;        // a pacing line in front of a quick server, else the bursty server
  int rcvbuf = 0;    // the receiving side's buffer, 0: as the machine gives
  long stallAfter = -1;  // the server stops reading after this many bytes
  std::size_t Size() const { return static_cast<std::size_t>(rate * timeoutS * lengths); }
};

struct UploadOutcome {
  bool started = false;
  std::string why;  // what did not start
  int status = -9;
  double secs = 0;         // start to exit
  double failAfterStall = -1;  // stall (the server's word) to the failure in the log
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
  if (!row.relay) slow.insert(slow.end(), {"--read-limit", std::to_string(row.rate)});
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
                              testsupport::WideSeconds(3.0 * row.Size() / row.rate + 4.0 * row.timeoutS + 60));
  double stallAt = -1, failAt = -1;
  int st = 0;
  for (;;) {
    const double now = std::chrono::duration<double>(Clock::now() - t0).count();
    if (row.stallAfter >= 0) {
      const std::string said = row.relay ? relay->Log() : server.Commands();
      if (stallAt < 0 && said.find("STALLED after") != std::string::npos) stallAt = now;
      if (stallAt >= 0 && failAt < 0 && p.AllLogs().find("took no data") != std::string::npos) failAt = now;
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

// Runs the rows side by side and checks each: a moving upload arrives whole with exit 0
// and no DELE; a stalled one fails 1 to 2 time-outs after the server's last byte, says
// so, and leaves the server's other file alone.
inline void CheckUploadRows(const std::vector<UploadRow>& rows) {
  std::vector<UploadOutcome> got(rows.size());
  std::vector<std::thread> runs;
  for (std::size_t i = 0; i < rows.size(); ++i)
    runs.emplace_back([&, i] { got[i] = RunUploadRow(rows[i], static_cast<unsigned>(i)); });
  for (auto& t : runs) t.join();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const UploadRow& r = rows[i];
    const UploadOutcome& o = got[i];
    SCOPED_TRACE(r.name);
    std::printf("row %-28s %7zu bytes at %6d B/s, time-out %2d s: status %d after %6.1f s", r.name, r.Size(),
                r.rate, r.timeoutS, o.status, o.secs);
    if (r.stallAfter >= 0) std::printf(", failed %.1f s after the stall", o.failAfterStall);
    std::printf("\n");
    EXPECT_TRUE(o.started) << o.why;
    if (!o.started) continue;
    EXPECT_TRUE(o.earlierKept);
    if (r.stallAfter < 0) {
      EXPECT_EQ(o.status, 0) << o.logs;
      EXPECT_TRUE(o.whole);
      EXPECT_EQ(Count(o.logs, "Auto-Upload Success."), 1) << o.logs;
      EXPECT_EQ(o.deles, 0) << o.commands;
      // It took the line's time: the row tested what it meant to.
      EXPECT_GT(o.secs, 0.8 * r.Size() / r.rate);
    } else {
      EXPECT_EQ(o.status, 1) << o.logs;
      EXPECT_EQ(Count(o.logs, "Auto-Upload Failed."), 1) << o.logs;
      EXPECT_NE(o.logs.find("took no data for " + std::to_string(r.timeoutS) + " seconds"), std::string::npos)
          << o.logs;
      EXPECT_GE(o.failAfterStall, 1.0 * r.timeoutS - 0.2);
      EXPECT_LE(o.failAfterStall, 2.0 * r.timeoutS + testsupport::WideSeconds(1.0));
      EXPECT_EQ(o.deles, 0) << o.commands;
    }
  }
}

}  // namespace ftptest
