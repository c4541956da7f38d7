// ufilegen: writes a synthetic U-file.
//
//   ufilegen [options] <output U-file>
//     --site XXXX --session C --week W --start SOW --interval S --duration S
//     --station X,Y,Z | --geodetic LAT,LON,H     --model standard|simplified
//     --version 7|9|79   --clock-bias M   --mask DEG   --channels N
//     --eph FILE (one ephemeris a line: prn toe toc af0 af1 af2 sqrtA e i0 Omega0 omega M0
//                 deltaN idot OmegaDot cuc cus crc crs cic cis; angles in semicircles)
//     --corrupt-record N   --truncate BYTES   --week-gap W --session-gap S --interleave BLOCKS
//     --late-header EPOCHS BLOCKS (a second block header after that many epochs)
//     --positions-every N --events-every N --marks-every N (epochs)
//     --no-positions --no-events --no-marks --no-almanacs --no-site --no-header
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "ufilegen/Ufilegen.h"

static bool Triple(const char* s, double v[3]) {
  return std::sscanf(s, "%lf,%lf,%lf", &v[0], &v[1], &v[2]) == 3;
}

static bool ReadEphemerides(const char* path, std::vector<ufg::Ephemeris>& out) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ss(line);
    ufg::Ephemeris e;
    if (!(ss >> e.prn >> e.toe >> e.toc >> e.af0 >> e.af1 >> e.af2 >> e.sqrtA >> e.e >> e.i0 >>
          e.omega0 >> e.omega >> e.m0 >> e.deltaN >> e.idot >> e.omegaDot >> e.cuc >> e.cus >>
          e.crc >> e.crs >> e.cic >> e.cis))
      return false;
    out.push_back(e);
  }
  return !out.empty();
}

int main(int argc, char** argv) {
  ufg::Options o;
  const char* outPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "ufilegen: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--site") o.site = next();
    else if (a == "--session") o.session = next()[0];
    else if (a == "--week") o.week = std::atoi(next());
    else if (a == "--late-header") { o.lateHeaderAfter = std::atoi(next()); o.lateHeaderBlocks = std::atoi(next()); }
    else if (a == "--start") o.startTime = std::atof(next());
    else if (a == "--interval") o.interval = std::atof(next());
    else if (a == "--duration") o.duration = std::atof(next());
    else if (a == "--station") { if (!Triple(next(), o.station)) return 2; }
    else if (a == "--geodetic") {
      double g[3];
      if (!Triple(next(), g)) return 2;
      ufg::GeodeticToEcef(g[0], g[1], g[2], o.station);
    } else if (a == "--model") o.model = std::strcmp(next(), "standard") == 0 ? ufg::SatModel::Standard : ufg::SatModel::Simplified;
    else if (a == "--version") o.epochVersion = std::atoi(next());
    else if (a == "--clock-bias") o.clockBias = std::atof(next());
    else if (a == "--mask") o.elevationMask = std::atof(next());
    else if (a == "--channels") o.maxChannels = std::atoi(next());
    else if (a == "--eph") { if (!ReadEphemerides(next(), o.ephemerides)) { std::fprintf(stderr, "ufilegen: bad ephemeris file\n"); return 2; } }
    else if (a == "--corrupt-record") o.corruptRecord = std::atoi(next());
    else if (a == "--truncate") o.truncateTo = std::atol(next());
    else if (a == "--week-gap") o.weekGap = std::atoi(next());
    else if (a == "--session-gap")
      o.sessionGap = std::atof(next());
    else if (a == "--interleave") o.interleaveBlocks = std::atoi(next());
    else if (a == "--positions-every") o.positionEvery = std::atoi(next());
    else if (a == "--events-every") o.eventEvery = std::atoi(next());
    else if (a == "--marks-every") o.markEvery = std::atoi(next());
    else if (a == "--no-positions") o.positionEvery = 0;
    else if (a == "--no-events") o.eventEvery = 0;
    else if (a == "--no-marks") o.markEvery = 0;
    else if (a == "--no-almanacs") o.almanacs = false;
    else if (a == "--no-site") o.siteRecord = false;
    else if (a == "--no-header") o.headerRecord = false;
    else if (!a.empty() && a[0] == '-') { std::fprintf(stderr, "ufilegen: unknown option %s\n", a.c_str()); return 2; }
    else outPath = argv[i];
  }
  if (!outPath) {
    std::fprintf(stderr, "usage: ufilegen [options] <output U-file>\n");
    return 2;
  }
  std::vector<std::uint8_t> bytes;
  ufg::Truth truth;
  if (!ufg::Generate(o, bytes, &truth)) {
    std::fprintf(stderr, "ufilegen: bad options\n");
    return 2;
  }
  if (!ufg::WriteFile(outPath, bytes)) {
    std::fprintf(stderr, "ufilegen: cannot write %s\n", outPath);
    return 1;
  }
  std::printf("%s: %zu bytes, %ld sectors, %zu epochs, %zu records\n", outPath, bytes.size(),
              truth.sectors, truth.epochs.size(), truth.recordOffsets.size());
  return 0;
}
