// Random schedules over the real cycle, on the test clock, through the filing's step hook:
// one to three faults at random steps (EPERM, ENOSPC, EROFS, EIO, for one to three steps
// in a row), a kill (SIGKILL) at a random step and a restart, U-files arriving at random
// ticks (another day, the same day and so the same almanac, the same name resumed or
// differing, a writer still adding to one), the directories changed at a random tick or in
// the INI before the restart, output directories without hard links or across devices, and
// a post-convert command naming some of the set's files, which may take the filed U-file
// away (an upload that removes what it sent). The conversion is a stand-in that writes each
// output as its tag and the U-file's bytes; the command manager is the real one.
//
// Checked after every step (each write, link, rename, unlink and fsync of a filing) and
// every tick: every U-file's bytes exist somewhere (filed, in its inbox, held or set aside;
// a longer copy of the same name counts for its start); "U-File filed:" only while the
// whole set stands; a command gets only files its filing placed. Once the faults have ended:
// within a few cycles every U-file is filed or set aside with a log line, every output of a
// filed set stands, and nothing of a filing is left. DRELK_TEST_TRACE=1 adds every step to
// the log a failure prints.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "batch/CycleFakes.h"
#include "batch/Drelkpost.h"
#include "batch/Postdue.h"
#include "support/Property.h"

using namespace batchtest;

namespace {

struct Arrival {
  enum Kind { OtherDay, SameDay, SameNameLonger, SameNameDiffering };
  int tick = 0;
  int kind = OtherDay;
  int of = 0;  // which earlier U-file, for the same name
  bool met = false;
};

struct Fault {
  int step = 0, length = 1, err = EPERM;
};

struct Schedule {
  int initial = 1;
  std::vector<bool> initialMet;
  std::vector<Arrival> arrivals;
  std::vector<Fault> faults;
  int killStep = -1;
  enum Dirs { Same, SearchDir, RinexDir, BesDir, ProcessedDir };
  int dirChange = Same;
  int dirChangeTick = -1;  // -1: in the INI before the restart (when there is one)
  enum Links { Linked, LinksRefused, LinksUnsupported, AcrossDevices };
  int links = Linked;
  int command = -1;  // -1 none
  bool sendsAway = false;  // the command takes the filed U-file away (an upload that removes it)
  bool earlierMet = false;
};

const char* const kCommands[] = {
    "cp $FPUF$ $FPBF$ $FPALMF$ $FPRXOF$",
    "cp $FPUF$ $FPRXMF$ $FPRXNF$",
    "cp $FPUF$ $FPEF$ $FPSF$ $FPCF$",
};

std::string Describe(const Schedule& s) {
  static const char* const kinds[] = {"other day", "same day", "same name, longer", "same name, differing"};
  static const char* const dirs[] = {"none", "search", "RINEX", "BES", "processed"};
  static const char* const links[] = {"linked", "link EPERM", "link EOPNOTSUPP", "across devices"};
  std::ostringstream o;
  o << "initial " << s.initial << ", links " << links[s.links] << ", command " << s.command
    << (s.sendsAway ? " (sends the U-file away)" : "") << ", earlier met " << s.earlierMet
    << ", kill at step " << s.killStep << ", dir change " << dirs[s.dirChange] << " at tick "
    << s.dirChangeTick << "\n";
  for (const Fault& f : s.faults) o << "  fault " << std::strerror(f.err) << " at step " << f.step << " for " << f.length << "\n";
  for (const Arrival& a : s.arrivals)
    o << "  arrival at tick " << a.tick << ": " << kinds[a.kind] << " of " << a.of << (a.met ? ", met" : "") << "\n";
  return o.str();
}

// What survives a kill of the child: the ticks and arrivals done, whether the directories
// changed.
struct Shared {
  int tick = 0;
  int arrivalsDone = 0;
  int changed = 0;
  int nextId = 0;
};

struct World {
  fs::path root;
  Shared* shared = nullptr;
  fs::path Ledger() const { return root / "ledger"; }
  fs::path LogFile() const { return root / "log"; }
  fs::path Violations() const { return root / "violations"; }
  fs::path Sent() const { return root / "sent"; }
};

void Append(const fs::path& file, const std::string& text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

std::string Hex(const std::string& b) {
  static const char* d = "0123456789abcdef";
  std::string h;
  for (unsigned char c : b) {
    h += d[c >> 4];
    h += d[c & 15];
  }
  return h;
}

std::string Unhex(const std::string& h) {
  std::string b;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) b += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return b;
}

struct LedgerEntry {
  std::string dir, name, bytes;
};

std::vector<LedgerEntry> ReadLedger(const World& w) {
  std::vector<LedgerEntry> out;
  std::ifstream in(w.Ledger());
  for (std::string dir, name, hex; in >> dir >> name >> hex;) out.push_back({dir, name, Unhex(hex)});
  return out;
}

// The tag of an output file: its first letter, the almanac's 'A', a RINEX file's type.
char TagOf(const std::string& name) {
  if (name.rfind("ALM", 0) == 0) return 'A';
  if (name.size() == 12 && name[8] == '.') return name[0];
  return name.back();
}

// The names the stand-in conversion makes of a U-file.
struct Outputs {
  std::vector<std::string> raw, rinex;
};
Outputs OutputsOf(const std::string& name, const std::string& bytes) {
  Outputs o;
  for (char c : {'B', 'C', 'E', 'S'}) o.raw.push_back(c + name.substr(1));
  o.raw.push_back("ALM" + name.substr(6, 2) + "." + name.substr(9, 3));
  const std::string rx = name.substr(1, 4) + name.substr(9, 3) + name.substr(5, 1) + "." + name.substr(6, 2);
  o.rinex = {rx + "O", rx + "N"};
  if (bytes.find(" MET") != std::string::npos) o.rinex.push_back(rx + "M");
  return o;
}

// Converts at once: each output is its tag, ':' and the U-file's bytes; fills the file
// context as the launcher does.
class PropConversion : public IConversion {
 public:
  explicit PropConversion(C_PostCnvtMgr& m) : mgr_(m) {}
  void Start(const ConversionJob& j) override {
    job_ = j;
    busy_ = true;
  }
  void Show() override {
    const std::string name = fs::path(job_.uFilePath).filename();
    const std::string body = ReadBytes(job_.uFilePath);
    const Outputs o = OutputsOf(name, body);
    for (const std::string& f : o.raw) WriteBytes(fs::path(job_.rawDir) / f, std::string(1, TagOf(f)) + ":" + body);
    if (job_.convertRinex)
      for (const std::string& f : o.rinex) WriteBytes(fs::path(job_.rinexDir) / f, std::string(1, TagOf(f)) + ":" + body);
    mgr_.SetSessionChar(name[5]);
    mgr_.SetRinexSessionCode(name.substr(5, 1));
    mgr_.SetRinexYear(name.substr(6, 2));
    mgr_.SetRinexDayOfYear(name.substr(9, 3));
    mgr_.SetSiteName(name.substr(1, 4));
    mgr_.SetRawOutPath(job_.rawDir + "/");
    mgr_.SetRinexOutPath(job_.rinexDir + "/");
    mgr_.SetRawFilesMade(1);
    mgr_.SetUFileName(name);
    mgr_.SetBFileName("B" + name.substr(1));
    mgr_.SetCFileName("C" + name.substr(1));
    mgr_.SetDFileName("D" + name.substr(1));
    mgr_.SetEFileName("E" + name.substr(1));
    mgr_.SetSFileName("S" + name.substr(1));
    mgr_.SetAlmFileName(o.raw[4]);
    mgr_.SetRinexFilesMade(job_.convertRinex);
    const std::string rx = o.rinex[0].substr(0, o.rinex[0].size() - 1);
    mgr_.SetRinexObsName(rx + "O");
    mgr_.SetRinexNavName(rx + "N");
    mgr_.SetRinexMetName(rx + "M");
    busy_ = false;
  }
  void Hide() override {}
  bool IsVisible() const override { return false; }
  bool Busy() const override { return busy_; }
  bool Success() const override { return !busy_; }
  bool Cancelled() const override { return false; }
  bool Error() const override { return false; }

 private:
  C_PostCnvtMgr& mgr_;
  ConversionJob job_;
  bool busy_ = false;
};

// Checks every file a command would get as it is started: the U-file it names first, and
// each other file with its tag and that U-file's bytes.
class PropRunner : public IPostRunner {
 public:
  PropRunner(C_PostCnvtMgr& m, std::function<void(const std::string&)> violation) : mgr_(m), violation_(std::move(violation)) {}
  // Where the command moves the U-file it names; empty: it leaves it.
  fs::path sendTo;
  bool Running() const override { return false; }
  bool AbnormalEnd() const override { return false; }
  bool Cancelled() const override { return false; }
  void SetRunning(bool) override {}
  void SetAbnormalEnd(bool) override {}
  void SetFileSets(int, int) override {}
  void Show() override {
    std::string message;
    if (mgr_.InitCommands(true, message) == 0) {
      for (int i = 0; i < mgr_.CountToRun(); ++i) {
        PostCmdJournal().Starting(i);
        struct Ends {
          int i;
          ~Ends() { PostCmdJournal().Ended(i); }
        } ends{i};
        const std::vector<std::string>& argv = mgr_.Prepared(i).argv;
        if (argv.size() < 2) continue;
        const std::string u = ReadBytes(argv[1]);
        if (u.empty()) violation_("a command got the U-File " + argv[1] + ", which is not there");
        for (std::size_t k = 2; k < argv.size(); ++k) {
          const std::string want = std::string(1, TagOf(fs::path(argv[k]).filename())) + ":" + u;
          if (ReadBytes(argv[k]) != want)
            violation_("a command with " + argv[1] + " got " + argv[k] + ", which its filing did not place (it holds \"" +
                       ReadBytes(argv[k]).substr(0, 60) + "\")");
        }
        ++commandsRun;
        if (!sendTo.empty() && !u.empty()) {
          fs::create_directories(sendTo);
          fs::rename(argv[1],
                     sendTo / (fs::path(argv[1]).filename().string() + "." +
                               std::to_string(commandsRun) + "." + std::to_string(::getpid())));
        }
      }
    }
    mgr_.ResetCommandCount();
  }
  int commandsRun = 0;

 private:
  C_PostCnvtMgr& mgr_;
  std::function<void(const std::string&)> violation_;
};

// The U-file names of the schedule's files, by index: the initial ones on day 069, then
// each arrival's.
struct Namer {
  std::vector<std::string> names;
  int sites = 0;
  std::string Next(const char* day) {
    ++sites;
    const std::string site = "KL" + std::string(1, static_cast<char>('A' + sites / 10)) + std::to_string(sites % 10);
    names.push_back("U" + site + "A26." + day);
    return names.back();
  }
};

std::vector<std::string> NamesOf(const Schedule& s) {
  Namer n;
  for (int i = 0; i < s.initial; ++i) n.Next("069");
  for (const Arrival& a : s.arrivals) {
    if (a.kind == Arrival::OtherDay) n.Next("070");
    else if (a.kind == Arrival::SameDay) n.Next("069");
    else n.names.push_back(n.names[static_cast<std::size_t>(a.of % static_cast<int>(n.names.size()))]);
  }
  return n.names;
}

struct Dirs {
  std::string in = "in", rnx = "rnx", bes = "bes", done = "done";
};
Dirs DirsNow(const Schedule& s, bool changed) {
  Dirs d;
  if (!changed) return d;
  if (s.dirChange == Schedule::SearchDir) d.in = "in2";
  if (s.dirChange == Schedule::RinexDir) d.rnx = "rnx2";
  if (s.dirChange == Schedule::BesDir) d.bes = "bes2";
  if (s.dirChange == Schedule::ProcessedDir) d.done = "done2";
  return d;
}

const char* const kInboxes[] = {"in", "in2"};
const char* const kDones[] = {"done", "done2"};

// Every U-file's bytes stand somewhere: filed, in an inbox (under its name, held, waiting
// or set aside), or as the start of a longer copy of the same name.
std::string LostUFiles(const World& w, const std::vector<LedgerEntry>& ledger) {
  std::vector<std::pair<std::string, std::string>> present;  // U-file name, bytes
  for (const char* sub : {"in", "in2", "done", "done2", "sent"})
    for (const std::string& f : ListRegularFiles((w.root / sub).string())) {
      const std::string n = std::string(sub) == "sent" ? fs::path(f).stem().stem().string()
                                                       : fs::path(f).filename().string();
      if (n.find(".drelk-part") != std::string::npos || n.find(".drelk-old") != std::string::npos) continue;
      const std::string parked = C_UFileCycle::ParkedSourceOf(f);
      std::string name = parked.empty() ? n : fs::path(parked).filename().string();
      if (const auto at = name.find(".unfiled"); at != std::string::npos) name.resize(at);
      present.push_back({name, ReadBytes(f)});
    }
  std::string lost;
  for (const LedgerEntry& e : ledger) {
    bool found = false;
    for (const auto& [name, bytes] : present)
      found = found || bytes == e.bytes || (name == e.name && bytes.compare(0, e.bytes.size(), e.bytes) == 0);
    if (!found) lost += "  the bytes of " + e.name + " (from " + e.dir + ", \"" + e.bytes.substr(0, 40) + "\") are nowhere\n";
  }
  return lost;
}

// One run of Drelk over the world, in a process of its own: the schedule's events from the
// shared tick on, the faults and the kill when faulty, then cycles until settled.
void RunDrelk(const World& w, const Schedule& s, bool faulty, int cycles) {
  plat::testclock::Enable();
  auto violation = [&](const std::string& what) { Append(w.Violations(), what + "\n"); };
  std::vector<LedgerEntry> ledger = ReadLedger(w);
  const std::vector<std::string> names = NamesOf(s);
  if (!faulty && s.dirChange != Schedule::Same && s.dirChangeTick < 0) w.shared->changed = 1;  // the INI, before the restart
  fs::path bin = w.root / "bin";
  FakeHost host;
  C_PostCnvtMgr mgr;
  ConfigurePostCnvtMgr(
      mgr, true, false, [&](const std::string& t) { host.SetTaskAlert(9, 2, 15000, true, t); },
      [&](bool, const std::string& t) { host.Log(t); }, {}, bin.string());
  C_CyclePostCmds post(mgr);
  PropConversion conv(mgr);
  PropRunner runner(mgr, violation);
  if (s.sendsAway) runner.sendTo = w.Sent();
  ResetBatchSettings();
  SetScratchDir((w.root / "scratch").string());
  SetSearchDelay(1);
  SetAutoRinex(1, 0, 900);
  if (s.command >= 0) {
    SetEnablePostCnvtCmd(1);
    SetNumPostDldCmd(1);
    SetPostCommand(0, PostCommandRec{kCommands[s.command], "", 1, 1, 0});
  }
  auto applyDirs = [&] {
    const Dirs d = DirsNow(s, w.shared->changed != 0);
    BatchSettingsRec& b = BatchSettings();
    b.numDir = 1;
    b.dirs[0] = {(w.root / d.in).string(), (w.root / d.rnx).string(), (w.root / d.bes).string(), (w.root / d.done).string()};
  };
  applyDirs();
  C_UFileCycle cycle(host, conv, runner, post, CycleConfig{bin.string(), (w.root / "DRELK.RXH").string()});
  host.cycle = &cycle;
  // "U-File filed:" only while the whole set stands, from the bytes of the U-file filed.
  host.onLog = [&](const std::string& text) {
    Append(w.LogFile(), text);
    const auto at = text.find("U-File filed: ");
    if (at == std::string::npos) return;
    std::string target = text.substr(at + 14);
    target.resize(target.find('\n'));
    const std::string u = ReadBytes(target);
    if (u.empty()) return violation("\"U-File filed: " + target + "\" with no file under that name");
    const Outputs o = OutputsOf(fs::path(target).filename(), u);
    auto stands = [&](const std::string& f, const char* a, const char* b) {
      const std::string want = std::string(1, TagOf(f)) + ":" + u;
      return ReadBytes(w.root / a / f) == want || ReadBytes(w.root / b / f) == want;
    };
    for (const std::string& f : o.raw)
      if (!stands(f, "bes", "bes2")) violation("\"U-File filed: " + target + "\" while " + f + " of its set did not stand");
    for (const std::string& f : o.rinex)
      if (!stands(f, "rnx", "rnx2")) violation("\"U-File filed: " + target + "\" while " + f + " of its set did not stand");
  };
  auto checkBytes = [&](const char* when) {
    const std::string lost = LostUFiles(w, ledger);
    if (!lost.empty()) violation(std::string(when) + ":\n" + lost);
  };
  int steps = 0;
  SetFilingFaultHook([&](const char* op, const std::string& p) -> int {
    checkBytes((std::string("before ") + op).c_str());
    const int step = steps++;
    if (std::getenv("DRELK_TEST_TRACE")) Append(w.LogFile(), "  #" + std::to_string(step) + " " + op + " " + p + "\n");
    if (faulty && step == s.killStep) ::raise(SIGKILL);
    if (faulty)
      for (const Fault& f : s.faults)
        if (step >= f.step && step < f.step + f.length) return f.err;
    if (std::string(op) == "link") {
      if (s.links == Schedule::LinksRefused) return EPERM;
      if (s.links == Schedule::LinksUnsupported) return EOPNOTSUPP;
      if (s.links == Schedule::AcrossDevices) return EXDEV;
    }
    return 0;
  });
  ForceCopyingMoves(s.links == Schedule::AcrossDevices);

  auto arrive = [&](const Arrival& a, int index) {
    const std::string name = names[static_cast<std::size_t>(s.initial + index)];
    const fs::path inbox = w.root / DirsNow(s, w.shared->changed != 0).in;
    const fs::path at = inbox / name;
    const int id = w.shared->nextId++;
    std::string bytes;
    std::string latest;
    for (const LedgerEntry& e : ledger)
      if (e.name == name) latest = e.bytes;
    const bool taken = fs::exists(at);
    if (a.kind == Arrival::SameNameLonger) {
      bytes = (taken ? ReadBytes(at) : latest) + " more #" + std::to_string(id);
    } else if (a.kind == Arrival::SameNameDiffering) {
      if (taken) return;  // not over a file still there
      bytes = "U-file " + name + " #" + std::to_string(id) + " differs" + (a.met ? " MET" : "");
    } else {
      bytes = "U-file " + name + " #" + std::to_string(id) + (a.met ? " MET" : "") + std::string(id % 5 * 7, '.');
    }
    if (taken) {
      // A writer still adding to it.
      std::ofstream(at, std::ios::binary | std::ios::app) << bytes.substr(ReadBytes(at).size());
    } else {
      WriteBytes(w.root / "arriving", bytes);
      fs::last_write_time(w.root / "arriving", fs::file_time_type::clock::now() - std::chrono::hours(1));
      fs::create_directories(inbox);
      fs::rename(w.root / "arriving", at);
    }
    Append(w.Ledger(), inbox.filename().string() + " " + name + " " + Hex(bytes) + "\n");
    ledger.push_back({inbox.filename().string(), name, bytes});
  };
  auto eachTick = [&] {
    const int t = ++w.shared->tick;
    if (faulty) {
      for (int i = w.shared->arrivalsDone; i < static_cast<int>(s.arrivals.size()) && s.arrivals[static_cast<std::size_t>(i)].tick <= t;
           i = ++w.shared->arrivalsDone)
        arrive(s.arrivals[static_cast<std::size_t>(i)], i);
      if (s.dirChange != Schedule::Same && s.dirChangeTick >= 0 && t == s.dirChangeTick && !w.shared->changed) {
        // Stop, the Directories window, Start.
        cycle.Stop();
        w.shared->changed = 1;
        applyDirs();
        cycle.Start();
      }
    }
    checkBytes("after a tick");
  };
  for (int c = 0; c < cycles; ++c) {
    if (!RunCycleOnTestClock(cycle, eachTick, 20000)) {
      violation("a cycle did not end");
      break;
    }
    plat::testclock::Advance(60000);
  }
  // The arrivals a kill left undone arrive at the restart.
  while (!faulty && w.shared->arrivalsDone < static_cast<int>(s.arrivals.size())) {
    const int i = w.shared->arrivalsDone++;
    arrive(s.arrivals[static_cast<std::size_t>(i)], i);
    RunCycleOnTestClock(cycle, eachTick, 20000);
    plat::testclock::Advance(60000);
  }
  SetFilingFaultHook(nullptr);
}

int InChild(const std::function<void()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// After the faults have ended and Drelk has settled: every U-file filed, or set aside
// where the log says why, and nothing of a filing left.
std::string Settled(const World& w, const Schedule& s) {
  std::ostringstream bad;
  const std::string log = ReadBytes(w.LogFile());
  const std::string searched = DirsNow(s, w.shared->changed != 0).in;
  for (const LedgerEntry& e : ReadLedger(w)) {
    bool filed = false;
    for (const char* done : kDones) {
      const std::string f = ReadBytes(w.root / done / e.name);
      filed = filed || (!f.empty() && f.compare(0, e.bytes.size(), e.bytes) == 0);
    }
    for (const std::string& f : ListRegularFiles(w.Sent().string())) {
      const std::string b = ReadBytes(f);
      filed = filed || (fs::path(f).stem().stem().string() == e.name &&
                        b.compare(0, e.bytes.size(), e.bytes) == 0);
    }
    if (filed) continue;
    bool waits = false;
    for (const char* in : kInboxes)
      for (const std::string& f : ListRegularFiles((w.root / in).string())) {
        const std::string n = fs::path(f).filename(), bytes = ReadBytes(f);
        const bool itsName = n == e.name || n.rfind(e.name + ".unfiled", 0) == 0 || C_UFileCycle::ParkedSourceOf(f) == (w.root / in / e.name).string();
        if (bytes != e.bytes && !(itsName && bytes.compare(0, e.bytes.size(), e.bytes) == 0)) continue;
        // Refused for the operator, set aside, or in a directory no longer searched.
        waits = waits || in != searched || log.find(f + " FAILED") != std::string::npos ||
                log.find("kept as " + f) != std::string::npos;
        if (!itsName || n.find(".drelk-") != std::string::npos) bad << "  " << f << " is left under a name not its own\n";
      }
    if (!waits) bad << "  " << e.name << " (\"" << e.bytes.substr(0, 40) << "\") is neither filed nor set aside for the operator\n";
  }
  // A filed set only goes forward: each output of a filed U-file stands, its own or a later
  // filing's that took the name.
  std::vector<std::pair<std::string, std::string>> filedSets;  // name, bytes
  for (const char* done : kDones)
    for (const std::string& f : ListRegularFiles((w.root / done).string()))
      filedSets.push_back({fs::path(f).filename(), ReadBytes(f)});
  for (const std::string& f : ListRegularFiles(w.Sent().string()))
    filedSets.push_back({fs::path(f).stem().stem().string(), ReadBytes(f)});
  for (const auto& [name, bytes] : filedSets) {
    if (name.size() != 12 || bytes.rfind("U-file ", 0) != 0) continue;
    const Outputs o = OutputsOf(name, bytes);
    auto stands = [&](const std::string& f, const char* a, const char* b) {
      for (const char* dir : {a, b}) {
        const std::string have = ReadBytes(w.root / dir / f);
        if (have.size() < 2 || have[0] != TagOf(f) || have[1] != ':') continue;
        for (const auto& [n2, b2] : filedSets)
          if (have.compare(2, std::string::npos, b2) == 0) return true;
      }
      return false;
    };
    for (const std::string& f : o.raw)
      if (!stands(f, "bes", "bes2"))
        bad << "  " << f << " of the filed " << name << " (\"" << bytes.substr(0, 40)
            << "\") does not stand\n";
    for (const std::string& f : o.rinex)
      if (!stands(f, "rnx", "rnx2"))
        bad << "  " << f << " of the filed " << name << " (\"" << bytes.substr(0, 40)
            << "\") does not stand\n";
  }
  for (const auto& e : fs::recursive_directory_iterator(w.root)) {
    const std::string n = e.path().filename().string();
    if (n.find(".drelk-") != std::string::npos || n.find(".tmp") != std::string::npos) bad << "  left: " << e.path().string() << "\n";
  }
  for (const std::string& r : RecordsIn(w.root / "scratch")) bad << "  left: " << r << "\n";
  std::error_code ec;
  if (!fs::is_empty(w.root / "scratch" / "FILING", ec) && !ec) bad << "  left: files in FILING\n";
  return bad.str();
}

Schedule Draw() {
  Schedule s;
  s.initial = *rc::gen::inRange(1, 4);
  for (int i = 0; i < s.initial; ++i) s.initialMet.push_back(*rc::gen::arbitrary<bool>());
  const int arrivals = *rc::gen::inRange(0, 4);
  for (int i = 0; i < arrivals; ++i) {
    Arrival a;
    a.tick = *rc::gen::inRange(1, 120);
    a.kind = *rc::gen::inRange(0, 4);
    a.of = *rc::gen::inRange(0, 6);
    a.met = *rc::gen::arbitrary<bool>();
    s.arrivals.push_back(a);
  }
  std::sort(s.arrivals.begin(), s.arrivals.end(), [](const Arrival& a, const Arrival& b) { return a.tick < b.tick; });
  const int steps = 60 * (s.initial + arrivals);
  const int faults = *rc::gen::inRange(1, 4);
  for (int i = 0; i < faults; ++i) {
    Fault f;
    f.step = *rc::gen::inRange(0, steps);
    f.length = *rc::gen::inRange(1, 4);
    f.err = *rc::gen::element(EPERM, ENOSPC, EROFS, EIO);
    s.faults.push_back(f);
  }
  if (*rc::gen::arbitrary<bool>()) s.killStep = *rc::gen::inRange(0, steps);
  s.dirChange = *rc::gen::inRange(0, 5);
  s.dirChangeTick = *rc::gen::element(-1, *rc::gen::inRange(1, 120));
  s.links = *rc::gen::inRange(0, 4);
  s.command = *rc::gen::inRange(-1, 3);
  s.sendsAway = s.command >= 0 && *rc::gen::arbitrary<bool>();
  s.earlierMet = *rc::gen::arbitrary<bool>();
  return s;
}

// A short root (the command's expansion stays within its 255 characters) on a memory
// filesystem when there is one: the faults come from the hook, not from the disk.
fs::path CaseRoot() {
  static int n = 0;
  const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  const fs::path d = base / ("drp" + std::to_string(::getpid()) + "x" + std::to_string(n++));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// Runs a schedule; the text of what went wrong, empty when every invariant held.
std::string RunSchedule(const Schedule& s) {
  World w;
  w.root = CaseRoot();
  void* mem = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return "no shared memory";
  w.shared = new (mem) Shared;
  for (const char* sub : {"in", "in2", "bin", "scratch"}) fs::create_directories(w.root / sub);
  WriteBytes(w.root / "bin" / "Skeldorn", "");
  WriteBytes(w.root / "bin" / "Brenquad", "");
  const std::vector<std::string> names = NamesOf(s);
  for (int i = 0; i < s.initial; ++i) {
    const std::string& name = names[static_cast<std::size_t>(i)];
    const std::string bytes = "U-file " + name + " #" + std::to_string(w.shared->nextId++) + (s.initialMet[static_cast<std::size_t>(i)] ? " MET" : "");
    WriteBytes(w.root / "in" / name, bytes);
    fs::last_write_time(w.root / "in" / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
    Append(w.Ledger(), "in " + name + " " + Hex(bytes) + "\n");
  }
  if (s.earlierMet) {
    const Outputs o = OutputsOf(names[0], " MET");
    WriteBytes(w.root / "rnx" / o.rinex.back(), "M:an earlier run's met file");
  }
  // The faulty run; a kill is followed by a restart. Then fault-free cycles until settled.
  const int first = InChild([&] { RunDrelk(w, s, true, 5); });
  std::string what;
  if (WIFSIGNALED(first) && WTERMSIG(first) != SIGKILL) what += "  the faulty run ended by signal " + std::to_string(WTERMSIG(first)) + "\n";
  const bool killed = WIFSIGNALED(first) && WTERMSIG(first) == SIGKILL;
  const int second = InChild([&] { RunDrelk(w, s, false, 12); });
  if (!WIFEXITED(second)) what += "  the run after the faults did not end by itself\n";
  what += ReadBytes(w.Violations());
  const std::string lost = LostUFiles(w, ReadLedger(w));
  if (!lost.empty()) what += "at the end:\n" + lost;
  what += Settled(w, s);
  if (!what.empty()) {
    std::string log = ReadBytes(w.LogFile());
    if (log.size() > 6000) log = "...\n" + log.substr(log.size() - 6000);
    what = Describe(s) + (killed ? "  (killed, restarted)\n" : "") + what + "--- log ---\n" + log;
  }
  ::munmap(mem, sizeof(Shared));
  if (what.empty() || !std::getenv("DRELK_TEST_KEEP")) fs::remove_all(w.root);
  return what;
}

}  // namespace

SUITE_PROPERTY(DrelkFiling, HoldsUnderRandomFaultsKillsChangesAndFilesystems, 100, ()) {
  const Schedule s = Draw();
  const std::string what = RunSchedule(s);
  if (!what.empty()) RC_FAIL(what);
}
