// Brenquad.INI: fresh file, value formats, comments.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "converter/Cnvsetng.h"

namespace fs = std::filesystem;

namespace {

fs::path TempIni(const std::string& text) {
  char t[] = "/tmp/brqiniXXXXXX";
  fs::path dir = ::mkdtemp(t);
  fs::path p = dir / "Brenquad.INI";
  if (!text.empty()) std::ofstream(p) << text;
  return p;
}

std::string Read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(ConverterSettings, FreshFileHoldsBothSectionsWithZeroValues) {
  ResetConverterSettings();
  fs::path ini = TempIni("");
  int line = 0;
  EXPECT_FALSE(LoadConverterSettings(ini, line));
  EXPECT_EQ(line, -1);
  ASSERT_TRUE(RewriteConverterSettings(ini));
  const std::string text = Read(ini);
  EXPECT_EQ(text.rfind("# This file contains configuration information for Brenquad\n\n[WINDOWS]\n"
                       "MAINWIN=0,-1,-1,-1,-1\n\n[RINEXDAT]\nSITE_NAME=\nSITE_NUMBER=\n", 0),
            0u);
  for (const char* l : {"\nAPPROX_POS=0,0.0000,0.0000,0.0000\n",
                        "\nANT_OFFSETS=0.0000,0.0000,0.0000,0.0000,0.0000\n", "\nWRITE_EPINT=No\n",
                        "\nMET_PRESS_ACC=0.0\n", "\nMET_UTC_2_GPS=0.0\n\n"})
    EXPECT_NE(text.find(l), std::string::npos) << l;
  int keys = 0;
  for (char c : text) keys += c == '=';
  EXPECT_EQ(keys, 38);
  fs::remove_all(ini.parent_path());
}

TEST(ConverterSettings, ValueFormats) {
  struct Case {
    const char* line;
    bool ok;
  } cases[] = {{"WRITE_EPINT=yes", true},       {"WRITE_EPINT=1", false},
               {"APPROX_POS=2,1.5,2.5,3.5", true}, {"MET_TEMP_POS=2,1.5,2.5,3.5", true},
               {"ANT_OFFSETS=1,2,3", false},      {"MAINWIN=1,10,20,640,480", true},
               {"SITE_NAME=" "0123456789012345678901234567890123456789012345678901234567890123", true}};
  for (const Case& c : cases) {
    ResetConverterSettings();
    const bool window = std::string(c.line).rfind("MAINWIN", 0) == 0;
    fs::path ini = TempIni(std::string(window ? "[WINDOWS]\n" : "[RINEXDAT]\n") + c.line + "\n");
    int line = 0;
    EXPECT_EQ(LoadConverterSettings(ini, line), c.ok) << c.line;
    if (!c.ok) {
      EXPECT_EQ(line, 2);
    }
    ReleaseConverterSettings();
    fs::remove_all(ini.parent_path());
  }
  ResetConverterSettings();
  fs::path ini = TempIni(
      "[RINEXDAT]\nAPPROX_POS=2,1.5,2.5,3.5\nMET_TEMP_POS=2,1.5,2.5,3.5\nWRITE_SATS=yes\n"
      "COMMENT1=\nCOMMENT2=abc\n");
  int line = 0;
  ASSERT_TRUE(LoadConverterSettings(ini, line));
  ASSERT_TRUE(SaveConverterSettings(ini));
  const std::string text = Read(ini);
  EXPECT_NE(text.find("APPROX_POS=2,1.5000,2.5000,3.5000\n"), std::string::npos);
  EXPECT_NE(text.find("MET_TEMP_POS=1,1.5000,2.5000,3.5000\n"), std::string::npos);
  EXPECT_NE(text.find("WRITE_SATS=Yes\n"), std::string::npos);
  EXPECT_EQ(text.find("[WINDOWS]"), std::string::npos);  // a section the file lacks is not added
  std::string c[3];
  EXPECT_EQ(GetComments(c), 1);
  EXPECT_EQ(c[0], "abc");
  SetComments("", "x", "y");
  EXPECT_EQ(ConverterSettings().comments[0], "x");
  EXPECT_EQ(ConverterSettings().comments[2], "");
  ReleaseConverterSettings();
  fs::remove_all(ini.parent_path());
}
