#pragma once
// The file set of one conversion: the U-file with its reader, the output directory and
// the eight outputs, the name parts and the data's time span; and the naming of the
// outputs from the U-file name, a template or the PC clock.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "unpacker/Klburead.h"
#include "unpacker/Klbwrite.h"
#include "unpacker/Unphost.h"

namespace unpk {

enum OutputKind { kOutB = 0, kOutC, kOutE, kOutS, kOutD, kOutA, kOutM, kOutZ, kOutCount };

struct UFileNameParts {
  char first = 'U';
  std::string site;      // 4 characters
  char session = 'A';
  std::string yearText;  // 2 characters
  int year = 0;          // two-digit value
  int day = 0;           // day of year
};

// Site characters that may become part of a path.
bool IsSafeSiteChar(char c);

// The name convention: [BDESU] + site + session + year + '.' + day. path is the file
// whose creation year stands in for a year text of a letter and a digit.
bool ParseUFileName(const std::string& name, const std::string& path, UFileNameParts& parts);

class C_RIOFiles {
 public:
  C_RIOFiles();
  ~C_RIOFiles();
  C_RIOFiles(const C_RIOFiles&) = delete;
  C_RIOFiles& operator=(const C_RIOFiles&) = delete;

  // Directories and names.
  std::string inputDir, inputName, outputDir;
  std::string names[kOutCount];
  std::string site = "UNKN", session = "A", year, day;

  std::string InputPath() const;
  std::string OutputPath(int kind) const;

  bool OpenInput(IUnpackHost& host);
  // Refuses (with its report) an output name whose directory entry is the open input
  // file itself: converting it would replace the U-file. Checks all eight names.
  bool CheckOutputsAreNotInput(bool commandLine, IUnpackHost& host) const;
  // Opens B, C, E, S, D, M and Z in that order; the almanac file opens with the first
  // almanac, so that a run without almanacs never touches an almanac file of the same
  // name that an earlier U-file of that day left. Each output is written under a fresh
  // temporary name in the output directory (created exclusively, never through a link)
  // and renamed over its real name when the outputs are closed.
  bool OpenOutputFiles(bool commandLine, IUnpackHost& host);
  bool OpenAlmanacFile(bool commandLine, IUnpackHost& host);
  void CloseInput();
  enum class CloseMode {
    Commit,      // synced, then renamed into place; an empty output leaves no file
    Failed,      // the run failed: its data outputs dropped, every old file kept; its Z
                 // committed only where no report stands
    DiscardAll,  // nothing of this run reaches the output names
  };
  void CloseOutputFiles(CloseMode mode = CloseMode::Commit);
  // Puts every open output in place as one set, an empty one removing the file of its
  // name, or none of them: when one cannot take its name every file stands as it stood,
  // the data outputs are dropped and the Z-file stays open (false, with the name that
  // failed and why).
  bool CommitOutputs(std::string& failedPath, int& err);
  // Empties the open Z-file, for a report written again.
  void ClearReport();
  // Closes and drops every data output now (their old files stay); the Z-file stays open.
  void DiscardDataOutputs();
  // Closes the input and discards any open outputs (a file set being reset). Does
  // nothing while a conversion holds the set.
  void CloseAll();
  // A conversion holds the set from its start until it closes its files; meanwhile the
  // set is not reset and its input is neither reopened nor closed by anyone else.
  void SetConverting(bool on) { converting_ = on; }
  bool Converting() const { return converting_; }
  bool OutputExists(const std::string& name) const;
  bool InputOpen() const { return input_ != nullptr; }
  // The temporary file an open output is being written to (empty when not open).
  const std::string& TempPath(int kind) const { return temp_[kind]; }
  std::FILE* Output(int kind) const { return out_[kind]; }
  C_RkFileReader* Reader() const { return reader_.get(); }
  std::optional<std::uintmax_t> OutputSize(int kind) const;

  void SetNameParts(const std::string& s, const std::string& ses, const std::string& d,
                    const std::string& y);
  void SetStartTime(std::int32_t w, double t) { startWeek_ = w; startTime_ = t; }
  void GetStartTime(std::int32_t& w, double& t) const { w = startWeek_; t = startTime_; }
  void SetEndTime(std::int32_t w, double t) { endWeek_ = w; endTime_ = t; }
  void GetEndTime(std::int32_t& w, double& t) const { w = endWeek_; t = endTime_; }

  // Fills the names (and the Z-file name parts) of this set. templateName: the -N
  // template of a command-line job, or null. False when the clock fallback was used.
  bool MakeOutputNames(bool warnOnFallback, const std::string* templateName, IUnpackHost* host);

  // The GPS week that the reader's week window is built around; unset means the PC clock.
  std::optional<int> readerWeekNow;

  // Writer states of the conversion.
  C_BFileWriter bWriter;
  C_KlbNavReader eWriter;
  C_AlmanacWriter almWriter;

 private:
  bool OpenOne(int kind);
  bool converting_ = false;
  std::FILE* input_ = nullptr;
  std::unique_ptr<C_RkFileReader> reader_;
  // glibc sizes a stream buffer it allocates itself by the disk block, whatever setvbuf
  // asks for, so the large buffers are our own; each outlives the stream it serves.
  std::unique_ptr<char[]> inputBuf_, bBuf_;
  std::FILE* out_[kOutCount] = {};
  std::string temp_[kOutCount];  // temporary path of each open output
  std::int32_t startWeek_ = -1, endWeek_ = -1;
  double startTime_ = -1.0, endTime_ = -1.0;
};

}  // namespace unpk
