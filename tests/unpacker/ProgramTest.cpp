// Skeldorn run as the launchers run it: a command-line job that writes the expected raw
// files byte for byte, ends by itself and says by its exit status how it went.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>

#include "support/Patience.h"
#include "unpacker/Harness.h"

extern char** environ;

using namespace unptest;

namespace {

// Runs Skeldorn with the arguments; the exit status, or -1 when it did not end in time.
int RunSkeldorn(const std::vector<std::string>& args, double& seconds, const std::string& errFile = "") {
  std::vector<std::string> all = {std::string(SUITE_BIN_DIR) + "/Skeldorn"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!errFile.empty()) posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int spawned = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (spawned != 0) return -2;
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r == pid) break;
    if (seconds > testsupport::WideSeconds(40)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

// The lines of a text with the given line numbers (0-based) left out.
std::string WithoutLines(const std::string& text, std::initializer_list<int> skip) {
  std::istringstream in(text);
  std::string line, out;
  int n = 0;
  while (std::getline(in, line)) {
    bool drop = false;
    for (int s : skip) drop |= s == n;
    if (!drop) out += line + "\n";
    ++n;
  }
  return out;
}

const fs::path kFixtures = fs::path(SUITE_FIXTURES) / "unpacker";

}  // namespace

TEST(Program, CommandLineJobWritesTheExpectedFilesAndEndsWithStatusZero) {
  ScratchDir d("prog");
  fs::create_directories(d.path / "in");
  fs::create_directories(d.path / "out");
  fs::copy_file(kFixtures / "UTST1B26.349", d.path / "in" / "UTST1B26.349");
  double seconds = 0;
  const int rc = RunSkeldorn({"-CM", (d.path / "in" / "UTST1B26.349").string(), "-N", "TST1B26.349", "-P",
                              (d.path / "out").string()},
                             seconds);
  EXPECT_EQ(rc, 0);
  EXPECT_LT(seconds, 15);
  const fs::path expected = kFixtures / "expected";
  for (const char* n : {"BTST1B26.349", "ETST1B26.349", "STST1B26.349", "DTST1B26.349", "MTST1B26.349", "ALM26.349"})
    EXPECT_TRUE(ReadBytes(d / "out" / n) == ReadBytes(expected / n)) << n;
  // The C-file's second line carries the time of the run; the Z-file the output path.
  EXPECT_EQ(WithoutLines(ReadText(d / "out" / "CTST1B26.349"), {1}),
            WithoutLines(ReadText(expected / "CTST1B26.349"), {1}));
  EXPECT_EQ(WithoutLines(ReadText(d / "out" / "ZTST1B26.349"), {1}),
            WithoutLines(ReadText(expected / "ZTST1B26.349"), {1}));
  EXPECT_EQ(ReadText(d / "out" / "ZTST1B26.349").rfind("U-File: No Translation Errors\n", 0), 0u);
}

TEST(Program, JobWithAMissingOutputDirectoryEndsByItselfWithAFailureStatus) {
  ScratchDir d("progfail");
  double seconds = 0;
  const int rc = RunSkeldorn({"-C", (kFixtures / "UTST1B26.349").string(), "-P", (d.path / "missing").string()}, seconds);
  EXPECT_NE(rc, 0);
  EXPECT_GE(rc, 1);
  EXPECT_GT(seconds, 4.5);  // the alert stays up about five seconds first
  EXPECT_TRUE(fs::is_empty(d.path));
}

// What a caller sees of a job that lost data: the Z-file's first line, a WARNING line with
// the reason, the reason on standard error, and exit status 3 (not 0, not a failure).
TEST(Program, UFileEndingInsideASectorIsAWarningInReportStderrAndStatus) {
  ScratchDir d("progcut");
  fs::create_directories(d.path / "in");
  fs::create_directories(d.path / "out");
  const auto whole = ReadBytes(kFixtures / "UTST1B26.349");
  ASSERT_GT(whole.size(), 2048u);
  const std::vector<std::uint8_t> cut(whole.begin(), whole.end() - 300);
  ufg::WriteFile((d.path / "in" / "UTST1B26.349").string(), cut);
  double seconds = 0;
  const std::string err = (d.path / "stderr").string();
  const int rc = RunSkeldorn({"-CM", (d.path / "in" / "UTST1B26.349").string(), "-P", (d.path / "out").string()},
                             seconds, err);
  EXPECT_EQ(rc, 3);
  const std::string z = ReadText(d / "out" / "ZTST1B26.349");
  EXPECT_EQ(z.rfind("U-File: Translation WARNING\n", 0), 0u) << z;
  EXPECT_NE(z.find("\n  WARNING:              U-File ends inside a sector: the last holds 212 of 512 bytes\n"),
            std::string::npos)
      << z;
  EXPECT_NE(ReadText(err).find("The U-File ends inside a sector: its last sector holds 212 of 512 bytes."),
            std::string::npos)
      << ReadText(err);
  EXPECT_TRUE(fs::exists(d / "out" / "BTST1B26.349"));
}
