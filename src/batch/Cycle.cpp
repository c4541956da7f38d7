#include "batch/Cycle.h"

#include <algorithm>
#include <filesystem>

#include "batch/Filing.h"
#include "batch/Qvzflcmp.h"
#include "platform/Files.h"

namespace drelk {
namespace {

constexpr int kLevelWarning = 2;
constexpr int kLevelAlert = 3;
constexpr std::size_t kCandidatesPerTick = 1000;

std::string BaseName(const std::string& p) {
  const auto slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}
std::string DirName(const std::string& p) {
  const auto slash = p.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

bool HasDotDot(const std::string& path) {
  for (const auto& part : std::filesystem::path(path))
    if (part == "..") return true;
  return false;
}

bool SiteCharsSafe(const std::string& site) {
  if (site.size() != 4) return false;
  for (char c : site) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The directory with one trailing '/', lexically normalised.
std::string WithSlash(const std::string& dir) {
  std::string s = std::filesystem::path(dir).lexically_normal().string();
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

bool ProgramPresent(const std::string& dir, const char* name) {
  return plat::FindNoCase(dir, name).has_value() ||
         plat::FindNoCase(dir, std::string(name) + ".exe").has_value();
}

}  // namespace

C_UFileCycle::C_UFileCycle(ICycleHost& host, IConversion& conversion, IPostRunner& runner,
                           ICyclePostCmds& postCmds, CycleConfig config)
    : host_(host), conversion_(conversion), runner_(runner), postCmds_(postCmds), config_(std::move(config)) {}

std::string C_UFileCycle::DirectoryRoot(const std::string& text) {
  std::string t = text;
  TrimBlanks(t);
  const auto dollar = t.find('$');
  if (dollar != std::string::npos) t.resize(dollar);
  TrimBlanks(t);
  return t;
}

void C_UFileCycle::Alert(int slot, int level, int ms, const std::string& text) {
  host_.SetTaskAlert(slot, level, ms, true, text);
}

void C_UFileCycle::Start() {
  StartInterval(1, searchInterval_);
  idleTimerOn_ = true;
  procTimerOn_ = false;
}

void C_UFileCycle::Stop() {
  idleTimerOn_ = false;
  procTimerOn_ = false;
  if (idlePriority_) {
    host_.SetIdlePriority(false);
    idlePriority_ = false;
  }
}

void C_UFileCycle::OnSearchNoActionTimerTick() {
  if (!idleTimerOn_) return;
  if (!idlePriority_) {
    host_.SetIdlePriority(true);
    idlePriority_ = true;
  }
  if (host_.StatusPanel(2) != "Sleeping") host_.SetStatusPanel(2, "Sleeping");
  if (IntervalExpired(searchInterval_)) {
    state_ = kCheckPrograms;
    procTimerOn_ = true;
    idleTimerOn_ = false;
    StartInterval(static_cast<std::int64_t>(GetSearchDelay()) * 60000, searchInterval_);
  }
}

void C_UFileCycle::OnUfileProcessingTimerTick() {
  if (!procTimerOn_) return;
  if (idlePriority_) {
    host_.SetIdlePriority(false);
    idlePriority_ = false;
  }
  switch (state_) {
    case kCheckPrograms:
      // A conversion or a post-convert run left going by a Stop finishes first: the
      // conversion window converts one U-file at a time.
      if (conversion_.Busy() || runner_.Running()) break;
      host_.SetStatusPanel(2, "Searching");
      if (CheckPrograms()) {
        state_ = kNextDirectory;
        dirIndex_ = 0;
        fileIndex_ = 0;
      } else {
        state_ = kEndOfCycle;
      }
      break;
    case kNextDirectory:
      host_.SetStatusPanel(2, "Searching");
      NextDirectory();
      host_.SetStatusPanel(2, "");
      break;
    case kNextUFile:
      host_.SetStatusPanel(2, "Processing");
      NextUFile();
      break;
    case kConversion:
      WaitConversion();
      break;
    case kConverted:
      state_ = kFiling;
      break;
    case kFiling:
      FileProcessedUFile();
      break;
    case kPostCheck:
      CheckPostConvert();
      break;
    case kPostStart:
      StartPostConvert();
      break;
    case kPostWait:
      WaitPostConvert();
      break;
    case kEndOfCycle:
      state_ = kIdle;
      procTimerOn_ = false;
      idleTimerOn_ = true;
      host_.SetStatusPanel(2, "");
      host_.SetStatusPanel(3, "");
      search_.reset();
      ++cyclesCompleted_;
      break;
    default:
      Alert(6, kLevelAlert, 15000, "DRELK Has entered into an unknown state and must be\n restarted.\n");
      host_.SetStatusPanel(2, "");
      host_.SetStatusPanel(3, "");
      break;
  }
}

bool C_UFileCycle::CheckPrograms() {
  for (const char* prog : {"Brenquad", "Skeldorn"}) {
    if (!ProgramPresent(config_.programDir, prog)) {
      Alert(13, kLevelAlert, 15000,
            std::string("CONVERSION ERROR:  Required program not in expected location.\n"
                        "        Please insure that ") +
                prog + ".exe is located in the\n        same directory as DRELK.exe.\n");
      return false;
    }
  }
  const std::string scratch = GetScratchDir();
  if (scratch.empty() || !MakeDirectories(scratch)) {
    Alert(13, kLevelAlert, 15000,
          "The scratch directory could not be created on this system. To\ncorrect this problem, "
          "select \"Configuration | Miscellaneous.\"\n");
    return false;
  }
  if (GetEnablePostCnvtCmd()) {
    postCmds_.FillSampleContext();
    const int n = std::clamp(GetNumPostDldCmd(), 0, kMaxPostCommands);
    for (int i = 0; i < n; ++i) {
      const PostCommandRec c = GetPostCommand(i);
      if (!c.enabled) continue;
      const DirTranslation cmd = postCmds_.Translate(c.commandLine, c.workingDir);
      if (cmd.warnings > 0) {
        Alert(9, kLevelWarning, 15000,
              std::string("There are Warning[s] in the Post-Convert ") +
                  "Commands.  \nDrelk will continue to process U-Files, " +
                  "but you are \nstrongly advised to correct these warnings.");
        break;
      }
    }
  }
  return true;
}

void C_UFileCycle::NextDirectory() {
  const int taken = dirIndex_++;
  fileIndex_ = 0;
  BatchSettingsRec& s = BatchSettings();
  if (taken >= std::clamp(s.numDir, 0, kMaxDirEntries)) {
    state_ = kEndOfCycle;
    return;
  }
  search_.reset();
  searchStamps_.clear();
  entry_ = s.dirs[static_cast<std::size_t>(taken)];

  // The entry's output directories and the scratch directory are left out of the
  // search: a filed U-file found again would be taken for a new one.
  std::vector<std::string> exact, prefixes;
  auto exclude = [&](const std::string& text) {
    std::string t = text;
    TrimBlanks(t);
    const std::string root = DirectoryRoot(t);
    if (root.empty()) return;
    if (t.find('$') == std::string::npos)
      exact.push_back(WithSlash(root));
    else
      prefixes.push_back(std::filesystem::path(root).lexically_normal().string());
  };
  exclude(entry_.procUFileDir);
  exclude(entry_.besDir);
  exclude(entry_.rinexDir);
  exclude(GetScratchDir());
  auto search = std::make_unique<cRecurseToFindFile>();
  search->SetSkip([exact, prefixes](const std::string& dir) {
    const std::string d = WithSlash(dir);
    for (const std::string& e : exact)
      if (d.compare(0, e.size(), e) == 0) return true;
    for (const std::string& p : prefixes)
      if (d.compare(0, p.size(), p) == 0) return true;
    return false;
  });
  search->Search(entry_.uFileDir, "U*.*");
  if (search->FileCount() == 0) return;  // the next tick takes the next entry
  for (const std::string& f : search->Files()) searchStamps_.push_back(plat::StampOf(f));
  search_ = std::move(search);
  postCmds_.SetOutPath(entry_.procUFileDir);
  fileIndex_ = 0;
  state_ = kNextUFile;
}

bool C_UFileCycle::IsUFileCandidate(const std::string& path, std::size_t index) {
  const std::string name = BaseName(path);
  if (name.size() != 12) return false;
  char first = 0, session = 0;
  std::string site, yearText;
  int year = 0, doy = 0;
  if (!CheckUFileName(name, path, first, site, session, yearText, year, doy)) return false;
  if (!SiteCharsSafe(site)) return false;
  if (!plat::IsFileLockFree(path)) return false;
  const auto now = plat::StampOf(path);
  if (!now) return false;
  if (index < searchStamps_.size()) {
    // Still growing or touched since the search: leave it for a later cycle.
    if (!searchStamps_[index] || !(*searchStamps_[index] == *now)) {
      searchStamps_[index] = now;
      return false;
    }
  }
  return true;
}

std::string C_UFileCycle::ScratchSub(const char* name) const { return JoinPath(GetScratchDir(), name); }

void C_UFileCycle::NextUFile() {
  if (!search_) {
    state_ = kNextDirectory;
    return;
  }
  const std::vector<std::string>& files = search_->Files();
  std::string found;
  for (std::size_t examined = 0; examined < kCandidatesPerTick; ++examined) {
    if (fileIndex_ >= files.size()) {
      search_.reset();
      state_ = kNextDirectory;
      return;
    }
    const std::size_t i = fileIndex_++;
    if (IsUFileCandidate(files[i], i)) {
      found = files[i];
      break;
    }
  }
  if (found.empty()) return;  // the next tick goes on with the following candidate

  uFilePath_ = found;
  host_.SetStatusPanel(3, found);
  const std::string bes = ScratchSub("BES");
  if (!MakeDirectories(bes)) {
    Alert(13, kLevelAlert, 15000,
          "The BES scratch sub-directory could not be created on this system. To\ncorrect this "
          "problem, select \"Configuration | Miscellaneous.\"\n");
    return;
  }
  const std::string rnx = ScratchSub("RNX");
  if (!MakeDirectories(rnx)) {
    Alert(13, kLevelAlert, 15000,
          "The RNX scratch sub-directory  could not be created on this system.\nTo correct this "
          "problem, select \"Configuration | Miscellaneous.\"\n");
    return;
  }
  // What a failed or cancelled conversion left behind must not be filed with this one.
  if (!EmptyDirectoryFiles(bes) || !EmptyDirectoryFiles(rnx)) {
    Alert(13, kLevelAlert, 15000,
          "The scratch sub-directories could not be emptied on this system. To\ncorrect this "
          "problem, select \"Configuration | Miscellaneous.\"\n");
    return;
  }
  std::int32_t convert = 0, naming = 0;
  long duration = 900;
  GetAutoRinex(&convert, &naming, &duration);
  ConversionJob job;
  job.uFilePath = found;
  job.fileDuration = duration;
  job.naming103 = naming;
  job.siteTablePath = config_.siteTablePath;
  job.convertRinex = convert;
  job.unpack = 1;
  job.rinexDir = rnx;
  job.rawDir = bes;
  conversion_.Start(job);
  conversion_.Show();
  state_ = kConversion;
}

void C_UFileCycle::WaitConversion() {
  if (conversion_.Busy()) return;
  if (conversion_.Success()) {
    state_ = kConverted;
  } else if (conversion_.Cancelled()) {
    Alert(11, kLevelWarning, 15000,
          "U-File Scan/Convert Process terminated by user action.\nYou will need to restart the "
          "process when you are ready.\n");
    host_.StopProcessing();
    state_ = kIdle;
  } else if (conversion_.Error()) {
    Alert(11, kLevelWarning, 15000,
          "U-File Convert Process yields an error: conversion,\npost-commands, and move operation "
          "no run for this file.\nOperator is expected to manually process this file.\n");
    state_ = kNextUFile;
  } else {
    search_.reset();
    state_ = kEndOfCycle;
  }
}

bool C_UFileCycle::TranslateDir(const std::string& text, const char* what, std::string& out) {
  std::string t = text;
  TrimBlanks(t);
  const DirTranslation tr = postCmds_.Translate(t, "");
  out = tr.text;
  TrimBlanks(out);
  if (tr.warnings > 0) {
    Alert(12, kLevelAlert, 15000,
          std::string("MOVE ERROR:  The ") + what + " directory of this U-File holds warnings (" +
              postCmds_.WarningText(tr.firstCode) +
              ").\nThe U-File and its outputs were not moved. User should correct the directory entry.\n");
    host_.Log("    directory text: " + t + "\n    U-File: " + uFilePath_ + "\n");
    return false;
  }
  // A relative result would land below whatever directory Drelk was started in.
  if (out.empty() || out[0] != '/' || HasDotDot(out)) {
    Alert(12, kLevelAlert, 15000,
          std::string("MOVE ERROR:  The ") + what +
              " directory of this U-File is empty, not a full path or holds \"..\".\nThe U-File and its outputs "
              "were not moved. User should correct the directory entry.\n");
    host_.Log("    directory: " + out + "\n    U-File: " + uFilePath_ + "\n");
    return false;
  }
  return true;
}

std::string C_UFileCycle::UnfiledDir() const {
  return JoinPath(JoinPath(GetScratchDir(), "UNFILED"), BaseName(uFilePath_));
}

bool C_UFileCycle::MoveOutputs(const std::string& scratchSub, const std::string& outDir,
                               const char* createError, const char* moveError) {
  const std::vector<std::string> made = ListRegularFiles(scratchSub);
  if (!MakeDirectories(outDir)) {
    Alert(4, kLevelAlert, 30000, createError);
    host_.Log("    directory: " + outDir + "\n");
    return false;
  }
  bool ok = true;
  for (const std::string& f : made) {
    std::string why;
    if (!MoveReplacing(f, JoinPath(outDir, BaseName(f)), &why)) {
      Alert(4, kLevelAlert, 30000, moveError);
      host_.Log("    " + why + "\n");
      ok = false;
    }
  }
  return ok;
}

// A U-file that is not filed keeps the outputs of any copy already filed as they are; this
// conversion's outputs go to a place of their own, named after the U-file.
void C_UFileCycle::LeaveUnfiledOutputs() {
  std::int32_t convert = 0;
  GetAutoRinex(&convert, nullptr, nullptr);
  const std::string place = UnfiledDir();
  const std::string bes = JoinPath(place, "BES"), rnx = JoinPath(place, "RNX");
  bool any = false, ok = true;
  auto park = [&](const std::string& from, const std::string& to) {
    const auto files = ListRegularFiles(from);
    if (files.empty()) return;
    any = true;
    if (!MakeDirectories(to)) {
      ok = false;
      return;
    }
    for (const std::string& f : files)
      if (!MoveReplacing(f, JoinPath(to, BaseName(f)))) ok = false;
  };
  park(ScratchSub("BES"), bes);
  if (convert) park(ScratchSub("RNX"), rnx);
  postCmds_.SetOutPath(DirName(uFilePath_));
  postCmds_.SetRawOutPath(bes);
  postCmds_.SetRinexOutPath(rnx);
  if (any)
    Alert(4, kLevelWarning, 30000,
          "The outputs of a U-File that was not filed were left in\n    " + place +
              (ok ? "\n" : "\n    (some of them could not be moved there and stay in the scratch directory)\n"));
}

void C_UFileCycle::FileProcessedUFile() {
  state_ = GetEnablePostCnvtCmd() ? kPostCheck : kNextUFile;
  lastFiling_ = FilingOutcome::NotFiled;
  const std::string source = uFilePath_;
  const std::string name = BaseName(source);
  std::int32_t convert = 0;
  GetAutoRinex(&convert, nullptr, nullptr);

  std::string procDir, besDir, rnxDir;
  if (!TranslateDir(entry_.procUFileDir, "processed U-File", procDir) ||
      !TranslateDir(entry_.besDir, "BES output", besDir) ||
      (convert && !TranslateDir(entry_.rinexDir, "RINEX output", rnxDir))) {
    LeaveUnfiledOutputs();
    return;
  }
  const std::string target = JoinPath(procDir, name);

  // Decide first whether the U-file can be filed; its outputs go where it goes.
  bool file = false;
  if (plat::PathExists(target) || plat::IsRegularFile(target)) {
    if (SameFile(source, target)) {
      Alert(12, kLevelAlert, 15000,
            "MOVE ERROR:  The found U-File is the processed U-File itself (the processed "
            "directory is its search directory).\nThe file was left in place. User should correct "
            "the directory entry.\n");
      host_.Log("    U-File: " + source + "\n");
      LeaveUnfiledOutputs();
      return;
    }
    switch (CompareFileContents(source, target)) {
      case kCmpSourceOpenFailed:
        Alert(12, kLevelAlert, 15000,
              "MOVE ERROR:  During file move, DRELK was unable open searched for U-File.\n");
        break;
      case kCmpExistingOpenFailed:
        Alert(12, kLevelAlert, 15000,
              "MOVE ERROR:  During file move, DRELK was unable remove existing processed U-File.\n");
        break;
      case kCmpIdentical:
      case kCmpSourceLonger:
        file = true;
        break;
      case kCmpSourceShorter:
        Alert(12, kLevelAlert, 15000,
              "MOVE ERROR:  During file move, a previously processed U-File was found that is "
              "larger than a file that is trying to replace it.\nNew file was not moved. User "
              "should manually resolve this problem.");
        break;
      default:
        Alert(12, kLevelAlert, 15000,
              "MOVE ERROR:  During file move, a previously processed U-File was found that has "
              "the same name as a file that is trying to replace it.\nNew file was not moved. "
              "User should manually resolve this problem");
        break;
    }
  } else if (!MakeDirectories(procDir)) {
    Alert(12, kLevelAlert, 15000,
          "MOVE ERROR:  DRELK was unable to create the directory to hold the processed U-File .\n");
  } else {
    file = true;
  }
  if (!file) {
    host_.Log("    U-File: " + source + "\n    processed: " + target + "\n");
    LeaveUnfiledOutputs();
    return;
  }

  bool outputsPlaced = MoveOutputs(ScratchSub("BES"), besDir, "Error creating BES output directory",
                                   "Error moving BES files to output directory");
  if (outputsPlaced && convert)
    outputsPlaced = MoveOutputs(ScratchSub("RNX"), rnxDir, "Error creating RINEX output directory",
                                "Error moving RINEX files to output directory");
  postCmds_.SetRawOutPath(besDir);
  postCmds_.SetRinexOutPath(convert ? rnxDir : ScratchSub("RNX"));
  if (!outputsPlaced) {
    // The U-file stays where it was found, so the next cycle makes its outputs again.
    postCmds_.SetOutPath(DirName(source));
    host_.Log("    U-File not filed, its outputs are incomplete: " + source + "\n");
    return;
  }
  std::string why;
  if (!MoveReplacing(source, target, &why)) {
    Alert(12, kLevelAlert, 15000, "MOVE ERROR:  DRELK was unable to move a processed U-File .\n");
    host_.Log("    " + why + "\n");
    postCmds_.SetOutPath(DirName(source));
    return;
  }
  postCmds_.SetOutPath(procDir);
  lastFiling_ = FilingOutcome::Filed;
  host_.Log("U-File filed: " + target + "\n");
}

void C_UFileCycle::CheckPostConvert() {
  if (runner_.Running()) {
    state_ = kPostStart;
    return;
  }
  const bool enabled = GetEnablePostCnvtCmd() != 0;
  if (enabled && postCmds_.CommandTotal() > 0) {
    runner_.SetAbnormalEnd(false);
    if (conversion_.IsVisible()) conversion_.Hide();
    state_ = kPostStart;
  } else if (enabled) {
    host_.SetTaskAlert(6, kLevelWarning, 5000, false,
                       "The option to launch Post-Convert commands was selected\nyet there are no "
                       "commands configured to execute.\n");
    host_.Log("The option to launch Post-Convert Commands was selected\n                yet there "
              "are no such Commands configured to execute.\n");
    state_ = kPostWait;
  } else {
    state_ = kPostWait;
  }
}

void C_UFileCycle::StartPostConvert() {
  if (!GetEnablePostCnvtCmd()) {
    state_ = kPostWait;
    return;
  }
  if (runner_.AbnormalEnd()) {
    host_.Log("POST-CONVERT COMMAND ABNORMALLY TERMINATED\n");
    state_ = kPostWait;
    return;
  }
  if (runner_.Running()) return;
  if (postCmds_.CommandTotal() > 0) {
    runner_.SetFileSets(1, 1);
    runner_.Show();
    runner_.SetRunning(true);
    runner_.SetAbnormalEnd(false);
  }
  state_ = kPostWait;
}

void C_UFileCycle::WaitPostConvert() {
  if (runner_.Cancelled()) {
    Alert(11, kLevelWarning, 15000,
          "U-File Scan/Convert Process terminated by user action.\nYou will need to restart the "
          "process when you are ready.\n");
    host_.StopProcessing();
    return;
  }
  if (!runner_.Running()) state_ = kNextUFile;
}

}  // namespace drelk
