#pragma once
// The operator's session and the site's remembered directory, without the window: after
// connecting, the session walks back to the directory the site remembers, one level at a
// time below the login directory; every change of directory the operator makes is
// remembered in the site record (and so in the settings file at exit). The window makes
// the calls and shows their results.
#include <functional>
#include <string>
#include <string_view>

#include "ftp/Ftpsetng.h"

// Copies site over the table entry with the same name (exact match; nothing when none).
void StoreFtpSite(FtpSettingsRec& settings, const FtpSiteRec& site);

class C_FtpSessionDir {
 public:
  C_FtpSessionDir(FtpSettingsRec& settings, FtpSiteRec& site) : st_(settings), site_(site) {}

  // One directory change on the server: true on success, cwd the server's directory
  // after it (also after a failure).
  using ChangeDir = std::function<bool(const std::string& name, std::string& cwd)>;

  // From current to the site's remembered directory. True when it was reached, and the
  // site then remembers it (and becomes the selected one); a failed change ends the walk
  // where the server stands, which the site then remembers.
  bool WalkToTarget(std::string_view login, const std::string& current, const ChangeDir& change);
  // A directory change by the operator or the walk: its outcome in the site record.
  void Changed(bool ok, const std::string& cwd);
  bool Walking() const { return walking_; }
  // The site remembers dir and becomes the selected one.
  void Remember(const std::string& dir);

 private:
  FtpSettingsRec& st_;
  FtpSiteRec& site_;
  bool walking_ = false;
};
