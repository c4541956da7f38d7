// Output naming, the command line, the settings file and the text writers.
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "unpacker/Harness.h"
#include "unpacker/Klbwrite.h"
#include "unpacker/Skelcfg.h"

using namespace unpk;
using namespace unptest;

namespace {
struct ClockGuard {
  explicit ClockGuard(std::time_t t) { plat::testclock::SetWall(t); }
  ~ClockGuard() { plat::testclock::ClearWall(); }
};
constexpr std::time_t kFeb3rd2027 = 1801656000;  // 2027-02-03, day of year 34
}  // namespace

TEST(Naming, OutputNamesFromTheUFileNameTemplateOrClock) {
  ClockGuard clock(kFeb3rd2027);
  struct Case { std::string input; const char* templ; std::string b, alm, site, year; bool parsed; };
  const Case cases[] = {
      {"UNBS5A99.010", nullptr, "BNBS5A99.010", "ALM99.010", "NBS5", "2099", true},
      {"unbs5a99.010", nullptr, "Bnbs5A99.010", "ALM99.010", "nbs5", "2099", true},
      {"UNBS5A99.010", "XXXXA99.011", "BXXXXA99.011", "ALM99.011", "XXXX", "2099", true},
      {"UNB/5A99.010", nullptr, "BUNKNA27.034", "ALM27.034", "UNKN", "2027", false},   // path character
      {"U..\\.A99.010", nullptr, "BUNKNA27.034", "ALM27.034", "UNKN", "2027", false},
      {"UNBS5?99.010", nullptr, "BUNKNA27.034", "ALM27.034", "UNKN", "2027", false},   // session
      {"UNBS5A99.0X0", nullptr, "BUNKNA27.034", "ALM27.034", "UNKN", "2027", false},   // day
      {"UNBS5A9.010", nullptr, "BUNKNA27.034", "ALM27.034", "UNKN", "2027", false},    // length
      {"UNBS5A99.010", "../A99.011", "BUNKNA27.034", "ALM27.034", "UNKN", "2027", false},
  };
  for (const Case& c : cases) {
    C_RIOFiles f;
    f.inputName = c.input;
    RecordingHost host;
    const std::string t = c.templ ? c.templ : "";
    EXPECT_EQ(f.MakeOutputNames(true, c.templ ? &t : nullptr, &host), c.parsed) << c.input;
    EXPECT_EQ(f.names[kOutB], c.b) << c.input;
    EXPECT_EQ(f.names[kOutA], c.alm) << c.input;
    EXPECT_EQ(f.names[kOutZ], "Z" + c.b.substr(1)) << c.input;
    EXPECT_EQ(f.site, c.site);
    EXPECT_EQ(f.year, c.year);
    EXPECT_EQ(host.boxes.size(), c.parsed ? 0u : 1u) << c.input;
  }
}

TEST(Naming, LetterYearTakesTheFileCreationYear) {
  ScratchDir d("year");
  ufg::WriteFile((d / "UNBS5AA9.010").string(), {1, 2, 3});
  C_RIOFiles f;
  f.inputDir = d.path.string();
  f.inputName = "UNBS5AA9.010";
  ASSERT_TRUE(f.MakeOutputNames(false, nullptr, nullptr));
  const int y = plat::UtcTimeOf(plat::WallNow()).year % 100;
  char alm[16];
  std::snprintf(alm, sizeof alm, "ALM%02d.010", y);
  EXPECT_EQ(f.names[kOutA], alm);
  EXPECT_EQ(f.names[kOutB], "BNBS5AA9.010");
}

TEST(CommandLine, OptionsAndTheirErrors) {
  struct Case { std::vector<std::string> args; bool ok; const char* error; bool job, minimise; };
  const Case cases[] = {
      {{}, true, "", false, false},
      {{"-C", "u", "-N", "XXXXA99.011"}, true, "", true, false},
      {{"-c", "u"}, true, "", true, false},
      {{"-CM", "u", "-P", "out"}, true, "", true, true},
      {{"-N", "XXXXA99.011", "-C", "u"}, false, "   The -N option cannot be used without -C option.\n\n", false, false},
      {{"-P", "out"}, false, "   The -P option cannot be used without -C option.\n\n", false, false},
      {{"file"}, false, "   Illegal command-line options.\n\n", false, false},
      {{"-C"}, false, "   Illegal command-line options.\n\n", false, false},
      {{"-X"}, false, "   Illegal command-line options.\n\n", false, false},
      {{"-C", std::string(300, 'a')}, false, "   Illegal command-line options.\n\n", false, false},
  };
  for (const Case& c : cases) {
    CommandLine cl;
    EXPECT_EQ(ParseCommandLine(c.args, cl), c.ok) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(cl.error, c.error);
    if (c.ok) {
      EXPECT_EQ(cl.job, c.job);
      EXPECT_EQ(cl.minimise, c.minimise);
    }
  }
  CommandLine cl;
  ASSERT_TRUE(ParseCommandLine({"-CM", "D:/x/UNBS5A99.010", "-N", "T", "-P", "E:/TEMP"}, cl));
  EXPECT_EQ(cl.uFile, "D:/x/UNBS5A99.010");
  EXPECT_EQ(cl.templ, "T");
  EXPECT_EQ(cl.outPath, "E:/TEMP");
}

TEST(Settings, FreshFileRoundTripsAndBadValuesAreReported) {
  ScratchDir d("ini");
  SkeldornSettings s;
  s.SetDefaults("/opt/skel");
  s.outputPath = "/data/out";
  ASSERT_TRUE(SaveSettings(s, d / "Skeldorn.INI", "Skeldorn.EXE"));
  const std::string text = ReadText(d / "Skeldorn.INI");
  EXPECT_EQ(text.rfind("# This file contains configuration information for Skeldorn.EXE\n\n[WINDOWS]\nMAINWIN=0,-1,-1,-1,-1\n", 0), 0u) << text;
  EXPECT_NE(text.find("OUTPUT_PATH=/data/out\nLAST_WORK_DIR=/opt/skel\nSTARTTIME_FNAME=No\nSHOW_BMP=Yes\n"), std::string::npos) << text;
  FreeConfigLines();
  SkeldornSettings r;
  r.SetDefaults("");
  EXPECT_EQ(LoadSettings(r, d / "Skeldorn.INI"), 0);
  EXPECT_EQ(r.outputPath, "/data/out");
  FreeConfigLines();
  ufg::WriteFile((d / "bad.INI").string(), std::vector<std::uint8_t>{'[', 'M', 'I', 'S', 'C', ']', '\n', 'S', 'H', 'O', 'W', '_', 'B', 'M', 'P', '=', 'M', 'a', 'y', 'b', 'e', '\n'});
  EXPECT_EQ(LoadSettings(r, d / "bad.INI"), 2);
  FreeConfigLines();
  EXPECT_EQ(LoadSettings(r, d / "none.INI"), -1);
  FreeConfigLines();
}

TEST(TextFiles, PositionDateAndControlCharactersBecomeBlanks) {
  ScratchDir d("text");
  std::FILE* f = std::fopen((d / "c").c_str(), "w+b");
  PositionRec p;
  std::memcpy(p.site, "AB\x01" "D", 4);
  p.week = 1200;
  p.time = 0;
  p.satMask = 0x7;
  p.pdop = 2.5;
  p.x = 1.5;
  ASSERT_TRUE(WritePosition(f, p));
  std::fclose(f);
  EXPECT_EQ(ReadText(d / "c"), "AB D 01/05/03 00:00:00.000000  3   2.5         1.500         0.000         0.000\r\n");
  f = std::fopen((d / "d").c_str(), "w+");
  EventRec e;
  e.time = 12.5;
  e.week = 2450;
  std::strcpy(e.text, "PIN\tA\x1b[2J");
  ASSERT_TRUE(WriteEvent(f, e));
  ASSERT_TRUE(WritePhotoMark(f, "MARK\x07"));
  std::fclose(f);
  EXPECT_EQ(ReadText(d / "d"), "C 12.500000,2450\nPIN A [2J\nMARK \n");
}

TEST(TextFiles, ShorterSiteRewriteLeavesNoTail) {
  ScratchDir d("s");
  std::FILE* f = std::fopen((d / "s").c_str(), "w+");
  SiteInfoRec s;
  s.SetDefaults();
  std::strcpy(s.options, "LONGOPTS1");
  ASSERT_TRUE(WriteSiteFile(f, s));
  std::strcpy(s.options, "X");
  ASSERT_TRUE(WriteSiteFile(f, s));
  std::fclose(f);
  const std::string t = ReadText(d / "s");
  EXPECT_EQ(t.find("LONGOPTS1"), std::string::npos);
  EXPECT_EQ(t.substr(t.size() - 64), "***************************************************************\n");
}
