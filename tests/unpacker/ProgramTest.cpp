// Skeldorn run as the launchers run it: a command-line job that writes the expected raw
// files byte for byte, ends by itself and says by its exit status how it went.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <thread>

#include "support/Patience.h"
#include "unpacker/Harness.h"

extern char** environ;

using namespace unptest;

namespace {

// Starts Skeldorn with the arguments (as another user than root when asUser is set, so
// that directory permissions hold); its process id, or -1.
pid_t SpawnSkeldorn(const std::vector<std::string>& args, const std::string& errFile = "", bool asUser = false) {
  std::vector<std::string> all;
  if (asUser && ::geteuid() == 0)
    all = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  all.push_back(std::string(SUITE_BIN_DIR) + "/Skeldorn");
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  pid_t pid = 0;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!errFile.empty()) posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int spawned = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return spawned == 0 ? pid : -1;
}

// Waits for the process: its exit status, -1 when it did not end in time (killed), -3
// when a signal ended it.
int WaitFor(pid_t pid, std::chrono::steady_clock::time_point start, double& seconds, double limit = 40) {
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r == pid) break;
    if (seconds > testsupport::WideSeconds(limit)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

// Runs Skeldorn with the arguments; the exit status, or -1 when it did not end in time.
int RunSkeldorn(const std::vector<std::string>& args, double& seconds, const std::string& errFile = "",
                bool asUser = false) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = SpawnSkeldorn(args, errFile, asUser);
  if (pid < 0) return -2;
  return WaitFor(pid, start, seconds);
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
  EXPECT_LT(seconds, testsupport::WideSeconds(15));  // no alert or wait of its own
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

TEST(Program, OutputDirectoryThatIsAFileIsNamedSoAndLeftAlone) {
  ScratchDir d("progfile");
  const fs::path file = d / "out";
  ufg::WriteFile(file.string(), {'x'});
  double seconds = 0;
  const std::string err = (d.path / "stderr").string();
  const int rc =
      RunSkeldorn({"-C", (kFixtures / "UTST1B26.349").string(), "-P", file.string()}, seconds, err);
  EXPECT_GE(rc, 1);
  EXPECT_NE(ReadText(err).find("Specified output directory is not a directory."), std::string::npos)
      << ReadText(err);
  EXPECT_TRUE(ReadBytes(file) == std::vector<std::uint8_t>{'x'});
}

// An empty U-file of a name already converted, from the command line: status 1, and the
// set that stood keeps every byte.
TEST(Program, AFailedJobLeavesTheSetThatStood) {
  ScratchDir d("progkeep");
  fs::create_directories(d.path / "in");
  fs::create_directories(d.path / "out");
  const fs::path u = d / "in" / "UTST1B26.349";
  fs::copy_file(kFixtures / "UTST1B26.349", u);
  double seconds = 0;
  ASSERT_EQ(RunSkeldorn({"-CM", u.string(), "-P", (d.path / "out").string()}, seconds), 0);
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> before;
  for (const auto& e : fs::directory_iterator(d / "out"))
    before.emplace_back(e.path().filename(), ReadBytes(e.path()));
  std::sort(before.begin(), before.end());
  ASSERT_EQ(before.size(), 8u);
  ufg::WriteFile(u.string(), {});
  EXPECT_EQ(RunSkeldorn({"-CM", u.string(), "-P", (d.path / "out").string()}, seconds), 1);
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> after;
  for (const auto& e : fs::directory_iterator(d / "out"))
    after.emplace_back(e.path().filename(), ReadBytes(e.path()));
  std::sort(after.begin(), after.end());
  EXPECT_TRUE(after == before);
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

namespace {

// The index of the n-th record (0-based) whose tag begins with the kind's letter, or -1.
int NthRecord(const ufg::Truth& t, char kind, int n) {
  for (std::size_t i = 0; i < t.recordKinds.size(); ++i)
    if (t.recordKinds[i] == kind && n-- == 0) return static_cast<int>(i);
  return -1;
}

// A U-file of epochs of one version whose last record ends the file on a sector boundary
// (its end a multiple of the 508 stream bytes a sector carries): the index of that
// record and the file's length, or nullopt. The search passes the first photo mark, so
// that every output has a record before the end.
struct BoundaryEnd {
  ufg::Options options;
  int record = -1;
  long length = 0;
};
std::optional<BoundaryEnd> FindBoundaryEnd(const ufg::Options& base, int version) {
  for (int every : {10, 7, 9, 11, 13, 17, 19}) {
    ufg::Options o = base;
    o.epochVersion = version;
    o.positionEvery = every;
    o.duration = 900;
    ufg::Truth t;
    std::vector<std::uint8_t> f;
    if (!ufg::Generate(o, f, &t)) continue;
    const int mark = NthRecord(t, 'M', 0);
    for (std::size_t i = static_cast<std::size_t>(mark) + 1; mark >= 0 && i + 1 < t.recordOffsets.size(); ++i) {
      const long end = t.recordOffsets[i + 1];
      // The block header is 'B' too, but comes first and only once.
      if (t.recordKinds[i] != 'B' || end % 508 != 0) continue;
      return BoundaryEnd{o, static_cast<int>(i), end / 508 * 512};
    }
  }
  return std::nullopt;
}

}  // namespace

// The launchers' minimised job and the plain one on a U-file with one damaged record:
// both end by themselves with status 3 and the same outputs, whatever kind was damaged
// (an alert raised mid-job once brought the closed files dialog back, which reset the
// running conversion's files).
TEST(Program, DamagedRecordOfEachKindEndsWithStatusThreeAndEveryOutputMinimisedOrNot) {
  ufg::Options base;
  base.site = "KLB7";
  base.duration = 300;
  ufg::Truth truth;
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(ufg::Generate(base, bytes, &truth));
  // Epochs alternate 9, 7 after the block header; the first W record is a position, the
  // later ones updates.
  struct Case {
    const char* name;
    int record;
    const char* lost;  // the output that only the damaged record would have filled
    int kind;          // the record type the alert names
    ufg::Options options;
    long length = 0;   // the file cut to this length (0: whole)
  };
  std::vector<Case> cases = {
      {"site record", NthRecord(truth, 'Y', 0), "SKLB7A26.349", 0, base},
      {"block header", NthRecord(truth, 'B', 0), nullptr, 1, base},
      {"version 9 epoch", NthRecord(truth, 'B', 51), nullptr, 3, base},
      {"version 7 epoch", NthRecord(truth, 'B', 52), nullptr, 2, base},
      // The updates build on the lost position: none of them can be placed.
      {"position", NthRecord(truth, 'W', 0), "CKLB7A26.349", 4, base},
      {"position update", NthRecord(truth, 'W', 5), nullptr, 5, base},
      {"ephemeris", NthRecord(truth, 'E', 3), nullptr, 6, base},
      {"almanac", NthRecord(truth, 'A', 3), nullptr, 7, base},
      {"photo mark", NthRecord(truth, 'M', 1), nullptr, 8, base},
      {"event", NthRecord(truth, 'D', 2), nullptr, 9, base},
  };
  // The shape a torn last record leaves when the file ends on a sector boundary: all its
  // bytes are there, so it is damaged, not cut.
  for (int version : {7, 9}) {
    const std::optional<BoundaryEnd> end = FindBoundaryEnd(base, version);
    ASSERT_TRUE(end.has_value()) << "no version " << version << " epoch ends on a sector boundary";
    cases.push_back({version == 7 ? "version 7 epoch ending the file on a sector boundary"
                                  : "version 9 epoch ending the file on a sector boundary",
                     end->record, nullptr, version == 7 ? 2 : 3, end->options, end->length});
  }
  ScratchDir d("progdamage");
  struct Run {
    fs::path out, err;
    pid_t pid = -1;
    std::chrono::steady_clock::time_point start;
  };
  std::vector<Run> runs;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ASSERT_GE(cases[i].record, 0) << cases[i].name;
    ufg::Options o = cases[i].options;
    o.corruptRecord = cases[i].record;
    o.truncateTo = cases[i].length;
    std::vector<std::uint8_t> u;
    ASSERT_TRUE(ufg::Generate(o, u));
    if (cases[i].length > 0) {
      ASSERT_EQ(static_cast<long>(u.size()), cases[i].length);
    }
    const fs::path in = d.path / ("in" + std::to_string(i));
    fs::create_directories(in);
    ASSERT_TRUE(ufg::WriteFile((in / "U").string(), u));
    for (const char* mode : {"-CM", "-C"}) {
      Run r;
      r.out = d.path / ("out" + std::to_string(i) + mode);
      r.err = d.path / ("err" + std::to_string(i) + mode);
      fs::create_directories(r.out);
      r.start = std::chrono::steady_clock::now();
      r.pid = SpawnSkeldorn({mode, (in / "U").string(), "-N", "KLB7A26.349", "-P", r.out.string()}, r.err.string());
      ASSERT_GT(r.pid, 0);
      runs.push_back(r);
    }
  }
  std::vector<int> status;
  for (Run& r : runs) {
    double seconds = 0;
    status.push_back(WaitFor(r.pid, r.start, seconds, 120));
  }
  const std::vector<std::string> all = {"BKLB7A26.349", "CKLB7A26.349", "EKLB7A26.349", "SKLB7A26.349",
                                        "DKLB7A26.349", "MKLB7A26.349", "ALM26.349",    "ZKLB7A26.349"};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const Run& minimised = runs[2 * i];
    const Run& plain = runs[2 * i + 1];
    EXPECT_EQ(status[2 * i], 3) << ReadText(minimised.err);
    EXPECT_EQ(status[2 * i + 1], 3) << ReadText(plain.err);
    for (const std::string& n : all) {
      const bool expected = !cases[i].lost || n != cases[i].lost;
      EXPECT_EQ(fs::exists(minimised.out / n), expected) << n;
      EXPECT_EQ(fs::exists(plain.out / n), expected) << n;
      if (!expected || n[0] == 'C' || n[0] == 'Z') continue;
      EXPECT_TRUE(ReadBytes(minimised.out / n) == ReadBytes(plain.out / n)) << n;
    }
    const std::string z = ReadText(minimised.out / "ZKLB7A26.349");
    EXPECT_EQ(z.rfind("U-File: Translation WARNING\n", 0), 0u) << z;
    EXPECT_NE(z.find("  WARNING:              1 damaged record skipped\n"), std::string::npos) << z;
    EXPECT_EQ(z.find("ends inside"), std::string::npos) << z;
    EXPECT_EQ(WithoutLines(z, {1}), WithoutLines(ReadText(plain.out / "ZKLB7A26.349"), {1}));
    const std::string said = ReadText(minimised.err);
    EXPECT_NE(said.find("Checksum error was on record type " + std::to_string(cases[i].kind) + "\n"), std::string::npos)
        << said;
  }
}

// A record whose tag took one bit of damage mid-file, as Drelk and the manager run the
// job: exit status 3, the Z-file's verdict, and the damaged stretch's offset on standard
// error and in the report.
TEST(Program, DamagedTagMidFileEndsWithStatusThreeAndItsOffsetOnStderr) {
  struct Case {
    const char* name;
    int version;
    char kind;  // first tag byte
    int nth;    // of the records with that first byte
    int byte, bit;
  };
  const Case cases[] = {
      {"version 7 epoch", 7, 'B', 60, 3, 1},
      {"version 9 epoch", 9, 'B', 60, 1, 0},
      {"ephemeris", 79, 'E', 12, 0, 2},
  };
  ScratchDir d("progtag");
  struct Run {
    fs::path out, err;
    long offset = 0;
    pid_t pid = -1;
    std::chrono::steady_clock::time_point start;
  };
  std::vector<Run> runs;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ufg::Options o;
    o.site = "KLB7";
    o.duration = 200;
    o.epochVersion = cases[i].version;
    ufg::Truth t;
    std::vector<std::uint8_t> u;
    ASSERT_TRUE(ufg::Generate(o, u, &t));
    const int rec = NthRecord(t, cases[i].kind, cases[i].nth);
    ASSERT_GE(rec, 0) << cases[i].name;
    const long s = t.recordOffsets[static_cast<std::size_t>(rec)];
    auto fileOffset = [](long x) { return x / 508 * 512 + 4 + x % 508; };
    u[static_cast<std::size_t>(fileOffset(s + cases[i].byte))] ^= static_cast<std::uint8_t>(1u << cases[i].bit);
    const fs::path in = d.path / ("in" + std::to_string(i));
    fs::create_directories(in);
    ASSERT_TRUE(ufg::WriteFile((in / "U").string(), u));
    Run r;
    r.offset = fileOffset(s);
    r.out = d.path / ("out" + std::to_string(i));
    r.err = d.path / ("err" + std::to_string(i));
    fs::create_directories(r.out);
    r.start = std::chrono::steady_clock::now();
    r.pid = SpawnSkeldorn({"-CM", (in / "U").string(), "-N", "KLB7A26.349", "-P", r.out.string()}, r.err.string());
    ASSERT_GT(r.pid, 0);
    runs.push_back(r);
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    double seconds = 0;
    const int rc = WaitFor(runs[i].pid, runs[i].start, seconds, 120);
    const std::string said = ReadText(runs[i].err);
    EXPECT_EQ(rc, 3) << said;
    const std::string at = "amaged data at byte " + std::to_string(runs[i].offset) + ", ";
    EXPECT_NE(said.find("Skeldorn: ALERT: D" + at), std::string::npos) << said;
    const std::string z = ReadText(runs[i].out / "ZKLB7A26.349");
    EXPECT_EQ(z.rfind("U-File: Translation WARNING\n", 0), 0u) << z;
    EXPECT_NE(z.find("  WARNING:              d" + at), std::string::npos) << z;
  }
}

// A job into a directory it may not write to says why, and fails.
TEST(Program, ReadOnlyOutputDirectoryFailsWithTheSystemsReason) {
  ScratchDir d("progro");
  fs::create_directories(d.path / "in");
  fs::create_directories(d.path / "out");
  fs::copy_file(kFixtures / "UTST1B26.349", d.path / "in" / "UTST1B26.349");
  ::chmod(d.path.c_str(), 0755);
  ::chmod((d.path / "in").c_str(), 0755);
  ::chmod((d.path / "in" / "UTST1B26.349").c_str(), 0644);
  ::chmod((d.path / "out").c_str(), 0555);
  double seconds = 0;
  const std::string err = (d.path / "stderr").string();
  const int rc = RunSkeldorn({"-CM", (d.path / "in" / "UTST1B26.349").string(), "-P", (d.path / "out").string()},
                             seconds, err, true);
  ::chmod((d.path / "out").c_str(), 0755);
  EXPECT_EQ(rc, 1);
  const std::string text = ReadText(err);
  EXPECT_NE(text.find("Cannot open output file:"), std::string::npos) << text;
  EXPECT_NE(text.find("(Permission denied)"), std::string::npos) << text;
  EXPECT_TRUE(fs::is_empty(d.path / "out"));
}

// The first k bytes of a record, left at the end of a sector by a cut at its boundary
// (every 1024th byte, where a broken download ends, or any other 512th): found in
// generated files by where their records lie in the stream of 508 bytes a sector.
struct RemnantCut {
  std::vector<std::uint8_t> file;
  long length = 0;      // the cut
  long long offset = 0;  // file offset of the record's first byte
  std::string tag;       // the record's tag
};

std::string TagOf(const std::vector<std::uint8_t>& f, long long at) {
  static const struct { const char* bytes; int n; const char* name; } kTags[] = {
      {"YREC", 4, "YREC"}, {"BHDR", 4, "BHDR"}, {"BR\0\x07", 4, "BR07"}, {"BR\0\x09", 4, "BR09"},
      {"WH", 2, "WH"},     {"WRDT", 4, "WRDT"}, {"EREC", 4, "EREC"},        {"AREC", 4, "AREC"},
      {"MREC", 4, "MREC"}, {"DRC ", 4, "DRC"}};
  // Its first bytes run on into the next sector, after that one's stamp.
  char head[4] = {};
  for (long long p = at, n = 0; n < 4 && p < static_cast<long long>(f.size()); ++p) {
    if (p % 512 < 4) continue;
    head[n++] = static_cast<char>(f[static_cast<std::size_t>(p)]);
  }
  for (const auto& t : kTags)
    if (std::memcmp(head, t.bytes, static_cast<std::size_t>(t.n)) == 0) return t.name;
  return "?";
}

std::optional<RemnantCut> FindRemnantCut(int k, bool at1024) {
  for (int version : {9, 7, 79}) {
    for (double duration : {59.0, 600.0, 1200.0}) {
      ufg::Options o;
      o.epochVersion = version;
      o.duration = duration;
      std::vector<std::uint8_t> f;
      ufg::Truth t;
      if (!ufg::Generate(o, f, &t)) continue;
      for (long x : t.recordOffsets) {
        if (508 - x % 508 != k) continue;
        const long length = (x / 508 + 1) * 512;
        if ((length % 1024 == 0) != at1024 || length >= static_cast<long>(f.size())) continue;
        RemnantCut c;
        c.offset = x / 508 * 512 + 4 + x % 508;
        c.tag = TagOf(f, c.offset);
        c.length = length;
        c.file = std::move(f);
        return c;
      }
    }
  }
  return std::nullopt;
}

// A download broken off ends on a block boundary as often as inside a sector: either way
// the record that the end cut off is named, and the job says it lost data; so too when
// all the end left of the record is the first bytes of its tag.
TEST(Program, CutEndsAreWarningsThatNameTheCutRecord) {
  ufg::Options o;
  o.duration = 600;
  std::vector<std::uint8_t> whole;
  ASSERT_TRUE(ufg::Generate(o, whole));
  ASSERT_EQ(whole.size() % 512, 0u);
  const long sectors = static_cast<long>(whole.size() / 512);
  ASSERT_GT(sectors, 40);
  struct Case {
    const std::vector<std::uint8_t>* file;
    long length;
    bool insideSector, recordCut;
    int remnant = 0;  // bytes of the cut record that the file holds, when no more than its header's first 4
    long long offset = -1;
    std::string tag;
  };
  std::vector<Case> cases;
  for (long s : {sectors / 10, sectors * 2 / 5, sectors / 2 + 1, sectors - 1}) cases.push_back({&whole, s * 512, false, true, 0, -1, ""});
  for (long n : {sectors / 3 * 512 + 7, sectors * 3 / 4 * 512 + 300}) cases.push_back({&whole, n, true, true, 0, -1, ""});
  // The last 5 bytes of the last sector hold no record: only the sector is short.
  cases.push_back({&whole, static_cast<long>(whole.size()) - 5, true, false, 0, -1, ""});
  std::vector<RemnantCut> remnants;
  remnants.reserve(8);
  for (bool at1024 : {false, true}) {
    for (int k = 1; k <= 4; ++k) {
      std::optional<RemnantCut> c = FindRemnantCut(k, at1024);
      ASSERT_TRUE(c.has_value()) << k << " bytes at a " << (at1024 ? "1024" : "512") << "-byte boundary";
      remnants.push_back(std::move(*c));
      const RemnantCut& r = remnants.back();
      cases.push_back({&r.file, r.length, false, true, k, r.offset, r.tag});
    }
  }
  // Every job waits out its window's few seconds: they run side by side.
  ScratchDir d("progcuts");
  std::vector<pid_t> pids;
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const fs::path dir = d.path / std::to_string(i);
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "out");
    ufg::WriteFile((dir / "in" / "UKLB1A26.349").string(),
                   std::vector<std::uint8_t>(cases[i].file->begin(), cases[i].file->begin() + cases[i].length));
    pids.push_back(SpawnSkeldorn({"-CM", (dir / "in" / "UKLB1A26.349").string(), "-P", (dir / "out").string()},
                                 (dir / "stderr").string()));
  }
  // A failed assertion ends the check of its own case only.
  auto check = [&](std::size_t i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << c.length << (c.remnant ? " leaving " + std::to_string(c.remnant) + " bytes of " + c.tag : ""));
    const fs::path dir = d.path / std::to_string(i);
    double seconds = 0;
    ASSERT_GT(pids[i], 0);
    EXPECT_EQ(WaitFor(pids[i], start, seconds), 3);
    const std::string z = ReadText(dir / "out" / "ZKLB1A26.349");
    EXPECT_EQ(z.rfind("U-File: Translation WARNING\n", 0), 0u) << z;
    EXPECT_EQ(z.find("\n  WARNING:              U-File ends inside a record: ") != std::string::npos, c.recordCut)
        << z;
    EXPECT_EQ(z.find("U-File ends inside a sector") != std::string::npos, c.insideSector) << z;
    if (!c.recordCut) return;
    const std::string said = ReadText(dir / "stderr");
    long long offset = -1;
    long need = -1, present = -1;
    const auto remnantAt = said.find("The U-File ends inside a record: its last ");
    if (remnantAt != std::string::npos) {
      // "... its last <n> bytes, at byte <offset>, begin a <tags> record." ("its last byte, ... begins")
      const char* p = said.c_str() + remnantAt + std::strlen("The U-File ends inside a record: its last ");
      if (std::sscanf(p, "byte, at byte %lld,", &offset) == 1) present = 1;
      else ASSERT_EQ(std::sscanf(p, "%ld bytes, at byte %lld,", &present, &offset), 2) << said;
      EXPECT_GT(c.remnant, 0) << said;
      EXPECT_EQ(present, c.remnant) << said;
      EXPECT_EQ(offset, c.offset) << said;
      const std::string sentence = said.substr(remnantAt, said.find('\n', remnantAt) - remnantAt);
      EXPECT_NE(sentence.find(c.tag), std::string::npos) << sentence;  // among the kinds its bytes can begin
      const std::string line = "\n  WARNING:              U-File ends inside a record: " + std::to_string(c.remnant) +
                               (c.remnant == 1 ? " byte" : " bytes") + " at byte " + std::to_string(c.offset) + " begin";
      EXPECT_NE(z.find(line), std::string::npos) << z;
      return;
    }
    // "... the <tag> record at byte <offset> needs <length> bytes, and the file holds <present> of them."
    const auto at = said.find("The U-File ends inside a record: the ");
    ASSERT_NE(at, std::string::npos) << said;
    char tag[8] = {};
    ASSERT_EQ(std::sscanf(said.c_str() + at, "The U-File ends inside a record: the %7s record at byte %lld needs %ld "
                                             "bytes, and the file holds %ld of them.",
                          tag, &offset, &need, &present),
              4)
        << said;
    EXPECT_GE(offset, 4);
    EXPECT_LT(offset, c.length);
    EXPECT_LT(present, need);
    // The bytes held run from the tag to the end, less the 4-byte stamps of the sectors between.
    EXPECT_LE(offset + present, c.length);
    EXPECT_GE(offset + present + 4 * (need / 508 + 1), c.length);
    if (c.remnant > 0) {
      EXPECT_EQ(offset, c.offset);
      EXPECT_EQ(present, c.remnant);
      EXPECT_EQ(tag, c.tag);
    }
  };
  for (std::size_t i = 0; i < cases.size(); ++i) check(i);
  // The whole file is no warning.
  fs::remove_all(d.path);
  fs::create_directories(d.path / "out");
  ufg::WriteFile((d.path / "UKLB1A26.349").string(), whole);
  double seconds = 0;
  EXPECT_EQ(RunSkeldorn({"-CM", (d.path / "UKLB1A26.349").string(), "-P", (d.path / "out").string()}, seconds), 0);
  EXPECT_EQ(ReadText(d / "out" / "ZKLB1A26.349").rfind("U-File: No Translation Errors\n", 0), 0u);
}
