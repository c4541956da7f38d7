#include "ftp/Ftpcmdln.h"

#include <cctype>

#include "common/Strfmt.h"
#include "common/Utility.h"
#include "ftp/Ftpclient.h"

using txt::Fmt;

std::string CheckServerPath(const std::string& path) {
  if (path.size() > kFtpPathMax) return "is longer than 259 characters";
  if (!C_FtpClient::IsSafeArgument(path)) return "holds a control character";
  return {};
}

bool ParseFtpCommandLine(const std::vector<std::string>& args, const std::string& programName,
                         const FtpSettingsRec& settings, FtpCmdLine& cmd, std::string& error) {
  cmd = FtpCmdLine{};
  error.clear();
  if (args.empty()) return true;
  const std::string& p = programName;
  auto fail = [&](std::string text) {
    error = std::move(text);
    return false;
  };
  // Paths are refused rather than cut: a cut path names another directory or file.
  auto pathArg = [&](const std::string& word, const char* option, std::string& out) {
    const std::string why = CheckServerPath(word);
    if (!why.empty()) {
      error = Fmt("%s Command-Line Error:\n   ", p.c_str()) + option + " path " + why + ".\n";
      return false;
    }
    out = word;
    return true;
  };
  for (std::size_t w = 0; w < args.size(); ++w) {
    const std::string& word = args[w];
    bool dash = false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(word[i])));
      const bool next = w + 1 < args.size();
      switch (c) {
        case '-':
          dash = true;
          break;
        case 'C':
          if (!dash || !next)
            return fail(Fmt("%s Command-Line Error:\n   -C specified without target FTP server path.\n", p.c_str()));
          if (!pathArg(args[++w], "-C", cmd.dirPath)) return false;
          cmd.makeDir = cmd.cmdMode = true;
          break;
        case 'H': {
          if (!dash || !next)
            return fail(Fmt("%s Command-Line Error:\n   -H specified without an FTP Host Site name.\n", p.c_str()));
          std::string name = args[++w];
          if (!name.empty() && name[0] == '"') {
            name.erase(0, 1);
            if (auto q = name.find('"'); q != std::string::npos) name.resize(q);
          }
          cmd.siteName = name;
          cmd.siteIndex = 0;
          const int found = FindFtpSite(settings, name);
          if (found < 0)
            return fail(Fmt("%s Command-Line Error:\n   -H specified an FTP Host that does not exist.\n"
                            "      The host specified via -h was \"%s\".\n",
                            p.c_str(), name.c_str()));
          cmd.siteIndex = found;
          cmd.host = cmd.cmdMode = true;
          break;
        }
        case 'M':
          if (!dash) return fail(Fmt("%s Command-Line Error:\n   incorrect formatting of the command-line.\n", p.c_str()));
          cmd.minimise = true;
          break;
        case 'Q':
          if (!dash) return fail(Fmt("%s Command-Line Error:\n   incorrect formatting of the command-line.\n", p.c_str()));
          cmd.iface = true;
          break;
        case 'T':
          if (!dash || !next)
            return fail(Fmt("%s Command-Line Error:\n   -T specified without target FTP server path.\n", p.c_str()));
          if (!pathArg(args[++w], "-T", cmd.targetPath)) return false;
          cmd.target = cmd.cmdMode = true;
          break;
        case 'U': {
          if (!dash || !next)
            return fail(Fmt("%s Command-Line Error:\n   -U specified without file name.\n", p.c_str()));
          const std::string& file = args[++w];
          if (file.size() > kFtpPathMax)
            return fail(Fmt("%s Command-Line Error:\n   -U file name is longer than 259 characters.\n", p.c_str()));
          if (!CheckFileExists(file))
            return fail(Fmt("%s Command-Line Error:\n   -U specified upload file does not exist.\n", p.c_str()));
          cmd.uploadFile = file;
          cmd.upload = cmd.cmdMode = true;
          break;
        }
        default:
          return fail(Fmt("%s Command-Line Error:\n   Illegal command-line option.\n", p.c_str()));
      }
    }
  }
  if (cmd.iface && !cmd.makeDir && !cmd.upload)
    return fail(Fmt("%s Command-Line Error:\n   -Q can only be used with -C or -U parameters.\n", p.c_str()));
  if (!cmd.cmdMode) return true;
  if (cmd.host && !cmd.makeDir && !cmd.upload)
    return fail(Fmt("%s Command-Line Error:\n   -H assumes that either -C or -U will also be used.\n", p.c_str()));
  if (cmd.makeDir && !cmd.host)
    return fail(Fmt("%s Command-Line Error:\n   -C cannot be used without -H parameter.\n", p.c_str()));
  if (cmd.target && !cmd.host)
    return fail(Fmt("%s Command-Line Error:\n   -T cannot be used without -H parameter.\n", p.c_str()));
  if (cmd.upload && !cmd.host)
    return fail(Fmt("%s Command-Line Error:\n   -U cannot be used without -H parameter.\n", p.c_str()));
  if (cmd.target && !cmd.upload)
    return fail(Fmt("%s Command-Line Error:\n   -T specified without -U parameter.\n", p.c_str()));
  if (cmd.makeDir && cmd.upload)
    return fail(Fmt("%s Command-Line Error:\n   -C cannot be used with -U parameter.\n", p.c_str()));
  return true;
}
