// Every step of a filing may fail. A clean run lists the steps (each write, link, rename,
// unlink and fsync of the set and of its records) of the first of two U-files; then each
// step in turn fails once with EPERM, ENOSPC and EROFS, or Drelk is killed (SIGKILL) at it
// and started again. The outputs are those the real Skeldorn and Brenquad made of the two
// U-files, made once and copied in by the conversion for each row, so that rows are cheap.
// After each row: "U-File filed:" was logged only while the U-file and all its outputs
// stood under their names with this copy's bytes; the post-convert command ran only after
// that, and for each U-file; both sets are filed whole; nothing of Drelk's is left.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "batch/CycleFakes.h"
#include "batch/RealRig.h"
#include "batch/Drelkpost.h"
#include "platform/Clock.h"
#include "ufilegen/Ufilegen.h"

using namespace batchtest;

namespace {

const std::string kBin = SUITE_BIN_DIR;
const char* const kU1 = "UKLB1A26.349";
const char* const kU2 = "UKLB2B26.350";

// The bytes of a U-file and of each output the real programs made of it, by directory.
struct Made {
  std::string uFile;
  std::map<std::string, std::string> bes, rnx;
};

std::string Generate(const char* site, char session) {
  ufg::Options o;
  o.site = site;
  o.session = session;
  o.duration = 600;
  o.interval = 30;
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(ufg::Generate(o, bytes));
  return std::string(bytes.begin(), bytes.end());
}

// One cycle of the real programs over both U-files, once for the whole table. What they
// made is kept in the temporary directory for the other tests of this build, under a name
// that changes with the programs and the U-files.
const std::map<std::string, Made>& Prepared() {
  static std::map<std::string, Made> made;
  if (!made.empty()) return made;
  made[kU1].uFile = Generate("KLB1", 'A');
  made[kU2].uFile = Generate("KLB2", 'B');
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&](const std::string& v) {
    for (unsigned char c : v) h = (h ^ c) * 1099511628211ull;
  };
  for (const char* prog : {"/Skeldorn", "/Brenquad"}) {
    std::error_code ec;
    mix(std::to_string(fs::file_size(kBin + prog, ec)));
    mix(std::to_string(fs::last_write_time(kBin + prog, ec).time_since_epoch().count()));
  }
  for (const auto& [name, m] : made) mix(m.uFile);
  const fs::path kept = fs::temp_directory_path() / ("drelk-filing-prep-" + std::to_string(h));
  fs::path d = kept;
  if (!fs::exists(kept / "complete")) {
    char tmpl[] = "/tmp/drffprepXXXXXX";
    d = ::mkdtemp(tmpl);
    for (const auto& [name, m] : made) {
      WriteBytes(d / "in" / name, m.uFile);
      fs::last_write_time(d / "in" / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    {
      RealRig rig(d);
      rig.Entry((d / "in").string(), (d / "rnx/$SSSS$").string(), (d / "bes/$SSSS$").string(), (d / "done").string());
      EXPECT_TRUE(rig.Cycles(1)) << rig.Log();
    }
    WriteBytes(d / "complete", "");
  }
  for (auto& [name, m] : made) {
    const std::string site = name.substr(1, 4);
    for (const std::string& f : ListRegularFiles((d / "bes" / site).string())) m.bes[fs::path(f).filename()] = ReadBytes(f);
    for (const std::string& f : ListRegularFiles((d / "rnx" / site).string())) m.rnx[fs::path(f).filename()] = ReadBytes(f);
  }
  std::error_code ec;
  if (d != kept) fs::rename(d, kept, ec);  // another test may have kept its own first
  if (d != kept && ec) fs::remove_all(d);
  return made;
}

// Copies in what the real programs made of the U-file it is given.
class ReplayConversion : public IConversion {
 public:
  std::string* siteOut = nullptr;
  void Start(const ConversionJob& j) override {
    job_ = j;
    busy_ = true;
    ok_ = false;
  }
  void Show() override {
    const std::string name = fs::path(job_.uFilePath).filename();
    const Made& m = Prepared().at(name);
    if (siteOut) *siteOut = name.substr(1, 4);
    ok_ = ReadBytes(job_.uFilePath) == m.uFile;
    for (const auto& [n, b] : m.bes) WriteBytes(fs::path(job_.rawDir) / n, b);
    for (const auto& [n, b] : m.rnx) WriteBytes(fs::path(job_.rinexDir) / n, b);
    busy_ = false;
  }
  void Hide() override {}
  bool IsVisible() const override { return false; }
  bool Busy() const override { return busy_; }
  bool Success() const override { return !busy_ && ok_; }
  bool Cancelled() const override { return false; }
  bool Error() const override { return !busy_ && !ok_; }

 private:
  ConversionJob job_;
  bool busy_ = false, ok_ = false;
};

// Appends one line at once, so that it survives a kill of the process.
void Note(const fs::path& file, const std::string& line) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string l = line + "\n";
  (void)!::write(fd, l.data(), l.size());
  ::close(fd);
}

// The set of one U-file in a row's tree: "whole" when every file stands with the bytes of
// this copy, "old" when every file is the earlier set's or absent, else "mixed".
std::string SetState(const fs::path& d, const std::string& name, const std::map<std::string, std::string>& earlier) {
  const Made& m = Prepared().at(name);
  std::map<fs::path, std::string> now = {{d / "done" / name, m.uFile}};
  for (const auto& [n, b] : m.bes) now[d / "bes" / n] = b;
  for (const auto& [n, b] : m.rnx) now[d / "rnx" / n] = b;
  bool whole = true, old = true;
  for (const auto& [p, bytes] : now) {
    std::error_code ec;
    const bool file = fs::is_regular_file(p, ec);
    const std::string have = file ? ReadBytes(p) : std::string();
    if (!file || have != bytes) whole = false;
    const auto e = earlier.find(p.filename());
    if (file && (e == earlier.end() || e->second != have)) old = false;
  }
  return whole ? "whole" : old ? "old" : "mixed";
}

// Logs to a file as it goes and checks, as "U-File filed:" is logged, that the set stands.
class RowHost : public FakeHost {
 public:
  fs::path d, events;
  void Log(const std::string& text) override {
    FakeHost::Log(text);
    Note(d / "drelk.log", text);
    for (const char* name : {kU1, kU2})
      if (text.find("U-File filed: " + (d / "done" / name).string()) != std::string::npos)
        Note(events, std::string("FILED ") + name + " " + SetState(d, name, {}));
  }
};

// Drelk over a row's tree: the real programs' outputs copied in, post-convert command on,
// the test clock.
struct Rig {
  fs::path d;
  RowHost host;
  ReplayConversion conv;
  FakePostCmds post;
  FakeRunner runner;
  std::unique_ptr<C_UFileCycle> cycle;
  explicit Rig(const fs::path& root) : d(root) {
    plat::testclock::Enable();
    ResetBatchSettings();
    SetScratchDir((d / "scratch").string());
    SetSearchDelay(1);
    SetAutoRinex(1, 0, 900);
    SetEnablePostCnvtCmd(1);
    SetNumPostDldCmd(1);
    BatchSettingsRec& s = BatchSettings();
    s.numDir = 1;
    s.dirs[0] = {(d / "in").string(), (d / "rnx").string(), (d / "bes").string(), (d / "done").string()};
    fs::create_directories(d / "bin");
    WriteBytes(d / "bin" / "Skeldorn", "");
    WriteBytes(d / "bin" / "Brenquad", "");
    host.d = d;
    host.events = d / "events";
    conv.siteOut = &post.site;
    // The command: what it would upload must stand whole as it starts.
    runner.snapshot = [this] {
      const std::string name = post.site == "KLB1" ? kU1 : kU2;
      Note(host.events, "RUN " + name + " " + SetState(d, name, {}));
      return FakeRunner::Run{};
    };
    cycle = std::make_unique<C_UFileCycle>(host, conv, runner, post,
                                           CycleConfig{(d / "bin").string(), (d / "DRELK.RXH").string()});
    host.cycle = cycle.get();
  }
  ~Rig() {
    cycle.reset();
    SetFilingFaultHook(nullptr);
    plat::testclock::Disable();
  }
  // Whole cycles, a search delay apart.
  bool Cycles(int n, const std::function<void()>& eachTick = {}) {
    for (int c = 0; c < n; ++c) {
      if (!RunCycleOnTestClock(*cycle, eachTick)) return false;
      plat::testclock::Advance(60000);
    }
    return true;
  }
  std::string Log() const { return ReadBytes(d / "drelk.log"); }
};

struct Row {
  enum Kind { Fail, Kill, Probe };
  Kind kind = Probe;
  int step = -1;  // index of the step among the first U-file's
  int err = 0;
  bool replacing = false;  // an earlier set of the first U-file stands under its names
  std::string Name() const {
    if (kind == Probe) return "probe";
    return "step" + std::to_string(step) + "_" + (kind == Kill ? "kill" : err == EPERM ? "EPERM" : err == ENOSPC ? "ENOSPC" : "EROFS");
  }
};

// An earlier set of the first U-file under the same names: the U-file filed before is the
// start of this one, and so is replaced by it.
std::map<std::string, std::string> EarlierSet() {
  const Made& m = Prepared().at(kU1);
  std::map<std::string, std::string> earlier;
  earlier[kU1] = m.uFile.substr(0, m.uFile.size() / 2 / 512 * 512);
  for (const auto& [n, b] : m.bes) earlier[n] = "earlier " + n;
  for (const auto& [n, b] : m.rnx) earlier[n] = "earlier " + n;
  return earlier;
}

void SetUpTree(const fs::path& d, const std::map<std::string, std::string>& earlier = {}) {
  for (const char* name : {kU1, kU2}) {
    WriteBytes(d / "in" / name, Prepared().at(name).uFile);
    fs::last_write_time(d / "in" / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  const Made& m = Prepared().at(kU1);
  for (const auto& [n, b] : earlier)
    WriteBytes(d / (n == kU1 ? "done" : m.bes.count(n) ? "bes" : "rnx") / n, b);
}

// One run of Drelk over the row's tree (a process of its own); the hook counts the steps.
int RunDrelk(const fs::path& d, const Row& row, int cycles, bool faulty) {
  const pid_t pid = ::fork();
  if (pid != 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }
  Rig rig(d);
  int calls = 0;
  bool pastFirst = false;
  if (faulty || row.kind == Row::Probe)
    SetFilingFaultHook([&](const char* op, const std::string& path) -> int {
      if (pastFirst) return 0;
      if (path.find("KLB2") != std::string::npos) {
        pastFirst = true;  // the second U-file's filing has begun
        return 0;
      }
      const int k = calls++;
      if (row.kind == Row::Probe) Note(d / "steps", std::string(op) + " " + path);
      if (k != row.step) return 0;
      if (row.kind == Row::Kill) ::raise(SIGKILL);
      return row.err;
    });
  const bool ok = rig.Cycles(cycles);
  ::_exit(ok ? 0 : 3);
}

// A row's whole run: the fault, then Drelk again (after a kill) for cycles enough to end it.
int RunRow(const fs::path& d, const Row& row) {
  SetUpTree(d, row.replacing ? EarlierSet() : std::map<std::string, std::string>{});
  if (row.kind == Row::Kill) {
    const int killed = RunDrelk(d, row, 1, true);
    if (!WIFSIGNALED(killed) || WTERMSIG(killed) != SIGKILL) return 20;
    const int again = RunDrelk(d, row, 2, false);
    return WIFEXITED(again) ? WEXITSTATUS(again) : 21;
  }
  const int st = RunDrelk(d, row, row.kind == Row::Probe ? 1 : 3, true);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 22;
}

std::vector<std::string> Lines(const fs::path& p) {
  std::vector<std::string> out;
  std::ifstream in(p);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// What is left of Drelk's own anywhere in the tree: temporaries, kept and held names,
// records and the files gathered for a filing.
std::vector<std::string> Leftovers(const fs::path& d) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(d)) {
    const std::string n = e.path().filename().string();
    if (n.find(".drelk-") != std::string::npos || n.find(".tmp") != std::string::npos) out.push_back(e.path());
  }
  for (const std::string& r : RecordsIn(d / "scratch")) out.push_back(r);
  std::error_code ec;
  if (fs::exists(d / "scratch" / "FILING", ec) && !fs::is_empty(d / "scratch" / "FILING", ec)) out.push_back("FILING");
  return out;
}

// The checks of every row, as one text (empty when all hold).
std::string CheckRow(const fs::path& d) {
  std::ostringstream bad;
  const auto events = Lines(d / "events");
  for (const char* name : {kU1, kU2}) {
    int firstFiled = -1, runAfter = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
      const std::string& e = events[i];
      if (e.find(name) == std::string::npos) continue;
      if (e.rfind("FILED", 0) == 0 && firstFiled < 0) firstFiled = static_cast<int>(i);
      if (e.rfind("RUN", 0) == 0 && firstFiled >= 0) ++runAfter;
      if (e.find(" whole") == std::string::npos) bad << "  " << e << " (the set did not stand)\n";
      if (e.rfind("RUN", 0) == 0 && firstFiled < 0) bad << "  " << e << " before the set was filed\n";
    }
    if (firstFiled < 0) bad << "  " << name << " never logged filed\n";
    if (runAfter == 0) bad << "  no command ran for " << name << " after it was filed\n";
    if (SetState(d, name, {}) != "whole") bad << "  " << name << " is not filed whole\n";
    if (fs::exists(d / "in" / name)) bad << "  " << name << " is still in the inbox\n";
  }
  for (const std::string& l : Leftovers(d)) bad << "  left: " << l << "\n";
  return bad.str();
}

class DrelkFilingFaults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(fs::exists(kBin + "/Skeldorn") && fs::exists(kBin + "/Brenquad")); }
};

// A first filing, and one that replaces an earlier set (each file it replaces kept until
// the whole set stands, then removed).
class DrelkFilingFaultTable : public DrelkFilingFaults, public ::testing::WithParamInterface<bool> {};

TEST_P(DrelkFilingFaultTable, EveryStepFailingOnceOrKilledLeavesBothSetsFiledWhole) {
  const bool replacing = GetParam();
  const auto& made = Prepared();
  ASSERT_GE(made.at(kU1).bes.size(), 3u);
  ASSERT_GE(made.at(kU1).rnx.size(), 2u);
  char tmpl[] = "/tmp/drffXXXXXX";
  const fs::path root = ::mkdtemp(tmpl);

  // The clean run names the steps.
  const fs::path probe = root / "probe";
  Row probeRow;
  probeRow.replacing = replacing;
  ASSERT_EQ(RunRow(probe, probeRow), 0) << ReadBytes(probe / "drelk.log");
  const auto steps = Lines(probe / "steps");
  ASSERT_EQ(CheckRow(probe), "") << ReadBytes(probe / "drelk.log");
  for (const char* op : {"write", "link", "rename", "unlink", "fsync"}) {
    bool seen = false;
    for (const std::string& s : steps) seen = seen || s.rfind(std::string(op) + " ", 0) == 0;
    EXPECT_TRUE(seen) << "no " << op << " among the steps";
  }

  std::vector<Row> rows;
  for (int i = 0; i < static_cast<int>(steps.size()); ++i) {
    for (int e : {EPERM, ENOSPC, EROFS}) rows.push_back(Row{Row::Fail, i, e, replacing});
    rows.push_back(Row{Row::Kill, i, 0, replacing});
  }
  // Four rows side by side.
  std::map<pid_t, std::size_t> running;
  std::vector<int> rc(rows.size(), -1);
  std::size_t next = 0;
  while (next < rows.size() || !running.empty()) {
    while (next < rows.size() && running.size() < 4) {
      const pid_t pid = ::fork();
      if (pid == 0) ::_exit(RunRow(root / rows[next].Name(), rows[next]));
      running[pid] = next++;
    }
    int status = 0;
    const pid_t done = ::wait(&status);
    if (done < 0) break;
    rc[running[done]] = WIFEXITED(status) ? WEXITSTATUS(status) : 99;
    running.erase(done);
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const fs::path d = root / rows[r].Name();
    SCOPED_TRACE(rows[r].Name() + ": " + steps[static_cast<std::size_t>(rows[r].step)]);
    EXPECT_EQ(rc[r], 0) << ReadBytes(d / "drelk.log");
    const std::string bad = CheckRow(d);
    EXPECT_EQ(bad, "") << ReadBytes(d / "drelk.log");
    if (rc[r] == 0 && bad.empty() && !std::getenv("DRELK_TEST_KEEP")) fs::remove_all(d);
  }
  std::printf("%s filing: %zu steps, %zu rows\n", replacing ? "replacing" : "first", steps.size(), rows.size());
  if (!HasFailure() && !std::getenv("DRELK_TEST_KEEP")) fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Filings, DrelkFilingFaultTable, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Replacing" : "First"; });

// An output name that refuses its file: an earlier RINEX file that cannot be replaced, or
// a directory under its name. The whole set stays unfiled (the earlier set stands as it
// was at every tick), the reason is logged, no command runs for it, and once the name is
// free again it is filed whole and its command runs.
TEST_F(DrelkFilingFaults, OutputNameThatRefusesReplacementLeavesTheWholeSetUnfiled) {
  const Made& m = Prepared().at(kU1);
  const std::string obs = "KLB1349A.26O";
  ASSERT_TRUE(m.rnx.count(obs));
  enum class Refuse { ImmutableFile, Directory };
  for (const Refuse how : {Refuse::ImmutableFile, Refuse::Directory}) {
    SCOPED_TRACE(how == Refuse::ImmutableFile ? "immutable earlier file" : "directory of that name");
    char tmpl[] = "/tmp/drffrXXXXXX";
    const fs::path d = ::mkdtemp(tmpl);
    std::map<std::string, std::string> earlier = EarlierSet();
    if (how == Refuse::Directory) earlier.erase(obs);
    SetUpTree(d, earlier);
    auto immutable = [&](bool on) {
      const int fd = ::open((d / "rnx" / obs).c_str(), O_RDONLY | O_CLOEXEC);
      int flags = 0;
      bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
      if (fd >= 0) ::close(fd);
      return ok;
    };
    if (how == Refuse::ImmutableFile && !immutable(true)) {
      fs::remove_all(d);
      std::printf("no immutable files here (needs CAP_LINUX_IMMUTABLE and ext4 or the like): row left out\n");
      continue;
    }
    if (how == Refuse::Directory) fs::create_directories(d / "rnx" / obs / "inside");

    {
      Rig rig(d);
      std::vector<std::string> states;
      auto watch = [&] {
        const std::string st = SetState(d, kU1, earlier);
        if (states.empty() || states.back() != st) states.push_back(st);
      };
      ASSERT_TRUE(rig.Cycles(2, watch));
      EXPECT_EQ(states, std::vector<std::string>{"old"}) << rig.Log();
      EXPECT_EQ(rig.host.LogsWith("U-File filed: " + (d / "done" / kU1).string()), 0) << rig.Log();
      EXPECT_GE(rig.host.LogsWith("could not take its names"), 1) << rig.Log();
      EXPECT_TRUE(rig.host.HasAlert(4, "Error moving RINEX files to output directory"));
      EXPECT_EQ(SetState(d, kU2, {}), "whole");
      EXPECT_TRUE(fs::exists(d / "in" / kU1));
      EXPECT_EQ(rig.host.LogsWith("none of its outputs was placed"), 0);
      if (how == Refuse::ImmutableFile)
        immutable(false);
      else
        fs::remove_all(d / "rnx" / obs);
      ASSERT_TRUE(rig.Cycles(3, watch));
      EXPECT_EQ(states.back(), "whole") << rig.Log();
      EXPECT_EQ(std::count(states.begin(), states.end(), "mixed"), 0);
    }
    const std::string bad = CheckRow(d);
    EXPECT_EQ(bad, "") << ReadBytes(d / "drelk.log");
    if (how == Refuse::ImmutableFile) immutable(false);
    if (!HasFailure()) fs::remove_all(d);
  }
}

// The RINEX directory turns read-only for the first U-file's names once only renames are
// left (its files wait under their temporary names): the set can be neither finished nor
// wholly undone. Its filing waits on its own record with the U-file at its hold name: a
// second U-file is filed behind it without touching that record, the held U-file is not
// put back nor converted again, and once the directory takes writes again the next cycle
// finishes the first set, says it is filed and runs its command.
TEST_F(DrelkFilingFaults, FilingThatCanBeNeitherFinishedNorUndoneWaitsOnItsOwnRecord) {
  char tmpl[] = "/tmp/drffpXXXXXX";
  const fs::path d = ::mkdtemp(tmpl);
  SetUpTree(d);
  Rig rig(d);
  bool readOnly = false;
  const std::string rnx = (d / "rnx").string() + "/";
  SetFilingFaultHook([&](const char* op, const std::string& path) -> int {
    if (path == (d / "done" / ".UKLB1A26.349.drelk-part").string() && std::string(op) == "link") readOnly = true;
    // A read-only filesystem still syncs and shows its names.
    const bool write = std::string(op) != "fsync" && std::string(op) != "stat";
    return readOnly && write && path.rfind(rnx, 0) == 0 && path.find("KLB1") != std::string::npos ? EROFS : 0;
  });
  const std::string hold = C_UFileCycle::HoldPathOf((d / "in" / kU1).string());
  std::vector<std::string> states;
  auto watch = [&] {
    const std::string st = SetState(d, kU1, {});
    if (states.empty() || states.back() != st) states.push_back(st);
  };
  ASSERT_TRUE(rig.Cycles(2, watch));
  ASSERT_TRUE(readOnly);
  EXPECT_EQ(rig.host.LogsWith("U-File filed: " + (d / "done" / kU1).string()), 0) << rig.Log();
  EXPECT_EQ(SetState(d, kU2, {}), "whole") << rig.Log();
  EXPECT_TRUE(fs::exists(hold));
  EXPECT_FALSE(fs::exists(d / "in" / kU1));
  EXPECT_EQ(rig.host.LogsWith("waits on record"), 1) << rig.Log();
  EXPECT_EQ(rig.host.LogsWith("put back from"), 0) << rig.Log();
  EXPECT_EQ(ReadBytes(d / "events").find("RUN " + std::string(kU1)), std::string::npos);
  readOnly = false;
  SetFilingFaultHook(nullptr);
  ASSERT_TRUE(rig.Cycles(2, watch));
  EXPECT_EQ(rig.host.LogsWith("U-File filed: " + (d / "done" / kU1).string()), 1) << rig.Log();
  EXPECT_EQ(std::count(states.begin(), states.end(), "mixed"), 0);
  EXPECT_FALSE(rig.host.HasAlert(12, "processed U-File itself")) << rig.Log();
  EXPECT_EQ(CheckRow(d), "") << rig.Log();
  if (!HasFailure()) fs::remove_all(d);
}

}  // namespace
