// The post-command manager: mnemonic table and translation, the list and its export and
// import file, the settings form, and the word split that keeps outside values whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/Gnsstime.h"
#include "manager/Settings.h"
#include "platform/Process.h"
#include "transfer/Pstcdmgr.h"

namespace fs = std::filesystem;

namespace {

fs::path TempDir(const char* name) {
  fs::path d = fs::temp_directory_path() / (std::string("pstcd_") + name + "_" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// Day 2 of week 2045 (a Monday) at the given time of day.
void SetStart(C_PostCmdMgr& m, double secondsOfDay) {
  m.SetStartTime(2045, 86400 + secondsOfDay);
  m.SetEndTime(2045, 86400 + secondsOfDay + 3600);
}

void FillSample(C_PostCmdMgr& m) {
  m.SetSessionChar('A');
  m.SetRinexSessionCode("A");
  m.SetSiteName("PQRS");
  m.SetRinexYear("19");
  m.SetRinexDayOfYear("034");
  m.SetOutPath("/data/out/");
  m.SetUFileName("UPQRSA19.034");
  m.SetBFileName("BPQRSA19.034");
  m.SetRinexObsName("PQRS034A.19O");
  m.SetRawFilesMade(0);
  m.SetRinexFilesMade(0);
  SetStart(m, 10 * 3600 + 14 * 60 + 59.6);
}

PostCommandRec Cmd(const std::string& line, const std::string& dir = {}, int enabled = 1, int wait = 1) {
  PostCommandRec r;
  r.commandLine = line;
  r.workingDir = dir;
  r.enabled = enabled;
  r.wait = wait;
  return r;
}

}  // namespace

TEST(Mnemonics, TableHoldsTheSetsInLookupOrder) {
  C_PostCmdMgr tolv;
  ASSERT_EQ(tolv.GetMnemonicCount(), 56);
  std::string m, d;
  tolv.GetMnemonic(0, m, d);
  EXPECT_EQ(m, "$SESC$");
  EXPECT_EQ(d, "Single character session code");
  tolv.GetMnemonic(33, m, d);
  EXPECT_EQ(m, "$FPOP$");
  tolv.GetMnemonic(55, m, d);
  EXPECT_EQ(m, "$$");
  tolv.GetMnemonic(56, m, d);
  EXPECT_TRUE(m.empty() && d.empty());

  C_PostCmdMgr dir(PostCmdConfig::DrelkDirectory());
  EXPECT_EQ(dir.GetMnemonicCount(), 34);
  C_PostCmdMgr file(PostCmdConfig::DrelkFile());
  EXPECT_EQ(file.GetMnemonicCount(), 58);
  file.GetMnemonic(34, m, d);
  EXPECT_EQ(m, "$FPKOP$");
}

TEST(Mnemonics, TranslationTable) {
  C_PostCmdMgr mgr;
  FillSample(mgr);
  struct Case {
    const char* cmd;
    const char* text;
    int warnings, pos, code;
  } cases[] = {
      {"copy a b", "copy a b", 0, 0, -1},
      {"", "", 0, 0, -1},
      {"$MNS$ $SSS$ $MQS$ $HHS$ $HCS$", "14 60 00 10 K", 0, 0, -1},
      {"$YYYYS$/$DDDS$ $MMMS$ $DDS$ $MMS$ $YS$ $YYE$", "2019/077 Mar 18 03 9 19", 0, 0, -1},
      {"$GPWS$ $GPSS$", "2045 123300", 0, 0, -1},
      {"a$$b", "a$b", 0, 0, -1},
      {"end $", "end ", 1, 4, 2},
      {"x $NOPE$ y", "x NOPE y", 2, 2, 2},
      {"$sssss$", "sssss", 2, 0, 2},
      {"$FPBF$", "FPBF", 2, 0, 1},  // not made: the closing '$' then starts nothing
      {"$BF$", "BPQRSA19.034", 0, 0, -1},
      {"$FPOP$|$OP$|$FPUF$", "/data/out|/data/out|/data/out//UPQRSA19.034", 0, 0, -1},
      {"$SSSS$$RXDDD$$RXSSC$.$RXYY$O", "PQRS034A.19O", 0, 0, -1},
  };
  for (const Case& c : cases) {
    TranslationResult r = mgr.TranslateCommand(c.cmd, "");
    EXPECT_EQ(r.text, c.text) << c.cmd;
    EXPECT_EQ(r.warnings, c.warnings) << c.cmd;
    if (c.warnings) {
      EXPECT_EQ(r.firstPosition, c.pos) << c.cmd;
      EXPECT_EQ(r.firstCode, c.code) << c.cmd;
    }
  }
}

// A RINEX conversion that ran but did not write every file: the full path of each file it
// did not write warns (it may name an earlier run's file); the bare names never do.
TEST(Mnemonics, FullPathOfARinexFileThisConversionDidNotWriteWarns) {
  C_PostCmdMgr mgr;
  FillSample(mgr);
  mgr.SetRinexNavName("PQRS034A.19N");
  mgr.SetRinexMetName("PQRS034A.19M");
  struct Case {
    bool ran, obs, nav, met;
    bool obsWarns, navWarns, metWarns;
  } cases[] = {
      {true, true, true, true, false, false, false},
      {true, true, true, false, false, false, true},  // no met data
      {true, false, false, false, true, true, true},  // the conversion failed
      {false, true, true, true, true, true, true},    // not converted at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ran) + std::to_string(c.obs) + std::to_string(c.nav) + std::to_string(c.met));
    mgr.SetRinexFilesMade(c.ran ? 1 : 0);
    mgr.SetRinexMade(c.obs, c.nav, c.met);
    const TranslationResult o = mgr.TranslateCommand("$FPRXOF$", "");
    EXPECT_EQ(o.warnings > 0, c.obsWarns);
    if (!o.warnings) {
      EXPECT_EQ(o.text, "/data/out//PQRS034A.19O");
    }
    EXPECT_EQ(mgr.TranslateCommand("$FPRXNF$", "").warnings > 0, c.navWarns);
    EXPECT_EQ(mgr.TranslateCommand("$FPRXMF$", "").warnings > 0, c.metWarns);
    EXPECT_EQ(mgr.TranslateCommand("$RXOF$ $RXNF$ $RXMF$", "").warnings, 0);
  }
  // Told only that the conversion ran, every RINEX file counts as written.
  mgr.SetRinexFilesMade(1);
  EXPECT_EQ(mgr.TranslateCommand("$FPRXOF$ $FPRXNF$ $FPRXMF$", "").warnings, 0);
}

// A file this run did not write (an earlier run's may lie under its name) is named by no
// spelling: a path mnemonic or a literal path joined with its bare name or with the codes
// its name is made of, the bare name where the command runs or beside a directory it changes
// into, inside an option or as its attached value; other files and other directories stay
// free.
TEST(Mnemonics, AFileThisRunDidNotWriteWarnsHoweverItIsSpelt) {
  const fs::path out = TempDir("spelt") / "Data";
  fs::create_directories(out);
  C_PostCmdMgr mgr;
  FillSample(mgr);
  mgr.SetOutPath(out.string() + "/");
  mgr.SetRinexNavName("PQRS034A.19N");
  mgr.SetRinexFilesMade(1);
  mgr.SetRinexMade(false, true, false);  // the conversion wrote the navigation file only
  const std::string o = out.string();
  struct Case {
    std::string cmd, dir;
    bool warns;
    int pos;
  } cases[] = {
      {"$FPOP$/$RXOF$", "", true, 7},
      {"cp $FPOP$\\$RXOF$ /pub", "", true, 10},
      {"$OP$/$RXOF$", "", true, 5},
      {"$FPOP$/$BF$", "", true, 7},  // not unpacked: no raw file is this run's
      {"$FPOP$/$SSSS$$RXDDD$$RXSSC$.$RXYY$O", "", true, 7},
      {"$FPOP$/$SSSS$$RXDDD$$RXSSC$.$RXYY$o", "", true, 7},
      {"--in=\"$FPOP$/../Data/$RXOF$\"", "", true, 21},
      {o + "/$RXOF$", "", true, static_cast<int>(o.size()) + 1},
      {"$RXOF$", o, true, 0},
      {"zip $RXOF$.zip $RXOF$", o, true, 15},
      {"curl -T$FPOP$/$RXOF$ ftp://h/", "", true, 14},  // an option's attached value
      {"cp -T$RXOF$ /pub", o, true, 5},
      {"curl -T {$FPOP$/$UF$,$FPOP$/$RXOF$} ftp://h/", "", true, 28},
      {"cp $FPOP$/$RXOF$#1 /pub", "", true, 10},
      {"cp `echo $FPOP$/$RXOF$` /pub", "", true, 16},  // a shell's command substitution
      // A bare name beside a directory the command changes into.
      {"sh -c \"cd $FPOP$ && cp $RXOF$ /pub\"", "", true, 23},
      {"tar -cf /pub/x.tar -C$FPOP$ $RXOF$", "", true, 28},
      // Not this set's file, or not where it lies.
      {"$RXOF$", "", false, 0},
      {"$FPOP$/$RXOF$.gz", "", false, 0},
      {"$FPOP$/x$RXOF$", "", false, 0},
      {"/pub/$RXOF$", "", false, 0},
      {"-x$RXOF$", "", false, 0},
      {"sh -c \"cd /pub && cp $FPOP$/$UF$ $RXOF$\"", "", false, 0},
      {"$FPOP$/$RXNF$ $FPRXNF$ $FPOP$/$UF$", "", false, 0},
      {o + "/PQRS034A.19O", "", false, 0},  // the operator's own text
  };
  for (const Case& c : cases) {
    const TranslationResult r = mgr.TranslateCommand(c.cmd, c.dir);
    EXPECT_EQ(r.warnings > 0, c.warns) << c.cmd << " in \"" << c.dir << "\"";
    if (c.warns && r.warnings > 0) {
      EXPECT_EQ(r.firstCode, kWarnDisagrees) << c.cmd;
      EXPECT_EQ(r.firstPosition, c.pos) << c.cmd;
    }
  }
  // Every file written: the same spellings pass.
  mgr.SetRawFilesMade(1);
  mgr.SetRinexMade(true, true, true);
  for (const Case& c : cases) EXPECT_EQ(mgr.TranslateCommand(c.cmd, c.dir).warnings, 0) << c.cmd;

  // Drelk's file set: each file lies in its own output directory.
  C_PostCmdMgr drelk(PostCmdConfig::DrelkFile());
  drelk.SetRawOutPath(o);
  drelk.SetRinexOutPath(o);
  drelk.SetBFileName("BPQRSA19.034");
  drelk.SetRinexObsName("PQRS034A.19O");
  EXPECT_EQ(drelk.TranslateCommand("$FPKOP$/$BF$", "").firstCode, kWarnDisagrees);
  EXPECT_EQ(drelk.TranslateCommand("$FPROP$/$RXOF$", "").firstCode, kWarnDisagrees);
  drelk.SetRawFilesMade(1);
  EXPECT_EQ(drelk.TranslateCommand("$FPKOP$/$BF$", "").warnings, 0);
  // Counterexamples the property test found: a bare name where the command runs, and the
  // full path of a RINEX file that a conversion which ran did not write.
  drelk.SetRinexNavName("PQRS034A.19N");
  drelk.SetRinexFilesMade(1);
  drelk.SetRinexMade(true, false, true);
  EXPECT_EQ(drelk.TranslateCommand("$FPRXNF$", "").firstCode, kWarnDisagrees);
  EXPECT_EQ(drelk.TranslateCommand("$RXNF$", o).firstCode, kWarnDisagrees);
  EXPECT_EQ(drelk.TranslateCommand("$RXOF$ $FPRXOF$", o).warnings, 0);
}

TEST(Mnemonics, QuarterHourHourCodeAndSecondsRounding) {
  C_PostCmdMgr mgr;
  FillSample(mgr);
  SetStart(mgr, 10 * 3600 + 15 * 60);
  EXPECT_EQ(mgr.TranslateCommand("$MQS$", "").text, "15");
  SetStart(mgr, 23 * 3600 + 59 * 60);
  EXPECT_EQ(mgr.TranslateCommand("$MQS$ $HCS$", "").text, "45 X");
  EXPECT_EQ(mgr.TranslateCommand("$HCE$ $DDDE$", "").text, "A 078");  // end: an hour later
}

TEST(Mnemonics, LengthLimitAndWorkingDirectory) {
  C_PostCmdMgr mgr;
  TranslationResult r = mgr.TranslateCommand(std::string(255, 'a'), "");
  EXPECT_EQ(r.warnings, 0);
  EXPECT_EQ(r.text.size(), 255u);
  r = mgr.TranslateCommand(std::string(256, 'a'), "");
  EXPECT_EQ(r.warnings, 1);
  EXPECT_EQ(r.firstCode, kWarnTooLong);
  EXPECT_EQ(r.text.size(), 255u);
  mgr.SetOutPath(std::string(200, 'p'));
  mgr.SetUFileName("UPQRSA19.034");
  r = mgr.TranslateCommand("x $FPUF$ $FPUF$", "");
  EXPECT_EQ(r.firstCode, kWarnTooLong);
  EXPECT_EQ(r.text.size(), 255u);

  r = mgr.TranslateCommand("clean", "/no/such/dir/anywhere");
  EXPECT_EQ(r.warnings, 1);
  EXPECT_EQ(r.firstCode, kWarnBadWorkDir);
  EXPECT_EQ(r.firstPosition, 0);
  r = mgr.TranslateCommand("bad $X", "/no/such/dir/anywhere");
  EXPECT_EQ(r.warnings, 2);
  EXPECT_EQ(r.firstCode, kWarnBadMnemonic);
  EXPECT_EQ(r.firstPosition, 4);
}

TEST(Mnemonics, DrelkSetsReadTheirOwnDirectories) {
  C_PostCmdMgr file(PostCmdConfig::DrelkFile());
  file.SetRawOutPath("C:\\OutKlbFiles\\");
  file.SetBFileName("BTESTA19.034");
  file.SetRawFilesMade(1);
  EXPECT_EQ(file.TranslateCommand("$FPBF$|$FPKOP$|$KOP$", "").text,
            "C:\\OutKlbFiles\\BTESTA19.034|C:\\OutKlbFiles|\\OutKlbFiles");
  EXPECT_EQ(file.TranslateCommand("$FPOP$", "").warnings, 2);
  EXPECT_EQ(file.TranslateCommand("$FPRXOF$", "").firstCode, kWarnDisagrees);
  C_PostCmdMgr dir(PostCmdConfig::DrelkDirectory());
  EXPECT_EQ(dir.TranslateCommand("$FPUF$", "").firstCode, kWarnBadMnemonic);
  EXPECT_EQ(dir.TranslateCommand("$SSSS$ $YYS$ $DDDS$", "").warnings, 0);
}

TEST(CommandWords, WindowsSplitRules) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"  \"C:\\Program Files\\x.exe\"  \"a b\" c", {"C:\\Program Files\\x.exe", "a b", "c"}},
      {"p \"a\"\"b\" x", {"p", "a\"b", "x"}},
      {"p a\\\"b", {"p", "a\"b"}},
      {"p \"a\\\\\" b", {"p", "a\\", "b"}},
      {"p a\\\\b", {"p", "a\\\\b"}},
      {"p \"\"", {"p", ""}},
      {"p a;rm -rf /", {"p", "a;rm", "-rf", "/"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const auto& w : plat::SplitCommandWords(c.line)) got.push_back(w.text);
    EXPECT_EQ(got, c.words) << c.line;
  }
  // Quoting for display gives back the same words.
  const std::vector<std::string> words = {"/bin/prog", "a b", "q\"uote", "back\\", ""};
  std::vector<std::string> back;
  for (const auto& w : plat::SplitCommandWords(plat::JoinCommandWords(words))) back.push_back(w.text);
  EXPECT_EQ(back, words);
}

TEST(CommandWords, ValuesFromOutsideStayOneArgument) {
  C_PostCmdMgr mgr;
  mgr.SetSiteName("A B;");
  mgr.SetOutPath("/tmp/x y\"z");
  mgr.SetUFileName("U$(rm).`x`");
  const auto argv = mgr.TranslateWords("/bin/echo $SSSS$ --in=$FPUF$ \"quoted $SSSS$\"");
  ASSERT_EQ(argv.size(), 4u);
  EXPECT_EQ(argv[1], "A B;");
  EXPECT_EQ(argv[2], "--in=/tmp/x y\"z/U$(rm).`x`");
  EXPECT_EQ(argv[3], "quoted A B;");
}

TEST(PostCommandListOps, NewCopyDeleteMove) {
  PostCommandList l;
  for (int i = 0; i < 4; ++i) {
    int k = l.PrepareNew();
    EXPECT_EQ(l.cmds[k].enabled, 1);
    EXPECT_EQ(l.cmds[k].wait, 1);
    l.cmds[k].commandLine = "c" + std::to_string(i);
    l.CommitPrepared();
  }
  l.Move(1, 3);  // c0 to row 3: c1 c2 c0 c3
  EXPECT_EQ(l.cmds[0].commandLine, "c1");
  EXPECT_EQ(l.cmds[2].commandLine, "c0");
  l.Move(4, 1);  // c3 c1 c2 c0
  EXPECT_EQ(l.cmds[0].commandLine, "c3");
  EXPECT_EQ(l.cmds[3].commandLine, "c0");
  l.Delete(1);
  EXPECT_EQ(l.count, 3);
  EXPECT_EQ(l.cmds[1].commandLine, "c2");
  l.Delete(7);
  EXPECT_EQ(l.count, 3);
  EXPECT_EQ(l.PrepareCopy(0), 3);
  EXPECT_EQ(l.cmds[3].commandLine, "c3");
  l.count = 100;
  EXPECT_EQ(l.PrepareNew(), -1);
  EXPECT_EQ(l.PrepareCopy(0), -1);
}

namespace {
PostCommandList MakeList(int n) {
  PostCommandList l;
  for (int i = 0; i < n; ++i)
    l.cmds[i] = Cmd("prog " + std::to_string(i) + " a%+%b", i % 2 ? "/tmp" : "", i % 3 ? 1 : 0, i % 2);
  l.count = n;
  return l;
}
std::FILE* Open(const fs::path& p, const char* mode) { return std::fopen(p.c_str(), mode); }
}  // namespace

TEST(PostCommandFile, ExportImportRoundTripAndLimits) {
  fs::path dir = TempDir("io");
  const PostCommandList full = MakeList(100);
  std::FILE* f = Open(dir / "all.txt", "w+");
  ASSERT_TRUE(ExportPostCommands(f, full.count, full));
  std::fclose(f);
  PostCommandList back;
  f = Open(dir / "all.txt", "r");
  EXPECT_EQ(ImportPostCommands(f, back), 0);
  std::fclose(f);
  ASSERT_EQ(back.count, 100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(back.cmds[i], full.cmds[i]) << i;
  // The separator inside the command line stays in the command line.
  EXPECT_EQ(back.cmds[5].commandLine, "prog 5 a%+%b");

  auto writeN = [&](const char* name, int n) {
    PostCommandList l = MakeList(n);
    std::FILE* g = Open(dir / name, "w");
    ExportPostCommands(g, n, l);
    std::fputs("\n", g);  // a trailing empty line adds nothing
    std::fclose(g);
  };
  writeN("ten.txt", 10);
  writeN("eleven.txt", 11);
  PostCommandList l90 = MakeList(90);
  PostCommandList before = l90;
  f = Open(dir / "eleven.txt", "r");
  EXPECT_EQ(ImportPostCommands(f, l90), -1);
  std::fclose(f);
  EXPECT_EQ(l90.count, 90);
  EXPECT_EQ(l90.cmds[90], before.cmds[90]);
  f = Open(dir / "ten.txt", "r");
  EXPECT_EQ(ImportPostCommands(f, l90), 0);
  std::fclose(f);
  EXPECT_EQ(l90.count, 100);
  f = Open(dir / "ten.txt", "r");
  EXPECT_EQ(ImportPostCommands(f, l90), -1);  // full, whatever the file holds
  std::fclose(f);
}

TEST(PostCommandFile, BadLinesNameTheirLineAndChangeNothing) {
  fs::path dir = TempDir("bad");
  struct Case {
    std::string text;
    int result;
  } cases[] = {
      {"1,1,%+%ok\r\n\r\n2,1,%+%x\n", 3},       // CR LF ends; blank lines count
      {"1,1,/tmp%+%ok\n1,1\n", 2},               // three characters
      {"1,1,/tmp no separator\n", 1},
      {"1,3,%+%x\n", 1},
      {"1,1," + std::string(256, 'd') + "%+%x\n", 1},  // directory over 255
      {"1,1,%+%" + std::string(256, 'c') + "\n", 1},   // command over 255
      {"0,1,%+%only\r\n", 0},
  };
  for (const Case& c : cases) {
    {
      std::ofstream(dir / "f.txt", std::ios::binary) << c.text;
    }
    PostCommandList l = MakeList(2);
    std::FILE* f = Open(dir / "f.txt", "r");
    EXPECT_EQ(ImportPostCommands(f, l), c.result) << c.text;
    std::fclose(f);
    EXPECT_EQ(l.count, c.result == 0 ? 3 : 2);
    if (c.result == 0) {
      EXPECT_EQ(l.cmds[2].commandLine, "only");  // no CR left behind
      EXPECT_EQ(l.cmds[2].workingDir, "");
      EXPECT_EQ(l.cmds[2].enabled, 0);
    }
  }
}

TEST(PostCommandSettings, HundredCommandsRoundTripThroughTheIni) {
  fs::path dir = TempDir("ini");
  ResetSettings();
  const PostCommandList full = MakeList(100);
  SetNumPostDldCmd(100);
  for (int i = 0; i < 100; ++i) SetPostCommand(i, full.cmds[i]);
  SetEnablePostDldCmd(1);
  ASSERT_TRUE(WriteFreshSettings(dir / "T.INI"));
  ResetSettings();
  int line = 0;
  ASSERT_TRUE(LoadSettings(dir / "T.INI", line)) << line;
  ASSERT_EQ(GetNumPostDldCmd(), 100);
  EXPECT_EQ(GetEnablePostDldCmd(), 1);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(GetPostCommand(i), full.cmds[i]) << i;

  // A command over 255 characters is an error of the file, not cut.
  {
    std::ofstream(dir / "B.INI") << "[POSTDLDCMD]\nNUM_POST_DLD_CMD=1\nPOST_COMMAND=1,1,%+%"
                                  << std::string(300, 'x') << "\n";
  }
  ResetSettings();
  EXPECT_FALSE(LoadSettings(dir / "B.INI", line));
  EXPECT_EQ(line, 3);
  ResetSettings();
}
