#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/Gnsstime.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Runs one of GeographicLib's tools on fixed arguments (no shell) with the lines of
// input in a file; returns its output lines, or an empty list when it did not run.
std::vector<std::string> RunGeoTool(const std::string& tool, std::vector<std::string> args,
                                    const std::string& input) {
  const fs::path dir = fs::temp_directory_path() /
                       ("suite_gnsstime_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path in = dir / "in.txt";
  const fs::path out = dir / "out.txt";
  { std::ofstream(in) << input; }
  fs::remove(out);
  args.insert(args.begin(), tool);
  args.insert(args.end(), {"--input-file", in.string(), "--output-file", out.string()});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  std::vector<std::string> lines;
  if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return lines;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return lines;
  std::ifstream f(out);
  for (std::string line; std::getline(f, line);) lines.push_back(line);
  fs::remove_all(dir);
  return lines;
}

std::vector<double> Numbers(const std::string& line) {
  std::istringstream s(line);
  std::vector<double> v;
  for (double d; s >> d;) v.push_back(d);
  return v;
}

double SecondsOfDay(int h, int m, double s) { return 3600.0 * h + 60.0 * m + s; }

struct Instant {
  int year, month, day, hour, minute;
  double seconds;
};

}  // namespace

TEST(GnssTime, KnownDates) {
  int week = -1;
  double sow = -1;
  CalendarToGpsTime(1980, 1, 6, 0, 0, 0.0, week, sow);
  EXPECT_EQ(week, 0);
  EXPECT_EQ(sow, 0.0);
  int mjd = 0;
  double frac = -1;
  GpsTimeToMjd(0, 0.0, mjd, frac);
  EXPECT_EQ(mjd, 44244);
  EXPECT_EQ(frac, 0.0);
  int y, doy, h, mi;
  double s;
  GpsTimeToYearDoy(0, 0.0, y, doy, h, mi, s);
  EXPECT_EQ(y, 1980);
  EXPECT_EQ(doy, 6);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(mi, 0);
  EXPECT_EQ(s, 0.0);

  EXPECT_EQ(CalendarToMjd(1901, 1, 1), 15385);
  EXPECT_EQ(CalendarToDoy(2000, 12, 31), 366);
  EXPECT_EQ(CalendarToDoy(2001, 12, 31), 365);

  // Week roll-overs and a Saturday of known weeks.
  struct {
    int y, mo, d, h;
    int week;
    double sow;
  } known[] = {{1999, 8, 22, 0, 1024, 0.0},
               {2000, 1, 1, 0, 1042, 518400.0},
               {2019, 4, 7, 0, 2048, 0.0},
               {2026, 12, 15, 12, 2449, 2 * 86400.0 + 43200.0}};
  for (const auto& k : known) {
    CalendarToGpsTime(k.y, k.mo, k.d, k.h, 0, 0.0, week, sow);
    EXPECT_EQ(week, k.week) << k.y << "-" << k.mo << "-" << k.d;
    EXPECT_NEAR(sow, k.sow, 1e-9) << k.y << "-" << k.mo << "-" << k.d;
  }
}

TEST(GnssTime, ExactMidnightIsOnItsOwnDay) {
  // 86400.0 s of week is Monday 00:00:00, not Sunday 23:59:59.99999999997.
  int y, mo, d, h, mi;
  double s;
  GpsTimeToCalendar(1024, 86400.0, y, mo, d, h, mi, s);
  EXPECT_EQ(y, 1999);
  EXPECT_EQ(mo, 8);
  EXPECT_EQ(d, 23);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(mi, 0);
  EXPECT_EQ(s, 0.0);
  GpsTimeToCalendar(1024, 86400.5, y, mo, d, h, mi, s);
  EXPECT_EQ(d, 23);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(mi, 0);
  EXPECT_NEAR(s, 0.5, 1e-9);

  // Every midnight of a week, and the year boundary 2008/2009 (Thursday).
  for (int day = 0; day < 7; ++day) {
    int mjd = 0;
    double frac = -1;
    GpsTimeToMjd(1500, day * 86400.0, mjd, frac);
    EXPECT_EQ(mjd, 44244 + 7 * 1500 + day);
    EXPECT_EQ(frac, 0.0);
  }
  int week;
  double sow;
  CalendarToGpsTime(2009, 1, 1, 0, 0, 0.0, week, sow);
  int doy;
  GpsTimeToYearDoy(week, sow, y, doy, h, mi, s);
  EXPECT_EQ(y, 2009);
  EXPECT_EQ(doy, 1);
  EXPECT_EQ(h, 0);
}

TEST(GnssTime, RoundTripsAcrossDayWeekAndYearBoundaries) {
  std::vector<Instant> instants;
  const Instant bases[] = {
      {1999, 12, 31, 23, 59, 59.5},  // year 2000 (leap)
      {2000, 12, 31, 23, 59, 59.0},  // day 366 to 1 January
      {2004, 2, 28, 23, 59, 59.0},   // 29 February
      {2005, 2, 28, 23, 59, 59.0},   // common year: 1 March
      {2019, 4, 6, 23, 59, 59.0},    // Saturday to Sunday: new week 2048
      {2026, 12, 31, 23, 59, 59.0},
      {2099, 12, 30, 23, 59, 59.0},
  };
  // Each base, the exact midnight after it, and a few times past it.
  for (const auto& b : bases) {
    instants.push_back(b);
    for (double extra : {1.0, 1.5, 3600.0, 86399.0}) {
      int w;
      double sw;
      CalendarToGpsTime(b.year, b.month, b.day, b.hour, b.minute, b.seconds + extra, w, sw);
      int y, mo, d, h, mi;
      double s;
      GpsTimeToCalendar(w, sw + 1e-9, y, mo, d, h, mi, s);
      instants.push_back({y, mo, d, h, mi, std::round(s * 2) / 2});
    }
  }
  for (const auto& t : instants) {
    SCOPED_TRACE(testing::Message() << t.year << "-" << t.month << "-" << t.day << " "
                                    << t.hour << ":" << t.minute << ":" << t.seconds);
    int week;
    double sow;
    CalendarToGpsTime(t.year, t.month, t.day, t.hour, t.minute, t.seconds, week, sow);
    ASSERT_GE(sow, 0.0);
    ASSERT_LT(sow, 604800.0);

    int y, mo, d, h, mi;
    double s;
    GpsTimeToCalendar(week, sow, y, mo, d, h, mi, s);
    EXPECT_EQ(y, t.year);
    EXPECT_EQ(mo, t.month);
    EXPECT_EQ(d, t.day);
    EXPECT_NEAR(SecondsOfDay(h, mi, s), SecondsOfDay(t.hour, t.minute, t.seconds), 1e-6);

    int doy;
    GpsTimeToYearDoy(week, sow, y, doy, h, mi, s);
    EXPECT_EQ(doy, CalendarToDoy(t.year, t.month, t.day));
    int w2;
    double sow2;
    YearDoyToGpsTime(y, doy, h, mi, s, w2, sow2);
    EXPECT_EQ(w2, week);
    EXPECT_NEAR(sow2, sow, 1e-6);

    int mjd;
    double frac;
    GpsTimeToMjd(week, sow, mjd, frac);
    EXPECT_EQ(mjd, CalendarToMjd(t.year, t.month, t.day));
    int ymjd;
    double yfrac;
    YearDoyToMjd(t.year, doy, t.hour, t.minute, t.seconds, ymjd, yfrac);
    EXPECT_EQ(ymjd, mjd);
    EXPECT_NEAR(yfrac, frac, 1e-12);
    MjdToGpsTime(mjd, frac, w2, sow2);
    EXPECT_EQ(w2, week);
    EXPECT_NEAR(sow2, sow, 1e-6);
  }
}

TEST(GnssTime, DayOfYearAndMonthDayAgreeForEveryDay) {
  for (int year : {2000, 2001, 2100 - 1}) {
    const int days = year % 4 == 0 ? 366 : 365;
    int expectMonth = 1, expectDay = 0;
    const int monthLen[] = {31, year % 4 == 0 ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int doy = 1; doy <= days; ++doy) {
      if (++expectDay > monthLen[expectMonth - 1]) {
        expectDay = 1;
        ++expectMonth;
      }
      int m, d;
      DoyToMonthDay(year, doy, m, d);
      ASSERT_EQ(m, expectMonth) << year << " day " << doy;
      ASSERT_EQ(d, expectDay) << year << " day " << doy;
      ASSERT_EQ(CalendarToDoy(year, m, d), doy);
    }
  }
  int m, d;
  DoyToMonthDay(2004, 60, m, d);
  EXPECT_EQ(m * 100 + d, 229);
  DoyToMonthDay(2005, 60, m, d);
  EXPECT_EQ(m * 100 + d, 301);
}

TEST(GnssTime, DayFractionToHms) {
  int h, m;
  double s;
  DayFractionToHms(0.5, h, m, s);
  EXPECT_EQ(h, 12);
  EXPECT_EQ(m, 0);
  EXPECT_NEAR(s, 0.0, 1e-9);
  DayFractionToHms((3600.0 * 23 + 60 * 59 + 30.25) / 86400.0, h, m, s);
  EXPECT_EQ(h, 23);
  EXPECT_EQ(m, 59);
  EXPECT_NEAR(s, 30.25, 1e-6);
}

TEST(GnssTime, AddSecondsNormalisesTheWeek) {
  struct {
    int week;
    long double sow, add;
    int expectWeek;
    long double expectSow;
  } cases[] = {
      {100, 604000, 1000, 101, 200},
      {100, 0, -605000, 98, 604600},
      {100, 302400, 0, 100, 302400},
      {100, 604799.5L, 0.5L, 101, 0},
      {100, 10, -10, 100, 0},
      {100, 10, -11, 99, 604799},
  };
  for (const auto& c : cases) {
    int w = -1;
    long double s = -1;
    AddSecondsToGpsTime(c.week, c.sow, c.add, w, s);
    EXPECT_EQ(w, c.expectWeek) << static_cast<double>(c.sow) << " + " << static_cast<double>(c.add);
    EXPECT_NEAR(static_cast<double>(s), static_cast<double>(c.expectSow), 1e-6);
  }
  int w;
  double s;
  AddSecondsToGpsTime(100, 604000.0, 1000.0, w, s);
  EXPECT_EQ(w, 101);
  EXPECT_NEAR(s, 200.0, 1e-9);
}

TEST(GnssTime, CompareWithAndWithoutTolerance) {
  long double diff = 0;
  EXPECT_EQ(CompareGpsTimes(0.1L, 100, 5.0L, 100, 5.05L, diff), 0);
  EXPECT_NEAR(static_cast<double>(diff), 0.05, 1e-9);
  EXPECT_EQ(CompareGpsTimes(0.1L, 100, 5.0L, 100, 5.2L, diff), 1);
  EXPECT_EQ(CompareGpsTimes(0.1L, 100, 5.2L, 100, 5.0L, diff), -1);
  EXPECT_EQ(CompareGpsTimes(0.0L, 100, 5.0L, 100, 5.05L, diff), 1);
  EXPECT_EQ(CompareGpsTimes(0.0L, 100, 5.0L, 100, 5.0L, diff), 0);
  EXPECT_EQ(CompareGpsTimes(0.0L, 101, 0.0L, 100, 604799.0L, diff), -1);
  EXPECT_NEAR(static_cast<double>(diff), -1.0, 1e-9);
  double d = 0;
  EXPECT_EQ(CompareGpsTimes(-1.0, 100.0, 0.0, 99.0, 604800.0, d), 0);
  EXPECT_EQ(d, 0.0);
}

TEST(GnssTime, ResolveTimeOfDayPicksTheNearestDay) {
  struct {
    int refWeek;
    double refSow, tod;
    int week;
    double sow;
  } cases[] = {
      // 23:59:00 on Monday, then 30 s: Tuesday 00:00:30.
      {1500, 86400 + 86340, 30, 1500, 2 * 86400 + 30},
      // 00:01:00 on Monday, then 86370 s: Sunday 23:59:30.
      {1500, 86400 + 60, 86370, 1500, 86370},
      // Across the week: Sunday 00:01:00 and 23:59:30 is the Saturday before.
      {1500, 60, 86370, 1499, 6 * 86400 + 86370},
      // Saturday 23:59:00 and 00:00:30 is the next week's Sunday.
      {1500, 6 * 86400 + 86340, 30, 1501, 30},
      // Same day both ways.
      {1500, 3 * 86400 + 43000, 40000, 1500, 3 * 86400 + 40000},
      // Reference at an exact midnight.
      {1500, 2 * 86400, 30, 1500, 2 * 86400 + 30},
  };
  for (const auto& c : cases) {
    int w = -1;
    double s = -1;
    ResolveTimeOfDay(c.refWeek, c.refSow, c.tod, w, s);
    EXPECT_EQ(w, c.week) << c.refSow << " / " << c.tod;
    EXPECT_NEAR(s, c.sow, 1e-6) << c.refSow << " / " << c.tod;
  }
}

TEST(GnssTime, DegreesMinutesSeconds) {
  struct {
    double value;
    int d, m;
    double s;
  } cases[] = {{-12.5, -12, 30, 0.0}, {-0.5, 0, 30, 0.0}, {45.25, 45, 15, 0.0},
               {10.0 + 20.0 / 60 + 30.5 / 3600, 10, 20, 30.5}};
  for (const auto& c : cases) {
    int d, m;
    double s;
    DegreesToDms(c.value, d, m, s);
    EXPECT_EQ(d, c.d) << c.value;
    EXPECT_EQ(m, c.m) << c.value;
    EXPECT_NEAR(s, c.s, 1e-6) << c.value;
  }
  EXPECT_DOUBLE_EQ(DmsToDegrees(-12, 30, 0.0), -12.5);
  EXPECT_NEAR(DmsToDegrees(10, 20, 30.5), 10.0 + 20.0 / 60 + 30.5 / 3600, 1e-12);
}

// The plain form loses the sign of a value between -1 and 0; the sign-keeping forms must
// carry it both ways so that a DMS display can round-trip a southern or western value.
TEST(GnssTime, DegreesMinutesSecondsKeepTheSign) {
  struct {
    double value;
    bool negative;
    int d, m;
    double s;
  } cases[] = {{-0.5, true, 0, 30, 0.0},     {-12.5, true, -12, 30, 0.0},
               {0.25, false, 0, 15, 0.0},    {-0.0, false, 0, 0, 0.0},
               {-0.0001, true, 0, 0, 0.36},  {33.5, false, 33, 30, 0.0}};
  for (const auto& c : cases) {
    int d = 99, m = 99;
    double s = 99;
    bool negative = !c.negative;
    DegreesToDms(c.value, d, m, s, negative);
    EXPECT_EQ(negative, c.negative) << c.value;
    EXPECT_EQ(d, c.d) << c.value;
    EXPECT_EQ(m, c.m) << c.value;
    EXPECT_NEAR(s, c.s, 1e-9) << c.value;
    EXPECT_NEAR(DmsToDegrees(d, m, s, negative), c.value, 1e-12) << c.value;
  }
  // The flag decides the sign even when the degrees say otherwise.
  EXPECT_DOUBLE_EQ(DmsToDegrees(0, 30, 0.0, true), -0.5);
  EXPECT_DOUBLE_EQ(DmsToDegrees(-12, 30, 0.0, true), -12.5);
  EXPECT_DOUBLE_EQ(DmsToDegrees(12, 30, 0.0, false), 12.5);
}

TEST(Geodesy, SpecialPointsOfTheEcefInverse) {
  const double a = kWgs84SemiMajorAxis, f = kWgs84Flattening;
  const double b = a * std::sqrt(1.0 - (2.0 - f) * f);
  struct {
    double x, y, z, lat, lon, h;
  } cases[] = {{0, 0, b, 90, 90, 0},          {0, 0, -b, -90, 90, 0},
               {6378137, 0, 0, 0, 0, 0},      {0, -6378137, 0, 0, 270, 0},
               {0, 6378237, 0, 0, 90, 100},   {-6378137, 0, 0, 0, 180, 0}};
  for (const auto& c : cases) {
    double lat = -1, lon = -1, h = -1, x = c.x, y = c.y, z = c.z;
    GeodeticEcefConvert(0, a, f, lat, lon, h, x, y, z);
    EXPECT_NEAR(lat, c.lat, 1e-9) << c.x << " " << c.y << " " << c.z;
    EXPECT_NEAR(lon, c.lon, 1e-9) << c.x << " " << c.y << " " << c.z;
    EXPECT_NEAR(h, c.h, 1e-6) << c.x << " " << c.y << " " << c.z;
  }
  double lat = 1, lon = 2, h = 3, x = 4, y = 5, z = 6;
  GeodeticEcefConvert(7, a, f, lat, lon, h, x, y, z);
  EXPECT_EQ(lat + lon + h + x + y + z, 21.0);
}

TEST(Geodesy, EcefAgreesWithGeographicLib) {
  const double a = kWgs84SemiMajorAxis, f = kWgs84Flattening;
  struct Point {
    double lat, lon, h;
  };
  std::vector<Point> points;
  for (double lat : {90.0, 89.9999, 75.0, 45.0, 30.5, 0.0001, 0.0, -0.0001, -45.0, -60.0, -90.0})
    for (double lon : {0.0, 45.0, 90.0, 179.999, 180.0, 270.0, 359.5})
      for (double h : {-100.0, 0.0, 1234.567, 20200000.0}) points.push_back({lat, lon, h});

  std::ostringstream in;
  in.precision(17);
  for (const auto& p : points) in << p.lat << " " << p.lon << " " << p.h << "\n";
  const std::vector<std::string> eArgs = {"-e", "6378137", "0.00335281066474", "-p", "9"};
  const auto forward = RunGeoTool("/usr/bin/CartConvert", eArgs, in.str());
  ASSERT_EQ(forward.size(), points.size()) << "CartConvert did not run";

  std::ostringstream back;
  back.precision(17);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto& p = points[i];
    const auto ref = Numbers(forward[i]);
    ASSERT_EQ(ref.size(), 3u) << forward[i];
    double lat = p.lat, lon = p.lon, h = p.h, x = 0, y = 0, z = 0;
    GeodeticEcefConvert(1, a, f, lat, lon, h, x, y, z);
    SCOPED_TRACE(testing::Message() << p.lat << " " << p.lon << " " << p.h);
    EXPECT_NEAR(x, ref[0], 0.001);
    EXPECT_NEAR(y, ref[1], 0.001);
    EXPECT_NEAR(z, ref[2], 0.001);
    back << ref[0] << " " << ref[1] << " " << ref[2] << "\n";
  }

  std::vector<std::string> rArgs = eArgs;
  rArgs.insert(rArgs.begin(), "-r");
  const auto reverse = RunGeoTool("/usr/bin/CartConvert", rArgs, back.str());
  ASSERT_EQ(reverse.size(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto ref = Numbers(reverse[i]);
    ASSERT_EQ(ref.size(), 3u) << reverse[i];
    const auto xyz = Numbers(forward[i]);
    double lat = 0, lon = 0, h = 0, x = xyz[0], y = xyz[1], z = xyz[2];
    GeodeticEcefConvert(0, a, f, lat, lon, h, x, y, z);
    SCOPED_TRACE(testing::Message() << "from " << forward[i]);
    // Compare as positions: 1 mm along each axis of the local frame.
    double refLon = ref[1] < 0 ? ref[1] + 360.0 : ref[1];
    const double radius = a + std::fabs(h) + 1.0;
    EXPECT_NEAR(lat * M_PI / 180.0 * radius, ref[0] * M_PI / 180.0 * radius, 0.001);
    const double dLon = std::remainder(lon - refLon, 360.0);
    EXPECT_NEAR(dLon * M_PI / 180.0 * radius * std::cos(ref[0] * M_PI / 180.0), 0.0, 0.001);
    EXPECT_NEAR(h, ref[2], 0.001);
    EXPECT_GE(lon, 0.0);
    EXPECT_LT(lon, 360.0);
  }
}

TEST(Geodesy, BaselineAndGeodesic) {
  double az, el, d, e, n, u, faz, baz, dist;
  ComputeBaseline(45, 10, 100, 45, 10, 100, az, el, d, e, n, u, faz, baz, dist);
  EXPECT_EQ(az + el + d + e + n + u + faz + dist, 0.0);
  EXPECT_EQ(baz, 180.0);

  // 1 km due north and 100 m up.
  const double lat2 = 45.0 + 1000.0 / 111131.745;
  ComputeBaseline(45, 10, 100, lat2, 10, 200, az, el, d, e, n, u, faz, baz, dist);
  EXPECT_NEAR(std::remainder(az, 360.0), 0.0, 0.01);
  EXPECT_NEAR(e, 0.0, 1e-6);
  EXPECT_NEAR(n, 1000.0, 1.0);
  EXPECT_NEAR(u, 100.0, 0.2);
  EXPECT_NEAR(el, std::atan2(u, n) * 180.0 / M_PI, 0.01);

  // Geodesics against GeographicLib's GeodSolve.
  struct {
    double lat1, lon1, lat2, lon2;
  } lines[] = {{40, -75, 51, 0}, {-33.9, 18.4, 35.7, 139.7}, {0, 0, 0.5, 179.0}, {10, 10, 10.001, 10}};
  std::ostringstream in;
  in.precision(17);
  for (const auto& l : lines) in << l.lat1 << " " << l.lon1 << " " << l.lat2 << " " << l.lon2 << "\n";
  const auto out = RunGeoTool("/usr/bin/GeodSolve",
                              {"-i", "-e", "6378137", "0.00335281066474", "-p", "6"}, in.str());
  ASSERT_EQ(out.size(), std::size(lines));
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    const auto& l = lines[i];
    const auto ref = Numbers(out[i]);  // azi1 azi2 s12
    const double r = M_PI / 180.0;
    GeodesicInverse(l.lat1 * r, l.lon1 * r, l.lat2 * r, l.lon2 * r, faz, baz, dist);
    SCOPED_TRACE(out[i]);
    EXPECT_NEAR(std::remainder(faz - ref[0], 360.0), 0.0, 1e-6);
    // GeographicLib gives the azimuth at point 2 in the forward direction.
    EXPECT_NEAR(std::remainder(baz - (ref[1] + 180.0), 360.0), 0.0, 1e-6);
    EXPECT_NEAR(dist, ref[2], 0.001);
  }
}
