#pragma once
// One conversion of a U-file: pulls records from the reader, routes each to its writer,
// keeps the B-file's angles and fixes up to date and writes the Z-file verdict. The
// progress window steps it in time slices; the benchmark and tests run it straight.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "common/Bfdates.h"
#include "unpacker/Convpipe.h"
#include "unpacker/Iofilmgr.h"
#include "unpacker/Possolve.h"

namespace unpk {

class C_BFileQueue;

class C_ConversionDriver {
 public:
  C_ConversionDriver(C_RIOFiles& files, IUnpackHost& host);
  ~C_ConversionDriver();
  C_ConversionDriver(const C_ConversionDriver&) = delete;
  C_ConversionDriver& operator=(const C_ConversionDriver&) = delete;

  bool commandLine = false;
  // Threads that read ahead and compute satellite geometry (-1: as the machine offers;
  // 0: none). The outputs are the same either way.
  int workers = -1;
  std::string programName = "Skeldorn";
  // Syncs the B-file's data while a threaded conversion writes it (a test makes it fail).
  int (*syncData)(int fd) = ::fdatasync;

  // Opens the input (unless open) and the outputs; false when either fails (everything
  // is closed again).
  bool StartConversion();
  // One record; false ends the conversion as an error.
  bool ProcessNextRecord();

  enum class SliceResult { More, Complete, Failed };
  // Records until the slice length has passed, the file ended or an error.
  SliceResult RunSlice(std::int64_t sliceMs);
  // Runs to the end without slicing; the ends are applied. True for a complete run.
  bool RunToEnd();

  // The two ends: verdict and report into the Z-file of a command-line job.
  void FinishNormal();
  void FinishError();
  // Closes outputs (empty or, after a write failure, all data outputs deleted) and input.
  void CloseFiles();

  bool Done() const { return done_; }
  bool Success() const { return success_; }
  bool WriteFailed() const { return writeFailed_; }
  bool VerdictOk() const { return verdictOk_; }
  // The job did all it was asked: a good verdict, and no record lost to damage or left
  // out for want of a time. The exit status of a command-line job follows it.
  bool JobOk() const { return JobStatus() == kJobOk; }
  // What the Z-file's first line, standard error and the exit status of a command-line
  // job say: all done; done with records lost (damaged, undated, or cut off with a partial
  // last sector), each reason in a WARNING: line; or failed, with an ERROR: line.
  enum JobStatusCode { kJobOk = 0, kJobFailed = 1, kJobWarnings = 3 };
  int JobStatus() const;
  std::vector<std::string> Warnings() const;
  const std::string& FailureReason() const { return failReason_; }
  long PartialSectorBytes() const { return partialSector_; }
  // The last record, cut off by the end of the file (cut is false when none was).
  const C_RkFileReader::CutRecordInfo& CutRecord() const { return cutRecord_; }
  // Records lost to damage: each damaged stretch, and every record a damaged length
  // field took with it.
  long DamagedRecords() const { return damaged_; }
  // A stretch of the U-file lost to damage, with the whole records around it (kind -1:
  // the file's start or end; the time given for the time-tagged kinds).
  struct DamagedStretch {
    RkDamage damage;
    struct Neighbour {
      int kind = -1;
      bool timed = false;
      std::int32_t week = 0;
      double time = 0;
    } before, after;
    bool afterDamaged = false;  // another damaged record follows at once
  };
  // The stretches met, the first kMaxListedDamage of them.
  const std::vector<DamagedStretch>& Damage() const { return damage_; }
  long DamagedStretches() const { return stretches_; }
  static constexpr std::size_t kMaxListedDamage = 50;
  // The stretch in words: where, how long, what it held as far as can be told, and
  // the records around it.
  static std::string DamageText(const DamagedStretch& s);
  long UntimedPositions() const { return untimedPositions_; }
  long UntimedEvents() const { return untimedEvents_; }
  // Epochs left out because the B-File, which dates each epoch by its time of week from
  // the week of the first, would date them in another week (or in none).
  long UndatableEpochs() const { return undatable_; }
  // Epochs written out of time order (a U-File out of order): the B-File keeps them where
  // they stand, and its converter leaves out those that stand against the epochs around them.
  long OutOfOrderEpochs() const { return outOfOrder_; }
  long Epochs() const { return epochs_; }
  long Positions() const { return positions_; }
  long EphemeridesWritten() const { return ephemerides_; }
  long AlmanacsStored() const { return almanacs_; }
  long EventsWritten() const { return events_; }
  long PhotoMarks() const { return marks_; }
  const SiteInfoRec& Site() const { return site_; }
  const BFileHeaderRec& Header() const { return header_; }
  const C_PositionSolver& Solver() const { return solver_; }
  // The reader's state after the last record taken (the reader itself may be ahead).
  const ReaderSnapshot& ReaderState() const { return last_; }

 private:
  void Reset();
  void WriteFailure(int kind);
  bool FlushOutputs();
  void WriteReport(const char* verdict);
  // The reason of a run that read to the end but could date nothing.
  void ExplainNoTime();
  bool WriteEpoch(RkRecord& rec, bool v7, const EpochGeometry& geo);
  // A damaged stretch begins (a failed record or skipped bytes), grows (skipped bytes
  // after a failed record), and ends at the next record read or at the end.
  void OpenDamage(const RkDamage& d);
  void CloseDamage(const DamagedStretch::Neighbour& after, bool afterDamaged);
  // Epochs the B-File could not date right are left out; those it can but that step back
  // in time are written as they come, and counted.
  void RefuseUndatable(std::int32_t week, double time, int readWeek, std::int64_t offset);
  void NoteOutOfOrder(std::int32_t week, double time, std::int64_t offset);
  // Which of the first epochs is to be the B-file's first, from those epochs read ahead
  // on a reader of their own.
  // Also marks the epochs that stand apart from the file's run in time order.
  int PreviewFirstEpoch(std::vector<bool>& apart) const;
  bool RewriteBHeader();
  void StopPipeline();
  // Waits for the B-file writes handed to the writer thread; false (and the failure
  // reported) when one of them failed.
  bool DrainBFile();

  C_RIOFiles& files_;
  IUnpackHost& host_;
  std::unique_ptr<C_RecordPipeline> pipeline_;
  // With threads: the B-file's angles, packing and writing, in file order.
  std::unique_ptr<C_BFileQueue> bQueue_;
  ReaderSnapshot last_;
  BFileHeaderRec header_;
  SiteInfoRec site_;
  EphemerisTable ephTable_;
  C_PositionSolver solver_{ephTable_};
  long epochs_ = 0, positions_ = 0, ephemerides_ = 0, almanacs_ = 0, events_ = 0, marks_ = 0;
  long damaged_ = 0, untimedPositions_ = 0, untimedEvents_ = 0;
  std::vector<DamagedStretch> damage_;
  long stretches_ = 0;
  bool damageOpen_ = false;
  DamagedStretch openDamage_;
  DamagedStretch::Neighbour lastWhole_;  // the last record read whole
  std::int32_t firstEpochWeek_ = 0;
  // The dating of the epochs written, as the B-File's reader does it; the last epoch
  // written, the first and last one left out as undatable, the first out of order.
  C_BFileEpochDater dater_{0};
  std::int32_t lastEpochWeek_ = 0, undatableFirstWeek_ = 0, undatableLastWeek_ = 0;
  double lastEpochTime_ = 0, undatableFirstTime_ = 0, undatableLastTime_ = 0;
  std::int64_t lastEpochOffset_ = 0, undatableFirstOffset_ = 0;
  int firstEpoch_ = 0;   // what the first epochs read ahead give, and
  int earlyEpochs_ = 0;  // the epochs met before the first was written
  std::vector<bool> apart_;  // by epoch met: one that stands apart, left out
  std::size_t epochsMet_ = 0;
  long undatable_ = 0;
  long outOfOrder_ = 0;
  std::string outOfOrderFirst_;
  long inputLength_ = 0, partialSector_ = 0;
  C_RkFileReader::CutRecordInfo cutRecord_;
  std::string failReason_;
  bool success_ = false, done_ = false, writeFailed_ = false, verdictOk_ = false;
  bool ended_ = false;
};

}  // namespace unpk
