// bench_batch [files] [bytes]: files U-files of about bytes each (default 200 of 1 MB) in a
// tree under /tmp, processed by one Drelk cycle; then the same Skeldorn + Brenquad runs
// from a plain loop. Prints files per minute for both and the cycle's overhead.
// Needs Skeldorn and Brenquad beside this program; set QT_QPA_PLATFORM=offscreen.
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "batch/Batchset.h"
#include "batch/Drelkpost.h"
#include "batch/Filing.h"
#include "platform/Files.h"
#include "ufilegen/Ufilegen.h"

extern char** environ;
namespace fs = std::filesystem;
using namespace drelk;

namespace {

struct NullHost : ICycleHost {
  int alerts = 0;
  void SetTaskAlert(int, int, int, bool, const std::string& t) override {
    ++alerts;
    std::fprintf(stderr, "alert: %s\n", t.c_str());
  }
  void Log(const std::string&) override {}
  void SetStatusPanel(int, const std::string&) override {}
  std::string StatusPanel(int) const override { return {}; }
  void StopProcessing() override {}
  void SetIdlePriority(bool) override {}
};

int Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 200;
  const long bytes = argc > 2 ? std::atol(argv[2]) : 1000000;
  const std::string bin = plat::ProgramDir().string();
  const fs::path root = fs::temp_directory_path() / "bench_batch";
  fs::remove_all(root);
  // One generated file, sized by its duration, copied under many names.
  ufg::Options o;
  o.interval = 1;
  o.duration = 120;
  std::vector<std::uint8_t> u;
  ufg::Generate(o, u);
  o.duration = std::max(60.0, 120.0 * static_cast<double>(bytes) / static_cast<double>(u.size()));
  ufg::Generate(o, u);
  char name[32];
  for (int i = 0; i < files; ++i) {
    std::snprintf(name, sizeof name, "U%04dA26.%03d", i % 10000, 1 + i % 365);
    const fs::path p = root / "in" / ("d" + std::to_string(i % 10)) / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(u.data()), static_cast<std::streamsize>(u.size()));
    // An inbox filled before Drelk starts: its files have stood still for a minute.
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::minutes(1));
  }
  std::printf("%d U-files of %zu bytes in %s\n", files, u.size(), (root / "in").c_str());

  ResetBatchSettings();
  SetScratchDir((root / "scratch").string());
  SetSearchDelay(1);
  BatchSettingsRec& s = BatchSettings();
  s.numDir = 1;
  s.dirs[0] = {(root / "in").string(), (root / "rnx/$SSSS$").string(), (root / "bes/$SSSS$").string(),
               (root / "done/$SSSS$").string()};
  NullHost host;
  C_PostCnvtMgr mgr;
  ConfigurePostCnvtMgr(mgr, true, false, {}, {}, {}, bin);
  C_CyclePostCmds post(mgr);
  C_DrelkConversion conv(bin, &mgr, [](const std::string&, bool) {});
  C_DrelkRunner runner(mgr, {});
  C_UFileCycle cycle(host, conv, runner, post, CycleConfig{bin, ""});
  auto t0 = std::chrono::steady_clock::now();
  if (!RunCyclesHeadless(cycle, conv, runner, 1, 24L * 3600 * 1000)) std::fprintf(stderr, "cycle did not end\n");
  const double tCycle = Seconds(t0);
  std::size_t filed = 0;
  for (auto& e : fs::recursive_directory_iterator(root / "done"))
    if (e.is_regular_file()) ++filed;

  // The same children from a plain loop, on the filed copies.
  const fs::path loop = root / "loop";
  fs::create_directories(loop);
  t0 = std::chrono::steady_clock::now();
  int n = 0;
  for (auto& e : fs::recursive_directory_iterator(root / "done")) {
    if (!e.is_regular_file()) continue;
    const std::string nm = e.path().filename().string();
    Run({bin + "/Skeldorn", "-CM", e.path().string(), "-N", nm.substr(1), "-P", loop.string()});
    const std::string site = nm.substr(1, 4), rx = site + nm.substr(9, 3) + nm[5] + "." + nm.substr(6, 2);
    const fs::path job = loop / "job.RxH";
    std::ofstream(job) << "SITE_NAME                    \"" << site << "\"\nBRENQUAD_PRESNT              Yes\n"
                       << "BRENQUAD_MODE                0\nBRENQUAD_BFNAME              \"" << (loop / ("B" + nm.substr(1))).string()
                       << "\"\nBRENQUAD_EFNAME              \"" << (loop / ("E" + nm.substr(1))).string()
                       << "\"\nBRENQUAD_OBSFNAME            \"" << (loop / (rx + "O")).string()
                       << "\"\nBRENQUAD_NAVFNAME            \"" << (loop / (rx + "N")).string()
                       << "\"\n--------------------------------------------------\n";
    Run({bin + "/Brenquad", "-XP", job.string()});
    ++n;
  }
  const double tLoop = Seconds(t0);
  std::printf("Drelk cycle: %zu of %d filed in %.1f s = %.1f files/min\n", filed, files, tCycle, filed * 60.0 / tCycle);
  std::printf("plain loop:  %d converted in %.1f s = %.1f files/min\n", n, tLoop, n * 60.0 / tLoop);
  std::printf("cycle overhead: %.1f%%, ratio %.2f (alerts: %d)\n", 100.0 * (tCycle - tLoop) / tLoop, tCycle / tLoop,
              host.alerts);
  fs::remove_all(root);
  return filed == static_cast<std::size_t>(files) ? 0 : 1;
}
