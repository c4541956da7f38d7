#pragma once
// Yarnholt's command line: -h site, -c server path, -u local file, -t server path, -m, -q.
#include <string>
#include <vector>

#include "ftp/Ftpsetng.h"

struct FtpCmdLine {
  bool upload = false;    // -u
  bool target = false;    // -t
  bool makeDir = false;   // -c
  bool minimise = false;  // -m
  bool iface = false;     // -q
  bool host = false;      // -h
  bool cmdMode = false;   // an option with an argument was accepted
  std::string uploadFile;
  std::string targetPath;
  std::string dirPath;
  std::string siteName;
  int siteIndex = 0;  // the current site: the -h site, else the first record
};

// args: the words after the program path. False with the alert text in error (formatted
// with the program name) at the first error.
bool ParseFtpCommandLine(const std::vector<std::string>& args, const std::string& programName,
                         const FtpSettingsRec& settings, FtpCmdLine& cmd, std::string& error);

// A path that goes into a server command: at most 259 characters, no control character.
// Empty when fine, else the reason ("is longer than 259 characters", ...).
std::string CheckServerPath(const std::string& path);
