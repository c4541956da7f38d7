#include <gtest/gtest.h>

#include "ftp/Ftplist.h"

TEST(ListParse, UnixLongListingLines) {
  struct Case {
    const char* line;
    bool entry;
    int kind;
    long long size;
    const char* name;
  };
  const Case cases[] = {
      {"drwxr-xr-x   2 ftp      ftp           512 Jan 15 10:42 My Files", true, 1, 512, "My Files"},
      {"-rw-r--r--   1 ftp      ftp          1234 Jan 15  2003 x.zip", true, 2, 1234, "x.zip"},
      {"total 12", false, 0, 0, ""},
      {"lrwxrwxrwx   1 ftp      ftp            11 Jan 15 10:42 latest -> 2003/x.zip", true, 2, 11, "latest"},
      {"-rw-r--r--   1 ftp      ftp          -5 Jan 15 10:42 neg", false, 0, 0, ""},
      {"-rw-r--r--   1 ftp      ftp          12 Jan 15", false, 0, 0, ""},
      {"   -rw-r--r-- 1 o g 7 Feb  2 09:00  spaced  name  ", true, 2, 7, "spaced  name"},
      {"-rw-r--r--   1 ftp      ftp    3221225472 Jan 15  2003 big.img", true, 2, 3221225472LL, "big.img"},
      {"-rw-r--r--   1 ftp      ftp   99999999999999999999 Jan 15  2003 over", false, 0, 0, ""},
      {"", false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    FtpListEntry e;
    EXPECT_EQ(ParseListLine(c.line, e), c.entry) << c.line;
    if (!c.entry) continue;
    EXPECT_EQ(e.kind, c.kind) << c.line;
    EXPECT_EQ(e.size, c.size) << c.line;
    EXPECT_EQ(e.name, c.name) << c.line;
    EXPECT_EQ(e.date.size(), 12u);
    EXPECT_EQ(e.owner, c.line[0] == ' ' ? "o" : "ftp");
  }
}

TEST(ListParse, NamesThatMayBecomeLocalPaths) {
  EXPECT_TRUE(IsSafeListedName("x.zip"));
  EXPECT_TRUE(IsSafeListedName("My Files"));
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "../etc", "a\rb", "a\nb"})
    EXPECT_FALSE(IsSafeListedName(bad)) << bad;
}

TEST(ListParse, ALongNameIsKeptWhole) {
  // A name cut at some length may name another file of the directory.
  const std::string name = std::string(259, 'a') + "-and-more-after-the-259th-byte";
  FtpListEntry e;
  ASSERT_TRUE(ParseListLine("-rw-r--r--   1 ftp      ftp          1234 Jan 15  2003 " + name, e));
  EXPECT_EQ(e.name, name);
}
