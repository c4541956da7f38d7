// One cycle over a tree of generated U-files with the real Skeldorn and Brenquad: every
// U-file filed, its raw and RINEX files in their translated directories, the RINEX read
// by rnx2rtkp, the post-convert command run with the final paths, the scratch empty.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "batch/CycleFakes.h"
#include "batch/Drelkpost.h"
#include "support/Spawn.h"
#include "ufilegen/Ufilegen.h"

using namespace batchtest;

namespace {

const std::string kBin = SUITE_BIN_DIR;

std::vector<std::vector<std::string>> ReadStubLog(const fs::path& p) {
  std::vector<std::vector<std::string>> runs;
  std::ifstream in(p);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::string cur;
    for (char c : line) {
      if (c == '\x1f') {
        f.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    f.push_back(cur);
    runs.push_back(f);
  }
  return runs;
}

TEST(DrelkEndToEnd, TreeOfUFilesWithTheRealPrograms) {
  ASSERT_TRUE(fs::exists(kBin + "/Skeldorn") && fs::exists(kBin + "/Brenquad")) << "build the programs";
  // A short root: the post-convert command's expansion stays within its 255 characters.
  char tmpl[] = "/tmp/dre2eXXXXXX";
  const fs::path d = ::mkdtemp(tmpl);
  struct U {
    const char* rel;
    const char* site;
    char session;
    double start;
  } us[] = {{"UKLB1A26.349", "KLB1", 'A', 302400},
            {"UKLB2B26.350", "KLB2", 'B', 388800},
            {"deeper/UXYZ0A26.351", "XYZ0", 'A', 475200}};
  for (const U& u : us) {
    ufg::Options o;
    o.site = u.site;
    o.session = u.session;
    o.startTime = u.start;
    o.model = ufg::SatModel::Standard;
    o.interval = 30;
    o.duration = 1800;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(ufg::Generate(o, bytes));
    WriteBytes(d / "in" / u.rel, std::string(bytes.begin(), bytes.end()));
  }
  const std::string originals[] = {ReadBytes(d / "in" / us[0].rel), ReadBytes(d / "in" / us[1].rel),
                                   ReadBytes(d / "in" / us[2].rel)};
  ResetBatchSettings();
  SetScratchDir((d / "scratch").string());
  SetSearchDelay(1);
  SetAutoRinex(1, 0, 900);
  BatchSettingsRec& s = BatchSettings();
  s.numDir = 1;
  s.dirs[0] = {(d / "in").string(), (d / "rnx/$YYYYS$/$DDDS$").string(), (d / "bes/$SSSS$").string(),
               (d / "done/$SSSS$").string()};
  SetEnablePostCnvtCmd(1);
  SetNumPostDldCmd(1);
  SetPostCommand(0, PostCommandRec{"\"" + kBin + "/stubchild\" $FPUF$ $FPBF$ $FPRXOF$ $SSSS$", "", 1, 1, 0});
  const fs::path stubLog = d / "stub.log";
  ::setenv("STUBCHILD_LOG", stubLog.c_str(), 1);

  FakeHost host;
  C_PostCnvtMgr mgr;
  ConfigurePostCnvtMgr(
      mgr, true, false, [&](const std::string& t) { host.SetTaskAlert(9, 2, 15000, true, t); },
      [&](bool, const std::string& t) { host.Log(t); }, {}, kBin);
  C_CyclePostCmds post(mgr);
  C_DrelkConversion conv(kBin, &mgr, [&](const std::string& t, bool) { host.Log(t); });
  C_DrelkRunner runner(mgr, [&](const std::string& t) { host.SetTaskAlert(9, 3, 30000, true, t); });
  C_UFileCycle cycle(host, conv, runner, post, CycleConfig{kBin, (d / "DRELK.RXH").string()});
  host.cycle = &cycle;
  ASSERT_TRUE(RunCyclesHeadless(cycle, conv, runner, 1, 120000));
  std::string alerts;
  for (const auto& a : host.alerts) alerts += a.text + "\n";
  EXPECT_TRUE(host.alerts.empty()) << alerts;

  const auto runs = ReadStubLog(stubLog);
  ASSERT_EQ(runs.size(), 3u);
  int i = 0;
  for (const U& u : us) {
    SCOPED_TRACE(u.rel);
    const std::string name = fs::path(u.rel).filename().string();
    const fs::path filed = d / "done" / u.site / name;
    EXPECT_EQ(ReadBytes(filed), originals[i]);
    EXPECT_FALSE(fs::exists(d / "in" / u.rel));
    for (char c : {'B', 'E', 'S'}) EXPECT_GT(fs::file_size(d / "bes" / u.site / (c + name.substr(1))), 0u);
    // The post-convert command saw the final places.
    const auto& r = runs[static_cast<std::size_t>(i)];
    ASSERT_GE(r.size(), 6u);
    EXPECT_EQ(r[2], filed.string());
    EXPECT_EQ(r[3], (d / "bes" / u.site / ("B" + name.substr(1))).string());
    EXPECT_EQ(r[5], u.site);
    const fs::path obs = r[4];
    EXPECT_EQ(obs.parent_path().parent_path().parent_path(), d / "rnx");
    ASSERT_TRUE(fs::exists(obs)) << obs;
    fs::path nav = obs;
    nav.replace_extension(obs.extension().string().substr(0, 3) + "N");
    ASSERT_TRUE(fs::exists(nav)) << nav;
    const fs::path conf = d / "spp.conf";
    std::ofstream(conf) << "pos1-posmode =single\npos1-navsys =1\npos1-sateph =brdc\nout-solformat =xyz\n";
    const fs::path pos = d / (name + ".pos");
    ASSERT_EQ(testsupport::SpawnAndWait({"rnx2rtkp", "-k", conf.string(), "-o", pos.string(), obs.string(), nav.string()},
                                        {}, true, true),
              0);
    std::ifstream in(pos);
    std::string line;
    int fixes = 0;
    while (std::getline(in, line))
      if (!line.empty() && line[0] != '%') ++fixes;
    EXPECT_GT(fixes, 10);
    ++i;
  }
  EXPECT_TRUE(ListRegularFiles((d / "scratch" / "BES").string()).empty());
  EXPECT_TRUE(ListRegularFiles((d / "scratch" / "RNX").string()).empty());
  ::unsetenv("STUBCHILD_LOG");
  fs::remove_all(d);
}

}  // namespace
