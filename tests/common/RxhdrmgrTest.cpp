#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/Rxhdrmgr.h"
#include "platform/Files.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(SUITE_FIXTURES) / "rxh";

std::string Slurp(const fs::path& p) {
  std::string s;
  EXPECT_TRUE(plat::ReadWholeFile(p, s)) << p;
  return s;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

fs::path FreshDir(const char* name) {
  fs::path d = fs::temp_directory_path() /
               (std::string("suite_rxh_") + name + "_" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

bool ReadText(C_RINEXHeaderMgr& m, const std::string& text, int& lines) {
  std::istringstream in(text);
  return m.ReadAll(in, lines);
}

}  // namespace

TEST(RinexHeaderMgr, BuiltInDefaultRecordLines) {
  C_RINEXHeaderMgr m;
  std::string text;
  ASSERT_TRUE(m.WriteAll(text));
  const auto lines = Lines(text);
  ASSERT_EQ(lines.size(), 56u);  // 55 keys up to BRENQUAD_PRESNT, then the dash line
  EXPECT_EQ(lines[0], "SITE_NAME" + std::string(20, ' ') + "\"????\"");
  EXPECT_EQ(lines[15], "APPROX_POS_X                 6378137.0000");
  EXPECT_EQ(lines[23], "WRITE_EPINT                  Yes");
  EXPECT_EQ(lines[34], "MET_PRESS_ACC                0.10");
  EXPECT_EQ(lines[54], "BRENQUAD_PRESNT              No");
  EXPECT_EQ(lines[55], std::string(50, '-'));

  RinexHeaderRec rec;
  m.GetDefault(rec);
  rec.Converter.Present = 1;
  m.SetDefault(rec);
  ASSERT_TRUE(m.WriteAll(text));
  const auto full = Lines(text);
  ASSERT_EQ(full.size(), 66u);
  EXPECT_EQ(full[55], "BRENQUAD_MODE                0");
  EXPECT_EQ(full[64], "BRENQUAD_OMETFNAME           \"\"");
}

TEST(RinexHeaderMgr, SiteTableAndJobFileRoundTripExactly) {
  const std::string table = Slurp(kFixtures / "site_table.RXH");
  C_RINEXHeaderMgr m;
  int lines = 0;
  ASSERT_TRUE(m.ReadFile(kFixtures / "site_table.RXH", lines)) << m.LastErrorText();
  EXPECT_EQ(lines, 178);
  EXPECT_EQ(m.Count(), 2);
  RinexHeaderRec def, abcd, efgh;
  m.GetDefault(def);
  EXPECT_STREQ(def.SiteName, "????");
  EXPECT_STREQ(def.Observer, "Ferrand");
  ASSERT_TRUE(m.Find("ABCD", abcd));
  EXPECT_STREQ(abcd.SiteNumber, "10503M001 Hill Station");
  EXPECT_DOUBLE_EQ(abcd.ApproxPosX, 4027893.8765);
  EXPECT_DOUBLE_EQ(abcd.AntOffsetV, -0.035);
  EXPECT_EQ(abcd.ApproxPosBFile, 0);
  EXPECT_EQ(abcd.AllowDoplr, 0);
  ASSERT_TRUE(m.Find("EFGH", efgh));
  EXPECT_EQ(efgh.Converter.Present, 1);
  EXPECT_EQ(efgh.Converter.Mode, 1);
  EXPECT_STREQ(efgh.Converter.IMetFName, "/data/met/DEFGH307.26M");

  std::string again;
  ASSERT_TRUE(m.WriteAll(again));
  EXPECT_EQ(again, table);

  // The converter reads a job file keeping its S-file override; rewritten it is the same.
  const std::string job = Slurp(kFixtures / "job.RxH");
  C_RINEXHeaderMgr conv;
  conv.SetKeepSFileOverride(true);
  ASSERT_TRUE(conv.ReadFile(kFixtures / "job.RxH", lines));
  EXPECT_EQ(lines, 66);
  RinexHeaderRec j;
  conv.GetDefault(j);
  EXPECT_EQ(j.SFileOverride, 1);
  EXPECT_STREQ(j.Converter.BFName, "/data/out/BABCD026.307");
  EXPECT_STREQ(j.Converter.IonFName, "");
  ASSERT_TRUE(conv.WriteAll(again));
  EXPECT_EQ(again, job);

  // The other programs read the flag as No.
  C_RINEXHeaderMgr mgr;
  ASSERT_TRUE(mgr.ReadFile(kFixtures / "job.RxH", lines));
  mgr.GetDefault(j);
  EXPECT_EQ(j.SFileOverride, 0);

  // CR LF files read the same.
  std::string crlf;
  for (const auto& l : Lines(table)) crlf += l + "\r\n";
  C_RINEXHeaderMgr fromCrlf;
  ASSERT_TRUE(ReadText(fromCrlf, crlf, lines));
  ASSERT_TRUE(fromCrlf.WriteAll(again));
  EXPECT_EQ(again, table);
}

TEST(RinexHeaderMgr, MissingKeysTakeTheDefaultRecord) {
  C_RINEXHeaderMgr m;
  int lines = 0;
  ASSERT_TRUE(m.ReadFile(kFixtures / "inherit.RXH", lines));
  RinexHeaderRec def, site;
  m.GetDefault(def);
  EXPECT_STREQ(def.CreateAgency, "Quillfen");  // built-in
  ASSERT_TRUE(m.Find("IJKL", site));
  EXPECT_STREQ(site.Observer, "Ferrand");  // from the file's default record
}

TEST(RinexHeaderMgr, ReadErrorsCarryTheirLine) {
  int lines = 0;
  {
    // The fixture's last record lost its dash line: an error at its last line, not a
    // silent drop of the site.
    C_RINEXHeaderMgr m;
    EXPECT_FALSE(m.ReadFile(kFixtures / "no_end_line.RXH", lines));
    EXPECT_EQ(m.TakeLastError(), RinexHdrUnterminatedRecord);
    EXPECT_EQ(lines, 177);
    EXPECT_EQ(m.Count(), 1);  // the sites read before it stay
  }
  {
    C_RINEXHeaderMgr m;
    EXPECT_FALSE(m.ReadFile(kFixtures / "quote_in_value.RXH", lines));
    EXPECT_EQ(m.TakeLastError(), RinexHdrRangeError);
    EXPECT_EQ(lines, 56 + 8);  // COMMENT2 of the second record
  }
  const std::string dash(50, '-');
  struct {
    const char* what;
    std::string text;
    int error, line;
  } cases[] = {
      {"unknown key", "SITE_NAME                    \"ABCD\"\nOBSERVR                      \"x\"\n",
       RinexHdrUnknownParameter, 2},
      {"range", "\nANT_OFFSET_S                 2500\n", RinexHdrRangeError, 2},
      {"control character", "OBSERVER                     \"a\tb\"\n", RinexHdrRangeError, 1},
      {"lone CR inside a number", "ANT_OFFSET_S                 1.5\r7\n", RinexHdrRangeError, 1},
      {"duplicate site",
       dash + "\nSITE_NAME                    \"ABCD\"\n" + dash +
           "\nSITE_NAME                    \"ABCD\"\n" + dash + "\n",
       RinexHdrSiteExists, 5},
  };
  for (const auto& c : cases) {
    C_RINEXHeaderMgr m;
    EXPECT_FALSE(ReadText(m, c.text, lines)) << c.what;
    EXPECT_EQ(m.TakeLastError(), c.error) << c.what;
    EXPECT_EQ(lines, c.line) << c.what;
  }

  // An empty file, or blank lines after the last dash line, is a clean end.
  C_RINEXHeaderMgr m;
  EXPECT_TRUE(ReadText(m, "", lines));
  EXPECT_EQ(lines, 0);
  EXPECT_TRUE(ReadText(m, "SITE_NAME                    \"ZZZZ\"\n" + dash + "\n\n   \n", lines));
  EXPECT_EQ(lines, 4);
  RinexHeaderRec def;
  m.GetDefault(def);
  EXPECT_STREQ(def.SiteName, "ZZZZ");

  C_RINEXHeaderMgr none;
  EXPECT_FALSE(none.ReadFile(FreshDir("missing") / "nothing.RXH", lines));
  EXPECT_EQ(lines, -1);
  EXPECT_EQ(none.TakeLastError(), RinexHdrNoFile);
}

TEST(RinexHeaderMgr, UnwritableValuesAreRefusedAndTheOldFileStays) {
  const fs::path dir = FreshDir("write");
  const fs::path file = dir / "Tolvamir.RXH";
  C_RINEXHeaderMgr m;
  RinexHeaderRec site;
  std::strcpy(site.SiteName, "ABCD");
  ASSERT_TRUE(m.Add(site));
  ASSERT_TRUE(m.WriteFile(file));
  const std::string good = Slurp(file);

  for (const char* bad : {"a \"quoted\" word", "line\r\nbreak", "nl\n", "esc\x1b"}) {
    RinexHeaderRec rec = site;
    std::strcpy(rec.Comment2, bad);
    ASSERT_TRUE(m.Update("ABCD", rec));
    std::string why;
    EXPECT_FALSE(m.WriteFile(file, &why)) << bad;
    EXPECT_EQ(m.TakeLastError(), RinexHdrUnwritableValue);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(Slurp(file), good);
  }
  RinexHeaderRec rec = site;
  rec.AntOffsetS = 2500.0;  // could never be read back
  ASSERT_TRUE(m.Update("ABCD", rec));
  EXPECT_FALSE(m.WriteFile(file));
  EXPECT_EQ(Slurp(file), good);

  // A write that fails (directory not writable) is reported and keeps the old file.
  ASSERT_TRUE(m.Update("ABCD", site));
  if (::geteuid() != 0) {
    ::chmod(dir.c_str(), 0500);
    std::string why;
    EXPECT_FALSE(m.WriteFile(file, &why));
    EXPECT_EQ(m.TakeLastError(), RinexHdrWriteFailed);
    ::chmod(dir.c_str(), 0700);
    EXPECT_EQ(Slurp(file), good);
  }
  std::string why;
  EXPECT_FALSE(m.WriteFile(dir / "no_such_dir" / "x.RXH", &why));
  EXPECT_EQ(m.TakeLastError(), RinexHdrWriteFailed);
  EXPECT_FALSE(why.empty());
  fs::remove_all(dir);
}

TEST(RinexHeaderMgr, SiteListOperations) {
  C_RINEXHeaderMgr m;
  RinexHeaderRec r;
  const char* names[] = {"K", "C", "A", "J", "B", "I", "D", "H", "E", "G", "F"};
  for (int i = 0; i < 10; ++i) {
    std::snprintf(r.SiteName, sizeof r.SiteName, "%s%03d", names[i], i);
    ASSERT_TRUE(m.Add(r));
  }
  EXPECT_EQ(m.Capacity(), 10);
  std::snprintf(r.SiteName, sizeof r.SiteName, "%s%03d", names[10], 10);
  ASSERT_TRUE(m.Add(r));
  EXPECT_EQ(m.Capacity(), 20);
  EXPECT_FALSE(m.Add(r));
  EXPECT_EQ(m.TakeLastError(), RinexHdrSiteExists);
  EXPECT_EQ(m.Count(), 11);

  HeaderFindRec it;
  RinexHeaderRec out;
  std::vector<std::string> order;
  for (bool ok = m.FindFirst(it, out); ok; ok = m.FindNext(it, out)) order.push_back(out.SiteName);
  EXPECT_EQ(m.TakeLastError(), RinexHdrEndOfFind);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_EQ(order.size(), 11u);

  // Rename through Update keeps the list sorted.
  RinexHeaderRec renamed;
  ASSERT_TRUE(m.Find("A002", renamed));
  std::strcpy(renamed.SiteName, "Z999");
  ASSERT_TRUE(m.Update("A002", renamed));
  EXPECT_FALSE(m.Find("A002", out));
  EXPECT_EQ(m.TakeLastError(), RinexHdrSiteNotFound);
  ASSERT_TRUE(m.FindFirst(it, out));
  EXPECT_STREQ(out.SiteName, "B004");

  // A change during an iteration, and another manager's iterator.
  std::strcpy(r.SiteName, "Q000");
  ASSERT_TRUE(m.Add(r));
  EXPECT_FALSE(m.FindNext(it, out));
  EXPECT_EQ(m.TakeLastError(), RinexHdrListChanged);
  C_RINEXHeaderMgr other;
  EXPECT_FALSE(other.FindNext(it, out));
  EXPECT_EQ(other.TakeLastError(), RinexHdrFindNextWithoutFirst);
  EXPECT_FALSE(other.FindFirst(it, out));
  EXPECT_EQ(other.TakeLastError(), RinexHdrEndOfFind);

  RinexHeaderRec clash;
  ASSERT_TRUE(m.Find("B004", clash));
  std::strcpy(clash.SiteName, "C001");
  EXPECT_FALSE(m.Update("B004", clash));
  EXPECT_EQ(m.TakeLastError(), RinexHdrSiteExists);
  EXPECT_TRUE(m.Find("B004", out));
  EXPECT_FALSE(m.Update("NONE", r));
  EXPECT_EQ(m.TakeLastError(), RinexHdrUpdateNotFound);
  EXPECT_FALSE(m.Delete("NONE"));
  EXPECT_EQ(m.TakeLastError(), RinexHdrDeleteNotFound);
  ASSERT_TRUE(m.Delete("Q000"));
  EXPECT_EQ(m.Count(), 11);

  EXPECT_STREQ(C_RINEXHeaderMgr::ErrorText(8), "Header list changed, need to re-init with FindFirst");
  EXPECT_STREQ(C_RINEXHeaderMgr::ErrorText(99), "Unknown Error Code");
}
