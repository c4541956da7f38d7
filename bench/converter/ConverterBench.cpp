// bench_converter [directory]: writes BBNCHA26.349 (86,400 epochs of 12 satellites) and its
// E-file, converts them to RINEX 2 observation and navigation files as an unattended job
// does, times `convbin -r rinex -v 2.11` on the observation file, and then times the whole
// Brenquad job from its command line (start to exit, three runs) on the same files.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "converter/Cnvjob.h"
#include "converter/Cnvsetng.h"
#include "converter/RawFixtures.h"

namespace fs = std::filesystem;
extern char** environ;

namespace {

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

long MaxRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

bool MakeBFile(const std::string& path, int epochs) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  fixture::Bytes head;
  fixture::PutHeader(head, "Rk-40", 2450, 3, 3);
  std::fwrite(head.data().data(), 1, head.data().size(), f);
  for (int k = 0; k < epochs; ++k) {
    fixture::Epoch e;
    e.tow = 259200.0 + k;
    e.pos[0] = 4331297.3;
    e.pos[1] = 567555.6;
    e.pos[2] = 4633133.7;
    e.clock = 299.792458;
    for (int s = 0; s < 12; ++s) {
      fixture::Channel c;
      c.prn = static_cast<std::uint8_t>(1 + (s * 2 + k / 3600) % 32);
      const double r = 0.068 + 0.0005 * s + 2e-6 * std::sin(k * 1e-3 + s);
      for (int b = 0; b < 3; ++b) {
        c.block[b].rawRange = r;
        c.block[b].phase = r * 1575420000.0 * (b == 2 ? 0.779 : 1.0);
        c.block[b].quality = 25;
        c.block[b].snr = 45;
        c.block[b].doppler = 12000 + s;
        c.block[b].rangeCorrection = 0.25f;
      }
      e.channels.push_back(c);
    }
    fixture::Bytes eb;
    fixture::PutEpoch(eb, e);
    std::fwrite(eb.data().data(), 1, eb.data().size(), f);
  }
  return std::fclose(f) == 0;
}

bool MakeEFile(const std::string& path) {
  fixture::Bytes b;
  for (int hour = 0; hour < 24; hour += 2)
    for (int prn = 1; prn <= 32; ++prn) {
      fixture::GpsEph g;
      g.prn = prn;
      g.week = 2450;
      g.tx = 259200 + hour * 3600;
      g.toc = g.toe = g.tx + 7200;
      fixture::PutGpsEph(b, g);
    }
  return fixture::WriteFile(path, b.data());
}

int Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", 1, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", 1, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "brenquad-bench";
  fs::create_directories(dir);
  const int epochs = 86400;
  const std::string bName = (dir / "BBNCHA26.349").string();
  const std::string eName = (dir / "EBNCHA26.349").string();
  std::printf("generating %d epochs of 12 satellites ...\n", epochs);
  if (!MakeBFile(bName, epochs) || !MakeEFile(eName)) {
    std::fprintf(stderr, "cannot write the input files in %s\n", dir.string().c_str());
    return 1;
  }
  std::printf("B-file: %.1f MB\n", fs::file_size(bName) / 1e6);
  const long rssBefore = MaxRssKb();

  ResetConverterSettings();
  SetWriteEpInt(1);
  SetWriteSats(1);
  SetAllowDoplr(1);
  ConverterJob job;
  job.reportError = [](const std::string& t, const std::string& c) {
    std::fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());
  };
  const std::string obs = (dir / "BNCH3491.26O").string();
  const std::string nav = (dir / "BNCH3491.26N").string();
  const auto t0 = std::chrono::steady_clock::now();
  job.names[kNameB] = bName;
  job.names[kNameE] = eName;
  job.names[kNameObs] = obs;
  job.names[kNameNav] = nav;
  if (!job.PrepareObsNavJob()) return 1;
  const auto t1 = std::chrono::steady_clock::now();
  std::atomic<bool> stop{false};
  ConverterJob::MetProblem met;
  job.RunConversion(stop, nullptr, met);
  if (!job.FinishOutputs()) return 1;
  job.CloseJobFiles();
  const auto t2 = std::chrono::steady_clock::now();
  const double total = Seconds(t0, t2);
  std::printf("scan and index: %.2f s; writing: %.2f s; total %.2f s\n", Seconds(t0, t1),
              Seconds(t1, t2), total);
  std::printf("Brenquad: %.0f epochs per second (%d epochs, %.1f MB of RINEX)\n", epochs / total,
              epochs, fs::file_size(obs) / 1e6);
  std::printf("peak memory growth during the conversion: %ld kB\n", MaxRssKb() - rssBefore);

  const auto c0 = std::chrono::steady_clock::now();
  const int rc = Spawn({"convbin", "-r", "rinex", "-v", "2.11", "-o",
                        (dir / "convbin.26O").string(), obs});
  const auto c1 = std::chrono::steady_clock::now();
  const double convbin = Seconds(c0, c1);
  if (rc != 0) {
    std::printf("convbin: not run (status %d)\n", rc);
  } else {
    std::printf("convbin -r rinex -v 2.11: %.2f s (%.0f epochs per second)\n", convbin, epochs / convbin);
  }

  // The whole job as a launcher runs it: the program beside this one, from its start to its exit.
  const fs::path brenquad = fs::read_symlink("/proc/self/exe").parent_path() / "Brenquad";
  if (!fs::exists(brenquad)) {
    std::printf("Brenquad job: not run (%s missing)\n", brenquad.string().c_str());
    return 0;
  }
  if (!std::getenv("DISPLAY")) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string jobObs = (dir / "JOB_3491.26O").string(), jobNav = (dir / "JOB_3491.26N").string();
  std::vector<double> jobs;
  for (int run = 0; run < 3; ++run) {
    const auto j0 = std::chrono::steady_clock::now();
    const int jrc = Spawn({brenquad.string(), "-I", bName, eName, "-O", jobObs, "-N", jobNav});
    const auto j1 = std::chrono::steady_clock::now();
    if (jrc != 0) {
      std::printf("Brenquad job: status %d\n", jrc);
      return 1;
    }
    jobs.push_back(Seconds(j0, j1));
  }
  std::sort(jobs.begin(), jobs.end());
  std::printf("Brenquad job (Brenquad -I %s %s -O %s -N %s): %.2f s, %.2f s, %.2f s; fixed part %.2f s\n",
              bName.c_str(), eName.c_str(), jobObs.c_str(), jobNav.c_str(), jobs[0], jobs[1], jobs[2],
              jobs[1] - total);
  if (rc == 0)
    std::printf("against convbin: conversion %.1fx, whole job %.1fx (median; %.1fx to %.1fx)\n", convbin / total,
                convbin / jobs[1], convbin / jobs[2], convbin / jobs[0]);
  return 0;
}
