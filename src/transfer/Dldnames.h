#pragma once
// Names of a downloaded receiver file and of everything made from it: the output name's
// parts (site, session, year, day), the U-, raw-, almanac and RINEX names in 8.3 or 10.3
// form, and the file context that the post-download commands expand from.
#include <string>
#include <string_view>

class C_PostCmdMgr;

// A receiver name may become a local file only when it is one bare name of the U-file
// form: 12 characters with '.' at index 8, no separator, no "..", no control character.
bool IsUFileNameForm(std::string_view name);

// A download is written beside its U-file under a name of its own, one that no U-file
// search takes ("." + U-file name + ".tolvamir-part"); a cut download stays there for the
// next download of the file to resume from.
std::string DownloadPartPath(const std::string& finalPath);
// Gives the whole download its U-file's name: the data synced, one rename, the directory
// synced. False, with why, when it could not.
bool CommitDownload(const std::string& partPath, const std::string& finalPath, std::string& why);

struct DownloadNameParts {
  std::string site;         // name[1..4]
  char session = 0;         // name[5]
  std::string nameYear;     // name[6..7]
  std::string nameDay;      // name[9..11]
  std::string yearText;     // RINEX year: the name's, or the start time's with 10.3 naming
  std::string dayText;      // RINEX day of year
  std::string sessionCode;  // the session character, or hour letter and minutes
};

// The parts of output name N; with 10.3 naming the year, day and session code come from
// the start time (1e-9 s added), the minutes taken down to a whole duration.
DownloadNameParts MakeNameParts(std::string_view name, bool naming10_3, long durationS,
                                int startWeek, double startSeconds);

// Skeldorn names its outputs with the session character in upper case, whatever case the
// U-file's name has; the names of its outputs and of what is made from them follow it.
void UseUnpackerCase(DownloadNameParts& p);

std::string UFileNameOf(const DownloadNameParts& p);                // "U%4.4s%c%2.2s.%3.3s"
std::string RawNameOf(const DownloadNameParts& p, char letter);     // the U-file name, other letter
std::string AlmanacNameOf(const DownloadNameParts& p);              // "Alm%2.2s.%3.3s"
std::string RinexNameOf(const DownloadNameParts& p, char type);     // "%s%s%s.%s%c"
std::string RinexBaseOf(const DownloadNameParts& p);                // "%s%s%s.%s"

struct FileNameContextArgs {
  std::string outputName;
  int startWeek = 0;
  double startSeconds = 0;
  int endWeek = 0;
  double endSeconds = 0;
  std::string outPath;
  bool rawFilesMade = false;
  bool rinexFilesMade = false;
  bool naming10_3 = false;
  long durationS = 900;
};
// Fills the manager's file context for one file, field by field in the receiver files
// window's order.
void SetFileNameContext(C_PostCmdMgr& mgr, const FileNameContextArgs& a);
