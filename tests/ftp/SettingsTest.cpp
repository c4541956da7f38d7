#include <gtest/gtest.h>
#include <sys/stat.h>

#include "FtpTestServer.h"
#include "ftp/Ftpcmdln.h"
#include "ftp/Ftppath.h"
#include "ftp/Ftpsetng.h"

using namespace ftptest;

namespace {

bool Read(const std::string& text, int& line) {
  ResetFtpSettings();
  FreeFtpSettingsLayout();
  return ReadFtpSettingsText(text, line);
}

TEST(FtpSettings, KeyReadingRules) {
  struct Case {
    std::string text;
    bool ok;
  };
  const std::string site = "[FTPSITES]\nHOSTNAME=A\n";
  const Case cases[] = {
      {site + "HOSTPORT=2121\n", true},   {site + "HOSTPORT=65535\n", true},
      {site + "HOSTPORT=0\n", false},     {site + "HOSTPORT=65536\n", false},
      {site + "PROXSRVRPORT=0\n", true},  {site + "PROXSRVRPORT=8080\n", true},
      {site + "USE_PROX_SRVR=maybe\n", false},
      {"[FTPSITES]\nHOSTADDR=x\n", false},  // a site key before HOSTNAME
      {"[MISC]\nNOSUCHKEY=1\n", false},
  };
  for (const Case& c : cases) {
    int line = 0;
    EXPECT_EQ(Read(c.text, line), c.ok) << c.text;
  }
}

TEST(FtpSettings, ValuesAsRead) {
  int line = 0;
  ASSERT_TRUE(Read("[WINDOWS]\nMAINWIN=1,10,10,800,600,50,50\n[FTPSITES]\nHOSTNAME=one\nTIMEOUTMS=500\n"
                   "HOSTNAME=two\nHOSTPORT=2121\n[CURRFTP]\nSELECTEDFTPHOST=two\n[RLTIMIF]\n"
                   "REALTIME_IF=ABCDEFGHIJKLMN\n[MISC]\nAUTO_CNT_ATTEMPTS=0,10\n",
                   line));
  const FtpSettingsRec& s = FtpSettings();
  EXPECT_EQ(s.mainWin.flag, 1);
  EXPECT_EQ(s.localPanelWidth, 100);
  EXPECT_EQ(s.dirPanelHeight, 100);
  EXPECT_EQ(s.siteCount, 2);
  EXPECT_EQ(s.sites[0].timeoutMs, 2000);
  EXPECT_EQ(s.sites[1].port, 2121);
  EXPECT_EQ(FindFtpSite(s, s.selectedSite), 1);
  EXPECT_EQ(s.realtimeIf, "ABCDEFGHIJ");
  EXPECT_EQ(s.connectAttempts, -1);
  EXPECT_EQ(s.connectDelay, 30.0);
}

TEST(FtpSettings, A201stSiteIsAnError) {
  std::string t = "[FTPSITES]\n";
  for (int i = 0; i < 201; ++i) t += "HOSTNAME=s" + std::to_string(i) + "\n";
  int line = 0;
  EXPECT_FALSE(Read(t, line));
  EXPECT_EQ(line, 202);
  EXPECT_EQ(FtpSettings().siteCount, 200);
}

TEST(FtpSettings, FreshFileIsPrivateAndReadsBack) {
  TempDir d;
  const fs::path ini = d.path() / "Yarnholt.INI";
  ResetFtpSettings();
  ASSERT_TRUE(WriteFreshFtpSettings(ini));
  struct stat st {};
  ASSERT_EQ(::stat(ini.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string text = ReadFile(ini);
  EXPECT_EQ(text.rfind("# This file contains configuration information for Yarnholt.EXE\n\n", 0), 0u);
  // No sites: one group of the default record, read back as one site.
  EXPECT_NE(text.find("HOSTNAME=\n"), std::string::npos);
  EXPECT_NE(text.find("AUTO_CNT_ATTEMPTS=5,360\n"), std::string::npos);
  int line = 0;
  ASSERT_TRUE(ReadFtpSettings(ini, line)) << line;
  EXPECT_EQ(FtpSettings().siteCount, 1);

  // Sites with passwords round trip through the file; the file holds only the encoded form.
  FtpSettingsRec& s = FtpSettings();
  s.siteCount = 2;
  s.sites[0] = PlaceholderSiteRec();
  s.sites[1].name = "QVZs FTP Site";
  s.sites[1].password = EncodeSitePassword("Top Secret!");
  s.sites[1].port = 65000;
  ASSERT_TRUE(WriteFtpSettings(ini));
  const std::string t2 = ReadFile(ini);
  EXPECT_EQ(t2.find("Top Secret!"), std::string::npos);
  EXPECT_EQ(t2.find("Mirt"), std::string::npos);
  ResetFtpSettings();
  FreeFtpSettingsLayout();
  ASSERT_TRUE(ReadFtpSettings(ini, line)) << line;
  EXPECT_EQ(FtpSettings().siteCount, 2);
  EXPECT_EQ(DecodeSitePassword(FtpSettings().sites[1].password), "Top Secret!");
  EXPECT_EQ(DecodeSitePassword(FtpSettings().sites[0].password), "Mirt");
  EXPECT_EQ(FtpSettings().sites[1].port, 65000);

  // A file made readable by others before: its rewrite with a password in it is private.
  ::chmod(ini.c_str(), 0644);
  ASSERT_TRUE(WriteFtpSettings(ini));
  ASSERT_EQ(::stat(ini.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(FtpSettings, PasswordEncoding) {
  for (std::string p : std::vector<std::string>{"", "a", "Mirt", "~~~~~~~~", "!\"#$%&'()*+,-./0123456789:;<=>?@[\\]^_`{|}~",
                        std::string(64, 'z')}) {
    const std::string e = EncodeSitePassword(p);
    EXPECT_EQ(e.size(), p.size());
    EXPECT_EQ(DecodeSitePassword(e), p);
    for (char c : e) EXPECT_TRUE(c > ' ' && c <= '~');
  }
  EXPECT_NE(EncodeSitePassword("aaaa"), "aaaa");
  EXPECT_EQ(EncodeSitePassword(std::string(80, 'q')).size(), 64u);
}

TEST(FtpCommandLine, ChecksAndErrors) {
  TempDir d;
  WriteFile(d.path() / "TestFile.BIN", "x");
  const std::string file = (d.path() / "TestFile.BIN").string();
  FtpSettingsRec s;
  s.siteCount = 2;
  s.sites[0].name = "first";
  s.sites[1].name = "QVZs FTP Site";
  struct Case {
    std::vector<std::string> args;
    const char* error;  // the part after "Yarnholt Command-Line Error:\n   "; null: accepted
  };
  const std::string longPath(260, 'a');
  const Case cases[] = {
      {{"-q"}, "-Q can only be used with -C or -U parameters.\n"},
      {{"-m"}, nullptr},
      {{"-h", "QVZs FTP Site", "-u", file}, nullptr},
      {{"-h", "\"QVZs FTP Site\"", "-c", "/web/plots"}, nullptr},
      {{"-h", "QVZs FTP Site", "-t", "/web"}, "-H assumes that either -C or -U will also be used.\n"},
      {{"-h", "QVZs FTP Site", "-c", "/x", "-t", "/web"}, "-T specified without -U parameter.\n"},
      {{"-h", "QVZs FTP Site", "-c", "/x", "-u", file}, "-C cannot be used with -U parameter.\n"},
      {{"-h", "nosuch", "-u", file}, "-H specified an FTP Host that does not exist.\n      The host specified via -h was \"nosuch\".\n"},
      {{"hostname"}, "-H specified without an FTP Host Site name.\n"},
      {{"xyz"}, "Illegal command-line option.\n"},
      {{"-u", "/no/such/file", "-h", "first"}, "-U specified upload file does not exist.\n"},
      {{"-c", "/x"}, "-C cannot be used without -H parameter.\n"},
      {{"-h", "first"}, "-H assumes that either -C or -U will also be used.\n"},
      {{"-u", file}, "-U cannot be used without -H parameter.\n"},
      {{"-h", "first", "-c", "/x\r\nDELE y"}, "-C path holds a control character.\n"},
      {{"-h", "first", "-u", file, "-t", "/" + longPath}, "-T path is longer than 259 characters.\n"},
      {{"-h", "first", "-u", file, "-t", "/ok", "-qm"}, nullptr},
  };
  for (const Case& c : cases) {
    FtpCmdLine cmd;
    std::string err;
    const bool ok = ParseFtpCommandLine(c.args, "Yarnholt", s, cmd, err);
    if (!c.error) {
      EXPECT_TRUE(ok) << err;
      continue;
    }
    EXPECT_FALSE(ok) << c.args[0];
    EXPECT_EQ(err, std::string("Yarnholt Command-Line Error:\n   ") + c.error);
  }
  FtpCmdLine cmd;
  std::string err;
  ASSERT_TRUE(ParseFtpCommandLine({"-h", "QVZs FTP Site", "-u", file, "-t", "/web", "-q"}, "Yarnholt", s, cmd, err));
  EXPECT_EQ(cmd.siteIndex, 1);
  EXPECT_TRUE(cmd.iface && cmd.upload && cmd.target && cmd.cmdMode);
  EXPECT_EQ(cmd.targetPath, "/web");
}

TEST(ServerPaths, UnderTheLoginDirectory) {
  EXPECT_TRUE(ServerPathUnder("/", "/web/plots"));
  EXPECT_TRUE(ServerPathUnder("/home/obs", "/home/obs"));
  EXPECT_TRUE(ServerPathUnder("/home/obs/", "/home/obs/a"));
  EXPECT_FALSE(ServerPathUnder("/home/obs", "/home/observer"));
  EXPECT_FALSE(ServerPathUnder("/home/obs", "/etc"));
  EXPECT_FALSE(ServerPathUnder("/", "web"));
  EXPECT_EQ(ServerPathLevels("/", "/web/plots/2003"), (std::vector<std::string>{"web", "plots", "2003"}));
  EXPECT_EQ(ServerPathLevels("/home/obs", "/home/obs/a//b/"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(ServerPathLevels("/home/obs", "/tmp/a").empty());
  EXPECT_EQ(ServerPathJoin("/", "x"), "/x");
  EXPECT_EQ(ServerPathJoin("/a", "x"), "/a/x");
}

TEST(PrintPages, CollatedAndUncollatedCopies) {
  EXPECT_EQ(PrintPageOrder(3, 2, true), (std::vector<int>{0, 1, 2, 0, 1, 2}));
  EXPECT_EQ(PrintPageOrder(3, 2, false), (std::vector<int>{0, 0, 1, 1, 2, 2}));
  EXPECT_EQ(PrintLinesPerPage(1000, 10, 200), 60);
  EXPECT_EQ(PrintLinesPerPage(100, 60, 200), 1);
}

}  // namespace
