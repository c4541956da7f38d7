#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/Snsrposm.h"

namespace {

std::string Trim(const std::string& s) {
  const auto a = s.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a);
}

std::string T(const SensorPosModel& m, SnsrField f) {
  return Trim(m.Shown()[static_cast<int>(f)]);
}

// Types text into one field and leaves it.
std::optional<SnsrEntryError> Type(SensorPosModel& m, SnsrField f, const std::string& text) {
  SnsrTexts t = m.Shown();
  t[static_cast<int>(f)] = text;
  auto err = m.Enter(f, t);
  if (!err) m.Show();
  return err;
}

TEST(SensorPosModel, OpeningWithoutPositionShowsTheEquatorAtGreenwich) {
  SensorPosModel m;
  m.OpenFor(0, 0, 0);
  const SnsrTexts& t = m.Show();
  EXPECT_EQ(t[static_cast<int>(SnsrField::NLatDec)], "  0.0000000000");  // "%14.10lf"
  EXPECT_EQ(T(m, SnsrField::ELonDec), "0.0000000000");
  EXPECT_EQ(T(m, SnsrField::WLonDec), "360.0000000000");
  EXPECT_EQ(T(m, SnsrField::Height), "0.000");
  EXPECT_EQ(T(m, SnsrField::X), "6378137.0000");
  EXPECT_EQ(T(m, SnsrField::Y), "0.0000");
  EXPECT_EQ(T(m, SnsrField::Z), "0.0000");
  EXPECT_EQ(T(m, SnsrField::NLatDeg), "0");
  EXPECT_EQ(T(m, SnsrField::NLatSec), "0.000000");
}

TEST(SensorPosModel, DecimalEntriesKeepEveryFormInStep) {
  SensorPosModel m;
  m.OpenFor(0, 0, 0);
  m.Show();
  ASSERT_FALSE(Type(m, SnsrField::NLatDec, "45.5"));
  EXPECT_EQ(T(m, SnsrField::NLatDeg), "45");
  EXPECT_EQ(T(m, SnsrField::NLatMin), "30");
  EXPECT_EQ(T(m, SnsrField::NLatSec), "0.000000");
  EXPECT_NEAR(m.Z(), 4526469.2058, 1e-3);  // (1 - e2) N sin(45.5)
  EXPECT_NE(T(m, SnsrField::X), "6378137.0000");

  ASSERT_FALSE(Type(m, SnsrField::WLonDec, "120.25"));
  EXPECT_EQ(T(m, SnsrField::ELonDec), "239.7500000000");
  EXPECT_EQ(T(m, SnsrField::WLonDeg), "120");
  EXPECT_EQ(T(m, SnsrField::WLonMin), "15");

  ASSERT_FALSE(Type(m, SnsrField::Height, "100.25"));
  SensorPosModel back;
  back.OpenFor(m.X(), m.Y(), m.Z());
  EXPECT_NEAR(back.Latitude(), 45.5, 1e-9);
  EXPECT_NEAR(back.Longitude(), 239.75, 1e-9);
  EXPECT_NEAR(back.Height(), 100.25, 1e-6);
}

TEST(SensorPosModel, DmsEntryAndItsLimits) {
  struct Case {
    SnsrField field;
    const char* deg;
    const char* min;
    const char* sec;
    const char* message;  // nullptr: accepted
    SnsrField focus;
  };
  const Case cases[] = {
      {SnsrField::NLatDeg, "90", "0", "0.5",
       "Combined value of degrees, minutes and\nseconds of North Latitude too large.",
       SnsrField::NLatDeg},
      {SnsrField::NLatMin, "10", "60", "0", "Illegal value for minutes of North Latitude.",
       SnsrField::NLatMin},
      {SnsrField::NLatSec, "10", "5", "59.999999", nullptr, SnsrField::NLatSec},
      {SnsrField::NLatSec, "10", "5", "60", "Illegal value for seconds of North Latitude.",
       SnsrField::NLatSec},
      {SnsrField::NLatDeg, "91", "0", "0", "Illegal value for degrees of North Latitude.",
       SnsrField::NLatDeg},
      {SnsrField::ELonMin, "abc", "0", "0", "Illegal value for degrees of East Longitude.",
       SnsrField::ELonDeg},
      {SnsrField::WLonSec, "360", "0", "1",
       "Combined value of degrees, minutes and\nseconds of West Longitude too large.",
       SnsrField::WLonDeg},
      {SnsrField::WLonSec, "7", "-1", "1", "Illegal value for minutes of West Longitude.",
       SnsrField::WLonMin},
  };
  for (const Case& c : cases) {
    SensorPosModel m;
    m.OpenFor(0, 0, 0);
    SnsrTexts t = m.Show();
    const int first = static_cast<int>(c.field) - (static_cast<int>(c.field) - 4) % 3;
    t[first] = c.deg;
    t[first + 1] = c.min;
    t[first + 2] = c.sec;
    const double x = m.X();
    auto err = m.Enter(c.field, t);
    if (!c.message) {
      EXPECT_FALSE(err) << c.deg << " " << c.min << " " << c.sec;
      EXPECT_NEAR(m.Latitude(), 10 + 5.0 / 60 + 59.999999 / 3600, 1e-12);
      continue;
    }
    ASSERT_TRUE(err) << c.message;
    EXPECT_EQ(err->message, c.message);
    EXPECT_EQ(err->focus, c.focus);
    EXPECT_EQ(m.X(), x);  // a refused entry changes nothing
  }
}

TEST(SensorPosModel, SignStaysWithTheValueBetweenMinusOneAndZero) {
  SensorPosModel m;
  m.SetGeodetic(-0.5, 10, 0);
  m.Show();
  EXPECT_EQ(T(m, SnsrField::NLatDeg), "-0");
  EXPECT_EQ(T(m, SnsrField::NLatMin), "30");
  EXPECT_EQ(T(m, SnsrField::NLatSec), "0.000000");

  // Tabbing through the unchanged fields keeps the southern position.
  for (SnsrField f : {SnsrField::NLatDeg, SnsrField::NLatMin, SnsrField::NLatSec})
    ASSERT_FALSE(m.Enter(f, m.Shown()));
  EXPECT_DOUBLE_EQ(m.Latitude(), -0.5);

  // A real change keeps the sign of the degrees text.
  ASSERT_FALSE(Type(m, SnsrField::NLatSec, "36"));
  EXPECT_NEAR(m.Latitude(), -0.51, 1e-12);
  ASSERT_FALSE(Type(m, SnsrField::NLatDeg, "-12"));
  EXPECT_NEAR(m.Latitude(), -12.51, 1e-12);
  ASSERT_FALSE(Type(m, SnsrField::NLatDeg, "0"));
  EXPECT_NEAR(m.Latitude(), 0.51, 1e-12);
}

TEST(SensorPosModel, SecondsThatRoundToSixtyCarry) {
  SignedDms d = SplitDms(10.0 - 1e-12);
  EXPECT_EQ(d.degrees, 10);
  EXPECT_EQ(d.minutes, 0);
  EXPECT_EQ(d.seconds, 0);
  d = SplitDms(-(12.0 + 59.0 / 60 + 59.99999999 / 3600));
  EXPECT_TRUE(d.negative);
  EXPECT_EQ(DmsDegreesText(d), "-13");
  EXPECT_EQ(d.minutes, 0);
}

TEST(SensorPosModel, LeavingAnUnchangedFieldDoesNotRound) {
  SensorPosModel m;
  m.SetEcef(4000000.123456, 1000000.654321, 4800000.5);
  m.Show();
  for (int f = 0; f < kSnsrFieldCount; ++f) ASSERT_FALSE(m.Enter(static_cast<SnsrField>(f), m.Shown()));
  EXPECT_DOUBLE_EQ(m.X(), 4000000.123456);
  EXPECT_DOUBLE_EQ(m.Y(), 1000000.654321);
}

TEST(SensorPosModel, EcefAndHeightEntries) {
  SensorPosModel m;
  m.OpenFor(0, 0, 0);
  m.Show();
  SnsrTexts t = m.Shown();
  t[static_cast<int>(SnsrField::X)] = "4000000";
  t[static_cast<int>(SnsrField::Y)] = "X";
  auto err = m.Enter(SnsrField::X, t);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "Illegal value for ECEF Y position.");
  EXPECT_EQ(err->focus, SnsrField::Y);

  t[static_cast<int>(SnsrField::Y)] = "1000000";
  t[static_cast<int>(SnsrField::Z)] = "4800000";
  ASSERT_FALSE(m.Enter(SnsrField::Z, t));
  EXPECT_DOUBLE_EQ(m.Y(), 1000000);
  EXPECT_NEAR(m.Longitude(), std::atan2(1.0, 4.0) * 57.29577951308232, 1e-9);

  err = Type(m, SnsrField::Height, "ABC");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "Illegal value for Ellipsoidal Height.");
  err = Type(m, SnsrField::NLatDec, "-90.5");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "Illegal value for decimal degrees of North Latitude.");
}

}  // namespace
