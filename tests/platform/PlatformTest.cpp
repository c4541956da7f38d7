#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <clocale>
#include <fstream>

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Process.h"
#include "platform/Serial.h"
#include "support/Patience.h"

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
fs::path FreshDir(const char* name) {
  fs::path d = fs::temp_directory_path() / (std::string("suite_platform_") + name + "_" +
                                            std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}
std::string Slurp(const fs::path& p) {
  std::string s;
  EXPECT_TRUE(plat::ReadWholeFile(p, s));
  return s;
}
}  // namespace

TEST(Clock, ManualTimeAdvancesOnlyWhenTold) {
  plat::testclock::Enable(5000);
  EXPECT_EQ(plat::MonoMs(), 5000);
  plat::SleepMs(250);  // no real wait under manual time
  EXPECT_EQ(plat::MonoMs(), 5250);
  plat::testclock::Advance(750);
  EXPECT_EQ(plat::MonoMs(), 6000);
  plat::testclock::Disable();
  auto a = plat::MonoMs();
  auto b = plat::MonoMs();
  EXPECT_LE(a, b);
}

TEST(Clock, ManualWallTimeAndCalendar) {
  plat::testclock::SetWall(0);
  EXPECT_EQ(plat::WallNow(), 0);
  auto u = plat::UtcTimeOf(951782400);  // 2000-02-29 00:00:00 UTC
  EXPECT_EQ(u.year, 2000);
  EXPECT_EQ(u.month, 2);
  EXPECT_EQ(u.day, 29);
  EXPECT_EQ(u.yday, 60);
  plat::testclock::ClearWall();
  EXPECT_GT(plat::WallNow(), 1600000000);
}

TEST(Files, AtomicReplaceWritesAndKeepsMode) {
  auto d = FreshDir("replace");
  fs::path f = d / "a.ini";
  ASSERT_TRUE(plat::AtomicReplaceFile(f, "one\r\n", nullptr, 0600));
  EXPECT_EQ(Slurp(f), "one\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(plat::AtomicReplaceFile(f, "two"));
  EXPECT_EQ(Slurp(f), "two");
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a rewrite keeps the old file's mode";
  // No temporary files are left behind.
  int n = 0;
  for (auto& e : fs::directory_iterator(d)) (void)e, ++n;
  EXPECT_EQ(n, 1);
  fs::remove_all(d);
}

TEST(Files, FailedReplaceReportsAndLeavesOldFile) {
  auto d = FreshDir("replacefail");
  // A directory in the way makes the final rename fail after the temporary is written.
  fs::path target = d / "busy";
  fs::create_directories(target / "child");
  std::string err;
  EXPECT_FALSE(plat::AtomicReplaceFile(target, "new", &err));
  EXPECT_FALSE(err.empty());
  EXPECT_TRUE(fs::is_directory(target / "child"));
  // A missing directory fails at once.
  EXPECT_FALSE(plat::AtomicReplaceFile(d / "no" / "such" / "file", "x", &err));
  int n = 0;
  for (auto& e : fs::directory_iterator(d)) (void)e, ++n;
  EXPECT_EQ(n, 1) << "no temporary left behind";
  fs::remove_all(d);
}

TEST(Files, MoveAcrossFilesystemsKeepsBytes) {
  auto d = FreshDir("move");
  fs::path src = d / "U1234A26.349";
  std::string bytes(100000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(plat::AtomicReplaceFile(src, bytes));
  fs::path other = fs::exists("/dev/shm") ? fs::path("/dev/shm") : d;
  fs::path dst = other / ("moved_" + std::to_string(::getpid()));
  ASSERT_TRUE(plat::MoveFile(src, dst));
  EXPECT_FALSE(fs::exists(src));
  EXPECT_EQ(Slurp(dst), bytes);
  std::string err;
  EXPECT_FALSE(plat::MoveFile(d / "missing", d / "x", &err));
  EXPECT_FALSE(err.empty());
  fs::remove(dst);
  fs::remove_all(d);
}

TEST(Files, NamesAndDiskSpace) {
  auto d = FreshDir("names");
  std::ofstream(d / "Tolvamir.INI") << "x";
  auto found = plat::FindNoCase(d, "TOLVAMIR.ini");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->filename(), "Tolvamir.INI") << "the case on disk is kept";
  EXPECT_FALSE(plat::FindNoCase(d, "other.ini"));
  for (auto [name, ok] : std::initializer_list<std::pair<const char*, bool>>{
           {"U1234A26.349", true}, {"", false}, {".", false}, {"..", false},
           {"a/b", false}, {"a\\b", false}, {"a\nb", false}, {"..x", true}}) {
    EXPECT_EQ(plat::IsBareFileName(name), ok) << name;
  }
  auto ds = plat::DiskSpaceOf(d);
  ASSERT_TRUE(ds);
  EXPECT_GT(ds->totalBytes, 0u);
  EXPECT_LE(ds->freeBytes, ds->totalBytes);
  EXPECT_FALSE(plat::DiskSpaceOf(d / "missing"));
  fs::remove_all(d);
}

TEST(Numbers, IndependentOfLocale) {
  // A comma locale, when the machine has one, must not leak into our numbers.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_EQ(plat::FormatFixed(1234.5678, 3), "1234.568");
  EXPECT_EQ(plat::FormatFixed(-0.5, 0), "-0");
  EXPECT_EQ(plat::ParseDouble(" 3.25 ").value_or(0), 3.25);
  std::setlocale(LC_NUMERIC, saved.c_str());

  struct Case { const char* text; bool ok; double v; };
  for (auto c : {Case{"1.5", true, 1.5}, Case{"+2", true, 2}, Case{"-1e3", true, -1000},
                 Case{"", false, 0}, Case{"1,5", false, 0}, Case{"abc", false, 0},
                 Case{"1.5x", false, 0}}) {
    auto r = plat::ParseDouble(c.text);
    EXPECT_EQ(r.has_value(), c.ok) << c.text;
    if (r) {
      EXPECT_DOUBLE_EQ(*r, c.v);
    }
  }
  std::size_t used = 0;
  EXPECT_DOUBLE_EQ(plat::ParseLeadingDouble("  12.5abc", &used), 12.5);
  EXPECT_EQ(used, 6u);
  EXPECT_EQ(plat::ParseLeadingInteger("x", &used), 0);
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(plat::ParseInteger("7F", 16).value_or(0), 0x7F);
}

// ports/COMn is the only device for COMn whenever it exists, a dangling link too: a
// simulator or adapter that went away must not send the program to a real serial port.
TEST(SerialPortNames, ADanglingPortsLinkIsStillTheOnlyDeviceAndDoesNotOpen) {
  namespace fs = std::filesystem;
  const fs::path ports = plat::ProgramDir() / "ports";
  fs::create_directories(ports);
  const fs::path link = ports / "COM97";
  std::error_code ec;
  fs::remove(link, ec);
  fs::create_symlink(ports / "gone-device-of-a-test", link);
  EXPECT_EQ(plat::ComPortDevicePath(97), link.string());
  plat::SerialDevice dev;
  EXPECT_FALSE(dev.Open(link.string()));
  EXPECT_FALSE(dev.IsOpen());
  fs::remove(link, ec);
  // Without any ports/COMn the machine's port is used.
  EXPECT_EQ(plat::ComPortDevicePath(97), "/dev/ttyS96");
}

// The far end of the link goes away (the simulator killed, an adapter pulled): the device
// reports the hang-up, so that the link can close instead of reading nothing for ever.
TEST(SerialPortNames, HangUpOfThePeerIsSeen) {
  int master = -1;
  std::string slave;
  ASSERT_TRUE(plat::OpenPseudoTerminal(master, slave));
  plat::SerialDevice dev;
  ASSERT_TRUE(dev.Open(slave));
  EXPECT_FALSE(dev.HungUp());
  ::close(master);
  EXPECT_TRUE(dev.HungUp());
}

// A child that must end with its parent: in a process group of its own, and killed when
// the parent dies, even by SIGKILL. Its standard error can go to a file.
TEST(Process, ChildBoundToItsParentEndsWithIt) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t parent = ::fork();
  if (parent == 0) {
    plat::ChildProcess c;
    plat::SpawnRequest r;
    r.argv = {"sleep", "60"};
    r.endWithParent = true;
    pid_t pid = c.Start(r) ? c.Pid() : -1;
    ssize_t w = ::write(fds[1], &pid, sizeof pid);
    (void)w;
    ::pause();
    ::_exit(0);
  }
  ::close(fds[1]);
  pid_t child = -1;
  ASSERT_EQ(::read(fds[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
  ::close(fds[0]);
  ASSERT_GT(child, 0);
  EXPECT_EQ(::getpgid(child), child);
  ::kill(parent, SIGKILL);
  ::waitpid(parent, nullptr, 0);
  bool gone = false;
  for (int i = 0; i < testsupport::WideTries(200) && !gone; ++i) {
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string s;
    std::getline(stat, s);
    gone = s.empty() || s.find(") Z ") != std::string::npos;
    if (!gone) ::usleep(10000);
  }
  EXPECT_TRUE(gone);
  if (!gone) ::kill(child, SIGKILL);

  // Standard error to a file, on both roads; a missing working directory is refused.
  const fs::path dir = fs::temp_directory_path() / ("proc_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (bool bound : {false, true}) {
    SCOPED_TRACE(bound);
    plat::ChildProcess c;
    plat::SpawnRequest r;
    r.argv = {"/bin/sh", "-c", "echo said on stderr >&2; exit 3"};
    r.endWithParent = bound;
    r.stderrPath = dir / "err.txt";
    ASSERT_TRUE(c.Start(r));
    ASSERT_TRUE(c.WaitMs(testsupport::WideMs(5000)));
    EXPECT_EQ(c.ExitCode(), 3);
    std::ifstream in(dir / "err.txt");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "said on stderr");
    r.workingDir = dir / "missing";
    std::string why;
    EXPECT_FALSE(c.Start(r, &why));
    EXPECT_FALSE(why.empty());
  }
  fs::remove_all(dir);
}
