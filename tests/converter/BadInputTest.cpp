// Brenquad run as a launcher runs it, on input that is wrong, partial or odd: each case
// either fails (status 1, every existing output byte-identical) or skips the bad records
// (status 3, the good data written), says why on standard error, and leaves nothing
// behind. The runs go in parallel: a refusal keeps its error window up for its 11 ticks.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "converter/RawFixtures.h"
#include "converter/RinexCheck.h"
#include "support/Patience.h"

namespace fs = std::filesystem;
using namespace fixture;
extern char** environ;

namespace {

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

std::vector<std::uint8_t> Random(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(g());
  return v;
}

Epoch GoodEpoch(double tow, int i) {
  Epoch e;
  e.tow = tow;
  e.pos[0] = 4331297.0;
  e.pos[1] = 567555.6;
  e.pos[2] = 4633133.7;
  e.channels.resize(2);
  e.channels[0].prn = 3;
  e.channels[1].prn = 17;
  for (auto& c : e.channels)
    for (auto& k : c.block) {
      k.rawRange = 0.072 + 1e-6 * i;
      k.phase = 1e5 + i;
      k.snr = 45;
    }
  return e;
}

// B-file of epochs at the given times of week 1200.
Bytes BFile(const std::vector<double>& times) {
  Bytes b;
  PutHeader(b, "Rk-40", 1200, 3, 3);
  for (size_t i = 0; i < times.size(); ++i) PutEpoch(b, GoodEpoch(times[i], static_cast<int>(i)));
  return b;
}

// A strict reader's view of the observation file: no fault, the given number of epochs
// of 2003-01-09, the last at the given hour-minute-seconds columns of TIME OF LAST OBS.
void ExpectEpochs(const std::string& obs, size_t epochs, const std::string& lastClock) {
  EXPECT_EQ(rnxcheck::StrictProblems(obs), std::vector<std::string>{});
  size_t n = 0;
  for (const auto& l : rnxcheck::CrLfLines(obs)) n += l.rfind(" 03  1  9", 0) == 0;
  EXPECT_EQ(n, epochs);
  EXPECT_NE(obs.find("  2003     1     9" + lastClock + "                  TIME OF LAST OBS"), std::string::npos)
      << obs.substr(0, 1500);
}

std::vector<double> Times(int n) {
  std::vector<double> t;
  for (int i = 0; i < n; ++i) t.push_back(345600 + 30.0 * i);
  return t;
}

Bytes EFile(int week = 1200, int extraPrn = 0) {
  Bytes e;
  GpsEph g;
  g.week = static_cast<std::int16_t>(week);
  g.tx = 345000;
  g.toc = g.toe = 352800;
  for (int prn : {3, 17}) {
    g.prn = prn;
    PutGpsEph(e, g);
  }
  if (extraPrn) {
    g.prn = extraPrn;
    PutGpsEph(e, g);
  }
  return e;
}

const char* const kMet =
    "%VER=1\nC 345600.000000,1200\nXDR,P,1.0132,B,PS1,C,21.5,C,TS1,H,45.0,P,HS1\n";

struct Case {
  const char* name;
  // Writes the inputs into the directory.
  std::function<void(const fs::path&)> inputs;
  bool met = false;
  int status;                // 1: refused; 3: written with records skipped; 0: written whole
  const char* stderrText;    // part of what standard error must say
  rlim_t fileSizeLimit = 0;  // a disk that takes no more than this per file
  std::function<void(const fs::path&)> check = nullptr;  // for status 3
  bool navOnly = false;  // the job asks for the navigation file alone
  bool navKept = false;  // status 3 with the old navigation file left as it was
};

struct ChildRun {
  pid_t pid = -1;
  std::chrono::steady_clock::time_point start;
  int status = -1;
  double seconds = 0;
};

pid_t Start(const fs::path& dir, std::vector<std::string> args, rlim_t limit) {
  args.insert(args.begin(), std::string(SUITE_BIN_DIR) + "/Brenquad");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string err = (dir.parent_path() / (dir.filename().string() + ".stderr")).string();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  if (limit) {
    rlimit small = old;
    small.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &small);  // inherited by the child only: restored at once
  }
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  if (limit) ::setrlimit(RLIMIT_FSIZE, &old);
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A copy of the E-file broken off 60 bytes into its first record.
void EFileCutInsideItsFirstRecord(const fs::path& d) {
  WriteFile(d / "BSITEA03.123", BFile(Times(5)).data());
  Bytes e = EFile();
  e.data().resize(60);
  WriteFile(d / "ESITEA03.123", e.data());
}

}  // namespace

TEST(ConverterBadInput, RefusedOrSkippedNeverCorrupted) {
  std::vector<Case> cases = {
      {"last week's E-file",
       [](const fs::path& d) {
         WriteFile(d / "BSITEA03.123", BFile(Times(5)).data());
         WriteFile(d / "ESITEA03.123", EFile(1199).data());
       },
       false, 1, "The E-File does not belong to the B-File's time."},
      {"garbage E-file",
       [](const fs::path& d) {
         WriteFile(d / "BSITEA03.123", BFile(Times(5)).data());
         WriteFile(d / "ESITEA03.123", Random(129 * 20, 7));
       },
       false, 1, "The E-File holds no ephemeris record that can be used"},
      {"E-file record of satellite 60",
       [](const fs::path& d) {
         WriteFile(d / "BSITEA03.123", BFile(Times(5)).data());
         WriteFile(d / "ESITEA03.123", EFile(1200, 60).data());
       },
       false, 3, "record 3 (satellite 60): satellite number above 56", 0,
       [](const fs::path& d) {
         const std::string nav = Read(d / "SITE1231.03N");
         EXPECT_NE(nav.find(" 3 03  1  9  2  0  0.0"), std::string::npos);
         EXPECT_NE(nav.find("17 03  1  9  2  0  0.0"), std::string::npos);
         EXPECT_EQ(nav.find("60 03"), std::string::npos);
       }},
      {"garbage after the valid epochs",
       [](const fs::path& d) {
         Bytes b = BFile(Times(5));
         const auto junk = Random(3000, 11);
         b.data().insert(b.data().end(), junk.begin(), junk.end());
         WriteFile(d / "BSITEA03.123", b.data());
         WriteFile(d / "ESITEA03.123", EFile().data());
       },
       false, 3, "B-File Records Skipped", 0,
       [](const fs::path& d) {
         const std::string obs = Read(d / "SITE1231.03O");
         EXPECT_EQ(rnxcheck::StrictProblems(obs), std::vector<std::string>{});
         EXPECT_NE(obs.find("  2003     1     9     0     2    0.000000                  "
                            "TIME OF LAST OBS    "),
                   std::string::npos);
         size_t epochs = 0;
         for (const auto& l : rnxcheck::CrLfLines(obs)) epochs += l.rfind(" 03  1  9", 0) == 0;
         EXPECT_EQ(epochs, 5u);
       }},
      {"an epoch out of time order",
       [](const fs::path& d) {
         WriteFile(d / "BSITEA03.123", BFile({345600, 345630, 345660, 345645, 345690}).data());
         WriteFile(d / "ESITEA03.123", EFile().data());
       },
       false, 3, "time of week 345645.000 s is before the previous epoch", 0,
       [](const fs::path& d) {
         const std::string obs = Read(d / "SITE1231.03O");
         EXPECT_EQ(obs.find(" 03  1  9  0  0 45.0000000"), std::string::npos);
         EXPECT_NE(obs.find(" 03  1  9  0  1 30.0000000"), std::string::npos);
         EXPECT_NE(obs.find("     0     1   30.000000                  TIME OF LAST OBS"),
                   std::string::npos);
       }},
      {"B-file header of a week no GPS time has, beside an empty E-file",
       [](const fs::path& d) {
         Bytes b;
         PutHeader(b, "Rk-40", 2000000000, 3, 3);
         for (int i = 0; i < 3; ++i) PutEpoch(b, GoodEpoch(Times(3)[i], i));
         WriteFile(d / "BSITEA03.123", b.data());
         WriteFile(d / "ESITEA03.123", {});
       },
       false, 1, "File does not appear to be an Kelbrun B-File."},
      {"B-file with a header and no epochs",
       [](const fs::path& d) {
         WriteFile(d / "BSITEA03.123", BFile({}).data());
         WriteFile(d / "ESITEA03.123", EFile().data());
       },
       false, 1, "The B-File holds no epochs: there is nothing to convert."},
      {"epochs without a satellite",
       [](const fs::path& d) {
         Bytes b;
         PutHeader(b, "Rk-40", 1200, 3, 3);
         for (double t : Times(3)) {
           Epoch e;
           e.tow = t;
           PutEpoch(b, e);
         }
         WriteFile(d / "BSITEA03.123", b.data());
         WriteFile(d / "ESITEA03.123", EFile().data());
       },
       false, 1, "would hold no data"},
      {"B-file is a directory",
       [](const fs::path& d) {
         fs::create_directory(d / "BSITEA03.123");
         WriteFile(d / "ESITEA03.123", EFile().data());
       },
       false, 1, "Cannot Open Entered B-File."},
      {"full disk: the observation file does not fit, the navigation file does",
       [](const fs::path& d) {
         WriteFile(d / "BSITEA03.123", BFile(Times(40)).data());
         WriteFile(d / "ESITEA03.123", EFile().data());
       },
       false, 1, "File Write Error", 4000},
      {"an epoch repeated with the same time",
       [](const fs::path& d) {
         WriteFile(d / "BSITEA03.123", BFile({345600, 345630, 345630, 345660}).data());
         WriteFile(d / "ESITEA03.123", EFile().data());
       },
       false, 3, "time of week 345630.000 s repeats the previous epoch's", 0,
       [](const fs::path& d) {
         const std::string obs = Read(d / "SITE1231.03O");
         EXPECT_EQ(rnxcheck::StrictProblems(obs), std::vector<std::string>{});
         size_t epochs = 0;
         for (const auto& l : rnxcheck::CrLfLines(obs)) epochs += l.rfind(" 03  1  9", 0) == 0;
         EXPECT_EQ(epochs, 3u);
       }},
      {"empty E-file: the observations are written, the navigation file is not",
       [](const fs::path& d) {
         WriteFile(d / "BSITEA03.123", BFile(Times(5)).data());
         WriteText(d / "ESITEA03.123", "");
       },
       false, 3, "The E-File holds no ephemeris record", 0,
       [](const fs::path& d) {
         EXPECT_EQ(rnxcheck::StrictProblems(Read(d / "SITE1231.03O")), std::vector<std::string>{});
       },
       false, true},
      {"empty E-file for a navigation file alone",
       [](const fs::path& d) {
         WriteFile(d / "BSITEA03.123", BFile(Times(5)).data());
         WriteText(d / "ESITEA03.123", "");
       },
       false, 1, "The navigation file would hold nothing.", 0, nullptr, true},
      {"E-file whose last record is cut",
       [](const fs::path& d) {
         WriteFile(d / "BSITEA03.123", BFile(Times(5)).data());
         Bytes e = EFile();
         e.data().resize(e.data().size() + 60, 0x11);
         WriteFile(d / "ESITEA03.123", e.data());
       },
       false, 3, "is cut: its last 60 bytes are not a whole record and are skipped."},
      // Cut inside its first record: as an empty E-file, the observations are written.
      {"E-file cut inside its first record", EFileCutInsideItsFirstRecord, false, 3,
       "The E-File is cut: its 60 bytes are not a whole record.", 0,
       [](const fs::path& d) {
         const std::string obs = Read(d / "SITE1231.03O");
         EXPECT_EQ(rnxcheck::StrictProblems(obs), std::vector<std::string>{});
         ExpectEpochs(obs, 5, "     0     2    0.000000");
       },
       false, true},
      {"E-file cut inside its first record for a navigation file alone",
       EFileCutInsideItsFirstRecord, false, 1, "The navigation file would hold nothing.", 0,
       nullptr, true},
      // A B-file broken off inside its last epoch (261 bytes each, from byte 90 on):
      // the four whole epochs are converted and the cut is named.
      {"B-file 1 byte short",
       [](const fs::path& d) {
         Bytes b = BFile(Times(5));
         b.data().resize(b.data().size() - 1);
         WriteFile(d / "BSITEA03.123", b.data());
         WriteFile(d / "ESITEA03.123", EFile().data());
       },
       false, 3,
       "the B-File ends inside an epoch at byte 1134; its last 260 bytes are not a whole epoch and "
       "are skipped.",
       0,
       [](const fs::path& d) {
         ExpectEpochs(Read(d / "SITE1231.03O"), 4, "     0     1   30.000000");
       }},
      {"B-file 50 bytes short",
       [](const fs::path& d) {
         Bytes b = BFile(Times(5));
         b.data().resize(b.data().size() - 50);
         WriteFile(d / "BSITEA03.123", b.data());
         WriteFile(d / "ESITEA03.123", EFile().data());
       },
       false, 3,
       "the B-File ends inside an epoch at byte 1134; its last 211 bytes are not a whole epoch", 0,
       [](const fs::path& d) {
         ExpectEpochs(Read(d / "SITE1231.03O"), 4, "     0     1   30.000000");
       }},
      // Two sessions weeks apart, read out of order: the E-file begins with the earlier
      // session's ephemerides but holds the B-file's own.
      {"E-file that begins weeks before the B-file and holds its week",
       [](const fs::path& d) {
         WriteFile(d / "BSITEA03.123", BFile(Times(5)).data());
         Bytes e = EFile(1197);
         Bytes own = EFile(1200);
         e.data().insert(e.data().end(), own.data().begin(), own.data().end());
         WriteFile(d / "ESITEA03.123", e.data());
       },
       false, 0, "", 0,
       [](const fs::path& d) {
         const std::string obs = Read(d / "SITE1231.03O");
         EXPECT_NE(obs.find("  2003     1     9     0     0    0.000000                  TIME OF FIRST OBS"),
                   std::string::npos);
         ExpectEpochs(obs, 5, "     0     2    0.000000");
       }},
      {"empty met input", [](const fs::path& d) { WriteText(d / "DSITEA03.123", ""); }, true, 1,
       "holds no met sample"},
      {"garbage met input",
       [](const fs::path& d) { WriteFile(d / "DSITEA03.123", Random(5000, 5)); }, true, 1,
       "holds no met sample"},
      {"met input is a directory",
       [](const fs::path& d) { fs::create_directory(d / "DSITEA03.123"); }, true, 1,
       "Cannot Open Entered Input Meteorological File."},
  };

  char t[] = "/tmp/brqbadXXXXXX";
  const fs::path root = ::mkdtemp(t);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::signal(SIGXFSZ, SIG_IGN);  // a full disk is a write error, not a signal (inherited)
  const std::string kOldObs = "old observation file\r\n", kOldNav = "old navigation file\r\n",
                    kOldMet = "old met file\r\n";
  std::vector<ChildRun> runs(cases.size());
  std::vector<std::set<std::string>> before(cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const fs::path d = root / ("case" + std::to_string(i));
    fs::create_directory(d);
    cases[i].inputs(d);
    std::vector<std::string> args;
    if (cases[i].met) {
      WriteText(d / "SITE1231.03M", kOldMet);
      args = {"-M", (d / "DSITEA03.123").string(), (d / "SITE1231.03M").string(), "1200",
              "345600"};
    } else {
      WriteText(d / "SITE1231.03O", kOldObs);
      WriteText(d / "SITE1231.03N", kOldNav);
      args = {"-I", (d / "BSITEA03.123").string(), (d / "ESITEA03.123").string()};
      if (cases[i].navOnly) args.insert(args.end(), {"-N", (d / "SITE1231.03N").string()});
    }
    before[i] = Listing(d);
    runs[i].start = std::chrono::steady_clock::now();
    runs[i].pid = Start(d, args, cases[i].fileSizeLimit);
    ASSERT_GT(runs[i].pid, 0) << cases[i].name;
  }
  for (size_t done = 0; done < runs.size(); ++done) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, 0);
    for (ChildRun& r : runs)
      if (r.pid == pid) {
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - r.start).count();
      }
  }
  std::signal(SIGXFSZ, SIG_DFL);

  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const fs::path d = root / ("case" + std::to_string(i));
    EXPECT_EQ(runs[i].status, c.status);
    const std::string err = Read(root / ("case" + std::to_string(i) + ".stderr"));
    EXPECT_NE(err.find(c.stderrText), std::string::npos) << err;
    EXPECT_EQ(Listing(d), before[i]);  // no temporary, backup or scratch file left
    if (c.status == 1) {
      // At most the error window's own eleven ticks of a second, and no wait beyond them
      // (twelve programs start at once here, so start-up takes longer than alone; a busy
      // machine stretches what lies beyond the ticks).
      EXPECT_LT(runs[i].seconds, 11.0 + testsupport::WideSeconds(7.0));
      if (c.met) {
        EXPECT_EQ(Read(d / "SITE1231.03M"), kOldMet);
      } else {
        EXPECT_EQ(Read(d / "SITE1231.03O"), kOldObs);
        EXPECT_EQ(Read(d / "SITE1231.03N"), kOldNav);
      }
    } else {
      EXPECT_NE(Read(d / "SITE1231.03O"), kOldObs);
      if (c.navKept) EXPECT_EQ(Read(d / "SITE1231.03N"), kOldNav);
      else EXPECT_NE(Read(d / "SITE1231.03N"), kOldNav);
      if (c.check) c.check(d);
    }
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}

// A good met input still converts (the same road the refusals above take).
TEST(ConverterBadInput, GoodMetInputIsWritten) {
  char t[] = "/tmp/brqmetXXXXXX";
  const fs::path d = ::mkdtemp(t);
  WriteText(d / "DSITEA03.123", kMet);
  WriteText(d / "SITE1231.03M", "old");
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const pid_t pid = Start(d, {"-M", (d / "DSITEA03.123").string(), (d / "SITE1231.03M").string(),
                              "1200", "345600"},
                          0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string met = Read(d / "SITE1231.03M");
  EXPECT_EQ(rnxcheck::StrictProblems(met), std::vector<std::string>{});
  EXPECT_NE(met.find("  3  1  9  0  0  0 1013.2   21.5   45.0"), std::string::npos);
  std::error_code ec;
  fs::remove_all(d, ec);
  fs::remove(d.parent_path() / (d.filename().string() + ".stderr"), ec);
}

// An output that cannot be created says why, in the system's words after its message:
// a directory that is missing, and one the user may not write to.
TEST(ConverterBadInput, OutputOpenFailuresGiveTheSystemsReason) {
  char t[] = "/tmp/brqopenXXXXXX";
  const fs::path d = ::mkdtemp(t);
  ::chmod(d.c_str(), 0755);
  WriteFile(d / "BSITEA03.123", BFile(Times(5)).data());
  WriteFile(d / "ESITEA03.123", EFile().data());
  fs::create_directory(d / "ro");
  ::chmod((d / "ro").c_str(), 0555);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  struct Case {
    const char* dir;
    const char* reason;
    pid_t pid = -1;
  };
  std::vector<Case> cases = {{"missing", "(No such file or directory)"}, {"ro", "(Permission denied)"}};
  for (Case& c : cases) {
    std::vector<std::string> args;
    // Root may write anywhere: the job runs as an ordinary user.
    if (::geteuid() == 0) args = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    args.insert(args.end(), {std::string(SUITE_BIN_DIR) + "/Brenquad", "-I", (d / "BSITEA03.123").string(),
                             (d / "ESITEA03.123").string(), "-T", (d / c.dir).string()});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string err = (d / (std::string(c.dir) + ".stderr")).string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(::posix_spawn(&c.pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.dir);
    int status = 0;
    ASSERT_EQ(::waitpid(c.pid, &status, 0), c.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string err = Read(d / (std::string(c.dir) + ".stderr"));
    EXPECT_NE(err.find("Cannot Open Entered RINEX Observation File."), std::string::npos) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
  }
  EXPECT_TRUE(fs::is_empty(d / "ro"));
  EXPECT_FALSE(fs::exists(d / "missing"));
  ::chmod((d / "ro").c_str(), 0755);
  std::error_code ec;
  fs::remove_all(d, ec);
}
