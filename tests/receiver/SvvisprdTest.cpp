// The visibility predictor: its refusals, and its azimuths and elevations against an
// independent computation from the published orbit equations (tests/receiver/svvis_truth.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

#include "receiver/Svvisprd.h"
#include "sim/rxsim/Scene.h"
#include "support/Spawn.h"

namespace fs = std::filesystem;

namespace {

DalReplyRec Almanac(double sqrtA) {
  DalReplyRec a = rxsim::SceneAlmanac(5, 2450, 319488);
  a.sqrtA = sqrtA;
  return a;
}

TEST(Svvisprd, RefusesNumbersOutsideItsSlotsAndUnusableOrbits) {
  C_SVPredictions p;
  p.StoreAlmanac(7, Almanac(6000.0));
  p.StoreAlmanac(8, Almanac(4999.9));
  p.StoreAlmanac(9, Almanac(6000.1));
  p.StoreAlmanac(10, Almanac(5000.0));
  struct Case {
    int prn;
    bool ok;
  } cases[] = {{0, false}, {66, false}, {-1, false}, {3, false}, {7, true},
               {8, false}, {9, false},  {10, true}};
  for (const Case& c : cases) {
    double az = 123, el = 45;
    EXPECT_EQ(p.PredictAzEl(c.prn, 2450, 320000, az, el), c.ok) << c.prn;
    if (!c.ok) {
      EXPECT_EQ(az, 0.0) << c.prn;
      EXPECT_EQ(el, -80.0) << c.prn;
    }
  }
}

TEST(Svvisprd, LineOfSightStraightUpHasAzimuthNinety) {
  // Station at latitude 0, longitude 0: up is +X.
  double az = 0, el = 0;
  C_SVPredictions::LocalAzEl(20e6, 0, 0, 0.0, 1.0, 0.0, 1.0, az, el);
  EXPECT_EQ(az, 90.0);
  EXPECT_NEAR(el, 90.0, 1e-9);
  // Due north and due east of the same station.
  C_SVPredictions::LocalAzEl(0, 0, 1e6, 0.0, 1.0, 0.0, 1.0, az, el);
  EXPECT_NEAR(az, 0.0, 1e-9);
  C_SVPredictions::LocalAzEl(0, 1e6, 0, 0.0, 1.0, 0.0, 1.0, az, el);
  EXPECT_NEAR(az, 90.0, 1e-9);
}

struct Station {
  const char* name;
  double lat, lon, h;
};

TEST(Svvisprd, AgreesWithAnIndependentComputationAtSeveralStationsAcrossAWeek) {
  const int week = 2450;
  const int toa = 589824;  // late in the week: the requested times cross into the next one
  const Station stations[] = {{"north", 48.1173, 11.5166667, 545.4},
                              {"south", -33.9249, 18.4241, 12.0},
                              {"pole", 89.5, 30.0, 100.0},
                              {"equator", 0.0, -78.5, 2800.0}};
  const std::pair<int, double> times[] = {
      {week, 570000.0}, {week, 604000.0}, {week + 1, 500.0}, {week + 1, 40000.0}};
  const fs::path dir = fs::temp_directory_path() / ("svvis_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  int compared = 0;
  for (const Station& st : stations) {
    C_SVPredictions p;
    p.SetStation(st.name, st.lat, st.lon, st.h);
    std::ostringstream in;
    in.precision(17);
    in << "station " << st.lat << " " << st.lon << " " << st.h << "\n";
    for (int prn = 1; prn <= 31; ++prn) {
      const DalReplyRec a = rxsim::SceneAlmanac(prn, week, toa);
      p.StoreAlmanac(prn, a);
      in << "alm " << prn << " " << a.week << " " << a.toa << " " << a.sqrtA << " "
         << static_cast<double>(a.e) << " " << static_cast<double>(a.i) << " " << a.omega0 << " "
         << a.omega << " " << a.m0 << " " << static_cast<double>(a.omegaDot) << "\n";
    }
    for (const auto& [w, s] : times)
      for (int prn = 1; prn <= 31; ++prn) in << "at " << prn << " " << w << " " << s << "\n";
    const fs::path input = dir / (std::string(st.name) + ".in");
    const fs::path output = dir / (std::string(st.name) + ".out");
    std::ofstream(input) << in.str();
    ASSERT_EQ(testsupport::SpawnAndWait({"/usr/bin/python3",
                                         std::string(SUITE_FIXTURES) + "/../receiver/svvis_truth.py",
                                         input.string()},
                                        output.string()),
              0);
    std::ifstream out(output);
    int prn = 0, w = 0;
    double s = 0, az = 0, el = 0;
    while (out >> prn >> w >> s >> az >> el) {
      double paz = 0, pel = 0;
      ASSERT_TRUE(p.PredictAzEl(prn, w, s, paz, pel));
      EXPECT_NEAR(pel, el, 0.01) << st.name << " PRN " << prn << " at " << w << "/" << s;
      // Azimuth is undefined at the zenith; everywhere else it must agree.
      if (el < 89.0) {
        double d = std::fabs(paz - az);
        if (d > 180) d = 360 - d;
        EXPECT_LT(d, 0.01) << st.name << " PRN " << prn << " at " << w << "/" << s;
      }
      ++compared;
    }
  }
  fs::remove_all(dir);
  EXPECT_EQ(compared, 4 * 4 * 31);
}

TEST(Svvisprd, WeekBoundaryCountsWholeWeeks) {
  // The same instant named from either side of the boundary gives the same sky.
  C_SVPredictions p;
  p.SetStation("s", 10, 20, 0);
  p.StoreAlmanac(4, rxsim::SceneAlmanac(4, 2450, 589824));
  double az1, el1, az2, el2;
  ASSERT_TRUE(p.PredictAzEl(4, 2451, 100.0, az1, el1));
  ASSERT_TRUE(p.PredictAzEl(4, 2450, 604900.0, az2, el2));
  EXPECT_NEAR(az1, az2, 1e-9);
  EXPECT_NEAR(el1, el2, 1e-9);
  // Half a week later the satellite has moved: no half-week folding of the time.
  double az3, el3;
  ASSERT_TRUE(p.PredictAzEl(4, 2451, 100.0 + 302400.0, az3, el3));
  EXPECT_GT(std::fabs(el3 - el1) + std::fabs(az3 - az1), 0.1);
}

}  // namespace
