#pragma once
// The cycle with the real Skeldorn and Brenquad of the build and the real post-convert
// runner, for tests that start the programs.
#include <functional>
#include <memory>
#include <string>

#include "batch/CycleFakes.h"
#include "batch/Drelkpost.h"
#include "platform/Clock.h"

namespace batchtest {

// The real programs under the cycle, with the test clock for the settle period and the
// search delay (the children run in real time).
struct RealRig {
  fs::path d;
  FakeHost host;
  C_PostCnvtMgr mgr;
  std::unique_ptr<C_CyclePostCmds> post;
  std::unique_ptr<C_DrelkConversion> conv;
  std::unique_ptr<C_DrelkRunner> runner;
  std::unique_ptr<C_UFileCycle> cycle;
  explicit RealRig(const fs::path& root) : d(root) {
    plat::testclock::Enable();
    ResetBatchSettings();
    SetScratchDir((d / "scratch").string());
    SetSearchDelay(1);
    SetAutoRinex(1, 0, 900);
    ConfigurePostCnvtMgr(
        mgr, true, false, [this](const std::string& t) { host.SetTaskAlert(9, 2, 15000, true, t); },
        [this](bool, const std::string& t) { host.Log(t); }, {}, std::string(SUITE_BIN_DIR));
    post = std::make_unique<C_CyclePostCmds>(mgr);
    conv = std::make_unique<C_DrelkConversion>(std::string(SUITE_BIN_DIR), &mgr, [this](const std::string& t, bool) { host.Log(t); });
    runner = std::make_unique<C_DrelkRunner>(mgr, [this](const std::string& t) { host.SetTaskAlert(9, 3, 30000, true, t); });
    cycle = std::make_unique<C_UFileCycle>(host, *conv, *runner, *post, CycleConfig{std::string(SUITE_BIN_DIR), (d / "DRELK.RXH").string()});
    host.cycle = cycle.get();
  }
  ~RealRig() {
    cycle.reset();
    plat::testclock::Disable();
  }
  void Entry(const std::string& in, const std::string& rnx, const std::string& bes, const std::string& proc) {
    BatchSettingsRec& s = BatchSettings();
    s.dirs[static_cast<std::size_t>(s.numDir++)] = {in, rnx, bes, proc};
  }
  bool Cycles(int n, const std::function<void()>& eachTick = {}) {
    return RunCyclesHeadless(*cycle, *conv, *runner, n, 120000, eachTick);
  }
  std::string Log() const {
    std::string all;
    for (const auto& l : host.logs) all += l;
    return all;
  }
  int Count(const std::string& part) const {
    const std::string all = Log();
    int n = 0;
    for (std::size_t p = all.find(part); p != std::string::npos; p = all.find(part, p + 1)) ++n;
    return n;
  }
};

}  // namespace batchtest
