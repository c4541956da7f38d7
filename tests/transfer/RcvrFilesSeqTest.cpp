// The receiver files sequence against a scripted receiver: the table load, deletes that
// survive a changed receiver table, downloads that count only files that reached the disk,
// and the command-line job's phases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "link/Rxmsgid.h"
#include "platform/Clock.h"
#include "transfer/Rfileseq.h"

namespace fs = std::filesystem;

namespace {

struct RxFile {
  std::string name;
  int startWeek;
  double startSeconds;
  double endSeconds;
  int kb;
};

class FakeHost : public RcvrFilesHost {
 public:
  std::vector<RxFile> files;
  std::vector<std::pair<int, long>> pending;
  std::vector<int> deletesSent;
  std::vector<std::string> deletedNames;
  std::vector<std::string> alerts, transfers;
  std::int64_t ack = 0;
  bool job = false, preChecksOk = true, failed = false, ended = false, postCmds = false, nothing = false;
  bool decompress = false, convCompleted = true, convFailed = false, runnerAbnormal = false, processingFailed = false;
  bool runnerFailed = false;
  bool convRefused = false;
  int pageSize = 2;
  fs::path out;
  C_RcvrFilesSeq* seq = nullptr;
  bool runnerRunning = false;
  std::vector<int> runnerFiles;

  bool portOpen = true;
  bool PortOpen() override { return portOpen; }
  void Request(int id, long p) override { pending.push_back({id, p}); }
  void SendZdaQuery() override {}
  std::int64_t CopyGis(GisReplyRec& r) override {
    r = {};
    r.value24 = 4 * 1024 * 1024;
    r.value25 = 2 * 1024 * 1024;
    return ++stamp_;
  }
  std::int64_t CopyFif(FifReplyRec& r) override {
    r = page_;
    return ++stamp_;
  }
  std::int64_t CopyFrm(FrmReplyRec& r) override {
    r.value = 'N';
    return ++stamp_;
  }
  // The receiver deletes by position, as the real one does.
  void SendFilDelete(int n) override {
    deletesSent.push_back(n);
    if (n == 999) {
      for (auto& f : files) deletedNames.push_back(f.name);
      files.clear();
    } else if (n >= 0 && n < static_cast<int>(files.size())) {
      deletedNames.push_back(files[static_cast<std::size_t>(n)].name);
      files.erase(files.begin() + n);
    }
    ++ack;
  }
  void SendFilClose() override { ++ack; }
  void SendFilDeleteAll() override {}
  std::int64_t AckStamp() override { return ack; }
  int FilBusy() override { return 0; }
  std::int64_t FilStamp() override { return -1; }
  int TurnTimeMs() override { return 100; }
  void StopPolling() override {}
  void StartPolling() override {}
  void DrainInput() override {}
  void Alert(int, int, int, const std::string& t) override { alerts.push_back(t); }
  void Diag(int, const std::string&) override {}
  void ErrorBox(const std::string& t, const std::string&) override { alerts.push_back(t); }
  void TimedMessage(const std::string&, const std::string&) override {}
  void HideTimedMessage() override {}
  void ResetIdleTimer() override {}
  void SetDownloadActive(bool) override {}
  void WaitInPlace(int) override {}
  bool JobRunning() override { return job; }
  void EnableControls(bool) override {}
  void TableLoaded() override {}
  void RedrawRows() override {}
  void StopTimer() override {}
  void StartTimer() override {}
  void BusyCursor(bool) override {}
  bool Decompress() override { return decompress; }
  bool ToRinex() override { return false; }
  bool PostCommands() override { return postCmds; }
  std::string OutputPath() override { return out.string(); }
  void SetNameContext(int) override {}
  bool StartTransfer(const std::string& remote, const std::string& local, bool) override {
    transfers.push_back(remote);
    locals.push_back(local);
    return true;
  }
  bool StartNextFile(const std::string& remote, const std::string& local, bool) override {
    transfers.push_back(remote);
    locals.push_back(local);
    return true;
  }
  std::vector<std::string> locals;  // where each transfer writes
  void SetTransferCounts(double, double, long, long) override {}
  void CloseTransferAfter(const std::string&) override {}
  void HideTransferWindow() override {}
  void StartConversion(const std::vector<int>&) override {}
  bool ConversionBusy() override { return false; }
  bool ConversionCompleted() override { return convCompleted; }
  bool ConversionFailed() override { return convFailed; }
  bool ConversionRefused() override { return convRefused; }
  int PostCommandCount() override { return 1; }
  bool RunnerRunning() override { return runnerRunning; }
  bool RunnerAbnormal() override { return runnerAbnormal; }
  void ClearRunnerAbnormal() override {}
  bool RunnerFailed() override { return runnerFailed; }
  void StartRunner(int f, int, int) override { runnerFiles.push_back(f); }
  void JobNow(int& w, double& s) override {
    w = 2400;
    s = 100000;
  }
  void ClearJobOptions() override {}
  void FailJob() override { failed = true; }
  void NothingToDownload() override { nothing = true; }
  void ProcessingFailed() override { processingFailed = true; }
  bool DownloadPreChecks(bool) override { return preChecksOk; }
  void EndJob() override { ended = true; }
  void CloseWindow() override {}

  // Answers the requests made so far.
  void Pump() {
    auto reqs = std::move(pending);
    pending.clear();
    for (auto [id, p] : reqs) {
      if (id == kMsgFif) FillPage(static_cast<int>(p));
      seq->OnRcvrReply(id, true);
    }
  }
  // Steps (and answers) until the state is reached or the steps run out.
  bool RunTo(int state, int maxSteps = 200) {
    for (int i = 0; i < maxSteps; ++i) {
      if (seq->State() == state) return true;
      seq->OnTimerTick();
      Pump();
    }
    return seq->State() == state;
  }

 private:
  void FillPage(int from) {
    page_ = {};
    page_.fileTotal = static_cast<int>(files.size());
    int k = 0;
    for (int i = from; i < static_cast<int>(files.size()) && k < pageSize; ++i, ++k) {
      const RxFile& f = files[static_cast<std::size_t>(i)];
      page_.fileIndex[k] = i;
      std::snprintf(page_.name[k], sizeof page_.name[k], "%s", f.name.c_str());
      page_.startWeek[k] = f.startWeek;
      page_.startSeconds[k] = f.startSeconds;
      page_.endWeek[k] = f.startWeek;
      page_.endSeconds[k] = f.endSeconds;
      page_.fileValue5[k] = f.kb;
    }
    page_.fileCount = k;
  }
  FifReplyRec page_{};
  std::int64_t stamp_ = 0;
};

class RcvrFilesSeqTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::testclock::Enable();
    host.out = fs::temp_directory_path() / ("rfseq_" + std::to_string(::getpid()));
    fs::create_directories(host.out);
    host.seq = &seq;
    host.files = {{"UABCDA05.100", 2400, 1000, 4000, 3},
                  {"UABCDB05.100", 2400, 5000, 8000, 2},
                  {"UABCDC05.100", 2400, 9000, 12000, 1}};
  }
  void TearDown() override {
    fs::remove_all(host.out);
    plat::testclock::Disable();
  }
  // A download of n bytes of the receiver's file reached the disk (under the name it is
  // written under).
  void Downloaded(const std::string& name, std::size_t n, char c = 'x') {
    std::ofstream(Part(name), std::ios::binary) << std::string(n, c);
  }
  fs::path Part(const std::string& name) const { return host.out / ("." + name + ".tolvamir-part"); }
  void Load() {
    seq.Reset();
    seq.StartLoad();
    ASSERT_TRUE(host.RunTo(17));
  }
  int IndexOf(const std::string& name) {
    for (int i = 0; i < seq.Table().count; ++i)
      if (seq.Table().receiverName[static_cast<std::size_t>(i)] == name) return i;
    return -1;
  }
  FakeHost host;
  C_RcvrFilesSeq seq{host};
};

TEST_F(RcvrFilesSeqTest, LoadsEveryPageInOrder) {
  Load();
  ASSERT_EQ(seq.FilesLoaded(), 3);
  EXPECT_EQ(seq.Table().receiverName[2], "UABCDC05.100");
  EXPECT_EQ(seq.Table().bytesText[0], "3072");
}

TEST_F(RcvrFilesSeqTest, EmptyReceiverLoadsNoFiles) {
  host.files.clear();
  Load();
  EXPECT_EQ(seq.FilesLoaded(), 0);
  seq.BeginDelete();
  host.RunTo(1, 10);
  EXPECT_TRUE(host.deletesSent.empty());
}

TEST_F(RcvrFilesSeqTest, LoadTimesOutWhenThePagesNeverComplete) {
  seq.Reset();
  seq.StartLoad();
  seq.OnTimerTick();
  host.Pump();  // GIS only; the FIF page is never answered
  host.pending.clear();
  plat::testclock::Advance(6000);
  seq.OnTimerTick();
  EXPECT_EQ(seq.State(), 18);  // the window closes
  ASSERT_FALSE(host.alerts.empty());
  EXPECT_NE(host.alerts.back().find("Timeout while attempting"), std::string::npos);
}

// The selected file moved from position 1 to 0 after a wrap: the file deleted is the one
// the operator chose, not whatever sits at its old position.
TEST_F(RcvrFilesSeqTest, DeleteFollowsTheFileAfterARingWrap) {
  Load();
  seq.Toggle(1);  // UABCDB05.100
  host.files.erase(host.files.begin());  // the ring overwrote the oldest file
  seq.BeginDelete();
  ASSERT_TRUE(host.RunTo(6));
  host.RunTo(1);
  EXPECT_EQ(host.deletedNames, std::vector<std::string>{"UABCDB05.100"});
  EXPECT_EQ(host.files.size(), 1u);
  EXPECT_EQ(host.files[0].name, "UABCDC05.100");
}

TEST_F(RcvrFilesSeqTest, DeleteAllOnlyWhenTheTableStillMatches) {
  Load();
  seq.SelectAll(true);
  host.files.push_back({"UABCDD05.100", 2400, 13000, 14000, 1});  // recorded since the load
  seq.BeginDelete();
  ASSERT_TRUE(host.RunTo(6));
  host.RunTo(1);
  EXPECT_EQ(std::count(host.deletesSent.begin(), host.deletesSent.end(), 999), 0);
  EXPECT_EQ(host.files.size(), 1u);
  EXPECT_EQ(host.files[0].name, "UABCDD05.100");

  // Unchanged table: one delete-all.
  host.deletesSent.clear();
  host.files = {{"UABCDA05.100", 2400, 1000, 4000, 3}, {"UABCDB05.100", 2400, 5000, 8000, 2}};
  Load();
  seq.SelectAll(true);
  seq.BeginDelete();
  ASSERT_TRUE(host.RunTo(6));
  host.RunTo(1);
  EXPECT_EQ(host.deletesSent, std::vector<int>{999});
}

TEST_F(RcvrFilesSeqTest, DeleteTimesOutWithoutAcknowledgement) {
  Load();
  seq.Toggle(0);
  seq.BeginDelete();
  ASSERT_TRUE(host.RunTo(6));
  const std::int64_t frozen = host.ack;
  // Swallow the acknowledgement: put the stamp back after each send.
  for (int i = 0; i < 5 && seq.State() == 6; ++i) {
    seq.OnTimerTick();
    host.ack = frozen;
  }
  const std::size_t sent = host.deletesSent.size();
  plat::testclock::Advance(12001);
  seq.OnTimerTick();
  EXPECT_EQ(seq.State(), 18);
  EXPECT_EQ(host.deletesSent.size(), sent);
  EXPECT_NE(host.alerts.back().find("did not respond to the file delete"), std::string::npos);
}

// A ZModem session that ends without delivering the file (ZFIN before any ZFILE) reports
// completion at worst: the file is not counted, and Download & Delete deletes nothing.
TEST_F(RcvrFilesSeqTest, TransferWithoutAFileIsNeverDownloadedOrDeleted) {
  Load();
  seq.Toggle(0);
  seq.BeginDownload(true);
  ASSERT_TRUE(host.RunTo(10));
  seq.OnTransferState(3);  // no local file was written
  EXPECT_NE(seq.Table().selection[0], kFileDownloaded);
  host.RunTo(17, 20);
  EXPECT_TRUE(host.deletesSent.empty());
  EXPECT_EQ(host.files.size(), 3u);
}

// The port lost after the list was read: download and download-and-delete say that the
// port is closed, start no transfer, send nothing, and a job ends failed.
TEST_F(RcvrFilesSeqTest, DownloadOnALostPortSaysThePortIsClosed) {
  for (bool job : {false, true}) {
    SCOPED_TRACE(job);
    host.job = false;
    host.portOpen = true;
    Load();
    seq.Toggle(0);
    host.portOpen = false;
    host.alerts.clear();
    host.job = job;
    seq.BeginDownload(true);
    host.RunTo(17, 20);
    EXPECT_TRUE(host.transfers.empty());
    EXPECT_TRUE(host.deletesSent.empty());
    ASSERT_FALSE(host.alerts.empty());
    EXPECT_NE(host.alerts[0].find("communication port is not active"), std::string::npos) << host.alerts[0];
    EXPECT_EQ(host.failed, job);
  }
}

TEST_F(RcvrFilesSeqTest, DownloadAndDeleteDeletesOnlyWhatReachedTheDisk) {
  Load();
  seq.Toggle(0);
  seq.Toggle(2);
  seq.BeginDownload(true);
  ASSERT_TRUE(host.RunTo(10));
  Downloaded("UABCDA05.100", 3000);
  seq.OnTransferState(3);
  EXPECT_EQ(seq.Table().selection[0], kFileDownloaded);
  EXPECT_EQ(host.transfers, (std::vector<std::string>{"UABCDA05.100", "UABCDC05.100"}));
  seq.OnTransferState(5);  // the second transfer aborted
  host.RunTo(17, 20);
  EXPECT_TRUE(host.deletesSent.empty());  // an aborted batch deletes nothing
}

TEST_F(RcvrFilesSeqTest, DownloadAndDeleteThenPostCommandsOverTheDownloadedFiles) {
  host.postCmds = true;
  Load();
  seq.Toggle(0);
  seq.Toggle(1);
  seq.BeginDownload(true);
  ASSERT_TRUE(host.RunTo(10));
  Downloaded("UABCDA05.100", 3072);
  seq.OnTransferState(3);
  Downloaded("UABCDB05.100", 1500);
  seq.OnTransferState(3);
  host.files.erase(host.files.begin() + 2);  // an unrelated file vanished before the delete
  ASSERT_TRUE(host.RunTo(6));
  host.RunTo(1);
  EXPECT_EQ(host.deletedNames, (std::vector<std::string>{"UABCDB05.100", "UABCDA05.100"}));
  EXPECT_EQ(host.runnerFiles.size(), 2u);
}

// The table counts whole kilobytes: a download within the file's kilobytes is the file; one
// cut short after the table was read (or longer than it) is reported, stays not downloaded,
// and Download & Delete leaves it on the receiver.
TEST_F(RcvrFilesSeqTest, LengthOffTheTableIsReportedAndNeverDeleted) {
  struct Case {
    std::size_t bytesA;  // the table gives 3072
    bool counts;
  } cases[] = {{3072, true}, {2049, true}, {2048, false}, {100, false}, {4096, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytesA);
    host.files = {{"UABCDA05.100", 2400, 1000, 4000, 3}, {"UABCDB05.100", 2400, 5000, 8000, 2}};
    host.deletedNames.clear();
    host.alerts.clear();
    Load();
    seq.SelectAll(true);
    seq.BeginDownload(true);
    ASSERT_TRUE(host.RunTo(10));
    Downloaded("UABCDA05.100", c.bytesA);
    seq.OnTransferState(3);
    Downloaded("UABCDB05.100", 2048);
    seq.OnTransferState(3);
    EXPECT_EQ(seq.Table().selection[0] == kFileDownloaded, c.counts);
    EXPECT_EQ(host.alerts.empty(), c.counts);
    if (!c.counts) {
      ASSERT_FALSE(host.alerts.empty());
      EXPECT_NE(host.alerts.back().find("holds " + std::to_string(c.bytesA) + " bytes"), std::string::npos)
          << host.alerts.back();
    }
    ASSERT_TRUE(host.RunTo(6));
    host.RunTo(1);
    const std::vector<std::string> both{"UABCDA05.100", "UABCDB05.100"}, onlyB{"UABCDB05.100"};
    EXPECT_EQ(host.deletedNames, c.counts ? both : onlyB);
    // Only a whole download takes the U-file's name; a short one stays under its own.
    EXPECT_EQ(fs::exists(host.out / "UABCDA05.100"), c.counts);
    EXPECT_EQ(fs::exists(Part("UABCDA05.100")), !c.counts);
    if (!c.counts) {
      EXPECT_EQ(fs::file_size(Part("UABCDA05.100")), c.bytesA);
    }
    fs::remove(host.out / "UABCDA05.100");
    fs::remove(Part("UABCDA05.100"));
  }
}

TEST_F(RcvrFilesSeqTest, ZeroByteSelectionEndsWithTheEmptyListAlert) {
  host.files[0].kb = 0;
  Load();
  seq.Toggle(0);
  seq.BeginDownload(false);
  seq.OnTimerTick();
  EXPECT_TRUE(host.transfers.empty());
  EXPECT_NE(host.alerts.back().find("contain no data"), std::string::npos);
}

// ---- command-line job ----

TEST_F(RcvrFilesSeqTest, JobDownloadsThenDeletesThenEnds) {
  host.job = true;
  seq.Reset();
  seq.Job().download.recentHours = 100;
  seq.Job().remove.oldHours = 0;
  seq.StartLoad();
  ASSERT_TRUE(host.RunTo(10));
  for (auto [n, bytes] : {std::pair{"UABCDA05.100", 3000}, {"UABCDB05.100", 2000}, {"UABCDC05.100", 1000}}) {
    Downloaded(n, static_cast<std::size_t>(bytes));
    seq.OnTransferState(3);
  }
  for (int i = 0; i < 100 && !host.ended; ++i) {
    seq.OnTimerTick();
    host.Pump();
  }
  EXPECT_TRUE(host.ended);
  EXPECT_FALSE(host.failed);
  EXPECT_EQ(host.deletesSent, std::vector<int>{999});
  EXPECT_TRUE(host.files.empty());
}

// Downloads whole, then the processing fails: the job says so apart from a failure. After a
// failed or cut-short conversion the delete phase still runs; after post-download commands
// that ended abnormally it does not; after a run in which a command failed (the next file's
// run still follows) it does. A conversion that did all it was asked is no failure.
TEST_F(RcvrFilesSeqTest, JobWhoseProcessingFailsSaysSoAndDeletesAsBefore) {
  struct Case {
    const char* what;
    bool completed, convFailed, abnormal, refused;
    bool processingFailed, deletes;
    bool postCmds = false, runnerFailed = false;
  } cases[] = {
      {"conversions done", true, false, false, false, false, true},
      {"a conversion step failed", true, true, false, false, true, true},
      {"conversions cut short", false, false, false, false, true, true},
      {"the unpacker missing: no conversion allowed", true, false, false, true, true, true},
      {"post-download commands ended abnormally", true, false, true, false, true, false, true},
      {"post-download commands all did their work", true, false, false, false, false, true, true},
      {"a post-download command failed or could not start", true, false, false, false, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.files = {{"UABCDA05.100", 2400, 1000, 4000, 3}, {"UABCDB05.100", 2400, 5000, 8000, 2}};
    host.deletesSent.clear();
    host.ended = host.failed = host.processingFailed = false;
    host.job = true;
    host.decompress = !c.refused;
    host.convRefused = c.refused;
    host.postCmds = c.postCmds;
    host.runnerFailed = c.runnerFailed;
    host.runnerFiles.clear();
    host.convCompleted = c.completed;
    host.convFailed = c.convFailed;
    host.runnerAbnormal = c.abnormal;
    seq.Reset();
    seq.Job() = RcvrFilesJob{};
    seq.Job().download.recentHours = 100;
    seq.Job().remove.oldHours = 0;
    seq.StartLoad();
    ASSERT_TRUE(host.RunTo(10));
    for (auto [n, bytes] : {std::pair{"UABCDA05.100", 3000}, {"UABCDB05.100", 2000}}) {
      Downloaded(n, static_cast<std::size_t>(bytes));
      seq.OnTransferState(3);
    }
    for (int i = 0; i < 100 && !host.ended; ++i) {
      seq.OnTimerTick();
      host.Pump();
    }
    EXPECT_TRUE(host.ended);
    EXPECT_FALSE(host.failed);
    EXPECT_EQ(host.processingFailed, c.processingFailed);
    EXPECT_EQ(!host.deletesSent.empty(), c.deletes);
    if (c.postCmds && !c.abnormal) {
      EXPECT_EQ(host.runnerFiles.size(), 2u) << "every file's run follows";
    }
  }
}

// A job whose download came short fails and runs no delete phase; one that found nothing to
// download says so apart from a failure, and deletes nothing either.
TEST_F(RcvrFilesSeqTest, JobWithAShortDownloadFailsAndOneWithNothingToTakeSaysSo) {
  host.job = true;
  seq.Reset();
  seq.Job().download.recentHours = 100;
  seq.Job().remove.oldHours = 0;
  seq.StartLoad();
  ASSERT_TRUE(host.RunTo(10));
  Downloaded("UABCDA05.100", 100);
  seq.OnTransferState(3);
  for (auto [n, bytes] : {std::pair{"UABCDB05.100", 2000}, {"UABCDC05.100", 1000}}) {
    Downloaded(n, static_cast<std::size_t>(bytes));
    seq.OnTransferState(3);
  }
  for (int i = 0; i < 100 && !host.ended; ++i) {
    seq.OnTimerTick();
    host.Pump();
  }
  EXPECT_TRUE(host.ended);
  EXPECT_TRUE(host.failed);
  EXPECT_FALSE(host.nothing);
  EXPECT_TRUE(host.deletesSent.empty());

  host.ended = host.failed = false;
  seq.Reset();
  seq.Job() = RcvrFilesJob{};
  seq.Job().download.oldHours = 1e6;  // every file is younger
  seq.Job().remove.oldHours = 0;
  seq.StartLoad();
  for (int i = 0; i < 100 && !host.ended; ++i) {
    seq.OnTimerTick();
    host.Pump();
  }
  EXPECT_TRUE(host.ended);
  EXPECT_TRUE(host.nothing);
  EXPECT_FALSE(host.failed);
  EXPECT_TRUE(host.deletesSent.empty());
}

// A job's download writes beside the U-file, where a download cut short earlier stays for it
// to resume from; an earlier complete copy stays until the new one is whole and replaces it.
TEST_F(RcvrFilesSeqTest, JobResumesFromThePartAndReplacesTheCopyOnlyWhenWhole) {
  host.job = true;
  Downloaded("UABCDA05.100", 1000);  // 3 KB on the receiver: cut short
  std::ofstream(host.out / "UABCDB05.100", std::ios::binary) << std::string(2048, 'o');  // complete
  seq.Reset();
  seq.Job().download.recentHours = 100;
  seq.StartLoad();
  ASSERT_TRUE(host.RunTo(10));
  ASSERT_EQ(host.locals.size(), 1u);
  EXPECT_EQ(host.locals[0], Part("UABCDA05.100").string());
  EXPECT_EQ(fs::file_size(Part("UABCDA05.100")), 1000u);
  EXPECT_FALSE(fs::exists(host.out / "UABCDA05.100"));
  EXPECT_EQ(fs::file_size(host.out / "UABCDB05.100"), 2048u);
  Downloaded("UABCDA05.100", 3072);
  seq.OnTransferState(3);
  EXPECT_EQ(fs::file_size(host.out / "UABCDA05.100"), 3072u);
  EXPECT_FALSE(fs::exists(Part("UABCDA05.100")));
  ASSERT_EQ(host.locals.size(), 2u);
  EXPECT_EQ(host.locals[1], Part("UABCDB05.100").string());
  // The second download fails: the earlier copy is still there as it was.
  Downloaded("UABCDB05.100", 700, 'n');
  seq.OnTransferState(6);
  std::ifstream in(host.out / "UABCDB05.100", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(2048, 'o'));
}

TEST_F(RcvrFilesSeqTest, JobRefusedByItsPreChecksNeverDeletes) {
  host.job = true;
  host.preChecksOk = false;
  seq.Reset();
  seq.Job().download.recentHours = 100;
  seq.Job().remove.oldHours = 0;
  seq.StartLoad();
  for (int i = 0; i < 100 && !host.ended; ++i) {
    seq.OnTimerTick();
    host.Pump();
  }
  EXPECT_TRUE(host.ended);
  EXPECT_TRUE(host.failed);
  EXPECT_TRUE(host.transfers.empty());
  EXPECT_TRUE(host.deletesSent.empty());
}

TEST_F(RcvrFilesSeqTest, JobWhoseTransferFailsEndsFailedWithoutDeleting) {
  host.job = true;
  seq.Reset();
  seq.Job().download.recentHours = 100;
  seq.Job().remove.oldHours = 0;
  seq.StartLoad();
  ASSERT_TRUE(host.RunTo(10));
  seq.OnTransferState(6);  // "ZFIN before ZFILE" ends as a transfer error
  for (int i = 0; i < 50 && !host.ended; ++i) seq.OnTimerTick();
  EXPECT_TRUE(host.ended);
  EXPECT_TRUE(host.failed);
  EXPECT_TRUE(host.deletesSent.empty());
}

TEST_F(RcvrFilesSeqTest, RefusedReceiverNameIsNeverALocalPath) {
  host.files[0].name = "../../etc/x";
  Load();
  EXPECT_TRUE(seq.Table().nameRefused[0]);
  EXPECT_TRUE(seq.LocalPath(0).empty());
  seq.Toggle(0);
  seq.BeginDownload(false);
  seq.OnTimerTick();
  EXPECT_TRUE(host.transfers.empty());
}

}  // namespace
