#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manager/Cmdline.h"

namespace {

const std::string H = "   Tolvamir Command-line parameters contain errors ...";
const std::string kPhone = H + "   \r\n\r\n     The phone number entry ID is invalid.";
const std::string kDelAge = H + "   \r\n\r\n     The file deletion age parameter is in error.";
const std::string kDnAge = H + "   \r\n\r\n     The file download age parameter is in error.";
const std::string kFormat = H + "   \r\n\r\n     Incorrect command-line parameter format.";
const std::string kRingIv =
    H + "\r\n\r\n     Ring buffer download interval parameters is in error.   ";
const std::string kDnWin = H + "\r\n\r\n     File download window parameters is in error.   ";
const std::string kRingWin =
    H + "\r\n\r\n     Ring buffer download window parameters is in error.   ";
const std::string kDelWin = H + "   \r\n\r\n     File deletion window parameters is in error.   ";
const std::string kScript = H + "   \r\n\r\n     Script file upload parameter is in error.";
const std::string kUnrec = H + "   \r\n     Unrecognized Parameters.";
const std::string kConflict =
    "   Tolvamir Command-line parameters contain errors ...   \r\n\r\n     Some of the "
    "parameters you have choosen confict.   \r\n      i.e., \r\n         -g cannot be used with "
    "-s\r\n         -o cannot be used with -s\r\n         -d cannot be used with -x\r\n         "
    "-p cannot be used with -s\r\n";
const std::string kGO =
    "   Tolvamir Command-line parameters contain errors ...   \r\n\r\n     Cannot use the -g "
    "and -o options together.\r\n";

std::vector<std::string> Words(std::initializer_list<const char*> w) {
  std::vector<std::string> v{"/opt/kel/Tolvamir"};
  for (const char* s : w) v.emplace_back(s);
  return v;
}

struct Refused {
  std::vector<std::string> args;
  std::string alert;
};

TEST(CmdlineParse, RefusesWithTheAlertOfTheFirstFault) {
  const std::vector<Refused> cases = {
      {Words({"-c", "0"}), kPhone},
      {Words({"-c"}), kPhone},
      {Words({"-c", "6"}), kPhone},          // the phone list holds 5
      {Words({"-c", "x"}), kPhone},
      {Words({"c", "5"}), kPhone},           // no dash
      {Words({"-g", "-1"}), kDnAge},
      {Words({"-o", "abc"}), kDnAge},
      {Words({"-d"}), kDelAge},
      {Words({"-d", "-0.5"}), kDelAge},
      {Words({"f"}), kFormat},
      {Words({"-f", "xyz"}), kRingIv},
      {Words({"-s", "1899/10", "2001/10"}), kDnWin},
      {Words({"-s", "2001/0", "2001/10"}), kDnWin},
      {Words({"-s", "2001/367", "2001/10"}), kDnWin},
      {Words({"-s", "2001/10/24", "2001/11"}), kDnWin},
      {Words({"-s", "2001/10/23:60", "2001/11"}), kDnWin},
      {Words({"-s", "2001", "2001/11"}), kDnWin},
      {Words({"-s", "2001/10"}), kDnWin},    // one time only
      {Words({"-p", "2001/10"}), kRingWin},
      {Words({"-p", "2001/1", "2001/2", "q"}), kRingIv},
      {Words({"-x", "2001/1", "bad"}), kDelWin},
      {Words({"-u"}), kScript},
      {Words({"-u", ""}), kScript},
      {Words({"-u", std::string(260, 'a').c_str()}), kScript},
      {Words({"z"}), kUnrec},
      {Words({"-q"}), kUnrec},
      {Words({"5"}), kUnrec},
      {Words({"-c5", "2"}), kUnrec},         // C takes "2", then the letter 5
      {Words({"-g", "6", "-o", "12"}), kGO},
      {Words({"-f", "-p", "2001/1", "2001/2"}), kConflict},
      {Words({"-d", "1", "-x", "2001/1", "2001/2"}), kConflict},
      {Words({"-g", "1", "-s", "2001/1", "2001/2"}), kConflict},
      {Words({"-o", "1", "-s", "2001/1", "2001/2"}), kConflict},
  };
  for (const auto& c : cases) {
    CmdLineJob job;
    std::string alert;
    std::string joined;
    for (size_t i = 1; i < c.args.size(); ++i) joined += c.args[i] + " ";
    EXPECT_FALSE(ParseCmdLineWords(c.args, 5, job, alert)) << joined;
    EXPECT_EQ(alert, c.alert) << joined;
    EXPECT_FALSE(job.jobGiven) << joined;
  }
}

TEST(CmdlineParse, LettersShareAWordAndTakeTheFollowingWords) {
  CmdLineJob job;
  std::string alert;
  ASSERT_TRUE(ParseCmdLineWords(Words({"-cG", "5", "6.0", "-D", "12.0"}), 5, job, alert));
  EXPECT_TRUE(job.jobGiven);
  EXPECT_TRUE(job.dial);
  EXPECT_EQ(job.dialEntry, 5);
  EXPECT_DOUBLE_EQ(job.downloadAgeLess, 6.0);
  EXPECT_DOUBLE_EQ(job.deletionAge, 12.0);
  EXPECT_DOUBLE_EQ(job.downloadAgeMore, -1.0);
  EXPECT_FALSE(job.zmodemTrace);
}

TEST(CmdlineParse, DownloadWindowDefaultsHourAndMinuteToZero) {
  CmdLineJob job;
  std::string alert;
  ASSERT_TRUE(ParseCmdLineWords(Words({"-s", "2001/45", "2001/46/12:30"}), 0, job, alert));
  EXPECT_TRUE(job.downloadWindow);
  // 14 Feb 2001 00:00 and 15 Feb 2001 12:30 in GPS week 1101.
  EXPECT_EQ(job.downloadFrom.week, 1101);
  EXPECT_DOUBLE_EQ(job.downloadFrom.seconds, 259200.0);
  EXPECT_EQ(job.downloadTo.week, 1101);
  EXPECT_DOUBLE_EQ(job.downloadTo.seconds, 390600.0);
}

TEST(CmdlineParse, RingBufferAloneIsAJobAndANonPositiveIntervalCountsAsNotGiven) {
  CmdLineJob job;
  std::string alert;
  ASSERT_TRUE(ParseCmdLineWords(Words({"-f"}), 0, job, alert));
  EXPECT_TRUE(job.jobGiven);
  EXPECT_TRUE(job.ringBufferDownload);
  EXPECT_DOUBLE_EQ(job.ringBufferInterval, -1.0);

  ASSERT_TRUE(ParseCmdLineWords(Words({"-f", "0"}), 0, job = {}, alert));
  EXPECT_DOUBLE_EQ(job.ringBufferInterval, -1.0);
  ASSERT_TRUE(ParseCmdLineWords(Words({"-p", "2001/1", "2001/2", "30"}), 0, job = {}, alert));
  EXPECT_TRUE(job.ringBufferWindow);
  EXPECT_DOUBLE_EQ(job.ringBufferInterval, 30.0);
}

TEST(CmdlineParse, ScriptPathIsTheWholeWordBlanksIncluded) {
  CmdLineJob job;
  std::string alert;
  ASSERT_TRUE(ParseCmdLineWords(Words({"-c", "2", "-u", "/home/op/My Scripts/met.txt"}), 2, job,
                                alert));
  EXPECT_TRUE(job.scriptUpload);
  EXPECT_EQ(job.scriptPath, "/home/op/My Scripts/met.txt");
  ASSERT_TRUE(ParseCmdLineWords(Words({"-u", std::string(259, 'a').c_str()}), 0, job = {}, alert));
  EXPECT_EQ(job.scriptPath.size(), 259u);
}

TEST(CmdlineParse, TraceAloneIsNoJobAndNoWordsIsFine) {
  CmdLineJob job;
  std::string alert;
  ASSERT_TRUE(ParseCmdLineWords(Words({"-z"}), 0, job, alert));
  EXPECT_TRUE(job.zmodemTrace);
  EXPECT_FALSE(job.jobGiven);
  ASSERT_TRUE(ParseCmdLineWords(Words({}), 0, job, alert));
  EXPECT_FALSE(job.zmodemTrace);
  EXPECT_FALSE(job.jobGiven);
}

}  // namespace
