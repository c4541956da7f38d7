// Unpacks a generated 64 MB U-file into its raw files, the way a command-line job does
// (reader, writers, angles and fixes), and reports the input rate. The peak resident
// size is reported too: it must not grow with the file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sys/resource.h>

#include "ufilegen/Ufilegen.h"
#include "unpacker/Convdrv.h"
#include "unpacker/Klburead.h"

namespace fs = std::filesystem;

namespace {

struct NullHost : unpk::IUnpackHost {
  int alerts = 0;
  void ShowAlert(int, int, int, const std::string&) override { ++alerts; }
  void MessageBox(const std::string&, const std::string&, unpk::BoxIcon) override {}
};

// version: 7 or 9 (one epoch record version) or 79 (both, alternating).
const fs::path& InputFile(std::size_t targetBytes, int version = 79) {
  static std::map<int, fs::path> paths;
  fs::path& path = paths[version];
  if (!path.empty()) return path;
  const fs::path dir = fs::temp_directory_path() / ("bench_unpacker" + std::to_string(version));
  fs::create_directories(dir / "out");
  path = dir / "UBNCHA26.349";
  // One generated hour, its sectors repeated up to the target size: the records stay
  // whole, only the clock starts over in each copy.
  ufg::Options o;
  o.duration = 3600;
  o.epochVersion = version;
  std::vector<std::uint8_t> one;
  ufg::Generate(o, one);
  std::vector<std::uint8_t> all;
  all.reserve(targetBytes + one.size());
  while (all.size() < targetBytes) all.insert(all.end(), one.begin(), one.end());
  ufg::WriteFile(path.string(), all);
  return path;
}

long PeakRssKb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// BENCH_MB sets the file size (64 unless given; a smaller file suits a profiler).
std::size_t TargetBytes() {
  const char* mb = std::getenv("BENCH_MB");
  return static_cast<std::size_t>(mb ? std::atol(mb) : 64) << 20;
}

void BM_Unpack64MB(benchmark::State& state) {
  const fs::path& in = InputFile(TargetBytes(), static_cast<int>(state.range(0)));
  const auto size = fs::file_size(in);
  const long rssBefore = PeakRssKb();
  NullHost host;
  for (auto _ : state) {
    unpk::C_RIOFiles files;
    files.readerWeekNow = 2450;
    files.inputDir = in.parent_path().string();
    files.inputName = in.filename().string();
    files.outputDir = (in.parent_path() / "out").string();
    files.MakeOutputNames(false, nullptr, &host);
    unpk::C_ConversionDriver drv(files, host);
    drv.commandLine = true;
    drv.workers = static_cast<int>(state.range(1));
    if (!drv.StartConversion() || !drv.RunToEnd()) state.SkipWithError("conversion failed");
    drv.CloseFiles();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
  state.counters["rss_growth_kb"] = static_cast<double>(PeakRssKb() - rssBefore);
  state.counters["peak_rss_mb"] = static_cast<double>(PeakRssKb()) / 1024.0;
  state.counters["alerts"] = host.alerts;
}
// Arguments: the epoch record version(s) of the file (79: both, alternating), and the
// worker threads of the conversion (-1: as many as the machine offers; 0: no threads).
BENCHMARK(BM_Unpack64MB)
    ->ArgsProduct({{9, 7, 79}, {-1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The reader and decoders alone (no writers, no satellite geometry).
void BM_Read64MB(benchmark::State& state) {
  const fs::path& in = InputFile(TargetBytes());
  const auto size = fs::file_size(in);
  long records = 0;
  for (auto _ : state) {
    std::FILE* f = std::fopen(in.c_str(), "rb");
    unpk::C_RkFileReader reader(f, 2450);
    bool dis = false;
    reader.PreScan(dis);
    static unpk::RkRecord rec;
    int kind;
    for (;;) {
      if (reader.ReadNextRecord(kind, rec)) { ++records; continue; }
      if (reader.TakeError() == unpk::kErrEof) break;
    }
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
  state.counters["records"] = static_cast<double>(records) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Read64MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
