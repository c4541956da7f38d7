// The Drelk program as a user runs it: a copy of the executable in a directory of its own
// (its INI, lock and log beside it, the real Skeldorn and Brenquad linked in).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "batch/BatchTestSupport.h"
#include "platform/Files.h"
#include "support/Patience.h"
#include "ufilegen/Ufilegen.h"

extern char** environ;

using namespace batchtest;

namespace {

const std::string kBin = SUITE_BIN_DIR;

struct Program {
  pid_t pid = -1;
  fs::path err;
  // asUser: as another user than root when the test runs as root, so that permissions hold.
  void Start(const fs::path& exe, std::vector<std::string> args, const fs::path& errFile, bool asUser = false) {
    err = errFile;
    args.insert(args.begin(), exe.string());
    if (asUser && ::geteuid() == 0)
      args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
  }
  // Exit status, or -1 when it has not ended within ms.
  int Wait(int ms) {
    for (int i = 0; i < ms / 20; ++i) {
      int st = 0;
      if (::waitpid(pid, &st, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  void Kill() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }
  ~Program() { Kill(); }
};

// One lock directory per test: the one-copy lock is system-wide, and other tests run
// their own Drelk at the same time.
struct LockDir {
  fs::path d;
  LockDir() {
    char tmpl[] = "/tmp/drelklXXXXXX";
    d = ::mkdtemp(tmpl);
    ::chmod(d.c_str(), 0700);
    ::setenv("DRELK_LOCK_DIR", d.c_str(), 1);
  }
  ~LockDir() {
    ::unsetenv("DRELK_LOCK_DIR");
    fs::remove_all(d);
  }
};

struct DrelkDir {
  fs::path d, exe;
  explicit DrelkDir(const std::string& tag) {
    char tmpl[] = "/tmp/drelkpXXXXXX";
    d = ::mkdtemp(tmpl);
    (void)tag;
    exe = d / "Drelk";
    fs::copy_file(kBin + "/Drelk", exe);
    fs::create_symlink(kBin + "/Skeldorn", d / "Skeldorn");
    fs::create_symlink(kBin + "/Brenquad", d / "Brenquad");
    fs::create_directories(d / "in");
    fs::create_directories(d / "Data");
    WriteBytes(d / "Drelk.INI",
               "# This file contains configuration information for DRELK.EXE\n\n[MISC]\nJUST_INSTALLED=No\n"
               "OUTPUT_PATH=" + (d / "Data").string() + "\nSCRATCH_DIR=" + (d / "Scratch").string() +
                   "\nSEARCH_DELAY=1\n\n[DIR]\nNUM_DIR=1\nUFILEDIRS=" + (d / "in").string() +
                   "\nRINEXDIRS=" + (d / "out/rnx").string() + "\nBESDIRS=" + (d / "out/bes/$SSSS$").string() +
                   "\nPROCUFILESDIRS=" + (d / "out/done").string() + "\n");
  }
  ~DrelkDir() { fs::remove_all(d); }
  std::string Log() const {
    std::string all;
    for (const auto& e : fs::directory_iterator(d / "Data")) all += ReadBytes(e.path());
    return all;
  }
};

TEST(DrelkProgram, CommandLineTable) {
  LockDir lock;
  DrelkDir dir("cmd");
  const std::string ini = ReadBytes(dir.d / "Drelk.INI");
  const std::vector<std::vector<std::string>> bad = {{"-d30000"}, {"-x"}, {"-d", "0"}, {"d", "5"}};
  for (const auto& args : bad) {
    Program p;
    p.Start(dir.exe, args, dir.d / "err.txt");
    EXPECT_EQ(p.Wait(testsupport::WideMs(15000)), 2) << ::testing::PrintToString(args);
    EXPECT_NE(ReadBytes(dir.d / "err.txt").find("Error in command-line parameters"), std::string::npos);
    EXPECT_EQ(ReadBytes(dir.d / "Drelk.INI"), ini);  // a wrong command line writes no settings
  }
  Program ok;
  ok.Start(dir.exe, {"-d", "30000"}, dir.d / "err.txt");
  EXPECT_EQ(ok.Wait(1500), -1);  // accepted: it stays resident
  ok.Kill();
  EXPECT_EQ(ReadBytes(dir.d / "err.txt").find("Error in command-line"), std::string::npos);
}

TEST(DrelkProgram, ProcessesADroppedUFileAndRefusesASecondCopy) {
  LockDir lock;
  DrelkDir dir("run");
  Program first;
  first.Start(dir.exe, {"-d", "1000"}, dir.d / "err1.txt");
  ufg::Options o;
  o.duration = 120;
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(ufg::Generate(o, bytes));
  WriteBytes(dir.d / "drop.tmp", std::string(bytes.begin(), bytes.end()));
  fs::rename(dir.d / "drop.tmp", dir.d / "in" / "UKLB1A26.349");
  const fs::path filed = dir.d / "out" / "done" / "UKLB1A26.349";
  for (int i = 0; i < testsupport::WideMs(300) && !fs::exists(filed); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(fs::exists(filed)) << ReadBytes(dir.d / "err1.txt");
  EXPECT_EQ(ReadBytes(filed), std::string(bytes.begin(), bytes.end()));
  EXPECT_TRUE(fs::exists(dir.d / "out" / "bes" / "KLB1" / "BKLB1A26.349"));
  EXPECT_TRUE(fs::exists(dir.d / "out" / "rnx" / "KLB1349A.26O"));
  std::string log;
  for (int i = 0; i < testsupport::WideMs(50); ++i) {
    log = dir.Log();
    if (log.find("U-File filed:") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(log.find("**** BEGIN CONVERSION OF UKLB1A26.349 ****"), std::string::npos) << log;
  EXPECT_NE(log.find("U-File filed: " + filed.string()), std::string::npos) << log;

  // A second copy ends at once and leaves the INI and the log as they were, whether it
  // is the same installation or another one in another directory with the same INI.
  const std::string ini = ReadBytes(dir.d / "Drelk.INI");
  DrelkDir other("other");
  WriteBytes(other.d / "Drelk.INI", ini);
  for (const fs::path& exe : {dir.exe, other.exe}) {
    SCOPED_TRACE(exe);
    Program second;
    second.Start(exe, {"-d", "1000"}, dir.d / "err2.txt");
    EXPECT_EQ(second.Wait(testsupport::WideMs(10000)), 3);
    EXPECT_NE(ReadBytes(dir.d / "err2.txt").find("Error: Multiple Program Copies"), std::string::npos);
    EXPECT_EQ(ReadBytes(dir.d / "Drelk.INI"), ini);
    EXPECT_EQ(ReadBytes(other.d / "Drelk.INI"), ini);
    EXPECT_EQ(dir.Log(), log);
  }
}

// Hands a tree to the user the program runs as (see Program::Start).
void GiveToUser(const fs::path& top) {
  if (::geteuid() != 0) return;
  ASSERT_EQ(::lchown(top.c_str(), 65534, 65534), 0);
  for (const auto& e : fs::recursive_directory_iterator(top)) ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// An inbox holding a sub-directory and a U-file that the program may not read: each is
// logged once, with the system's reason, however many cycles find it again, and the
// readable U-file beside them is filed.
TEST(DrelkProgram, UnreadablePlacesInTheInboxAreLoggedOnceWithTheReason) {
  LockDir lock;
  DrelkDir dir("unreadable");
  // Copies, so that the unpacker and the converter keep their INI files beside them.
  for (const char* prog : {"Skeldorn", "Brenquad"}) {
    fs::remove(dir.d / prog);
    fs::copy_file(kBin + "/" + prog, dir.d / prog);
  }
  const fs::path locked = dir.d / "in" / "locked", unreadable = dir.d / "in" / "UKLB3A26.349";
  WriteBytes(locked / "UKLB2A26.349", "never seen");
  WriteBytes(unreadable, "not for this user");
  GiveToUser(dir.d);
  GiveToUser(lock.d);
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
  // Given back before the directory goes, also when an assertion ends the test early: an
  // ordinary user could not remove them otherwise.
  struct GiveBack {
    fs::path dir, file;
    ~GiveBack() {
      ::chmod(dir.c_str(), 0700);
      ::chmod(file.c_str(), 0600);
    }
  } giveBack{locked, unreadable};
  Program drelk;
  drelk.Start(dir.exe, {"-d", "1000"}, dir.d / "err.txt", true);
  ufg::Options o;
  o.duration = 60;
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(ufg::Generate(o, bytes));
  WriteBytes(dir.d / "drop.tmp", std::string(bytes.begin(), bytes.end()));
  // Written a minute ago: taken without the wait for a writer to finish.
  fs::last_write_time(dir.d / "drop.tmp", fs::file_time_type::clock::now() - std::chrono::minutes(1));
  fs::rename(dir.d / "drop.tmp", dir.d / "in" / "UKLB1A26.349");
  const fs::path filed = dir.d / "out" / "done" / "UKLB1A26.349";
  for (int i = 0; i < testsupport::WideMs(300) && !fs::exists(filed); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(fs::exists(filed)) << ReadBytes(dir.d / "err.txt") << dir.Log();
  // A file that the next cycle's search finds and notes shows that the unreadable places
  // were met once more (the cycles are a minute apart).
  WriteBytes(dir.d / "in" / "Unote.txt", "not a U-file");
  const std::string marker = "Skipped " + (dir.d / "in" / "Unote.txt").string() + ": not a U-File name";
  std::string log;
  for (int i = 0; i < testsupport::WideMs(1000); ++i) {
    log = dir.Log();
    if (log.find(marker) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  drelk.Kill();
  ASSERT_NE(log.find(marker), std::string::npos) << log;
  EXPECT_EQ(Count(log, "U-File filed:"), 1) << log;
  EXPECT_EQ(Count(log, locked.string()), 1) << log;
  EXPECT_EQ(Count(log, "cannot read " + locked.string() + ": Permission denied\n"), 1) << log;
  EXPECT_EQ(Count(log, unreadable.string()), 1) << log;
  EXPECT_EQ(Count(log, "Skipped " + unreadable.string() + ": cannot be read: Permission denied\n"), 1) << log;
  EXPECT_TRUE(fs::exists(unreadable));
}

// Killed while its unpacker runs, Drelk takes the unpacker with it.
TEST(DrelkProgram, ChildrenEndWithAKilledDrelk) {
  LockDir lock;
  DrelkDir dir("kill");
  fs::remove(dir.d / "Skeldorn");
  fs::create_symlink(kBin + "/stubchild", dir.d / "Skeldorn");
  const fs::path pidFile = dir.d / "skeldorn.pid";
  ::setenv("STUB_SKELDORN_SLEEP_MS", "60000", 1);
  ::setenv("STUB_SKELDORN_PIDFILE", pidFile.c_str(), 1);
  Program drelk;
  drelk.Start(dir.exe, {"-d", "500"}, dir.d / "err.txt");
  WriteBytes(dir.d / "in" / "UKLB1A26.349", "anything");
  for (int i = 0; i < testsupport::WideMs(400) && !fs::exists(pidFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::unsetenv("STUB_SKELDORN_SLEEP_MS");
  ::unsetenv("STUB_SKELDORN_PIDFILE");
  ASSERT_TRUE(fs::exists(pidFile)) << ReadBytes(dir.d / "err.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const pid_t child = std::stoi(ReadBytes(pidFile));
  EXPECT_EQ(::getpgid(child), child);  // a process group of its own
  drelk.Kill();
  bool gone = false;
  for (int i = 0; i < testsupport::WideMs(100) && !gone; ++i) {
    const std::string stat = ReadBytes("/proc/" + std::to_string(child) + "/stat");
    gone = stat.empty() || stat.find(") Z ") != std::string::npos;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(gone);
  if (!gone) ::kill(child, SIGKILL);
}

// Drelk is killed (SIGKILL) the moment its conversion window has logged the converter's
// verdict (the job file goes right after that line): the line is in the daily log.
TEST(DrelkProgram, LineLoggedJustBeforeAKillIsInTheDailyLog) {
  LockDir lock;
  DrelkDir dir("logkill");
  Program drelk;
  drelk.Start(dir.exe, {"-d", "500"}, dir.d / "err.txt");
  ufg::Options o;
  o.duration = 120;
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(ufg::Generate(o, bytes));
  WriteBytes(dir.d / "drop.tmp", std::string(bytes.begin(), bytes.end()));
  fs::rename(dir.d / "drop.tmp", dir.d / "in" / "UKLB1A26.349");
  const fs::path obs = dir.d / "Scratch" / "RNX" / "KLB1349A.26O";
  const fs::path job = dir.d / "Scratch" / "RNX" / "KLB1A349.RxH";
  bool sawJob = false, killed = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::WideMs(60000));
  while (!killed && std::chrono::steady_clock::now() < end) {
    std::error_code ec;
    const bool jobThere = fs::exists(job, ec);
    sawJob = sawJob || jobThere;
    if (sawJob && !jobThere && fs::exists(obs, ec)) {
      drelk.Kill();
      killed = true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ASSERT_TRUE(killed) << ReadBytes(dir.d / "err.txt") << dir.Log();
  const std::string log = dir.Log();
  EXPECT_NE(log.find("RINEX Conversion: OK.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("---- END CONVERSION OF UKLB1A26.349 ----"), std::string::npos) << log;
}

}  // namespace
