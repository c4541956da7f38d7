#pragma once
// GNSS time and geodesy: stateless free functions shared by every program.
//
// GPS time is always a pair (week, seconds of week); no leap seconds enter any
// conversion, so calendar values are GPS-time calendar values. The calendar arithmetic
// is valid for 1901 to 2099. Geodetic positions are degrees (longitude east) and
// ellipsoidal height in metres; ECEF positions are metres. Results go through
// references, as the callers expect.

// The ellipsoid every caller passes (WGS-84).
inline constexpr double kWgs84SemiMajorAxis = 6378137.0;
inline constexpr double kWgs84Flattening = 0.00335281066474;

// ---- Geodesy ----

// direction 1: latitude, longitude, height -> X, Y, Z.
// direction 0: X, Y, Z -> latitude, longitude (0 to 360 east), height.
// Any other direction writes nothing.
void GeodeticEcefConvert(int direction, double a, double f, double& latitude, double& longitude,
                         double& height, double& x, double& y, double& z);

// Position 2 as seen from position 1 (degrees, metres): local azimuth and elevation
// (degrees), slant distance, east/north/up (metres), and the geodesic forward and back
// azimuths (degrees, 0 to 360) and distance (metres) on WGS-84.
void ComputeBaseline(double latitude1, double longitude1, double height1, double latitude2,
                     double longitude2, double height2, double& azimuth, double& elevation,
                     double& slantDistance, double& east, double& north, double& up,
                     double& geodesicForwardAzimuth, double& geodesicBackAzimuth,
                     double& geodesicDistance);

// Inverse geodesic problem on WGS-84; latitudes and longitudes in radians; azimuths in
// degrees 0 to 360, distance in metres.
void GeodesicInverse(double latitude1, double longitude1, double latitude2, double longitude2,
                     double& forwardAzimuth, double& backAzimuth, double& distance);

// The sign rides on the degrees alone (so -0.5 comes back as 0, 30, 0).
void DegreesToDms(double decimalDegrees, int& degrees, int& minutes, double& seconds);
double DmsToDegrees(int degrees, int minutes, double seconds);

// Sign-keeping forms for displays: `negative` is set for any value below 0, so -0.5
// comes back as 0, 30, 0 with negative set and can be shown as "-0". Degrees, minutes
// and seconds are as above. The reverse takes the sign from `negative`, not the degrees.
void DegreesToDms(double decimalDegrees, int& degrees, int& minutes, double& seconds,
                  bool& negative);
double DmsToDegrees(int degrees, int minutes, double seconds, bool negative);

// ---- GPS time ----

// Modified Julian day and fraction of day [0, 1).
void GpsTimeToMjd(int week, double secondsOfWeek, int& mjd, double& fractionOfDay);

// Callers add 1e-9 s to the seconds first so that whole seconds do not come out as
// xx:59.999999.
void GpsTimeToYearDoy(int week, double secondsOfWeek, int& year, int& dayOfYear, int& hour,
                      int& minute, double& seconds);
void GpsTimeToCalendar(int week, double secondsOfWeek, int& year, int& month, int& day,
                       int& hour, int& minute, double& seconds);

// Adds (or subtracts) seconds, normalising the seconds of week into [0, 604800) with the
// half-week roll-over rule. Extended precision; the double overload converts.
void AddSecondsToGpsTime(int week, long double secondsOfWeek, long double secondsToAdd,
                         int& resultWeek, long double& resultSeconds);
void AddSecondsToGpsTime(int week, double secondsOfWeek, double secondsToAdd, int& resultWeek,
                         double& resultSeconds);

void DayFractionToHms(double fractionOfDay, int& hour, int& minute, double& seconds);
void DoyToMonthDay(int year, int dayOfYear, int& month, int& day);

void MjdToGpsTime(int mjd, double fractionOfDay, int& week, double& secondsOfWeek);
void YearDoyToGpsTime(int year, int dayOfYear, int hour, int minute, double seconds, int& week,
                      double& secondsOfWeek);
void YearDoyToMjd(int year, int dayOfYear, int hour, int minute, double seconds, int& mjd,
                  double& fractionOfDay);
void CalendarToGpsTime(int year, int month, int day, int hour, int minute, double seconds,
                       int& week, double& secondsOfWeek);
int CalendarToMjd(int year, int month, int day);
int CalendarToDoy(int year, int month, int day);

// difference = time 2 - time 1 in seconds. Returns 0 when tolerance > 0 and
// |difference| <= tolerance, or when the times are equal; else 1 when time 2 is later,
// -1 when earlier. The double overload is for callers that keep doubles.
int CompareGpsTimes(long double tolerance, long double week1, long double seconds1,
                    long double week2, long double seconds2, long double& difference);
int CompareGpsTimes(double tolerance, double week1, double seconds1, double week2,
                    double seconds2, double& difference);

// Places a bare time of day (seconds) on the day of the reference time, or on the next
// or previous day when that is nearer (more than 12 h away otherwise).
void ResolveTimeOfDay(int referenceWeek, double referenceSeconds, double timeOfDay, int& week,
                      double& secondsOfWeek);
