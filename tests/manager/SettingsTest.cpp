#include "manager/Settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <functional>

#include "manager/Mgrutil.h"
#include "common/UtilityTestHelpers.h"

namespace fs = std::filesystem;

namespace {

using testutil::ReadFile;
using testutil::WriteFile;

void ExpectAutoRinex(std::int32_t convert, std::int32_t naming, long duration) {
  std::int32_t c, n;
  long d;
  GetAutoRinex(&c, &n, &d);
  EXPECT_EQ(c, convert);
  EXPECT_EQ(n, naming);
  EXPECT_EQ(d, duration);
}

void ExpectPort(std::int32_t port, std::int32_t baud, std::int32_t parity, std::int32_t bits,
                std::int32_t stop) {
  std::int32_t v[5];
  GetCommPortParams(&v[0], &v[1], &v[2], &v[3], &v[4]);
  EXPECT_EQ(v[0], port);
  EXPECT_EQ(v[1], baud);
  EXPECT_EQ(v[2], parity);
  EXPECT_EQ(v[3], bits);
  EXPECT_EQ(v[4], stop);
}

std::string Fixture(const char* name) { return ReadFile(fs::path(SUITE_FIXTURES) / "ini" / name); }

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ini_ = dir_ / "Tolvamir.INI";
    FreeSettingsLayout();
    ResetSettings();
  }
  void TearDown() override {
    FreeSettingsLayout();
    ResetSettings();
  }
  // Reads "[section]\n<line>\n" over fresh defaults.
  bool ReadLine(const std::string& section, const std::string& line) {
    WriteFile(ini_, "[" + section + "]\n" + line + "\n");
    ResetSettings();
    int lineNo = 0;
    bool ok = LoadSettings(ini_, lineNo);
    FreeSettingsLayout();
    return ok;
  }
  testutil::TempDir tmp_{"settings"};
  fs::path dir_ = tmp_.path();
  fs::path ini_;
};

}  // namespace

TEST_F(SettingsTest, KeysReadAndClampAsTheirRowsSay) {
  struct Case {
    const char* section;
    std::string line;
    bool accepted;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"COMMS", "PORT=0,9600,N,8,O", true,
       [] { ExpectPort(0, 9600, 0, 8, 0); }},
      {"COMMS", "PORT=15, 115200,M,7,H", true,
       [] { ExpectPort(15, 115200, 3, 7, 1); }},
      {"COMMS", "PORT=16,9600,N,8,O", false, nullptr},
      {"COMMS", "PORT=0,9601,N,8,O", false, nullptr},
      {"COMMS", "PORT=0,9600,n,8,O", false, nullptr},
      {"COMMS", "PORT=0,9600,N,6,O", false, nullptr},
      {"COMMS", "PORT=0,9600,N,8,X", false, nullptr},
      {"COMMS", "TURN_TIMES=20,1050,1000,950,900,800,700,600,500,400", true,
       [] {
         EXPECT_EQ(GetTurnTime(300), 50);
         EXPECT_EQ(GetTurnTime(14400), 50);  // an unknown speed: the 300-baud entry
         EXPECT_EQ(GetTurnTime(115200), 400);
       }},
      {"COMMS", "TURN_TIMES=20,1050,1000,950,900,800,700,600,500", false, nullptr},
      {"COMMS", "XLAT_OUT_LF=3", true, [] { EXPECT_EQ(GetXlatOutLf(), 3); }},
      {"COMMS", "XLAT_IN_CR=4", false, nullptr},
      {"COMMS", "USE_DTRDSR_HS=yEs", true, [] { EXPECT_EQ(GetUseDtrDsrHandshake(), 1); }},
      {"COMMS", "USE_RTSCTS_HS=maybe", false, [] { EXPECT_EQ(GetUseRtsCtsHandshake(), 0); }},
      {"COMMS", "MODEM_NAME=Hayes 56k", true, [] { EXPECT_EQ(GetModemName(), "Hayes 56k"); }},
      {"COMMS", ("MODEM_NAME=" + std::string(51, 'm')), false, nullptr},
      {"MISC", "ZMODEM_PARMS=4096,2,64,3,1,1,1,7", true,
       [] {
         EXPECT_EQ(GetZmodemParms(), (ZmodemParmsRec{2048, 5, 128, 5, 5, 5, 5, 0}));
       }},
      {"MISC", "ZMODEM_PARMS=100,6,3000,7,8,9,10,1", true,
       [] {
         EXPECT_EQ(GetZmodemParms(), (ZmodemParmsRec{128, 6, 2048, 7, 8, 9, 10, 1}));
       }},
      {"MISC", "ZMODEM_PARMS=1024,2000,512,10000,60,30,10", false, nullptr},
      {"MISC", "UNUSED_MEM_WARN=0", true, [] { EXPECT_EQ(GetUnusedMemWarn(), 300); }},
      {"MISC", "UNUSED_MEM_WARN=5000", true, [] { EXPECT_EQ(GetUnusedMemWarn(), 1024); }},
      {"MISC", "AUTO_RINEX=yes,YES,0", true,
       [] { ExpectAutoRinex(1, 1, 3600); }},
      {"MISC", "AUTO_RINEX=No;no;1200", true,
       [] { ExpectAutoRinex(0, 0, 1200); }},
      {"MISC", "AUTO_RINEX=Yes,Yes,3601", true,
       [] {
         long d;
         GetAutoRinex(nullptr, nullptr, &d);
         EXPECT_EQ(d, 3600);
       }},
      {"MISC", "AUTO_RINEX=On,Yes,600", false,
       [] { ExpectAutoRinex(0, 0, 900); }},
      {"MISC", "AUTO_RINEX=Yes,On,600", false,
       [] { ExpectAutoRinex(1, 0, 900); }},
      {"MISC", "LAST_RXR_TYPE=14", true, [] { EXPECT_EQ(GetLastRxrType(), 14); }},
      {"MISC", "LAST_RXR_TYPE=15", false, nullptr},
      {"MISC", "LOCAL2GPSSECS=-13.25", true, [] { EXPECT_DOUBLE_EQ(GetLocal2GpsSecs(), -13.25); }},
      {"MISC", "OUTPUT_PATH=/srv/gps data", true, [] { EXPECT_EQ(GetOutputPath(), "/srv/gps data"); }},
      {"MISC", ("OUTPUT_PATH=/" + std::string(519, 'p')), false, nullptr},
      {"MISC", ("FIRMWARE_PATH=/" + std::string(258, 'f')), true,
       [] { EXPECT_EQ(GetFirmwarePath().size(), 259u); }},
      {"WINDOWS", "MAINWIN=5,1,2,3,4", true,
       [] { EXPECT_EQ(GetMainWinPlacement(), (WindowPlacementRec{1, 1, 2, 3, 4})); }},
      {"WINDOWS", "ECEFWIN=1,2,3,4", false, nullptr},
      {"WINDOWS", "TERMWIN=1,2,3,4,5,200,0,7,0", true,
       [] {
         TermWinSettingsRec t = GetTermWinSettings();
         EXPECT_EQ(t.placement, (WindowPlacementRec{1, 2, 3, 4, 5}));
         EXPECT_EQ(t.outputPaneHeight, 200);
         EXPECT_EQ(t.showAscii, 0);
         EXPECT_EQ(t.autoChecksum, 1);
         EXPECT_EQ(t.upperCaseCommands, 0);
       }},
      {"WINDOWS", "TERMWIN=1,2,3,4,5,200,0,7", false, nullptr},
      {"WINDOWS", "PHLISTWIN=0,2,3,4,5,10,20,30,40", true,
       [] {
         EXPECT_EQ(GetPhoneListWinSettings().columnWidths, (std::array<std::int32_t, 4>{10, 20, 30, 40}));
       }},
      {"POSTDLDCMD", "NUM_POST_DLD_CMD=100", true, [] { EXPECT_EQ(GetNumPostDldCmd(), 100); }},
      {"POSTDLDCMD", "NUM_POST_DLD_CMD=101", false, nullptr},
      {"POSTDLDCMD", "POST_COMMAND=1,x,%+%cmd", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ReadLine(c.section, c.line), c.accepted);
    if (c.check) c.check();
  }
}

TEST_F(SettingsTest, PostCommandsFollowTheirCount) {
  std::string text = "[POSTDLDCMD]\nENABLEPOSTDLDCMD=yes\nNUM_POST_DLD_CMD=2\n";
  text += "POST_COMMAND=1,1,/w%+%first\nPOST_COMMAND=0,0,%+%second\nPOST_COMMAND=1,0,%+%third\n";
  WriteFile(ini_, text);
  int line = 0;
  ASSERT_TRUE(LoadSettings(ini_, line)) << line;
  EXPECT_EQ(GetEnablePostDldCmd(), 1);
  EXPECT_EQ(GetNumPostDldCmd(), 2);
  EXPECT_EQ(GetPostCommand(0).workingDir, "/w");
  EXPECT_EQ(GetPostCommand(1).commandLine, "second");
  EXPECT_EQ(GetPostCommand(2).commandLine, "third");  // beyond the count, not in the list

  // The 101st slot is refused.
  text = "[POSTDLDCMD]\n";
  for (int i = 0; i < 101; ++i) text += "POST_COMMAND=1,1,%+%c\n";
  WriteFile(ini_, text);
  ResetSettings();
  EXPECT_FALSE(LoadSettings(ini_, line));
  EXPECT_EQ(line, 102);
}

TEST_F(SettingsTest, FreshFileHasEverySectionAndKey) {
  std::string err;
  ASSERT_TRUE(WriteFreshSettings(ini_, &err)) << err;
  std::string expected = Fixture("tolvamir_fresh_golden.ini");
  for (std::size_t at; (at = expected.find("@HOME@")) != std::string::npos;)
    expected.replace(at, 6, DefaultRootPath());
  EXPECT_EQ(ReadFile(ini_), expected);
  // UNUSED_MEM_WARN is written as 0 and comes back as 300.
  ResetSettings();
  int line = 0;
  ASSERT_TRUE(LoadSettings(ini_, line)) << line;
  EXPECT_EQ(GetUnusedMemWarn(), 300);
}

TEST_F(SettingsTest, RewriteKeepsTheOperatorsLayout) {
  for (const char* input : {"tolvamir_layout.ini", "tolvamir_layout_crlf.ini"}) {
    SCOPED_TRACE(input);
    WriteFile(ini_, Fixture(input));
    ResetSettings();
    int line = 0;
    ASSERT_TRUE(LoadSettings(ini_, line)) << line;
    // The missing MISC section keeps its defaults and is not added.
    EXPECT_EQ(GetOutputPath(), "");
    EXPECT_EQ(GetMainWinPlacement(), (WindowPlacementRec{1, 10, 20, 630, 470}));
    std::string err;
    ASSERT_TRUE(SaveSettings(ini_, &err)) << err;
    EXPECT_EQ(ReadFile(ini_), Fixture("tolvamir_layout_golden.ini"));
    FreeSettingsLayout();
  }
}

TEST_F(SettingsTest, EveryKeyRoundTrips) {
  SetJustInstalled(0);
  SetCommPortParams(3, 57600, 2, 7, 2);
  SetUseRtsCtsHandshake(0);
  SetUseDtrDsrHandshake(1);
  SetCommHighVolume(1);
  SetXlatOutCr(2);
  SetXlatOutLf(3);
  SetXlatInCr(0);
  SetXlatInLf(1);
  for (int i = 0; i < kBaudRateCount; ++i) SetTurnTime(GetBaudRate(i), 100 + i);
  SetModemName("  USR Sportster  ");
  SetMainWinPlacement({1, 1, 2, 3, 4});
  SetRcvrInfoWinPlacement({0, 5, 6, 7, 8});
  SetChanSumWinPlacement({1, 9, 10, 11, 12});
  SetGeoPosWinPlacement({0, 13, 14, 15, 16});
  SetEcefWinPlacement({1, 17, 18, 19, 20});
  SetRtcmStatWinPlacement({0, 21, 22, 23, 24});
  SetSvVisWinPlacement({1, 25, 26, 27, 28});
  SetTermWinSettings({{1, 29, 30, 31, 32}, 150, 0, 1, 0});
  SetPhoneListWinSettings({{0, 33, 34, 35, 36}, {1, 2, 3, 4}});
  SetDiagWinPlacement({1, 37, 38, 39, 40});
  SetLastRxrType(9);
  SetOutputPath("/data/out");
  SetScriptUpldPath("/data/scripts");
  SetDiagLogFile(0);
  SetLogVerboseDiags(0);
  SetDispVerboseDiag(0);
  SetPlayWarningSnd(1);
  SetWarningSoundFile("/snd/warn.wav");
  SetPlayAlertSound(1);
  SetAlertSoundFile("/snd/alert.wav");
  SetFirmwarePath("/fw");
  SetZmodemParms(2048, 100, 256, 200, 90, 40, 20, 1);
  SetUnusedMemWarn(512);
  SetShowBmp(0);
  SetAutoDtctRcvr(1);
  SetShowStwinOnStrt(1);
  SetStartTimeFname(0);
  SetAutoDecompress(0);
  SetAutoRinex(0, 1, 1800);
  SetLocal2GpsSecs(-14);
  SetEnablePostDldCmd(1);
  SetNumPostDldCmd(3);
  for (int i = 0; i < 3; ++i) SetPostCommand(i, {"cmd " + std::to_string(i), "/dir" + std::to_string(i), i % 2, 1, 0});
  EXPECT_EQ(GetModemName(), "USR Sportster");
  const SettingsRec written = CurrentSettings();

  std::string err;
  ASSERT_TRUE(WriteFreshSettings(ini_, &err)) << err;
  ResetSettings();
  int line = 0;
  ASSERT_TRUE(LoadSettings(ini_, line)) << line;
  EXPECT_TRUE(CurrentSettings() == written);
}

TEST_F(SettingsTest, DeclinedRewriteLeavesADamagedFileAlone) {
  const std::string damaged = Fixture("tolvamir_damaged.ini");
  WriteFile(ini_, damaged);
  int line = 0;
  ASSERT_FALSE(LoadSettings(ini_, line));
  EXPECT_EQ(line, 4);
  EXPECT_EQ(GetUseRtsCtsHandshake(), 0);  // read before the error
  EXPECT_EQ(GetModemName(), "Kept Modem");  // after it: still read, the bad line skipped
  // Even a save at exit cannot shorten it to the lines before the error.
  EXPECT_FALSE(SaveSettings(ini_));
  EXPECT_EQ(ReadFile(ini_), damaged);
  // Yes to the question: the fresh form with what was read.
  std::string err;
  ASSERT_TRUE(WriteFreshSettings(ini_, &err)) << err;
  std::string fresh = ReadFile(ini_);
  EXPECT_EQ(fresh.rfind("# This file contains configuration information for Tolvamir.EXE\n\n", 0), 0u);
  EXPECT_NE(fresh.find("USE_RTSCTS_HS=No\n"), std::string::npos);
}

TEST_F(SettingsTest, FailedWriteKeepsTheOldFile) {
  const std::string old = "[COMMS]\nXLAT_OUT_CR=2\n";
  WriteFile(ini_, old);
  int line = 0;
  ASSERT_TRUE(LoadSettings(ini_, line));
  // Writes beyond 16 bytes fail (as on a full disk).
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string err;
  bool ok = SaveSettings(ini_, &err);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(ReadFile(ini_), old);
  std::size_t others = 0;
  for (const auto& e : fs::directory_iterator(dir_)) others += e.path() != ini_;
  EXPECT_EQ(others, 0u) << "temporary file left behind";
}

TEST_F(SettingsTest, AccessorRules) {
  SetNumPostDldCmd(150);
  EXPECT_EQ(GetNumPostDldCmd(), 100);
  SetModemName(std::string(60, 'x'));
  EXPECT_EQ(GetModemName().size(), 50u);
  SetTurnTime(14400, 77);  // unknown speed: the 300-baud slot
  EXPECT_EQ(GetTurnTime(300), 77);
  SetOutputPath(std::string(600, 'o'));
  EXPECT_EQ(GetOutputPath().size(), kSettingsPathMax);
}
