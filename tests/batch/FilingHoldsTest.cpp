// A filing under faults, kills, operator changes and filesystems without links: once
// "U-File filed:" is said it only goes forward; an undo gives the U-file back by its
// record wherever the search directories are now; a set that replaces a file needs no hard
// link; and the log says what happened in this run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <set>

#include "batch/CycleFakes.h"

using namespace batchtest;

namespace {

// Names of Drelk's own (hold, waiting, partial, kept and record temporaries) left in a tree,
// and the records and gathered files of its scratch directory.
std::vector<std::string> DrelkLeftovers(const fs::path& top) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(top)) {
    const std::string n = e.path().filename().string();
    if (n.find(".drelk-") != std::string::npos || n.find(".tmp") != std::string::npos) out.push_back(e.path());
  }
  for (const std::string& r : RecordsIn(top / "scratch")) out.push_back(r);
  std::error_code ec;
  if (fs::exists(top / "scratch" / "FILING", ec) && !fs::is_empty(top / "scratch" / "FILING", ec)) out.push_back("FILING");
  return out;
}

// Runs body in a child process, which ends it (a kill, or _exit when it returns).
int InChild(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

bool Killed(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

// Runs body in a child that directory permissions bind (root gives the tree to nobody and
// becomes nobody), so that a directory made unsearchable cannot be looked into.
int InChildBoundByPermissions(const fs::path& tree, const std::function<void()>& body) {
  return InChild([&] {
    if (::geteuid() == 0) {
      const uid_t nobody = 65534;
      ::lchown(tree.c_str(), nobody, nobody);
      for (const auto& e : fs::recursive_directory_iterator(tree))
        ::lchown(e.path().c_str(), nobody, nobody);
      if (::setresgid(nobody, nobody, nobody) != 0 || ::setresuid(nobody, nobody, nobody) != 0)
        ::_exit(3);
    }
    body();
  });
}

struct FilingHolds : ::testing::Test {
  fs::path d;
  std::unique_ptr<CycleRig> rig;
  void SetUp() override {
    plat::testclock::Enable();
    d = FreshDir("holds");
    NewRig();
  }
  void TearDown() override {
    rig.reset();
    SetFilingFaultHook(nullptr);
    plat::testclock::Disable();
    if (!HasFailure()) fs::remove_all(d);
  }
  // A fresh Drelk (a restart) over the same tree, its entry searching inbox.
  void NewRig(const char* inbox = "in") {
    rig = std::make_unique<CycleRig>(d);
    rig->conv.almanac = true;
    rig->AddEntry(P(inbox), P("rnx"), P("bes"), P("done"));
  }
  std::string P(const std::string& rel) const { return (d / rel).string(); }
  bool Cycles(int n) {
    for (int i = 0; i < n; ++i) {
      plat::testclock::Advance(60000);
      if (!rig->RunOneCycle()) return false;
    }
    return true;
  }
  std::string Log() const {
    std::string all;
    for (const std::string& l : rig->host.logs) all += l;
    return all;
  }
  // The U-file and its outputs as the stand-in conversion makes them of body.
  void ExpectFiled(const std::string& name, const std::string& body) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadBytes(d / "done" / name), body);
    for (char c : {'B', 'E', 'S'}) EXPECT_EQ(ReadBytes(d / "bes" / (c + name.substr(1))), c + body);
    const std::string rx = name.substr(1, 4) + name.substr(9, 3) + name.substr(5, 1) + "." + name.substr(6, 2);
    for (char t : {'O', 'N'}) EXPECT_EQ(ReadBytes(d / "rnx" / (rx + t)), t + body);
  }
  void ExpectNothingOfDrelkLeft() {
    const auto left = DrelkLeftovers(d);
    EXPECT_TRUE(left.empty()) << left.front() << "\n" << Log();
  }
};

const char* const kU1 = "UKLB1A26.069";
const char* const kU2 = "UKLB2A26.069";
const char* const kAlm = "ALM26.069";

// After every file of the first U-file's set has taken its name, the record's step to
// "placed" fails and so does one removal of the clean-up (a filesystem that turns read-only
// for a moment); a second U-file of the same day is filed next and replaces the day's
// almanac. The first filing only goes forward, in this run or after a restart: its U-file
// and outputs stay filed, and it is said filed once, never while the almanac is another's.
TEST_F(FilingHolds, FaultsAfterThePlacementAndASecondUFileOfTheDayOnlyGoForward) {
  const std::string filed = std::string("U-File filed: ") + P("done/") + kU1;
  for (const bool restarted : {false, true}) {
    SCOPED_TRACE(restarted ? "Drelk ended before the next cycle" : "the next cycles of the same run");
    for (const char* sub : {"in", "done", "bes", "rnx", "scratch"}) fs::remove_all(d / sub);
    WriteBytes(d / "bes" / kAlm, "Azero");  // made by an earlier U-file of the day
    WriteBytes(d / "in" / kU1, "one");
    WriteBytes(d / "in" / kU2, "two");
    const fs::path lines = d / "lines";
    fs::remove(lines);
    const int status = InChild([&] {
      NewRig();
      rig->host.onLog = [&](const std::string& text) {
        if (text.find(filed) != std::string::npos) std::ofstream(lines, std::ios::app) << text;
      };
      bool recordRefused = false, removalRefused = false;
      SetFilingFaultHook([&](const char* op, const std::string& path) -> int {
        const std::string o = op, n = fs::path(path).filename().string();
        if (!recordRefused && o == "rename" && n.rfind(std::string("Filing.") + kU1, 0) == 0 && fs::exists(d / "done" / kU1)) {
          recordRefused = true;
          return EROFS;
        }
        if (!removalRefused && recordRefused && o == "unlink" && n == std::string(".") + kAlm + ".drelk-old") {
          removalRefused = true;
          return EROFS;
        }
        return 0;
      });
      Cycles(restarted ? 1 : 3);
      ::_exit(recordRefused && removalRefused && ReadBytes(d / "bes" / kAlm) == "Atwo" ? 0 : 1);
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the faults did not happen as planned";
    NewRig();
    rig->host.onLog = [&](const std::string& text) {
      if (text.find(filed) != std::string::npos) std::ofstream(lines, std::ios::app) << text;
    };
    ASSERT_TRUE(Cycles(2));
    ExpectFiled(kU1, "one");
    ExpectFiled(kU2, "two");
    EXPECT_EQ(ReadBytes(d / "bes" / kAlm), "Atwo");
    const std::string said = ReadBytes(lines);
    EXPECT_EQ(said.find(filed), said.rfind(filed)) << said;
    EXPECT_NE(said.find(filed), std::string::npos);
    if (restarted) {
      EXPECT_EQ(rig->host.LogsWith("since then a later filing has replaced: " + P("bes/") + kAlm + "."), 1) << Log();
    }
    EXPECT_EQ(rig->host.LogsWith("undone"), 0) << Log();
    EXPECT_EQ(rig->host.LogsWith("converted and filed again"), 0) << Log();
    ExpectNothingOfDrelkLeft();
  }
}

// The first U-file's set stands but its clean-up waits (a directory sync refused once); the
// second of the day replaces the almanac, keeps the first's beside it, and is refused a
// RINEX name. Its undo comes later, after a kill or after its own put-back was refused: the
// first's clean-up, which runs first, leaves the second's kept almanac alone, and the undo
// gives the first's almanac back.
TEST_F(FilingHolds, CleanUpOfAnEarlierSetLeavesALaterSetsKeptFileForItsUndo) {
  for (const bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "killed after the refusal" : "the undo's put-back refused once");
    for (const char* sub : {"in", "done", "bes", "rnx", "scratch"}) fs::remove_all(d / sub);
    WriteBytes(d / "in" / kU1, "one");
    WriteBytes(d / "in" / kU2, "two");
    std::string almAtUndo = "(no undo)";
    auto watchUndo = [&] {
      rig->host.onLog = [&](const std::string& text) {
        if (text.find("It was undone") != std::string::npos) almAtUndo = ReadBytes(d / "bes" / kAlm);
      };
    };
    auto faulty = [&] {
      NewRig();
      watchUndo();
      bool syncRefused = false, renameRefused = false, putBackRefused = false;
      SetFilingFaultHook([&, killed](const char* op, const std::string& path) -> int {
        const std::string o = op;
        // Once the record says the set goes back.
        if (renameRefused && killed && o == "fsync" && path == P("scratch")) ::raise(SIGKILL);
        if (!syncRefused && o == "fsync" && path == P("bes") && fs::exists(d / "done" / kU1)) {
          syncRefused = true;
          return EIO;
        }
        if (syncRefused && !renameRefused && o == "rename" && path.rfind(P("rnx/KLB2"), 0) == 0) {
          renameRefused = true;
          return EIO;
        }
        if (renameRefused && !putBackRefused && o == "rename" && path == P("bes/") + kAlm) {
          putBackRefused = true;
          return EROFS;
        }
        return 0;
      });
      return Cycles(1) && putBackRefused;
    };
    if (killed) {
      const int status = InChild([&] { faulty(); });
      ASSERT_TRUE(Killed(status)) << "the faults did not happen as planned";
      NewRig();
      watchUndo();
    } else {
      ASSERT_TRUE(faulty()) << "the faults did not happen as planned\n" << Log();
      SetFilingFaultHook(nullptr);
    }
    ASSERT_TRUE(Cycles(3));
    EXPECT_EQ(almAtUndo, "Aone") << Log();
    ExpectFiled(kU1, "one");
    ExpectFiled(kU2, "two");
    EXPECT_EQ(ReadBytes(d / "bes" / kAlm), "Atwo") << Log();
    ExpectNothingOfDrelkLeft();
  }
}

// The first U-file of the day is refused a RINEX name and for four cycles its undo cannot
// put the day's almanac back; the second of the day is refused a RINEX name too. Every undo
// gives back the almanac that stood before: the second waits, looked at every cycle and said
// once, until the first has gone back (also when the first's record cannot be read for a
// moment), and both are filed soon after.
TEST_F(FilingHolds, TwoUndoneSetsOfTheDayGiveBackTheAlmanacThatStoodBefore) {
  for (const bool unreadable : {false, true}) {
    SCOPED_TRACE(unreadable ? "the first's record unreadable once" : "the first's record read");
    for (const char* sub : {"in", "done", "bes", "rnx", "scratch"}) fs::remove_all(d / sub);
    NewRig();
    WriteBytes(d / "bes" / kAlm, "Azero");
    WriteBytes(d / "in" / kU1, "one");
    WriteBytes(d / "in" / kU2, "two");
    std::vector<std::string> almAtUndo;
    rig->host.onLog = [&](const std::string& text) {
      if (text.find("It was undone") != std::string::npos) almAtUndo.push_back(ReadBytes(d / "bes" / kAlm));
    };
    bool firstRefused = false, secondRefused = false, readRefused = !unreadable;
    int putBacksRefused = 0;
    SetFilingFaultHook([&](const char* op, const std::string& path) -> int {
      const std::string o = op;
      if (o == "read" && !readRefused && path.rfind(P("scratch/Filing.") + kU1, 0) == 0) return readRefused = true, EIO;
      if (o != "rename") return 0;
      if (path.rfind(P("rnx/KLB1"), 0) == 0 && !firstRefused) return firstRefused = true, EIO;
      if (path.rfind(P("rnx/KLB2"), 0) == 0 && !secondRefused) return secondRefused = true, EIO;
      if (path == P("bes/") + kAlm && firstRefused && putBacksRefused < 4) return ++putBacksRefused, EROFS;
      return 0;
    });
    ASSERT_TRUE(Cycles(6));
    ASSERT_TRUE(secondRefused && readRefused && putBacksRefused == 4) << Log();
    ASSERT_FALSE(almAtUndo.empty()) << Log();
    for (const std::string& alm : almAtUndo) EXPECT_EQ(alm, "Azero") << Log();
    EXPECT_EQ(rig->host.LogsWith(unreadable ? "the record of an earlier filing cannot be read now"
                                            : "an earlier filing that is not over names " + P("bes/") + kAlm),
              1)
        << Log();
    ExpectFiled(kU1, "one");
    ExpectFiled(kU2, "two");
    EXPECT_EQ(ReadBytes(d / "bes" / kAlm), "Atwo") << Log();
    ExpectNothingOfDrelkLeft();
  }
}

// The same two faults after the placement (the removal refused is an output's gathered copy,
// or the U-file's hold), and the post-convert command takes the filed U-file away (an
// upload that removes what it sent): the filing was said, so its outputs stay filed, in
// this run or after a restart, and nothing says it was undone. A hold that is left goes
// back under its name (nothing holds the U-file under its filed name) and is filed again.
TEST_F(FilingHolds, FiledSetStaysWhenItsCommandTakesTheUFileAway) {
  const std::string hold = C_UFileCycle::HoldPathOf(P("in/") + kU1);
  for (const bool restarted : {false, true})
    for (const bool holdRefused : {false, true}) {
      SCOPED_TRACE(
          std::string(restarted ? "Drelk ended before the next cycle"
                                : "the next cycles of the same run") +
          (holdRefused ? ", the hold's removal refused" : ", a gathered copy's removal refused"));
      for (const char* sub : {"in", "done", "bes", "rnx", "scratch", "sent"})
        fs::remove_all(d / sub);
      WriteBytes(d / "in" / kU1, "one");
      fs::create_directories(d / "sent");
      auto faultyRun = [&] {
        NewRig();
        SetEnablePostCnvtCmd(1);
        SetNumPostDldCmd(1);
        rig->runner.snapshot = [&] {
          fs::rename(d / "done" / kU1, d / "sent" / kU1);
          return FakeRunner::Run{};
        };
        bool recordRefused = false, removalRefused = false;
        SetFilingFaultHook([&](const char* op, const std::string& path) -> int {
          const std::string o = op, n = fs::path(path).filename().string();
          if (!recordRefused && o == "rename" && n.rfind(std::string("Filing.") + kU1, 0) == 0 &&
              fs::exists(d / "done" / kU1)) {
            recordRefused = true;
            return EROFS;
          }
          if (!removalRefused && recordRefused && o == "unlink" &&
              (holdRefused ? path == hold : path.find("/FILING/") != std::string::npos)) {
            removalRefused = true;
            return EROFS;
          }
          return 0;
        });
        Cycles(restarted ? 1 : 3);
        return recordRefused && removalRefused;
      };
      if (restarted) {
        const int status = InChild([&] { ::_exit(faultyRun() ? 0 : 1); });
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the faults did not happen as planned";
        NewRig();
        SetEnablePostCnvtCmd(1);
        SetNumPostDldCmd(1);
        ASSERT_TRUE(Cycles(2));
      } else {
        ASSERT_TRUE(faultyRun()) << "the faults did not happen as planned";
        SetFilingFaultHook(nullptr);
      }
      EXPECT_EQ(ReadBytes(d / "sent" / kU1), "one");
      for (char c : {'B', 'E', 'S'})
        EXPECT_EQ(ReadBytes(d / "bes" / (c + std::string(kU1).substr(1))),
                  std::string(1, c) + "one")
            << Log();
      for (char t : {'O', 'N'})
        EXPECT_EQ(ReadBytes(d / "rnx" / (std::string("KLB1069A.26") + t)),
                  std::string(1, t) + "one")
            << Log();
      EXPECT_EQ(ReadBytes(d / "bes" / kAlm), "Aone") << Log();
      EXPECT_EQ(rig->host.LogsWith("undone"), 0) << Log();
      EXPECT_EQ(rig->host.LogsWith("converted and filed again"), holdRefused ? 1 : 0) << Log();
      EXPECT_EQ(
          rig->host.LogsWith("put back from " + hold + " as its filed copy is no longer there"),
          holdRefused ? 1 : 0)
          << Log();
      ExpectNothingOfDrelkLeft();
    }
}

// A U-file refused under a filed name leaves its outputs in the scratch directory's UNFILED,
// copied there across devices; Drelk is killed inside a copy, and the operator takes the
// refused U-file away before the restart: no half-written copy stays there.
TEST_F(FilingHolds, UnfiledOutputsCutShortByAKillAreNotLeftHalfWritten) {
  WriteBytes(d / "done" / kU1, "zero");
  WriteBytes(d / "in" / kU1, "one");
  const int status = InChild([&] {
    NewRig();
    ForceCopyingMoves(true);
    SetFilingFaultHook([&](const char* op, const std::string& path) {
      if (std::string(op) == "write" && path.find("/UNFILED/") != std::string::npos)
        ::raise(SIGKILL);
      return 0;
    });
    Cycles(1);
  });
  ASSERT_TRUE(Killed(status)) << "not killed inside a copy to UNFILED";
  fs::remove(d / "in" / kU1);
  NewRig();
  ASSERT_TRUE(Cycles(1));
  EXPECT_EQ(ReadBytes(d / "done" / kU1), "zero");
  ExpectNothingOfDrelkLeft();
}

// A record that cannot be read for a moment (too many open files, an I/O error) is read
// again at a later cycle, not taken for a damaged one and removed: the filing whose clean-up
// waits on it still removes what it replaced, its hold is not given back under the name
// meanwhile (it is the filed U-file under a second name), and the commands due after a kill
// still run.
TEST_F(FilingHolds, RecordThatCannotBeReadForAMomentIsReadAgain) {
  const std::string filed = std::string("U-File filed: ") + P("done/") + kU2;
  const std::string hold = C_UFileCycle::HoldPathOf(P("in/") + kU2);
  struct Case {
    const char* record;
    std::string removalRefused;  // of the filing's clean-up, once
  } const cases[] = {
      {"Filing.", P("bes/.") + kAlm + ".drelk-old"}, {"Filing.", hold}, {"Postcmds.", ""}};
  for (const Case& c : cases) {
    const char* const record = c.record;
    SCOPED_TRACE(record + c.removalRefused);
    const bool commands = std::string(record) == "Postcmds.";
    for (const char* sub : {"in", "done", "bes", "rnx", "scratch"}) fs::remove_all(d / sub);
    WriteBytes(d / "in" / kU1, "one");
    WriteBytes(d / "in" / kU2, "two");
    bool refused = false;
    auto unreadableOnce = [&](const char* op, const std::string& path) -> int {
      if (refused || std::string(op) != "read" ||
          fs::path(path).filename().string().rfind(record + std::string(kU2), 0) != 0)
        return 0;
      refused = true;
      return commands ? EIO : EMFILE;
    };
    if (commands) {
      // Killed once the second U-file is said filed, before its command has run.
      const int status = InChild([&] {
        NewRig();
        SetEnablePostCnvtCmd(1);
        SetNumPostDldCmd(1);
        bool said = false;
        rig->host.onLog = [&](const std::string& text) {
          said = said || text.find(filed) != std::string::npos;
        };
        SetFilingFaultHook([&](const char*, const std::string&) {
          if (said) ::raise(SIGKILL);
          return 0;
        });
        Cycles(1);
      });
      ASSERT_TRUE(Killed(status));
      NewRig();
      SetEnablePostCnvtCmd(1);
      SetNumPostDldCmd(1);
      SetFilingFaultHook(unreadableOnce);
    } else {
      NewRig();
      SetFilingFaultHook(
          [&, removalRefused = false](const char* op, const std::string& path) mutable -> int {
            if (!removalRefused && std::string(op) == "unlink" && path == c.removalRefused) {
              removalRefused = true;
              return EROFS;
            }
            return unreadableOnce(op, path);
          });
    }
    ASSERT_TRUE(Cycles(3));
    SetFilingFaultHook(nullptr);
    ASSERT_TRUE(refused) << "the record was not read as planned";
    ExpectFiled(kU1, "one");
    ExpectFiled(kU2, "two");
    EXPECT_EQ(rig->host.LogsWith("damaged"), 0) << Log();
    EXPECT_FALSE(fs::exists(d / "in" / kU2)) << Log();
    EXPECT_EQ(rig->host.LogsWith("FAILED"), 0) << Log();
    if (commands) {
      EXPECT_EQ(rig->runner.runs.size(), 1u) << Log();
    }
    ExpectNothingOfDrelkLeft();
  }
}

// The clean-up of a filed set waits on its record (what it replaced cannot be removed yet)
// when a longer copy of its U-file arrives and the BES directory is changed: the newer copy
// waits until that filing has ended, so its record is not written over and nothing it
// replaced stays hidden; then the newer copy is filed into the new directory.
TEST_F(FilingHolds, NewerCopyWaitsWhileItsEarlierFilingIsOnRecord) {
  WriteBytes(d / "bes" / kAlm, "Azero");
  WriteBytes(d / "in" / kU1, "one");
  const fs::path kept = d / "bes" / (std::string(".") + kAlm + ".drelk-old");
  bool readOnly = true;
  SetFilingFaultHook([&](const char* op, const std::string& path) -> int {
    return readOnly && std::string(op) == "unlink" && path == kept.string() ? EROFS : 0;
  });
  ASSERT_TRUE(Cycles(1));
  ASSERT_EQ(ReadBytes(d / "done" / kU1), "one") << Log();
  ASSERT_TRUE(fs::exists(kept)) << Log();
  WriteBytes(d / "in" / kU1, "one and more");
  rig->cycle->Stop();
  BatchSettings().dirs[0] = {P("in"), P("rnx"), P("bes2"), P("done")};
  rig->cycle->Start();
  ASSERT_TRUE(Cycles(2));
  EXPECT_EQ(ReadBytes(d / "done" / kU1), "one") << Log();
  readOnly = false;
  ASSERT_TRUE(Cycles(2));
  EXPECT_EQ(ReadBytes(d / "done" / kU1), "one and more") << Log();
  for (char c : {'B', 'E', 'S'})
    EXPECT_EQ(ReadBytes(d / "bes2" / (c + std::string(kU1).substr(1))),
              c + std::string("one and more"));
  EXPECT_EQ(ReadBytes(d / "bes" / kAlm), "Aone");
  ExpectNothingOfDrelkLeft();
}

// A directory of the set that cannot be looked into for a while (a share that drops out)
// tells nothing of the names in it: a set does not replace a file it cannot see, an undo
// that cannot see a name it placed or the hold it gives back waits, so does a clean-up that
// cannot see what the set replaced, and so does a filing whose U-file may or may not have
// taken its name. Once it can be seen the undo puts
// back what stood before, also after the directories were changed, the clean-up leaves
// nothing hidden, and the filing is said filed once, when it stands.
TEST_F(FilingHolds, NameThatCannotBeLookedAtIsNotTakenForGone) {
  {
    SCOPED_TRACE("the share that holds the BES directory cannot be looked into");
    const fs::path bes = d / "share" / "bes";
    auto rigWithBes = [&](const fs::path& dir) {
      rig = std::make_unique<CycleRig>(d);
      rig->conv.almanac = true;
      rig->AddEntry(P("in"), P("rnx"), dir.string(), P("done"));
    };
    for (const bool undo : {true, false}) {
      SCOPED_TRACE(undo ? "the set is undone (a RINEX name refused)"
                        : "the set stands, its clean-up follows");
      for (const char* sub : {"in", "done", "share", "bes2", "rnx", "scratch"})
        fs::remove_all(d / sub);
      WriteBytes(bes / kAlm, "Azero");
      WriteBytes(d / "in" / kU1, "one");
      const int status = InChildBoundByPermissions(d, [&] {
        rigWithBes(bes);
        bool hidden = false;
        SetFilingFaultHook([&](const char* op, const std::string& path) -> int {
          const bool rinex = std::string(op) == "rename" && path.rfind(P("rnx/"), 0) == 0;
          const bool placed = std::string(op) == "rename" &&
                              path.rfind(P("scratch/Filing."), 0) == 0 &&
                              fs::exists(d / "done" / kU1);
          if (hidden || !(undo ? rinex : placed)) return 0;
          hidden = true;
          ::chmod(P("share").c_str(), 0);
          return undo ? EROFS : 0;
        });
        Cycles(1);
        ::_exit(hidden ? 0 : 1);
      });
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "the faults did not happen as planned";
      ::chmod(P("share").c_str(), 0755);
      if (undo) rigWithBes(d / "bes2");
      ASSERT_TRUE(Cycles(2));
      EXPECT_EQ(ReadBytes(d / "done" / kU1), "one") << Log();
      EXPECT_EQ(ReadBytes((undo ? d / "bes2" : bes) / (std::string("B") + (kU1 + 1))), "Bone")
          << Log();
      EXPECT_EQ(ReadBytes(bes / kAlm), undo ? "Azero" : "Aone") << Log();
      if (undo) {
        EXPECT_FALSE(fs::exists(bes / (std::string("B") + (kU1 + 1)))) << Log();
      }
      ExpectNothingOfDrelkLeft();
    }
  }
  {
    SCOPED_TRACE("the share that holds the inbox cannot be looked into at the undo");
    for (const char* sub : {"in", "done", "share", "bes", "rnx", "scratch"})
      fs::remove_all(d / sub);
    const fs::path in = d / "share" / "in";
    WriteBytes(in / kU1, "one");
    const int status = InChildBoundByPermissions(d, [&] {
      rig = std::make_unique<CycleRig>(d);
      rig->conv.almanac = true;
      rig->AddEntry(in.string(), P("rnx"), P("bes"), P("done"));
      bool hidden = false;
      SetFilingFaultHook([&](const char* op, const std::string& path) -> int {
        if (hidden || std::string(op) != "rename" || path.rfind(P("rnx/"), 0) != 0) return 0;
        hidden = true;
        ::chmod(P("share").c_str(), 0);
        return EROFS;
      });
      Cycles(1);
      ::_exit(hidden ? 0 : 1);
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the faults did not happen as planned";
    ::chmod(P("share").c_str(), 0755);
    NewRig();  // searching another inbox now
    ASSERT_TRUE(Cycles(2));
    EXPECT_EQ(ReadBytes(in / kU1), "one") << Log();
    EXPECT_FALSE(fs::exists(d / "done" / kU1)) << Log();
    ExpectNothingOfDrelkLeft();
  }
  {
    SCOPED_TRACE(
        "the almanac a set replaces cannot be looked at for a moment, and a RINEX name is refused");
    for (const char* sub : {"in", "done", "share", "bes", "bes2", "rnx", "scratch"})
      fs::remove_all(d / sub);
    WriteBytes(d / "bes" / kAlm, "Azero");
    WriteBytes(d / "in" / kU1, "one");
    NewRig();
    bool unseen = false, refused = false;
    SetFilingFaultHook([&](const char* op, const std::string& path) -> int {
      const std::string o = op;
      if (!unseen && o == "stat" && path == P("bes/") + kAlm) {
        unseen = true;
        return EIO;
      }
      if (!refused && o == "rename" && path.rfind(P("rnx/"), 0) == 0) {
        refused = true;
        return EROFS;
      }
      return 0;
    });
    ASSERT_TRUE(Cycles(1));
    ASSERT_TRUE(unseen) << Log();
    EXPECT_EQ(ReadBytes(d / "bes" / kAlm), "Azero") << Log();
    SetFilingFaultHook(nullptr);
    ASSERT_TRUE(Cycles(2));
    ExpectFiled(kU1, "one");
    ExpectNothingOfDrelkLeft();
  }
  {
    SCOPED_TRACE("a restart cannot look into the processed directory");
    for (const char* sub : {"in", "done", "bes", "bes2", "share", "rnx", "scratch"})
      fs::remove_all(d / sub);
    WriteBytes(d / "in" / kU1, "one");
    const std::string filed = std::string("U-File filed: ") + P("done/") + kU1;
    const int killed = InChild([&] {
      NewRig();
      SetFilingFaultHook([&](const char* op, const std::string& path) {
        if (std::string(op) == "rename" && path == P("done/") + kU1) ::raise(SIGKILL);
        return 0;
      });
      Cycles(1);
    });
    ASSERT_TRUE(Killed(killed)) << "not killed before the U-file took its name";
    const int status = InChildBoundByPermissions(d, [&] {
      ::chmod(P("done").c_str(), 0);
      NewRig();
      Cycles(1);
      ::_exit(rig->host.LogsWith(filed) == 0 ? 0 : 1);
    });
    ::chmod(P("done").c_str(), 0755);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "said filed while its name could not be seen";
    NewRig();
    ASSERT_TRUE(Cycles(2));
    ExpectFiled(kU1, "one");
    EXPECT_EQ(rig->host.LogsWith(filed), 1) << Log();
    EXPECT_EQ(rig->host.LogsWith("converted and filed again"), 0) << Log();
    ExpectNothingOfDrelkLeft();
  }
}

// Killed while the post-convert command runs, after it took the filed U-file away (an upload
// that removes what it sent): the restart does not run the commands due again on a U-file
// that is no longer there, and says so.
TEST_F(FilingHolds, CommandsDueForAUFileNoLongerThereSayWhyTheyAreNotRun) {
  WriteBytes(d / "in" / kU1, "one");
  fs::create_directories(d / "sent");
  const int status = InChild([&] {
    NewRig();
    SetEnablePostCnvtCmd(1);
    SetNumPostDldCmd(1);
    rig->runner.snapshot = [&]() -> FakeRunner::Run {
      fs::rename(d / "done" / kU1, d / "sent" / kU1);
      ::raise(SIGKILL);
      return {};
    };
    Cycles(1);
  });
  ASSERT_TRUE(Killed(status)) << "not killed in the command";
  ASSERT_FALSE(RecordsIn(d / "scratch").empty());
  NewRig();
  SetEnablePostCnvtCmd(1);
  SetNumPostDldCmd(1);
  ASSERT_TRUE(Cycles(1));
  EXPECT_TRUE(rig->runner.runs.empty()) << Log();
  EXPECT_EQ(
      rig->host.LogsWith("post-convert commands due for " + P("done/") + kU1 + " are not run"), 1)
      << Log();
  EXPECT_EQ(ReadBytes(d / "sent" / kU1), "one");
  ExpectNothingOfDrelkLeft();
}

// The commands of a filing run once in a run, also when their record cannot be removed
// after they ran and a second U-file of the day is filed before the next cycle.
TEST_F(FilingHolds, CommandsRunOnceWhenTheirRecordCannotBeRemoved) {
  SetEnablePostCnvtCmd(1);
  SetNumPostDldCmd(1);
  WriteBytes(d / "in" / kU1, "one");
  WriteBytes(d / "in" / kU2, "two");
  bool refused = false;
  SetFilingFaultHook([&](const char* op, const std::string& path) -> int {
    const bool due = fs::path(path).filename().string().rfind(std::string("Postcmds.") + kU1, 0) == 0;
    if (refused || !due || std::string(op) != "unlink" || rig->runner.runs.empty()) return 0;
    refused = true;
    return EROFS;
  });
  ASSERT_TRUE(Cycles(3));
  EXPECT_TRUE(refused);
  ExpectFiled(kU1, "one");
  ExpectFiled(kU2, "two");
  EXPECT_EQ(rig->runner.runs.size(), 2u) << Log();
  EXPECT_EQ(rig->host.LogsWith("DRELK ended before"), 0) << Log();
  ExpectNothingOfDrelkLeft();
}

// Output directories that refuse hard links (link answers EPERM, or EOPNOTSUPP as on some
// network shares): the second U-file of a day replaces the day's almanac, and a resumed
// download replaces its filed start with every output of it. Each file replaced is kept as
// a synced copy until the set stands.
TEST_F(FilingHolds, WithoutHardLinksSetsThatReplaceFilesAreFiled) {
  for (const int refusal : {EPERM, EOPNOTSUPP}) {
    SCOPED_TRACE(std::strerror(refusal));
    for (const char* sub : {"in", "done", "bes", "rnx", "scratch"}) fs::remove_all(d / sub);
    NewRig();
    std::set<std::string> synced;
    SetFilingFaultHook([&](const char* op, const std::string& path) -> int {
      if (std::string(op) == "fsync") synced.insert(fs::path(path).filename().string());
      return std::string(op) == "link" ? refusal : 0;
    });
    WriteBytes(d / "in" / kU1, "one");
    WriteBytes(d / "in" / kU2, "two");
    ASSERT_TRUE(Cycles(1));
    ExpectFiled(kU2, "two");
    EXPECT_EQ(ReadBytes(d / "bes" / kAlm), "Atwo") << Log();
    WriteBytes(d / "in" / kU1, "one and more");
    ASSERT_TRUE(Cycles(2));
    ExpectFiled(kU1, "one and more");
    EXPECT_EQ(ReadBytes(d / "bes" / kAlm), "Aone and more") << Log();
    EXPECT_TRUE(synced.count(std::string(".") + kAlm + ".drelk-old"));
    EXPECT_TRUE(synced.count(std::string(".") + kU1 + ".drelk-old"));
    EXPECT_EQ(rig->host.LogsWith("cannot replace"), 0) << Log();
    ExpectNothingOfDrelkLeft();
    SetFilingFaultHook(nullptr);
  }
}

// The RINEX directory refuses writes to the first U-file's names once only renames are left:
// its set can be neither filed nor undone, and its filing waits on record with the U-file at
// its hold name. rnx: the directory of the refusal.
std::function<int(const char*, const std::string&)> ReadOnlyOnceStaged(const fs::path& d, bool& readOnly) {
  return [&d, &readOnly](const char* op, const std::string& path) -> int {
    if (path == (d / "done" / ".UKLB1A26.069.drelk-part").string() && std::string(op) == "link") readOnly = true;
    // A read-only filesystem still syncs and shows its names.
    const bool write = std::string(op) != "fsync" && std::string(op) != "stat";
    return readOnly && write && path.rfind((d / "rnx").string() + "/", 0) == 0 && path.find("KLB1") != std::string::npos
               ? EROFS
               : 0;
  };
}

// The search directory is changed (Stop, the Directories window, Start; or the INI before a
// restart) while a filing waits on record, and after a kill at the hold: once the filing is
// undone its U-file is back under its name where it was found, not hidden at its hold name,
// and the log does not say it is converted again there.
TEST_F(FilingHolds, UndoneFilingGivesItsUFileBackWhereverTheSearchDirectoryIsNow) {
  enum { kWaits, kWaitsRecordUnsynced, kKilledAtHold } const cases[] = {kWaits, kWaitsRecordUnsynced, kKilledAtHold};
  for (const auto how : cases) {
    const bool killed = how == kKilledAtHold;
    SCOPED_TRACE(killed ? "killed at the hold, the INI changed before the restart"
                 : how == kWaits ? "the entry changed while it waits"
                                : "the entry changed while it waits, then the record's removal is not synced once");
    for (const char* sub : {"in", "in2", "done", "bes", "rnx", "scratch"}) fs::remove_all(d / sub);
    WriteBytes(d / "in" / kU1, "one");
    fs::create_directories(d / "in2");
    const std::string u = P("in/") + kU1, hold = C_UFileCycle::HoldPathOf(u);
    if (killed) {
      const int status = InChild([&] {
        NewRig();
        SetFilingFaultHook([&](const char*, const std::string&) {
          if (fs::exists(hold)) ::raise(SIGKILL);
          return 0;
        });
        rig->RunOneCycle();
      });
      ASSERT_TRUE(Killed(status));
      ASSERT_TRUE(fs::exists(hold));
      NewRig("in2");
    } else {
      NewRig();
      bool readOnly = false;
      SetFilingFaultHook(ReadOnlyOnceStaged(d, readOnly));
      ASSERT_TRUE(Cycles(1));
      ASSERT_TRUE(readOnly && fs::exists(hold)) << Log();
      rig->cycle->Stop();
      BatchSettings().dirs[0] = {P("in2"), P("rnx"), P("bes"), P("done")};
      SetFilingFaultHook(nullptr);
      if (how == kWaitsRecordUnsynced) {
        // The record is unlinked, and the sync that would make that stick fails.
        SetFilingFaultHook([&, unlinked = false, failed = false](const char* op, const std::string& path) mutable -> int {
          if (std::string(op) == "unlink" && fs::path(path).filename().string().rfind(std::string("Filing.") + kU1, 0) == 0)
            unlinked = true;
          if (failed || !unlinked || std::string(op) != "fsync" || fs::path(path).filename() != "scratch") return 0;
          failed = true;
          return EIO;
        });
      }
      rig->cycle->Start();
    }
    WriteBytes(d / "in2" / kU2, "two");
    ASSERT_TRUE(Cycles(3));
    EXPECT_EQ(ReadBytes(u), "one") << Log();
    EXPECT_FALSE(fs::exists(hold));
    ExpectFiled(kU2, "two");
    EXPECT_FALSE(fs::exists(d / "done" / kU1));
    EXPECT_EQ(rig->host.LogsWith("converted and filed again"), 0) << Log();
    EXPECT_EQ(rig->host.LogsWith("no longer searched"), 1) << Log();
    ExpectNothingOfDrelkLeft();
  }
}

// A newer copy arrives under the name while the held copy's filing waits on record; the
// undo moves it aside to give the held copy its name first. Then the search directory
// changes: in the same run before the held copy is taken (Stop, the Directories window,
// Start), or in the INI after a kill between the undo's two renames. Neither copy stays
// hidden: one stands under the name and the other is set aside beside it.
TEST_F(FilingHolds, CopiesWaitingInADirectoryNoLongerSearchedAreNotLeftHidden) {
  const std::string u = P("in/") + kU1, next = C_UFileCycle::NextPathOf(u, 1);
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed between the renames, the INI changed before the restart" : "the entry changed in the same run");
    for (const char* sub : {"in", "in2", "done", "bes", "rnx", "scratch"}) fs::remove_all(d / sub);
    WriteBytes(d / "in" / kU1, "one");
    fs::create_directories(d / "in2");
    auto waitBehind = [&] {
      NewRig();
      bool readOnly = false;
      SetFilingFaultHook(ReadOnlyOnceStaged(d, readOnly));
      Cycles(1);
      WriteBytes(d / "in" / kU1, "one and more");
      return readOnly && fs::exists(C_UFileCycle::HoldPathOf(u));
    };
    if (killed) {
      const int status = InChild([&] {
        if (!waitBehind()) return;
        SetFilingFaultHook([&](const char*, const std::string&) {
          if (fs::exists(next)) ::raise(SIGKILL);
          return 0;
        });
        Cycles(1);
      });
      ASSERT_TRUE(Killed(status));
      ASSERT_TRUE(fs::exists(next));
      NewRig("in2");
    } else {
      ASSERT_TRUE(waitBehind()) << Log();
      SetFilingFaultHook(nullptr);
      rig->eachTick = [&] {
        if (rig->host.LogsWith("waits as " + next) == 0 || BatchSettings().dirs[0].uFileDir == P("in2")) return;
        rig->cycle->Stop();
        BatchSettings().dirs[0] = {P("in2"), P("rnx"), P("bes"), P("done")};
        rig->cycle->Start();
      };
      ASSERT_TRUE(Cycles(1));
      ASSERT_EQ(BatchSettings().dirs[0].uFileDir, P("in2")) << Log();
    }
    ASSERT_TRUE(Cycles(2));
    // The copy under the name keeps it; with the name free the newest copy takes it.
    EXPECT_EQ(ReadBytes(u), killed ? "one and more" : "one") << Log();
    EXPECT_EQ(ReadBytes(u + ".unfiled"), killed ? "one" : "one and more") << Log();
    EXPECT_FALSE(fs::exists(d / "done" / kU1)) << Log();
    EXPECT_EQ(rig->host.LogsWith("no longer searched"), killed ? 2 : 1) << Log();
    ExpectNothingOfDrelkLeft();
  }
}

// What the log says of a filing names what happened in this run.
TEST_F(FilingHolds, LogSaysWhatHappenedInThisRun) {
  const std::string u = P("in/") + kU1, filed = std::string("U-File filed: ") + P("done/") + kU1;
  // A symbolic link under an output's name is refused as what it is.
  {
    SCOPED_TRACE("symbolic link under an output's name");
    WriteBytes(d / "in" / kU1, "one");
    WriteBytes(d / "elsewhere", "not Drelk's");
    fs::create_directories(d / "rnx");
    fs::create_symlink(d / "elsewhere", d / "rnx" / "KLB1069A.26O");
    ASSERT_TRUE(Cycles(1));
    EXPECT_GE(rig->host.LogsWith("is a symbolic link"), 1) << Log();
    EXPECT_EQ(rig->host.LogsWith("Is a directory"), 0) << Log();
    EXPECT_EQ(ReadBytes(d / "elsewhere"), "not Drelk's");
    EXPECT_EQ(ReadBytes(u), "one");
    fs::remove(d / "rnx" / "KLB1069A.26O");
    ASSERT_TRUE(Cycles(2));
    ExpectFiled(kU1, "one");
  }
  // A filing that waits on record and is undone later in the same run: the refusal's
  // reason, and neither an earlier run nor the end of Drelk.
  {
    SCOPED_TRACE("undone later in the same run");
    for (const char* sub : {"in", "done", "bes", "rnx", "scratch"}) fs::remove_all(d / sub);
    NewRig();
    WriteBytes(d / "in" / kU1, "one");
    bool readOnly = false;
    SetFilingFaultHook(ReadOnlyOnceStaged(d, readOnly));
    ASSERT_TRUE(Cycles(1));
    ASSERT_TRUE(readOnly);
    SetFilingFaultHook(nullptr);
    ASSERT_TRUE(Cycles(2));
    ExpectFiled(kU1, "one");
    EXPECT_EQ(rig->host.LogsWith("could not be finished: its set could not take its names: cannot rename into place " + P("rnx/")), 1) << Log();
    EXPECT_EQ(rig->host.LogsWith("left by an earlier run"), 0) << Log();
    EXPECT_EQ(rig->host.LogsWith("when DRELK ended"), 0) << Log();
    ExpectNothingOfDrelkLeft();
  }
  // Killed inside an undo: the restarted Drelk still says why the filing was undone.
  {
    SCOPED_TRACE("killed inside an undo");
    for (const char* sub : {"in", "done", "bes", "rnx", "scratch"}) fs::remove_all(d / sub);
    WriteBytes(d / "in" / kU1, "one");
    const int status = InChild([&] {
      NewRig();
      bool readOnly = false;
      auto readOnlyHook = ReadOnlyOnceStaged(d, readOnly);
      int cycle = 0;
      SetFilingFaultHook([&](const char* op, const std::string& path) {
        const int e = readOnlyHook(op, path);
        if (cycle == 1 && e != 0 && std::string(op) == "unlink") ::raise(SIGKILL);
        return e;
      });
      Cycles(1);
      cycle = 1;
      Cycles(1);
    });
    ASSERT_TRUE(Killed(status));
    NewRig();
    ASSERT_TRUE(Cycles(2));
    ExpectFiled(kU1, "one");
    EXPECT_EQ(rig->host.LogsWith("could not be finished: its set could not take its names: cannot rename into place " + P("rnx/")), 1) << Log();
    ExpectNothingOfDrelkLeft();
  }
  // Killed right after "U-File filed:": the restarted Drelk does not say it again.
  {
    SCOPED_TRACE("killed right after U-File filed");
    for (const char* sub : {"in", "done", "bes", "rnx", "scratch"}) fs::remove_all(d / sub);
    WriteBytes(d / "in" / kU1, "one");
    const fs::path lines = d / "lines";
    fs::remove(lines);
    const int status = InChild([&] {
      NewRig();
      bool said = false;
      rig->host.onLog = [&](const std::string& text) {
        if (text.find(filed) != std::string::npos) {
          std::ofstream(lines, std::ios::app) << text;
          said = true;
        }
      };
      SetFilingFaultHook([&](const char*, const std::string&) {
        if (said) ::raise(SIGKILL);
        return 0;
      });
      Cycles(1);
    });
    ASSERT_TRUE(Killed(status));
    ASSERT_EQ(ReadBytes(lines).find(filed), 0u);
    NewRig();
    ASSERT_TRUE(Cycles(1));
    ExpectFiled(kU1, "one");
    EXPECT_EQ(rig->host.LogsWith(filed), 0) << Log();
    ExpectNothingOfDrelkLeft();
  }
}

}  // namespace
