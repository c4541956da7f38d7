// The phone list and its file: round trips, the faults refused at their line, moves.
#include <gtest/gtest.h>

#include <sstream>

#include "link/Pnum_mgr.h"

namespace {

std::string File(const std::string& eol) {
  return "0001 Station North" + eol + "     ATDT5551234" + eol + "     9600,0,8,0" + eol +
         "0002 Ridge" + eol + "     5550000^M" + eol + "     38400,2,7,2" + eol;
}

TEST(PhoneFile, RoundTripsByteIdenticallyWithLfAndCrLf) {
  for (const std::string eol : {"\n", "\r\n"}) {
    C_PhoneNumMgr m;
    std::istringstream in(File(eol));
    int line = -1, error = -1;
    ASSERT_TRUE(m.ReadFile(in, line, error));
    EXPECT_EQ(line, 0);
    ASSERT_EQ(m.GetCount(), 2);
    PhoneEntryRec e;
    m.GetEntry(2, e);
    EXPECT_EQ(e.name, "Ridge");
    EXPECT_EQ(e.dialString, "5550000^M");
    EXPECT_EQ(e.baud, 38400);
    EXPECT_EQ(e.parity, 2);
    EXPECT_EQ(e.dataBits, 7);
    EXPECT_EQ(e.stopCode, 2);
    std::ostringstream out;
    m.WriteFile(out);
    EXPECT_EQ(out.str(), File(eol));
  }
}

TEST(PhoneFile, FaultsAreRefusedAtTheirLine) {
  struct Case { std::string file; int line; } cases[] = {
      {"0002 X\n     1\n     9600,0,8,0\n", 1},
      {"0001 X\n     1\n     9600,4,8,0\n", 3},
      {"0001 X\n     1\n     14400,0,8,0\n", 3},
      {"0001 X\n     1\n     9600,0,9,0\n", 3},
      {"0001 X\n     1\n     9600,0,8\n", 3},
      {"0001 X\n     1\n", 3},       // the last entry lacks its third line
      {"0001 X\n     1\n     9600,0,8,0\n0003 Y\n", 4},
      {"0001 X\nabc\n     9600,0,8,0\n", 2},  // shorter than 6 with its line end
  };
  for (const Case& c : cases) {
    C_PhoneNumMgr m;
    std::istringstream in(c.file);
    int line = 0, error = 0;
    EXPECT_FALSE(m.ReadFile(in, line, error)) << c.file;
    EXPECT_EQ(line, c.line) << c.file;
    EXPECT_EQ(error, -1);
  }
  // A name of 80 characters: cut to 70, then stripped.
  C_PhoneNumMgr m;
  std::istringstream in("0001 " + std::string(65, 'n') + std::string(15, ' ') + "\n     1\n     9600,0,8,0\n");
  int line = 0, error = 0;
  ASSERT_TRUE(m.ReadFile(in, line, error));
  PhoneEntryRec e;
  m.GetEntry(1, e);
  EXPECT_EQ(e.name, std::string(65, 'n'));
}

TEST(PhoneList, MoveAppendAndImportNumbering) {
  C_PhoneNumMgr m;
  int err = 0;
  for (int i = 1; i <= 5; ++i) {
    PhoneEntryRec e;
    e.name = std::to_string(i);
    ASSERT_TRUE(m.StoreEntry(e, err));
  }
  ASSERT_TRUE(m.MoveEntry(5, 2));
  std::string order;
  PhoneEntryRec e;
  for (int i = 1; m.GetEntry(i, e); ++i) {
    order += e.name;
    EXPECT_EQ(e.number, i);
  }
  EXPECT_EQ(order, "15234");
  // An import appends; the file's own numbering starts at 0001.
  std::istringstream in(File("\n"));
  m.ResetNumbering();
  int line = 0, error = 0;
  while (m.ReadEntry(in, e, line, error)) {
    e.number = -1;
    m.StoreEntry(e, err);
  }
  EXPECT_EQ(error, -3);
  EXPECT_EQ(m.GetCount(), 7);
  m.GetEntry(6, e);
  EXPECT_EQ(e.name, "Station North");
  EXPECT_FALSE(m.DeleteEntry(8));
}

}  // namespace
