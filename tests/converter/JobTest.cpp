// A Brenquad job without windows: command line, naming, checks, safe outputs, conversion.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/Rxhdrmgr.h"
#include "converter/Cnvjob.h"
#include "converter/Cnvsetng.h"
#include "converter/RawFixtures.h"
#include "converter/RinexCheck.h"
#include "support/Spawn.h"

namespace fs = std::filesystem;
using namespace fixture;


namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    char t[] = "/tmp/brqjobXXXXXX";
    path = ::mkdtemp(t);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string operator/(const std::string& n) const { return (path / n).string(); }
};

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// A small consistent pair: three epochs of two satellites and two ephemerides.
void MakeRawFiles(const std::string& bName, const std::string& eName,
                  const char* receiver = "Rk-40") {
  Bytes b;
  PutHeader(b, receiver, 1200, 3, 3);
  for (int i = 0; i < 3; ++i) {
    Epoch e;
    e.tow = 345600 + 30 * i;
    e.pos[0] = 4331297.0;
    e.channels.resize(2);
    e.channels[0].prn = 3;
    e.channels[1].prn = 17;
    for (auto& c : e.channels)
      for (auto& k : c.block) {
        k.rawRange = 0.072 + 1e-6 * i;
        k.phase = 1e5 + i;
        k.snr = 45;
      }
    PutEpoch(b, e);
  }
  ASSERT_TRUE(WriteFile(bName, b.data()));
  Bytes e;
  GpsEph g;
  g.prn = 3;
  g.tx = 345000;
  g.toc = g.toe = 352800;
  PutGpsEph(e, g);
  g.prn = 17;
  PutGpsEph(e, g);
  ASSERT_TRUE(WriteFile(eName, e.data()));
}

struct Recorder {
  std::vector<std::pair<std::string, std::string>> errors;
  void Attach(ConverterJob& job) {
    job.reportError = [this](const std::string& t, const std::string& c) { errors.emplace_back(t, c); };
  }
};

bool ParseArgs(ConverterJob& job, std::vector<std::string> args) {
  args.insert(args.begin(), "Brenquad");
  std::vector<const char*> argv;
  for (auto& a : args) argv.push_back(a.c_str());
  return job.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

int RunBrenquad(const std::vector<std::string>& args) {
  std::vector<std::string> full = {std::string(SUITE_BIN_DIR) + "/Brenquad"};
  full.insert(full.end(), args.begin(), args.end());
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return testsupport::SpawnAndWait(std::move(full));
}

}  // namespace

TEST(ConverterCommandLine, OptionTable) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    const char* text;
  } cases[] = {
      {{"-S"}, false, "Command-line parameters contain errors ... Too few parameters."},
      {{"-S", "2"}, false, "Unrecognized form of the Command-line parameters...\r\n\r\n"},
      {{"-s", "0", "-I", "b", "e"}, true, nullptr},
      {{"-M", "a", "b", "1200"}, false, "Unrecognized form of the Command-line parameters...\r\n\r\n"},
      {{"-M", "a", "b", "1200", "700000"}, false, "Unrecognized form of the Command-line parameters...\r\n\r\n"},
      {{"-PM", "job.RxH"}, false, "Unrecognized form of the Command-line parameters...\r\n\r\n"},
      {{"I", "b", "e"}, false, "Unrecognized form of the Command-line parameters...\r\n\r\n"},
      {{"-Q", "x"}, false, "Command-line parameters contain errors ... Unrecognized Parameters."},
      {{"-I", "b", "e", "-M", "a", "b"}, false,
       "It is illegal to combine meteorological file data options\r\n with other processing options."},
      {{"-P", "job.RxH", "-S", "1"}, false,
       "It is illegal to combine auto-parameters file with any other\r\ncommand-line parameter "
       "arguments.\r\n"},
      {{"-F", "1", "2"}, false, "Unrecognized form of the Command-line parameters...\r\n\r\n"},
  };
  for (const Case& c : cases) {
    ResetConverterSettings();
    ConverterJob job;
    Recorder r;
    r.Attach(job);
    EXPECT_EQ(ParseArgs(job, c.args), c.ok) << c.args[0];
    if (c.text) {
      ASSERT_EQ(r.errors.size(), 1u) << c.args[0];
      EXPECT_EQ(r.errors[0].first, c.text);
      EXPECT_EQ(r.errors[0].second, "Error In Command-Line Parameters");
    }
  }
}

// A command-line job starts from smoothed codes, clock adjustment, site events and
// Doppler all on, whatever the INI file says; -S and -C change the first and third; a
// header/option file brings its own four.
TEST(ConverterCommandLine, ProcessingOptionsComeFromTheCommandLine) {
  ResetConverterSettings();
  SetSmoothCode(0);
  SetMsObsHandling(0);
  SetWriteSiteChngs(0);
  ConverterJob plain;
  ASSERT_TRUE(ParseArgs(plain, {"-I", "b", "e"}));
  EXPECT_TRUE(plain.smoothedCodes);
  EXPECT_TRUE(plain.clockAdjustment);
  EXPECT_TRUE(plain.siteEvents);
  EXPECT_EQ(plain.doppler, 1);
  ConverterJob off;
  ASSERT_TRUE(ParseArgs(off, {"-I", "b", "e", "-S", "0", "-c", "0"}));
  EXPECT_FALSE(off.smoothedCodes);
  EXPECT_TRUE(off.clockAdjustment);
  EXPECT_FALSE(off.siteEvents);

  ResetConverterSettings();
  SetSmoothCode(1);
  SetMsObsHandling(1);
  char t[] = "/tmp/brqoptXXXXXX";
  const fs::path dir = ::mkdtemp(t);
  std::ofstream(dir / "job.RxH") << "SITE_NAME                    \"SITE\"\n"
                                    "SMOOTH_CODE                  No\n"
                                    "MS_OBS_HANDLING              No\n"
                                    "BRENQUAD_PRESNT              Yes\n"
                                    "BRENQUAD_MODE                0\n"
                                 << std::string(50, '-') << "\n";
  ConverterJob fromFile;
  ASSERT_TRUE(ParseArgs(fromFile, {"-P", (dir / "job.RxH").string()}));
  EXPECT_FALSE(fromFile.smoothedCodes);
  EXPECT_FALSE(fromFile.clockAdjustment);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

TEST(ConverterCommandLine, MetStartAndMinimisedParamFile) {
  ResetConverterSettings();
  ConverterJob job;
  ASSERT_TRUE(ParseArgs(job, {"-M", "/d/A03005.NMA", "out.03M", "1200", "86400"}));
  EXPECT_TRUE(job.metAuto);
  EXPECT_EQ(job.metStartWeek, 1200);
  EXPECT_DOUBLE_EQ(job.metStartSeconds, 86400);
  EXPECT_EQ(job.names[kNameOutMet], "/d/out.03M");

  ConverterJob job2;
  Recorder r;
  r.Attach(job2);
  EXPECT_FALSE(ParseArgs(job2, {"-XP", "/nonexistent/job.RxH"}));
  EXPECT_TRUE(job2.minimised);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].second, "Error Parameters Dara File: /nonexistent/job.RxH");
}

// A name longer than the old 259-character fields is kept whole: a cut name would be the
// name of some other file.
TEST(ConverterNaming, LongPathsAreKeptWhole) {
  const std::string deep = "/tmp/" + std::string(150, 'd') + "/" + std::string(150, 'e');
  ConverterJob job;
  ASSERT_TRUE(ParseArgs(job, {"-I", deep + "/BSITEA03.123", deep + "/ESITEA03.123"}));
  EXPECT_EQ(job.names[kNameB], deep + "/BSITEA03.123");
  EXPECT_EQ(job.names[kNameE], deep + "/ESITEA03.123");
  EXPECT_EQ(job.names[kNameObs], deep + "/SITE1231.03O");
  EXPECT_EQ(job.names[kNameNav], deep + "/SITE1231.03N");

  ConverterJob metJob;
  ASSERT_TRUE(ParseArgs(metJob, {"-M", deep + "/A03005.NMA", deep + "/SITE0051.03M"}));
  EXPECT_EQ(metJob.names[kNameInMet], deep + "/A03005.NMA");
  EXPECT_EQ(metJob.names[kNameOutMet], deep + "/SITE0051.03M");
}

TEST(ConverterNaming, AutomaticNamesFromTheBFile) {
  TempDir d;
  MakeRawFiles(d / "BSITEA03.123", d / "ESITEA03.123");
  MakeRawFiles(d / "BGLONA03.123", d / "EGLONA03.123", "n55");
  ConverterJob job;
  ASSERT_TRUE(ParseArgs(job, {"-I", d / "BSITEA03.123", d / "ESITEA03.123"}));
  EXPECT_EQ(job.names[kNameObs], d / "SITE1231.03O");
  EXPECT_EQ(job.names[kNameNav], d / "SITE1231.03N");
  EXPECT_EQ(job.names[kNameGNav], "");
  ConverterJob g;
  ASSERT_TRUE(ParseArgs(g, {"-I", d / "BGLONA03.123", d / "EGLONA03.123", "-T", "/out"}));
  EXPECT_EQ(g.names[kNameGNav], "/out/GLON1231.03G");
  ConverterJob f;
  ASSERT_TRUE(ParseArgs(f, {"-F", "7", "200", "04", "-I", d / "BSITEA03.123", d / "ESITEA03.123"}));
  EXPECT_EQ(f.names[kNameObs], d / "SITE2007.04O");
}

TEST(ConverterFiles, ChecksComeBeforeAnyOutput) {
  TempDir d;
  MakeRawFiles(d / "BSITEA03.123", d / "ESITEA03.123");
  const std::string obs = d / "SITE1231.03O";
  WriteText(obs, "good old file");
  struct Case {
    std::string b, e, gnav, ion;
    const char* text;
  } cases[] = {
      {d / "BSITEA03.123", "", "", "", "A valid source E-File must be specified!"},
      {d / "BSITEA03.123", d / "ESITEA03.123", d / "X.03G", "",
       "An output RINEX GLONASS Nav file requires an input ION File."},
      {d / "missing", d / "ESITEA03.123", "", "", "Cannot Open Entered B-File.\n\n"},
      {d / "ESITEA03.123", d / "ESITEA03.123", "", "",
       "File does not appear to be an Kelbrun B-File."},
  };
  for (const Case& c : cases) {
    ConverterJob job;
    Recorder r;
    r.Attach(job);
    EXPECT_FALSE(job.OpenObsNavFiles(c.b, c.e, c.gnav, "", obs, c.ion, ""));
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].first.substr(0, std::strlen(c.text)), c.text);
    EXPECT_EQ(Read(obs), "good old file");
    EXPECT_FALSE(fs::exists(d / "X.03G"));
  }
  // no scratch file of a fixed name beside the B-file, and no temporaries left behind
  size_t entries = 0;
  for (auto& e : fs::directory_iterator(d.path)) {
    ++entries;
    EXPECT_NE(e.path().filename(), "Brenquad.~01");
  }
  EXPECT_EQ(entries, 3u);
}

// An output named like an input, or like another output, would replace it: refused before
// anything is opened for writing, whichever way the name reaches the same file.
TEST(ConverterFiles, OutputThatIsAnInputOrAnotherOutputIsRefused) {
  TempDir d;
  MakeRawFiles(d / "BSITEA03.123", d / "ESITEA03.123");
  WriteText(d / "SSITEA03.123", "site file");
  fs::create_directory(d / "sub");
  const std::string eLink = (fs::path(d / "sub") / "E-link").string();
  fs::create_hard_link(d / "ESITEA03.123", eLink);
  const std::string b = d / "BSITEA03.123", e = d / "ESITEA03.123", s = d / "SSITEA03.123";
  const std::string bBytes = Read(b), eBytes = Read(e);
  struct Case {
    std::string obs, nav;
    const char* text;
  } cases[] = {
      {b, "", "The RINEX Observation File would replace the input B-File:"},
      {(fs::path(d / "sub") / ".." / "BSITEA03.123").string(), "", "The RINEX Observation File would replace the input B-File:"},
      {eLink, "", "The RINEX Observation File would replace the input E-File:"},
      {"", e, "The RINEX Navigation File would replace the input E-File:"},
      {d / "X.03O", s, "The RINEX Navigation File would replace the input Site File:"},
      {d / "X.03O", d / "X.03O",
       "The RINEX Observation File and the RINEX Navigation File are the same file:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.obs + " / " + c.nav);
    ConverterJob job;
    Recorder r;
    r.Attach(job);
    EXPECT_FALSE(job.OpenObsNavFiles(b, e, "", c.nav, c.obs, "", s));
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].first.substr(0, std::strlen(c.text)), c.text) << r.errors[0].first;
    EXPECT_EQ(r.errors[0].second, "Output File Name Error");
    EXPECT_EQ(Read(b), bBytes);
    EXPECT_EQ(Read(e), eBytes);
    EXPECT_EQ(Read(s), "site file");
    EXPECT_FALSE(fs::exists(d / "X.03O"));
  }
  // The met job likewise.
  ConverterJob job;
  Recorder r;
  r.Attach(job);
  WriteText(d / "DSITEA03.123", "met");
  EXPECT_FALSE(job.OpenMetFiles(d / "DSITEA03.123", (fs::path(d / "sub") / ".." / "DSITEA03.123").string()));
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].first.rfind("The RINEX Meteorological File would replace the input", 0), 0u);
  EXPECT_EQ(Read(d / "DSITEA03.123"), "met");
}

// An ion file is checked like the other inputs: values a broadcast message cannot hold
// refuse the job, with the value that is wrong.
TEST(ConverterFiles, IonFileWithImpossibleValuesIsRefused) {
  TempDir d;
  MakeRawFiles(d / "BSITEA03.123", d / "ESITEA03.123");
  WriteText(d / "SSITEA03.123", "");
  auto ion = [&](const std::function<void(std::uint8_t*)>& change) {
    std::vector<std::uint8_t> bytes(74, 0);
    const float alpha0 = 1.1176e-8f;
    std::memcpy(bytes.data(), &alpha0, 4);
    const std::int32_t t = 405504;
    std::memcpy(bytes.data() + 48, &t, 4);
    const std::int16_t w = 1200, ls = 13;
    std::memcpy(bytes.data() + 52, &w, 2);
    std::memcpy(bytes.data() + 54, &ls, 2);
    change(bytes.data());
    WriteFile(d / "ION03.123", bytes);
  };
  struct Case {
    const char* name;
    std::function<void(std::uint8_t*)> change;
    const char* why;  // empty: accepted
  } cases[] = {
      {"good", [](std::uint8_t*) {}, ""},
      {"alpha 5.6e26", [](std::uint8_t* p) { const float v = 5.6e26f; std::memcpy(p, &v, 4); }, "(ionosphere alpha 0 is"},
      {"beta NaN", [](std::uint8_t* p) { const float v = NAN; std::memcpy(p + 20, &v, 4); }, "(ionosphere beta 1 is"},
      {"A0 of a day", [](std::uint8_t* p) { const double v = 86400; std::memcpy(p + 40, &v, 8); }, "(UTC term A0 is"},
      {"T past the week", [](std::uint8_t* p) { const std::int32_t v = 900000; std::memcpy(p + 48, &v, 4); }, "(UTC reference time T is 900000 s)"},
      {"leap seconds 4366", [](std::uint8_t* p) { const std::int16_t v = 4366; std::memcpy(p + 54, &v, 2); }, "(leap seconds are 4366)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ion(c.change);
    ConverterJob job;
    Recorder r;
    r.Attach(job);
    const bool ok = job.OpenObsNavFiles(d / "BSITEA03.123", d / "ESITEA03.123", "", "", d / "X.03O",
                                        d / "ION03.123", "");
    job.CloseJobFiles();
    if (*c.why == '\0') {
      EXPECT_TRUE(ok);
      EXPECT_TRUE(r.errors.empty());
      continue;
    }
    EXPECT_FALSE(ok);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].first.rfind("The Ion-File does not hold ionosphere and UTC parameters", 0), 0u);
    EXPECT_NE(r.errors[0].first.find(c.why), std::string::npos) << r.errors[0].first;
    EXPECT_FALSE(fs::exists(d / "X.03O"));
  }
}

// The site block's lines are taken whole, however long: a long TYPE text on the site line
// must not shift the later lines (BEFORE height, receiver line) out of place.
TEST(ConverterFiles, SiteBlockWithALongSiteLine) {
  TempDir dir;
  const std::string name = dir / "SSITEA03.123";
  WriteText(name,
            "************ SITE INFORMATION *********************************\r\n"
            "NAME  WORDS   WEEK   TIME    SES RCR ANT MMDD OPR CODE             TYPE\r\n"
            "ABCD  123456 1100   345600    0  R12 A34 1103 JAN KB0012345678A  " +
                std::string(240, 'G') +
                "\r\n\r\n"
                "          HI   T-DRY T-WET  HUMIDITY  PRESSURE\r\n"
                "BEFORE  1.5432   21    18     45     1013.2\r\n"
                "AFTER   1.5440   19    17     50     1012.8\r\n\r\n"
                "RECEIVER Type:    Rk-40 Nav: 3.21  Channel: C115  Options: OPT1\r\n"
                "***************************************************************\r\n");
  std::FILE* f = std::fopen(name.c_str(), "r");
  ASSERT_NE(f, nullptr);
  JobSiteInfo site;
  const bool ok = ReadJobSiteInfo(f, site);
  std::fclose(f);
  ASSERT_TRUE(ok);
  EXPECT_EQ(site.siteName, "ABCD");
  EXPECT_EQ(site.rcr, "R12");
  EXPECT_EQ(site.ant, "A34");
  EXPECT_EQ(site.opr, "JAN");
  EXPECT_DOUBLE_EQ(site.heightBefore, 1.5432);
  EXPECT_EQ(site.receiverType, "Rk-40");
  EXPECT_EQ(site.navVersion, "3.21");
  EXPECT_EQ(site.channelVersion, "C115");
}

TEST(ConverterRun, ObsAndNavWithProgressAndCancel) {
  TempDir d;
  MakeRawFiles(d / "BSITEA03.123", d / "ESITEA03.123");
  ResetConverterSettings();
  SetWriteEpInt(1);
  SetWriteSats(1);
  SetAllowDoplr(1);
  ConverterJob job;
  Recorder r;
  r.Attach(job);
  ASSERT_TRUE(ParseArgs(job, {"-I", d / "BSITEA03.123", d / "ESITEA03.123"}));
  ASSERT_TRUE(job.PrepareObsNavJob());
  std::vector<double> progress;
  std::atomic<bool> stop{false};
  ConverterJob::MetProblem met;
  job.RunConversion(stop, [&](double p) { progress.push_back(p); }, met);
  EXPECT_EQ(progress, (std::vector<double>{33, 67, 100}));
  EXPECT_FALSE(fs::exists(d / "SITE1231.03O"));  // not before it is complete
  ASSERT_TRUE(job.FinishOutputs());
  job.CloseJobFiles();
  const std::string obs = Read(d / "SITE1231.03O");
  EXPECT_NE(obs.find("INTERVAL"), std::string::npos);
  EXPECT_NE(obs.find("    30" + std::string(54, ' ') + "INTERVAL            "), std::string::npos);
  EXPECT_NE(obs.find("Kelbrun Rk-40"), std::string::npos);
  EXPECT_NE(obs.find(" 03  1  9  0  1  0.0000000  0  2  3 17"), std::string::npos);
  EXPECT_EQ(rnxcheck::StrictProblems(obs), std::vector<std::string>{});
  const std::string nav = Read(d / "SITE1231.03N");
  EXPECT_EQ(rnxcheck::StrictProblems(nav), std::vector<std::string>{});
  EXPECT_NE(nav.find(" 3 03  1  9  2  0  0.0"), std::string::npos);
  EXPECT_NE(nav.find("17 03  1  9  2  0  0.0"), std::string::npos);
  EXPECT_TRUE(r.errors.empty());

  // A cancel after the first epoch commits nothing: an existing file stays as it was.
  WriteText(d / "cut.03O", "the old day");
  ConverterJob c;
  ASSERT_TRUE(c.OpenObsNavFiles(d / "BSITEA03.123", d / "ESITEA03.123", "", "", d / "cut.03O", "", ""));
  c.FillObsHeaderFromSettings();
  AssembleObsHeader(c.obsHeader, c.bReader, c.navReader, c.site, c.ion);
  SelectObservationTypes(c.obsHeader, 3, false);
  c.RunConversion(stop, [&](double) { stop = true; }, met);
  EXPECT_TRUE(c.outcome.stopped);
  std::string text, caption;
  EXPECT_FALSE(c.CommitOutputs(text, caption));
  EXPECT_EQ(caption, "Conversion Cancelled");
  EXPECT_EQ(Read(d / "cut.03O"), "the old day");
}

TEST(ConverterRun, WriteFailureLeavesNoPartialFile) {
  TempDir d;
  MakeRawFiles(d / "BSITEA03.123", d / "ESITEA03.123");
  WriteText(d / "SITE1231.03O", "previous");
  ResetConverterSettings();
  ConverterJob job;
  Recorder r;
  r.Attach(job);
  job.obsNavAuto = true;
  ASSERT_TRUE(ParseArgs(job, {"-I", d / "BSITEA03.123", d / "ESITEA03.123"}));
  ASSERT_TRUE(job.PrepareObsNavJob());
  // The file system refuses more than 1 kB per file (as a full disk would).
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 1024;
  ::setrlimit(RLIMIT_FSIZE, &small);
  std::atomic<bool> stop{false};
  ConverterJob::MetProblem met;
  job.RunConversion(stop, nullptr, met);
  const bool finished = job.FinishOutputs();
  ::setrlimit(RLIMIT_FSIZE, &old);
  job.CloseJobFiles();
  EXPECT_FALSE(finished);
  ASSERT_FALSE(r.errors.empty());
  EXPECT_EQ(r.errors[0].second, "File Write Error");
  // The reason of the first failed write, not a later flush's "Input/output error".
  EXPECT_NE(r.errors[0].first.find("File too large"), std::string::npos) << r.errors[0].first;
  EXPECT_EQ(Read(d / "SITE1231.03O"), "previous");
  EXPECT_TRUE(job.failed);
  size_t entries = 0;
  for (auto& e : fs::directory_iterator(d.path)) ++entries, (void)e;
  EXPECT_EQ(entries, 3u);  // B, E and the old obs file; the nav file did not fit either
}

// The observation file takes its name, the navigation file cannot (a directory has it):
// the old observation file is put back, also where the file system refuses it a second
// name (here: a name so long that nothing longer fits beside it).
TEST(ConverterRun, ASetPlacedInPartIsTakenBackWhole) {
  for (const std::size_t length : {std::size_t{12}, std::size_t{245}}) {
    SCOPED_TRACE(length);
    TempDir d;
    MakeRawFiles(d / "BSITEA03.123", d / "ESITEA03.123");
    const std::string obs = d / (std::string(length - 4, 'o') + ".03O");
    WriteText(obs, "the old day");
    fs::create_directory(d / "SITE1231.03N");
    ResetConverterSettings();
    ConverterJob job;
    Recorder r;
    r.Attach(job);
    ASSERT_TRUE(ParseArgs(
        job, {"-I", d / "BSITEA03.123", d / "ESITEA03.123", "-O", obs, "-N", d / "SITE1231.03N"}));
    ASSERT_TRUE(job.PrepareObsNavJob());
    std::atomic<bool> stop{false};
    ConverterJob::MetProblem met;
    job.RunConversion(stop, nullptr, met);
    EXPECT_FALSE(job.FinishOutputs());
    job.CloseJobFiles();
    EXPECT_EQ(Read(obs), "the old day");
    EXPECT_TRUE(fs::is_directory(d / "SITE1231.03N"));
    std::size_t entries = 0;
    for (auto& e : fs::directory_iterator(d.path)) ++entries, (void)e;
    EXPECT_EQ(entries, 4u);  // B, E, the old obs file and the directory
  }
}

namespace {

std::string WriteJobFile(const TempDir& d, int mode, const std::string& b, const std::string& e,
                         const std::string& inMet, const std::string& obs,
                         const std::string& nav, const std::string& outMet) {
  C_RINEXHeaderMgr mgr;
  RinexHeaderRec r;
  std::snprintf(r.SiteName, sizeof r.SiteName, "SITE");
  r.Converter.Present = 1;
  r.Converter.Mode = mode;
  std::snprintf(r.Converter.BFName, 260, "%s", b.c_str());
  std::snprintf(r.Converter.EFName, 260, "%s", e.c_str());
  std::snprintf(r.Converter.IMetFName, 260, "%s", inMet.c_str());
  std::snprintf(r.Converter.ObsFName, 260, "%s", obs.c_str());
  std::snprintf(r.Converter.NavFName, 260, "%s", nav.c_str());
  std::snprintf(r.Converter.OMetFName, 260, "%s", outMet.c_str());
  mgr.SetDefault(r);
  const std::string path = d / "SITEA123.RxH";
  EXPECT_TRUE(mgr.WriteFile(path));
  return path;
}

}  // namespace

TEST(ConverterProgram, UnattendedRunsEndByThemselves) {
  TempDir d;
  MakeRawFiles(d / "BSITEA03.123", d / "ESITEA03.123");
  const std::string job = WriteJobFile(d, 0, d / "BSITEA03.123", d / "ESITEA03.123", "",
                                       d / "SITE1231.03O", d / "SITE1231.03N", "");
  EXPECT_EQ(RunBrenquad({"-XP", job}), 0);
  EXPECT_GT(fs::file_size(d / "SITE1231.03O"), 1000u);
  EXPECT_GT(fs::file_size(d / "SITE1231.03N"), 500u);
  const std::string obs = Read(d / "SITE1231.03O");
  EXPECT_NE(obs.find("SITE" + std::string(56, ' ') + "MARKER NAME         "), std::string::npos);

  WriteText(d / "DSITEA03.123",
            "%VER=1\nC 345600.000000,1200\nXDR,P,1.0132,B,PS1,C,21.5,C,TS1,H,45.0,P,HS1\n");
  const std::string metJob =
      WriteJobFile(d, 1, "", "", d / "DSITEA03.123", "", "", d / "SITE1231.03M");
  EXPECT_EQ(RunBrenquad({"-P", metJob}), 0);
  const std::string met = Read(d / "SITE1231.03M");
  EXPECT_EQ(rnxcheck::StrictProblems(met), std::vector<std::string>{});
  EXPECT_NE(met.find("  3  1  9  0  0  0 1013.2   21.5   45.0"), std::string::npos);

  // -I with its companions on the command line.
  EXPECT_EQ(RunBrenquad({"-I", d / "BSITEA03.123", d / "ESITEA03.123", "-O", "other.03O", "-N",
                 "other.03N", "-S", "0"}),
            0);
  EXPECT_TRUE(fs::exists(d / "other.03O"));
}
