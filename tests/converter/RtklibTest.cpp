// A real client reads what Brenquad writes: RTKLIB's single-point solution from our
// observation and navigation files recovers the station of the generator.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/Gnsstime.h"
#include "converter/RawFixtures.h"
#include "converter/Rawread.h"
#include "converter/RinexCheck.h"
#include "support/Spawn.h"

#ifdef HAVE_UFILEGEN_CORE
#include "ufilegen/Ufilegen.h"
#endif

namespace fs = std::filesystem;

namespace {

int Spawn(std::vector<std::string> args, const std::string& out = {}) {
  return testsupport::SpawnAndWait(std::move(args), out, /*quietStderr=*/true, /*searchPath=*/true);
}

struct Fix {
  double x, y, z;
};

// For each GPS navigation record: the GPS week of its clock time (line 1) and the week
// that goes with its toe (line 6), with toe (line 4).
struct NavWeeks {
  int clockWeek, toeWeek;
  double toe;
};
std::vector<NavWeeks> ReadNavWeeks(const std::string& nav) {
  std::ifstream in(nav);
  std::string line;
  while (std::getline(in, line) && line.find("END OF HEADER") == std::string::npos) {
  }
  auto value = [](std::string l, int k) {
    std::replace(l.begin(), l.end(), 'D', 'E');
    return std::atof(l.substr(3 + 19 * k, 19).c_str());
  };
  std::vector<NavWeeks> out;
  std::vector<std::string> rec;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    rec.push_back(line);
    if (rec.size() < 8) continue;
    int prn = 0, y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double sec = 0, sow = 0;
    std::sscanf(rec[0].c_str(), "%d %d %d %d %d %d %lf", &prn, &y, &mo, &d, &h, &mi, &sec);
    int week = 0;
    CalendarToGpsTime(y + (y < 80 ? 2000 : 1900), mo, d, h, mi, sec, week, sow);
    out.push_back({week, static_cast<int>(value(rec[5], 2)), value(rec[3], 0)});
    rec.clear();
  }
  return out;
}

std::vector<Fix> SolveWithRtklib(const fs::path& dir, const std::string& obs,
                                 const std::string& nav) {
  const fs::path conf = dir / "spp.conf";
  std::ofstream(conf) << "pos1-posmode       =single\n"
                         "pos1-navsys        =1\n"
                         "pos1-elmask        =5\n"
                         "pos1-ionoopt       =off\n"
                         "pos1-tropopt       =off\n"
                         "pos1-sateph        =brdc\n"
                         "out-solformat      =xyz\n";
  const fs::path pos = dir / "out.pos";
  EXPECT_EQ(Spawn({"rnx2rtkp", "-k", conf.string(), "-o", pos.string(), obs, nav}), 0);
  std::vector<Fix> fixes;
  std::ifstream in(pos);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '%') continue;
    std::istringstream s(line);
    std::string week, tow;
    Fix f{};
    if (s >> week >> tow >> f.x >> f.y >> f.z) fixes.push_back(f);
  }
  return fixes;
}

// RTKLIB's convbin reads the observation file back as RINEX and writes it again: the
// number of observation epochs it reports ("O=n").
long ConvbinEpochs(const fs::path& dir, const std::string& obs) {
  const fs::path out = dir / "convbin";
  fs::create_directories(out);
  const fs::path log = dir / "convbin.log";
  std::vector<std::string> args = {"convbin", "-r", "rinex", "-v", "2.11", "-d", out.string(), obs};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const size_t at = text.rfind("O=");
  return at == std::string::npos ? -1 : std::atol(text.c_str() + at + 2);
}

// Every file of a good conversion passes a strict reader's label check.
void ExpectStrict(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(rnxcheck::StrictProblems(text), std::vector<std::string>{}) << path;
}

}  // namespace

#ifdef HAVE_UFILEGEN_CORE

TEST(Rtklib, SinglePointSolutionRecoversTheStation) {
  if (Spawn({"rnx2rtkp", "-?"}) < 0) GTEST_SKIP() << "rnx2rtkp is not installed";
  char t[] = "/tmp/brqrtkXXXXXX";
  const fs::path dir = ::mkdtemp(t);

  ufg::Options o;
  o.model = ufg::SatModel::Standard;
  o.interval = 30;
  o.duration = 1800;
  std::vector<std::uint8_t> ufile;
  ufg::Truth truth;
  ASSERT_TRUE(ufg::Generate(o, ufile, &truth));
  ASSERT_GT(truth.epochs.size(), 50u);

  // B-file from the generator's measurements, E-file from its ephemerides.
  fixture::Bytes b;
  fixture::PutHeader(b, "Rk-40", o.week, 3, 3);
  for (const ufg::EpochTruth& et : truth.epochs) {
    fixture::Epoch e;
    e.tow = et.time;
    e.clock = o.clockBias;
    for (int k = 0; k < 3; ++k) e.pos[k] = o.station[k];
    for (const ufg::SatTruth& s : et.sats) {
      fixture::Channel c;
      c.prn = static_cast<std::uint8_t>(s.prn);
      for (auto& blk : c.block) {
        blk.rawRange = s.rawRange;
        blk.phase = s.rawRange * 1575420000.0;
        blk.quality = 25;
        blk.snr = 48;
      }
      e.channels.push_back(c);
    }
    fixture::PutEpoch(b, e);
  }
  const std::string bName = (dir / "BKLB1A26.349").string();
  const std::string eName = (dir / "EKLB1A26.349").string();
  ASSERT_TRUE(fixture::WriteFile(bName, b.data()));
  fixture::Bytes eb;
  for (ufg::Ephemeris e : ufg::BuiltInConstellation(o.startTime)) {
    e = ufg::Stored(e);
    fixture::GpsEph g;
    g.prn = e.prn;
    g.week = static_cast<std::int16_t>(o.week);
    g.tx = static_cast<std::int32_t>(o.startTime) - 600;
    g.toc = static_cast<std::int32_t>(e.toc);
    g.toe = static_cast<std::int32_t>(e.toe);
    g.af0 = static_cast<float>(e.af0);
    g.af1 = static_cast<float>(e.af1);
    g.af2 = static_cast<float>(e.af2);
    g.deltaN = static_cast<float>(e.deltaN);
    g.m0 = e.m0;
    g.e = e.e;
    g.sqrtA = e.sqrtA;
    g.cic = static_cast<float>(e.cic);
    g.crc = static_cast<float>(e.crc);
    g.cis = static_cast<float>(e.cis);
    g.crs = static_cast<float>(e.crs);
    g.cuc = static_cast<float>(e.cuc);
    g.cus = static_cast<float>(e.cus);
    g.omega0 = e.omega0;
    g.omega = e.omega;
    g.i0 = e.i0;
    g.omegaDot = static_cast<float>(e.omegaDot);
    g.idot = static_cast<float>(e.idot);
    g.iode = g.iodc = 7;
    fixture::PutGpsEph(eb, g);
  }
  ASSERT_TRUE(fixture::WriteFile(eName, eb.data()));

  const std::string obs = (dir / "KLB13491.26O").string();
  const std::string nav = (dir / "KLB13491.26N").string();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ASSERT_EQ(Spawn({std::string(SUITE_BIN_DIR) + "/Brenquad", "-I", bName, eName, "-O", obs, "-N",
                   nav, "-S", "0"}),
            0);
  ExpectStrict(obs);
  ExpectStrict(nav);
  EXPECT_EQ(ConvbinEpochs(dir, obs), static_cast<long>(truth.epochs.size()));
  const std::vector<Fix> fixes = SolveWithRtklib(dir, obs, nav);
  ASSERT_EQ(fixes.size(), truth.epochs.size());
  double worst = 0;
  for (const Fix& f : fixes) {
    const double d = std::sqrt((f.x - o.station[0]) * (f.x - o.station[0]) +
                               (f.y - o.station[1]) * (f.y - o.station[1]) +
                               (f.z - o.station[2]) * (f.z - o.station[2]));
    worst = std::max(worst, d);
  }
  EXPECT_LT(worst, 1.0);
  RecordProperty("worst_error_m", std::to_string(worst));
  std::printf("RTKLIB single point: %zu epochs, worst error %.3f m\n", fixes.size(), worst);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// The whole road: ufilegen's U-file (standard satellite model), Skeldorn, Brenquad driven
// by a job file as the launchers write it, and RTKLIB.
TEST(Rtklib, UFileThroughSkeldornAndBrenquad) {
  const std::string bin = SUITE_BIN_DIR;
  ASSERT_TRUE(fs::exists(bin + "/ufilegen")) << "ufilegen is not built";
  ASSERT_TRUE(fs::exists(bin + "/Skeldorn")) << "Skeldorn is not built";
  ASSERT_GE(Spawn({"rnx2rtkp", "-?"}), 0) << "rnx2rtkp is not installed";
  char t[] = "/tmp/brqroadXXXXXX";
  const fs::path dir = ::mkdtemp(t);
  const std::string u = (dir / "UKLB1A26.349").string();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ASSERT_EQ(Spawn({bin + "/ufilegen", "--model", "standard", "--duration", "1800", "--interval",
                   "30", "--site", "KLB1", "--session", "A", u}),
            0);
  ASSERT_EQ(Spawn({bin + "/Skeldorn", "-CM", u, "-N", "KLB1A26.349", "-P", dir.string() + "/"}), 0);
  const fs::path e = dir / "EKLB1A26.349";
  ASSERT_TRUE(fs::exists(dir / "BKLB1A26.349"));
  ASSERT_TRUE(fs::exists(e));
  {
    // The converter dates the observations by the ephemerides' GPS week (16 bits at the
    // start of each record's 128 bytes).
    std::ifstream in(e, std::ios::binary);
    unsigned char rec[3] = {};
    in.read(reinterpret_cast<char*>(rec), 3);
    ASSERT_EQ(rec[1] | (rec[2] << 8), 2450);  // the generator's default week
  }
  std::ofstream(dir / "KLB1A349.RxH")
      << "SITE_NAME                    \"KLB1\"\n"
         "BRENQUAD_PRESNT              Yes\n"
         "BRENQUAD_MODE                0\n"
         "BRENQUAD_BFNAME              \"" << (dir / "BKLB1A26.349").string() << "\"\n"
         "BRENQUAD_EFNAME              \"" << e.string() << "\"\n"
         "BRENQUAD_OBSFNAME            \"" << (dir / "KLB13491.26O").string() << "\"\n"
         "BRENQUAD_NAVFNAME            \"" << (dir / "KLB13491.26N").string() << "\"\n"
      << std::string(50, '-') << "\n";
  ASSERT_EQ(Spawn({bin + "/Brenquad", "-XP", (dir / "KLB1A349.RxH").string()}), 0);
  ExpectStrict((dir / "KLB13491.26O").string());
  ExpectStrict((dir / "KLB13491.26N").string());
  EXPECT_EQ(ConvbinEpochs(dir, (dir / "KLB13491.26O").string()), 61);
  const std::vector<Fix> fixes =
      SolveWithRtklib(dir, (dir / "KLB13491.26O").string(), (dir / "KLB13491.26N").string());
  // Half an hour at 30 s: a fix at every one of the 61 epochs, so no epoch lost the
  // satellites a fix needs on the way.
  ASSERT_EQ(fixes.size(), 61u);
  const ufg::Options generated;  // the station ufilegen puts by default
  const double* st = generated.station;
  double worst = 0;
  for (const Fix& f : fixes)
    worst = std::max(worst, std::sqrt((f.x - st[0]) * (f.x - st[0]) +
                                      (f.y - st[1]) * (f.y - st[1]) +
                                      (f.z - st[2]) * (f.z - st[2])));
  EXPECT_LT(worst, 1.0);
  RecordProperty("worst_error_m", std::to_string(worst));
  std::printf("U-file road, RTKLIB single point: %zu epochs, worst error %.3f m\n", fixes.size(),
              worst);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// Sessions at a week's start and across a week's end, and one whose block header comes
// again later with another block count: what Skeldorn writes, Brenquad converts whole and
// RTKLIB solves at every epoch.
TEST(Rtklib, WeekBoundariesAndALateBlockHeaderThroughSkeldornAndBrenquad) {
  const std::string bin = SUITE_BIN_DIR;
  ASSERT_GE(Spawn({"rnx2rtkp", "-?"}), 0) << "rnx2rtkp is not installed";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int firstWeek;
    double firstTime;
  } cases[] = {
      {"late block header of 2 blocks", {"--late-header", "20", "2"}, 2450, 302400},
      // Ephemerides of the new week sent in the old one (ten minutes before toe 300).
      {"starts 300 s into a week", {"--week", "2451", "--start", "300"}, 2451, 300},
      {"crosses a week's end", {"--week", "2450", "--start", "603900"}, 2450, 603900},
  };
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char t[] = "/tmp/brqweekXXXXXX";
    const fs::path dir = ::mkdtemp(t);
    const std::string u = (dir / "UKLB1A26.349").string();
    std::vector<std::string> gen = {bin + "/ufilegen", "--model", "standard", "--duration", "1800",
                                    "--interval", "30"};
    gen.insert(gen.end(), c.args.begin(), c.args.end());
    gen.push_back(u);
    ASSERT_EQ(Spawn(gen), 0);
    ASSERT_EQ(Spawn({bin + "/Skeldorn", "-CM", u, "-N", "KLB1A26.349", "-P", dir.string()}), 0);
    const std::string obs = (dir / "KLB13491.26O").string(), nav = (dir / "KLB13491.26N").string();
    ASSERT_EQ(Spawn({bin + "/Brenquad", "-I", (dir / "BKLB1A26.349").string(), (dir / "EKLB1A26.349").string(),
                     "-O", obs, "-N", nav}),
              0);
    ExpectStrict(obs);
    ExpectStrict(nav);
    // The generator's toe is its toc: a toe in the new week goes with the new week, also
    // when it was sent in the old one.
    const std::vector<NavWeeks> weeks = ReadNavWeeks(nav);
    EXPECT_FALSE(weeks.empty());
    for (const NavWeeks& w : weeks) EXPECT_EQ(w.toeWeek, w.clockWeek) << "toe " << w.toe;
    std::ifstream in(obs, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double sec = 0;
    GpsTimeToCalendar(c.firstWeek, c.firstTime + 1e-9, y, mo, d, h, mi, sec);
    char first[80];
    std::snprintf(first, sizeof first, "%6d%6d%6d%6d%6d%12.6f", y, mo, d, h, mi, std::floor(sec));
    EXPECT_NE(text.find(std::string(first) + "                  TIME OF FIRST OBS"), std::string::npos) << first;
    EXPECT_EQ(ConvbinEpochs(dir, obs), 61);
    const std::vector<Fix> fixes = SolveWithRtklib(dir, obs, nav);
    ASSERT_EQ(fixes.size(), 61u);
    const ufg::Options generated;
    const double* st = generated.station;
    double worst = 0;
    for (const Fix& f : fixes)
      worst = std::max(worst, std::sqrt((f.x - st[0]) * (f.x - st[0]) + (f.y - st[1]) * (f.y - st[1]) +
                                        (f.z - st[2]) * (f.z - st[2])));
    EXPECT_LT(worst, 1.0);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
}

// Two sessions three weeks apart whose sectors are read out of order, as a command-line
// job reads them: the later session comes first, so Skeldorn keeps its epochs, and the
// E-file begins with the earlier session's ephemerides. When it also holds the later
// session's own, Brenquad converts the kept epochs in their week and RTKLIB solves each;
// an E-file of the earlier session alone is refused.
TEST(Rtklib, TwoSessionsReadOutOfOrderConvertWhenTheEFileHoldsTheirWeek) {
  const std::string bin = SUITE_BIN_DIR;
  ASSERT_GE(Spawn({"rnx2rtkp", "-?"}), 0) << "rnx2rtkp is not installed";
  struct Case {
    const char* name;
    bool laterEphemerides;
    int status;
  } cases[] = {
      // The earlier session's epochs, which would stand after the later one's, the B-file
      // could not date: the unpacker leaves them out with its warning, and the converter
      // finds nothing to skip.
      {"E-file of both sessions", true, 0},
      {"E-file of the earlier session alone", false, 1},
  };
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ufg::Options o;
    o.model = ufg::SatModel::Standard;
    o.interval = 30;
    o.duration = 1800;
    o.weekGap = 3;
    const int later = o.week + o.weekGap;
    if (c.laterEphemerides) {
      for (ufg::Ephemeris e : ufg::BuiltInConstellation(o.startTime)) {
        // The earlier session's copy is marked unhealthy only so that the generator
        // observes each satellite once.
        ufg::Ephemeris early = e;
        early.week = o.week;
        early.health = 1;
        e.week = later;
        o.ephemerides.push_back(early);
        o.ephemerides.push_back(e);
      }
    }
    std::vector<std::uint8_t> inOrder;
    ASSERT_TRUE(ufg::Generate(o, inOrder));
    // The sectors stamped with the later session's week (9 bits) come first.
    std::size_t split = 0;
    while (split < inOrder.size() && (inOrder[split] << 1 | inOrder[split + 1] >> 7) != (later & 511)) split += 512;
    ASSERT_LT(split, inOrder.size());
    std::vector<std::uint8_t> ufile(inOrder.begin() + static_cast<long>(split), inOrder.end());
    ufile.insert(ufile.end(), inOrder.begin(), inOrder.begin() + static_cast<long>(split));
    char t[] = "/tmp/brqsessXXXXXX";
    const fs::path dir = ::mkdtemp(t);
    const std::string u = (dir / "UKLB1A26.349").string();
    ASSERT_TRUE(ufg::WriteFile(u, ufile));
    // A warning: the earlier session's epochs are left out.
    ASSERT_EQ(Spawn({bin + "/Skeldorn", "-CM", u, "-N", "KLB1A26.349", "-P", dir.string()}), 3);
    {
      std::ifstream z(dir / "ZKLB1A26.349", std::ios::binary);
      const std::string report((std::istreambuf_iterator<char>(z)), {});
      EXPECT_NE(report.find("left out: the B-File cannot tell their week"), std::string::npos)
          << report;
    }
    const std::string bName = (dir / "BKLB1A26.349").string(), eName = (dir / "EKLB1A26.349").string();
    BFileReaderRec r;
    std::FILE* bf = std::fopen(bName.c_str(), "rb");
    ASSERT_NE(bf, nullptr);
    std::FILE* index = std::tmpfile();
    ASSERT_TRUE(BFileScan(r, bf, true, index, false));
    std::fclose(index);
    std::fclose(bf);
    ASSERT_EQ(r.firstWeek, later);
    const long epochs = static_cast<long>(r.lastEpochIndex + 1);
    ASSERT_GT(epochs, 20);
    const std::string obs = (dir / "KLB13491.26O").string(), nav = (dir / "KLB13491.26N").string();
    ASSERT_EQ(Spawn({bin + "/Brenquad", "-I", bName, eName, "-O", obs, "-N", nav}), c.status);
    if (c.status == 1) {
      EXPECT_FALSE(fs::exists(obs));
      EXPECT_FALSE(fs::exists(nav));
    } else {
      ExpectStrict(obs);
      ExpectStrict(nav);
      std::ifstream in(obs, std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      int y = 0, mo = 0, d = 0, h = 0, mi = 0;
      double sec = 0;
      GpsTimeToCalendar(later, r.firstTime + 1e-9, y, mo, d, h, mi, sec);
      char first[80];
      std::snprintf(first, sizeof first, "%6d%6d%6d%6d%6d%12.6f", y, mo, d, h, mi, std::floor(sec));
      EXPECT_NE(text.find(std::string(first) + "                  TIME OF FIRST OBS"), std::string::npos) << first;
      EXPECT_EQ(ConvbinEpochs(dir, obs), epochs);
      const std::vector<Fix> fixes = SolveWithRtklib(dir, obs, nav);
      ASSERT_EQ(static_cast<long>(fixes.size()), epochs);
      const double* st = o.station;
      double worst = 0;
      for (const Fix& f : fixes)
        worst = std::max(worst, std::sqrt((f.x - st[0]) * (f.x - st[0]) + (f.y - st[1]) * (f.y - st[1]) +
                                          (f.z - st[2]) * (f.z - st[2])));
      EXPECT_LT(worst, 1.0);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
}

#endif
