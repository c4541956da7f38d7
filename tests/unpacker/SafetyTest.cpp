// What a conversion must never do to files around it (the input, links, files of an
// earlier run), files past 4 GiB, records whose time cannot be known, the azimuths on
// both sides of the equator, and the same bytes with or without worker threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <atomic>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/Spawn.h"
#include "unpacker/Harness.h"
#include "unpacker/Possolve.h"
#include "unpacker/Unphost.h"

using namespace unptest;

namespace {

constexpr int kWeek = 2450;

ufg::Options Base() {
  ufg::Options o;
  o.week = kWeek;
  o.startTime = 302400;
  o.duration = 60;
  return o;
}

std::vector<std::uint8_t> Make(const ufg::Options& o, ufg::Truth* t = nullptr) {
  std::vector<std::uint8_t> f;
  EXPECT_TRUE(ufg::Generate(o, f, t));
  return f;
}

void WriteText(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

std::vector<std::string> DirNames(const fs::path& d) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(d)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

// The file set of a job that converts inDir/uName into outDir.
void JobFiles(unpk::C_RIOFiles& files, const fs::path& inDir, const std::string& uName, const fs::path& outDir,
              RecordingHost& host) {
  files.readerWeekNow = kWeek;
  files.inputDir = inDir.string();
  files.inputName = uName;
  files.outputDir = outDir.string();
  files.MakeOutputNames(false, nullptr, &host);
}

// A conversion of a U-file that lies at inDir/uName into outDir, as a job.
struct Job {
  unpk::C_RIOFiles files;
  RecordingHost host;
  bool started = false, complete = false;
  Job(const fs::path& inDir, const std::string& uName, const fs::path& outDir) {
    JobFiles(files, inDir, uName, outDir, host);
    if (!files.OpenInput(host)) return;
    bool dis = false;
    files.Reader()->PreScan(dis);
    unpk::C_ConversionDriver drv(files, host);
    drv.commandLine = true;
    started = drv.StartConversion();
    if (started) complete = drv.RunToEnd();
    drv.CloseFiles();
  }
};

}  // namespace

TEST(Safety, AnOutputNameThatIsTheInputIsRefusedBeforeAnythingIsWritten) {
  // A U-file renamed with a B (the convention allows it), converted into its own directory.
  ScratchDir d("samename");
  const auto u = Make(Base());
  ufg::WriteFile((d / "BKLB1A26.349").string(), u);
  Job job(d.path, "BKLB1A26.349", d.path);
  EXPECT_FALSE(job.started);
  ASSERT_EQ(job.host.alerts.size(), 1u);
  EXPECT_EQ(job.host.alerts[0].text, "Cannot open output file:\n   " + (d / "BKLB1A26.349").string() +
                                         "\n   (it is the input U-File itself: converting would replace it)\n");
  // On standard error, one sentence with its reason, not the path run into another.
  EXPECT_EQ(unpk::AlertLine("Skeldorn", 3, job.host.alerts[0].text),
            "Skeldorn: ALERT: Cannot open output file: " + (d / "BKLB1A26.349").string() +
                " (it is the input U-File itself: converting would replace it)\n");
  EXPECT_EQ(ReadBytes(d / "BKLB1A26.349"), u);
  EXPECT_EQ(DirNames(d.path), std::vector<std::string>{"BKLB1A26.349"});

  // The same file under another name in the output directory (a hard link).
  ScratchDir e("hardlink");
  fs::create_directories(e / "in");
  fs::create_directories(e / "out");
  ufg::WriteFile((e / "in" / "UKLB1A26.349").string(), u);
  fs::create_hard_link(e / "in" / "UKLB1A26.349", e / "out" / "EKLB1A26.349");
  Job linked(e / "in", "UKLB1A26.349", e / "out");
  EXPECT_FALSE(linked.started);
  EXPECT_EQ(ReadBytes(e / "in" / "UKLB1A26.349"), u);
  EXPECT_EQ(DirNames(e / "out"), std::vector<std::string>{"EKLB1A26.349"});
}

TEST(Safety, LinksInTheOutputDirectoryAreReplacedNeverWrittenThrough) {
  ScratchDir d("links");
  for (const char* s : {"in", "out", "outside"}) fs::create_directories(d / s);
  WriteText(d / "outside" / "victim", "keep");
  WriteText(d / "outside" / "victim2", "keep too");
  fs::create_symlink(d / "outside" / "victim", d / "out" / "BKLB1A26.349");
  fs::create_symlink(d / "outside" / "victim2", d / "out" / "MKLB1A26.349");  // no marks: empty
  ufg::Options o = Base();
  o.markEvery = 0;
  ufg::WriteFile((d / "in" / "UKLB1A26.349").string(), Make(o));
  Job job(d / "in", "UKLB1A26.349", d / "out");
  ASSERT_TRUE(job.complete);
  EXPECT_EQ(ReadText(d / "outside" / "victim"), "keep");
  EXPECT_EQ(ReadText(d / "outside" / "victim2"), "keep too");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(d / "out" / "BKLB1A26.349")));
  EXPECT_TRUE(ReadBFile(d / "out" / "BKLB1A26.349").ok);
  EXPECT_FALSE(fs::exists(fs::symlink_status(d / "out" / "MKLB1A26.349")));
  for (const std::string& n : DirNames(d / "out")) EXPECT_EQ(n.find(".part"), std::string::npos) << n;
}

TEST(Safety, FullFileSystemFailsTheTranslationAndKeepsTheEarlierOutputs) {
  // A file size limit stands in for a full disk: the writes fail the same way.
  for (const bool earlierReport : {true, false}) {
    SCOPED_TRACE(earlierReport ? "an earlier report" : "no earlier report");
    ScratchDir d("full");
    fs::create_directories(d / "in");
    fs::create_directories(d / "out");
    WriteText(d / "out" / "BKLB1A26.349", "an earlier run's B-file");
    const std::string kEarlier = "U-File: No Translation Errors\n  (the earlier run's report)\n";
    if (earlierReport) WriteText(d / "out" / "ZKLB1A26.349", kEarlier);
    ufg::Options o = Base();
    o.duration = 600;
    const auto u = Make(o);
    ufg::WriteFile((d / "in" / "UKLB1A26.349").string(), u);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit low = old;
    low.rlim_cur = 200 * 1024;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
    RecordingHost host;
    unpk::C_RIOFiles files;
    JobFiles(files, d / "in", "UKLB1A26.349", d / "out", host);
    bool verdict = true;
    int status = 0;
    {
      unpk::C_ConversionDriver drv(files, host);
      drv.commandLine = true;
      if (drv.StartConversion()) drv.RunToEnd();
      verdict = drv.VerdictOk();
      status = drv.JobStatus();
      drv.CloseFiles();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(verdict);
    EXPECT_EQ(status, unpk::C_ConversionDriver::kJobFailed);
    ASSERT_EQ(host.Count("Cannot write output file:"), 1);
    // The reason reaches the alert (and so standard error), not just the failure.
    EXPECT_NE(host.alerts.back().text.find("(File too large)"), std::string::npos) << host.alerts.back().text;
    const std::string z = ReadText(d / "out" / "ZKLB1A26.349");
    if (earlierReport) {
      // The data set kept is the earlier one, and so is its report.
      EXPECT_EQ(z, kEarlier);
    } else {
      EXPECT_EQ(z.rfind("U-File: Translation ERROR\n", 0), 0u) << z;
      EXPECT_NE(z.find("\n  ERROR:                Cannot write output file "), std::string::npos) << z;
      EXPECT_NE(z.find(": File too large\n"), std::string::npos) << z;
    }
    EXPECT_EQ(ReadText(d / "out" / "BKLB1A26.349"), "an earlier run's B-file");
    for (const char* n : {"EKLB1A26.349", "SKLB1A26.349", "CKLB1A26.349", "DKLB1A26.349", "ALM26.349"})
      EXPECT_FALSE(fs::exists(d / "out" / n)) << n;
    for (const std::string& n : DirNames(d / "out")) EXPECT_EQ(n.find(".part"), std::string::npos) << n;
  }
}

// The disk may report a lost write at any sync, and only once: a sync made while the
// B-file is written must fail the job as the closing one would.
TEST(Safety, AFailedSyncWhileTheBFileIsWrittenFailsTheTranslation) {
  ScratchDir d("syncfail");
  fs::create_directories(d / "in");
  fs::create_directories(d / "out");
  WriteText(d / "out" / "BKLB1A26.349", "an earlier run's B-file");
  ufg::Options o = Base();
  o.duration = 20000;  // enough epochs for syncs during the run
  ufg::WriteFile((d / "in" / "UKLB1A26.349").string(), Make(o));
  static std::atomic<int> syncs{0};
  syncs = 0;
  RecordingHost host;
  unpk::C_RIOFiles files;
  JobFiles(files, d / "in", "UKLB1A26.349", d / "out", host);
  bool verdict = true;
  {
    unpk::C_ConversionDriver drv(files, host);
    drv.commandLine = true;
    drv.workers = 2;
    drv.syncData = [](int) {
      ++syncs;
      errno = EIO;
      return -1;
    };
    if (drv.StartConversion()) drv.RunToEnd();
    verdict = drv.VerdictOk();
    drv.CloseFiles();
  }
  ASSERT_GT(syncs.load(), 0) << "the run made no sync of its own";
  EXPECT_FALSE(verdict);
  ASSERT_EQ(host.Count("Cannot write output file:"), 1);
  EXPECT_NE(host.alerts.back().text.find("BKLB1A26.349"), std::string::npos) << host.alerts.back().text;
  EXPECT_NE(host.alerts.back().text.find("(Input/output error)"), std::string::npos) << host.alerts.back().text;
  const std::string z = ReadText(d / "out" / "ZKLB1A26.349");
  EXPECT_EQ(z.rfind("U-File: Translation ERROR\n", 0), 0u) << z;
  EXPECT_EQ(ReadText(d / "out" / "BKLB1A26.349"), "an earlier run's B-file");
  for (const std::string& n : DirNames(d / "out")) EXPECT_EQ(n.find(".part"), std::string::npos) << n;
}

TEST(Safety, UFilePastFourGibibytesIsReadWhole) {
  // One U-file at offset 0, another (an hour later) at 4 GiB; the hole between reads as
  // zeros. Made sparse: nothing near 4 GiB is written.
  ScratchDir d("big");
  fs::create_directories(d / "out");
  ufg::Options a = Base(), b = Base();
  a.duration = 10;
  b.duration = 10;
  b.startTime = a.startTime + 3600;
  ufg::Truth ta, tb;
  const auto ua = Make(a, &ta), ub = Make(b, &tb);
  const fs::path path = d / "UKLB1A26.349";
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, ua.data(), ua.size(), 0), static_cast<ssize_t>(ua.size()));
    const off_t at = off_t(4) << 30;
    ASSERT_EQ(::pwrite(fd, ub.data(), ub.size(), at), static_cast<ssize_t>(ub.size()));
    ::close(fd);
  }
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  if (static_cast<long long>(st.st_blocks) * 512 > (64LL << 20)) GTEST_SKIP() << "this file system does not keep holes";
  Job job(d.path, "UKLB1A26.349", d / "out");
  ASSERT_TRUE(job.complete);
  const BFile bf = ReadBFile(d / "out" / "BKLB1A26.349");
  ASSERT_TRUE(bf.ok);
  ASSERT_EQ(bf.epochs.size(), ta.epochs.size() + tb.epochs.size());
  EXPECT_DOUBLE_EQ(bf.epochs.front().header.time, ta.epochs.front().time);
  EXPECT_DOUBLE_EQ(bf.epochs.back().header.time, tb.epochs.back().time);
}

TEST(Safety, PositionUpdatesAfterALostPositionRecordAreLeftOutAndReported) {
  ufg::Options o = Base();
  ufg::Truth t;
  Make(o, &t);
  for (std::size_t i = 0; i < t.recordKinds.size(); ++i)
    if (t.recordKinds[i] == 'W') { o.corruptRecord = static_cast<int>(i); break; }
  ASSERT_GE(o.corruptRecord, 0);
  ScratchDir d("lostpos");
  RecordingHost host;
  const RunResult r = Convert(d, "UKLB1A26.349", Make(o), kWeek, host);
  ASSERT_TRUE(r.complete);
  EXPECT_EQ(host.Count("Checksum error was on record type 4"), 1);
  EXPECT_NE(r.zText.find("  FSTARTT:              2450 302400.00\n"), std::string::npos) << r.zText;
  EXPECT_NE(r.zText.find("  TIMES MISSING:        8 position records left out: no time known\n"), std::string::npos)
      << r.zText;
  EXPECT_EQ(r.zText.find("2048"), std::string::npos);
  EXPECT_FALSE(fs::exists(d / "out" / "CKLB1A26.349"));  // every position was untimed
  const std::string dfile = ReadText(d / "out" / "DKLB1A26.349");
  EXPECT_NE(dfile.find(",2450\n"), std::string::npos) << dfile;
}

TEST(Safety, WorkerThreadsChangeNoOutputByte) {
  ufg::Options o = Base();
  o.duration = 900;
  o.model = ufg::SatModel::Standard;
  const auto u = Make(o);
  ScratchDir one("serial"), many("threads");
  RecordingHost h1, h2;
  const RunResult a = Convert(one, "UKLB1A26.349", u, kWeek, h1, false, nullptr, 0);
  const RunResult b = Convert(many, "UKLB1A26.349", u, kWeek, h2, false, nullptr, 3);
  ASSERT_TRUE(a.complete && b.complete);
  for (const char* n : {"BKLB1A26.349", "EKLB1A26.349", "SKLB1A26.349", "DKLB1A26.349", "MKLB1A26.349", "ALM26.349"})
    EXPECT_TRUE(ReadBytes(one / "out" / n) == ReadBytes(many / "out" / n)) << n;
  EXPECT_EQ(a.zText.substr(a.zText.find("UFILENAME")), b.zText.substr(b.zText.find("UFILENAME")));
}

// The raw files of a few generated U-files, pinned by their hashes: a faster unpacker
// must still write every byte as before (fixes, angles, flags and all).
std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

TEST(Safety, RawFilesKeepTheirBytes) {
  struct Case {
    const char* name;
    int version;
    ufg::SatModel model;
    int corrupt;
    std::uint64_t b;
  };
#if defined(__SANITIZE_ADDRESS__)  // GCC
  constexpr bool kInstrumented = true;
#elif defined(__has_feature)  // clang
  constexpr bool kInstrumented = __has_feature(address_sanitizer);
#else
  constexpr bool kInstrumented = false;
#endif
  // The ephemerides and events are the same in every case.
  constexpr std::uint64_t kE = 0x002e5b2faa549e6aull, kD = 0x3ad97b3a88168d6cull;
  const Case cases[] = {
      {"v7", 7, ufg::SatModel::Standard, -1, 0x0b2dc7cd2452f523ull},
      {"v9", 9, ufg::SatModel::Standard, -1, 0x7d2412fd59fa2080ull},
      {"mixed", 79, ufg::SatModel::Simplified, -1, 0xfc2153538463266aull},
      {"v7 damaged", 7, ufg::SatModel::Simplified, 40, 0x32f0eb47935adc3bull},
  };
  for (const Case& c : cases) {
    ufg::Options o = Base();
    o.duration = 600;
    o.epochVersion = c.version;
    o.model = c.model;
    o.corruptRecord = c.corrupt;
    for (int workers : {0, 3}) {
      SCOPED_TRACE(std::string(c.name) + (workers ? " threaded" : " serial"));
      ScratchDir d("pinned");
      RecordingHost host;
      const RunResult r = Convert(d, "UKLB1A26.349", Make(o), kWeek, host, false, nullptr, workers);
      ASSERT_TRUE(r.complete);
      EXPECT_EQ(r.status, c.corrupt >= 0 ? unpk::C_ConversionDriver::kJobWarnings : unpk::C_ConversionDriver::kJobOk);
      // The positions' last bits follow the compiler's optimisation, so the B-file's pinned
      // bytes are those of the optimised build; the instrumented one checks the rest.
      if (!kInstrumented) {
        EXPECT_EQ(Fnv1a(ReadBytes(d / "out" / "BKLB1A26.349")), c.b);
      }
      EXPECT_EQ(Fnv1a(ReadBytes(d / "out" / "EKLB1A26.349")), kE);
      EXPECT_EQ(Fnv1a(ReadBytes(d / "out" / "DKLB1A26.349")), kD);
    }
  }
}

namespace {

// Local east-north-up coordinates of earth-centred points from GeographicLib's
// CartConvert: to geodetic on the given ellipsoid (-r), then into the station's frame (-l).
std::vector<std::array<double, 3>> RunCartConvert(const std::vector<std::string>& opts,
                                                  const std::vector<std::array<double, 3>>& points) {
  ScratchDir d("cart");
  std::ostringstream in;
  in.precision(17);
  for (const auto& p : points) in << p[0] << " " << p[1] << " " << p[2] << "\n";
  WriteText(d / "in.txt", in.str());
  std::vector<std::string> args = {"/usr/bin/CartConvert"};
  args.insert(args.end(), opts.begin(), opts.end());
  args.insert(args.end(), {"-p", "9", "--input-file", (d / "in.txt").string(), "--output-file", (d / "out.txt").string()});
  std::vector<std::array<double, 3>> out;
  if (testsupport::SpawnAndWait(args) != 0) return out;
  std::ifstream f(d / "out.txt");
  for (std::array<double, 3> v; f >> v[0] >> v[1] >> v[2];) out.push_back(v);
  return out;
}

std::vector<std::array<double, 3>> CartConvertLocal(const std::vector<std::string>& ellipsoid,
                                                    const std::vector<std::string>& station,
                                                    const std::vector<std::array<double, 3>>& points) {
  std::vector<std::string> toGeo = ellipsoid, toLocal = ellipsoid;
  toGeo.push_back("-r");
  toLocal.push_back("-l");
  toLocal.insert(toLocal.end(), station.begin(), station.end());
  return RunCartConvert(toLocal, RunCartConvert(toGeo, points));
}

double AngleDiff(double a, double b) {
  double d = std::fmod(a - b + 540.0, 360.0) - 180.0;
  return std::fabs(d);
}

}  // namespace

TEST(Safety, AzimuthsMatchCartConvertSouthOnAndNorthOfTheEquator) {
  if (!fs::exists("/usr/bin/CartConvert")) GTEST_SKIP() << "CartConvert (geographiclib-tools) missing";
  struct Station { const char* name; double lat, lon, h; };
  const Station stations[] = {{"south", -33.92, 18.42, 20}, {"equator", 0.0, 32.58, 1200}, {"north", 47.0, 7.45, 550}};
  const auto sats = ufg::BuiltInConstellation(302400);
  for (const Station& s : stations) {
    SCOPED_TRACE(s.name);
    double rx[3];
    ufg::GeodeticToEcef(s.lat, s.lon, s.h, rx);
    std::vector<std::array<double, 3>> pts;
    std::vector<double> ours, elev;
    for (const ufg::Ephemeris& e : sats) {
      double p[3], clk = 0;
      ufg::SatPosition(e, 302400, ufg::SatModel::Simplified, p, &clk);
      const double el = unpk::C_PositionSolver::ElevationAngle(rx, p) * 57.29577951308232;
      if (el < 5) continue;
      pts.push_back({p[0], p[1], p[2]});
      ours.push_back(unpk::C_PositionSolver::AzimuthAngle(rx, p));
      elev.push_back(el);
    }
    ASSERT_GE(pts.size(), 5u);
    // The unpacker's horizon is geocentric (its elevation takes the earth as a sphere):
    // CartConvert's local frame on a sphere through the station gives the same azimuths.
    const double rho = std::hypot(rx[0], rx[1]), r = std::hypot(rho, rx[2]);
    std::ostringstream lat, lon, h;
    lat.precision(15);
    lon.precision(15);
    h.precision(15);
    lat << std::atan2(rx[2], rho) * 57.29577951308232;
    lon << std::atan2(rx[1], rx[0]) * 57.29577951308232;
    h << r - 6378137.0;
    const auto sphere = CartConvertLocal({"-e", "6378137", "0"}, {lat.str(), lon.str(), h.str()}, pts);
    // And the WGS-84 frame within the tilt between the two verticals.
    const auto wgs = CartConvertLocal({}, {std::to_string(s.lat), std::to_string(s.lon), std::to_string(s.h)}, pts);
    ASSERT_EQ(sphere.size(), pts.size());
    ASSERT_EQ(wgs.size(), pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const double azSphere = std::atan2(sphere[i][0], sphere[i][1]) * 57.29577951308232;
      const double azWgs = std::atan2(wgs[i][0], wgs[i][1]) * 57.29577951308232;
      EXPECT_LT(AngleDiff(ours[i], azSphere), 1e-6) << ours[i] << " " << azSphere;
      if (elev[i] < 75) {
        EXPECT_LT(AngleDiff(ours[i], azWgs), 0.2 + 0.2 * std::tan(elev[i] / 57.29577951308232)) << ours[i];
      }
    }
  }
}

TEST(Safety, SouthernAndEquatorialStationsGetTheirVersion7AnglesRight) {
  for (const double lat : {-33.92, 0.0}) {
    SCOPED_TRACE(lat);
    ufg::Options o = Base();
    o.epochVersion = 7;
    ufg::GeodeticToEcef(lat, 18.42, 20, o.station);
    ufg::Truth truth;
    const auto u = Make(o, &truth);
    ScratchDir d("southv7");
    RecordingHost host;
    ASSERT_TRUE(Convert(d, "UKLB1A26.349", u, kWeek, host).complete);
    const BFile b = ReadBFile(d / "out" / "BKLB1A26.349");
    ASSERT_EQ(b.epochs.size(), truth.epochs.size());
    int checked = 0;
    for (std::size_t i = 0; i < b.epochs.size(); ++i)
      for (std::size_t c = 0; c < b.epochs[i].channels.size(); ++c) {
        const int az = static_cast<int>(truth.epochs[i].sats[c].azimuth) / 2;
        const int da = std::abs(b.epochs[i].channels[c].azimuth - az);
        EXPECT_TRUE(da <= 1 || da >= 179) << "epoch " << i << " prn " << int(b.epochs[i].channels[c].prn);
        ++checked;
      }
    EXPECT_GT(checked, 100);
  }
}

// The version 7 angle bytes come from comparing with the steps' sines and tangents; they
// must be the bytes the angles themselves give, at random and right at the steps' edges.
TEST(Safety, Version7AngleBytesAreThoseOfTheAnglesThemselves) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  auto bytesOf = [](const double rx[3], const double sat[3], bool exact) {
    unpk::BChannelRec c;
    if (exact) {
      unpk::C_PositionSolver::AngleBytesV7Exact(rx, sat, c);
    } else {
      unpk::AngleJob job;
      job.count = 1;
      std::copy(rx, rx + 3, job.rx);
      std::copy(sat, sat + 3, job.sats[0].pos);
      job.Apply(&c);
    }
    return std::array<int, 2>{c.elevation, c.azimuth};
  };
  long cases = 0, mismatches = 0;
  auto check = [&](const double rx[3], const double sat[3]) {
    ++cases;
    if (bytesOf(rx, sat, false) != bytesOf(rx, sat, true) && ++mismatches <= 5)
      ADD_FAILURE() << "receiver " << rx[0] << " " << rx[1] << " " << rx[2] << ", satellite " << sat[0] << " "
                    << sat[1] << " " << sat[2];
  };
  constexpr double kRad = 3.141592653589793 / 180.0;
  for (int i = 0; i < 200000; ++i) {
    double rx[3], dir[3];
    // Receivers near the surface at any latitude, satellites at orbit radius anywhere.
    const double lat = std::asin(unit(rng)), lon = unit(rng) * 180.0 * kRad, h = 6.371e6 + 5e3 * unit(rng);
    rx[0] = h * std::cos(lat) * std::cos(lon);
    rx[1] = h * std::cos(lat) * std::sin(lon);
    rx[2] = h * std::sin(lat);
    for (double& v : dir) v = unit(rng);
    const double n = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    double sat[3];
    for (int k = 0; k < 3; ++k) sat[k] = dir[k] / n * 2.656e7;
    check(rx, sat);
  }
  // Right on a whole degree of elevation and an even degree of azimuth, and a hair
  // to either side, in the receiver's geocentric horizon.
  const double rx[3] = {4331297.348, 567555.639, 4633133.728};
  const double m = std::sqrt(rx[0] * rx[0] + rx[1] * rx[1] + rx[2] * rx[2]);
  const double up[3] = {rx[0] / m, rx[1] / m, rx[2] / m};
  const double rho = std::sqrt(rx[0] * rx[0] + rx[1] * rx[1]);
  const double east[3] = {-rx[1] / rho, rx[0] / rho, 0};
  const double north[3] = {up[1] * east[2] - up[2] * east[1], up[2] * east[0] - up[0] * east[2],
                           up[0] * east[1] - up[1] * east[0]};
  for (int el = -2; el <= 90; ++el)
    for (int az = 0; az < 360; az += 2)
      for (double hair : {0.0, 1e-13, -1e-13, 1e-9, -1e-9}) {
        const double e = (el + hair) * kRad, a = (az + hair) * kRad;
        double sat[3];
        for (int k = 0; k < 3; ++k)
          sat[k] = rx[k] + 2e7 * (std::cos(e) * (std::sin(a) * east[k] + std::cos(a) * north[k]) + std::sin(e) * up[k]);
        check(rx, sat);
      }
  // No direction: on the polar axis, and a satellite where the receiver is.
  const double pole[3] = {0, 0, 6.357e6}, sat[3] = {1e7, 2e7, 1e7};
  check(pole, sat);
  check(rx, rx);
  EXPECT_EQ(mismatches, 0) << "of " << cases;
}

// Every failed open says why, in the system's words after the program's own text.
TEST(Safety, OpenFailuresGiveTheSystemsReason) {
  ScratchDir d("openwhy");
  RecordingHost host;
  unpk::C_RIOFiles files;
  files.readerWeekNow = kWeek;
  files.inputDir = d.path.string();
  files.inputName = "UKLB1A26.349";
  EXPECT_FALSE(files.OpenInput(host));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text,
            "Cannot open input file:\n   " + (d / "UKLB1A26.349").string() + "\n   (No such file or directory)\n");

  std::vector<std::uint8_t> u;
  ASSERT_TRUE(ufg::Generate(Base(), u));
  ASSERT_TRUE(ufg::WriteFile((d / "UKLB1A26.349").string(), u));
  ASSERT_TRUE(files.OpenInput(host));
  files.MakeOutputNames(false, nullptr, &host);
  files.outputDir = (d / "missing").string();
  EXPECT_FALSE(files.OpenOutputFiles(true, host));
  ASSERT_EQ(host.alerts.size(), 1u);
  EXPECT_EQ(host.alerts[0].text, "Cannot open output file:\n   " + (d / "missing" / "BKLB1A26.349").string() +
                                     "\n   (No such file or directory)\n");
}

// A conversion holds its file set: a reset from elsewhere (the files dialog shown again)
// leaves the running conversion's input and outputs alone.
TEST(Safety, ARunningConversionsFileSetIsNotReset) {
  ScratchDir d("hold");
  RecordingHost host;
  const auto u = [] {
    std::vector<std::uint8_t> f;
    EXPECT_TRUE(ufg::Generate(Base(), f));
    return f;
  }();
  unpk::C_RIOFiles files;
  files.readerWeekNow = kWeek;
  files.inputDir = d.path.string();
  files.inputName = "UKLB1A26.349";
  ASSERT_TRUE(ufg::WriteFile((d / "UKLB1A26.349").string(), u));
  ASSERT_TRUE(files.OpenInput(host));
  bool disordered = false;
  ASSERT_TRUE(files.Reader()->PreScan(disordered));
  files.MakeOutputNames(false, nullptr, &host);
  files.outputDir = d.path.string();
  unpk::C_ConversionDriver drv(files, host);
  drv.commandLine = true;
  ASSERT_TRUE(drv.StartConversion());
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(drv.ProcessNextRecord());
  files.CloseAll();
  EXPECT_FALSE(files.OpenInput(host));
  EXPECT_TRUE(files.InputOpen());
  EXPECT_NE(files.Output(unpk::kOutB), nullptr);
  EXPECT_TRUE(drv.RunToEnd());
  drv.CloseFiles();
  EXPECT_FALSE(files.InputOpen());
  EXPECT_GT(fs::file_size(d / "BKLB1A26.349"), 90u);
}
