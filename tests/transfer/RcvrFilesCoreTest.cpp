// Downloaded file naming, the receiver file table, memory accounting, the command-line
// job's selection rules and the download pre-checks.
#include <gtest/gtest.h>

#include <cstring>

#include "common/Gnsstime.h"
#include "transfer/Dldnames.h"
#include "transfer/Pstcdmgr.h"
#include "transfer/Rfiletbl.h"

namespace {
// Day 123 of 2005 at hh:mm.
void Time(int hour, int minute, int& week, double& sow) {
  YearDoyToGpsTime(2005, 123, hour, minute, 0.0, week, sow);
}
}  // namespace

TEST(DownloadNames, EightThreeAndTenThreeForms) {
  int w = 0;
  double s = 0;
  Time(14, 37, w, s);
  DownloadNameParts p = MakeNameParts("UPQRSA05.123", false, 900, w, s);
  EXPECT_EQ(RawNameOf(p, 'B'), "BPQRSA05.123");
  EXPECT_EQ(AlmanacNameOf(p), "Alm05.123");
  EXPECT_EQ(RinexNameOf(p, 'O'), "PQRS123A.05O");
  struct Case {
    int hour, minute;
    long duration;
    const char* obs;
  } cases[] = {{14, 37, 900, "PQRS123O30.05O"}, {14, 37, 3600, "PQRS123O00.05O"},
               {23, 59, 900, "PQRS123X45.05O"}, {0, 0, 900, "PQRS123A00.05O"},
               {13, 37, 600, "PQRS123N30.05O"}};
  for (const Case& c : cases) {
    Time(c.hour, c.minute, w, s);
    p = MakeNameParts("UPQRSA05.123", true, c.duration, w, s);
    EXPECT_EQ(RinexNameOf(p, 'O'), c.obs);
    EXPECT_EQ(RawNameOf(p, 'S'), "SPQRSA05.123");  // 10.3 never changes the raw names
  }
  // A file renamed on the start time's day takes its names from the new name.
  Time(1, 0, w, s);
  p = MakeNameParts("UABCDZ06.200", false, 900, w, s);
  EXPECT_EQ(RinexNameOf(p, 'N'), "ABCD200Z.06N");

  C_PostCmdMgr mgr;
  FileNameContextArgs a;
  a.outputName = "UPQRSA05.123";
  Time(14, 37, a.startWeek, a.startSeconds);
  a.outPath = "/data";
  a.rawFilesMade = true;
  a.rinexFilesMade = true;
  a.naming10_3 = true;
  SetFileNameContext(mgr, a);
  EXPECT_EQ(mgr.TranslateCommand("$UF$ $FPRXOF$ $ALMF$ $RXSSC$ $SESC$", "").text,
            "UPQRSA05.123 /data/PQRS123O30.05O Alm05.123 O30 A");
}

TEST(DownloadNames, OnlyBareUFileNamesBecomeLocalFiles) {
  for (const char* ok : {"UPQRSA05.123", "U(AB)A05.001"}) EXPECT_TRUE(IsUFileNameForm(ok)) << ok;
  for (const char* bad : {"../QRSA05.12", "UPQ/SA05.123", "/PQRSA05.123", "UPQRSA05.12", "UPQRSA05x123",
                          "UPQ\nSA05.123", "..", ""})
    EXPECT_FALSE(IsUFileNameForm(bad)) << bad;
}

TEST(RcvrFileTable, BuildsTextsFromThePages) {
  FifReplyRec pages{};
  std::strcpy(pages.name[0], "upqrsa05.123");
  std::strcpy(pages.name[1], "../../etc/passwd");
  Time(10, 0, pages.startWeek[0], pages.startSeconds[0]);
  pages.startSeconds[0] += 59.5;
  pages.endWeek[0] = pages.startWeek[0];
  pages.endSeconds[0] = pages.startSeconds[0] + 60;  // 10:01:59.5
  pages.fileValue5[0] = 3;
  pages.fileValue6[1] = 1;  // active
  RcvrFileTableRec t;
  ASSERT_EQ(BuildFileTable(t, 2, pages), 2);
  EXPECT_EQ(t.outputName[0], "UPQRSA05.123");
  EXPECT_EQ(t.receiverName[0], "upqrsa05.123");
  EXPECT_EQ(t.startText[0], "123/10:00:60");  // 10:00:59.5 rounds up, to 60 seconds
  EXPECT_EQ(t.endText[0], "123/10:01:59");    // truncated
  EXPECT_EQ(t.bytesText[0], "3072");
  EXPECT_EQ(t.sessionText[0], "A");
  EXPECT_EQ(t.endText[1], "-- ACTIVE --");
  EXPECT_FALSE(t.nameRefused[0]);
  EXPECT_TRUE(t.nameRefused[1]);
  EXPECT_EQ(t.active[2], -1);
}

TEST(ReceiverMemory, SectorsAndFileSystemTable) {
  struct Case {
    long long bytes, sectors;
  } s[] = {{0, 512}, {464, 512}, {465, 1024}, {968, 1024}, {969, 1536}};
  for (const Case& c : s) EXPECT_EQ(SectorBytes(c.bytes), c.sectors) << c.bytes;
  struct Fs {
    long long mb, bytes;
  } f[] = {{8, 29184}, {12, 41131}, {3, 21504}, {2, 19968}, {128, 267776}, {160, 330240}};
  for (const Fs& c : f) EXPECT_EQ(FileSystemBytes(c.mb), c.bytes) << c.mb;

  RcvrFileTableRec t;
  t.count = 2;
  t.bytesText[0] = "1024";
  t.bytesText[1] = "465";
  const long long total = 8 * 1024 * 1024;
  MemoryFigures m = ComputeMemoryUse(t, total, 4 * 1024 * 1024);
  EXPECT_EQ(m.files, 1536 + 1024);
  EXPECT_EQ(m.overhead, 1536 - 1024 + 1024 - 465);
  EXPECT_EQ(m.bootFatDir, 29184);
  EXPECT_EQ(m.unaccounted, total - (2560 + 29184 + 4 * 1024 * 1024 + 512));
  m.unaccounted = 300 * 1024;
  EXPECT_FALSE(MemoryWarning(m, 300));  // exactly the warning size: no warning
  m.unaccounted += 1;
  EXPECT_TRUE(MemoryWarning(m, 300));
}

TEST(CommandLineSelection, RulesAtTheirBounds) {
  int w = 0;
  double now = 0;
  Time(12, 0, w, now);
  RcvrFileTableRec t;
  t.count = 5;
  const double ages[5] = {6 * 3600.0, 6 * 3600.0 - 1, 6 * 3600.0 + 1, -0.5, 3600};
  for (int i = 0; i < 5; ++i) {
    t.endWeek[i] = w;
    t.endSeconds[i] = now - ages[i];
    t.active[i] = 0;
  }
  t.active[4] = 1;  // recording: never taken
  auto sel = [&](CmdLineSelection r) {
    SelectByClosure(t, r, w, now);
    std::string s;
    for (int i = 0; i < 5; ++i) s += t.selection[i] ? '1' : '0';
    return s;
  };
  CmdLineSelection g;
  g.recentHours = 6;
  EXPECT_EQ(sel(g), "11000");  // exactly 6 h ago is downloaded; the future one is not
  CmdLineSelection o;
  o.oldHours = 6;
  EXPECT_EQ(sel(o), "00100");  // and not by -o 6 (nor deleted by -d 6)
  CmdLineSelection x;
  x.window = true;
  x.fromWeek = x.toWeek = w;
  x.fromSeconds = now - 6 * 3600.0;
  x.toSeconds = now - 6 * 3600.0 + 1;
  EXPECT_EQ(sel(x), "11000");  // both bounds inside
}

TEST(DownloadPreChecks, DiskEstimateAndRinexNames) {
  RcvrFileTableRec t;
  t.count = 3;
  for (int i = 0; i < 3; ++i) t.bytesText[i] = "1048576";
  t.selection[0] = kFileSelected;
  t.selection[1] = kFileDownloaded;  // still counted
  // Quick estimate passes on room for 1.2 x F times the used memory.
  DiskEstimate d = EstimateDiskSpace(t, true, true, 8192, 4096, 100ULL * 1024 * 1024);
  EXPECT_TRUE(d.room);
  // Not by the quick estimate, and the full one has no room: code 1, in MB.
  d = EstimateDiskSpace(t, true, true, 8192 * 16, 0, 5ULL * 1024 * 1024);
  EXPECT_FALSE(d.room);
  EXPECT_EQ(d.code, 1);
  EXPECT_EQ(d.unit, 2);
  // Within the 20 KB margin: code 2 (F = 1: 2 x (1 MB + 1 KB) needed).
  for (int i = 0; i < 3; ++i) t.bytesText[i] = "4096";
  d = EstimateDiskSpace(t, false, false, 1u << 20, 0, 2 * (4096 + 1024) + 10000);
  EXPECT_EQ(d.code, 2);
  EXPECT_EQ(d.unit, 1);

  t.outputName[0] = "UPQRSA05.123";
  t.outputName[1] = "UPQRSA05.123";
  t.outputName[2] = "UPQRSB05.123";
  int w = 0;
  double s = 0;
  Time(1, 0, w, s);
  for (int i = 0; i < 3; ++i) {
    t.startWeek[i] = t.endWeek[i] = w;
    t.startSeconds[i] = s;
    t.endSeconds[i] = s + 25 * 3600;
  }
  RinexNameCheck r = CheckRinexNames(t, false, 900);
  ASSERT_EQ(r.names.size(), 2u);
  ASSERT_EQ(r.duplicates.size(), 1u);
  r = CheckRinexNames(t, true, 900);
  ASSERT_EQ(r.tooLong.size(), 2u);
  EXPECT_EQ(r.tooLong[0].second, 86400);
}
