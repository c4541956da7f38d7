#include "common/Snsrposm.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "common/Gnsstime.h"
#include "platform/Numbers.h"

namespace {

std::string_view SkipBlanks(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\r' ||
                        t.front() == '\n'))
    t.remove_prefix(1);
  return t;
}

bool StartsNegative(std::string_view t) {
  t = SkipBlanks(t);
  return !t.empty() && t.front() == '-';
}

// printf "%<width>.<decimals>lf".
std::string Fixed(double v, int decimals, std::size_t width = 0) {
  std::string s = plat::FormatFixed(v, decimals);
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

int Idx(SnsrField f) { return static_cast<int>(f); }

struct Group {
  SnsrField first;
  int count;
};

Group GroupOf(SnsrField f) {
  switch (f) {
    case SnsrField::NLatDeg: case SnsrField::NLatMin: case SnsrField::NLatSec:
      return {SnsrField::NLatDeg, 3};
    case SnsrField::ELonDeg: case SnsrField::ELonMin: case SnsrField::ELonSec:
      return {SnsrField::ELonDeg, 3};
    case SnsrField::WLonDeg: case SnsrField::WLonMin: case SnsrField::WLonSec:
      return {SnsrField::WLonDeg, 3};
    case SnsrField::X: case SnsrField::Y: case SnsrField::Z:
      return {SnsrField::X, 3};
    default:
      return {f, 1};
  }
}

template <typename T>
std::optional<T> ScanWhole(std::string_view t) {
  t = SkipBlanks(t);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  T v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec != std::errc()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<double> ScanCDouble(std::string_view t) {
  std::size_t used = 0;
  double v = plat::ParseLeadingDouble(t, &used);
  if (used == 0 || !std::isfinite(v)) return std::nullopt;
  return v;
}
std::optional<int> ScanCInt(std::string_view t) { return ScanWhole<int>(t); }
std::optional<long> ScanCLong(std::string_view t) { return ScanWhole<long>(t); }

SignedDms SplitDms(double value) {
  SignedDms d;
  d.negative = value < 0;
  DegreesToDms(std::fabs(value), d.degrees, d.minutes, d.seconds);
  // The seconds are shown with six decimals; carry what would show as 60.
  if (std::round(d.seconds * 1e6) >= 60e6) {
    d.seconds = 0;
    if (++d.minutes >= 60) {
      d.minutes = 0;
      ++d.degrees;
    }
  }
  return d;
}

std::string DmsDegreesText(const SignedDms& d) {
  return (d.negative ? "-" : "") + std::to_string(d.degrees);
}

void SensorPosModel::OpenFor(double x, double y, double z) {
  if (std::fabs(x) < 1e-9 && std::fabs(y) < 1e-9 && std::fabs(z) < 1e-9)
    SetGeodetic(0, 0, 0);
  else
    SetEcef(x, y, z);
}

void SensorPosModel::SetEcef(double x, double y, double z) {
  x_ = x;
  y_ = y;
  z_ = z;
  DeriveGeodetic();
}

void SensorPosModel::SetGeodetic(double latitude, double eastLongitude, double height) {
  lat_ = latitude;
  lon_ = eastLongitude;
  h_ = height;
  DeriveEcef();
}

void SensorPosModel::DeriveEcef() {
  GeodeticEcefConvert(1, kWgs84SemiMajorAxis, kWgs84Flattening, lat_, lon_, h_, x_, y_, z_);
}

void SensorPosModel::DeriveGeodetic() {
  GeodeticEcefConvert(0, kWgs84SemiMajorAxis, kWgs84Flattening, lat_, lon_, h_, x_, y_, z_);
}

const SnsrTexts& SensorPosModel::Show() {
  SnsrTexts& t = shown_;
  t[Idx(SnsrField::NLatDec)] = Fixed(lat_, 10, 14);
  t[Idx(SnsrField::ELonDec)] = Fixed(lon_, 10, 14);
  t[Idx(SnsrField::WLonDec)] = Fixed(360.0 - lon_, 10, 14);
  t[Idx(SnsrField::Height)] = Fixed(h_, 3);
  auto dms = [&](double v, SnsrField deg) {
    SignedDms d = SplitDms(v);
    t[Idx(deg)] = DmsDegreesText(d);
    t[Idx(deg) + 1] = std::to_string(d.minutes);
    t[Idx(deg) + 2] = Fixed(d.seconds, 6);
  };
  dms(lat_, SnsrField::NLatDeg);
  dms(lon_, SnsrField::ELonDeg);
  dms(360.0 - lon_, SnsrField::WLonDeg);
  t[Idx(SnsrField::X)] = Fixed(x_, 4);
  t[Idx(SnsrField::Y)] = Fixed(y_, 4);
  t[Idx(SnsrField::Z)] = Fixed(z_, 4);
  return shown_;
}

bool SensorPosModel::GroupChanged(SnsrField field, const SnsrTexts& texts) const {
  const Group g = GroupOf(field);
  for (int i = Idx(g.first); i < Idx(g.first) + g.count; ++i)
    if (texts[i] != shown_[i]) return true;
  return false;
}

std::optional<SnsrEntryError> SensorPosModel::Enter(SnsrField field, const SnsrTexts& texts) {
  // Leaving a field that was not changed must not recompute: the shown texts are rounded.
  if (!GroupChanged(field, texts)) return std::nullopt;

  const SensorPosModel before = *this;
  if (auto err = EnterField(field, texts)) return err;
  if (WithinLimit(x_, y_, z_)) return std::nullopt;
  // A position the host cannot store is refused like a malformed entry.
  *this = before;
  if (field == SnsrField::X || field == SnsrField::Y || field == SnsrField::Z) {
    auto v = [&](SnsrField f) { return ScanCDouble(texts[Idx(f)]).value_or(0); };
    const SnsrField bad = std::fabs(v(SnsrField::X)) > ecefLimit_   ? SnsrField::X
                          : std::fabs(v(SnsrField::Y)) > ecefLimit_ ? SnsrField::Y
                                                                    : SnsrField::Z;
    const char axis = bad == SnsrField::X ? 'X' : (bad == SnsrField::Y ? 'Y' : 'Z');
    return SnsrEntryError{std::string("Illegal value for ECEF ") + axis + " position.", bad};
  }
  return SnsrEntryError{"Illegal value for Ellipsoidal Height.", SnsrField::Height};
}

bool SensorPosModel::WithinLimit(double x, double y, double z) const {
  return std::fabs(x) <= ecefLimit_ && std::fabs(y) <= ecefLimit_ && std::fabs(z) <= ecefLimit_;
}

std::optional<SnsrEntryError> SensorPosModel::EnterField(SnsrField field, const SnsrTexts& texts) {
  const std::string& text = texts[Idx(field)];
  switch (field) {
    case SnsrField::NLatDec: {
      auto v = ScanCDouble(text);
      if (!v || std::fabs(*v) > 90)
        return SnsrEntryError{"Illegal value for decimal degrees of North Latitude.", field};
      SetGeodetic(*v, lon_, h_);
      return std::nullopt;
    }
    case SnsrField::ELonDec: {
      auto v = ScanCDouble(text);
      if (!v || std::fabs(*v) > 360)
        return SnsrEntryError{"Illegal value for decimal degrees of East Longitude.", field};
      SetGeodetic(lat_, *v, h_);
      return std::nullopt;
    }
    case SnsrField::WLonDec: {
      auto v = ScanCDouble(text);
      if (!v || std::fabs(*v) > 360)
        return SnsrEntryError{"Illegal value for decimal degrees of West Longitude.", field};
      SetGeodetic(lat_, 360.0 - *v, h_);
      return std::nullopt;
    }
    case SnsrField::Height: {
      auto v = ScanCDouble(text);
      if (!v) return SnsrEntryError{"Illegal value for Ellipsoidal Height.", field};
      SetGeodetic(lat_, lon_, *v);
      return std::nullopt;
    }
    case SnsrField::X: case SnsrField::Y: case SnsrField::Z:
      return EnterEcef(texts);
    default:
      return EnterDms(GroupOf(field).first, texts);
  }
}

std::optional<SnsrEntryError> SensorPosModel::EnterDms(SnsrField first, const SnsrTexts& texts) {
  const bool lat = first == SnsrField::NLatDeg;
  const bool west = first == SnsrField::WLonDeg;
  const std::string what = lat ? "North Latitude" : (west ? "West Longitude" : "East Longitude");
  const int limit = lat ? 90 : 360;
  const SnsrField degF = first;
  const auto minF = static_cast<SnsrField>(Idx(first) + 1);
  const auto secF = static_cast<SnsrField>(Idx(first) + 2);

  auto d = ScanCInt(texts[Idx(degF)]);
  if (!d || std::abs(*d) > limit)
    return SnsrEntryError{"Illegal value for degrees of " + what + ".", degF};
  auto m = ScanCInt(texts[Idx(minF)]);
  if (!m || *m < 0 || *m > 59)
    return SnsrEntryError{"Illegal value for minutes of " + what + ".", minF};
  auto s = ScanCDouble(texts[Idx(secF)]);
  if (!s || *s < 0 || *s >= 60)
    return SnsrEntryError{"Illegal value for seconds of " + what + ".", secF};

  // The sign belongs to the whole value; "-0" degrees is a negative value.
  const double magnitude = DmsToDegrees(std::abs(*d), *m, *s);
  const double value = StartsNegative(texts[Idx(degF)]) ? -magnitude : magnitude;
  if (std::fabs(value) > limit)
    return SnsrEntryError{"Combined value of degrees, minutes and\nseconds of " + what +
                              " too large.",
                          degF};
  if (lat) SetGeodetic(value, lon_, h_);
  else if (west) SetGeodetic(lat_, 360.0 - value, h_);
  else SetGeodetic(lat_, value, h_);
  return std::nullopt;
}

std::optional<SnsrEntryError> SensorPosModel::EnterEcef(const SnsrTexts& texts) {
  auto x = ScanCDouble(texts[Idx(SnsrField::X)]);
  if (!x) return SnsrEntryError{"Illegal value for ECEF X position.", SnsrField::X};
  auto y = ScanCDouble(texts[Idx(SnsrField::Y)]);
  if (!y) return SnsrEntryError{"Illegal value for ECEF Y position.", SnsrField::Y};
  auto z = ScanCDouble(texts[Idx(SnsrField::Z)]);
  if (!z) return SnsrEntryError{"Illegal value for ECEF Z position.", SnsrField::Z};
  SetEcef(*x, *y, *z);
  return std::nullopt;
}
