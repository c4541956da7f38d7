// A command-line job's post-download commands, run as a script runs the job: each file's
// commands are translated after its conversion, so a job can publish the RINEX it made, and
// never an earlier run's file of the same name; every end of a run says why, in the day log
// and on stderr.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "manager/ui/JobScratch.h"
#include "support/Xdisplay.h"

using namespace jobscratch;
using testsupport::XDisplay;

namespace {

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

}  // namespace

// -g 24 with a waited command that copies $FPRXOF$ away: the job downloads, converts and
// publishes that file, 0. The next day's copy under the same name yields nothing: the old
// observation file still lies in Data, but the command is refused for that file (its
// mnemonic names a file this conversion did not write) and the job ends 4 with the reason
// on stderr. A command with an unknown mnemonic is no longer refused before the download.
TEST(JobPostCommands, AJobPublishesItsOwnRinexAndNeverAnEarlierRunsFile) {
  JobScratch s("jobpost-publish");
  const fs::path pub = s.dir / "pub";
  fs::create_directories(pub);
  ASSERT_TRUE(s.WriteSettings(ToRinex("/bin/cp $FPRXOF$ " + pub.string())));
  ASSERT_TRUE(s.UFile("UPQRSA25.349", 'A', 90000));
  ASSERT_TRUE(s.StartReceiver());
  EXPECT_EQ(s.Run({"-g", "24"}), 0) << s.Stderr();
  const std::string obs = Slurp(s.dir / "Data" / "PQRS349A.25O");
  ASSERT_FALSE(obs.empty());
  EXPECT_EQ(Slurp(pub / "PQRS349A.25O"), obs);
  EXPECT_FALSE(Has(s.Log(), "WARNINGS")) << s.Log();

  fs::remove(pub / "PQRS349A.25O");
  {
    std::ofstream f(s.dir / "rx" / "UPQRSA25.349", std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 16 * 1024; ++i) f.put(static_cast<char>(i * 131 + i / 7));
  }
  const std::time_t t = std::time(nullptr) - 3600;
  utimbuf u{t, t};
  ASSERT_EQ(::utime((s.dir / "rx" / "UPQRSA25.349").c_str(), &u), 0);
  s.DropLogs();
  EXPECT_EQ(s.Run({"-g", "24"}), 4);
  EXPECT_EQ(Slurp(s.dir / "Data" / "PQRS349A.25O"), obs);  // the earlier run's, untouched
  EXPECT_FALSE(fs::exists(pub / "PQRS349A.25O"));
  EXPECT_TRUE(Has(s.Log(), "^Mnemonic does not agree with selected configuration.")) << s.Log();
  EXPECT_TRUE(Has(s.Stderr(), "Post-Download Commands of file set 1 of 1 not started: an enabled command has "
                              "translation warnings."))
      << s.Stderr();

  ASSERT_TRUE(s.WriteSettings(DownloadOnly("/bin/true $NOSUCH$")));
  s.DropLogs();
  EXPECT_EQ(s.Run({"-g", "24"}), 4);
  EXPECT_TRUE(fs::exists(s.dir / "Data" / "UPQRSA25.349"));
  EXPECT_FALSE(Has(s.Stderr(), "COMMAND-LINE MODE WILL BE TERMINATED")) << s.Stderr();
  EXPECT_TRUE(Has(s.Stderr(), "not started: an enabled command has translation warnings.")) << s.Stderr();
}

// The same with a path mnemonic joined with a bare name, also as an option's attached value
// (curl uploads to a file: URL). The first job copies out every file it made. A next
// day's job that only downloads leaves the earlier B-file in Data; one whose conversion
// fails writes no RINEX and leaves the earlier observation file there; one whose U-file has
// no almanacs unpacks well but leaves the earlier almanac file.
// Each spelling alone is refused and copies nothing.
TEST(JobPostCommands, APathJoinedWithABareNameNeverGetsAnEarlierRunsFile) {
  JobScratch s("jobpost-joined");
  enum Later { DownloadOnly, FailedUnpack, NoAlmanacs };
  struct Row {
    const char* command;  // %PUB% is the row's own publishing directory
    const char* file;
    Later later;
  } rows[] = {{"/bin/cp $FPOP$/$BF$ %PUB%", "BPQRSA25.349", DownloadOnly},
              {"/bin/cp $FPOP$/$RXOF$ %PUB%", "PQRS349A.25O", FailedUnpack},
              {"/usr/bin/curl -sS -T$FPOP$/$RXOF$ file://%PUB%/", "PQRS349A.25O", FailedUnpack},
              {"/bin/cp $FPALMF$ %PUB%", "ALM25.349", NoAlmanacs}};
  auto pubOf = [&](std::size_t i) { return s.dir / "pub" / std::to_string(i); };
  auto command = [&](std::size_t i) {
    fs::create_directories(pubOf(i));
    std::string c = rows[i].command;
    c.replace(c.find("%PUB%"), 5, pubOf(i).string());
    return c;
  };
  const std::size_t n = std::size(rows);
  JobSettings first = ToRinex(command(0));
  for (std::size_t i = 1; i < n; ++i) first.more.push_back(command(i));
  ASSERT_TRUE(s.WriteSettings(first));
  ASSERT_TRUE(s.UFile("UPQRSA25.349", 'A', 90000));
  ASSERT_TRUE(s.StartReceiver());
  ASSERT_EQ(s.Run({"-g", "24"}), 0) << s.Stderr();
  for (std::size_t i = 0; i < n; ++i) {
    const std::string earlier = Slurp(s.dir / "Data" / rows[i].file);
    ASSERT_FALSE(earlier.empty()) << rows[i].file;
    EXPECT_EQ(Slurp(pubOf(i) / rows[i].file), earlier) << rows[i].command;
    fs::remove_all(pubOf(i));
  }

  const std::time_t t = std::time(nullptr) - 3600;
  utimbuf u{t, t};
  for (std::size_t i = 0; i < n; ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.command);
    if (r.later == NoAlmanacs) {
      ASSERT_TRUE(s.UFile("UPQRSA25.349", 'A', 90000, 1200, {"--no-almanacs"}));
    } else {
      std::ofstream f(s.dir / "rx" / "UPQRSA25.349", std::ios::binary | std::ios::trunc);
      for (int k = 0; k < 16 * 1024; ++k) f.put(static_cast<char>(k * 131 + k / 7));
    }
    ASSERT_EQ(::utime((s.dir / "rx" / "UPQRSA25.349").c_str(), &u), 0);
    const std::string earlier = Slurp(s.dir / "Data" / r.file);
    ASSERT_FALSE(earlier.empty()) << "the earlier " << r.file << " is gone";
    const std::string c = command(i);
    ASSERT_TRUE(
        s.WriteSettings(r.later == DownloadOnly ? jobscratch::DownloadOnly(c) : ToRinex(c)));
    s.DropLogs();
    EXPECT_EQ(s.Run({"-g", "24"}), 4);
    EXPECT_EQ(Slurp(s.dir / "Data" / r.file), earlier);  // the earlier run's, untouched
    EXPECT_FALSE(fs::exists(pubOf(i) / r.file)) << "the command got the earlier run's file";
    EXPECT_TRUE(Has(s.Log(), "^Mnemonic does not agree with selected configuration.")) << s.Log();
    EXPECT_TRUE(Has(s.Stderr(), "not started: an enabled command has translation warnings.")) << s.Stderr();
  }
}

// The summary window of a waited command in a -g ... -d job, ended under the window manager
// every way the operator has: the run ends at once (the command runs on), the job ends 4, the
// day log and stderr say why, and the delete phase does not run: the receiver keeps the file.
// The main window closed during the run ends it too, and the day log says so.
struct SummaryEnd {
  const char* way;
  enum How { Escape, CloseBox, AltF4, Cancel, MainClose } how;
  const char* why;
  int status = 4;  // a closed program did not finish its job: 1
};
const char* const kClosedDuringRun =
    "Post-Download Commands of file set 1 of 1 ended by the operator, who closed the summary window during the run";

void EndSummaryWindowEveryWay(const std::vector<SummaryEnd>& rows, const char* scratch) {
  XDisplay x;
  ASSERT_TRUE(x.Ready()) << x.Error();
  JobScratch s(scratch);
  // The waited command lets go of the test's output, or the test's runner would wait for it.
  const fs::path sleeper = s.dir / "sleeper.sh";
  {
    std::ofstream(sleeper) << "#!/bin/sh\nexec /bin/sleep 30 </dev/null >/dev/null 2>&1\n";
  }
  fs::permissions(sleeper, fs::perms::owner_all);
  ASSERT_TRUE(s.WriteSettings(DownloadOnly(sleeper.string())));
  ASSERT_TRUE(s.StartReceiver());
  for (const SummaryEnd& r : rows) {
    SCOPED_TRACE(r.way);
    s.DropLogs();
    ASSERT_TRUE(s.UFile("UPQRSA25.349", 'A', 90000));  // each row on its own, whatever an earlier one did
    plat::ChildProcess p;
    {
      testsupport::OnDisplay on(x);
      ASSERT_TRUE(s.Start({"-g", "24", "-d", "0"}, p));
    }
    const XDisplay::Window w = x.WaitForWindow(p.Pid(), "Tolvamir Post-Download Command Summary", 60000);
    ASSERT_NE(w, 0u) << x.WhyNoWindow(p.Pid()) << s.Stderr();
    const auto t0 = std::chrono::steady_clock::now();
    switch (r.how) {
      case SummaryEnd::Escape: ASSERT_TRUE(x.Activate(w) && x.Key("Escape")); break;
      case SummaryEnd::CloseBox: ASSERT_TRUE(x.Close(w)); break;
      case SummaryEnd::AltF4: ASSERT_TRUE(x.Activate(w) && x.Key("alt+F4")); break;
      case SummaryEnd::Cancel: ASSERT_TRUE(x.Activate(w) && x.Click(w, 45, -22)); break;
      case SummaryEnd::MainClose: {
        const XDisplay::Window main = x.Find(p.Pid(), "Tolvamir");
        ASSERT_NE(main, 0u) << x.TopLevelWindows();
        ASSERT_TRUE(x.Close(main));
        break;
      }
    }
    EXPECT_EQ(JobScratch::Wait(p, testsupport::WideMs(20000)), r.status);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(testsupport::WideMs(20000) / 1000));
    EXPECT_TRUE(Has(s.Log(), r.why)) << s.Log();
    EXPECT_TRUE(Has(s.Stderr(), std::string("Tolvamir: ") + r.why)) << s.Stderr();
    EXPECT_TRUE(fs::exists(s.dir / "rx" / "UPQRSA25.349")) << "the job deleted the receiver's file";
  }
}

TEST(JobPostCommands, SummaryWindowEndedByEscapeOrItsFrameStopsTheJobsDelete) {
  EndSummaryWindowEveryWay({{"Escape", SummaryEnd::Escape, kClosedDuringRun},
                            {"its close box", SummaryEnd::CloseBox, kClosedDuringRun},
                            {"Alt+F4", SummaryEnd::AltF4, kClosedDuringRun}},
                           "jobpost-close");
}

TEST(JobPostCommands, SummaryWindowsCancelOrTheMainWindowsCloseStopsTheJobsDelete) {
  EndSummaryWindowEveryWay(
      {{"its Cancel", SummaryEnd::Cancel, "Post-Download Commands of file set 1 of 1 terminated by the operator (Cancel)."},
       {"the main window's close box", SummaryEnd::MainClose,
        "Post-Download Commands of file set 1 of 1 ended: the program was closed during the run", 1}},
      "jobpost-cancel");
}
