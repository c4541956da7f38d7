// The launcher with the real Skeldorn and Brenquad of the build: the RINEX files it reports
// good are read by RTKLIB, which recovers the generator's station.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/Patience.h"
#include "support/Spawn.h"
#include "transfer/Cnvrtlch.h"

namespace fs = std::filesystem;

namespace {

int Spawn(std::vector<std::string> args, const std::string& out = {}) {
  return testsupport::SpawnAndWait(std::move(args), out, true, true);
}

struct Lines {
  std::vector<std::string> all;
  bool Has(const std::string& s) const {
    for (const auto& l : all)
      if (l.find(s) != std::string::npos) return true;
    return false;
  }
};

bool Convert(const fs::path& dir, const std::string& uName, int week, double sow, Lines& log,
             C_PostCmdMgr* mgr) {
  const std::string bin = SUITE_BIN_DIR;
  ConvLauncherOptions o;
  o.toRinex = true;
  o.unpackerPath = bin + "/Skeldorn";
  o.converterPath = bin + "/Brenquad";
  o.outputPath = dir.string();
  ConversionJobRec j{uName, week, sow, week, sow + 1800};
  ConvLauncherHooks h;
  h.log = [&](const std::string& t, bool) { log.all.push_back(t); };
  h.postMgr = mgr;
  C_ConvLauncher l;
  l.Start({j}, o, h);
  for (int i = 0; i < testsupport::WideTries(6000) && !l.Tick(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return l.completed;
}

}  // namespace

TEST(RealPrograms, UFileGeneratorThroughTheLauncherAndRtklib) {
  const std::string bin = SUITE_BIN_DIR;
  for (const char* p : {"ufilegen", "Skeldorn", "Brenquad"})
    ASSERT_TRUE(fs::exists(bin + "/" + p)) << p << " is not built";
  if (Spawn({"rnx2rtkp", "-?"}) < 0) GTEST_SKIP() << "rnx2rtkp is not installed";
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char t[] = "/tmp/launchrealXXXXXX";
  const fs::path dir = ::mkdtemp(t);
  ASSERT_EQ(Spawn({bin + "/ufilegen", "--model", "standard", "--duration", "1800", "--interval", "30",
                   "--site", "KLB1", "--session", "A", (dir / "UKLB1A26.349").string()}),
            0);
  Lines log;
  C_PostCmdMgr mgr;
  ASSERT_TRUE(Convert(dir, "UKLB1A26.349", 2450, 0, log, &mgr));
  ASSERT_TRUE(log.Has("RINEX Conversion: OK.\n")) << [&] {
    std::string s;
    for (auto& l : log.all) s += l;
    return s;
  }();
  const fs::path obs = dir / mgr.Context().rinexObsName;
  const fs::path nav = dir / mgr.Context().rinexNavName;
  ASSERT_TRUE(fs::exists(obs) && fs::exists(nav));
  std::ofstream(dir / "spp.conf") << "pos1-posmode       =single\npos1-navsys        =1\n"
                                     "pos1-elmask        =5\npos1-ionoopt       =off\n"
                                     "pos1-tropopt       =off\npos1-sateph        =brdc\n"
                                     "out-solformat      =xyz\n";
  ASSERT_EQ(Spawn({"rnx2rtkp", "-k", (dir / "spp.conf").string(), "-o", (dir / "out.pos").string(),
                   obs.string(), nav.string()}),
            0);
  // The generator's default station.
  const double st[3] = {4331297.348, 567555.639, 4633133.728};
  std::ifstream in(dir / "out.pos");
  std::string line;
  int fixes = 0;
  double worst = 0;
  double first[3] = {};
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '%') continue;
    std::istringstream s(line);
    std::string w, tow;
    double x, y, z;
    if (!(s >> w >> tow >> x >> y >> z)) continue;
    if (fixes++ == 0) first[0] = x, first[1] = y, first[2] = z;
    worst = std::max(worst, std::sqrt((x - st[0]) * (x - st[0]) + (y - st[1]) * (y - st[1]) + (z - st[2]) * (z - st[2])));
  }
  EXPECT_GT(fixes, 50);
  EXPECT_LT(worst, 1.0) << "first fix " << first[0] << " " << first[1] << " " << first[2];
  std::error_code ec;
  fs::remove_all(dir, ec);
}

TEST(RealPrograms, BundledSampleThroughTheLauncher) {
  const std::string bin = SUITE_BIN_DIR;
  ASSERT_TRUE(fs::exists(bin + "/Skeldorn") && fs::exists(bin + "/Brenquad"));
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char t[] = "/tmp/launchsampleXXXXXX";
  const fs::path dir = ::mkdtemp(t);
  fs::copy_file(fs::path(SUITE_FIXTURES) / "sample" / "UKLB1A26.349", dir / "UKLB1A26.349");
  Lines log;
  C_PostCmdMgr mgr;
  ASSERT_TRUE(Convert(dir, "UKLB1A26.349", 2450, 0, log, &mgr));
  EXPECT_TRUE(log.Has("U-File: No Translation Errors"));
  EXPECT_TRUE(log.Has("RINEX Conversion: OK.\n"));
  EXPECT_GT(fs::file_size(dir / mgr.Context().rinexObsName), 1000u);
  // The sample's D-file holds met lines or not; either way the launcher says which.
  if (DFileHasMetData(dir / "DKLB1A26.349")) {
    EXPECT_TRUE(log.Has("RINEX MET Conversion: OK.\n"));
    EXPECT_GT(fs::file_size(dir / mgr.Context().rinexMetName), 0u);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// A U-file with one damaged record (the unpacker's warning) and one whose epochs were
// recorded twice (the converter's): both give RINEX files, and the log says why they warned.
TEST(RealPrograms, WarningsOfTheUnpackerAndTheConverterStillGiveRinex) {
  const std::string bin = SUITE_BIN_DIR;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char t[] = "/tmp/launchwarnXXXXXX";
  const fs::path dir = ::mkdtemp(t);
  const std::vector<std::string> gen = {bin + "/ufilegen", "--duration", "600", "--interval", "30", "--session", "A"};
  auto generate = [&](std::vector<std::string> extra, const fs::path& out) {
    std::vector<std::string> args = gen;
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(out.string());
    return Spawn(args);
  };
  ASSERT_EQ(generate({"--site", "DMGD", "--corrupt-record", "40"}, dir / "UDMGDA26.349"), 0);
  ASSERT_EQ(generate({"--site", "TWCE"}, dir / "once"), 0);
  {
    std::ifstream in(dir / "once", std::ios::binary);
    const std::string once((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(dir / "UTWCEA26.349", std::ios::binary) << once << once;
  }
  struct Case {
    const char* uFile;
    const char* warning;  // what the log's warning line says
  } cases[] = {{"UDMGDA26.349", "damaged record"}, {"UTWCEA26.349", "Brenquad:"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uFile);
    Lines log;
    C_PostCmdMgr mgr;
    ASSERT_TRUE(Convert(dir, c.uFile, 2450, 302400, log, &mgr));
    std::string all;
    for (auto& l : log.all) all += l;
    EXPECT_TRUE(log.Has("RINEX Conversion: OK.\n")) << all;
    EXPECT_FALSE(log.Has("ERRORS")) << all;
    bool warned = false;
    for (const auto& l : log.all) warned |= l.find("WARNING: ") != std::string::npos && l.find(c.warning) != std::string::npos;
    EXPECT_TRUE(warned) << all;
    for (const std::string& n : {mgr.Context().rinexObsName, mgr.Context().rinexNavName}) {
      ASSERT_TRUE(fs::exists(dir / n)) << n;
      EXPECT_GT(fs::file_size(dir / n), 0u) << n;
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}
