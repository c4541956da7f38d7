#include "common/Cfgfile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/UtilityTestHelpers.h"

namespace fs = std::filesystem;

namespace {

using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

// A small program: one plain section and one section of repeated groups, the way Drelk
// keeps its directory entries (a count, then four keys per entry).
struct DirEntry {
  std::string in, rinex, bes, done;
};
std::string g_name;
std::int32_t g_number = 0;
std::int32_t g_delay = 0;
int g_numDir = 0;
int g_readLeft = 0;
int g_writeIndex = 0;
std::array<DirEntry, 4> g_dirs;

bool ParseName(std::string_view v, void*) { return ParseTextValue(v, g_name, 20); }
void WriteName(const char* k, void*, std::string& out) { AppendKeyLine(out, k, g_name); }
bool ParseNumber(std::string_view v, void* var) {
  ConfigScan s(v);
  int n;
  if (!s.Int(n)) return false;
  *static_cast<std::int32_t*>(var) = n;
  return true;
}
void WriteNumber(const char* k, void* var, std::string& out) {
  AppendFormat(out, "%s=%d\n", k, *static_cast<std::int32_t*>(var));
}

bool ParseNumDir(std::string_view v, void*) {
  ConfigScan s(v);
  int n;
  if (!s.Int(n) || n < 0 || n > 4) return false;
  g_numDir = g_readLeft = n;
  return true;
}
void WriteNumDir(const char* k, void*, std::string& out) {
  if (g_writeIndex == 0) AppendFormat(out, "%s=%d\n", k, g_numDir);
}
template <std::string DirEntry::*Field, bool Last>
bool ParseDirField(std::string_view v, void*) {
  int i = g_numDir - g_readLeft;
  if (i < 0 || i >= 4) return false;
  g_dirs[static_cast<std::size_t>(i)].*Field = std::string(v);
  if (Last) --g_readLeft;
  return true;
}
template <std::string DirEntry::*Field, bool Last>
void WriteDirField(const char* k, void*, std::string& out) {
  if (g_writeIndex < g_numDir) AppendKeyLine(out, k, g_dirs[static_cast<std::size_t>(g_writeIndex)].*Field);
  if (Last) ++g_writeIndex;
}

const ConfigKeyRec kMiscKeys[] = {
    {ParseName, "NAME", nullptr, WriteName},
    {ParseNumber, "NUMBER", &g_number, WriteNumber},
    {ParseNumber, "SEARCH_DELAY", &g_delay, WriteNumber},
    {},
};
const ConfigKeyRec kDirKeys[] = {
    {ParseNumDir, "NUM_DIR", nullptr, WriteNumDir},
    {ParseDirField<&DirEntry::in, false>, "UFILEDIRS", nullptr, WriteDirField<&DirEntry::in, false>},
    {ParseDirField<&DirEntry::rinex, false>, "RINEXDIRS", nullptr, WriteDirField<&DirEntry::rinex, false>},
    {ParseDirField<&DirEntry::bes, false>, "BESDIRS", nullptr, WriteDirField<&DirEntry::bes, false>},
    {ParseDirField<&DirEntry::done, true>, "PROCUFILESDIRS", nullptr, WriteDirField<&DirEntry::done, true>},
    {},
};
const ConfigSectionRec kSections[] = {{"MISC", kMiscKeys}, {"DIR", kDirKeys}, {}};

bool IsRepeated(const ConfigKeyRec* keys) { return keys == kDirKeys; }
bool AllWritten() { return g_writeIndex >= g_numDir; }
const ConfigFileHooks kHooks{"# header of the test program\n\n", IsRepeated, AllWritten, 0644};

// As Drelk's settings module does: every write starts its groups again at the first entry.
bool Save(const fs::path& p, std::string* err = nullptr) {
  g_writeIndex = 0;
  return WriteConfigFile(p, kSections, kHooks, err);
}

class CfgfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeConfigLines();
    g_name.clear();
    g_number = g_delay = 0;
    g_numDir = g_readLeft = g_writeIndex = 0;
    g_dirs = {};
  }
  void TearDown() override { FreeConfigLines(); }
  TempDir tmp_{"cfgfile"};
};

}  // namespace

TEST(CfgfileLines, Classify) {
  EXPECT_EQ(ClassifyConfigLine("# c\n"), ConfigLineKind::Comment);
  EXPECT_EQ(ClassifyConfigLine("   # c\n"), ConfigLineKind::Comment);
  EXPECT_EQ(ClassifyConfigLine(" [MISC]\n"), ConfigLineKind::Section);
  EXPECT_EQ(ClassifyConfigLine("\n"), ConfigLineKind::Blank);
  EXPECT_EQ(ClassifyConfigLine("    \n"), ConfigLineKind::Blank);
  EXPECT_EQ(ClassifyConfigLine("   "), ConfigLineKind::Key);  // end of text: a key line
  EXPECT_EQ(ClassifyConfigLine("\t#x\n"), ConfigLineKind::Key);  // a tab is not a blank
}

TEST(CfgfileLines, SplitKeyValue) {
  struct Case {
    const char* line;
    const char* key;
    const char* value;
  } cases[] = {
      {"  PORT  ==1, 9600 \n", "PORT", "1, 9600"},
      {"KEY=value", "KEY", "value"},
      {"KEY=\n", "KEY", ""},
      {"KEY\t=x\n", "KEY\t", "x"},
      {"KEY = a = b  \n", "KEY", "a = b"},
      {"  \n", "\n", ""},
      {"KEY\n", "KEY\n", ""},  // the key runs to a blank, '=' or the end, not to the newline
      {"KEY", "KEY", ""},
  };
  for (const Case& c : cases) {
    std::string k, v;
    SplitKeyValue(c.line, k, v);
    EXPECT_EQ(k, c.key) << c.line;
    EXPECT_EQ(v, c.value) << c.line;
  }
  std::string name;
  ParseSectionName("  [ comms ] what follows\n", name);
  EXPECT_EQ(name, "comms");
  ParseSectionName("[MISC]\n", name);
  EXPECT_EQ(name, "MISC");
  ParseSectionName("[MISC\n", name);
  EXPECT_EQ(name, "MISC\n");
}

TEST(CfgfileLines, ScanFollowsCScanning) {
  ConfigScan s(" 12;-7x");
  int a, b;
  char sep;
  ASSERT_TRUE(s.Int(a));
  ASSERT_TRUE(s.Char(sep));
  ASSERT_TRUE(s.Int(b));
  EXPECT_EQ(a, 12);
  EXPECT_EQ(sep, ';');
  EXPECT_EQ(b, -7);
  EXPECT_FALSE(s.Int(a));  // "x"
  ConfigScan big("99999999999");
  EXPECT_FALSE(big.Int(a));
  ConfigScan d(" 12.5e1,");
  double v;
  ASSERT_TRUE(d.Double(v));
  EXPECT_DOUBLE_EQ(v, 125.0);
}

TEST_F(CfgfileTest, ReadErrorsGiveTheLineNumber) {
  struct Case {
    const char* text;
    bool ok;
    int line;
  } cases[] = {
      {"", true, 0},
      {"# only a comment\n\n", true, 2},
      {"[misc]\nname=abc\nNUMBER=5\n", true, 3},
      {"NAME=x\n", false, 1},                     // key before any section
      {"[MISC]\n[NOPE]\n", false, 2},             // unknown section
      {"[MISC]\nCOLOUR=red\n", false, 2},         // unknown key
      {"[MISC]\nNUMBER=abc\n", false, 2},         // refused value
      {"[MISC]\nNUMBER=1\n   ", false, 3},        // blanks without a newline
      {"[MISC]\nNAME=012345678901234567890\n", false, 2},  // longer than the field
      {"[MISC]\r\nNAME=a\rb\r\n", false, 2},              // a lone CR inside a value
      {"[MISC]\nNAME\n", false, 2},                       // no '=': the newline joins the key
      {"[MISC]\nNAME", true, 2},                           // ... but the end of the text does not
      {"[MISC\nNAME=a\n", false, 1},                      // a section line without its ']'
  };
  fs::path p = tmp_ / "t.ini";
  for (const Case& c : cases) {
    WriteFile(p, c.text);
    int line = 99;
    EXPECT_EQ(ReadConfigFile(p, kSections, line), c.ok) << c.text;
    EXPECT_EQ(line, c.line) << c.text;
  }
  int line = 0;
  EXPECT_FALSE(ReadConfigFile(tmp_ / "missing.ini", kSections, line));
  EXPECT_EQ(line, -1);
  EXPECT_FALSE(ReadConfigFile(tmp_.path(), kSections, line));  // a directory
  EXPECT_EQ(line, -1);
}

TEST_F(CfgfileTest, LongLinesAreReadInPiecesOf799) {
  fs::path p = tmp_ / "long.ini";
  // 900 characters: a comment of 799, then a piece that is a comment again.
  std::string text = "[MISC]\n#" + std::string(798, 'a') + "#" + std::string(100, 'b') + "\n";
  WriteFile(p, text);
  int line = 0;
  ASSERT_TRUE(ReadConfigFile(p, kSections, line));
  EXPECT_EQ(line, 3);
  std::string err;
  ASSERT_TRUE(Save(p, &err)) << err;
  EXPECT_EQ(ReadFile(p), "[MISC]\nNAME=\nNUMBER=0\nSEARCH_DELAY=0\n#" + std::string(798, 'a') +
                             "#" + std::string(100, 'b') + "\n");
  // The rest of a long key line is a line of its own.
  WriteFile(p, "[MISC]\nNUMBER=5" + std::string(791, ' ') + "NAME=tail\n");
  ASSERT_TRUE(ReadConfigFile(p, kSections, line));
  EXPECT_EQ(line, 3);
  EXPECT_EQ(g_number, 5);
  EXPECT_EQ(g_name, "tail");
}

TEST_F(CfgfileTest, EveryCrBeforeALineFeedIsDropped) {
  fs::path p = tmp_ / "cr.ini";
  WriteFile(p, "# note\r\r\n[MISC]\r\nNAME=x\r\n");
  int line = 0;
  ASSERT_TRUE(ReadConfigFile(p, kSections, line));
  EXPECT_EQ(g_name, "x");
  ASSERT_TRUE(Save(p));
  EXPECT_EQ(ReadFile(p), "# note\n[MISC]\nNAME=x\nNUMBER=0\nSEARCH_DELAY=0\n");
  // A line break that reaches a value through a setter cannot split its line.
  std::string out;
  AppendKeyLine(out, "NAME", "a\nb\rc");
  EXPECT_EQ(out, "NAME=a b c\n");
}

TEST_F(CfgfileTest, RepeatedGroupsRewriteUnchanged) {
  fs::path p = tmp_ / "dir.ini";
  ASSERT_TRUE(fs::copy_file(fs::path(SUITE_FIXTURES) / "ini/repeated_dir.ini", p));
  int line = 0;
  ASSERT_TRUE(ReadConfigFile(p, kSections, line)) << line;
  EXPECT_EQ(g_numDir, 2);
  EXPECT_EQ(g_dirs[1].done, "/done/b");
  EXPECT_EQ(g_delay, 5);
  g_writeIndex = 0;
  std::string err;
  ASSERT_TRUE(Save(p, &err)) << err;
  // The MISC section gains its other keys; the DIR section is as it was.
  std::string expected = ReadFile(fs::path(SUITE_FIXTURES) / "ini/repeated_dir.ini");
  expected.replace(expected.find("SEARCH_DELAY=5\n"), 15, "NAME=\nNUMBER=0\nSEARCH_DELAY=5\n");
  EXPECT_EQ(ReadFile(p), expected);
}

TEST_F(CfgfileTest, RepeatedGroupIsWrittenAtLeastOnce) {
  g_numDir = 0;
  g_writeIndex = 0;
  EXPECT_EQ(FormatConfigFile(kSections, kHooks),
            "# header of the test program\n\n[MISC]\nNAME=\nNUMBER=0\nSEARCH_DELAY=0\n\n"
            "[DIR]\nNUM_DIR=0\n\n");
  g_numDir = 3;
  g_writeIndex = 0;
  g_dirs[2] = {"i", "r", "b", "d"};
  std::string text = FormatConfigFile(kSections, kHooks);
  EXPECT_NE(text.find("NUM_DIR=3\nUFILEDIRS=\nRINEXDIRS=\nBESDIRS=\nPROCUFILESDIRS=\n"
                      "UFILEDIRS=\nRINEXDIRS=\nBESDIRS=\nPROCUFILESDIRS=\n"
                      "UFILEDIRS=i\nRINEXDIRS=r\nBESDIRS=b\nPROCUFILESDIRS=d\n\n"),
            std::string::npos)
      << text;
}

// A section the file lacks is added once its settings were given values (typed into a
// window), where a fresh file has it; left out while they are as they were read.
TEST_F(CfgfileTest, MissingSectionIsWrittenOnceItsSettingsChange) {
  struct Case {
    const char* file;
    const char* unchanged;  // the rewrite with nothing changed
    const char* changed;    // after the change
  } cases[] = {
      {"# note\n[DIR]\nNUM_DIR=0\n", "# note\n[DIR]\nNUM_DIR=0\n",
       "# note\n\n[MISC]\nNAME=typed\nNUMBER=0\nSEARCH_DELAY=0\n\n[DIR]\nNUM_DIR=0\n"},
      {"# top\n\n# the entries\n[DIR]\nNUM_DIR=0\n", "# top\n\n# the entries\n[DIR]\nNUM_DIR=0\n",
       "# top\n\n[MISC]\nNAME=typed\nNUMBER=0\nSEARCH_DELAY=0\n\n# the entries\n[DIR]\nNUM_DIR=0\n"},
      {"[MISC]\nNAME=typed\n", "[MISC]\nNAME=typed\nNUMBER=0\nSEARCH_DELAY=0\n",
       "[MISC]\nNAME=typed\nNUMBER=0\nSEARCH_DELAY=0\n\n[DIR]\nNUM_DIR=1\nUFILEDIRS=/in\nRINEXDIRS=/r\n"
       "BESDIRS=/b\nPROCUFILESDIRS=/d\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SetUp();
    fs::path p = tmp_ / "missing.ini";
    WriteFile(p, c.file);
    int line = 0;
    ASSERT_TRUE(ReadConfigFile(p, kSections, line)) << line;
    ASSERT_TRUE(Save(p));
    EXPECT_EQ(ReadFile(p), c.unchanged);
    if (g_name.empty()) {
      g_name = "typed";
    } else {
      g_numDir = 1;
      g_dirs[0] = {"/in", "/r", "/b", "/d"};
    }
    ASSERT_TRUE(Save(p));
    EXPECT_EQ(ReadFile(p), c.changed);
  }
}

TEST_F(CfgfileTest, DamagedFileIsNotRewrittenFromItsPartialLayout) {
  fs::path p = tmp_ / "bad.ini";
  const std::string bad = "# keep me\n[MISC]\nNAME=a\nNUMBER=oops\nSEARCH_DELAY=3\n";
  WriteFile(p, bad);
  int line = 0;
  ASSERT_FALSE(ReadConfigFile(p, kSections, line));
  EXPECT_EQ(line, 4);
  EXPECT_TRUE(ConfigLayoutIncomplete());
  std::string err;
  EXPECT_FALSE(WriteConfigFile(p, kSections, kHooks, &err));
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(ReadFile(p), bad);
  // Also when nothing of the layout survived: an error on the first line, or after a lone
  // blank line, must not turn into a fresh file over the operator's.
  for (const std::string early : {"oops\n[MISC]\nNAME=a\n", "\nNAME=a\n[MISC]\n"}) {
    WriteFile(p, early);
    ASSERT_FALSE(ReadConfigFile(p, kSections, line)) << early;
    EXPECT_FALSE(WriteConfigFile(p, kSections, kHooks, &err)) << early;
    EXPECT_EQ(ReadFile(p), early);
  }
  WriteFile(p, bad);
  ASSERT_FALSE(ReadConfigFile(p, kSections, line));
  // The damaged line is reported and skipped: the keys after it are read.
  ASSERT_EQ(ConfigDamagedLines().size(), 1u);
  EXPECT_EQ(ConfigDamagedLines()[0], (std::pair<int, std::string>{4, "NUMBER=oops"}));
  // Asked for: the fresh form with every value read, those after the damaged line too.
  FreeConfigLines();
  ASSERT_TRUE(Save(p, &err)) << err;
  EXPECT_EQ(ReadFile(p),
            "# header of the test program\n\n[MISC]\nNAME=a\nNUMBER=0\nSEARCH_DELAY=3\n\n"
            "[DIR]\nNUM_DIR=0\n\n");
}

TEST_F(CfgfileTest, NewFileGetsTheHooksMode) {
  fs::path p = tmp_ / "secret.ini";
  ConfigFileHooks h = kHooks;
  h.newFileMode = 0600;
  ASSERT_TRUE(WriteConfigFile(p, kSections, h));
  EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(CfgfileForms, PostCommandLine) {
  PostCommandRec c;
  c.status = 7;
  ASSERT_TRUE(ParsePostCommandLine("1,0,%+%run %+% x", c));
  EXPECT_EQ(c.enabled, 1);
  EXPECT_EQ(c.wait, 0);
  EXPECT_EQ(c.workingDir, "");
  EXPECT_EQ(c.commandLine, "run %+% x");
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(FormatPostCommandLine(c), "1,0,%+%run %+% x");
  for (const char* bad : {"2,0,d%+%c", "1,5,d%+%c", "1,0", "1,0,dir only", "1,0%+%c"})
    EXPECT_FALSE(ParsePostCommandLine(bad, c)) << bad;
  EXPECT_FALSE(ParsePostCommandLine("1,1," + std::string(256, 'd') + "%+%c", c));
  EXPECT_TRUE(ParsePostCommandLine("1,1," + std::string(255, 'd') + "%+%c", c));
}

TEST(CfgfileForms, WindowPlacementKeepsWhatWasRead) {
  WindowPlacementRec p;
  ConfigScan ok("7;10;20;630;470");
  ASSERT_TRUE(ScanWindowPlacement(ok, p));
  EXPECT_EQ(p, (WindowPlacementRec{1, 10, 20, 630, 470}));
  EXPECT_EQ(FormatWindowPlacement(p), "1,10,20,630,470");
  ConfigScan shortText("1,10,20");
  EXPECT_FALSE(ScanWindowPlacement(shortText, p));
  EXPECT_EQ(p, (WindowPlacementRec{1, 10, 20, -1, -1}));
}
