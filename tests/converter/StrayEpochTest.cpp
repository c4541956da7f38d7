// An epoch out of place in a B-file costs only itself: the epochs around it decide which
// one is the stray, every other epoch reaches the observation file in its own week, and
// each one left out is named by its place in the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/Gnsstime.h"
#include "converter/Cnvjob.h"
#include "converter/Cnvsetng.h"
#include "converter/RawFixtures.h"
#include "converter/RinexCheck.h"

namespace fs = std::filesystem;
using namespace fixture;

namespace {

struct At {
  int week;
  double tow;
  bool operator==(const At&) const = default;
};

constexpr std::int64_t kEpochBytes = 67 + 2 * 97;

// An epoch of two satellites at this time of week; its values tell it from the others.
Epoch AnEpoch(double tow) {
  Epoch e;
  e.tow = tow;
  e.pos[0] = 4331297.0;
  e.channels.resize(2);
  e.channels[0].prn = 3;
  e.channels[1].prn = 17;
  for (auto& c : e.channels)
    for (auto& k : c.block) {
      k.rawRange = 0.072 + 1e-9 * tow;
      k.phase = 1e5 + tow;
      k.snr = 45;
    }
  return e;
}

std::vector<std::uint8_t> BFileOf(int week, const std::vector<double>& tows) {
  Bytes b;
  PutHeader(b, "Rk-40", week, 3, 3);
  for (double t : tows) PutEpoch(b, AnEpoch(t));
  return b.data();
}

std::vector<std::uint8_t> EFileOf(int week, std::int32_t toe) {
  Bytes e;
  GpsEph g;
  g.week = static_cast<std::int16_t>(week);
  g.tx = toe - 600;
  g.toc = g.toe = toe;
  for (int prn : {3, 17}) {
    g.prn = prn;
    PutGpsEph(e, g);
  }
  return e.data();
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The epoch line of a time, as the observation file writes it.
std::string EpochLine(const At& a) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double s = 0;
  GpsTimeToCalendar(a.week, a.tow + 1e-9, y, mo, d, h, mi, s);
  char line[40];
  std::snprintf(line, sizeof line, " %02d%3d%3d%3d%3d%11.7f  0", y % 100, mo, d, h, mi, s);
  return line;
}

struct Converted {
  bool ok = false;
  bool skipped = false;
  std::string warnings;
  std::vector<std::string> epochLines;
};

Converted Convert(const std::vector<std::uint8_t>& b, const std::vector<std::uint8_t>& e,
                  bool clockAdjustment = true) {
  char t[] = "/tmp/brqstrayXXXXXX";
  const fs::path dir = ::mkdtemp(t);
  const std::string bName = (dir / "BSITEA03.123").string(),
                    eName = (dir / "ESITEA03.123").string();
  const std::string obs = (dir / "SITE1231.03O").string(), nav = (dir / "SITE1231.03N").string();
  Converted c;
  if (!WriteFile(bName, b) || !WriteFile(eName, e)) return c;
  ResetConverterSettings();
  ConverterJob job;
  std::string errors;
  job.reportError = [&](const std::string& text, const std::string&) { errors += text; };
  job.reportWarning = [&](const std::string& text, const std::string&) {
    c.warnings += text + "\n";
  };
  const char* argv[] = {"Brenquad", "-I",        bName.c_str(), eName.c_str(),
                        "-O",       obs.c_str(), "-N",          nav.c_str()};
  if (job.ParseCommandLine(8, argv) && job.PrepareObsNavJob()) {
    job.clockAdjustment = clockAdjustment;
    std::atomic<bool> stop{false};
    ConverterJob::MetProblem met;
    job.RunConversion(stop, nullptr, met);
    c.ok = job.FinishOutputs();
    c.skipped = job.recordsSkipped;
  }
  job.CloseJobFiles();
  const std::string text = Read(obs);
  EXPECT_EQ(rnxcheck::StrictProblems(text), std::vector<std::string>{}) << errors;
  for (const std::string& l : rnxcheck::CrLfLines(text))
    if (l.size() > 29 && l.compare(26, 3, "  0") == 0 && l[0] == ' ')
      c.epochLines.push_back(l.substr(0, 29));
  std::error_code ec;
  fs::remove_all(dir, ec);
  return c;
}

std::vector<double> Steps(double from, int n, double step = 30) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(from + step * i);
  return v;
}

}  // namespace

TEST(ConverterStrays, AnEpochOutOfPlaceCostsOnlyItselfAndEveryOtherKeepsItsWeek) {
  const std::vector<double> day = Steps(345600, 40);
  // Across the end of week 1200: 20 epochs before it, 20 after.
  const std::vector<double> roll = [] {
    std::vector<double> v = Steps(604800 - 600, 20);
    for (double t : Steps(0, 20)) v.push_back(t);
    return v;
  }();
  auto weeksOf = [](const std::vector<double>& tows, int week) {
    std::vector<At> v;
    for (std::size_t i = 0; i < tows.size(); ++i) {
      if (i > 0 && tows[i] < tows[i - 1]) ++week;
      v.push_back({week, tows[i]});
    }
    return v;
  };
  struct Case {
    const char* name;
    std::vector<double> file;  // the times of week in the B-file, in its order
    std::vector<At> expected;  // the epochs of the observation file
    std::vector<int> strays;   // the indices in the file of the epochs left out
    std::int32_t toe = 352800;
  };
  std::vector<Case> cases;
  {
    std::vector<double> f = day;
    f.insert(f.begin() + 5, day[37]);
    cases.push_back({"a copy of a later epoch inserted early", f, weeksOf(day, 1200), {5}});
  }
  {
    std::vector<double> f = day;
    f[0] = day[37];
    cases.push_back({"a copy of a later epoch written over the first",
                     f,
                     weeksOf(std::vector<double>(day.begin() + 1, day.end()), 1200),
                     {0}});
  }
  {
    std::vector<double> f = day;
    std::swap(f[9], f[29]);
    std::vector<double> kept;
    for (std::size_t i = 0; i < day.size(); ++i)
      if (i != 9 && i != 29) kept.push_back(day[i]);
    cases.push_back({"two epochs swapped", f, weeksOf(kept, 1200), {9, 29}});
  }
  {
    std::vector<double> f = day;
    std::rotate(f.begin(), f.end() - 1, f.end());
    cases.push_back({"the last moved first",
                     f,
                     weeksOf(std::vector<double>(day.begin(), day.end() - 1), 1200),
                     {0}});
  }
  {
    // A stray more than half a week ahead reads as a week back from the epoch after it:
    // that must not move the epochs after it into the next week.
    std::vector<double> f = day;
    f.insert(f.begin() + 20, day[20] + 400000);
    cases.push_back({"a stray more than half a week ahead", f, weeksOf(day, 1200), {20}});
  }
  {
    // A copy of an epoch of the next week before the week's end.
    std::vector<double> f = roll;
    f.insert(f.begin() + 10, roll[30]);
    cases.push_back({"a copy of an epoch of the next week before the week ends",
                     f,
                     weeksOf(roll, 1200),
                     {10},
                     604800 - 3600});
  }
  {
    const std::vector<double> sessions = [] {
      std::vector<double> v = Steps(100000, 20);
      for (double t : Steps(500000, 20)) v.push_back(t);
      return v;
    }();
    cases.push_back({"two sessions of one week more than half a week apart",
                     sessions,
                     weeksOf(sessions, 1200),
                     {},
                     302400});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted r = Convert(BFileOf(1200, c.file), EFileOf(1200, c.toe));
    ASSERT_TRUE(r.ok) << r.warnings;
    std::vector<std::string> expected;
    for (const At& a : c.expected) expected.push_back(EpochLine(a));
    EXPECT_EQ(r.epochLines, expected);
    EXPECT_EQ(r.skipped, !c.strays.empty()) << r.warnings;
    for (int i : c.strays)
      EXPECT_NE(r.warnings.find("epoch at byte " + std::to_string(90 + i * kEpochBytes) + ": "),
                std::string::npos)
          << r.warnings;
  }
}

// With the receiver's millisecond clock jumps taken out of the times, an epoch whose ranges
// all lie half a second off (damage, not a jump of a millisecond or two) moves the time of
// no epoch after it.
TEST(ConverterStrays, AnEpochWithDamagedRangesMovesNoOtherEpochInTime) {
  const std::vector<double> tows = Steps(345600, 30, 10);
  Bytes b;
  PutHeader(b, "Rk-40", 1200, 3, 3);
  for (std::size_t i = 0; i < tows.size(); ++i) {
    Epoch e = AnEpoch(tows[i]);
    for (auto& c : e.channels) {
      c.block[0].quality = 24;  // a fix of its own: what lets the writer follow clock jumps
      if (i == 20) c.block[0].rawRange += 0.5;
    }
    PutEpoch(b, e);
  }
  const Converted r = Convert(b.data(), EFileOf(1200, 352800), false);
  ASSERT_TRUE(r.ok) << r.warnings;
  std::vector<std::string> expected;
  for (double t : tows) expected.push_back(EpochLine({1200, t}));
  EXPECT_EQ(r.epochLines, expected);
}
