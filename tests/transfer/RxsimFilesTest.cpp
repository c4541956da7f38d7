// The simulated receiver's file memory, decoded as Tolvamir decodes it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "link/Rxdecode.h"
#include "sim/rxsim/Rxsim.h"
#include "transfer/Rfiletbl.h"

namespace fs = std::filesystem;

namespace {
std::vector<std::string> Ask(rxsim::Receiver& rx, const std::string& line, std::int64_t& now) {
  std::string s = line;
  if (s.rfind("$PKLBS", 0) == 0) s += rxsim::StarChecksum(s);
  s += "\r\n";
  rx.Receive(s.data(), s.size(), 0, now);
  now += 2000;
  std::string out;
  rx.TakeOutput(now, rx.Baud(), out);
  auto star = out.find('*');
  if (star != std::string::npos) out.resize(star);
  std::vector<std::string> f;
  std::string cur;
  for (char c : out) {
    if (c == ',') {
      f.push_back(cur);
      cur.clear();
    } else if (c != '\r' && c != '\n') {
      cur += c;
    }
  }
  f.push_back(cur);
  return f;
}
}  // namespace

TEST(RxsimFiles, TableQueriesDeleteAndClose) {
  const fs::path dir = fs::temp_directory_path() / ("rxfiles_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (int i = 0; i < 12; ++i) {
    char n[32];
    std::snprintf(n, sizeof n, "UAB%02dA05.123", i);
    std::ofstream(dir / n) << std::string(static_cast<std::size_t>(1000 + i), 'x');
  }
  std::ofstream(dir / "FIRMWARE.BIN") << "fw";
  std::ofstream(dir / ".rxsim-times") << "UAB00A05.123 2045 86400 2045 90000 active\n";
  rxsim::Config cfg;
  cfg.filesDir = dir.string();
  rxsim::Receiver rx(cfg);
  rxsim::AddStandardModules(rx);
  std::int64_t now = 1000;

  FifReplyRec page{};
  ASSERT_EQ(DecodeFif(Ask(rx, "$PKLBQ,FIF,0", now), page), 1);
  EXPECT_EQ(page.fileTotal, 13);
  EXPECT_EQ(page.fileCount, 10);
  EXPECT_STREQ(page.name[0], "FIRMWARE.BIN");
  EXPECT_STREQ(page.name[1], "UAB00A05.123");
  EXPECT_EQ(page.fileValue6[1] & 1, 1);
  EXPECT_EQ(page.startSeconds[1], 86400);
  EXPECT_EQ(page.endSeconds[1], 90000);
  EXPECT_EQ(page.fileValue5[2], 1);  // 1001 bytes in kilobytes
  ASSERT_EQ(DecodeFif(Ask(rx, "$PKLBQ,FIF,10", now), page), 1);
  EXPECT_EQ(page.fileCount, 3);
  EXPECT_EQ(page.fileIndex[0], 10);

  // Delete by position; the active file stays; 888 takes the non-U-files.
  EXPECT_EQ(Ask(rx, "$PKLBS,FIL,D,2", now)[1], "ACK");
  EXPECT_FALSE(fs::exists(dir / "UAB01A05.123"));
  Ask(rx, "$PKLBS,FIL,D,888", now);
  EXPECT_FALSE(fs::exists(dir / "FIRMWARE.BIN"));
  EXPECT_TRUE(fs::exists(dir / "UAB02A05.123"));
  // BUSY first, then the command goes through.
  std::istringstream busy("1");
  bool taken = false;
  for (auto& m : rx.Modules()) taken = taken || m->OnCommand(rx, "busy", busy);
  ASSERT_TRUE(taken);
  EXPECT_EQ(Ask(rx, "$PKLBS,FIL,D,999", now)[2], "BUSY");
  Ask(rx, "$PKLBS,FIL,D,999", now);
  EXPECT_TRUE(fs::exists(dir / "UAB00A05.123"));  // still recording
  EXPECT_FALSE(fs::exists(dir / "UAB05A05.123"));
  Ask(rx, "$PKLBS,FIL,C", now);
  ASSERT_EQ(DecodeFif(Ask(rx, "$PKLBQ,FIF,0", now), page), 1);
  EXPECT_EQ(page.fileTotal, 1);
  EXPECT_EQ(page.fileValue6[0] & 1, 0);
  Ask(rx, "$PKLBS,FIL,D,999", now);
  EXPECT_FALSE(fs::exists(dir / "UAB00A05.123"));
  fs::remove_all(dir);
}
