// The operator's session walking back to the site's remembered directory, against a
// server directory tree held in the test.
#include <gtest/gtest.h>

#include <set>

#include "ftp/Ftpwalk.h"

namespace {

struct Server {
  std::set<std::string> dirs;
  std::string cwd = "/home/u";
  std::vector<std::string> cwds;
  bool Change(const std::string& name, std::string& after) {
    cwds.push_back(name);
    std::string to = name == ".." ? cwd.substr(0, std::max<std::size_t>(1, cwd.rfind('/')))
                     : name[0] == '/' ? name
                                      : (cwd == "/" ? "" : cwd) + "/" + name;
    const bool ok = dirs.count(to) > 0;
    if (ok) cwd = to;
    after = cwd;
    return ok;
  }
};

struct Fixture {
  FtpSettingsRec st;
  FtpSiteRec site;
  Server server;
  C_FtpSessionDir dir{st, site};
  Fixture(const std::string& remembered) {
    site = DefaultSiteRec();
    site.name = "S";
    site.remotePath = remembered;
    st.sites[0] = site;
    st.sites[0].remotePath = "/stale";
    st.siteCount = 1;
    server.dirs = {"/home/u", "/home/u/a", "/home/u/a/b", "/srv"};
  }
  bool Walk() {
    return dir.WalkToTarget("/home/u", server.cwd,
                            [this](const std::string& n, std::string& cwd) { return server.Change(n, cwd); });
  }
};

TEST(SessionWalk, ReachesTheRememberedDirectoryOrRemembersWhereItStopped) {
  struct Case {
    const char* remembered;
    bool reached;
    std::vector<std::string> cwds;
    const char* stored;  // what the site table then holds
  };
  const Case cases[] = {
      {"/home/u/a/b", true, {"a", "b"}, "/home/u/a/b"},
      {"/home/u", true, {}, "/home/u"},
      {"/srv", true, {"/srv"}, "/srv"},                     // elsewhere: straight there
      {"/home/u/a/x/y", false, {"a", "x"}, "/home/u/a"},   // a level is missing: stops there
  };
  for (const Case& c : cases) {
    Fixture f(c.remembered);
    EXPECT_EQ(f.Walk(), c.reached) << c.remembered;
    EXPECT_EQ(f.server.cwds, c.cwds) << c.remembered;
    EXPECT_EQ(f.st.sites[0].remotePath, c.stored) << c.remembered;
    EXPECT_EQ(f.st.selectedSite, "S") << c.remembered;
    EXPECT_FALSE(f.dir.Walking());
  }
}

TEST(SessionWalk, TheOperatorsChangesAreRememberedAndAFailedOneChangesNothing) {
  Fixture f("/home/u");
  std::string cwd;
  f.dir.Changed(f.server.Change("a", cwd), cwd);
  EXPECT_EQ(f.site.remotePath, "/home/u/a");
  EXPECT_EQ(f.st.sites[0].remotePath, "/home/u/a");
  EXPECT_TRUE(f.st.selectedSite.empty());  // selecting is the walk's and the dialog's
  f.dir.Changed(f.server.Change("nope", cwd), cwd);
  EXPECT_EQ(f.st.sites[0].remotePath, "/home/u/a");
  // A site the table does not hold is remembered only in the current copy.
  f.site.name = "other";
  f.dir.Changed(f.server.Change("b", cwd), cwd);
  EXPECT_EQ(f.site.remotePath, "/home/u/a/b");
  EXPECT_EQ(f.st.sites[0].remotePath, "/home/u/a");
}

}  // namespace
