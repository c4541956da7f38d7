// Tolvamir's download and delete jobs run as a user runs them: the program of the build
// started with a job on its command line, against the simulated receiver on a ports/COM1
// link of its own. Each run has a scratch directory holding Tolvamir, Skeldorn and
// Brenquad (hard links to the build's programs, so that the program directory, its
// ports/ and its settings file are the scratch directory's), and ends by itself with the
// exit status a script reads.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <functional>
#include <signal.h>

#include "link/Modemmgr.h"
#include "link/Pnum_mgr.h"
#include "manager/Settings.h"
#include "manager/ui/DialJobFiles.h"
#include "manager/ui/JobScratch.h"
#include "platform/Process.h"
#include "support/ChildGroup.h"
#include "support/Patience.h"
#include "support/Spawn.h"
#include "support/TurnTimes.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> v;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file() && e.path().filename().string()[0] != '.') v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

class CmdLineJobRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path bin = SUITE_BIN_DIR;
    for (const char* p : {"Tolvamir", "Skeldorn", "Brenquad", "rxsim", "ufilegen", "modemsim"})
      ASSERT_TRUE(fs::exists(bin / p)) << p << " is not built";
    // Beside the build's programs, so that hard links work; one directory per test.
    dir = bin.parent_path() / "test-scratch" /
          ("cmdjob-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "ports");
    fs::create_directories(dir / "rx");
    fs::create_directories(dir / "Data");
    for (const char* p : {"Tolvamir", "Skeldorn", "Brenquad"}) {
      std::error_code ec;
      fs::create_hard_link(bin / p, dir / p, ec);
      if (ec) fs::copy_file(bin / p, dir / p);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  void TearDown() override {
    if (rx.Running()) rx.Kill();
    std::error_code ec;
    // A failed run shows the program's day log (the job's diagnostics).
    if (HasFailure()) {
      for (const auto& e : fs::directory_iterator(dir / "Data", ec))
        if (e.path().extension() == ".LOG") std::cerr << "---- " << e.path() << "\n" << Slurp(e.path());
    }
    if (!std::getenv("KEEP_SCRATCH")) fs::remove_all(dir, ec);
  }

  // Tolvamir's settings: COM1 at 115200 baud, no handshake the pty cannot give, downloads
  // into Data, unpacked and converted to RINEX, and the post-download commands given.
  void WriteSettings(bool postCommands = false, const std::string& command = {}, bool convert = true,
                     int zmodemTimeoutS = 0) {
    jobscratch::JobSettings s = jobscratch::ToRinex(postCommands ? command : std::string());
    s.convert = convert;
    s.zmodemTimeoutS = zmodemTimeoutS;
    ASSERT_TRUE(jobscratch::WriteJobSettings(dir, s));
  }

  // A U-file of the generator in the receiver's memory.
  void UFile(const std::string& name, char session, double start) {
    ASSERT_EQ(testsupport::SpawnAndWait({std::string(SUITE_BIN_DIR) + "/ufilegen", "--model", "standard", "--week",
                                         "2397", "--start", std::to_string(start), "--duration", "1200",
                                         "--interval", "30", "--site", "PQRS", "--session", std::string(1, session),
                                         (dir / "rx" / name).string()},
                                        {}, true),
              0);
  }
  // The file's closure (rxsim takes the modification time) hours ago.
  void ClosedHoursAgo(const std::string& name, double hours) {
    const std::time_t t = std::time(nullptr) - static_cast<std::time_t>(hours * 3600);
    utimbuf u{t, t};
    ASSERT_EQ(::utime((dir / "rx" / name).c_str(), &u), 0);
  }

  void StartReceiver(const std::vector<std::string>& extra = {}) {
    plat::SpawnRequest r;
    r.argv = {std::string(SUITE_BIN_DIR) + "/rxsim", "--baud", "115200", "--files", (dir / "rx").string(), "--link",
              (dir / "ports" / "COM1").string()};
    r.argv.insert(r.argv.end(), extra.begin(), extra.end());
    std::string err;
    ASSERT_TRUE(rx.Start(r, &err)) << err;
    for (int i = 0; i < testsupport::WideTries(500) && !fs::exists(fs::symlink_status(dir / "ports" / "COM1")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(dir / "ports" / "COM1"));
  }

  // Runs the job; its exit status, or -1 when it did not end by itself within the bound.
  int Run(std::vector<std::string> words, int boundMs = 120000) {
    plat::SpawnRequest r;
    r.argv = {(dir / "Tolvamir").string()};
    r.argv.insert(r.argv.end(), words.begin(), words.end());
    r.workingDir = dir;
    r.stderrPath = dir / "stderr.txt";
    plat::ChildProcess p;
    std::string err;
    EXPECT_TRUE(p.Start(r, &err)) << err;
    if (whileRunning) whileRunning();
    const auto t0 = std::chrono::steady_clock::now();
    if (!p.WaitMs(boundMs)) {
      p.Kill(500);
      return -1;
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return p.state() == plat::ChildProcess::State::Exited ? p.ExitCode() : -2;
  }

  fs::path dir;
  plat::ChildProcess rx;
  double seconds = 0;
  // Runs beside the job (a line cut), after the program has started.
  std::function<void()> whileRunning;
};

// -g 48 -d 48: the file closed an hour ago is downloaded, identical, and converted; the one
// closed three days ago is deleted on the receiver; the recent one stays there.
TEST_F(CmdLineJobRun, RecentDownloadedAndConvertedOldDeleted) {
  WriteSettings();
  UFile("UPQRSA25.349", 'A', 90000);
  UFile("UPQRSB25.349", 'B', 97200);
  ClosedHoursAgo("UPQRSA25.349", 1);
  ClosedHoursAgo("UPQRSB25.349", 72);
  const std::string bytesA = Slurp(dir / "rx" / "UPQRSA25.349");
  StartReceiver();
  EXPECT_EQ(Run({"-g", "48", "-d", "48"}), 0);
  EXPECT_EQ(Slurp(dir / "Data" / "UPQRSA25.349"), bytesA);
  EXPECT_FALSE(fs::exists(dir / "Data" / "UPQRSB25.349"));
  for (const char* n : {"BPQRSA25.349", "PQRS349A.25O", "PQRS349A.25N"})
    EXPECT_TRUE(fs::is_regular_file(dir / "Data" / n) && fs::file_size(dir / "Data" / n) > 0) << n;
  EXPECT_EQ(Names(dir / "rx"), std::vector<std::string>{"UPQRSA25.349"});
}

// -s and -x by closure time windows, both bounds included (GPS day 349 of 2025: A closes
// at 01:20, B at 03:20, C at 05:20): -s 03:00..03:20 downloads B, -x 01:20..02:00 deletes
// A, and C stays on the receiver with B. (No conversion here: the run above has it.)
TEST_F(CmdLineJobRun, TimeWindowsDownloadAndDeleteBoundsIncluded) {
  WriteSettings(false, {}, false);
  UFile("UPQRSA25.349", 'A', 90000);
  UFile("UPQRSB25.349", 'B', 97200);
  UFile("UPQRSC25.349", 'C', 104400);
  std::ofstream(dir / "rx" / ".rxsim-times") << "UPQRSA25.349 2397 90000 2397 91200\n"
                                                "UPQRSB25.349 2397 97200 2397 98400\n"
                                                "UPQRSC25.349 2397 104400 2397 105600\n";
  const std::string bytesB = Slurp(dir / "rx" / "UPQRSB25.349");
  StartReceiver();
  EXPECT_EQ(Run({"-s", "2025/349/03:00", "2025/349/03:20", "-x", "2025/349/01:20", "2025/349/02:00"}), 0);
  EXPECT_EQ(Slurp(dir / "Data" / "UPQRSB25.349"), bytesB);
  EXPECT_FALSE(fs::exists(dir / "Data" / "UPQRSA25.349"));
  EXPECT_FALSE(fs::exists(dir / "Data" / "UPQRSC25.349"));
  EXPECT_EQ(Names(dir / "rx"), (std::vector<std::string>{"UPQRSB25.349", "UPQRSC25.349"}));
}

// Failing jobs end by themselves with status 1, and one that found nothing to download
// with status 2; each leaves the receiver's memory as it was: nothing matches -o (so -d does
// not run either); a script upload whose file is missing or faulty stops the job before its
// download; no receiver on the link.
TEST_F(CmdLineJobRun, FailingJobsEndNonZeroAndDeleteNothing) {
  UFile("UPQRSA25.349", 'A', 90000);
  ClosedHoursAgo("UPQRSA25.349", 1);
  StartReceiver();
  std::ofstream(dir / "bad.txt") << "AT\\x\n";  // an unknown escape: a format error
  struct Case {
    const char* what;
    std::vector<std::string> words;
    bool postCommands;
    std::string command;
    int status;
  } cases[] = {
      {"nothing matches -o", {"-o", "1000", "-d", "0"}, false, "", 2},
      {"missing script", {"-u", (dir / "no-such-script.txt").string(), "-g", "48", "-d", "0"}, false, "", 1},
      {"faulty script", {"-u", (dir / "bad.txt").string(), "-g", "48", "-d", "0"}, false, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings(c.postCommands, c.command);
    const int status = Run(c.words);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(Names(dir / "rx"), std::vector<std::string>{"UPQRSA25.349"});
    for (const std::string& n : Names(dir / "Data")) EXPECT_EQ(n.find("PQRS"), std::string::npos) << n;
  }
  rx.Kill();
  // The link left by the receiver that went away is dangling: nothing else is opened.
  fs::remove(dir / "ports" / "COM1");
  fs::create_symlink(dir / "no-receiver", dir / "ports" / "COM1");
  WriteSettings();
  EXPECT_GT(Run({"-d", "0"}), 0);
  EXPECT_EQ(Names(dir / "rx"), std::vector<std::string>{"UPQRSA25.349"});
}

// Downloads whole but no RINEX made: the job ends with a status of its own (4), and its
// delete phase still runs. A conversion that only warns (a U-file that ends inside a sector:
// Skeldorn converts what is there, with its warning) is a good day: 0.
TEST_F(CmdLineJobRun, ConversionThatFailsHasAStatusOfItsOwnAndOneThatWarnsEndsZero) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
    int status;
  } cases[] = {
      {"Skeldorn cannot start", [&] { fs::remove(dir / "Skeldorn"); }, 4},
      {"Brenquad cannot start", [&] { fs::remove(dir / "Brenquad"); }, 4},
      {"a U-file that yields nothing",
       [&] {
         std::ofstream f(dir / "rx" / "UPQRSA25.349", std::ios::binary | std::ios::trunc);
         for (int i = 0; i < 16 * 1024; ++i) f.put(static_cast<char>(i * 131 + i / 7));
       },
       4},
      {"a U-file cut inside a sector",
       [&] { fs::resize_file(dir / "rx" / "UPQRSA25.349", fs::file_size(dir / "rx" / "UPQRSA25.349") - 300); },
       0},
  };
  const fs::path bin = SUITE_BIN_DIR;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const fs::path& d : {dir / "rx", dir / "Data"}) {
      fs::remove_all(d);
      fs::create_directories(d);
    }
    for (const char* p : {"Skeldorn", "Brenquad"}) {
      std::error_code ec;
      if (!fs::exists(dir / p)) fs::create_hard_link(bin / p, dir / p, ec);
    }
    UFile("UPQRSA25.349", 'A', 90000);
    UFile("UPQRSB25.349", 'B', 97200);
    c.spoil();
    ClosedHoursAgo("UPQRSA25.349", 1);
    ClosedHoursAgo("UPQRSB25.349", 72);
    const std::string bytesA = Slurp(dir / "rx" / "UPQRSA25.349");
    if (rx.Running()) rx.Kill();
    rx = plat::ChildProcess();
    fs::remove(dir / "ports" / "COM1");
    StartReceiver();
    WriteSettings();
    EXPECT_EQ(Run({"-g", "48", "-d", "48"}), c.status);
    EXPECT_EQ(Slurp(dir / "Data" / "UPQRSA25.349"), bytesA);
    EXPECT_EQ(Names(dir / "rx"), std::vector<std::string>{"UPQRSA25.349"});  // B deleted
    const bool rinex = fs::exists(dir / "Data" / "PQRS349A.25O") && fs::file_size(dir / "Data" / "PQRS349A.25O") > 0;
    EXPECT_EQ(rinex, c.status == 0);
  }
}

// Post-download commands that did not do their work (one that fails, one that cannot start)
// leave the downloads and their RINEX in place and give the job the status of failed
// processing; one that ends well leaves it at 0.
TEST_F(CmdLineJobRun, PostDownloadCommandThatFailsGivesTheProcessingStatus) {
  struct Case {
    const char* what;
    std::string command;
    int status;
    const char* logged;
  } cases[] = {
      {"a command that ends well", "/bin/true", 0, "LAUNCHED POST-DOWNLOAD COMMAND:"},
      {"a command that exits 1", "/bin/false", 4, "POST-DOWNLOAD COMMAND ENDED WITH EXIT STATUS 1:"},
      {"a command that cannot start", (dir / "no-such-command").string(), 4,
       "ERROR ATTEMPTING TO LAUNCH POST-DOWNLOAD COMMAND:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const fs::path& d : {dir / "rx", dir / "Data"}) {
      fs::remove_all(d);
      fs::create_directories(d);
    }
    UFile("UPQRSA25.349", 'A', 90000);
    ClosedHoursAgo("UPQRSA25.349", 1);
    if (rx.Running()) rx.Kill();
    rx = plat::ChildProcess();
    fs::remove(dir / "ports" / "COM1");
    StartReceiver();
    WriteSettings(true, c.command);
    EXPECT_EQ(Run({"-g", "48"}), c.status);
    EXPECT_GT(fs::file_size(dir / "Data" / "PQRS349A.25O"), 0u);
    std::string log;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir / "Data", ec))
      if (e.path().extension() == ".LOG") log += Slurp(e.path());
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
}

// The line is cut in the middle of the job's download: the receiver and its ZModem sender
// are killed. Tolvamir does not crash, ends by itself with status 1, keeps the partial file
// under a name of its own (never the U-file's, which promises a whole file), and the next
// job's download resumes from it and ends with the receiver's file under its name.
TEST_F(CmdLineJobRun, LineCutMidDownloadFailsKeepsThePartialAndTheNextJobResumes) {
  WriteSettings(false, {}, false);
  UFile("UPQRSA25.349", 'A', 90000);
  // A large file of its own kind: the generator's is only a few kilobytes.
  {
    std::ofstream f(dir / "rx" / "UPQRSA25.349", std::ios::binary | std::ios::app);
    for (int i = 0; i < 200 * 1024; ++i) f.put(static_cast<char>(i * 7 + i / 251));
  }
  ClosedHoursAgo("UPQRSA25.349", 1);
  const std::string bytes = Slurp(dir / "rx" / "UPQRSA25.349");
  StartReceiver({"--transfer-rate", "40000"});
  const fs::path local = dir / "Data" / "UPQRSA25.349";
  const fs::path part = dir / "Data" / ".UPQRSA25.349.tolvamir-part";
  whileRunning = [&] {
    std::error_code ec;
    for (int i = 0; i < testsupport::WideTries(300); ++i) {
      if (fs::file_size(part, ec) >= 48 * 1024 && !ec) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    testsupport::SignalGroup(rx, SIGKILL);
    rx.WaitMs(2000);
  };
  EXPECT_EQ(Run({"-o", "0", "-d", "0"}), 1);
  whileRunning = nullptr;
  EXPECT_FALSE(fs::exists(local));
  const std::string partial = Slurp(part);
  ASSERT_FALSE(partial.empty());
  ASSERT_LT(partial.size(), bytes.size());
  EXPECT_EQ(partial, bytes.substr(0, partial.size()));
  EXPECT_EQ(Names(dir / "rx"), std::vector<std::string>{"UPQRSA25.349"});  // -d did not run
  {
    // The lost device closed the port; the program's end does not close it again.
    std::string cut;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir / "Data", ec))
      if (e.path().extension() == ".LOG") cut += Slurp(e.path());
    std::size_t closes = 0;
    for (std::size_t at = cut.find("Closed open comm port."); at != std::string::npos;
         at = cut.find("Closed open comm port.", at + 1))
      ++closes;
    EXPECT_EQ(closes, 1u) << cut;
  }

  rx = plat::ChildProcess();
  fs::remove(dir / "ports" / "COM1");
  StartReceiver();
  // -z: the engine's trace in the day log shows the sender confirmed the kept part.
  EXPECT_EQ(Run({"-o", "0", "-z"}), 0);
  EXPECT_EQ(Slurp(local), bytes);
  EXPECT_FALSE(fs::exists(part));
  std::string log;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir / "Data", ec))
    if (e.path().extension() == ".LOG") log += Slurp(e.path());
  EXPECT_NE(log.find("File CRC Checked -- Match"), std::string::npos) << log;
}

// The whole road: Tolvamir's download job writes into the inbox of a running Drelk. The line
// is cut at about 40 % (the receiver killed), then stalled (the receiver stopped) until
// Tolvamir times out: Drelk files nothing and logs no success. The receiver comes back, a
// third job resumes from the kept part and ends with status 0, and Drelk files the U-file
// whole, every epoch in its RINEX.
TEST_F(CmdLineJobRun, CutAndStalledDownloadsAreNeverFiledAndTheResumedOneIsFiledWhole) {
  ASSERT_TRUE(fs::exists(fs::path(SUITE_BIN_DIR) / "Drelk")) << "Drelk is not built";
  {
    std::error_code ec;
    fs::create_hard_link(fs::path(SUITE_BIN_DIR) / "Drelk", dir / "Drelk", ec);
    if (ec) fs::copy_file(fs::path(SUITE_BIN_DIR) / "Drelk", dir / "Drelk");
  }
  // The shortest time-outs the settings take: the stall ends the job soon.
  WriteSettings(false, {}, false, 5);
  ASSERT_EQ(testsupport::SpawnAndWait({std::string(SUITE_BIN_DIR) + "/ufilegen", "--model", "standard", "--week",
                                       "2397", "--start", "90000", "--duration", "1800", "--interval", "1", "--site",
                                       "PQRS", "--session", "A", (dir / "rx" / "UPQRSA25.349").string()},
                                      {}, true),
            0);
  ClosedHoursAgo("UPQRSA25.349", 1);
  const std::string bytes = Slurp(dir / "rx" / "UPQRSA25.349");
  const fs::path filed = dir / "filed";
  std::ofstream(dir / "Drelk.INI") << "[MISC]\nJUST_INSTALLED=No\nOUTPUT_PATH=" << (dir / "drelk").string()
                                   << "\nSCRATCH_DIR=" << (dir / "scratch").string()
                                   << "\nSEARCH_DELAY=1\nAUTO_RINEX=Yes,No,900\n\n[DIR]\nNUM_DIR=1\nUFILEDIRS="
                                   << (dir / "Data").string() << "\nRINEXDIRS=" << (filed / "rinex").string()
                                   << "\nBESDIRS=" << (filed / "raw").string()
                                   << "\nPROCUFILESDIRS=" << (filed / "ufiles").string() << "\n";
  fs::create_directories(dir / "drelk");
  ::setenv("DRELK_LOCK_DIR", (dir / "drelk").c_str(), 1);
  plat::ChildProcess drelk;
  {
    plat::SpawnRequest r;
    r.argv = {(dir / "Drelk").string(), "-d", "500"};
    r.workingDir = dir;
    std::string err;
    ASSERT_TRUE(drelk.Start(r, &err)) << err;
  }
  const auto drelkStart = std::chrono::steady_clock::now();
  auto drelkLog = [&] {
    std::string log;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir / "drelk", ec))
      if (e.path().extension() == ".LOG") log += Slurp(e.path());
    return log;
  };
  const fs::path local = dir / "Data" / "UPQRSA25.349";
  const fs::path part = dir / "Data" / ".UPQRSA25.349.tolvamir-part";
  auto waitForPart = [&](std::size_t atLeast) {
    std::error_code ec;
    for (int i = 0; i < testsupport::WideTries(600); ++i) {
      const auto n = fs::file_size(part, ec);
      if (!ec && n >= atLeast) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  // Cut at about 40 %.
  StartReceiver({"--transfer-rate", "40000"});
  whileRunning = [&] {
    EXPECT_TRUE(waitForPart(bytes.size() * 2 / 5));
    testsupport::SignalGroup(rx, SIGKILL);
    rx.WaitMs(2000);
  };
  EXPECT_EQ(Run({"-o", "0"}), 1);
  EXPECT_FALSE(fs::exists(local));
  const std::size_t cutAt = fs::file_size(part);
  EXPECT_LT(cutAt, bytes.size());
  // Stalled at about 70 % until Tolvamir gives up.
  rx = plat::ChildProcess();
  fs::remove(dir / "ports" / "COM1");
  StartReceiver({"--transfer-rate", "40000"});
  whileRunning = [&] {
    EXPECT_TRUE(waitForPart(bytes.size() * 7 / 10));
    testsupport::SignalGroup(rx, SIGSTOP);
  };
  EXPECT_EQ(Run({"-o", "0"}), 1);
  whileRunning = nullptr;
  testsupport::SignalGroup(rx, SIGKILL);
  testsupport::SignalGroup(rx, SIGCONT);
  rx.WaitMs(2000);
  EXPECT_FALSE(fs::exists(local));
  EXPECT_TRUE(fs::exists(part));
  // Drelk's second cycle, a minute after its first, looks at the inbox with the part in it.
  while (std::chrono::steady_clock::now() - drelkStart < std::chrono::seconds(62))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(drelkLog().find("Successful"), std::string::npos) << drelkLog();
  EXPECT_FALSE(fs::exists(filed / "ufiles" / "UPQRSA25.349"));

  // The resumed job on the usual time-outs: only the stall needed the short ones, and on a
  // busy machine the receiver can take longer than five seconds to begin sending.
  WriteSettings(false, {}, false);
  rx = plat::ChildProcess();
  fs::remove(dir / "ports" / "COM1");
  StartReceiver();
  const int resumed = Run({"-o", "0", "-z"});
  EXPECT_EQ(resumed, 0) << Slurp(dir / "stderr.txt");
  EXPECT_EQ(Slurp(local), bytes);
  EXPECT_FALSE(fs::exists(part));
  std::string log;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir / "Data", ec))
    if (e.path().extension() == ".LOG") log += Slurp(e.path());
  EXPECT_NE(log.find("File CRC Checked -- Match"), std::string::npos) << log;

  // Drelk's next cycle (a minute after its first) files it: the RINEX first, the U-file and
  // the log line after it, so wait for all three.
  const auto filedWhole = [&] {
    return fs::exists(filed / "rinex" / "PQRS349A.25O") && fs::exists(filed / "ufiles" / "UPQRSA25.349") &&
           drelkLog().find("RINEX observation file PQRS349A.25O") != std::string::npos;
  };
  for (int i = 0; i < testsupport::WideTries(1800) && resumed == 0 && !filedWhole(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  drelk.Kill(2000);
  ::unsetenv("DRELK_LOCK_DIR");
  const std::string dl = drelkLog();
  EXPECT_EQ(Slurp(filed / "ufiles" / "UPQRSA25.349"), bytes) << dl;
  // Every epoch of the generator's file (ufilegen: 1801), as Drelk counted them in the RINEX.
  EXPECT_NE(dl.find("RINEX observation file PQRS349A.25O: 1801 epochs."), std::string::npos) << dl;
  EXPECT_EQ(dl.find("changed while it was converted"), std::string::npos) << dl;
}

// -c 1 through the simulated modem on the port: every call attempt is answered BUSY, so
// the job ends by itself with status 1 and the reason on stderr.
TEST_F(CmdLineJobRun, DialJobWhoseCallsAreAllBusyExitsOneWithTheReason) {
  ASSERT_TRUE(WriteDialJobFiles(dir, 0, [](ModemEntryRec& me) {
    me.maxRedials = 2;
    me.redialPause = 1;
  }));

  plat::SpawnRequest r;
  r.argv = {std::string(SUITE_BIN_DIR) + "/modemsim", "--link", (dir / "ports" / "COM1").string(), "--results",
            "BUSY", "--dial-delay", "300", "--log", (dir / "modem.log").string()};
  std::string why;
  ASSERT_TRUE(rx.Start(r, &why)) << why;
  for (int i = 0; i < testsupport::WideTries(500) && !fs::exists(fs::symlink_status(dir / "ports" / "COM1")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(dir / "ports" / "COM1"));

  EXPECT_EQ(Run({"-c", "1"}, 300000), 1);  // two real-time calls with their hang-ups
  const std::string log = Slurp(dir / "modem.log");
  // The log has a line per write, and a dial command may come in two writes: count the
  // modem's answers to the dials instead.
  std::size_t dials = 0;
  for (std::size_t at = log.find("< \\r\\nBUSY"); at != std::string::npos; at = log.find("< \\r\\nBUSY", at + 3)) ++dials;
  EXPECT_EQ(dials, 2u) << log;
  const std::string stderrText = Slurp(dir / "stderr.txt");
  EXPECT_NE(stderrText.find("North Ridge failed: REMOTE PHONE LINE BUSY"), std::string::npos) << stderrText;
}

}  // namespace
