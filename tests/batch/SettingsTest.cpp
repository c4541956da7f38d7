// Drelk's INI file: key rules, the repeated DIR group, layout-keeping rewrites.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "batch/Batchset.h"
#include "common/Cfgfile.h"
#include "platform/Files.h"

using namespace drelk;
namespace fs = std::filesystem;

namespace {

struct SettingsFixture : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("drelk_set_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    ResetBatchSettings();
    ReleaseBatchSettings();
  }
  void TearDown() override {
    ReleaseBatchSettings();
    fs::remove_all(dir);
  }
  fs::path Write(const std::string& text) {
    fs::path p = dir / "DRELK.INI";
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  static std::string Read(const fs::path& p) {
    std::string s;
    plat::ReadWholeFile(p, s);
    return s;
  }
};

TEST_F(SettingsFixture, AutoRinexAndSearchDelayRules) {
  struct Case {
    const char* value;
    bool ok;
    int convert, naming;
    long duration;
  } cases[] = {
      {"yes,no,0", true, 1, 0, 3600},
      {"No,Yes,900", true, 0, 1, 900},
      {"YES,YES,3600", true, 1, 1, 3600},
      {"YES,NO,-5", true, 1, 0, 3600},
      {"maybe,YES,900", false, -1, 0, 900},
      {"YES,perhaps,900", false, 1, 0, 900},
      {"YES,NO,", false, 1, 0, 60},
  };
  for (const Case& c : cases) {
    ResetBatchSettings();
    SetAutoRinex(1, 1, 60);
    int err = 0;
    const bool ok = LoadBatchSettings(Write(std::string("[MISC]\nAUTO_RINEX=") + c.value + "\n"), err);
    EXPECT_EQ(ok, c.ok) << c.value;
    std::int32_t conv, naming;
    long dur;
    GetAutoRinex(&conv, &naming, &dur);
    if (c.convert >= 0) {
      EXPECT_EQ(conv, c.convert) << c.value;
    }
    EXPECT_EQ(naming, c.naming) << c.value;
    EXPECT_EQ(dur, c.duration) << c.value;
    if (!ok) {
      EXPECT_EQ(err, 2) << c.value;
    }
  }
  ResetBatchSettings();
  int err = 0;
  ASSERT_TRUE(LoadBatchSettings(Write("[MISC]\nSEARCH_DELAY=0\n"), err));
  EXPECT_EQ(GetSearchDelay(), 1);
  ResetBatchSettings();
  EXPECT_EQ(GetSearchDelay(), 0);
  EXPECT_NE(FormatBatchSettings().find("SEARCH_DELAY=1\n"), std::string::npos);
}

TEST_F(SettingsFixture, DirGroupReadsAndRewritesUnchanged) {
  const std::string text =
      "# This file contains configuration information for DRELK.EXE\n\n"
      "[POSTDLDCMD]\nENABLEPOSTDLDCMD=Yes\nNUM_POST_DLD_CMD=1\nPOST_COMMAND=1,0,/tmp%+%echo $UF$\n\n"
      "[DIR]\nNUM_DIR=2\n"
      "UFILEDIRS=/in/a\nRINEXDIRS=/out/rnx/$SSSS$\nBESDIRS=/out/bes\nPROCUFILESDIRS=/done/a\n"
      "UFILEDIRS=/in/b\nRINEXDIRS=/out/rnx2\nBESDIRS=/out/bes2\nPROCUFILESDIRS=/done/$YYS$\n";
  const fs::path p = Write(text);
  int err = 0;
  ASSERT_TRUE(LoadBatchSettings(p, err)) << err;
  const BatchSettingsRec& s = BatchSettings();
  ASSERT_EQ(s.numDir, 2);
  EXPECT_EQ(s.dirs[0].uFileDir, "/in/a");
  EXPECT_EQ(s.dirs[0].rinexDir, "/out/rnx/$SSSS$");
  EXPECT_EQ(s.dirs[1].procUFileDir, "/done/$YYS$");
  EXPECT_EQ(GetPostCommand(0).commandLine, "echo $UF$");
  ASSERT_TRUE(SaveBatchSettings(p));
  // Each section once, in the file's order; DIR holds NUM_DIR and both groups unchanged.
  const std::string out = Read(p);
  EXPECT_EQ(out.find("[POSTDLDCMD]"), text.find("[POSTDLDCMD]"));
  EXPECT_NE(out.find("[DIR]\nNUM_DIR=2\n"
                     "UFILEDIRS=/in/a\nRINEXDIRS=/out/rnx/$SSSS$\nBESDIRS=/out/bes\nPROCUFILESDIRS=/done/a\n"
                     "UFILEDIRS=/in/b\nRINEXDIRS=/out/rnx2\nBESDIRS=/out/bes2\nPROCUFILESDIRS=/done/$YYS$\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("[WINDOWS]"), std::string::npos);  // a section the file lacks is not added
  // A second save writes the same text (the write index starts again at 0).
  ASSERT_TRUE(SaveBatchSettings(p));
  EXPECT_EQ(Read(p), out);
}

TEST_F(SettingsFixture, FreshFileWithNoEntriesHoldsOnlyNumDir) {
  const fs::path p = dir / "DRELK.INI";
  ASSERT_TRUE(RewriteBatchSettings(p));
  const std::string out = Read(p);
  EXPECT_EQ(out.rfind("# This file contains configuration information for DRELK.EXE\n\n[WINDOWS]\n", 0), 0u);
  EXPECT_NE(out.find("[DIR]\nNUM_DIR=0\n\n[POSTDLDCMD]"), std::string::npos) << out;
  EXPECT_NE(out.find("AUTO_RINEX=Yes,No,900\n"), std::string::npos);
  int err = 0;
  ResetBatchSettings();
  EXPECT_TRUE(LoadBatchSettings(p, err));
}

TEST_F(SettingsFixture, ErroneousLinesAndLimits) {
  struct Case {
    const char* text;
    int line;
  } cases[] = {
      {"[DIR]\nNUM_DIR=201\n", 2},
      {"[DIR]\nNUM_DIR=-1\n", 2},
      {"[POSTDLDCMD]\nNUM_POST_DLD_CMD=101\n", 2},
      {"[POSTDLDCMD]\nNUM_POST_DLD_CMD=1\nPOST_COMMAND=2,0,%+%x\n", 3},
      {"[MISC]\nSHOW_BMP=maybe\n", 2},
      {"[MISC]\nNOT_A_KEY=1\n", 2},
      {"[NOPE]\n", 1},
  };
  for (const Case& c : cases) {
    ResetBatchSettings();
    int err = 0;
    EXPECT_FALSE(LoadBatchSettings(Write(c.text), err)) << c.text;
    EXPECT_EQ(err, c.line) << c.text;
    EXPECT_GE(BatchSettings().numDir, 0);
    EXPECT_LE(BatchSettings().numDir, kMaxDirEntries);
  }
  int err = 0;
  EXPECT_FALSE(LoadBatchSettings(dir / "missing.INI", err));
  EXPECT_EQ(err, -1);

  // 200 entries fill the table; a group beyond the 200th is an error.
  std::string big = "[DIR]\nNUM_DIR=200\n";
  for (int i = 0; i < 201; ++i)
    big += "UFILEDIRS=/in/" + std::to_string(i) + "\nRINEXDIRS=r\nBESDIRS=b\nPROCUFILESDIRS=p\n";
  ResetBatchSettings();
  EXPECT_FALSE(LoadBatchSettings(Write(big), err));
  EXPECT_EQ(err, 2 + 200 * 4 + 1);
  EXPECT_EQ(BatchSettings().dirs[199].uFileDir, "/in/199");
}

// A damaged line is reported (its number) and skipped: the keys after it are read, and
// the rewrite that the error box offers keeps every directory entry.
TEST_F(SettingsFixture, DamagedLineKeepsEveryDirectoryEntry) {
  const std::string groups =
      "UFILEDIRS=/in/a\nRINEXDIRS=/r/a\nBESDIRS=/b/a\nPROCUFILESDIRS=/p/a\n"
      "UFILEDIRS=/in/b\nRINEXDIRS=/r/b\nBESDIRS=/b/b\nPROCUFILESDIRS=/p/b\n"
      "UFILEDIRS=/in/c\nRINEXDIRS=/r/c\nBESDIRS=/b/c\nPROCUFILESDIRS=/p/c\n";
  struct Case {
    const char* what;
    std::string text;
    int line;
  } cases[] = {
      {"a junk line before the entries", "[MISC]\nSHOW_BMP=No\n\x01\x7f junk\nSEARCH_DELAY=7\n[DIR]\nNUM_DIR=3\n" + groups, 3},
      {"a junk line between entries",
       "[MISC]\nSHOW_BMP=No\nSEARCH_DELAY=7\n[DIR]\nNUM_DIR=3\n" + groups.substr(0, groups.find("UFILEDIRS=/in/b")) +
           "garbage\n" + groups.substr(groups.find("UFILEDIRS=/in/b")),
       10},
      {"a damaged count", "[MISC]\nSHOW_BMP=No\nSEARCH_DELAY=7\n[DIR]\nNUM_DIR=x3\n" + groups, 5},
      {"an unknown section", "[NOPE]\nX=1\n[MISC]\nSHOW_BMP=No\nSEARCH_DELAY=7\n[DIR]\nNUM_DIR=3\n" + groups, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetBatchSettings();
    const fs::path p = Write(c.text);
    int err = 0;
    EXPECT_FALSE(LoadBatchSettings(p, err));
    EXPECT_EQ(err, c.line);
    ASSERT_EQ(BatchSettings().numDir, 3);
    for (int i = 0; i < 3; ++i) {
      const std::string n(1, static_cast<char>('a' + i));
      EXPECT_EQ(BatchSettings().dirs[static_cast<std::size_t>(i)].uFileDir, "/in/" + n);
      EXPECT_EQ(BatchSettings().dirs[static_cast<std::size_t>(i)].procUFileDir, "/p/" + n);
    }
    EXPECT_EQ(GetSearchDelay(), 7);
    EXPECT_EQ(GetShowBmp(), 0);
    // The layout of a damaged read is not written back as it stands...
    EXPECT_FALSE(SaveBatchSettings(p));
    EXPECT_EQ(Read(p), c.text);
    // ...and the box's Yes writes the settings read, every entry included.
    ASSERT_TRUE(RewriteBatchSettings(p));
    ResetBatchSettings();
    ASSERT_TRUE(LoadBatchSettings(p, err)) << err << "\n" << Read(p);
    ASSERT_EQ(BatchSettings().numDir, 3);
    EXPECT_EQ(BatchSettings().dirs[2].besDir, "/b/c");
    EXPECT_EQ(GetSearchDelay(), 7);
  }
}

// A misspelled closing key of a group: that entry keeps the keys it has, and the entries
// after it are read into their own places (none is overwritten, none left empty).
TEST_F(SettingsFixture, MisspelledGroupKeyKeepsItsEntry) {
  for (int bad = 0; bad < 3; ++bad) {
    SCOPED_TRACE(bad);
    std::string text = "[DIR]\nNUM_DIR=3\n";
    for (int i = 0; i < 3; ++i) {
      const std::string n(1, static_cast<char>('a' + i));
      text += "UFILEDIRS=/in/" + n + "\nRINEXDIRS=/r/" + n + "\nBESDIRS=/b/" + n + "\n";
      text += (i == bad ? "PROCUFILESDIR=/p/" : "PROCUFILESDIRS=/p/") + n + "\n";
    }
    ResetBatchSettings();
    int err = 0;
    EXPECT_FALSE(LoadBatchSettings(Write(text), err));
    EXPECT_EQ(err, 3 + 4 * bad + 3);
    ASSERT_EQ(BatchSettings().numDir, 3);
    for (int i = 0; i < 3; ++i) {
      const std::string n(1, static_cast<char>('a' + i));
      const UFileDirEntryRec& e = BatchSettings().dirs[static_cast<std::size_t>(i)];
      EXPECT_EQ(e.uFileDir, "/in/" + n);
      EXPECT_EQ(e.besDir, "/b/" + n);
      EXPECT_EQ(e.procUFileDir, i == bad ? "" : "/p/" + n);
    }
    EXPECT_EQ(ConfigDamagedLines().size(), 1u);
  }
}

// Every key is read and written again in the order and spelling the file has always had
// (the keys Drelk shares with Tolvamir come from the shared settings core).
TEST_F(SettingsFixture, FilledFileReadsAndIsWrittenAfreshKeyForKey) {
  std::string golden;
  ASSERT_TRUE(plat::ReadWholeFile(fs::path(SUITE_FIXTURES) / "ini" / "drelk_filled_golden.ini", golden));
  const fs::path p = Write(golden);
  int err = 0;
  ASSERT_TRUE(LoadBatchSettings(p, err)) << err;
  EXPECT_EQ(GetScratchDir(), "/data/scratch");
  EXPECT_EQ(GetAlertSoundFile(), "/snd/alert.wav");
  EXPECT_EQ(GetSearchDelay(), 5);
  EXPECT_EQ(GetCutEndWait(), 45);
  EXPECT_EQ(BatchSettings().dirs[1].besDir, "/b/b");
  EXPECT_EQ(GetPostCommand(1).commandLine, "gzip %f");
  fs::remove(p);
  ASSERT_TRUE(RewriteBatchSettings(p));  // forgets the layout read: every line from the table
  EXPECT_EQ(Read(p), golden);
}

TEST_F(SettingsFixture, PlacementWithAnySeparatorIsWrittenWithCommas) {
  const fs::path p = Write("[WINDOWS]\nMAINWIN=1;10;20;630;470\nDIAGWIN=0,1\n");
  int err = 0;
  EXPECT_FALSE(LoadBatchSettings(p, err));
  EXPECT_EQ(err, 3);
  const WindowPlacementRec m = GetMainWinPlacement();
  EXPECT_EQ(m, (WindowPlacementRec{1, 10, 20, 630, 470}));
  EXPECT_EQ(GetDiagWinPlacement().flag, 0);
  EXPECT_EQ(GetDiagWinPlacement().top, -1);
  ReleaseBatchSettings();
  ASSERT_TRUE(RewriteBatchSettings(p));
  EXPECT_NE(Read(p).find("MAINWIN=1,10,20,630,470\n"), std::string::npos);
}

}  // namespace
