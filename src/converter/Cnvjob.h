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
inline constexpr const char* kCancelledText =
    "The conversion was cancelled: no RINEX file was written or changed.";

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

  // The two halves of a commit of several files as a set: Prepare flushes, syncs and
  // closes the temporary; Install keeps a link to the old target and renames the
  // temporary over it; Rollback puts the old target back; Release forgets the link.
  bool Prepare(std::string* error);
  bool Install(std::string* error);
  void Rollback();
  void Release();
  bool Prepared() const { return !temp_.empty() && file_ == nullptr; }

 private:
  std::FILE* file_ = nullptr;
  int fd_ = -1;
  int writeError_ = 0;  // errno of the first failed write
  std::filesystem::path target_, temp_, backup_;
  bool installed_ = false;
};

// Commits the given outputs as a set: every one is prepared first, then all are renamed
// into place; when any step fails no target is changed (the ones already renamed are put
// back) and every temporary is removed.
bool CommitOutputSet(std::initializer_list<OutputFile*> outputs, std::string& failedTarget,
                     std::string& why);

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
  // Input records were refused and skipped (reported); the outputs hold the rest.
  bool recordsSkipped = false;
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
  // Commits the outputs of a finished conversion as a set; false when the conversion
  // was stopped, wrote no data, or a file could not be completed; then no existing file
  // has changed, and text and caption say why (safe to call from the worker thread).
  bool CommitOutputs(std::string& text, std::string& caption);
  // CommitOutputs with the problem reported.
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

  // What the last conversion did.
  struct Outcome {
    bool stopped = false;
    long obsEpochs = 0;
    int firstWeek = 0, lastWeek = 0;
    double firstSeconds = 0, lastSeconds = 0;
    long navRecords = 0, glonassRecords = 0, metSamples = 0;
    int metFirstWeek = 0, metLastWeek = 0;
    double metFirstSeconds = 0, metLastSeconds = 0;
    std::string noData;  // an output that would hold nothing: why
  };
  Outcome outcome;
  // Lines for the progress window and a script: files, epochs, time span.
  std::string Summary() const;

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
