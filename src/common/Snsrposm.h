#pragma once
// The position that the sensor position window edits: one WGS-84 position kept in step
// as decimal degrees (east and west longitude), degrees/minutes/seconds, ellipsoidal
// height and ECEF X, Y, Z, with the checks and messages of the window's fields.
//
// The degrees/minutes/seconds fields carry the sign of the whole value: a latitude of
// -0.5 shows degrees "-0", so that reading the fields back keeps the southern value.
#include <array>
#include <optional>
#include <string>
#include <string_view>

enum class SnsrField {
  NLatDec, ELonDec, WLonDec, Height,
  NLatDeg, NLatMin, NLatSec,
  ELonDeg, ELonMin, ELonSec,
  WLonDeg, WLonMin, WLonSec,
  X, Y, Z,
};
inline constexpr int kSnsrFieldCount = 16;

using SnsrTexts = std::array<std::string, kSnsrFieldCount>;

struct SnsrEntryError {
  std::string message;  // shown with the caption kSnsrErrorCaption
  SnsrField focus;      // the edit that takes the focus back
};
inline constexpr const char* kSnsrErrorCaption = "ERROR: Illegal Data Entry";

// Degrees/minutes/seconds of a value with the sign kept apart, seconds rounded to the six
// decimals shown (a carry moves into the minutes and degrees, never "60.000000").
struct SignedDms {
  bool negative = false;
  int degrees = 0;
  int minutes = 0;
  double seconds = 0;
};
SignedDms SplitDms(double value);
// "-0" for a negative value below one degree; otherwise the signed whole degrees.
std::string DmsDegreesText(const SignedDms& d);

// The C scanning forms "%lf", "%d" and "%ld": a leading number after blanks, whatever
// follows it; nullopt when there is none (or it is out of range or not finite).
std::optional<double> ScanCDouble(std::string_view text);
std::optional<int> ScanCInt(std::string_view text);
std::optional<long> ScanCLong(std::string_view text);

class SensorPosModel {
 public:
  // ECEF values all below 1e-9 in magnitude mean "no position yet": latitude 0,
  // longitude 0, height 0.
  void OpenFor(double x, double y, double z);
  void SetEcef(double x, double y, double z);
  void SetGeodetic(double latitude, double eastLongitude, double height);

  double X() const { return x_; }
  double Y() const { return y_; }
  double Z() const { return z_; }
  double Latitude() const { return lat_; }
  double Longitude() const { return lon_; }
  double Height() const { return h_; }

  // The texts of every field for the working position; remembered as the texts shown.
  const SnsrTexts& Show();
  const SnsrTexts& Shown() const { return shown_; }

  // The edit `field` was left with the edits holding `texts`. A field group whose texts
  // are all as last shown changes nothing. On success the position is updated (call
  // Show() to refresh the edits); on failure the position is unchanged.
  std::optional<SnsrEntryError> Enter(SnsrField field, const SnsrTexts& texts);

  // ECEF coordinates beyond this magnitude are refused (the host's storage limit).
  void SetEcefLimit(double limit) { ecefLimit_ = limit; }
  bool WithinLimit(double x, double y, double z) const;

  // Whether the group of `field` holds texts other than those last shown.
  bool GroupChanged(SnsrField field, const SnsrTexts& texts) const;

 private:
  std::optional<SnsrEntryError> EnterField(SnsrField field, const SnsrTexts& texts);
  std::optional<SnsrEntryError> EnterDms(SnsrField first, const SnsrTexts& texts);
  std::optional<SnsrEntryError> EnterEcef(const SnsrTexts& texts);
  void DeriveEcef();
  void DeriveGeodetic();

  double x_ = 0, y_ = 0, z_ = 0;
  double lat_ = 0, lon_ = 0, h_ = 0;
  SnsrTexts shown_;
  double ecefLimit_ = 1e300;
};
