#pragma once
// Stand-ins for the conversion window, the post-convert runner, the command manager and
// the main window, so that the cycle runs headless on a real directory tree.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "batch/BatchTestSupport.h"
#include "batch/Cycle.h"
#include "batch/Filing.h"
#include "platform/Clock.h"

namespace batchtest {

using namespace drelk;

struct AlertRec {
  int slot, level;
  std::string text;
};

class FakeHost : public ICycleHost {
 public:
  std::vector<AlertRec> alerts;
  std::vector<std::string> logs;
  std::map<int, std::string> panels;
  C_UFileCycle* cycle = nullptr;
  bool idle = false;
  int stops = 0;
  // Sees each line as it is logged (a line kept on disk at once, a check of the tree).
  std::function<void(const std::string&)> onLog;
  void SetTaskAlert(int slot, int level, int, bool, const std::string& text) override {
    alerts.push_back({slot, level, text});
  }
  void Log(const std::string& text) override {
    if (std::getenv("DRELK_TEST_LOG")) std::fprintf(stderr, "%s", text.c_str());
    logs.push_back(text);
    if (onLog) onLog(text);
  }
  void SetStatusPanel(int panel, const std::string& text) override { panels[panel] = text; }
  std::string StatusPanel(int panel) const override {
    auto it = panels.find(panel);
    return it == panels.end() ? std::string() : it->second;
  }
  void StopProcessing() override {
    ++stops;
    if (cycle) cycle->Stop();
  }
  void SetIdlePriority(bool on) override { idle = on; }
  int LogsWith(const std::string& part) const {
    int n = 0;
    for (const std::string& l : logs) n += l.find(part) != std::string::npos;
    return n;
  }
  bool HasAlert(int slot, const std::string& part) const {
    for (const AlertRec& a : alerts)
      if (a.slot == slot && a.text.find(part) != std::string::npos) return true;
    return false;
  }
};

// Converts at once when shown: B, E and S files into the raw directory and an O and N
// file into the RINEX directory, each holding a tag and the U-file's bytes, so that a
// test can tell whose output a file is. The site goes into the command manager's context.
class FakeConversion : public IConversion {
 public:
  enum class Mode { Succeed, Fail, Cancel };
  Mode mode = Mode::Succeed;
  std::function<Mode(const std::string& uFile)> decide;
  std::vector<std::string> converted;
  std::string* siteOut = nullptr;
  // Runs while the conversion runs (a writer that goes on writing, say).
  std::function<void(const std::string& uFile)> during;
  // Extra files a failing conversion leaves in the raw directory.
  bool leaveJunkOnFail = true;
  // Also the almanac of the U-file's day ("ALM<yy>.<ddd>"), which every U-file of that day
  // makes under the same name.
  bool almanac = false;
  // Whose fault a failure is, and the warnings of the file (also of one that succeeds).
  std::function<ConvFault(const std::string& uFile)> faultOf;
  std::vector<std::string> warnings;

  void Start(const ConversionJob& j) override {
    job = j;
    busy = true;
    success = cancelled = error = false;
  }
  void Show() override {
    visible = true;
    const std::string name = j_name();
    if (siteOut) *siteOut = name.substr(1, 4);
    const Mode m = decide ? decide(job.uFilePath) : mode;
    const std::string body = ReadBytes(job.uFilePath);
    if (during) during(job.uFilePath);
    if (m == Mode::Succeed) {
      for (char c : {'B', 'E', 'S'}) WriteBytes(fs::path(job.rawDir) / (c + name.substr(1)), std::string(1, c) + body);
      if (almanac) WriteBytes(fs::path(job.rawDir) / ("ALM" + name.substr(6, 2) + "." + name.substr(9, 3)), "A" + body);
      if (job.convertRinex) {
        const std::string rx = name.substr(1, 4) + name.substr(9, 3) + name.substr(5, 1) + "." + name.substr(6, 2);
        WriteBytes(fs::path(job.rinexDir) / (rx + "O"), "O" + body);
        WriteBytes(fs::path(job.rinexDir) / (rx + "N"), "N" + body);
      }
      success = true;
    } else if (m == Mode::Fail) {
      if (leaveJunkOnFail) WriteBytes(fs::path(job.rawDir) / ("B" + name.substr(1)), "half");
      error = true;
      reason = "Skeldorn reported \"U-File: Translation ERROR\"; exit status 1: not a U-File";
      fault = faultOf ? faultOf(job.uFilePath) : ConvFault::UFile;
    } else {
      cancelled = true;
    }
    converted.push_back(job.uFilePath);
    busy = false;
    visible = false;
  }
  void Hide() override { visible = false; }
  bool IsVisible() const override { return visible; }
  bool Busy() const override { return busy; }
  bool Success() const override { return success; }
  bool Cancelled() const override { return cancelled; }
  bool Error() const override { return error; }
  std::string FailureReason() const override { return reason; }
  ConvFault Fault() const override { return fault; }
  std::vector<std::string> Warnings() const override { return warnings; }
  ConversionJob job;

 private:
  std::string j_name() const { return fs::path(job.uFilePath).filename().string(); }
  bool busy = false, success = false, cancelled = false, error = false, visible = false;
  std::string reason;
  ConvFault fault = ConvFault::None;
};

// Records the three directories of the context each time a run starts.
class FakeRunner : public IPostRunner {
 public:
  struct Run {
    std::string outPath, rawOutPath, rinexOutPath;
  };
  std::vector<Run> runs;
  std::function<Run()> snapshot;
  bool cancelOnShow = false;
  bool Running() const override { return running; }
  bool AbnormalEnd() const override { return abnormal; }
  bool Cancelled() const override { return cancelled; }
  void SetRunning(bool on) override { running = on && !finishedAtOnce; }
  void SetAbnormalEnd(bool on) override { abnormal = on; }
  void SetFileSets(int, int) override {}
  void Show() override {
    runs.push_back(snapshot ? snapshot() : Run{});
    cancelled = cancelOnShow;
    abnormal = cancelOnShow;
    finishedAtOnce = true;
  }

 private:
  bool running = false, abnormal = false, cancelled = false, finishedAtOnce = false;
};

// Translates $SSSS$ (the current site), $YYS$ ("26") and $$; every other $ is warning 2.
class FakePostCmds : public ICyclePostCmds {
 public:
  std::string site = "TEST";
  std::string outPath, rawOutPath, rinexOutPath;
  int total = 1;
  DirTranslation Translate(const std::string& text, const std::string&) override {
    DirTranslation r;
    for (std::size_t i = 0; i < text.size();) {
      if (text[i] != '$') {
        r.text += text[i++];
        continue;
      }
      auto tryWord = [&](const char* w, const std::string& v) {
        const std::string s = w;
        if (text.compare(i, s.size(), s) != 0) return false;
        r.text += v;
        i += s.size();
        return true;
      };
      if (tryWord("$SSSS$", site) || tryWord("$YYS$", "26") || tryWord("$$", "$")) continue;
      if (r.warnings++ == 0) {
        r.firstCode = 2;
        r.firstPosition = static_cast<int>(i);
      }
      ++i;
    }
    return r;
  }
  std::string WarningText(int) override { return "Badly formed or unrecognized command-line mnemonic."; }
  int CommandTotal() override { return total; }
  void SetOutPath(const std::string& d) override { outPath = d; }
  void SetRawOutPath(const std::string& d) override { rawOutPath = d; }
  void SetRinexOutPath(const std::string& d) override { rinexOutPath = d; }
  void FillSampleContext() override {}
  PostCmdFileContext Context() override {
    PostCmdFileContext c;
    c.outPath = outPath;
    c.rawOutPath = rawOutPath;
    c.rinexOutPath = rinexOutPath;
    c.siteName = site;
    return c;
  }
  void SetContext(const PostCmdFileContext& c) override {
    outPath = c.outPath;
    rawOutPath = c.rawOutPath;
    rinexOutPath = c.rinexOutPath;
    site = c.siteName;
  }
};

// Runs one whole cycle (start to idle) on the test clock, eachTick after every tick; false
// when it did not end within maxTicks.
inline bool RunCycleOnTestClock(C_UFileCycle& cycle, const std::function<void()>& eachTick = {}, int maxTicks = 100000) {
  const int before = cycle.CyclesCompleted();
  if (!cycle.SearchNoActionTimerEnabled() && !cycle.UfileProcessingTimerEnabled()) cycle.Start();
  for (int i = 0; i < maxTicks; ++i) {
    if (cycle.CyclesCompleted() > before) return true;
    if (cycle.UfileProcessingTimerEnabled()) {
      plat::testclock::Advance(100);
      cycle.OnUfileProcessingTimerTick();
      if (eachTick) eachTick();
    } else if (cycle.SearchNoActionTimerEnabled()) {
      plat::testclock::Advance(1000);
      cycle.OnSearchNoActionTimerTick();
      if (eachTick) eachTick();
    } else {
      return false;  // stopped
    }
  }
  return false;
}

// One test's world: a program directory with the two programs, a scratch directory and
// the fakes, wired to a cycle.
struct CycleRig {
  fs::path root;
  FakeHost host;
  FakeConversion conv;
  FakeRunner runner;
  FakePostCmds post;
  std::unique_ptr<C_UFileCycle> cycle;

  explicit CycleRig(const fs::path& r) : root(r) {
    fs::create_directories(root / "bin");
    WriteBytes(root / "bin" / "Skeldorn", "");
    WriteBytes(root / "bin" / "Brenquad", "");
    ResetBatchSettings();
    SetScratchDir((root / "scratch").string());
    SetSearchDelay(1);
    conv.siteOut = &post.site;
    runner.snapshot = [this] { return FakeRunner::Run{post.outPath, post.rawOutPath, post.rinexOutPath}; };
    cycle = std::make_unique<C_UFileCycle>(host, conv, runner, post,
                                           CycleConfig{(root / "bin").string(), (root / "DRELK.RXH").string()});
    host.cycle = cycle.get();
  }
  void AddEntry(const std::string& in, const std::string& rnx, const std::string& bes, const std::string& proc) {
    BatchSettingsRec& s = BatchSettings();
    s.dirs[static_cast<std::size_t>(s.numDir++)] = {in, rnx, bes, proc};
  }
  // Called after each processing tick with the test clock's time (a writer, say).
  std::function<void()> eachTick;
  // Runs one whole cycle (start to idle); false when it did not end within maxTicks.
  bool RunOneCycle(int maxTicks = 100000) { return RunCycleOnTestClock(*cycle, eachTick, maxTicks); }
};

}  // namespace batchtest
