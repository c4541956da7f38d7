// The communication port settings' Qt-free checks: which modem strings may go into the MDM
// sentence, and what the read-back compare looks at for each modem type.
#include <gtest/gtest.h>

#include <string>

#include "receiver/Setcomm.h"

namespace {

TEST(CommSettings, ModemStringsRefuseWhatWouldBreakOrForgeTheSentence) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"", true},
      {"AT&F1E0", true},
      {"+++", true},
      {"ATS0=1&W", true},
      {"AT S0=1", false},       // space
      {"AT,S0=1", false},       // comma: a field of its own
      {"AT$PKLBS", false},      // would start a sentence
      {"ATZ*3C", false},        // would fake the checksum
      {"ATZ\r$PKLBS", false},   // CR ends the sentence early
      {"ATZ\n", false},
      {std::string("AT\0Z", 4), false},
      {"AT\tZ", false},
      {"AT\x7fZ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HasNoSpaceOrComma(c.text), c.ok) << c.text;
}

TEST(CommSettings, EachStringFieldHasItsOwnEntryError) {
  struct Case {
    ModemString which;
    const char* message;
  };
  const Case cases[] = {
      {ModemString::Init, "Illegal characters in the modem intialization string."},
      {ModemString::Config, "Illegal characters in the modem configuration string."},
      {ModemString::DataEscape, "Illegal characters in the modem data escape string."},
      {ModemString::CommandEscape, "Illegal characters in the modem command escape string."},
      {ModemString::Hang, "Illegal characters in the hang string."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckModemString(c.which, "ATH0"), nullptr);
    const char* m = CheckModemString(c.which, "ATH0,");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m, c.message);
  }
}

TEST(CommSettings, NamesAndEndOfLine) {
  EXPECT_STREQ(ModemName(1), "US_ROBOTIC");
  EXPECT_STREQ(ModemName(4), "TELEBIT_CELL");
  EXPECT_STREQ(ModemName(5), "USER_DEF");
  EXPECT_STREQ(ModemName(0), "Unknown");
  EXPECT_STREQ(ModemName(6), "Unknown");
  EXPECT_EQ(NormaliseEndOfLine("CR"), "CR");
  EXPECT_EQ(NormaliseEndOfLine("LF"), "LF");
  EXPECT_EQ(NormaliseEndOfLine("CRLF"), "CRLF");
  EXPECT_EQ(NormaliseEndOfLine(""), "CRLF");
  EXPECT_EQ(NormaliseEndOfLine("cr"), "CRLF");
}

TEST(CommSettings, TheCompareLooksAtTheStringsOnlyForAUserDefinedModem) {
  CommSettingsRec sent;
  sent.portSpeed = {9, 6, 5, 5};
  sent.modemPort = 'B';
  sent.modemSpeed = 6;
  sent.init = "AT&F";
  auto with = [&](int type, auto change) {
    CommSettingsRec a = sent, b = sent;
    a.modemType = b.modemType = type;
    change(b);
    return CompareCommSettings(a, b);
  };
  auto speed = [](CommSettingsRec& r) { r.portSpeed[2] = 4; };
  auto port = [](CommSettingsRec& r) { r.modemPort = 'C'; };
  auto init = [](CommSettingsRec& r) { r.init = "AT&F1"; };
  auto eol = [](CommSettingsRec& r) { r.endOfLine = "CR"; };
  auto none = [](CommSettingsRec&) {};
  for (int type : {0, 1, 5}) {
    EXPECT_TRUE(with(type, none)) << type;
    EXPECT_FALSE(with(type, speed)) << type;
  }
  EXPECT_TRUE(with(0, port));  // a disabled modem's port is not compared
  EXPECT_FALSE(with(1, port));
  EXPECT_TRUE(with(1, init));
  EXPECT_FALSE(with(5, init));
  EXPECT_FALSE(with(5, eol));
  CommSettingsRec a = sent, b = sent;
  b.modemType = 2;
  EXPECT_FALSE(CompareCommSettings(a, b));
}

}  // namespace
