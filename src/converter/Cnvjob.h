#pragma once
// One Brenquad job, free of any window: the names of its files, the command line and the
// header/option file that set them, the checks and opening of the files, the header
// records and the conversion itself (run by the progress window's worker thread).
//
// Outputs are written to private temporary files beside their targets and renamed into
// place only when complete, so a failed run never leaves a truncated or empty file under
// a name the launchers would judge by its size, and a rerun with a bad input never
// destroys good outputs.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "converter/Rawread.h"
#include "converter/Rnxwrite.h"

inline constexpr const char* kProgramName = "Brenquad";

// The parts of the S-file's site block the converter uses.
struct JobSiteInfo {
  bool valid = false;
  std::string siteName, rcr, ant, opr;
  double heightBefore = 0;
  std::string receiverType, navVersion, channelVersion;
};
bool ReadJobSiteInfo(std::FILE* f, JobSiteInfo& out);

// An output file under construction: a temporary beside the target, renamed over it by
// Commit once everything was written and synced.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool Create(const std::filesystem::path& target);
  std::FILE* File() const { return file_; }
  bool IsOpen() const { return file_ != nullptr; }
  const std::filesystem::path& Target() const { return target_; }
  // Flushes, syncs, checks and renames into place; on any failure the temporary is
  // removed, the target left as it was, and *error says why.
  bool Commit(std::string* error = nullptr);
  void Abandon();

 private:
  std::FILE* file_ = nullptr;
  std::filesystem::path target_, temp_;
};

enum JobName { kNameB, kNameE, kNameS, kNameIon, kNameInMet, kNameObs, kNameNav, kNameGNav,
               kNameOutMet, kNameCount };

class ConverterJob {
 public:
  ConverterJob();
  ~ConverterJob();

  // Where problems go: (text, caption). The window decides between a message box and the
  // auto-run error window.
  std::function<void(const std::string&, const std::string&)> reportError;
  // Warnings that do not stop the job.
  std::function<void(const std::string&, const std::string&)> reportWarning;

  // ---- the job's data ----
  std::string names[kNameCount];
  std::string outputPath;
  bool haveOutputPath = false;
  std::string forcedSession, forcedDay, forcedYear;
  bool forcedNames = false;
  std::string paramFile;
  bool paramFileGiven = false;
  bool obsNavAuto = false;
  bool metAuto = false;
  bool minimised = false;
  bool finished = false;
  bool settingsWritable = true;
  bool failed = false;  // an unattended job reported an error
  // options
  bool clockAdjustment = true, smoothedCodes = true, siteEvents = true;
  int doppler = 1;
  bool writeSatCounts = true;
  // met start time
  std::int32_t metStartWeek = 0;
  double metStartSeconds = 0;
  double metUtcToGps = 0;

  // readers and records
  BFileReaderRec bReader;
  C_KlbNavReader navReader;
  IonFileRec ion;
  JobSiteInfo site;
  RinexObsHeaderRec obsHeader;
  RinexNavHeaderRec navHeader;
  RinexMetHeaderRec metHeader;
  double approxPos[3] = {};
  double antOffsets[5] = {};

  // open files
  std::FILE* bFile = nullptr;
  std::FILE* indexFile = nullptr;
  std::FILE* eFile = nullptr;
  std::FILE* sFile = nullptr;
  std::FILE* ionFile = nullptr;
  std::FILE* inMetFile = nullptr;
  OutputFile obsOut, navOut, gnavOut, metOut;

  bool AnyAutoMode() const { return obsNavAuto || metAuto; }

  // ---- command line ----
  bool ParseCommandLine(int argc, const char* const* argv);
  bool ReadAutoParamFile();
  void AutoNameObsNavFiles();
  void AutoNameMetFile();

  // ---- files ----
  bool OpenObsNavFiles(const std::string& b, const std::string& e, const std::string& gnav,
                       const std::string& nav, const std::string& obs, const std::string& ionName,
                       const std::string& s);
  bool OpenMetFiles(const std::string& inMet, const std::string& outMet);
  // Commits the outputs that were opened (after the conversion, also after a cancel);
  // false when one could not be completed (reported, that file removed).
  bool FinishOutputs();
  void CloseJobFiles();

  // ---- job set-up (unattended) ----
  bool PrepareObsNavJob();
  bool PrepareMetJob();
  void FillObsHeaderFromSettings();
  void FillMetHeaderFromSettings();

  // ---- the conversion, as the worker thread runs it ----
  struct MetProblem {
    bool happened = false;
    std::string text, caption;
  };
  // progress(percent) is called from the worker; stop is polled between epochs.
  void RunConversion(const std::atomic<bool>& stop, const std::function<void(double)>& progress,
                     MetProblem& metProblem);

  // The receiver is one that tracks GLONASS.
  static bool IsGlonassReceiver(const std::string& type, bool ignoreCase);
  static int StrengthFamily(const std::string& receiverType);

  void Report(const std::string& text, const std::string& caption);

 private:
  bool rinexFromParamFile_ = false;
};

void AssembleObsHeader(RinexObsHeaderRec& h, const BFileReaderRec& b, const C_KlbNavReader& e,
                       const JobSiteInfo& site, const IonFileRec& ion);
void AddIonToNavHeader(RinexNavHeaderRec& h, const IonFileRec& ion);

// The selection window's names for a B-file: the E-, S- and ion files beside it (empty when
// they do not exist) and the RINEX names (empty when the name part is under 8 characters;
// the GLONASS name only for a GLONASS receiver).
void CompanionNames(const std::string& bFile, std::string& eFile, std::string& sFile,
                    std::string& ionFile, std::string& obs, std::string& nav, std::string& gnav);

// The met output name rule of the met selection window.
std::string BuildMetName(const std::filesystem::path& dir, int dayOfYear, int year,
                         const std::string& site, char session);
// Session character of a name part: 'A'..'I' -> '1'..'9', 'J'..'Z' -> 'A'..'Q'.
char SessionCode(char c);
// The 4-character site of the settings' marker name, "XXXX" when unusable.
std::string MetSiteFromSettings();
