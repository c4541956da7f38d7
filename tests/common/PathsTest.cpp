#include <gtest/gtest.h>

#include "common/Paths.h"

using namespace paths;

TEST(Paths, JoinBaseAndDirTable) {
  struct Case {
    const char *dir, *name, *joined;
  } joins[] = {
      {"/d/in", "U0010A01.001", "/d/in/U0010A01.001"},
      {"/d/in/", "U0010A01.001", "/d/in/U0010A01.001"},
      {"", "U0010A01.001", "U0010A01.001"},
      {"/", "x", "/x"},
      // A name from outside never replaces the directory.
      {"/d/out", "/etc/passwd", "/d/out/etc/passwd"},
      {"C:\\Data", "x", "C:\\Data/x"},
  };
  for (const Case& c : joins) EXPECT_EQ(JoinPath(c.dir, c.name), c.joined) << c.dir << " + " << c.name;

  struct Split {
    const char *path, *base, *dir;
  } splits[] = {
      {"/d/in/U0010A01.001", "U0010A01.001", "/d/in"},
      {"U0010A01.001", "U0010A01.001", "."},
      {"/U0010A01.001", "U0010A01.001", "/"},
      {"/d/in/", "", "/d/in"},
      {"a\\b", "a\\b", "."},
  };
  for (const Split& c : splits) {
    EXPECT_EQ(BaseName(c.path), c.base) << c.path;
    EXPECT_EQ(DirName(c.path), c.dir) << c.path;
  }
}

TEST(Paths, TrailingSlashesAndNormalForms) {
  EXPECT_EQ(WithTrailingSlash("/d/out"), "/d/out/");
  EXPECT_EQ(WithTrailingSlash("/d/out///"), "/d/out/");
  EXPECT_EQ(WithTrailingSlash(""), "");
  EXPECT_EQ(WithTrailingSlash("/"), "/");
  EXPECT_EQ(WithoutTrailingSlash("/d/out//"), "/d/out");
  EXPECT_EQ(WithoutTrailingSlash("/"), "/");
  EXPECT_EQ(WithoutTrailingSlash("rel"), "rel");
  EXPECT_EQ(NormalDir("/a/./b//c/.."), "/a/b/");
  EXPECT_EQ(NormalDir(""), "");
}

TEST(Paths, InsideIsByWholeComponents) {
  EXPECT_TRUE(IsSameOrInside("/a/b", "/a/b"));
  EXPECT_TRUE(IsSameOrInside("/a/b/c/d", "/a/b/"));
  EXPECT_TRUE(IsSameOrInside("/a/b/x/../c", "/a/b"));
  EXPECT_FALSE(IsSameOrInside("/a/bc", "/a/b"));
  EXPECT_FALSE(IsSameOrInside("/a/b/../c", "/a/b"));
  EXPECT_FALSE(IsSameOrInside("/a/b", ""));
  EXPECT_TRUE(HasDotDot("/a/../b"));
  EXPECT_TRUE(HasDotDot(".."));
  EXPECT_FALSE(HasDotDot("/a/..b/c"));
}
