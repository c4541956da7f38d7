// The start-up font check as an operator without the fonts meets it: a program that ends by
// itself names each missing font on standard error, and says nothing of fonts where they (or
// their metric-compatible stand-ins) are installed. Skeldorn and Yarnholt show it in their
// two different ways (a job's notice, an alert).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

fs::path FreshDir(const std::string& name) {
  const fs::path d = fs::temp_directory_path() / ("suite_fontcheck_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// Starts the program from a directory of its own (its INI lands there), with the extra
// environment, its standard error into the directory's stderr.txt.
pid_t Start(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& extraEnv, const fs::path& dir) {
  const fs::path exe = dir / program;
  std::error_code ec;
  fs::create_hard_link(fs::path(SUITE_BIN_DIR) / program, exe, ec);
  if (ec) fs::copy_file(fs::path(SUITE_BIN_DIR) / program, exe, fs::copy_options::overwrite_existing);
  std::vector<std::string> env(extraEnv);
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.emplace_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> all{exe.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const fs::path err = dir / "stderr.txt";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

std::string StderrAfterEnd(pid_t pid, const fs::path& dir) {
  if (pid <= 0) return "<could not start>";
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::ifstream in(dir / "stderr.txt");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A font configuration that finds no font at all.
fs::path EmptyFontConfig(const fs::path& dir) {
  const fs::path conf = dir / "fonts.conf";
  std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                         "<fontconfig><dir>" << (dir / "nofonts").string() << "</dir><cachedir>"
                      << (dir / "fccache").string() << "</cachedir></fontconfig>\n";
  return conf;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(FontCheck, EachMissingFontIsNamedOnceAndInstalledOnesAreNot) {
  struct Row {
    std::string program;
    std::vector<std::string> args;  // a job that ends by itself
  };
  const std::vector<Row> rows = {
      {"Skeldorn", {"-CM", "/nonexistent/UABCD1A26.001", "-N", "ABCD1A26001", "-P", "/nonexistent"}},
      {"Yarnholt", {"-h", "No Such Site", "-c", "/x"}},
  };
  // Side by side: each job takes a few seconds to end.
  struct Run {
    fs::path bare, usual;
    pid_t withoutFonts = -1, withFonts = -1;
  };
  std::vector<Run> runs;
  for (const Row& r : rows) {
    Run run{FreshDir(r.program + "_bare"), FreshDir(r.program + "_usual")};
    run.withoutFonts = Start(r.program, r.args, {"FONTCONFIG_FILE=" + EmptyFontConfig(run.bare).string()}, run.bare);
    run.withFonts = Start(r.program, r.args, {}, run.usual);
    runs.push_back(run);
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].program);
    const std::string without = StderrAfterEnd(runs[i].withoutFonts, runs[i].bare);
    EXPECT_EQ(Count(without, "This program is designed to use the Courier New"), 1u) << without;
    EXPECT_EQ(Count(without, "This program is designed to use the Arial"), 1u) << without;
    EXPECT_EQ(Count(without, "font which is not installed on your computer."), 2u) << without;
    const std::string with = StderrAfterEnd(runs[i].withFonts, runs[i].usual);
    EXPECT_EQ(Count(with, "font which is not installed"), 0u) << with;
    EXPECT_FALSE(with.empty()) << "the job's own failure is reported";
    fs::remove_all(runs[i].bare);
    fs::remove_all(runs[i].usual);
  }
}
