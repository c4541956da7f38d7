#include "common/Gnsstime.h"

#include <cmath>

namespace {

// The 15- and 16-digit decimals the stored results were made with; kept on purpose.
constexpr double kDegToRad = 0.0174532925199433;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kPerDay = 1.157407407407407e-05;  // just under 1/86400
constexpr double kPi = 3.14159265358979323846;

constexpr int kGpsEpochMjd = 44244;
constexpr int kMjd1901 = 15385;
constexpr double kSecondsPerDay = 86400.0;

constexpr int kDaysBefore[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

int LeapIndex(int year) { return year % 4 == 0 ? 1 : 0; }

}  // namespace

void GeodeticEcefConvert(int direction, double a, double f, double& latitude, double& longitude,
                         double& height, double& x, double& y, double& z) {
  const double e2 = (2.0 - f) * f;
  if (direction == 1) {
    const double phi = latitude * kDegToRad;
    const double lambda = longitude * kDegToRad;
    const double sphi = std::sin(phi);
    const double cphi = std::cos(phi);
    const double n = a / std::sqrt(1.0 - e2 * sphi * sphi);
    x = (n + height) * cphi * std::cos(lambda);
    y = (n + height) * cphi * std::sin(lambda);
    z = ((1.0 - e2) * n + height) * sphi;
    return;
  }
  if (direction != 0) return;

  const double p = std::sqrt(x * x + y * y);
  double phi = 0.0;
  double h = 0.0;
  if (p < 0.0001) {
    phi = z < 0.0 ? -kPi / 2.0 : kPi / 2.0;
    h = std::fabs(z) - a * std::sqrt(1.0 - e2);
  } else if (std::fabs(z) < 0.0001) {
    phi = 0.0;
    h = p - a;
  } else {
    phi = std::atan(z / ((1.0 - e2) * p));
    double s = 0.0, c = 0.0, w = 0.0;
    for (int i = 0; i < 3; ++i) {
      s = std::sin(phi);
      c = std::cos(phi);
      w = 1.0 / std::sqrt(1.0 - e2 * s * s);
      const double fn = p / c - z / s - a * e2 * w;
      const double fd = p * s / (c * c) + z * c / (s * s) - a * e2 * e2 * c * s * w * w * w;
      phi -= fn / fd;
    }
    h = c >= 0.707 ? p / c - a * w : z / s - (1.0 - e2) * a * w;
  }

  double lambda = 0.0;
  if (std::fabs(x) < 0.0001)
    lambda = y < 0.0 ? 3.0 * kPi / 2.0 : kPi / 2.0;
  else
    lambda = std::atan2(y, x);

  latitude = phi * kRadToDeg;
  longitude = lambda * kRadToDeg;
  if (longitude < 0.0) longitude += 360.0;
  height = h;
}

void ComputeBaseline(double latitude1, double longitude1, double height1, double latitude2,
                     double longitude2, double height2, double& azimuth, double& elevation,
                     double& slantDistance, double& east, double& north, double& up,
                     double& geodesicForwardAzimuth, double& geodesicBackAzimuth,
                     double& geodesicDistance) {
  double x1 = 0, y1 = 0, z1 = 0, x2 = 0, y2 = 0, z2 = 0;
  GeodeticEcefConvert(1, kWgs84SemiMajorAxis, kWgs84Flattening, latitude1, longitude1, height1,
                      x1, y1, z1);
  GeodeticEcefConvert(1, kWgs84SemiMajorAxis, kWgs84Flattening, latitude2, longitude2, height2,
                      x2, y2, z2);
  const double dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
  const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (d < 1e-9) {
    azimuth = elevation = slantDistance = east = north = up = 0.0;
    geodesicForwardAzimuth = 0.0;
    geodesicBackAzimuth = 180.0;
    geodesicDistance = 0.0;
    return;
  }
  slantDistance = d;
  const double sl = std::sin(latitude1 * kDegToRad), cl = std::cos(latitude1 * kDegToRad);
  const double sm = std::sin(longitude1 * kDegToRad), cm = std::cos(longitude1 * kDegToRad);
  up = cl * cm * dx + cl * sm * dy + sl * dz;
  east = -sm * dx + cm * dy;
  north = -sl * cm * dx - sl * sm * dy + cl * dz;
  const double horizontal = std::sqrt(east * east + north * north);

  double ratio = up / d;
  if (ratio > 1.0) ratio = 1.0;
  if (ratio < -1.0) ratio = -1.0;
  elevation = std::asin(ratio) * kRadToDeg;
  if (horizontal > 0.0) {
    double cosAz = north / horizontal;
    if (cosAz > 1.0) cosAz = 1.0;
    if (cosAz < -1.0) cosAz = -1.0;
    azimuth = std::acos(cosAz) * kRadToDeg;
    if (east < 0.0) azimuth = 360.0 - azimuth;
  } else {
    azimuth = 0.0;  // one vertical: no direction
  }

  GeodesicInverse(latitude1 * kDegToRad, longitude1 * kDegToRad, latitude2 * kDegToRad,
                  longitude2 * kDegToRad, geodesicForwardAzimuth, geodesicBackAzimuth,
                  geodesicDistance);
}

void GeodesicInverse(double latitude1, double longitude1, double latitude2, double longitude2,
                     double& forwardAzimuth, double& backAzimuth, double& distance) {
  const double a = kWgs84SemiMajorAxis;
  const double f = kWgs84Flattening;
  const double r = 0.99664718933526;
  double tu1 = r * std::tan(latitude1);
  double tu2 = r * std::tan(latitude2);
  const double cu1 = 1.0 / std::sqrt(tu1 * tu1 + 1.0);
  const double su1 = cu1 * tu1;
  const double cu2 = 1.0 / std::sqrt(tu2 * tu2 + 1.0);
  const double s = cu1 * cu2;
  const double baz = s * tu2;
  const double faz = baz * tu1;
  double x = longitude2 - longitude1;

  double sx = 0, cx = 0, sy = 0, cy = 0, y = 0, c2a = 0, cz = 0, e = 0, c = 0, d = 0;
  // Nearly antipodal points may not converge; 200 rounds is far beyond what any other
  // pair needs, and the last values stand.
  for (int round = 0; round < 200; ++round) {
    sx = std::sin(x);
    cx = std::cos(x);
    tu1 = cu2 * sx;
    tu2 = baz - su1 * cu2 * cx;
    sy = std::sqrt(tu1 * tu1 + tu2 * tu2);
    cy = s * cx + faz;
    y = std::atan2(sy, cy);
    const double sa = sy != 0.0 ? s * sx / sy : 0.0;
    c2a = 1.0 - sa * sa;
    cz = 2.0 * faz;
    if (c2a > 0.0) cz = cy - cz / c2a;
    e = 2.0 * cz * cz - 1.0;
    c = ((4.0 - 3.0 * c2a) * f + 4.0) * c2a * f / 16.0;
    d = x;
    x = ((e * cy * c + cz) * sy * c + y) * sa;
    x = (1.0 - c) * x * f + longitude2 - longitude1;
    if (std::fabs(d - x) <= 5e-14) break;
  }

  double fwd = std::atan2(tu1, tu2);
  double back = std::atan2(cu1 * sx, baz * cx - su1 * cu2) + kPi;
  x = std::sqrt((1.0 / (r * r) - 1.0) * c2a + 1.0) + 1.0;
  x = (x - 2.0) / x;
  c = (x * x / 4.0 + 1.0) / (1.0 - x);
  d = (0.375 * x * x - 1.0) * x;
  distance =
      ((((4.0 * sy * sy - 3.0) * (1.0 - 2.0 * e) * cz * d / 6.0 - e * cy) * d / 4.0 + cz) * sy *
           d +
       y) *
      c * a * r;
  forwardAzimuth = std::fmod(fwd * kRadToDeg + 360.0, 360.0);
  backAzimuth = std::fmod(back * kRadToDeg + 360.0, 360.0);
}

void DegreesToDms(double decimalDegrees, int& degrees, int& minutes, double& seconds) {
  double sign = 1.0;
  double v = decimalDegrees;
  if (v < 0.0) {
    sign = -1.0;
    v = -v;
  }
  const double whole = std::trunc(v);
  double rest = (v - whole) * 60.0;
  const double mins = std::trunc(rest);
  seconds = (rest - mins) * 60.0;
  minutes = static_cast<int>(mins);
  degrees = static_cast<int>(std::trunc(whole * sign));
}

double DmsToDegrees(int degrees, int minutes, double seconds) {
  const long double sign = degrees < 0 ? -1.0L : 1.0L;
  const long double perMinute = 1.0L / 60.0L;
  const long double perSecond = 1.0L / 3600.0L;
  return static_cast<double>(sign * (std::fabs(static_cast<long double>(degrees)) +
                                     std::fabs(static_cast<long double>(minutes)) * perMinute +
                                     std::fabs(static_cast<long double>(seconds)) * perSecond));
}

void DegreesToDms(double decimalDegrees, int& degrees, int& minutes, double& seconds,
                  bool& negative) {
  negative = decimalDegrees < 0.0;
  DegreesToDms(decimalDegrees, degrees, minutes, seconds);
}

double DmsToDegrees(int degrees, int minutes, double seconds, bool negative) {
  const double magnitude = DmsToDegrees(degrees < 0 ? -degrees : degrees, minutes, seconds);
  return negative ? -magnitude : magnitude;
}

void GpsTimeToMjd(int week, double secondsOfWeek, int& mjd, double& fractionOfDay) {
  int days = static_cast<int>(std::trunc(secondsOfWeek * kPerDay));
  // The factor lies just below 1/86400, so an exact midnight would land on the day
  // before at 23:59:59.99999999997; move such a remainder to the day it belongs to.
  double rest = secondsOfWeek - days * kSecondsPerDay;
  if (rest >= kSecondsPerDay) {
    ++days;
    rest -= kSecondsPerDay;
  }
  fractionOfDay = rest * kPerDay;
  mjd = days + 7 * week + kGpsEpochMjd;
}

void GpsTimeToYearDoy(int week, double secondsOfWeek, int& year, int& dayOfYear, int& hour,
                      int& minute, double& seconds) {
  int mjd = 0;
  double fraction = 0.0;
  GpsTimeToMjd(week, secondsOfWeek, mjd, fraction);
  const int n = mjd - kMjd1901;
  const int cycles = n / 1461;
  const int r = n - 1461 * cycles;
  const int t = r / 365 - r / 1460;
  year = 1901 + 4 * cycles + t;
  dayOfYear = r - 365 * t + 1;
  DayFractionToHms(fraction, hour, minute, seconds);
}

void GpsTimeToCalendar(int week, double secondsOfWeek, int& year, int& month, int& day,
                       int& hour, int& minute, double& seconds) {
  int doy = 0;
  GpsTimeToYearDoy(week, secondsOfWeek, year, doy, hour, minute, seconds);
  DoyToMonthDay(year, doy, month, day);
}

void AddSecondsToGpsTime(int week, long double secondsOfWeek, long double secondsToAdd,
                         int& resultWeek, long double& resultSeconds) {
  const long double perWeek = 604800.0L;
  const long double q = (secondsOfWeek + secondsToAdd) / perWeek;
  long double k = std::trunc(q);
  if (q < 0.0L) k -= 1.0L;
  long double rs = (q - k) * perWeek;
  int rw = week + static_cast<int>(k);
  const long double total = static_cast<long double>(week) * perWeek + secondsOfWeek + secondsToAdd;
  long double r = total - (static_cast<long double>(rw) * perWeek + rs);
  if (r > 302400.0L) ++rw;
  r = total - (static_cast<long double>(rw) * perWeek + rs);
  if (r < -302400.0L) --rw;
  resultWeek = rw;
  resultSeconds = rs;
}

void AddSecondsToGpsTime(int week, double secondsOfWeek, double secondsToAdd, int& resultWeek,
                         double& resultSeconds) {
  long double rs = 0.0L;
  AddSecondsToGpsTime(week, static_cast<long double>(secondsOfWeek),
                      static_cast<long double>(secondsToAdd), resultWeek, rs);
  resultSeconds = static_cast<double>(rs);
}

void DayFractionToHms(double fractionOfDay, int& hour, int& minute, double& seconds) {
  hour = static_cast<int>(std::trunc(fractionOfDay * 24.0));
  minute = static_cast<int>(std::trunc(fractionOfDay * 1440.0 - 60.0 * hour));
  seconds = fractionOfDay * 86400.0 - 3600.0 * hour - 60.0 * minute;
}

void DoyToMonthDay(int year, int dayOfYear, int& month, int& day) {
  const int* t = kDaysBefore[LeapIndex(year)];
  int g = static_cast<int>(std::trunc(dayOfYear * 0.032));
  if (g < 0) g = 0;
  if (g > 11) g = 11;  // a day past the year's end stays in December
  const int index = dayOfYear > t[g + 1] && g < 11 ? g + 1 : g;
  month = index + 1;
  day = dayOfYear - t[index];
}

void MjdToGpsTime(int mjd, double fractionOfDay, int& week, double& secondsOfWeek) {
  const int n = mjd - kGpsEpochMjd;
  week = n / 7;
  secondsOfWeek = (n - 7 * week + fractionOfDay) * kSecondsPerDay;
}

void YearDoyToMjd(int year, int dayOfYear, int hour, int minute, double seconds, int& mjd,
                  double& fractionOfDay) {
  mjd = kMjd1901 + 1461 * ((year - 1901) / 4) + 365 * ((year - 1) % 4) + dayOfYear - 1;
  fractionOfDay = (3600.0 * hour + 60.0 * minute + seconds) * kPerDay;
}

void YearDoyToGpsTime(int year, int dayOfYear, int hour, int minute, double seconds, int& week,
                      double& secondsOfWeek) {
  int mjd = 0;
  double fraction = 0.0;
  YearDoyToMjd(year, dayOfYear, hour, minute, seconds, mjd, fraction);
  MjdToGpsTime(mjd, fraction, week, secondsOfWeek);
}

int CalendarToDoy(int year, int month, int day) {
  int m = month;
  if (m < 1) m = 1;
  if (m > 12) m = 12;
  return kDaysBefore[LeapIndex(year)][m - 1] + day;
}

int CalendarToMjd(int year, int month, int day) {
  int mjd = 0;
  double fraction = 0.0;
  YearDoyToMjd(year, CalendarToDoy(year, month, day), 0, 0, 0.0, mjd, fraction);
  return mjd;
}

void CalendarToGpsTime(int year, int month, int day, int hour, int minute, double seconds,
                       int& week, double& secondsOfWeek) {
  const int mjd = CalendarToMjd(year, month, day);
  const double fraction = (3600.0 * hour + 60.0 * minute + seconds) * kPerDay;
  MjdToGpsTime(mjd, fraction, week, secondsOfWeek);
}

int CompareGpsTimes(long double tolerance, long double week1, long double seconds1,
                    long double week2, long double seconds2, long double& difference) {
  difference = (week2 - week1) * 604800.0L + (seconds2 - seconds1);
  if (tolerance > 0.0L && tolerance >= std::fabs(difference)) return 0;
  if (difference > 0.0L) return 1;
  if (difference < 0.0L) return -1;
  return 0;
}

int CompareGpsTimes(double tolerance, double week1, double seconds1, double week2,
                    double seconds2, double& difference) {
  long double d = 0.0L;
  const int result = CompareGpsTimes(static_cast<long double>(tolerance),
                                     static_cast<long double>(week1),
                                     static_cast<long double>(seconds1),
                                     static_cast<long double>(week2),
                                     static_cast<long double>(seconds2), d);
  difference = static_cast<double>(d);
  return result;
}

void ResolveTimeOfDay(int referenceWeek, double referenceSeconds, double timeOfDay, int& week,
                      double& secondsOfWeek) {
  // Divided rather than multiplied by a factor: an exact midnight must stay on its day.
  const double day = static_cast<double>(
      std::trunc(static_cast<long double>(std::trunc(referenceSeconds)) / 86400.0L));
  const double referenceTimeOfDay = referenceSeconds - kSecondsPerDay * day;
  const double diff = referenceTimeOfDay - timeOfDay;
  week = referenceWeek;
  secondsOfWeek = kSecondsPerDay * day + timeOfDay;
  if (diff > 43200.0) {
    AddSecondsToGpsTime(referenceWeek, referenceSeconds, kSecondsPerDay - diff, week,
                        secondsOfWeek);
  } else if (diff < -43200.0) {
    AddSecondsToGpsTime(referenceWeek, referenceSeconds, -(kSecondsPerDay + diff), week,
                        secondsOfWeek);
  }
}
