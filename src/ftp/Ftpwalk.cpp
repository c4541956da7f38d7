#include "ftp/Ftpwalk.h"

#include <vector>

#include "ftp/Ftppath.h"

void StoreFtpSite(FtpSettingsRec& st, const FtpSiteRec& site) {
  const int i = FindFtpSite(st, site.name);
  if (i >= 0) st.sites[static_cast<std::size_t>(i)] = site;
}

void C_FtpSessionDir::Remember(const std::string& dir) {
  site_.remotePath = dir;
  StoreFtpSite(st_, site_);
  st_.selectedSite = site_.name;
}

// A directory elsewhere than below the login directory was reached by the operator's own
// browsing (remembered at exit) and is changed to directly.
bool C_FtpSessionDir::WalkToTarget(std::string_view login, const std::string& current, const ChangeDir& change) {
  walking_ = true;
  std::string cwd = current;
  for (const std::string& step : FtpWalkSteps(login, current, site_.remotePath)) {
    const bool ok = change(step, cwd);
    Changed(ok, cwd);
    if (!ok || !walking_) {
      walking_ = false;
      return false;
    }
  }
  walking_ = false;
  Remember(cwd);
  return true;
}

void C_FtpSessionDir::Changed(bool ok, const std::string& cwd) {
  if (ok) {
    if (!walking_) {
      site_.remotePath = cwd;
      StoreFtpSite(st_, site_);
    }
    return;
  }
  if (walking_) {
    walking_ = false;
    Remember(cwd);
  }
}
